// Memory blocks registered process-wide, so a block one library allocates can be freed by
// another, and a pointer that is not a block is refused instead of corrupting the heap.
//
// Freed heap blocks of 64 KB to 1 MB are kept, a few of them, for the next request they fit:
// the dot back-ends read a form and grow its tables for every page, and through the C heap each
// free of these blocks gave the top of the heap back to the system, whose pages the next page
// took again, fault by fault (a third of the CPU of a 200-page job went to those faults).
//
// Large blocks are mappings of their own. The engine grows its object tables and field slots
// step by step while a page of many Records is laid out (a 4,000-Record page reaches tables
// of 60 MB); through the C heap each step copied the table beside its old copy, and the old
// copies stayed resident as free heap: the page's peak was a third above what it held. A
// mapping grows by moving its pages (mremap), and its new pages are zero without being
// touched. Under AddressSanitizer every block stays on the heap, where overflows are caught.
#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/lasterror.h"
#include "platform/log.h"
#include "process_state.h"

namespace plat {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// From here on a block is a mapping: well above the page size, so the rounding to whole pages
// costs at most 0.4 %.
constexpr size_t kMapBytes = size_t{1} << 20;

// Whether a block of this recorded size is a mapping (the size decides it for every call).
bool Mapped(size_t bytes) { return !kSanitized && bytes >= kMapBytes; }

size_t Room(size_t bytes) { return bytes ? bytes : 1; }

// The kept heap blocks. Below 64 KB the heap's own bins reuse a block without giving pages
// back; at most 2 MB are kept, so what the process holds beyond its blocks in use stays small.
constexpr size_t kKeepFrom = size_t{64} << 10, kKeepBytes = size_t{2} << 20;
constexpr int kKeepBlocks = 8;
struct Kept {
  std::mutex lock;
  void* block[kKeepBlocks] = {};
  size_t room[kKeepBlocks] = {};
  size_t bytes = 0;
};
Kept& KeptBlocks() {
  static Kept* k = new Kept;  // never destroyed: blocks are freed to it during exit too
  return *k;
}

// A kept block that holds `bytes` and is less than twice that; null when none is.
void* TakeKept(size_t bytes) {
  if (kSanitized || bytes < kKeepFrom) return nullptr;
  Kept& k = KeptBlocks();
  std::lock_guard<std::mutex> guard(k.lock);
  int best = -1;
  for (int i = 0; i < kKeepBlocks; ++i)
    if (k.block[i] && k.room[i] >= bytes && k.room[i] / 2 < bytes &&
        (best < 0 || k.room[i] < k.room[best]))
      best = i;
  if (best < 0) return nullptr;
  void* p = k.block[best];
  k.bytes -= k.room[best];
  k.block[best] = nullptr;
  k.room[best] = 0;
  return p;
}

// Keeps a heap block instead of freeing it; false when it is not kept.
bool Keep(void* p) {
  if (kSanitized || !p) return false;
  const size_t room = malloc_usable_size(p);
  if (room < kKeepFrom || Mapped(room)) return false;
  Kept& k = KeptBlocks();
  std::lock_guard<std::mutex> guard(k.lock);
  if (k.bytes + room > kKeepBytes) return false;
  for (int i = 0; i < kKeepBlocks; ++i)
    if (!k.block[i]) {
      k.block[i] = p;
      k.room[i] = room;
      k.bytes += room;
      return true;
    }
  return false;
}

void* RawAlloc(size_t bytes, bool zero) {
  if (Mapped(bytes)) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  if (void* p = TakeKept(bytes)) {
    if (zero) memset(p, 0, bytes);
    return p;
  }
  return zero ? calloc(1, Room(bytes)) : malloc(Room(bytes));
}

void RawFree(void* p, size_t bytes) {
  if (Mapped(bytes)) {
    munmap(p, bytes);
  } else if (!Keep(p)) {
    free(p);
  }
}

// The old block stays valid when this fails.
void* RawReAlloc(void* p, size_t old, size_t bytes, bool zero) {
  void* q = nullptr;
  if (Mapped(old) && Mapped(bytes)) {
    q = mremap(p, old, bytes, MREMAP_MAYMOVE);
    if (q == MAP_FAILED) return nullptr;
    // Pages added are zero; only the rest of the old last page may hold bytes of a block
    // that was once longer.
    if (zero && bytes > old) {
      const size_t page = 4096;
      size_t end = std::min(bytes, (old + page - 1) / page * page);
      if (end > old) memset(static_cast<char*>(q) + old, 0, end - old);
    }
    return q;
  }
  if (!Mapped(old) && !Mapped(bytes) && !kSanitized && bytes >= old &&
      malloc_usable_size(p) >= bytes) {
    q = p;  // it holds the new size already (a kept block is often larger than asked for)
  } else if (!Mapped(old) && !Mapped(bytes) && !kSanitized && bytes < old && bytes >= old / 2) {
    // Cut back by at most half: the block stays where it is, with its room for a growth back
    // (tables made again for the same form), rather than copied into a smaller one.
    q = p;
  } else if (!Mapped(old) && !Mapped(bytes) && bytes >= kKeepFrom) {
    q = RawAlloc(bytes, false);
    if (q) {
      memcpy(q, p, std::min(old, bytes));
      RawFree(p, old);
    }
  } else if (!Mapped(old) && !Mapped(bytes)) {
    q = realloc(p, Room(bytes));
  } else {
    q = RawAlloc(bytes, false);
    if (q) {
      memcpy(q, p, std::min(old, bytes));
      RawFree(p, old);
    }
  }
  if (q && zero && bytes > old) memset(static_cast<char*>(q) + old, 0, bytes - old);
  return q;
}

void Refuse(const char* what, const void* block) {
  std::ostringstream line;
  line << "[" << what << "] not a memory block: " << block << "\r\n";
  Log(line.str(), 1);
  SetLastError(kErrInvalidHandle);
}

}  // namespace

void* MemAlloc(size_t bytes, bool zero) {
  // Windows hands out a block for a 0-byte request too; keep that so callers need no check.
  void* p = RawAlloc(bytes, zero);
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
  void* p = RawReAlloc(block, old, bytes, zero);
  if (!p) {
    SetLastError(kErrNotEnoughMemory);
    return nullptr;
  }
  s->mem_blocks.erase(it);
  s->mem_blocks[p] = bytes;
  return p;
}

bool MemFree(void* block) {
  if (!block) return true;
  PaxProcessState* s = PaxProcessStateGet();
  size_t bytes = 0;
  {
    std::lock_guard<std::mutex> guard(s->mem_lock);
    auto it = s->mem_blocks.find(block);
    if (it == s->mem_blocks.end()) {
      if (!s->closing) Refuse("MemFree", block);
      return false;
    }
    bytes = it->second;
    s->mem_blocks.erase(it);
  }
  RawFree(block, bytes);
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
