// Text placement: the Keta cut, the alignment kinds and their pitch, text pitch, masks, Move
// objects, the vertical-writing table and the katakana table.
#include "engine/text_placement.h"

#include <cstring>
#include <tuple>

#include "engine/build.h"
#include "engine/field_output.h"
#include "page_fixture.h"
#include "testing/tools.h"

namespace {

using pagetest::PageTest;

// あ い ア (Shift-JIS)
const std::string kA = "\x82\xA0";
const std::string kI = "\x82\xA2";
const std::string kZenBlank = "\x81\x40";

struct KetaCase {
  const char* name;
  int keta;
  std::string text;
  int bytes, half, full;
};

TEST(CountKetaBytes, NeverSplitsADoubleByteCharacter) {
  const KetaCase cases[] = {
      {"single-byte cut", 4, "ABCDEFG", 4, 4, 0},
      {"two full-width in three columns", 3, kA + kI, 2, 0, 1},
      {"mixed", 4, "A" + kA + kI, 3, 1, 1},
      {"exact fit", 4, kA + kI, 4, 0, 2},
      {"empty", 10, "", 0, 0, 0},
      {"lone lead byte at the end counts as one column", 5, "AB\x82", 3, 3, 0},
  };
  for (const KetaCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::FieldRecord f{};
    f.Keta = c.keta;
    int half = 0, full = 0;
    EXPECT_EQ(engine::CountKetaBytes(f, c.text.c_str(), &half, &full), c.bytes);
    EXPECT_EQ(half, c.half);
    EXPECT_EQ(full, c.full);
  }
}

TEST(CountKetaBytes, FromTheRight) {
  engine::FieldRecord f{};
  f.Keta = 4;
  EXPECT_EQ(engine::CountKetaBytesRight(f, "ABCDEF", nullptr, nullptr), 4);
  f.Keta = 3;
  // The last three bytes begin on the trail byte of あ: it stays out.
  EXPECT_EQ(engine::CountKetaBytesRight(f, ("A" + kA + kI).c_str(), nullptr, nullptr), 2);
  f.Keta = 10;
  EXPECT_EQ(engine::CountKetaBytesRight(f, "AB", nullptr, nullptr), 2);
}

TEST(CountBlanks, BothWidthsAndNeverATrailByte) {
  EXPECT_EQ(engine::CountTrailBlanks(("AB " + kZenBlank + " ").c_str()), 4);
  EXPECT_EQ(engine::CountLeadBlanks((" " + kZenBlank + "AB").c_str()), 3);
  // 0x82 0x81 is one character; the 0x81 0x40 that follows across it is no blank.
  EXPECT_EQ(engine::CountTrailBlanks("X\x82\x81\x40"), 0);
  EXPECT_EQ(engine::CountTrailBlanks(""), 0);
}

// Field 0 at X 0 with an extent of 200: half-width advance 10, full-width 20, height 20.
struct AlignCase {
  const char* name;
  int hensyu, data_style;
  std::string text;
  std::string expect;
  int p1, p2, off_x;
  const char* edit = "";
  int direction = 0, hanzen = 0, minus = 0, extent = 200;
};

class Alignment : public PageTest {};

TEST_F(Alignment, SixKindsCutsStarsAndPitch) {
  const std::string twelve = "ABCDEFGHIJKL";
  // AllPitch 200 - 10 x 10 = 100 over 9 gaps: 11 and 11111 / 100000.
  const AlignCase cases[] = {
      {"0 keeps a long text", 0, 0, twelve, twelve, 11, 11111, 0},
      {"2 cuts to Keta", 2, 0, twelve, "ABCDEFGHIJ", 11, 11111, 0},
      {"2 trims leading blanks", 2, 0, "  AB", "AB", 11, 11111, 0},
      {"2 numeric too long: stars", 2, 1, twelve, "**********", 11, 11111, 0},
      {"3 cuts character data", 3, 0, twelve, "ABCDEFGHIJ", 11, 11111, 0},
      {"3 numeric too long: stars", 3, 1, twelve, "**********", 11, 11111, 0},
      // u = 1: (200 - 20 - 11 - 0) / 2
      {"3 centres", 3, 0, " AB ", "AB", 11, 11111, 84},
      {"4 cuts and spreads", 4, 0, twelve, "ABCDEFGHIJ", 11, 11111, 0},
      {"4 numeric too long: stars", 4, 1, twelve, "**********", 11, 11111, 0},
      // 200 - 20 over one gap
      {"4 spreads two characters", 4, 0, "AB", "AB", 180, 0, 0},
      {"4 centres a single character", 4, 0, "A", "A", 0, 0, 95},
      {"1 right-aligns", 1, 0, "AB  ", "        AB", 11, 11111, 0},
      {"1 keeps the last Keta bytes", 1, 0, twelve, "CDEFGHIJKL", 11, 11111, 0},
      // 0x83 0x40 is one character, no blank, though its trail byte is that of one.
      {"1 keeps a last character ending in 0x40", 1, 0, "\x81\x40" "A\x83\x40",
       "       A\x83\x40", 11, 11111, 0},
      {"0 numeric is right-aligned", 0, 1, "12", "        12", 11, 11111, 0},
      {"numeric data beginning with * is all stars", 1, 1, "*12", "**********", 11, 11111, 0},
      {"5 keeps the blanks of FORMAT(", 5, 0, "AB  ", "      AB  ", 11, 11111, 0, "format(x)"},
      {"5 trims without FORMAT(", 5, 0, "AB  ", "        AB", 11, 11111, 0, "x+1"},
      // 50 - 100 = -50 over 9: -5.55555 becomes -6 + 0.44445
      {"wider text, MinusFlg 1: negative pitch", 0, 0, "AB", "AB", -6, 44445, 0, "", 0, 0, 1, 50},
      {"wider text, MinusFlg 0: pitch 0", 0, 0, "AB", "AB", 0, 0, 0, "", 0, 0, 0, 50},
      // vertical: 300 - 20 x 10 = 100 over 9
      {"vertical right-aligns by characters", 1, 0, kA, "         " + kA, 11, 11111, 0, "", 1, 0, 0,
       300},
      // HanZen vertical: Keta / 2 characters; 300 - 20 x 10 / 2 = 200 over 4
      {"vertical HanZen counts Keta / 2", 1, 0, kA, "    " + kA, 50, 0, 0, "", 1, 1, 0, 300},
  };
  Make({0});
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    engine::FieldRecord& f = F(0);
    f.Hensyu = c.hensyu;
    f.DataStyle = c.data_style;
    f.Direction = c.direction;
    f.HanZen = c.hanzen;
    f.MinusFlg = c.minus;
    snprintf(f.Edit, sizeof f.Edit, "%s", c.edit);
    std::string text = c.text;
    int p1 = -99, p2 = -99, ox = 0, oy = 0;
    engine::GetFieldMojikanPitch(false, 0, 0, &text, c.extent, 10, 20, 20, &p1, &p2, &ox, &oy);
    EXPECT_EQ(text, c.expect);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(p2, c.p2);
    EXPECT_EQ(ox, c.off_x);
    // Asked for a count, the right-aligning blanks of a horizontal text are left out of it
    // and counted; everything else is the same.
    std::string counted = c.text;
    int lead = -1, q1 = -99, q2 = -99, qx = 0, qy = 0;
    engine::GetFieldMojikanPitch(false, 0, 0, &counted, c.extent, 10, 20, 20, &q1, &q2, &qx, &qy,
                                 &lead);
    ASSERT_GE(lead, 0);
    if (c.direction != 0) {
      EXPECT_EQ(lead, 0);
    }
    EXPECT_EQ(std::string(static_cast<size_t>(lead), ' ') + counted, c.expect);
    EXPECT_EQ(std::make_tuple(q1, q2, qx, qy), std::make_tuple(p1, p2, ox, oy));
    // A view of the text gives the same, whether it is only trimmed or made anew.
    std::string_view view = c.text;
    std::string made;
    int vlead = -1, v1 = -99, v2 = -99, vx = 0, vy = 0;
    engine::GetFieldMojikanPitch(0, &view, &made, c.extent, 10, 20, 20, &v1, &v2, &vx, &vy,
                                 &vlead);
    EXPECT_EQ(std::string(static_cast<size_t>(vlead), ' ') + std::string(view), c.expect);
    EXPECT_EQ(std::make_tuple(v1, v2, vx, vy, vlead), std::make_tuple(p1, p2, ox, oy, lead));
  }
}

