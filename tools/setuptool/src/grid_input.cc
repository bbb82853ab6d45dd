// The grid's keys, characters, mouse drags and in-place editor (grid_model.h): navigation and
// Tab, F2 and Enter for the editor, Enter and Space for marks; selecting, sizing, moving and
// marking drags with their 60 ms auto-scroll; the editor's load, commit and detach.
#include <algorithm>

#include "platform/window.h"
#include "setuptool/grid_model.h"

namespace setuptool {
namespace {
// Codes as KeyPress and EditorKeyPress receive them, not the key numbers of KeyDown: a control
// character is its letter's place in the alphabet, so Ctrl+V is 22 and Ctrl+X is 24.
constexpr unsigned kEnter = '\r', kBackspace = 8, kTab = 9, kEscape = 27, kCtrlV = 22, kCtrlX = 24;
}  // namespace

// ---- focus and the editor ----

void GridModel::SetFocused(bool on) {
  // An unchanged state returns at once, so MouseDown can call this at every press without
  // disturbing an open editor.
  if (on == focused_) return;
  focused_ = on;
  // focused_ must be set before this, since CanShowEditor reads it. On losing the focus the editor
  // closes and commits its text; with goAlwaysShowEditor it stays attached with its text and gives
  // up just the focus flag.
  if (on) SyncEditor();
  else if (!(options_ & goAlwaysShowEditor)) CloseEditor();
  else editor_.focused = false;
}

// editor_shown_ is the wish that OpenEditor records; the options and the focus decide whether it
// takes effect. A wish made without focus stays recorded, and SetFocused fulfils it later through
// SyncEditor.
bool GridModel::CanShowEditor() const {
  return (options_ & goEditing) && !(options_ & goRowSelect) && editor_shown_ &&
         ((options_ & goAlwaysShowEditor) || focused_);
}

void GridModel::OpenEditor() {
  editor_shown_ = true;
  SyncEditor();
}
// The wish is cleared before the detach, so a set_edit_text or end_edit handler that leads back to
// SyncEditor finds CanShowEditor false and cannot reattach the editor.
void GridModel::CloseEditor() {
  editor_shown_ = false;
  DetachEditor();
}
void GridModel::SetEditorShown(bool on) {
  if (!on) return CloseEditor();
  OpenEditor();
  // Puts the caret behind the last byte, where a fresh load in SyncEditor leaves the whole text
  // selected.
  editor_.sel_start = editor_.sel_end = static_cast<int>(editor_.text.size());
}
// On a newly loaded cell the whole text is selected, so the character replaces it: "7" typed on
// "120" gives "7", and Backspace gives an empty text. If the editor may not be shown, the column
// stays -1 and the character is dropped.
void GridModel::OpenEditorWithChar(unsigned ch) {
  OpenEditor();
  if (editor_col_ >= 0) EditorKeyPress(ch);
}

// Brings the editor to the current cell. It reloads the text when the cell has changed and
// otherwise just places the editor again, so calling it after a scroll or a click keeps what was
// typed.
void GridModel::SyncEditor() {
  if (!CanShowEditor()) return;
  if (!editor_made_ || editor_col_ != current_.x || editor_row_ != current_.y) {
    // The old cell's text has to be committed while editor_col_ and editor_row_ still name that
    // cell; the next lines overwrite both.
    if (editor_made_) DetachEditor();
    editor_made_ = true;
    editor_col_ = current_.x;
    editor_row_ = current_.y;
    editor_.text.clear();
    editor_.mask = events.get_edit_mask ? events.get_edit_mask(editor_col_, editor_row_) : std::string();
    editor_.text = events.get_edit_text ? events.get_edit_text(editor_col_, editor_row_) : std::string();
    editor_.max_length = 0;  // the grid sets no limit
    can_modify_ = editor_.max_length != -1;
    // Selection offsets count bytes of the text. Selecting all of it makes the first typed
    // character replace the old value.
    editor_.sel_start = 0;
    editor_.sel_end = static_cast<int>(editor_.text.size());
    if (events.begin_edit) events.begin_edit(editor_col_, editor_row_);
  }
  // The handlers above may have closed the editor or changed the options, so the condition is
  // tested again before the editor is placed.
  if (!CanShowEditor()) return;
  editor_.rect = GetCellRect(current_.x, current_.y);
  // An empty rectangle hides the editor but leaves it attached, so its text survives until the
  // cell has a rectangle again or the editor is detached.
  editor_.visible = !editor_.rect.empty();
  if (editor_.visible && focused_) editor_.focused = true;
}

// The edit ends even when the owner refuses its text: end, hide and detach, then pass it on.
void GridModel::DetachEditor() {
  // Both indexes at -1 mean that nothing is attached; a repeated detach then commits nothing and
  // raises no second end_edit.
  if (!editor_made_ || (editor_col_ == -1 && editor_row_ == -1)) return;
  auto finish = [this] {
    // The cell is copied before the indexes are reset: end_edit still learns which cell was
    // edited, while a detach started from inside that handler already finds nothing to do.
    int c = editor_col_, r = editor_row_;
    editor_col_ = editor_row_ = -1;
    editor_.visible = editor_.focused = false;
    if (events.end_edit) events.end_edit(c, r);
  };
  try {
    CommitEditorText();
  } catch (...) {
    // The exception also leaves SyncEditor before it loads the next cell, so the editor stays
    // detached until the next sync.
    finish();
    throw;
  }
  finish();
}

// Hands over the text without comparing it to what was loaded, so set_edit_text must expect
// unchanged values too: it runs at each detach and at each edit made through SetEditorText.
void GridModel::CommitEditorText() {
  if (editor_col_ != -1 && editor_row_ != -1 && events.set_edit_text)
    events.set_edit_text(editor_col_, editor_row_, editor_.text);
}

void GridModel::SetEditorText(const std::string& text) {
  editor_.text = text;
  int n = static_cast<int>(text.size());
  // A shorter text pulls the selection in: with 4 to 6 selected, setting "abc" leaves the caret at
  // 3.
  editor_.sel_start = std::min(editor_.sel_start, n);
  editor_.sel_end = std::min(editor_.sel_end, n);
  CommitEditorText();
}
// Accepts the ends in either order and keeps start <= end, on which the erase and replace lengths
// in EditorKeyPress depend. On a text of 4 bytes, (5, 2) becomes 2 to 4.
void GridModel::SetEditorSelection(int start, int end) {
  int n = static_cast<int>(editor_.text.size());
  editor_.sel_start = std::clamp(std::min(start, end), 0, n);
  editor_.sel_end = std::clamp(std::max(start, end), 0, n);
}

// Decides whether a key belongs to the edit or to the grid. False leaves it to the edit; true
// means it is used up, even when KeyDown found nothing to move.
bool GridModel::EditorKeyDown(unsigned key, bool ctrl, bool shift, bool alt) {
  using namespace plat::ui;
  const int len = static_cast<int>(editor_.text.size());
  const int s = editor_.sel_start, e = editor_.sel_end;
  const bool always = options_ & goAlwaysShowEditor;
  // The arrows leave the cell from the edge of the text. In "120" with the caret at 3, Right goes
  // to the grid; with the caret at 1 it stays in the edit. With all three bytes selected Right
  // leaves the cell, but Left does so just with goAlwaysShowEditor, and otherwise stays in the
  // edit.
  const bool forward = always || key == kKeyRight || s == e;
  const bool at_left = s == 0 && (e == 0 || e == len);
  const bool at_right = (s == 0 || s == e) && e == len;
  bool to_grid = false;
  switch (key) {
    // KeyDown has no case for Escape, so sending it there simply keeps it away from the edit.
    case kKeyUp: case kKeyDown: case kKeyPageUp: case kKeyPageDown: case kKeyEscape:
      to_grid = true;
      break;
    case kGridKeyTab: case kGridKeyLeftTab:
      to_grid = !alt;
      break;
    case kKeyInsert:
      // Plain Insert goes to the grid, which ignores it. Shift+Insert is paste, so it is swallowed
      // when the text may not change; Ctrl+Insert, the copy key, passes through.
      if (!shift && !ctrl) to_grid = true;
      else if (shift && !ctrl && !can_modify_) return true;
      break;
    case kKeyLeft: case kKeyHome:
      to_grid = forward && (ctrl || at_left);
      break;
    case kKeyRight: case kKeyEnd:
      to_grid = forward && (ctrl || at_right);
      break;
    case kGridKeyF2:
      // While the editor stays open or lacks the focus, F2 works on the selection: with
      // goAlwaysShowEditor it alternates between the whole text and a caret at the end. Otherwise
      // it goes to KeyDown, which closes the editor and so commits the text.
      if (always || !editor_.focused) {
        if (always && !(s == 0 && e == len)) SetEditorSelection(0, len);
        else SetEditorSelection(len, len);
        return true;
      }
      to_grid = true;
      break;
    case kKeyDelete:
      if (!can_modify_) return true;
      break;
    default:
      break;
  }
  if (!to_grid) return false;
  KeyDown(key, ctrl, shift, alt);
  return true;
}

// True when the character changed the text or is a control character, such as Ctrl+V, whose effect
// is left to the caller; false when it was refused or used up here.
bool GridModel::EditorKeyPress(unsigned ch) {
  // The grid's own character rules first: without goAlwaysShowEditor Enter closes the editor.
  if (editor_col_ < 0) return false;
  const int len = static_cast<int>(editor_.text.size());
  if (ch == kEnter && (options_ & goEditing) && !(options_ & goAlwaysShowEditor)) {
    // KeyPress closes the editor here, which commits and detaches it, so nothing after this may
    // touch the text.
    KeyPress(ch);
    return false;
  }
  // The owner's filter sees byte values from 32 to 255; Backspace and the other control characters
  // bypass it.
  if (ch >= 32 && ch <= 255 && events.accepts_edit_key && !events.accepts_edit_key(ch)) {
    if (events.beep) events.beep();
    return false;
  }
  if ((ch == kBackspace || ch == kCtrlV || ch == kCtrlX || (ch >= 32 && ch <= 255)) && !can_modify_) return false;
  // Reached when Enter may not close the editor: it alternates between selecting the whole text
  // and a caret at the end.
  if (ch == kEnter) {
    editor_.sel_start == 0 && editor_.sel_end == len ? SetEditorSelection(len, len) : SetEditorSelection(0, len);
    return false;
  }
  if (ch == kTab || ch == kEscape) return false;
  // What reaches the edit: a character replaces the selection, Backspace removes it (or the
  // byte before the caret).
  int s = editor_.sel_start, e = editor_.sel_end;
  std::string t = editor_.text;
  if (ch == kBackspace) {
    // Without a selection Backspace widens the range by one byte to the left: "abc" with the caret
    // at 2 becomes "ac" with the caret at 1. At offset 0 the range stays empty and nothing is
    // erased.
    if (s == e && s > 0) --s;
    t.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
  } else if (ch >= 32 && ch <= 255) {
    // Typing "5" over bytes 1 to 3 of "120" gives "15" with the caret at 2.
    t.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), 1, static_cast<char>(ch));
    ++s;
  } else {
    return true;
  }
  // The caret is set first because SetEditorText clamps it to the new length and then calls the
  // owner.
  editor_.sel_start = editor_.sel_end = s;
  SetEditorText(t);
  return true;
}

