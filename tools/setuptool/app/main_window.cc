// The settings window (main_window.h): creation in the order of the model's page groups, the
// tree with its own drag and drop (a node moves only among its siblings, or to the front of
// its parent), the checks and the save, and closing, which writes the tree back.
#include "main_window.h"

#include <algorithm>
#include <cmath>

#include "controls/gradient.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "setuptool/printer_lists.h"

namespace setuptool::app {

// Runs the settings window from its making to its end. The constructor loads the model and the
// page tree, places the tree, an empty box per page and three buttons, and selects the first node.
// A change of selection is what switches pages: the tree's handler calls ShowPage, which builds
// the page if need be and brings its box to the front. The tree store holds bare pointers into
// tree_, so a drop is followed by a fresh BuildTree. Model text is Shift-JIS and GTK's is UTF-8,
// so strings pass through Utf8 or FromUtf8 at that border.
std::string Utf8(const std::string& sjis) { return plat::SjisToUtf8(sjis); }
// A null pointer counts as empty text, so the result of a GTK getter can be passed straight in.
std::string FromUtf8(const char* utf8) { return plat::Utf8ToSjis(utf8 ? utf8 : ""); }

void ErrorBox(GtkWindow* parent, const std::string& sjis) {
  // The message is an argument of the format, so a percent sign in it is shown as it stands.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_OK, "%s", Utf8(sjis).c_str());
  gtk_window_set_title(GTK_WINDOW(box), Utf8(Sjis("Super Paxmere 環境設定")).c_str());
  // gtk_dialog_run spins a main loop of its own until the box is answered, so other handlers can
  // run before the caller goes on.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

namespace {

// Everything inside is placed by pixel: the page area ends at 202 + 421 = 623 of 631, the buttons
// at 422 + 25 = 447 of 459.
constexpr int kClientWidth = 631, kClientHeight = 459;
constexpr int kTreeRowHeight = 18;  // fixed, so a node's place is known from its row

std::vector<std::string> ScreenFonts() {
  std::vector<std::string> names;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(map, &families, &n);
  for (int i = 0; i < n; ++i) names.push_back(FromUtf8(pango_font_family_get_name(families[i])));
  // Only the array is ours to free; the families and the font map belong to Pango.
  g_free(families);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Reads title and description from the Page at every paint, so the Page must outlive the widget
// and stay at its address.
gboolean DrawPageHeader(GtkWidget* w, cairo_t* cr, gpointer data) {
  const Page& p = *static_cast<const Page*>(data);
  int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  // 256 bands from grey to silver, left to right, each in its whole colour value: a fraction
  // handed to cairo would be rounded, a level above the band's.
  static const auto colors = controls::GradientColors({128, 128, 128}, {192, 192, 192});
  for (int i = 0; i < 256; ++i) {
    const controls::GradientColor& c = colors[static_cast<size_t>(i)];
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    controls::GradientBand band = controls::GradientBandAt(i, width);
    cairo_rectangle(cr, band.start, 0, band.size, height);
    cairo_fill(cr);
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(w, nullptr);
  // The title is set as markup to make it bold, so a character such as an ampersand must be
  // escaped, or Pango would reject the whole string.
  char* escaped = g_markup_escape_text(Utf8(p.title).c_str(), -1);
  std::string title = std::string("<b>") + escaped + "</b>";
  g_free(escaped);
  pango_layout_set_markup(layout, title.c_str(), -1);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 8, 4);
  pango_cairo_show_layout(cr, layout);
  pango_layout_set_attributes(layout, nullptr);  // the title's bold stays with the title
  pango_layout_set_text(layout, Utf8(p.description).c_str(), -1);
  cairo_move_to(cr, 24, 22);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}


// --- creation ---------------------------------------------------------------------------

MainWindow::MainWindow() {
  // LoadAll takes both the library and the tree, so the two are loaded before it. Its errors
  // appear without a parent, as there is no window yet.
  api_.Load("printapi.DLL");
  form_.set_platform_id(2);
  form_.set_screen_fonts(ScreenFonts);
  form_.ReadApplicationSettings();
  tree_ = PageTree::Load(OwnIniPath());
  form_.LoadAll(api_, tree_, [](const std::string& m) { ErrorBox(nullptr, m); });

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), Utf8(form_.title()).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, kClientWidth, kClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), fixed);

  BuildTree();
  GtkWidget* tree_scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(tree_scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(tree_scroll), GTK_SHADOW_NONE);
  // The tree is longer than its place: its scroll bar is always drawn.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(tree_scroll), FALSE);
  gtk_widget_set_size_request(tree_scroll, 183, 390);
  gtk_container_add(GTK_CONTAINER(tree_scroll), tree_view_);
  gtk_fixed_put(GTK_FIXED(fixed), tree_scroll, 10, 16);

  stack_ = gtk_stack_new();
  // Connected after the default handler, so the line is logged once the page's widgets have
  // painted. Clearing the name at once gives one line per page shown, not one per paint.
  g_signal_connect_after(stack_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer s) -> gboolean {
                           auto* w = static_cast<MainWindow*>(s);
                           if (!w->drawn_pending_.empty()) WriteLog("page drawn: " + w->drawn_pending_);
                           w->drawn_pending_.clear();
                           return FALSE;
                         }), this);
  // Level with the tree: the focus goes through the window's parts by place, tree first.
  gtk_widget_set_size_request(stack_, 421, 400);
  // A page's widgets are made when it is first shown: making all 31 pages of widgets and
  // measuring them was most of the start. Each page's place in the stack is an empty box.
  for (int p = 0; p < kPageCount; ++p) {
    // The box's index in page_widgets_ is the page number: BuildPageOnce fills it and ShowPage
    // raises it by that number.
    GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    page_widgets_.push_back(holder);
    page_built_.push_back(false);
    gtk_stack_add_named(GTK_STACK(stack_), holder, form_.page(p).sheet.c_str());
  }
  gtk_fixed_put(GTK_FIXED(fixed), stack_, 202, 16);

  struct B {
    const char* caption;
    int x;
    void (*click)(GtkButton*, gpointer);
  };
  // Each button is 75 wide and starts 76 after the one before, which leaves one pixel between
  // them.
  const B buttons[] = {
      {"OK", 383, [](GtkButton*, gpointer s) {
         auto* w = static_cast<MainWindow*>(s);
         if (w->Save()) w->CloseQuery();  // a failed check or save keeps the window open
       }},
      {"ｷｬﾝｾﾙ", 459, [](GtkButton*, gpointer s) { static_cast<MainWindow*>(s)->CloseQuery(); }},
      {"更新", 535, [](GtkButton*, gpointer s) { static_cast<MainWindow*>(s)->Save(); }},
  };
  for (const B& b : buttons) {
    GtkWidget* button = gtk_button_new_with_label(Utf8(Sjis(b.caption)).c_str());
    gtk_widget_set_size_request(button, 75, 25);
    gtk_fixed_put(GTK_FIXED(fixed), button, b.x, 422);
    g_signal_connect(button, "clicked", G_CALLBACK(b.click), this);
    // The OK button is known by its x, so moving it means changing this test too. It must be able
    // to be a default before the window takes it as one.
    if (b.x == 383) {
      gtk_widget_set_can_default(button, TRUE);
      gtk_window_set_default(GTK_WINDOW(window_), button);
    }
  }
  // The window's handler runs before the focused widget sees the key, so Escape closes the window
  // from inside an edit too.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer s) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape) return FALSE;
                     static_cast<MainWindow*>(s)->CloseQuery();
                     return TRUE;
                   }), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer s) -> gboolean {
                     static_cast<MainWindow*>(s)->CloseQuery();
                     // TRUE keeps GTK from destroying the window here; CloseQuery ends the main
                     // loop and the destructor does the destroying.
                     return TRUE;
                   }), this);

  // Shows the contents but not window_ itself. Pages built later are shown by BuildPageOnce.
  gtk_widget_show_all(fixed);
  // Labels exist only on built pages, so debug mode gives up the late building and makes every
  // page now.
  if (DebugMode()) {
    // The glyph check looks at every page's texts.
    for (int p = 0; p < kPageCount; ++p) BuildPageOnce(p);
    for (int p = 0; p < kPageCount; ++p) {
      CheckGlyphs(page_widgets_[static_cast<size_t>(p)]);
      // The colour buttons draw their captions themselves: no label holds them.
      std::vector<std::string> texts = {form_.page(p).title, form_.page(p).description};
      for (const Control& c : form_.page(p).controls)
        if (c.kind == CtlKind::kColor) texts.push_back(c.caption);
      for (const std::string& text : texts) {
        PangoLayout* layout = gtk_widget_create_pango_layout(window_, Utf8(text).c_str());
        if (pango_layout_get_unknown_glyphs_count(layout) > 0) WriteLog("glyphs missing: " + text);
        g_object_unref(layout);
      }
    }
    CheckGlyphs(tree_view_);
    WriteLog("*** glyphs checked ***");
  }
  Refresh();
  // The first page: the output page, or the tree's first node when that page failed.
  TreeNode* first = form_.page(1).mark ? tree_.root() : tree_.FindPageNode(1);
  // Selecting the node fires the tree's changed handler, and that call builds and shows the first
  // page.
  if (first) SelectNode(first);
  gtk_widget_grab_focus(tree_view_);
}

