// Windows profile (ini) files. A file is kept as its raw lines; a read parses each line the way
// Windows does (blanks around names and values dropped, matching quotes around a value
// removed, a "[" line without "]" taken as a key line, ";" lines ignored, the first of two
// sections of one name wins), and a write changes only the lines it must, so comments, odd
// lines, NUL bytes and invalid Shift-JIS elsewhere in the file survive byte for byte.
//
// Reads go through a cache checked against the file's inode, size and modification time on
// every call, or once per file inside a ProfileReadScope; single-key reads of the settings
// folder's files keep their answers in a memo that is checked the same way (see "The read
// memo"). Writes re-read the file under an advisory lock on its folder, write a temporary
// file beside it and rename it into place, so readers never see half a file.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "process_state.h"

namespace plat {
namespace {

struct Line {
  std::string text;  // without the line end
  std::string eol;   // "\r\n", "\n" or "" for a last line without one
};

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed and unquoted
  bool has_value = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1a'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

Parsed ParseLine(std::string_view line) {
  Parsed p;
  std::string_view s = Trim(line);
  if (s.empty() || s[0] == ';') return p;
  if (s[0] == '[') {
    size_t close = s.rfind(']');
    if (close != std::string_view::npos) {
      p.kind = Kind::Section;
      p.name = std::string(Trim(s.substr(1, close - 1)));
      return p;
    }
    // No closing bracket: Windows reads the line as a key of the current section.
  }
  p.kind = Kind::Key;
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) {
    p.name = std::string(s);
    return p;
  }
  p.name = std::string(Trim(s.substr(0, eq)));
  std::string_view v = s.substr(eq + 1);
  v = Trim(v.substr(0, v.find('\0')));  // a value is a C string: it ends at a NUL byte
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  p.value = std::string(v);
  p.has_value = true;
  return p;
}

struct File {
  std::vector<Line> lines;
  std::vector<Parsed> parsed;
  std::string eol = "\r\n";  // used for lines the writer adds

  void Parse(const std::string& bytes) {
    lines.clear();
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t nl = bytes.find('\n', pos);
      Line l;
      if (nl == std::string::npos) {
        l.text = bytes.substr(pos);
        pos = bytes.size();
      } else {
        size_t end = nl;
        if (end > pos && bytes[end - 1] == '\r') --end;
        l.text = bytes.substr(pos, end - pos);
        l.eol = bytes.substr(end, nl + 1 - end);
        pos = nl + 1;
      }
      lines.push_back(std::move(l));
    }
    for (const Line& l : lines) {
      if (!l.eol.empty()) {
        eol = l.eol;
        break;
      }
    }
    Reparse();
  }

  void Reparse() {
    parsed.clear();
    parsed.reserve(lines.size());
    for (const Line& l : lines) parsed.push_back(ParseLine(l.text));
  }

  std::string Bytes() const {
    std::string out;
    for (const Line& l : lines) out += l.text + l.eol;
    return out;
  }

  // Index of the first header of section, or -1.
  int FindSection(std::string_view section) const {
    for (size_t i = 0; i < parsed.size(); ++i)
      if (parsed[i].kind == Kind::Section && SjisEqualNoCase(parsed[i].name, section))
        return static_cast<int>(i);
    return -1;
  }

  // One past the last line of the section starting at header.
  size_t SectionEnd(int header) const {
    size_t i = header + 1;
    while (i < parsed.size() && parsed[i].kind != Kind::Section) ++i;
    return i;
  }

  int FindKey(int header, std::string_view key) const {
    if (header < 0) return -1;
    for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (parsed[i].kind == Kind::Key && SjisEqualNoCase(parsed[i].name, key))
        return static_cast<int>(i);
    return -1;
  }
};

struct CacheEntry {
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  std::shared_ptr<const File> file;
  uint64_t scope = 0;   // the read scope that last checked the file against the disk
  uint64_t writes = 0;  // the process's write count at that check
};

// Scopes are numbered across threads, so one thread's check never stands for another's: a
// thread takes a range of 2^32 numbers at a time and numbers its scopes from it (the engine
// opens a scope for every command, too often for a shared counter).
std::atomic<uint64_t> g_scope_ranges{0};
struct ScopeState {
  int depth = 0;
  uint64_t scope = 0;  // the open scope's number, 0 outside any
  uint64_t next = 0;   // the number of the next scope; 0: take a new range
};
thread_local ScopeState t_scope;

