// The debug-log window program: started by the print API (or by hand), it publishes its
// socket in [Debug] Window and shows the lines it receives until the user closes it.
//
// The list is one drawing area over the model's shown list: no widget or text per line, only
// the visible rows are drawn, and each received line costs one pass over its bytes for the
// horizontal range. The channel is watched by the main loop and drained whole on each wake.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "glyphs.h"
#include "log_window.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/usage.h"

namespace logwin {
namespace {

// Runs the window around one LogWindow, which main owns and the signal handlers receive by
// address. Main builds the widgets, sets the list font, opens the channel and shows the window;
// the idle call to StartUp then publishes the channel, applies the stored settings and starts the
// timer. Received lines pass from the channel into the model and the extent, and from there into
// the scroll ranges and a repaint. Filters, searches and keys change the same model or selection,
// and closing writes the place and settings back.
constexpr int kInitialWidth = 671;
constexpr int kInitialHeight = 342;
constexpr int kToolStripHeight = 49;
constexpr const char* kFormName = "ZevDebugForm";

std::string ToUtf8(std::string_view sjis) { return plat::SjisToUtf8(sjis); }

void SetGlyph(GtkWidget* button, Glyph glyph, bool enabled) {
  GdkPixbuf* pixbuf = ButtonGlyph(glyph, !enabled);
  gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_pixbuf(pixbuf));
  // The image widget holds its own reference, so this one is dropped here.
  g_object_unref(pixbuf);
}

// Save, Clear and Find change together; the Clear button's state decides.
void SetLineButtons(LogWindow& w, bool on) {
  // Lets ChannelReady call this on each wake at no cost: the three glyphs are drawn again only
  // when the state really changes.
  if (gtk_widget_get_sensitive(w.clear_button) == on) return;
  const std::pair<GtkWidget*, Glyph> buttons[] = {
      {w.save_button, Glyph::kSave}, {w.clear_button, Glyph::kClear}, {w.find_button, Glyph::kFind}};
  for (const auto& [button, glyph] : buttons) {
    gtk_widget_set_sensitive(button, on);
    SetGlyph(button, glyph, on);
  }
}

// Counts whole rows: a height of 300 with rows of 16 gives 18. The result is at least 1 even
// before the list has a size, so paging always moves.
int VisibleRows(LogWindow& w) {
  int h = gtk_widget_get_allocated_height(w.list);
  return std::max(1, h / std::max(1, w.item_height));
}

// Moves the view by the least that shows the row. With 10 visible rows from row 0, row 12 sets the
// top to 3, which shows rows 3 to 12.
void ScrollIntoView(LogWindow& w, long row) {
  double top = gtk_adjustment_get_value(w.vadj);
  int rows = VisibleRows(w);
  if (row < top)
    gtk_adjustment_set_value(w.vadj, static_cast<double>(row));
  else if (row >= top + rows)
    gtk_adjustment_set_value(w.vadj, static_cast<double>(row - rows + 1));
}

// Clamps the row, so key handlers can pass an offset unchecked: Up with nothing selected asks for
// row -2 and gets row 0. On an empty list the selection stays as it is.
void Select(LogWindow& w, long row) {
  long count = static_cast<long>(w.model.shown());
  if (count == 0) return;
  row = std::clamp(row, 0L, count - 1);
  w.selected = row;
  ScrollIntoView(w, row);
  gtk_widget_queue_draw(w.list);
}

// --- the list ---------------------------------------------------------------------------

gboolean DrawList(GtkWidget* widget, cairo_t* cr, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, nullptr);
  PangoFontDescription* font = pango_font_description_from_string(
      (w.font_name + " " + std::to_string(w.font_points)).c_str());
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // The vertical adjustment counts rows and the horizontal one pixels. Cutting off the fraction,
  // which smooth scrolling can leave, starts the view on a whole row.
  long first = static_cast<long>(gtk_adjustment_get_value(w.vadj));
  double xoff = gtk_adjustment_get_value(w.hadj);
  long count = static_cast<long>(w.model.shown());
  bool focused = gtk_widget_has_focus(widget);
  // Stops after the row that crosses the lower edge, so the cost depends on the height of the view
  // and not on the number of lines.
  for (long i = first, y = 0; i < count && y < height; ++i, y += w.item_height) {
    size_t at = static_cast<size_t>(i);
    // The model's text is Shift-JIS and Pango takes UTF-8, so a row is converted as it is drawn.
    std::string text = ToUtf8(w.model.DisplayText(at, w.line_numbers));
    bool selected = i == w.selected;
    // The highlight wins over the level's colour, which would be hard to read on blue.
    if (selected) {
      cairo_set_source_rgb(cr, 0.0, 0.47, 0.84);  // highlight
      cairo_rectangle(cr, 0, y, width, w.item_height);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
    } else if (auto c = w.model.LevelColor(w.model.ShownLevel(at))) {
      cairo_set_source_rgb(cr, c->r / 255.0, c->g / 255.0, c->b / 255.0);
    } else {
      cairo_set_source_rgb(cr, 0, 0, 0);
    }
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 2 - xoff, y + 2);
    pango_cairo_show_layout(cr, layout);
    if (selected && focused) {
      static const double dash[] = {1.0};
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 1);
      cairo_set_dash(cr, dash, 1, 0);
      // The half-pixel inset keeps the dotted focus frame sharp and inside its row.
      cairo_rectangle(cr, 0.5, y + 0.5, width - 1, w.item_height - 1);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }
  g_object_unref(layout);
  return TRUE;
}