// ---- keys ----

void GridModel::FocusCellAt(GridCoord c, bool move_anchor) {
  // The cell must change before the sync, which loads whatever current_ names. Moves by key raise
  // click just as the mouse does.
  SetCurrentCell(c.x, c.y, move_anchor, true);
  SyncEditor();
  if (events.click) events.click();
}

// Each key first computes a wanted cell nc and a wanted top-left cell nt; the end of the method
// clamps and applies both. The result is true when something moved, so an arrow at the edge of the
// grid returns false.
bool GridModel::KeyDown(unsigned key, bool ctrl, bool shift, bool alt) {
  using namespace plat::ui;
  // A key the owner vetoes counts as handled, so the caller does not pass it on.
  if (events.accepts_grid_key && !events.accepts_grid_key(key, shift)) return true;
  GridLayout l = CalcLayout();
  const int fc = l.horz.fixed_count, fr = l.vert.fixed_count;
  GridCoord nc = current_, nt = top_left_;
  // A page is one less than the number of whole cells, so one stays in view: with rows 3 to 12
  // whole, page_h is 9 and row 12 becomes the top. The minimum of 1 keeps the key working when a
  // single cell fits.
  int page_w = std::max(1, l.horz.last_full_cell - top_left_.x);
  int page_h = std::max(1, l.vert.last_full_cell - top_left_.y);
  bool rows = options_ & goRowSelect;
  bool move_anchor = !shift;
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
      if (ctrl) nc = {fc, fr};
      else if (rows) nc.y = fr;
      else nc.x = fc;
      break;
    case kKeyLeft:
      // With goRowSelect, Left and Right step through rows, and their Ctrl forms do nothing.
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
      // Ctrl with Up or Down scrolls by a row and leaves the current cell where it is, even if it
      // goes out of view.
      if (ctrl) nt.y -= 1; else nc.y -= 1;
      break;
    case kKeyDown:
      if (ctrl) nt.y += 1; else nc.y += 1;
      break;
    case kGridKeyTab: case kGridKeyLeftTab: {
      // Without goTabs the key moves the focus to the next control instead.
      if (ctrl || alt || !(options_ & goTabs)) return false;
      bool back = shift || key == kGridKeyLeftTab;
      // Shift means backwards here, so the anchor moves along instead of a selection being
      // extended.
      move_anchor = true;
      // Walks cell by cell, wrapping at row ends, to the next tab stop. Coming back to the
      // starting column also ends it: with columns 1 to 3, none a stop, Tab from column 2 of row 5
      // ends at column 2 of row 6. The guard bounds the walk by the number of cells.
      for (int guard = 0; guard <= col_count_ * row_count_; ++guard) {
        if (!back) {
          if (++nc.x > col_count_ - 1) {
            nc.x = fc;
            if (++nc.y > row_count_ - 1) nc.y = fr;
          }
        } else if (--nc.x < fc) {
          nc.x = col_count_ - 1;
          if (--nc.y < fr) nc.y = row_count_ - 1;
        }
        if (ColTabStop(nc.x) || nc.x == current_.x) break;
      }
      break;
    }
    case kGridKeyF2:
      if (ctrl || (options_ & goAlwaysShowEditor)) return false;
      SetEditorShown(!editor_shown_);
      return (options_ & goEditing) != 0;
    default:
      return false;
  }
  bool moved = false;
  GridCoord max = MaxTopLeftFor({col_count_ - 1, row_count_ - 1});
  // std::clamp needs its lower bound not above the upper one; the inner std::max ensures that when
  // the whole grid fits and max lies before the first scrolled cell.
  nt.x = std::clamp(nt.x, fc, std::max(fc, max.x));
  nt.y = std::clamp(nt.y, fr, std::max(fr, max.y));
  // Scrolling comes before the cell change, so the sync in FocusCellAt places the editor by the
  // new layout.
  if (!(nt == top_left_)) {
    SetTopLeft(nt.x, nt.y);
    moved = true;
  }
  // Frozen cells can be current; own fixed ones cannot.
  nc.x = std::clamp(nc.x, std::min(own_fixed_cols_, col_count_ - 1), col_count_ - 1);
  nc.y = std::clamp(nc.y, std::min(own_fixed_rows_, row_count_ - 1), row_count_ - 1);
  if (!(nc == current_)) {
    FocusCellAt(nc, move_anchor);
    moved = true;
  }
  return moved;
}