uint64_t WriteCount() {
  return PaxProcessStateGet()->profile_writes.load(std::memory_order_acquire);
}

// Function-local statics: other libraries read settings from their constructors, before
// this library's globals would be constructed; they are destroyed when the library unloads.
std::mutex g_cache_lock;  // constant-initialised
std::map<std::string, CacheEntry>& Cache() {
  static std::map<std::string, CacheEntry> cache;
  return cache;
}

// The parsed file, or an empty one when it does not exist or cannot be read.
void ForgetResolved(const std::string& path);

// What a file's stat tells of its contents: the same identity, the same parsed file.
struct FileIdentity {
  ino_t ino = 0;
  off_t size = -1;
  timespec mtime{};
  bool SameAs(const struct stat& st) const {
    return ino == st.st_ino && size == st.st_size && mtime.tv_sec == st.st_mtim.tv_sec &&
           mtime.tv_nsec == st.st_mtim.tv_nsec;
  }
};

// *found tells whether the file exists (an empty file is returned for one that does not);
// *seen, when given, gets the identity the returned file was parsed at (size -1: unknown, as
// for a file a scope's earlier check answered).
std::shared_ptr<const File> Load(const std::string& path, bool* found = nullptr,
                                 FileIdentity* seen = nullptr) {
  if (found) *found = true;
  if (seen) *seen = FileIdentity{};
  const uint64_t scope = t_scope.scope;
  const uint64_t writes = scope ? WriteCount() : 0;  // read before the stat: a later write shows
  if (scope) {
    std::lock_guard<std::mutex> guard(g_cache_lock);
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.file && it->second.scope == scope &&
        it->second.writes == writes)
      return it->second.file;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    ForgetResolved(path);
    if (found) *found = false;
    return std::make_shared<File>();
  }
  std::lock_guard<std::mutex> guard(g_cache_lock);
  CacheEntry& e = Cache()[path];
  e.scope = scope;
  e.writes = writes;
  if (seen) *seen = FileIdentity{st.st_ino, st.st_size, st.st_mtim};
  if (e.file && e.ino == st.st_ino && e.size == st.st_size &&
      e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return e.file;
  auto file = std::make_shared<File>();
  std::string bytes;
  if (ReadRegularFile(path.c_str(), &bytes)) file->Parse(bytes);
  e.ino = st.st_ino;
  e.size = st.st_size;
  e.mtime = st.st_mtim;
  e.file = file;
  return file;
}

