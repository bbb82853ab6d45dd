// The engine's memory blocks: allocated locked, resized keeping their contents, freed by
// pointer. Contents are not cleared; a pointer that did not come from here is refused.
#pragma once
#include <cstddef>

namespace engine {

void* GMemAlloc(size_t bytes);   // buffers; null on failure
void* GMemAlloc2(size_t bytes);  // object tables and file images; null on failure
// A zeroed block: the tables and field slots a form load makes. Large blocks come zeroed from
// the system, so only the pages a form uses are ever touched.
void* GMemAllocZeroed(size_t bytes);
// Keeps the first min(old, new) bytes; may move. Null on failure (the old block stays).
void* GMemReAlloc(void* block, size_t bytes);
// The same, but null at once for a pointer that is not one of our blocks.
void* GMemReAlloc2(void* block, size_t bytes);
void GMemFree(void* block);  // null and foreign pointers: nothing

}  // namespace engine
