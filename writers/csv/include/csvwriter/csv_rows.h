// The page as rows and columns: what the CSV writer collects of a composed page (ruled lines,
// boxes, text and value items), the rows it groups the items into, the rule entries between
// neighbours and the records each output level writes. Plain data in, record texts out: no
// engine table is read here, so the tests and the benchmark run it on grids of their own.
//
// Coordinates are engine dots (1/400 inch), x to the right and y downwards.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace csv {

// A ruled line, stored with x1 <= x2 and y1 <= y2.
struct CsvLine {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int direction = 0;  // 0 point, 1 vertical, 2 horizontal (oblique lines are never stored)
  int type = 0;       // the object's line type; 0 solid
  int width = 1;      // dots
  int form = 0;       // 1: a line of the overlay form or a side of a form box
};

struct CsvBox {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int type = 0, width = 1;
  int frame = 0, record = 0, form = 0;  // the last three only reach the log
};

// Item kinds.
enum ItemKind : int { kField = 0, kMField = 1, kPageText = 2, kFormText = 3 };

// A text or value item.
struct CsvItem {
  int number = 0;
  std::string name;
  int repeat = 0;
  std::string text;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int direction = 0, length = 0, data_style = 0;
  int kind = kField;
};

// One entry of a row: an item (kind 0-3, index into the items) or a rule entry (kind -1,
// index into the lines).
struct Entry {
  int kind = 0;
  int index = 0;
  bool operator==(const Entry& o) const { return kind == o.kind && index == o.index; }
};
constexpr int kRule = -1;
using Row = std::vector<Entry>;

// At most this many rules stand between two neighbours of a row (the first in table order).
constexpr size_t kMaxRulesBetween = 256;

// 0 point, 1 vertical, 2 horizontal, 3 oblique.
int GetLineDirection(int x1, int y1, int x2, int y2);

// Every box becomes its four sides (left, top, right, bottom), appended to lines; boxes is
// emptied.
void ConvertCSVBoxToCSVLine(std::vector<CsvBox>& boxes, std::vector<CsvLine>& lines);

// Whether line j joins line i (the tolerance `extra` along the line, half of i's width across).
bool LinesJoin(const CsvLine& i, const CsvLine& j, int extra);
// Line i and line j as one: along the direction from the smaller start to the larger end,
// across, type and width of the wider one (of j when both are equal), form flag 0.
CsvLine JoinedLine(const CsvLine& i, const CsvLine& j);
// Joins lines that continue each other until a scan over all pairs joins nothing. The result
// is that of scanning the pairs (i, j) in table order and starting again from the first line
// after every join, without the rescans: after a join only the pairs with the joined line can
// join anew.
void JoinCSVLine(std::vector<CsvLine>& lines, int extra);

// The rows of the items, top to bottom, each sorted left to right (GetColumnData). Throws
// std::bad_alloc when the row table cannot grow.
std::vector<Row> GetColumnData(const std::vector<CsvItem>& items);
// Tests: the row table cannot grow past `rows` rows (a growth that fails); SIZE_MAX again
// lifts the limit.
void SetRowTableLimitForTest(size_t rows);
// A detail line of the debug log, formatted; empty: nothing is logged (nor formatted).
using RowLog = std::function<void(const std::string& line)>;

// Rule entries between the neighbours of every row (SeparateColumnData); page_width is the
// right page edge. `log` is handed each pair's number of rules.
void SeparateColumnData(std::vector<Row>& rows, const std::vector<CsvItem>& items,
                        const std::vector<CsvLine>& lines, int page_width,
                        const RowLog& log = {});

struct OutputOptions {
  int level = 2;        // 0, 1, 2; any other level writes nothing
  int mode = 1;         // 0 fields only; other: fields and texts
  int old_method = 0;   // level 2: the older column alignment
  char delimiter = ',';
  // Level 2's counts and counted rules go to `log`, with the rules' places from `lines`.
  RowLog log;
  const std::vector<CsvLine>* lines = nullptr;
};

// The records of one page output, each ending in CR LF and padded with delimiters to the
// widest record (the six row writers).
std::vector<std::string> OutputRecords(const std::vector<Row>& rows,
                                       const std::vector<CsvItem>& items,
                                       const OutputOptions& options);

// Everything after collection: boxes to lines, the join, rows, rule entries, records.
std::vector<std::string> PageRecords(std::vector<CsvBox> boxes, std::vector<CsvLine> lines,
                                     const std::vector<CsvItem>& items, int page_width,
                                     int line_extra, const OutputOptions& options);

}  // namespace csv
