// The printer road's own PDF pages (SurfaceKind::kPdf) against cairo's PDF surface
// (kCairoPdf) drawing the very same calls: qpdf checks the file, pdftoppm renders both and
// Ghostscript ours, pdffonts and pdftotext read the fonts and the text back.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/gdi.h"
#include "platform/sjis.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using plat::DeviceContext;
using plat::SurfaceKind;

struct PdfDoc {
  std::string bytes;
  std::unique_ptr<DeviceContext> dc;
};

PdfDoc MakeDoc(SurfaceKind kind, int w, int h, int dpi) {
  PdfDoc d;
  d.dc = DeviceContext::CreateVector(
      kind,
      [&bytes = d.bytes](const unsigned char* p, size_t n) {
        bytes.append(reinterpret_cast<const char*>(p), n);
        return true;
      },
      w, h, dpi, dpi);
  return d;
}

// A grey page as pdftoppm renders it (PGM, P5).
struct GreyPage {
  int w = 0, h = 0;
  std::string px;
  int At(int x, int y) const { return static_cast<uint8_t>(px[static_cast<size_t>(y) * w + x]); }
};
// A PGM file (P5), comment lines (Ghostscript writes one) passed over; empty when damaged.
GreyPage ReadPgm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  GreyPage g;
  std::string magic;
  f >> magic;
  int fields[3], got = 0;
  while (got < 3 && f) {
    f >> std::ws;
    if (f.peek() == '#') {
      std::string comment;
      std::getline(f, comment);
      continue;
    }
    f >> fields[got++];
  }
  f.get();
  g.w = fields[0], g.h = fields[1];
  g.px.assign(std::istreambuf_iterator<char>(f), {});
  if (magic != "P5" || got != 3 || g.px.size() != static_cast<size_t>(g.w) * g.h) g = GreyPage();
  return g;
}

GreyPage Render(const paxtest::TempHome& home, const std::string& pdf, int page, int dpi) {
  const std::string stem = home.Path("r" + std::to_string(page));
  paxtest::ToolResult r =
      paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", std::to_string(page),
                        "-l", std::to_string(page), "-singlefile", pdf, stem});
  if (r.exit_code != 0) return GreyPage();
  return ReadPgm(stem + ".pgm");
}

// Dots of ink in one page without ink in the other within a dot of them; *ink: b's ink. Edges
// rasterised a dot apart (one font program hinted, the other not) are alike, a glyph or a line
// out of place is not.
bool InkNear(const GreyPage& p, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < p.w && ny < p.h && p.At(nx, ny) < 128) return true;
    }
  return false;
}
long InkApart(const GreyPage& a, const GreyPage& b, long* ink) {
  long off = 0;
  *ink = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const bool ai = a.At(x, y) < 128, bi = b.At(x, y) < 128;
      *ink += bi;
      off += (ai && !InkNear(b, x, y)) || (bi && !InkNear(a, x, y));
    }
  return off;
}

const plat::Rgb kInkRed = plat::MakeRgb(200, 0, 0), kInkBlue = plat::MakeRgb(0, 0, 200);

