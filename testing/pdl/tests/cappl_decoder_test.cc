// The CAPPL decoder on streams written by hand from the language's command tables (no
// Ghostscript device writes CAPPL): what each vector command, raster, position and text cell
// puts on the page, the form replayed on the page, and the bytes it refuses.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
std::string W16(int v) { return B({(v >> 8) & 0xFF, v & 0xFF}); }
const std::string kIn = "\x1biw0";
const std::string kOut = "\x1b[1" + B({0, 6}) + "=30000" +
                         "\x1b"
                         "c1" +
                         "\x1biw=";
std::string Param(const std::string& body) {
  return "\x1b[1" + W16(static_cast<int>(body.size())) + body;
}
std::string Vector(const std::string& body) { return "\x1b@#i1\n" + body + "%"; }
std::string Pos(int x, int y) {
  return "\x1b\x5c"
         "9" +
         W16(x | 0x8000) + W16(y);
}
std::string Line(int x1, int y1, int x2, int y2) {
  return "1" + B({2}) + W16(x1) + W16(y1) + W16(x2) + W16(y2) + B({0});
}
std::string Rect(int x1, int y1, int x2, int y2, int mode) {
  return "c" + W16(x1) + W16(y1) + W16(x2) + W16(y2) + B({mode});
}
// A4 portrait.
const std::string kSetup =
    "\x1b"
    "c1" +
    Param("=30400") + "\x1b@2" + Param("@13");

long Black(const pdl::Page& p, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Get(x, y);
  return n;
}