int CopyOut(std::string_view text, char* buf, int size) {
  size_t n = SjisCutLength(text, static_cast<size_t>(size) - 1);
  memcpy(buf, text.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

// A list of zero-terminated names ending in one more zero; cut lists end in two zeros and
// return size-2, as Windows does.
int CopyList(const std::vector<std::string>& names, char* buf, int size) {
  std::string list;
  for (const std::string& n : names) list.append(n.c_str(), strlen(n.c_str())).push_back('\0');
  if (static_cast<int>(list.size()) + 1 <= size) {
    memcpy(buf, list.data(), list.size());
    buf[list.size()] = '\0';
    return static_cast<int>(list.size());
  }
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  memcpy(buf, list.data(), size - 2);
  buf[size - 2] = '\0';
  buf[size - 1] = '\0';
  return size - 2;
}

std::vector<std::string> Sections(const File& f) {
  std::vector<std::string> out;
  for (const Parsed& p : f.parsed)
    if (p.kind == Kind::Section) out.push_back(p.name);
  return out;
}

std::vector<std::string> Keys(const File& f, std::string_view section) {
  std::vector<std::string> out;
  int h = f.FindSection(section);
  if (h < 0) return out;
  for (size_t i = h + 1, end = f.SectionEnd(h); i < end; ++i)
    if (f.parsed[i].kind == Kind::Key) out.push_back(f.parsed[i].name);
  return out;
}

const Parsed* FindValue(const File& f, std::string_view section, std::string_view key) {
  int k = f.FindKey(f.FindSection(section), key);
  if (k < 0 || !f.parsed[k].has_value) return nullptr;
  return &f.parsed[k];
}

using Edit = bool (*)(File& f, const char* section, const char* key, const char* value);

// Read-modify-write of one file. edit returns false when nothing changed.
bool Rewrite(const std::string& resolved, const char* section, const char* key,
             const char* value, Edit edit) {
  std::string path = resolved;
  if (char* real = realpath(resolved.c_str(), nullptr)) {
    path = real;  // keep a symbolic link pointing at the rewritten file
    free(real);
  }
  FolderLock lock(DirName(path));
  File f;
  std::string bytes;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    if (!ReadRegularFile(path.c_str(), &bytes)) {
      SetLastError(ErrnoToWin(errno));
      return false;
    }
    f.Parse(bytes);
  }
  if (!edit(f, section, key, value)) return true;
  int mode = exists ? (st.st_mode & 07777) : 0644;
  if (!WriteFileAtomic(path, f.Bytes(), mode)) return false;
  PaxProcessStateGet()->profile_writes.fetch_add(1, std::memory_order_acq_rel);
  std::lock_guard<std::mutex> guard(g_cache_lock);
  Cache().erase(path);
  Cache().erase(resolved);
  return true;
}

void EndLastLine(File& f) {
  if (!f.lines.empty() && f.lines.back().eol.empty()) f.lines.back().eol = f.eol;
}

// Line index after which a new key of the section at header goes: after its last non-blank
// line, so the blank line before the next section stays where it is.
size_t KeyInsertPoint(const File& f, int header) {
  size_t end = f.SectionEnd(header);
  size_t at = header + 1;
  for (size_t i = header + 1; i < end; ++i)
    if (!Trim(f.lines[i].text).empty()) at = i + 1;
  return at;
}

int AppendSection(File& f, const char* section) {
  EndLastLine(f);
  if (!f.lines.empty() && !Trim(f.lines.back().text).empty()) f.lines.push_back({"", f.eol});
  f.lines.push_back({std::string("[") + section + "]", f.eol});
  f.Reparse();
  return static_cast<int>(f.lines.size()) - 1;
}

bool EditSet(File& f, const char* section, const char* key, const char* value) {
  int h = f.FindSection(section);
  if (h < 0) h = AppendSection(f, section);
  int k = f.FindKey(h, key);
  if (k >= 0) {
    std::string text = f.parsed[k].name + "=" + value;
    if (f.lines[k].text == text) return false;
    f.lines[k].text = text;
  } else {
    size_t at = KeyInsertPoint(f, h);
    if (at == f.lines.size()) EndLastLine(f);
    f.lines.insert(f.lines.begin() + at, {std::string(key) + "=" + value, f.eol});
  }
  f.Reparse();
  return true;
}

bool EditDeleteKey(File& f, const char* section, const char* key, const char*) {
  int k = f.FindKey(f.FindSection(section), key);
  if (k < 0) return false;
  f.lines.erase(f.lines.begin() + k);
  f.Reparse();
  return true;
}

bool EditDeleteSection(File& f, const char* section, const char*, const char*) {
  int h = f.FindSection(section);
  if (h < 0) return false;
  f.lines.erase(f.lines.begin() + h, f.lines.begin() + f.SectionEnd(h));
  f.Reparse();
  return true;
}

bool EditAddSection(File& f, const char* section, const char*, const char*) {
  if (f.FindSection(section) >= 0) return false;
  AppendSection(f, section);
  return true;
}

// Settings are read at the point of use, so the same bare names resolve thousands of times a
// job; a name whose file was found keeps its resolved path while that file exists (Load's
// stat tells, and a vanished file resolves afresh), saving the case-insensitive folder scan.
// Kept per settings folder, then per name, so that a look-up under PAXMERE_HOME builds no
// string.
std::mutex g_resolve_lock;
using ResolvedNames = std::map<std::string, std::string, std::less<>>;
std::map<std::string, ResolvedNames, std::less<>>& Resolved() {
  static std::map<std::string, ResolvedNames, std::less<>> resolved;
  return resolved;
}

std::string ResolveCached(const std::string& file) {
  if (const char* env = getenv("PAXMERE_HOME"); env && *env) {
    std::lock_guard<std::mutex> guard(g_resolve_lock);
    auto home = Resolved().find(std::string_view(env));
    if (home != Resolved().end()) {
      auto it = home->second.find(file);
      if (it != home->second.end()) return it->second;
    }
  }
  const std::string home = HomeDir();
  std::string path = ResolveSettingsFile(file);
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    std::lock_guard<std::mutex> guard(g_resolve_lock);
    Resolved()[home][file] = path;
  }
  return path;
}

