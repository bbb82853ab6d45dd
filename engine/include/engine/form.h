// The form definition file: the tokenizer, the counting pass that sizes the engine tables,
// and the reading pass that fills them. The format's limits are in engine_limits.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/tables.h"

namespace engine {

// Token buffers of the tokenizer: pSepaStr (100 slots of 256 bytes) and iNumValue.
extern char (*pSepaStr)[kTokenSlot];
extern int32_t* iNumValue;

// 0, or -1 when an allocation failed (the caller frees with FreeSepaBuff).
// FreeSepaBuff keeps the blocks for the next AllocSepaBuff; DropKeptSepaBuff frees them.
int AllocSepaBuff();
void FreeSepaBuff();
void DropKeptSepaBuff();

// Tokenizes line into pSepaStr and iNumValue and returns the token count (0 for an empty,
// blank or comment line). Slots beyond the count read as "" and 0. Without buffers: 0.
int SplitSepaStr(const char* line);
// Copies token n of line (same rules, no 255-byte cut) into out (at most out_size - 1 bytes)
// and returns its length, or -1 when the line has no token n.
int GetSepaToken(const char* line, int n, char* out, size_t out_size);
// Every token of line, uncut, in one pass (GetSepaToken's tokens 0, 1, ... until it finds
// none); the count.
int SplitTokens(const char* line, std::vector<std::string>* tokens);

// The number rule: a token made only of 0-9 and "-" converts its leading "-"/digits; any
// other token is 0. Values beyond 32 bits saturate.
int32_t TokenNumber(const char* token);

// Resolves name along the search path, reads the file whole into a new block (image,
// zero-terminated, size without the zero) and returns 1; 0 with the status set (-30, -10).
// A status set before it (by the first read of the call) is kept.
int LoadFormFile(const char* name, char** image, size_t* size);
void FreeFormFile(char* image);
// The resolved path of the last form file opened.
const std::string& CurrentFormFile();
// AllocInitialize's look at its form file (its stat) serves the READ that comes next in a
// form's set-up when its name was found at that same file before; any other command, a data
// line or a DeAlloc ends it (EndFormLook), so a file changed between two set-ups is still seen.
void KeepFormLookForRead();
void EndFormLook();

// Copies the line at pos (without CR LF) into line (kMaxFormLine + 1 bytes) and returns the
// position after its LF (or end). *too_long is set for a line over kMaxFormLine bytes; its
// first kMaxFormLine bytes are copied.
size_t GetFormLine(const char* image, size_t size, size_t pos, char* line, bool* too_long);

// The counting pass: 1, or 0 when the file cannot be read or its counts exceed
// kMaxTableRecords (status set). Needs the token buffers (AllocSepaBuff).
int GetShosikiInfo(const char* path, FormCounts* counts);

// The reading pass into Tables(): 0 when the form is loaded, -1 on error (status set).
int ReadFormDefinition(const char* path);

// Both passes keep what they made of a file and copy it when the same unchanged file is
// passed again (src/form_cache.cc). DropFormCache forgets it all (at unload; tests);
// FormCacheCopies counts the reading passes that were copies.
void DropFormCache();
uint64_t FormCacheCopies();

// Steps of the reading pass that belong to the paper reduction, print adjustment and report
// layout. Unset hooks do nothing (MergeForm counts as succeeded).
struct FormReadHooks {
  int (*merge_form)(const char* path) = nullptr;  // 1 ok, 0 failed (status set)
  void (*init_report_layout)() = nullptr;
  // At each Page line, after the record is filled: the print-adjust file may replace
  // AdjustX and AdjustY.
  void (*page_adjust)(PageRecord* page) = nullptr;
};
void SetFormReadHooks(const FormReadHooks& hooks);
// The hooks set so far: each part sets its own hook on top of the others'.
FormReadHooks GetFormReadHooks();

}  // namespace engine
