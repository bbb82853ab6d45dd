// The default-printer grid's geometry: one column kept one pixel narrower than the client,
// one fixed header row, 16-pixel rows. The scroll positions of a grid that cannot scroll (the
// usual case: a few drivers) divide by a zero span and answer -1 instead of failing. Then the
// grid's other options as a caller switching them on meets them: own fixed and frozen cells,
// marks, relocation, rows from the font, the line-number column, the sizes' streaming, Tab,
// the in-place editor, and the sizing, moving and marking drags.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window.h"
#include "setuptool/grid_model.h"

namespace gridtest {

using namespace setuptool;

GridModel DriverGrid(int drivers, int client_h = 100) {
  GridModel g;
  g.SetFixedCols(0);
  g.ResizeGrid(1, drivers + 2);
  g.SetDefaultRowHeight(16);
  g.SetClientSize(200, client_h);
  g.SetColWidth(0, 199);
  return g;
}

TEST(GridModelTest, MulDivAsTheSystemCall) {
  struct Case { int a, b, c, want; };
  for (const Case& c : {Case{3, 127, 0, -1}, Case{0, 127, 0, -1}, Case{1, 127, 2, 64},
                        Case{-1, 127, 2, -64}, Case{5, 127, 10, 64}, Case{2, 3, 4, 2},
                        Case{1 << 30, 8, 1, -1}})
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(GridModelTest, AGridThatCannotScrollHasNoPosition) {
  GridModel g = DriverGrid(2);
  EXPECT_EQ(g.VertRangeMax(), 0);
  EXPECT_EQ(g.VertPosition(), -1);
  EXPECT_EQ(g.HorzRangeMax(), 0);  // one column narrower than the client: no pixel range
  EXPECT_EQ(g.HorzPosition(), 0);
  g.HandleScrollCommand(1, ScrollCode::kThumbPosition, 100);
  EXPECT_EQ(g.top_left().y, 1);
}

TEST(GridModelTest, CellsRowsAndKeys) {
  // 12 rows of 17 pixels with their lines; under the 17-pixel header 4 fit whole in 100.
  GridModel g = DriverGrid(10, 100);
  EXPECT_EQ(g.GetCellRect(0, 0), (GridRect{0, 0, 199, 16}));
  EXPECT_EQ(g.GetCellRect(0, 2), (GridRect{0, 34, 199, 50}));
  EXPECT_TRUE(g.GetCellRect(0, 11).empty());
  EXPECT_EQ(g.CellAtPoint(10, 40), (GridCoord{0, 2}));
  EXPECT_EQ(g.CellAtPoint(10, 5000).y, -1);
  EXPECT_TRUE(g.Click(10, 40, false));
  EXPECT_EQ(g.current().y, 2);
  EXPECT_FALSE(g.Click(10, 5, false)) << "the header row cannot be current";
  for (int i = 0; i < 20; ++i) g.KeyDown(plat::ui::kKeyDown, false, false);
  EXPECT_EQ(g.current().y, 11);
  EXPECT_EQ(g.top_left().y, 8);  // rows 8..11 under the header
  EXPECT_EQ(g.VertRangeMax(), 127);
  EXPECT_EQ(g.VertPosition(), 127);
  g.KeyDown(plat::ui::kKeyHome, true, false);
  EXPECT_EQ(g.current(), (GridCoord{0, 1}));
  EXPECT_EQ(g.top_left().y, 1);
  EXPECT_EQ(g.VertPosition(), 0);
  g.HandleScrollCommand(1, ScrollCode::kPageDown, 0);
  EXPECT_EQ(g.top_left().y, 4);
  EXPECT_THROW(g.SetCurrentCell(0, 12, true, true), std::out_of_range);
  // The sparse records: a width set back to the default holds no record.
  EXPECT_EQ(g.OwnColRecords(), 1u);
  g.SetColWidth(0, 64);
  EXPECT_EQ(g.OwnColRecords(), 0u);
}

// A drag over the rows: the press makes its row current, a move to another row makes that one
// current (the grid has no range selection), and a pointer past the rows shown steps the
// selection one row a tick, scrolling, until the last row; above them, back to the first.
// The ticks are driven here one by one, as the 60 ms timer would.
TEST(GridModelTest, DragOverTheRowsSelectsAndScrolls) {
  // 12 rows of 17 pixels with their lines under the header; rows 1..4 fit whole in 100.
  GridModel g = DriverGrid(10, 100);
  g.SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goThumbTracking);
  EXPECT_FALSE(g.MouseDown(10, 5, false)) << "the header starts no drag";
  EXPECT_EQ(g.mouse_state(), GridMouseState::kNormal);
  EXPECT_FALSE(g.MouseMove(10, 40)) << "no drag, no selection";
  ASSERT_TRUE(g.MouseDown(10, 20, false));
  EXPECT_EQ(g.mouse_state(), GridMouseState::kSelecting);
  EXPECT_EQ(g.current().y, 1);
  EXPECT_FALSE(g.AutoScrollTick(10, 30)) << "a pointer over the rows shown scrolls nothing";
  EXPECT_TRUE(g.MouseMove(10, 60));
  EXPECT_EQ(g.current().y, 3);
  EXPECT_EQ(g.anchor(), g.current());
  EXPECT_FALSE(g.MouseMove(10, 62)) << "the same row again";
  // Row 5 is the partly shown one past the last whole row: reached, and scrolled into view.
  EXPECT_TRUE(g.MouseMove(10, 90));
  EXPECT_EQ(g.current().y, 5);
  EXPECT_EQ(g.top_left().y, 2);
  // Below the grid: one row a tick, to the last row, then nothing more.
  int ticks = 0;
  while (g.AutoScrollTick(10, 400) && ticks < 100) ++ticks;
  EXPECT_EQ(ticks, 6);
  EXPECT_EQ(g.current().y, 11);
  EXPECT_EQ(g.top_left().y, 8);
  // Over the header: back up, the header row never current.
  for (ticks = 0; g.AutoScrollTick(10, 3) && ticks < 100;) ++ticks;
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(g.current().y, 1);
  EXPECT_EQ(g.top_left().y, 1);
  // The release moves once more to its row and ends the drag; ticks then do nothing.
  EXPECT_TRUE(g.MouseUp(10, 40));
  EXPECT_EQ(g.current().y, 2);
  EXPECT_EQ(g.mouse_state(), GridMouseState::kNormal);
  EXPECT_FALSE(g.AutoScrollTick(10, 400));
  EXPECT_FALSE(g.MouseUp(10, 40));
  // With range selection the drag moves the selection's other corner; the current cell stays.
  g.SetOptions(g.options() | goRangeSelect);
  ASSERT_TRUE(g.MouseDown(10, 20, false));
  EXPECT_TRUE(g.MouseMove(10, 60));
  EXPECT_EQ(g.current().y, 1);
  EXPECT_EQ(g.anchor().y, 3);
  g.MouseUp(10, 60);
}

// The grid as it is made: 5 x 5 cells of 64 x 24 with one own fixed column and row, on a
// 300 x 200 client. Columns start at 0, 65, 130, 195, 260; rows at 0, 25, 50, 75, 100.
GridModel Plain(uint32_t extra = 0) {
  GridModel g;
  g.SetClientSize(300, 200);
  if (extra) g.SetOptions(g.options() | extra);
  return g;
}

const std::string kIndexText =
    "\xB8\xDE\xD8\xAF\xC4\xDE\xB2\xDD\xC3\xDE\xAF\xB8\xBD \x82\xAA\x94\xCD\x88\xCD\x82\xF0\x92"
    "\xB4\x82\xA6\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const InvalidGridOperation& e) {
    return e.what();
  }
  return "(none)";
}