// Counts what changes how a name resolves in this library (a forgotten name, a redirection),
// so that the read memo below resolves afresh.
std::atomic<uint64_t> g_resolve_changes{0};

void ForgetResolved(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_resolve_lock);
  bool forgot = false;
  for (auto& [home, names] : Resolved())
    for (auto it = names.begin(); it != names.end();) {
      if (it->second != path) {
        ++it;
        continue;
      }
      it = names.erase(it);
      forgot = true;
    }
  if (forgot) g_resolve_changes.fetch_add(1, std::memory_order_acq_rel);
}

// Per library on purpose: see SetProfileRedirect.
std::mutex g_redirect_lock;
std::unique_ptr<ProfileRedirect> g_redirect;
std::atomic<bool> g_redirect_set{false};  // g_redirect is not null: the lock is worth taking

enum class Use { StringRead, IntRead, Write };

std::string Resolve(const std::string& file, Use use) {
  if (g_redirect_set.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(g_redirect_lock);
    if (g_redirect) {
      const auto& names = use == Use::StringRead ? g_redirect->string_reads
                          : use == Use::IntRead  ? g_redirect->int_reads
                                                 : g_redirect->writes;
      for (const std::string& n : names)
        if (SjisEqualNoCase(n, file)) return FindNoCase(JoinPath(g_redirect->dir, file));
    }
  }
  return ResolveCached(file);
}

// Keys kept per process, in libpaxprocess so that every library of the process reads them.
std::string KeptName(const std::string& path, std::string_view section, std::string_view key) {
  std::string name;
  name.reserve(path.size() + section.size() + key.size() + 2);
  name.append(path).append(1, '\n').append(section).append(1, '\n').append(key);
  // Section and key upper-cased as one text ('\n' is no lead byte); the path as it is.
  SjisUpperInPlace(name.data() + path.size() + 1, name.size() - path.size() - 1);
  return name;
}

bool AnyKept() {
  return PaxProcessStateGet()->kept_count.load(std::memory_order_acquire) != 0;
}

// The kept value of a key: nullopt when the key is not kept, a null inner value when it is
// kept absent.
std::optional<std::optional<std::string>> Kept(const std::string& path, std::string_view section,
                                               std::string_view key) {
  if (!AnyKept()) return std::nullopt;
  PaxProcessState* st = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(st->kept_lock);
  auto it = st->kept.find(KeptName(path, section, key));
  if (it == st->kept.end()) return std::nullopt;
  return it->second;
}

// A value as a read of the file gives it back (trimmed and unquoted); null: absent.
std::optional<std::string> AsRead(const char* value) {
  if (!value) return std::nullopt;
  return ParseLine(std::string("k=") + value).value;
}

void Keep(const std::string& path, const char* section, const char* key, const char* value) {
  PaxProcessState* st = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(st->kept_lock);
  auto& slot = st->kept[KeptName(path, section, key)];
  slot = AsRead(value);
  st->kept_count.store(st->kept.size(), std::memory_order_release);
  st->kept_changes.fetch_add(1, std::memory_order_acq_rel);
}

