// The page as rows and columns (csvwriter/csv_rows.h): boxes to lines, the join of lines that
// continue each other, the rows of the items, the rule entries between neighbours and the six
// row writers.
//
// Every table here is a std::vector, so a row of more than 512 entries or a page of many
// thousand items simply grows; a growth that fails throws std::bad_alloc, which the page
// output turns into status -10 (csv_page.cc).
#include "csvwriter/csv_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <map>
#include <unordered_map>
#include <utility>

#include "csv_texts.h"

namespace csv {
namespace {

// The closed ranges [a1, a2] and [b1, b2] share a point.
bool Meet(int a1, int a2, int b1, int b2) { return a1 <= b2 && b1 <= a2; }
bool YMeet(const CsvItem& a, const CsvItem& b) { return Meet(a.y1, a.y2, b.y1, b.y2); }

// An end of one span inside the other widened by e on both sides.
bool SpansTouch(int a1, int a2, int b1, int b2, int e) {
  auto in = [e](int v, int lo, int hi) { return v >= lo - e && v <= hi + e; };
  return in(b1, a1, a2) || in(b2, a1, a2) || in(a1, b1, b2) || in(a2, b1, b2);
}

size_t row_table_limit = SIZE_MAX;

// One detail line of the log, printf-formatted.
template <class... Args>
std::string LogLine(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return std::string();
  std::string line(static_cast<size_t>(n), '\0');
  std::snprintf(line.data(), line.size() + 1, format, args...);
  return line;
}

}  // namespace

void SetRowTableLimitForTest(size_t rows) { row_table_limit = rows; }

int GetLineDirection(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return 0;
  if (x1 == x2) return 1;
  if (y1 == y2) return 2;
  return 3;
}

void ConvertCSVBoxToCSVLine(std::vector<CsvBox>& boxes, std::vector<CsvLine>& lines) {
  lines.reserve(lines.size() + 4 * boxes.size());
  for (const CsvBox& b : boxes) {
    const int sides[4][4] = {{b.x1, b.y1, b.x1, b.y2},
                             {b.x1, b.y1, b.x2, b.y1},
                             {b.x2, b.y1, b.x2, b.y2},
                             {b.x1, b.y2, b.x2, b.y2}};
    for (const auto& s : sides) {
      CsvLine l;
      l.x1 = s[0], l.y1 = s[1], l.x2 = s[2], l.y2 = s[3];
      l.direction = GetLineDirection(l.x1, l.y1, l.x2, l.y2);
      l.type = b.type, l.width = b.width, l.form = b.form;
      lines.push_back(l);
    }
  }
  boxes.clear();
}

bool LinesJoin(const CsvLine& i, const CsvLine& j, int extra) {
  if (i.direction != j.direction || i.type != j.type) return false;
  const int h = (i.width + 1) / 2;
  if (i.direction == 1)
    return SpansTouch(i.y1, i.y2, j.y1, j.y2, extra) && std::abs(i.x1 - j.x1) <= h;
  return SpansTouch(i.x1, i.x2, j.x1, j.x2, extra) && std::abs(i.y1 - j.y1) <= h;
}

CsvLine JoinedLine(const CsvLine& i, const CsvLine& j) {
  const CsvLine& wide = i.width > j.width ? i : j;
  CsvLine out = wide;
  if (i.direction == 1) {
    out.y1 = std::min(i.y1, j.y1);
    out.y2 = std::max(i.y2, j.y2);
    out.x2 = out.x1;
  } else {
    out.x1 = std::min(i.x1, j.x1);
    out.x2 = std::max(i.x2, j.x2);
    out.y2 = out.y1;
  }
  out.form = 0;
  return out;
}

void JoinCSVLine(std::vector<CsvLine>& lines, int extra) {
  // p: the lines before p have no partner but, perhaps, the line m that the last join made.
  // The literal scan after a join would test them against every line again; only their pair
  // with m can be new, and m itself gets its full scan in its turn.
  size_t p = 0;
  size_t m = 0;
  bool changed = false;
  auto full = [&](size_t k) -> long {
    for (size_t j = 0; j < lines.size(); ++j)
      if (j != k && LinesJoin(lines[k], lines[j], extra)) return static_cast<long>(j);
    return -1;
  };
  auto join = [&](size_t i, size_t j) {
    lines[i] = JoinedLine(lines[i], lines[j]);
    lines.erase(lines.begin() + static_cast<long>(j));
    if (j < p) --p;
    m = j < i ? i - 1 : i;
    changed = true;
  };
  for (;;) {
    bool hit = false;
    for (size_t k = 0; changed && k < p; ++k) {
      long j = k == m ? full(k) : (LinesJoin(lines[k], lines[m], extra) ? static_cast<long>(m) : -1);
      if (j >= 0) {
        join(k, static_cast<size_t>(j));
        hit = true;
        break;
      }
    }
    if (hit) continue;
    for (size_t k = p; k < lines.size(); ++k) {
      long j = full(k);
      if (j >= 0) {
        p = k;
        join(k, static_cast<size_t>(j));
        hit = true;
        break;
      }
    }
    if (!hit) return;
  }
}

std::vector<Row> GetColumnData(const std::vector<CsvItem>& items) {
  const size_t n = items.size();
  std::vector<Row> rows;
  std::vector<char> marked(n, 0);
  size_t left = n;
  // The heads, in passes: an unmarked item with no unmarked neighbour on its line further left.
  while (left > 0) {
    for (size_t i = 0; i < n; ++i) {
      if (marked[i]) continue;
      bool head = true;
      for (size_t j = 0; j < n && head; ++j)
        if (j != i && !marked[j] && YMeet(items[i], items[j]) && items[j].x1 < items[i].x1)
          head = false;
      if (!head) continue;
      if (rows.size() >= row_table_limit) throw std::bad_alloc();
      rows.push_back(Row{Entry{items[i].kind, static_cast<int>(i)}});
      for (size_t j = 0; j < n; ++j)
        if (!marked[j] && (j == i || (YMeet(items[i], items[j]) && items[j].x1 >= items[i].x1))) {
          marked[j] = 1;
          --left;
        }
    }
  }
  auto head = [&](const Row& r) -> const CsvItem& { return items[static_cast<size_t>(r[0].index)]; };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const CsvItem& ha = head(a);
    const CsvItem& hb = head(b);
    return ha.y1 != hb.y1 ? ha.y1 < hb.y1 : ha.x1 < hb.x1;
  });
  // Every head stays in its own row only: a head that meets an earlier row's head further
  // right would otherwise be written twice.
  std::fill(marked.begin(), marked.end(), 0);
  for (const Row& r : rows) marked[static_cast<size_t>(r[0].index)] = 1;
  for (Row& r : rows) {
    const CsvItem& h = head(r);
    for (size_t j = 0; j < n; ++j)
      if (!marked[j] && YMeet(h, items[j]) && items[j].x1 >= h.x1) {
        r.push_back(Entry{items[j].kind, static_cast<int>(j)});
        marked[j] = 1;
      }
    std::stable_sort(r.begin(), r.end(), [&](const Entry& a, const Entry& b) {
      const CsvItem& ia = items[static_cast<size_t>(a.index)];
      const CsvItem& ib = items[static_cast<size_t>(b.index)];
      return ia.x1 != ib.x1 ? ia.x1 < ib.x1 : ia.y1 < ib.y1;
    });
  }
  return rows;
}