bool GridModel::KeyPress(unsigned ch) {
  if (options_ & goEditing) {
    if (ch == kEnter && !(options_ & goAlwaysShowEditor)) {
      // Enter alternates between opening and closing; closing commits the text through
      // DetachEditor.
      editor_shown_ ? CloseEditor() : OpenEditor();
      return true;
    }
    // A typed character opens the editor with it.
    if (ch == kBackspace || (ch >= 32 && ch != 127)) {
      OpenEditorWithChar(ch);
      return true;
    }
    return false;
  }
  // Without goEditing, Enter and Space toggle marks, provided rows or columns can be marked at
  // all.
  if ((ch != kEnter && ch != ' ') || !(options_ & (goSelectRow | goSelectCol))) return false;
  const bool multi = options_ & goMultiSelect;
  GridRange r = SelectedRange();
  if (options_ & goSelectRow) {
    if (!multi) r.top = r.bottom = current_.y;
    // Each row is toggled on its own, so a mixed range is inverted: with row 3 marked and row 4
    // not, afterwards 4 is marked and 3 is not. Rows win when both goSelectRow and goSelectCol are
    // set.
    for (int i = r.top; i <= r.bottom; ++i) SetRowMarked(i, !RowMarked(i));
  } else {
    if (!multi) r.left = r.right = current_.x;
    for (int i = r.left; i <= r.right; ++i) SetColMarked(i, !ColMarked(i));
  }
  return true;
}

