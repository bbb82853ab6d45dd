// The drawing layer: pixel rules of lines and boxes, the raster operations on images and (as
// masks) on PDF pages read back by pdftoppm, text through the mapped Japanese faces read back
// by pdftotext and pdffonts, metrics and the PWG names of paper and bins.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gdi.h"
#include "platform/printer_dc.h"
#include "platform/sjis.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/weight_fonts.h"

namespace {

using plat::DeviceContext;
using plat::SurfaceKind;

uint32_t At(const DeviceContext& dc, int x, int y) {
  cairo_surface_t* s = dc.surface();
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  // A 1-bit page is A1, the first pixel in the lowest bit.
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_A1)
    return (d[x / 8] >> (x % 8)) & 1 ? plat::kBlack : plat::kWhite;
  return reinterpret_cast<const uint32_t*>(d)[x] & 0xFFFFFF;
}

// PPM (P6) as pdftoppm writes it.
struct Ppm {
  int w = 0, h = 0;
  std::string px;
  uint32_t At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return static_cast<uint8_t>(px[i]) << 16 | static_cast<uint8_t>(px[i + 1]) << 8 |
           static_cast<uint8_t>(px[i + 2]);
  }
};
Ppm ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxv;
  Ppm p;
  f >> magic >> p.w >> p.h >> maxv;
  f.get();
  p.px.assign(std::istreambuf_iterator<char>(f), {});
  return p;
}

TEST(GdiShapes, LinesLeaveOutTheEndPointAndBoxesTheirRightAndBottomEdge) {
  auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, 40, 40, 100, 100);
  ASSERT_TRUE(dc);
  dc->MoveTo(2, 5);
  dc->LineTo(12, 5);  // pixels 2..11 of row 5
  EXPECT_EQ(At(*dc, 2, 5), plat::kBlack);
  EXPECT_EQ(At(*dc, 11, 5), plat::kBlack);
  EXPECT_EQ(At(*dc, 12, 5), plat::kWhite);
  EXPECT_EQ(At(*dc, 5, 4), plat::kWhite);
  EXPECT_EQ(At(*dc, 5, 6), plat::kWhite);
  // A 3-pixel pen: rows 9..11 around row 10.
  dc->SelectPen({plat::PenStyle::kSolid, 3, plat::kBlack});
  dc->MoveTo(20, 10);
  dc->LineTo(30, 10);
  EXPECT_EQ(At(*dc, 25, 9), plat::kBlack);
  EXPECT_EQ(At(*dc, 25, 11), plat::kBlack);
  EXPECT_EQ(At(*dc, 25, 12), plat::kWhite);
  // Rectangle (10,20)-(20,30): frame on 10..19 x 20..29, brush inside.
  dc->SelectPen({plat::PenStyle::kSolid, 1, plat::kBlack});
  dc->SelectBrush({true, 0});
  dc->Rectangle(10, 20, 20, 30);
  EXPECT_EQ(At(*dc, 10, 20), plat::kBlack);
  EXPECT_EQ(At(*dc, 19, 29), plat::kBlack);
  EXPECT_EQ(At(*dc, 20, 25), plat::kWhite);
  EXPECT_EQ(At(*dc, 15, 30), plat::kWhite);
  EXPECT_EQ(At(*dc, 15, 25), plat::kWhite);  // null brush: not filled
  EXPECT_EQ(dc->GetDeviceCaps(plat::kLogPixelsX), 100);
  EXPECT_EQ(dc->GetDeviceCaps(plat::kHorzRes), 40);
  EXPECT_EQ(dc->GetDeviceCaps(plat::kBitsPixel), 1);
}

// One source row "1010" stretched to 8 pixels over a grey page, for each operation: what
// the set and the clear pixels become.
struct RopCase {
  const char* name;
  plat::Rop rop;
  uint32_t set, clear;
};
constexpr uint32_t kGrey = 0x808080, kRed = 0xFF0000, kBlue = 0x0000FF;
const RopCase kRops[] = {
    {"SrcCopy", plat::kSrcCopy, kRed, plat::kWhite},          // text colour / background
    {"NotSrcCopy", plat::kNotSrcCopy, plat::kWhite, kRed},    // the other way round
    {"BrushWhereSet", plat::kBrushWhereSet, kBlue, kGrey},    // brush, page kept
    {"SrcAnd", plat::kSrcAnd, kRed & kGrey, kGrey},           // ANDed with the page
};

