// Marks what a library exports (everything else is hidden), and the two data items every
// library carries for the module loader: its file version text and its ordinal table.
#pragma once

#define PAXMERE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// One row of a module's ordinal table; the table ends with a row whose name is null.
typedef struct PaxOrdinal {
  int ordinal;
  const char* name;
} PaxOrdinal;

#ifdef __cplusplus
}
#endif

// Defines the module's file version query, read by plat::ModuleFileVersion.
#define PAXMERE_FILE_VERSION(text) \
  extern "C" PAXMERE_EXPORT const char* PaxmereFileVersion(void) { return text; }

// Defines the module's ordinal table: PAXMERE_ORDINALS({3, "KySetForm"}, {38, "KyDebugPrint"}).
#define PAXMERE_ORDINALS(...) \
  extern "C" PAXMERE_EXPORT const PaxOrdinal PaxmereOrdinals[] = {__VA_ARGS__, {0, nullptr}};