TEST_F(Alignment, VerticalCentreAndMFields) {
  Make({0}, {0});
  F(0).Hensyu = 3;
  F(0).Direction = 1;
  std::string text = "AB";
  int p1, p2, ox = 0, oy = 0;
  // 300 - 200 = 100 over 9: 11, 11111; g = 1: (300 - 40 - 11 - 0) / 2
  engine::GetFieldMojikanPitch(false, 0, 0, &text, 300, 10, 20, 20, &p1, &p2, &ox, &oy);
  EXPECT_EQ(oy, 124);
  EXPECT_EQ(ox, 0);
  // An mField is laid out with its own Keta and kind; the Field table is not changed.
  engine::MFieldRecord& m = engine::Tables().mfield.rec[0];
  m.Keta = 4;
  m.Hensyu = 2;
  text = "ABCDEF";
  engine::GetFieldMojikanPitch(true, 0, 0, &text, 100, 10, 20, 20, &p1, &p2, &ox, &oy);
  EXPECT_EQ(text, "ABCD");
  EXPECT_EQ(F(0).Keta, 10);
}

// The dot build's layout: the spread spacing halved, an aligned text left in the field's own
// slot, the offsets from 0, no spacing for a text wider than its field, a vertical item outside
// the layer's pass only starred, and the repeat fraction read from the record the layer names.
bool g_outside_pass = false;
engine::FieldRecord g_rebuild_copy{};

