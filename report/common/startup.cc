// The shared start-up routine of the data libraries. Each library links its own copy of this
// file, so every record below is per library, as the Windows build's module globals were.
#include "report/startup.h"

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace report {
namespace {

StartupRecord g_record;
LibHooks g_hooks;
std::mutex g_start_lock;  // guards the started flag against two first calls at once

void Anchor() {}

}  // namespace

StartupRecord& Startup() { return g_record; }
void SetLibHooks(LibHooks hooks) { g_hooks = hooks; }

std::string ModuleBaseName(std::string_view file_name) {
  std::string name(file_name);
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 6 && name.compare(0, 3, "lib") == 0 &&
      name.compare(name.size() - 3, 3, ".so") == 0)
    return name.substr(3, name.size() - 6);
  if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return name;
}

int LibStartup() {
  {
    std::lock_guard<std::mutex> g(g_start_lock);
    if (g_record.started) return 0;
    g_record.started = true;
  }
  std::string home = plat::HomeDir();
  g_record.windows_dir = home.empty() || home.back() == '/' ? home : home + "/";
  std::string path = plat::ModulePathOf(reinterpret_cast<const void*>(&Anchor));
  std::string dir = plat::DirName(path);
  g_record.module_dir = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  g_record.base_name = ModuleBaseName(plat::BaseName(path));
  g_record.debug_mode = plat::GetProfileInt("WIN.INI", g_record.base_name.c_str(), "DebugMode", 0);
  g_record.check_mode = plat::GetProfileInt("WIN.INI", g_record.base_name.c_str(), "CheckMode", 0);
  g_record.thread = std::this_thread::get_id();
  if (g_hooks.load) g_hooks.load();
  return 1;
}

int LibUnload() {
  {
    std::lock_guard<std::mutex> g(g_start_lock);
    if (!g_record.started) return 0;
    g_record.started = false;
  }
  if (g_hooks.unload) g_hooks.unload();
  return 1;
}

void EnsureStarted() {
  if (!g_record.started) LibStartup();
}

// The process detaching or the library being unloaded.
__attribute__((destructor)) static void OnDetach() { LibUnload(); }

}  // namespace report