// FixedCols is own fixed plus frozen (own alone while the form is written, and stored as given
// while it is read); a count that reaches the cells grows them to one more.
TEST(GridModelTest, OwnFixedAndFrozenCounts) {
  struct Case { const char* name; int nscrl; int fixed; int want_own, want_cols; };
  for (const Case& c : {Case{"3 with one frozen", 1, 3, 2, 5}, Case{"all five", 0, 5, 5, 6},
                        Case{"past the cells, two frozen", 2, 6, 4, 7}}) {
    GridModel g;
    g.SetNScrlCols(c.nscrl);
    g.SetFixedCols(c.fixed);
    EXPECT_EQ(g.own_fixed_cols(), c.want_own) << c.name;
    EXPECT_EQ(g.fixed_cols(), c.fixed) << c.name;
    EXPECT_EQ(g.col_count(), c.want_cols) << c.name;
    EXPECT_EQ(g.top_left(), (GridCoord{c.fixed, 1})) << c.name;
    EXPECT_EQ(g.current(), g.top_left()) << c.name;
    g.streaming = GridStreaming::kWriting;
    EXPECT_EQ(g.fixed_cols(), c.want_own) << c.name;
  }
  GridModel g;
  g.SetNScrlRows(4);  // 1 own + 4 frozen reach the 5 rows
  EXPECT_EQ(g.row_count(), 6);
  EXPECT_EQ(g.fixed_rows(), 5);
  g.ResizeGrid(3, 2);
  EXPECT_EQ(g.row_count(), 6) << "a count at or below the fixed count becomes one more";
  EXPECT_EQ(g.col_count(), 3);
  g.streaming = GridStreaming::kReading;
  g.SetNScrlCols(1);
  g.SetFixedCols(2);
  EXPECT_EQ(g.own_fixed_cols(), 2) << "read from the form: the own count as stored";
  g.streaming = GridStreaming::kNone;
  EXPECT_EQ(g.fixed_cols(), 3);
  EXPECT_EQ(ErrorOf([&] { g.SetNScrlCols(-1); }), kIndexText);
  EXPECT_EQ(ErrorOf([&] { g.SetFixedCols(0); }), kIndexText) << "0 less one frozen is below 0";
  EXPECT_EQ(ErrorOf([&] { g.SetFixedRows(-2); }), kIndexText);
  g.streaming = GridStreaming::kReading;
  g.ResizeGrid(0, -3);
  EXPECT_EQ(g.col_count(), 1) << "read as it stands, but never without a cell";
  EXPECT_EQ(g.row_count(), 1);
  EXPECT_EQ(g.current(), (GridCoord{0, 0}));
}

