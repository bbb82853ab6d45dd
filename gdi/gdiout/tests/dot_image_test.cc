// Dot-image bands: the command bytes of the typical bands exactly (a black stretch, gaps of 4
// and 5 white columns, a stretch at the right edge, no skipping), the page frame of both
// printers (all-white page, cut-sheet feeder, continuous forms, page format), and pages of
// both printers rebuilt dot for dot by the test's decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dot_decode.h"
#include "page_bitmaps.h"
#include "gdiout/dot_image.h"

namespace {

using gdi::DotPrinter;
using Bytes = std::vector<uint8_t>;

using pagetest::Blank;
using pagetest::Set;
// Columns [from, to) black in every row of the band.
void Columns(gdi::PageBitmap& p, int from, int to, int y0 = 0, int rows = 24) {
  for (int y = y0; y < y0 + rows; ++y)
    for (int x = from; x < to; ++x) Set(p, x, y);
}
Bytes Band(DotPrinter kind, const gdi::PageBitmap& p, bool erase = true) {
  Bytes out;
  gdi::EncodeDotBand(kind, erase, p.rows.data(), p.stride, p.width, 24, &out);
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes Full(int columns) { return Bytes(3 * static_cast<size_t>(columns), 0xFF); }
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Spool(DotPrinter kind, const gdi::DotImageSettings& set, gdi::DotImageState* state,
            const gdi::PageBitmap& bm, bool free_size = false, int length = 0) {
  Bytes out;
  gdi::DotPage page{&bm, free_size, length};
  EXPECT_TRUE(gdi::DotImageSpooling(kind, set, state, page, [&](const uint8_t* d, size_t n) {
    out.insert(out.end(), d, d + n);
  }));
  return out;
}

const Bytes kEscpInit = {0x1B, 0x40, 0x1C, 0x26, 0x1C, 0x4B, 0x1B, 0x55, 0x30};
const Bytes kPr201Init = {0x1B, 0x48, 0x1B, 0x22, 0x1B, 0x4C, 0x30, 0x30, 0x30, 0x1B,
                          0x2F, 0x30, 0x30, 0x30, 0x1B, 0x66, 0x1B, 0x5D};

TEST(DotBand, EscpCommandsOfTheTypicalBands) {
  // Only columns 100 to 119 black: a move of 100, 20 columns of 60 bytes.
  gdi::PageBitmap one = Blank(400, 24);
  Columns(one, 100, 120);
  EXPECT_EQ(Band(DotPrinter::kEscp, one),
            Cat({{0x1B, 0x5C, 0x64, 0x00, 0x1B, 0x2A, 0x27, 0x14, 0x00}, Full(20)}));
  gdi::DotImageState state;
  EXPECT_EQ(Spool(DotPrinter::kEscp, {}, &state, one),
            Cat({kEscpInit, {0x1B, 0x5C, 0x64, 0x00, 0x1B, 0x2A, 0x27, 0x14, 0x00}, Full(20),
                 {0x1B, 0x33, 0x18, 0x0D, 0x0A, 0x0C}}));

  // A 4-column gap stays inside one command; a 5-column gap makes two, the second moved by
  // the gap from where the first ended.
  gdi::PageBitmap four = Blank(400, 24);
  Columns(four, 10, 20), Columns(four, 24, 30);
  EXPECT_EQ(Band(DotPrinter::kEscp, four),
            Cat({{0x1B, 0x5C, 0x0A, 0x00, 0x1B, 0x2A, 0x27, 0x14, 0x00}, Full(10), Bytes(12, 0),
                 Full(6)}));
  gdi::PageBitmap five = Blank(400, 24);
  Columns(five, 10, 20), Columns(five, 25, 30);
  EXPECT_EQ(Band(DotPrinter::kEscp, five),
            Cat({{0x1B, 0x5C, 0x0A, 0x00, 0x1B, 0x2A, 0x27, 0x0A, 0x00}, Full(10),
                 {0x1B, 0x5C, 0x05, 0x00, 0x1B, 0x2A, 0x27, 0x05, 0x00}, Full(5)}));

  // A stretch that reaches the right edge after a long gap; a band that starts black.
  gdi::PageBitmap edge = Blank(400, 24);
  Columns(edge, 0, 3), Columns(edge, 390, 400);
  EXPECT_EQ(Band(DotPrinter::kEscp, edge),
            Cat({{0x1B, 0x5C, 0x00, 0x00, 0x1B, 0x2A, 0x27, 0x03, 0x00}, Full(3),
                 {0x1B, 0x5C, 0x83, 0x01, 0x1B, 0x2A, 0x27, 0x0A, 0x00}, Full(10)}));

  // The pins: the top row in the high bit of the first byte, row 23 in the low bit of the last.
  gdi::PageBitmap pins = Blank(16, 24);
  Set(pins, 0, 0), Set(pins, 1, 23), Set(pins, 2, 9);
  EXPECT_EQ(Band(DotPrinter::kEscp, pins, false),
            Cat({{0x1B, 0x24, 0x00, 0x00, 0x1B, 0x2A, 0x27, 0x10, 0x00},
                 {0x80, 0, 0, 0, 0, 0x01, 0, 0x40, 0}, Bytes(39, 0)}));
  EXPECT_TRUE(Band(DotPrinter::kEscp, Blank(400, 24)).empty());
}

TEST(DotBand, Pr201CommandsAndPins) {
  gdi::PageBitmap p = Blank(400, 24);
  Columns(p, 100, 120);
  Set(p, 300, 0);
  // Absolute positions and counts as four digits; the top pin in the low bit.
  Bytes got = Band(DotPrinter::kPr201, p);
  Bytes pin = {0x01, 0x00, 0x00};
  EXPECT_EQ(Text(got), Text(Cat({{0x1B, 0x46, '0', '1', '0', '0', 0x1B, 0x4A, '0', '0', '2', '0'},
                                 Full(20),
                                 {0x1B, 0x46, '0', '3', '0', '0', 0x1B, 0x4A, '0', '0', '0', '1'},
                                 pin})));
  EXPECT_EQ(Text(Band(DotPrinter::kPr201, p, false)).substr(0, 12),
            Text({0x1B, 0x46, '0', '0', '0', '0', 0x1B, 0x4A, '0', '4', '0', '0'}));
}

// An all-white A4 page at 180 dpi: the initialisation, the direction and one form feed. A
// PC-PR201 cut-sheet feeder starts the first page with ESC a and the next with a form feed,
// and sends none at the page end; a continuous ESC/P form gets its page length.
TEST(DotPage, FrameOfThePage) {
  gdi::DotImageState state;
  gdi::PageBitmap a4 = Blank(1488, 2105);
  EXPECT_EQ(Spool(DotPrinter::kEscp, {}, &state, a4), Cat({kEscpInit, {0x0C}}));

  gdi::DotImageSettings pr;
  gdi::PageBitmap p = Blank(160, 60);
  Set(p, 5, 30);
  Bytes first = Spool(DotPrinter::kPr201, pr, &state, p);
  Bytes second = Spool(DotPrinter::kPr201, pr, &state, p);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 2), Bytes({0x1B, 0x61}));
  EXPECT_EQ(Bytes(first.begin() + 2, first.begin() + 2 + kPr201Init.size()), kPr201Init);
  EXPECT_EQ(second[0], 0x0C);
  EXPECT_EQ(Bytes(second.begin() + 1, second.end()), Bytes(first.begin() + 2, first.end()));
  // The blank first band's feed waits for the dots; the page ends with the dots' band.
  std::string tail = Text(first).substr(2 + kPr201Init.size());
  EXPECT_EQ(tail.substr(0, 6), "\x1B" "T18\r\n");
  EXPECT_EQ(tail.substr(tail.size() - 6), "\x1B" "T18\r\n") << "no form feed at the end";
  EXPECT_TRUE(gdi::DotCutSheetPaperOut(DotPrinter::kPr201, pr, [&](const uint8_t* d, size_t n) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), n), "\x1B\x62");
  }));
  EXPECT_FALSE(gdi::DotParameterReset(DotPrinter::kPr201, true, gdi::DotImageState{},
                                      [](const uint8_t*, size_t) {}));
  EXPECT_TRUE(gdi::DotParameterReset(DotPrinter::kPr201, true, state,
                                     [](const uint8_t*, size_t) {}));

  // ESC/P continuous forms with UsePageSize: 66 lines is 11 inches; 10 lines set the spacing.
  gdi::DotImageSettings cont;
  cont.use_page_size = true;
  EXPECT_EQ(Text(Spool(DotPrinter::kEscp, cont, &state, Blank(100, 24), true, 66)).substr(6, 4),
            std::string("\x1B\x43\x00\x0B", 4));
  std::string ten = Text(Spool(DotPrinter::kEscp, cont, &state, Blank(100, 24), true, 10));
  EXPECT_EQ(ten.substr(6, 6), std::string("\x1B\x33\x1E\x1B\x43\x0A", 6));
}

