// The entry table between the window layer's module (libpaxwindow.so: platform/window.h over
// GTK 3) and the lazy window layer that libraries link in its place (window_door.cc). A
// library that only sometimes shows a window links the door, and GTK with its ~80 libraries
// is loaded the first time a window is needed, not at every start.
//
// Both sides are built from the same headers by the same compiler, so C++ types cross; the
// version and size still refuse a module of another build. Windows and dialogs cross as the
// module's own objects behind void*.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

namespace plat::ui::module {

// Raised whenever an entry is added, removed or changes its arguments.
constexpr int kEntriesVersion = 2;

struct Entries {
  int version;
  int size;  // sizeof(Entries)

  bool (*init)();
  void (*iterate)(bool may_block);
  void (*pump)();
  void (*run_until)(const std::function<bool()>& done);
  unsigned (*start_timer)(int ms, std::function<bool()> fn);
  void (*stop_timer)(unsigned id);
  void (*post)(std::function<void()> fn);
  int (*pending_calls)();
  void (*beep)();
  int (*open_windows)();
  bool (*screen_size)(int* width, int* height);
  // The module's plat::MessageBox: a GTK box while one of its windows is open.
  int (*message_box)(const std::string& text, const std::string& caption, unsigned type);
  int (*popup_menu)(void* parent, const std::vector<std::pair<int, std::string>>& items);

  void* (*window_new)(const std::string& title, const std::vector<Control>& controls,
                      PageWindow::Handlers handlers);
  void (*window_delete)(void* w);
  void (*window_set_title)(void* w, const std::string& title);
  void (*window_set_page_size)(void* w, int width, int height);
  void (*window_redraw)(void* w);
  int (*window_scroll_pos)(void* w, Axis a);
  void (*window_set_scroll_pos)(void* w, Axis a, int pos);
  int (*window_view_size)(void* w, Axis a);
  bool (*window_scroll_enabled)(void* w, Axis a);
  void (*window_scroll)(void* w, Axis a, ScrollStep step);
  void (*window_set_checked)(void* w, int id, bool on);
  bool (*window_checked)(void* w, int id);
  void (*window_set_enabled)(void* w, int id, bool on);
  int (*window_choice_index)(void* w, int id);
  void (*window_set_choice_index)(void* w, int id, int index);
  int (*window_add_choice_item)(void* w, int id, const std::string& text);
  void (*window_set_visible)(void* w, int id, bool on);
  bool (*window_pointer_over)(void* w, int id);
  int (*window_focused_control)(void* w);
  void (*window_focus_canvas)(void* w);
  void (*window_show)(void* w, bool topmost);
  void (*window_set_wait_cursor)(void* w, bool on);
  void (*window_set_move_cursor)(void* w, bool on);
  void (*window_canvas_origin)(void* w, int* screen_x, int* screen_y);
  void (*window_set_text_input)(void* w, bool on);
  void (*window_set_text_cursor)(void* w, int x, int y, int width, int height);
  void* (*window_native)(void* w);

  // The dialog's buttons and toggles are answered by the caller's own on_button and
  // on_toggle, read at each press (the caller may set them at any time).
  void* (*dialog_new)(void* parent, const std::string& caption,
                      const std::function<bool(int)>* on_button,
                      const std::function<void(int)>* on_toggle);
  void (*dialog_delete)(void* d);
  void (*dialog_new_row)(void* d);
  void (*dialog_add_label)(void* d, int id, const std::string& text);
  void (*dialog_add_entry)(void* d, int id, int max_chars);
  void (*dialog_add_radio)(void* d, int id, const std::string& label, bool first_of_group);
  void (*dialog_add_check)(void* d, int id, const std::string& label);
  void (*dialog_add_button)(void* d, int id, const std::string& label, bool is_default,
                            bool is_cancel);
  void (*dialog_add_choice)(void* d, int id, const std::vector<std::string>& items,
                            int selected);
  void (*dialog_add_icon)(void* d, const std::string& icon_name);
  void (*dialog_add_separator)(void* d);
  void (*dialog_set_escape)(void* d, int id);
  int (*dialog_run)(void* d);
  void (*dialog_show_modeless)(void* d);
  std::string (*dialog_text)(void* d, int id);
  void (*dialog_set_text)(void* d, int id, const std::string& text);
  bool (*dialog_checked)(void* d, int id);
  void (*dialog_set_checked)(void* d, int id, bool on);
  void (*dialog_set_enabled)(void* d, int id, bool on);
  int (*dialog_choice_index)(void* d, int id);
  void (*dialog_focus)(void* d, int id);
};

// The module's one export.
constexpr const char* kEntriesSymbol = "PaxWindowEntries";
using EntriesFn = const Entries* (*)();

}  // namespace plat::ui::module