// Frozen columns do not scroll but are cells like any other: clicked, keyed into, not drawn as
// fixed; own fixed ones are none of that.
TEST(GridModelTest, FrozenCellsStayButAreOrdinaryCells) {
  GridModel g;
  g.ResizeGrid(10, 10);
  g.SetNScrlCols(1);
  g.SetClientSize(200, 150);  // column 1 frozen at 65; column 2 the one whole scrolled column
  EXPECT_FALSE(g.Click(10, 30, false)) << "an own fixed cell";
  ASSERT_TRUE(g.Click(100, 30, false));
  EXPECT_EQ(g.current(), (GridCoord{1, 1}));
  EXPECT_EQ(g.CellDrawState(1, 1) & dsFixed, 0u);
  EXPECT_EQ(g.CellDrawState(0, 1) & dsFixed, unsigned{dsFixed});
  EXPECT_EQ(g.CellDrawState(1, 0) & dsFixed, unsigned{dsFixed});
  using namespace plat::ui;
  g.KeyDown(kKeyRight, false, false);
  g.KeyDown(kKeyRight, false, false);
  EXPECT_EQ(g.current().x, 3);
  EXPECT_EQ(g.top_left().x, 3);
  EXPECT_EQ(g.GetCellRect(1, 1), (GridRect{65, 25, 129, 49})) << "the frozen column stays";
  EXPECT_EQ(g.GetCellRect(3, 1).left, 130);
  g.KeyDown(kKeyHome, false, false);
  EXPECT_EQ(g.current().x, 2) << "Home: the first cell after the fixed and frozen ones";
  EXPECT_EQ(g.top_left().x, 2);
  EXPECT_TRUE(g.KeyDown(kKeyLeft, false, false));
  EXPECT_EQ(g.current().x, 1);
  EXPECT_FALSE(g.KeyDown(kKeyLeft, false, false)) << "the own fixed column is never current";
  g.HandleScrollCommand(0, ScrollCode::kBottom, 0);
  g.HandleScrollCommand(0, ScrollCode::kTop, 0);
  EXPECT_EQ(g.top_left().x, 2);
  GridLayout l = g.CalcLayout();
  EXPECT_EQ(g.FixedLookEndX(l), 65) << "with frozen columns the raised look is column 0's";
  EXPECT_EQ(l.horz.fixed_end, 130);
  EXPECT_EQ(g.FixedLookEndY(l), 25);
}

