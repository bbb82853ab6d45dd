// The log window's GTK side: the main window (tool strip, level boxes, the list drawn from
// the model, status line) and its options dialog. Everything the window decides is in the
// model library; this layer only draws it and turns events into model calls.
#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "logwindow/channel.h"
#include "logwindow/list_extent.h"
#include "logwindow/log_model.h"
#include "logwindow/options.h"

namespace logwin {

struct LogWindow {
  explicit LogWindow(uint32_t mask) : model(mask) {}

  LogChannel channel;
  LogModel model;
  std::string title;  // the application title: [Debug] Caption, answered to title queries

  GtkWidget* window = nullptr;
  GtkWidget* tool_scroller = nullptr;
  GtkWidget* save_button = nullptr;
  GtkWidget* clear_button = nullptr;
  GtkWidget* find_button = nullptr;
  GtkWidget* option_button = nullptr;
  GtkWidget* level_box[kLevelBoxes] = {};
  GtkWidget* list = nullptr;
  GtkAdjustment* vadj = nullptr;
  GtkAdjustment* hadj = nullptr;
  GtkWidget* status_bar = nullptr;
  GtkWidget* status_label = nullptr;
  GtkWidget* find_dialog = nullptr;
  GtkWidget* find_entry = nullptr;
  GtkWidget* find_case = nullptr;
  GtkWidget* find_up = nullptr;

  bool tool_scrolling = true;
  bool line_numbers = false;
  bool started = false;  // start-up ran to its end (the [Debug] Window write succeeded)
  long selected = -1;    // in the shown list

  // The list's font and what follows from it.
  std::string font_name = "ＭＳ ゴシック";  // UTF-8, as the toolkit names faces
  int font_points = 9;  // 12 pixels at 96 dpi
  int item_height = 16;
  std::unique_ptr<CharWidths> widths;
  ListExtent extent;

  std::unique_ptr<WinPosi> place;
  Place normal;  // the window's place while not maximised
  bool maximised = false;
  guint timer = 0;
};

// Sets the list's font and what depends on it (item height, character widths).
void ApplyListFont(LogWindow& w);
// Empties and refills the shown list from the store, then the status line.
void RebuildShown(LogWindow& w);
void RecalcExtent(LogWindow& w);
void RefreshStatus(LogWindow& w);
void UpdateListRange(LogWindow& w);
// A modal message box with one OK button (texts in UTF-8).
void ShowInfo(GtkWindow* parent, const std::string& text, GtkMessageType type);
// The options dialog; applies its choices on OK.
void RunOptionDialog(LogWindow& w);

}  // namespace logwin
