// Underlines: where each kind and extent puts its lines, in the occurrence's own attributes,
// and the Line table put back as it was after the page.
#include "engine/underline.h"

#include <cstring>

#include "attr_fixture.h"
#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "engine/writer.h"

namespace {

using attrtest::AttrTest;

// Runs attribute commands against a small form and checks the line records that
// engine::DrawUnderLine passes to the writer. The fixture replaces Write_Line with a recorder that
// copies the engine's Line table into a shared list, so a test can compare what the table held
// while drawing with what it holds afterwards. Each drawing test keeps one order: build the field,
// run the command, then draw. The spec parser is checked separately, without the fixture.
struct Seg {
  int x1, y1, x2, y2, type, width;
  bool operator==(const Seg&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seg& s) {
  return o << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") t" << s.type << " w"
           << s.width;
}

// Each entry is the Line table as it stood at one Write_Line call, so an empty list means that no
// call was made, not a call without lines.
std::vector<std::vector<Seg>>& Drawn() {
  static std::vector<std::vector<Seg>> d;
  return d;
}
// Copies the values during the call, because the table is back in its earlier state once
// DrawUnderLine returns.
void RecordLines() {
  std::vector<Seg> call;
  const engine::Table<engine::LineRecord>& t = engine::Tables().line;
  for (int i = 0; i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    EXPECT_EQ(l.WidthDirect, 1);
    EXPECT_EQ(l.Tsuzuri[0], '1');
    call.push_back({l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.LineWidth});
  }
  Drawn().push_back(call);
}

class UnderLineTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    writer_.Write_Line = RecordLines;
    Drawn().clear();
    // Tests write their INI after this point; without the reset, an underline setting read in one
    // test could carry over into the next.
    engine::ResetUnderLineSettings();
  }
  // Field 0: X 500, Y 1000, Size 105 (w 29, h 58, q 7), Keta 10, EndPos X + 290.
  void OneField(int repeats = 0, int direction = 0) {
    Make({repeats});
    F(0).X = 500;
    F(0).Y = 1000;
    F(0).Direction = direction;
    // EndPos is an absolute position along the printing direction: 500 + 290 = 790 on X, or 1000 +
    // 290 = 1290 on Y.
    F(0).EndPos = (direction ? 1000 : 500) + 290;
    for (int k = 0; k <= repeats; ++k) SetSlot(k, "AB");
  }
};

// The last argument is 0 for text with a leading "19=" and 1 for the bare list. A part left out
// comes back as -1, so it stays distinct from an explicit 0.
TEST(ParseUnderLineSpec, Parts) {
  int t, w, k;
  engine::ParseUnderLineSpec("19=(0,4,1)\n", &t, &w, &k, 0);
  EXPECT_EQ((std::vector<int>{t, w, k}), (std::vector<int>{0, 4, 1}));
  engine::ParseUnderLineSpec("( 2 , 8 , 3 )", &t, &w, &k, 1);
  EXPECT_EQ((std::vector<int>{t, w, k}), (std::vector<int>{2, 8, 3}));
  engine::ParseUnderLineSpec("19=(1,,2)", &t, &w, &k, 0);
  EXPECT_EQ((std::vector<int>{t, w, k}), (std::vector<int>{1, -1, 2}));
  engine::ParseUnderLineSpec("19=", &t, &w, &k, 0);
  EXPECT_EQ((std::vector<int>{t, w, k}), (std::vector<int>{-1, -1, -1}));
  engine::ParseUnderLineSpec("no equals", &t, &w, &k, 0);
  EXPECT_EQ(t, -1);
}

