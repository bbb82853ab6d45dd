// Module loading by Windows file name. Names map to our files ("NPDLOUT.DLL" is
// libnpdlout.so) and are looked for by absolute path in a fixed order of folders, never
// through the current folder. Symbol lookups answer only for the module's own exports, as
// GetProcAddress does: dlsym on a handle would also search the libraries it links.
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/export.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "process_state.h"

namespace plat {
namespace {

// A plain buffer: a thread-local object with a destructor would pin this library in memory.
thread_local char g_dl_error_buf[512];

void SetDlError(const std::string& text) {
  snprintf(g_dl_error_buf, sizeof g_dl_error_buf, "%s", text.c_str());
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string StripExt(std::string name, std::initializer_list<const char*> exts) {
  for (const char* e : exts) {
    size_t n = strlen(e);
    if (name.size() > n && SjisEqualNoCase(std::string_view(name).substr(name.size() - n), e))
      return name.substr(0, name.size() - n);
  }
  return name;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// RealPath of a path this module resolved before, resolved once a load of it. The paths are the
// absolute names the loader opened modules by (and the program's own), asked for at every load
// of a back-end (its folder, the install folder): realpath costs a system call a folder of the
// path, and what such a name resolves to does not change while the module is loaded. Bounded: a
// process that met more names resolves the rest each time.
std::string ResolvedOnce(const std::string& path) {
  static std::mutex lock;
  static std::vector<std::pair<std::string, std::string>> known;
  {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& k : known)
      if (k.first == path) return k.second;
  }
  std::string real = RealPath(path);
  try {
    std::lock_guard<std::mutex> hold(lock);
    if (known.size() < 64) known.emplace_back(path, real);
  } catch (...) {
  }
  return real;
}

// The symbol name of module itself, or null when only a library it links has it. The object
// that holds the symbol is compared with the module by the loader's own record of each (one
// record a loaded file, whatever name it was opened by): no path is resolved, so a lookup costs
// no system call however many entries a back-end binds at every load.
void* OwnSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  void* sym = dlsym(module, name);
  if (!sym) return nullptr;
  Dl_info info;
  link_map* holder = nullptr;
  link_map* own = nullptr;
  if (!dladdr1(sym, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) || !holder)
    return nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || !own) return nullptr;
  return holder == own ? sym : nullptr;
}

void AddUnique(std::vector<std::string>& list, const std::string& dir) {
  if (dir.empty()) return;
  for (const std::string& d : list)
    if (d == dir) return;
  list.push_back(dir);
}

}  // namespace

std::string ModuleFileName(std::string_view windows_name) {
  std::string base = Lower(BaseName(WinPathToLocal(windows_name)));
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0 &&
      base.compare(0, 3, "lib") == 0)
    return base;
  base = StripExt(base, {".dll", ".drv", ".exe"});
  return "lib" + base + ".so";
}

std::string ProgramFileName(std::string_view windows_name) {
  return Lower(StripExt(BaseName(WinPathToLocal(windows_name)), {".exe", ".com", ".bat"}));
}

std::string ModulePathOf(const void* address) {
  Dl_info info;
  if (address && dladdr(address, &info) && info.dli_fname && *info.dli_fname) {
    std::string path = ResolvedOnce(info.dli_fname);
    if (IsAbsolutePath(path)) return path;
  }
  return ResolvedOnce("/proc/self/exe");
}

std::string ModuleDirOf(const void* address) { return DirName(ModulePathOf(address)); }

std::string FindProgram(std::string_view windows_name, const void* caller) {
  std::string name = ProgramFileName(windows_name);
  if (name.empty()) return "";
  std::vector<std::string> dirs;
  std::string here = ModuleDirOf(caller);
  if (!here.empty()) {
    dirs.push_back(JoinPath(here, "../../bin"));  // lib/paxmere -> bin
    dirs.push_back(here);                          // a program finding its sibling
  }
  if (const char* env = getenv("PAXMERE_MODULE_PATH")) {
    std::string list(env);
    size_t from = 0;
    while (from <= list.size()) {
      size_t to = list.find(':', from);
      if (to == std::string::npos) to = list.size();
      if (to > from) dirs.push_back(list.substr(from, to - from));
      from = to + 1;
    }
  }
  for (const std::string& dir : dirs) {
    std::string path = JoinPath(dir, name);
    // Kept as found (not resolved): a program may be a link named for its role.
    if (IsAbsolutePath(path) && access(path.c_str(), X_OK) == 0) return path;
  }
  SetLastError(kErrFileNotFound);
  return "";
}

