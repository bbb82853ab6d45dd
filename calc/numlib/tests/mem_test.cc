// The Mem heap: blocks with their length prefix, resizing, and pointers it did not hand out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "numlib/numlib.h"

namespace {

TEST(Mem, BlocksCarryTheirLengthPrefix) {
  auto* p = static_cast<unsigned char*>(MemAlloc(10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemSize(p), 10);
  EXPECT_EQ(p[-4], 14);  // n + 4, little-endian
  EXPECT_EQ(p[-3] | p[-2] | p[-1], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  std::memset(p, 'a', 10);
  p = static_cast<unsigned char*>(MemRealloc(p, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemSize(p), 1000);
  EXPECT_EQ(std::memcmp(p, "aaaaaaaaaa", 10), 0);
  p = static_cast<unsigned char*>(MemRealloc(p, 3));
  EXPECT_EQ(MemSize(p), 3);
  EXPECT_EQ(MemRealloc(p, 0), nullptr);  // frees
  EXPECT_EQ(MemSize(p), 0);              // no longer ours
}

TEST(Mem, EdgeArguments) {
  EXPECT_EQ(MemSize(nullptr), 0);
  MemFree(nullptr);
  void* p = MemRealloc(nullptr, 5);
  EXPECT_EQ(MemSize(p), 5);
  MemFree(p);
  EXPECT_EQ(MemAlloc(-1), nullptr);
  EXPECT_EQ(MemCAlloc(1 << 20, 1 << 20), nullptr);  // count x size overflows int
  EXPECT_EQ(MemCAlloc(-2, 4), nullptr);
  EXPECT_EQ(MemRealloc(nullptr, 0), nullptr);

  auto* z = static_cast<unsigned char*>(MemCAlloc(7, 3));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(MemSize(z), 21);
  for (int i = 0; i < 21; i++) EXPECT_EQ(z[i], 0);
  MemFree(z);

  char* s = DupStr("abc");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(MemSize(s), 4);
  MemFree(s);
  EXPECT_EQ(DupStr(nullptr), nullptr);
}

// A pointer that did not come from MemAlloc is refused, so a caller's mistake never
// corrupts the heap.
TEST(Mem, ForeignPointersAreRefused) {
  alignas(16) unsigned char local[64] = {};
  unsigned char* fake = local + 16;
  MemFree(fake);
  EXPECT_EQ(MemSize(fake), 0);
  EXPECT_EQ(MemRealloc(fake, 10), nullptr);
  void* p = MemAlloc(4);
  MemFree(p);
  MemFree(p);  // a second free is ignored
}

}  // namespace
