// The ini cache: at most four disk-backed files held in memory (memory-only files do not
// count), newest first. A file is read once; a cached copy that has not been used for 2000 ms
// is compared with the disk (size, modification and change times, inode) before it is used
// again, and re-read when another process changed it, unless it holds changes of ours. Reads
// are answered from the hash indexes; writes stay in memory and reach the disk when the file
// leaves the cache (ini_writeback.cc), merged into what the disk holds then.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>

#include "ini_internal.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "query/inicache.h"
#include "report/settings_path.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")
PAXMERE_ORDINALS({1, "WriteIniString"}, {2, "WriteIniInt"}, {3, "WriteIniSection"},
                 {4, "GetIniString"}, {5, "GetIniInt"}, {6, "GetIniSection"}, {7, "LoadIniFile"},
                 {8, "UnloadIniFile"}, {9, "ClearIniSection"}, {10, "IsTerminalServicesEnabled"},
                 {11, "IsRemoteSession"}, {12, "LoadLibraryAt"}, {13, "GetRealWindowsDirectory"},
                 {14, "GetUserWindowsDirectory"}, {15, "GetUserProfilePath"},
                 {16, "GetGlobalObjectName"}, {17, "GetLocalObjectName"},
                 {18, "CreateGlobalObject"}, {19, "GetProductValue"}, {20, "SetProductValue"})

