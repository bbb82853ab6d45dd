// The PPD file reader: reads a PostScript Printer Description file into the PPD object tree
// and answers questions about it. A caller describes what it wants collected (a request of
// group, UI and key names, "*" meaning all, with optional procedures per entry), reads the
// file, queries the tree through numbered attribute codes and frees it.
//
// Nodes and strings come from the reader's allocator and are plain C structs; lists are
// singly linked in file order. Messages go to the standard error stream. One reading at a
// time: the reader keeps its position, line buffer and iteration state in module state.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace ps {

struct PpdGroup;
struct PpdUi;
struct PpdKey;
struct PpdFile;  // an open file the tree was read from (private)

using PpdGroupProc = void (*)(PpdGroup*);
using PpdUiProc = void (*)(PpdUi*);
using PpdKeyProc = void (*)(PpdKey*);

struct PpdKey {
  char* keyword;
  char* option;
  char* optionTranslation;
  char* value;  // null when not held in memory (or the value was broken)
  char* valueTranslation;
  long lineStart;
  long valueOffset;
  long valueLength;
  PpdKeyProc proc;
  PpdFile* file;
  PpdKey* next;
};

struct PpdUi {
  char* name;  // without the leading "*"
  char* type;
  char* translation;
  PpdKey* options;
  PpdUiProc proc;
  PpdUi* next;
};

struct PpdGroup {
  char* name;
  PpdUi* uis;
  PpdKey* keys;  // stays empty
  PpdGroupProc proc;
  PpdGroup* next;
};

struct PpdDefault {
  char* name;
  char* value;
  long valueOffset;
  long lineStart;
  long valueLength;
  PpdFile* file;
  PpdDefault* next;
};

struct PpdOrderDep {
  char* keyword;  // without its "*"
  char* option;
  char* section;
  char* order;
  PpdOrderDep* next;
};

// Request flags.
enum : int {
  kPpdKeepValues = 0x01,
  kPpdAllGroups = 0x02,
  kPpdAllUis = 0x04,
  kPpdAllKeys = 0x08,
  kPpdBlankEnded = 0x10,  // line flags: the keyword ended by a blank (an option follows)
  kPpdColonEnded = 0x20,  // the keyword ended by a colon
};

struct PpdRequest {
  PpdGroup* groups;
  PpdUi* uis;
  PpdKey* keys;
  PpdDefault* defaults;
  PpdDefault* queries;
  PpdOrderDep* orderDeps;
  int flags;
};

// The file being read: one for the main file and one per included file.
struct PpdFileContext {
  const char* fileName;       // as given (messages name it)
  const char* searchFolders;  // ";"-separated
  long lineStart;
  PpdFile* file;
  int lineNumber;
};

// The line being parsed.
struct PpdLine {
  const char* text;  // the piece read, its line end included
  int length;
  int pos;         // parse position
  long lineStart;  // file offset of the line
  char* keyword;
  char* option;
  char* optionTranslation;
  char* valueTranslation;
  char* value;
  long valueOffset;
  long valueLength;
  PpdFileContext* file;
  int flags;
};

// Attribute codes of PPDCreate and PPDGet.
enum PpdCode : int {
  kPpdEnd = 0,
  kPpdRequest = 1,
  kPpdNextGroup = 2,
  kPpdNextUi = 3,
  kPpdNextKey = 4,
  kPpdFlags = 5,
  kPpdGroupNames = 6,
  kPpdUiNames = 7,
  kPpdKeyNames = 8,
  kPpdOrder = 9,
  kPpdSection = 10,
  kPpdGroup = 33,
  kPpdGroupProcs = 34,
  kPpdGroupName = 35,
  kPpdGroupNextUi = 36,
  kPpdUi = 65,
  kPpdUiProcs = 66,
  kPpdUiNextOption = 67,
  kPpdUiName = 68,
  kPpdUiType = 69,
  kPpdKey = 97,
  kPpdKeyProcs = 98,
  kPpdKeyKeyword = 99,
  kPpdKeyOption = 100,
  kPpdKeyOptionTranslation = 101,
  kPpdKeyValueTranslation = 102,
  kPpdKeyValue = 103,
  kPpdQueryValue = 104,
  kPpdDefaultValue = 105,
  kPpdMainKeyValue = 112,
};

// Report types of PPDReportError.
enum : int { kPpdSyntaxError = 0, kPpdWarning = 1, kPpdSilent = 2 };

using PpdLineProc = int (*)(PpdRequest* request, PpdLine* line);

// Builds a request from codes and their arguments, ended by 0 (see PpdCode). Name and
// procedure lists end with a null pointer. Null on a bad code or a failed allocation.
PpdRequest* PPDCreate(int code, ...);
int PPDAddGroup(PpdRequest* request, const char* name);
int PPDAddUi(PpdRequest* request, const char* name);
int PPDAddKey(PpdRequest* request, const char* name);
int PPDAddGroupProc(PpdRequest* request, PpdGroupProc proc);
int PPDAddUiProc(PpdRequest* request, PpdUiProc proc);
int PPDAddKeyProc(PpdRequest* request, PpdKeyProc proc);

// Opens fileName (searched in $PPD_PATH, then searchFolders, then as given) as the main file.
int PPDInit(const char* searchFolders, const char* fileName);
// Reads the whole main file into the request's tree. 0, or -1 (no request, no main file).
int PPDParse(PpdRequest* request);
int ReadPPDLines(PpdFileContext* file, PpdRequest* request, PpdLineProc lineProc);
int PPDProcessLine(PpdRequest* request, PpdLine* line);

// Queries the tree; the answer goes through the last argument. 0, or -1 without an answer.
int PPDGet(int code, ...);
int PPDGetKeyVal(PpdKey* key, char** out);
int PPDGetMainKey(PpdRequest* request, const char* name, char** out);
int PPDGetSpecialKey(PpdRequest* request, const char* name, char** out, int kind);
int GetOrderDep(PpdRequest* request, const char* keyword, const char* option, char** out);
int GetOrderSection(PpdRequest* request, const char* keyword, const char* option, char** out);

// Frees the tree and closes every file it was read from.
void PPDFree(PpdRequest* request);

int PPDReportError(const char* routine, const char* message, PpdFileContext* file, int type);

// Bytes the reader has allocated and not given back (strings are not subtracted on free).
int PPDRefCount();

// The options of keyName in ppdFile with their values, in the order EnumPPDFileData lists
// them ("Option" and "Value" kinds), each option kept with its own value: an option without
// a value (or the reverse) is left out. Returns the number of pairs, or -302 when the file
// cannot be opened.
int EnumPPDOptionValues(const char* ppdFile, const char* keyName,
                        std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace ps

extern "C" {
// Lists data of keyName from ppdFile into data as consecutive zero-terminated strings.
// keyKind: "Main", "Default", "Option" or "Value" (any case). Returns the bytes written, or
// -302 when the file cannot be opened; *count receives the number of strings.
PAXMERE_EXPORT int EnumPPDFileData(const char* ppdFile, const char* keyName, const char* keyKind,
                                   char* data, int size, int* count);
}