void SeparateColumnData(std::vector<Row>& rows, const std::vector<CsvItem>& items,
                        const std::vector<CsvLine>& lines, int page_width, const RowLog& log) {
  // The vertical lines and points, by x1 (table order among equal x1).
  std::vector<int> rules;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].direction == 0 || lines[i].direction == 1) rules.push_back(static_cast<int>(i));
  std::stable_sort(rules.begin(), rules.end(),
                   [&](int a, int b) { return lines[a].x1 < lines[b].x1; });
  std::vector<int> found;
  auto between = [&](int left_x, int right_x, int top, int bottom) {
    found.clear();
    auto from = std::upper_bound(rules.begin(), rules.end(), left_x,
                                 [&](int x, int r) { return x < lines[r].x1; });
    for (auto it = from; it != rules.end() && lines[*it].x1 <= right_x; ++it) {
      const CsvLine& l = lines[*it];
      if (l.y2 - l.y1 >= bottom - top && l.y1 <= top && l.y2 >= bottom) found.push_back(*it);
    }
    if (found.size() > kMaxRulesBetween) {
      std::sort(found.begin(), found.end());
      found.resize(kMaxRulesBetween);
    }
    std::stable_sort(found.begin(), found.end(), [&](int a, int b) {
      return lines[a].x1 != lines[b].x1 ? lines[a].x1 < lines[b].x1 : lines[a].y1 < lines[b].y1;
    });
  };
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    Row& row = rows[ri];
    Row out;
    out.reserve(row.size() * 2 + 2);
    const size_t n = row.size();
    for (size_t k = 0; k <= n; ++k) {
      const CsvItem* l = k > 0 ? &items[static_cast<size_t>(row[k - 1].index)] : nullptr;
      const CsvItem* r = k < n ? &items[static_cast<size_t>(row[k].index)] : nullptr;
      const int left_x = l ? l->x1 : 0;
      const int right_x = r ? r->x1 : page_width;
      const int top = std::min(l ? l->y1 : r->y1, r ? r->y1 : l->y1);
      const int bottom = std::max(l ? l->y2 : r->y2, r ? r->y2 : l->y2);
      between(left_x, right_x, top, bottom);
      if (log) {
        // A page edge: its x over its neighbour's y-span, without a text.
        const CsvItem& beside = l ? *l : *r;
        CsvItem edge;
        edge.x1 = edge.x2 = l ? page_width : 0;
        edge.y1 = beside.y1, edge.y2 = beside.y2;
        const CsvItem& a = l ? *l : edge;
        const CsvItem& b = r ? *r : edge;
        log(LogLine(kLogRulesBetween, static_cast<int>(ri), a.x1, a.y1, a.x2, a.y2,
                    a.text.c_str(), b.x1, b.y1, b.x2, b.y2, b.text.c_str(),
                    static_cast<int>(found.size())));
      }
      for (int f : found) out.push_back(Entry{kRule, f});
      if (k < n) out.push_back(row[k]);
    }
    row.swap(out);
  }
}

