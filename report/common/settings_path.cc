// The main settings path, the registry-first reader and the form search path of the data
// libraries. Paths arrive in Windows spelling (backslashes, drive letters) or as local paths;
// both separators split, and a trail byte 0x5C of a double-byte character never does.
#include "report/settings_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "report/startup.h"

namespace report {
namespace {

// The joined list keeps its first 511 bytes and at most 64 entries (63 splits), as the
// Windows build's 512-byte text with 64 entry pointers did.
constexpr size_t kSearchTextMax = 511;
constexpr int kSearchEntriesMax = 64;

// Kept between calls of GetSearchPath: the entries are built once and reused until
// ResetSearchPath, and result owns the text whose pointer the caller receives.
struct SearchState {
  bool built = false;
  std::vector<std::string> entries;
  std::string result;  // the module buffer GetSearchPath returns
};
SearchState g_search;

std::string KeyPath(const char* section) {
  // Appended, not joined with +: GCC 12 warns falsely (-Warray-bounds) on the joined temporary.
  std::string path(kSettingsKey);
  path += '\\';
  path += section;
  return path;
}

// Any value other than kHkeyCurrentUser selects the local machine.
plat::RegRoot RootOf(uint32_t hive) {
  return hive == kHkeyCurrentUser ? plat::RegRoot::CurrentUser : plat::RegRoot::LocalMachine;
}

// Cuts the text to leave room for the NUL and returns the length without it: ABCDE with size 4
// gives ABC and 3.
int CopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t n = plat::SjisCutLength(text, static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Names each followed by a NUL, the list ended by one more; a name that no longer fits ends
// the list and size - 2 is returned.
int CopyList(const std::vector<std::string>& names, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t pos = 0, cap = static_cast<size_t>(size);
  for (const std::string& n : names) {
    // The 2 covers the NUL of this name and the one that closes the list. With size 8, AB and CDE
    // just fit: the second check is 3 + 3 + 2 = 8, and 8 is returned, closing NUL included.
    if (pos + n.size() + 2 > cap) {
      if (size >= 3) buffer[size - 3] = 0;
      if (size >= 2) buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size >= 2 ? size - 2 : 0;
    }
    memcpy(buffer + pos, n.data(), n.size());
    pos += n.size();
    buffer[pos++] = 0;
  }
  if (pos < cap) buffer[pos++] = 0;
  return static_cast<int>(pos);
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// The folder keeps its last separator and the extension its dot, so the four parts joined in order
// give the path again.
struct SplitName {
  std::string drive, dir, name, ext;
};

// Drive, folder, file name and extension; double-byte characters are stepped over whole so a
// trail byte 0x5C is no separator.
SplitName Split(const std::string& path) {
  SplitName s;
  size_t i = 0;
  // A drive needs an ASCII letter before the colon. C:FORM splits into drive C: and name FORM with
  // an empty folder.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    s.drive = path.substr(0, 2);
    i = 2;
  }
  size_t last_sep = std::string::npos, last_dot = std::string::npos;
  for (size_t p = i; p < path.size(); ++p) {
    unsigned char c = static_cast<unsigned char>(path[p]);
    if (plat::IsLeadByte(c) && p + 1 < path.size()) {
      ++p;
      continue;
    }
    // A separator forgets any earlier dot, so a dot in a folder name starts no extension: a.b/form
    // has the name form and no extension.
    if (IsSep(path[p])) last_sep = p, last_dot = std::string::npos;
    else if (c == '.') last_dot = p;
  }
  size_t name_start = last_sep == std::string::npos ? i : last_sep + 1;
  s.dir = path.substr(i, name_start - i);
  size_t name_end = last_dot == std::string::npos ? path.size() : last_dot;
  s.name = path.substr(name_start, name_end - name_start);
  s.ext = path.substr(name_end);
  return s;
}

std::string Local(const std::string& path) { return plat::FindNoCase(plat::WinPathToLocal(path)); }

// Only regular files count, so a folder of the same name does not end a search. Symbolic links are
// followed.
bool IsFile(const std::string& local) {
  struct stat st;
  return stat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// User entries come before machine entries, so they are searched first and get the lower result
// codes. Empty settings still leave one empty entry.
void BuildSearchList() {
  std::string ini = SettingsIniPath();
  char user[512], machine[512];
  KyGetPrivateProfileString("SearchPath", "Path", "", user, sizeof user, ini.c_str(),
                            kHkeyCurrentUser);
  KyGetPrivateProfileString("SearchPath", "Path", "", machine, sizeof machine, ini.c_str(),
                            kHkeyLocalMachine);
  std::string text = user;
  // Without a separator here the last user entry and the first machine entry would run together
  // into one path.
  if (!text.empty() && text.back() != ';' && text.back() != ',') text += ';';
  text += machine;
  // The cut comes after joining, so an overlong list loses machine entries before user entries.
  if (text.size() > kSearchTextMax) text.resize(plat::SjisCutLength(text, kSearchTextMax));
  g_search.entries.clear();
  size_t start = 0;
  // Splitting stops at 63 entries, because the remainder pushed after the loop is the 64th. Any
  // separators still in that remainder stay part of it.
  for (size_t p = 0; p < text.size() && g_search.entries.size() + 1 < kSearchEntriesMax; ++p) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size()) {
      ++p;
      continue;
    }
    if (text[p] == ';' || text[p] == ',') {
      g_search.entries.push_back(text.substr(start, p - start));
      start = p + 1;
    }
  }
  g_search.entries.push_back(text.substr(start));
  g_search.built = true;
}

}  // namespace

// The folder must already end in a separator, since none is added. The buffer needs the folder's
// length plus 13 bytes: 12 for the file name and one for the NUL, which the returned length leaves
// out.
int MakeIniPath(char* buffer, const char* folder) {
  std::string path = std::string(folder ? folder : "") + "QZREPORT.INI";
  memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

std::string SettingsIniPath() {
  // Start-up fills windows_dir, so it has to run before the folder is read.
  EnsureStarted();
  std::string folder = Startup().windows_dir;
  std::vector<char> buf(folder.size() + 16);
  MakeIniPath(buf.data(), folder.c_str());
  return buf.data();
}

// A section with a key asks for a value, a section alone for its value names, and no section for
// the section names. The registry is asked first in each case.
int KyGetPrivateProfileString(const char* section, const char* key, const char* def,
                              char* buffer, int size, const char* ini_file, uint32_t hive) {
  if (!buffer || size <= 0) return 0;
  plat::RegRoot root = RootOf(hive);
  if (section && key) {
    if (auto v = plat::RegGetString(root, KeyPath(section), key)) return CopyText(*v, buffer, size);
  } else if (section) {
    auto names = plat::RegEnumValues(root, KeyPath(section));
    // An empty list counts as not found and goes on to the fallback below.
    if (!names.empty()) return CopyList(names, buffer, size);
  } else {
    auto names = plat::RegEnumKeys(root, kSettingsKey);
    if (!names.empty()) return CopyList(names, buffer, size);
  }
  // The ini file backs up the machine settings only; a missing user setting ends with the default,
  // or with empty text when there is none.
  if (hive == kHkeyCurrentUser) return CopyText(def ? def : "", buffer, size);
  return plat::GetProfileStr(ini_file, section, key, def, buffer, size);
}

int FileExists(const char* path) {
  if (!path || !*path) return 0;
  return IsFile(Local(path)) ? 1 : 0;
}

// Works on the text alone apart from asking for the current folder, so the path need not exist and
// links are not resolved. In folder /w, a/../b//./c becomes /w/b/c.
std::string FullPath(const std::string& local_path) {
  std::string p = local_path;
  if (p.empty() || p[0] != '/') {
    char cwd[4096];
    std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
    p = base + "/" + p;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      // Going up from the root stays at the root: /../a becomes /a.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out.push_back('/');
  // A closing separator is kept, so /a/b/ stays /a/b/, while the root is not doubled.
  if (!local_path.empty() && (local_path.back() == '/' || local_path.back() == '\\') &&
      out != "/")
    out += "/";
  return out;
}

// The code is 0 with the search switched off, -1 when nothing was found, -2 for a wildcard, 1 for
// the path as given, 2 for the current folder and 100 upwards for a list entry. Without a hit the
// given path is still returned in full form. The pointer holds until the next call or
// ResetSearchPath.
const char* GetSearchPath(const char* name, int* result) {
  EnsureStarted();
  std::string given = name ? name : "";
  std::string use = plat::WinPathToLocal(given);
  int code = 0;
  char used[256];
  KyGetPrivateProfileString("SearchPath", "Used", "", used, sizeof used,
                            SettingsIniPath().c_str(), kHkeyLocalMachine);
  // The switch is read anew on each call, unlike the list, which changes only after
  // ResetSearchPath.
  if (used[0] && plat::SjisEqualNoCase(used, "TRUE")) {
    code = -1;
    if (!given.empty()) {
      if (!g_search.built) BuildSearchList();
      SplitName s = Split(given);
      // Drive and folder are dropped for the later tries: C:\F\A.FRM is looked up as A.FRM in the
      // current folder and in the entries.
      std::string file = s.name + s.ext;
      if (file.find_first_of("*?") != std::string::npos) {
        code = -2;
      } else if (!file.empty()) {
        if (IsFile(Local(given))) {
          code = 1;
          use = Local(given);
        } else if (IsFile(Local("./" + file))) {
          code = 2;
          use = Local("./" + file);
        } else {
          for (size_t i = 0; i < g_search.entries.size(); ++i) {
            const std::string& e = g_search.entries[i];
            std::string candidate = e;
            if (candidate.empty() || !IsSep(candidate.back())) candidate += '/';
            candidate = Local(candidate + file);
            if (IsFile(candidate)) {
              // Entries count from 0, so a hit in the third gives 102; with 64 entries the highest
              // code is 163.
              code = 100 + static_cast<int>(i);
              use = candidate;
              break;
            }
          }
        }
      }
    }
  }
  // An empty name stays empty here, because FullPath would turn it into the current folder.
  g_search.result = use.empty() ? use : FullPath(use);  // GetFullPathNameA fails on ""
  if (result) *result = code;
  return g_search.result.c_str();
}

// Also drops the text behind the pointer GetSearchPath last returned, so that pointer must not be
// used afterwards.
void ResetSearchPath() { g_search = SearchState{}; }

}  // namespace report
