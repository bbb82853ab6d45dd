// The SATO decoder on streams written by hand from the language's command table (no
// Ghostscript device writes SATO): the job starts of both framings, the overlay stored and
// called, positions, enlargement, turned items, fonts, rules, barcodes drawn with zint and
// read back by zbarimg, and the streams it must refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pdl/page.h"
#include "testing/tools.h"

namespace {

const std::string E = "\x1b", STX = "\x02", ETX = "\x03";

// A label of the given commands in its own STX .. ETX.
std::string Label(const std::string& body) {
  return STX + E + "A" + body + E + "Q1" + E + "~0" + E + "Z" + ETX;
}

long Black(const pdl::Page& p, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Get(x, y);
  return n;
}

TEST(SatoDecoder, JobStartsOfBothFramingsDrawNothing) {
  const std::string framed = STX + E + "A" + E + "*X" + E + "Z" + E + "A" + E + "A3V1H1" + E +
                             "#E2" + E + "P0" + E + "Z" + ETX;
  const std::string unframed = STX + E + "A" + E + "A3V1H1" + E + "#E2" + E + "P0" + E + "Z" + ETX;
  for (const std::string& s : {framed, unframed}) {
    pdl::Decoded d = pdl::DecodeSato(s);
    EXPECT_TRUE(d.ok()) << d.error << " at " << d.offset;
    EXPECT_TRUE(d.pages.empty());
  }
}

TEST(SatoDecoder, RefusesWhatTheFramingOrTheTableDoesNotAllow) {
  struct Row {
    const char* name;
    std::string stream;
    size_t offset;
  } rows[] = {
      {"etx without stx", ETX, 0},
      {"stx in a block", STX + E + "A" + STX, 3},
      {"byte outside a block", STX + "x", 1},
      {"command outside stx", E + "A", 0},
      {"block in block", STX + E + "A" + E + "A", 3},
      {"ends in a block", STX + E + "A", 1},
      {"ends in stx", STX, 0},
      {"unknown command", STX + E + "A" + E + "J1" + E + "Z" + ETX, 3},
      {"enlargement of one digit pair", STX + E + "A" + E + "L01" + E + "Z" + ETX, 3},
      {"BW without BT", STX + E + "A" + E + "BW01050A12A" + E + "Z" + ETX, 3},
      {"frame of unequal widths", STX + E + "A" + E + "FW0102V10H10" + E + "Z" + ETX, 3},
      {"JAN-13 of 12 digits", STX + E + "A" + E + "B30305012345678901" + E + "Z" + ETX, 3},
      {"kanji font 7", STX + E + "A" + E + "K7B\x88\x9f" + E + "Z" + ETX, 3},
      {"draws outside a label",
       STX + E + "A" + E + "V10" + E + "H10" + E + "FW01H10" + E + "Z" + ETX, 19},
  };
  for (const Row& r : rows) {
    pdl::Decoded d = pdl::DecodeSato(r.stream);
    EXPECT_FALSE(d.ok()) << r.name;
    EXPECT_EQ(d.offset, r.offset) << r.name << ": " << d.error;
  }
}

// The overlay block draws nothing itself; each label that calls it draws it, and a label
// after ESC *& without a new store draws only its own items.
TEST(SatoDecoder, OverlayStoredOnceAndDrawnByEveryLabelThatCallsIt) {
  const std::string store = STX + E + "A" + E + "*&" + E + "Z" + ETX + STX + E + "A" + E + "V300" +
                            E + "H300" + E + "FW0404V150H300" + E + "&" + E + "Z" + ETX;
  const std::string call = Label(E + "/" + E + "V600" + E + "H100" + E + "FW02H200");
  pdl::Decoded d =
      pdl::DecodeSato(store + call + call + STX + E + "A" + E + "*&" + E + "Z" + ETX + call);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const pdl::Page& p = d.pages[i];
    // The frame: sides 300 and 150 apart from (300, 300), 4 dots thick below and right of
    // their lines (304 x 154 outside); the rule 200 x 2 from (100, 600).
    const long frame = 2 * 304 * 4 + 2 * (154 - 8) * 4;
    EXPECT_EQ(Black(p, 290, 290, 610, 460), i < 2 ? frame : 0) << i;
    EXPECT_EQ(Black(p, 300, 300, 304, 454), i < 2 ? 154 * 4 : 0) << i;
    EXPECT_EQ(Black(p, 600, 300, 604, 454), i < 2 ? 154 * 4 : 0) << i;
    EXPECT_EQ(Black(p, 100, 600, 300, 602), 400) << i;
    EXPECT_EQ(p.Count(), (i < 2 ? frame : 0) + 400) << i;
  }
}