void DrawRopRow(DeviceContext& dc, plat::Rop rop) {
  dc.FillRect(0, 0, dc.width(), dc.height(), kGrey);
  dc.SetTextColor(kRed);
  dc.SetBkColor(plat::kWhite);
  dc.SelectBrush({false, kBlue});
  static const uint8_t bits[] = {0xA0, 0x00};
  plat::MonoBits src{bits, 4, 1, 2};
  dc.BlitMono(0, 0, 8, 2, src, rop);
}

TEST(GdiRasterOps, EachOperationOnAnImageAndAsAMaskOnAPdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  paxtest::TempHome home;
  for (const RopCase& c : kRops) {
    SCOPED_TRACE(c.name);
    auto img = DeviceContext::CreateImage(SurfaceKind::kRgb, 8, 2, 72, 72);
    ASSERT_TRUE(img);
    DrawRopRow(*img, c.rop);
    EXPECT_EQ(At(*img, 0, 0), c.set);
    EXPECT_EQ(At(*img, 2, 0), c.clear);
    EXPECT_EQ(At(*img, 4, 1), c.set);
    EXPECT_EQ(At(*img, 7, 1), c.clear);

    std::string pdf;
    auto vec = DeviceContext::CreateVector(
        SurfaceKind::kPdf,
        [&](const unsigned char* d, size_t n) {
          pdf.append(reinterpret_cast<const char*>(d), n);
          return true;
        },
        8, 2, 72, 72);
    ASSERT_TRUE(vec);
    DrawRopRow(*vec, c.rop);
    ASSERT_TRUE(vec->Finish());
    home.WriteFile("rop.pdf", pdf);
    paxtest::ToolResult r = paxtest::RunTool(
        {"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", home.Path("rop.pdf"),
         home.Path("rop")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Ppm p = ReadPpm(home.Path("rop-1.ppm"));
    ASSERT_EQ(p.w, 8);
    EXPECT_EQ(p.At(0, 0), c.set);
    EXPECT_EQ(p.At(2, 0), c.clear);
    EXPECT_EQ(p.At(4, 1), c.set);
    EXPECT_EQ(p.At(7, 1), c.clear);
  }
}

TEST(GdiRasterOps, MonoPageKeepsInkAndPaperOnly) {
  auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, 16, 1, 72, 72);
  ASSERT_TRUE(dc);
  dc->SetTextColor(kRed);  // any colour but white is ink on a 1-bit page
  static const uint8_t bits[] = {0xF0, 0x00};
  dc->BlitMono(0, 0, 8, 1, {bits, 8, 1, 2}, plat::kSrcCopy);
  int stride = 0;
  std::vector<uint8_t> rows = dc->MonoRows(&stride);
  EXPECT_EQ(stride, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], 0xF0);
  EXPECT_EQ(rows[1], 0x00);
}

