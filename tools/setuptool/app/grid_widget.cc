// The default-printer page's grid (main_window.h), painted with cairo over GridModel as the
// grid control paints itself: the border colour outside the cells with a black outline where
// they end, the fixed cells raised, black lines in the fixed area and silver ones in the
// scrolled area, marks inverted, the focus rectangle; the page's own cell painting (header
// text, the selected row in the active-caption colour while the grid has the focus, the driver
// names, the drop button at the right end of that cell) sits between the backgrounds and the
// decorations. One column one pixel narrower than the client, rows as tall as the font + 4. A
// double click or the button opens the driver list below the cell; Delete removes the row's
// driver. A drag with the left button moves the current row with the pointer, and every 60 ms
// while the pointer is above or below the rows shown the grid scrolls one row towards it.
#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "main_window.h"

namespace setuptool::app {
namespace {

constexpr int kWidth = 384, kHeight = 120;

void SetColor(cairo_t* cr, int32_t color) {
  uint32_t rgb = GridColorRgb(color);
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, int32_t color, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  SetColor(cr, color);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

// Inverts the pixels of a rectangle, as a destination-inverting blit does.
void Invert(cairo_t* cr, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The system's focus rectangle: every other pixel of the rectangle's edge inverted.
void FocusRect(cairo_t* cr, const GridRect& r) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  for (int x = r.left; x < r.right; x += 2) {
    cairo_rectangle(cr, x, r.top, 1, 1);
    if (r.bottom - 1 > r.top) cairo_rectangle(cr, x + ((r.bottom - 1 - r.top) & 1), r.bottom - 1, 1, 1);
  }
  for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
    cairo_rectangle(cr, r.left, y, 1, 1);
    if (r.right - 1 > r.left) cairo_rectangle(cr, r.right - 1 - ((r.right - 1 - r.left) & 1), y, 1, 1);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// The grid's own rows and columns on screen, in paint order: the fixed (and frozen) ones, then
// the scrolled ones from the top-left cell, each with its start.
struct Span {
  int index, start, size;
};
std::vector<Span> Spans(const GridModel& m, const AxisLayout& a, bool horz, int offset, int until) {
  std::vector<Span> out;
  int pos = -offset;
  auto add = [&](int i) {
    int size = horz ? m.ColWidth(i) : m.RowHeight(i);
    out.push_back({i, pos, size});
    pos += size + a.line_width;
  };
  for (int i = 0; i < a.fixed_count && i < a.cell_count && pos < until; ++i) add(i);
  for (int i = a.first_scroll_cell; i < a.cell_count && pos < until; ++i) add(i);
  return out;
}

}  // namespace

// The cell-text routine: two pixels in from the cell's left and top, clipped one pixel inside
// it (two on the right and bottom); alignment 0 left, 1 right, 2 centred.
void DriverGrid::DrawCellText(cairo_t* cr, PangoLayout* layout, const GridRect& rect, const std::string& sjis,
                              int alignment) {
  if (sjis.empty()) return;
  GridRect clip{rect.left + 1, rect.top + 1, rect.right - 2, rect.bottom - 2};
  pango_layout_set_text(layout, Utf8(sjis).c_str(), -1);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  const int x = GridTextX(rect, tw, alignment), y = rect.top + 2;
  cairo_save(cr);
  cairo_rectangle(cr, clip.left, clip.top, std::max(0, clip.right - clip.left), std::max(0, clip.bottom - clip.top));
  cairo_clip(cr);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

// The rows follow the font the grid draws with: its height (ascent + descent) + 4.
void DriverGrid::MatchFont() {
  PangoContext* ctx = gtk_widget_get_pango_context(area_);
  PangoFontMetrics* fm = pango_context_get_metrics(ctx, pango_context_get_font_description(ctx), nullptr);
  int h = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(fm) + pango_font_metrics_get_descent(fm));
  pango_font_metrics_unref(fm);
  grid_.SetFontHeight(std::max(h, 1));
  gtk_widget_queue_draw(area_);
}

DriverGrid::DriverGrid(MainWindow& w) : w_(w), area_(gtk_drawing_area_new()) {
  gtk_widget_set_size_request(area_, kWidth, kHeight);
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_BUTTON1_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(Draw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(Press), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(Motion), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(Release), this);
  // A drag whose pointer grab is taken away (a box opened over it) hears no release: it ends.
  g_signal_connect(area_, "grab-broken-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     auto* g = static_cast<DriverGrid*>(self);
                     g->StopAutoScroll();
                     // Released where the selection already ends: nothing moves.
                     GridCoord c = g->grid_.anchor();
                     GridRect r = g->grid_.GetCellRect(c.x, c.y);
                     g->grid_.MouseUp(r.left, r.top);
                     return FALSE;
                   }), this);
  // A grid that goes while a drag runs takes its timer with it.
  g_signal_connect(area_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<DriverGrid*>(self)->StopAutoScroll();
                   }), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(KeyPress), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(KeyRelease), this);
  auto focus = +[](GtkWidget* a, GdkEventFocus* e, gpointer self) -> gboolean {
    static_cast<DriverGrid*>(self)->grid_.SetFocused(e->in);
    gtk_widget_queue_draw(a);
    return FALSE;
  };
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(focus), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(focus), this);
  // The column is one pixel narrower than the client from the first show on, as after a change
  // of the printer kind.
  g_signal_connect(area_, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* r, gpointer self) {
                     auto* g = static_cast<DriverGrid*>(self);
                     g->grid_.SetClientSize(r->width, r->height);
                     if (g->grid_.ColWidth(0) != r->width - 1) g->grid_.SetColWidth(0, std::max(1, r->width - 1));
                   }), this);
  g_signal_connect(area_, "style-updated", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<DriverGrid*>(self)->MatchFont();
                   }), this);
  grid_.text_width = [this](const std::string& sjis) {
    PangoLayout* layout = gtk_widget_create_pango_layout(area_, Utf8(sjis).c_str());
    int w = 0;
    pango_layout_get_pixel_size(layout, &w, nullptr);
    g_object_unref(layout);
    return w;
  };
  grid_.SetFixedCols(0);
  grid_.SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goThumbTracking);
  grid_.SetDefaultLineNumberWidth(0);
  grid_.SetDefaultRowHeight(16);
  grid_.ResizeGrid(1, 2);
  MatchFont();
}