void ShowSelectedLine(LogWindow& w) {
  // The selection can be -1, and the shown list can be shorter than when the row was chosen.
  if (w.selected < 0 || w.selected >= static_cast<long>(w.model.shown())) return;
  ShowInfo(GTK_WINDOW(w.window), ToUtf8(w.model.ShownLine(static_cast<size_t>(w.selected))),
           GTK_MESSAGE_INFO);
}

gboolean ListButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // Takes the focus for any button, so that the list's keys work after a click.
  gtk_widget_grab_focus(widget);
  if (event->button != 1) return FALSE;
  // The top row plus the rows above the pointer: top 5, y = 40 and rows of 16 give 5 + 2 = 7.
  long row = static_cast<long>(gtk_adjustment_get_value(w.vadj)) +
             static_cast<long>(event->y) / std::max(1, w.item_height);
  if (row < static_cast<long>(w.model.shown())) Select(w, row);
  // GTK sends the double-click event after the second ordinary press, so a row under the pointer
  // has been selected by then.
  if (event->type == GDK_2BUTTON_PRESS) ShowSelectedLine(w);
  return TRUE;
}

gboolean ListScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // A wheel notch moves three rows and a smooth delta is scaled to match. Sideways notches leave
  // 0. The adjustment itself keeps the new value within its range.
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -3;
  if (event->direction == GDK_SCROLL_DOWN) dy = 3;
  if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y * 3;
  gtk_adjustment_set_value(w.vadj, gtk_adjustment_get_value(w.vadj) + dy);
  return TRUE;
}

gboolean ListKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // A page is the count of whole visible rows. Row numbers past either end are left to Select to
  // clamp.
  long rows = VisibleRows(w);
  switch (event->keyval) {
    case GDK_KEY_Up: Select(w, w.selected - 1); return TRUE;
    case GDK_KEY_Down: Select(w, w.selected + 1); return TRUE;
    case GDK_KEY_Page_Up: Select(w, w.selected - rows); return TRUE;
    case GDK_KEY_Page_Down: Select(w, w.selected + rows); return TRUE;
    case GDK_KEY_Home: Select(w, 0); return TRUE;
    case GDK_KEY_End: Select(w, static_cast<long>(w.model.shown()) - 1); return TRUE;
    case GDK_KEY_Return: ShowSelectedLine(w); return TRUE;
    default: return FALSE;
  }
}

void ListResized(GtkWidget*, GdkRectangle*, gpointer data) {
  // Both scroll bars' page sizes follow the list's size, so a resize has to set them again.
  UpdateListRange(*static_cast<LogWindow*>(data));
}

void Redraw(GtkAdjustment*, gpointer data) {
  gtk_widget_queue_draw(static_cast<LogWindow*>(data)->list);
}

// --- actions ----------------------------------------------------------------------------

void SaveClicked(GtkWidget*, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      "ﾃﾞﾊﾞｯｸﾞ文字列の保存", GTK_WINDOW(w.window), GTK_FILE_CHOOSER_ACTION_SAVE,
      "キャンセル", GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, "qzrdebug.txt");
  GtkFileFilter* text = gtk_file_filter_new();
  gtk_file_filter_set_name(text, "Text Files (*.txt)");
  gtk_file_filter_add_pattern(text, "*.txt");
  gtk_file_chooser_add_filter(chooser, text);
  GtkFileFilter* all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, "All Files (*.*)");
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(chooser, all);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(chooser);
    std::string path = name ? name : "";
    // The chooser returns a newly allocated string, copied above and freed here; it may be null.
    g_free(name);
    // The default extension, for a name typed without one.
    std::string base = plat::BaseName(path);
    // "trace" becomes "trace.txt", while "trace.log" stays. Only the last part of the path is
    // tested, so a dot in a folder's name does not count.
    if (!path.empty() && base.find('.') == std::string::npos) path += ".txt";
    // The chooser goes first, so that an error box does not open with it still on the screen.
    gtk_widget_destroy(dialog);
    if (!path.empty() && !w.model.SaveTo(path))
      ShowInfo(GTK_WINDOW(w.window), "ファイルに書き込めません: " + path, GTK_MESSAGE_ERROR);
    return;
  }
  gtk_widget_destroy(dialog);
}