namespace {

// Where each rule entry stands: per line index, the (row, position) pairs.
struct RuleIndex {
  std::unordered_map<int, std::vector<std::pair<int, int>>> at;
  explicit RuleIndex(const std::vector<Row>& rows) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t pos = 0; pos < rows[r].size(); ++pos)
        if (rows[r][pos].kind == kRule)
          at[rows[r][pos].index].push_back({static_cast<int>(r), static_cast<int>(pos)});
  }
  int PositionIn(int line, int row) const {
    auto it = at.find(line);
    if (it == at.end()) return -1;
    for (const auto& [rr, pos] : it->second)
      if (rr == row) return pos;
    return -1;
  }
};

// The most cells any row holds between rule p (-1: the row start) and rule r, r counted.
int GetMaxDataCount(const std::vector<Row>& rows, const RuleIndex& index, int p, int r) {
  auto it = index.at.find(r);
  if (it == index.at.end()) return 0;
  int best = 0;
  for (const auto& [row, pr] : it->second) {
    int start = 0;
    if (p >= 0) {
      int pp = index.PositionIn(p, row);
      if (pp < 0 || pp >= pr) continue;
      start = pp + 1;
    }
    const Row& entries = rows[static_cast<size_t>(row)];
    int count = 0;
    bool prev_item = false;
    for (int pos = start; pos <= pr; ++pos) {
      const Entry& e = entries[static_cast<size_t>(pos)];
      if (e.kind == kRule) {
        if (!(p < 0 && pos == 0)) ++count;
        prev_item = false;
      } else {
        if (prev_item) ++count;
        prev_item = true;
      }
    }
    best = std::max(best, count);
  }
  return best;
}

struct RowText {
  bool written = false;
  std::string text;
  int delimiters = 0;
};

}  // namespace