// Every kind of call the printer road makes, on two pages of different sizes.
void DrawSampler(DeviceContext& dc) {
  const std::string mincho = plat::Utf8ToSjis("ＭＳ 明朝"), gothic = plat::Utf8ToSjis("ＭＳ ゴシック");
  const std::string text = plat::Utf8ToSjis("請求書 No.12 ｱｲｳ");
  struct Font {
    plat::LogFont f;
    int x, y;
  } const fonts[] = {
      {{-48, 0, 0, 400, false, false, mincho}, 60, 40},
      {{-40, 0, 0, 400, true, true, gothic}, 60, 170},          // slanted, underlined
      {{-40, 12, 0, 400, false, false, mincho}, 60, 230},       // narrowed
      {{-36, 0, 900, 400, false, false, mincho}, 900, 700},     // turned a quarter
      {{-36, 0, 2700, 400, false, false, "@" + mincho}, 1000, 300},  // vertical
      {{-36, 0, 333, 400, false, false, gothic}, 500, 900},     // turned 33.3 degrees
  };
  for (const Font& f : fonts) {
    dc.SelectFont(f.f);
    dc.SetTextColor(plat::kBlack);
    ASSERT_TRUE(dc.TextOut(f.x, f.y, text));
  }
  // Fixed advances, twice (the second from the known glyphs), white on an opaque background.
  dc.SelectFont({-30, 0, 0, 400, false, false, mincho});
  const std::vector<int> adv = {40, 40, 40, 40, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
  ASSERT_TRUE(dc.TextOut(60, 300, text, adv));
  ASSERT_TRUE(dc.TextOut(60, 340, text, adv));
  dc.SetBkOpaque(true);
  dc.SetBkColor(plat::kBlack);
  dc.SetTextColor(plat::kWhite);
  ASSERT_TRUE(dc.TextOut(60, 380, text));
  dc.SetBkOpaque(false);
  // Pens and dashes, a frame, a rounded box, a polygon, fills.
  const plat::PenStyle styles[] = {plat::PenStyle::kSolid, plat::PenStyle::kDash,
                                   plat::PenStyle::kDot, plat::PenStyle::kDashDot,
                                   plat::PenStyle::kDashDotDot};
  for (int i = 0; i < 5; ++i) {
    dc.SelectPen({styles[i], 1 + i, i % 2 ? kInkRed : plat::kBlack});
    dc.MoveTo(60, 460 + 20 * i);
    dc.LineTo(700, 460 + 20 * i);
  }
  dc.SelectPen({plat::PenStyle::kSolid, 3, plat::kBlack});
  dc.MoveTo(750, 460);
  dc.LineTo(1100, 600);
  dc.SelectBrush({false, plat::MakeRgb(220, 220, 220)});
  dc.Rectangle(60, 580, 300, 680);
  dc.RoundRect(320, 580, 560, 680, 40, 40);
  const int tri[] = {600, 680, 700, 580, 800, 680};
  dc.Polygon(tri, 3);
  dc.FillRect(820, 620, 900, 680, kInkBlue);
  dc.PatBlt(920, 620, 60, 60, plat::kBlackness);
  // A fill pattern as a tiled mask under a clip, as the form boxes paint it.
  static const uint8_t hatch[] = {0x80, 0, 0x40, 0, 0x20, 0, 0x10, 0,
                                  0x08, 0, 0x04, 0, 0x02, 0, 0x01, 0};
  const plat::MonoBits tile{hatch, 8, 8, 2};
  dc.SelectBrush({false, plat::kBlack});
  dc.SetClipRect(60, 720, 397, 853);
  for (int y = 720; y < 853; y += 8)
    for (int x = 56; x < 397; x += 8) dc.BlitMono(x, y, 8, 8, tile, plat::kBrushWhereSet);
  dc.SetClipRect(0, 0, 0, 0);
  // Each raster operation of a 1-bit picture, stretched.
  static const uint8_t bars[] = {0xF0, 0x0F};
  const plat::MonoBits bar{bars, 16, 1, 2};
  dc.SetTextColor(plat::kBlack);
  dc.SetBkColor(plat::kWhite);
  const plat::Rop rops[] = {plat::kSrcCopy, plat::kNotSrcCopy, plat::kSrcAnd, plat::kBrushWhereSet};
  for (int i = 0; i < 4; ++i) dc.BlitMono(420 + 70 * i, 720, 64, 40, bar, rops[i]);
  // A colour picture and a cairo drawing, the second moved by the viewport origin.
  std::vector<uint32_t> rgb(16 * 8);
  for (int i = 0; i < 16 * 8; ++i) rgb[i] = (i % 16) < 8 ? kInkRed : kInkBlue;
  dc.StretchRgb(420, 780, 160, 80, rgb.data(), 16, 8, 16 * 4);
  dc.SetViewportOrg(600, 760);
  dc.DrawInto(0, 0, 100, 100, [](cairo_t* cr) {
    cairo_arc(cr, 50, 50, 40, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
  });
  dc.SetViewportOrg(0, 0);
  ASSERT_TRUE(dc.EndPage());
  // A smaller page: a clipped text and box.
  ASSERT_TRUE(dc.SetPageSize(800, 600));
  dc.SetClipRect(100, 100, 400, 300);
  dc.SelectFont({-60, 0, 0, 400, false, false, gothic});
  dc.SetTextColor(plat::kBlack);
  ASSERT_TRUE(dc.TextOut(80, 120, plat::Utf8ToSjis("切り抜き")));
  dc.FillRect(50, 250, 600, 400, plat::kBlack);
  dc.SetClipRect(0, 0, 0, 0);
}

class PdfPagesTest : public ::testing::Test {
 protected:
  paxtest::TempHome home;
  std::string Write(const std::string& name, const std::string& bytes) {
    home.WriteFile(name, bytes);
    return home.Path(name);
  }
};

// Our pages render as cairo's do: pdftoppm's dots of the two files differ at a few edge
// pixels only (the same outlines through two font programs, the same paths).
TEST_F(PdfPagesTest, PagesRenderAsCairosPdfOfTheSameCalls) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("qpdf");
  PdfDoc ours = MakeDoc(SurfaceKind::kPdf, 1240, 1000, 150);
  PdfDoc cairo = MakeDoc(SurfaceKind::kCairoPdf, 1240, 1000, 150);
  ASSERT_TRUE(ours.dc && cairo.dc);
  DrawSampler(*ours.dc);
  DrawSampler(*cairo.dc);
  ASSERT_TRUE(ours.dc->Finish());
  ASSERT_TRUE(cairo.dc->Finish());
  const std::string a = Write("ours.pdf", ours.bytes), b = Write("cairo.pdf", cairo.bytes);
  paxtest::ToolResult q = paxtest::RunTool({"qpdf", "--check", a});
  EXPECT_EQ(q.exit_code, 0) << q.out << q.err;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    GreyPage g = Render(home, a, page, 150), c = Render(home, b, page, 150);
    ASSERT_GT(g.w, 0);
    ASSERT_EQ(g.w, c.w);
    ASSERT_EQ(g.h, c.h);
    EXPECT_EQ(g.w, page == 1 ? 1240 : 800);
    long ink = 0;
    const long off = InkApart(g, c, &ink);
    EXPECT_GT(ink, page == 1 ? 50000 : 10000);
    EXPECT_LT(off, ink / 400) << off << " of " << ink << " ink dots differ";
    // Ghostscript (CUPS's rasteriser) draws our page as poppler does.
    const std::string stem = home.Path("gs" + std::to_string(page));
    paxtest::ToolResult r = paxtest::RunTool(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r150",
         "-dFirstPage=" + std::to_string(page), "-dLastPage=" + std::to_string(page),
         "-sOutputFile=" + stem + ".pgm", a});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    GreyPage gs = ReadPgm(stem + ".pgm");
    ASSERT_EQ(gs.w, g.w);
    ASSERT_EQ(gs.px.size(), g.px.size());
    long ours_ink = 0;
    const long gs_off = InkApart(gs, g, &ours_ink);
    // (Type 3 outlines of the plain faces took 4 times as many: Ghostscript fills a glyph
    // procedure as a path, every dot it touches, where it draws a font program's glyphs as
    // the font rasteriser does.)
    EXPECT_LT(gs_off, ours_ink / 200) << gs_off << " of " << ours_ink;
  }
}