TEST_F(Alignment, DotBuildLayout) {
  // The registered build outlives the test body: the fixture's tear-down still runs under it.
  static engine::EngineBuild dot;
  dot = engine::DotBuild();
  dot.field.vertical_outside_pass = [] { return g_outside_pass; };
  dot.field.ratio_record = [](const engine::FieldRecord*) -> const engine::FieldRecord* {
    return g_outside_pass ? &g_rebuild_copy : nullptr;
  };
  descriptor_.build = &dot;
  engine::RegisterBackend(&descriptor_);
  g_outside_pass = false;
  Make({0, 0});
  struct Case {
    const char* name;
    int hensyu, data_style, minus, extent;
    std::string text, slot;  // slot: what the field's own slot holds after ("" untouched)
    int p1, p2, ox;
  } cases[] = {
      // 45 - 30 over two gaps: 7 + 50000, halved.
      {"spread halved", 4, 0, 0, 45, "ABC", "ABC", 3, 25000, 0},
      {"right-aligned text in its slot", 1, 0, 0, 200, "AB", "        AB", 11, 11111, 0},
      {"plain text not copied", 0, 0, 0, 200, "AB", "", 11, 11111, 0},
      {"wider text, MinusFlg 1: no spacing", 0, 0, 1, 50, "AB", "", 0, 0, 0},
      {"centred from offset 0", 3, 0, 0, 200, "AB", "AB", 11, 11111, 84},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    F(1).Hensyu = c.hensyu;
    F(1).DataStyle = c.data_style;
    F(1).MinusFlg = c.minus;
    SetSlot(1, "");
    std::string text = c.text;
    int p1 = -99, p2 = -99, ox = 7, oy = 7;
    engine::GetFieldMojikanPitch(false, 1, 1, &text, c.extent, 10, 20, 20, &p1, &p2, &ox, &oy);
    EXPECT_EQ(std::make_tuple(p1, p2, ox), std::make_tuple(c.p1, c.p2, c.ox));
    EXPECT_EQ(oy, 0);
    EXPECT_EQ(Slot(1), c.slot);
    // The view road gives the same.
    std::string_view view = c.text;
    std::string made;
    int v1 = -99, v2 = -99, vx = 7, vy = 7, lead = -1;
    engine::GetFieldMojikanPitch(1, &view, &made, c.extent, 10, 20, 20, &v1, &v2, &vx, &vy, &lead);
    EXPECT_EQ(std::make_tuple(v1, v2, vx), std::make_tuple(c.p1, c.p2, c.ox));
  }
  // Outside the pass only the stars; the spacing stays the caller's, the offsets are 0.
  g_outside_pass = true;
  F(1).Hensyu = 1;
  F(1).DataStyle = 1;
  std::string text = "*12";
  int p1 = 5, p2 = 6, ox = 7, oy = 7;
  engine::GetFieldMojikanPitch(false, 1, 1, &text, 200, 10, 20, 20, &p1, &p2, &ox, &oy);
  EXPECT_EQ(text, "**********");
  EXPECT_EQ(std::make_tuple(p1, p2, ox, oy), std::make_tuple(5, 6, 0, 0));
  // 50 x 3 / 100 from the layer's copy while its pass runs; the field's own otherwise.
  F(1).RepeatPitchFrac = 10;
  g_rebuild_copy.RepeatPitchFrac = 50;
  EXPECT_EQ(engine::ScaleByFieldRatio(F(1), 3), 1);
  g_outside_pass = false;
  EXPECT_EQ(engine::ScaleByFieldRatio(F(1), 3), 0);
}