bool GridModel::Click(int x, int y, bool shift) {
  GridCoord c = CellAtPoint(x, y);
  // A point outside the cells has a negative index and is refused by the same test as the fixed
  // cells.
  if (c.x < own_fixed_cols_ || c.y < own_fixed_rows_) return false;
  SetCurrentCell(c.x, c.y, !shift, true);
  return true;
}

// ---- mouse ----

GridModel::SizingHit GridModel::CalcSizingState(int x, int y) const {
  SizingHit hit;
  if (!(options_ & (goColSizing | goRowSizing))) return hit;
  GridLayout l = CalcLayout();
  bool horz;
  // Column borders are caught in the header rows and row borders in the header columns; in the
  // corner, columns win if both may be sized.
  if (y < l.vert.fixed_end && (options_ & goColSizing)) horz = true;
  else if (x < l.horz.fixed_end && (options_ & goRowSizing)) horz = false;
  else return hit;
  const AxisLayout& a = horz ? l.horz : l.vert;
  const int pos = horz ? x : y;
  int range = a.line_width, back = 0;
  // A thin line gets a wider catch zone centred on it. With a zone of 7 and a line of 1, back is
  // 3, so the zone runs from 3 pixels before the line to 3 after it.
  if (a.line_width < kSizingZone) {
    range = kSizingZone;
    back = (kSizingZone - a.line_width) / 2;
  }
  auto found = [&](int i, int line) {
    hit.state = horz ? GridMouseState::kColSizing : GridMouseState::kRowSizing;
    hit.index = i;
    hit.pos = line;
    // The distance from the pointer to the line is kept so the line does not jump when caught:
    // caught at 98, a line at 100 has offset 2, and a pointer at 120 puts it at 122.
    hit.offset = line - pos;
  };
  // i lives outside the loops because the test after them needs the cell at which the walk crossed
  // the client edge.
  int line = 0, i = 0;
  bool past_edge = false;
  for (int group = 0; group < 2 && !past_edge; ++group) {
    // The fixed cells come first, then the cells from the first scrolled one on. Those scrolled
    // out between them take no space, so line simply runs on.
    int from = group == 0 ? 0 : a.first_scroll_cell, to = group == 0 ? a.fixed_count : a.cell_count;
    for (i = from; i < to; ++i) {
      line += SizeOf(horz, i);
      if (line > a.client_extent) {
        past_edge = true;
        break;
      }
      if (pos >= line - back && pos < line - back + range) {
        found(i, line);
        return hit;
      }
      line += a.line_width;
    }
  }
  // The client edge sizes the cell that crosses it; a grid that ends before it has no cell
  // there to size.
  if (past_edge && pos >= a.client_extent - back && pos <= a.client_extent) found(i, a.client_extent);
  return hit;
}