// Ink at single pixels of rows whose widths fall on and off the 8- and 32-pixel steps the row
// packing takes: each pixel must land on its own bit, the rest stay 0.
TEST(GdiRasterOps, MonoRowsPutEveryInkPixelOnItsBit) {
  struct Case {
    int width;
    std::vector<int> ink;
  };
  const Case cases[] = {{1, {0}},          {7, {0, 6}},         {8, {7}},
                        {9, {8}},          {31, {0, 30}},       {32, {31}},
                        {33, {0, 31, 32}}, {70, {5, 40, 63, 64, 69}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, c.width, 2, 72, 72);
    ASSERT_TRUE(dc);
    for (int x : c.ink) dc->FillRect(x, 1, x + 1, 2, plat::kBlack);
    int stride = 0;
    std::vector<uint8_t> rows = dc->MonoRows(&stride);
    ASSERT_EQ(stride, (c.width + 15) / 16 * 2);
    std::vector<uint8_t> want(static_cast<size_t>(stride) * 2, 0);
    for (int x : c.ink) want[stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    EXPECT_EQ(rows, want);
  }
}

// Paper drawn over ink is paper again on a 1-bit page, for fills, text and the pictures that
// come in colours of their own (a colour picture, a cairo drawing), which stay in the clip.
TEST(GdiRasterOps, MonoPagePaperOverInkAndColourPictures) {
  auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, 64, 32, 72, 72);
  ASSERT_TRUE(dc);
  dc->FillRect(0, 0, 64, 32, kRed);
  dc->FillRect(2, 2, 6, 6, plat::kWhite);
  EXPECT_EQ(At(*dc, 3, 3), plat::kWhite);
  EXPECT_EQ(At(*dc, 6, 3), plat::kBlack);
  // A picture of a white and a blue dot, each stretched to 6 x 4 (x 36..41 and 42..47),
  // clipped at x 44 over paper from x 44 on.
  const uint32_t picture[] = {0xFFFFFF, 0x0000FF};
  dc->FillRect(44, 20, 48, 24, plat::kWhite);
  dc->SetClipRect(0, 0, 44, 32);
  dc->StretchRgb(36, 20, 12, 4, picture, 2, 1, 8);
  EXPECT_EQ(At(*dc, 37, 21), plat::kWhite) << "a white dot is paper over the ink";
  EXPECT_EQ(At(*dc, 43, 21), plat::kBlack) << "a blue dot is ink";
  EXPECT_EQ(At(*dc, 45, 21), plat::kWhite) << "past the clip the page is left";
  dc->SetClipRect(0, 0, 0, 0);
  dc->DrawInto(10, 10, 8, 8, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0.5, 0);
    cairo_rectangle(cr, 14, 14, 2, 2);
    cairo_fill(cr);
  });
  EXPECT_EQ(At(*dc, 11, 11), plat::kWhite);
  EXPECT_EQ(At(*dc, 14, 14), plat::kBlack);
  EXPECT_EQ(At(*dc, 18, 18), plat::kBlack) << "outside the drawing's rectangle";
  // White text on the ink leaves paper pixels in its cell.
  dc->SelectFont({});
  dc->SetTextColor(plat::kWhite);
  ASSERT_TRUE(dc->TextOut(20, 0, "W"));
  int stride = 0;
  std::vector<uint8_t> rows = dc->MonoRows(&stride);
  int paper = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 20; x < 36; ++x) paper += !((rows[y * stride + x / 8] >> (7 - x % 8)) & 1);
  EXPECT_GT(paper, 5);
}

// A page image taken again for the next page is white with every setting as a new one has
// it: the clip, the origin, the colours and the font of the page before are gone.
TEST(GdiRasterOps, ReusedImagePageStartsAsANewOne) {
  auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, 40, 20, 100, 100);
  ASSERT_TRUE(dc);
  dc->FillRect(0, 0, 40, 20, plat::kBlack);
  dc->SetClipRect(0, 0, 5, 5);
  dc->SetViewportOrg(3, 3);
  dc->SetTextColor(plat::kWhite);
  dc->SelectFont({});
  const cairo_surface_t* surface = dc->surface();
  int stride = 0;
  std::vector<uint8_t> taken = dc->TakeMonoRows(&stride);
  ASSERT_EQ(stride, 6);
  EXPECT_EQ(taken[0], 0xFF);
  EXPECT_EQ(taken[stride * 20 - 2], 0xFF) << "the last pixels of the last row";
  dc = DeviceContext::ReuseImage(std::move(dc), SurfaceKind::kMono, 40, 20, 100, 100);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->surface(), surface) << "the same pixels, not a new surface";
  std::vector<uint8_t> rows = dc->MonoRows(&stride);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), static_cast<long>(rows.size()));
  // Ink left on a page whose rows were not taken is cleared too.
  dc->FillRect(33, 2, 40, 20, plat::kBlack);
  dc = DeviceContext::ReuseImage(std::move(dc), SurfaceKind::kMono, 40, 20, 100, 100);
  ASSERT_TRUE(dc);
  rows = dc->MonoRows(&stride);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), static_cast<long>(rows.size()));
  EXPECT_EQ(dc->text_color(), plat::kBlack);
  EXPECT_FALSE(dc->TextOut(0, 0, "A")) << "no font selected yet";
  dc->FillRect(30, 15, 31, 16, plat::kBlack);  // outside the old clip, at the old origin
  EXPECT_EQ(At(*dc, 30, 15), plat::kBlack);
  // Another size or kind makes a new page.
  dc = DeviceContext::ReuseImage(std::move(dc), SurfaceKind::kMono, 41, 20, 100, 100);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->width(), 41);
  dc = DeviceContext::ReuseImage(std::move(dc), SurfaceKind::kRgb, 41, 20, 100, 100);
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->GetDeviceCaps(plat::kBitsPixel), 24);
  EXPECT_EQ(At(*dc, 0, 0), plat::kWhite);
}