TEST_F(PageTest, TextPitch) {
  Make({}, {}, 0, 0, 1);
  engine::TextRecord& t = engine::Tables().text.rec[0];
  t = engine::TextRecord{};
  int p1, p2;
  // AB あ: 100 - 20 - 20 = 60 over 2 + 2 - 2 gaps (the last character is full-width)
  engine::GetTextMojikanPitch(false, 0, ("AB" + kA).c_str(), 100, 10, 20, 20, &p1, &p2);
  EXPECT_EQ(p1, 30);
  EXPECT_EQ(p2, 0);
  t.Direction = 1;  // vertical: 100 - 3 x 20 over 2
  engine::GetTextMojikanPitch(false, 0, ("AB" + kA).c_str(), 100, 10, 20, 20, &p1, &p2);
  EXPECT_EQ(p1, 20);
  t.Direction = 0;
  t.MinusFlg = 1;  // 30 - 40 = -10 over 3 gaps: -3.33333 -> -4 + 0.66667
  engine::GetTextMojikanPitch(false, 0, "ABCD", 30, 10, 20, 20, &p1, &p2);
  EXPECT_EQ(p1, -4);
  EXPECT_EQ(p2, 66667);
}

TEST_F(PageTest, MaskBlanksWhatLiesUnderIt) {
  Make({0}, {}, 2);
  engine::EngineTables& t = engine::Tables();
  t.mask.rec[0] = engine::MaskRecord{};
  t.mask.rec[0].X1 = 120;
  t.mask.rec[0].X2 = 139;
  t.mask.rec[1] = t.mask.rec[0];
  t.mask.rec[1].X1 = 0;
  t.mask.rec[1].X2 = 1000;
  snprintf(t.mask.rec[1].Tsuzuri, sizeof t.mask.rec[1].Tsuzuri, "0");  // not on part 0
  engine::FieldRecord& f = F(0);
  f.X = 100;
  f.MaskRefCount = 3;
  f.MaskRefs[0] = 1;
  f.MaskRefs[1] = 2;
  f.MaskRefs[2] = 7;  // no such Mask: ignored
  std::string text = "ABCDEF";
  engine::MaskFieldText(f, &text, 10, 20, 0, 0);
  EXPECT_EQ(text, "AB  EF");
  text = kA + kI;  // あ at 100..119, い at 120..139
  engine::MaskFieldText(f, &text, 10, 20, 0, 0);
  EXPECT_EQ(text, kA + kZenBlank);
  // A pitch fraction of one half carries a dot every second character: D starts at 131.
  t.mask.rec[0].X1 = 131;
  t.mask.rec[0].X2 = 131;
  text = "ABCDEF";
  engine::MaskFieldText(f, &text, 10, 20, 0, 50000);
  EXPECT_EQ(text, "ABC EF");
}

TEST_F(PageTest, MoveCopiesAndBlanksTheSource) {
  Make({0, 0, 0, 0}, {0, 0, 0, 0}, 0, 4);
  engine::EngineTables& t = engine::Tables();
  auto move = [&](int i, const char* src, int start, int length, const char* dst,
                  const char* mask) {
    engine::MoveRecord& m = t.move.rec[i];
    m = engine::MoveRecord{};
    snprintf(m.SourceField, sizeof m.SourceField, "%s", src);
    snprintf(m.TargetMField, sizeof m.TargetMField, "%s", dst);
    snprintf(m.Tsuzuri, sizeof m.Tsuzuri, "%s", mask);
    m.Start = start;
    m.Length = length;
  };
  move(0, "F0", 3, 3, "M0", "1");
  move(1, "F1", 9, 3, "M1", "1");   // Start beyond the end: nothing
  move(2, "F2", 3, 3, "M2", "1");   // Start on a trail byte
  move(3, "F3", 1, 3, "M3", "01");  // not on part 0
  SetSlot(0, "ABCDEFGH");
  SetSlot(1, "ABCDEFGH");
  SetSlot(2, "A" + kA + kI);
  SetSlot(3, "ABCDEFGH");
  engine::MoveFieldData(0);
  EXPECT_EQ(MBuf(0), "CDE");
  EXPECT_EQ(Slot(0), "AB   FGH");
  EXPECT_EQ(MBuf(1), "");
  EXPECT_EQ(Slot(1), "ABCDEFGH");
  EXPECT_EQ(MBuf(2), " " + kI);
  EXPECT_EQ(Slot(2), "A" + kA + kZenBlank);
  EXPECT_EQ(MBuf(3), "");
  // The range ends on a lead byte: that character stays in the source.
  move(0, "F0", 1, 3, "M0", "1");
  SetSlot(0, "AB" + kA);
  engine::MoveFieldData(0);
  EXPECT_EQ(MBuf(0), "AB");
  EXPECT_EQ(Slot(0), "  " + kA);
}

