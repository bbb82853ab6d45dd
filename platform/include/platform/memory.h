// Memory blocks in the engine's style: allocated, locked at once, re-allocated and freed by
// pointer. A pointer that did not come from here is refused (false, a log line) rather than
// freed, so a stale or foreign pointer never corrupts the heap.
#pragma once
#include <cstddef>

namespace plat {

void* MemAlloc(size_t bytes, bool zero = true);  // null when out of memory
// Keeps the contents up to the smaller size; new bytes are zero when zero is set. A null
// block allocates. Null (and the old block kept) on failure or for a foreign pointer.
void* MemReAlloc(void* block, size_t bytes, bool zero = true);
bool MemFree(void* block);  // null is fine and returns true
size_t MemSize(const void* block);  // 0 for a foreign pointer
bool MemIsOurs(const void* block);
// Blocks alive in the process. The registry is never destroyed (libraries free blocks from
// their destructors), so LeakSanitizer cannot see a forgotten block: tests compare this count
// before and after a job instead.
size_t MemBlockCount();

}  // namespace plat