// A write of this process changes what it keeps: a set key its value, a deleted key or
// section absent.
void FollowWrite(const std::string& path, const char* section, const char* key,
                 const char* value) {
  if (!AnyKept()) return;
  PaxProcessState* st = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(st->kept_lock);
  st->kept_changes.fetch_add(1, std::memory_order_acq_rel);
  if (key) {
    auto it = st->kept.find(KeptName(path, section, key));
    if (it != st->kept.end()) it->second = AsRead(value);
    return;
  }
  const std::string prefix = KeptName(path, section, "");
  for (auto it = st->kept.lower_bound(prefix);
       it != st->kept.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    it->second = std::nullopt;
}

// The read memo. A job step reads the same keys at every page, each through name resolution,
// the process's kept keys and the file's parsed lines; the memo keeps the answer of each
// (file, section, key) read instead. It is keyed by the caller's pointers (callers pass
// constants), their texts compared on every hit, and it answers only while everything the
// answer came from is unchanged:
//  - the settings folder's environment (once per scope, else at every read);
//  - how names resolve in this library (g_resolve_changes), the keys kept for the process and
//    the process's writes (counts in libpaxprocess): any change empties the memo;
//  - the file itself, checked against the disk as Load checks it (once per file and scope,
//    else at every read); a changed file gives its keys' values anew.
// Only bare names (the settings folder's files) without a redirection take part; answers for
// a file that does not exist are not kept (the name resolves afresh each time, as before).
struct MemoFile {
  std::string path;
  std::shared_ptr<const File> file;
  uint64_t serial = 0;  // counts the files seen under path, so an entry knows its values are old
  uint64_t scope = 0;   // the read scope of the last check against the disk (0: none)
  FileIdentity seen;    // the identity file was parsed at (size -1: unknown)
};

enum class Source : uint8_t { FromFile, KeptValue, KeptAbsent };

struct MemoEntry {
  const char* file_arg = nullptr;  // null: a free entry
  const char* section_arg = nullptr;
  const char* key_arg = nullptr;
  std::string file, section, key;  // the texts behind the pointers when the entry was made
  Source source = Source::FromFile;
  size_t file_slot = 0;
  uint64_t serial = 0;
  bool present = false;
  std::string value;
};

// About twenty keys a page in one library; the table has room for several times that.
constexpr size_t kMemoEntries = 128;

struct Memo {
  std::string home;         // the environment that decides the settings folder
  uint64_t home_scope = 0;  // the scope it was last compared in
  uint64_t resolve_changes = 0, kept_changes = 0, writes = 0;
  uint64_t epoch = 0;  // counts the times the memo was emptied
  std::vector<MemoFile> files;
  std::unique_ptr<MemoEntry[]> entries;
  size_t used = 0;

  void Clear() {
    ++epoch;
    used = 0;
    files.clear();
    if (entries)
      for (size_t i = 0; i < kMemoEntries; ++i) entries[i].file_arg = nullptr;
  }
};

std::mutex g_memo_lock;  // constant-initialised
Memo& TheMemo() {
  static Memo memo;
  return memo;
}

// Whether *home still names what the settings folder depends on, as HomeDir reads it; if not,
// it is set to it.
bool SameHome(std::string* home) {
  char kind = 'U';  // the password entry's home
  const char* value = "";
  if (const char* env = getenv("PAXMERE_HOME"); env && *env) {
    kind = 'P';
    value = env;
  } else if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    kind = 'X';
    value = xdg;
  } else if (const char* h = getenv("HOME"); h && *h) {
    kind = 'H';
    value = h;
  }
  if (!home->empty() && (*home)[0] == kind && home->compare(1, std::string::npos, value) == 0)
    return true;
  home->assign(1, kind).append(value);
  return false;
}

bool IsBareName(const char* file) { return !strpbrk(file, "/\\:"); }

size_t MemoHash(const char* file, const char* section, const char* key) {
  uint64_t h = reinterpret_cast<uintptr_t>(file) * 0x9E3779B97F4A7C15ull ^
               reinterpret_cast<uintptr_t>(section) * 0xC2B2AE3D27D4EB4Full ^
               reinterpret_cast<uintptr_t>(key) * 0x165667B19E3779F9ull;
  return static_cast<size_t>(h >> 57) % kMemoEntries;
}

// The entry made for these pointers, or the free entry where one goes (open addressing: no
// entry is ever removed alone, the memo is emptied whole); null when the table is full.
MemoEntry* MemoSlot(Memo& m, const char* file, const char* section, const char* key) {
  for (size_t i = 0, at = MemoHash(file, section, key); i < kMemoEntries;
       ++i, at = (at + 1) % kMemoEntries) {
    MemoEntry& e = m.entries[at];
    if (!e.file_arg || (e.file_arg == file && e.section_arg == section && e.key_arg == key))
      return &e;
  }
  return nullptr;
}