void ClearClicked(GtkWidget*, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // The model is emptied before anything else because the status text and the scroll range below
  // are computed from it.
  w.model.Clear();
  w.selected = -1;
  RefreshStatus(w);
  // ChannelReady turns the three buttons on again once the model has lines.
  SetLineButtons(w, false);
  w.extent.Reset();
  UpdateListRange(w);
  gtk_widget_queue_draw(w.list);
}

void FindNext(LogWindow& w) {
  if (w.model.shown() == 0) return;
  std::string what = gtk_entry_get_text(GTK_ENTRY(w.find_entry));
  // The stored lines are Shift-JIS, so the search text is brought to the same encoding. The
  // message below keeps the UTF-8 form.
  std::string sjis = plat::Utf8ToSjis(what);
  bool down = !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.find_up));
  bool match_case = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w.find_case));
  // The search is given the selection as its starting place and a hit becomes the new selection,
  // so repeated searches walk through the list.
  long at = w.model.Find(sjis, w.selected, down, match_case);
  if (at >= 0) {
    Select(w, at);
    return;
  }
  ShowInfo(GTK_WINDOW(w.find_dialog), "検索文字列 \"" + what + "\" は見つかりませんでした。",
           GTK_MESSAGE_INFO);
}

// Any response but OK hides the dialog and does not destroy it: FindClicked builds it once, and
// the next opening finds the text and choices as they were left.
void FindResponse(GtkDialog* dialog, gint response, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  if (response == GTK_RESPONSE_OK)
    FindNext(w);
  else
    gtk_widget_hide(GTK_WIDGET(dialog));
}

void FindEntered(gpointer data) { FindNext(*static_cast<LogWindow*>(data)); }

void FindClicked(GtkWidget*, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // Built at the first use and kept, since FindNext reads its widgets through the pointers in w.
  if (!w.find_dialog) {
    w.find_dialog = gtk_dialog_new_with_buttons("検索", GTK_WINDOW(w.window),
                                                GTK_DIALOG_DESTROY_WITH_PARENT, "次を検索",
                                                GTK_RESPONSE_OK, "キャンセル",
                                                GTK_RESPONSE_CANCEL, nullptr);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(w.find_dialog));
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new_with_mnemonic("検索する文字列(_N):"), 0, 0, 1, 1);
    w.find_entry = gtk_entry_new();
    // Return in the text finds at once. Through the default button the find would wait out
    // the button's pressed look (a quarter second, holding the keyboard): an Escape in that
    // time closed the dialog and the find still ran, and the keys meant for the list (the
    // copy keys) went to the hidden dialog.
    g_signal_connect_swapped(w.find_entry, "activate", G_CALLBACK(FindEntered), &w);
    gtk_grid_attach(GTK_GRID(grid), w.find_entry, 1, 0, 2, 1);
    w.find_case = gtk_check_button_new_with_mnemonic("大文字と小文字を区別する(_C)");
    gtk_grid_attach(GTK_GRID(grid), w.find_case, 0, 1, 1, 1);
    GtkWidget* up = gtk_radio_button_new_with_mnemonic(nullptr, "上へ(_U)");
    GtkWidget* down = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(up),
                                                                     "下へ(_D)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(down), TRUE);
    // The two radio buttons form one group, so the state of "up" alone tells the direction.
    w.find_up = up;
    gtk_grid_attach(GTK_GRID(grid), up, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), down, 2, 1, 1, 1);
    gtk_container_add(GTK_CONTAINER(area), grid);
    gtk_dialog_set_default_response(GTK_DIALOG(w.find_dialog), GTK_RESPONSE_OK);
    g_signal_connect(w.find_dialog, "response", G_CALLBACK(FindResponse), &w);
    // This handler returns TRUE, which stops GTK from destroying the dialog when its frame is
    // closed; the pointers in w would otherwise dangle.
    g_signal_connect(w.find_dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                     nullptr);
  }
  gtk_widget_show_all(w.find_dialog);
  gtk_window_present(GTK_WINDOW(w.find_dialog));
}

void OptionClicked(GtkWidget*, gpointer data) { RunOptionDialog(*static_cast<LogWindow*>(data)); }