// Builds page p at its first showing; later calls return at once. The Refresh at the end gives the
// new widgets their values from the model.
void MainWindow::BuildPageOnce(int p) {
  if (page_built_[static_cast<size_t>(p)]) return;
  page_built_[static_cast<size_t>(p)] = true;
  GtkWidget* page = BuildPage(form_.page(p));
  gtk_box_pack_start(GTK_BOX(page_widgets_[static_cast<size_t>(p)]), page, TRUE, TRUE, 0);
  gtk_widget_show_all(page);
  Refresh();
}

MainWindow::~MainWindow() {
  // Destroyed here, while the members still live: draw handlers hold pointers to pages and
  // controls inside form_, which goes only after this body.
  if (window_) gtk_widget_destroy(window_);
}

// Walks the widgets downward and logs each label whose font lacks a glyph. Tree rows are painted
// by cell renderers and are no child widgets, so for a tree view the captions come from tree_ and
// are laid out with that widget's font.
void MainWindow::CheckGlyphs(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    if (pango_layout_get_unknown_glyphs_count(layout) > 0)
      WriteLog("glyphs missing: " + FromUtf8(gtk_label_get_text(GTK_LABEL(widget))));
  } else if (GTK_IS_TREE_VIEW(widget)) {
    for (TreeNode* n : tree_.Preorder()) {
      PangoLayout* layout = gtk_widget_create_pango_layout(widget, Utf8(n->caption).c_str());
      if (pango_layout_get_unknown_glyphs_count(layout) > 0) WriteLog("glyphs missing: " + n->caption);
      g_object_unref(layout);
    }
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) CheckGlyphs(GTK_WIDGET(c->data));
    g_list_free(children);
    if (GTK_IS_FRAME(widget) && gtk_frame_get_label_widget(GTK_FRAME(widget)))
      CheckGlyphs(gtk_frame_get_label_widget(GTK_FRAME(widget)));
  }
}

