// The Mem family: blocks that one library allocates and another frees, all from this
// library's heap. A block is n bytes behind a 4-byte prefix holding n + 4 (little-endian),
// which MemSize reads back. The prefix sits at the end of a 16-byte header so the block
// itself stays 16-byte aligned for any value a caller keeps in it. Every block handed out is
// registered, so a pointer that did not come from here is refused rather than freed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "numlib/numlib.h"
#include "platform/export.h"

namespace {

constexpr size_t kHeader = 16;  // alignment of the block; the prefix is its last 4 bytes
constexpr int kPrefix = 4;
// n + 4 must fit the int32 prefix.
constexpr int kMaxBlock = std::numeric_limits<int32_t>::max() - kPrefix;

struct Heap {
  std::mutex lock;
  std::unordered_set<void*> blocks;
};
Heap& TheHeap() {
  static Heap* heap = new Heap;  // never destroyed: blocks may be freed during exit
  return *heap;
}

unsigned char* Base(void* p) { return static_cast<unsigned char*>(p) - kHeader; }

void WritePrefix(unsigned char* block, int n) {
  uint32_t v = static_cast<uint32_t>(n) + kPrefix;
  unsigned char* q = block - kPrefix;
  for (int i = 0; i < 4; i++) q[i] = static_cast<unsigned char>(v >> (8 * i));
}

int ReadPrefix(const void* p) {
  const unsigned char* q = static_cast<const unsigned char*>(p) - kPrefix;
  uint32_t v = q[0] | q[1] << 8 | q[2] << 16 | uint32_t{q[3]} << 24;
  return static_cast<int>(v) - kPrefix;
}

bool Known(void* p) {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> g(h.lock);
  return h.blocks.count(p) != 0;
}

void* Register(unsigned char* base, int n) {
  if (!base) return nullptr;
  unsigned char* p = base + kHeader;
  WritePrefix(p, n);
  try {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> g(h.lock);
    h.blocks.insert(p);
  } catch (...) {
    std::free(base);
    return nullptr;
  }
  return p;
}

void Forget(void* p) {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> g(h.lock);
  h.blocks.erase(p);
}

}  // namespace

extern "C" {

PAXMERE_EXPORT void* MemAlloc(int n) {
  if (n < 0 || n > kMaxBlock) return nullptr;
  return Register(static_cast<unsigned char*>(std::malloc(kHeader + n)), n);
}

PAXMERE_EXPORT void MemFree(void* p) {
  if (!p || !Known(p)) return;
  Forget(p);
  std::free(Base(p));
}

PAXMERE_EXPORT int MemSize(void* p) { return p && Known(p) ? ReadPrefix(p) : 0; }

PAXMERE_EXPORT void* MemRealloc(void* p, int n) {
  if (!p) return n > 0 ? MemAlloc(n) : nullptr;
  if (!Known(p)) return nullptr;
  if (n == 0) {
    MemFree(p);
    return nullptr;
  }
  if (n < 0 || n > kMaxBlock) return nullptr;
  // A new block and a copy rather than realloc in place: the registry then never holds an
  // address that realloc has already released.
  void* q = MemAlloc(n);
  if (!q) return nullptr;
  std::memcpy(q, p, std::min(ReadPrefix(p), n));
  MemFree(p);
  return q;
}

PAXMERE_EXPORT void* MemCAlloc(int count, int size) {
  if (count < 0 || size < 0) return nullptr;
  int64_t total = int64_t{count} * size;
  if (total > kMaxBlock) return nullptr;
  void* p = MemAlloc(static_cast<int>(total));
  if (p) std::memset(p, 0, static_cast<size_t>(total));
  return p;
}

PAXMERE_EXPORT char* DupStr(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  if (n > static_cast<size_t>(kMaxBlock)) return nullptr;
  char* p = static_cast<char*>(MemAlloc(static_cast<int>(n)));
  if (p) std::memcpy(p, s, n);
  return p;
}

}  // extern "C"