void LevelToggled(GtkToggleButton* box, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), "tag"));
  // Also runs when StartUp or a key switches a box, because setting the toggle emits the same
  // signal.
  w.model.SetLevelShown(tag, gtk_toggle_button_get_active(box));
  // Row numbers refer to the filtered list, so the old selection could now name another line.
  w.selected = -1;
  RefreshStatus(w);
  UpdateListRange(w);
  gtk_widget_queue_draw(w.list);
}

void CopySelected(LogWindow& w) {
  std::string text = ToUtf8(w.model.CopyText(w.selected));
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                         static_cast<gint>(text.size()));
}

// Changes ASCII letters alone, whatever the locale; other code points come back as they are.
guint Upper(guint c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The character behind the first "&" (here "_") of a caption, upper-cased; 0 for none.
guint Accelerator(GtkWidget* button) {
  const char* label = gtk_button_get_label(GTK_BUTTON(button));
  const char* mark = label ? strchr(label, '_') : nullptr;
  // A mark at the very end names no character. The 0 matches no key, since WindowKey tests for c
  // != 0 before it compares.
  if (!mark || !mark[1]) return 0;
  return Upper(static_cast<unsigned char>(mark[1]));
}

// The window sees every key before the focused control; only the copy keys stop there.
gboolean WindowKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  bool ctrl = event->state & GDK_CONTROL_MASK;
  if (ctrl && (event->keyval == GDK_KEY_c || event->keyval == GDK_KEY_C ||
               event->keyval == GDK_KEY_Insert || event->keyval == GDK_KEY_KP_Insert)) {
    CopySelected(w);
    return TRUE;
  }
  // Other Ctrl and Alt combinations go on to the toolkit, which handles Alt with a caption's
  // underlined letter itself.
  if (ctrl || (event->state & GDK_MOD1_MASK)) return FALSE;
  guint c = gdk_keyval_to_unicode(event->keyval);
  // Keys 1 to 9 give boxes 0 to 8, then 0, / and * give 9, 10 and 11, whose captions read 10, 11
  // and 12.
  int box = -1;
  if (c >= '1' && c <= '9') box = static_cast<int>(c - '1');
  if (c == '0') box = 9;
  if (c == '/') box = 10;
  if (c == '*') box = 11;
  if (box >= 0) {
    if (gtk_widget_get_sensitive(w.level_box[box])) {
      GtkToggleButton* t = GTK_TOGGLE_BUTTON(w.level_box[box]);
      // Changing the toggle runs LevelToggled, which updates the model and the list, so nothing
      // more is needed here.
      gtk_toggle_button_set_active(t, !gtk_toggle_button_get_active(t));
    }
  } else if (c == '+' || c == '-') {
    int size = w.font_points + (c == '+' ? 1 : -1);
    // Tests the present size, so the result stays within 1 to 96 points.
    if ((c == '+' && w.font_points < 96) || (c == '-' && w.font_points > 1)) {
      w.font_points = size;
      // The order matters: the new font makes new character widths, the extent is measured with
      // them, and the scroll range takes the row height and the extent.
      ApplyListFont(w);
      RecalcExtent(w);
      UpdateListRange(w);
      gtk_widget_queue_draw(w.list);
    }
  } else if (c != 0 && c < 128 && Upper(c) == Accelerator(w.save_button)) {
    SaveClicked(nullptr, &w);
  } else if (c != 0 && c < 128 && Upper(c) == Accelerator(w.clear_button)) {
    ClearClicked(nullptr, &w);
  } else if (c == 'N' || c == 'n') {
    w.line_numbers = !w.line_numbers;
    gtk_widget_queue_draw(w.list);
  }
  // The focused control still gets the key after a shortcut has acted on it.
  return FALSE;
}

// --- the channel ------------------------------------------------------------------------