// Synthetic bold and slant as the page images draw them (cairo's own PDF draws its bold
// glyphs from outlines at another size, a dot or two to the side).
TEST_F(PdfPagesTest, SyntheticBoldAndSlantAsThePageImagesDrawThem) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string gothic = plat::Utf8ToSjis("ＭＳ ゴシック");
  auto draw = [&](DeviceContext& dc) {
    dc.SetTextColor(plat::kBlack);
    dc.SelectFont({-40, 0, 0, 700, false, false, gothic});
    dc.TextOut(60, 20, plat::Utf8ToSjis("請求書 No.12 ｱｲｳ"));
    dc.SelectFont({-40, 0, 0, 700, true, false, gothic});
    dc.TextOut(60, 80, plat::Utf8ToSjis("御中 Total ｶﾅ"));
  };
  auto image = DeviceContext::CreateImage(SurfaceKind::kRgb, 800, 140, 150, 150);
  PdfDoc ours = MakeDoc(SurfaceKind::kPdf, 800, 140, 150);
  ASSERT_TRUE(image && ours.dc);
  draw(*image);
  draw(*ours.dc);
  ASSERT_TRUE(ours.dc->Finish());
  GreyPage page = Render(home, Write("b.pdf", ours.bytes), 1, 150), drawn;
  ASSERT_EQ(page.w, 800);
  drawn.w = 800, drawn.h = 140;
  cairo_surface_t* s = image->surface();
  cairo_surface_flush(s);
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 800; ++x) {
      const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
      drawn.px += static_cast<char>(reinterpret_cast<const uint32_t*>(row)[x] & 0xFF);
    }
  long ink = 0;
  const long off = InkApart(page, drawn, &ink);
  EXPECT_GT(ink, 5000);
  EXPECT_LT(off, ink / 100) << off << " of " << ink;
}

