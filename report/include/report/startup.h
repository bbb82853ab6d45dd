// The start-up record and start-up routine that every data library (hashtable, recordstore,
// filesort, reportrt, queryrt, ...) carries as its own copy: the folders it lives in, its base
// name, the WIN.INI debug switches of its section, the loading thread and one lock.
//
// A library constructor runs before the caller has set its environment (PAXMERE_HOME among
// it), so nothing is read at load time: every export calls EnsureStarted(), which runs
// LibStartup the first time. LibUnload runs when the library is unloaded.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace report {

struct StartupRecord {
  std::atomic<bool> started{false};
  std::string windows_dir;  // the settings folder, ending in "/"
  std::string module_dir;   // the folder of the library file, ending in "/"
  std::string base_name;    // "recordstore" for librecordstore.so
  int debug_mode = 0;       // WIN.INI [<base name>] DebugMode
  int check_mode = 0;       // WIN.INI [<base name>] CheckMode
  std::thread::id thread;   // the thread that started the library
  std::recursive_mutex lock;  // the library's one critical section
};

// What a library adds to the shared start and end (its Part's own load and unload steps).
struct LibHooks {
  void (*load)() = nullptr;
  void (*unload)() = nullptr;
};

// This library's record (one per library: the common routines are built into each).
StartupRecord& Startup();
// Set once, before the first export runs (a static initializer of the library may do it).
void SetLibHooks(LibHooks hooks);

// 1 when started now, 0 when the library was started already.
int LibStartup();
// 1 when ended now, 0 when it was not started.
int LibUnload();
// LibStartup unless started; every export calls it first.
void EnsureStarted();

// An export's body: the library started first, and no exception let out (failed instead).
template <typename F>
auto Guarded(F f, decltype(f()) failed) -> decltype(f()) {
  try {
    EnsureStarted();
    return f();
  } catch (...) {
    return failed;
  }
}

// Base name of a library file: "librecordstore.so" is "recordstore"; a Windows name longer
// than 4 characters whose fourth character from the end is "." loses that extension
// ("KYDSL.DLL" is "KYDSL", "A.DLL" too, "ABCD" stays whole).
std::string ModuleBaseName(std::string_view file_name);

}  // namespace report