std::string InstallDir(const void* caller) {
  if (void* api = dlsym(RTLD_DEFAULT, "KyInit")) return ModuleDirOf(api);
  std::string own = ModuleDirOf(caller);
  if (FileExists(JoinPath(own, "libprintapi.so"))) return own;
  return ResolvedOnce(JoinPath(own, "../lib/paxmere"));
}

std::string InstalledDataFile(std::string_view name, const void* caller) {
  std::string file = JoinPath(DirName(DirName(InstallDir(caller))), JoinPath("share/paxmere", name));
  return FileExists(file) ? file : "";
}

std::vector<std::string> ModuleSearchPath(const void* caller) {
  std::vector<std::string> dirs;
  // Tests stand a back-end of their own in for a real one of the same name.
  if (const char* first = getenv("PAXMERE_MODULE_OVERRIDE"); first && IsAbsolutePath(first))
    AddUnique(dirs, first);
  AddUnique(dirs, ModuleDirOf(caller));
  AddUnique(dirs, InstallDir(caller));
  if (const char* env = getenv("PAXMERE_MODULE_PATH")) {
    std::string list = env;
    size_t pos = 0;
    while (pos <= list.size()) {
      size_t end = list.find(':', pos);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(pos, end - pos);
      if (IsAbsolutePath(dir)) AddUnique(dirs, dir);  // relative entries would mean the cwd
      pos = end + 1;
    }
  }
  return dirs;
}

namespace {

// System libraries that one of our modules pulls in stay loaded for the life of the process,
// as Windows keeps its system libraries: several of them (pixman, fontconfig) allocate at
// load and never free, so loading and unloading a back-end per job would leak each time. Our
// own modules still unload, so their state starts afresh on the next load.
//
// The callback of dl_iterate_phdr runs under the loader's list lock: a dlopen there waits for
// the loader's main lock, which another thread's dlopen holds while it waits for the list
// lock. So the callback only collects names, and they are pinned after it returns.
struct SystemLibraries {
  std::vector<std::string> names;
  unsigned long long adds = 0;  // the loader's count of objects ever loaded, at this walk
};

int CollectSystemLibrary(dl_phdr_info* info, size_t size, void* data) {
  auto* found = static_cast<SystemLibraries*>(data);
  if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof info->dlpi_adds)
    found->adds = info->dlpi_adds;
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;
  if (strncmp(name, "/usr/lib", 8) != 0 && strncmp(name, "/lib", 4) != 0) return 0;
  // No exception may unwind through the loader while it holds its lock. Out of memory, the
  // rest stay unpinned, which only costs memory.
  try {
    found->names.emplace_back(name);
  } catch (...) {
    return 1;
  }
  return 0;
}

// A walk that finds no object loaded since the last one that pinned has nothing new to pin:
// a back-end loaded again (kept by the fuzzer, or unloaded and loaded per job) brings no new
// system library, and pinning them all again cost a dlopen each.
std::atomic<unsigned long long> g_pinned_adds{0};

void PinSystemLibraries() {
  SystemLibraries found;
  dl_iterate_phdr(CollectSystemLibrary, &found);
  if (found.adds != 0 && found.adds == g_pinned_adds.load()) return;
  for (const std::string& name : found.names)
    if (void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
  g_pinned_adds.store(found.adds);
}

struct LoadedMatch {
  std::string file;  // the module's file name, as ModuleFileName gives it
  std::string path;
};

// Collects only, as CollectSystemLibrary does (the loader's list lock is held).
int MatchLoaded(dl_phdr_info* info, size_t, void* data) {
  auto* m = static_cast<LoadedMatch*>(data);
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;
  const char* slash = strrchr(name, '/');
  if (m->file != (slash ? slash + 1 : name)) return 0;
  try {
    m->path = name;
  } catch (...) {
  }
  return 1;
}

// In a program that libFuzzer drives no module really unloads: the fuzzer keeps the coverage
// counters of every library it saw and clears them before each run, also after the library
// is gone. Such a program exports libFuzzer's LLVMFuzzerRunDriver (cmake/paxmere.cmake); any
// other, a test of the same build included, unloads as always.
int KeepLoaded() {
  static const int flag = dlsym(RTLD_DEFAULT, "LLVMFuzzerRunDriver") ? RTLD_NODELETE : 0;
  return flag;
}

}  // namespace