// Every font is in the file (the faces' TrueType subsets, the synthetic ones' outlines as
// Type 3), and the text reads back: 300 kanji in a plain face and in a bold one, whose glyphs
// take two Type 3 fonts (256 each).
TEST_F(PdfPagesTest, FontsAreEmbeddedAndTheTextReadsBack) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PdfDoc ours = MakeDoc(SurfaceKind::kPdf, 1240, 1000, 150);
  ASSERT_TRUE(ours.dc);
  DrawSampler(*ours.dc);
  // 300 kanji of one face, in rows of 30: more than one font's worth.
  std::string many;
  for (int i = 0; i < 300; ++i) {
    const int sjis = plat::JisToSjis(0x3021 + (i / 94) * 0x100 + i % 94);
    many += static_cast<char>(sjis >> 8), many += static_cast<char>(sjis & 0xFF);
  }
  for (int weight : {400, 700}) {
    ASSERT_TRUE(ours.dc->EndPage());
    ours.dc->SelectFont({-20, 0, 0, weight, false, false, ""});
    for (int r = 0; r < 10; ++r)
      ASSERT_TRUE(ours.dc->TextOut(20, 20 + 24 * r, many.substr(r * 60, 60)));
  }
  ASSERT_TRUE(ours.dc->Finish());
  const std::string a = Write("ours.pdf", ours.bytes);
  paxtest::ToolResult f = paxtest::RunTool({"pdffonts", a});
  ASSERT_EQ(f.exit_code, 0) << f.err;
  std::istringstream lines(f.out);
  std::string line;
  int subsets = 0, outlines = 0;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;  // the heading and its rule
    subsets += line.find("CID TrueType") != std::string::npos;
    outlines += line.find("Type 3") != std::string::npos;
    EXPECT_NE(line.find(" yes "), std::string::npos) << line;
  }
  EXPECT_GE(subsets, 2) << f.out;
  EXPECT_GE(outlines, 3) << f.out;
  EXPECT_NE(f.out.find("IPAMincho"), std::string::npos) << f.out;
  EXPECT_NE(f.out.find("IPAGothic"), std::string::npos) << f.out;
  paxtest::ToolResult t = paxtest::RunTool({"pdftotext", "-raw", a, "-"});
  std::string text;
  for (char c : t.out)
    if (c != ' ' && c != '\n' && c != '\f') text += c;
  EXPECT_NE(text.find("請求書No.12ｱｲｳ"), std::string::npos) << t.out;
  EXPECT_NE(text.find("切り抜き"), std::string::npos) << t.out;
  const std::string kanji = plat::SjisToUtf8(many);
  const size_t first = text.find(kanji);
  EXPECT_NE(first, std::string::npos) << t.out;
  EXPECT_NE(text.find(kanji, first + kanji.size()), std::string::npos) << t.out;
}

