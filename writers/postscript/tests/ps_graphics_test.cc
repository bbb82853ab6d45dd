// Lines, boxes, patterns and form procedures: the exact lines where they matter, and whole
// pages rendered by Ghostscript and probed pixel by pixel.
#include "pswriter/ps_graphics.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pswriter/ps_prolog.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using ps::PsBox;

// Lines as handed over, without the CR LF the sink adds.
class Lines : public ps::PsLineOut {
 public:
  // One call makes one entry, so a text with a CR LF inside, such as "100 4477 M 300 4477 L\r\ns",
  // stays a single element in the expected vectors. The entry is a copy, because the string_view
  // need not outlive the call.
  void Line(std::string_view t) override { lines.emplace_back(t); }
  std::vector<std::string> lines;
};

// The page is 842 points high, and 842 x 400 / 72 = 4677.8 is cut to 4677. PostScript counts y
// from the bottom, so an engine y of 200 comes out as 4677 - 200 = 4477 in the expected lines.
ps::PsPage A4Page() {
  ps::PsPage p;
  p.pageHeight = ps::PageHeight400(842);
  return p;
}

// The pen goes out only when it changes: the second segment has the style and width of the first
// and adds nothing but its path. The third asks for style 9 and width 9, beyond both tables, and
// gets their last entries.
TEST(PsLines, SegmentCache) {
  ps::PsSettings s;
  ps::PsPage page = A4Page();
  ps::PsDrawCache cache;
  Lines out;
  ps::PutPsSegment(out, page, cache, s, 100, 200, 300, 200, 2, 3, false);
  ps::PutPsSegment(out, page, cache, s, 100, 300, 300, 300, 2, 3, false);
  ps::PutPsSegment(out, page, cache, s, 0, 0, 1, 1, 9, 9, false);  // limited to the tables
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{"5 slw", "[14 10] 0 sd", "100 4477 M 300 4477 L\r\ns",
                                      "100 4377 M 300 4377 L\r\ns", "12 slw", "[22 5 5 5 5 5] 0 sd",
                                      "0 4677 M 1 4676 L\r\ns"}));
  // At 600 dpi coordinates are scaled by 1.5 after the origin is added: (100 + 10) x 1.5 = 165,
  // and (4677 - 200) x 1.5 = 6715.5 is cut to 6715.
  page.resolution = 600;
  page.originX = 10;
  // Forgets the pen of the segments above, so that the lines expected below do not depend on them.
  cache.Reset();
  out.lines.clear();
  // With true as last argument the width is a measure and not an index into the width table: 40 x
  // 1.5 gives "60 slw" instead of being limited to the last entry.
  ps::PutPsSegment(out, page, cache, s, 100, 200, 300, 200, 0, 40, true);
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{"60 slw", "[] 0 sd", "165 6715 M 465 6715 L\r\ns"}));
}

// One box and the exact lines it must give. The name becomes part of the gtest name, so it has to
// be unique and made of letters, digits and underscores.
struct BoxCase {
  const char* name;
  PsBox box;
  bool landscape;
  std::vector<std::string> lines;
};

// A box 400 wide and 200 high whose lower edge, 4677 - 300 = 4377, is the y of the "RS" lines.
// Width field 3 picks the 5 of "5 slw"; the unframed fills below are written with "1 slw" instead.
// Corner flags 15 shape all four corners, 8 only the lower right one; style 0 rounds and style 1
// cuts.
PsBox Box(int fill, bool frame, int flags = 0, int size = 0, int style = 0, int tint = 0) {
  PsBox b;
  b.left = 100;
  b.top = 100;
  b.right = 500;
  b.bottom = 300;
  b.fillKind = fill;
  b.frame = frame;
  b.cornerFlags = flags;
  b.cornerSize = size;
  b.cornerStyle = style;
  b.tint = tint;
  b.widthField = 3;
  return b;
}

