// The widgets of the pages (main_window.h): one GTK widget per control of the model, laid
// out top to bottom in the groups the model names; what the user does goes to the model, and
// Refresh sets every widget from it again (with the widgets' own signals held off meanwhile).
#include <algorithm>

#include "controls/color_button.h"
#include "controls/updown_widget.h"
#include "main_window.h"
#include "platform/paths.h"

namespace setuptool::app {
namespace {

// Turns the model's controls into GTK widgets and carries the user's acts back. BuildPage calls
// AddControl for each control in model order; AddControl picks a row, makes the widget, stores it
// in widgets_ under the control's name and has Connect attach the handlers. A value handler
// changes the model and then calls Refresh, which copies the model to the widgets built so far, so
// effects on other controls show too. While Refresh sets widgets, syncing_ makes those handlers
// return at once; otherwise the new values would be written back as if typed. Buttons go through
// ButtonClicked, which opens the file, folder and colour dialogs.
struct RowState {
  GtkWidget* row = nullptr;  // the last horizontal row of a container
  std::string group;         // the radio group or kind that row holds
  // Places used on the row by checks, colour buttons or a field; radios are not counted. 0 after a
  // label means that its row still waits for its first control.
  int count = 0;
};

// Packed without expanding, so a row takes just the height it needs. The box owns the row; the
// returned pointer is good as long as the box lives.
GtkWidget* Row(GtkWidget* box) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  return row;
}

// The colour button's face: its colour, and its caption on it in the middle; a disabled
// button embosses the caption in a light and a dark shade of the colour.
gboolean DrawColorFace(GtkWidget* a, cairo_t* cr, gpointer d) {
  // d is the control in the model and is read at every paint, so a new colour needs only a redraw.
  // The control must stay at its address while the button lives.
  const Control& col = *static_cast<const Control*>(d);
  const int width = gtk_widget_get_allocated_width(a), height = gtk_widget_get_allocated_height(a);
  auto source = [cr](controls::ButtonRgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  };
  const controls::ButtonRgb face{col.color.r, col.color.g, col.color.b};
  source(face);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  controls::ButtonCaption caption = controls::ColorButtonCaption(Utf8(col.caption));
  PangoLayout* l = gtk_widget_create_pango_layout(a, caption.text.c_str());
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(l, &tw, &th);
  controls::CaptionPlace at =
      controls::ColorButtonCaptionAt(controls::CaptionAlign::kMiddleCenter, width, height, tw, th);
  // The face is a child of the button, so disabling the button makes this false.
  if (gtk_widget_is_sensitive(a)) {
    source({});  // the window-text colour
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, l);
  } else {
    // The light copy, one pixel right and down, is drawn first so that the dark copy lies over it.
    source(controls::ColorButtonLightShade(face));
    cairo_move_to(cr, at.x + 1, at.y + 1);
    pango_cairo_show_layout(cr, l);
    source(controls::ColorButtonDarkShade(face));
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, l);
  }
  g_object_unref(l);
  return TRUE;
}

GtkWidget* Caption(const std::string& sjis) {
  GtkWidget* l = gtk_label_new(Utf8(sjis).c_str());
  // GTK centres a label's text by default; 0 puts it at the left edge.
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  return l;
}

}  // namespace

