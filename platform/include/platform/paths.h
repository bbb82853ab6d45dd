// Windows paths as the system writes them, turned into local paths; case-insensitive lookup
// of names that the system opens but did not create.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// Backslashes become slashes (never the trail byte 0x5C of a double-byte character); a drive
// letter "C:" is dropped, so "C:\FORMS\A.FRM" is "/FORMS/A.FRM".
std::string WinPathToLocal(std::string_view path);

// The local path of an existing file or folder whose components match path without regard
// to the case of single-byte letters; the exact name wins when it exists. When nothing
// matches, the converted path is returned unchanged.
std::string FindNoCase(std::string_view path);

bool IsAbsolutePath(std::string_view path);  // after conversion: starts with '/'
std::string DirName(std::string_view path);   // "" for a bare name
std::string BaseName(std::string_view path);
std::string JoinPath(std::string_view dir, std::string_view name);
bool FileExists(const std::string& path);
bool DirExists(const std::string& path);

// The settings folder (created on first use): $PAXMERE_HOME, else $XDG_CONFIG_HOME/paxmere
// when XDG_CONFIG_HOME is absolute, else ~/.config/paxmere.
std::string HomeDir();
// A bare name ("QZREPORT.INI") resolves case-insensitively in HomeDir(); a name with a
// folder part is converted and looked up case-insensitively as given.
std::string ResolveSettingsFile(std::string_view name);

}  // namespace plat
