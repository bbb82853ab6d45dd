// A program that loads libreportrt.so with RTLD_LOCAL, as some applications do, so that no
// export of the report writer or of printapi is in the global symbol table; then a library
// that the report writer's libraries load by name (a database driver), whose scope holds
// neither. The driver's debug box (a log line without a display) is shown while it connects;
// the test reads printapi's trace for it.
// Usage: local_load <libreportrt.so> <libodbcdrv.so> <connect string>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

// The ODBC driver's entries, each called through its own type (query/dbdriver.h).
struct DbDriverInfo;
using DBOpenFn = int32_t (*)(void*, const char*, DbDriverInfo*);
using DBCloseFn = int (*)(int32_t);

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* rt = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!rt) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto init = reinterpret_cast<int (*)()>(dlsym(rt, "KyInit"));
  auto quit = reinterpret_cast<int (*)(int)>(dlsym(rt, "KyQuit"));
  if (!init || !quit || dlsym(RTLD_DEFAULT, "KyDebugPrint")) return 4;
  int h = init();
  if (h <= 0) return 5;
  void* driver = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  auto open = driver ? reinterpret_cast<DBOpenFn>(dlsym(driver, "DBOpen")) : nullptr;
  auto close = driver ? reinterpret_cast<DBCloseFn>(dlsym(driver, "DBClose")) : nullptr;
  if (!open || !close) return 6;
  int32_t c = open(nullptr, argv[3], nullptr);
  printf("%d\n", c != 0);
  if (c) close(c);
  quit(h);
  return 0;
}
