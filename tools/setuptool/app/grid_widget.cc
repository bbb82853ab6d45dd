// The default-printer page's grid (main_window.h), painted with cairo over GridModel: one
// column one pixel narrower than the client, a fixed header row with a raised look, white
// rows of 16 pixels with silver lines, the selected row in the active-caption colour while the
// grid has the focus, and the drop button at the right end of that cell. A double click or the
// button opens the driver list below the cell; Delete removes the row's driver. A drag with
// the left button moves the current row with the pointer, and every 60 ms while the pointer
// is above or below the rows shown the grid scrolls one row towards it.
#include <gdk/gdkkeysyms.h>

#include "main_window.h"

namespace setuptool::app {
namespace {

constexpr int kRowHeight = 16;
constexpr int kWidth = 384, kHeight = 120;

void Fill(cairo_t* cr, double r, double g, double b, double x, double y, double w, double h) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

}  // namespace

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
  auto redraw = +[](GtkWidget* a, GdkEvent*, gpointer) -> gboolean {
    gtk_widget_queue_draw(a);
    return FALSE;
  };
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(redraw), nullptr);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(redraw), nullptr);
  grid_.SetFixedCols(0);
  grid_.SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goThumbTracking);
  grid_.SetDefaultRowHeight(kRowHeight);
  grid_.ResizeGrid(1, 2);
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

gboolean DriverGrid::Draw(GtkWidget* a, cairo_t* cr, gpointer self) {
  auto* g = static_cast<DriverGrid*>(self);
  GridModel& m = g->grid_;
  m.SetClientSize(gtk_widget_get_allocated_width(a), gtk_widget_get_allocated_height(a));
  GridLayout l = m.CalcLayout();
  int cw = m.client_width(), ch = m.client_height();
  bool focused = gtk_widget_has_focus(a);
  int gx = l.horz.grid_end < cw ? l.horz.grid_end - l.horz.line_width : l.horz.grid_end;
  int gy = l.vert.grid_end < ch ? l.vert.grid_end - l.vert.line_width : l.vert.grid_end;
  // The area outside the cells, and the black outline where the cells end.
  Fill(cr, 0.5, 0.5, 0.5, 0, 0, cw, ch);
  if (gx < cw) Fill(cr, 0, 0, 0, gx, 0, 1, gy + 1);
  if (gy < ch) Fill(cr, 0, 0, 0, 0, gy, gx + 1, 1);
  PangoLayout* layout = gtk_widget_create_pango_layout(a, nullptr);
  DriverKind* k = g->w_.form_.SelectedDefKind();
  int n = k ? static_cast<int>(k->drivers.size()) : 0;
  for (int row = 0; row < m.row_count(); ++row) {
    GridRect r = m.GetCellRect(0, row);
    if (r.empty()) continue;
    bool selected = row == m.current().y;
    std::string text;
    if (row == 0) {
      // The header: button face with a raised edge and a black line below.
      Fill(cr, 0.83, 0.82, 0.78, r.left, r.top, r.right - r.left, r.bottom - r.top);
      Fill(cr, 1, 1, 1, r.left, r.top, r.right - r.left, 1);
      Fill(cr, 1, 1, 1, r.left, r.top, 1, r.bottom - r.top);
      Fill(cr, 0.5, 0.5, 0.5, r.left, r.bottom - 1, r.right - r.left, 1);
      Fill(cr, 0.5, 0.5, 0.5, r.right - 1, r.top, 1, r.bottom - r.top);
      Fill(cr, 0, 0, 0, r.left, r.bottom, r.right - r.left + 1, l.vert.line_width);
      text = Sjis("ﾌﾟﾘﾝﾀ名");
      cairo_set_source_rgb(cr, 0, 0, 0);
    } else {
      bool active = selected && focused;
      if (active) Fill(cr, 0.04, 0.14, 0.42, r.left, r.top, r.right - r.left, r.bottom - r.top);
      else Fill(cr, 1, 1, 1, r.left, r.top, r.right - r.left, r.bottom - r.top);
      Fill(cr, 0.75, 0.75, 0.75, r.left, r.bottom, r.right - r.left + 1, l.vert.line_width);
      if (k && row <= n) text = g->w_.form_.ShownDriverText(k->drivers[static_cast<size_t>(row - 1)]);
      active ? cairo_set_source_rgb(cr, 1, 1, 1) : cairo_set_source_rgb(cr, 0, 0, 0);
    }
    // The cell text, inset by two pixels and clipped to the cell.
    cairo_save(cr);
    cairo_rectangle(cr, r.left + 1, r.top + 1, r.right - r.left - 3, r.bottom - r.top - 3);
    cairo_clip(cr);
    pango_layout_set_text(layout, Utf8(text).c_str(), -1);
    cairo_move_to(cr, r.left + 2 - m.col_offset(), r.top + 1);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    // The drop button at the cell's right end, square, while the cell is current and focused.
    if (row >= 1 && selected && focused && r.right - r.left > r.bottom - r.top) {
      int s = r.bottom - r.top;
      Fill(cr, 0.83, 0.82, 0.78, r.right - s, r.top, s, s);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, r.right - s + 4, r.top + 6);
      cairo_line_to(cr, r.right - 4, r.top + 6);
      cairo_line_to(cr, r.right - s / 2.0, r.top + s - 5);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
  g_object_unref(layout);
  return TRUE;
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
  if (!g->grid_.KeyDown(e->keyval, ctrl, shift)) return FALSE;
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
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(popover_), scroll);
    gtk_widget_show_all(scroll);
  }
  GridRect r = grid_.GetCellRect(0, grid_.current().y);
  GdkRectangle at{r.left - 1, r.top, r.right - r.left + 2, r.bottom - r.top};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &at);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

}  // namespace setuptool::app
