// The colour build's field attributes: painted field backgrounds (the cell found among the
// page's rulings, its insets and corners, the errors), underline palettes, the Palette item,
// the colour attribute checks, and the negative pitch of a field too narrow for its Keta.
#include "engine/paint_field.h"

#include <cstring>

#include "attr_fixture.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/field_output.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "engine/writer.h"

namespace {

struct Painted {
  int x1, y1, x2, y2, paint, tint, corners, radius, palette;
  bool operator==(const Painted&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Painted& p) {
  return o << "(" << p.x1 << "," << p.y1 << ")-(" << p.x2 << "," << p.y2 << ") p" << p.paint << " d"
           << p.tint << " c" << p.corners << " r" << p.radius << " pal" << p.palette;
}

std::vector<Painted>& PaintLog() {
  static std::vector<Painted> log;
  return log;
}
std::vector<int>& LinePalettes() {
  static std::vector<int> log;
  return log;
}

void RecordBox() {
  const engine::Table<engine::BoxRecord>& t = engine::Tables().box;
  ASSERT_EQ(t.count, 1);
  const engine::BoxRecord& b = t.rec[0];
  EXPECT_EQ(b.Frame, 0);
  EXPECT_EQ(std::string(b.Tsuzuri), std::string(30, '1'));
  EXPECT_EQ(b.FrameColourKey, b.FillColourKey);
  int palette = engine::ColourSwitch() > 0 ? engine::ColourOf(b.FillColourKey, 0) : -1;
  PaintLog().push_back({b.X1, b.Y1, b.X2, b.Y2, b.Paint, b.Tint, b.Corners, b.CornerSize, palette});
}
void RecordLinePalettes() {
  const engine::Table<engine::LineRecord>& t = engine::Tables().line;
  for (int i = 0; i < t.count; ++i)
    LinePalettes().push_back(engine::ColourOf(t.rec[i].ColourKey, 0));
}

engine::LineRecord Ruling(int x1, int y1, int x2, int y2, int width, int direct = 0, int type = 0) {
  engine::LineRecord l{};
  l.LineType = type, l.LineWidth = width, l.WidthDirect = direct;
  l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2;
  memset(l.Tsuzuri, '1', 30);
  l.Printable = 1;
  return l;
}
engine::BoxRecord Frame(int x1, int y1, int x2, int y2, int width, int corners = 0,
                        int radius = 0) {
  engine::BoxRecord b{};
  b.Frame = 1, b.LineWidth = width;
  b.X1 = x1, b.Y1 = y1, b.X2 = x2, b.Y2 = y2;
  b.Corners = corners, b.CornerSize = radius;
  memset(b.Tsuzuri, '1', 30);
  b.Printable = 1;
  return b;
}

// Field 0 at (800, 500), EndPos 1400, Size 105: its rectangle is 800..1400 x 500..558.
class PaintTest : public attrtest::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    engine::SetColourSwitch(0);  // another suite may leave it on
    descriptor_.build = &engine::NewerBuild();
    writer_.Write_Box = RecordBox;
    writer_.Write_Line = RecordLinePalettes;
    engine::RegisterBackend(&descriptor_);
    PaintLog().clear();
    LinePalettes().clear();
    Make({1});
    F(0).X = 800, F(0).Y = 500, F(0).EndPos = 1400;
    F(0).RepeatDir = 1, F(0).RepeatPitch = 1000;
    memset(F(0).Tsuzuri, '1', 30);
    SetSlot(0, "AB");
    SetSlot(1, "CD");
    engine::EngineTables& t = engine::Tables();
    saved_line_ = t.line;
    saved_box_ = t.box;
  }
  void TearDown() override {
    engine::EngineTables& t = engine::Tables();
    t.line = saved_line_;
    t.box = saved_box_;
    engine::FreeColorIndex();
    engine::SetColourSwitch(0);
    AttrTest::TearDown();
  }
  // The page's rulings: the tables point at the test's own records.
  void Page(std::vector<engine::LineRecord> lines, std::vector<engine::BoxRecord> boxes) {
    lines_ = std::move(lines);
    boxes_ = std::move(boxes);
    boxes_.push_back({});  // room, so slot 0 is the page's first box and is put back
    engine::EngineTables& t = engine::Tables();
    t.line = {lines_.data(), static_cast<int32_t>(lines_.size()),
              static_cast<int32_t>(lines_.size())};
    t.box = {boxes_.data(), static_cast<int32_t>(boxes_.size()),
             static_cast<int32_t>(boxes_.size()) - 1};
  }
  std::vector<engine::LineRecord> lines_;
  std::vector<engine::BoxRecord> boxes_;
  engine::Table<engine::LineRecord> saved_line_;
  engine::Table<engine::BoxRecord> saved_box_;
};

