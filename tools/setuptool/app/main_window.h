// The settings window over GTK 3: the page tree, the page control (one widget page per page of
// the model), the buttons, and the grid of the default-printer page. The model
// (setuptool/settings_form.h) holds every value; the widgets only show it and pass the user's
// acts back, after which every widget is set again from the model.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setuptool/grid_model.h"
#include "setuptool/list_views.h"
#include "setuptool/page_tree.h"
#include "setuptool/qzr_comp.h"
#include "setuptool/settings_form.h"

namespace setuptool::app {

std::string Utf8(const std::string& sjis);
std::string FromUtf8(const char* utf8);
// An error box with one OK button over parent (null: none).
void ErrorBox(GtkWindow* parent, const std::string& sjis);

// The page's header strip: grey to silver in 256 bands, the bold title and the description.
gboolean DrawPageHeader(GtkWidget* w, cairo_t* cr, gpointer page);

// The widgets of one control.
struct ControlWidgets {
  GtkWidget* main = nullptr;                 // what is enabled and shown
  GtkWidget* label = nullptr;                // its caption, when it has its own
  std::vector<GtkWidget*> items;             // radio group buttons
  GtkWidget* none = nullptr;                 // the hidden radio that stands for "no item"
  GtkWidget* entry = nullptr;                // edits, up-downs, editable combos
  std::vector<std::string> shown_items;      // the list a combo shows now
};

class MainWindow;

// The grid of the default-printer page, painted with cairo over GridModel.
class DriverGrid {
 public:
  explicit DriverGrid(MainWindow& w);
  GtkWidget* widget() const { return area_; }
  void Refresh(bool focus);  // row count from the model, width, repaint
 private:
  static gboolean Draw(GtkWidget*, cairo_t* cr, gpointer self);
  void PaintGrid(cairo_t* cr);
  void DrawCell(cairo_t* cr, PangoLayout* layout, int row, const GridRect& r, unsigned state);
  void DrawDropButton(cairo_t* cr, int row, const GridRect& r, unsigned state);
  static void DrawCellText(cairo_t* cr, PangoLayout* layout, const GridRect& rect, const std::string& sjis,
                           int alignment);
  void MatchFont();
  static gboolean Press(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean Motion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean Release(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean AutoScroll(gpointer self);
  void StopAutoScroll();
  void AfterMove();
  static gboolean KeyPress(GtkWidget*, GdkEventKey* e, gpointer self);
  static gboolean KeyRelease(GtkWidget*, GdkEventKey* e, gpointer self);
  void ShowDriverList();
  MainWindow& w_;
  GtkWidget* area_;
  GtkWidget* popover_ = nullptr;
  GtkWidget* driver_list_ = nullptr;  // the popover's list box (PrnDrvListBox)
  GridModel grid_;
  guint scroll_timer_ = 0;  // the drag's auto-scroll, 0 when none runs
  friend class MainWindow;
};

class MainWindow {
 public:
  MainWindow();
  ~MainWindow();
  GtkWidget* window() const { return window_; }
  SettingsForm& form() { return form_; }
  void Refresh();  // every widget from the model

 private:
  void BuildTree();
  void FillStore(GtkTreeIter* parent, TreeNode* node);
  TreeNode* NodeAt(GtkTreePath* path);
  TreeNode* NodeAtPoint(int x, int y);
  void SelectNode(TreeNode* node);
  void ShowPage(TreeNode* node);
  GtkWidget* BuildPage(Page& page);
  void AddControl(Page& page, Control& c, std::map<std::string, GtkWidget*>& boxes, GtkWidget* box);
  void Connect(Control& c, ControlWidgets& w);
  void ButtonClicked(const std::string& name);
  void ColorClicked(const std::string& name);
  bool Save();
  void CloseQuery();
  void FillVersionList();
  void ShowVersions();
  void CheckGlyphs(GtkWidget* widget);

  static gboolean TreePress(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean TreeMotion(GtkWidget*, GdkEventMotion* e, gpointer self);
  static gboolean TreeRelease(GtkWidget*, GdkEventButton* e, gpointer self);

  SettingsForm form_;
  QzrComp api_;
  PageTree tree_;
  GtkWidget* window_ = nullptr;
  GtkWidget* tree_view_ = nullptr;
  GtkTreeStore* store_ = nullptr;
  GtkWidget* stack_ = nullptr;
  std::vector<GtkWidget*> page_widgets_;  // each page's place in the stack
  std::vector<bool> page_built_;
  void BuildPageOnce(int p);
  std::map<std::string, ControlWidgets> widgets_;
  std::unique_ptr<DriverGrid> grid_;
  GtkWidget* version_view_ = nullptr;
  GtkWidget* form_view_ = nullptr;  // the lump page's form list
  void ShowForms();
  bool version_pending_ = true;
  VersionList versions_;
  bool colors_pending_ = true;
  std::vector<std::string> custom_colors_;
  bool syncing_ = false;
  bool closing_ = false;
  // The edit the user is typing in: a refresh leaves its text as typed (an up-down's model
  // text falls back to "0" while the edit is briefly empty, which must not show mid-typing).
  std::string typing_;
  // In debug mode the next paint of the page area logs the node shown (the window test waits on it).
  std::string drawn_pending_;
  TreeNode* dragged_ = nullptr;
  double press_x_ = 0, press_y_ = 0;
  bool dragging_ = false;
  friend class DriverGrid;
};

}  // namespace setuptool::app
