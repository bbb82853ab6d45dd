// The grid's records, counts, fixed and frozen cells, marks, relocation, sizes from the font,
// the line-number column, streaming of the sizes, geometry, the current cell and scrolling
// (grid_model.h). Nothing is cached: every query recomputes the layout from the records,
// walking only up to the client's edge. The keys, the mouse and the editor are in
// grid_input.cc.
#include "setuptool/grid_model.h"

#include <algorithm>

namespace setuptool {
namespace {
// "ｸﾞﾘｯﾄﾞｲﾝﾃﾞｯｸｽ が範囲を超えています" in Shift-JIS.
const char kIndexError[] =
    "\xB8\xDE\xD8\xAF\xC4\xDE\xB2\xDD\xC3\xDE\xAF\xB8\xBD \x82\xAA\x94\xCD\x88\xCD\x82\xF0\x92"
    "\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

// A position p after the item at `from` moved to `to`.
int Relocated(int p, int from, int to) {
  // With from 2 and to 5, item 2 lands at 5 and positions 3 to 5 drop by one; with from 5 and to
  // 2, positions 2 to 4 rise by one. Positions outside that span keep their value.
  if (p == from) return to;
  if (p >= std::min(from, to) && p <= std::max(from, to)) return from < to ? p - 1 : p + 1;
  return p;
}
}  // namespace

InvalidGridOperation::InvalidGridOperation() : std::out_of_range(kIndexError) {}

// Takes a colour with red in the low byte and gives one with red in the high byte: 0x0000FF
// becomes 0xFF0000. A negative value is a system colour whose low byte is the index, so 0x8000000F
// gives the button face; indexes not listed come out black.
uint32_t GridColorRgb(int32_t color) {
  if (color >= 0) {
    uint32_t c = static_cast<uint32_t>(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  // The classic desktop scheme, by system colour index.
  switch (static_cast<uint32_t>(color) & 0xFF) {
    case 2: case 13: return 0x0A246A;  // active caption, highlight
    case 5: case 14: case 20: return 0xFFFFFF;  // window, highlight text, button highlight
    case 8: return 0x000000;  // window text
    case 12: case 16: return 0x808080;  // application workspace, button shadow
    case 15: return 0xD4D0C8;  // button face
    default: return 0x000000;
  }
}

// Text keeps 2 pixels clear at either side. For a cell from 0 to 100 and text 40 wide, left gives
// 2, right (1) gives 98 - 40 = 58 and centre (2) gives 2 + (96 - 40) / 2 = 30.
int GridTextX(const GridRect& rect, int text_width, int alignment) {
  const int x = rect.left + 2, clip_right = rect.right - 2;
  if (alignment == 1) return clip_right - text_width;
  if (alignment == 2) return x + (clip_right - x - text_width) / 2;
  return x;
}

// Answers a * b / c rounded, or -1 for a zero divisor or a result that does not fit an int. The
// product is taken in 64 bits, so it cannot overflow. MulDiv(5, 1, 2) has quotient 2 and remainder
// 1, and 2 * 1 >= 2 lifts it to 3; MulDiv(-5, 1, 2) gives -3.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = p / c, r = p % c;
  // Round half away from zero, as the system call does.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<int64_t>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

GridModel::GridModel() {
  // One slot per column and row, all empty at first; an empty slot stands for the default record.
  cols_.resize(static_cast<size_t>(col_count_));
  rows_.resize(static_cast<size_t>(row_count_));
  ResetPositions();
  MatchRowHeightToFont();
}

// Without a measuring callback, each byte of the string counts as 8 pixels.
int GridModel::TextWidth(const std::string& s) const {
  return text_width ? text_width(s) : 8 * static_cast<int>(s.size());
}

// ---- counts, fixed and frozen cells, options ----

void GridModel::ResizeGrid(int cols, int rows) {
  const int old_cols = col_count_, old_rows = row_count_;
  // Except while the form is read, at least one cell must remain past the fixed and frozen ones:
  // with 1 fixed and 1 frozen column, asking for 2 columns gives 3.
  if (streaming != GridStreaming::kReading) {
    int fc = own_fixed_cols_ + nscrl_cols_, fr = own_fixed_rows_ + nscrl_rows_;
    if (cols <= fc) cols = fc + 1;
    if (rows <= fr) rows = fr + 1;
  }
  // Even a form read as it stands keeps one cell: every position is clamped into the counts.
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // Brings records, current cell, anchor and top-left into the present counts. It runs a second
  // time after a failure, with the old counts back in place, so it must depend on nothing but the
  // members.
  auto update = [&] {
    cols_.resize(static_cast<size_t>(col_count_));
    rows_.resize(static_cast<size_t>(row_count_));
    GridCoord c{std::clamp(current_.x, 0, col_count_ - 1), std::clamp(current_.y, 0, row_count_ - 1)};
    if (!(c == current_)) SetCurrentCell(c.x, c.y, true, true);
    // Under row select the anchor stands in the last column and often differs from c;
    // ExtendSelectionTo then returns at once if the row is the same.
    if (!(anchor_ == c)) ExtendSelectionTo(c);
    ClampTopLeft();
  };
  // The counts must change before update() runs, since the record sizes, the clamping and the
  // range check in SetCurrentCell all read them.
  col_count_ = cols;
  row_count_ = rows;
  try {
    update();
  } catch (...) {
    col_count_ = old_cols;
    row_count_ = old_rows;
    update();
    throw;
  }
  // The anchor of a row selection marks the last column, so it has to follow a change in the
  // number of columns.
  if ((options_ & goRowSelect) && col_count_ != old_cols) anchor_.x = col_count_ - 1;
  if (events.counts_changed) events.counts_changed(old_cols, old_rows);
}

// While a form is written this gives the own count alone; otherwise frozen columns are included.
// With 1 own and 2 frozen the property reads 3 but is stored as 1, which SetFixed takes as it
// stands when the form is read back.
int GridModel::fixed_cols() const {
  return streaming == GridStreaming::kWriting ? own_fixed_cols_ : own_fixed_cols_ + nscrl_cols_;
}
int GridModel::fixed_rows() const {
  return streaming == GridStreaming::kWriting ? own_fixed_rows_ : own_fixed_rows_ + nscrl_rows_;
}

// One setter for the four counts: `frozen` picks NScrlCols/NScrlRows, else the own fixed count
// (the value given is the property's: own plus frozen, except while reading the form).
void GridModel::SetFixed(bool horz, bool frozen, int n) {
  int& own = horz ? own_fixed_cols_ : own_fixed_rows_;
  int& scrl = horz ? nscrl_cols_ : nscrl_rows_;
  int& target = frozen ? scrl : own;
  int v = n;
  // With 2 frozen columns a property value of 3 means 1 own column. A value below the frozen count
  // turns negative here and is refused below.
  if (!frozen && streaming != GridStreaming::kReading) v = n - scrl;
  if (v == target) return;
  if (v < 0) throw InvalidGridOperation();
  int other = frozen ? own : scrl;
  int count = horz ? col_count_ : row_count_;
  // Grows the grid so that one scrollable cell is left: 3 own and 2 frozen in a grid of 5 make it
  // 6. The new count is stored only afterwards, so an exception from ResizeGrid leaves the fixed
  // count as it was.
  if (v + other >= count) horz ? ResizeGrid(v + other + 1, row_count_) : ResizeGrid(col_count_, v + other + 1);
  target = v;
  ResetPositions();
}
void GridModel::SetFixedCols(int n) { SetFixed(true, false, n); }
void GridModel::SetFixedRows(int n) { SetFixed(false, false, n); }
void GridModel::SetNScrlCols(int n) { SetFixed(true, true, n); }
void GridModel::SetNScrlRows(int n) { SetFixed(false, true, n); }

// Puts the top-left, the current cell and the anchor on the first scrollable cell. The members are
// written directly, so neither the select_cell question nor the current_changed event is raised.
void GridModel::ResetPositions() {
  top_left_ = {own_fixed_cols_ + nscrl_cols_, own_fixed_rows_ + nscrl_rows_};
  current_ = anchor_ = top_left_;
  if (options_ & goRowSelect) anchor_.x = col_count_ - 1;
}

void GridModel::SetOptions(uint32_t v) {
  if (v == options_) return;
  // Row select and a permanently shown editor exclude each other; row select wins.
  if (v & goRowSelect) v &= ~static_cast<uint32_t>(goAlwaysShowEditor);
  uint32_t old = options_;
  // Must be stored before the column is sized, because SizeLineNumberColumn returns at once unless
  // options_ has goLineNumber. Switching line numbers off gives column 0 the default width, not
  // the one it had before they were switched on.
  options_ = v;
  if ((old ^ v) & goLineNumber) {
    if (v & goLineNumber) SizeLineNumberColumn();
    else SetColWidth(0, default_col_.size);
  }
  if (!editor_shown_) (v & goAlwaysShowEditor) ? OpenEditor() : CloseEditor();
  // Selecting the same cell again makes the anchor and the current column follow the new options.
  // Nothing is scrolled into view under row select.
  SetCurrentCell(current_.x, current_.y, true, !(v & goRowSelect));
}

void GridModel::SetOffScreenDrawing(bool on) { off_screen_ = on; }

// ---- records ----

const GridModel::Info& GridModel::InfoOf(bool horz, int i) const {
  // An empty slot or an index outside the records yields the default record rather than an
  // exception. The reference may point into a slot, so it must not be kept across a change of the
  // records.
  const Infos& v = horz ? cols_ : rows_;
  if (i >= 0 && static_cast<size_t>(i) < v.size() && v[static_cast<size_t>(i)]) return *v[static_cast<size_t>(i)];
  return horz ? default_col_ : default_row_;
}
int GridModel::SizeOf(bool horz, int i) const { return InfoOf(horz, i).size; }
int GridModel::ColWidth(int i) const { return SizeOf(true, i); }
int GridModel::RowHeight(int i) const { return SizeOf(false, i); }
bool GridModel::ColTabStop(int i) const { return InfoOf(true, i).tab_stop; }
bool GridModel::ColMarked(int i) const { return InfoOf(true, i).marked; }
bool GridModel::RowMarked(int i) const { return InfoOf(false, i).marked; }

// A change of one field: a column on the default record gets its own copy first, and a record
// that ends equal to the default is dropped, so uniform columns hold none.
void GridModel::Change(bool horz, int i, const std::function<void(Info&)>& f) {
  Infos& v = horz ? cols_ : rows_;
  const Info& d = horz ? default_col_ : default_row_;
  if (i < 0 || static_cast<size_t>(i) >= v.size()) throw InvalidGridOperation();
  auto& slot = v[static_cast<size_t>(i)];
  // The copy carries over the default's other fields, so changing a mark, say, leaves the size as
  // it was.
  if (!slot) slot = std::make_unique<Info>(d);
  f(*slot);
  if (*slot == d) slot.reset();
}

void GridModel::SetSize(bool horz, int i, int size) {
  if (i < 0 || i >= (horz ? col_count_ : row_count_)) throw InvalidGridOperation();
  // An unchanged size stops here, which also ends the chain from SizeLineNumberColumn through
  // ClampTopLeft and back.
  if (SizeOf(horz, i) == size) return;
  Change(horz, i, [size](Info& r) { r.size = size; });
  // A new size can alter the furthest useful top-left, so that is settled before the editor is
  // synchronised.
  ClampTopLeft();
  SyncEditor();
}
void GridModel::SetColWidth(int i, int size) { SetSize(true, i, size); }
void GridModel::SetRowHeight(int i, int size) { SetSize(false, i, size); }
void GridModel::SetColTabStop(int i, bool on) {
  if (i < 0 || i >= col_count_) throw InvalidGridOperation();
  Change(true, i, [on](Info& r) { r.tab_stop = on; });
}

// Drops the columns' own records altogether, so tab stops and marks fall back to the default along
// with the widths. The slots are created again at once, since Change checks its index against
// their number.
void GridModel::SetDefaultColWidth(int size) {
  cols_.clear();
  cols_.resize(static_cast<size_t>(col_count_));
  default_col_.size = size;
  ClampTopLeft();
  SyncEditor();
}
void GridModel::SetDefaultRowHeight(int size) {
  rows_.clear();
  rows_.resize(static_cast<size_t>(row_count_));
  default_row_.size = size;
  ClampTopLeft();
  SyncEditor();
}
size_t GridModel::OwnColRecords() const {
  return static_cast<size_t>(std::count_if(cols_.begin(), cols_.end(), [](auto& c) { return c != nullptr; }));
}
size_t GridModel::OwnRowRecords() const {
  return static_cast<size_t>(std::count_if(rows_.begin(), rows_.end(), [](auto& r) { return r != nullptr; }));
}

// ---- marks ----

void GridModel::SetMarked(bool horz, int i, bool on, bool clear_others) {
  if (i < 0 || i >= (horz ? col_count_ : row_count_)) throw InvalidGridOperation();
  // Columns and rows are not marked together: touching one kind clears the other, and without
  // goMultiSelect its own kind too. This holds for unmarking as well. The Clear methods pass false
  // here, otherwise they and SetMarked would call each other without end.
  if (clear_others) {
    horz ? ClearRowMarks() : ClearColMarks();
    if (!(options_ & goMultiSelect)) horz ? ClearColMarks() : ClearRowMarks();
  }
  Change(horz, i, [on](Info& r) { r.marked = on; });
}
void GridModel::SetColMarked(int i, bool on) { SetMarked(true, i, on, true); }
void GridModel::SetRowMarked(int i, bool on) { SetMarked(false, i, on, true); }
void GridModel::ClearColMarks() {
  for (int i = 0; i < col_count_; ++i)
    if (ColMarked(i)) SetMarked(true, i, false, false);
}
void GridModel::ClearRowMarks() {
  for (int i = 0; i < row_count_; ++i)
    if (RowMarked(i)) SetMarked(false, i, false, false);
}

// ---- relocation ----

void GridModel::Relocate(bool horz, int from, int to) {
  if (from == to) return;
  int count = horz ? col_count_ : row_count_;
  if (from < 0 || from >= count || to < 0 || to >= count) throw InvalidGridOperation();
  Infos& v = horz ? cols_ : rows_;
  auto f = v.begin() + from, t = v.begin() + to;
  // Moving 1 to 3 turns A B C D into A C D B; moving 3 to 1 turns it into A D B C. Sizes, tab
  // stops and marks travel with their records.
  from < to ? std::rotate(f, f + 1, t + 1) : std::rotate(t, f, f + 1);
  if (horz) {
    // Under row select the current cell and the anchor hold the first scrollable and the last
    // column, which stay put whatever column moves.
    if (!(options_ & goRowSelect)) {
      current_.x = Relocated(current_.x, from, to);
      anchor_.x = Relocated(anchor_.x, from, to);
    }
    // A negative value means the editor has no cell, and stays as it is.
    editor_col_ = editor_col_ < 0 ? editor_col_ : Relocated(editor_col_, from, to);
    // The handler runs when records and positions have moved but before the top-left is clamped.
    if (events.column_moved) events.column_moved(from, to);
  } else {
    current_.y = Relocated(current_.y, from, to);
    anchor_.y = Relocated(anchor_.y, from, to);
    editor_row_ = editor_row_ < 0 ? editor_row_ : Relocated(editor_row_, from, to);
    if (events.row_moved) events.row_moved(from, to);
  }
  ClampTopLeft();
  SyncEditor();
}
void GridModel::RelocateColumn(int from, int to) { Relocate(true, from, to); }
void GridModel::RelocateRow(int from, int to) { Relocate(false, from, to); }

// ---- row height from the font, line numbers ----

void GridModel::SetAutoSize(bool on) {
  // Switching this off leaves the heights as they are; switching it on applies the known font
  // height at once.
  auto_size_ = on;
  if (on) MatchRowHeightToFont();
}
void GridModel::SetFontHeight(int char_height) {
  font_height_ = char_height;
  MatchRowHeightToFont();
}
// Until the window gives the font (font_height_ 0) the rows keep their height.
void GridModel::MatchRowHeightToFont() {
  // A font height of 12 gives rows of 16. This goes through the default height, so individual row
  // heights and row marks are lost whenever it runs.
  if (auto_size_ && font_height_ > 0) SetDefaultRowHeight(font_height_ + 4);
}

void GridModel::SetDefaultLineNumberWidth(int w) {
  line_number_width_ = w;
  SizeLineNumberColumn();
}
// Makes column 0 wide enough for the largest number in view. With 1 fixed row, top row 11 and 10
// full rows, the number is 10 + 11 - 1 + 1 = 21, one past the last full row, which covers a row
// cut off at the bottom edge. The set line-number width is the minimum.
void GridModel::SizeLineNumberColumn() {
  if (!(options_ & goLineNumber)) return;
  std::string largest = std::to_string(VisibleRowCount() + top_left_.y - (own_fixed_rows_ + nscrl_rows_) + 1);
  SetColWidth(0, std::max(TextWidth(largest) + 4, line_number_width_));
}
// Numbering starts at 1 on the first row after the fixed and frozen ones, which have no number
// themselves.
std::string GridModel::LineNumberText(int row) const {
  int fr = own_fixed_rows_ + nscrl_rows_;
  return row >= fr ? std::to_string(row - fr + 1) : std::string();
}

// ---- streaming ----

namespace {
template <class Infos>
bool SameInfos(const Infos& a, const Infos& b) {
  // Two empty slots match, while an empty and a filled one do not; filled ones are compared by
  // content.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (bool(a[i]) != bool(b[i]) || (a[i] && !(*a[i] == *b[i]))) return false;
  return true;
}
}  // namespace

// No value means the records match the ancestor's, so there is nothing to store. Otherwise the
// list holds a width for each column, default ones included, because LoadColWidths demands exactly
// as many as there are columns.
std::optional<std::vector<int>> GridModel::StoredColWidths(const GridModel* ancestor) const {
  if (ancestor && SameInfos(cols_, ancestor->cols_)) return std::nullopt;
  std::vector<int> out;
  for (int i = 0; i < col_count_; ++i) out.push_back(ColWidth(i));
  return out;
}
std::optional<std::vector<int>> GridModel::StoredRowHeights(const GridModel* ancestor) const {
  if (ancestor && SameInfos(rows_, ancestor->rows_)) return std::nullopt;
  std::vector<int> out;
  for (int i = 0; i < row_count_; ++i) out.push_back(RowHeight(i));
  return out;
}
// The column count has to be in place before the widths are loaded. The length is checked before
// anything changes, so a list of the wrong length leaves the grid untouched.
void GridModel::LoadColWidths(const std::vector<int>& sizes) {
  if (sizes.size() != static_cast<size_t>(col_count_)) throw InvalidGridOperation();
  for (int i = 0; i < col_count_; ++i) SetColWidth(i, sizes[static_cast<size_t>(i)]);
}
void GridModel::LoadRowHeights(const std::vector<int>& sizes) {
  if (sizes.size() != static_cast<size_t>(row_count_)) throw InvalidGridOperation();
  for (int i = 0; i < row_count_; ++i) SetRowHeight(i, sizes[static_cast<size_t>(i)]);
}

// ---- geometry ----

void GridModel::SetClientSize(int width, int height) {
  if (width == client_w_ && height == client_h_) return;
  client_w_ = width;
  client_h_ = height;
  // The line-number column comes first, as its width decides how much room the clamping finds for
  // the other columns.
  SizeLineNumberColumn();
  ClampTopLeft();
}

// The scroll range's rule: a top-left past the largest useful one comes back to it.
void GridModel::ClampTopLeft() {
  int fc = own_fixed_cols_ + nscrl_cols_, fr = own_fixed_rows_ + nscrl_rows_;
  GridCoord max = MaxTopLeftFor({col_count_ - 1, row_count_ - 1});
  // The inner std::max keeps the bounds in order, as std::clamp requires: a grid being read may
  // have 2 columns and 3 fixed ones, and then the computed maximum is 1, below fc.
  GridCoord t{std::clamp(top_left_.x, fc, std::max(fc, max.x)), std::clamp(top_left_.y, fr, std::max(fr, max.y))};
  if (t == top_left_) return;
  GridCoord old = top_left_;
  top_left_ = t;
  TopLeftWasMoved(old);
}

AxisLayout GridModel::Axis(bool horz) const {
  AxisLayout a;
  uint32_t lines = horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
  // Either the fixed or the normal line option gives all cells on the axis a line's width.
  a.line_width = (options_ & lines) ? grid_line_width : 0;
  a.fixed_count = horz ? own_fixed_cols_ + nscrl_cols_ : own_fixed_rows_ + nscrl_rows_;
  a.cell_count = horz ? col_count_ : row_count_;
  a.first_scroll_cell = horz ? top_left_.x : top_left_.y;
  a.client_extent = horz ? client_w_ : client_h_;
  for (int i = 0; i < a.fixed_count; ++i) a.fixed_end += SizeOf(horz, i) + a.line_width;
  a.grid_end = a.full_cells_end = a.fixed_end;
  // Starting from the first scrollable cell means that one counts as the last full cell even when
  // it does not fit.
  a.last_full_cell = a.first_scroll_cell;
  for (int i = a.first_scroll_cell; i < a.cell_count; ++i) {
    a.grid_end += SizeOf(horz, i) + a.line_width;
    // A cell still counts as full if just its closing line falls outside. With a client of 100,
    // lines of 1, a fixed part of 21 and cells of 39, the ends are 61, 101 and 141: the second
    // cell fits, the third does not, and grid_end becomes 100.
    if (a.grid_end > a.client_extent + a.line_width) {
      a.grid_end = a.client_extent;
      break;
    }
    a.last_full_cell = i;
    a.full_cells_end = a.grid_end;
  }
  return a;
}

GridLayout GridModel::CalcLayout() const { return {Axis(true), Axis(false)}; }

// Adds up sizes to find where a cell starts. The result 0 means either the very first position or
// a cell that is not in view, scrolled behind the fixed part or starting past the client's edge;
// callers must tell these apart.
int GridModel::LinePos(const AxisLayout& a, bool horz, int index) const {
  int pos = 0;
  if (index < a.fixed_count) {
    for (int i = 0; i < index; ++i) {
      pos += SizeOf(horz, i) + a.line_width;
      if (pos > a.client_extent) return 0;
    }
    return pos;
  }
  if (index < a.first_scroll_cell) return 0;
  pos = a.fixed_end;
  for (int i = a.first_scroll_cell; i < index; ++i) {
    pos += SizeOf(horz, i) + a.line_width;
    if (pos > a.client_extent) return 0;
  }
  return pos;
}

bool GridModel::RangeAxis(const AxisLayout& a, bool horz, int min, int max, int& start, int& end) const {
  // The cell after the last full one is still accepted, since part of it may show.
  if (max < min || min > a.last_full_cell + 1) return false;
  // Cells hidden behind the fixed part are cut from the start of the range; a range that lies
  // wholly among them has no rectangle.
  if (min >= a.fixed_count && min < a.first_scroll_cell) {
    if (max < a.first_scroll_cell) return false;
    min = a.first_scroll_cell;
  }
  // Trims the range to what shows. In the layout with ends 21, 61 and 101 and a client of 100,
  // asking for 1 to 5 first gives 3, but cell 3 would start at 101, so max falls back to 2 and the
  // range spans 21 to 100.
  if (max > a.last_full_cell) {
    max = a.last_full_cell < a.cell_count - 1 ? a.last_full_cell + 1 : a.last_full_cell;
    if (LinePos(a, horz, max) == 0 && max > 0) --max;
  }
  start = LinePos(a, horz, min);
  int at = LinePos(a, horz, max);
  // A zero here means max is cell 0 or out of view, and the range then ends with its first cell.
  end = at == 0 ? start + SizeOf(horz, min) : at + SizeOf(horz, max);
  end = std::min(end, a.client_extent);
  return true;
}

GridRect GridModel::CellRangeRect(GridRange range, bool include_line) const {
  GridLayout l = CalcLayout();
  GridRect r;
  // If either axis has nothing in view the whole rectangle is empty.
  if (!RangeAxis(l.horz, true, range.left, range.right, r.left, r.right) ||
      !RangeAxis(l.vert, false, range.top, range.bottom, r.top, r.bottom))
    return {};
  // The line is added after clipping, so the rectangle can reach one line width past the client.
  if (include_line) {
    r.right += l.horz.line_width;
    r.bottom += l.vert.line_width;
  }
  return r;
}

GridRect GridModel::GetCellRect(int col, int row) const { return CellRangeRect({col, row, col, row}, false); }

GridCoord GridModel::CellAtPoint(int x, int y) const {
  GridLayout l = CalcLayout();
  auto axis = [&](const AxisLayout& a, bool horz, int pos) {
    // A point in the fixed part is searched from cell 0, any other from the first scrollable cell,
    // skipping those scrolled away.
    int i = pos < a.fixed_end ? 0 : a.first_scroll_cell;
    int end = pos < a.fixed_end ? 0 : a.fixed_end;
    for (; i < a.cell_count; ++i) {
      end += SizeOf(horz, i) + a.line_width;
      // A line belongs to the cell before it: with ends at 61 and 101, position 60 is in the first
      // cell and 61 in the second. Testing this before the client's edge lets a partly visible
      // cell be hit; past the last cell the answer is -1.
      if (end > pos) return i;
      if (end > a.client_extent) break;
    }
    return -1;
  };
  return {axis(l.horz, true, x), axis(l.vert, false, y)};
}

// Walks back from coord to find the smallest top-left that still shows it in full. With a client
// of 100, lines of 1, a fixed part of 21 and cells taking 40 each, cell 5 leaves 61, cell 4 leaves
// 21 and cell 3 would leave -19, so the answer is 4. A cell too large for the room gives itself.
int GridModel::MaxTopLeftAxis(const AxisLayout& a, bool horz, int coord) const {
  if (coord < a.fixed_count) return coord;
  int line = a.client_extent + a.line_width;
  int result = coord;
  for (int i = coord; i >= a.fixed_count; --i) {
    line -= SizeOf(horz, i) + a.line_width;
    if (line < a.fixed_end) break;
    result = i;
  }
  return result;
}

GridCoord GridModel::MaxTopLeftFor(GridCoord c) const {
  GridLayout l = CalcLayout();
  return {MaxTopLeftAxis(l.horz, true, c.x), MaxTopLeftAxis(l.vert, false, c.y)};
}

// Counts full cells, but at least 1, because Axis takes the top-left cell as full in any case.
int GridModel::VisibleColCount() const { return CalcLayout().horz.last_full_cell - top_left_.x + 1; }
int GridModel::VisibleRowCount() const { return CalcLayout().vert.last_full_cell - top_left_.y + 1; }

GridRange GridModel::SelectedRange() const {
  return {std::min(current_.x, anchor_.x), std::min(current_.y, anchor_.y), std::max(current_.x, anchor_.x),
          std::max(current_.y, anchor_.y)};
}

// ---- current cell, selection, scrolling ----

void GridModel::SetCurrentCell(int col, int row, bool move_anchor, bool show) {
  if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_) throw InvalidGridOperation();
  // A refusal by the handler leaves the current cell, the anchor, the editor and the scroll
  // position unchanged.
  if (events.select_cell && !events.select_cell(col, row)) return;
  current_ = {col, row};
  if (!(options_ & goAlwaysShowEditor)) CloseEditor();
  // Without range select the anchor follows the current cell even if the caller asked to keep it.
  if (move_anchor || !(options_ & goRangeSelect)) {
    anchor_ = current_;
    if (options_ & goRowSelect) anchor_.x = col_count_ - 1;
  }
  // A row selection runs from the first scrollable column to the anchor in the last one, whichever
  // column was asked for.
  if (options_ & goRowSelect) current_.x = own_fixed_cols_ + nscrl_cols_;
  if (show) ScrollIntoView(current_);
  if (streaming != GridStreaming::kReading && events.current_changed) events.current_changed();
}

void GridModel::ExtendSelectionTo(GridCoord c) {
  if ((options_ & goRowSelect) && c.y == anchor_.y) return;
  // Here the anchor is the end that moves while the current cell stays, so the view follows c.
  // Without range select, or with editing on, a selection is a single cell and the current cell
  // moves instead.
  if ((options_ & goRangeSelect) && !(options_ & goEditing)) {
    anchor_ = c;
    if (options_ & goRowSelect) anchor_.x = col_count_ - 1;
    ScrollIntoView(c);
  } else {
    SetCurrentCell(c.x, c.y, true, true);
  }
}

// A position outside the scrollable cells is ignored rather than refused with an exception. The
// largest useful top-left is not enforced here; HandleScrollCommand clamps to it beforehand.
void GridModel::SetTopLeft(int left, int top) {
  int fc = own_fixed_cols_ + nscrl_cols_, fr = own_fixed_rows_ + nscrl_rows_;
  if (left < fc || left >= col_count_ || top < fr || top >= row_count_) return;
  if (GridCoord{left, top} == top_left_) return;
  GridCoord old = top_left_;
  top_left_ = {left, top};
  TopLeftWasMoved(old);
}

void GridModel::TopLeftWasMoved(GridCoord old) {
  // Other rows may need numbers with more digits. This precedes the editor's rectangle because a
  // new width of column 0 shifts the cells after it.
  if (old.y != top_left_.y) SizeLineNumberColumn();
  // A shown editor follows its cell.
  if (editor_.visible) editor_.rect = GetCellRect(current_.x, current_.y);
  if (events.top_left_changed) events.top_left_changed();
}

void GridModel::ScrollIntoView(GridCoord c) {
  // Moves as little as possible: a cell before the view becomes the top-left, one after it becomes
  // the last full cell. Fixed and frozen cells are in place already and cause no scrolling on
  // their axis.
  GridLayout l = CalcLayout();
  GridCoord t = top_left_;
  if (c.x < t.x && c.x >= l.horz.fixed_count) t.x = c.x;
  else if (c.x > l.horz.last_full_cell) t.x = MaxTopLeftFor(c).x;
  if (c.y < t.y && c.y >= l.vert.fixed_count) t.y = c.y;
  else if (c.y > l.vert.last_full_cell) t.y = MaxTopLeftFor(c).y;
  if (t == top_left_) return;
  GridCoord old = top_left_;
  top_left_ = t;
  TopLeftWasMoved(old);
}

void GridModel::HandleScrollCommand(int bar, ScrollCode code, int pos) {
  // A single column cannot be scrolled by cells, so it moves by pixels through col_offset_, and
  // the top-left stays as it is.
  if (bar == 0 && col_count_ == 1) {
    int max = std::max(0, ColWidth(0) - client_w_);
    int v = col_offset_;
    const int step = TextWidth("0");
    switch (code) {
      case ScrollCode::kLineUp: v -= step; break;
      case ScrollCode::kLineDown: v += step; break;
      case ScrollCode::kPageUp: v -= client_w_; break;
      case ScrollCode::kPageDown: v += client_w_; break;
      case ScrollCode::kThumbPosition: v = pos; break;
      case ScrollCode::kThumbTrack: if (options_ & goThumbTracking) v = pos; break;
      case ScrollCode::kTop: v = 0; break;
      case ScrollCode::kBottom: v = max; break;
    }
    col_offset_ = std::clamp(v, 0, max);
    return;
  }
  bool horz = bar == 0;
  GridLayout l = CalcLayout();
  const AxisLayout& a = horz ? l.horz : l.vert;
  int min = a.fixed_count;
  GridCoord maxc = MaxTopLeftFor({col_count_ - 1, row_count_ - 1});
  int max = std::max(min, horz ? maxc.x : maxc.y);
  int top = horz ? top_left_.x : top_left_.y;
  int v = top;
  switch (code) {
    case ScrollCode::kLineUp: v -= 1; break;
    case ScrollCode::kLineDown: v += 1; break;
    case ScrollCode::kPageUp: {
      // The largest step back that keeps the present first cell in full view, and at least one
      // cell. With five equal cells showing, a top of 9 goes to 5.
      GridCoord m = MaxTopLeftFor(top_left_);
      v -= std::max(1, top - (horz ? m.x : m.y));
      break;
    }
    // The last full cell becomes the first: a top of 5 with 9 the last full cell goes to 9.
    case ScrollCode::kPageDown: v += std::max(1, a.last_full_cell - top); break;
    // Maps the bar's 0 to kScrollMax onto the cells min to max, the reverse of HorzPosition and
    // VertPosition.
    case ScrollCode::kThumbPosition: v = min + MulDiv(pos, max - min, kScrollMax); break;
    case ScrollCode::kThumbTrack:
      if (options_ & goThumbTracking) v = min + MulDiv(pos, max - min, kScrollMax);
      break;
    case ScrollCode::kTop: v = min; break;
    case ScrollCode::kBottom: v = max; break;
  }
  v = std::clamp(v, min, max);
  if (v != top) horz ? SetTopLeft(v, top_left_.y) : SetTopLeft(top_left_.x, v);
}

// A single column has a range in pixels, matching col_offset_. Otherwise the range is kScrollMax
// if the grid can scroll at all, whatever the number of columns, and 0 if it cannot.
int GridModel::HorzRangeMax() const {
  if (!(scroll_bars & kHorizontal)) return 0;
  if (col_count_ == 1) return std::max(0, ColWidth(0) - client_w_);
  return MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).x > own_fixed_cols_ + nscrl_cols_ ? kScrollMax : 0;
}
int GridModel::VertRangeMax() const {
  if (!(scroll_bars & kVertical)) return 0;
  return MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).y > own_fixed_rows_ + nscrl_rows_ ? kScrollMax : 0;
}
// A grid that cannot scroll on an axis has a maximum top-left equal to the fixed count: the
// position's divisor is 0 and MulDiv answers -1, which the bar (range 0..0) shows as 0.
int GridModel::HorzPosition() const {
  if (col_count_ == 1) return col_offset_;
  int fc = own_fixed_cols_ + nscrl_cols_;
  return MulDiv(top_left_.x - fc, kScrollMax, MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).x - fc);
}
int GridModel::VertPosition() const {
  int fr = own_fixed_rows_ + nscrl_rows_;
  return MulDiv(top_left_.y - fr, kScrollMax, MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).y - fr);
}

