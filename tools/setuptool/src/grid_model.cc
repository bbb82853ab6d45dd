// The grid's model and geometry (grid_model.h). Nothing is cached: every query recomputes
// the layout from the records, walking only up to the client's edge.
#include "setuptool/grid_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/window.h"

namespace setuptool {
namespace {
// "ｸﾞﾘｯﾄﾞｲﾝﾃﾞｯｸｽ が範囲を超えています" in Shift-JIS.
const char kIndexError[] =
    "\xB8\xDE\xD8\xAF\xC4\xDE\xB2\xDD\xC3\xDE\xAF\xB8\xBD \x82\xAA\x94\xCD\x88\xCD\x82\xF0\x92"
    "\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = p / c, r = p % c;
  // Round half away from zero, as the system call does.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<int64_t>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

GridModel::GridModel() { ResizeGrid(col_count_, row_count_); }

void GridModel::ResizeGrid(int cols, int rows) {
  cols = std::max(cols, fixed_cols_ + 1);
  rows = std::max(rows, fixed_rows_ + 1);
  col_count_ = cols;
  row_count_ = rows;
  cols_.resize(static_cast<size_t>(cols));
  rows_.resize(static_cast<size_t>(rows));
  Clamp();
}

void GridModel::SetFixedCols(int n) {
  if (n < 0) throw std::out_of_range(kIndexError);
  fixed_cols_ = n;
  if (n >= col_count_) ResizeGrid(n + 1, row_count_);
  ResetPositions();
}
void GridModel::SetFixedRows(int n) {
  if (n < 0) throw std::out_of_range(kIndexError);
  fixed_rows_ = n;
  if (n >= row_count_) ResizeGrid(col_count_, n + 1);
  ResetPositions();
}

void GridModel::ResetPositions() {
  top_left_ = {fixed_cols_, fixed_rows_};
  current_ = anchor_ = top_left_;
}

void GridModel::Clamp() {
  current_.x = std::clamp(current_.x, 0, col_count_ - 1);
  current_.y = std::clamp(current_.y, 0, row_count_ - 1);
  anchor_ = current_;
  GridCoord max = MaxTopLeftFor({col_count_ - 1, row_count_ - 1});
  top_left_.x = std::clamp(top_left_.x, fixed_cols_, std::max(fixed_cols_, max.x));
  top_left_.y = std::clamp(top_left_.y, fixed_rows_, std::max(fixed_rows_, max.y));
}

int GridModel::SizeOf(bool horz, int i) const {
  const auto& v = horz ? cols_ : rows_;
  const Info& d = horz ? default_col_ : default_row_;
  if (i >= 0 && static_cast<size_t>(i) < v.size() && v[static_cast<size_t>(i)])
    return v[static_cast<size_t>(i)]->size;
  return d.size;
}
int GridModel::ColWidth(int i) const { return SizeOf(true, i); }
int GridModel::RowHeight(int i) const { return SizeOf(false, i); }

void GridModel::SetSize(bool horz, int i, int size) {
  auto& v = horz ? cols_ : rows_;
  const Info& d = horz ? default_col_ : default_row_;
  if (i < 0 || static_cast<size_t>(i) >= v.size()) throw std::out_of_range(kIndexError);
  auto& slot = v[static_cast<size_t>(i)];
  if (!slot) slot = std::make_unique<Info>(d);
  slot->size = size;
  if (*slot == d) slot.reset();  // back to the default: no record
}
void GridModel::SetColWidth(int i, int size) { SetSize(true, i, size); }
void GridModel::SetRowHeight(int i, int size) { SetSize(false, i, size); }
void GridModel::SetDefaultColWidth(int size) {
  for (auto& c : cols_) c.reset();
  default_col_.size = size;
}
void GridModel::SetDefaultRowHeight(int size) {
  for (auto& r : rows_) r.reset();
  default_row_.size = size;
}
size_t GridModel::OwnColRecords() const {
  return static_cast<size_t>(std::count_if(cols_.begin(), cols_.end(), [](auto& c) { return c != nullptr; }));
}

void GridModel::SetClientSize(int width, int height) {
  client_w_ = width;
  client_h_ = height;
  Clamp();
}

AxisLayout GridModel::Axis(bool horz) const {
  AxisLayout a;
  uint32_t lines = horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
  a.line_width = (options & lines) ? grid_line_width : 0;
  a.fixed_count = horz ? fixed_cols_ : fixed_rows_;
  a.cell_count = horz ? col_count_ : row_count_;
  a.first_scroll_cell = horz ? top_left_.x : top_left_.y;
  a.client_extent = horz ? client_w_ : client_h_;
  for (int i = 0; i < a.fixed_count; ++i) a.fixed_end += SizeOf(horz, i) + a.line_width;
  a.grid_end = a.full_cells_end = a.fixed_end;
  a.last_full_cell = a.first_scroll_cell;
  for (int i = a.first_scroll_cell; i < a.cell_count; ++i) {
    a.grid_end += SizeOf(horz, i) + a.line_width;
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

GridRect GridModel::GetCellRect(int col, int row) const {
  GridLayout l = CalcLayout();
  auto axis = [&](const AxisLayout& a, bool horz, int min, int max, int& start, int& end) {
    if (max < min || min > a.last_full_cell + 1) return false;
    if (min >= a.fixed_count && min < a.first_scroll_cell) {
      if (max < a.first_scroll_cell) return false;
      min = a.first_scroll_cell;
    }
    if (max > a.last_full_cell) {
      max = a.last_full_cell < a.cell_count - 1 ? a.last_full_cell + 1 : a.last_full_cell;
      if (LinePos(a, horz, max) == 0 && max > 0) --max;
    }
    start = LinePos(a, horz, min);
    int at = LinePos(a, horz, max);
    end = at == 0 ? start + SizeOf(horz, min) : at + SizeOf(horz, max);
    end = std::min(end, a.client_extent);
    return true;
  };
  GridRect r;
  if (!axis(l.horz, true, col, col, r.left, r.right) || !axis(l.vert, false, row, row, r.top, r.bottom))
    return {};
  return r;
}

GridCoord GridModel::CellAtPoint(int x, int y) const {
  GridLayout l = CalcLayout();
  auto axis = [&](const AxisLayout& a, bool horz, int pos) {
    int i = pos < a.fixed_end ? 0 : a.first_scroll_cell;
    int end = pos < a.fixed_end ? 0 : a.fixed_end;
    for (; i < a.cell_count; ++i) {
      end += SizeOf(horz, i) + a.line_width;
      if (end > pos) return i;
      if (end > a.client_extent) break;
    }
    return -1;
  };
  return {axis(l.horz, true, x), axis(l.vert, false, y)};
}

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

void GridModel::SetCurrentCell(int col, int row, bool move_anchor, bool show) {
  if (col < 0 || col >= col_count_ || row < 0 || row >= row_count_)
    throw std::out_of_range(kIndexError);
  current_ = {col, row};
  if (move_anchor || !(options & goRangeSelect)) anchor_ = current_;
  if (options & goRowSelect) {
    anchor_.x = col_count_ - 1;
    current_.x = fixed_cols_;
  }
  if (show) ScrollIntoView(current_);
}

void GridModel::SetTopLeft(int left, int top) {
  if (left < fixed_cols_ || left >= col_count_ || top < fixed_rows_ || top >= row_count_) return;
  top_left_ = {left, top};
}

void GridModel::ScrollIntoView(GridCoord c) {
  GridLayout l = CalcLayout();
  GridCoord t = top_left_;
  if (c.x < t.x && c.x >= fixed_cols_) t.x = c.x;
  else if (c.x > l.horz.last_full_cell) t.x = MaxTopLeftFor(c).x;
  if (c.y < t.y && c.y >= fixed_rows_) t.y = c.y;
  else if (c.y > l.vert.last_full_cell) t.y = MaxTopLeftFor(c).y;
  top_left_ = t;
}

bool GridModel::KeyDown(unsigned key, bool ctrl, bool shift) {
  using namespace plat::ui;
  GridLayout l = CalcLayout();
  GridCoord nc = current_, nt = top_left_;
  int page_w = std::max(1, l.horz.last_full_cell - top_left_.x);
  int page_h = std::max(1, l.vert.last_full_cell - top_left_.y);
  bool rows = options & goRowSelect;
  switch (key) {
    case kKeyPageUp:
      if (ctrl) nc.y = top_left_.y;
      else { nc.y -= page_h; nt.y -= page_h; }
      break;
    case kKeyPageDown:
      if (ctrl) nc.y = l.vert.last_full_cell;
      else { nc.y += page_h; nt.y += page_h; }
      break;
    case kKeyEnd:
      if (ctrl) nc = {col_count_ - 1, row_count_ - 1};
      else if (rows) nc.y = row_count_ - 1;
      else nc.x = col_count_ - 1;
      break;
    case kKeyHome:
      if (ctrl) nc = {fixed_cols_, fixed_rows_};
      else if (rows) nc.y = fixed_rows_;
      else nc.x = fixed_cols_;
      break;
    case kKeyLeft:
      if (ctrl) { if (!rows) { nc.x -= page_w; nt.x -= page_w; } }
      else if (rows) nc.y -= 1;
      else nc.x -= 1;
      break;
    case kKeyRight:
      if (ctrl) { if (!rows) { nc.x += page_w; nt.x += page_w; } }
      else if (rows) nc.y += 1;
      else nc.x += 1;
      break;
    case kKeyUp:
      if (ctrl) nt.y -= 1; else nc.y -= 1;
      break;
    case kKeyDown:
      if (ctrl) nt.y += 1; else nc.y += 1;
      break;
    default:
      return false;
  }
  bool moved = false;
  GridCoord max = MaxTopLeftFor({col_count_ - 1, row_count_ - 1});
  nt.x = std::clamp(nt.x, fixed_cols_, std::max(fixed_cols_, max.x));
  nt.y = std::clamp(nt.y, fixed_rows_, std::max(fixed_rows_, max.y));
  if (!(nt == top_left_)) {
    SetTopLeft(nt.x, nt.y);
    moved = true;
  }
  nc.x = std::clamp(nc.x, fixed_cols_, col_count_ - 1);
  nc.y = std::clamp(nc.y, fixed_rows_, row_count_ - 1);
  if (!(nc == current_)) {
    SetCurrentCell(nc.x, nc.y, !shift, true);
    moved = true;
  }
  return moved;
}

bool GridModel::Click(int x, int y, bool shift) {
  GridCoord c = CellAtPoint(x, y);
  if (c.x < fixed_cols_ || c.y < fixed_rows_) return false;
  SetCurrentCell(c.x, c.y, !shift, true);
  return true;
}

void GridModel::ExtendSelectionTo(GridCoord c) {
  if ((options & goRowSelect) && c.y == anchor_.y) return;
  if (options & goRangeSelect) {
    anchor_ = c;
    if (options & goRowSelect) anchor_.x = col_count_ - 1;
    ScrollIntoView(c);
  } else {
    SetCurrentCell(c.x, c.y, true, true);
  }
}

bool GridModel::MouseDown(int x, int y, bool shift) {
  GridCoord c = CellAtPoint(x, y);
  if (c.x < fixed_cols_ || c.y < fixed_rows_) return false;
  mouse_state_ = GridMouseState::kSelecting;
  if (shift) ExtendSelectionTo(c);
  else SetCurrentCell(c.x, c.y, true, true);
  return true;
}

bool GridModel::MouseMove(int x, int y) {
  if (mouse_state_ != GridMouseState::kSelecting) return false;
  GridLayout l = CalcLayout();
  GridCoord c = CellAtPoint(x, y);
  // One cell past the last whole one counts: the partly shown cell at the edge is reached by
  // the pointer and scrolled into view.
  if (c.x < fixed_cols_ || c.y < fixed_rows_ || c.x > l.horz.last_full_cell + 1 ||
      c.y > l.vert.last_full_cell + 1 || c == anchor_)
    return false;
  ExtendSelectionTo(c);
  return true;
}

bool GridModel::AutoScrollTick(int x, int y) {
  if (mouse_state_ != GridMouseState::kSelecting) return false;
  GridLayout l = CalcLayout();
  GridCoord to = anchor_;
  if (x < l.horz.fixed_end) {
    if (to.x > fixed_cols_) --to.x;
  } else if (x > l.horz.full_cells_end) {
    if (to.x < col_count_ - 1) ++to.x;
  }
  if (y < l.vert.fixed_end) {
    if (to.y > fixed_rows_) --to.y;
  } else if (y > l.vert.full_cells_end) {
    if (to.y < row_count_ - 1) ++to.y;
  }
  if (to == anchor_) return false;
  ExtendSelectionTo(to);
  return true;
}

bool GridModel::MouseUp(int x, int y) {
  if (mouse_state_ != GridMouseState::kSelecting) return false;
  MouseMove(x, y);
  mouse_state_ = GridMouseState::kNormal;
  return true;
}

void GridModel::HandleScrollCommand(int bar, ScrollCode code, int pos) {
  if (bar == 0 && col_count_ == 1) {
    int max = std::max(0, ColWidth(0) - client_w_);
    int v = col_offset_;
    constexpr int kCharWidth = 8;  // the width of "0" in the grid's font
    switch (code) {
      case ScrollCode::kLineUp: v -= kCharWidth; break;
      case ScrollCode::kLineDown: v += kCharWidth; break;
      case ScrollCode::kPageUp: v -= client_w_; break;
      case ScrollCode::kPageDown: v += client_w_; break;
      case ScrollCode::kThumbPosition: v = pos; break;
      case ScrollCode::kThumbTrack: if (options & goThumbTracking) v = pos; break;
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
      GridCoord m = MaxTopLeftFor(top_left_);
      v -= std::max(1, top - (horz ? m.x : m.y));
      break;
    }
    case ScrollCode::kPageDown: v += std::max(1, a.last_full_cell - top); break;
    case ScrollCode::kThumbPosition: v = min + MulDiv(pos, max - min, kScrollMax); break;
    case ScrollCode::kThumbTrack:
      if (options & goThumbTracking) v = min + MulDiv(pos, max - min, kScrollMax);
      break;
    case ScrollCode::kTop: v = min; break;
    case ScrollCode::kBottom: v = max; break;
  }
  v = std::clamp(v, min, max);
  if (v != top) horz ? SetTopLeft(v, top_left_.y) : SetTopLeft(top_left_.x, v);
}

int GridModel::HorzRangeMax() const {
  if (col_count_ == 1) return std::max(0, ColWidth(0) - client_w_);
  return MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).x > fixed_cols_ ? kScrollMax : 0;
}
int GridModel::VertRangeMax() const {
  return MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).y > fixed_rows_ ? kScrollMax : 0;
}
// A grid that cannot scroll on an axis has a maximum top-left equal to the fixed count: the
// position's divisor is 0 and MulDiv answers -1, which the bar (range 0..0) shows as 0.
int GridModel::HorzPosition() const {
  if (col_count_ == 1) return col_offset_;
  return MulDiv(top_left_.x - fixed_cols_, kScrollMax,
                MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).x - fixed_cols_);
}
int GridModel::VertPosition() const {
  return MulDiv(top_left_.y - fixed_rows_, kScrollMax,
                MaxTopLeftFor({col_count_ - 1, row_count_ - 1}).y - fixed_rows_);
}

}  // namespace setuptool
