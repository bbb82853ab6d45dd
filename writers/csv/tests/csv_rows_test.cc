// The page as rows and columns on grids of our own: the join of continued lines against the
// literal scan it replaces (same lines, same records on random grids), and the cases of rows,
// rule entries and the row writers that decide where a value lands.
#include "csvwriter/csv_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using csv::CsvBox;
using csv::CsvItem;
using csv::CsvLine;

// The join as the scan is written: every pair (i, j) in table order, and after each join the
// scan starts again from the first line. Kept as the reference of the faster JoinCSVLine.
void LiteralJoin(std::vector<CsvLine>& lines, int extra) {
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < lines.size() && !joined; ++i)
      for (size_t j = 0; j < lines.size() && !joined; ++j)
        if (j != i && csv::LinesJoin(lines[i], lines[j], extra)) {
          lines[i] = csv::JoinedLine(lines[i], lines[j]);
          lines.erase(lines.begin() + static_cast<long>(j));
          joined = true;
        }
  }
}

bool Same(const CsvLine& a, const CsvLine& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
         a.direction == b.direction && a.type == b.type && a.width == b.width && a.form == b.form;
}

CsvLine Vertical(int x, int y1, int y2, int width = 1, int type = 0) {
  CsvLine l;
  l.x1 = l.x2 = x, l.y1 = y1, l.y2 = y2, l.direction = 1, l.width = width, l.type = type;
  return l;
}
CsvLine Horizontal(int y, int x1, int x2, int width = 1) {
  CsvLine l;
  l.y1 = l.y2 = y, l.x1 = x1, l.x2 = x2, l.direction = 2, l.width = width;
  return l;
}
CsvItem Item(const char* text, int x, int y, int kind = csv::kField) {
  CsvItem i;
  i.text = text, i.x1 = x, i.y1 = y, i.x2 = x + 100, i.y2 = y + 58, i.kind = kind;
  return i;
}

std::string Joined(const std::vector<std::string>& records) {
  std::string all;
  for (const std::string& r : records) all += r;
  return all;
}

// Random pages: pieces of rules that touch, overlap, nearly touch and stand apart, in three
// widths and two line types, boxes, and values in the cells.
TEST(CsvRows, JoinSameAsLiteralScanOnRandomGrids) {
  std::mt19937 rng(7301);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<CsvLine> lines;
    const int n = pick(1, 40);
    for (int k = 0; k < n; ++k) {
      int a = pick(0, 60) * 10, b = a + pick(0, 30) * 10 + pick(-5, 5);
      if (b < a) std::swap(a, b);
      int across = pick(0, 8) * 100 + pick(-2, 2), width = pick(1, 3), type = pick(0, 4) == 0;
      if (pick(0, 1))
        lines.push_back(Vertical(across, a, b, width, type));
      else
        lines.push_back(Horizontal(across, a, b, width));
      lines.back().form = pick(0, 1);
    }
    std::vector<CsvBox> boxes;
    for (int k = pick(0, 3); k > 0; --k) {
      CsvBox b;
      b.x1 = pick(0, 4) * 100, b.y1 = pick(0, 4) * 100;
      b.x2 = b.x1 + pick(1, 4) * 100, b.y2 = b.y1 + pick(1, 4) * 100;
      boxes.push_back(b);
    }
    std::vector<CsvItem> items;
    for (int k = pick(0, 25); k > 0; --k)
      items.push_back(Item("v", pick(0, 9) * 90 + 5, pick(0, 9) * 70 + 5, pick(0, 3)));
    const int extra = pick(0, 8);

    std::vector<CsvLine> fast = lines;
    csv::ConvertCSVBoxToCSVLine(boxes, fast);
    std::vector<CsvLine> literal = fast;
    csv::JoinCSVLine(fast, extra);
    LiteralJoin(literal, extra);
    ASSERT_EQ(fast.size(), literal.size());
    for (size_t i = 0; i < fast.size(); ++i) ASSERT_TRUE(Same(fast[i], literal[i])) << i;

    for (int level = 0; level <= 2; ++level) {
      csv::OutputOptions o;
      o.level = level, o.mode = pick(0, 1), o.old_method = pick(0, 1);
      auto records = [&](const std::vector<CsvLine>& joined) {
        std::vector<csv::Row> rows = csv::GetColumnData(items);
        csv::SeparateColumnData(rows, items, joined, 3307);
        return Joined(csv::OutputRecords(rows, items, o));
      };
      EXPECT_EQ(records(fast), records(literal)) << "level " << level;
    }
  }
}

TEST(CsvRows, JoinTolerance) {
  struct Case {
    const char* name;
    CsvLine a, b;
    int extra;
    size_t lines;  // after the join
  };
  const Case cases[] = {
      // Half width 1 allows a difference of 1 across.
      {"TouchingAcrossOne", Vertical(100, 0, 100), Vertical(101, 100, 200), 4, 1},
      {"ApartAcrossTwo", Vertical(100, 0, 100), Vertical(102, 100, 200), 4, 2},
      {"GapWithinExtra", Vertical(100, 0, 100), Vertical(100, 104, 200), 4, 1},
      {"GapPastExtra", Vertical(100, 0, 100), Vertical(100, 105, 200), 4, 2},
      {"OtherLineType", Vertical(100, 0, 100), Vertical(100, 50, 200, 1, 1), 4, 2},
      {"HorizontalOverlap", Horizontal(50, 0, 100), Horizontal(50, 80, 300), 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<CsvLine> lines = {c.a, c.b};
    csv::JoinCSVLine(lines, c.extra);
    EXPECT_EQ(lines.size(), c.lines) << c.name;
  }
  // The wider line gives the joined line its place and width; the form flag goes.
  std::vector<CsvLine> lines = {Vertical(100, 0, 100, 1), Vertical(101, 90, 300, 3)};
  lines[0].form = 1;
  csv::JoinCSVLine(lines, 4);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Same(lines[0], Vertical(101, 0, 300, 3)));
}

