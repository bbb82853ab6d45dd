// The settings program's drawing grid, apart from its toolkit: column and row records kept
// sparse (a column or row that matches the default holds no record), own fixed and frozen
// columns and rows, the line-number column, marks, relocation, the current cell and the
// selection, the layout of cells on the client area, the navigation keys and Tab, scrolling by
// cells (and by pixels for a one-column grid) with the scroll bars' fixed 0..127 range, the
// mouse drags (selecting, sizing, moving, marking) and the in-place editor's state. The window
// paints it with cairo (app/) and measures text for it through `text_width`.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace setuptool {

// Every index check of the grid: "ｸﾞﾘｯﾄﾞｲﾝﾃﾞｯｸｽ が範囲を超えています" in Shift-JIS.
class InvalidGridOperation : public std::out_of_range {
 public:
  InvalidGridOperation();
};

struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const GridRect&) const = default;
};
struct GridCoord {
  int x = 0, y = 0;  // column, row
  bool operator==(const GridCoord&) const = default;
};
struct GridRange {
  int left = 0, top = 0, right = 0, bottom = 0;  // inclusive cell indexes
  bool operator==(const GridRange&) const = default;
};

enum GridOption : uint32_t {
  goEditing = 1u << 0,
  goAlwaysShowEditor = 1u << 1,
  goTabs = 1u << 2,
  goRangeSelect = 1u << 3,
  goRowSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goSelectCol = 1u << 6,
  goSelectRow = 1u << 7,
  goLineNumber = 1u << 8,
  goFixedVertLine = 1u << 9,
  goFixedHorzLine = 1u << 10,
  goVertLine = 1u << 11,
  goHorzLine = 1u << 12,
  goColSizing = 1u << 13,
  goColMoving = 1u << 14,
  goRowSizing = 1u << 15,
  goRowMoving = 1u << 16,
  goThumbTracking = 1u << 17,
  goMultiSelect = 1u << 18,
};
constexpr uint32_t kDefaultGridOptions = 0x1E08;

// Colours as the form stores them: an RGB value (0x00BBGGRR), or a system colour (the top bit
// set, its index below). GridColorRgb gives the classic desktop's value as 0xRRGGBB.
constexpr int32_t kClAppWorkSpace = static_cast<int32_t>(0x8000000C);
constexpr int32_t kClWindow = static_cast<int32_t>(0x80000005);
constexpr int32_t kClBtnFace = static_cast<int32_t>(0x8000000F);
constexpr int32_t kClBtnShadow = static_cast<int32_t>(0x80000010);
constexpr int32_t kClBtnHighlight = static_cast<int32_t>(0x80000014);
constexpr int32_t kClHighlight = static_cast<int32_t>(0x8000000D);
constexpr int32_t kClHighlightText = static_cast<int32_t>(0x8000000E);
constexpr int32_t kClWindowText = static_cast<int32_t>(0x80000008);
constexpr int32_t kClActiveCaption = static_cast<int32_t>(0x80000002);
constexpr int32_t kClSilver = 0xC0C0C0, kClGray = 0x808080, kClBlack = 0, kClWhite = 0xFFFFFF;
uint32_t GridColorRgb(int32_t color);

// Keys the grid takes beyond platform/window.h's (GDK key values).
constexpr unsigned kGridKeyTab = 0xff09, kGridKeyLeftTab = 0xfe20, kGridKeyF2 = 0xffbf;

// Where the cell-text routine starts a text of width `text_width` in `rect`: two pixels in,
// against the right edge of the text's clip (two pixels in) for alignment 1, centred between
// the two for 2 (truncating), so a text wider than the cell starts left of the cell.
int GridTextX(const GridRect& rect, int text_width, int alignment);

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

enum class GridMouseState { kNormal, kSelecting, kRowSizing, kColSizing, kRowMoving, kColMoving,
                            kRowMarking, kColMarking };

enum class ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack,
                        kTop, kBottom };

// How a cell is painted: in the selection, the focused current cell, in an own fixed column or
// row (frozen cells are not fixed).
enum GridDrawState : unsigned { dsSelected = 1, dsFocused = 2, dsFixed = 4 };