// A cell: top width class 1 (inset 1), bottom class 4 (inset 4 / 2 + 1 = 3), left a width in
// dots (the build's width table gives 0: inset 1), right the side of a framed box of class 2
// (inset 2). Nearer rulings win; one through the field and one shorter than it do not count.
TEST_F(PaintTest, CellIsBoundedByTheNearestRulingsAndInset) {
  Page({Ruling(400, 400, 2400, 400, 1), Ruling(400, 800, 2400, 800, 4),
        Ruling(300, 300, 300, 900, 2), Ruling(600, 400, 600, 800, 3, 1),
        Ruling(1000, 300, 1000, 900, 1),  // through the field
        Ruling(700, 510, 700, 540, 1)},   // shorter than the field is high
       {Frame(1600, 380, 2000, 820, 2)});
  engine::BoxRecord first = boxes_[0];
  ASSERT_EQ(Run("/{ATTR F0,Paint=(3,100,2)}/"), 0);
  engine::PaintField();
  ASSERT_EQ(PaintLog().size(), 1u);
  EXPECT_EQ(PaintLog()[0], (Painted{601, 401, 1598, 797, 17, 100, 0, 0, -1}));
  EXPECT_EQ(engine::EngineStatus(), 0);
  EXPECT_EQ(memcmp(&boxes_[0], &first, sizeof first), 0) << "Box slot 0 is put back";
  EXPECT_EQ(engine::Tables().box.count, 1);
}

// A cell that is a whole rounded box takes the box's corners where the box rounds them.
TEST_F(PaintTest, CellOfARoundedBoxTakesItsCorners) {
  Page({}, {Frame(400, 400, 1600, 800, 2, 1 | 8, 40)});
  ASSERT_EQ(Run("/{ATTR F0,Paint=(3,60,2)}/"), 0);
  engine::PaintField();
  ASSERT_EQ(PaintLog().size(), 1u);
  EXPECT_EQ(PaintLog()[0], (Painted{402, 402, 1598, 798, 17, 60, 9, 40, -1}));
}

TEST_F(PaintTest, FieldRectangleKindAndRepeats) {
  Page({}, {});
  ASSERT_EQ(Run("/{ATTN F0,2,Paint=(1,50,1)}/"), 0);
  engine::PaintField();
  ASSERT_EQ(PaintLog().size(), 1u);
  // The second occurrence, 1000 lower; 105 x 400 / 720 = 58 high.
  EXPECT_EQ(PaintLog()[0], (Painted{800, 1500, 1400, 1558, 17, 50, 0, 0, -1}));
  EXPECT_EQ(engine::Tables().box.rec, boxes_.data());
}

TEST_F(PaintTest, NothingPaintedWithoutACellOffItsPagePartOrOfAnotherKind) {
  // No ruling below the field: -124 with its name.
  Page({Ruling(400, 400, 2400, 400, 1), Ruling(400, 400, 400, 900, 1),
        Ruling(1600, 400, 1600, 900, 1)},
       {});
  SetAttrs(0, {"25=(3,100,2)\n"});
  engine::PaintField();
  EXPECT_TRUE(PaintLog().empty());
  EXPECT_EQ(engine::EngineStatus(), -124);
  // Kind 3 (stored by hand: the check refuses it) builds nothing and reports nothing; of two
  // entries the last one counts.
  engine::ResetEngineStatus();
  SetAttrs(0, {"25=(3,100,1)\n", "25=(3,100,3)\n"});
  engine::PaintField();
  EXPECT_TRUE(PaintLog().empty());
  EXPECT_EQ(engine::EngineStatus(), 0);
  // A page part where the field's mask holds 0.
  SetAttrs(0, {"25=(3,100,1)\n"});
  F(0).Tsuzuri[0] = '0';
  engine::PaintField();
  EXPECT_TRUE(PaintLog().empty());
  F(0).Tsuzuri[0] = '1';
  // A field that never prints, is switched off or was copied away has no paint under it.
  F(0).Flg = 1;
  engine::PaintField();
  F(0).Flg = 0, F(0).Printable = 0;
  engine::PaintField();
  F(0).Printable = 1, F(0).CopiedAway = 1;
  engine::PaintField();
  EXPECT_TRUE(PaintLog().empty());
  F(0).CopiedAway = 0;
  engine::PaintField();
  EXPECT_EQ(PaintLog().size(), 1u);
}

TEST_F(PaintTest, NoBoxTableMadeForTheTimeOfThePaint) {
  Page({}, {});
  engine::Tables().box = {};
  ASSERT_EQ(Run("/{ATTR F0,Paint=(2,30,1)}/"), 0);
  engine::PaintField();
  ASSERT_EQ(PaintLog().size(), 1u);
  EXPECT_EQ(engine::Tables().box.rec, nullptr);
  EXPECT_EQ(engine::Tables().box.count, 0);
}