// A 1-bit page copies the glyphs cairo drew once: the page must be the one cairo draws with
// every text itself, for turned, stretched, bold, clipped, moved and white texts, glyphs on
// fractional positions and glyphs cut by the page's edge.
TEST(GdiText, CopiedGlyphsGiveCairosOwnPixels) {
  struct Case {
    const char* name;
    plat::LogFont font;
    int x, y;
    bool white, clip, moved;
  };
  const std::string mincho = plat::Utf8ToSjis("ＭＳ 明朝");
  const Case cases[] = {
      {"plain", {24, 0, 0, 400, false, false, ""}, 10, 10, false, false, false},
      {"small", {9, 0, 0, 400, false, false, ""}, 13, 7, false, false, false},
      {"stretched", {30, 7, 0, 400, false, false, mincho}, 5, 40, false, false, false},
      {"bold italic", {20, 0, 0, 700, true, true, ""}, 3, 3, false, false, false},
      {"turned 90", {22, 0, 900, 400, false, false, ""}, 40, 180, false, false, false},
      {"turned 180", {22, 0, 1800, 400, false, false, mincho}, 200, 60, false, false, false},
      {"turned 270", {22, 0, 2700, 400, false, false, ""}, 60, 5, false, false, false},
      {"turned 33.3", {26, 0, 333, 400, false, false, ""}, 30, 150, false, false, false},
      {"white on ink", {24, 0, 0, 400, false, false, ""}, 10, 10, true, false, false},
      {"clipped", {40, 0, 0, 400, false, false, ""}, 0, 0, false, true, false},
      {"moved", {24, 0, 150, 400, false, false, ""}, 10, 10, false, false, true},
      {"past the edge", {48, 0, 0, 400, false, false, ""}, 190, 170, false, false, false},
  };
  const std::string text = plat::Utf8ToSjis("請求書 Ab,gj 123ｱｲ字");
  const std::vector<int> advances = {25, 23, 27, 9, 13, 11, 7, 12, 14, 11, 10, 12, 13, 12, 26};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pages[2];
    for (int cairo = 0; cairo < 2; ++cairo) {
      auto dc = DeviceContext::CreateImage(SurfaceKind::kMono, 230, 200, 200, 200);
      ASSERT_TRUE(dc);
      dc->UseCairoGlyphs(cairo == 1);
      if (c.white) dc->FillRect(0, 0, 230, 200, plat::kBlack);
      if (c.clip) dc->SetClipRect(7, 9, 101, 33);
      if (c.moved) dc->SetViewportOrg(17, 23);
      dc->SelectFont(c.font);
      dc->SetTextColor(c.white ? plat::kWhite : kRed);
      ASSERT_TRUE(dc->TextOut(c.x, c.y, text));
      // Again lower down with the form's own advances.
      ASSERT_TRUE(dc->TextOut(c.x + 1, c.y + 60, text, advances));
      int stride = 0;
      pages[cairo] = dc->MonoRows(&stride);
    }
    EXPECT_GT(std::count_if(pages[1].begin(), pages[1].end(), [](uint8_t b) { return b != 0; }),
              20);
    EXPECT_EQ(pages[0], pages[1]);
  }
}