gboolean ChannelReady(gint, GIOCondition, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // Taken before the drain, so the tests below can tell what this wake changed.
  size_t shown_before = w.model.shown();
  uint64_t dropped_before = w.model.dropped_shown();
  uint16_t range_before = w.extent.range();
  bool caption = false;
  // Takes in all the waiting lines before any widget is touched, so a burst costs one update. If
  // several captions arrive, the window is retitled once, with the model's caption after the
  // drain.
  w.channel.Drain(
      [&](int level, std::string_view text) {
        if (ReceiveMeasured(w.model, w.extent, *w.widths, level, text) == LogModel::Took::kCaption)
          caption = true;
      },
      w.title);
  // The oldest lines went (the store is full): the selection and the view stay on their lines.
  if (uint64_t gone = w.model.dropped_shown() - dropped_before; gone > 0) {
    // With 3 lines gone, selected row 5 becomes 2, while row 2 went with them and the selection
    // becomes -1.
    w.selected = w.selected < static_cast<long>(gone) ? -1 : w.selected - static_cast<long>(gone);
    gtk_adjustment_set_value(w.vadj, std::max(0.0, gtk_adjustment_get_value(w.vadj) - static_cast<double>(gone)));
    // Rebased to the same numbering: with 100 rows before and 10 gone it is 90, so 10 new lines
    // still count as a change although the total is 100 again.
    shown_before = shown_before > gone ? shown_before - static_cast<size_t>(gone) : 0;
    RefreshStatus(w);
    gtk_widget_queue_draw(w.list);
  }
  if (caption) {
    gtk_window_set_title(GTK_WINDOW(w.window), ToUtf8(w.model.caption()).c_str());
    gtk_window_present(GTK_WINDOW(w.window));
  }
  if (w.model.HasLines()) SetLineButtons(w, true);
  if (w.model.shown() != shown_before || w.extent.range() != range_before) {
    // Follows the drain in one call, however many lines came in.
    UpdateListRange(w);
    long top = static_cast<long>(gtk_adjustment_get_value(w.vadj));
    // New rows begin at shown_before. With 50 rows before and rows 0 to 17 in view they lie below
    // the edge, so nothing is painted.
    if (static_cast<long>(shown_before) < top + VisibleRows(w)) gtk_widget_queue_draw(w.list);
  }
  // Keeps the watch installed; removing it would end the reception of lines.
  return G_SOURCE_CONTINUE;
}

// Refreshes the line counts once a second. ChannelReady does so itself only when old lines were
// dropped, so a steady flow of lines does not rewrite the label on each wake.
gboolean Tick(gpointer data) {
  RefreshStatus(*static_cast<LogWindow*>(data));
  return G_SOURCE_CONTINUE;
}

// --- place and close --------------------------------------------------------------------

gboolean Configured(GtkWidget* window, GdkEventConfigure*, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // The maximised size must not replace the normal one, which Closing saves and the window returns
  // to.
  if (!w.maximised) {
    gtk_window_get_position(GTK_WINDOW(window), &w.normal.left, &w.normal.top);
    gtk_window_get_size(GTK_WINDOW(window), &w.normal.width, &w.normal.height);
  }
  return FALSE;
}

gboolean StateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<LogWindow*>(data)->maximised =
      event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  return FALSE;
}

// Takes the screen size from the primary monitor, else from the first one, else assumes 1024 x
// 768, and lets the place keeper work out the place from it.
void RestorePlace(LogWindow& w) {
  GdkRectangle screen{0, 0, 1024, 768};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkMonitor* m = display ? gdk_display_get_primary_monitor(display) : nullptr)
    gdk_monitor_get_geometry(m, &screen);
  else if (display && gdk_display_get_n_monitors(display) > 0)
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &screen);
  Place now{0, 0, kInitialWidth, kInitialHeight, false};
  gtk_window_get_position(GTK_WINDOW(w.window), &now.left, &now.top);
  Place p = w.place->Restore(now, screen.width, screen.height);
  gtk_window_move(GTK_WINDOW(w.window), p.left, p.top);
  gtk_window_resize(GTK_WINDOW(w.window), p.width, p.height);
  // Recorded before maximising, because Configured stops updating it once the window is maximised.
  w.normal = p;
  if (p.maximised) gtk_window_maximize(GTK_WINDOW(w.window));
}

gboolean Closing(GtkWidget*, GdkEvent*, gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // A failed write is reported and the close goes on, so an unwritable settings file cannot keep
  // the window open.
  if (w.place && !w.place->Save(w.normal, w.maximised))
    ShowInfo(GTK_WINDOW(w.window), "設定ファイルに書き込めません: " + w.place->file(),
             GTK_MESSAGE_ERROR);
  DisplaySettings s;
  // Reads the widget itself, so the value saved is what the window shows.
  s.status_bar = gtk_widget_get_visible(w.status_bar);
  s.line_numbers = w.line_numbers;
  s.save_position = w.place ? w.place->save_position : true;
  if (!WriteDisplaySettings(s))
    ShowInfo(GTK_WINDOW(w.window), std::string("設定ファイルに書き込めません: ") + kOwnIni,
             GTK_MESSAGE_ERROR);
  // Returning FALSE below lets GTK destroy the window, and a later tick would write to a label
  // that is gone.
  if (w.timer) g_source_remove(w.timer);
  w.timer = 0;
  gtk_main_quit();
  return FALSE;
}

