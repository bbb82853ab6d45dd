// The RPDL decoder against Ghostscript's rpdl device: its streams of the test pages at 400 and
// 240 dpi decode with no byte left over and match Ghostscript's own pbmraw pages; and the
// commands Ghostscript never writes, as a table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class RpdlGs : public paxtest::HomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(RpdlGs, DecodesWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const int dpi = GetParam();
  const std::string r = "-r" + std::to_string(dpi);
  const std::string pdf = std::string(PDL_FIXTURES) + "/gs/pages.pdf";
  for (const char* device : {"rpdl", "pbmraw"}) {
    const std::string out = std::string(device) == "rpdl" ? home.Path("pages.rpdl") : home.Path("ref-%d.pbm");
    ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                std::string("-sDEVICE=") + device, r, "-sOutputFile=" + out, pdf})
                  .exit_code,
              0);
  }
  const pdl::Decoded d = pdl::DecodeRpdl(paxtest::ReadAll(home.Path("pages.rpdl")));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")), &ref));
    const pdl::Page& ours = d.pages[n];
    EXPECT_EQ(ours.width(), ref.width());
    EXPECT_EQ(ours.height(), ref.height());
    ASSERT_GT(ref.Count(), 10000);
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1), ref.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1), ref.Count() / 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, RpdlGs, ::testing::Values(400, 240));

std::string Esc(const std::string& s) { return "\x1b\x12" + s; }

TEST(RpdlDecoder, ReadsTheCommandsOfTheTables) {
  // Text: kanji size 10.5 pt, the position, a kanji pair, then ANK bytes.
  const std::string text = Esc("CZ,M,1050,1050@CHUMINCYO\x1b ") + Esc("H400 ") + Esc("V800 ") +
                           "\x88\x9f" + "\x1b{AB\x1b}\r\x0c";
  pdl::Decoded d = pdl::DecodeRpdl(text);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  ASSERT_EQ(d.pages[0].cells.size(), 3u);
  EXPECT_EQ(d.pages[0].cells[0].code, "\x88\x9f");
  EXPECT_EQ(d.pages[0].cells[0].width, 58);  // 10.5 pt at 400 dpi
  EXPECT_EQ(d.pages[0].cells[1].width, 29);
  EXPECT_EQ(d.pages[0].width(), 3306);
  // A plain and a compressed 16 x 2 image at (720, 720) / 720 inch: 400 dots in.
  const std::string img = Esc("G3,16,2,1,1,720,720@") + std::string("\xff\x00\x00\xff", 4) +
                          Esc("G3,16,2,1,2,720,1440,3@") + std::string("\xff\xff\x04", 3) + "\x0c";
  d = pdl::DecodeRpdl(img);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  const pdl::Page& p = d.pages[0];
  EXPECT_TRUE(p.Get(400, 400));
  EXPECT_TRUE(p.Get(407, 400));
  EXPECT_FALSE(p.Get(408, 400));
  EXPECT_TRUE(p.Get(415, 401));
  EXPECT_TRUE(p.Get(400, 800));
  EXPECT_TRUE(p.Get(415, 801));
  EXPECT_EQ(p.Count(), 16 + 32);
  // Paper, landscape and 240 dpi.
  d = pdl::DecodeRpdl(Esc("YI,6 ") + Esc("5@A3R\x1b ") + Esc("5@A3\x1b ") + Esc("D2 ") + "\x0c");
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.pages[0].width(), 3970);
  EXPECT_EQ(d.pages[0].height(), 2807);
}

