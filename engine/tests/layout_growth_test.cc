// The last processing of a page: merged cells of a repeated field with the rules cut out of
// the merged area, SubForms filled with empty Records to their end, edge boxes reaching the
// last Record, SubForm frames with rounded corners carried onto the last Record, and the
// masks of a two-part form. After every page the tables are the tables as read.
#include <algorithm>
#include <random>
#include <set>

#include "layout_fixture.h"
#include "platform/sjis.h"

namespace engine {
bool BuildCornerList();  // layout_growth.cc: the corner list of the page's objects, afresh
}  // namespace engine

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

// The engine's debug lines of a test, in UTF-8 (the trace on while one is kept).
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}
// The neighbour cell bounds of each merge as "nMin nMax", when the entries the log names are
// points of the corner list with those values and a kind the list gives (1 to 13).
std::vector<std::string>& Bounds() {
  static std::vector<std::string> bounds;
  return bounds;
}
void CheckBounds(const char* text) {
  int v[2], idx[2], kind[2];
  if (sscanf(text, "nMin=[%d](Idx=[%d],Kind=[%d]), nMax=[%d](Idx=[%d],Kind=[%d])", &v[0], &idx[0],
             &kind[0], &v[1], &idx[1], &kind[1]) != 6)
    return;
  const std::vector<engine::CornerPoint>& c = engine::Layout().corners;
  for (int k = 0; k < 2; ++k) {
    const bool named = idx[k] >= 0 && idx[k] < static_cast<int>(c.size()) &&
                       (c[idx[k]].x == v[k] || c[idx[k]].y == v[k]) &&
                       c[idx[k]].kind == kind[k] && kind[k] >= 1 && kind[k] <= 13;
    if (!named) return Bounds().push_back(std::string("unnamed: ") + text);
  }
  Bounds().push_back(std::to_string(v[0]) + " " + std::to_string(v[1]));
}
void KeepLine(const char* text, int) {
  CheckBounds(text);
  Logged().push_back(plat::SjisToUtf8(text));
}
bool LoggedLine(const std::string& line) {
  return std::find(Logged().begin(), Logged().end(), line) != Logged().end();
}

class Merge : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    Logged().clear();
    Bounds().clear();
    engine::SetEngineLogSink(KeepLine);
    engine::State().trace_level = 1;
  }
  void TearDown() override {
    engine::State().trace_level = 0;
    engine::SetEngineLogSink(nullptr);
    LayoutTest::TearDown();
  }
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
  // The merged area, the column rules it widens to and each rule cut through are logged.
  EXPECT_EQ(Bounds(), std::vector<std::string>{"400 700"});
  EXPECT_TRUE(LoggedLine("ﾌｨｰﾙﾄﾞの座標=[450,1020,624,1078], 除去座標=[400,1020,700,1378]"));
  for (int y : {1100, 1200, 1300})
    EXPECT_TRUE(LoggedLine("領域左側から領域右側へ突き抜けてる罫線 X[100,1100] Y[" +
                           std::to_string(y) + "," + std::to_string(y) + "]"))
        << y;
  EXPECT_TRUE(Geometry() == as_read_);
}

// Records across: columns 100 wide from x 1000, CODE's cells side by side between the rules at
// y 400 and 700; the empty cells join the one on their left.
TEST_F(Merge, SideBySideCellsJoinTheCellOnTheLeft) {
  std::string f = PageLine();
  f += SubFormLine({"T", 1000, 100, 3000, 1100, 0});
  f += RecordLine({"ROW", 0, 0, 100, 1000});
  f += FieldLine("NAME", 2, 1020, 150);
  f += FieldLine("CODE", 2, 1020, 450, 0x02 | 0x40);
  for (int y : {100, 400, 700, 1100}) f += LineLine(1000, y, 1100, y);
  f += LineLine(1100, 100, 1100, 1100);
  ASSERT_EQ(Load(f), 0);
  Rows({"A1", "", "", "", "B2"});
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  EXPECT_EQ(p.Texts("CODE"), (std::vector<std::string>{"A1", "B2"}));
  // Merged area R = (1020, 400, 1378, 700) over the first four columns: the value is centred.
  std::vector<int> xs;
  for (const FieldOut& o : p.fields)
    if (o.name == "CODE") xs.push_back(o.x);
  EXPECT_EQ(xs, (std::vector<int>{1020 + (358 - 58) / 2, 1420}));
  // Each column rule inside the merged cells is cut, with a gap from R.y1 to R.y2.
  for (int x : {1100, 1200, 1300}) {
    EXPECT_EQ(p.LinesAt(x, 100, x, 1100), 0) << x;
    EXPECT_EQ(p.LinesAt(x, 100, x, 399), 1) << x;
    EXPECT_EQ(p.LinesAt(x, 701, x, 1100), 1) << x;
  }
  for (int x : {1400, 1500}) EXPECT_EQ(p.LinesAt(x, 100, x, 1100), 1) << x;  // right of them
  EXPECT_EQ(Bounds(), std::vector<std::string>{"400 700"});
  for (int x : {1100, 1200, 1300})
    EXPECT_TRUE(LoggedLine("<横> 領域左側から領域右側へ突き抜けてる罫線 X[" + std::to_string(x) +
                           "," + std::to_string(x) + "] Y[100,1100]"))
        << x;
  EXPECT_TRUE(LoggedLine("ｾﾝﾀﾘﾝｸﾞ(横) ﾌｨｰﾙﾄﾞ座標の調整 X=[" + std::to_string(1020 + (358 - 58) / 2) +
                         "]"));
  EXPECT_TRUE(Geometry() == as_read_);
}

