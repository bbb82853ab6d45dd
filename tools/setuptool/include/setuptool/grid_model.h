// The drawing grid of the default-printer page, apart from its toolkit: column and row
// records kept sparse (a column or row that matches the default holds no record), fixed rows
// and columns, the current cell, the layout of cells on the client area, the cell under a
// point, the navigation keys, scrolling by cells (and by pixels for a one-column grid) and
// the scroll bars' fixed 0..127 range. The window paints it with cairo (app/).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace setuptool {

struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const GridRect&) const = default;
};
struct GridCoord {
  int x = 0, y = 0;  // column, row
  bool operator==(const GridCoord&) const = default;
};

enum GridOption : uint32_t {
  goRangeSelect = 1u << 3,
  goRowSelect = 1u << 4,
  goFixedVertLine = 1u << 9,
  goFixedHorzLine = 1u << 10,
  goVertLine = 1u << 11,
  goHorzLine = 1u << 12,
  goThumbTracking = 1u << 17,
};

// Windows' MulDiv: a * b / c rounded half away from zero in 64 bits; -1 when c is 0 or the
// result does not fit.
int MulDiv(int a, int b, int c);

struct AxisLayout {
  int line_width = 0, fixed_end = 0, grid_end = 0, client_extent = 0;
  int last_full_cell = 0, full_cells_end = 0, fixed_count = 0, first_scroll_cell = 0,
      cell_count = 0;
};
struct GridLayout {
  AxisLayout horz, vert;
};

// The mouse's drag states. Only selecting is built: sizing, moving and marking need options
// the settings program's grid never sets.
enum class GridMouseState { kNormal, kSelecting };

enum class ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack,
                        kTop, kBottom };

class GridModel {
 public:
  static constexpr int kScrollMax = 127;
  GridModel();

  int col_count() const { return col_count_; }
  int row_count() const { return row_count_; }
  void ResizeGrid(int cols, int rows);
  int fixed_cols() const { return fixed_cols_; }
  int fixed_rows() const { return fixed_rows_; }
  void SetFixedCols(int n);
  void SetFixedRows(int n);
  uint32_t options = goRangeSelect | goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
  int grid_line_width = 1;

  int ColWidth(int i) const;
  int RowHeight(int i) const;
  void SetColWidth(int i, int size);  // throws std::out_of_range outside 0..count-1
  void SetRowHeight(int i, int size);
  void SetDefaultColWidth(int size);
  void SetDefaultRowHeight(int size);
  // Records held (tests: the sparse rule).
  size_t OwnColRecords() const;

  void SetClientSize(int width, int height);
  int client_width() const { return client_w_; }
  int client_height() const { return client_h_; }

  GridLayout CalcLayout() const;
  int LinePos(const AxisLayout& a, bool horz, int index) const;
  GridRect GetCellRect(int col, int row) const;
  GridCoord CellAtPoint(int x, int y) const;
  GridCoord MaxTopLeftFor(GridCoord c) const;

  GridCoord current() const { return current_; }
  GridCoord top_left() const { return top_left_; }
  int col_offset() const { return col_offset_; }
  // Throws std::out_of_range ("ｸﾞﾘｯﾄﾞｲﾝﾃﾞｯｸｽ が範囲を超えています" in Shift-JIS) outside the counts.
  void SetCurrentCell(int col, int row, bool move_anchor, bool show);
  void SetTopLeft(int left, int top);
  void ScrollIntoView(GridCoord c);
  // The navigation keys (GDK key values of platform/window.h); true when the current cell or
  // the top-left cell moved.
  bool KeyDown(unsigned key, bool ctrl, bool shift);
  // A left press on the client: the cell it makes current (none: false).
  bool Click(int x, int y, bool shift);
  // The drag over the cells with the left button held: a press on a cell starts selecting
  // (true: the caller starts the auto-scroll timer), a move extends the selection to the cell
  // under the pointer, each tick of the timer (every kAutoScrollMs while selecting) steps the
  // selection one cell towards a pointer outside the fully visible cells, scrolling with it;
  // the release ends the drag (true when one was running). Move and tick answer true when the
  // selection moved. Points are client coordinates, and may lie outside the client.
  static constexpr int kAutoScrollMs = 60;
  bool MouseDown(int x, int y, bool shift);
  bool MouseMove(int x, int y);
  bool AutoScrollTick(int x, int y);
  bool MouseUp(int x, int y);
  GridMouseState mouse_state() const { return mouse_state_; }
  // The moving end of a drag: with range selection the other corner of the selection, else
  // the current cell itself.
  void ExtendSelectionTo(GridCoord c);
  GridCoord anchor() const { return anchor_; }
  void HandleScrollCommand(int bar, ScrollCode code, int pos);
  // Scroll bar ranges (0 .. max) and positions as the bars show them.
  int HorzRangeMax() const;
  int VertRangeMax() const;
  int HorzPosition() const;
  int VertPosition() const;

 private:
  struct Info {
    int size;
    bool tab_stop = true;
    bool marked = false;
    bool operator==(const Info&) const = default;
  };
  int SizeOf(bool horz, int i) const;
  void SetSize(bool horz, int i, int size);
  AxisLayout Axis(bool horz) const;
  int MaxTopLeftAxis(const AxisLayout& a, bool horz, int coord) const;
  void ResetPositions();
  void Clamp();

  int col_count_ = 5, row_count_ = 5, fixed_cols_ = 1, fixed_rows_ = 1;
  Info default_col_{64}, default_row_{24};
  std::vector<std::unique_ptr<Info>> cols_, rows_;
  GridCoord top_left_, current_, anchor_;
  int col_offset_ = 0;
  int client_w_ = 0, client_h_ = 0;
  GridMouseState mouse_state_ = GridMouseState::kNormal;
};

}  // namespace setuptool
