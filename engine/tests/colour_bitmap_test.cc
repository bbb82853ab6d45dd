// The colour picture scaler: which source pixels and rows each target takes (enlarging and
// shrinking), nibble order at odd widths, rows of either order and the heads it writes; the
// device-stretch width; and the BMPs ImageMagick writes (every depth, its default V5 head,
// RLE, 32 bits, 16 bits, cut short), each with the result the picture path turns into a
// status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour.h"
#include "engine/colour_bitmap.h"
#include "engine/raster_blocks.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A BMP of bits 4, 8, 24 or 32 whose stored rows (bottom first unless top_down) are `rows`,
// each padded to 4 bytes; head of info_size bytes, `entries` table entries of grey levels.
Bytes MakeBmp(int width, int bits, const std::vector<Bytes>& rows, bool top_down = false,
              uint32_t info_size = 40, int entries = -1) {
  if (entries < 0) entries = bits <= 8 ? 1 << bits : 0;
  size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  size_t off = 14 + info_size + static_cast<size_t>(entries) * 4;
  Bytes b(off + stride * rows.size(), 0);
  b[0] = 'B', b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(off));
  Put32(b, 14, info_size);
  Put32(b, 18, static_cast<uint32_t>(width));
  int h = static_cast<int>(rows.size());
  Put32(b, 22, static_cast<uint32_t>(top_down ? -h : h));
  b[26] = 1, b[28] = static_cast<uint8_t>(bits);
  Put32(b, 46, bits <= 8 && entries < (1 << bits) ? static_cast<uint32_t>(entries) : 0);
  for (int e = 0; e < entries; ++e)
    for (int c = 0; c < 3; ++c) b[14 + info_size + 4 * e + c] = static_cast<uint8_t>(e * 16 + c);
  for (size_t r = 0; r < rows.size(); ++r)
    memcpy(b.data() + off + r * stride, rows[r].data(), rows[r].size());
  return b;
}

struct Scaled {
  Bytes bmp;
  int width = 0, height = 0, bits = 0;
  size_t Offset() const { return Get32(bmp, 10); }
  const uint8_t* Row(int k) const {  // k from the bottom
    return bmp.data() + Offset() + engine::ColourRowBytes(width, bits) * static_cast<size_t>(k);
  }
};
Scaled Scale(const Bytes& src, int w, int h) {
  Scaled s;
  EXPECT_EQ(engine::ScaleColorBitmap(src.data(), src.size(), w, h, &s.bmp), 0);
  if (s.bmp.size() < 54) return s;
  s.width = static_cast<int>(Get32(s.bmp, 18));
  s.height = static_cast<int>(Get32(s.bmp, 22));
  s.bits = s.bmp[28];
  EXPECT_EQ(Get32(s.bmp, 14), 40u);
  EXPECT_EQ(Get32(s.bmp, 2), s.bmp.size());
  EXPECT_EQ(Get32(s.bmp, 30), 0u);
  EXPECT_EQ(s.bmp.size(), s.Offset() + engine::ColourRowBytes(s.width, s.bits) * s.height);
  return s;
}

TEST(ScaleColorBitmap, PixelsAndRowsTheAccumulatorsTake) {
  // 3 pixels to 7: the thirds add up to just under one, so the last pixel fills the 7th.
  Scaled e = Scale(MakeBmp(3, 8, {{1, 2, 3}}), 7, 1);
  EXPECT_EQ(Bytes(e.Row(0), e.Row(0) + 7), (Bytes{1, 1, 2, 2, 3, 3, 3}));
  // 10 rows to 4 (2.5 a row): source rows 1, 4, 6 and 9.
  std::vector<Bytes> rows;
  for (uint8_t r = 0; r < 10; ++r) rows.push_back({r});
  Scaled s = Scale(MakeBmp(1, 8, rows), 1, 4);
  ASSERT_EQ(s.height, 4);
  EXPECT_EQ((Bytes{s.Row(0)[0], s.Row(1)[0], s.Row(2)[0], s.Row(3)[0]}), (Bytes{1, 4, 6, 9}));
  // 5 pixels to 2 and 2 rows to 5: every target filled from the source.
  Scaled m = Scale(MakeBmp(5, 8, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}), 2, 5);
  EXPECT_EQ(Bytes(m.Row(0), m.Row(0) + 2), (Bytes{2, 5}));
  EXPECT_EQ(Bytes(m.Row(4), m.Row(4) + 2), (Bytes{7, 10}));
  // The table comes along in full, with the 40-byte head.
  EXPECT_EQ(m.Offset(), 54u + 1024u);
  EXPECT_EQ(m.bmp[54 + 4 * 3], 48);
}