// Returns the page's widgets neither shown nor filled: BuildPageOnce packs and shows them and
// calls Refresh. It must run once per page, since a second run would overwrite the page's entries
// in widgets_.
GtkWidget* MainWindow::BuildPage(Page& page) {
  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* header = gtk_drawing_area_new();
  gtk_widget_set_size_request(header, 421, 40);
  // The handler keeps a pointer to page, so the model's pages must not move after this.
  g_signal_connect(header, "draw", G_CALLBACK(DrawPageHeader), &page);
  // Page 0, the blank page that ShowPage falls back to, goes without the header strip.
  if (page.index != 0) gtk_box_pack_start(GTK_BOX(outer), header, FALSE, FALSE, 0);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  // A page wider or taller than the page area scrolls; the window keeps its size.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  // Overlay scroll bars show only while the pointer moves over them: a page that does not fit
  // would look cut off.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll), FALSE);
  gtk_box_pack_start(GTK_BOX(outer), scroll, TRUE, TRUE, 0);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(box), 4);
  // A box cannot scroll by itself; GTK puts a viewport around it here.
  gtk_container_add(GTK_CONTAINER(scroll), box);
  std::map<std::string, GtkWidget*> boxes;
  // A group has to come in the list before the controls that name it as parent, because AddControl
  // enters its inner box in boxes. A parent not found there falls back to the page's own box.
  for (Control& c : page.controls) AddControl(page, c, boxes, box);
  if (page.index == 21) {
    // Column 3 holds the warning mark of a row whose versions differ (none otherwise).
    GtkListStore* store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, GDK_TYPE_PIXBUF);
    version_view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    const char* titles[] = {"ﾓｼﾞｭｰﾙ", "ﾊﾞｰｼﾞｮﾝ", "ﾌｧｲﾙ"};
    for (int i = 0; i < 3; ++i) {
      GtkTreeViewColumn* column = gtk_tree_view_column_new();
      gtk_tree_view_column_set_title(column, Utf8(Sjis(titles[i])).c_str());
      // The first column has two renderers, mark and text. The mark's place is fixed at 18 pixels
      // for a 16-pixel picture, so the captions line up on rows with and without one.
      if (i == 0) {
        GtkCellRenderer* mark = gtk_cell_renderer_pixbuf_new();
        gtk_cell_renderer_set_fixed_size(mark, 18, -1);
        gtk_tree_view_column_pack_start(column, mark, FALSE);
        gtk_tree_view_column_add_attribute(column, mark, "pixbuf", 3);
      }
      GtkCellRenderer* text = gtk_cell_renderer_text_new();
      gtk_tree_view_column_pack_start(column, text, TRUE);
      gtk_tree_view_column_add_attribute(column, text, "text", i);
      gtk_tree_view_append_column(GTK_TREE_VIEW(version_view_), column);
      // A header that is not clickable sends no clicked signal.
      gtk_tree_view_column_set_clickable(column, TRUE);
      // One handler serves the three columns and learns from this number which one was clicked.
      g_object_set_data(G_OBJECT(column), "index", GINT_TO_POINTER(i));
      // A click on a column sorts by it; the same column again reverses the order.
      g_signal_connect(column, "clicked", G_CALLBACK(+[](GtkTreeViewColumn* c, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         // The sorting is done in versions_, and ShowVersions then refills the
                         // store in the new order; GTK's own sorting stays out of it.
                         w->versions_.SortByColumn(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(c), "index")));
                         w->ShowVersions();
                       }), this);
    }
    gtk_widget_set_size_request(version_view_, 400, 320);
    gtk_box_pack_start(GTK_BOX(box), version_view_, TRUE, TRUE, 0);
  }
  if (page.index == 22 && boxes.count("MyGroupBox15")) {
    // The form list under the file button: several rows may be selected; Delete drops them.
    GtkListStore* store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    form_view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(form_view_)), GTK_SELECTION_MULTIPLE);
    const char* titles[] = {"様式ﾌｧｲﾙ名", "様式名", "様式名ｶﾅ", "ﾄﾚｲ"};
    for (int i = 0; i < 4; ++i)
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(form_view_), -1, Utf8(Sjis(titles[i])).c_str(),
                                                  gtk_cell_renderer_text_new(), "text", i, nullptr);
    g_signal_connect(form_view_, "key-release-event", G_CALLBACK(+[](GtkWidget* v, GdkEventKey* k, gpointer self) -> gboolean {
                       if (k->keyval != GDK_KEY_Delete) return FALSE;
                       auto* w = static_cast<MainWindow*>(self);
                       GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(v));
                       std::vector<FormRow>& rows = w->form_.form_list().rows();
                       // Row i of the view shows rows()[i], so the row number alone carries the
                       // selection into the model. The marks must be set before
                       // DeleteSelectedForms, and the view is refilled after it because the
                       // remaining rows move up.
                       for (size_t i = 0; i < rows.size(); ++i) {
                         GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
                         rows[i].selected = gtk_tree_selection_path_is_selected(sel, path);
                         gtk_tree_path_free(path);
                       }
                       w->form_.DeleteSelectedForms();
                       w->ShowForms();
                       w->Refresh();
                       return TRUE;
                     }), this);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroll), FALSE);
    gtk_widget_set_size_request(scroll, 360, 150);
    gtk_container_add(GTK_CONTAINER(scroll), form_view_);
    gtk_box_pack_start(GTK_BOX(boxes["MyGroupBox15"]), scroll, FALSE, FALSE, 0);
    // The list was packed last; position 1 moves it to just behind the group's first child, ahead
    // of the rest.
    gtk_box_reorder_child(GTK_BOX(boxes["MyGroupBox15"]), scroll, 1);
  }
  return outer;
}

