// The metafile player through RenderMono: shapes land on the right dots for both formats
// (pixel probes), the picture frame maps onto the wanted size, fill modes and null objects
// behave as GDI's, and damaged records end the play without reading past the data.
#include "metafile/metafile.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "metafile/emf_writer.h"
#include "metafile_builder.h"

namespace {

using mftest::Bytes;

bool Black(const metafile::MonoRaster& r, int x, int y) {
  return (r.bits[static_cast<size_t>(y) * r.stride + x / 8] >> (7 - x % 8)) & 1;
}

TEST(MetafileDetect, Kinds) {
  EXPECT_EQ(metafile::Detect(mftest::Wmf(true, 10, 10).Build().data(), 40), metafile::Kind::kWmf);
  Bytes bare = mftest::Wmf(false, 0, 0).Build();
  EXPECT_EQ(metafile::Detect(bare.data(), bare.size()), metafile::Kind::kWmf);
  Bytes emf = mftest::Emf(10, 10).Build();
  EXPECT_EQ(metafile::Detect(emf.data(), emf.size()), metafile::Kind::kEmf);
  const uint8_t junk[32] = {'B', 'M'};
  EXPECT_EQ(metafile::Detect(junk, sizeof junk), metafile::Kind::kUnknown);
}

TEST(MetafilePlay, WmfRectangleScaledToTheTarget) {
  // A 100 x 100 unit picture with a black rectangle over its left half, drawn at 50 x 40.
  Bytes wmf = mftest::Wmf(false, 0, 0)
                  .Window(0, 0, 100, 100)
                  .Brush(0x000000)
                  .Select(0)
                  .NullPen()
                  .Select(1)
                  .Rect(0, 0, 50, 100)
                  .Build();
  metafile::MonoRaster r;
  ASSERT_TRUE(metafile::RenderMono(wmf.data(), wmf.size(), 64, 40, 50, 40, &r));
  EXPECT_TRUE(Black(r, 2, 2));
  EXPECT_TRUE(Black(r, 23, 38));
  EXPECT_FALSE(Black(r, 27, 20));
  EXPECT_FALSE(Black(r, 55, 20));  // beyond the picture's rectangle
}

TEST(MetafilePlay, WmfPlaceableBoxAndEvenOddPolygon) {
  // A self-overlapping star polygon: with the alternate fill mode its centre stays white.
  Bytes wmf = mftest::Wmf(true, 200, 200)
                  .Brush(0x000000)
                  .Select(0)
                  .Polygon({{100, 0}, {160, 200}, {0, 70}, {200, 70}, {40, 200}})
                  .Build();
  metafile::MonoRaster r;
  ASSERT_TRUE(metafile::RenderMono(wmf.data(), wmf.size(), 200, 200, 200, 200, &r));
  EXPECT_FALSE(Black(r, 100, 110));  // the pentagon in the middle: crossed twice
  EXPECT_TRUE(Black(r, 100, 30));    // a point of the star
  EXPECT_FALSE(Black(r, 5, 195));
}

TEST(MetafilePlay, EmfShapesStockObjectsAndFrame) {
  Bytes emf = mftest::Emf(300, 200)
                  .Stock(8)  // NULL_PEN
                  .Stock(4)  // BLACK_BRUSH
                  .Rect(0, 0, 150, 100)
                  .Brush(1, 0xFFFFFF)
                  .Select(1)
                  .Ellipse(25, 25, 75, 75)  // white hole inside the black square
                  .Stock(4)
                  .Polygon16({{200, 100}, {300, 200}, {200, 200}})
                  .Build();
  metafile::MonoRaster r;
  // Drawn at half size: the frame (300 x 200 dots) maps onto 150 x 100.
  ASSERT_TRUE(metafile::RenderMono(emf.data(), emf.size(), 150, 100, 150, 100, &r));
  EXPECT_TRUE(Black(r, 5, 5));
  EXPECT_FALSE(Black(r, 25, 25));  // the ellipse's centre
  EXPECT_TRUE(Black(r, 70, 45));
  EXPECT_FALSE(Black(r, 80, 20));
  EXPECT_TRUE(Black(r, 105, 95));  // the triangle
  EXPECT_FALSE(Black(r, 140, 55));
}

// 16-bit parameters holding bytes, low byte first (strings, LOGFONT face names).
std::vector<int> Packed(const std::string& bytes, size_t room) {
  std::string b = bytes;
  b.resize(room, '\0');
  std::vector<int> out;
  for (size_t i = 0; i < b.size(); i += 2)
    out.push_back(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
  return out;
}

int InkIn(const metafile::MonoRaster& r, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Black(r, x, y);
  return n;
}

mftest::Bytes WmfText(const std::string& sjis, int x, int y, int align) {
  // CREATEFONTINDIRECT: height -40 (a 40-unit character), weight 700, face "IPAGothic".
  std::vector<int> font{-40, 0, 0, 0, 700, 0, 0, 0, 0};
  for (int v : Packed("IPAGothic", 32)) font.push_back(v);
  mftest::Wmf real(false, 0, 0);
  real.Window(0, 0, 200, 100);
  auto record = [&](int fn, const std::vector<int>& params) { real.Raw(fn, params); };
  record(0x02FB, font);
  record(0x012D, {0});
  record(0x012E, {align});
  std::vector<int> text{static_cast<int>(sjis.size())};
  for (int v : Packed(sjis, (sjis.size() + 1) / 2 * 2)) text.push_back(v);
  text.push_back(y), text.push_back(x);
  record(0x0521, text);
  return real.Build();
}

TEST(MetafileText, WmfTextInTheSelectedFont) {
  // "MM" with its top at (20, 10): ink in the text's box, none elsewhere.
  mftest::Bytes top = WmfText("MM", 20, 10, 0);
  metafile::MonoRaster r;
  ASSERT_TRUE(metafile::RenderMono(top.data(), top.size(), 200, 100, 200, 100, &r));
  EXPECT_GT(InkIn(r, 20, 10, 90, 55), 200);
  EXPECT_EQ(InkIn(r, 0, 60, 200, 100), 0);
  EXPECT_EQ(InkIn(r, 120, 0, 200, 100), 0);
  // Baseline alignment at y = 50: the same letters end above it.
  mftest::Bytes base = WmfText("MM", 20, 50, 24);
  ASSERT_TRUE(metafile::RenderMono(base.data(), base.size(), 200, 100, 200, 100, &r));
  EXPECT_GT(InkIn(r, 20, 10, 90, 50), 200);
  EXPECT_EQ(InkIn(r, 0, 52, 200, 100), 0);
  // Shift-JIS text (a kanji) is drawn too.
  mftest::Bytes kanji = WmfText("\x93\xFA", 20, 10, 0);
  ASSERT_TRUE(metafile::RenderMono(kanji.data(), kanji.size(), 200, 100, 200, 100, &r));
  EXPECT_GT(InkIn(r, 20, 10, 70, 55), 50);
}

TEST(MetafileText, EmfWideText) {
  // EXTCREATEFONTINDIRECTW (handle 1, height -50) and EXTTEXTOUTW of "Hi" at (10, 10).
  mftest::Emf e(300, 100);
  std::vector<uint32_t> font{1, static_cast<uint32_t>(-50), 0, 0, 0, 400, 0, 0};
  std::u16string face = u"IPAGothic";
  face.resize(32, u'\0');
  for (size_t i = 0; i < 32; i += 2)
    font.push_back(face[i] | static_cast<uint32_t>(face[i + 1]) << 16);
  e.Raw(82, font);
  e.Raw(37, {1});
  // bounds (4), mode, x scale, y scale, reference point, count, string offset, options,
  // rectangle (4), dx offset, then the string.
  std::vector<uint32_t> text{0, 0, 0, 0, 1, 0, 0, 10, 10, 2, 8 + 4 * 17, 0, 0, 0, 0, 0, 0};
  text.push_back('H' | 'i' << 16);
  e.Raw(84, text);
  mftest::Bytes emf = e.Build();
  metafile::MonoRaster r;
  ASSERT_TRUE(metafile::RenderMono(emf.data(), emf.size(), 300, 100, 300, 100, &r));
  EXPECT_GT(InkIn(r, 10, 10, 80, 70), 150);
  EXPECT_EQ(InkIn(r, 100, 0, 300, 100), 0);
}

TEST(MetafilePlay, DamagedRecordsStopSafely) {
  Bytes wmf =
      mftest::Wmf(false, 0, 0).Window(0, 0, 10, 10).Brush(0).Select(0).Rect(0, 0, 10, 10).Build();
  // A record claiming more words than there are, then a polygon with a lying count.
  for (size_t cut = 0; cut < wmf.size(); ++cut) {
    metafile::MonoRaster r;
    metafile::RenderMono(wmf.data(), cut, 10, 10, 10, 10, &r);
  }
  Bytes lying = mftest::Wmf(false, 0, 0).Record(0x0324, {30000, 1, 2}).Build();
  metafile::MonoRaster r;
  EXPECT_TRUE(metafile::RenderMono(lying.data(), lying.size(), 10, 10, 10, 10, &r));
  Bytes emf = mftest::Emf(10, 10).Record(86, {0, 0, 0, 0, 0x7FFFFFFF}).Build();
  EXPECT_TRUE(metafile::RenderMono(emf.data(), emf.size(), 10, 10, 10, 10, &r));
  EXPECT_FALSE(metafile::RenderMono(emf.data(), 40, 10, 10, 10, 10, &r));
}

// A picture is whole only when every record lies inside the data up to its end record: every
// cut of a WMF (bare and placeable) and of an EMF is refused, as is an EMF whose header counts
// more bytes than there are.
TEST(MetafileDetect, WholeUpToTheEndRecord) {
  const Bytes files[] = {
      mftest::Wmf(false, 0, 0).Window(0, 0, 10, 10).Brush(0).Select(0).Rect(0, 0, 10, 10).Build(),
      mftest::Wmf(true, 10, 10).Brush(0).Select(0).Rect(0, 0, 10, 10).Build(),
      mftest::Emf(10, 10).Brush(1, 0).Select(1).Rect(0, 0, 10, 10).Build()};
  for (const Bytes& f : files) {
    EXPECT_TRUE(metafile::Whole(f.data(), f.size()));
    for (size_t cut = 0; cut < f.size(); ++cut)
      EXPECT_FALSE(metafile::Whole(f.data(), cut)) << "cut at " << cut;
  }
  Bytes counted = files[2];
  counted[48] = static_cast<uint8_t>(counted[48] + 4);  // the header's byte count
  EXPECT_FALSE(metafile::Whole(counted.data(), counted.size()));
}

// What EmfWriter writes plays back: a file of 200 x 100 dots on a reference device of 10 dots
// a millimetre. Fills without a frame, a 1-bit picture under SRCAND (its clear bits leave
// what is under them), a colour picture copied, a clip that RestoreDC lifts, and a
// character of text.
TEST(EmfWriter, RecordsPlayBack) {
  metafile::EmfWriter w(200, 100, 200, 100, 20, 10, 2000, 1000, u"test");
  w.SetMapMode(1);
  w.SetWorldTransform(1, 0, 0, 1, 0, 0);
  w.CreateBrush(2, 0, 0x000000);
  w.SelectObject(2);
  w.SelectObject(metafile::kStockNullPen);
  w.Rectangle(10, 10, 51, 31);  // [10, 50) x [10, 30) with the null pen's dot less
  // 16 x 2 picture, 32 x 4 at (40, 12): its left half clear (over the box's right edge),
  // its right half set.
  const uint8_t bits[] = {0x00, 0xFF, 0x00, 0xFF};
  const uint32_t pal[2] = {0xFFFFFF, 0x000000};
  w.StretchDib(40, 12, 32, 4, 16, 2, 1, bits, 2, pal, 2, 0x8800C6);
  const uint32_t grey[4] = {0x202020, 0x202020, 0xFFFFFF, 0xFFFFFF};  // 2 x 2: dark top row
  w.StretchDib(100, 10, 20, 20, 2, 2, 32, reinterpret_cast<const uint8_t*>(grey), 8, nullptr, 0,
               0xCC0020);
  w.SaveDc();
  w.IntersectClipRect(0, 60, 100, 100);
  w.Rectangle(0, 0, 201, 101);
  w.RestoreDc(-1);
  w.Rectangle(150, 40, 161, 51);
  metafile::EmfFont f;
  f.height = -30;
  f.face = u"IPAGothic";
  w.CreateFont(3, f);
  w.SelectObject(3);
  w.SetTextColor(0x000000);
  w.TextOutW(160, 60, u"W", {30});
  std::vector<uint8_t> emf = w.Finish();
  ASSERT_EQ(emf.size() % 4, 0u);
  EXPECT_EQ(emf[48] | emf[49] << 8 | emf[50] << 16, static_cast<int>(emf.size()));

  metafile::MonoRaster r;
  ASSERT_TRUE(metafile::RenderMono(emf.data(), emf.size(), 200, 100, 200, 100, &r));
  EXPECT_TRUE(Black(r, 11, 11));
  EXPECT_TRUE(Black(r, 48, 28));
  EXPECT_FALSE(Black(r, 53, 28));
  EXPECT_TRUE(Black(r, 45, 13)) << "clear bits keep the box under them";
  EXPECT_FALSE(Black(r, 53, 13)) << "...and the paper";
  EXPECT_TRUE(Black(r, 60, 13)) << "set bits";
  EXPECT_TRUE(Black(r, 70, 15));
  EXPECT_FALSE(Black(r, 73, 13));
  EXPECT_TRUE(Black(r, 105, 12));
  EXPECT_FALSE(Black(r, 105, 25)) << "the picture's white bottom row copies over";
  EXPECT_TRUE(Black(r, 50, 80)) << "inside the clip";
  EXPECT_FALSE(Black(r, 150, 80)) << "outside the clip";
  EXPECT_FALSE(Black(r, 80, 40));
  EXPECT_TRUE(Black(r, 155, 45)) << "after RestoreDC the clip is gone";
  int ink = 0;
  for (int y = 60; y < 92; ++y)
    for (int x = 160; x < 195; ++x) ink += Black(r, x, y);
  EXPECT_GT(ink, 40) << "the character";
}

}  // namespace

namespace {

// Darkest grey (0 black .. 255 white) of an RGB24 surface's region.
int Darkest(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int darkest = 255;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(d + static_cast<size_t>(y) * stride)[x];
      darkest = std::min(darkest, static_cast<int>(p & 0xFF));
    }
  return darkest;
}

}  // namespace