// A framed path that begins in a square corner runs 2 units past its start, from 4577 to 4579;
// unframed paths stop at 4577. A cut takes more than the corner size from each edge: size 20 gives
// 28, so the path starts at 100 + 28 = 128, while a rounded corner starts at 120. Kind 9 paints
// Ptn8 but kind 2 on a landscape page paints Ptn2, so the pattern number is not a fixed offset
// from the kind.
const BoxCase kBoxes[] = {
    {"plain_frame", Box(0, true), false, {"5 slw", "[] 0 sd", "100 4377 400 200 RS"}},
    {"nothing", Box(0, false), false, {}},
    {"tint_75",
     Box(17, true, 0, 0, 0, 79),
     false,
     {"5 slw", "[] 0 sd", "n 100 4577 M", "100 4377 L", "500 4377 L", "500 4577 L", "100 4577 L",
      "100 4579 L", "cp gs 0.750 g f gr s n"}},
    {"black_unframed",
     Box(1, false),
     false,
     {"1 slw", "[] 0 sd", "n 100 4577 M", "100 4377 L", "500 4377 L", "500 4577 L", "100 4577 L",
      "cp gs 0 g f gr n"}},
    {"pattern_landscape",
     Box(2, false),
     true,
     {"1 slw", "[] 0 sd", "gs [/Pattern /DeviceGray] setcolorspace", "n 100 4577 M", "100 4377 L",
      "500 4377 L", "500 4577 L", "100 4577 L", "cp 0 Ptn2 setcolor f n gr"}},
    {"grey_pattern",
     Box(9, false),
     false,
     {"1 slw", "[] 0 sd", "gs [/Pattern /DeviceGray] setcolorspace", "n 100 4577 M", "100 4377 L",
      "500 4377 L", "500 4577 L", "100 4577 L", "cp 0.5 Ptn8 setcolor f n gr"}},
    {"rounded",
     Box(0, true, 15, 20, 0),
     false,
     {"5 slw", "[] 0 sd", "n 120 4577 M", "100 4577 100 4557 20 arct", "100 4397 L",
      "100 4377 120 4377 20 arct", "480 4377 L", "500 4377 500 4397 20 arct", "500 4557 L",
      "500 4577 480 4577 20 arct", "120 4577 L", "s"}},
    {"cut",
     Box(0, true, 15, 20, 1),
     false,
     {"5 slw", "[] 0 sd", "n 128 4577 M 100 4549 L", "100 4405 L", "128 4377 L", "472 4377 L",
      "500 4405 L", "500 4549 L", "472 4577 L", "128 4577 L", "s"}},
    {"cut_one_corner",
     Box(0, true, 8, 20, 1),
     false,
     {"5 slw", "[] 0 sd", "n 100 4577 M", "100 4377 L", "472 4377 L", "500 4405 L", "500 4577 L",
      "100 4577 L", "100 4579 L", "s"}},
};

class PsBoxTest : public ::testing::TestWithParam<BoxCase> {};

// Each case gets a new cache, which is why the expected lines begin with the pen even if the case
// before used the same one. Landscape is only set as a flag; the page height stays that of A4Page,
// so the y values do not change. A box with neither fill nor frame must not even write a pen.
TEST_P(PsBoxTest, Lines) {
  ps::PsSettings s;
  ps::PsPage page = A4Page();
  page.landscape = GetParam().landscape;
  ps::PsDrawCache cache;
  Lines out;
  ps::PutPsBox(out, page, cache, s, GetParam().box);
  EXPECT_EQ(out.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Boxes, PsBoxTest, ::testing::ValuesIn(kBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PsBoxes, LoopsAndHelpers) {
  ps::PsSettings s;
  ps::PsPage page = A4Page();
  ps::PsDrawCache cache;
  Lines out;
  // The list order differs on purpose from the drawing order: the unframed black box stands last
  // here and must be painted first.
  std::vector<PsBox> boxes = {Box(2, true), Box(0, true), Box(1, false)};
  ps::PutBoxFills(out, page, cache, s, boxes);
  // The unframed fill first, then the framed pattern and its frame as a plain rectangle.
  EXPECT_EQ(out.lines.back(), "100 4377 400 200 RS");
  // The unframed black box takes eight lines, two for the pen, five for the path and one for the
  // fill, so its fill is entry 7 if it came first.
  EXPECT_EQ(out.lines[7], "cp gs 0 g f gr n");
  out.lines.clear();
  // Only the box without a fill is drawn here, since the framed pattern got its frame together
  // with its fill and the black box has none. The pen is written again although the cache is the
  // same object, so the frames do not rely on what the fills left.
  ps::PutBoxFrames(out, page, cache, s, boxes);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"5 slw", "[] 0 sd", "100 4377 400 200 RS"}));
  // Kinds 0, 1 and 17 are no fill, black and tint, which need no pattern definitions, framed or
  // not.
  EXPECT_FALSE(ps::BoxesNeedPatterns({Box(0, true), Box(1, true), Box(17, false)}));
  EXPECT_TRUE(ps::BoxesNeedPatterns({Box(23, false)}));
  // Levels outside the range are limited to "0" and "1". This text keeps three decimals, as in
  // "0.980", while TintColorString shortens 50 to "0.5", so the two are not interchangeable.
  EXPECT_STREQ(ps::GreyLevelText(99), "0.980");
  EXPECT_STREQ(ps::GreyLevelText(250), "1");
  EXPECT_STREQ(ps::GreyLevelText(-5), "0");
  EXPECT_EQ(ps::TintColorString(50), "0.5 0.5 0.5");
  EXPECT_EQ(ps::TintColorString(100), "1 1 1");
}