ModuleHandle LoadedModule(std::string_view windows_name) {
  LoadedMatch m{ModuleFileName(windows_name), {}};
  dl_iterate_phdr(MatchLoaded, &m);
  void* h = m.path.empty() ? nullptr : dlopen(m.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) SetLastError(kErrModNotFound);
  return h;
}

ModuleHandle LoadModulePath(const std::string& path) {
  if (!IsAbsolutePath(path)) {
    SetLastError(kErrModNotFound);
    return nullptr;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | KeepLoaded());
  if (h) PinSystemLibraries();
  if (!h) {
    const char* e = dlerror();
    SetDlError(e ? e : "");
    SetLastError(FileExists(path) ? kErrBadFormat : kErrModNotFound);
  }
  return h;
}

ModuleHandle LoadModule(std::string_view windows_name, const void* caller) {
  std::string file = ModuleFileName(windows_name);
  for (const std::string& dir : ModuleSearchPath(caller)) {
    std::string path = JoinPath(dir, file);
    if (!FileExists(path)) continue;
    return LoadModulePath(path);
  }
  SetDlError(file + ": not found");
  SetLastError(kErrModNotFound);
  return nullptr;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  void* sym = OwnSymbol(module, name);
  if (!sym) SetLastError(kErrProcNotFound);
  return sym;
}

std::string ModuleOrdinalName(ModuleHandle module, int ordinal) {
  auto* table = static_cast<const PaxOrdinal*>(OwnSymbol(module, "PaxmereOrdinals"));
  for (; table && table->name; ++table)
    if (table->ordinal == ordinal) return table->name;
  return "";
}

void* ModuleSymbolByOrdinal(ModuleHandle module, int ordinal) {
  std::string name = ModuleOrdinalName(module, ordinal);
  if (name.empty()) {
    SetLastError(kErrProcNotFound);
    return nullptr;
  }
  return ModuleSymbol(module, name.c_str());
}

std::string ModulePath(ModuleHandle module) {
  link_map* map = nullptr;
  if (!module || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return "";
  return map->l_name;
}

std::string ModuleFileVersion(ModuleHandle module) {
  using VersionFn = const char* (*)();
  auto fn = reinterpret_cast<VersionFn>(OwnSymbol(module, "PaxmereFileVersion"));
  const char* v = fn ? fn() : nullptr;
  return v ? v : "";
}

std::string FileVersionOf(const std::string& path) {
  ModuleHandle h = LoadModulePath(path);
  if (!h) return "";
  std::string v = ModuleFileVersion(h);
  dlclose(h);
  return v;
}

bool FreeModule(ModuleHandle module) {
  if (!module) {
    SetLastError(kErrInvalidHandle);
    return false;
  }
  return dlclose(module) == 0;
}

void KeepBackendsLoaded() { PaxProcessStateGet()->keep_backends.store(true); }
void KeepForNextSessions(ModuleHandle module) {
  if (!PaxProcessStateGet()->keep_backends.load()) return;
  const std::string path = ModulePath(module);
  if (path.empty()) return;
  if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(h);
}

std::string ModuleErrorText() { return g_dl_error_buf; }

int LoadModuleString(ModuleHandle module, int id, char* buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  using LoadFn = const char* (*)(int);
  auto fn = reinterpret_cast<LoadFn>(OwnSymbol(module, "PaxmereLoadString"));
  const char* text = fn ? fn(id) : nullptr;
  if (!text) return 0;
  size_t n = SjisCutLength(text, static_cast<size_t>(size) - 1);
  memcpy(buf, text, n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace plat
