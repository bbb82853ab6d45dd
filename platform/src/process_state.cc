// What must exist once per process although every deliverable links its own copy of the
// platform layer: the last error of the calling thread, and the registries of memory blocks
// and bitmaps, which one library creates and another frees.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/export.h"
#include "process_state.h"

namespace {
thread_local uint32_t g_last_error = 0;
}  // namespace

// Made on first use and never destroyed: libraries allocate from their constructors and free
// from their destructors, in any order relative to this one.
extern "C" PAXMERE_EXPORT PaxProcessState* PaxProcessStateGet() {
  static auto* state = new PaxProcessState;
  return state;
}

extern "C" PAXMERE_EXPORT uint32_t* PaxLastErrorSlot() { return &g_last_error; }