TEST(ScaleColorBitmap, NibblesKeepTheirOrderAtOddWidths) {
  // Indexes 1, 2, 3 in bytes 0x12 0x30.
  Scaled same = Scale(MakeBmp(3, 4, {{0x12, 0x30}}), 3, 1);
  EXPECT_EQ(same.bits, 4);
  EXPECT_EQ(Bytes(same.Row(0), same.Row(0) + 4), (Bytes{0x12, 0x30, 0, 0}));
  Scaled twice = Scale(MakeBmp(3, 4, {{0x12, 0x30}}), 6, 1);
  EXPECT_EQ(Bytes(twice.Row(0), twice.Row(0) + 3), (Bytes{0x11, 0x22, 0x33}));
  Scaled odd = Scale(MakeBmp(3, 4, {{0x12, 0x30}}), 5, 1);
  EXPECT_EQ(odd.Row(0)[2] & 0x0F, 0) << "nothing past the 5th pixel";
  EXPECT_EQ(odd.Row(0)[2] >> 4, 3);
}

TEST(ScaleColorBitmap, RowOrderHeadsAndDepths) {
  // 24 bits, 2 x 2, stored bottom-up as (bottom) 01 02 03, 04 05 06 and (top) 07 08 09,
  // 0A 0B 0C; the same image top-down with a V5 head gives the same bottom-up result.
  const Bytes bottom = {1, 2, 3, 4, 5, 6}, top = {7, 8, 9, 10, 11, 12};
  Scaled up = Scale(MakeBmp(2, 24, {bottom, top}), 2, 2);
  Scaled down = Scale(MakeBmp(2, 24, {top, bottom}, true, 124), 2, 2);
  EXPECT_EQ(up.bmp, down.bmp);
  EXPECT_EQ(Bytes(up.Row(1), up.Row(1) + 6), top);
  // 32 bits become 24 (the fourth byte dropped).
  Scaled deep = Scale(MakeBmp(1, 32, {{1, 2, 3, 99}}), 1, 1);
  EXPECT_EQ(deep.bits, 24);
  EXPECT_EQ(Bytes(deep.Row(0), deep.Row(0) + 3), (Bytes{1, 2, 3}));
  // A short table (biClrUsed 2) is padded with black entries, none read past the data.
  Scaled few = Scale(MakeBmp(2, 8, {{0, 1}}, false, 40, 2), 2, 1);
  EXPECT_EQ(few.Offset(), 54u + 1024u);
  EXPECT_EQ(few.bmp[54 + 4 + 2], 16 + 2);
  EXPECT_EQ(few.bmp[54 + 8], 0);
}

