// Raster blocks: the block shape for the documented sizes, the padding masks, the scaling of
// monochrome BMPs (both palette senses, merging keeps black dots) and the stretch statuses.
#include "engine/raster_blocks.h"

#include <gtest/gtest.h>

#include "engine/bmp_reader.h"
#include "engine/status.h"
#include "picture_fixture.h"

namespace {

using pictest::Bytes;
using pictest::MakeBmp;

// Rows are padded to whole 16-bit words, and a block holds as many whole rows as stay under 32768
// bytes. For 2000 x 3000 dots: 125 words make 250 bytes a row, 131 rows make 32750 bytes, 22 full
// blocks take 2882 rows, and the 118 rows left fill 29500 bytes of the 23rd.
TEST(RasterLayout, DocumentedSizes) {
  struct Case {
    int w, h, row_bytes, rows_per_block, block_bytes, count, last;
  } cases[] = {
      {1, 1, 2, 16383, 32766, 1, 2},
      {16, 1, 2, 16383, 32766, 1, 2},
      {17, 1, 4, 8191, 32764, 1, 4},
      {2000, 3000, 250, 131, 32750, 23, 29500},
      {16, 16383 * 2, 2, 16383, 32766, 2, 32766},  // an exact multiple: the last block is full
  };
  for (const Case& c : cases) {
    engine::RasterBlocks l;
    ASSERT_TRUE(engine::RasterLayout(c.w, c.h, &l));
    EXPECT_EQ(l.row_bytes, c.row_bytes) << c.w;
    EXPECT_EQ(l.rows_per_block, c.rows_per_block) << c.w;
    EXPECT_EQ(l.block_bytes, c.block_bytes) << c.w;
    EXPECT_EQ(l.count, c.count) << c.w;
    EXPECT_EQ(l.last_bytes, c.last) << c.w;
  }
  engine::RasterBlocks l;
  EXPECT_FALSE(engine::RasterLayout(0, 10, &l));
  // 300000 dots need 37500 bytes, so not even one row fits and the layout is refused.
  EXPECT_FALSE(engine::RasterLayout(300000, 1, &l));  // a row larger than a block
}

TEST(ClearRowPadding, MasksKeepTheFirstDotsOfTheLastWord) {
  // The little-endian word masks 0x0080 .. 0xFEFF for w mod 16 = 1 .. 15.
  const uint16_t masks[] = {0x0080, 0x00C0, 0x00E0, 0x00F0, 0x00F8, 0x00FC, 0x00FE, 0x00FF,
                            0x80FF, 0xC0FF, 0xE0FF, 0xF0FF, 0xF8FF, 0xFCFF, 0xFEFF};
  // Stops at 15 because a width that is a multiple of 16 has no padding to mask.
  for (int k = 1; k <= 15; ++k) {
    int w = 16 + k;  // two words a row: only the second is masked
    uint8_t block[3 * 4];
    memset(block, 0xFF, sizeof block);
    uint8_t* blocks[] = {block};
    // Two words a row give 8191 rows a block, so three rows need just the one block pointer.
    engine::ClearRowPadding(blocks, w, 3, 8191);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(block[row * 4], 0xFF);
      EXPECT_EQ(block[row * 4 + 1], 0xFF);
      // The leftmost dot is the top bit of the first byte: one dot kept is bytes 80 00, read here
      // as 0x0080, and nine are FF 80, read as 0x80FF.
      uint16_t word = static_cast<uint16_t>(block[row * 4 + 2] | block[row * 4 + 3] << 8);
      EXPECT_EQ(word, masks[k - 1]) << "w mod 16 = " << k;
    }
  }
}

// A 1-bit BMP whose dot (x, y) is black when ink(x, y); palette black-then-white or the other.
Bytes MonoBmp(int w, int h, bool white_first, const std::function<bool(int, int)>& ink) {
  std::vector<uint32_t> pal =
      white_first ? std::vector<uint32_t>{0xFFFFFF, 0} : std::vector<uint32_t>{0, 0xFFFFFF};
  // The value is a palette index: black is entry 1 when white comes first and entry 0 otherwise,
  // which is what comparing ink with white_first yields.
  return MakeBmp(w, h, 1, pal, [&](int x, int y) { return ink(x, y) == white_first ? 1 : 0; });
}

TEST(StretchMonoBmp, BothPaletteSensesPrintTheSame) {
  auto ink = [](int x, int y) { return x < 5 && y < 3; };
  for (bool white_first : {false, true}) {
    Bytes bmp = MonoBmp(20, 10, white_first, ink);
    engine::RasterBlocks b;
    ASSERT_EQ(engine::StretchMonoBmp(bmp.data(), bmp.size(), 20, 10, &b), 0);
    // The 20 dots are padded to two words, so the rows are assembled 32 dots wide.
    pictest::Raster r = pictest::Assemble(32, 10, b.blocks, b.count, b.last_bytes, b.block_bytes);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) EXPECT_EQ(r.Black(x, y), ink(x, y)) << x << "," << y;
    engine::FreeRasterBlocks(&b);
  }
}