GtkWidget* ToolButton(const char* caption, Glyph glyph, bool enabled) {
  GtkWidget* b = gtk_button_new_with_mnemonic(caption);
  gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
  gtk_button_set_image_position(GTK_BUTTON(b), GTK_POS_TOP);
  gtk_button_set_always_show_image(GTK_BUTTON(b), TRUE);
  gtk_widget_set_size_request(b, 40, 40);
  // Keeps the focus on the list after a click, so that its keys go on working.
  gtk_widget_set_can_focus(b, FALSE);
  SetGlyph(b, glyph, enabled);
  // Must agree with the glyph drawn above: SetLineButtons compares the sensitivity alone and would
  // leave a wrong glyph in place.
  gtk_widget_set_sensitive(b, enabled);
  return b;
}

// Creates the widgets and connects the handlers, but reads no settings. The handlers are given the
// address of w, which must therefore stay put and outlive the main loop.
void Build(LogWindow& w) {
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), kBaseCaption);
  gtk_window_set_default_size(GTK_WINDOW(w.window), kInitialWidth, kInitialHeight);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(w.window), column);

  // The tool strip in its scroller: Save, Clear, Find, Option, then the level group.
  w.tool_scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_size_request(w.tool_scroller, -1, kToolStripHeight + 8);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w.tool_scroller), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  // The three line buttons start disabled together because there are no lines yet, and
  // SetLineButtons relies on their states being equal.
  w.save_button = ToolButton("_Save", Glyph::kSave, false);
  w.clear_button = ToolButton("_Clear", Glyph::kClear, false);
  w.find_button = ToolButton("_Find", Glyph::kFind, false);
  w.option_button = ToolButton("_Option", Glyph::kOption, true);
  for (GtkWidget* b : {w.save_button, w.clear_button, w.find_button, w.option_button})
    gtk_box_pack_start(GTK_BOX(strip), b, FALSE, FALSE, 0);
  GtkWidget* group = gtk_frame_new("Level");
  GtkWidget* boxes = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  for (int tag = 0; tag < kLevelBoxes; ++tag) {
    GtkWidget* box = gtk_check_button_new_with_label(std::to_string(tag + 1).c_str());
    // The zero-based box number, which LevelToggled passes to the model; the caption shows it plus
    // one.
    g_object_set_data(G_OBJECT(box), "tag", GINT_TO_POINTER(tag));
    gtk_widget_set_can_focus(box, FALSE);
    g_signal_connect(box, "toggled", G_CALLBACK(LevelToggled), &w);
    gtk_box_pack_start(GTK_BOX(boxes), box, FALSE, FALSE, 0);
    w.level_box[tag] = box;
  }
  gtk_container_add(GTK_CONTAINER(group), boxes);
  gtk_box_pack_start(GTK_BOX(strip), group, FALSE, FALSE, 4);
  gtk_container_add(GTK_CONTAINER(w.tool_scroller), strip);
  gtk_box_pack_start(GTK_BOX(column), w.tool_scroller, FALSE, FALSE, 0);
  g_signal_connect(w.save_button, "clicked", G_CALLBACK(SaveClicked), &w);
  g_signal_connect(w.clear_button, "clicked", G_CALLBACK(ClearClicked), &w);
  g_signal_connect(w.find_button, "clicked", G_CALLBACK(FindClicked), &w);
  g_signal_connect(w.option_button, "clicked", G_CALLBACK(OptionClicked), &w);

  // The list and its two scroll bars.
  GtkWidget* grid = gtk_grid_new();
  // Both ranges are empty until UpdateListRange fills them in. The vertical step is one row, the
  // horizontal one 8 pixels.
  w.vadj = gtk_adjustment_new(0, 0, 0, 1, 1, 1);
  w.hadj = gtk_adjustment_new(0, 0, 0, 8, 64, 1);
  w.list = gtk_drawing_area_new();
  gtk_widget_set_hexpand(w.list, TRUE);
  gtk_widget_set_vexpand(w.list, TRUE);
  // A drawing area takes no focus by default, and the button, scroll and key events have to be
  // asked for below.
  gtk_widget_set_can_focus(w.list, TRUE);
  gtk_widget_add_events(w.list, GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK);
  gtk_grid_attach(GTK_GRID(grid), w.list, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, w.vadj), 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, w.hadj), 0, 1, 1,
                  1);
  gtk_box_pack_start(GTK_BOX(column), grid, TRUE, TRUE, 0);
  g_signal_connect(w.list, "draw", G_CALLBACK(DrawList), &w);
  g_signal_connect(w.list, "button-press-event", G_CALLBACK(ListButton), &w);
  g_signal_connect(w.list, "scroll-event", G_CALLBACK(ListScroll), &w);
  g_signal_connect(w.list, "key-press-event", G_CALLBACK(ListKey), &w);
  g_signal_connect(w.list, "size-allocate", G_CALLBACK(ListResized), &w);
  // The scroll bars, the wheel and ScrollIntoView all work by changing an adjustment, so these two
  // handlers repaint for every one of them.
  g_signal_connect(w.vadj, "value-changed", G_CALLBACK(Redraw), &w);
  g_signal_connect(w.hadj, "value-changed", G_CALLBACK(Redraw), &w);

  // The status line: the line counts, and a second panel that stays empty.
  w.status_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* first = gtk_frame_new(nullptr);
  w.status_label = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(first), w.status_label);
  gtk_box_pack_start(GTK_BOX(w.status_bar), first, FALSE, FALSE, 0);
  GtkWidget* second = gtk_frame_new(nullptr);
  gtk_widget_set_size_request(second, 50, -1);
  gtk_box_pack_start(GTK_BOX(w.status_bar), second, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(column), w.status_bar, FALSE, FALSE, 0);

  // A handler connected to the window runs before the default one that passes the key to the
  // focused widget.
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(WindowKey), &w);
  g_signal_connect(w.window, "configure-event", G_CALLBACK(Configured), &w);
  g_signal_connect(w.window, "window-state-event", G_CALLBACK(StateChanged), &w);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(Closing), &w);
}