// While a form is read from or written to its stream, FixedCols and FixedRows mean the own
// fixed counts alone, and a count change is not raised above the fixed count.
enum class GridStreaming { kNone, kReading, kWriting };

// The grid's owner: each hook runs only when assigned.
struct GridEvents {
  std::function<bool(int col, int row)> select_cell;  // false: the cell cannot be current
  std::function<void()> current_changed;
  std::function<void()> top_left_changed;
  std::function<std::string(int col, int row)> get_edit_text;
  std::function<std::string(int col, int row)> get_edit_mask;
  std::function<void(int col, int row, const std::string& text)> set_edit_text;
  std::function<void(int col, int row)> begin_edit, end_edit;
  std::function<void(int from, int to)> column_moved, row_moved;
  std::function<void(int old_cols, int old_rows)> counts_changed;
  std::function<void()> click, dbl_click;
  std::function<bool(unsigned key, bool shift)> accepts_grid_key;  // false: consumed unheard
  std::function<bool(unsigned ch)> accepts_edit_key;                // false: dropped, beep
  std::function<void()> beep;
};

// The in-place editor as the grid sees it: the text, its selection, where it is shown. The
// window mirrors it in an entry over the cell.
struct GridEditor {
  std::string text;
  std::string mask;
  int sel_start = 0, sel_end = 0;
  int max_length = 0;  // 0: no limit
  bool visible = false;
  bool focused = false;
  GridRect rect;
};

class GridModel {
 public:
  static constexpr int kScrollMax = 127;
  static constexpr int kAutoScrollMs = 60;
  static constexpr int kSizingZone = 7;  // the least width of a sizing line's hit zone
  GridModel();

  GridEvents events;
  // The grid font's text width; 8 pixels a byte until the window gives its own.
  std::function<int(const std::string&)> text_width;

  // Counts; a count at or below the fixed count becomes fixed count + 1 (not while reading).
  int col_count() const { return col_count_; }
  int row_count() const { return row_count_; }
  void ResizeGrid(int cols, int rows);
  // Fixed columns (rows): own fixed plus frozen, save while the form is written.
  GridStreaming streaming = GridStreaming::kNone;
  int fixed_cols() const;
  int fixed_rows() const;
  int own_fixed_cols() const { return own_fixed_cols_; }
  int own_fixed_rows() const { return own_fixed_rows_; }
  int nscrl_cols() const { return nscrl_cols_; }
  int nscrl_rows() const { return nscrl_rows_; }
  void SetFixedCols(int n);  // throws InvalidGridOperation below 0
  void SetFixedRows(int n);
  void SetNScrlCols(int n);
  void SetNScrlRows(int n);

  uint32_t options() const { return options_; }
  void SetOptions(uint32_t v);
  int grid_line_width = 1;
  enum ScrollBars { kNoBars, kHorizontal, kVertical, kBothBars };
  ScrollBars scroll_bars = kBothBars;  // a grid without a bar has no range on its axis
  bool default_drawing = true;
  bool ctl3d = true;
  int32_t color = kClWindow;
  int32_t fixed_color = kClBtnFace;
  int32_t border_color = kClAppWorkSpace;
  // Painting through a bitmap of the client's size (8 x 8 while off).
  bool off_screen_drawing() const { return off_screen_; }
  void SetOffScreenDrawing(bool on);
  int bitmap_width() const { return off_screen_ ? client_w_ : 8; }
  int bitmap_height() const { return off_screen_ ? client_h_ : 8; }

  int ColWidth(int i) const;
  int RowHeight(int i) const;
  void SetColWidth(int i, int size);  // throws InvalidGridOperation outside 0..count-1
  void SetRowHeight(int i, int size);
  int default_col_width() const { return default_col_.size; }
  int default_row_height() const { return default_row_.size; }
  void SetDefaultColWidth(int size);  // every column loses its own width, tab stop and mark
  void SetDefaultRowHeight(int size);
  bool ColTabStop(int i) const;
  void SetColTabStop(int i, bool on);
  // Records held (tests: the sparse rule).
  size_t OwnColRecords() const;
  size_t OwnRowRecords() const;

