// Element widths of the three call variants and of the postal barcode.
#include "sizing.h"

#include <gtest/gtest.h>

namespace barlib {
namespace {

Pattern Enc(int type, const std::string& data) {
  Pattern p;
  EXPECT_EQ(Encode(type, data, {}, &p), 0);
  return p;
}

int Size(const Pattern& p, Variant v, int width, Sizing* s, int height = 100) {
  int32_t table[10] = {};
  return SizeElements(p, v, width, height, false, table, s);
}

TEST(Sizing, ModulesFillTheWidth) {
  Pattern jan = Enc(3, "490123456789");
  Sizing s;
  EXPECT_EQ(Size(jan, Variant::kPlain, 94, &s), 3);  // 95 modules do not fit 94 dots
  ASSERT_EQ(Size(jan, Variant::kPlain, 190, &s), 0);
  EXPECT_EQ(s.narrow, 2);
  EXPECT_EQ(s.out_width, 190);
  EXPECT_EQ(s.def_width, 95);
  // Ex: every space one dot wider, the module from what is left.
  ASSERT_EQ(Size(jan, Variant::kEx, 300, &s), 0);
  EXPECT_EQ(s.narrow, (300 - 29) / 95);
  EXPECT_EQ(s.widths[1], s.narrow + 1);  // the guard's space
  EXPECT_EQ(s.widths[0], s.narrow);
  EXPECT_EQ(s.out_width, 29 + 95 * s.narrow);
}

TEST(Sizing, WideElementsStayAboveTwiceNarrow) {
  Pattern p = Enc(1, "ABC");
  for (Variant v : {Variant::kPlain, Variant::kEx}) {
    for (int width = 60; width < 3000; width += 7) {
      Sizing s;
      if (Size(p, v, width, &s) != 0) continue;
      EXPECT_GT(s.wide, 2 * s.narrow) << width;
      EXPECT_LE(s.wide, 3 * s.narrow) << width;
      EXPECT_LE(s.out_width, width) << width;
      long sum = 0;
      for (int w : s.widths) sum += w;
      EXPECT_EQ(sum, s.out_width);
    }
  }
}

TEST(Sizing, Code39GapsPerVariant) {
  Pattern p = Enc(1, "AB");
  const size_t gap = 9;  // the element after the first character
  ASSERT_EQ(p.codes[gap], kGap);
  Sizing s;
  ASSERT_EQ(Size(p, Variant::kPlain, 600, &s), 0);
  EXPECT_EQ(s.widths[gap], s.wide);
  ASSERT_EQ(Size(p, Variant::kEx, 600, &s), 0);
  EXPECT_EQ(s.widths[gap], s.narrow + 1);
  EXPECT_EQ(s.widths[0], p.codes[0] == kWideBar ? s.wide + 1 : s.narrow);
}

TEST(Sizing, ElementWidthTableOfEx2) {
  Pattern p = Enc(6, "12");
  int32_t table[10] = {3, 6, 9, 12, 4, 7, 10, 13};
  Sizing s;
  ASSERT_EQ(SizeElements(p, Variant::kEx2, 1, 1, false, table, &s), 0);
  long sum = 0;
  for (size_t i = 0; i < p.codes.size(); ++i) {
    EXPECT_EQ(s.widths[i], table[p.codes[i]]);
    sum += s.widths[i];
  }
  EXPECT_EQ(s.out_width, sum);
  EXPECT_EQ(s.narrow, 2);
  table[2] = -1;  // a negative width cannot be drawn
  EXPECT_EQ(SizeElements(p, Variant::kEx2, 1, 1, false, table, &s), 1);
}

TEST(Sizing, WidthsAbove127DotsAreKept) {
  // A signed byte per element would wrap these; the widths must stay exact.
  Pattern p = Enc(3, "490123456789");
  Sizing s;
  ASSERT_EQ(Size(p, Variant::kPlain, 95 * 130, &s), 0);
  EXPECT_EQ(s.narrow, 130);
  for (size_t i = 0; i < p.codes.size(); ++i) EXPECT_EQ(s.widths[i], 130 * ((p.codes[i] & 3) + 1));
}

TEST(Sizing, PostalElementFromResolutionAndPoints) {
  Pattern p = Enc(9, "1-2A");
  struct Case {
    int dpi, tenth_points, element;
  } cases[] = {
      {400, 100, 9},   // 9.45 truncated
      {400, 50, 7},    // held at 8 points: 7.56
      {400, 200, 10},  // held at 11.5 points: 10.87
      {600, 100, 14},
  };
  for (const Case& c : cases) {
    Sizing s;
    ASSERT_EQ(Size(p, Variant::kPlain, c.dpi, &s, c.tenth_points), 0);
    EXPECT_EQ(s.postal_element, c.element) << c.dpi << " " << c.tenth_points;
    EXPECT_EQ(s.out_width, 133 * c.element);
  }
  Sizing s;
  EXPECT_EQ(Size(p, Variant::kPlain, 20, &s, 100), 3);  // 0.47 dots
  EXPECT_EQ(s.out_width, static_cast<int>(133 * (100 * 20 * 3402.0 / 14400000)));
}

}  // namespace
}  // namespace barlib