// With the colour switch on the paint box, underlines and Palette get rows of their own; the
// rows are page rows (the batch's trim drops them).
TEST_F(PaintTest, ColourRowsOfPaintUnderLineAndPalette) {
  Page({}, {});
  engine::SetColourSwitch(1);
  int base = engine::AddUniformColorIndex(7);
  engine::MarkColourRowsOfForm();
  F(0).ColourKey = base;
  ASSERT_EQ(Run("/{ATTR F0,Paint=(3,100,1),UnderLine=(0,4,1,5)}/"), 0);
  ASSERT_EQ(Run("/{ATTN F0,2,UnderLine=(0,4,3)}/"), 0);
  engine::PaintField();
  engine::DrawUnderLine();
  ASSERT_EQ(PaintLog().size(), 1u);
  EXPECT_EQ(PaintLog()[0].palette, 3);
  // Occurrence 1 (one line, palette 5), occurrence 2 (two lines, no fourth value: 0).
  EXPECT_EQ(LinePalettes(), (std::vector<int>{5, 0, 0}));

  std::string out;
  engine::SetDataToField(0, engine::kAttrPalette, nullptr, 1, &out);
  EXPECT_EQ(out, "7");
  engine::SetDataToField(0, engine::kAttrPalette, "12", 0, nullptr);
  EXPECT_NE(F(0).ColourKey, base);
  engine::SetDataToField(0, engine::kAttrPalette, nullptr, 1, &out);
  EXPECT_EQ(out, "12");
  EXPECT_EQ(engine::ColourOf(base, 0), 7) << "the form's row is left alone";
  engine::TrimColorIndex();
  EXPECT_EQ(engine::ColourRowCount(), 1);

  engine::SetColourSwitch(0);
  F(0).ColourKey = base;
  engine::SetDataToField(0, engine::kAttrPalette, "12", 0, nullptr);
  EXPECT_EQ(F(0).ColourKey, base);
  engine::SetDataToField(0, engine::kAttrPalette, nullptr, 1, &out);
  EXPECT_EQ(out, "");
}

TEST(ParseColourSpec, FourValues) {
  struct Case {
    const char* entry;
    int from_start, a, b, c, d;
  } cases[] = {
      {"19=(0,4,1)\n", 0, 0, 4, 1, 0},  // no fourth: 0
      {"19=(0,4,1,5)\n", 0, 0, 4, 1, 5}, {"(3,100,2)", 1, 3, 100, 2, 0},
      {"(3,x,2,y)", 1, 3, -1, 2, -1},  // not a number: -1
      {"(1,,2)", 1, 1, -1, 2, 0},        {"no equals", 0, -1, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    int a, b, k, d;
    engine::ParseColourSpec(c.entry, &a, &b, &k, &d, c.from_start);
    EXPECT_EQ((std::vector<int>{a, b, k, d}), (std::vector<int>{c.a, c.b, c.c, c.d}));
  }
}

TEST_F(PaintTest, ColourAttributeChecks) {
  struct Case {
    const char* attr;
    int status;
  } cases[] = {
      {"UnderLine=(1,2,3)", 0},  {"UnderLine=(1,2,3,15)", 0}, {"UnderLine=(1,2,3,16)", -122},
      {"Palette=15", 0},         {"Palette=16", -122},        {"Palette=red", 0},
      {"Paint=(3,100,2)", 0},    {"Paint=(3,101,1)", -122},   {"Paint=(3,50,0)", -122},
      {"Paint=(16,50,1)", -122},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    EXPECT_EQ(Run(std::string("/{ATTR F0,") + c.attr + "}/"), c.status);
  }
  // The reference build refuses the colour items.
  descriptor_.build = &engine::ReferenceBuild();
  engine::RegisterBackend(&descriptor_);
  EXPECT_EQ(Run("/{ATTR F0,Palette=3}/"), -122);
}

// Keta 10 of 29 dots in a field of 205: the free width -85 over 9 gaps is a pitch of -9.44444,
// so the ten cells end at the field's end; the reference build lets them run to 290.
TEST_F(PaintTest, NarrowFieldClosesUpItsCharacters) {
  std::string text = "ABCDEFGHIJ";
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, 0, 0, &text, 205, 29, 58, 58, &p1, &p2, &ox, &oy);
  EXPECT_EQ(p1, -9);
  EXPECT_EQ(p2, -44444);
  F(0).MinusFlg = 1;  // the minus flag: integer part less one, fraction raised
  engine::GetFieldMojikanPitch(false, 0, 0, &text, 205, 29, 58, 58, &p1, &p2, &ox, &oy);
  EXPECT_EQ(p1, -10);
  EXPECT_EQ(p2, 100000 - 44444);
  F(0).MinusFlg = 0;
  descriptor_.build = &engine::ReferenceBuild();
  engine::RegisterBackend(&descriptor_);
  engine::GetFieldMojikanPitch(false, 0, 0, &text, 205, 29, 58, 58, &p1, &p2, &ox, &oy);
  EXPECT_EQ(p1, 0);
  EXPECT_EQ(p2, 0);
}

}  // namespace
