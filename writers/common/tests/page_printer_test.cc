// The page printers' shared pieces: the paper-device table with a family's default row, the
// field text cut, colour BMP rows, and the text set-up that sends only what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_home.h"
#include "writercommon/bmp_rgb.h"
#include "writercommon/field_text.h"
#include "writercommon/paper_source.h"
#include "writercommon/text_setup.h"

namespace {

class PaperDevTest : public paxtest::HomeTest {};

TEST_F(PaperDevTest, KeysUpToTheFirstMissingOneElseTheDefaultRow) {
  struct Case {
    const char* name;
    const char* ini;  // [LIPS4] lines of QZRSRCDV.INI
    int keys;
    std::vector<int> codes;
    bool defaulted;
    std::vector<std::string> logged;
    wc::PaperDevValues values = wc::PaperDevValues::kNumbers;
  } cases[] = {
      {"none: the family's row", "", 32, {7, 8}, true, {}},
      {"stops at the gap", "PaperDev0=5\nPaperDev1=-3\nPaperDev3=9\n", 32, {5, -3}, false,
       {"PaperDev0=5", "PaperDev1=-3"}},
      {"at most keys", "PaperDev0=1\nPaperDev1=2\nPaperDev2=3\n", 2, {1, 2}, false,
       {"PaperDev0=1", "PaperDev1=2"}},
      // A key that starts later is no table: PaperDev0 is the first one asked.
      {"no PaperDev0", "PaperDev1=4\n", 32, {7, 8}, true, {}},
      // An empty value is a key that is there: 0, as any integer setting with no digits...
      {"numbers: an empty value is 0", "PaperDev0=2\nPaperDev1=\nPaperDev2=3\n", 32, {2, 0, 3},
       false, {"PaperDev0=2", "PaperDev1=0", "PaperDev2=3"}},
      // ...and where they are texts, as is one with no number; "Empty" ends the table.
      {"texts", "PaperDev0=\nPaperDev1=x\nPaperDev2= 3a\nPaperDev3=Empty\nPaperDev4=1\n", 32,
       {0, 0, 3}, false, {"PaperDev0=0", "PaperDev1=0", "PaperDev2=3"}, wc::PaperDevValues::kTexts},
      {"texts: none", "", 32, {7, 8}, true, {}, wc::PaperDevValues::kTexts},
  };
  for (const Case& c : cases) {
    home.WriteIni("QZRSRCDV.INI", std::string("[LIPS4]\n") + c.ini);
    std::vector<std::string> logged;
    wc::PaperDevTable t = wc::ReadPaperDevTable(
        "LIPS4", c.keys, {7, 8},
        [&](const char* key, int v) { logged.push_back(key + ("=" + std::to_string(v))); },
        c.values);
    EXPECT_EQ(t.codes, c.codes) << c.name;
    EXPECT_EQ(t.defaulted, c.defaulted) << c.name;
    EXPECT_EQ(logged, c.logged) << c.name;
  }
}

TEST(FieldText, CutAt512BytesNeverInsideACharacter) {
  const std::string kanji = "\x88\x9f";  // a double-byte character
  struct Case {
    const char* name;
    std::string text;
    size_t length;
  } cases[] = {
      {"short text whole", "abc", 3},
      {"512 single bytes whole", std::string(512, 'a'), 512},
      {"longer single bytes cut at 512", std::string(600, 'a'), 512},
      // One byte then pairs: byte 511 is a lead byte, so the cut comes before it.
      {"lead byte at 511 left out", "x" + [&] {
         std::string s;
         for (int i = 0; i < 300; ++i) s += kanji;
         return s;
       }(), 511},
  };
  for (const Case& c : cases) EXPECT_EQ(wc::CutFieldText(c.text).size(), c.length) << c.name;
}

// Control bytes go as blanks, never as data; a double-byte character keeps its trail byte
// unless that is a control byte (a writer would send it raw or turn it into a control byte of
// JIS): then, as at the end of the text, the lead byte is a blank too.
TEST(FieldText, SendableTextHasNoControlBytes) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"escape, form feed, CR, DEL", "A\x1b" "B\x0c\r\x7f", "A B   "},
      {"trail byte 0x7f kept", "\x88\x7f" "C", "\x88\x7f" "C"},
      {"lone lead byte", "AB\x88", "AB "},
      {"lead byte before ESC", "\x88\x1b[A", "  [A"},
      {"lead byte before a digit: a pair", "\x88" "1\x81\x40", "\x88" "1\x81\x40"},
      {"lead byte before 0xFD: a pair", "\x88\xfd", "\x88\xfd"},
      {"unused bytes; katakana kept", "\x80\xa0\xb1\xdf\xfd\xff", "  \xb1\xdf  "},
      {"cut at 512", std::string(600, 'x'), std::string(512, 'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wc::SendableFieldText(c.in.c_str(), c.in.size() + 1), c.out) << c.name;
  EXPECT_EQ(wc::SendableFieldText(nullptr, 10), "");
  EXPECT_EQ(wc::SendableFieldText("abcdef", 3), "abc");  // no zero within the room
}

TEST(BmpRgb, RowsOfEveryDepthAsRgb) {
  // Palette quads B, G, R, 0: entry 0 blue, entry 1 red.
  const uint8_t palette[] = {0xFF, 0, 0, 0, 0, 0, 0xFF, 0};
  struct Case {
    const char* name;
    int bits;
    std::vector<uint8_t> row;
    std::vector<uint8_t> rgb;  // of two pixels
  } cases[] = {
      {"4 bits, high nibble first", 4, {0x10}, {0xFF, 0, 0, 0, 0, 0xFF}},
      {"8 bits", 8, {1, 0}, {0xFF, 0, 0, 0, 0, 0xFF}},
      {"an index past the palette is black", 8, {2, 1}, {0, 0, 0, 0xFF, 0, 0}},
      {"24 bits B G R", 24, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {"32 bits skip the fourth byte", 32, {1, 2, 3, 9, 4, 5, 6, 9}, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(6, 0x77);
    wc::BmpRowToRgb(c.row.data(), 2, c.bits, palette, 2, rgb.data());
    EXPECT_EQ(rgb, c.rgb) << c.name;
  }
}

std::vector<std::string>& SetupCalls() {
  static std::vector<std::string> calls;
  return calls;
}

struct SetupCache {
  int typeface = -1, size = -1, ank = -1;
  int dec[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int vscale = -1, hscale = -1, rotation = -1;
};

// Each step is sent when its own values changed, in the order font, decorations, scale,
// rotation; a decoration change sends the scale and rotation again (the printer's rendition
// reset drops them).
TEST(TextSetup, SendsWhatChangedInOrder) {
  const wc::TextSetupCommands commands = {
      [](const wc::TextSetup&) { SetupCalls().push_back("font"); },
      [](const wc::TextSetup&) { SetupCalls().push_back("dec"); },
      [](const wc::TextSetup&) { SetupCalls().push_back("scale"); },
      [](int) { SetupCalls().push_back("rotation"); }};
  using Calls = std::vector<std::string>;
  wc::TextSetup plain;
  wc::TextSetup bigger = plain;
  bigger.size = 12;
  wc::TextSetup bold = bigger;
  bold.dec[0] = 1;
  wc::TextSetup wide = bold;
  wide.hscale = 150;
  wc::TextSetup turned = wide;
  turned.rotation = 90;
  const struct {
    const char* name;
    const wc::TextSetup* setup;
    Calls want;
  } steps[] = {
      {"first object: everything", &plain, {"font", "dec", "scale", "rotation"}},
      {"the same again: nothing", &plain, {}},
      {"size", &bigger, {"font"}},
      {"bold: scale and rotation again", &bold, {"dec", "scale", "rotation"}},
      {"scale", &wide, {"scale"}},
      {"rotation", &turned, {"rotation"}},
  };
  SetupCache cache;
  for (const auto& s : steps) {
    SetupCalls().clear();
    wc::ApplyTextSetup(*s.setup, &cache, commands);
    EXPECT_EQ(SetupCalls(), s.want) << s.name;
  }
  int x = 0, y = 0;
  static int sent_x = 0, sent_y = 0;
  wc::SetTextPos(30, 40, [](int px, int py) { sent_x = px, sent_y = py; }, &x, &y);
  EXPECT_EQ((std::vector<int>{sent_x, sent_y, x, y}), (std::vector<int>{30, 40, 30, 40}));
}

}  // namespace
