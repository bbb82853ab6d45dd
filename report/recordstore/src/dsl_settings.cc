// The record store's start: where its settings file is (WIN.INI [FENWICK] by the program's
// home folder), its definition locations and log file with their folder aliases, the debug
// hook library and the converter library, and the stored texts of modules.
//
// ELF has no resources: the texts a Windows module carries in its resources live in a data
// file beside the module, "<module file>.res", written and read by the explicit reader and
// writer at the end of this file (layout pinned by dsl_resource_test).
#include "dsl_settings.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "report/startup.h"

namespace dsl {
namespace {

Settings g_settings;
void Anchor() {}
const void* Self() { return reinterpret_cast<const void*>(&Anchor); }

// The section is read whole into 4158 bytes on Windows; the list of locations holds at most
// 4160 bytes. Longer texts are cut there.
constexpr size_t kLocationListMax = 4160;

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool StartsNoCase(const std::string& s, const char* prefix) {
  size_t n = strlen(prefix);
  return s.size() >= n && plat::SjisEqualNoCase(std::string_view(s).substr(0, n), prefix);
}

std::string Trim(const std::string& v) {
  size_t a = 0;
  while (a < v.size() && (v[a] == ' ' || v[a] == '\t')) ++a;
  size_t b = v.size();
  while (b > a && v[b - 1] == ' ') --b;
  return v.substr(a, b - a);
}

// A program title as written in settings: "LQTPAGE.EXE" names our "lqtpage" too.
std::string TitleKey(std::string t) {
  if (t.size() > 4 && plat::SjisEqualNoCase(std::string_view(t).substr(t.size() - 4), ".EXE"))
    t.resize(t.size() - 4);
  return plat::SjisUpper(t);
}

// Replaces the drive and folder of path by its [PATH] alias when the settings file has one.
std::string Alias(const std::string& path) {
  PathParts p = SplitPath(path);
  std::string key = p.drive + p.dir;
  if (!key.empty() && IsSep(key.back())) key.pop_back();
  if (key.empty()) return path;
  auto v = plat::ProfileValue(g_settings.settings_file, "PATH", key);
  if (!v || v->empty()) return path;
  std::string dir = *v;
  if (!IsSep(dir.back())) dir += dir.find('\\') != std::string::npos ? '\\' : '/';
  return dir + p.name + p.ext;
}

struct Hook {
  bool armed = false, tried = false;
  plat::ModuleHandle module = nullptr;
  void (*notify)(int, long, const void*) = nullptr;
} g_hook;

struct Converter {
  std::once_flag once;
  plat::ModuleHandle module = nullptr;
  char* (*get)(char*, int*) = nullptr;
  char* (*set)(char*, int*) = nullptr;
};
// Replaced at unload so a later start loads afresh. A plain pointer that the mark below frees
// and clears with the library's statics: at process exit the library's detach runs after
// them, when a destroyed unique_ptr need not read as null; on dlclose it runs before them.
Converter* g_converter = new Converter();
struct FreeConverterWithStatics {
  ~FreeConverterWithStatics() {
    delete g_converter;
    g_converter = nullptr;
  }
} g_free_converter;

bool Convert(char* (*fn)(char*, int*), char* data, int* length, int capacity) {
  if (!fn) return false;
  int len = *length;
  char* r = fn(data, &len);
  if (!r || len < 0 || len > capacity) return false;  // never past the spare room
  if (r != data) memmove(data, r, static_cast<size_t>(len));
  *length = len;
  return true;
}

void LoadConverter() {
  if (!g_converter) return;  // the library is being unloaded
  std::call_once(g_converter->once, [] {
    plat::ModuleHandle m = plat::LoadModule("WCNVDSL.DLL", Self());
    if (!m) return;
    g_converter->module = m;
    g_converter->get = reinterpret_cast<char* (*)(char*, int*)>(plat::ModuleSymbol(m, "WCNVGET"));
    g_converter->set = reinterpret_cast<char* (*)(char*, int*)>(plat::ModuleSymbol(m, "WCNVSET"));
  });
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr char kResMagic[8] = {'P', 'X', 'R', 'E', 'S', '0', '0', '1'};
constexpr uint32_t kResEntriesMax = 4096;       // a module carries a handful
constexpr uint32_t kResEntryMax = 64u << 20;    // design texts are kilobytes

// Bounded reader of the resource file: every count and size is checked against what is left.
class ResReader {
 public:
  explicit ResReader(const std::string& b) : b_(b) {}
  bool U32(uint32_t* v) {
    if (b_.size() - pos_ < 4) return Damaged("short field");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(b_.data()) + pos_;
    *v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    pos_ += 4;
    return true;
  }
  bool Bytes(uint32_t n, std::string* out) {
    if (b_.size() - pos_ < n) return Damaged("entry longer than the file");
    out->assign(b_, pos_, n);
    pos_ += n;
    return true;
  }
  bool Magic() {
    if (b_.size() < 8 || memcmp(b_.data(), kResMagic, 8) != 0) return Damaged("no resource header");
    pos_ = 8;
    return true;
  }
  bool Damaged(const char* why) {
    plat::Log(std::string("[DslLoadResource] damaged resource file: ") + why, 1);
    return false;
  }

 private:
  const std::string& b_;
  size_t pos_ = 0;
};

// The whole file, or false when it cannot be opened or read.
bool ReadWhole(const std::string& path, std::string* out) {
  return plat::ReadRegularFile(path.c_str(), out);
}

std::string Utf16ToUtf8(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (c == 0) break;
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t d = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

const ResourceEntry* Find(const std::vector<ResourceEntry>& list, uint32_t id, bool any_language) {
  for (const ResourceEntry& e : list)
    if (e.type == kResTypeString && e.id == id && (any_language || e.language == kResJapanese)) return &e;
  return nullptr;
}

}  // namespace

Settings& StoreSettings() { return g_settings; }

std::string ProgramPath() { return plat::ModulePathOf(nullptr); }

PathParts SplitPath(const std::string& path) {
  PathParts p;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    p.drive = path.substr(0, 2);
    i = 2;
  }
  size_t dir_end = i;
  for (size_t k = i; k < path.size(); ++k) {
    if (plat::IsLeadByte(static_cast<unsigned char>(path[k])) && k + 1 < path.size()) {
      ++k;
      continue;
    }
    if (IsSep(path[k])) dir_end = k + 1;
  }
  p.dir = path.substr(i, dir_end - i);
  std::string rest = path.substr(dir_end);
  size_t dot = std::string::npos;
  for (size_t k = 0; k < rest.size(); ++k) {
    if (plat::IsLeadByte(static_cast<unsigned char>(rest[k])) && k + 1 < rest.size()) {
      ++k;
      continue;
    }
    if (rest[k] == '.') dot = k;
  }
  p.name = dot == std::string::npos ? rest : rest.substr(0, dot);
  p.ext = dot == std::string::npos ? "" : rest.substr(dot);
  return p;
}

std::string HomeFolder(const std::string& path) {
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') {
    i = 2;
    if (i < path.size() && IsSep(path[i])) ++i;
  } else if (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) {
    i = 2;
    while (i < path.size() && !IsSep(path[i]))
      i += plat::IsLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    if (i < path.size()) ++i;
  } else if (!path.empty() && IsSep(path[0])) {
    i = 1;  // a local path's root stands where a drive's backslash does
  }
  size_t k = i;
  while (k < path.size() && !IsSep(path[k]))
    k += plat::IsLeadByte(static_cast<unsigned char>(path[k])) && k + 1 < path.size() ? 2 : 1;
  if (k >= path.size()) {
    // No backslash behind the first name: only the drive or server part with its backslash
    // (or the bare name of a relative path).
    return path.substr(0, i == 0 ? k : i);
  }
  return path.substr(0, k);
}

void ReadSettings() {
  Settings s;
  report::StartupRecord& rec = report::Startup();
  std::string home = HomeFolder(ProgramPath());
  std::string file = plat::ProfileString("WIN.INI", "FENWICK", home);
  if (file.empty()) {
    char cwd[4096];
    std::string dir = getcwd(cwd, sizeof cwd) ? cwd : "";
    if (!dir.empty() && !IsSep(dir.back())) dir += '/';
    file = plat::ProfileString("WIN.INI", "FENWICK", HomeFolder(dir));
  }
  s.settings_file = file.empty() ? "WIN.INI" : file;
  g_settings.settings_file = s.settings_file;  // Alias reads it

  std::string title = TitleKey(plat::BaseName(ProgramPath()));
  bool debug_off = title == "LQTPAGE" || title == "REMOTESERVER";
  const std::string& section = rec.base_name;
  size_t list_bytes = 0;
  for (const std::string& key : plat::ProfileKeys(s.settings_file, section)) {
    std::string value = Trim(plat::ProfileString(s.settings_file, section, key));
    if (StartsNoCase(key, "FileLocation")) {
      if (value.empty() || list_bytes + value.size() + 2 > kLocationListMax) continue;
      list_bytes += value.size() + 1;
      s.locations.push_back(value);
    } else if (StartsNoCase(key, "NoDebug") && TitleKey(value) == title) {
      debug_off = true;
    }
  }
  const char* f = s.settings_file.c_str();
  s.debug_mode = debug_off ? 0 : plat::GetProfileInt(f, section.c_str(), "DebugMode", 0);
  s.check_mode = plat::GetProfileInt(f, section.c_str(), "CheckMode", 0);
  // In 64 bits and held to an int's range: a damaged value must not wrap to a negative size.
  int64_t buffer = int64_t{plat::GetProfileInt(f, section.c_str(), "LPCBuffer", 16)} * 1024;
  s.largest_record = static_cast<int>(std::clamp<int64_t>(buffer, 0, INT_MAX));
  s.log_file = plat::ProfileString(s.settings_file, section, "LogFileLocation");
  if (s.locations.empty()) {
    // The library's own files: in the settings folder, which stands for its folder here.
    s.locations.push_back(rec.windows_dir + section + ".DSL");
    s.log_file = rec.windows_dir + section + ".LOG";
  }
  for (std::string& loc : s.locations) loc = Alias(loc);
  if (!s.log_file.empty()) s.log_file = Alias(s.log_file);
  for (const std::string& loc : s.locations) {
    PathParts p = SplitPath(loc);
    s.dir_list += p.drive + p.dir;
    s.dir_list += '\0';
    s.type_list += p.ext.empty() ? std::string(".DSL") : p.ext;
    s.type_list += '\0';
  }
  g_settings = s;
  SetLastFound("");
}

void SetLastFound(const std::string& path) {
  std::string& list = g_settings.dir_list;
  // The directories end at the first empty text; the last found source follows them.
  size_t pos = 0;
  for (size_t i = 0; i < g_settings.locations.size(); ++i) pos = list.find('\0', pos) + 1;
  list.resize(pos);
  g_settings.last_found = path;
  if (!path.empty()) {
    list += path;
    list += '\0';
  }
  list += '\0';
}

void ArmDebugHook() { g_hook.armed = true; }

void LoadDebugHookOnce() {
  if (!g_hook.armed || g_hook.tried) return;
  g_hook.tried = true;
  report::StartupRecord& rec = report::Startup();
  plat::ModuleHandle m = plat::LoadModule(rec.base_name + "D.DLL", Self());
  if (!m) return;
  auto notify = reinterpret_cast<void (*)(int, long, const void*)>(plat::ModuleSymbol(m, "DebugNotify"));
  if (!notify) {
    plat::FreeModule(m);
    return;
  }
  g_hook.module = m;
  g_hook.notify = notify;
  notify(0, g_settings.debug_mode, rec.module_dir.c_str());
}

void DebugNotify(int code, long value, const void* pointer) {
  if (g_hook.notify && std::this_thread::get_id() == report::Startup().thread)
    g_hook.notify(code, value, pointer);
}

bool DebugHookLoaded() {
  return g_hook.notify && std::this_thread::get_id() == report::Startup().thread;
}

void UnloadDebugHook() {
  if (g_hook.notify) g_hook.notify(-1, 0, nullptr);
  if (g_hook.module) plat::FreeModule(g_hook.module);
  g_hook = Hook{};
}

bool ConvertGet(char* data, int* length, int capacity) {
  LoadConverter();
  return Convert(g_converter ? g_converter->get : nullptr, data, length, capacity);
}

bool ConvertSet(char* data, int* length, int capacity) {
  LoadConverter();
  return Convert(g_converter ? g_converter->set : nullptr, data, length, capacity);
}

void UnloadConverter() {
  if (!g_converter) return;  // the library is being unloaded: the module went with it
  if (g_converter->module) plat::FreeModule(g_converter->module);
  delete g_converter;
  g_converter = new Converter();
}

std::string ModuleFileFor(const char* name) {
  if (!name) return ProgramPath();
  std::string local = plat::FindNoCase(plat::WinPathToLocal(name));
  if (plat::FileExists(local)) return local;
  for (const std::string& dir : plat::ModuleSearchPath(Self())) {
    std::string candidate = plat::JoinPath(dir, plat::ModuleFileName(name));
    if (plat::FileExists(candidate)) return candidate;
  }
  return "";
}

std::string ResourceFileOf(const std::string& module_path) { return module_path + ".res"; }

bool ReadResources(const std::string& file, std::vector<ResourceEntry>* entries) {
  entries->clear();
  std::string bytes;
  if (!ReadWhole(file, &bytes)) return false;
  ResReader r(bytes);
  uint32_t count = 0;
  if (!r.Magic() || !r.U32(&count)) return false;
  if (count > kResEntriesMax) return r.Damaged("too many entries");
  for (uint32_t i = 0; i < count; ++i) {
    ResourceEntry e;
    uint32_t size = 0;
    if (!r.U32(&e.type) || !r.U32(&e.id) || !r.U32(&e.language) || !r.U32(&size)) return false;
    if (size > kResEntryMax) return r.Damaged("entry too large");
    if (!r.Bytes(size, &e.bytes)) return false;
    entries->push_back(std::move(e));
  }
  return true;
}

std::string WriteResources(const std::vector<ResourceEntry>& entries) {
  std::string out(kResMagic, sizeof kResMagic);
  PutU32(out, static_cast<uint32_t>(entries.size()));
  for (const ResourceEntry& e : entries) {
    PutU32(out, e.type);
    PutU32(out, e.id);
    PutU32(out, e.language);
    PutU32(out, static_cast<uint32_t>(e.bytes.size()));
    out += e.bytes;
  }
  return out;
}

bool LoadModuleText(const char* module, std::string* text) {
  std::string path = ModuleFileFor(module);
  if (path.empty()) return false;
  std::vector<ResourceEntry> list;
  if (!ReadResources(ResourceFileOf(path), &list)) return false;
  if (const ResourceEntry* e = Find(list, kResStoredText, false); e && e->bytes.size() >= 4) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e->bytes.data());
    uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (len <= e->bytes.size() - 4) {
      std::string buf(e->bytes, 4, len);
      buf.resize(len + kSpareRoom);
      int n = static_cast<int>(len);
      if (ConvertGet(buf.data(), &n, static_cast<int>(buf.size()))) {
        buf.resize(static_cast<size_t>(n));
        *text = std::move(buf);
        return true;
      }
    }
  }
  if (const ResourceEntry* e = Find(list, kResFallbackText, true)) {
    auto sjis = plat::Utf8ToSjisStrict(Utf16ToUtf8(e->bytes));
    if (!sjis) return false;
    *text = std::move(*sjis);
    return true;
  }
  return false;
}

bool ReadFileOrResource(const char* name, std::string* out, int prefix, int spare, bool convert) {
  std::string text;
  if (!name || [&] {
        std::string ext = SplitPath(name).ext;
        return plat::SjisEqualNoCase(ext, ".DLL") || plat::SjisEqualNoCase(ext, ".EXE");
      }()) {
    if (!LoadModuleText(name, &text)) return false;
    *out = std::string(static_cast<size_t>(prefix), '\0') + text;
    return true;
  }
  if (!ReadWhole(plat::FindNoCase(plat::WinPathToLocal(name)), &text)) return false;
  std::string buf(static_cast<size_t>(prefix), '\0');
  buf += text;
  buf.resize(buf.size() + static_cast<size_t>(spare) + 16);
  int n = static_cast<int>(text.size());
  if (convert && !ConvertGet(buf.data() + prefix, &n, static_cast<int>(text.size()) + spare))
    n = static_cast<int>(text.size());  // a failed conversion keeps the bytes as read
  buf.resize(static_cast<size_t>(prefix + n));
  *out = std::move(buf);
  return true;
}

}  // namespace dsl