// The rest of the start-up, from the [Debug] Window write on; without that write the window
// still takes messages, but the level boxes stay as they are and the timer stays off.
gboolean StartUp(gpointer data) {
  LogWindow& w = *static_cast<LogWindow*>(data);
  // A channel that did not open has a negative fd, so both failures meet here, with the window
  // already on the screen.
  if (w.channel.fd() < 0 || !w.channel.Publish()) {
    ShowInfo(GTK_WINDOW(w.window), "QZREPORT.INI に書き込めません。", GTK_MESSAGE_ERROR);
    // The window is shown all the same, and the place keeper restores its place when it is:
    // only the switch that could have turned that off went with the skipped steps.
    RestorePlace(w);
    return G_SOURCE_REMOVE;
  }
  g_set_application_name(ToUtf8(w.title).c_str());
  DisplaySettings s = ReadDisplaySettings();
  // Has to come after main's gtk_widget_show_all, which would show a hidden status bar again.
  gtk_widget_set_visible(w.status_bar, s.status_bar);
  w.line_numbers = s.line_numbers;
  // One stored choice sets both switches of the place keeper.
  w.place->save_position = w.place->save_rect = s.save_position;
  for (int tag = 0; tag < kLevelBoxes; ++tag) {
    // Switching a box on runs LevelToggled, which tells the model to show that level. A box that
    // is not enabled is made insensitive, which the number keys in WindowKey respect too.
    if (w.model.LevelBoxEnabled(tag))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.level_box[tag]), TRUE);
    else
      gtk_widget_set_sensitive(w.level_box[tag], FALSE);
  }
  w.started = true;
  if (w.place->save_position)
    RestorePlace(w);
  else
    gtk_window_move(GTK_WINDOW(w.window), 0, 0);
  RefreshStatus(w);
  w.timer = g_timeout_add(1000, Tick, &w);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The text goes in through "%s", so a percent sign in a log line is not taken as a conversion. The
// dialog runs a nested main loop: lines keep arriving and the timer ticks meanwhile, so the model
// can change before this returns.
void ShowInfo(GtkWindow* parent, const std::string& text, GtkMessageType type) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Paxmere for Report");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// Needs w.list, so it comes after Build. It must also run before the main loop, because
// ChannelReady uses w.widths without a test.
void ApplyListFont(LogWindow& w) {
  PangoLayout* layout = gtk_widget_create_pango_layout(w.list, "M");
  PangoFontDescription* font = pango_font_description_from_string(
      (w.font_name + " " + std::to_string(w.font_points)).c_str());
  pango_layout_set_font_description(layout, font);
  int mw = 0, mh = 0;
  pango_layout_get_pixel_size(layout, &mw, &mh);
  // DrawList puts the text 2 pixels below the row's top, which leaves 1 below it: a text 13 high
  // gives rows of 16.
  w.item_height = mh + 3;
  // One tab stop of (32 + the average character width) / 4 pixels.
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout), font,
                                                        nullptr);
  // Pango's metrics are in units of 1 / PANGO_SCALE pixel. An average of 8 pixels gives tab stops
  // of (32 + 8) / 4 = 10.
  int average = pango_font_metrics_get_approximate_char_width(metrics) / PANGO_SCALE;
  pango_font_metrics_unref(metrics);
  pango_font_description_free(font);
  // The function keeps a plain pointer to the layout. The new widths replace the old ones before
  // the "measure" data below releases the previous layout, so no widths are left with a freed one.
  w.widths = std::make_unique<CharWidths>(
      [layout](std::string_view c) {
        std::string u = plat::SjisToUtf8(c);
        pango_layout_set_text(layout, u.c_str(), static_cast<int>(u.size()));
        int cw = 0, ch = 0;
        pango_layout_get_pixel_size(layout, &cw, &ch);
        return cw;
      },
      (32 + average) / 4);
  // The layout lives as long as the widths that use it.
  g_object_set_data_full(G_OBJECT(w.list), "measure", layout, g_object_unref);
}