// Empties the memo when something it answered from changed. Under g_memo_lock.
void BringMemoUpToDate(Memo& m, uint64_t scope) {
  const uint64_t resolve = g_resolve_changes.load(std::memory_order_acquire);
  PaxProcessState* st = PaxProcessStateGet();
  const uint64_t kept = st->kept_changes.load(std::memory_order_acquire);
  const uint64_t writes = st->profile_writes.load(std::memory_order_acquire);
  if (scope == 0 || m.home_scope != scope) {
    if (!SameHome(&m.home)) m.Clear();
    m.home_scope = scope;
  }
  if (resolve != m.resolve_changes || kept != m.kept_changes || writes != m.writes) {
    m.Clear();
    m.resolve_changes = resolve;
    m.kept_changes = kept;
    m.writes = writes;
  }
}

// The entry's value, the file checked as Load checks it; null when the entry cannot answer
// (its file is gone: the memo was emptied). Under g_memo_lock.
const MemoEntry* Answer(Memo& m, MemoEntry& e, uint64_t scope) {
  if (e.source != Source::FromFile) return &e;
  MemoFile& mf = m.files[e.file_slot];
  if (scope == 0 || mf.scope != scope) {
    // The check Load makes, without its cache: the file still has the identity its parsed
    // lines were read at. Anything else (gone, changed, not known) goes through Load.
    struct stat st;
    if (mf.seen.size < 0 || stat(mf.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !mf.seen.SameAs(st)) {
      bool found = false;
      std::shared_ptr<const File> file = Load(mf.path, &found, &mf.seen);
      if (!found) {
        m.Clear();
        return nullptr;
      }
      if (file != mf.file) {
        mf.file = std::move(file);
        ++mf.serial;
      }
    }
    mf.scope = scope;
  }
  if (e.serial != mf.serial) {
    const Parsed* p = FindValue(*mf.file, e.section, e.key);
    e.present = p != nullptr;
    e.value = p ? p->value : std::string();
    e.serial = mf.serial;
  }
  return &e;
}

// One read without the memo, as the memo keeps it.
struct Fresh {
  std::string path;
  Source source = Source::FromFile;
  bool found = false;  // the file exists
  std::shared_ptr<const File> file;
  FileIdentity seen;
  const Parsed* parsed = nullptr;
  std::string kept;
};

void ReadFresh(const char* file, const char* section, const char* key, Use use, Fresh* r) {
  r->path = Resolve(file, use);
  if (auto kept = Kept(r->path, section, key)) {
    r->source = *kept ? Source::KeptValue : Source::KeptAbsent;
    if (*kept) r->kept = **kept;
    // Kept under the name's path: kept in the memo only while the name resolves for good.
    struct stat st;
    r->found = stat(r->path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return;
  }
  r->file = Load(r->path, &r->found, &r->seen);
  r->parsed = FindValue(*r->file, section, key);
}

// Keeps a fresh read in the memo, unless the memo changed meanwhile. Under g_memo_lock.
void Remember(Memo& m, uint64_t epoch, uint64_t scope, const char* file, const char* section,
              const char* key, const Fresh& r) {
  if (m.epoch != epoch || !r.found) return;
  if (!m.entries) m.entries = std::make_unique<MemoEntry[]>(kMemoEntries);
  if (m.used == kMemoEntries * 3 / 4) m.Clear();  // keys read through changing buffers
  MemoEntry& e = *MemoSlot(m, file, section, key);
  if (!e.file_arg) ++m.used;
  e.file_arg = file;
  e.section_arg = section;
  e.key_arg = key;
  e.file = file;
  e.section = section;
  e.key = key;
  e.source = r.source;
  e.present = r.source == Source::KeptValue || (r.source == Source::FromFile && r.parsed);
  e.value = r.source == Source::KeptValue ? r.kept : r.parsed ? r.parsed->value : std::string();
  if (r.source != Source::FromFile) return;
  size_t slot = 0;
  while (slot < m.files.size() && m.files[slot].path != r.path) ++slot;
  if (slot == m.files.size()) m.files.push_back({r.path, nullptr, 0, 0, {}});
  MemoFile& mf = m.files[slot];
  if (mf.file != r.file) {
    mf.file = r.file;
    mf.seen = r.seen;
    ++mf.serial;
  } else if (mf.seen.size < 0) {
    mf.seen = r.seen;
  }
  mf.scope = scope;
  e.file_slot = slot;
  e.serial = mf.serial;
}

// A single-key read through the memo: give(value or null for the default) runs with the
// answer. False when the read does not take part (the caller reads the usual way).
template <typename Give>
bool MemoRead(const char* file, const char* section, const char* key, Use use, Give give) {
  if (g_redirect_set.load(std::memory_order_acquire)) return false;
  const uint64_t scope = t_scope.scope;
  uint64_t epoch;
  {
    std::lock_guard<std::mutex> guard(g_memo_lock);
    Memo& m = TheMemo();
    BringMemoUpToDate(m, scope);
    if (m.entries) {
      // The pointers found, the texts behind them must still be the ones read.
      MemoEntry* e = MemoSlot(m, file, section, key);
      if (e && e->file_arg && strcmp(e->key.c_str(), key) == 0 &&
          strcmp(e->section.c_str(), section) == 0 && strcmp(e->file.c_str(), file) == 0) {
        if (const MemoEntry* a = Answer(m, *e, scope)) {
          give(a->present ? &a->value : nullptr);
          return true;
        }
      }
    }
    epoch = m.epoch;
  }
  if (!IsBareName(file)) return false;
  Fresh r;
  ReadFresh(file, section, key, use, &r);
  {
    std::lock_guard<std::mutex> guard(g_memo_lock);
    Remember(TheMemo(), epoch, scope, file, section, key, r);
  }
  const std::string* value = r.source == Source::KeptValue ? &r.kept
                             : r.parsed                    ? &r.parsed->value
                                                           : nullptr;
  give(value);
  return true;
}

// Leading blanks, an optional sign and decimal digits, wrapping as the Windows conversion does.
// A value with no digits (empty, letters, a sign alone) is 0: only a missing key takes the
// caller's default.
int ProfileIntOf(const char* s) {
  while (*s == ' ' || *s == '\t') ++s;
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + static_cast<uint32_t>(*s - '0');
  return static_cast<int>(neg ? 0u - v : v);
}

int CopyDefault(const char* def, char* buf, int size) {
  std::string_view d = def ? def : "";
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  return CopyOut(d, buf, size);
}

}  // namespace

ProfileReadScope::ProfileReadScope() {
  ScopeState& t = t_scope;
  if (t.depth++ != 0) return;
  if ((t.next & 0xFFFFFFFFu) == 0)
    t.next = (g_scope_ranges.fetch_add(1, std::memory_order_relaxed) + 1) << 32 | 1;
  t.scope = t.next++;
}

ProfileReadScope::~ProfileReadScope() {
  ScopeState& t = t_scope;
  if (--t.depth == 0) t.scope = 0;
}

void SetProfileRedirect(const ProfileRedirect* redirect) {
  std::lock_guard<std::mutex> guard(g_redirect_lock);
  g_redirect = redirect ? std::make_unique<ProfileRedirect>(*redirect) : nullptr;
  if (g_redirect) g_redirect->dir = WinPathToLocal(g_redirect->dir);
  g_redirect_set.store(g_redirect != nullptr, std::memory_order_release);
  g_resolve_changes.fetch_add(1, std::memory_order_acq_rel);
}

std::string RedirectedOpenPath(const std::string& path) {
  if (!g_redirect_set.load(std::memory_order_acquire)) return path;
  std::lock_guard<std::mutex> guard(g_redirect_lock);
  if (!g_redirect) return path;
  for (const std::string& n : g_redirect->opens)
    if (path.size() >= n.size() && SjisEqualNoCase(path.substr(path.size() - n.size()), n))
      return FindNoCase(JoinPath(g_redirect->dir, n));
  return path;
}

int GetProfileStr(const char* file, const char* section, const char* key, const char* def,
                  char* buf, int size) {
  if (!buf || size <= 0) return 0;
  if (!file) {
    buf[0] = '\0';
    return 0;
  }
  int n = 0;
  if (section && key && MemoRead(file, section, key, Use::StringRead, [&](const std::string* v) {
        n = v ? CopyOut(*v, buf, size) : CopyDefault(def, buf, size);
      }))
    return n;
  std::string path = Resolve(file, Use::StringRead);
  std::optional<std::optional<std::string>> kept;
  if (section && key) kept = Kept(path, section, key);
  if (kept && *kept) return CopyOut(**kept, buf, size);
  if (!kept) {  // a key kept absent reads as the default
    auto f = Load(path);
    if (!section) return CopyList(Sections(*f), buf, size);
    if (!key) return CopyList(Keys(*f, section), buf, size);
    if (const Parsed* p = FindValue(*f, section, key)) return CopyOut(p->value, buf, size);
  }
  return CopyDefault(def, buf, size);
}

int GetProfileInt(const char* file, const char* section, const char* key, int def) {
  if (!file || !section || !key) return def;
  int n = def;
  if (MemoRead(file, section, key, Use::IntRead, [&](const std::string* v) {
        if (v) n = ProfileIntOf(v->c_str());
      }))
    return n;
  std::string path = Resolve(file, Use::IntRead);
  std::string value;
  if (auto kept = Kept(path, section, key)) {
    if (!*kept) return def;
    value = **kept;
  } else {
    auto f = Load(path);
    const Parsed* p = FindValue(*f, section, key);
    if (!p) return def;
    value = p->value;
  }
  return ProfileIntOf(value.c_str());
}

bool WriteProfileStr(const char* file, const char* section, const char* key, const char* value) {
  if (!file || !section) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  std::string path = Resolve(file, Use::Write);
  bool ok = !key     ? Rewrite(path, section, nullptr, nullptr, EditDeleteSection)
            : !value ? Rewrite(path, section, key, nullptr, EditDeleteKey)
                     : Rewrite(path, section, key, value, EditSet);
  if (ok) FollowWrite(path, section, key, value);
  return ok;
}

bool WriteProfileStrForProcess(const char* file, const char* section, const char* key,
                               const char* value) {
  if (!file || !section || !key) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  bool ok = WriteProfileStr(file, section, key, value);
  Keep(Resolve(file, Use::Write), section, key, value);
  return ok;
}

void KeepProfileValueForProcess(const char* file, const char* section, const char* key,
                                const char* value) {
  if (file && section && key) Keep(Resolve(file, Use::Write), section, key, value);
}

void ReleaseProfileValuesForProcess() {
  PaxProcessState* st = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(st->kept_lock);
  st->kept.clear();
  st->kept_count.store(0, std::memory_order_release);
  st->kept_changes.fetch_add(1, std::memory_order_acq_rel);
}

std::optional<std::string> ProfileValue(const std::string& file, const std::string& section,
                                        const std::string& key) {
  std::string path = Resolve(file, Use::StringRead);
  if (auto kept = Kept(path, section, key)) return *kept;
  auto f = Load(path);
  if (const Parsed* p = FindValue(*f, section, key)) return p->value;
  return std::nullopt;
}

std::string ProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& def) {
  return ProfileValue(file, section, key).value_or(def);
}

std::vector<std::string> ProfileSections(const std::string& file) {
  return Sections(*Load(Resolve(file, Use::StringRead)));
}

std::vector<std::string> ProfileKeys(const std::string& file, const std::string& section) {
  return Keys(*Load(Resolve(file, Use::StringRead)), section);
}

bool ProfileHasSection(const std::string& file, const std::string& section) {
  return Load(Resolve(file, Use::StringRead))->FindSection(section) >= 0;
}

bool ProfileAddSection(const std::string& file, const std::string& section) {
  return Rewrite(Resolve(file, Use::Write), section.c_str(), nullptr, nullptr, EditAddSection);
}

bool IsTrueText(const std::string& text) {
  std::string_view t = Trim(text);
  if (SjisEqualNoCase(t, "TRUE") || SjisEqualNoCase(t, "ON") || SjisEqualNoCase(t, "YES"))
    return true;
  if (t.empty()) return false;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  bool nonzero = false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    nonzero |= t[i] != '0';
  }
  return nonzero;
}

}  // namespace plat