// One page of values between rules; its records at one level and mode.
struct RowCase {
  const char* name;
  std::vector<CsvLine> lines;
  std::vector<CsvItem> items;
  int level, mode, old_method;
  std::string records;
};

TEST(CsvRows, RowWriters) {
  // A frame from x 50 to 2000 around the row y 100..158.
  const CsvLine kLeft = Vertical(50, 80, 180), kRight = Vertical(2000, 80, 180);
  // Two rows in one frame sharing the rule at 900; the second has one more rule at 500.
  const std::vector<CsvLine> kShared = {Vertical(50, 80, 300), Vertical(2000, 80, 300),
                                        Vertical(900, 80, 300), Vertical(500, 200, 300)};
  const std::vector<CsvItem> kTwoRows = {Item("a", 100, 100), Item("b", 1000, 100),
                                         Item("c", 100, 220), Item("d", 600, 220),
                                         Item("e", 1000, 220)};
  const RowCase cases[] = {
      // Frame sides are the first and last entries: no empty first or last value.
      {"FrameSidesNotCounted", {kLeft, kRight, Vertical(500, 80, 180)},
       {Item("A", 100, 100), Item("B", 600, 100)}, 1, 0, 0, "A,B\r\n"},
      // Rule, A, rule, rule, B, rule: the empty cell between the two inner rules.
      {"EmptyCellBetweenRules", {kLeft, kRight, Vertical(500, 80, 180), Vertical(900, 80, 180)},
       {Item("A", 100, 100), Item("B", 1000, 100)}, 1, 0, 0, "A,,B\r\n"},
      {"Level0IgnoresRules", {kLeft, kRight, Vertical(500, 80, 180), Vertical(900, 80, 180)},
       {Item("A", 100, 100), Item("B", 1000, 100)}, 0, 0, 0, "A,B\r\n"},
      // A rule shorter than the row's band does not separate.
      {"ShortRuleIgnored", {kLeft, kRight, Vertical(500, 120, 180)},
       {Item("A", 100, 100), Item("B", 600, 100)}, 1, 0, 0, "A,B\r\n"},
      // Texts in mode 0 are passed over as if absent.
      {"TextsPassedInMode0", {kLeft, kRight, Vertical(500, 80, 180)},
       {Item("T", 100, 100, csv::kPageText), Item("B", 600, 100)}, 1, 0, 0, ",B\r\n"},
      {"TextsWrittenInMode1", {kLeft, kRight, Vertical(500, 80, 180)},
       {Item("T", 100, 100, csv::kPageText), Item("B", 600, 100)}, 1, 1, 0, "T,B\r\n"},
      // No field in mode 0: nothing at levels 0 and 1; level 2 writes a record without values
      // (OldMethod 0 only).
      {"NoFieldLevel1", {kLeft, kRight}, {Item("T", 100, 100, csv::kFormText)}, 1, 0, 0, ""},
      {"NoFieldLevel2", {kLeft, kRight}, {Item("T", 100, 100, csv::kFormText)}, 2, 0, 0, "\r\n"},
      {"NoFieldLevel2Old", {kLeft, kRight}, {Item("T", 100, 100, csv::kFormText)}, 2, 0, 1, ""},
      // The first row, one value before the shared rule, is padded so that the values after
      // it stand in the third column in both.
      {"Level2Aligns", kShared, kTwoRows, 2, 0, 0, "a,,b\r\nc,d,e\r\n"},
      {"Level2AlignsOldMethod", kShared, kTwoRows, 2, 0, 1, "a,,b\r\nc,d,e\r\n"},
      {"Level1DoesNotAlign", kShared, kTwoRows, 1, 0, 0, "a,b,\r\nc,d,e\r\n"},
  };
  for (const RowCase& c : cases) {
    csv::OutputOptions o;
    o.level = c.level, o.mode = c.mode, o.old_method = c.old_method;
    EXPECT_EQ(Joined(csv::PageRecords({}, c.lines, c.items, 3307, 4, o)), c.records) << c.name;
  }
}

TEST(CsvRows, RowsTopToBottomLeftToRight) {
  // Table order is not page order; a tall item on the left heads the row of both on its right.
  std::vector<CsvItem> items = {Item("z", 900, 400), Item("y", 100, 400), Item("x", 500, 100)};
  items.push_back(Item("tall", 50, 380));
  items.back().y2 = 700;
  items.push_back(Item("low", 500, 600));
  csv::OutputOptions o;
  o.level = 0;
  EXPECT_EQ(Joined(csv::PageRecords({}, {}, items, 3307, 4, o)),
            "x,,,\r\ntall,y,low,z\r\n");
}

TEST(CsvRows, AtMost256RulesBetweenNeighbours) {
  std::vector<CsvLine> lines;
  for (int k = 0; k < 300; ++k) lines.push_back(Vertical(300 + k * 2, 0, 1000, 1, k % 2));
  std::vector<CsvItem> items = {Item("a", 100, 100), Item("b", 1000, 100)};
  std::vector<csv::Row> rows = csv::GetColumnData(items);
  csv::SeparateColumnData(rows, items, lines, 3307);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u + csv::kMaxRulesBetween);
  // The first 256 in table order, sorted by x: the last kept is line 255.
  EXPECT_EQ(rows[0][csv::kMaxRulesBetween].index, 255);
}

}  // namespace