// A surface cairo draws itself reuses the font and glyphs of the text before: a text drawn
// warm (its font and characters met before) gives the pixels of the same text drawn cold.
TEST(GdiText, WarmTextOnCairosSurfacesGivesTheColdPixels) {
  const std::string mincho = plat::Utf8ToSjis("ＭＳ 明朝");
  const plat::LogFont fonts[] = {{24, 0, 0, 400, false, false, ""},
                                 {30, 7, 0, 400, false, false, mincho},
                                 {22, 0, 900, 700, true, false, ""},
                                 {26, 0, 333, 400, false, false, mincho}};
  const std::string text = plat::Utf8ToSjis("請求書 Ab,gj 123ｱｲ字");
  const std::vector<int> advances = {25, 23, 27, 9, 13, 11, 7, 12, 14, 11, 10, 12, 13, 12, 26};
  for (const plat::LogFont& f : fonts) {
    SCOPED_TRACE(f.escapement);
    std::vector<uint32_t> pages[2];
    for (int warm = 0; warm < 2; ++warm) {
      auto dc = DeviceContext::CreateImage(SurfaceKind::kRgb, 300, 240, 200, 200);
      ASSERT_TRUE(dc);
      dc->SelectFont(f);
      dc->SetTextColor(kRed);
      if (warm) {  // learnt where the page is then painted over
        ASSERT_TRUE(dc->TextOut(10, 200, text));
        ASSERT_TRUE(dc->TextOut(10, 200, text, advances));
        dc->SetTextColor(plat::kBlack);
        ASSERT_TRUE(dc->TextOut(10, 200, text));
      }
      dc->FillRect(0, 0, 300, 240, plat::kWhite);
      dc->SetTextColor(kRed);
      ASSERT_TRUE(dc->TextOut(40, 30, text));
      ASSERT_TRUE(dc->TextOut(41, 120, text, advances));
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 300; ++x) pages[warm].push_back(At(*dc, x, y));
    }
    EXPECT_GT(std::count_if(pages[0].begin(), pages[0].end(), [](uint32_t p) { return p != plat::kWhite; }),
              50);
    EXPECT_EQ(pages[0], pages[1]);
  }
}

// A PDF page of w x h pixels at 200 dpi whose bytes go to *pdf.
std::unique_ptr<DeviceContext> PdfPage(std::string* pdf, int w, int h) {
  return DeviceContext::CreateVector(
      SurfaceKind::kPdf,
      [pdf](const unsigned char* d, size_t n) {
        pdf->append(reinterpret_cast<const char*>(d), n);
        return true;
      },
      w, h, 200, 200);
}

// The Japanese faces of the forms reach the IPA fonts, and a PDF page carries the text as
// text: pdftotext reads back what was drawn.
TEST(GdiText, JapaneseFacesMapAndPdfTextReadsBack) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PAXTEST_REQUIRE_TOOL("pdffonts");
  EXPECT_EQ(plat::FontFamilyFor(plat::Utf8ToSjis("ＭＳ 明朝")), "IPAMincho");
  EXPECT_EQ(plat::FontFamilyFor(plat::Utf8ToSjis("ＭＳ ゴシック")), "IPAGothic");
  EXPECT_EQ(plat::FontFamilyFor(""), "IPAGothic");
  paxtest::TempHome home;
  std::string pdf;
  auto dc = PdfPage(&pdf, 800, 400);
  ASSERT_TRUE(dc);
  plat::LogFont f;
  f.height = -40;
  f.face = plat::Utf8ToSjis("ＭＳ 明朝");
  dc->SelectFont(f);
  ASSERT_TRUE(dc->TextOut(20, 20, plat::Utf8ToSjis("請求書 No.12")));
  plat::TextMetrics tm = dc->GetTextMetrics();
  EXPECT_NEAR(tm.ascent + tm.descent, 40, 8);
  EXPECT_EQ(tm.ave_char_width, 20);  // half-width characters take half an em
  // Fixed advances: 3 characters at 50 pixels each.
  EXPECT_EQ(dc->TextExtent("AB"), 40);
  ASSERT_TRUE(dc->TextOut(20, 200, "ABC", {50, 50, 50}));
  ASSERT_TRUE(dc->Finish());
  home.WriteFile("t.pdf", pdf);
  paxtest::ToolResult t = paxtest::RunTool({"pdftotext", home.Path("t.pdf"), "-"});
  EXPECT_NE(t.out.find("請求書"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("No.12"), std::string::npos) << t.out;
  paxtest::ToolResult fonts = paxtest::RunTool({"pdffonts", home.Path("t.pdf")});
  EXPECT_NE(fonts.out.find("IPAMincho"), std::string::npos) << fonts.out;
  paxtest::ToolResult bbox =
      paxtest::RunTool({"pdftotext", "-bbox", home.Path("t.pdf"), "-"});
  // "ABC" with 50-pixel advances at 200 dpi starts at 20 px = 7.2 pt; the word is 150 px
  // (54 pt) wide less the last character's own side bearing.
  EXPECT_NE(bbox.out.find("xMin=\"7.2"), std::string::npos) << bbox.out;
}