// Marks live in the sparse records: a mark clears the other axis's marks and, without
// goMultiSelect, its own others; a record goes only when size, tab stop and mark are default.
TEST(GridModelTest, MarksAndTheSparseRecords) {
  GridModel g = Plain();
  g.SetColMarked(2, true);
  g.SetColMarked(3, true);
  EXPECT_FALSE(g.ColMarked(2));
  EXPECT_TRUE(g.ColMarked(3));
  g.SetRowMarked(1, true);
  EXPECT_FALSE(g.ColMarked(3)) << "a row mark clears the column marks";
  g.SetOptions(g.options() | goMultiSelect);
  g.SetColMarked(1, true);
  g.SetColMarked(2, true);
  EXPECT_TRUE(g.ColMarked(1) && g.ColMarked(2));
  EXPECT_FALSE(g.RowMarked(1));
  g.ClearColMarks();
  EXPECT_FALSE(g.ColMarked(1) || g.ColMarked(2));
  EXPECT_EQ(g.OwnColRecords(), 0u);
  g.SetColWidth(2, 80);
  g.SetColMarked(2, true);
  g.SetColWidth(2, 64);
  EXPECT_EQ(g.OwnColRecords(), 1u) << "still marked: the record stays";
  g.SetColMarked(2, false);
  EXPECT_EQ(g.OwnColRecords(), 0u);
  g.SetColWidth(1, 90);
  g.SetColMarked(3, true);
  g.SetColTabStop(4, false);
  g.SetDefaultColWidth(50);
  EXPECT_EQ(g.ColWidth(1), 50);
  EXPECT_FALSE(g.ColMarked(3));
  EXPECT_TRUE(g.ColTabStop(4));
  EXPECT_EQ(g.ColWidth(99), 50) << "out of range reads the default";
  EXPECT_EQ(ErrorOf([&] { g.SetColMarked(5, true); }), kIndexText);
  EXPECT_EQ(ErrorOf([&] { g.SetRowMarked(-1, true); }), kIndexText);
  EXPECT_EQ(ErrorOf([&] { g.SetRowHeight(5, 3); }), kIndexText);
}

TEST(GridModelTest, RelocationMovesTheRecordAndTheCells) {
  GridModel g = Plain();
  std::vector<std::pair<int, int>> moved;
  g.events.column_moved = [&](int f, int t) { moved.push_back({f, t}); };
  g.events.row_moved = [&](int f, int t) { moved.push_back({-f, -t}); };
  g.SetColWidth(1, 80);
  g.SetCurrentCell(3, 2, true, true);
  g.RelocateColumn(1, 3);
  EXPECT_EQ(g.ColWidth(3), 80);
  EXPECT_EQ(g.ColWidth(1), 64);
  EXPECT_EQ(g.current().x, 2) << "between the two: one towards the start";
  g.SetCurrentCell(4, 2, true, true);
  g.RelocateColumn(4, 1);
  EXPECT_EQ(g.current().x, 1) << "the moved column's cell moves with it";
  EXPECT_EQ(g.ColWidth(4), 80);
  g.SetRowMarked(2, true);
  g.RelocateRow(2, 4);
  EXPECT_TRUE(g.RowMarked(4));
  EXPECT_EQ(g.current().y, 4);
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}, {4, 1}, {-2, -4}}));
  g.RelocateRow(3, 3);
  EXPECT_EQ(moved.size(), 3u) << "nothing to move";
  EXPECT_EQ(ErrorOf([&] { g.RelocateColumn(1, 5); }), kIndexText);
  // Row selection keeps the current column where it is.
  g.SetOptions(g.options() | goRowSelect);
  g.RelocateColumn(1, 4);
  EXPECT_EQ(g.current().x, 1);
  EXPECT_EQ(g.anchor().x, 4);
}