// Pages as cairo's surface makes them: the open page at Finish is a page when drawn on, a
// document never drawn on is one blank page.
TEST_F(PdfPagesTest, PageCountsFollowCairosSurface) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  struct Case {
    const char* name;
    const char* steps;  // d: draw, e: EndPage
    int pages;
  } const cases[] = {
      {"nothing", "", 1}, {"drawn", "d", 1}, {"ended", "de", 1}, {"two ended", "dede", 2},
      {"ended then drawn", "ded", 2}, {"two ends", "dee", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (SurfaceKind kind : {SurfaceKind::kPdf, SurfaceKind::kCairoPdf}) {
      PdfDoc d = MakeDoc(kind, 200, 100, 72);
      ASSERT_TRUE(d.dc);
      for (const char* s = c.steps; *s; ++s) {
        if (*s == 'd') d.dc->FillRect(10, 10, 50, 50, plat::kBlack);
        if (*s == 'e') {
          ASSERT_TRUE(d.dc->EndPage());
        }
      }
      ASSERT_TRUE(d.dc->Finish());
      paxtest::ToolResult q =
          paxtest::RunTool({"qpdf", "--show-npages", Write("n.pdf", d.bytes)});
      EXPECT_EQ(std::atoi(q.out.c_str()), c.pages) << (kind == SurfaceKind::kPdf ? "ours" : "cairo");
    }
  }
}

// A sink that stops taking bytes fails the context and its Finish.
TEST_F(PdfPagesTest, RefusedBytesFailTheDocument) {
  size_t taken = 0;
  auto dc = DeviceContext::CreateVector(
      SurfaceKind::kPdf,
      [&](const unsigned char*, size_t n) {
        if (taken > 2000) return false;
        taken += n;
        return true;
      },
      1240, 1000, 150, 150);
  ASSERT_TRUE(dc);
  dc->SelectFont({-40, 0, 0, 400, false, false, ""});
  for (int i = 0; i < 20 && dc->ok(); ++i) {
    dc->TextOut(20, 20, plat::Utf8ToSjis("請求書 No.") + std::to_string(i));
    dc->EndPage();
  }
  EXPECT_FALSE(dc->ok());
  EXPECT_FALSE(dc->Finish());
}