// The weight of a logical font chooses the face: 500 takes a medium face where the family
// has one and the regular face where it has none, 400 the regular face (two families of the
// tests' own, testing/weight_fonts.h). pdffonts names the face each text was drawn in, and
// pdftotext reads the text back.
TEST(GdiText, MediumWeightTakesAMediumFaceWhereTheFamilyHasOne) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PAXTEST_REQUIRE_TOOL("pdffonts");
  paxtest::TempHome home;
  paxtest::WeightFonts families(home.dir());
  if (!families.ok()) GTEST_SKIP() << "the DejaVu fonts are not installed";
  struct Case {
    const char* family;
    int weight;
    const char* face;  // as pdffonts names it
  };
  const Case cases[] = {{"Paxmere Two Weights", 500, "DejaVuSerif"},
                        {"Paxmere Two Weights", 400, "DejaVuSans"},
                        {"Paxmere One Weight", 500, "DejaVuSans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight));
    std::string pdf;
    auto dc = PdfPage(&pdf, 800, 200);
    ASSERT_TRUE(dc);
    plat::LogFont f;
    f.height = -40;
    f.weight = c.weight;
    f.face = c.family;
    dc->SelectFont(f);
    ASSERT_TRUE(dc->TextOut(20, 20, "Weight 500"));
    ASSERT_TRUE(dc->Finish());
    home.WriteFile("w.pdf", pdf);
    paxtest::ToolResult fonts = paxtest::RunTool({"pdffonts", home.Path("w.pdf")});
    EXPECT_NE(fonts.out.find("+" + std::string(c.face) + " "), std::string::npos) << fonts.out;
    paxtest::ToolResult text = paxtest::RunTool({"pdftotext", home.Path("w.pdf"), "-"});
    EXPECT_NE(text.out.find("Weight 500"), std::string::npos) << text.out;
  }
}

TEST(GdiPrinter, PaperAndBinCodesHavePwgNames) {
  struct {
    int paper, w, l;
    const char* pwg;
  } const papers[] = {
      {plat::kPaperA4, 0, 0, "iso_a4_210x297mm"},
      {plat::kPaperA3, 0, 0, "iso_a3_297x420mm"},
      {plat::kPaperB4, 0, 0, "jis_b4_257x364mm"},
      {plat::kPaperB5, 0, 0, "jis_b5_182x257mm"},
      {plat::kPaperLetter, 0, 0, "na_letter_8.5x11in"},
      {plat::kPaperPostcard, 0, 0, "jpn_hagaki_100x148mm"},
      {plat::kPaperUser, 2100, 2794, "custom_210x279.4mm_210x279.4mm"},
      {plat::kPaperUser, 0, 2794, ""},  // no width: the printer's own media
      {999, 0, 0, ""},
  };
  for (const auto& p : papers) EXPECT_EQ(plat::PwgMediaName(p.paper, p.w, p.l), p.pwg) << p.paper;
  EXPECT_STREQ(plat::PwgMediaSource(1), "top");
  EXPECT_STREQ(plat::PwgMediaSource(4), "manual");
  EXPECT_STREQ(plat::PwgMediaSource(7), "auto");
  EXPECT_EQ(plat::PwgMediaSource(0), nullptr);
  EXPECT_EQ(plat::PwgMediaSource(-3), nullptr);
}

}  // namespace
