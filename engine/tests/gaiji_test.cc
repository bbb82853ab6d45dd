// User-defined characters: SFNT commands and the map file, the remapping rules, the glyph
// sizes, the code ranges, and glyphs drawn from the configured fonts (their shapes probed).
#include "engine/gaiji.h"

#include <gtest/gtest.h>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "picture_fixture.h"

namespace {

class Gaiji : public pictest::PictureTest {};

struct Glyph {
  int rc = -9, row_bytes = 0, rows = 0, bytes = 0;
  std::vector<uint8_t> bits;
  bool Ink(int x, int y) const {
    return (bits[static_cast<size_t>(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
  }
  int Count() const {
    int n = 0;
    for (uint8_t b : bits) n += __builtin_popcount(b);
    return n;
  }
  // Columns that hold ink.
  int Width() const {
    int lo = 1 << 30, hi = -1;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < row_bytes * 8; ++x)
        if (Ink(x, y)) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi < 0 ? 0 : hi - lo + 1;
  }
};

Glyph Render(int h, int w, int code, int font = 0, int bold = 0) {
  Glyph g;
  uint8_t* bits = nullptr;
  void* block = engine::RenderGaijiGlyph(h, w, code, &bits, &g.row_bytes, &g.rows, &g.bytes, &g.rc,
                                         font, bold);
  if (block) {
    g.bits.assign(bits, bits + g.bytes);
    engine::GMemFree(block);
  }
  return g;
}

TEST_F(Gaiji, SfntCommandsFillTheMap) {
  engine::AddGaijiFontMap("/{SFNT 1,8140,8150,F040,\"Face\"}/");
  ASSERT_EQ(engine::GaijiFontMap().size(), 1u);
  const engine::GaijiMapEntry& e = engine::GaijiFontMap()[0];
  EXPECT_EQ(e.font, 1);
  EXPECT_EQ(e.from, 0x8140);
  EXPECT_EQ(e.to, 0x8150);
  EXPECT_EQ(e.assign, 0xF040);
  EXPECT_STREQ(e.face, "Face");
  // Gothic requests for F040..F050 map to 8140..8150 of Face; Mincho requests do not.
  engine::GaijiFont f;
  unsigned char code[2] = {0xF0, 0x45};
  EXPECT_EQ(engine::MapGaijiCode(&f, code, 1), 1);
  EXPECT_EQ(code[0], 0x81);
  EXPECT_EQ(code[1], 0x45);
  EXPECT_EQ(f.face, "Face");
  unsigned char other[2] = {0xF0, 0x45};
  engine::GaijiFont g;
  EXPECT_EQ(engine::MapGaijiCode(&g, other, 0), 0);
  unsigned char past[2] = {0xF0, 0x51};
  EXPECT_EQ(engine::MapGaijiCode(&f, past, 1), 0);
}

TEST_F(Gaiji, MalformedCommandsAddNothing) {
  const char* bad[] = {
      "/{SFNT 2,8140,8150,F040,\"Face\"}/",  // font number 2
      "/{SFNT 1,8140,8150}/",                // stops before the assign code
      "/{SFNT 1,81G0,8150,F040,Face}/",      // not hexadecimal
      "/{SFNT 1,8140,8150,F040",             // never closed
  };
  for (const char* c : bad) engine::AddGaijiFontMap(c);
  EXPECT_TRUE(engine::GaijiFontMap().empty());
  // A face without quotes, cut to 35 bytes.
  engine::AddGaijiFontMap("/{SFNT 99 8140 8140 F040 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789XYZ}/");
  ASSERT_EQ(engine::GaijiFontMap().size(), 1u);
  EXPECT_STREQ(engine::GaijiFontMap()[0].face, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
}

TEST_F(Gaiji, BothFontsEntryAndFirstMatchWins) {
  engine::AddGaijiFontMap("/{SFNT 99,8140,8141,F040,\"First\"}/");
  engine::AddGaijiFontMap("/{SFNT 0,8240,8241,F040,\"Second\"}/");
  for (int font : {0, 1}) {
    engine::GaijiFont f;
    unsigned char code[2] = {0xF0, 0x41};
    EXPECT_EQ(engine::MapGaijiCode(&f, code, font), 1);
    EXPECT_EQ(f.face, "First");
    EXPECT_EQ(code[0] << 8 | code[1], 0x8141);
  }
}

TEST_F(Gaiji, MapFileIsReadAtTheFirstGlyph) {
  home.WriteIni("GAIJI.MAP",
                "2\nENTRY 99 81A1 81A1 F040 IPAGothic\nENTRY 01 84A0 84A0 F041 IPAGothic\n");
  home.WriteIni("QZREPORT.INI", "[GaijiFontName]\nFontExchange=" + home.Path("GAIJI.MAP") + "\n");
  Glyph square = Render(24, 24, 0xF040);
  ASSERT_EQ(engine::GaijiFontMap().size(), 2u);
  EXPECT_EQ(engine::GaijiFontMap()[1].font, 1);
  EXPECT_EQ(engine::GaijiFontMap()[1].from, 0x84A0);
  EXPECT_EQ(engine::GaijiFontMap()[1].assign, 0xF041);
  EXPECT_STREQ(engine::GaijiFontMap()[1].face, "IPAGothic");
  // The black square fills most of its cell.
  ASSERT_EQ(square.rc, 0);
  EXPECT_GT(square.Count(), 24 * 24 / 3);
  // The box-drawing vertical line (Gothic requests only): ink in a narrow band of columns
  // down the cell.
  Glyph line = Render(24, 24, 0xF041, 1);
  ASSERT_EQ(line.rc, 0);
  EXPECT_GT(line.Count(), 10);
  EXPECT_LE(line.Width(), 6);
  EXPECT_TRUE(line.Ink(11, 2) || line.Ink(12, 2) || line.Ink(13, 2));
  EXPECT_TRUE(line.Ink(11, 21) || line.Ink(12, 21) || line.Ink(13, 21));
  // Mincho requests of F041 are not mapped: a code the fonts lack prints as a blank cell.
  Glyph blank = Render(24, 24, 0xF041, 0);
  EXPECT_EQ(blank.rc, 0);
}

TEST_F(Gaiji, SfntBeforeTheFirstGlyphKeepsTheFileUnread) {
  home.WriteIni("GAIJI.MAP", "1\nENTRY 99 81A1 81A1 F040 IPAGothic\n");
  home.WriteIni("QZREPORT.INI", "[GaijiFontName]\nFontExchange=" + home.Path("GAIJI.MAP") + "\n");
  engine::AddGaijiFontMap("/{SFNT 0,8140,8140,F050,\"IPAMincho\"}/");
  Render(24, 24, 0xF040);
  EXPECT_EQ(engine::GaijiFontMap().size(), 1u);
}

TEST_F(Gaiji, GlyphSizesAndRanges) {
  engine::AddGaijiFontMap("/{SFNT 99,81A1,81A1,F040,\"IPAGothic\"}/");
  Glyph full = Render(24, 24, 0xF040);
  ASSERT_EQ(full.rc, 0);
  EXPECT_EQ(full.row_bytes, 4);
  EXPECT_EQ(full.rows, 24);
  EXPECT_EQ(full.bytes, 96);
  Glyph half = Render(24, 12, 0xF040);
  ASSERT_EQ(half.rc, 0);
  EXPECT_EQ(half.row_bytes, 2);
  // The font made half as wide: the square is about half its full width.
  EXPECT_LE(half.Width(), full.Width() * 2 / 3);
  EXPECT_GE(half.Width(), full.Width() / 3);
  Glyph bold = Render(24, 24, 0xF040, 0, 1);
  EXPECT_GE(bold.Count(), full.Count());
  for (int code : {0xF9FC, 0xFA40, 0xFCFC, 0xED40, 0xEFFC})
    EXPECT_EQ(Render(24, 24, code).rc, 0) << std::hex << code;
  for (int code : {0xF9FD, 0xF03F, 0xFCFD, 0x82A0, 0xED3F})
    EXPECT_EQ(Render(24, 24, code).rc, -1) << std::hex << code;
  // An IBM-extension code renders from the default face without a map entry.
  EXPECT_GT(Render(32, 32, 0xFA5C).Count(), 20);
}

// A build that names a glyph section (RPDL's printer holds no glyphs of its own for them)
// draws any character: an ordinary kana in that section's face, a glyph that is not bold at
// its weight; the reference build refuses the kana.
TEST_F(Gaiji, TheBuildsGlyphSectionDrawsEveryCharacter) {
  EXPECT_EQ(Render(24, 24, 0x82A0).rc, -1);
  engine::EngineBuild any = engine::EscPageBuild();
  any.glyph_font_section = "TAVEL";
  engine::BackendDescriptor d;
  d.build = &any;
  engine::RegisterBackend(&d);
  home.WriteIni("QZREPORT.INI", "[TAVEL]\nFont0=IPAGothic\n");
  engine::ResetGaijiSettings();
  Glyph plain = Render(24, 24, 0x82A0);
  ASSERT_EQ(plain.rc, 0);
  EXPECT_GT(plain.Count(), 20);
  EXPECT_EQ(Render(24, 24, 0xF040).rc, 0);  // the user-defined range as before
  home.WriteIni("QZREPORT.INI", "[TAVEL]\nFont0=IPAGothic\nFontWeight=700\n");
  engine::ResetGaijiSettings();
  EXPECT_GT(Render(24, 24, 0x82A0).Count(), plain.Count());
  engine::RegisterBackend(nullptr);
}

TEST_F(Gaiji, VerbAction) {
  engine::Command cmd;
  cmd.text = "/{SFNT 0,8140,8150,F040,\"Face\"}/";
  engine::SfntVerbAction(cmd);
  EXPECT_EQ(engine::GaijiFontMap().size(), 1u);
  engine::FreeGaijiFontMap();
  EXPECT_TRUE(engine::GaijiFontMap().empty());
}

}  // namespace
