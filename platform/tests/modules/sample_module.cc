// A module for the loader tests: a version, an ordinal table, one string, and a symbol that
// the module only reaches through a library it links (the loader must not report it).
#include "platform/export.h"

#ifndef SAMPLE_VERSION
#define SAMPLE_VERSION "1.0.0.0"
#endif

PAXMERE_FILE_VERSION(SAMPLE_VERSION)
PAXMERE_ORDINALS({3, "SampleThree"}, {38, "SampleDebug"})

extern "C" PAXMERE_EXPORT int SampleThree() { return 3; }
extern "C" PAXMERE_EXPORT int SampleDebug() { return 38; }
extern "C" PAXMERE_EXPORT const char* PaxmereLoadString(int id) {
  return id == 322 ? "\x95\x5C\x8E\xA6" : nullptr;
}