TEST(PsFormProcs, NumberedOncePerForm) {
  ps::PsFormProcedures procs;
  Lines out;
  int drawn = 0;
  auto draw = [&] { ++drawn; };
  // Define answers true when it writes a procedure. The second call finds the name, answers false
  // and runs neither callback. Names are compared with case, so "form-a" becomes Proc002, and its
  // null callback is skipped: 2 + 0 + 1 makes the three draws checked below.
  EXPECT_TRUE(procs.Define(out, "FORM-A", true, true, "1", draw, draw));
  EXPECT_FALSE(procs.Define(out, "FORM-A", true, true, "1", draw, draw));
  EXPECT_TRUE(procs.Define(out, "form-a", false, false, "1", draw, nullptr));
  EXPECT_EQ(drawn, 3);
  EXPECT_EQ(out.lines,
            (std::vector<std::string>{"/Proc001\r\n{", "gs", "0 slj\r\n0 slc", "0 g [] 0 sd", "1 slw",
                                      "gr", "} def", "/Proc002\r\n{", "gs", "gr", "} def"}));
  out.lines.clear();
  // Only a defined form is called by its procedure name; the unknown FORM-B writes nothing.
  procs.Call(out, "FORM-A");
  procs.Call(out, "FORM-B");
  EXPECT_EQ(out.lines, (std::vector<std::string>{"Proc001"}));
}

TEST(PsProlog, HeaderSetupAndPageMatrix) {
  Lines out;
  ps::PutDscHeader(out, "user", "", {2, 0, 5, 9, 8, 7, 2024});
  EXPECT_EQ(out.lines[3], "%%Title:Paxmere for Report\x88\xf3\x8d\xfc");
  // The weekday comes from the first number passed, 2 for Tue, and is not worked out from the
  // date: January 5, 2024 was a Friday. Months count from 0.
  EXPECT_EQ(out.lines[4], "%%CreationDate:Tue Jan 05 09:08:07 2024");
  // Six header lines and the procedure set, 33 lines of it the half-width CMap procedures.
  EXPECT_EQ(out.lines.size(), 6u + 53u + 33u);
  EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "dup FXOrgFindfont QZRHan dup"),
            out.lines.end());
  EXPECT_EQ(out.lines.back(), "%%EndProlog");
  struct Case {
    int w, h;
    bool landscape;
    int reduce, sx, sy, res;
    std::vector<std::string> lines;
  };
  // The last line of each case scales by 72 / resolution, for example 72 / 400 = 0.18. Reduce 1
  // enlarges A4 to 732 x 1032 points: 732 / 595 = 1.23 upright, but 1032 / 595 = 1.73 and 732 /
  // 842 = 0.87 in landscape. Reduce 3 shrinks to 595 x 842, and 595 / 842 = 0.71. The shift is in
  // 1/400 inch, so 79 x 0.18 = 14.2 becomes 14.
  const Case cases[] = {
      {595, 842, false, 0, 0, 0, 400, {"[0.18 0 0 0.18 0 0] concat"}},
      {595,
       842,
       true,
       0,
       0,
       0,
       720,
       {std::string("842 0 translate 90 rotate"), "[0.1 0 0 0.1 0 0] concat"}},
      {595, 842, false, 0, 0, 0, 1000, {"[0.072 0 0 0.072 0 0] concat"}},
      {595, 842, false, 1, 0, 0, 400, {"1.23 1.23 scale", "[0.18 0 0 0.18 0 0] concat"}},
      {595,
       842,
       true,
       1,
       79,
       -79,
       600,
       {"1032 0 translate 90 rotate", "14 -14 tr", "0 300 tr", "1.73 0.87 scale",
        "[0.12 0 0 0.12 0 0] concat"}},
      {842, 1190, false, 3, 0, 0, 300, {"0.71 0.71 scale", "[0.24 0 0 0.24 0 0] concat"}},
  };
  for (const Case& c : cases) {
    Lines m;
    ps::PutPageMatrix(m, c.w, c.h, c.landscape, c.reduce, c.sx, c.sy, c.res);
    EXPECT_EQ(m.lines, c.lines);
  }
  Lines sizes;
  ps::PutPageSize(sizes, 595, 842, 1);
  ps::PutPageSize(sizes, 842, 1190, 3);
  // A tray switch of 0 is written out as false. The trailer after it takes its page count from the
  // caller, who has to know it by the end of the document.
  ps::PutPsSetup(sizes, 600, 0);
  ps::PutPsTrailer(sizes, 3);
  EXPECT_EQ(sizes.lines,
            (std::vector<std::string>{
                "2 dict dup /PageSize [732 1032] put dup /ImagingBBox null put setpagedevice",
                "2 dict dup /PageSize [595 842] put dup /ImagingBBox null put setpagedevice",
                "%%BeginSetup", "1 dict dup /HWResolution [600 600] put setpagedevice",
                "1 dict dup /TraySwitch false put setpagedevice", "%%EndSetup",
                "end\r\n%%Pages: 3\r\n%%EOF"}));
}