// The expected positions follow from the character size. With width 4, kind 1 lies at 1000 + 58 +
// 4 = 1062 and kind 2 at 1000 - 4 = 996; kind 5 puts its pair 5 either side of the middle, 1029.
// Vertical fields measure across the character width instead: 500 + 29 + 4 = 533.
struct KindCase {
  int kind, direction;
  std::vector<Seg> lines;
};
// Whole-field lines of width 4 (c): horizontal from x 500 to 790, vertical from y 1000 to 1290.
const KindCase kKinds[] = {
    {1, 0, {{500, 1062, 790, 1062, 0, 4}}},
    {2, 0, {{500, 996, 790, 996, 0, 4}}},
    {3, 0, {{500, 1062, 790, 1062, 0, 4}, {500, 1070, 790, 1070, 0, 4}}},
    {4, 0, {{500, 996, 790, 996, 0, 4}, {500, 987, 790, 987, 0, 4}}},
    {5, 0, {{500, 1024, 790, 1024, 0, 4}, {500, 1034, 790, 1034, 0, 4}}},
    {1, 1, {{533, 1000, 533, 1290, 0, 4}}},
    {2, 1, {{496, 1000, 496, 1290, 0, 4}}},
    {3, 1, {{533, 1000, 533, 1290, 0, 4}, {541, 1000, 541, 1290, 0, 4}}},
    {4, 1, {{496, 1000, 496, 1290, 0, 4}, {487, 1000, 487, 1290, 0, 4}}},
    {5, 1, {{509, 1000, 509, 1290, 0, 4}, {519, 1000, 519, 1290, 0, 4}}},
};

TEST_F(UnderLineTest, EveryKindOverTheWholeField) {
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " direction " + std::to_string(c.direction));
    OneField(0, c.direction);
    ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4," + std::to_string(c.kind) + ")}/"), 0);
    Drawn().clear();
    engine::DrawUnderLine();
    // A double underline is still one writer call that carries two records.
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0], c.lines);
    EXPECT_EQ(engine::Tables().line.rec, nullptr) << "the empty Line table is freed again";
    EXPECT_EQ(engine::Tables().line.count, 0);
    // Rebuilds the fixture for the next case; the last SetUp is paired with the framework's own
    // TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(UnderLineTest, OtherEntriesMeasureTheLinesAndAreUndone) {
  OneField();
  F(0).HanZen = 0;
  ASSERT_EQ(Run("/{ATTR F0,Size=21,Y=2000,UnderLine=(1,2,1)}/"), 0);
  // Taken after the command has run, so the comparison below covers only what drawing changes and
  // must put back.
  engine::FieldRecord before = F(0);
  engine::DrawUnderLine();
  ASSERT_EQ(Drawn().size(), 1u);
  // Size 210: h = 116; Y 2000; width 2.
  EXPECT_EQ(Drawn()[0], (std::vector<Seg>{{500, 2118, 500 + 58 * 10, 2118, 1, 2}}));
  EXPECT_EQ(memcmp(&before, &F(0), sizeof before), 0);
}

// Occurrence 2 sits one pitch lower, so kind 1 gives 1000 + 100 + 58 + 4 = 1162. Had the first
// entry won, kind 2 would have given 1096.
TEST_F(UnderLineTest, RepeatedOccurrenceIsOffsetAndTheLastEntryWins) {
  OneField(1);
  F(0).RepeatDir = 1;
  F(0).RepeatPitch = 100;
  ASSERT_EQ(Run("/{ATTN F0,2,UnderLine=(0,4,2),UnderLine=(0,4,1)}/"), 0);
  engine::DrawUnderLine();
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0], (std::vector<Seg>{{500, 1162, 790, 1162, 0, 4}}));
}

// A field that prints no text draws no underline: never printed, switched off, copied away.
TEST_F(UnderLineTest, FieldThatDoesNotPrintDrawsNone) {
  struct Row {
    const char* name;
    void (*off)(engine::FieldRecord&);
  } rows[] = {
      {"never printed", [](engine::FieldRecord& f) { f.Flg = 1; }},
      {"switched off", [](engine::FieldRecord& f) { f.Printable = 0; }},
      {"copied away", [](engine::FieldRecord& f) { f.CopiedAway = 1; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OneField();
    row.off(F(0));
    // The command still succeeds for a field that will not print; the underline is dropped only at
    // drawing time.
    ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,2,1)}/"), 0);
    engine::DrawUnderLine();
    EXPECT_TRUE(Drawn().empty());
    TearDown();
    SetUp();
  }
}

