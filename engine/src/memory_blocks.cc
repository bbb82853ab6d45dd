// The engine's memory blocks over the platform's block allocator. Blocks are never cleared
// here: the engine clears what it needs, as it always has.
#include "engine/memory_blocks.h"

#include "platform/memory.h"

namespace engine {

void* GMemAlloc(size_t bytes) { return plat::MemAlloc(bytes, false); }

void* GMemAlloc2(size_t bytes) { return plat::MemAlloc(bytes, false); }

void* GMemAllocZeroed(size_t bytes) { return plat::MemAlloc(bytes, true); }

void* GMemReAlloc(void* block, size_t bytes) {
  // A null or foreign pointer has no block to resize; plat would allocate for null.
  if (!block || !plat::MemIsOurs(block)) return nullptr;
  return plat::MemReAlloc(block, bytes, false);
}

void* GMemReAlloc2(void* block, size_t bytes) {
  if (!plat::MemIsOurs(block)) return nullptr;
  return GMemReAlloc(block, bytes);
}

void GMemFree(void* block) {
  if (block && plat::MemIsOurs(block)) plat::MemFree(block);
}

}  // namespace engine