// Finds the container, joins or opens a row in it, makes the widget for the control's kind and
// hands it to Connect. Apart from captions and fixed properties the widget gets no state here;
// Refresh sets that.
void MainWindow::AddControl(Page&, Control& c, std::map<std::string, GtkWidget*>& boxes, GtkWidget* page_box) {
  static std::map<GtkWidget*, RowState> rows;
  GtkWidget* box = c.parent.empty() ? page_box : boxes[c.parent];
  if (!box) box = page_box;
  // Each container has its own open row, so controls of two groups may be mixed in the list and
  // still fill the rows of their own group.
  RowState& rs = rows[box];
  // References into a std::map stay valid when entries are added, so w survives the group entry
  // that the radio case may insert.
  ControlWidgets& w = widgets_[c.name];
  // Goes on with the open row while the kind is the same and there is room, and opens a new one
  // otherwise. Five colour buttons at four per row give a row of four and a row of one.
  auto in_row = [&](const std::string& kind, int per_row) {
    if (!rs.row || rs.group != kind || rs.count >= per_row) {
      rs.row = Row(box);
      rs.group = kind;
      rs.count = 0;
    }
    ++rs.count;
    return rs.row;
  };
  // Frames and the grid are packed into the container itself. Closing the open row first keeps the
  // next control from landing in a row above them.
  auto end_row = [&] { rs.row = nullptr; };
  switch (c.kind) {
    case CtlKind::kGroup: {
      end_row();
      GtkWidget* frame = gtk_frame_new(c.caption.empty() ? nullptr : Utf8(c.caption).c_str());
      // A group without a caption is only a container, so no border is drawn around it.
      if (c.caption.empty()) gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
      GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
      gtk_container_set_border_width(GTK_CONTAINER(inner), 2);
      gtk_container_add(GTK_CONTAINER(frame), inner);
      gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
      // Entered under the group's name, which later controls give as their parent.
      boxes[c.name] = inner;
      w.main = frame;
      break;
    }
    case CtlKind::kLabel: {
      w.main = Caption(c.caption);
      // A label opens a row for the controls it introduces.
      rs.row = Row(box);
      // The prefix and the count of 0 tell the next check, radio or field that it may join this
      // row beside the label.
      rs.group = "label:" + c.name;
      rs.count = 0;
      gtk_box_pack_start(GTK_BOX(rs.row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kRadioGroup: {
      end_row();
      GtkWidget* frame = gtk_frame_new(Utf8(c.caption).c_str());
      GtkWidget* grid = gtk_grid_new();
      gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
      gtk_container_add(GTK_CONTAINER(frame), grid);
      // One button of a GTK radio group is on at any time, so "nothing chosen" needs a button too.
      // This one is not packed anywhere; Refresh turns it on when the index names no item.
      w.none = gtk_radio_button_new(nullptr);
      gtk_widget_set_no_show_all(w.none, TRUE);
      // Rounded up, then filled column by column: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3
      // per column, so item 4 lands in column 4 / 3 = 1 at row 4 % 3 = 1. columns must be at least
      // 1.
      int per_col = (static_cast<int>(c.items.size()) + c.columns - 1) / c.columns;
      for (size_t i = 0; i < c.items.size(); ++i) {
        GtkWidget* b = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(w.none), Utf8(c.items[i]).c_str());
        gtk_grid_attach(GTK_GRID(grid), b, static_cast<int>(i) / per_col, static_cast<int>(i) % per_col, 1, 1);
        w.items.push_back(b);
      }
      gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
      w.main = frame;
      break;
    }
    case CtlKind::kRadio: {
      // Radios of one group that follow each other share a row, however many they are, and the
      // first may join the row a label has opened. After anything else a new row starts.
      bool same = rs.row && (rs.group == "radio:" + c.group || rs.group.rfind("label:", 0) == 0);
      if (!same) {
        rs.row = Row(box);
        rs.count = 0;
      }
      rs.group = "radio:" + c.group;
      // Single radios are tied together by their group's name: the first one makes the hidden
      // button and the others join its GTK group, even from another container. The prefix is what
      // Refresh looks for in its last loop.
      ControlWidgets& first = widgets_["#group:" + c.group];
      if (!first.none) {
        first.none = gtk_radio_button_new(nullptr);
        gtk_widget_set_no_show_all(first.none, TRUE);
      }
      w.main = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first.none), Utf8(c.caption).c_str());
      gtk_box_pack_start(GTK_BOX(rs.row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kCheck: {
      // The size is in Shift-JIS bytes: captions of up to two bytes, such as one full-width or two
      // half-width characters, go 12 to a row, longer ones 3.
      int per_row = c.caption.size() <= 2 ? 12 : 3;
      GtkWidget* row = rs.row && rs.group.rfind("label:", 0) == 0 && rs.count == 0 ? rs.row : in_row("check", per_row);
      // The check that took a label's row turns it into a check row with one place used. So three
      // long checks fit beside the label, and the fourth opens a new row.
      if (row == rs.row && rs.group.rfind("label:", 0) == 0) rs.group = "check", rs.count = 1;
      w.main = gtk_check_button_new_with_label(Utf8(c.caption).c_str());
      gtk_box_pack_start(GTK_BOX(row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kColor: {
      GtkWidget* row = in_row("color", 4);
      w.main = gtk_button_new();
      GtkWidget* face = gtk_drawing_area_new();
      // The caption sits on the face; the face is as large as the caption with its margins.
      {
        PangoLayout* l = gtk_widget_create_pango_layout(
            face, controls::ColorButtonCaption(Utf8(c.caption)).text.c_str());
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(l, &tw, &th);
        g_object_unref(l);
        // Bevel and spacing lie on both sides of the caption, hence twice. The width does not fall
        // below 60, however short the caption.
        const int margin = 2 * (controls::kColorButtonBevel + controls::kColorButtonSpacing);
        gtk_widget_set_size_request(face, std::max(60, tw + margin), th + margin);
      }
      // The control itself is the handler's data, so the model's list of controls must not be
      // moved once the page is built.
      g_signal_connect(face, "draw", G_CALLBACK(DrawColorFace), &c);
      gtk_container_add(GTK_CONTAINER(w.main), face);
      gtk_box_pack_start(GTK_BOX(row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kButton: {
      // A button captioned with three dots belongs to the field before it and joins that field's
      // row; another button gets a row of its own.
      GtkWidget* row = c.caption == "..." && rs.row ? rs.row : Row(box);
      w.main = gtk_button_new_with_label(Utf8(c.caption).c_str());
      gtk_box_pack_start(GTK_BOX(row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kCombo:
    case CtlKind::kEditCombo:
    case CtlKind::kEdit:
    case CtlKind::kUpDown: {
      // Only the first field after a label shares the label's row. The count of 1 set below sends
      // the next field to a new row, while rs.row stays open for a button with three dots.
      GtkWidget* row = rs.row && rs.group.rfind("label:", 0) == 0 && rs.count == 0 ? rs.row : Row(box);
      rs.row = row;
      rs.group = "field";
      rs.count = 1;
      if (!c.caption.empty()) {
        w.label = Caption(c.caption);
        gtk_box_pack_start(GTK_BOX(row), w.label, FALSE, FALSE, 0);
      }
      if (c.kind == CtlKind::kCombo) {
        w.main = gtk_combo_box_text_new();
      } else if (c.kind == CtlKind::kEditCombo) {
        w.main = gtk_combo_box_text_new_with_entry();
        // The entry is the combo's child. Connect listens to it and not to the combo, so typed
        // text and a pick from the list arrive the same way.
        w.entry = gtk_bin_get_child(GTK_BIN(w.main));
      } else if (c.kind == CtlKind::kUpDown) {
        // The numeric edit the log window shows too; its spin button is 20 pixels wide.
        w.main = controls::UpDownEditNew(&c.updown, 7, 20);
        w.entry = controls::UpDownEditEntry(w.main);
      } else {
        w.entry = gtk_entry_new();
        // Enter in a plain edit presses the window's default button, OK.
        gtk_entry_set_activates_default(GTK_ENTRY(w.entry), TRUE);
        // With 0 no limit is set. GTK counts characters here, not Shift-JIS bytes.
        if (c.max_chars > 0) gtk_entry_set_max_length(GTK_ENTRY(w.entry), c.max_chars);
        if (c.password) gtk_entry_set_visibility(GTK_ENTRY(w.entry), FALSE);
        gtk_entry_set_width_chars(GTK_ENTRY(w.entry), 24);
        // For a plain edit both fields name one widget: Refresh enables and shows it as main, and
        // reads and sets its text as entry.
        w.main = w.entry;
      }
      gtk_box_pack_start(GTK_BOX(row), w.main, FALSE, FALSE, 0);
      break;
    }
    case CtlKind::kGrid: {
      end_row();
      // grid_ owns the DriverGrid, while its widget belongs to the box. From here on Refresh
      // passes its call on to the grid as well.
      grid_ = std::make_unique<DriverGrid>(*this);
      w.main = grid_->widget();
      gtk_box_pack_start(GTK_BOX(box), w.main, FALSE, FALSE, 0);
      break;
    }
  }
  // Comes last, when main, entry and items are in place for the handlers.
  Connect(c, w);
}

// Gives each connection its own Bind on the heap. GTK calls freer when the connection goes, so a
// Bind lives exactly as long as its handler, and the copied name keeps it independent of c.
void MainWindow::Connect(Control& c, ControlWidgets& w) {
  struct Bind {
    MainWindow* w;
    std::string name;
    int index;
  };
  auto bind = [&](int index) { return new Bind{this, c.name, index}; };
  auto freer = +[](gpointer d, GClosure*) { delete static_cast<Bind*>(d); };
  switch (c.kind) {
    case CtlKind::kRadioGroup:
      for (size_t i = 0; i < w.items.size(); ++i)
        g_signal_connect_data(w.items[i], "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer d) {
                                auto* x = static_cast<Bind*>(d);
                                // One choice fires toggled twice, for the button going off and for
                                // the one going on; only the second says what was chosen.
                                if (x->w->syncing_ || !gtk_toggle_button_get_active(b)) return;
                                x->w->form_.SetIndex(x->name, x->index);
                                x->w->Refresh();
                              }), bind(static_cast<int>(i)), freer, GConnectFlags(0));
      break;
    case CtlKind::kRadio:
    case CtlKind::kCheck:
      g_signal_connect_data(w.main, "toggled", G_CALLBACK(+[](GtkToggleButton* b, gpointer d) {
                              auto* x = static_cast<Bind*>(d);
                              bool on = gtk_toggle_button_get_active(b);
                              // A check reports both states. A radio reports only its turning on,
                              // since its turning off follows from another radio's choice.
                              if (x->w->syncing_ || (GTK_IS_RADIO_BUTTON(b) && !on)) return;
                              x->w->form_.SetChecked(x->name, on);
                              x->w->Refresh();
                            }), bind(0), freer, GConnectFlags(0));
      break;
    case CtlKind::kCombo:
      g_signal_connect_data(w.main, "changed", G_CALLBACK(+[](GtkComboBox* b, gpointer d) {
                              auto* x = static_cast<Bind*>(d);
                              if (x->w->syncing_) return;
                              x->w->form_.Choose(x->name, gtk_combo_box_get_active(b));
                              x->w->Refresh();
                            }), bind(0), freer, GConnectFlags(0));
      break;
    case CtlKind::kEditCombo:
    case CtlKind::kEdit:
    case CtlKind::kUpDown:
      g_signal_connect_data(w.entry, "changed", G_CALLBACK(+[](GtkEditable* e, gpointer d) {
                              auto* x = static_cast<Bind*>(d);
                              if (x->w->syncing_) return;
                              x->w->form_.SetText(x->name, FromUtf8(gtk_entry_get_text(GTK_ENTRY(e))));
                              // Set for this one Refresh and cleared right after it; if it stayed
                              // set, the edit would no longer take the model's text.
                              x->w->typing_ = x->name;
                              x->w->Refresh();
                              x->w->typing_.clear();
                            }), bind(0), freer, GConnectFlags(0));
      // Leaving the edit shows the model's text (an emptied up-down shows its default text).
      g_signal_connect_data(w.entry, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                              static_cast<Bind*>(d)->w->Refresh();
                              // FALSE lets the entry go on with its own focus handling.
                              return FALSE;
                            }), bind(0), freer, GConnectFlags(0));
      break;
    case CtlKind::kButton:
    case CtlKind::kColor:
      g_signal_connect_data(w.main, "clicked", G_CALLBACK(+[](GtkButton*, gpointer d) {
                              auto* x = static_cast<Bind*>(d);
                              // Colour buttons come this way too; ButtonClicked tells them apart
                              // by the control's kind.
                              x->w->ButtonClicked(x->name);
                            }), bind(0), freer, GConnectFlags(0));
      break;
    default:
      break;
  }
}

// Copies the model's state to the widgets. syncing_ is a plain flag and not a counter: a nested
// Refresh or BuildTree would clear it before the outer call had finished, so nothing called from
// these loops may start one.
void MainWindow::Refresh() {
  syncing_ = true;
  for (int p = 0; p < kPageCount; ++p)
    for (Control& c : form_.page(p).controls) {
      auto at = widgets_.find(c.name);
      // Controls of a page not built yet have no entry and are passed over; BuildPageOnce calls
      // Refresh again once they have one.
      if (at == widgets_.end() || !at->second.main) continue;
      ControlWidgets& w = at->second;
      gtk_widget_set_sensitive(w.main, c.enabled);
      if (w.label) gtk_widget_set_sensitive(w.label, c.enabled);
      gtk_widget_set_visible(w.main, c.visible);
      if (w.label) gtk_widget_set_visible(w.label, c.visible);
      switch (c.kind) {
        case CtlKind::kLabel:
          gtk_label_set_text(GTK_LABEL(w.main), Utf8(c.caption).c_str());
          break;
        case CtlKind::kRadioGroup:
          // An index outside the items, such as -1, shows as no choice.
          if (c.index >= 0 && static_cast<size_t>(c.index) < w.items.size())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.items[static_cast<size_t>(c.index)]), TRUE);
          else
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.none), TRUE);
          break;
        case CtlKind::kRadio:
          // Only turning on is needed, as GTK then turns off the rest of the group. A group with
          // nothing checked is settled by the loop further down.
          if (c.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.main), TRUE);
          break;
        case CtlKind::kCheck:
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.main), c.checked);
          break;
        case CtlKind::kCombo:
        case CtlKind::kEditCombo:
          // The list is refilled only when it differs from the one last shown. The active item is
          // set after that, because clearing the list drops the choice.
          if (w.shown_items != c.items) {
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w.main));
            for (const std::string& item : c.items)
              gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w.main), Utf8(item).c_str());
            w.shown_items = c.items;
          }
          if (c.kind == CtlKind::kCombo) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(w.main), c.index);
            break;
          }
          [[fallthrough]];
        case CtlKind::kEdit:
          // The comparison is made in Shift-JIS, the model's form. The edit named in typing_ is
          // left alone, as setting its text would disturb the cursor under the user's hands.
          if (c.name != typing_ && FromUtf8(gtk_entry_get_text(GTK_ENTRY(w.entry))) != c.text)
            gtk_entry_set_text(GTK_ENTRY(w.entry), Utf8(c.text).c_str());
          break;
        case CtlKind::kUpDown:
          if (c.name != typing_ && FromUtf8(gtk_entry_get_text(GTK_ENTRY(w.entry))) != c.text)
            controls::UpDownEditSetText(w.main, Utf8(c.text));
          break;
        case CtlKind::kColor:
          // The face reads its colour when it paints, so a repaint is all that is needed.
          gtk_widget_queue_draw(w.main);
          break;
        default:
          break;
      }
    }
  // A radio group with none checked shows its hidden button.
  for (auto& [name, w] : widgets_) {
    if (name.rfind("#group:", 0) != 0) continue;
    // 7 is the length of the prefix: the entry #group:A belongs to the group A.
    std::string group = name.substr(7);
    bool any = false;
    // Asks the model and not the buttons, so a checked radio on a page not yet built counts too.
    // Where one is checked and built, the loop above has already turned it on.
    for (int p = 0; p < kPageCount && !any; ++p)
      for (const Control& c : form_.page(p).controls)
        if (c.kind == CtlKind::kRadio && c.group == group && c.checked) any = true;
    if (!any) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.none), TRUE);
  }
  syncing_ = false;
  // The grid exists only once its page has been built.
  if (grid_) grid_->Refresh(false);
}