TEST_F(PageTest, MoveSkipsFieldsWithDifferentRepeats) {
  Make({2}, {1}, 0, 1);
  engine::MoveRecord& m = engine::Tables().move.rec[0];
  m = engine::MoveRecord{};
  snprintf(m.SourceField, sizeof m.SourceField, "F0");
  snprintf(m.TargetMField, sizeof m.TargetMField, "M0");
  snprintf(m.Tsuzuri, sizeof m.Tsuzuri, "1");
  m.Start = 1;
  m.Length = 2;
  SetSlot(0, "ABCD");
  engine::MoveFieldData(0);
  EXPECT_EQ(Slot(0), "ABCD");
  EXPECT_EQ(MBuf(0), "");
}

struct TateCase {
  const char* name;
  std::string ch;
  int found, angle, dx, dy, swapped;
};

TEST_F(PageTest, VerticalWritingTable) {
  Make({0});
  F(0).Direction = 1;
  // Cells 80 wide and 100 high, so swapped offsets show which side they were taken from.
  const TateCase cases[] = {
      {"full-width comma", "\x81\x43", 1, 0, 52, -60, 0},  // 65% of 80, -60% of 100
      {"ideographic comma", "\x81\x41", 1, 0, 52, -60, 0},
      {"long vowel mark turns", "\x81\x5B", 1, 90, 70, 0, 1},  // -10% of 100 + 80
      {"bracket turns", "\x81\x75", 1, 270, 0, -100, 1},
      {"small kana shifts", "\x82\x9F", 1, 0, 20, 0, 0},  // ぁ: 25% of 80
      {"small katakana", "\x83\x95", 1, 0, 20, 0, 0},     // ヵ (JIS 2575)
      {"one-byte parenthesis", "(", 1, 270, 0, -100, 1},
      {"half-width voiced mark", "\xDE", 1, 0, 44, 65, 0},
      {"half-width small a", "\xA7", 1, 0, 0, -10, 0},
      {"plain letter", "A", 0, 0, 0, 0, 0},
      {"plain kanji", "\x88\x9F", 0, 0, 0, 0, 0},
  };
  for (const TateCase& c : cases) {
    SCOPED_TRACE(c.name);
    int angle = -1, dx = -1, dy = -1, sw = -1;
    int second = c.ch.size() > 1 ? static_cast<unsigned char>(c.ch[1]) : 0;
    EXPECT_EQ(engine::GetTateCharRotate(engine::kTateField, 0, &angle, &dx, &dy, &sw, 80, 100,
                                        static_cast<unsigned char>(c.ch[0]), second),
              c.found);
    EXPECT_EQ(angle, c.angle);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
    EXPECT_EQ(sw, c.swapped);
  }
  int angle, dx, dy, sw;
  F(0).Direction = 0;  // horizontal objects never turn
  EXPECT_EQ(
      engine::GetTateCharRotate(engine::kTateField, 0, &angle, &dx, &dy, &sw, 80, 100, '(', 0), 0);
  F(0).Direction = 1;
  F(0).Rotation = 90;  // nor rotated ones
  EXPECT_EQ(
      engine::GetTateCharRotate(engine::kTateField, 0, &angle, &dx, &dy, &sw, 80, 100, '(', 0), 0);
  EXPECT_EQ(
      engine::GetTateCharRotate(engine::kTateField, 5, &angle, &dx, &dy, &sw, 80, 100, '(', 0), 0);
}

TEST(HanKanaToZen, MatchesTheCodePageOfAnIndependentConverter) {
  PAXTEST_REQUIRE_TOOL("python3");
  // NFKC gives the full-width form of every half-width katakana; the two sound marks
  // decompose to combining marks there, so their spacing forms are named directly.
  auto r = paxtest::RunTool({"python3", "-c",
                             "import unicodedata\n"
                             "for b in range(0xA1, 0xE0):\n"
                             "  c = bytes([b]).decode('cp932')\n"
                             "  z = {0xDE: '\\u309B', 0xDF: '\\u309C'}.get(b) or "
                             "unicodedata.normalize('NFKC', c)\n"
                             "  print(z.encode('cp932').hex())\n"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string want;
  for (int b = 0xA1; b <= 0xDF; ++b) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04x\n", engine::HanKanaToZen(b));
    want += hex;
  }
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(engine::HanKanaToZen('A'), 'A');
  EXPECT_EQ(engine::HanKanaToZen(0xE0), 0xE0);
}

}  // namespace