void DriverGrid::Refresh(bool focus) {
  DriverKind* k = w_.form_.SelectedDefKind();
  int n = k ? static_cast<int>(k->drivers.size()) : 0;
  int width = gtk_widget_get_allocated_width(area_);
  int height = gtk_widget_get_allocated_height(area_);
  grid_.SetClientSize(width > 1 ? width : kWidth, height > 1 ? height : kHeight);
  grid_.ResizeGrid(1, n + 2);
  grid_.SetColWidth(0, grid_.client_width() - 1);
  int row = std::clamp(w_.form_.def_row, 1, n + 1);
  if (grid_.current().y != row) grid_.SetCurrentCell(0, row, true, true);
  w_.form_.def_row = row;
  gtk_widget_queue_draw(area_);
  if (focus) gtk_widget_grab_focus(area_);
}

// The page's cell painting: the header's caption; a data row white, or in the active-caption
// colour with white text while selected in the focused grid; the driver's shown text.
void DriverGrid::DrawCell(cairo_t* cr, PangoLayout* layout, int row, const GridRect& r, unsigned state) {
  if (row == 0) {
    SetColor(cr, kClWindowText);
    DrawCellText(cr, layout, r, Sjis("ﾌﾟﾘﾝﾀ名"), 0);
    return;
  }
  const bool active = (state & dsSelected) && grid_.focused();
  Fill(cr, active ? kClActiveCaption : kClWhite, r.left, r.top, r.right - r.left, r.bottom - r.top);
  SetColor(cr, active ? kClWhite : kClWindowText);
  DriverKind* k = w_.form_.SelectedDefKind();
  int n = k ? static_cast<int>(k->drivers.size()) : 0;
  if (k && row <= n) DrawCellText(cr, layout, r, w_.form_.ShownDriverText(k->drivers[static_cast<size_t>(row - 1)]), 0);
}