TEST(CapplDecoder, VectorsRastersAndCells) {
  const std::string stream =
      kIn + kSetup +
      Vector(std::string("U\0V\0G\0", 6) + "F" + B({3}) + Line(100, 100, 300, 100) + "I" + B({1}) +
             Rect(400, 400, 499, 449, 3) + Rect(600, 600, 700, 700, 6) + "6" + W16(1000) +
             W16(1000) + W16(50) + W16(0) + W16(90) + B({0}) +
             // A polygon: a triangle, filled.
             "2" + B({0, 1}) + W16(3) + W16(1200) + W16(100) + W16(1300) + W16(100) + W16(1200) +
             W16(200) + B({3}) +
             // A seed inside a one-dot outline fills the box with pattern 21.
             "h" + B({0x15}) + std::string(128, '\xFF') + "I" + B({0x15}) + "F" + B({1}) +
             Rect(2000, 2000, 2100, 2100, 6) + "3" + W16(2050) + W16(2050)) +
      Pos(50, 3000) + "\x1bw" + W16(1) + W16(2) + B({0xF0, 0x0F}) + "\x1bu3" + W16(40) + W16(60) +
      "\x1bu1" + W16(44) + Pos(500, 3500) + B({0x30, 0x21, 0x30, 0x22}) +
      Param(std::string("F5") + B({1})) + B({0, 0x41}) + "\x0c" + kOut;
  pdl::Decoded d = pdl::DecodeCappl(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_EQ(p.width(), 3307);
  EXPECT_EQ(p.height(), 4677);
  // A line 3 dots wide from x 100 to 300.
  EXPECT_EQ(Black(p, 90, 95, 310, 105), 201 * 3 + 2 * 3);
  // The filled rectangle: the dots whose centres lie inside, 99 x 49.
  EXPECT_EQ(Black(p, 390, 390, 510, 460), 99 * 49);
  // The outlined one: its inside stays white.
  EXPECT_EQ(Black(p, 610, 610, 690, 690), 0);
  EXPECT_TRUE(p.Get(650, 600) && p.Get(700, 650));
  // The arc from 0 to 90 degrees: right of the centre and above it, nothing below.
  EXPECT_TRUE(p.Get(1050, 1000) && p.Get(1000, 950));
  EXPECT_EQ(Black(p, 900, 1010, 1100, 1100), 0);
  EXPECT_TRUE(p.Get(1210, 110));
  EXPECT_FALSE(p.Get(1290, 190));
  // The seed fill stays inside its outline.
  EXPECT_EQ(Black(p, 2001, 2001, 2100, 2100), 99 * 99);  // outline dots at 2000 and 2100
  EXPECT_EQ(Black(p, 2102, 1990, 2200, 2200), 0);
  // The raster: two rows of 8 dots.
  EXPECT_EQ(Black(p, 50, 3000, 58, 3001), 4);
  EXPECT_TRUE(p.Get(54, 3001) && !p.Get(50, 3001));
  // Two kanji cells above the baseline and a half-width one.
  ASSERT_EQ(p.cells.size(), 3u);
  EXPECT_EQ(p.cells[0].x, 500);
  EXPECT_EQ(p.cells[0].y, 3440);
  EXPECT_EQ(p.cells[0].width, 40);
  EXPECT_EQ(p.cells[1].x, 544);
  EXPECT_EQ(p.cells[1].code, B({0x30, 0x22}));
  EXPECT_EQ(p.cells[2].x, 588);
  EXPECT_EQ(p.cells[2].width, 20);
  EXPECT_EQ(p.cells[2].charset, 1);
}

TEST(CapplDecoder, FormReplayedAndPapers) {
  const std::string form =
      "\x1bv01" + Vector(std::string("U\0", 2) + Line(10, 10, 10, 500)) + "\x1bv1";
  const std::string landscape_b5 =
      "\x1b"
      "c1" +
      Param("@14") + "\x1b@3";
  const std::string stream =
      kIn + landscape_b5 + form + "\x1bv21" + B({1, 1}) + "\x0c" + "\x1bv20" + "\x0c" + kOut;
  pdl::Decoded d = pdl::DecodeCappl(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(d.pages[0].width(), 4055);  // B5 turned
  EXPECT_TRUE(d.pages[0].Get(10, 400));
  EXPECT_EQ(d.pages[1].Count(), 0);  // the form only where it is called
  // "=1" gives the free size in millimetres (landscape: the length first).
  pdl::Decoded free = pdl::DecodeCappl(kIn + "\x1b@3" + Param("@1?") +
                                       Param(std::string("=1") + '\0' + "279,210.") + "\x0c");
  ASSERT_TRUE(free.ok()) << free.error;
  EXPECT_EQ(free.pages[0].width(), 4393);
  EXPECT_EQ(free.pages[0].height(), 3307);
}

// The job's end spooled as a document of its own: only the switch back, read as a printer
// left in CAPPL by the documents before reads it; a document that starts with anything else
// outside CAPPL is still refused.
TEST(CapplDecoder, JobEndDocumentAlone) {
  pdl::Decoded d = pdl::DecodeCappl(kOut);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  EXPECT_TRUE(d.pages.empty());
  d = pdl::DecodeCappl(kOut + kIn + Vector(Line(1, 1, 20, 1)) + "\x0c");
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  EXPECT_EQ(d.pages.size(), 1u);
  d = pdl::DecodeCappl("\x1b" "c1" + kOut);
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(d.offset, 0u);
}

TEST(CapplDecoder, BytesItRefuses) {
  struct Row {
    const char* name;
    std::string stream;
    size_t offset;
  } rows[] = {
      {"OutsideCappl", "A", 0},
      {"AfterTheSwitchBack",
       kIn + kOut +
           "\x1b"
           "c1",
       4 + 18},
      {"UnknownEscape", kIn + "\x1bZ", 4},
      {"UnknownParameter", kIn + Param("Q9x"), 4},
      {"ParameterCut", kIn + "\x1b[1" + W16(9) + "=3", 4},
      {"D8WithoutItsZero", kIn + Param(std::string("D8") + B({2})), 4},
      {"UnknownVector", kIn + "\x1b@#i1\nZ%", 10},
      {"VectorNotEnded", kIn + "\x1b@#i1\n" + Line(1, 1, 2, 2), 21},
      {"BadDrawMode", kIn + Vector(Rect(1, 1, 2, 2, 9)), 10},
      {"PositionWithoutHighBit",
       kIn +
           "\x1b\x5c"
           "9" +
           W16(5) + W16(5),
       4},
      {"RasterCut", kIn + "\x1bw" + W16(2) + W16(2) + "ab", 10},
      {"ControlByteAsText", kIn + "\x0a\x41", 4},
      {"PageNotEnded", kIn + Vector(Line(1, 1, 2, 2)), 22},
      // A line 255 dots wide across 65535 dots: more ink than pages hold.
      {"TooMuchInk", kIn + Vector("F" + B({255}) + Line(0, 0, 65535, 0)), 4 + 6 + 2},
  };
  for (const Row& r : rows) {
    pdl::Decoded d = pdl::DecodeCappl(r.stream);
    EXPECT_FALSE(d.ok()) << r.name;
    EXPECT_EQ(d.offset, r.offset) << r.name << ": " << d.error;
  }
}

}  // namespace