namespace {

// One file-type choice of a file dialog: its name (Shift-JIS) and the patterns it shows.
void AddFilter(GtkWidget* d, const char* sjis_name, std::initializer_list<const char*> patterns) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, Utf8(Sjis(sjis_name)).c_str());
  // The patterns match by case, so callers list both spellings of an ending.
  for (const char* p : patterns) gtk_file_filter_add_pattern(f, p);
  // The filter added first is the one the dialog opens with, so callers add the one for all files
  // last.
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), f);
}

// A file or folder chosen in a dialog over parent (Shift-JIS), or nullopt.
std::optional<std::string> Choose(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                                  const std::string& start, bool ppd, bool form = false) {
  GtkWidget* d = gtk_file_chooser_dialog_new(Utf8(title).c_str(), parent, action, "_Cancel",
                                             GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(d), TRUE);
  std::string local = plat::WinPathToLocal(start);
  if (!start.empty()) {
    // A folder is opened as the place to look in, a file is preselected in its folder. An empty
    // start leaves the place to GTK.
    if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER || plat::DirExists(local))
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), local.c_str());
    else
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), local.c_str());
  }
  if (ppd) AddFilter(d, "PPDﾌｧｲﾙ(*.PPD,*.SPD)", {"*.PPD", "*.ppd", "*.SPD", "*.spd"});
  if (form) AddFilter(d, "様式ﾌｧｲﾙ(*.frm)", {"*.frm", "*.FRM"});
  AddFilter(d, "すべてのﾌｧｲﾙ(*.*)", {"*"});
  // Stays without a value on cancel, and also when the choice has no local file name.
  std::optional<std::string> out;
  if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
    if (name) out = FromUtf8(name);
    g_free(name);
  }
  gtk_widget_destroy(d);
  return out;
}