// ---- what painting asks ----

unsigned GridModel::CellDrawState(int col, int row) const {
  unsigned s = 0;
  // Frozen cells do not get dsFixed, although the layout counts them in the fixed part.
  if (col < own_fixed_cols_ || row < own_fixed_rows_) s |= dsFixed;
  if (focused_ && current_ == GridCoord{col, row}) s |= dsFocused;
  GridRange r = SelectedRange();
  if (col >= r.left && col <= r.right && row >= r.top && row <= r.bottom) s |= dsSelected;
  return s;
}

bool GridModel::CellShowsMarked(int col, int row) const {
  // While marks are being dragged, the cells between start and end show the opposite of their
  // stored mark: with column 3 marked and a drag over 2 to 4, columns 2 and 4 show marked and 3
  // does not. The records themselves are not changed here.
  auto dragged = [&](GridMouseState st, int i) {
    return mouse_state_ == st && i >= std::min(move_from_, move_to_) && i <= std::max(move_from_, move_to_);
  };
  return (ColMarked(col) != dragged(GridMouseState::kColMarking, col)) ||
         (RowMarked(row) != dragged(GridMouseState::kRowMarking, row));
}

bool GridModel::CellUnderEditor(int col, int row) const {
  return (CellDrawState(col, row) & dsFocused) && (options_ & goEditing) && editor_shown_;
}

// The rectangle is left out when editing and the permanently shown editor are both on, and under
// row select; one of those two editor options alone does not suppress it.
bool GridModel::ShowsFocusRect(int col, int row) const {
  return default_drawing && (CellDrawState(col, row) & dsFocused) &&
         (options_ & (goEditing | goAlwaysShowEditor)) != (goEditing | goAlwaysShowEditor) &&
         !(options_ & goRowSelect);
}

// With frozen cells and own fixed ones the raised look covers column (row) 0 only.
int GridModel::FixedLookEndX(const GridLayout& l) const {
  if (nscrl_cols_ == 0) return l.horz.fixed_end;
  return own_fixed_cols_ > 0 ? ColWidth(0) + l.horz.line_width : 0;
}
int GridModel::FixedLookEndY(const GridLayout& l) const {
  if (nscrl_rows_ == 0) return l.vert.fixed_end;
  return own_fixed_rows_ > 0 ? RowHeight(0) + l.vert.line_width : 0;
}

// Silver lines would vanish on a background of the same silver, so gray is used there.
int32_t GridModel::ScrollLineColor() const {
  return GridColorRgb(color) == 0xC0C0C0 ? kClGray : kClSilver;
}

}  // namespace setuptool
