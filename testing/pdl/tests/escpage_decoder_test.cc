// The decoder on the commands Ghostscript never writes (this system's vectors, text and
// overlay macro): each row a small stream and what the page must hold, or the error it must
// stop with.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"

namespace {

std::string G(const std::string& text) { return "\x1d" + text; }

struct Row {
  const char* name;
  std::string stream;
  long dots;          // black dots on page 1 (-1: not checked)
  int x, y;           // a dot that must be black (-1: none)
  const char* error;  // "" when the stream must decode
};

const Row kRows[] = {
    // A 10 x 5 fill: dmG 1, solid black.
    {"FilledRect", G("1dmG") + G("0;0;100spE") + G("100;200;110;205;0rG") + "\x0c", 50, 100, 200,
     ""},
    // Outline only, width 1: the border of an 11 x 6 box.
    {"OutlinedRect", G("0dmG") + G("1;1;3lwG") + G("100;200;110;205;0rG") + "\x0c", 30, 110, 205,
     ""},
    // A 3-dot-wide horizontal line of 11 points: a square brush, so 13 x 3 dots.
    {"ThickLine", G("3;0;3lwG") + G("10;10;20;10lG") + "\x0c", 39, 15, 11, ""},
    // 16 x 2 plain image at X 40, Y 50: first row all black, second row empty.
    {"PlainImage",
     G("0;300;300drE") + G("40X") + G("50Y") + G("4;16;2;0bi{I") +
         std::string("\xff\xff\x00\x00", 4) + "\x0c",
     16, 55, 50, ""},
    // The run-length form: 0xFF twice and 2 more, then 0x00 twice and 2 more (4 + 4 bytes).
    {"RunLengthImage",
     G("3bcI") + G("0X") + G("0Y") + G("6;32;2;0bi{I") +
         std::string("\xff\xff\x02\x00\x00\x02", 6) + "\x0c",
     32, 31, 0, ""},
    // A double-byte character of 20 x 30 with its baseline at 100: a cell one dot short.
    {"Character",
     G("1;2ssF") + G("20wmF") + G("30hmF") + G("0roF") + G("50X") + G("100Y") + "\x30\x21\x0c",
     19 * 29, 50, 70, ""},
    // The overlay macro is drawn where it is switched on, not where it is recorded.
    {"OverlayMacro",
     G("0bmM") + G("1dmG") + G("0;10;4;14;0rG") + G("emM") + "\x0c" + G("1;0;0amM") + "\x0c", -1,
     -1, -1, ""},
    // Ghostscript's colour-device paths: a 20 x 20 fill inside a 10 x 10 clip keeps 5 x 5.
    {"ClippedFill",
     G("1bgpG") + G("0;0;0;10;10;0;0rrpG") + G("clpG") + G("enpG") + G("1;2capG") + G("0bgpG") +
         G("0;5;5;25;25;0;0rrpG") + G("enpG") + G("0;1drpG") + "\x0c",
     25, 9, 9, ""},
    // A glyph's 1s at X, Y (its top left): 8 x 2, first row full.
    {"Glyph",
     G("2;7;8;2;0db{F") + std::string("\xff\x00", 2) + G("30X") + G("40Y") + G("7dbF") + "\x0c", 8,
     37, 40, ""},
    // An RGB raster of one red dot stretched to 3 x 2.
    {"RgbRaster",
     G("10X") + G("10Y") + G("2;102;0;0;1;1;3;2;0scrI") + G("3;1cu{I") +
         std::string("\xff\x00\x00", 3) + G("ecrI") + "\x0c",
     6, 12, 11, ""},
    {"GlyphShort", G("3;7;8;2;0db{F") + "abc", -1, -1, -1, "glyph of the wrong size"},
    {"RowsWithoutRaster", G("3;1cu{I") + "abc", -1, -1, -1, "raster rows without a raster"},
    {"RasterRowsShort", G("2;102;0;0;2;1;2;1;0scrI") + G("3;1cu{I") + "abc", -1, -1, -1,
     "raster rows of the wrong size"},
    {"EntryNotRegistered", G("2;2;9;0;0cpE"), -1, -1, -1, "cpE entry not registered"},
    {"LineWithoutPoint", G("0bgpG") + G("0;1;5;5lnpG"), -1, -1, -1, "lnpG without a current point"},
    {"UnknownCommand", G("12zzQ"), -1, -1, -1, "unknown command zzQ"},
    {"DataPastTheEnd", G("100;16;2;0bi{I") + "ab", -1, -1, -1, "bi{I data past the end"},
    {"ImageShort", G("3;16;2;0bi{I") + "abc" + "\x0c", -1, -1, -1,
     "bit image holds 3 bytes, not 4"},
    {"NoFormFeed", G("1dmG") + G("0;0;4;4;0rG"), -1, -1, -1, "page not ended by a form feed"},
    {"StrayControl", std::string("\x01\x0c"), -1, -1, -1, "control byte outside a command"},
};

class Decoder : public ::testing::TestWithParam<Row> {};

TEST_P(Decoder, Row) {
  const Row& r = GetParam();
  pdl::Decoded d = pdl::DecodeEscPage(r.stream);
  EXPECT_EQ(d.error, r.error);
  if (*r.error) return;
  ASSERT_FALSE(d.pages.empty());
  if (r.dots >= 0) {
    EXPECT_EQ(d.pages[0].Count(), r.dots);
  }
  if (r.x >= 0) {
    EXPECT_TRUE(d.pages[0].Get(r.x, r.y));
  }
}

INSTANTIATE_TEST_SUITE_P(EscPage, Decoder, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Colours of Ghostscript's colour devices: a fill in an RGB grey goes to black alone (and to the
// black page halftoned), a red
// raster dot to magenta and yellow, a blue stroke to cyan and magenta.
TEST(DecoderPages, ColourDeviceObjectsPaintTheirPlanes) {
  const std::string s = G("1;2;3;64;64;64fpE") + G("3;2;1;0;0cpE") + G("0bgpG") +
                        G("0;0;0;4;4;0;0rrpG") + G("enpG") + G("0;1drpG") + G("100X") + G("0Y") +
                        G("2;102;0;0;1;1;2;2;0scrI") + G("3;1cu{I") +
                        std::string("\xff\x00\x00", 3) + G("ecrI") + G("2;2;3;0;0;255fpE") +
                        G("2;2;2;0;0cpE") + G("3;0;3lwG") + G("0bgpG") + G("0;200;10mvpG") +
                        G("0;1;209;10lnpG") + G("enpG") + G("0;0drpG") + "\x0c";
  pdl::Decoded d = pdl::DecodeEscPage(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  ASSERT_EQ(p.planes.size(), 4u);
  // The black page takes the grey (black ink 191) as the printer's 4 x 4 screen: 12 of the
  // box's 16 dots.
  EXPECT_EQ(p.Count(), 12 + 4 + 27);
  EXPECT_EQ(p.planes[0].Count(), 27);  // cyan: the stroke, 9 long and 3 wide
  EXPECT_EQ(p.planes[1].Count(), 4 + 27);
  EXPECT_EQ(p.planes[2].Count(), 4);
  EXPECT_EQ(p.planes[3].Count(), 16);
  EXPECT_TRUE(p.planes[3].Get(3, 3));
  EXPECT_TRUE(p.planes[1].Get(101, 1));
  EXPECT_TRUE(p.planes[0].Get(205, 9));
}

TEST(DecoderPages, OverlayOnlyOnTheSwitchedPageAndCellsCarryTheirCodes) {
  std::string s = G("0bmM") + G("1dmG") + G("0;0;10;10;0rG") + G("emM") + "\x0c" + G("1;0;0amM") +
                  G("1;2ssF") + G("10wmF") + G("10hmF") + G("0X") + G("50Y") + "\x30\x21\x30\x22" +
                  "\x0c" + G("0;0;0amM");
  pdl::Decoded d = pdl::DecodeEscPage(s);
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(d.pages[0].Count(), 0);
  EXPECT_TRUE(d.pages[1].Get(5, 5));
  ASSERT_EQ(d.pages[1].cells.size(), 2u);
  EXPECT_EQ(d.pages[1].cells[1].code, "\x30\x22");
  EXPECT_EQ(d.pages[1].cells[1].x, 10);  // the pen moved on by the character width
}

}  // namespace