// A cell a move or selection drag reaches: at or after the fixed cells, at most one past the
// last fully visible ones.
bool GridModel::MoveWithin(GridCoord c, const GridLayout& l) const {
  return c.x >= l.horz.fixed_count && c.y >= l.vert.fixed_count && c.x <= l.horz.last_full_cell + 1 &&
         c.y <= l.vert.last_full_cell + 1;
}

// True for the drags that AutoScrollTick serves: selecting, moving and marking. A sizing drag
// starts as well but returns false.
bool GridModel::MouseDown(int x, int y, bool shift, bool double_click) {
  SetFocused(true);
  if (double_click) {
    if (events.dbl_click) events.dbl_click();
    return false;
  }
  // Borders are tested before cells, since a press on one would otherwise move or mark the header
  // it lies in.
  SizingHit hit = CalcSizingState(x, y);
  if (hit.state != GridMouseState::kNormal) {
    mouse_state_ = hit.state;
    sizing_index_ = hit.index;
    sizing_pos_ = hit.pos;
    sizing_offset_ = hit.offset;
    return false;
  }
  GridCoord c = CellAtPoint(x, y);
  if (c.x < 0 || c.y < 0) return false;
  if (c.x >= own_fixed_cols_ && c.y >= own_fixed_rows_) {
    if (options_ & goEditing) {
      // In an editing grid a press starts no selection drag. A press on the current cell opens the
      // editor; on another cell it moves there, and the editor follows just if it was already
      // wanted.
      if (c == current_) OpenEditor();
      else {
        SetCurrentCell(c.x, c.y, true, true);
        SyncEditor();
      }
      if (events.click) events.click();
      return false;
    }
    mouse_state_ = GridMouseState::kSelecting;
    if (shift) ExtendSelectionTo(c);
    else SetCurrentCell(c.x, c.y, true, true);
    return true;
  }
  // A header: row headers in column 0, column headers in row 0, past the fixed and frozen cells.
  const bool row_header = c.x == 0 && c.y >= fixed_rows();
  const bool col_header = !row_header && c.y == 0 && c.x >= fixed_cols();
  if (!row_header && !col_header) return false;
  const int index = row_header ? c.y : c.x;
  // Moving takes precedence over marking when the options allow both.
  if (options_ & (row_header ? goRowMoving : goColMoving)) {
    mouse_state_ = row_header ? GridMouseState::kRowMoving : GridMouseState::kColMoving;
    move_from_ = move_to_ = index;
    return true;
  }
  if (!(options_ & (row_header ? goSelectRow : goSelectCol))) return false;
  // With several marks allowed, the toggling waits for MouseUp, when the dragged range is known;
  // otherwise the header is toggled at once.
  if (options_ & goMultiSelect) {
    mouse_state_ = row_header ? GridMouseState::kRowMarking : GridMouseState::kColMarking;
    move_from_ = move_to_ = index;
    return true;
  }
  row_header ? SetRowMarked(index, !RowMarked(index)) : SetColMarked(index, !ColMarked(index));
  return false;
}