// --- the tree ---------------------------------------------------------------------------

void MainWindow::FillStore(GtkTreeIter* parent, TreeNode* node) {
  // A child row needs its parent's iterator, so the parent is added first. Column 1 holds the bare
  // TreeNode pointer, so a node must stay at its address as long as the store has its row.
  GtkTreeIter it;
  gtk_tree_store_append(store_, &it, parent);
  gtk_tree_store_set(store_, &it, 0, Utf8(node->caption).c_str(), 1, node, -1);
  for (auto& c : node->children) FillStore(&it, c.get());
}

// The first call makes the store, the view and the handlers; a later one, after a drop, only
// refills the store. Refilling loses the selection, so the caller selects a node again.
void MainWindow::BuildTree() {
  bool first = store_ == nullptr;
  if (first) {
    store_ = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_POINTER);
    tree_view_ = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_));
    // The view holds its own reference, so store_ now lives as long as the view.
    g_object_unref(store_);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree_view_), FALSE);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_cell_renderer_set_fixed_size(text, -1, kTreeRowHeight);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(tree_view_), -1, "", text, "text", 0, nullptr);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree_view_));
    // A locked node (a page whose load failed) cannot be selected.
    gtk_tree_selection_set_select_function(
        sel,
        [](GtkTreeSelection*, GtkTreeModel* m, GtkTreePath* p, gboolean selected, gpointer) -> gboolean {
          GtkTreeIter it;
          TreeNode* n = nullptr;
          if (gtk_tree_model_get_iter(m, &it, p)) gtk_tree_model_get(m, &it, 1, &n, -1);
          // selected tells whether the row is selected now. Letting such a row through means that
          // deselecting is always allowed; the lock bars only the way in.
          return selected || (n && !n->locked);
        },
        nullptr, nullptr);
    g_signal_connect(sel, "changed", G_CALLBACK(+[](GtkTreeSelection* s, gpointer self) {
                       auto* w = static_cast<MainWindow*>(self);
                       GtkTreeModel* m;
                       GtkTreeIter it;
                       // An emptied selection leaves the shown page as it is.
                       if (w->syncing_ || !gtk_tree_selection_get_selected(s, &m, &it)) return;
                       TreeNode* n = nullptr;
                       gtk_tree_model_get(m, &it, 1, &n, -1);
                       w->ShowPage(n);
                     }), this);
    auto expanded = +[](GtkTreeView*, GtkTreeIter* it, GtkTreePath*, gpointer self) {
      auto* w = static_cast<MainWindow*>(self);
      TreeNode* n = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(w->store_), it, 1, &n, -1);
      // Also reached when SelectNode opens a node's parents, so those are remembered as expanded
      // as well.
      if (n && !w->syncing_) n->expanded = true;
    };
    auto collapsed = +[](GtkTreeView*, GtkTreeIter* it, GtkTreePath*, gpointer self) {
      auto* w = static_cast<MainWindow*>(self);
      TreeNode* n = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(w->store_), it, 1, &n, -1);
      if (n && !w->syncing_) n->expanded = false;
    };
    g_signal_connect(tree_view_, "row-expanded", G_CALLBACK(expanded), this);
    g_signal_connect(tree_view_, "row-collapsed", G_CALLBACK(collapsed), this);
    g_signal_connect(tree_view_, "button-press-event", G_CALLBACK(TreePress), this);
    g_signal_connect(tree_view_, "motion-notify-event", G_CALLBACK(TreeMotion), this);
    g_signal_connect(tree_view_, "button-release-event", G_CALLBACK(TreeRelease), this);
  }
  // Clearing and expanding fire the same signals as the user's acts; syncing_ keeps them from
  // switching the page or writing the expanded flags that this rebuild reads.
  syncing_ = true;
  gtk_tree_store_clear(store_);
  if (tree_.root()) FillStore(nullptr, tree_.root());
  // Expand in tree order, parents first.
  std::function<void(GtkTreeIter*)> expand = [&](GtkTreeIter* it) {
    TreeNode* n = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(store_), it, 1, &n, -1);
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), it);
    // GTK expands a row only when its parents are open. A flagged node under a closed parent stays
    // closed on screen but keeps its flag.
    if (n && n->expanded) gtk_tree_view_expand_row(GTK_TREE_VIEW(tree_view_), path, FALSE);
    gtk_tree_path_free(path);
    GtkTreeIter child;
    if (gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, it)) do expand(&child);
      while (gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), &child));
  };
  GtkTreeIter root;
  if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &root)) expand(&root);
  syncing_ = false;
}