// A page played reduced onto a colour surface through a caller's transform (the viewer's
// zoom, a printer's scale): the text lies where its shapes lie, at their scale (its place
// and size are not taken through the caller's transform twice), and a rule one dot high,
// a quarter of a pixel here, still shows.
// Metafiles naming 200 faces that are not installed all end in one of the few font files:
// each file is opened (and mapped) once, not once a name, so a long run of metafiles with
// names of their own cannot map the same file until memory runs out.
TEST(MetafileText, ManyFaceNamesMapEachFontFileOnce) {
  for (int k = 0; k < 200; ++k) {
    metafile::EmfWriter w(100, 50, 100, 50, 10, 5, 1000, 500, u"test");
    metafile::EmfFont f;
    f.height = -30;
    f.face = u"NoSuchFace" + std::u16string(1, static_cast<char16_t>(u'A' + k % 26)) +
             std::u16string(1, static_cast<char16_t>(u'A' + k / 26));
    w.CreateFont(1, f);
    w.SelectObject(1);
    w.TextOutW(10, 10, u"W", {30});
    std::vector<uint8_t> emf = w.Finish();
    metafile::MonoRaster r;
    ASSERT_TRUE(metafile::RenderMono(emf.data(), emf.size(), 100, 50, 100, 50, &r));
  }
  std::map<std::string, int> maps;  // font file: its mappings in this process
  std::ifstream in("/proc/self/maps");
  for (std::string line; std::getline(in, line);) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    for (const char* ext : {".ttf", ".otf", ".ttc"})
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ext) == 0) ++maps[path];
  }
  ASSERT_FALSE(maps.empty()) << "no font file mapped: the text was not drawn";
  for (const auto& [path, n] : maps) EXPECT_LE(n, 4) << path;
}