TEST(SatoDecoder, CharactersAreCellsOfTheirFontEnlargedAndTurned) {
  const std::string s =
      Label(E + "L0102" + E + "V100" + E + "H50" + E + "X21,A" + E + "V100" + E + "H67" + E +
            "X24,1B" + E + "KC1" + E + "V200" + E + "H50" + E + "K9B\x88\x9f" + E + "V200" + E +
            "H98" + E + "K9BC" + E + "V300" + E + "H50" + E + "k8D\x88\x9f" + E + "KC0" + E + "%1" +
            E + "V400" + E + "H50" + E + "X20,D" + E + "%0");
  pdl::Decoded d = pdl::DecodeSato(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::vector<pdl::Cell>& c = d.pages[0].cells;
  ASSERT_EQ(c.size(), 6u);
  struct Want {
    int x, y, w, h, charset;
    std::string code;
  } want[] = {
      {50, 100, 17, 34, 8, "A"},         // font 21, 1 x 2
      {67, 100, 48, 96, 8, "B"},         // font 24 (",1" is the command's)
      {50, 200, 24, 48, 1, "\x88\x9f"},  // font 9
      {98, 200, 12, 48, 1, "C"},         // a one-byte character in a kanji font: half width
      {50, 300, 16, 32, 2, "\x88\x9f"},  // vertical font 8
      {50, 400 - 5, 18, 5, 8, "D"},      // font 20 turned by 90: 9 x 2 high, 5 wide, upward
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c[i].x, want[i].x) << i;
    EXPECT_EQ(c[i].y, want[i].y) << i;
    EXPECT_EQ(c[i].width, want[i].w) << i;
    EXPECT_EQ(c[i].height, want[i].h) << i;
    EXPECT_EQ(c[i].charset, want[i].charset) << i;
    EXPECT_EQ(c[i].code, want[i].code) << i;
  }
  EXPECT_EQ(d.pages[0].Count(), 0);  // cells are not drawn
}

// Every barcode command drawn and read back by zbarimg; a turned one too.
TEST(SatoDecoder, BarcodesDrawnWithZintReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Row {
    const char* name;
    std::string commands;
    std::string type, data;
  } rows[] = {
      {"NW-7 by element widths", E + "BT003090309" + E + "BW01100A1234A", "Codabar", "A1234A"},
      {"Code 39 at 1:3", E + "B102100*CODE-39*", "CODE-39", "CODE-39"},
      {"ITF at 1:2", E + "D202100123456", "I2/5", "123456"},
      {"ITF at 1:2.5", E + "BD201100123456", "I2/5", "123456"},
      {"JAN-13", E + "B303100" + "4901234567894", "EAN-13", "4901234567894"},
      {"JAN-8", E + "B403100" + "49123456", "EAN-8", "49123456"},
      // zbarimg reads UPC-A and UPC-E as the EAN-13 numbers they stand for.
      {"UPC-A", E + "BH03100" + "01234567890", "EAN-13", "0012345678905"},
      {"UPC-E", E + "BE03100" + "123456", "EAN-13", "0012345000065"},
      {"CODE128 sets C and B", E + "BG03100>I1234>D5", "CODE-128", "12345"},
      {"CODE128 set B", E + "BG03100>HAb-1", "CODE-128", "Ab-1"},
      {"turned Code 39", E + "%1" + E + "B102100*TURN*" + E + "%0", "CODE-39", "TURN"},
  };
  char dir[] = "/tmp/satodecXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::vector<std::string> files;
  for (const Row& r : rows) {
    pdl::Decoded d = pdl::DecodeSato(Label(E + "V1000" + E + "H300" + r.commands));
    ASSERT_TRUE(d.ok()) << r.name << ": " << d.error << " at " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u) << r.name;
    EXPECT_GT(d.pages[0].Count(), 0) << r.name;
    const std::string file = std::string(dir) + "/" + std::to_string(files.size()) + ".pbm";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string pbm = d.pages[0].Pbm();
    fwrite(pbm.data(), 1, pbm.size(), f);
    fclose(f);
    files.push_back(file);
  }
  const auto found = paxtest::ZbarFiles(files);
  ASSERT_EQ(found.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(found[i].size(), 1u) << rows[i].name;
    EXPECT_EQ(found[i][0].type, rows[i].type) << rows[i].name;
    EXPECT_EQ(found[i][0].data, rows[i].data) << rows[i].name;
    unlink(files[i].c_str());
  }
  rmdir(dir);
}

// A turned barcode hangs from its point: ESC %1 upward and right, ESC %3 downward and left.
TEST(SatoDecoder, TurnedBarcodeLiesOnTheSideOfItsPoint) {
  for (int turn : {1, 3}) {
    pdl::Decoded d = pdl::DecodeSato(
        Label(E + "V1000" + E + "H1000" + E + "%" + std::to_string(turn) + E + "B102080*A*"));
    ASSERT_TRUE(d.ok()) << d.error;
    const pdl::Page& p = d.pages[0];
    const long all = p.Count();
    if (turn == 1)
      EXPECT_EQ(Black(p, 1000, 0, 1080, 1000), all);
    else
      EXPECT_EQ(Black(p, 920, 1000, 1000, 2000), all);
  }
}

}  // namespace
