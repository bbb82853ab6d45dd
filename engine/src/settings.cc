// Settings and the form search path. The search path lives in the registry or QZREPORT.INI
// ([SearchPath] Path, Used); it is in use only when Used is exactly "TRUE". Form and picture
// names are Windows paths: they are split and tried as Windows text, and opened through the
// platform's path mapping, so "C:\FORMS\a.frm" finds /FORMS/A.FRM.
#include "engine/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/status.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sjis.h"

namespace engine {

namespace {

constexpr const char* kRegBase = "SOFTWARE\\QNT\\Paxmere for Report";
// "環境変数ﾊﾟｽ検索のためのｵｰﾌﾟﾝに失敗(警告ﾚﾍﾞﾙ) [%s] Code=[%d]"
constexpr const char* kOpenFailed =
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94\xCA\xDF\xBD\x8C\x9F\x8D\xF5\x82\xCC\x82\xBD\x82\xDF\x82"
    "\xCC\xB5\xB0\xCC\xDF\xDD\x82\xC9\x8E\xB8\x94s(\x8Cx\x8D\x90\xDA\xCD\xDE\xD9) [%s] "
    "Code=[%d]";

struct SearchState {
  // [SearchPath] Used as the last search read it (it is read at every search, so switching
  // the path on or off takes effect at once; the table of entries is built once).
  std::string used;
  bool built = false;
  std::string text;                  // joined path text, first 511 bytes
  std::vector<std::string> entries;  // at most 64
  char candidate[kSearchPathText + 1] = {};
};
SearchState& Search() {
  static SearchState s;
  return s;
}

// Where a name was found along the search path, kept for the job: the walk opens a candidate
// in every folder before the one that holds it (and matches each name on disk). A kept
// answer serves while its file still opens; the warnings of the candidates that failed are
// logged again, so the log reads as if the walk had been made.
struct SearchMemo {
  std::string name;
  int code = 0;
  std::string result, local;
  std::vector<std::pair<std::string, int>> failed;  // candidate, error code
};
std::vector<SearchMemo>* g_search_memos = nullptr;  // freed by ForgetSearchResults
constexpr size_t kSearchMemos = 16;
// While a walk runs: where FileCanOpen notes the candidates that failed.
std::vector<std::pair<std::string, int>>* g_failed_candidates = nullptr;

bool OpensNow(const std::string& local) {
  int fd = plat::OpenRegularFile(local.c_str());
  if (fd < 0) return false;
  close(fd);
  return true;
}

const SearchMemo* FindSearchMemo(const char* name) {
  if (!g_search_memos) return nullptr;
  auto& memos = *g_search_memos;
  for (size_t i = 0; i < memos.size(); ++i) {
    if (memos[i].name != name) continue;
    if (OpensNow(memos[i].local)) return &memos[i];
    memos.erase(memos.begin() + static_cast<long>(i));
    return nullptr;
  }
  return nullptr;
}

void KeepSearchMemo(SearchMemo memo) {
  try {
    if (!g_search_memos) g_search_memos = new std::vector<SearchMemo>;
    if (g_search_memos->size() >= kSearchMemos) g_search_memos->erase(g_search_memos->begin());
    g_search_memos->push_back(std::move(memo));
  } catch (...) {
    // Not kept: the next lookup walks again.
  }
}

int CopyOut(const std::string& value, char* out, int size) {
  if (!out || size <= 0) return 0;
  size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  memcpy(out, value.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

void BuildSearchTable(const std::string& used) {
  SearchState& s = Search();
  char a[kSearchPathText + 1];
  char b[kSearchPathText + 1];
  KyGetPrivateProfileString("SearchPath", "Path", "", a, sizeof a, kIni, Hive::CurrentUser);
  KyGetPrivateProfileString("SearchPath", "Path", "", b, sizeof b, kIni, Hive::LocalMachine);
  std::string text = a;
  if (!text.empty() && text.back() != ';' && text.back() != ',') text += ';';
  text += b;
  if (text.size() > static_cast<size_t>(kSearchPathText)) text.resize(kSearchPathText);
  s.text = text;
  s.entries.clear();
  size_t start = 0;
  while (true) {
    if (s.entries.size() == kMaxSearchEntries - 1) {
      s.entries.push_back(text.substr(start));
      break;
    }
    size_t cut = text.find_first_of(",;", start);
    if (cut == std::string::npos) {
      s.entries.push_back(text.substr(start));
      break;
    }
    s.entries.push_back(text.substr(start, cut - start));
    start = cut + 1;
  }
  s.built = true;
  EngineLog(5, "SearchPathUsed = [%s]", used.c_str());
  for (size_t i = 0; i < s.entries.size(); ++i)
    EngineLog(5, "SearchPathTbl[%d] = [%s]", static_cast<int>(i), s.entries[i].c_str());
}

// Tries candidate; on success it is kept in the candidate buffer. Candidates that do not
// fit the 512-byte buffer are not tried.
bool TryCandidate(const std::string& candidate) {
  if (candidate.size() > static_cast<size_t>(kSearchPathText)) return false;
  if (!FileCanOpen(candidate.c_str())) return false;
  memcpy(Search().candidate, candidate.c_str(), candidate.size() + 1);
  return true;
}

}  // namespace

int KyGetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              int size, const char* ini, Hive hive) {
  if (!def) def = "";
  if (section && key) {
    // Appended step by step: GCC 12 warns falsely (-Warray-bounds) on the joined temporaries.
    std::string path(kRegBase);
    path += '\\';
    path += section;
    plat::RegRoot root =
        hive == Hive::CurrentUser ? plat::RegRoot::CurrentUser : plat::RegRoot::LocalMachine;
    if (auto v = plat::RegGetString(root, path, key)) {
      int n = CopyOut(*v, out, size);
      EngineLog(5, "<RegistryValue> [%s]=[%s]", path.c_str(), out ? out : "");
      return n;
    }
  }
  if (hive == Hive::LocalMachine)
    return plat::GetProfileStr(ini ? ini : kIni, section, key, def, out, size);
  return CopyOut(def, out, size);
}

void ForgetSearchResults() {
  delete g_search_memos;
  g_search_memos = nullptr;
}

void ResetSearchPath() {
  ForgetSearchResults();
  SearchState& s = Search();
  s.used.clear();
  s.built = false;
  s.text.clear();
  s.entries.clear();
  s.candidate[0] = 0;
}

const char* GetSearchPath(const char* name, int* code) {
  int dummy;
  if (!code) code = &dummy;
  *code = kSearchNotFound;
  SearchState& s = Search();
  char used[256];
  KyGetPrivateProfileString("SearchPath", "Used", "", used, sizeof used, kIni, Hive::LocalMachine);
  s.used = used;
  if (s.used != "TRUE") {
    *code = kSearchNotUsed;
    return name;
  }
  if (!name || !*name) return name;
  if (!s.built) BuildSearchTable(s.used);

  std::string stem, ext;
  SplitPath(name, nullptr, nullptr, &stem, &ext);
  const char* result = name;
  if (stem.find_first_of("*?") != std::string::npos ||
      ext.find_first_of("*?") != std::string::npos) {
    *code = kSearchWildcard;
  } else if (!stem.empty()) {
    if (const SearchMemo* m = FindSearchMemo(name)) {
      for (const auto& f : m->failed) EngineLog(5, kOpenFailed, f.first.c_str(), f.second);
      *code = m->code;
      if (m->code != kSearchAsGiven) {
        memcpy(s.candidate, m->result.c_str(), m->result.size() + 1);
        result = s.candidate;
      }
    } else {
      SearchMemo memo;
      g_failed_candidates = &memo.failed;
      if (FileCanOpen(name)) {
        *code = kSearchAsGiven;
      } else if (TryCandidate(".\\" + stem + ext)) {
        *code = kSearchCurrentDir;
        result = s.candidate;
      } else {
        for (size_t i = 0; i < s.entries.size(); ++i) {
          const std::string& e = s.entries[i];
          bool ends_sep =
              !e.empty() && e.back() == '\\' && !plat::SjisIsTrailAt(e, e.size() - 1);
          if (TryCandidate(e + (ends_sep ? "" : "\\") + stem + ext)) {
            *code = kSearchEntry + static_cast<int>(i);
            result = s.candidate;
            break;
          }
        }
      }
      g_failed_candidates = nullptr;
      if (*code != kSearchNotFound) {
        memo.name = name;
        memo.code = *code;
        memo.result = result;
        memo.local = LocalFilePath(result);
        KeepSearchMemo(std::move(memo));
      }
    }
  }
  EngineLog(5, "GetSearchPath(%s, %d) = [%s]", name, *code, result);
  return result;
}

void SplitPath(const char* path, std::string* drive, std::string* folder, std::string* name,
               std::string* ext) {
  // Views, assigned into the callers' strings: READ splits the form's path at every load.
  const std::string_view p = path ? path : "";
  size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':' && !plat::IsLeadByte(static_cast<unsigned char>(p[0])))
    pos = 2;
  // Last separator and last "." that are whole single-byte characters. Forms named by a
  // local path use "/", so it separates as "\" does.
  size_t last_sep = std::string::npos, last_dot = std::string::npos;
  for (size_t i = pos; i < p.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (plat::IsLeadByte(c) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') last_sep = i;
    if (c == '.') last_dot = i;
  }
  size_t name_start = last_sep == std::string::npos ? pos : last_sep + 1;
  if (last_dot != std::string::npos && last_dot < name_start) last_dot = std::string::npos;
  size_t name_end = last_dot == std::string::npos ? p.size() : last_dot;
  if (drive) drive->assign(p.substr(0, pos));
  if (folder) folder->assign(p.substr(pos, name_start - pos));
  if (name) name->assign(p.substr(name_start, name_end - name_start));
  if (ext) ext->assign(last_dot == std::string::npos ? std::string_view() : p.substr(last_dot));
}

std::string LocalFilePath(const char* path) { return plat::FindNoCase(path ? path : ""); }

int FileCanOpen(const char* path) {
  std::string local = LocalFilePath(path);
  // Windows opens no folder as a file (the helper's EACCES is its access denied); nor is a
  // pipe or a device waited on.
  int fd = plat::OpenRegularFile(local.c_str());
  uint32_t err = 0;
  if (fd < 0)
    err = plat::ErrnoToWin(errno);
  else
    close(fd);
  if (err == 0) return 1;
  EngineLog(5, kOpenFailed, path ? path : "", static_cast<int>(err));
  if (g_failed_candidates) {
    try {
      g_failed_candidates->emplace_back(path ? path : "", static_cast<int>(err));
    } catch (...) {
      g_failed_candidates = nullptr;
    }
  }
  return 0;
}

void StrUpperAscii(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void StrUpperMB(char* text) {
  if (!text) return;
  for (char* p = text; *p; ++p) {
    if (plat::IsLeadByte(static_cast<unsigned char>(*p))) {
      if (!p[1]) break;
      ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
}

void BlankOutMB(char* text, int n) {
  if (!text) return;
  for (int i = 0; i < n && text[i];) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < n && text[i + 1]) {
      text[i] = '\x81';  // full-width blank 81 40
      text[i + 1] = '\x40';
      i += 2;
    } else {
      text[i++] = ' ';
    }
  }
}

void ReadDebugSettings(char* debug, char* trace) {
  if (debug) plat::GetProfileStr(kIni, "Debug", "Debug", "", debug, 64);
  if (trace) plat::GetProfileStr(kIni, "Debug", "Trace", "", trace, 64);
}

void CopyTextMB(char* dst, size_t room, const char* src) {
  if (!dst || room == 0) return;
  std::string_view s = src ? src : "";
  size_t n = plat::SjisCutLength(s, room - 1);
  memcpy(dst, s.data(), n);
  dst[n] = 0;
}

}  // namespace engine
