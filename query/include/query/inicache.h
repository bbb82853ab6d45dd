// libinicache.so: profile (ini) files read once into memory and answered from there, writes
// kept in memory and merged into the file on disk when the file leaves the cache, and the
// small system functions the query libraries share (settings folders, object names, loading
// a library beside a module, machine values).
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The cache. Sections and keys are matched without regard to case. Results as noted.
int WriteIniString(const char* section, const char* key, const char* value, const char* file);
int WriteIniInt(const char* section, const char* key, int value, const char* file);
// texts: zero-terminated texts ended by an empty one; they replace the section's entries.
int WriteIniSection(const char* section, const char* texts, const char* file);
// Bytes stored before the terminator.
int GetIniString(const char* section, const char* key, const char* def, char* buffer, int size,
                 const char* file);
int GetIniInt(const char* section, const char* key, int def, const char* file);
// The section's entries as "key=value" texts, each zero-terminated, the list ended by an
// empty text; returns the bytes used less one.
int GetIniSection(const char* section, char* buffer, int size, const char* file);
int LoadIniFile(const char* file, int memory_only);
// file null: every cached file. 1, or 0 when a changed file could not be written back (it
// then stays cached with its changes).
int UnloadIniFile(const char* file, int force);
int ClearIniSection(const char* section, const char* file);

// System functions.
int IsTerminalServicesEnabled(void);
int IsRemoteSession(void);
void* LoadLibraryAt(void* module, const char* name);
unsigned GetRealWindowsDirectory(char* buffer, unsigned size);
unsigned GetUserWindowsDirectory(char* buffer, unsigned size);
char* GetUserProfilePath(const char* name, char* buffer, int size);
char* GetGlobalObjectName(const char* name, char* buffer, int size);
char* GetLocalObjectName(const char* name, char* buffer, int size);
void* CreateGlobalObject(const char* name);
int GetProductValue(const char* key, const char* value, char* buffer, int size);
int SetProductValue(const char* key, const char* value, const char* text);

#ifdef __cplusplus
}
#endif