// Null for a null path and for a path that has no row.
TreeNode* MainWindow::NodeAt(GtkTreePath* path) {
  GtkTreeIter it;
  TreeNode* n = nullptr;
  if (path && gtk_tree_model_get_iter(GTK_TREE_MODEL(store_), &it, path))
    gtk_tree_model_get(GTK_TREE_MODEL(store_), &it, 1, &n, -1);
  return n;
}

TreeNode* MainWindow::NodeAtPoint(int x, int y) {
  GtkTreePath* path = nullptr;
  // x and y are in the coordinates of the tree's row area, as its button events give them. A point
  // below the last row has no path.
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(tree_view_), x, y, &path, nullptr, nullptr, nullptr))
    return nullptr;
  TreeNode* n = NodeAt(path);
  gtk_tree_path_free(path);
  return n;
}

// Searches the store depth first for the row that holds this pointer, opens its parents and puts
// the cursor on it. The changed handler runs inside set_cursor, so a newly selected node's page is
// built and shown on return. A locked node is refused by the select function, and a node not in
// the store changes nothing.
void MainWindow::SelectNode(TreeNode* node) {
  std::function<bool(GtkTreeIter*)> find = [&](GtkTreeIter* it) {
    do {
      TreeNode* n = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(store_), it, 1, &n, -1);
      if (n == node) {
        GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_), it);
        gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tree_view_), path);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(tree_view_), path, nullptr, FALSE);
        gtk_tree_path_free(path);
        return true;
      }
      GtkTreeIter child;
      if (gtk_tree_model_iter_children(GTK_TREE_MODEL(store_), &child, it) && find(&child)) return true;
    } while (gtk_tree_model_iter_next(GTK_TREE_MODEL(store_), it));
    return false;
  };
  GtkTreeIter root;
  if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store_), &root)) find(&root);
}