// Form files to add to the lump list, several at once, each one that exists.
std::vector<std::string> ChooseForms(GtkWindow* parent, const std::string& start) {
  GtkWidget* d = gtk_file_chooser_dialog_new(Utf8(Sjis("様式ﾌｧｲﾙの参照")).c_str(), parent,
                                             GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                             "_OK", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), TRUE);
  // Only the folder of the start path is used, and only when it exists; otherwise the place is
  // left to GTK.
  std::string folder = plat::DirName(plat::WinPathToLocal(start));
  if (!folder.empty() && plat::DirExists(folder)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), folder.c_str());
  AddFilter(d, "様式ﾌｧｲﾙ(*.frm)", {"*.frm", "*.FRM"});
  AddFilter(d, "すべてのﾌｧｲﾙ(*.*)", {"*"});
  std::vector<std::string> out;
  if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
    for (GSList* n = names; n; n = n->next) {
      // Copied before the free: the names and then the list itself are ours to release. A name
      // with no file behind it is dropped.
      std::string local = static_cast<char*>(n->data);
      if (plat::FileExists(local)) out.push_back(FromUtf8(local.c_str()));
      g_free(n->data);
    }
    g_slist_free(names);
  }
  gtk_widget_destroy(d);
  return out;
}

}  // namespace

