// The engine's memory blocks: allocated locked, resized keeping their contents, freed by
// pointer. Contents are not cleared; a pointer that did not come from here is refused.
#pragma once
#include <cstddef>

namespace engine {

void* GMemAlloc(size_t bytes);   // buffers; null on failure
void* GMemAlloc2(size_t bytes);  // object tables and file images; null on failure
// Keeps the first min(old, new) bytes; may move. Null on failure (the old block stays).
void* GMemReAlloc(void* block, size_t bytes);
// The same, but null at once for a pointer that is not one of our blocks.
void* GMemReAlloc2(void* block, size_t bytes);
void GMemFree(void* block);  // null and foreign pointers: nothing

}  // namespace engine