void MainWindow::ShowPage(TreeNode* node) {
  if (!node) return;
  int p = node->page;
  // A node whose page is no sheet, or a hidden one, shows the blank page.
  if (p < 0 || p >= kPageCount || form_.page(p).hidden) p = 0;
  BuildPageOnce(p);
  // The page is built before this, since the filling writes into version_view_, which BuildPage
  // makes for page 21. The flag falls first, so the filling is tried once, at the first showing,
  // even in debug mode where the page is built at the start.
  if (p == 21 && version_pending_) {
    version_pending_ = false;
    FillVersionList();
  }
  // The blank page serves different nodes, so its title is taken from the node at each showing and
  // reaches the label through Refresh.
  if (p == 0) {
    form_.At("PageTitle").caption = node->caption;
    Refresh();
  }
  gtk_stack_set_visible_child(GTK_STACK(stack_), page_widgets_[static_cast<size_t>(p)]);
  if (DebugMode()) {
    drawn_pending_ = node->caption;
    gtk_widget_queue_draw(stack_);
  }
}

// Notes where a possible drag begins and forgets an earlier one. FALSE lets the tree view go on
// and select the row.
gboolean MainWindow::TreePress(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (e->button == 1 && e->type == GDK_BUTTON_PRESS) {
    w->press_x_ = e->x;
    w->press_y_ = e->y;
    w->dragging_ = false;
    w->dragged_ = nullptr;
  }
  return FALSE;
}

gboolean MainWindow::TreeMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (!(e->state & GDK_BUTTON1_MASK) || w->dragging_) return FALSE;
  // Sideways and vertical travel are added: 3 and 1 make 4 and are still a click, 3 and 2 make 5
  // and start the drag.
  if (std::abs(e->x - w->press_x_) + std::abs(e->y - w->press_y_) < 5) return FALSE;
  // The drag starts: the dragged node is the selected one.
  GtkTreeModel* m;
  GtkTreeIter it;
  GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(w->tree_view_));
  if (!gtk_tree_selection_get_selected(sel, &m, &it)) return FALSE;
  gtk_tree_model_get(m, &it, 1, &w->dragged_, -1);
  w->dragging_ = true;
  return FALSE;
}

gboolean MainWindow::TreeRelease(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (e->button != 1 || !w->dragging_) return FALSE;
  // The drag state is cleared before the target is judged, so a refused drop leaves nothing behind
  // for the next press.
  w->dragging_ = false;
  TreeNode* target = w->NodeAtPoint(static_cast<int>(e->x), static_cast<int>(e->y));
  TreeNode* dragged = w->dragged_;
  w->dragged_ = nullptr;
  if (!PageTree::CanDrop(dragged, target)) return FALSE;
  // The drop changes tree_ only; the store keeps the old order until BuildTree refills it. The
  // dragged node is then selected again, as the refill lost the selection.
  w->tree_.Drop(dragged, target);
  w->BuildTree();
  w->SelectNode(dragged);
  return TRUE;
}

// --- saving and closing -----------------------------------------------------------------