// ---- Ghostscript renders whole pages ----

struct Raster {
  // Holds a binary PBM picture: one bit per pixel, 1 for black, the leftmost pixel in the highest
  // bit, and each row filled up to a whole byte. A row of 1190 pixels takes 149 bytes.
  int w = 0, h = 0;
  std::string bits;
  // A point outside the picture counts as white, so after a failed rendering each EXPECT_FALSE on
  // a pixel passes; the size checks in the tests are there to notice that. For x = 10 it reads
  // byte 1 of the row and shifts by 7 - 2 = 5.
  bool Black(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    int row = (w + 7) / 8;
    return (static_cast<unsigned char>(bits[y * row + x / 8]) >> (7 - x % 8)) & 1;
  }
  // Share of black pixels in a rectangle of pixels.
  double Coverage(int x0, int y0, int x1, int y1) const {
    // The right and lower bounds are excluded, so a strip one row high needs y1 = y0 + 1, as the
    // line tests pass it. An empty rectangle gives 0 instead of a division by zero.
    int black = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++all) black += Black(x, y);
    return all ? static_cast<double>(black) / all : 0;
  }
};

// Render builds a complete document around the drawing callback, runs Ghostscript on it and loads
// the picture. Tests draw in engine units and probe in pixels; Px cuts to whole pixels, so 400
// becomes 144 and 440 becomes 158.
class PsRenderTest : public paxtest::HomeTest {
 protected:
  // Engine 1/400 inch to pixels of a 144 dpi rendering.
  static int Px(int v) { return v * 144 / 400; }