TEST_F(Merge, WithoutTheFlagNothingMerges) {
  ASSERT_EQ(Load(TableForm(0)), 0);
  Rows({"A1", "", "", ""});
  ASSERT_EQ(Pages().size(), 1u);
  for (int y : {1100, 1200, 1300}) EXPECT_EQ(Pages()[0].LinesAt(100, y, 1100, y), 1) << y;
}

// The cells continued into the linked SubForm: its first cell repeats the carried value
// (flag 0x80) and the empty cells after it merge with it.
TEST_F(Merge, CarriedValueFillsTheFirstCellOfTheContinuation) {
  std::string f = PageLine();
  f += SubFormLine({"T", 100, 1000, 1100, 1300, 1, 0, 0, "T2"});
  f += RecordLine({"ROW", 0, 0, 1000, 100});
  f += FieldLine("NAME", 8, 150, 1020);
  f += FieldLine("CODE", 6, 450, 1020, 0x80 | 0x02);
  for (int x : {100, 400, 700, 1100}) f += LineLine(x, 1000, x, 1100);
  f += LineLine(100, 1100, 1100, 1100);
  f += SubFormLine({"T2", 100, 2000, 1100, 2500});
  ASSERT_EQ(Load(f), 0);
  Rows({"A1", "", "", "", ""});
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  EXPECT_EQ(p.Texts("CODE"), (std::vector<std::string>{"A1", "A1"}));
  EXPECT_EQ(p.Ys("CODE"), (std::vector<int>{1020, 2020}));
  EXPECT_EQ(p.LinesAt(100, 2100, 1100, 2100), 0);  // the rule between T2's two cells is cut
  EXPECT_TRUE(Geometry() == as_read_);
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

// A Record frame of lines around a Record of no height: its left and right sides are points
// and do not print; its top and bottom do.
TEST_F(Frames, FrameSidesOfNoLengthDoNotPrint) {
  std::string f = PageLine();
  f += SubFormLine({"S", 100, 1000, 1100, 1500});
  RecordSpec r{"R", 0, 0, 1000, 0};
  r.frame = 2;
  r.sides = AllSides(1);
  f += RecordLine(r);
  f += FieldLine("V", 5, 200, 1000);
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("R"), 0);
  Field("V", "a");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  for (const Drawn& l : p.lines)
    EXPECT_FALSE(l.r.x1 == l.r.x2 && l.r.y1 == l.r.y2) << l.r.x1 << "," << l.r.y1;
  EXPECT_EQ(p.LinesAt(100, 1000, 1100, 1000), 2);
}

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