TEST(GridModelTest, RowsAsTallAsTheirFontAndTheLineNumberColumn) {
  GridModel g = Plain();
  EXPECT_EQ(g.default_row_height(), 24) << "no font given yet";
  g.SetRowHeight(2, 40);
  g.SetFontHeight(13);
  EXPECT_EQ(g.default_row_height(), 17);
  EXPECT_EQ(g.RowHeight(2), 17) << "the rows lose their own heights";
  EXPECT_EQ(g.OwnRowRecords(), 0u);
  g.SetAutoSize(false);
  g.SetFontHeight(20);
  EXPECT_EQ(g.default_row_height(), 17);
  g.SetAutoSize(true);
  EXPECT_EQ(g.default_row_height(), 24);

  // Line numbers: column 0 as wide as the largest number that can show, + 4.
  GridModel n = Plain();
  n.text_width = [](const std::string& s) { return 7 * static_cast<int>(s.size()); };
  n.ResizeGrid(5, 200);
  n.SetOptions(n.options() | goLineNumber);
  EXPECT_EQ(n.ColWidth(0), 11) << "rows 1..7 show: \"8\"";
  n.SetDefaultLineNumberWidth(30);
  EXPECT_EQ(n.ColWidth(0), 30);
  n.SetDefaultLineNumberWidth(0);
  n.SetTopLeft(1, 100);
  EXPECT_EQ(n.ColWidth(0), 25) << "scrolled to row 100: \"107\"";
  n.SetTopLeft(1, 1);
  EXPECT_EQ(n.ColWidth(0), 11);
  n.SetOptions(n.options() & ~uint32_t{goLineNumber});
  EXPECT_EQ(n.ColWidth(0), 64);
  n.SetNScrlRows(1);
  EXPECT_EQ(n.LineNumberText(0), "");
  EXPECT_EQ(n.LineNumberText(1), "") << "a frozen row has no number";
  EXPECT_EQ(n.LineNumberText(2), "1");
  EXPECT_EQ(n.LineNumberText(9), "8");
}

TEST(GridModelTest, OptionsSizesStreamingAndPaintingProperties) {
  GridModel g = Plain();
  EXPECT_EQ(g.options(), 0x1E08u);
  g.SetOptions(goRowSelect | goAlwaysShowEditor | goEditing);
  EXPECT_EQ(g.options(), uint32_t{goRowSelect | goEditing}) << "row selection drops the always-shown editor";
  EXPECT_EQ(g.current().x, 1);
  EXPECT_EQ(g.anchor().x, 4);
  g.ResizeGrid(8, 40);
  EXPECT_EQ(g.anchor().x, 7) << "with row selection the anchor stays on the last column";
  EXPECT_EQ(g.VertRangeMax(), 127);
  g.scroll_bars = GridModel::kHorizontal;
  EXPECT_EQ(g.VertRangeMax(), 0) << "no vertical bar, no range";

  GridModel a, b;
  a.SetColWidth(1, 80);
  EXPECT_EQ(a.StoredColWidths(&b), (std::vector<int>{64, 80, 64, 64, 64}));
  b.SetColWidth(1, 80);
  EXPECT_EQ(a.StoredColWidths(&b), std::nullopt) << "as the ancestor: nothing written";
  EXPECT_TRUE(a.StoredRowHeights(nullptr).has_value());
  EXPECT_EQ(ErrorOf([&] { a.LoadColWidths({1, 2}); }), kIndexText);
  a.LoadRowHeights({10, 20, 30, 40, 24});
  EXPECT_EQ(a.RowHeight(3), 40);
  EXPECT_EQ(a.OwnRowRecords(), 4u);

  EXPECT_EQ(GridColorRgb(g.border_color), 0x808080u);
  EXPECT_EQ(g.ScrollLineColor(), kClSilver);
  g.color = kClSilver;
  EXPECT_EQ(g.ScrollLineColor(), kClGray);
  EXPECT_EQ(GridColorRgb(0x0000FF), 0xFF0000u) << "stored blue-green-red";
  EXPECT_EQ(g.bitmap_width(), 8);
  g.SetOffScreenDrawing(true);
  EXPECT_EQ(g.bitmap_width(), 300);
  EXPECT_EQ(g.bitmap_height(), 200);
}

