// The bounded reader every binary reader uses: a read that would pass the end returns 0 and
// marks the data damaged, and counts that would overflow are refused, never wrapped.
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

const uint8_t kData[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 'a', 'b', 0, 'c'};

TEST(ByteReader, ReadsInsideTheDataLittleAndBigEndian) {
  plat::ByteReader r(kData, sizeof kData);
  EXPECT_EQ(r.U8(0), 0x01);
  EXPECT_EQ(r.U16(0), 0x0201);
  EXPECT_EQ(r.U32(0), 0x04030201u);
  EXPECT_EQ(r.U64(0), 0x0807060504030201ull);
  EXPECT_EQ(r.U16BE(0), 0x0102);
  EXPECT_EQ(r.U32BE(4), 0x05060708u);
  EXPECT_EQ(r.Text(8, 4), "ab");  // up to the NUL inside the room
  EXPECT_EQ(r.View(10, 2).size(), 2u);
  EXPECT_TRUE(r.ok());
}

struct PastEnd {
  const char* name;
  bool (*read)(plat::ByteReader&);
};

TEST(ByteReader, EveryReadPastTheEndIsZeroAndMarksTheDamage) {
  const PastEnd cases[] = {
      {"u8 at the size", [](plat::ByteReader& r) { return r.U8(12) == 0; }},
      {"u16 over the last byte", [](plat::ByteReader& r) { return r.U16(11) == 0; }},
      {"u32 over the end", [](plat::ByteReader& r) { return r.U32(10) == 0; }},
      {"u64 over the end", [](plat::ByteReader& r) { return r.U64(5) == 0; }},
      {"big-endian u32", [](plat::ByteReader& r) { return r.U32BE(9) == 0; }},
      // An offset near the top of size_t must not wrap round to the start.
      {"offset that wraps", [](plat::ByteReader& r) { return r.U32(SIZE_MAX - 1) == 0; }},
      {"copy zeroes its output",
       [](plat::ByteReader& r) {
         uint8_t out[4] = {9, 9, 9, 9};
         return !r.Copy(10, out, 4) && out[0] == 0 && out[3] == 0;
       }},
      {"view is empty", [](plat::ByteReader& r) { return r.View(4, 9).empty(); }},
      // A count of items that would overflow count * size.
      {"count that overflows",
       [](plat::ByteReader& r) { return !r.Fits(0, SIZE_MAX / 2, 4); }},
  };
  for (const PastEnd& c : cases) {
    plat::ByteReader r(kData, sizeof kData);
    EXPECT_TRUE(c.read(r)) << c.name;
    EXPECT_FALSE(r.ok()) << c.name;
  }
}

TEST(ByteReader, EmptyAndNullDataHaveNoBytes) {
  plat::ByteReader none(nullptr, 100);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.U8(0), 0);
  EXPECT_FALSE(none.ok());
  plat::ByteReader empty;
  EXPECT_TRUE(empty.Fits(0, 0, 4));
  EXPECT_TRUE(empty.ok());
}

TEST(ByteCursor, TakesFrontToBackAndStopsAtTheEnd) {
  plat::ByteCursor c(kData, sizeof kData);
  uint32_t v = 0;
  ASSERT_TRUE(c.U32(&v));
  EXPECT_EQ(v, 0x04030201u);
  uint8_t four[4];
  ASSERT_TRUE(c.Bytes(four, 4));
  EXPECT_EQ(four[3], 0x08);
  EXPECT_EQ(c.left(), 4u);
  // Eight bytes asked, four there: nothing taken, the position kept, the damage marked.
  EXPECT_EQ(c.Take(8), nullptr);
  EXPECT_EQ(c.left(), 4u);
  EXPECT_FALSE(c.ok());
  EXPECT_NE(c.Take(4), nullptr);
  EXPECT_EQ(c.left(), 0u);
}

}  // namespace