TEST(StretchMonoBmp, MergingKeepsAnyBlackDot) {
  // Single black dots at odd places survive a reduction to a quarter in each direction.
  Bytes bmp = MonoBmp(40, 40, false,
                      [](int x, int y) { return (x == 13 && y == 22) || (x == 39 && y == 0); });
  engine::RasterBlocks b;
  ASSERT_EQ(engine::StretchMonoBmp(bmp.data(), bmp.size(), 10, 10, &b), 0);
  pictest::Raster r = pictest::Assemble(16, 10, b.blocks, b.count, b.last_bytes, b.block_bytes);
  // Four source dots merge into one each way: (13, 22) lands on (3, 5) and (39, 0) on (9, 0).
  EXPECT_TRUE(r.Black(3, 5));
  EXPECT_TRUE(r.Black(9, 0));
  EXPECT_EQ(r.Ink(), 2);
  engine::FreeRasterBlocks(&b);
  // Enlarging repeats dots: 3 x 2 -> 9 x 6.
  Bytes small = MonoBmp(3, 2, false, [](int x, int y) { return x == 1 && y == 1; });
  ASSERT_EQ(engine::StretchMonoBmp(small.data(), small.size(), 9, 6, &b), 0);
  r = pictest::Assemble(16, 6, b.blocks, b.count, b.last_bytes, b.block_bytes);
  // The one black dot becomes a 3 x 3 square over columns and rows 3 to 5, so column 6 is already
  // white.
  EXPECT_EQ(r.Ink(), 9);
  EXPECT_TRUE(r.Black(3, 3) && r.Black(5, 5));
  EXPECT_FALSE(r.Black(6, 3));
  engine::FreeRasterBlocks(&b);
}

TEST(StretchMonoBmp, LargePictureIsCutIntoBlocks) {
  Bytes bmp = MonoBmp(64, 64, false, [](int x, int y) { return x == y; });
  engine::RasterBlocks b;
  ASSERT_EQ(engine::StretchMonoBmp(bmp.data(), bmp.size(), 2000, 3000, &b), 0);
  EXPECT_EQ(b.count, 23);
  EXPECT_EQ(b.last_bytes, 29500);
  pictest::Raster r = pictest::Assemble(2000, 3000, b.blocks, b.count, b.last_bytes, b.block_bytes);
  EXPECT_TRUE(r.Black(0, 0));
  // This dot comes from source dot (63, 63) on the diagonal and sits in the last row of the short
  // last block, so it also checks last_bytes.
  EXPECT_TRUE(r.Black(1999, 2999));
  EXPECT_FALSE(r.Black(1999, 0));
  engine::FreeRasterBlocks(&b);
}

TEST(StretchMonoBmp, RejectedImagesAndTheirStatuses) {
  Bytes good = MonoBmp(8, 8, false, [](int, int) { return true; });
  Bytes compressed = good;
  compressed[30] = 1;  // biCompression
  Bytes deep = MakeBmp(8, 8, 8, {0, 0xFFFFFF}, [](int, int) { return 0; });
  // The headers still promise all eight rows while the last 5 bytes are gone.
  Bytes truncated(good.begin(), good.end() - 5);
  struct Case {
    const char* what;
    Bytes image;
  } cases[] = {{"compression not 0", compressed},
               {"8 bits a dot", deep},
               {"pixel data cut short", truncated},
               {"no BMP at all", Bytes{'G', 'I', 'F', '8'}}};
  for (const Case& c : cases) {
    engine::RasterBlocks b;
    EXPECT_EQ(engine::StretchMonoBmp(c.image.data(), c.image.size(), 8, 8, &b),
              engine::kStretchFormat)
        << c.what;
    // A refused image leaves no blocks behind, which is why this loop frees nothing.
    EXPECT_EQ(b.blocks, nullptr);
  }
}

TEST(ReportStretchError, StatusesAndDetails) {
  const int expect[] = {-200, -201, -202, -203, -204, -205, -206, -207, -208};
  for (int code = -1; code >= -9; --code) {
    // Cleared before each code so that a status left by the previous one cannot decide the result.
    engine::ResetEngineStatus();
    engine::ReportStretchError(code);
    // Code -1 reads entry 0 (-200) and code -9 entry 8 (-208).
    EXPECT_EQ(engine::EngineStatus(), expect[-code - 1]);
  }
  // The status outlives this test, so it is left clear for whatever runs next.
  engine::ResetEngineStatus();
}

}  // namespace