// What painting asks the model: the text's start, the focus rectangle, the cell's state.
TEST(GridModelTest, WhatPaintingAsks) {
  // Centred and wider than the cell: left of its left + 2, the halving truncated toward zero.
  struct Text { int width, alignment, want; };
  for (const Text& t : {Text{20, 0, 12}, Text{20, 1, 78}, Text{20, 2, 45}, Text{100, 2, 5}, Text{101, 2, 5}})
    EXPECT_EQ(GridTextX({10, 0, 100, 20}, t.width, t.alignment), t.want) << t.width << " " << t.alignment;
  struct Focus { uint32_t options; bool focused; bool want; };
  for (const Focus& f : {Focus{0, true, true}, Focus{0, false, false}, Focus{goEditing, true, true},
                         Focus{goEditing | goAlwaysShowEditor, true, false}, Focus{goRowSelect, true, false}}) {
    GridModel g = Plain();
    g.SetOptions(g.options() | f.options);
    g.SetFocused(f.focused);
    EXPECT_EQ(g.ShowsFocusRect(1, 1), f.want) << std::hex << f.options << " " << f.focused;
    EXPECT_FALSE(g.ShowsFocusRect(2, 1));
  }
  GridModel g = Plain();
  g.SetFocused(true);
  g.SetCurrentCell(1, 1, true, true);
  g.SetCurrentCell(3, 2, false, true);  // range selection: the anchor stays at (1, 1)
  EXPECT_EQ(g.SelectedRange(), (GridRange{1, 1, 3, 2}));
  EXPECT_EQ(g.CellDrawState(2, 2), unsigned{dsSelected});
  EXPECT_EQ(g.CellDrawState(3, 2), unsigned{dsSelected | dsFocused});
  EXPECT_EQ(g.CellDrawState(4, 2), 0u);
  EXPECT_EQ(g.CellDrawState(0, 2), unsigned{dsFixed});
}

// Tab with goTabs steps through the cells, wrapping at the row's end and skipping columns that
// are no tab stops; without the option the key is not the grid's.
TEST(GridModelTest, TabStepsThroughTheCells) {
  GridModel g = Plain();
  EXPECT_FALSE(g.KeyDown(kGridKeyTab, false, false));
  g.SetOptions(g.options() | goTabs);
  g.SetColTabStop(3, false);
  std::vector<GridCoord> seen;
  for (int i = 0; i < 3; ++i) {
    g.KeyDown(kGridKeyTab, false, false);
    seen.push_back(g.current());
  }
  EXPECT_EQ(seen, (std::vector<GridCoord>{{2, 1}, {4, 1}, {1, 2}}));
  g.KeyDown(kGridKeyTab, false, true);
  EXPECT_EQ(g.current(), (GridCoord{4, 1}));
  EXPECT_EQ(g.anchor(), g.current()) << "a backward step moves the anchor with it";
  g.SetCurrentCell(1, 1, true, true);
  g.KeyDown(kGridKeyLeftTab, false, false);
  EXPECT_EQ(g.current(), (GridCoord{4, 4})) << "back from the first cell: the last one";
  EXPECT_FALSE(g.KeyDown(kGridKeyTab, false, false, true)) << "Alt+Tab is not the grid's";
}

// The editor: Enter or F2 opens it on the current cell with the owner's text, every change is
// committed, Enter closes it again, a typed character opens it with that character.
TEST(GridModelTest, TheInPlaceEditor) {
  using namespace plat::ui;
  GridModel g = Plain(goEditing);
  std::vector<std::string> log;
  g.events.get_edit_text = [](int c, int r) { return "A" + std::to_string(c) + std::to_string(r); };
  g.events.set_edit_text = [&](int c, int r, const std::string& t) {
    log.push_back("set " + std::to_string(c) + std::to_string(r) + " " + t);
  };
  g.events.begin_edit = [&](int c, int r) { log.push_back("begin " + std::to_string(c) + std::to_string(r)); };
  g.events.end_edit = [&](int c, int r) { log.push_back("end " + std::to_string(c) + std::to_string(r)); };
  g.SetFocused(true);
  ASSERT_TRUE(g.KeyPress('\r'));
  EXPECT_TRUE(g.editor_shown());
  EXPECT_EQ(g.editor().text, "A11");
  EXPECT_EQ(g.editor().sel_end, 3);
  EXPECT_TRUE(g.editor().visible);
  EXPECT_EQ(g.editor().rect, (GridRect{65, 25, 129, 49}));
  EXPECT_TRUE(g.CellUnderEditor(1, 1));
  EXPECT_TRUE(g.EditorKeyPress('x'));
  EXPECT_EQ(g.editor().text, "x") << "the selected text is typed over";
  EXPECT_FALSE(g.EditorKeyPress('\r')) << "Enter goes to the grid and closes the editor";
  EXPECT_FALSE(g.editor_shown());
  EXPECT_FALSE(g.editor().visible);
  EXPECT_EQ(g.editor_col(), -1);
  EXPECT_TRUE(g.KeyPress('q')) << "a character opens the editor with it";
  EXPECT_EQ(g.editor().text, "q");
  // Right at the text's end leaves the editor for the next cell, which closes it.
  EXPECT_TRUE(g.EditorKeyDown(kKeyRight, false, false, false));
  EXPECT_EQ(g.current(), (GridCoord{2, 1}));
  EXPECT_FALSE(g.editor_shown());
  EXPECT_TRUE(g.KeyDown(kGridKeyF2, false, false));
  EXPECT_EQ(g.editor().text, "A21");
  EXPECT_EQ(g.editor().sel_start, 3) << "F2 puts the caret at the end";
  EXPECT_EQ(log, (std::vector<std::string>{"begin 11", "set 11 x", "set 11 x", "end 11", "begin 11",
                                           "set 11 q", "set 11 q", "end 11", "begin 21"}));
  // A refused text still ends the edit.
  g.events.set_edit_text = [](int, int, const std::string&) { throw std::runtime_error("no"); };
  EXPECT_THROW(g.KeyDown(kGridKeyF2, false, false), std::runtime_error);
  EXPECT_EQ(log.back(), "end 21");
  EXPECT_EQ(g.editor_col(), -1);
  EXPECT_FALSE(g.editor().visible);
}