  // A whole A4 document: header and prolog, patterns, one page holding body, the trailer.
  Raster Render(const std::function<void(ps::PsLineOut&, const ps::PsPage&)>& body,
                std::string* errors = nullptr) {
    ps::PsTextOut out;
    ps::PutDscHeader(out, "test", "page", {0, 0, 1, 0, 0, 0, 2024});
    ps::PutPsSetup(out, 400, -1);
    // The patterns go out for each document, needed or not, so a body may use any fill kind.
    ps::PutPsPatterns(out);
    out.Line("%%Page: 1 1");
    out.Line("%%BeginPageSetup");
    ps::PutPageSize(out, 595, 842, 0);
    out.Line("%%EndPageSetup");
    // These arguments must agree with A4Page: the same 842 points, upright, at 400 units per inch,
    // unscaled and unshifted. Otherwise the probes look in the wrong place.
    ps::PutPageMatrix(out, 595, 842, false, 0, 0, 0, 400);
    out.Line("0 slj\r\n0 slc");
    body(out, A4Page());
    out.Line("showpage");
    ps::PutPsTrailer(out, 1);
    home.WriteFile("page.ps", out.text());
    paxtest::ToolResult r =
        paxtest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r144",
                          "-sOutputFile=" + home.Path("page.pbm"), home.Path("page.ps")});
    if (errors) *errors = r.err + r.out;
    // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions returning void.
    // After a failure the code goes on and may return an empty Raster.
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    Raster img;
    std::string pbm = paxtest::ReadAll(home.Path("page.pbm"));
    // "P4", comment lines, "<w> <h>", then the rows
    if (pbm.compare(0, 2, "P4") != 0) return img;
    size_t pos = pbm.find('\n') + 1;
    while (pos < pbm.size() && pbm[pos] == '#') pos = pbm.find('\n', pos) + 1;
    size_t end = pbm.find('\n', pos);
    // A missing line end makes find answer npos, and npos + 1 wraps to 0, which is the pos == 0
    // caught here.
    if (pos == 0 || end == std::string::npos) return img;
    sscanf(pbm.c_str() + pos, "%d %d", &img.w, &img.h);
    // The rows start right after the size line and are raw bytes, which may contain line feeds, so
    // no line search goes beyond this point.
    img.bits = pbm.substr(end + 1);
    EXPECT_EQ(img.bits.size(), static_cast<size_t>((img.w + 7) / 8 * img.h));
    return img;
  }
};

TEST_F(PsRenderTest, SolidAndDashedLines) {
  PAXTEST_REQUIRE_TOOL("gs");
  ps::PsSettings s;
  Raster img = Render([&](ps::PsLineOut& out, const ps::PsPage& page) {
    ps::PsDrawCache cache;
    ps::PutPsSegment(out, page, cache, s, 400, 400, 2400, 400, 0, 6, false);
    ps::PutPsSegment(out, page, cache, s, 400, 800, 2400, 800, 2, 6, false);
    ps::PutPsSegment(out, page, cache, s, 3000, 400, 3000, 2000, 0, 6, false);
  });
  // 595 points at 144 dpi are 595 x 2 = 1190 pixels. The test stops here on another size, since
  // the probes would then mean nothing.
  ASSERT_EQ(img.w, 1190);
  ASSERT_EQ(img.h, 1684);
  EXPECT_TRUE(img.Black(Px(1400), Px(400)));
  EXPECT_FALSE(img.Black(Px(1400), Px(440)));
  EXPECT_TRUE(img.Black(Px(3000), Px(1200)));
  // The dashed line (14 on, 10 off) has gaps; the solid one has none.
  double dashed = img.Coverage(Px(500), Px(800), Px(2300), Px(800) + 1);
  // 14 on and 10 off make 14 / 24 = 0.58 black; the bounds leave room for rounding to whole
  // pixels.
  EXPECT_GT(dashed, 0.4);
  EXPECT_LT(dashed, 0.75);
  EXPECT_GT(img.Coverage(Px(500), Px(400), Px(2300), Px(400) + 1), 0.99);
}