TEST(ScaleColorBitmap, RefusesWhatItCannotTake) {
  Bytes ok = MakeBmp(4, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  Bytes out;
  struct Case {
    const char* what;
    Bytes bmp;
    int w, h, code;
  };
  Bytes cut = ok;
  cut.resize(cut.size() - 3);
  Bytes rle = ok;
  rle[30] = 1;
  Bytes bits16 = ok;
  bits16[28] = 16;
  Bytes mono = ok;
  mono[28] = 1;
  const Case cases[] = {
      {"pixels cut short", cut, 4, 2, engine::kStretchFormat},
      {"compressed", rle, 4, 2, engine::kStretchFormat},
      {"16 bits", bits16, 4, 2, engine::kStretchFormat},
      {"1 bit", mono, 4, 2, engine::kStretchFormat},
      {"no BMP", Bytes{'P', '6', 0, 0}, 4, 2, engine::kStretchFormat},
      {"zero width", ok, 0, 2, engine::kStretchTarget},
      {"too high", ok, 4, 65536, engine::kStretchTarget},
      {"too large", ok, 65535, 65535, engine::kStretchTarget},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::ScaleColorBitmap(c.bmp.data(), c.bmp.size(), c.w, c.h, &out), c.code)
        << c.what;
}

class ColourStretch : public paxtest::HomeTest {
 protected:
  int StretchedWidth(const Bytes& src, const char* setting) {
    home.WriteIni("QZREPORT.INI",
                  std::string("[ColorPrinter]\nStretchByWindowsAPI=") + setting + "\n");
    engine::GetColorPrinterInfo();
    Bytes out;
    EXPECT_EQ(engine::StretchColorBmp(src.data(), src.size(), 101, 3, &out), 0);
    return out.size() > 22 ? static_cast<int>(Get32(out, 18)) : -1;
  }
};

TEST_F(ColourStretch, DeviceStretchRaisesFourAndEightBitWidthsToFour) {
  Bytes eight = MakeBmp(4, 8, {{1, 2, 3, 4}});
  Bytes rgb = MakeBmp(1, 24, {{1, 2, 3}});
  EXPECT_EQ(StretchedWidth(eight, "true"), 104);
  EXPECT_EQ(StretchedWidth(rgb, "TRUE"), 101);
  EXPECT_EQ(StretchedWidth(eight, "yes"), 101);
  home.WriteIni("QZREPORT.INI", "");
  engine::GetColorPrinterInfo();
}

// The BMPs ImageMagick writes from one picture (a red-to-blue gradient, top to bottom), made
// in one run: every depth scales with red above and blue below; RLE, 32 bits with alpha
// (bit fields), 16 bits and a file cut short are refused.
TEST_F(ColourStretch, ImageMagickFiles) {
  PAXTEST_REQUIRE_TOOL("convert");
  const std::string d = home.Path("");
  auto out_as = [&](const char* options, const char* name) {
    std::vector<std::string> a = {"(", "+clone"};
    for (const char* p = options; *p;) {
      const char* e = strchr(p, ' ');
      a.emplace_back(p, e ? e - p : strlen(p));
      p = e ? e + 1 : p + strlen(p);
    }
    for (const char* t : {"-write", "", "+delete", ")"}) a.emplace_back(t);
    std::string n = name;
    size_t colon = n.find(':');
    a[a.size() - 3] = colon == std::string::npos ? d + n : n.substr(0, colon + 1) + d + n.substr(colon + 1);
    return a;
  };
  std::vector<std::string> argv = {"convert", "-size", "37x23", "gradient:red-blue"};
  const struct {
    const char* options;
    const char* file;
    int code;
  } cases[] = {
      {"-colors 16 -type Palette -compress None", "BMP3:p4.bmp", 0},
      {"-colors 200 -type Palette -compress None", "BMP3:p8.bmp", 0},
      {"-type TrueColor", "BMP3:rgb.bmp", 0},
      {"-type TrueColor", "v5.bmp", 0},
      {"-colors 200 -type Palette -compress RLE", "BMP3:rle.bmp", engine::kStretchFormat},
      {"-alpha set -channel A -evaluate set 50% +channel", "alpha.bmp", engine::kStretchFormat},
      {"-define bmp:subtype=RGB565", "rgb565.bmp", engine::kStretchFormat},
  };
  for (const auto& c : cases)
    for (std::string& a : out_as(c.options, c.file)) argv.push_back(a);
  argv.push_back("null:");
  paxtest::ToolResult run = paxtest::RunTool(argv);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto scale = [&](std::string bytes, Bytes* out) {
    Bytes src(bytes.begin(), bytes.end());
    return engine::ScaleColorBitmap(src.data(), src.size(), 74, 46, out);
  };
  for (const auto& c : cases) {
    std::string name = c.file;
    name = name.substr(name.find(':') + 1);
    std::string bytes = paxtest::ReadAll(d + name);
    ASSERT_GT(bytes.size(), 54u) << name;
    Bytes out;
    ASSERT_EQ(scale(bytes, &out), c.code) << name;
    if (c.code != 0) continue;
    const int bits = out[28];
    const size_t off = Get32(out, 10), row = engine::ColourRowBytes(74, bits);
    auto red_less_blue = [&](int k) {  // of the first pixel of row k from the bottom
      const uint8_t* p = out.data() + off + row * static_cast<size_t>(k);
      int idx = bits == 4 ? p[0] >> 4 : bits == 8 ? p[0] : -1;
      const uint8_t* c3 = idx >= 0 ? out.data() + 54 + 4 * idx : p;
      return c3[2] - c3[0];
    };
    EXPECT_GT(red_less_blue(45), 150) << name;
    EXPECT_LT(red_less_blue(0), -150) << name;
    if (name == "rgb.bmp") {
      Bytes cut;
      EXPECT_EQ(scale(bytes.substr(0, bytes.size() / 2), &cut), engine::kStretchFormat);
    }
  }
}

}  // namespace
