// The main settings file of the data libraries, the registry-first settings reader and the
// form search path.
//
// On Linux the libraries keep no settings beside their files: the folder that the start-up
// record calls the Windows folder (PAXMERE_HOME) holds QZREPORT.INI for every component, so
// the "QZREPORT.INI beside the library" is that one file, shared with printapi as it is on an
// ordinary install.
#pragma once
#include <cstdint>
#include <string>

namespace report {

// Registry hives as the callers name them.
enum : uint32_t { kHkeyCurrentUser = 0x80000001u, kHkeyLocalMachine = 0x80000002u };

// The key under which every settings section has a subkey.
inline constexpr const char* kSettingsKey = "SOFTWARE\\QNT\\Paxmere for Report";

// Writes folder + "QZREPORT.INI" into buffer; returns the length.
int MakeIniPath(char* buffer, const char* folder);
// The main settings file of this library: MakeIniPath of its settings folder.
std::string SettingsIniPath();

// Registry first (the section's subkey under the hive), then: HKEY_CURRENT_USER gives the
// default, any other hive the ini file. key null lists the value names of the section,
// section null the subkeys; a list cut at the buffer returns size - 2.
int KyGetPrivateProfileString(const char* section, const char* key, const char* def,
                              char* buffer, int size, const char* ini_file, uint32_t hive);

// 1 when path names an existing file that is not a folder (Windows spelling accepted, names
// matched without regard to case).
int FileExists(const char* path);

// Resolves a form file name through [SearchPath]; returns the full local path to use (a
// module buffer, valid until the next call) and the way it was found in *result: 0 searching
// off, 1 as given, 2 in the current folder, 100 + i in entry i of the list, -1 not found or
// no file name, -2 a wildcard in the name.
const char* GetSearchPath(const char* name, int* result);
// Forgets the built list (library unload; tests).
void ResetSearchPath();

// The full path GetFullPathNameA gives: relative to the current folder, "." and ".."
// resolved without touching the disk.
std::string FullPath(const std::string& local_path);

}  // namespace report
