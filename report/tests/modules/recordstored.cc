// The record store's debug hook for the tests: remembers what it was told, in a file named by
// RECORDSTORE_HOOK_LOG.
#include <cstdio>
#include <cstdlib>

extern "C" void DebugNotify(int code, long value, const void* pointer) {
  const char* log = getenv("RECORDSTORE_HOOK_LOG");
  if (!log) return;
  if (FILE* f = fopen(log, "a")) {
    fprintf(f, "%d %ld %s\n", code, value,
            code == 0 ? "folder" : code == 2 && pointer ? static_cast<const char*>(pointer) : "-");
    fclose(f);
  }
}
