// The KM708 decoder on streams written by hand from the printer's command tables (no
// Ghostscript device writes the KM708 language): the set-up on the first and a later label,
// the label end and its copies, rules and boxes in millimetres, resident-font text cells,
// a Code 39 read back by zbarimg, and the streams it must refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/tools.h"

namespace {

const std::string kSetUp = "\x1b[2J\x1b[3p\x1b[S\x1b[0q\x1b[100;100;5u\x1b[7l\x03\r";
const std::string kLater = "\x1b[2J\x03\r";
const std::string kEnd = "\x1b[1r\x1b[0i\x03\r";

// The black dots of p equal the union of the rectangles (x0, y0, x1, y1), ends exclusive.
void ExpectExactly(const pdl::Page& p, const std::vector<std::array<int, 4>>& rects) {
  pdl::Page want(p.width(), p.height());
  for (const auto& r : rects) want.FillRect(r[0], r[1], r[2], r[3]);
  EXPECT_EQ(pdl::UnmatchedDots(p, want, 0), 0);
  EXPECT_EQ(pdl::UnmatchedDots(want, p, 0), 0);
  EXPECT_GT(p.Count(), 0);
}

TEST(Km708Decoder, SetUpLabelEndAndCopies) {
  // Three labels: the set-up once, a later set-up only clears; each label one page, copy
  // count 12 gives twelve.
  const std::string rule = "\x1b[1.0;1.0;0H\x1b[0;1.0;1x\x03\r";
  const std::string s = kSetUp + kLater + "\x1b[3l" + rule + kEnd + kLater + "\x1b[3l" + rule +
                        kEnd + kLater + "\x1b[3l" + rule + "\x1b[12r\x1b[0i\x03\r";
  pdl::Decoded d = pdl::DecodeKm708(s);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 14u);
  EXPECT_EQ(d.pages[0].width(), 800);  // 100 mm at 8 dots
  EXPECT_EQ(d.pages[0].height(), 800);
  for (const pdl::Page& p : d.pages) ExpectExactly(p, {{8, 8, 16, 9}});
  // ESC [ h ; w ; g u sizes the label; a stream of set-up only prints nothing.
  d = pdl::DecodeKm708("\x1b[2J\x1b[3p\x1b[S\x1b[3q\x1b[40;60;3u\x1b[7l\x03\r" + rule + kEnd);
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].width(), 480);
  EXPECT_EQ(d.pages[0].height(), 320);
  d = pdl::DecodeKm708(kSetUp + kLater);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(d.pages.empty());
}

TEST(Km708Decoder, MillimetreTextsAndRules) {
  // A rule of 0.1 mm (0.8 dot) after a position of the given millimetres, as the printer
  // reads a number: mm x 8 dots, the rule inking the dot whose middle it covers (0.8 mm is
  // 6.4 dots, the rule 6.4-7.2 inks dot 6; 1.6 mm is 12.8, the rule inks dot 13).
  const std::vector<std::pair<std::string, int>> cases = {
      {"0.0", 0},  {"0.5", 4},    {"0.8", 6},     {"0.9", 7}, {"1.0", 8},
      {"1.6", 13}, {"12.5", 100}, {"12.50", 100}, {"3", 24},  {"0.25", 2}};
  for (const auto& [mm, dots] : cases) {
    pdl::Decoded d = pdl::DecodeKm708("\x1b[" + mm + ";" + mm + ";0H\x1b[0;0.1;1x\x03\r" + kEnd);
    ASSERT_TRUE(d.ok()) << mm << ": " << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    ExpectExactly(d.pages[0], {{dots, dots, dots + 1, dots + 1}});
  }
  // Numbers far past the label draw nothing on it and end the label whole.
  pdl::Decoded far = pdl::DecodeKm708(
      "\x1b[999999.999;999999999;0H\x1b[0;99999999.9;1x\x1b[0;99999999.9;1x"
      "\x1b[1;99999999.9;1x\x03\r\x1b[0.0;0.0;0H\x1b[0;0.1;1x\x03\r" +
      kEnd);
  ASSERT_TRUE(far.ok()) << far.error;
  ExpectExactly(far.pages[0], {{0, 0, 1, 1}});
  // Lengths add up on the cursor before they meet the dots: four rules of 0.1 mm from 0.0
  // end at 3.2 dots, so the fifth one starts on dot 3 (a rule 3.2-4.0 inks dot 3).
  pdl::Decoded run = pdl::DecodeKm708("\x1b[0.0;0.0;0H\x1b[0;0.4;1x\x1b[0;0.1;1x\x03\r" + kEnd);
  ASSERT_TRUE(run.ok()) << run.error;
  ExpectExactly(run.pages[0], {{0, 0, 4, 1}});
  // A negative position: the rule starts 4 dots off the label.
  pdl::Decoded d = pdl::DecodeKm708("\x1b[-0.5;-0.5;0H\x1b[1;1.0;2x\x03\r" + kEnd);
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.pages[0].Count(), 0);  // 2 dots wide, all of it left of the label
  d = pdl::DecodeKm708("\x1b[-0.5;0.0;0H\x1b[1;1.0;2x\x03\r" + kEnd);
  ASSERT_TRUE(d.ok()) << d.error;
  ExpectExactly(d.pages[0], {{0, 0, 2, 4}});
  // A line: its position, then the rule; one of no length sends its position only.
  d = pdl::DecodeKm708("\x1b[20.0;10.0;0H\x1b[0;12.5;3x\x03\r\x1b[5.0;5.0;0H" + kEnd);
  ASSERT_TRUE(d.ok()) << d.error;
  ExpectExactly(d.pages[0], {{80, 160, 180, 163}});
}

