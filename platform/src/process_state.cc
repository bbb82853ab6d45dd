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
PaxProcessState g_state;
}  // namespace

extern "C" PAXMERE_EXPORT uint32_t* PaxLastErrorSlot() { return &g_last_error; }
extern "C" PAXMERE_EXPORT PaxProcessState* PaxProcessStateGet() { return &g_state; }
