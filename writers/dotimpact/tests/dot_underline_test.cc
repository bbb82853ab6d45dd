// Underlines of the serial dot printers as Line records: where each unit puts its one or two
// lines for both writing directions, each printer's corrections, the extent of the printed
// text, and what draws none (LinePrint 0, a copy masked off, a bad entry).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attr_fixture.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/tables.h"

namespace dotunderline {
namespace {

using dotimpact::DotPrinterKind;

struct Seg {
  int x1, y1, x2, y2;
  bool operator==(const Seg&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Seg& s) {
  return o << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

class DotUnderLine : public attrtest::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    dotimpact::ResetUnderLineArea();
    dotimpact::Layer().line_print = 1;
  }
  void TearDown() override {
    dotimpact::Layer().line_print = 1;
    dotimpact::UsePrinter(DotPrinterKind::kPr201);
    AttrTest::TearDown();
  }
  // One 10-point field at (500, 1000), 290 long, holding "AB".
  void OneField(int direction = 0) {
    Make({0});
    F(0).X = 500, F(0).Y = 1000, F(0).Size = 100, F(0).Direction = direction;
    F(0).EndPos = (direction ? 1000 : 500) + 290;
    SetSlot(0, "AB");
  }
  std::vector<Seg> Lines(int from) {
    std::vector<Seg> out;
    const engine::Table<engine::LineRecord>& t = engine::Tables().line;
    for (int i = from; i < t.count; ++i) {
      const engine::LineRecord& l = t.rec[i];
      EXPECT_EQ(std::string(l.Tsuzuri, 30), std::string(30, '1'));
      EXPECT_EQ(l.Printable, 1);
      out.push_back({l.X1, l.Y1, l.X2, l.Y2});
    }
    return out;
  }
};

// 10 points: H = 55, C = 27; G = 6 across, 6 down (C / 4); width 2.
TEST_F(DotUnderLine, UnitsAndCorrections) {
  struct Row {
    DotPrinterKind kind;
    int direction, unit, hanzen;
    std::vector<Seg> want;
  } rows[] = {
      {DotPrinterKind::kEscp, 0, 1, 0, {{500, 1051, 790, 1051}}},  // 1000 + 55 + 2 - 6
      {DotPrinterKind::kPr201, 0, 1, 0, {{500, 1057, 790, 1057}}},
      {DotPrinterKind::kEscp, 0, 2, 0, {{500, 992, 790, 992}}},
      {DotPrinterKind::kEscp, 0, 3, 0, {{500, 1051, 790, 1051}, {500, 1057, 790, 1057}}},
      {DotPrinterKind::kPr201, 0, 4, 0, {{500, 998, 790, 998}, {500, 991, 790, 991}}},
      {DotPrinterKind::kPr201, 0, 5, 0, {{500, 1023, 790, 1023}, {500, 1031, 790, 1031}}},
      {DotPrinterKind::kEscp, 0, 1, 1, {{500, 1052, 790, 1052}}},
      // Down: 500 + C (27) + 2, ESC/P - 3, PC-PR201 + 3; with HanZen 2C.
      {DotPrinterKind::kEscp, 1, 1, 0, {{526, 1000, 526, 1290}}},
      {DotPrinterKind::kPr201, 1, 1, 0, {{532, 1000, 532, 1290}}},
      {DotPrinterKind::kPr201, 1, 1, 1, {{553, 1000, 553, 1290}}},
      {DotPrinterKind::kPr201, 1, 5, 1, {{518, 1000, 518, 1290}, {530, 1000, 530, 1290}}},
      {DotPrinterKind::kEscp, 1, 2, 0, {{495, 1000, 495, 1290}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind == DotPrinterKind::kEscp ? "ESC/P" : "PC-PR201") + " dir " +
                 std::to_string(r.direction) + " unit " + std::to_string(r.unit) + " hanzen " +
                 std::to_string(r.hanzen));
    dotimpact::UsePrinter(r.kind);
    OneField(r.direction);
    F(0).HanZen = r.hanzen;
    ASSERT_EQ(Run("/{ATTR F0,UnderLine=(1,2," + std::to_string(r.unit) + ")}/"), 0);
    const int before = dotimpact::DrawUnderLine();
    EXPECT_EQ(before, 0);
    EXPECT_EQ(Lines(0), r.want);
    EXPECT_EQ(engine::Tables().line.rec[0].LineType, 1);
    EXPECT_EQ(engine::Tables().line.rec[0].LineWidth, 2);
    TearDown();
    SetUp();
  }
}

// Lines are appended after the form's own; a repeated field's copy is moved by its pitch.
TEST_F(DotUnderLine, AppendsAndFollowsTheCopies) {
  dotimpact::UsePrinter(DotPrinterKind::kEscp);
  Make({1});
  F(0).X = 500, F(0).Y = 1000, F(0).Size = 100, F(0).EndPos = 790;
  F(0).RepeatDir = 1, F(0).RepeatPitch = 100;
  SetSlot(0, "A"), SetSlot(1, "B");
  engine::Table<engine::LineRecord>& lt = engine::Tables().line;
  lt.rec = static_cast<engine::LineRecord*>(engine::GMemAlloc2(sizeof(engine::LineRecord)));
  lt.rec[0] = engine::LineRecord{};
  lt.rec[0].X1 = 7;
  lt.cap = lt.count = 1;
  ASSERT_EQ(Run("/{ATTN F0,2,UnderLine=(0,2,3)}/"), 0);
  ASSERT_EQ(Run("/{ATTN F0,1,UnderLine=(0,2,1)}/"), 0);
  EXPECT_EQ(dotimpact::DrawUnderLine(), 1);
  EXPECT_EQ(lt.rec[0].X1, 7);
  EXPECT_EQ(Lines(1), (std::vector<Seg>{{500, 1051, 790, 1051}, {500, 1151, 790, 1151},
                                        {500, 1157, 790, 1157}}));
}

// UnderLineArea 1: the line spans the printed text, not its trailing blanks.
TEST_F(DotUnderLine, TextExtent) {
  home.WriteIni("QZREPORT.INI", "[Attribute]\nUnderLineArea=1\n");
  dotimpact::UsePrinter(DotPrinterKind::kPr201);
  OneField();
  SetSlot(0, "AB   ");
  ASSERT_EQ(Run("/{ATTR F0,UnderLine=(0,2,1)}/"), 0);
  dotimpact::DrawUnderLine();
  // A 27 + gap 2 + B 27 (10 places over 290: gaps of 2.2).
  EXPECT_EQ(Lines(0), (std::vector<Seg>{{500, 1057, 556, 1057}}));
}

TEST_F(DotUnderLine, NoneDrawn) {
  struct Row {
    const char* name;
    int line_print;
    const char* mask;
    const char* entry;
  } rows[] = {
      {"LinePrint 0", 0, "1", "UnderLine=(0,2,1)"},
      {"copy masked off", 1, "0", "UnderLine=(0,2,1)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OneField();
    snprintf(F(0).Tsuzuri, sizeof F(0).Tsuzuri, "%s", r.mask);
    dotimpact::Layer().line_print = r.line_print;
    ASSERT_EQ(Run(std::string("/{ATTR F0,") + r.entry + "}/"), 0);
    dotimpact::DrawUnderLine();
    EXPECT_EQ(engine::Tables().line.count, 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace dotunderline