TEST_F(PsRenderTest, FramesFillsAndCorners) {
  PAXTEST_REQUIRE_TOOL("gs");
  ps::PsSettings s;
  auto at = [](int l, int t, PsBox b) {
    b.right = l + (b.right - b.left);
    b.bottom = t + (b.bottom - b.top);
    b.left = l;
    b.top = t;
    b.right = l + 800;
    b.bottom = t + 800;
    return b;
  };
  Raster img = Render([&](ps::PsLineOut& out, const ps::PsPage& page) {
    ps::PsDrawCache cache;
    std::vector<PsBox> boxes = {
        at(400, 400, Box(0, true)),                  // frame only
        at(1600, 400, Box(1, true)),                 // black
        at(2800, 400, Box(17, false, 0, 0, 0, 50)),  // grey 0.5
        at(400, 1600, Box(0, true, 15, 200, 0)),     // rounded
        at(1600, 1600, Box(0, true, 15, 200, 1)),    // cut
        at(2800, 1600, Box(2, true)),                // horizontal hatching
    };
    ps::PutBoxFills(out, page, cache, s, boxes);
    ps::PutBoxFrames(out, page, cache, s, boxes);
  });
  ASSERT_GT(img.w, 0);
  // frame only: the edge is black, the inside white
  EXPECT_TRUE(img.Black(Px(400), Px(800)));
  // The probed area stays 100 units, or 36 pixels, inside the box so that the frame's stroke is
  // not counted.
  EXPECT_EQ(img.Coverage(Px(500), Px(500), Px(1100), Px(1100)), 0);
  EXPECT_EQ(img.Coverage(Px(1700), Px(500), Px(2300), Px(1100)), 1);
  // The bitmap has no greys, so Ghostscript renders 0.5 as a mix of black and white pixels, and
  // only a rough share can be checked.
  double grey = img.Coverage(Px(2900), Px(500), Px(3100), Px(1100));
  EXPECT_GT(grey, 0.3);
  EXPECT_LT(grey, 0.7);
  // Shaped corners leave the corner point itself white, their edges stay black.
  EXPECT_FALSE(img.Black(Px(400) + 2, Px(1600) + 2));
  EXPECT_TRUE(img.Black(Px(400), Px(2000)));
  EXPECT_FALSE(img.Black(Px(1600) + 2, Px(1600) + 2));
  EXPECT_TRUE(img.Black(Px(1600), Px(2000)));
  // Corner size 200 cuts about 282 units from each edge, in the proportion of 20 to 28 above, so
  // the middle of the cut lies 141 units in from both sides.
  EXPECT_TRUE(img.Black(Px(1600 + 141), Px(1600 + 141)));  // on the cut
  // hatching: some rows inside are black, others white
  double hatch = img.Coverage(Px(2900), Px(1700), Px(3500), Px(2300));
  EXPECT_GT(hatch, 0.05);
  EXPECT_LT(hatch, 0.6);
  EXPECT_TRUE(img.Black(Px(2800), Px(2000)));  // its frame stroked over the pattern
}

TEST_F(PsRenderTest, EveryPatternPaints) {
  PAXTEST_REQUIRE_TOOL("gs");
  ps::PsSettings s;
  std::string errors;
  Raster img = Render(
      [&](ps::PsLineOut& out, const ps::PsPage& page) {
        ps::PsDrawCache cache;
        std::vector<PsBox> boxes;
        for (int kind = 2; kind <= 23; ++kind) {
          // Kind 17 is the tint, not a pattern. The others stand on a grid of six columns, 500
          // units apart with boxes of 400: kind 23 is in column 5, row 3, at 2700, 1700.
          if (kind == 17) continue;
          PsBox b = Box(kind, false);
          b.left = 200 + (kind % 6) * 500;
          b.top = 200 + (kind / 6) * 500;
          b.right = b.left + 400;
          b.bottom = b.top + 400;
          boxes.push_back(b);
        }
        ps::PutBoxFills(out, page, cache, s, boxes);
      },
      &errors);
  // With -q Ghostscript prints nothing on success, so text here means that a pattern caused a
  // message.
  EXPECT_EQ(errors, "");
  for (int kind = 2; kind <= 23; ++kind) {
    if (kind == 17) continue;
    int l = 200 + (kind % 6) * 500, t = 200 + (kind / 6) * 500;
    double c = img.Coverage(Px(l + 50), Px(t + 50), Px(l + 350), Px(t + 350));
    // The boxes have no frame, so black pixels can only come from the pattern. The low bound asks
    // merely that something was painted, as the patterns differ in density.
    EXPECT_GT(c, 0.02) << kind;
  }
}

TEST_F(PsRenderTest, FormProcedureRunsWhereItIsCalled) {
  PAXTEST_REQUIRE_TOOL("gs");
  ps::PsSettings s;
  Raster img = Render([&](ps::PsLineOut& out, const ps::PsPage& page) {
    ps::PsFormProcedures procs;
    ps::PsDrawCache cache;
    // The callback runs while the procedure is being written, so its segment lands between the
    // braces. Its new cache makes the pen lines part of the procedure too.
    procs.Define(
        out, "FORM", true, false, "1",
        [&] { ps::PutPsSegment(out, page, cache, s, 400, 1000, 2400, 1000, 0, 6, false); },
        nullptr);
    // Defining draws nothing; the call does.
    procs.Call(out, "FORM");
  });
  EXPECT_TRUE(img.Black(Px(1400), Px(1000)));
}

}  // namespace