// Kind 3 needs two records where the table has room for one. The recorded call holds just those
// two, so the form's own line is not drawn again with them.
TEST_F(UnderLineTest, LineTableOfOneRecordIsGrownAndPutBack) {
  OneField();
  engine::Table<engine::LineRecord>& lt = engine::Tables().line;
  lt.rec = static_cast<engine::LineRecord*>(engine::GMemAlloc2(sizeof(engine::LineRecord)));
  lt.rec[0] = engine::LineRecord{};
  lt.rec[0].X1 = 7;
  lt.cap = lt.count = 1;
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4,3)}/"), 0);
  engine::DrawUnderLine();
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Drawn()[0].size(), 2u);
  EXPECT_EQ(lt.cap, 1);
  EXPECT_EQ(lt.count, 1);
  EXPECT_EQ(lt.rec[0].X1, 7);
}

// Here the table has spare room, 12 records with 3 in use, so the two underline records fit
// without growing it.
TEST_F(UnderLineTest, FormLinesAreUnchangedAfterTheUnderline) {
  Make({0});
  engine::Table<engine::LineRecord>& lt = engine::Tables().line;
  lt.rec = static_cast<engine::LineRecord*>(engine::GMemAlloc2(12 * sizeof(engine::LineRecord)));
  lt.cap = 12;
  lt.count = 3;
  for (int i = 0; i < 3; ++i) {
    lt.rec[i] = engine::LineRecord{};
    lt.rec[i].X1 = lt.rec[i].Y1 = 10 * (i + 1);
  }
  F(0).X = 500;
  F(0).Y = 1000;
  F(0).EndPos = 790;
  SetSlot(0, "AB");
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4,5)}/"), 0);
  engine::DrawUnderLine();
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(lt.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lt.rec[i].X1, 10 * (i + 1));
}

TEST_F(UnderLineTest, APartWhereTheFieldDoesNotPrintDrawsNothing) {
  OneField();
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4,1)}/"), 0);
  // Changed after the command was accepted, so the part check has to happen when drawing.
  snprintf(F(0).Tsuzuri, sizeof F(0).Tsuzuri, "0");
  engine::DrawUnderLine();
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(UnderLineTest, CharactersOnlyStartUnderTheFirstLetter) {
  home.WriteIni("QZREPORT.INI", "[Attribute]\r\nUnderLineArea=1\r\n");
  OneField();
  SetSlot(0, "  AB  ");
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4,1)}/"), 0);
  engine::DrawUnderLine();
  ASSERT_EQ(Drawn().size(), 1u);
  ASSERT_EQ(Drawn()[0].size(), 1u);
  std::string text = "  AB  ";
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  // The pitch is worked out from all six characters, blanks included, since the blanks also shift
  // where A lands.
  engine::GetFieldMojikanPitch(false, 0, 0, &text, 290, 29, 58, 58, &p1, &p2, &ox, &oy);
  const Seg& s = Drawn()[0][0];
  // Each leading blank advances 29 + p1. The line then spans two characters and the single gap
  // between them, hence 2 * 29 + p1.
  EXPECT_EQ(s.x1, 500 + ox + 2 * (29 + p1));  // under A, not under the blanks
  EXPECT_EQ(s.x2, s.x1 + 2 * 29 + p1);        // to the end of B, trailing blanks dropped
  EXPECT_EQ(s.y1, 1062);
}

// With the character extent, an empty text must produce no writer call at all, not a line of zero
// length.
TEST_F(UnderLineTest, AnEmptyOccurrenceHasNoCharactersToUnderline) {
  home.WriteIni("QZREPORT.INI", "[Attribute]\r\nUnderLineArea=1\r\n");
  OneField();
  SetSlot(0, "");
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,4,1)}/"), 0);
  engine::DrawUnderLine();
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
