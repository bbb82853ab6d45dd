// Module state and helpers shared by the files of the PPD reader (not for other folders).
#pragma once
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pswriter/ppd_reader.h"

namespace ps {

// Limits of the reader, each with its reason.
// A read takes at most 254 characters: the shared line buffer is 256 bytes (text, the zero
// and one byte of slack); a longer line is read, and counted, in several pieces.
constexpr int kPpdReadChars = 254;
constexpr int kPpdLineBuffer = 256;
// Includes may nest (the included file is read by the same loop); a loop is refused by the
// files being read (below), and a long chain of distinct files nesting deeper than this is
// refused too (each level holds a file open and a frame of the reading loop). A refused
// include is reported and the including file reads on.
constexpr int kPpdMaxIncludeDepth = 8;
// Every included file stays open until PPDFree (values may be read back from it); a file
// that includes the same file over and over would otherwise run out of descriptors.
constexpr int kPpdMaxIncludedFiles = 32;
// The "Unable to open %s" text is cut to fit the 100-byte message buffer of the system.
constexpr size_t kPpdMessageMax = 99;

struct PpdFile {
  FILE* fp = nullptr;
  std::string name;  // the name as given (messages name it)
  PpdFile* nextOpen = nullptr;
};

struct PpdIter {
  bool active = false;
  void* pos = nullptr;
};

struct PpdState {
  PpdFile* openFiles = nullptr;  // every file opened since the last PPDFree
  PpdFile* mainFile = nullptr;
  std::string mainName;
  std::string mainFolders;
  int depth = 0;
  int includedFiles = 0;
  // Device and inode of the main file and of every included file being read: an include of
  // one of them is a loop, refused (it would only read the same lines again).
  std::vector<std::pair<unsigned long long, unsigned long long>> reading;
  bool stop = false;
  // The last node of each list being built, by the address of the list's head (the tree's
  // lists grow at their ends); emptied whenever a tree is freed, so none points into one.
  std::unordered_map<const void*, void*> tails;
  PpdIter groups, uis, keys;
  char lineBuf[kPpdLineBuffer] = {};
  int refCount = 0;
  int failAllocAfter = -1;  // test hook: allocations left before PPDAlloc fails
};
PpdState& Ppd();

// Allocator: zeroed blocks counted in refCount; nodes are given back with their size,
// strings without.
void* PPDAlloc(size_t size);
void PPDFreeNode(void* node, size_t size);
void PPDFreeString(char* text);
char* PPDStrDup(const char* text, size_t length);
char* PPDStrDup(const char* text);
template <class T>
T* PPDNew() {
  return static_cast<T*>(PPDAlloc(sizeof(T)));
}

// Opens name, searched in $PPD_PATH, then in folders, then as given; regular files only.
PpdFile* PpdOpenSearched(const char* folders, const char* name);

// Reads one piece of at most kPpdReadChars characters into the line buffer. False at the
// end of the file. *start receives the file offset of the piece.
bool PpdReadPiece(PpdFileContext* fc, long* start, int* length);
// Whether a piece is a line the reader looks at: "*" not followed by "%".
bool PpdLookedAt(const char* text, int length);
// Parses a looked-at line: keyword, option and its translation, value and its translation.
// Returns -1 when the line has no keyword (nothing parsed). The line owns its strings until
// a Cache routine takes them; PpdFreeLine gives the rest back.
int PpdParseLine(PpdFileContext* fc, const char* text, int length, long start, PpdLine* line);
void PpdFreeLine(PpdLine* line);
bool PpdStartsWith(const char* text, const char* prefix);
bool PpdEquals(const char* a, const char* b);

// Line processing shared by the main loop and the group and UI blocks.
int ProcessDefaultReq(PpdRequest* request, PpdLine* line);
int ProcessOrderDep(PpdRequest* request, PpdLine* line, bool topLevel);
int CacheUI(PpdRequest* request, PpdUi* ui, PpdLine* line);
int CacheKey(PpdRequest* request, PpdKey* key, PpdLine* line);

// Frees the nodes of a request and its lists.
void PpdFreeTree(PpdRequest* request);
void PpdFailAllocAfter(int allocations);  // test hook; -1 switches it off

}  // namespace ps