// The corner points the pair rules give, every box against every Line and every other box,
// and every Line against every other Line: what the sorted sweeps must find.
std::set<std::pair<int, int>> CornersByPairs() {
  const engine::EngineTables& t = engine::Tables();
  std::set<std::pair<int, int>> out;
  auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
  auto add = [&](int x, int y) { out.insert({x, y}); };
  auto point = [](const engine::LineRecord& l) { return l.X1 == l.X2 && l.Y1 == l.Y2; };
  for (int i = 0; i < t.box.count; ++i) {
    const engine::BoxRecord& b = t.box.rec[i];
    if (!b.Printable) continue;
    add(b.X1, b.Y1), add(b.X2, b.Y1), add(b.X1, b.Y2), add(b.X2, b.Y2);
    for (int k = 0; k < t.line.count; ++k) {
      const engine::LineRecord& l = t.line.rec[k];
      if (!l.Printable || point(l)) continue;
      if (l.Y1 == l.Y2 && l.Y1 >= b.Y1 && l.Y1 <= b.Y2) {
        for (int bx : {b.X1, b.X2})
          if ((l.X1 < bx && bx < l.X2) || near(l.X1, bx) || near(l.X2, bx)) add(bx, l.Y1);
      }
      if (l.X1 == l.X2 && l.X1 >= b.X1 && l.X1 <= b.X2) {
        for (int by : {b.Y1, b.Y2})
          if ((l.Y1 < by && by < l.Y2) || near(l.Y1, by) || near(l.Y2, by)) add(l.X1, by);
      }
    }
    for (int k = 0; k < t.box.count; ++k) {
      const engine::BoxRecord& o = t.box.rec[k];
      if (k == i || !o.Printable) continue;
      for (int bx : {b.X1, b.X2})
        if (near(bx, o.X1) || near(bx, o.X2)) add(bx, o.Y1), add(bx, o.Y2);
      for (int by : {b.Y1, b.Y2})
        if (near(by, o.Y1) || near(by, o.Y2)) add(o.X1, by), add(o.X2, by);
      for (int ox : {o.X1, o.X2})
        for (int by : {b.Y1, b.Y2})
          if (b.X1 < ox && ox < b.X2 && o.Y1 < by && by < o.Y2) add(ox, by);
    }
  }
  for (int j = 0; j < t.line.count; ++j) {
    const engine::LineRecord& h = t.line.rec[j];
    if (!h.Printable || point(h)) continue;
    add(h.X1, h.Y1);
    if (h.Y1 == h.Y2) add(h.X2, h.Y1);
    if (h.X1 == h.X2) add(h.X1, h.Y2);
    for (int k = 0; k < t.line.count; ++k) {
      const engine::LineRecord& v = t.line.rec[k];
      if (!v.Printable || point(v)) continue;
      if (h.Y1 == h.Y2 && v.X1 == v.X2 &&
          ((v.Y1 < h.Y1 && h.Y1 < v.Y2) || near(h.Y1, v.Y1) || near(h.Y1, v.Y2)))
        add(v.X1, h.Y1);
      if (h.X1 == h.X2 && v.Y1 == v.Y2 &&
          ((v.X1 < h.X1 && h.X1 < v.X2) || near(h.X1, v.X1) || near(h.X1, v.X2)))
        add(h.X1, v.Y1);
    }
  }
  return out;
}

// Random boxes and rules on a coarse grid (so that edges meet, near and cross often), with
// some of each kind hidden, reversed or a point: the sorted corner list equals the pairs'.
TEST_F(Merge, CornerListMatchesThePairRules) {
  std::mt19937 rng(12345);
  auto coord = [&] { return static_cast<int>(rng() % 12) * 50 + static_cast<int>(rng() % 3) * 6; };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A SubForm away from the objects: after a layout line the boxes stay page boxes.
    std::string f = PageLine() + SubFormLine({"AWAY", 5000, 5000, 5100, 5100});
    for (int k = 0; k < 15; ++k) {
      int x1 = coord(), y1 = coord(), x2 = coord(), y2 = coord();
      if (rng() % 8 != 0) {  // mostly as the form gives them, now and then reversed
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
      }
      f += BoxLine(x1, y1, x2, y2);
    }
    for (int k = 0; k < 25; ++k) {
      int a = coord(), b = coord(), c = coord();
      switch (rng() % 6) {
        case 0:
        case 1:
          f += LineLine(std::min(a, b), c, std::max(a, b), c);
          break;
        case 2:
        case 3:
          f += LineLine(c, std::min(a, b), c, std::max(a, b));
          break;
        case 4:
          f += LineLine(a, c, a, c);
          break;  // a point
        default:
          f += LineLine(b, a, a, c);
          break;  // reversed or slanted
      }
    }
    ASSERT_EQ(Load(f), 0);
    engine::EngineTables& t = engine::Tables();
    ASSERT_EQ(t.box.count, 15);
    for (int i = 0; i < t.box.count; i += 7) t.box.rec[i].Printable = 0;
    for (int i = 0; i < t.line.count; i += 9) t.line.rec[i].Printable = 0;
    ASSERT_TRUE(engine::BuildCornerList());
    std::set<std::pair<int, int>> got;
    for (const engine::CornerPoint& p : engine::Layout().corners) got.insert({p.x, p.y});
    EXPECT_EQ(got.size(), engine::Layout().corners.size()) << "a point listed twice";
    EXPECT_EQ(got, CornersByPairs());
    engine::ForgetMergeIndexes();
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace layouttest