bool MainWindow::Save() {
  // Nothing is written while a check fails. The failing page is brought up and its edit focused
  // with the text selected before the message appears, so the user sees what is meant.
  if (auto fail = form_.CheckInput()) {
    // The binding margin is reachable only with a duplex choice: one is made first.
    if (fail->control == "ImageShiftEdit") {
      // A disabled edit cannot take the focus, so the choice and the Refresh that applies it come
      // before grab_focus.
      form_.SetChecked("Plex2Radio", true);
      Refresh();
    }
    TreeNode* node = tree_.FindPageNode(fail->page);
    if (node && !node->locked) SelectNode(node);
    // Looked up only now, because SelectNode may just have built the page and so filled widgets_.
    // If the page is not built, no control is found and the message appears alone.
    auto at = widgets_.find(fail->control);
    if (at != widgets_.end() && at->second.entry) {
      gtk_widget_grab_focus(at->second.entry);
      gtk_editable_select_region(GTK_EDITABLE(at->second.entry), 0, -1);
    }
    while (gtk_events_pending()) gtk_main_iteration();
    ErrorBox(GTK_WINDOW(window_), fail->message);
    return false;
  }
  GdkWindow* gw = gtk_widget_get_window(window_);
  GdkCursor* wait = gdk_cursor_new_from_name(gdk_display_get_default(), "wait");
  // gw is null until the window is realized. A theme without this cursor gives a null one, which
  // GDK takes as the default.
  if (gw) gdk_window_set_cursor(gw, wait);
  bool ok = true;
  // Save runs inside a GTK click handler, and an exception must not pass through C frames, so it
  // ends here as a message and a false result.
  try {
    form_.SaveAll();
  } catch (const std::exception& e) {
    ok = false;
    ErrorBox(GTK_WINDOW(window_), e.what());
  }
  if (gw) gdk_window_set_cursor(gw, nullptr);
  if (wait) g_object_unref(wait);
  return ok;
}

// OK after a good save, cancel, Escape and the window's close button all end here. closing_ is not
// reset, so a second request does nothing. Cancelling too writes the tree and the colour lines;
// only the settings themselves depend on Save.
void MainWindow::CloseQuery() {
  if (closing_) return;
  closing_ = true;
  // Errors here are ignored: the window always closes.
  try {
    tree_.Save(OwnIniPath());
    // The flag falls when the first colour dialog reads these lines; before that there is nothing
    // to write back. Three lines read are written under the keys 0, 1 and 2.
    if (!colors_pending_)
      for (size_t i = 0; i < custom_colors_.size(); ++i)
        WriteString(OwnIniPath(), "ColorDialog", std::to_string(i), custom_colors_[i]);
  } catch (const std::exception&) {
  }
  gtk_main_quit();
}

void MainWindow::FillVersionList() {
  VersionList& list = versions_;
  std::string file, key;
  try {
    // Entries are numbered from 0, and the first number that GetVersionEntry refuses ends the
    // list.
    for (int n = 0; GetVersionEntry(n, file, key); ++n) list.AddModule(file, GetVersionValue(key));
  } catch (const std::runtime_error& e) {
    // The rows before the broken line stay; the list is not filled again in this run.
    ShowVersions();
    ErrorBox(GTK_WINDOW(window_), e.what());
    return;
  }
  std::string runtime = ReadString("WIN.INI", "Paxmere Report", "Runtime", "");
  if (!runtime.empty()) {
    std::string path = runtime + (runtime.back() == '\\' ? "" : "\\") + "LQTPAGE.EXE";
    if (plat::FileExists(plat::WinPathToLocal(path))) list.AddModule(path, "");
  }
  ShowVersions();
}

namespace {

// The warning mark: a yellow triangle with a black bar and dot, 16 pixels, drawn here so that
// it needs no icon theme.
GdkPixbuf* WrongVersionMark() {
  // Made at the first call and kept for the run; a list store that shows it takes its own
  // reference.
  static GdkPixbuf* mark = [] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    cairo_move_to(cr, 8, 0.5);
    cairo_line_to(cr, 15.5, 15);
    cairo_line_to(cr, 0.5, 15);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 0.85, 0);
    // The path is kept after the fill, so that the stroke can run along the same triangle.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, 7, 5, 2, 6);
    cairo_rectangle(cr, 7, 12, 2, 2);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The pixbuf gets a copy of the pixels, so the surface can go right after.
    GdkPixbuf* p = gdk_pixbuf_get_from_surface(s, 0, 0, 16, 16);
    cairo_surface_destroy(s);
    return p;
  }();
  return mark;
}

}  // namespace

// Refills the list in the order of versions_.rows(), which is how a column sort becomes visible.
// version_view_ must exist, so page 21 must have been built.
void MainWindow::ShowVersions() {
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(version_view_)));
  gtk_list_store_clear(store);
  for (const VersionRow& r : versions_.rows()) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, Utf8(r.caption).c_str(), 1, Utf8(r.expected).c_str(), 2,
                       Utf8(r.found).c_str(), 3, r.warning ? WrongVersionMark() : nullptr, -1);
  }
}

}  // namespace setuptool::app