  // Marks of whole columns and rows. A set clears every mark of the other axis and, without
  // goMultiSelect, every other mark of its own.
  bool ColMarked(int i) const;
  bool RowMarked(int i) const;
  void SetColMarked(int i, bool on);  // throws InvalidGridOperation outside 0..count-1
  void SetRowMarked(int i, bool on);
  void ClearColMarks();
  void ClearRowMarks();

  // A column (row) moved with its record; the current cell, anchor and editor follow.
  void RelocateColumn(int from, int to);
  void RelocateRow(int from, int to);

  // Row height from the font: the character height + 4, while auto_size is on.
  bool auto_size() const { return auto_size_; }
  void SetAutoSize(bool on);
  void SetFontHeight(int char_height);  // the grid's font changed (and at load)
  void MatchRowHeightToFont();

  // The line-number column: column 0 wide enough for the largest number on screen.
  int default_line_number_width() const { return line_number_width_; }
  void SetDefaultLineNumberWidth(int w);
  void SizeLineNumberColumn();
  // The number painted in column 0 of a row (empty above the first scrolled row).
  std::string LineNumberText(int row) const;

  // Streaming of the sizes: nullopt when nothing is to be written (the ancestor's records
  // match); reading needs exactly one value per column (row), else InvalidGridOperation.
  std::optional<std::vector<int>> StoredColWidths(const GridModel* ancestor) const;
  std::optional<std::vector<int>> StoredRowHeights(const GridModel* ancestor) const;
  void LoadColWidths(const std::vector<int>& sizes);
  void LoadRowHeights(const std::vector<int>& sizes);

  void SetClientSize(int width, int height);
  int client_width() const { return client_w_; }
  int client_height() const { return client_h_; }

  GridLayout CalcLayout() const;
  int LinePos(const AxisLayout& a, bool horz, int index) const;
  GridRect GetCellRect(int col, int row) const;
  GridRect CellRangeRect(GridRange r, bool include_line) const;
  GridCoord CellAtPoint(int x, int y) const;
  GridCoord MaxTopLeftFor(GridCoord c) const;
  int VisibleColCount() const;
  int VisibleRowCount() const;

  GridCoord current() const { return current_; }
  GridCoord top_left() const { return top_left_; }
  GridCoord anchor() const { return anchor_; }
  GridRange SelectedRange() const;
  int col_offset() const { return col_offset_; }
  // Throws InvalidGridOperation outside the counts.
  void SetCurrentCell(int col, int row, bool move_anchor, bool show);
  void ResetPositions();
  void SetTopLeft(int left, int top);
  void ScrollIntoView(GridCoord c);
  // The moving end of a drag: with range selection the other corner of the selection, else
  // the current cell itself.
  void ExtendSelectionTo(GridCoord c);
  void HandleScrollCommand(int bar, ScrollCode code, int pos);
  // Scroll bar ranges (0 .. max) and positions as the bars show them.
  int HorzRangeMax() const;
  int VertRangeMax() const;
  int HorzPosition() const;
  int VertPosition() const;

  // Focus: the grid (or its editor) has it. Gaining it opens an editor the options show.
  bool focused() const { return focused_; }
  void SetFocused(bool on);

  // The keys (GDK key values): navigation, Tab, F2; true when the key was taken (a cell or
  // the top-left moved, the editor opened or closed, or a refusing hook consumed it).
  bool KeyDown(unsigned key, bool ctrl, bool shift, bool alt = false);
  // A character typed on the grid: Enter opens and closes the editor, Enter and Space mark
  // with the marking options, a character opens the editor with it. True when taken.
  bool KeyPress(unsigned ch);
  // A left press on the client: the cell it makes current (none: false).
  bool Click(int x, int y, bool shift);

  // The drags with the left button held: a press on a data cell starts selecting, on a
  // header starts moving or marking, on a line with the sizing options starts sizing. True
  // when the caller starts the auto-scroll timer (every kAutoScrollMs until the release).
  // Move and tick answer true when something changed. Points are client coordinates, and may
  // lie outside the client.
  bool MouseDown(int x, int y, bool shift, bool double_click = false);
  bool MouseMove(int x, int y);
  bool AutoScrollTick(int x, int y);
  bool MouseUp(int x, int y);
  GridMouseState mouse_state() const { return mouse_state_; }
  // The sizing hit test: the state a press at (x, y) would start, with the index and line.
  struct SizingHit {
    GridMouseState state = GridMouseState::kNormal;
    int index = 0, pos = 0, offset = 0;
  };
  SizingHit CalcSizingState(int x, int y) const;
  int sizing_pos() const { return sizing_pos_; }
  int sizing_index() const { return sizing_index_; }
  int move_from() const { return move_from_; }
  int move_to() const { return move_to_; }