// Which keys leave the editor for the grid: with the editor always shown, Left and Right at the
// text's ends or over the whole text; without it Left, Home and End only with no selection.
TEST(GridModelTest, EditorKeysThatLeaveTheText) {
  using namespace plat::ui;
  struct Case { bool always; int start, end; unsigned key; bool ctrl; bool to_grid; };
  const Case cases[] = {
      {true, 0, 0, kKeyLeft, false, true},   {true, 1, 1, kKeyLeft, false, false},
      {true, 0, 3, kKeyLeft, false, true},   {true, 3, 3, kKeyRight, false, true},
      {true, 1, 1, kKeyRight, false, false}, {true, 0, 3, kKeyRight, false, true},
      {true, 1, 1, kKeyLeft, true, true},    {false, 0, 3, kKeyLeft, false, false},
      {false, 0, 3, kKeyRight, false, true}, {false, 0, 3, kKeyEnd, false, false},
      {false, 0, 0, kKeyHome, false, true},  {false, 1, 2, kKeyUp, false, true},
      {false, 1, 1, kKeyDelete, false, false},
  };
  for (const Case& c : cases) {
    GridModel g = Plain();
    g.events.get_edit_text = [](int, int) { return std::string("abc"); };
    g.SetOptions(g.options() | goEditing | (c.always ? uint32_t{goAlwaysShowEditor} : 0u));
    g.SetFocused(true);
    g.KeyDown(kKeyRight, false, false);
    if (!c.always) g.KeyPress('\r');
    ASSERT_TRUE(g.editor().visible);
    g.SetEditorSelection(c.start, c.end);
    EXPECT_EQ(g.EditorKeyDown(c.key, c.ctrl, false, false), c.to_grid)
        << c.always << " " << c.start << ".." << c.end << " key " << std::hex << c.key;
  }
  // Always shown: the editor follows the current cell, and Enter selects all, then the end.
  GridModel g = Plain();
  g.events.get_edit_text = [](int c, int) { return std::string(static_cast<size_t>(c), 'z'); };
  g.SetOptions(g.options() | goEditing | goAlwaysShowEditor);
  EXPECT_EQ(g.editor().text, "z") << "the always-shown editor opens with the option";
  g.SetFocused(true);
  g.KeyDown(kKeyRight, false, false);
  EXPECT_TRUE(g.editor_shown());
  EXPECT_EQ(g.editor().text, "zz");
  EXPECT_EQ(g.editor().rect.left, 130);
  g.EditorKeyPress('\r');
  EXPECT_EQ(g.editor().sel_start, 2);
  g.EditorKeyPress('\r');
  EXPECT_EQ(g.editor().sel_start, 0);
  EXPECT_EQ(g.editor().sel_end, 2);
}