// One step of a move drag towards position p (hit index h) on the moving axis, scrolling a
// line when the pointer is over the fixed cells or past the whole ones.
void GridModel::MoveStep(bool rows, int p, int h) {
  GridLayout l = CalcLayout();
  const AxisLayout* a = rows ? &l.vert : &l.horz;
  const int count = rows ? row_count_ : col_count_;
  if (h == move_to_) return;
  // At either end of the axis, with the pointer still beyond it, there is nothing left to reach
  // and no scroll is made.
  if (move_to_ == a->fixed_count && p < a->fixed_end) return;
  if (move_to_ == count - 1 && p >= a->grid_end) return;
  if (p < a->fixed_end) {
    if (move_to_ > a->fixed_count)
      rows ? SetTopLeft(top_left_.x, top_left_.y - 1) : SetTopLeft(top_left_.x - 1, top_left_.y);
    // a points into l, so assigning the new layout also refreshes what a shows; the target is then
    // the first cell after the scroll.
    l = CalcLayout();
    h = a->first_scroll_cell;
  } else if (p >= a->full_cells_end) {
    // The drag first reaches the last whole cell and scrolls from the next step on: with rows up
    // to 12 whole and the target at 8, one step gives 12 and the next scrolls by a row.
    if (move_to_ == a->last_full_cell && move_to_ != count - 1)
      rows ? SetTopLeft(top_left_.x, top_left_.y + 1) : SetTopLeft(top_left_.x + 1, top_left_.y);
    l = CalcLayout();
    h = a->last_full_cell;
  } else if (h < 0) {
    h = move_to_;
  }
  move_to_ = h;
}