// The drop button is a window of its own over the cell: above the grid's decorations.
void DriverGrid::DrawDropButton(cairo_t* cr, int row, const GridRect& r, unsigned state) {
  if (row >= 1 && (state & dsSelected) && grid_.focused() && r.right - r.left > r.bottom - r.top) {
    int s = r.bottom - r.top;
    Fill(cr, kClBtnFace, r.right - s, r.top, s, s);
    SetColor(cr, kClBlack);
    cairo_move_to(cr, r.right - s + 4, r.top + s / 2.0 - 2);
    cairo_line_to(cr, r.right - 4, r.top + s / 2.0 - 2);
    cairo_line_to(cr, r.right - s / 2.0, r.top + s / 2.0 + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

gboolean DriverGrid::Draw(GtkWidget* a, cairo_t* cr, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  GridModel& m = g->grid_;
  m.SetClientSize(gtk_widget_get_allocated_width(a), gtk_widget_get_allocated_height(a));
  if (m.off_screen_drawing()) cairo_push_group(cr);
  g->PaintGrid(cr);
  if (m.off_screen_drawing()) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
  return TRUE;
}

void DriverGrid::PaintGrid(cairo_t* cr) {
  GridModel& m = grid_;
  const GridLayout l = m.CalcLayout();
  const AxisLayout &h = l.horz, &v = l.vert;
  const int cw = m.client_width(), ch = m.client_height();
  const int xf = m.FixedLookEndX(l), yf = m.FixedLookEndY(l);
  const bool right_gap = h.grid_end < cw, bottom_gap = v.grid_end < ch;
  const int gx = right_gap ? h.grid_end - h.line_width : h.grid_end;
  const int gy = bottom_gap ? v.grid_end - v.line_width : v.grid_end;
  // Outside the cells: the border colour, and a black outline where the cells end.
  if (right_gap) Fill(cr, m.border_color, gx + 1, 0, cw - gx - 1, gy + 1);
  if (bottom_gap) Fill(cr, m.border_color, 0, gy + 1, cw, ch - gy - 1);
  if (right_gap) Fill(cr, kClBlack, gx, 0, 1, gy + 1);
  if (bottom_gap) Fill(cr, kClBlack, 0, gy, gx + 1, 1);
  const GridRect A{0, 0, gx, gy};
  if (A.empty()) return;
  // Backgrounds: the fixed colour above and left of the fixed look's edges, the grid's colour
  // for the rest.
  if (A.top < yf) Fill(cr, m.fixed_color, A.left, A.top, A.right - A.left, std::min(yf, A.bottom) - A.top);
  if (A.left < xf) Fill(cr, m.fixed_color, A.left, std::max(A.top, yf), std::min(xf, A.right) - A.left, A.bottom - std::max(A.top, yf));
  Fill(cr, m.color, std::max(A.left, xf), std::max(A.top, yf), A.right - std::max(A.left, xf), A.bottom - std::max(A.top, yf));
  const std::vector<Span> cols = Spans(m, h, true, m.col_offset(), A.right);
  const std::vector<Span> rows = Spans(m, v, false, 0, A.bottom);
  // The raised look of the fixed cells: shadow on their last pixel row and column, highlight
  // on their first.
  if (m.default_drawing && m.ctl3d && (m.options() & (goFixedVertLine | goFixedHorzLine))) {
    for (int pass = 0; pass < 2; ++pass) {
      const int32_t c = pass == 0 ? kClBtnShadow : kClBtnHighlight;
      for (const Span& r : rows) {
        int y = pass == 0 ? r.start + r.size - 1 : r.start;
        if (y >= A.bottom) break;
        if (y < yf) Fill(cr, c, A.left, y, A.right - A.left, 1);
        else if (A.left < xf) Fill(cr, c, A.left, y, xf - h.line_width - A.left, 1);
        else break;
      }
      for (const Span& col : cols) {
        int x = pass == 0 ? col.start + col.size - 1 : col.start;
        if (x >= A.right) break;
        if (x < xf) Fill(cr, c, x, A.top, 1, A.bottom - A.top);
        else if (A.top < yf) Fill(cr, c, x, A.top, 1, yf - v.line_width - A.top);
        else break;
      }
    }
  }
  // Black lines of the fixed area (own fixed and frozen cells).
  for (const Span& r : rows) {
    int y = r.start + r.size;
    if (v.line_width <= 0 || y >= A.bottom) break;
    if (y < v.fixed_end) Fill(cr, kClBlack, A.left, y, A.right - A.left, v.line_width);
    else if (h.fixed_end > A.left) Fill(cr, kClBlack, A.left, y, h.fixed_end - A.left, v.line_width);
    else break;
  }
  for (const Span& col : cols) {
    int x = col.start + col.size;
    if (h.line_width <= 0 || x >= A.right) break;
    if (x < h.fixed_end) Fill(cr, kClBlack, x, A.top, h.line_width, A.bottom - A.top);
    else if (v.fixed_end > A.top) Fill(cr, kClBlack, x, A.top, h.line_width, v.fixed_end - A.top);
    else break;
  }
  // Lines of the scrolled area.
  const GridRect B{std::max(A.left, h.fixed_end), std::max(A.top, v.fixed_end), A.right, A.bottom};
  if (!B.empty()) {
    const int32_t line = m.ScrollLineColor();
    if (m.options() & goHorzLine)
      for (const Span& r : rows)
        if (r.start + r.size >= B.top && r.start + r.size < B.bottom)
          Fill(cr, line, B.left, r.start + r.size, B.right - B.left, v.line_width);
    if (m.options() & goVertLine)
      for (const Span& col : cols)
        if (col.start + col.size >= B.left && col.start + col.size < B.right)
          Fill(cr, line, col.start + col.size, B.top, h.line_width, B.bottom - B.top);
  }
  // The cells.
  PangoLayout* layout = gtk_widget_create_pango_layout(area_, nullptr);
  const GridCoord cur = m.current();
  for (const Span& r : rows) {
    if (r.start >= A.bottom) break;
    for (const Span& col : cols) {
      if (col.start >= A.right) break;
      const GridRect R{col.start, r.start, col.start + col.size, r.start + r.size};
      const unsigned state = m.CellDrawState(col.index, r.index);
      if (m.CellUnderEditor(col.index, r.index)) continue;
      SetColor(cr, kClWindowText);
      if (m.default_drawing && !(state & dsFixed) && (state & dsSelected) &&
          (!(state & dsFocused) || (m.options() & (goRowSelect | goDrawFocusSelected))) && m.focused() &&
          (m.options() & (goRangeSelect | goDrawFocusSelected))) {
        Fill(cr, kClHighlight, R.left, R.top, R.right - R.left, R.bottom - R.top);
        SetColor(cr, kClHighlightText);
      }
      if ((m.options() & goLineNumber) && col.index == 0 && r.index >= m.fixed_rows())
        DrawCellText(cr, layout, R, m.LineNumberText(r.index), 2);
      DrawCell(cr, layout, r.index, R, state);
      if (m.ShowsFocusRect(col.index, r.index)) FocusRect(cr, R);
      if (m.default_drawing && m.CellShowsMarked(col.index, r.index)) {
        if (!(state & dsFixed)) {
          Invert(cr, R.left, R.top, R.right - R.left, R.bottom - R.top);
        } else if (m.ctl3d && (m.options() & (goFixedVertLine | goFixedHorzLine))) {
          // Sunken: shadow on the top and left, highlight on the right and bottom.
          const int rr = R.right - 1, rb = R.bottom - 1;
          Fill(cr, kClBtnShadow, R.left, R.top, rr - R.left, 1);
          Fill(cr, kClBtnShadow, R.left, R.top, 1, rb - R.top);
          Fill(cr, kClBtnHighlight, rr, R.top, 1, rb - R.top + 1);
          Fill(cr, kClBtnHighlight, R.left, rb, rr - R.left, 1);
        }
      }
      DrawDropButton(cr, r.index, R, state);
    }
    if (m.default_drawing && m.focused() && (m.options() & goRowSelect) && r.index == cur.y)
      FocusRect(cr, {h.fixed_end, r.start, h.grid_end, r.start + r.size});
  }
  g_object_unref(layout);
}

gboolean DriverGrid::Press(GtkWidget* a, GdkEventButton* e, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  if (e->button != 1) return FALSE;
  gtk_widget_grab_focus(a);
  if (e->type == GDK_2BUTTON_PRESS) {
    // The pair's second press began a drag; the list it opens takes the release.
    g->StopAutoScroll();
    g->grid_.MouseUp(static_cast<int>(e->x), static_cast<int>(e->y));
    g->ShowDriverList();
    return TRUE;
  }
  if (e->type != GDK_BUTTON_PRESS) return TRUE;
  GridRect before = g->grid_.GetCellRect(0, g->grid_.current().y);
  int side = before.bottom - before.top;
  if (e->x >= before.right - side && e->x < before.right && e->y >= before.top && e->y < before.bottom) {
    g->ShowDriverList();
    return TRUE;
  }
  bool shift = e->state & GDK_SHIFT_MASK;
  if (g->grid_.MouseDown(static_cast<int>(e->x), static_cast<int>(e->y), shift)) {
    g->StopAutoScroll();
    g->scroll_timer_ = g_timeout_add(GridModel::kAutoScrollMs, AutoScroll, g);
  }
  g->AfterMove();
  return TRUE;
}

gboolean DriverGrid::Motion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  if (g->grid_.MouseMove(static_cast<int>(e->x), static_cast<int>(e->y))) g->AfterMove();
  return TRUE;
}

gboolean DriverGrid::Release(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  if (e->button != 1) return FALSE;
  g->StopAutoScroll();
  if (g->grid_.MouseUp(static_cast<int>(e->x), static_cast<int>(e->y))) g->AfterMove();
  return TRUE;
}

// The timer reads where the pointer is now: it may rest outside the grid, sending no motion.
gboolean DriverGrid::AutoScroll(gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  GdkWindow* win = gtk_widget_get_window(g->area_);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(g->area_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!win || !pointer) return G_SOURCE_CONTINUE;
  int x = 0, y = 0;
  gdk_window_get_device_position(win, pointer, &x, &y, nullptr);
  if (g->grid_.AutoScrollTick(x, y)) g->AfterMove();
  return G_SOURCE_CONTINUE;
}

void DriverGrid::StopAutoScroll() {
  if (scroll_timer_) g_source_remove(scroll_timer_);
  scroll_timer_ = 0;
}

// The page keeps the current row (Delete and the save read it), and the grid shows it.
void DriverGrid::AfterMove() {
  w_.form_.def_row = grid_.current().y;
  gtk_widget_queue_draw(area_);
}

gboolean DriverGrid::KeyPress(GtkWidget* a, GdkEventKey* e, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  bool ctrl = e->state & GDK_CONTROL_MASK, shift = e->state & GDK_SHIFT_MASK;
  bool alt = e->state & GDK_MOD1_MASK;
  if (!g->grid_.KeyDown(e->keyval, ctrl, shift, alt)) {
    // Characters: Enter and Space for marks, and the editor's, on a grid with those options.
    unsigned ch = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter ? '\r' : gdk_keyval_to_unicode(e->keyval);
    if (ctrl || ch == 0 || ch > 255 || !g->grid_.KeyPress(ch)) return FALSE;
  }
  g->w_.form_.def_row = g->grid_.current().y;
  gtk_widget_queue_draw(a);
  return TRUE;
}

gboolean DriverGrid::KeyRelease(GtkWidget*, GdkEventKey* e, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  if (e->keyval != GDK_KEY_Delete) return FALSE;
  g->w_.form_.DeleteDriverRow();
  g->Refresh(true);
  return TRUE;
}

void DriverGrid::ShowDriverList() {
  if (popover_ && gtk_widget_get_visible(popover_)) {
    gtk_popover_popdown(GTK_POPOVER(popover_));
    return;
  }
  if (!popover_) {
    popover_ = gtk_popover_new(area_);
    gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scroll, kWidth, 120);
    GtkWidget* list = gtk_list_box_new();
    for (const ListEntry& e : w_.form_.driver_entries()) {
      GtkWidget* label = gtk_label_new(Utf8(e.text).c_str());
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
    }
    g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                       auto* g = static_cast<DriverGrid*>(self);
                       g->w_.form_.PickDriver(gtk_list_box_row_get_index(row));
                       gtk_popover_popdown(GTK_POPOVER(g->popover_));
                       g->Refresh(true);
                     }), this);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), TRUE);
    // The selection follows the pointer.
    gtk_widget_add_events(list, GDK_POINTER_MOTION_MASK);
    g_signal_connect(list, "motion-notify-event", G_CALLBACK(+[](GtkWidget* l, GdkEventMotion* e, gpointer) -> gboolean {
                       if (GtkListBoxRow* row = gtk_list_box_get_row_at_y(GTK_LIST_BOX(l), static_cast<int>(e->y)))
                         gtk_list_box_select_row(GTK_LIST_BOX(l), row);
                       return FALSE;
                     }), nullptr);
    driver_list_ = list;
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(popover_), scroll);
    gtk_widget_show_all(scroll);
  }
  // The current row's driver is selected as the list opens; none on the empty last row.
  int entry = w_.form_.DriverListSelection();
  GtkListBoxRow* row = entry >= 0 ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(driver_list_), entry) : nullptr;
  if (row)
    gtk_list_box_select_row(GTK_LIST_BOX(driver_list_), row);
  else
    gtk_list_box_unselect_all(GTK_LIST_BOX(driver_list_));
  GridRect r = grid_.GetCellRect(0, grid_.current().y);
  GdkRectangle at{r.left - 1, r.top, r.right - r.left + 2, r.bottom - r.top};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &at);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

}  // namespace setuptool::app
