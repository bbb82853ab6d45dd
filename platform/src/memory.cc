// Memory blocks registered process-wide, so a block one library allocates can be freed by
// another, and a pointer that is not a block is refused instead of corrupting the heap.
#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/lasterror.h"
#include "platform/log.h"
#include "process_state.h"

namespace plat {
namespace {

void Refuse(const char* what, const void* block) {
  std::ostringstream line;
  line << "[" << what << "] not a memory block: " << block << "\r\n";
  Log(line.str(), 1);
  SetLastError(kErrInvalidHandle);
}

}  // namespace

void* MemAlloc(size_t bytes, bool zero) {
  // Windows hands out a block for a 0-byte request too; keep that so callers need no check.
  void* p = zero ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!p) {
    SetLastError(kErrNotEnoughMemory);
    return nullptr;
  }
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->mem_lock);
  s->mem_blocks[p] = bytes;
  return p;
}

void* MemReAlloc(void* block, size_t bytes, bool zero) {
  if (!block) return MemAlloc(bytes, zero);
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->mem_lock);
  auto it = s->mem_blocks.find(block);
  if (it == s->mem_blocks.end()) {
    Refuse("MemReAlloc", block);
    return nullptr;
  }
  size_t old = it->second;
  void* p = realloc(block, bytes ? bytes : 1);
  if (!p) {
    SetLastError(kErrNotEnoughMemory);
    return nullptr;
  }
  if (zero && bytes > old) memset(static_cast<char*>(p) + old, 0, bytes - old);
  s->mem_blocks.erase(it);
  s->mem_blocks[p] = bytes;
  return p;
}

bool MemFree(void* block) {
  if (!block) return true;
  PaxProcessState* s = PaxProcessStateGet();
  {
    std::lock_guard<std::mutex> guard(s->mem_lock);
    if (s->mem_blocks.erase(block) == 0) {
      if (!s->closing) Refuse("MemFree", block);
      return false;
    }
  }
  free(block);
  return true;
}

size_t MemSize(const void* block) {
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->mem_lock);
  auto it = s->mem_blocks.find(block);
  return it == s->mem_blocks.end() ? 0 : it->second;
}

size_t MemBlockCount() {
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->mem_lock);
  return s->mem_blocks.size();
}

bool MemIsOurs(const void* block) {
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->mem_lock);
  return s->mem_blocks.count(block) != 0;
}

}  // namespace plat