// Chooses the act by the control's name. The branches change the model, and the Refresh at the end
// brings the widgets into line whichever was taken. The form list is not covered by Refresh, so
// branches that change it call ShowForms themselves.
void MainWindow::ButtonClicked(const std::string& name) {
  GtkWindow* parent = GTK_WINDOW(window_);
  auto folder = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  auto open = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (name == "ColorInitBtn") {
    form_.Click(name);
  } else if (name == "SelFileBtn") {
    std::vector<std::string> files = ChooseForms(parent, form_.At("AdjustFrmEdit").text);
    while (gtk_events_pending()) gtk_main_iteration();
    form_.AddLumpForms(files);
    ShowForms();
  } else if (name == "SelClearBtn") {
    form_.Click(name);
    ShowForms();
  } else if (name == "AllTestBtn" || name == "AllWriteBtn" || name == "AdjstTestBtn" || name == "AdjstWriteBtn") {
    GdkWindow* gw = gtk_widget_get_window(window_);
    GdkCursor* wait = gdk_cursor_new_from_name(gdk_display_get_default(), "wait");
    if (gw) gdk_window_set_cursor(gw, wait);
    form_.Click(name);
    // A null cursor gives the window back its normal one.
    if (gw) gdk_window_set_cursor(gw, nullptr);
    if (wait) g_object_unref(wait);
    if (name == "AllWriteBtn") ShowForms();
  } else if (name == "FrmDialogBtn") {
    if (auto f = Choose(parent, open, Sjis("様式ﾌｧｲﾙの参照"), form_.At("AdjustFrmEdit").text, false, true)) {
      while (gtk_events_pending()) gtk_main_iteration();
      form_.SetText("AdjustFrmEdit", *f);
    }
  } else if (form_.At(name).kind == CtlKind::kColor) {
    ColorClicked(name);
  } else if (name == "TempDirDialogBtn") {
    // A cancelled dialog gives no value and leaves the edit's text as it was; the other edits
    // filled from a dialog here behave the same.
    if (auto f = Choose(parent, folder, "", form_.At("TempDirEdit").text, false)) form_.SetText("TempDirEdit", *f);
  } else if (name == "PathDialogBtn" || name == "PathDialogBtn2") {
    const char* edit = name == "PathDialogBtn" ? "PathEdit" : "PathEdit2";
    // Opens without a start folder, because the edit holds a list and not one path. The choice is
    // added at the end: /a followed by /b gives /a;/b.
    if (auto f = Choose(parent, folder, "", "", false)) {
      std::string text = form_.At(edit).text;
      form_.SetText(edit, text.empty() ? *f : text + ";" + *f);
    }
  } else if (name == "DebugFileDialogBtn") {
    if (auto f = Choose(parent, open, Sjis("ﾃﾞﾊﾞｯｸﾞﾌｧｲﾙの参照"), form_.At("DebugFileNameEdit").text, false))
      form_.SetText("DebugFileNameEdit", *f);
  } else if (name == "PPDFileDialog") {
    if (auto f = Choose(parent, open, Sjis("PPDﾌｧｲﾙ"), form_.At("PPDFileNameEdit").text, true)) {
      while (gtk_events_pending()) gtk_main_iteration();
      form_.SetText("PPDFileNameEdit", *f);
    }
  }
  Refresh();
}