  // Painting: the state of a cell, whether it shows marked (a marking drag shows its range
  // toggled), whether the editor covers it, and the right end of the fixed look.
  unsigned CellDrawState(int col, int row) const;
  bool CellShowsMarked(int col, int row) const;
  bool CellUnderEditor(int col, int row) const;
  bool ShowsFocusRect(int col, int row) const;
  int FixedLookEndX(const GridLayout& l) const;
  int FixedLookEndY(const GridLayout& l) const;
  // The scrolled area's line colour: gray on a silver grid, else silver.
  int32_t ScrollLineColor() const;

  // The editor.
  const GridEditor& editor() const { return editor_; }
  bool editor_shown() const { return editor_shown_; }
  int editor_col() const { return editor_col_; }
  int editor_row() const { return editor_row_; }
  bool can_modify() const { return can_modify_; }
  bool CanShowEditor() const;
  void OpenEditor();
  void CloseEditor();
  void SetEditorShown(bool on);
  void OpenEditorWithChar(unsigned ch);
  void SyncEditor();
  void DetachEditor();
  void CommitEditorText();
  // What the user does in the editor: a text change (committed at once), its selection,
  // a key (true: the grid took it), a character (true: it reaches the edit itself).
  void SetEditorText(const std::string& text);
  void SetEditorSelection(int start, int end);
  void SetEditorFocused(bool on) { editor_.focused = on; }
  bool EditorKeyDown(unsigned key, bool ctrl, bool shift, bool alt);
  bool EditorKeyPress(unsigned ch);

 private:
  struct Info {
    int size;
    bool tab_stop = true;
    bool marked = false;
    bool operator==(const Info&) const = default;
  };
  using Infos = std::vector<std::unique_ptr<Info>>;
  const Info& InfoOf(bool horz, int i) const;
  void Change(bool horz, int i, const std::function<void(Info&)>& f);
  int SizeOf(bool horz, int i) const;
  void SetSize(bool horz, int i, int size);
  void SetMarked(bool horz, int i, bool on, bool clear_others);
  void Relocate(bool horz, int from, int to);
  void SetFixed(bool horz, bool frozen, int n);
  AxisLayout Axis(bool horz) const;
  int MaxTopLeftAxis(const AxisLayout& a, bool horz, int coord) const;
  bool RangeAxis(const AxisLayout& a, bool horz, int min, int max, int& start, int& end) const;
  void ClampTopLeft();
  void TopLeftWasMoved(GridCoord old);
  void FocusCellAt(GridCoord c, bool move_anchor);
  void MoveStep(bool rows, int pos, int hit);
  void MarkTo(bool rows, int index);
  bool MoveWithin(GridCoord c, const GridLayout& l) const;
  int TextWidth(const std::string& s) const;

  int col_count_ = 5, row_count_ = 5;
  int own_fixed_cols_ = 1, own_fixed_rows_ = 1, nscrl_cols_ = 0, nscrl_rows_ = 0;
  uint32_t options_ = kDefaultGridOptions;
  bool off_screen_ = false;
  bool auto_size_ = true;
  int font_height_ = 0;  // not known until the window gives it
  int line_number_width_ = 0;
  Info default_col_{64}, default_row_{24};
  Infos cols_, rows_;
  GridCoord top_left_, current_, anchor_;
  int col_offset_ = 0;
  int client_w_ = 0, client_h_ = 0;
  bool focused_ = false;
  GridMouseState mouse_state_ = GridMouseState::kNormal;
  int sizing_index_ = 0, sizing_pos_ = 0, sizing_offset_ = 0;
  int move_from_ = 0, move_to_ = 0;
  GridEditor editor_;
  bool editor_made_ = false;
  bool editor_shown_ = false;
  int editor_col_ = -1, editor_row_ = -1;
  bool can_modify_ = true;
};

}  // namespace setuptool
