// The default-printer grid's geometry: one column kept one pixel narrower than the client,
// one fixed header row, 16-pixel rows. The scroll positions of a grid that cannot scroll (the
// usual case: a few drivers) divide by a zero span and answer -1 instead of failing.
#include <gtest/gtest.h>

#include <stdexcept>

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
  g.options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goThumbTracking;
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
  g.options |= goRangeSelect;
  ASSERT_TRUE(g.MouseDown(10, 20, false));
  EXPECT_TRUE(g.MouseMove(10, 60));
  EXPECT_EQ(g.current().y, 1);
  EXPECT_EQ(g.anchor().y, 3);
  g.MouseUp(10, 60);
}

}  // namespace gridtest
