// Draft zoom's reduction: the grey of each block from its ink count, white rows left alone,
// and step 2's merge of the third and fourth row of a group.
#include "gdipreview/page_reduction.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 16 x 8 page (2 bytes a row) with the given ink pixels.
struct Page {
  int w = 16, h = 8, stride = 2;
  std::vector<uint8_t> bits = std::vector<uint8_t>(16, 0);
  void Ink(int x, int y) { bits[static_cast<size_t>(y * stride + x / 8)] |= 0x80 >> (x % 8); }
};

TEST(PageReduction, BlocksBecomeTheirGreyLevel) {
  struct Case {
    const char* name;
    int step;
    std::vector<std::pair<int, int>> ink;
    int x, y;
    uint8_t grey;
  };
  std::vector<std::pair<int, int>> eight;  // a 4 x 4 block half inked: two full rows
  for (int x = 4; x < 8; ++x) eight.push_back({x, 4}), eight.push_back({x, 5});
  std::vector<std::pair<int, int>> all;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) all.push_back({x, y});
  const Case cases[] = {
      {"step 3: one of four", 3, {{3, 2}}, 1, 1, 0xBF},
      {"step 3: three of four", 3, {{2, 2}, {3, 2}, {2, 3}}, 1, 1, 0x3F},
      {"step 4: eight of sixteen", 4, eight, 1, 1, 0x7F},
      {"step 4: one of sixteen", 4, {{0, 0}}, 0, 0, 0xBF},
      {"step 4: five of sixteen", 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}, 0, 0, 0xAF},
      {"step 4: all sixteen", 4, all, 0, 0, 0x00},
      // Step 2: pixels 1 and 2 of a group kept, 3 and 4 merged; a pixel inked only in the
      // fourth row of a group inks the third output row.
      {"step 2: pixel 2 kept", 2, {{1, 0}}, 1, 0, 0x00},
      {"step 2: pixels 3, 4 half", 2, {{2, 0}}, 2, 0, 0x7F},
      {"step 2: row 4 to row 3", 2, {{0, 3}}, 0, 2, 0x00},
      {"step 2: second group", 2, {{4, 7}}, 3, 5, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p;
    for (auto [x, y] : c.ink) p.Ink(x, y);
    int ow = c.step == 2 ? 12 : 16 / (c.step == 3 ? 2 : 4);
    int oh = c.step == 2 ? 6 : 8 / (c.step == 3 ? 2 : 4);
    preview::GreyPage g = preview::ReducePreviewPage(p.bits.data(), p.stride, p.w, p.h, c.step,
                                                     ow, oh);
    ASSERT_EQ(g.pixels.size(), static_cast<size_t>(ow * oh));
    EXPECT_EQ(g.pixels[static_cast<size_t>(c.y * ow + c.x)], c.grey);
    // Everything else stays white except the blocks the ink touched.
    int grey = 0;
    for (uint8_t v : g.pixels) grey += v != 0xFF;
    EXPECT_GE(grey, 1);
    EXPECT_EQ(g.rows_written, 1);
  }
}

TEST(PageReduction, AWhitePageWritesNothing) {
  Page p;
  for (int step : {2, 3, 4, 1}) {
    preview::GreyPage g = preview::ReducePreviewPage(p.bits.data(), 2, 16, 8, step, 8, 4);
    EXPECT_EQ(g.rows_written, 0) << step;
    for (uint8_t v : g.pixels) EXPECT_EQ(v, 0xFF);
  }
  // A target larger than the source gives: nothing read past the rows.
  p.Ink(15, 7);
  preview::GreyPage g = preview::ReducePreviewPage(p.bits.data(), 2, 16, 8, 4, 40, 40);
  EXPECT_EQ(g.pixels[static_cast<size_t>(1 * 40 + 3)], 0xBF);
}

}  // namespace