void RebuildShown(LogWindow& w) {
  // The shown rows are renumbered, so the selection is dropped and the status and range are
  // computed after this step.
  w.model.Rebuild();
  w.extent.Uncounted();  // the range stays; the lines behind it changed
  w.selected = -1;
  RefreshStatus(w);
  UpdateListRange(w);
  gtk_widget_queue_draw(w.list);
}

// Measures all shown lines again with the present widths. This costs a pass over the whole list,
// so it suits a change of font and not the arrival of a line.
void RecalcExtent(LogWindow& w) {
  w.extent.Recalc(
      w.model.shown(), [&](size_t i) -> std::string_view { return w.model.ShownLine(i); },
      *w.widths);
}

void RefreshStatus(LogWindow& w) {
  gtk_label_set_text(GTK_LABEL(w.status_label), w.model.StatusText().c_str());
}

void UpdateListRange(LogWindow& w) {
  int rows = VisibleRows(w);
  double count = static_cast<double>(w.model.shown());
  // The page is capped at the line count, so a short list has nothing to scroll. With 100 lines
  // and 18 visible rows the top row runs from 0 to 82.
  gtk_adjustment_configure(w.vadj, std::min(gtk_adjustment_get_value(w.vadj), count), 0, count,
                           1, rows, std::min<double>(rows, count));
  double width = gtk_widget_get_allocated_width(w.list);
  double range = w.extent.range();
  // The same in pixels: the page is the list's width, capped at the widest extent.
  gtk_adjustment_configure(w.hadj, std::min(gtk_adjustment_get_value(w.hadj), range), 0, range,
                           8, width, std::min(width, range));
}

}  // namespace logwin

namespace {
constexpr const char* kUsage =
    "Usage: logwindow [--display=DISPLAY]\n"
    "The debug-log window: shows the log lines the print API sends it (QZREPORT.INI\n"
    "[Debug] Output=Window) until it is closed.\n"
    "\n"
    "  --display=DISPLAY  the X display to open (default: $DISPLAY)\n"
    "  -h, --help         print this help and exit\n";
constexpr const char* kToolkitOptions[] = {"--display", nullptr};
}  // namespace

int main(int argc, char** argv) {
  using namespace logwin;
  // Comes before GTK starts, so the help can be printed without a display. A result of 0 or more
  // is the exit code.
  if (int done = plat::CheckHelpOnly(argc, argv, "logwindow", kUsage, kToolkitOptions); done >= 0)
    return done;
  // Returns FALSE when no display opens, where gtk_init would end the program itself.
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "logwindow: cannot open the display\n");
    return 1;
  }
  std::string title = kAppTitle;
  // The window-place file lives in the settings folder: the program's own folder is not the
  // user's to write in an install.
  std::string program = plat::JoinPath(plat::HomeDir(), "logwindow");
  uint32_t mask = static_cast<uint32_t>(ReadNumber("QZREPORT.INI", "Debug", "Level", 0));
  // Lives until main returns, and so outlasts the handlers and sources that hold its address.
  LogWindow w(mask);
  Build(w);
  w.place = std::make_unique<WinPosi>(program, title, kFormName);
  ApplyListFont(w);

  std::string caption = plat::ProfileString("QZREPORT.INI", "Debug", "Caption", kDefaultCaption);
  gtk_window_set_title(GTK_WINDOW(w.window), ToUtf8(caption).c_str());
  w.model.set_caption(kBaseCaption);
  w.title = caption;
  // The watch takes effect once the main loop runs. If opening fails the window still comes up,
  // and StartUp reports it.
  if (w.channel.Open()) g_unix_fd_add(w.channel.fd(), G_IO_IN, ChannelReady, &w);
  gtk_widget_show_all(w.window);
  // The address is published once the main loop runs: from then on every line the print API
  // sends is taken at once, and none is lost to a sender whose bounded wait ran out while
  // the window was still being built.
  g_idle_add(StartUp, &w);
  gtk_widget_grab_focus(w.list);
  gtk_main();
  return 0;
}