namespace inicache {

namespace {

// A copy used within this many ms of its last check is trusted without looking at the disk.
constexpr uint32_t kCheckIntervalMs = 2000;
// Disk-backed files held at once; the fifth evicts the one cached earliest.
constexpr int kMaxDiskFiles = 4;

using CacheList = std::list<std::unique_ptr<IniFile>>;
// Newest first. A plain pointer, dropped and freed by the mark below with the library's
// statics, so that pending changes reach the disk in either order of the library's detach
// and the statics' destruction (at process exit the detach comes after them).
CacheList* g_cache_list = new CacheList();
CacheList& Cache() { return *g_cache_list; }
TickSource g_ticks = nullptr;

}  // namespace

void SetTickSource(TickSource source) { g_ticks = source; }
uint32_t Now() { return g_ticks ? g_ticks() : plat::TickCount(); }

IniSection::~IniSection() {
  if (keys) HalDelete(keys);
}
IniFile::~IniFile() {
  if (sections) HalDelete(sections);
}

std::string_view Trim(std::string_view s) {
  // Half-width blanks, and full-width blanks (0x81 0x40) as whole characters; tabs stay.
  size_t b = 0;
  while (b < s.size()) {
    if (s[b] == ' ') {
      ++b;
    } else if (b + 1 < s.size() && static_cast<unsigned char>(s[b]) == 0x81 && s[b + 1] == 0x40) {
      b += 2;
    } else {
      break;
    }
  }
  s.remove_prefix(b);
  while (!s.empty()) {
    if (s.back() == ' ') {
      s.remove_suffix(1);
    } else if (s.size() >= 2 && s.back() == 0x40 &&
               static_cast<unsigned char>(s[s.size() - 2]) == 0x81 &&
               !plat::SjisIsTrailAt(s, s.size() - 2)) {
      s.remove_suffix(2);
    } else {
      break;
    }
  }
  return s;
}

std::string LookupKey(std::string_view name) {
  // The tables hash names as C strings: a name is its bytes up to a NUL, wherever it is
  // compared, or a line "Key<NUL>=" would be one key to the tables and another to the writer.
  std::string out(name.substr(0, name.find('\0')));
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (plat::IsLeadByte(c) && i + 1 < out.size()) {
      // Full-width a-z (0x8281-0x829A) to A-Z (0x8260-0x8279).
      unsigned char t = out[i + 1];
      if (c == 0x82 && t >= 0x81 && t <= 0x9A) out[i + 1] = static_cast<char>(t - 0x21);
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string Unquote(std::string_view raw, char* quote) {
  std::string_view v = Trim(raw);
  *quote = 0;
  if (!v.empty() && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    *quote = v.front();
    v = v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string_view();
  }
  return std::string(v);
}

IniSection* FindSection(IniFile& f, std::string_view name) {
  std::string k = LookupKey(name);
  return static_cast<IniSection*>(HalGetObject(f.sections, k.c_str(), HAL_KEY_SZ));
}

IniSection* AddSection(IniFile& f, std::string_view name) {
  auto s = std::make_unique<IniSection>();
  s->name = std::string(name);
  s->keys = HalCreate(0);
  if (!s->keys) return nullptr;
  std::string k = LookupKey(name);
  if (!HalAddObject(f.sections, k.c_str(), HAL_KEY_SZ, s.get(), 0)) return nullptr;
  f.order.push_back(std::move(s));
  return f.order.back().get();
}

IniEntry* FindEntry(IniSection& s, std::string_view key) {
  std::string k = LookupKey(key);
  return static_cast<IniEntry*>(HalGetObject(s.keys, k.c_str(), HAL_KEY_SZ));
}

IniEntry* AddEntry(IniSection& s, std::string_view key) {
  auto e = std::make_unique<IniEntry>();
  e->key = std::string(key);
  if (!key.empty()) {
    std::string k = LookupKey(key);
    if (!HalAddObject(s.keys, k.c_str(), HAL_KEY_SZ, e.get(), 0)) return nullptr;
  }
  s.entries.push_back(std::move(e));
  return s.entries.back().get();
}

void ClearSection(IniSection& s) {
  s.entries.clear();
  HalClear(s.keys);
}

namespace {

// The position of the first "]" after the "[" at 0, double-byte aware; npos when none.
size_t CloseBracket(std::string_view line) {
  for (size_t i = 1; i < line.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) {
      ++i;
      continue;
    }
    if (line[i] == ']') return i;
  }
  return std::string_view::npos;
}

IniSection* Current(IniFile& f, const std::string& name) {
  IniSection* s = FindSection(f, name);
  return s ? s : AddSection(f, name);
}

}  // namespace

void Parse(IniFile& f, std::string_view text, const char* preset, bool dirty) {
  bool have_section = preset != nullptr;
  std::string section = preset ? preset : "";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end;
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = CloseBracket(line);
      if (close != std::string_view::npos) {
        section = std::string(line.substr(1, close - 1));
        have_section = true;
      }
      continue;
    }
    if (!have_section) continue;
    if (line[0] == ';') {
      IniSection* s = Current(f, section);
      IniEntry* e = s ? AddEntry(*s, "") : nullptr;
      if (e) {
        e->value = std::string(line);
        e->dirty = dirty;
      }
      continue;
    }
    size_t eq = line.find('=');
    if (line[0] == '=' || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    IniSection* s = Current(f, section);
    if (!s) continue;
    IniEntry* e = FindEntry(*s, key);
    if (!e) e = AddEntry(*s, key);
    if (!e) continue;
    e->value = Unquote(line.substr(eq + 1), &e->quote);
    e->dirty = e->dirty || dirty;
  }
}

FileStamp StampOf(int fd) {
  FileStamp st;
  struct stat sb;
  if (fstat(fd, &sb) != 0) return st;
  st.exists = true;
  st.size = sb.st_size;
  st.mtime_ns = sb.st_mtim.tv_sec * 1000000000LL + sb.st_mtim.tv_nsec;
  st.ctime_ns = sb.st_ctim.tv_sec * 1000000000LL + sb.st_ctim.tv_nsec;
  st.inode = sb.st_ino;
  return st;
}

FileStamp StampOfPath(const std::string& path) {
  int fd = plat::OpenRegularFile(path.c_str());
  if (fd < 0) return {};
  FileStamp st = StampOf(fd);
  close(fd);
  return st;
}

namespace {

// Lower-cases single-byte letters only; the trail byte of a double-byte character stays.
std::string LowerPath(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (plat::IsLeadByte(c)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// An absolute local path with "." and ".." resolved as GetFullPathNameA does, then matched
// case-insensitively against what exists.
std::string FullLocalPath(const std::string& name) {
  return plat::FindNoCase(report::FullPath(plat::WinPathToLocal(name)));
}

bool ReadFile(IniFile& f) {
  int fd = plat::OpenRegularFile(f.path.c_str());
  if (fd < 0) return false;
  FileStamp st = StampOf(fd);
  std::string bytes;
  bool ok = st.exists;
  if (ok && st.size > 0) {
    bytes.resize(static_cast<size_t>(st.size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  close(fd);
  if (!ok) return false;
  Parse(f, bytes, nullptr, false);
  f.stamp = st;
  f.last_check = Now();
  return true;
}

bool Unchanged(IniFile& f) {
  uint32_t now = Now();
  if (static_cast<uint32_t>(now - f.last_check) >= kCheckIntervalMs) {
    FileStamp st = StampOfPath(f.path);
    if (!st.exists || !(st == f.stamp)) return false;
  }
  f.last_check = now;
  return true;
}

// Writes back a changed disk-backed file and frees it. false (the file stays cached with its
// changes) when the write-back failed.
bool Drop(CacheList::iterator it) {
  IniFile& f = **it;
  if (f.changed && !f.memory_only) {
    if (!WriteBack(f)) {
      plat::Log("[inicache] " + f.path + ": the changes could not be written; kept in memory", 1);
      return false;
    }
  }
  Cache().erase(it);
  return true;
}

IniFile* Find(const char* file, bool create, bool memory_only) {
  if (!file || !*file || !g_cache_list) return nullptr;  // none after the library's end
  char named[4096];
  std::string path = FullLocalPath(GetUserProfilePath(file, named, sizeof named));
  std::string key = LowerPath(path);

  int others = 0;
  auto earliest = Cache().end();
  bool stale = false;
  for (auto it = Cache().begin(); it != Cache().end(); ++it) {
    IniFile& f = **it;
    if (f.key == key) {
      if (f.memory_only || f.changed || Unchanged(f)) return &f;
      Cache().erase(it);
      stale = true;
      break;
    }
    if (!f.memory_only) {
      ++others;
      earliest = it;
    }
  }
  if (!stale && !memory_only && others >= kMaxDiskFiles && earliest != Cache().end())
    Drop(earliest);

  auto f = std::make_unique<IniFile>();
  f->key = key;
  f->path = path;
  f->memory_only = memory_only;
  f->sections = HalCreate(0);
  if (!f->sections) return nullptr;
  f->last_check = Now();
  if (!memory_only && !ReadFile(*f) && !create) return nullptr;
  Cache().push_front(std::move(f));
  return Cache().front().get();
}

IniFile* FindNoCreate(const char* file) { return Find(file, false, false); }

}  // namespace

bool DropAll() {
  if (!g_cache_list) return true;
  bool ok = true;
  auto it = Cache().begin();
  while (it != Cache().end()) {
    auto next = std::next(it);
    if (!Drop(it)) ok = false;
    it = next;
  }
  return ok;
}

}  // namespace inicache

using namespace inicache;

namespace {

void OnUnload() { DropAll(); }

struct DropWithStatics {
  ~DropWithStatics() {
    DropAll();
    delete g_cache_list;
    g_cache_list = nullptr;
  }
} g_drop_with_statics;

struct RegisterHooks {
  RegisterHooks() { report::SetLibHooks({nullptr, &OnUnload}); }
} g_register_hooks;

int WriteValue(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !value) return 0;
  IniFile* f = Find(file, true, false);
  if (!f) return 0;
  IniSection* s = FindSection(*f, section);
  if (!s) s = AddSection(*f, section);
  if (!s) return 0;
  IniEntry* e = nullptr;
  if (!key) {
    e = AddEntry(*s, "");
    if (!e) return 0;
    e->value = value;
  } else {
    e = FindEntry(*s, key);
    if (!e) e = AddEntry(*s, key);
    if (!e) return 0;
    e->value = Unquote(value, &e->quote);
  }
  e->dirty = true;
  f->changed = true;
  return 1;
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int WriteIniString(const char* section, const char* key, const char* value,
                                  const char* file) {
  try {
    report::EnsureStarted();
    return WriteValue(section, key, value, file);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int WriteIniInt(const char* section, const char* key, int value, const char* file) {
  try {
    report::EnsureStarted();
    return WriteValue(section, key, std::to_string(value).c_str(), file);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int WriteIniSection(const char* section, const char* texts, const char* file) {
  try {
    report::EnsureStarted();
    if (!section) return 0;
    IniFile* f = Find(file, true, false);
    if (!f) return 0;
    IniSection* s = FindSection(*f, section);
    if (!s) s = AddSection(*f, section);
    if (!s) return 0;
    ClearSection(*s);
    s->replaced = true;
    for (const char* t = texts; t && *t; t += strlen(t) + 1) Parse(*f, t, section, true);
    f->changed = true;
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int GetIniString(const char* section, const char* key, const char* def, char* buffer,
                                int size, const char* file) {
  try {
    report::EnsureStarted();
    if (!buffer || size <= 0) return 0;
    std::string value = def ? def : "";
    if (section && key) {
      if (IniFile* f = FindNoCreate(file)) {
        if (IniSection* s = FindSection(*f, section)) {
          if (IniEntry* e = FindEntry(*s, key)) value = e->value.value_or("");
        }
      }
    }
    size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, value.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int GetIniInt(const char* section, const char* key, int def, const char* file) {
  char text[32];
  GetIniString(section, key, std::to_string(def).c_str(), text, sizeof text, file);
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint32_t v = 0;  // wraps as the C library's conversion into an int does
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<int>(negative ? 0u - v : v);
}

PAXMERE_EXPORT int GetIniSection(const char* section, char* buffer, int size, const char* file) {
  try {
    report::EnsureStarted();
    if (!buffer || size <= 0) return 0;
    IniSection* s = nullptr;
    if (section) {
      if (IniFile* f = FindNoCreate(file)) s = FindSection(*f, section);
    }
    int used = 0;
    if (s) {
      for (const auto& e : s->entries) {
        if (!e->value || e->value->empty()) continue;
        std::string text;
        if (e->key.empty()) {
          text = *e->value;
        } else if (e->quote) {
          text = e->key + "=" + e->quote + *e->value + e->quote;
        } else {
          text = e->key + "=" + *e->value;
        }
        int len = static_cast<int>(text.size());
        if (static_cast<int64_t>(used) + len + 2 >= size) {
          int n = std::max(0, std::min(len, size - used - 1));
          memcpy(buffer + used, text.data(), n);
          buffer[used + n] = 0;
          used += n;
          break;
        }
        memcpy(buffer + used, text.data(), len);
        buffer[used + len] = 0;
        used += len + 1;
      }
    }
    if (used >= size) return used - 1;
    if (used == 0) {
      buffer[0] = 0;
      used = 1;
    }
    if (used < size) buffer[used] = 0;
    return used - 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int LoadIniFile(const char* file, int memory_only) {
  try {
    report::EnsureStarted();
    return Find(file, memory_only != 0, memory_only != 0) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int UnloadIniFile(const char* file, int force) {
  try {
    report::EnsureStarted();
    if (!file) return DropAll() ? 1 : 0;
    IniFile* f = FindNoCreate(file);
    if (!f || (f->memory_only && !force)) return 1;
    for (auto it = Cache().begin(); it != Cache().end(); ++it)
      if (it->get() == f) return Drop(it) ? 1 : 0;
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int ClearIniSection(const char* section, const char* file) {
  try {
    report::EnsureStarted();
    IniFile* f = FindNoCreate(file);
    if (!f) return 0;
    if (section) {
      IniSection* s = FindSection(*f, section);
      if (!s) return 0;
      ClearSection(*s);
      s->replaced = true;
    } else {
      f->order.clear();
      HalClear(f->sections);
      f->cleared_all = true;
    }
    f->changed = true;
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
