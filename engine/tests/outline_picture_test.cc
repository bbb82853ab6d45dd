// Outline pictures: the head sizes, the even-odd fill of nested strokes (a ring), the stream
// items (direction reversal and runs), zero sizes, and a stroke of more dots than the point
// list holds.
#include "engine/outline_picture.h"

#include <gtest/gtest.h>

#include "engine/bmp_reader.h"
#include "picture_fixture.h"

namespace {

using pictest::Bytes;

// A ".ve" file: the head, then the stream packed into 16-bit little-endian words whose high
// byte comes first.
class Ve {
 public:
  Ve(int hs, int ws, int strokes) : hs_(hs), ws_(ws), strokes_(strokes) {}
  Ve& Word(int v) {
    s_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    s_.push_back(static_cast<uint8_t>(v & 0xFF));
    return *this;
  }
  Ve& Stroke(int steps, int dy, int dx) { return Word(steps).Word(dy).Word(dx); }
  Ve& Item(int b) {
    s_.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Ve& Run(int code, int count) { return Item(0).Item(code).Item(count); }
  Bytes Build() const {
    Bytes out;
    for (int v : {hs_, ws_, strokes_})
      out.push_back(uint8_t(v & 0xFF)), out.push_back(uint8_t(v >> 8));
    Bytes s = s_;
    if (s.size() % 2) s.push_back(0);
    for (size_t i = 0; i < s.size(); i += 2) out.push_back(s[i + 1]), out.push_back(s[i]);
    return out;
  }

 private:
  int hs_, ws_, strokes_;
  Bytes s_;
};

// A square stroke of side 10 x n units, clockwise from its start.
Ve& Square(Ve& ve, int dy, int dx, int n) {
  ve.Stroke(4 * n, dy, dx).Run(0x0A, n).Run(0xA0, n).Item(242).Run(0x0A, n).Item(241).Run(0xA0, n);
  return ve;
}

engine::MonoImage Render(const Bytes& ve, int height, int* width) {
  Bytes bmp;
  EXPECT_EQ(engine::OutlineToBmp(ve.data(), ve.size(), &bmp, width, height, 1), 0);
  engine::MonoImage im;
  EXPECT_EQ(engine::DecodeBmp(bmp.data(), bmp.size(), &im), engine::kBmpOk);
  return im;
}

TEST(OutlinePicture, WidthFollowsTheProportions) {
  Bytes ve = Ve(100, 50, 0).Build();
  Bytes bmp;
  int w = 0;
  ASSERT_EQ(engine::OutlineToBmp(ve.data(), ve.size(), &bmp, &w, 200, 1), 0);
  EXPECT_EQ(w, 112);  // 50 x 200 / 100 = 100, rounded up to 16
  EXPECT_EQ(bmp[18], 112);
  EXPECT_EQ(bmp.size(), 62u + 16 * 200);  // 16 bytes a row (112 dots padded to 32 bits)
  EXPECT_TRUE(engine::IsMonoBmp(bmp.data(), bmp.size()));
}

TEST(OutlinePicture, NestedStrokesPrintAsARing) {
  // 96 units wide, so the picture's width is already a multiple of 16 and a unit is a dot
  // both ways (the columns are spread over the rounded width).
  Ve ve(100, 96, 2);
  Square(ve, 10, 10, 8);  // 10 .. 90
  Square(ve, 20, 20, 4);  // 30 .. 70, start relative to the first stroke's start
  int w = 0;
  engine::MonoImage im = Render(ve.Build(), 100, &w);
  ASSERT_EQ(w, 96);
  EXPECT_TRUE(im.Black(20, 50));  // between the strokes
  EXPECT_TRUE(im.Black(50, 80));
  EXPECT_FALSE(im.Black(50, 50));  // inside the inner stroke: a hole
  EXPECT_FALSE(im.Black(5, 5));    // outside
  EXPECT_FALSE(im.Black(95, 50));
  EXPECT_TRUE(im.Black(10, 10));  // the outlines themselves
  EXPECT_TRUE(im.Black(30, 50));
}

TEST(OutlinePicture, ReversalsAndEmptyRunsTakeNoStep) {
  // Two steps: up ten rows (reversed) and right ten columns; the run of 0 and the reversal
  // item count no step, so the trailing item is not part of the stroke.
  Ve ve(100, 96, 1);
  ve.Stroke(2, 50, 50).Item(241).Item(0xA0).Run(0xA0, 0).Item(0x0A).Item(0x0A);
  int w = 0;
  engine::MonoImage im = Render(ve.Build(), 100, &w);
  EXPECT_TRUE(im.Black(50, 45));
  EXPECT_TRUE(im.Black(55, 40));
  EXPECT_FALSE(im.Black(50, 55));  // not downward
  EXPECT_FALSE(im.Black(65, 40));  // the step after the count is not taken
}

TEST(OutlinePicture, ZeroSizesAndShortImages) {
  for (auto [hs, ws] : {std::pair{0, 50}, std::pair{50, 0}, std::pair{-5, 50}}) {
    Bytes ve = Ve(hs, ws, 1).Build();
    Bytes bmp;
    int w = 0;
    EXPECT_EQ(engine::OutlineToBmp(ve.data(), ve.size(), &bmp, &w, 100, 1),
              engine::kOutlineNoImage);
  }
  Bytes bmp;
  int w = 0;
  const uint8_t head[4] = {10, 0, 10, 0};
  EXPECT_EQ(engine::OutlineToBmp(head, sizeof head, &bmp, &w, 100, 1), engine::kOutlineNoImage);
  EXPECT_EQ(engine::OutlineToBmp(nullptr, 0, &bmp, &w, 100, 1), engine::kOutlineNoImage);
  Bytes ve = Ve(10, 10, 1).Build();
  EXPECT_EQ(engine::OutlineToBmp(ve.data(), ve.size(), &bmp, &w, 0, 1), engine::kOutlineNoImage);
  // A stroke that runs past the end of the data stops there; later strokes are not invented.
  Ve cut(100, 96, 5);
  cut.Stroke(1000, 10, 10).Run(0x0A, 3);
  engine::MonoImage im = Render(cut.Build(), 100, &w);
  EXPECT_TRUE(im.Black(25, 10));
}

TEST(OutlinePicture, ColumnsSpreadOverTheRoundedWidth) {
  // 100 units into 100 dots, rounded to 112: a column lands at x * 112 / 100.
  Ve ve(100, 100, 1);
  Square(ve, 10, 10, 8);
  int w = 0;
  engine::MonoImage im = Render(ve.Build(), 100, &w);
  ASSERT_EQ(w, 112);
  EXPECT_TRUE(im.Black(95, 50));  // inside: the right side lies at column 100
  EXPECT_FALSE(im.Black(105, 50));
  EXPECT_TRUE(im.Black(12, 10));
}

TEST(OutlinePicture, StrokeOfMoreDotsThanThePointList) {
  // A zigzag over 64 rows of 4,096 dots: 262,144 distinct dots in one stroke.
  Ve ve(64, 4096, 1);
  int steps = 0;
  Ve body(64, 4096, 1);
  std::vector<std::function<void(Ve&)>> parts;
  for (int row = 0; row < 63; ++row) {
    parts.push_back([](Ve& v) { v.Run(0x0F, 255).Run(0x0F, 18); });  // 273 x 15 = 4,095 columns
    parts.push_back([](Ve& v) { v.Item(0x10).Item(242); });
    steps += 273 + 1;
  }
  ve.Stroke(steps, 0, 0);
  for (auto& p : parts) p(ve);
  Bytes bmp;
  int w = 0;
  ASSERT_EQ(engine::OutlineToBmp(ve.Build().data(), ve.Build().size(), &bmp, &w, 64, 1), 0);
  EXPECT_EQ(w, 4096);
}

}  // namespace
