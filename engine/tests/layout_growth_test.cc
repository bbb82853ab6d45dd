// The last processing of a page: merged cells of a repeated field with the rules cut out of
// the merged area, SubForms filled with empty Records to their end, edge boxes reaching the
// last Record, SubForm frames with rounded corners carried onto the last Record, and the
// masks of a two-part form. After every page the tables are the tables as read.
#include "layout_fixture.h"

namespace layouttest {
namespace {

// A table of rows 100 high from (100, 1000): NAME | CODE | NOTE between the rules at x 100,
// 400, 700 and 1100, and each row's bottom rule across the whole table.
std::string TableForm(int code_flags) {
  std::string f = PageLine();
  f += SubFormLine({"T", 100, 1000, 1100, 3000});
  f += RecordLine({"ROW", 0, 0, 1000, 100});
  f += FieldLine("NAME", 8, 150, 1020);
  f += FieldLine("CODE", 6, 450, 1020, code_flags);
  for (int x : {100, 400, 700, 1100}) f += LineLine(x, 1000, x, 1100);
  f += LineLine(100, 1100, 1100, 1100);
  return f;
}

class Merge : public LayoutTest {
 protected:
  void Rows(const std::vector<std::string>& codes) {
    Send("/{SUBF T}/");
    int n = 0;
    for (const std::string& code : codes) {
      ASSERT_EQ(Recs("ROW"), 0);
      if (!code.empty()) Field("CODE", code);
      Field("NAME", "n" + std::to_string(++n));
    }
    Send("/{EOFD}/");
  }
};

TEST_F(Merge, EmptyCellsJoinTheCellAbove) {
  ASSERT_EQ(Load(TableForm(0x02 | 0x40)), 0);
  Rows({"A1", "", "", "", "B2"});
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  EXPECT_EQ(p.Texts("CODE"), (std::vector<std::string>{"A1", "B2"}));
  // Merged area R = (400, 1020, 700, 1378) between the column rules: the value is centred.
  EXPECT_EQ(p.Ys("CODE"), (std::vector<int>{1020 + (358 - 58) / 2, 1420}));
  // Each rule between the merged cells crosses the column: cut in two with a gap from R.x1
  // to R.x2.
  for (int y : {1100, 1200, 1300}) {
    EXPECT_EQ(p.LinesAt(100, y, 1100, y), 0) << y;
    EXPECT_EQ(p.LinesAt(100, y, 399, y), 1) << y;
    EXPECT_EQ(p.LinesAt(701, y, 1100, y), 1) << y;
  }
  EXPECT_EQ(p.LinesAt(100, 1400, 1100, 1400), 1);  // below the merged cells: untouched
  EXPECT_TRUE(Geometry() == as_read_);
}

TEST_F(Merge, WithoutTheFlagNothingMerges) {
  ASSERT_EQ(Load(TableForm(0)), 0);
  Rows({"A1", "", "", ""});
  ASSERT_EQ(Pages().size(), 1u);
  for (int y : {1100, 1200, 1300}) EXPECT_EQ(Pages()[0].LinesAt(100, y, 1100, y), 1) << y;
}

// --- SubForm fill, edges and frames ---------------------------------------------------------

std::string FrameForm(int edge, int record_flags, int corners, int record_frame) {
  std::string f = PageLine();
  SubFormSpec s{"S", 100, 1000, 1100, 1500};
  s.edge = edge;
  s.frame = 1;
  s.corners = corners;
  s.radius = 30;
  s.sides = AllSides(1);
  f += SubFormLine(s);
  RecordSpec r{"R", 0, 0, 1000, 100};
  r.flags = record_flags;
  r.frame = record_frame;
  r.sides = AllSides(1);
  f += RecordLine(r);
  f += FieldLine("V", 5, 200, 1020);
  f += BoxLine(100, 1000, 1100, 1100);  // the SubForm's edge box, one Record long
  return f;
}

class Frames : public LayoutTest {
 protected:
  void TwoRecords() {
    Send("/{SUBF S}/");
    for (const char* v : {"a", "b"}) {
      ASSERT_EQ(Recs("R"), 0);
      Field("V", v);
    }
    Send("/{EOFD}/");
    ASSERT_EQ(Pages().size(), 1u);
  }
};

TEST_F(Frames, EdgeLinesFillAndStretch) {
  ASSERT_EQ(Load(FrameForm(1, 2, 0, 2)), 0);
  TwoRecords();
  const Page& p = Pages()[0];
  // Filled with empty Records to the end: five Record frames (lines kind 2, four sides each).
  int rules = 0;
  for (const Drawn& l : p.lines) rules += l.added == engine::kRecordFrame && l.r.y1 == l.r.y2;
  EXPECT_EQ(rules, 2 * 5);
  EXPECT_EQ(p.LinesAt(100, 1400, 1100, 1400) + p.LinesAt(100, 1500, 1100, 1500), 3);
  EXPECT_EQ(p.Texts("V"), (std::vector<std::string>{"a", "b"}));
  // The edge box reaches the end of the last Record and the frame the SubForm's bottom.
  EXPECT_EQ(p.BoxesAt(100, 1000, 1100, 1500), 2);
  EXPECT_TRUE(Geometry() == as_read_);
}

TEST_F(Frames, WithoutFillTheFrameClosesAtTheRunningOffset) {
  struct Case {
    const char* name;
    int edge;
    int frame_bottom;
  } cases[] = {{"EdgeLines", 1, 1500}, {"NoEdgeLines", 0, 1200}};
  for (const Case& c : cases) {
    Pages().clear();
    ASSERT_EQ(Load(FrameForm(c.edge, 0, 0, 1)), 0);
    TwoRecords();
    const Page& p = Pages()[0];
    int frames = 0;
    for (const Drawn& b : p.boxes)
      frames += b.added == engine::kSubFormFrame && b.r.y2 == c.frame_bottom;
    EXPECT_EQ(frames, 1) << c.name;
    EXPECT_TRUE(Geometry() == as_read_) << c.name;
    engine::DeAllocEntry();
  }
}

TEST_F(Frames, RoundedFrameCarriesCornersOntoTheLastRecord) {
  ASSERT_EQ(Load(FrameForm(0, 0, 12, 1)), 0);
  TwoRecords();
  const Page& p = Pages()[0];
  int last = -1, first = -1;
  for (size_t i = 0; i < p.boxes.size(); ++i) {
    if (p.boxes[i].added != engine::kRecordFrame) continue;
    (p.boxes[i].r.y1 == 1100 ? last : first) = static_cast<int>(i);
  }
  ASSERT_GE(last, 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(p.boxes[static_cast<size_t>(last)].kind, 12);
  EXPECT_EQ(p.boxes[static_cast<size_t>(last)].size, 30);
  EXPECT_EQ(p.boxes[static_cast<size_t>(first)].kind, 0);
}

// A test print shows every SubForm's frame over its whole area and every Record's frame at
// the Record's own place; the page after it is the form as read.
TEST_F(Frames, TestPrintDrawsEveryFrame) {
  ASSERT_EQ(Load(FrameForm(0, 0, 0, 1)), 0);
  engine::TestPrint();  // the TEST verb's work (another suite may have replaced the verb)
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  EXPECT_EQ(p.BoxesAt(100, 1000, 1100, 1500), 1);  // the SubForm frame over its whole area
  EXPECT_EQ(p.BoxesAt(100, 1000, 1100, 1100), 2);  // the Record frame and the edge box
  EXPECT_TRUE(Geometry() == as_read_);
}

TEST_F(Frames, TwoPartFormKeepsHiddenTemplatesOffEveryPart) {
  std::string f = PageLine(2);
  f += SubFormLine({"S", 100, 1000, 1100, 1500});
  f += RecordLine({"R", 0, 0, 1000, 100});
  f += FieldLine("V", 5, 200, 1020, 0, "", "11");
  f += LineLine(100, 1100, 1100, 1100, 1, "11");
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("R"), 0);
  Field("V", "x");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 2u);
  for (const Page& p : Pages()) {
    EXPECT_EQ(p.hidden_but_masked_in, 0) << "part " << p.part;
    EXPECT_EQ(p.Texts("V"), std::vector<std::string>{"x"}) << "part " << p.part;
    EXPECT_EQ(p.lines.size(), 1u) << "part " << p.part;
  }
  EXPECT_EQ(std::string(engine::Tables().line.rec[0].Tsuzuri), "11");
  EXPECT_EQ(std::string(engine::Tables().field.rec[0].Tsuzuri), "11");
  EXPECT_TRUE(Geometry() == as_read_);
}

}  // namespace
}  // namespace layouttest