TEST(DotPage, Pr201PageFormat) {
  std::string got;
  gdi::LoadPR201PageFormat(3, 5, [&](const uint8_t* d, size_t n) {
    got.append(reinterpret_cast<const char*>(d), n);
  });
  EXPECT_EQ(got, std::string("\x1D\x41\x00\x40\x00\x43\x00\x40\x00\x40\x00\x41\x00\x1E", 14));
}

// Pages of both printers through the decoder come back dot for dot: dots in the first and
// last band, a short last band, blank bands between (held back and then sent).
TEST(DotPage, DecoderRebuildsThePages) {
  for (DotPrinter kind : {DotPrinter::kEscp, DotPrinter::kPr201}) {
    SCOPED_TRACE(static_cast<int>(kind));
    gdi::PageBitmap p = Blank(500, 130);  // 5 bands and 10 rows
    unsigned seed = 7;
    for (int i = 0; i < 900; ++i) {
      seed = seed * 1103515245 + 12345;
      int x = static_cast<int>(seed >> 8) % 500, y = static_cast<int>(seed >> 20) % 130;
      if (y >= 30 && y < 72) continue;  // two blank bands (24-47 is partly, 48-71 wholly)
      Set(p, x, y);
    }
    Columns(p, 480, 500, 120, 10);
    for (bool erase : {true, false}) {
      gdi::DotImageSettings set;
      set.erase_white = erase;
      set.cut_sheet_feeder = false;
      gdi::DotImageState state;
      Bytes b = Spool(kind, set, &state, p);
      dottest::Decoded d = dottest::Decode(Text(b), kind == DotPrinter::kPr201);
      ASSERT_EQ(d.error, "") << d.error_at;
      ASSERT_EQ(d.pages.size(), 1u);
      int wrong = 0;
      for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 500; ++x) {
          bool want = (p.rows[static_cast<size_t>(y) * p.stride + x / 8] >> (7 - x % 8)) & 1;
          wrong += want != d.pages[0].At(x, y);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

}  // namespace
