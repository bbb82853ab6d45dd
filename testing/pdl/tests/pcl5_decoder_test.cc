// The PCL5 test decoder held against Ghostscript: what its ljet4pjl device writes from three
// test pages (rules, boxes, curves, grey fills, text, a picture) at 300 and 600 dpi decodes with
// no byte left over and matches Ghostscript's own pbmraw rendering of the PDFs. Then streams
// written by hand from the commands' definitions decode to the dots they name: raster rows in
// every compression, and the HP-GL/2 lines, rectangles, wedges, arcs and polygons.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct PclGsStream {
  const char* pdf;
  int dpi;
  int pages;
};

class GsPcl5 : public paxtest::HomeTest, public ::testing::WithParamInterface<PclGsStream> {};

TEST_P(GsPcl5, DecodesWholeToGhostscriptsOwnPages) {
  PAXTEST_REQUIRE_TOOL("gs");
  const PclGsStream& s = GetParam();
  const std::string dir = std::string(PDL_FIXTURES) + "/gs/";
  const std::string res = std::to_string(s.dpi);
  ASSERT_EQ(paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                              "-r" + res, "-sOutputFile=" + home.Path("ref-%d.pbm"),
                              dir + s.pdf + ".pdf"})
                .exit_code,
            0);
  const std::string bytes = paxtest::ReadAll(dir + s.pdf + ".ljet4pjl-" + res);
  ASSERT_GT(bytes.size(), 10000u);
  pdl::Decoded d = pdl::DecodePcl5(bytes);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(static_cast<int>(d.pages.size()), s.pages);
  // The device moves its page 36 decipoints down (its top registration offset, ESC &l36Z);
  // its pbmraw page has no such offset.
  const int down = 36 * s.dpi / 720;
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-" + std::to_string(n + 1) + ".pbm")),
                             &ref));
    const pdl::Page& ours = d.pages[n];
    ASSERT_GT(ref.Count(), 50000);
    EXPECT_LE(pdl::UnmatchedDots(ours, ref, 1, 0, -down), ref.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, ours, 1, 0, down), ref.Count() / 200);
    const long differ =
        pdl::UnmatchedDots(ours, ref, 0, 0, -down) + pdl::UnmatchedDots(ref, ours, 0, 0, down);
    EXPECT_LE(differ, static_cast<long>(ref.width()) * ref.height() / 200);
  }
}

INSTANTIATE_TEST_SUITE_P(Ljet4pjl, GsPcl5,
                         ::testing::Values(PclGsStream{"pages", 300, 2}, PclGsStream{"pages", 600, 2},
                                           PclGsStream{"greys", 300, 1}, PclGsStream{"greys", 600, 1}),
                         [](const auto& info) {
                           return std::string(info.param.pdf) + std::to_string(info.param.dpi);
                         });

// A job around page bytes: PJL into PCL, a reset, 300-dot units, the page, the form feed.
std::string PclJob(const std::string& page) {
  return "\x1b%-12345X@PJL SET RESOLUTION=300\r\n@PJL ENTER LANGUAGE = PCL\r\n\x1b"
         "E\x1b&u300D" +
         page + "\x0c\x1b" "E\x1b%-12345X";
}
// HP-GL/2 on a frame at the logical page's corner, user units = dots, y downward.
std::string HpglOn(const std::string& body) {
  return "\x1b*p0x0Y\x1b*c0T\x1b*c5952x8416Y\x1b%0BIN;SC0,3.3867,0,-3.3867,2;IR0,100,0,100;" +
         body + "\x1b%0A";
}
// The logical page starts a quarter inch in from the paper's left edge.
constexpr int kPclLeft = 75;

long PclInkIn(const pdl::Page& p, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Get(x, y);
  return n;
}

struct Pcl5Case {
  const char* name;
  std::string page;
  // The area (logical page dots, right and bottom exclusive) that must be black, and the
  // whole page's black dots.
  int x0, y0, x1, y1;
  long ink;
  long slack = 0;  // curves: their polygon's dots may differ by this many
};

class Pcl5Commands : public ::testing::TestWithParam<Pcl5Case> {};