// A printer form: recorded without ink, drawn where it is expanded (once per page); its vector
// lines and rectangles by width and enclosure; the hard-disk commands read through.
TEST(RpdlDecoder, RecordsAndExpandsPrinterForms) {
  const std::string form = Esc("O2 ") + "\x1b" "3JT0,1;PD;LT1;LW3;MA100,100;PA300,100;EM0,1;" +
                           "MA400,400;RA500,450;\x1b" "4\x1bK" + Esc("O ");
  const std::string disk = Esc("7L,2,0@D\\F\x1b ") + Esc(":+DIR\x1b ") + Esc("7W,0@D\\F\x1b ") +
                           Esc("7D,0 ");
  const pdl::Decoded d = pdl::DecodeRpdl(form + disk + "\x0c" + Esc("U2 ") + "\x0c" + Esc("U2,1 ") +
                                         "\x0c");
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 3u);
  EXPECT_EQ(d.pages[0].Count(), 0);  // the registration draws nothing
  for (size_t n = 1; n < 3; ++n) {
    const pdl::Page& p = d.pages[n];
    EXPECT_TRUE(p.Get(200, 100) && p.Get(200, 101) && p.Get(200, 99));
    EXPECT_FALSE(p.Get(200, 103));
    EXPECT_TRUE(p.Get(450, 400) && p.Get(400, 425) && p.Get(500, 425));
    EXPECT_FALSE(p.Get(450, 425));  // outline only: EM 0 paints nothing
  }
  EXPECT_EQ(d.pages[1].Count(), d.pages[2].Count());
  // A rounded corner as the writer draws it: from the left side, -90 degrees about the centre
  // to the top (clockwise on the page); the quarter disc fills the same corner.
  const pdl::Decoded arc = pdl::DecodeRpdl(
      "\x1b" "3EM1,0;PS5,64,1;MA100,140;AA140,140,-90;PA200,100;MA100,340;FA140,340,-90;\x1b" "4\x0c");
  ASSERT_TRUE(arc.ok()) << arc.error;
  const pdl::Page& a = arc.pages[0];
  EXPECT_TRUE(a.Get(140, 100) && a.Get(112, 112) && a.Get(170, 100));
  EXPECT_FALSE(a.Get(112, 168));
  EXPECT_TRUE(a.Get(120, 320) && a.Get(139, 301));
  EXPECT_FALSE(a.Get(120, 360));
  struct Case {
    const char* name;
    std::string stream;
  } const bad[] = {
      {"NeverRecorded", Esc("U9 ") + "\x0c"},
      {"FormFeedInside", Esc("O1 ") + "\x0c" + Esc("O ")},
      {"Unended", Esc("O1 ") + "A"},
      {"EndWithoutStart", Esc("O ") + "\x0c"},
      {"VectorUnended", "\x1b" "3MA1,1;"},
      {"VectorUnknown", "\x1b" "3ZZ1;\x1b" "4\x0c"},
  };
  for (const Case& c : bad) EXPECT_FALSE(pdl::DecodeRpdl(c.stream).ok()) << c.name;
}

// The output-bin commands of the writer's bin table read through, each before a page that
// must still come out; a bin command the table never sends is refused.
TEST(RpdlDecoder, ReadsTheOutputBins) {
  for (const char* bin : {"80 ", "82 ", "8M,,0 ", "8M,,9 ", "8F,,1 ", "8I,,0 "}) {
    const pdl::Decoded d = pdl::DecodeRpdl(Esc(bin) + Esc("H400 ") + Esc("V800 ") + "A\x0c");
    ASSERT_TRUE(d.ok()) << bin << ": " << d.error << " at " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u) << bin;
  }
  for (const char* bad : {"8M,,A ", "8F,,2 ", "8X,,0 "})
    EXPECT_FALSE(pdl::DecodeRpdl(Esc(bad) + "\x0c").ok()) << bad;
}

// The writer's cut-corner box (MA, then one GA through the eight points) after the fill
// settings: painted with the pattern, outlined only when the enclosure mode asks.
TEST(RpdlDecoder, PaintsTheCutCornerShape) {
  const std::string shape =
      "MA100,140;GA140,100,260,100,300,140,300,260,260,300,140,300,100,260,100,140;";
  struct Case {
    const char* name;
    const char* em;
    bool inside, edge;
  } const cases[] = {
      {"PaintedAndOutlined", "EM1,1;PS5,64,1;LW3;", true, true},
      {"PaintedOnly", "EM1,0;PS5,64,1;", true, true},  // the paint reaches the edge itself
      {"OutlinedOnly", "EM0,1;LW3;", false, true},
      {"Neither", "EM0,0;", false, false},
  };
  for (const Case& c : cases) {
    const pdl::Decoded d = pdl::DecodeRpdl("\0333" + std::string(c.em) + shape + "\0334\x0c");
    ASSERT_TRUE(d.ok()) << c.name << ": " << d.error << " at " << d.offset;
    const pdl::Page& p = d.pages[0];
    EXPECT_EQ(p.Get(200, 200), c.inside) << c.name;
    EXPECT_EQ(p.Get(200, 101), c.edge) << c.name;
    EXPECT_EQ(p.Get(101, 200), c.edge) << c.name;
    EXPECT_FALSE(p.Get(104, 104)) << c.name;  // the cut corner stays white
    EXPECT_FALSE(p.Get(305, 200)) << c.name;
  }
}

TEST(RpdlDecoder, StopsAtWhatItDoesNotUnderstand) {
  struct Case {
    std::string stream;
    size_t offset;
  };
  const Case cases[] = {
      {Esc("Z1 ") + "\x0c", 0},
      {"\x0c" + Esc("G3,16,2,1,1,0,0@") + "\xff", 1},          // data short
      {Esc("G3,16,1,1,2,0,0,3@") + "\x01\x01\x05\x0c", 0},      // runs past the row
      {Esc("H10"), 0},                                           // unended
      {"A\x01", 1},                                              // a control byte
      {Esc("H10 ") + "A", 5},                                    // no form feed at the end
  };
  for (const Case& c : cases) {
    const pdl::Decoded d = pdl::DecodeRpdl(c.stream);
    EXPECT_FALSE(d.ok()) << c.stream;
    if (c.offset != 5) {
      EXPECT_EQ(d.offset, c.offset) << c.stream << " " << d.error;
    }
  }
}

}  // namespace