// A marking drag reaching index i: over the fixed cells the first scrolled one, past the whole
// ones the last whole one.
void GridModel::MarkTo(bool rows, int i) {
  GridLayout l = CalcLayout();
  const AxisLayout& a = rows ? l.vert : l.horz;
  if (i >= 0 && i < a.fixed_count) i = a.first_scroll_cell;
  else if (i < 0 || i > a.last_full_cell) i = a.last_full_cell;
  move_to_ = i;
}

bool GridModel::MouseMove(int x, int y) {
  switch (mouse_state_) {
    case GridMouseState::kRowSizing:
    case GridMouseState::kColSizing:
      // Just the guide line moves during the drag; the size itself is set at MouseUp.
      sizing_pos_ = (mouse_state_ == GridMouseState::kRowSizing ? y : x) + sizing_offset_;
      return true;
    case GridMouseState::kSelecting:
    case GridMouseState::kRowMoving:
    case GridMouseState::kColMoving: {
      GridLayout l = CalcLayout();
      GridCoord c = CellAtPoint(x, y);
      // A pointer outside the reachable cells changes nothing here; AutoScrollTick carries the
      // drag on from there.
      if (!MoveWithin(c, l)) return false;
      if (mouse_state_ == GridMouseState::kSelecting) {
        if (c == anchor_) return false;
        ExtendSelectionTo(c);
        return true;
      }
      int before = move_to_;
      bool rows = mouse_state_ == GridMouseState::kRowMoving;
      MoveStep(rows, rows ? y : x, rows ? c.y : c.x);
      return move_to_ != before;
    }
    case GridMouseState::kRowMarking:
    case GridMouseState::kColMarking: {
      int before = move_to_;
      GridCoord c = CellAtPoint(x, y);
      bool rows = mouse_state_ == GridMouseState::kRowMarking;
      MarkTo(rows, rows ? c.y : c.x);
      return move_to_ != before;
    }
    case GridMouseState::kNormal:
      break;
  }
  return false;
}