void MainWindow::ShowForms() {
  // Null until page 22 has been built with its group box.
  if (!form_view_) return;
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(form_view_)));
  gtk_list_store_clear(store);
  FormList& list = form_.form_list();
  // Row i of the store must be rows()[i], since the Delete handler finds the rows by number.
  for (size_t i = 0; i < list.FileCount(); ++i) {
    const FormRow& r = list.rows()[i];
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, Utf8(r.path).c_str(), 1, Utf8(r.name).c_str(), 2, Utf8(r.kana).c_str(), 3,
                       Utf8(r.tray).c_str(), -1);
  }
}

void MainWindow::ColorClicked(const std::string& name) {
  // The saved colour lines are read once, at the first colour dialog of the run; CloseQuery looks
  // at the same flag to decide on writing them back.
  if (colors_pending_) {
    colors_pending_ = false;
    for (int i = 0;; ++i) {
      std::string line = ReadString(OwnIniPath(), "ColorDialog", std::to_string(i), "");
      // The first empty line ends the list, so with 0, 1 and 3 present only 0 and 1 are read.
      if (line.empty()) break;
      custom_colors_.push_back(line);
    }
  }
  // A reference into the model: the chosen colour is written there directly, and the Refresh at
  // the end of ButtonClicked repaints the button. Cancelling leaves it untouched.
  Control& c = form_.At(name);
  GtkWidget* d = gtk_color_chooser_dialog_new(Utf8(c.caption).c_str(), GTK_WINDOW(window_));
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(d), FALSE);
  GdkRGBA rgba{c.color.r / 255.0, c.color.g / 255.0, c.color.b / 255.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &rgba);
  // Opens the dialog on the colour editor instead of the palette.
  g_object_set(d, "show-editor", TRUE, nullptr);
  if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_OK) {
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &rgba);
    // The dialog gives fractions from 0 to 1, and adding 0.5 rounds to the nearest step: 0.5
    // becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.5, cut to 255, which still fits a byte.
    c.color = {static_cast<uint8_t>(rgba.red * 255 + 0.5), static_cast<uint8_t>(rgba.green * 255 + 0.5),
               static_cast<uint8_t>(rgba.blue * 255 + 0.5)};
  }
  gtk_widget_destroy(d);
}

}  // namespace setuptool::app