std::vector<std::string> OutputRecords(const std::vector<Row>& rows,
                                       const std::vector<CsvItem>& items,
                                       const OutputOptions& o) {
  std::vector<std::string> out;
  if (o.level < 0 || o.level > 2) return out;
  const bool fields_only = o.mode == 0;
  auto is_value = [&](const Entry& e) {
    return e.kind == kField || e.kind == kMField ||
           (!fields_only && (e.kind == kPageText || e.kind == kFormText));
  };
  auto has_field = [](const Row& r) {
    for (const Entry& e : r)
      if (e.kind == kField || e.kind == kMField) return true;
    return false;
  };
  const RuleIndex index(o.level == 2 ? rows : std::vector<Row>{});
  // Rows of a ruled table ask for the same pairs of rules again and again: each is counted once.
  std::map<std::pair<int, int>, int> counted_cells;
  auto max_count = [&](int p, int r) {
    auto [it, added] = counted_cells.try_emplace({p, r}, 0);
    if (added) {
      it->second = GetMaxDataCount(rows, index, p, r);
      if (o.log && o.lines) {
        // Logged where a pair is counted, once a page (zeros for the row start).
        const CsvLine none, &lp = p >= 0 ? (*o.lines)[static_cast<size_t>(p)] : none;
        const CsvLine& lr = (*o.lines)[static_cast<size_t>(r)];
        o.log("<GetMaxDataCount>\r\n");
        o.log(LogLine(kLogMaxDataCount, lp.x1, lp.y1, lp.x2, lp.y2, lr.x1, lr.y1, lr.x2, lr.y2,
                      it->second));
      }
    }
    return it->second;
  };
  std::vector<RowText> texts(rows.size());
  // A level-2 rule as it is reached: row, entry position, line, cells, delimiters so far.
  auto counted_rule = [&](size_t row, size_t pos, int line, int cells) {
    if (o.log)
      o.log(LogLine(kLogCountedRule, static_cast<int>(row), static_cast<int>(pos), line, cells,
                    texts[row].delimiters));
  };
  int width = 0;
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    const Row& row = rows[ri];
    RowText& t = texts[ri];
    const bool every_row = !fields_only || (o.level == 2 && o.old_method == 0);
    if (!every_row && !has_field(row)) continue;
    t.written = true;
    auto delim = [&](int count = 1) {
      if (count <= 0) return;
      t.text.append(static_cast<size_t>(count), o.delimiter);
      t.delimiters += count;
    };
    bool pending = false;
    int n = 0, c = 0, p = -1;
    bool value_since_p = false;
    for (size_t pos = 0; pos < row.size(); ++pos) {
      const Entry& e = row[pos];
      if (e.kind == kRule) {
        const bool counted = pos != 0 && pos + 1 != row.size();
        if (!counted || o.level == 0) continue;
        pending = false;
        if (o.level == 1) {
          delim();
        } else if (o.old_method == 0) {
          if (!value_since_p) ++n;
          const int tc = max_count(p, e.index);
          counted_rule(ri, pos, e.index, tc);
          delim();
          delim(tc - n);
          p = e.index;
          n = 0;
          value_since_p = false;
        } else {
          const int tc = max_count(-1, e.index);
          counted_rule(ri, pos, e.index, tc);
          delim();
          ++c;
          if (tc - c > 0) {
            delim(tc - c);
            c = tc;
          }
        }
        continue;
      }
      if (!is_value(e)) continue;
      if (pending) {
        delim();
        ++c;
      }
      t.text += items[static_cast<size_t>(e.index)].text;
      pending = true;
      ++n;
      value_since_p = true;
    }
    width = std::max(width, t.delimiters + 1);
  }
  for (RowText& t : texts) {
    if (!t.written) continue;
    if (width - 1 > t.delimiters)
      t.text.append(static_cast<size_t>(width - 1 - t.delimiters), o.delimiter);
    t.text += "\r\n";
    out.push_back(std::move(t.text));
  }
  return out;
}

std::vector<std::string> PageRecords(std::vector<CsvBox> boxes, std::vector<CsvLine> lines,
                                     const std::vector<CsvItem>& items, int page_width,
                                     int line_extra, const OutputOptions& options) {
  ConvertCSVBoxToCSVLine(boxes, lines);
  JoinCSVLine(lines, line_extra);
  std::vector<Row> rows = GetColumnData(items);
  SeparateColumnData(rows, items, lines, page_width);
  return OutputRecords(rows, items, options);
}

}  // namespace csv