// Sizing on a column line in the header, fixed columns included; a drag down to 1 pixel or
// less changes nothing.
TEST(GridModelTest, SizingDrags) {
  GridModel g = Plain(goColSizing | goRowSizing);
  EXPECT_EQ(g.CalcSizingState(128, 10).state, GridMouseState::kColSizing);
  EXPECT_EQ(g.CalcSizingState(128, 10).index, 1);
  EXPECT_EQ(g.CalcSizingState(128, 60).state, GridMouseState::kNormal) << "below the header";
  EXPECT_EQ(g.CalcSizingState(10, 49).state, GridMouseState::kRowSizing);
  EXPECT_FALSE(g.MouseDown(128, 10, false));
  EXPECT_EQ(g.mouse_state(), GridMouseState::kColSizing);
  g.MouseMove(150, 10);
  EXPECT_EQ(g.sizing_pos(), 151);
  EXPECT_TRUE(g.MouseUp(150, 10));
  EXPECT_EQ(g.ColWidth(1), 86);
  g.MouseDown(63, 10, false);  // the fixed column's own line
  g.MouseMove(40, 10);
  g.MouseUp(40, 10);
  EXPECT_EQ(g.ColWidth(0), 41);
  g.MouseDown(10, 48, false);  // row 1's line, in the fixed column
  g.MouseMove(10, 20);
  g.MouseUp(10, 20);
  EXPECT_EQ(g.RowHeight(1), 24) << "a size of 1 or less is refused";
  EXPECT_EQ(g.mouse_state(), GridMouseState::kNormal);
  GridModel off = Plain();
  EXPECT_EQ(off.CalcSizingState(128, 10).state, GridMouseState::kNormal);
}

// Moving a row by its header: the drag ends on another row and the row moves there. Marking
// columns by their headers with goMultiSelect: the range shows toggled while dragged and is
// toggled at the release, clearing the row marks. Enter and Space mark the current row.
TEST(GridModelTest, MovingAndMarkingDrags) {
  GridModel g = Plain(goRowMoving);
  std::vector<std::pair<int, int>> moved;
  g.events.row_moved = [&](int f, int t) { moved.push_back({f, t}); };
  g.SetRowHeight(1, 23);
  ASSERT_TRUE(g.MouseDown(10, 30, false));
  EXPECT_EQ(g.mouse_state(), GridMouseState::kRowMoving);
  EXPECT_FALSE(g.MouseMove(10, 90)) << "over the headers the row stays";
  EXPECT_TRUE(g.MouseMove(100, 90));
  EXPECT_EQ(g.move_to(), 3);
  EXPECT_TRUE(g.MouseUp(100, 90));
  EXPECT_EQ(moved, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_EQ(g.RowHeight(3), 23);
  EXPECT_EQ(g.current().y, 3);

  GridModel m = Plain(goSelectCol | goMultiSelect);
  m.SetRowMarked(2, true);
  ASSERT_TRUE(m.MouseDown(70, 10, false));
  EXPECT_EQ(m.mouse_state(), GridMouseState::kColMarking);
  EXPECT_TRUE(m.MouseMove(200, 10));
  EXPECT_TRUE(m.CellShowsMarked(2, 3)) << "the dragged range shows toggled";
  EXPECT_FALSE(m.ColMarked(2));
  EXPECT_TRUE(m.CellShowsMarked(4, 2)) << "row 2's mark";
  EXPECT_FALSE(m.CellShowsMarked(4, 3));
  m.MouseUp(200, 10);
  EXPECT_TRUE(m.ColMarked(1) && m.ColMarked(2) && m.ColMarked(3));
  EXPECT_FALSE(m.RowMarked(2));
  EXPECT_FALSE(m.CellShowsMarked(4, 3));

  GridModel one = Plain(goSelectCol);
  EXPECT_FALSE(one.MouseDown(70, 10, false)) << "one column: a click toggles it";
  EXPECT_TRUE(one.ColMarked(1));
  one.MouseDown(140, 10, false);
  EXPECT_FALSE(one.ColMarked(1));
  EXPECT_TRUE(one.ColMarked(2));

  GridModel r = Plain(goSelectRow);
  EXPECT_TRUE(r.KeyPress(' '));
  EXPECT_TRUE(r.RowMarked(1));
  EXPECT_TRUE(r.KeyPress('\r'));
  EXPECT_FALSE(r.RowMarked(1));
  EXPECT_FALSE(Plain().KeyPress(' ')) << "no marking option: not the grid's";
}

}  // namespace gridtest