TEST(Km708Decoder, BoxOfFourRules) {
  // 80 x 40 dots, line width 2, at x 16, y 24: the right rule starts where the top one leaves
  // the cursor, the bottom one is a line width longer.
  const std::string box =
      "\x1b[3.0;2.0;0H\x1b[0;10.0;2x\x1b[1;5.0;2x\x1b[3.0;2.0;0H\x1b[1;5.0;2x"
      "\x1b[8.0;2.0;0H\x1b[0;10.2;2x\x03\r";
  pdl::Decoded d = pdl::DecodeKm708(kSetUp + kLater + "\x1b[3l" + box + kEnd);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  ExpectExactly(d.pages[0],
                {{16, 24, 96, 26}, {96, 24, 98, 64}, {16, 24, 18, 64}, {16, 64, 98, 66}});
}

TEST(Km708Decoder, TextCellsOfTheResidentFonts) {
  // A, B in half-width font 1 (16 x 12) with 3 dots between; a full-width pair in font 12
  // (24 x 24) at magnification 2 across; a blank later wipes the A's cell.
  const std::string s =
      "\x1b[160;80;1H\x1b[7l\x1b[0E\x1b[01;1;1;3;0DAB\x1b[12;2;1;0D\x24\x22"
      "\x1b[160;80;1H\x1b[01;1;1;0;0D ";
  pdl::Decoded d = pdl::DecodeKm708(s + kEnd);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::vector<pdl::Cell>& c = d.pages[0].cells;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].code, "B");
  EXPECT_EQ(c[0].x, 95);
  EXPECT_EQ(c[0].width, 12);
  EXPECT_EQ(c[0].height, 16);
  EXPECT_EQ(c[1].code, "\x24\x22");
  EXPECT_EQ(c[1].charset, 1);
  EXPECT_EQ(c[1].x, 110);  // after B and its 3 dots
  EXPECT_EQ(c[1].width, 48);
  EXPECT_EQ(c[1].height, 24);
  EXPECT_EQ(c[2].code, " ");
  EXPECT_EQ(c[2].x, 80);
}

TEST(Km708Decoder, Code39ReadsBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  for (const std::string& data : {std::string("*ABC123*"), std::string("ABC123")}) {
    for (const std::string& turn : {std::string("\x1b[7l"), std::string("\x1b[7h\x1b[5E")}) {
      pdl::Decoded d =
          pdl::DecodeKm708("\x1b[100;100;1H" + turn + "\x1b[36;1;80;0;1D" + data + "\x03\r" + kEnd);
      ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
      ASSERT_EQ(d.pages.size(), 1u);
      char name[] = "/tmp/km708_bar_XXXXXX";
      const int fd = mkstemp(name);
      ASSERT_GE(fd, 0);
      const std::string pbm = d.pages[0].Pbm();
      ASSERT_EQ(write(fd, pbm.data(), pbm.size()), static_cast<ssize_t>(pbm.size()));
      close(fd);
      const auto found = paxtest::ZbarFiles({name});
      unlink(name);
      ASSERT_EQ(found.size(), 1u);
      ASSERT_EQ(found[0].size(), 1u);
      EXPECT_EQ(found[0][0].type, "CODE-39");
      EXPECT_EQ(found[0][0].data, "ABC123");
    }
  }
}

