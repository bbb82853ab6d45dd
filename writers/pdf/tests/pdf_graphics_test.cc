// Page graphics: lines of every kind and width, boxes with rounded and cut corners, every
// fill and tiling pattern, inline rasters, and Flate. Poppler renders each page and pixel
// probes check that what was asked for is where the coordinates say.
#include <algorithm>

#include "pdf_test_util.h"

namespace pdftest {
namespace {

using pdf::Doc;

constexpr int kDpi = 200;  // one pixel is two engine dots
// Integer division drops half pixels: Px(1000) is 500, and Px(301) is 150, the same pixel as
// Px(300).
int Px(int dots) { return dots * kDpi / 400; }

// The search resumes one character past the start of each match, so overlapping matches count too:
// "aa" is found twice in "aaa".
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The tests share one method: write a document, search its raw bytes for the exact operators, then
// probe the rendered page. The bytes show how a thing was drawn, the pixels whether it lands in
// the right place.
class Graphics : public PdfTest {
 protected:
  // Writes one document of the given pages and returns its path ("" on failure).
  std::string Document(const std::vector<std::pair<PageSpec, std::function<bool()>>>& pages) {
    if (!Open()) return "";
    for (const auto& [spec, draw] : pages)
      if (!WritePage(spec, draw)) return "";
    // The name is copied while the document is still open, so the result does not depend on what
    // PdfEndDocument leaves in the state.
    std::string name = Doc().fileName;
    return pdf::PdfEndDocument() == 1 ? name : "";
  }
  void ExpectValid(const std::string& path) {
    // qpdf also exits with a nonzero code when it has mere warnings, so a file that readers would
    // quietly repair fails here as well.
    auto r = Tool({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

TEST_F(Graphics, LinesOfEveryKindAndWidth) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PageSpec a4;
  a4.paper = {2, 0, 0, 0};
  std::string path = Document({{a4, [] {
                                  for (int dash = 0; dash <= 5; ++dash)
                                    for (int w = 0; w <= 6; ++w) {
                                      // Each pair of dash and width gets its own row, 100 dots
                                      // apart: dash 2 with width 3 is row 17, at y = 1900. The
                                      // probes below repeat this formula and must change with it.
                                      int y = 200 + (dash * 7 + w) * 100;
                                      // With the last argument false, w is an index into the width
                                      // table; with true, as in the vertical line below, it is the
                                      // width itself in dots.
                                      if (!pdf::PdfDrawLine(200, y, 2200, y, dash, w, false))
                                        return false;
                                    }
                                  // A width given in dots, vertical.
                                  return pdf::PdfDrawLine(3000, 200, 3000, 1200, 0, 20, true) == 1;
                                }}});
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string f = Slurp(path);
  // The arrays stand in the order of dash kinds 0 to 5. The line breaks on both sides make each
  // match a whole line of the file.
  for (const char* d : {"[] 0 d", "[7 5] 0 d", "[14 10] 0 d", "[20 15] 0 d", "[22 5 5 5] 0 d",
                        "[22 5 5 5 5 5] 0 d"})
    EXPECT_NE(f.find(std::string("\r\n") + d + "\r\n"), std::string::npos) << d;
  // The pen is set once per change: 42 lines of distinct pens, then one more for the dots.
  EXPECT_EQ(Count(f, " w\r\n"), 43u);
  // PDF counts y from the bottom of the page. A4 is 4677 dots high, so the first line, at y = 200
  // from the top, is written at 4477.
  EXPECT_NE(f.find("200 4477 m\r\n2200 4477 l\r\nS\r\n"), std::string::npos) << "Y = 4677 - y";

  Gray g = Render(path, 1, kDpi);
  ASSERT_GT(g.width, 0);
  // Expected thickness in dots for width indices 0 to 6, without any settings.
  const int widths[7] = {1, 2, 5, 8, 10, 12, 15};
  for (int dash = 0; dash <= 5; ++dash)
    for (int w = 0; w <= 6; ++w) {
      int y = 200 + (dash * 7 + w) * 100;
      // Some dash of the line lies within 12 px of x = 1000 dots; nothing 30 dots away.
      EXPECT_LT(g.Darkest(Px(1000), Px(y), 12), 160) << "dash " << dash << " width " << w;
      EXPECT_GT(g.Darkest(Px(1000), Px(y + 40), 2), 230) << "dash " << dash << " width " << w;
      // Only the solid line is sure to have ink exactly at x = 1000; a dashed one may have a gap
      // there, so thickness is measured for dash 0 alone.
      if (dash == 0) {
        int rows = 0;
        for (int yy = Px(y) - 10; yy <= Px(y) + 10; ++yy) rows += g.at(Px(1000), yy) < 128;
        // Width 6 is 15 dots, or 7.5 pixels, so 6 to 9 dark rows pass. The tolerance takes up
        // rounding and the grey edges of the rendered line.
        EXPECT_NEAR(rows, widths[w] * kDpi / 400.0, 1.5) << "width " << w;
      }
    }
  EXPECT_LT(g.Darkest(Px(3000), Px(700), 2), 60);
}

TEST_F(Graphics, LineSettingsReplaceTheTables) {
  // The keys have to be written before the document is begun. LineThick fills the table from index
  // 1: index 1 becomes 3 and index 3 becomes 9, while index 4 is not given and keeps its 10.
  WriteSettings("LineThick=3,6,9\nLineDash1=4,4\nLineDash2=1,2,3\nLineDash3=x,y\nBitmapEncode=G4\n");
  std::string path = Document({{PageSpec(), [] {
                                  return pdf::PdfDrawLine(0, 0, 10, 0, 1, 1, false) &&
                                         pdf::PdfDrawLine(0, 0, 10, 0, 2, 3, false) &&
                                         pdf::PdfDrawLine(0, 0, 10, 0, 3, 4, false);
                                }}});
  ASSERT_FALSE(path.empty());
  std::string f = Slurp(path);
  EXPECT_NE(f.find("3 w\r\n[4 4] 0 d\r\n"), std::string::npos);
  EXPECT_NE(f.find("9 w\r\n[14 10] 0 d\r\n"), std::string::npos) << "three items: default kept";
  EXPECT_NE(f.find("10 w\r\n[20 15] 0 d\r\n"), std::string::npos) << "not numbers: default kept";

  // The next document reads the keys again: what it no longer sets, or sets wrongly, is the
  // default once more, not what the document before had.
  EXPECT_EQ(pdf::Settings().bitmapEncode, 4);
  // No keys at all and malformed keys must end the same way: an empty list, a dash with one number
  // and an unknown coding each fall back to the default.
  for (const char* keys : {"", "LineThick=\nLineDash1=4\nBitmapEncode=G5\n"}) {
    SCOPED_TRACE(keys);
    WriteSettings(keys);
    std::string next = Document({{PageSpec(), [] {
                                    return pdf::PdfDrawLine(0, 0, 10, 0, 1, 1, false) &&
                                           pdf::PdfDrawLine(0, 0, 10, 0, 2, 3, false);
                                  }}});
    ASSERT_FALSE(next.empty());
    std::string g = Slurp(next);
    EXPECT_NE(g.find("2 w\r\n[7 5] 0 d\r\n"), std::string::npos);
    EXPECT_NE(g.find("8 w\r\n[14 10] 0 d\r\n"), std::string::npos);
    // Finding this array would mean that LineDash1 of the first document had survived into the
    // next one.
    EXPECT_EQ(g.find("[4 4] 0 d"), std::string::npos);
    EXPECT_EQ(pdf::Settings().bitmapEncode, 1) << "pictures uncoded again";
  }
}

TEST_F(Graphics, BoxCorners) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  struct Case {
    const char* name;
    // Bit k of corners selects corner k in the order of cornerInk, so 1 | 8 is top-left and
    // bottom-right. Chamfer 0 rounds the selected corners and 1 cuts them straight.
    int corners, chamfer;
    // Whether ink is expected at the exact corner point. A rounded or cut corner passes inside
    // that point and leaves it white.
    bool cornerInk[4];  // top-left, top-right, bottom-left, bottom-right
  };
  const Case cases[] = {
      {"square", 0, 0, {true, true, true, true}},
      {"rounded all", 15, 0, {false, false, false, false}},
      {"rounded top-left and bottom-right", 1 | 8, 0, {false, true, true, false}},
      {"cut all", 15, 1, {false, false, false, false}},
      {"cut top-right and bottom-left", 2 | 4, 1, {true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int x1 = 300, y1 = 400, x2 = 1200, y2 = 1400;
    std::string path = Document({{PageSpec(), [&] {
                                    // Fill 0 with a frame draws the outline alone, which is why
                                    // the probe in the middle of the box can expect white.
                                    return pdf::PdfDrawBox(x1, y1, x2, y2, c.corners, 200, 0, 0, 1,
                                                           0, 4, c.chamfer, false) == 1;
                                  }}});
    ASSERT_FALSE(path.empty());
    ExpectValid(path);
    std::string f = Slurp(path);
    // A fully rounded box is four curves, each written with the y operator, joined by four
    // straight sides. Cut corners are straight too, so this count is made for the rounded case
    // alone.
    if (c.corners == 15 && c.chamfer == 0) {
      EXPECT_EQ(Count(f, " y\r\n"), 4u);
      EXPECT_EQ(Count(f, " l\r\n"), 4u);
    }
    if (c.corners == 0) {
      EXPECT_EQ(Count(f, " re\r\n"), 1u);
    }
    Gray g = Render(path, 1, kDpi);
    const int cx[4] = {x1, x2, x1, x2}, cy[4] = {y1, y1, y2, y2};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(g.Darkest(Px(cx[k]), Px(cy[k]), 1) < 128, c.cornerInk[k]) << "corner " << k;
    // The sides are drawn whatever the corners.
    EXPECT_LT(g.Darkest(Px(x1), Px(900), 2), 128);
    EXPECT_LT(g.Darkest(Px(750), Px(y2), 2), 128);
    EXPECT_GT(g.Darkest(Px(750), Px(900), 20), 240) << "no fill";
    // The next case begins with a fresh document state, so nothing set for this box can carry
    // over.
    pdf::Doc() = pdf::PdfDocumentState();
  }
}

TEST_F(Graphics, EveryFillAndPattern) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PageSpec a4;
  a4.paper = {2, 0, 0, 0};
  for (int fill = 0; fill <= 23; ++fill) a4.fills.push_back(fill);
  // Lays the 24 kinds out in four columns and six rows: kind 13 is column 1, row 3, at (900,
  // 2350). The boxes are 700 by 650 dots, so neighbours never touch.
  auto cell = [](int fill, int* x, int* y) {
    *x = 100 + (fill % 4) * 800;
    *y = 100 + (fill / 4) * 750;
  };
  auto draw = [&] {
    // A black backdrop beside and under the kind 1 box: both print solid black.
    if (!pdf::PdfDrawBox(1000, 300, 1700, 400, 0, 0, 17, 0, 0, 0, 0, 0, false)) return false;
    for (int fill = 0; fill <= 23; ++fill) {
      int x, y;
      cell(fill, &x, &y);
      // The 25 is the level used by kind 17, giving 0.25 of white, or about 64 of 255. The
      // backdrop above uses the same kind with level 0, which is black.
      if (!pdf::PdfDrawBox(x, y, x + 700, y + 650, 0, 0, fill, 25, 0, 0, 0, 0, false)) return false;
    }
    return true;
  };
  // Two identical pages show that patterns are shared: writing them per page would give 24 pattern
  // objects instead of 12.
  std::string path = Document({{a4, draw}, {a4, draw}});
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string f = Slurp(path);
  EXPECT_EQ(Count(f, "/Type /Pattern"), 12u) << "each pattern once per document";
  EXPECT_NE(f.find("/Resources    28 0 R"), std::string::npos);
  EXPECT_NE(f.find("/BBox [0 0 144.000000 540.000000]"), std::string::npos) << "pattern 1";
  EXPECT_NE(f.find("0.25 0.25 0.25 rg"), std::string::npos);
  EXPECT_NE(f.find("/ColorSpace << /CS1 [/Pattern /DeviceGray] >>"), std::string::npos);
  for (int page = 1; page <= 2; ++page) {
    Gray g = Render(path, page, kDpi);
    ASSERT_GT(g.width, 0);
    for (int fill = 0; fill <= 23; ++fill) {
      SCOPED_TRACE("fill " + std::to_string(fill) + " page " + std::to_string(page));
      int x, y;
      cell(fill, &x, &y);
      // The probed area stays 100 dots inside the box on every side, which keeps edge pixels out.
      // It covers 251 by 226 pixels, both ends included, hence the + 1 below.
      int x1 = Px(x + 100), y1 = Px(y + 100), x2 = Px(x + 600), y2 = Px(y + 550);
      int area = (x2 - x1 + 1) * (y2 - y1 + 1);
      int ink = g.InkCount(x1, y1, x2, y2, 200);
      int centre = g.at(Px(x + 350), Px(y + 325));
      if (fill == 1) {
        EXPECT_GT(ink, area * 99 / 100) << "solid black";
        EXPECT_LT(centre, 30);
      } else if (fill == 8) {
        EXPECT_NEAR(centre, 128, 20);
      } else if (fill == 17) {
        EXPECT_NEAR(centre, 64, 20);
      } else if (pdf::PdfFillPattern(fill)) {
        // A pattern must leave both ink and paper: more than 2 percent and less than 70 percent of
        // the area.
        EXPECT_GT(ink, area / 50) << "hatched";
        EXPECT_LT(ink, area * 7 / 10) << "not solid";
      } else {
        EXPECT_EQ(ink, 0) << "no paint";
      }
    }
    // Fill kind 1 is solid black (the form's Paint 1), as the PostScript writer draws it.
    EXPECT_LT(g.at(Px(1250), Px(350)), 30);
    // The kind 1 box ends at x = 1600 and the next starts at 1700, so x = 1650 shows the bare
    // backdrop, while x = 1250 lies where box and backdrop overlap.
    EXPECT_LT(g.at(Px(1650), Px(350)), 30);
  }
}

TEST_F(Graphics, FlateRendersTheSameAsPlain) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::vector<unsigned char> raster(64 / 8 * 64);
  // i / 8 is the row number, so the two bytes swap every 8 rows, giving a checkerboard of cells 4
  // pixels wide and 8 high.
  for (size_t i = 0; i < raster.size(); ++i) raster[i] = (i / 8) % 16 < 8 ? 0xF0 : 0x0F;
  const unsigned char* blocks[1] = {raster.data()};
  auto draw = [&] {
    return pdf::PdfDrawBox(200, 200, 1000, 800, 15, 100, 4, 0, 1, 2, 3, 0, false) &&
           pdf::PdfDrawLine(100, 1500, 1100, 1900, 4, 2, false) &&
           pdf::D_BitmapPDF(400, 1000, 64, 64, blocks, 1, static_cast<int>(raster.size()), 0);
  };
  PageSpec spec;
  // The page names the pattern its box uses, as the fill test does for all its kinds.
  spec.fills = {4};
  std::string plain = Document({{spec, draw}});
  ASSERT_FALSE(plain.empty());
  pdf::Doc() = pdf::PdfDocumentState();
  WriteSettings("UseFlatDecode=true\n");
  // The second page draws nothing, so an empty content stream is packed too; with the first page
  // that makes the two filters counted below.
  std::string packed = Document({{spec, draw}, {PageSpec(), [] { return true; }}});
  ASSERT_FALSE(packed.empty());
  ExpectValid(packed);
  std::string f = Slurp(packed);
  EXPECT_EQ(Count(f, "/Filter /FlateDecode>>\r\nstream\r\n"), 2u);
  Gray a = Render(plain, 1, kDpi), b = Render(packed, 1, kDpi);
  ASSERT_GT(a.width, 0);
  EXPECT_EQ(a.pixels, b.pixels);
  Gray empty = Render(packed, 2, kDpi);
  EXPECT_EQ(empty.InkCount(0, 0, empty.width - 1, empty.height - 1), 0);
}

TEST_F(Graphics, InlineRasterInBlocks) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  // 64 x 32 pixels, rows of 8 bytes: the left half black (the engine's 1 bits), split into
  // a block of 20 rows and a last block of 12.
  std::vector<unsigned char> rows(8 * 32);
  for (int r = 0; r < 32; ++r)
    for (int b = 0; b < 8; ++b) rows[r * 8 + b] = b < 4 ? 0xFF : 0x00;
  // The first block is 20 rows of 8 bytes, 160 in all, and the last is 12 rows, or 96. The call
  // passes the last block's size before that of the full blocks.
  const unsigned char* blocks[2] = {rows.data(), rows.data() + 160};
  for (const char* settings : {"", "ImageMask=False\n", "NoUseDeviceGray=True\n",
                               "ImageMask=False\nNoUseDeviceGray=True\n"}) {
    SCOPED_TRACE(settings);
    pdf::PdfResetSettings();
    WriteSettings(settings);
    std::string path =
        Document({{PageSpec(),
                   [&] { return pdf::D_BitmapPDF(800, 600, 64, 32, blocks, 2, 96, 160) == 1; }}});
    ASSERT_FALSE(path.empty());
    ExpectValid(path);
    std::string f = Slurp(path);
    // The matrix stretches the unit square to 64 by 32 dots. Its origin is the lower left corner,
    // so 1695 is the height of the raster's bottom edge, 632 dots from the top, above the page's
    // foot.
    EXPECT_NE(f.find("q\r\n0 g\r\n64 0 0 32 800 1695 cm\r\nBI\r\n/W 64\r\n/H 32\r\n/BPC 1\r\n"),
              std::string::npos);
    // At 400 dpi a pixel is one dot, so the probes need no Px: 816 and 848 are the middles of the
    // two halves, and 640 is 8 dots below the last row.
    Gray g = Render(path, 1, 400);
    EXPECT_LT(g.at(816, 616), 60) << "left half black";
    EXPECT_GT(g.at(848, 616), 200) << "right half white";
    EXPECT_GT(g.at(816, 640), 200) << "nothing below the raster";
    pdf::Doc() = pdf::PdfDocumentState();
  }
}

TEST_F(Graphics, StreamLengthIsRightAligned) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(pdf::PdfBeginStream());
  ASSERT_TRUE(pdf::PdfPutText(std::string(85, 'x') + "\r\n"));
  int object = 0;
  ASSERT_TRUE(pdf::PdfEndStream(&object));
  // Stream objects are numbered from 29, right after the resources object 28 that the fill test
  // looks for.
  EXPECT_EQ(object, 29);
  ASSERT_TRUE(pdf::PdfBeginStream());
  // A box with neither frame nor fill adds nothing.
  ASSERT_TRUE(pdf::PdfDrawBox(0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, false));
  ASSERT_TRUE(pdf::PdfEndStream(&object));
  ASSERT_TRUE(WritePage(PageSpec(), [] { return true; }));
  std::string name = Doc().fileName;
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  std::string f = Slurp(name);
  // The length is 85 letters plus their line break, 87, right-aligned in five columns. No further
  // break is added before endstream, as the empty stream below also shows.
  EXPECT_NE(f.find("29 0 obj\r\n<< /Length    87 >>\r\nstream\r\n" + std::string(85, 'x') +
                   "\r\nendstream\r\nendobj\r\n"),
            std::string::npos);
  EXPECT_NE(f.find("30 0 obj\r\n<< /Length     0 >>\r\nstream\r\nendstream\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pdftest
