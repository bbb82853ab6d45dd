// What must exist once per process although every deliverable links its own copy of the
// platform layer: the last error of the calling thread, the registries of memory blocks
// and bitmaps, which one library creates and another frees, and a count of settings-file
// writes, by which each library's settings cache sees another library's write.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/export.h"
#include "process_state.h"

namespace {
thread_local uint32_t g_last_error = 0;
}  // namespace

// Made on first use, so libraries may allocate from their constructors. At exit the
// registries are emptied but the state itself stays, so a late free is refused quietly, and
// LeakSanitizer (which checks after every exit handler) sees a block that nobody freed as the
// leak it is instead of finding it reachable through the registry.
extern "C" PAXMERE_EXPORT PaxProcessState* PaxProcessStateGet() {
  static PaxProcessState* state = [] {
    auto* s = new PaxProcessState;
    atexit([] {
      PaxProcessState* st = PaxProcessStateGet();
      std::lock_guard<std::mutex> a(st->mem_lock);
      std::lock_guard<std::mutex> b(st->bitmap_lock);
      st->closing = true;
      std::unordered_map<const void*, size_t>().swap(st->mem_blocks);
      std::unordered_map<const void*, bool>().swap(st->bitmaps);
    });
    return s;
  }();
  return state;
}

extern "C" PAXMERE_EXPORT uint32_t* PaxLastErrorSlot() { return &g_last_error; }
