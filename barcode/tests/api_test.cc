// The exported calls: the type choice by length, argument statuses, the result block, the
// three modes, vector collection and the memory handed across the interface.
#include <gtest/gtest.h>

#include <cstring>

#include "barcode_test_util.h"
#include "barlib/barlib.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "settings.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "text_font.h"

namespace {

using bartest::Render;

class BarlibApi : public paxtest::HomeTest {
 protected:
  void SetUp() override { barlib::ForgetTextSettings(); }
  void TearDown() override { barlib::ForgetTextSettings(); }

  // A fresh [Barcode] section, read again at the next drawing, and nothing collected yet.
  void StartWith(const std::string& keys) {
    home.WriteIni("QZREPORT.INI", "[Barcode]\n" + keys);
    barlib::ForgetTextSettings();
    GetPdfBarInfo(nullptr, nullptr, nullptr, nullptr);
  }
};

int Measure(int type, const char* data, int width, BarCodeInfo* info) {
  return GetBarCode(type, data, nullptr, width, 100, info, 0, 0, 0, nullptr, nullptr, 0);
}

TEST_F(BarlibApi, TypeChosenByDataLength) {
  struct Case {
    int given;
    const char* data;
    int used;
  } cases[] = {
      {3, "4901234567894", 3}, {3, "490123456789", 3}, {3, "49012347", 4}, {3, "4901234", 4},
      {4, "01234567890", 7},   {4, "0123456789", 7},   {4, "123456", 8},   {4, "4901234567894", 3},
      {7, "01234567890", 7},   {8, "123456", 8},
  };
  for (const Case& c : cases) {
    BarCodeInfo info{};
    EXPECT_EQ(Measure(c.given, c.data, 1000, &info), 0) << c.data;
    EXPECT_EQ(info.nType, c.used) << c.data;
    EXPECT_STREQ(info.szData, c.data);
  }
  BarCodeInfo info{};
  EXPECT_EQ(Measure(3, "490123456", 1000, &info), 1);  // 9 digits: no JAN type takes them
}

TEST_F(BarlibApi, StatusesOfBadArguments) {
  BarCodeInfo info;
  std::memset(&info, 0xAB, sizeof info);
  const BarCodeInfo before = info;
  auto untouched = [&] { return std::memcmp(&info, &before, sizeof info) == 0; };
  // Refused before the block is cleared: it stays as it was.
  EXPECT_EQ(GetBarCode(1, "A", nullptr, 0, 40, &info, 0, 0, 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(GetBarCode(1, "A", nullptr, 100, 0, &info, 0, 0, 0, nullptr, nullptr, 0), 1);
  EXPECT_EQ(GetBarCode(1, "A", nullptr, 100, 40, &info, 0, 10, 41, nullptr, nullptr, 0), 1);
  EXPECT_TRUE(untouched());
  // Longer than the 128-byte data slot: a status, never a cut or an overflow.
  std::string long_data(128, 'A');
  EXPECT_EQ(Measure(6, long_data.c_str(), 100000, &info), 1);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(Measure(1, nullptr, 1000, &info), 1);
  EXPECT_EQ(Measure(1, "A", 1000, nullptr), 1);
  EXPECT_TRUE(untouched());

  EXPECT_EQ(Measure(10, "A", 1000, &info), 4);
  EXPECT_EQ(info.nType, 10);
  EXPECT_EQ(Measure(-1, "A", 1000, &info), 1);  // no symbology has a negative number
  EXPECT_EQ(Measure(1, "", 1000, &info), 1);
  EXPECT_EQ(Measure(1, "a", 1000, &info), 1);
  EXPECT_EQ(Measure(3, "49012345678X", 1000, &info), 1);
  EXPECT_EQ(Measure(3, "490123456789", 94, &info), 3);
  EXPECT_EQ(Measure(1, "ABC", 20, &info), 3);
  // 127 bytes fit szData, but Code 39 adds three characters that szText cannot hold.
  std::string max_data(127, 'A');
  EXPECT_EQ(Measure(6, max_data.c_str(), 1000000, &info), 0);
  EXPECT_EQ(Measure(2, max_data.c_str(), 1000000, &info), 1);
  EXPECT_EQ(Measure(2, std::string(124, 'A').c_str(), 1000000, &info), 0);
  EXPECT_EQ(std::strlen(info.szText), 127u);
}

TEST_F(BarlibApi, MeasureModeFillsTheBlockAndDrawsNothing) {
  BarCodeInfo info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(Measure(3, "490123456789", 200, &info), 0);
  EXPECT_EQ(info.nOutWidth, 190);
  EXPECT_EQ(info.nOutHeight, 0);
  EXPECT_EQ(info.nDefWidth, 95);
  EXPECT_EQ(info.Narrow, 2);
  EXPECT_EQ(info.Wide, 0);
  EXPECT_EQ(info.nWidth, 200);
  EXPECT_EQ(info.nHeight, 100);
  EXPECT_EQ(info.nCheck, '4');
  EXPECT_STREQ(info.szText, "4901234567894");
  for (int v : info.nElementWidth) EXPECT_EQ(v, 0);
  EXPECT_EQ(info.szData[13], '\0');
}

TEST_F(BarlibApi, Ex2KeepsTheCallersWidthTable) {
  BarCodeInfo info{};
  const int32_t table[10] = {2, 6, 3, 7, 4, 0, 0, 0, 0, 0};
  std::memcpy(info.nElementWidth, table, sizeof table);
  ASSERT_EQ(GetBarCodeEx2(1, "AB", nullptr, 1, 50, &info, 0, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(std::memcmp(info.nElementWidth, table, sizeof table), 0);
  EXPECT_EQ(info.Narrow, 2);
  EXPECT_EQ(info.Wide, 2);
  // *AB*: 4 characters of 6 narrow and 3 wide (3 bars + 3 spaces narrow ...), 3 gaps.
  EXPECT_EQ(info.nOutWidth, info.nDefWidth);
  EXPECT_GT(info.nOutWidth, 0);
  // A table of zero widths (a form without element widths) draws a pattern of no width:
  // a success with output width 0 and a blank bitmap, not a memory failure, so the caller
  // places its blank row.
  for (int vertical : {0, 1}) {
    BarCodeInfo zero{};
    void* bitmap = nullptr;
    ASSERT_EQ(GetBarCodeEx2(1, "AB", nullptr, 1, 50, &zero, 0, 0, 0, nullptr, &bitmap, vertical),
              0)
        << vertical;
    EXPECT_EQ(vertical ? zero.nOutHeight : zero.nOutWidth, 0) << vertical;
    EXPECT_EQ(vertical ? zero.nOutWidth : zero.nOutHeight, 50) << vertical;
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(plat::DeleteBitmap(bitmap));
  }
}

TEST_F(BarlibApi, OneRowWritesTheInvertedRow) {
  // NW-7 "a" is 0011010: four narrow and three wide elements; 10 and 20 dots give 100.
  BarCodeInfo info{};
  const int32_t table[10] = {10, 20, 10, 20, 10};
  std::memcpy(info.nElementWidth, table, sizeof table);
  uint8_t bits[16];
  std::memset(bits, 0x5A, sizeof bits);
  ASSERT_EQ(GetBarCodeEx2(0, "a", bits, 1000, 10, &info, 1, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(info.nOutWidth, 100);
  EXPECT_EQ(info.nOutHeight, 1);
  EXPECT_EQ(bits[14], 0x5A);  // 14 bytes written, no more
  // bar 10, space 10, bar 20, space 20, bar 10, space 20, bar 10
  const int runs[] = {10, 10, 20, 20, 10, 20, 10};
  int x = 0;
  for (int i = 0; i < 7; ++i) {
    for (int k = 0; k < runs[i]; ++k, ++x)
      EXPECT_EQ((bits[x >> 3] >> (7 - (x & 7))) & 1, i % 2 == 0 ? 1 : 0) << x;
  }
  for (; x < 112; ++x) EXPECT_EQ((bits[x >> 3] >> (7 - (x & 7))) & 1, 0) << x;

  // Module symbologies are drawn with one dot per module.
  ASSERT_EQ(GetBarCode(3, "490123456789", bits, 1000, 10, &info, 1, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(info.nOutWidth, 95);
  EXPECT_EQ(bits[0] >> 5, 0b101);  // the start guard
  EXPECT_EQ(GetBarCode(3, "490123456789", nullptr, 1000, 10, &info, 1, 0, 0, nullptr, nullptr, 0),
            1);
}

TEST_F(BarlibApi, BitmapModeHandsOverAPlatformBitmap) {
  BarCodeInfo info{};
  void* handle = nullptr;
  ASSERT_EQ(GetBarCode(6, "1234A", nullptr, 300, 80, &info, 0, 0, 0, nullptr, &handle, 0), 0);
  plat::Bitmap* b = plat::BitmapFromHandle(handle);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, info.nOutWidth);
  EXPECT_EQ(b->height, 80);
  EXPECT_EQ(info.nOutHeight, 80);
  EXPECT_EQ(b->stride, (b->width + 15) / 16 * 2);
  EXPECT_TRUE(bartest::IsBlack(*b, 0, 0));   // the start symbol's first bar
  EXPECT_TRUE(bartest::IsBlack(*b, 0, 79));  // no text: the bars reach the bottom
  EXPECT_TRUE(plat::DeleteBitmap(handle));
}

TEST_F(BarlibApi, TurnedBitmapSizesAndUndrawableAngle) {
  auto r = Render(3, "490123456789", 190, 100, 0, true);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.bitmap.width, 100);
  EXPECT_EQ(r.info.nOutWidth, 100);
  EXPECT_EQ(r.info.nOutHeight, r.bitmap.height);
  // At 90 the pattern starts at the bottom: the start guard's first bar is the last rows,
  // and it reaches the bottom row exactly (no dot lost to the turn).
  EXPECT_TRUE(bartest::IsBlack(r.bitmap, 0, r.bitmap.height - 1));
  home.WriteIni("QZREPORT.INI", "[Barcode]\nAngle=270\n");
  auto t = Render(3, "490123456789", 190, 100, 0, true);
  ASSERT_EQ(t.status, 0);
  EXPECT_TRUE(bartest::IsBlack(t.bitmap, t.bitmap.width - 1, 0));  // starts at the top
  // A turn that cannot be drawn would give a blank barcode: refused with a status.
  home.WriteIni("QZREPORT.INI", "[Barcode]\nAngle=180\n");
  BarCodeInfo info{};
  void* handle = nullptr;
  EXPECT_EQ(GetBarCode(3, "490123456789", nullptr, 190, 100, &info, 0, 0, 0, nullptr, &handle, 1),
            1);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(BarlibApi, PostalTakesOverTheWorkBlock) {
  for (int i = 0; i < 50; ++i) {  // repeated: ASan and LeakSanitizer see every path
    BarCodeInfo info{};
    void* block = plat::MemAlloc(1);
    ASSERT_EQ(GetBarCode(9, "1-2A", block, 400, 100, &info, 0, 0, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(plat::MemIsOurs(block));  // released by the call
    EXPECT_EQ(info.nOutWidth, 1197);
    EXPECT_EQ(info.nOutHeight, 54);
    EXPECT_EQ(info.nWidth, 1197);
    EXPECT_EQ(info.nHeight, 54);
    EXPECT_EQ(info.Narrow, 9);
    EXPECT_STREQ(info.szText, "1-2A");
    // Failing calls release it too.
    void* other = plat::MemAlloc(1);
    EXPECT_EQ(GetBarCode(9, "1-2a", other, 400, 100, &info, 0, 0, 0, nullptr, nullptr, 0), 1);
    EXPECT_FALSE(plat::MemIsOurs(other));
    other = plat::MemAlloc(1);
    EXPECT_EQ(GetBarCode(9, "1", other, 0, 100, &info, 0, 0, 0, nullptr, nullptr, 0), 1);
    EXPECT_FALSE(plat::MemIsOurs(other));
  }
  BarCodeInfo info{};
  EXPECT_EQ(GetBarCode(9, "1", nullptr, 400, 100, &info, 0, 0, 0, nullptr, nullptr, 0), 2);
  void* block = plat::MemAlloc(1);
  EXPECT_EQ(GetBarCode(9, "1", block, 20, 100, &info, 0, 0, 0, nullptr, nullptr, 0), 3);
  EXPECT_EQ(info.nOutWidth, static_cast<int>(133 * (100 * 20 * 3402.0 / 14400000)));
  EXPECT_EQ(info.nOutHeight, static_cast<int>(6 * (100 * 20 * 3402.0 / 14400000)));
  // More than 20 codes: the symbol holds the first 20 (the letter's digit is cut), its check
  // value theirs; a character outside the set refuses.
  BarCodeInfo cut{}, whole{};
  block = plat::MemAlloc(1);
  EXPECT_EQ(
      GetBarCode(9, "1234567890123456789A", block, 400, 100, &cut, 0, 0, 0, nullptr, nullptr, 0),
      0);
  block = plat::MemAlloc(1);
  EXPECT_EQ(GetBarCode(9, "12345678901234567890", block, 400, 100, &whole, 0, 0, 0, nullptr,
                       nullptr, 0),
            0);
  EXPECT_EQ(cut.nOutWidth, whole.nOutWidth);
  EXPECT_NE(cut.nCheck, whole.nCheck);  // CC1 (11) in the 20th place where 0 stands there
  EXPECT_EQ((cut.nCheck + 11) % 19, whole.nCheck % 19);
  block = plat::MemAlloc(1);
  EXPECT_EQ(GetBarCode(9, "1234567-1-2a", block, 400, 100, &info, 0, 0, 0, nullptr, nullptr, 0),
            1);
}

TEST_F(BarlibApi, VectorModeCollectsAndStillPaints) {
  BarCodeUseForPDF(1);
  int bars = -1, texts = -1;
  BarTextPiece* t = nullptr;
  BarRect* r = nullptr;
  GetPdfBarInfo(&bars, &texts, &t, &r);  // drop what earlier tests of this process drew
  plat::MemFree(t);
  plat::MemFree(r);

  auto a = Render(3, "490123456789", 190, 100, 20);
  auto b = Render(1, "AB", 400, 60, 0);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  GetPdfBarInfo(&bars, &texts, &t, &r);
  // JAN-13: 30 bars plus 6 guard extensions; Code 39 *AB*: 4 * 5 bars; 13 digits of text.
  EXPECT_EQ(bars, 30 + 6 + 20);
  EXPECT_EQ(texts, 13);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(t, nullptr);
  // Only bars, never spaces: every recorded rectangle is black in the painted bitmap, so
  // a bitmap user of the same process still gets a real barcode.
  for (int i = 0; i < 30 + 6; ++i) {
    for (int y = r[i].top; y < r[i].bottom; y += 5)
      for (int x = r[i].left; x < r[i].right; ++x)
        ASSERT_TRUE(bartest::IsBlack(a.bitmap, x, y)) << i;
  }
  EXPECT_STREQ(t[0].szChar, "4");
  EXPECT_EQ(t[0].x, 0);
  EXPECT_EQ(t[0].nEscapement, 0);
  EXPECT_GT(t[0].nCharHeight, 0);
  EXPECT_TRUE(plat::MemFree(t));
  EXPECT_TRUE(plat::MemFree(r));
  // Handed over: the next hand-over is empty, and never the same blocks again.
  GetPdfBarInfo(&bars, &texts, &t, &r);
  EXPECT_EQ(bars, 0);
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(r, nullptr);
  // Turned by 90: the cell's corner (x, y) becomes the reference point (y, W - 1 - x).
  home.WriteIni("QZREPORT.INI", "[Barcode]\nAngle=90\n");
  auto v = Render(3, "490123456789", 190, 100, 20, true);
  ASSERT_EQ(v.status, 0);
  GetPdfBarInfo(&bars, &texts, &t, &r);
  ASSERT_EQ(texts, 13);
  EXPECT_EQ(t[0].nEscapement, 900);
  EXPECT_EQ(t[0].x, 100 - t[0].nCharHeight);
  EXPECT_EQ(t[0].y, v.bitmap.height - 1);
  for (int i = 0; i < 30; ++i) {  // the bars run across the turned bitmap, left of the text
    EXPECT_EQ(r[i].left, 0);
    EXPECT_EQ(r[i].right, 100 - t[0].nCharHeight);
  }
  plat::MemFree(t);
  plat::MemFree(r);
  // Measure mode records nothing.
  BarCodeInfo info{};
  ASSERT_EQ(Measure(3, "490123456789", 190, &info), 0);
  GetPdfBarInfo(&bars, &texts, nullptr, nullptr);
  EXPECT_EQ(bars, 0);
}

TEST_F(BarlibApi, TextSettingsShortenThePrintedText) {
  struct Case {
    const char* ini;
    int type;
    const char* data;
    int pieces;
  } cases[] = {
      {"", 3, "490123456789", 13},
      {"DelCheck=1\n", 3, "490123456789", 12},  // five digits on the right half
      {"", 7, "01234567890", 12},
      {"DelCheck=1\n", 7, "01234567890", 11},  // nothing right of the pattern
      {"", 2, "AB", 5},                        // *ABX*... the check of AB
      {"DelStartEnd=1\n", 2, "AB", 3},
      {"DelStartEnd=1\nDelCheck=1\n", 2, "AB", 2},
      {"DelCheck=1\n", 2, "AB", 4},
      {"DelStartEnd=1\n", 0, "a12a", 2},
      {"DelCheck=1\n", 5, "1234", 4},  // ITF prints its text unchanged
      {"CODE128CheckCode=1\n", 6, "AB", 3},
      {"CODE128CheckCode=1\nDelCheck=1\n", 6, "AB", 2},
      // Check symbol 0 (104 + 33 + 2 * 86 = 3 * 103) appends no byte: DelCheck keeps the "v".
      {"CODE128CheckCode=1\nDelCheck=1\n", 6, "Av", 2},
      {"DelCheck=1\n", 6, "AB", 2},  // no check byte without CODE128CheckCode
  };
  BarCodeUseForPDF(1);
  for (const Case& c : cases) {
    StartWith(c.ini);
    int bars = 0, texts = 0;
    auto r = Render(c.type, c.data, 600, 120, 20);
    ASSERT_EQ(r.status, 0) << c.ini << c.data;
    GetPdfBarInfo(&bars, &texts, nullptr, nullptr);
    EXPECT_EQ(texts, c.pieces) << c.ini << c.data;
  }
}

// The text of the two-width types and Code 128 is sized from the pattern width alone, and
// keeps that size while bars are left above it; only a text that would cover the whole
// height is held at half of it.
TEST_F(BarlibApi, TextSizeFollowsThePatternWidth) {
  struct Case {
    int type;
    const char* data;
    int width, height;
    int char_height, first_x;
  } cases[] = {
      {1, "AB", 300, 100, 300 / 4 - 1, 0},   // pitch 75, the cell fills it
      {1, "AB", 300, 140, 300 / 4 - 1, 0},
      {6, "1234A", 300, 100, 237 / (5 + 3), (237 - 5 * 47) / 2 + (47 - 29) / 2},
      {1, "1", 600, 60, 30, -1},             // 3 * 200 dots wide: held at half the height
  };
  BarCodeUseForPDF(1);
  for (const Case& c : cases) {
    int bars = 0, texts = 0;
    GetPdfBarInfo(&bars, &texts, nullptr, nullptr);
    auto r = Render(c.type, c.data, c.width, c.height, 20);
    ASSERT_EQ(r.status, 0) << c.data;
    BarTextPiece* t = nullptr;
    BarRect* b = nullptr;
    GetPdfBarInfo(&bars, &texts, &t, &b);
    ASSERT_GT(texts, 0) << c.data;
    EXPECT_EQ(t[0].nCharHeight, c.char_height) << c.data << " " << c.height;
    EXPECT_EQ(t[0].y, c.height - c.char_height) << c.data;
    if (c.first_x >= 0) {
      EXPECT_EQ(t[0].x, c.first_x) << c.data;
    }
    EXPECT_EQ(b[0].bottom, c.height - c.char_height) << c.data;  // bars end at the text band
    plat::MemFree(t);
    plat::MemFree(b);
  }
}

// A character width or ratio far past any page is fitted to the pattern by the rule (the
// pitch reduced by (c * o - T) / c), never overflowed into a text laid out off the bitmap.
TEST_F(BarlibApi, OversizedTextSizesAreFittedToThePattern) {
  struct Case {
    int type;
    const char* data;
    int char_width;
    const char* ini;
  } cases[] = {
      {1, "ABCDEFGHIJ", 2000000000, "CharWidth=2\n"},
      {1, "ABCDEFGHIJ", 1, "CharWidth=1\nCharWidthRatio=2000000000\n"},
      {6, "ABC", 1000000000, "CharWidth=2\nCharRatio=2000000000\nCharVHratio=1\n"},
      {3, "490123456789", 1, "CharRatio=2000000000\nCharVHratio=1\n"},
  };
  BarCodeUseForPDF(1);
  for (const Case& c : cases) {
    StartWith(c.ini);
    BarCodeInfo info{};
    void* handle = nullptr;
    ASSERT_EQ(
        GetBarCode(c.type, c.data, nullptr, 3000, 100, &info, 0, c.char_width, 20, "", &handle, 0),
        0)
        << c.ini;
    plat::DeleteBitmap(handle);
    int bars = 0, texts = 0;
    BarTextPiece* t = nullptr;
    GetPdfBarInfo(&bars, &texts, &t, nullptr);
    const int n = static_cast<int>(std::strlen(info.szText));
    ASSERT_EQ(texts, n) << c.ini;
    EXPECT_EQ(t[0].nCharHeight, 50) << c.ini;  // held at half the height
    if (c.type != 3) {
      const int pattern = info.nOutWidth, pitch = (pattern + n - 1) / n;  // o - (c o - T) / c
      for (int i = 1; i < n; ++i) EXPECT_EQ(t[i].x - t[i - 1].x, pitch) << c.ini << i;
    }
    for (int i = 0; i < n; ++i) EXPECT_GE(t[i].x, -t[i].nCharWidth) << c.ini << i;
    plat::MemFree(t);
  }
  // A pattern wider than any bitmap, with room for its digits beside it: refused whole.
  BarCodeInfo info{};
  void* handle = nullptr;
  EXPECT_EQ(GetBarCode(7, "01234567890", nullptr, 2000000000, 100, &info, 0, 1, 20, "", &handle, 0),
            2);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(BarlibApi, SettingsReadAtEachCall) {
  BarCodeInfo info{};
  home.WriteIni("QZREPORT.INI", "[Barcode]\nUPC_ANumberSystem=1\nUPC_ENumberSystem=1\n");
  ASSERT_EQ(Measure(7, "2345678901", 1000, &info), 0);
  EXPECT_STREQ(info.szText, "123456789012");
  ASSERT_EQ(Measure(8, "123456", 1000, &info), 0);
  EXPECT_STREQ(info.szText, "11234565");  // the digit shown; the bars stay number system 0
  home.WriteIni("QZREPORT.INI", "[Barcode]\nCODE128CheckCode=1\n");
  ASSERT_EQ(Measure(6, "AB", 1000, &info), 0);
  EXPECT_EQ(std::strlen(info.szText), 3u);
  EXPECT_EQ(info.szText[2], static_cast<char>(info.nCheck));
}

TEST(BarlibModule, OrdinalsAndVersion) {
  plat::ModuleHandle m = plat::LoadModule("BARLIB.DLL", reinterpret_cast<const void*>(&Measure));
  ASSERT_NE(m, nullptr) << plat::ModuleErrorText();
  const char* names[] = {"GetBarCode", "GetBarCodeEx", "GetBarCodeEx2", "BarCodeUseForPDF",
                         "GetPdfBarInfo"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(plat::ModuleOrdinalName(m, i + 1), names[i]);
    EXPECT_EQ(plat::ModuleSymbolByOrdinal(m, i + 1), plat::ModuleSymbol(m, names[i]));
    EXPECT_NE(plat::ModuleSymbol(m, names[i]), nullptr);
  }
  EXPECT_EQ(plat::ModuleFileVersion(m), "1.0.0.0");
  // The library's own state: a measuring call through the loaded copy works.
  auto get = reinterpret_cast<decltype(&GetBarCode)>(plat::ModuleSymbolByOrdinal(m, 1));
  BarCodeInfo info{};
  EXPECT_EQ(get(3, "4901234", nullptr, 200, 50, &info, 0, 0, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(info.nType, 4);
  plat::FreeModule(m);
}

}  // namespace

namespace {

// The shipped alias file, read by fontconfig's own matcher: the system's face names land on
// the Japanese fonts installed here (with no alias they would fall to a Latin default).
TEST(BarlibFonts, AliasFileMapsTheSystemFaces) {
  PAXTEST_REQUIRE_TOOL("fc-match");
  std::string conf = barlib::FontConfigFile();
  ASSERT_FALSE(conf.empty());
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ 明朝", "IPAMincho"}, {"ＭＳ Ｐゴシック", "IPAPGothic"},
      {"MS Gothic", "IPAGothic"},     {"", "IPAGothic"},
  };
  for (const Case& c : cases) {
    paxtest::ToolResult r =
        paxtest::RunTool({"env", "FONTCONFIG_FILE=" + conf, "fc-match", "-f", "%{family}", c.face});
    EXPECT_NE(r.out.find(c.family), std::string::npos) << c.face << " -> " << r.out;
  }
  barlib::FontRun run;
  EXPECT_TRUE(run.Select("\x82\x6c\x82\x72 \x96\xbe\x92\xa9", 40, 20));  // ＭＳ 明朝 in Shift-JIS
  const barlib::Glyph* g = run.Get('8');
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->rows, 20);
  EXPECT_LE(g->rows, 40);
  EXPECT_NEAR(g->advance, 20, 1);
}

}  // namespace