TEST_P(Pcl5Commands, DrawTheDotsTheyName) {
  const Pcl5Case& c = GetParam();
  pdl::Decoded d = pdl::DecodePcl5(PclJob(c.page));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_EQ(p.width(), 2480);
  EXPECT_EQ(p.height(), 3508);
  EXPECT_EQ(PclInkIn(p, kPclLeft + c.x0, c.y0, kPclLeft + c.x1, c.y1),
            static_cast<long>(c.x1 - c.x0) * (c.y1 - c.y0));
  EXPECT_NEAR(p.Count(), c.ink, c.slack);
}

const std::string kPclRow(2, '\xff');  // 16 black dots

INSTANTIATE_TEST_SUITE_P(
    Raster, Pcl5Commands,
    ::testing::Values(
        // Uncompressed rows at the cursor, at 300 dpi.
        Pcl5Case{"plain", "\x1b*t300R\x1b*p100x200Y\x1b*r1A\x1b*b0M\x1b*b2W" + kPclRow +
                          "\x1b*b2W" + kPclRow + "\x1b*rB",
             100, 200, 116, 202, 32},
        // Packbits: a run of 3 bytes 0xff, a literal 0x0f (4 dots).
        Pcl5Case{"packbits", "\x1b*t300R\x1b*p100x200Y\x1b*r1A\x1b*b2M\x1b*b4W" +
                                 std::string("\xfe\xff\x00\x0f", 4) + "\x1b*rB",
             100, 200, 124, 201, 28},
        // Delta rows: the first row replaces 2 bytes at 0; the second repeats it (no bytes);
        // the Y offset skips 3 rows and clears the seed, so the third sets 1 byte alone.
        Pcl5Case{"delta rows", "\x1b*t300R\x1b*p100x200Y\x1b*r1A\x1b*b3M\x1b*b3W\x20\xff\xff"
                               "\x1b*b0W\x1b*b3Y\x1b*b2W" +
                                   std::string("\x02\x80", 2) + "\x1b*rB",
             100, 200, 116, 202, 33},
        // 600-dpi rows: two raster dots a page dot each way (a 16-dot row inks 8).
        Pcl5Case{"600 dpi", "\x1b*t600R\x1b*p100x200Y\x1b*r1A\x1b*b0M\x1b*b2W" + kPclRow +
                                "\x1b*b2W" + kPclRow + "\x1b*rC",
             100, 200, 108, 201, 8},
        // 150-dpi rows are two dots each way; *r0A starts at the left edge.
        Pcl5Case{"150 dpi", "\x1b*t150R\x1b*p100x200Y\x1b*r0A\x1b*b0M\x1b*b1W\xff\x1b*rB", 0, 200, 16,
             202, 32}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

INSTANTIATE_TEST_SUITE_P(
    Hpgl2, Pcl5Commands,
    ::testing::Values(
        // 0.25 mm is 2.95 dots: a 3-dot band around y = 300, butt ends.
        Pcl5Case{"line", HpglOn("SP1;LA;LT;PW0.25;PU300,300;PD600,300;PU;"), 300, 299, 600, 302, 900},
        Pcl5Case{"relative rectangle", HpglOn("SP1;PA100,200;FT1;RR300,150;"), 100, 200, 400, 350,
             45000},
        // An edged rectangle of 0.10 mm (1.18 dots): one dot on each side, corners joined.
        Pcl5Case{"edge", HpglOn("SP1;PA100,200;LA;LT;PW0.10;EA400,350;"), 100, 200, 400, 201, 900, 2},
        // A polygon: a right triangle of legs 100, filled.
        Pcl5Case{"polygon", HpglOn("PU100,200;PM0;PD200,200;PD100,300;PD100,200;PU;PM2;FP;"), 100, 200,
             150, 250, 5000, 60},
        // A quarter wedge of radius 100 about (200, 200), upward and to the left: a quarter
        // of the circle less its right edge, whose dot centres lie on the boundary.
        Pcl5Case{"wedge", HpglOn("PU200,200;WG100,180,90;"), 130, 130, 200, 200, 7760, 40}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// Shading fills by its level; a dash pattern leaves gaps; an arc from the pen keeps its radius.
TEST(Pcl5Hpgl2, ShadingDashesAndArcs) {
  for (int level : {20, 50, 70}) {
    pdl::Decoded d = pdl::DecodePcl5(PclJob(
        HpglOn("SP1;PA0,0;FT10," + std::to_string(level) + ";RR400,400;")));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_NEAR(d.pages[0].Count(), 160000 * level / 100, 160000 / 50) << level;
  }
  // Type 2 at 4 mm: half of every 47 dots drawn.
  pdl::Decoded dash = pdl::DecodePcl5(PclJob(HpglOn("LA;LT2,4,1;PW0.10;PU0,100;PD944,100;PU;")));
  ASSERT_TRUE(dash.ok()) << dash.error;
  EXPECT_NEAR(dash.pages[0].Count(), 944 / 2, 30);
  EXPECT_TRUE(dash.pages[0].Get(kPclLeft + 5, 100));
  EXPECT_FALSE(dash.pages[0].Get(kPclLeft + 35, 100));
  // A half circle of radius 100 from (100, 300) about (200, 300): its top is at y = 200.
  pdl::Decoded arc = pdl::DecodePcl5(PclJob(HpglOn("LA;LT;PW0.10;PU100,300;PD;AA200,300,180;PU;")));
  ASSERT_TRUE(arc.ok()) << arc.error;
  EXPECT_GT(PclInkIn(arc.pages[0], kPclLeft + 195, 198, kPclLeft + 206, 203), 3);
  EXPECT_EQ(PclInkIn(arc.pages[0], kPclLeft + 150, 230, kPclLeft + 250, 300), 0);
}

// What the decoder does not know stops it at the byte, so no byte goes unread.
// Text: the characters after the font commands become cells at the cursor, their baseline
// 0.8 of the cell below its top; Shift-JIS pairs are one cell in parsing mode 31; a font chosen by
// height is an em high, one chosen by pitch 1 / pitch inch wide. Each character moves the cursor
// on by its width.
TEST(Pcl5Text, CharactersAreCells) {
  const std::string page =
      "\x1b*p300x380Y\x1b&t31P\x1b(19K\x1b(s28752t24.00v0P\x1b(s0b0SA\x82\xa0"
      "\x1b*p300x500Y\x1b&t1P\x1b(19U\x1b(s4099t6.00h0P\x1b(s0b0SBC";
  pdl::Decoded d = pdl::DecodePcl5(PclJob(page));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::vector<pdl::Cell>& c = d.pages[0].cells;
  ASSERT_EQ(c.size(), 4u);
  struct Want {
    int x, y, w, h;
    std::string code;
    int charset;
  } want[] = {
      {kPclLeft + 300, 300, 50, 100, "A", 19 * 32 + 11},
      {kPclLeft + 350, 300, 100, 100, "\x82\xa0", 19 * 32 + 11},
      {kPclLeft + 300, 420, 50, 100, "B", 19 * 32 + 21},
      {kPclLeft + 350, 420, 50, 100, "C", 19 * 32 + 21},
  };
  for (size_t i = 0; i < c.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c[i].x, want[i].x);
    EXPECT_EQ(c[i].y, want[i].y);
    EXPECT_EQ(c[i].width, want[i].w);
    EXPECT_EQ(c[i].height, want[i].h);
    EXPECT_EQ(c[i].code, want[i].code);
    EXPECT_EQ(c[i].charset, want[i].charset);
  }
  EXPECT_EQ(d.pages[0].Count(), 0);  // cells, no ink
}

TEST(Pcl5Errors, StopAtTheFirstUnknownByte) {
  struct Row {
    const char* name;
    std::string stream;
    size_t offset;
  } rows[] = {
      {"unknown command", PclJob("\x1b*z5Q"), PclJob("").find('\x0c')},
      {"stray control byte", PclJob("\x01"), PclJob("").find('\x0c')},
      {"lead byte at the end", "\x1b&t31P\x82", 6},
      {"symbol set without its number", "\x1b(K", 0},
      {"raster past the end", "\x1b*b10W\xff", 0},
      {"HP-GL/2 not left", "\x1b%0BIN;PU0,0;", 13},
      {"unknown mnemonic", "\x1b%0BIN;ZZ1;\x1b%0A", 7},
      {"page not ejected", "\x1b*b1W\xff", 6},
  };
  for (const Row& r : rows) {
    pdl::Decoded d = pdl::DecodePcl5(r.stream);
    EXPECT_FALSE(d.ok()) << r.name;
    EXPECT_EQ(d.offset, r.offset) << r.name << ": " << d.error;
  }
}

}  // namespace