bool GridModel::AutoScrollTick(int x, int y) {
  GridLayout l = CalcLayout();
  switch (mouse_state_) {
    case GridMouseState::kSelecting: {
      // Steps one cell per tick from anchor_ on each axis where the pointer is outside, so a
      // pointer beyond a corner moves diagonally.
      GridCoord to = anchor_;
      if (x < l.horz.fixed_end) {
        if (to.x > l.horz.fixed_count) --to.x;
      } else if (x > l.horz.full_cells_end) {
        if (to.x < col_count_ - 1) ++to.x;
      }
      if (y < l.vert.fixed_end) {
        if (to.y > l.vert.fixed_count) --to.y;
      } else if (y > l.vert.full_cells_end) {
        if (to.y < row_count_ - 1) ++to.y;
      }
      if (to == anchor_) return false;
      ExtendSelectionTo(to);
      return true;
    }
    case GridMouseState::kRowMoving:
    case GridMouseState::kColMoving: {
      int before = move_to_;
      GridCoord c = CellAtPoint(x, y);
      bool rows = mouse_state_ == GridMouseState::kRowMoving;
      // Called without the MoveWithin test of MouseMove, since scrolling needs just those pointer
      // positions it rejects.
      MoveStep(rows, rows ? y : x, rows ? c.y : c.x);
      return move_to_ != before;
    }
    case GridMouseState::kRowMarking:
    case GridMouseState::kColMarking: {
      bool rows = mouse_state_ == GridMouseState::kRowMarking;
      const AxisLayout& a = rows ? l.vert : l.horz;
      int p = rows ? y : x;
      GridCoord t = top_left_;
      int before = move_to_;
      GridCoord old_top = top_left_;
      if (p < a.fixed_end) {
        rows ? SetTopLeft(t.x, t.y - 1) : SetTopLeft(t.x - 1, t.y);
        GridLayout n = CalcLayout();
        // Marking continues as if the pointer stood on the first pixel after the fixed cells, so
        // the target becomes the row or column just scrolled into view.
        rows ? MouseMove(x, n.vert.fixed_end) : MouseMove(n.horz.fixed_end, y);
      } else if (p > a.full_cells_end) {
        rows ? SetTopLeft(t.x, t.y + 1) : SetTopLeft(t.x + 1, t.y);
        GridLayout n = CalcLayout();
        rows ? MouseMove(x, n.vert.full_cells_end) : MouseMove(n.horz.full_cells_end, y);
      }
      // A scroll counts as a change even when the target index stayed the same.
      return move_to_ != before || !(top_left_ == old_top);
    }
    default:
      return false;
  }
}

bool GridModel::MouseUp(int x, int y) {
  const GridMouseState st = mouse_state_;
  switch (st) {
    case GridMouseState::kSelecting:
      // The final move has to run while the state is still kSelecting, or MouseMove would ignore
      // it.
      MouseMove(x, y);
      mouse_state_ = GridMouseState::kNormal;
      SyncEditor();
      if (events.click) events.click();
      break;
    case GridMouseState::kRowSizing:
    case GridMouseState::kColSizing: {
      mouse_state_ = GridMouseState::kNormal;
      bool horz = st == GridMouseState::kColSizing;
      GridLayout l = CalcLayout();
      const AxisLayout& a = horz ? l.horz : l.vert;
      int start = LinePos(a, horz, sizing_index_);
      int size = sizing_pos_ - start;
      // A line dropped at or before the cell's start gives a size of 1 or less and leaves the old
      // size. The index is checked again in case the grid lost cells during the drag.
      if (size > 1 && sizing_index_ < (horz ? col_count_ : row_count_))
        horz ? SetColWidth(sizing_index_, size) : SetRowHeight(sizing_index_, size);
      break;
    }
    case GridMouseState::kRowMoving:
    case GridMouseState::kColMoving:
      mouse_state_ = GridMouseState::kNormal;
      if (move_to_ != move_from_)
        st == GridMouseState::kRowMoving ? RelocateRow(move_from_, move_to_) : RelocateColumn(move_from_, move_to_);
      // A move can put other contents under the editor's place, so it is synchronised after the
      // relocation.
      SyncEditor();
      break;
    case GridMouseState::kRowMarking:
    case GridMouseState::kColMarking: {
      mouse_state_ = GridMouseState::kNormal;
      bool rows = st == GridMouseState::kRowMarking;
      // The drag may have run either way: from 5 back to 3 it toggles 3, 4 and 5. A press without
      // movement toggles that one header.
      for (int i = std::min(move_from_, move_to_); i <= std::max(move_from_, move_to_); ++i)
        rows ? SetRowMarked(i, !RowMarked(i)) : SetColMarked(i, !ColMarked(i));
      break;
    }
    case GridMouseState::kNormal:
      // No drag was active, as after a press in an editing grid, so just the editor is brought up
      // to date.
      SyncEditor();
      return false;
  }
  return true;
}

}  // namespace setuptool