TEST(Km708Decoder, RefusesWhatTheTablesDoNotAllow) {
  const std::vector<std::pair<std::string, size_t>> bad = {
      {"\x1b[9Z", 0},                     // no such command
      {kLater + "\x1b[1;2H", 6},          // H needs its unit
      {"\x1b[1.2.5;1.0;0H", 0},           // two points
      {"\x1b[.;1.0;0H", 0},               // a point without digits
      {"\x1b[1;1;1H\x1b[7;1;1;0;0D", 8},  // font 7 does not exist
      {"\x1b[01;100;1;0;0DA", 0},         // a magnification past 99
      {"\x1b[01;1;1;0;0DA\x1b", 14},      // ESC without [
      {"A", 0},                           // a character before any font
      {"\x1b[01;1;1;0;0DA\x03", 14},      // ETX without CR
      {"\x1b[36;1;80;0;1DAB\x1b", 0},     // barcode data without ETX CR
      {"\x1b[36;1;80;0;1Dab\x03\r", 0},   // not Code 39
      {"\x1b[12;1;1;0D\x24\x7F", 11},     // JIS pair outside the table
  };
  for (const auto& [s, at] : bad) {
    pdl::Decoded d = pdl::DecodeKm708(s);
    EXPECT_FALSE(d.ok()) << s;
    EXPECT_EQ(d.offset, at) << s;
  }
}

// A label cut short is no label: the printer prints only at ESC [ 0 i, and a group or a
// command the stream leaves open fails where it began.
TEST(Km708Decoder, AStreamCutShortFailsWhereItStops) {
  const std::string rule = "\x1b[1.0;1.0;0H\x1b[0;1.0;1x\x03\r";
  const std::string text = "\x1b[160;80;1H\x1b[01;1;1;3;0DAB\x03\r";
  const size_t at_rule = kSetUp.size(), at_text = at_rule + rule.size();
  const size_t at_end = at_text + text.size();
  const std::string whole = kSetUp + rule + text + kEnd;
  ASSERT_TRUE(pdl::DecodeKm708(whole).ok());
  const struct {
    const char* name;
    size_t keep, offset;
  } cuts[] = {
      {"InsideASequence", at_rule + 19, at_rule + 12},  // ESC [ 0 ; 1 . 0 without its final
      {"InsideTheRuleGroup", at_rule + 22, at_rule},
      {"InsideTheTextBeforeEtx", at_text + 26, at_text},
      {"LabelDrawnNotPrinted", at_end, at_end},
      {"BetweenCopiesAndPrint", at_end + 4, at_end},
      {"PrintNotClosed", whole.size() - 2, at_end},
  };
  for (const auto& c : cuts) {
    const pdl::Decoded d = pdl::DecodeKm708(whole.substr(0, c.keep));
    EXPECT_FALSE(d.ok()) << c.name;
    EXPECT_EQ(d.offset, c.offset) << c.name << ": " << d.error;
  }
}

// The KM708B: 12 dots a millimetre (18 dots are 1.5 mm, 180 dots 15.0), its double-byte runs
// with the spacing parameter (the KM708A's four-parameter form is refused), a line of width 2.
TEST(Km708Decoder, TheKm708bUnitsAndCommands) {
  pdl::Decoded d = pdl::DecodeKm708b(kSetUp +
                                     "\x1b[1.5;1.5;0H\x1b[0;15.0;2x\x03\r"
                                     "\x1b[100;100;1H\x1b[12;1;1;0;0D\x24\x22" +
                                     kEnd);
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].width(), 1200);
  ExpectExactly(d.pages[0], {{18, 18, 198, 20}});
  ASSERT_EQ(d.pages[0].cells.size(), 1u);
  EXPECT_EQ(d.pages[0].cells[0].x, 100);
  EXPECT_EQ(d.pages[0].cells[0].width, 24);
  EXPECT_FALSE(pdl::DecodeKm708b("\x1b[12;1;1;0D\x24\x22").ok());
  EXPECT_FALSE(pdl::DecodeKm708("\x1b[12;1;1;0;0D\x24\x22").ok());
}

}  // namespace