// A run's characters in one TextOutEach draw what TextOut of each alone draws: the same PDF
// bytes and the same page images, new characters and fonts (learnt on the way) among known
// ones, turned and synthetic-bold fonts, another colour.
TEST_F(PdfPagesTest, CharactersInOneCallDrawAsEachAlone) {
  const std::string gothic = plat::Utf8ToSjis("ＭＳ ゴシック"), mincho = plat::Utf8ToSjis("ＭＳ 明朝");
  const std::string text = plat::Utf8ToSjis("請求書No.12ｱ請求1A書");
  std::vector<DeviceContext::PlacedChar> chars;
  for (size_t i = 0, k = 0; i < text.size(); ++k) {
    const bool dbl = plat::IsLeadByte(static_cast<unsigned char>(text[i]));
    const uint32_t code = dbl ? static_cast<uint8_t>(text[i]) << 8 | static_cast<uint8_t>(text[i + 1])
                              : static_cast<uint8_t>(text[i]);
    chars.push_back({static_cast<int>(40 + 37 * k), static_cast<int>(30 + (k % 3) * 5), code});
    i += dbl ? 2 : 1;
  }
  const plat::LogFont fonts[] = {{-40, 0, 0, 400, false, false, gothic},
                                 {-30, 12, 0, 400, false, false, mincho},
                                 {-40, 0, 0, 700, false, false, gothic},
                                 {-36, 0, 900, 400, false, false, gothic}};
  auto draw = [&](DeviceContext& dc, bool each) {
    for (int round = 0; round < 3; ++round)
      for (size_t f = 0; f < std::size(fonts); ++f) {
        dc.SelectFont(fonts[f]);
        dc.SetTextColor(f == 1 ? plat::MakeRgb(200, 0, 0) : plat::kBlack);
        dc.SetViewportOrg(0, static_cast<int>(f * 90 + round * 250));
        // The second round starts on characters the fonts know, then meets new ones.
        std::vector<DeviceContext::PlacedChar> run = chars;
        if (round == 1) run.push_back({700, 40, static_cast<uint32_t>('Z')});
        // More characters than one call to the page takes.
        for (int k = 1; round == 2 && k < 10; ++k)
          for (const auto& c : chars) run.push_back({c.x + 3 * k, c.y + 9 * k, c.code});
        if (each) {
          dc.TextOutEach(run.data(), run.size());
          continue;
        }
        for (const auto& c : run) {
          const char bytes[2] = {static_cast<char>(c.code >> 8), static_cast<char>(c.code)};
          dc.TextOut(c.x, c.y, c.code > 0xFF ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1));
        }
      }
  };
  PdfDoc one = MakeDoc(SurfaceKind::kPdf, 800, 800, 150), each = MakeDoc(SurfaceKind::kPdf, 800, 800, 150);
  ASSERT_TRUE(one.dc && each.dc);
  draw(*one.dc, false);
  draw(*each.dc, true);
  ASSERT_TRUE(one.dc->Finish());
  ASSERT_TRUE(each.dc->Finish());
  EXPECT_GT(one.bytes.size(), 1000u);
  EXPECT_TRUE(one.bytes == each.bytes);
  for (SurfaceKind kind : {SurfaceKind::kMono, SurfaceKind::kRgb}) {
    auto a = DeviceContext::CreateImage(kind, 800, 800, 150, 150);
    auto b = DeviceContext::CreateImage(kind, 800, 800, 150, 150);
    ASSERT_TRUE(a && b);
    draw(*a, false);
    draw(*b, true);
    int stride_a = 0, stride_b = 0;
    EXPECT_TRUE(a->MonoRows(&stride_a) == b->MonoRows(&stride_b)) << static_cast<int>(kind);
  }
}

// A rectangle fill on a page moved by whole pixels writes the path cairo's rectangle gives
// (corners, close, the close's move), moved; on a turned page it goes through cairo's path.
TEST_F(PdfPagesTest, RectangleFillsWriteCairosRectanglePath) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  PdfDoc d = MakeDoc(SurfaceKind::kPdf, 400, 400, 72);
  ASSERT_TRUE(d.dc);
  d.dc->FillRect(10, 20, 50, 60, plat::kBlack);
  d.dc->SetViewportOrg(5, -7);
  d.dc->FillRect(10, 20, 11, 21, plat::MakeRgb(255, 0, 0));
  d.dc->FillRect(30, 30, 30, 90, plat::kBlack);  // empty: nothing
  ASSERT_TRUE(d.dc->Finish());
  const std::string qdf = home.Path("q.pdf");
  paxtest::RunTool({"qpdf", "--qdf", "--object-streams=disable", Write("r.pdf", d.bytes), qdf});
  std::ifstream f(qdf, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_NE(text.find("10 20 m\n50 20 l\n50 60 l\n10 60 l\nh\n10 20 m\nf\n"
                      "1 0 0 rg\n15 13 m\n16 13 l\n16 14 l\n15 14 l\nh\n15 13 m\nf\n"),
            std::string::npos);
  EXPECT_EQ(text.find("30 30 m"), std::string::npos);
}

}  // namespace