TEST(MetafilePlay, ReducedPageKeepsTextPlaceAndThinRules) {
  metafile::EmfWriter w(400, 200, 400, 200, 40, 20, 4000, 2000, u"test");
  w.SetMapMode(1);
  w.SetWorldTransform(1, 0, 0, 1, 0, 0);
  w.CreateBrush(2, 0, 0x000000);
  w.SelectObject(2);
  w.SelectObject(metafile::kStockNullPen);
  w.Rectangle(0, 20, 401, 22);  // one dot high (the null pen's dot less)
  metafile::EmfFont f;
  f.height = -80;
  f.face = u"IPAGothic";
  w.CreateFont(3, f);
  w.SelectObject(3);
  w.SetTextColor(0x000000);
  w.TextOutW(200, 100, u"W", {80});
  std::vector<uint8_t> emf = w.Finish();

  // Device 100 x 50: the page of 400 x 200 user units under a scale of 1/4.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 50);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 0.25, 0.25);
  ASSERT_TRUE(metafile::Play(cr, emf.data(), emf.size(), 0, 0, 400, 200));
  cairo_destroy(cr);
  // "W" of 80 dots at (200, 100): 20 x 20 pixels at (50, 25).
  EXPECT_LT(Darkest(s, 50, 25, 72, 47), 100) << "the text is not at its place";
  EXPECT_EQ(Darkest(s, 0, 25, 48, 50), 255) << "text left of its place";
  EXPECT_EQ(Darkest(s, 0, 6, 100, 24), 255);
  EXPECT_LT(Darkest(s, 0, 5, 100, 6), 230) << "the thin rule is gone";
  cairo_surface_destroy(s);
}
