// The lazy window layer: platform/window.h for libraries that show a window only now and
// then (the GDI back-end: the preview and the printing window). GTK is not linked; the first
// Init with a display loads the window module (libpaxwindow.so, window_module.cc) from the
// folder of this library or the install folder, and every call goes through its entries.
// Until then, and when the module is missing, the layer is headless: Init answers false and
// the rest does nothing, as the layer does without a display.
#include <dlfcn.h>

#include <cstdlib>

#include "platform/log.h"
#include "platform/module.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "window_entries.h"

namespace plat::ui {

namespace {

constexpr const char* kModuleName = "paxwindow";

struct Door {
  bool tried = false;
  bool ok = false;
  const module::Entries* e = nullptr;
};
Door& TheDoor() {
  static Door d;
  return d;
}
// The module's entries once Init has succeeded, else null.
const module::Entries* E() {
  const Door& d = TheDoor();
  return d.ok ? d.e : nullptr;
}

const module::Entries* LoadEntries() {
  ModuleHandle h = LoadModule(kModuleName, reinterpret_cast<const void*>(&LoadEntries));
  if (!h) {
    Log("window module " + ModuleFileName(kModuleName) + " not loaded (" + ModuleErrorText() +
            "): no window is shown\r\n",
        1);
    return nullptr;
  }
  auto fn = reinterpret_cast<module::EntriesFn>(ModuleSymbol(h, module::kEntriesSymbol));
  const module::Entries* e = fn ? fn() : nullptr;
  if (!e || e->version != module::kEntriesVersion ||
      e->size != static_cast<int>(sizeof(module::Entries))) {
    Log("window module " + ModulePath(h) + " is of another build: no window is shown\r\n", 1);
    FreeModule(h);
    return nullptr;
  }
  // Never unloaded (GTK keeps pointers into it), whatever loads and unloads this library.
  const std::string path = ModulePath(h);
  if (void* pin = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pin);
  return e;
}

// Our message boxes are the module's while one of its windows is open, as the layer itself
// arranges for its own copy of the platform.
int BoxInModule(const std::string& text, const std::string& caption, unsigned type) {
  const module::Entries* e = E();
  return e ? e->message_box(text, caption, type) : kIdOk;
}
void SyncMessageBoxes() {
  const module::Entries* e = E();
  SetMessageBoxHandler(e && e->open_windows() > 0 ? BoxInModule : nullptr);
}

}  // namespace

bool Init() {
  Door& d = TheDoor();
  if (!d.tried) {
    d.tried = true;
    // Without a display the module would answer false too: it is not loaded for that.
    const char* display = getenv("DISPLAY");
    if (display && *display) d.e = LoadEntries();
    d.ok = d.e && d.e->init();
  }
  return d.ok;
}

void Iterate(bool may_block) {
  if (auto* e = E()) e->iterate(may_block);
}
void Pump() {
  if (auto* e = E()) e->pump();
}
void RunUntil(const std::function<bool()>& done) {
  if (auto* e = E()) e->run_until(done);
}
unsigned StartTimer(int ms, std::function<bool()> fn) {
  auto* e = E();
  return e ? e->start_timer(ms, std::move(fn)) : 0;
}
void StopTimer(unsigned id) {
  if (auto* e = E()) e->stop_timer(id);
}
// Headless, no loop would ever run the call.
void Post(std::function<void()> fn) {
  if (auto* e = E()) e->post(std::move(fn));
}
int PendingCalls() {
  auto* e = E();
  return e ? e->pending_calls() : 0;
}
void Beep() {
  if (auto* e = E()) e->beep();
}
int OpenWindows() {
  auto* e = E();
  return e ? e->open_windows() : 0;
}
bool ScreenSize(int* width, int* height) {
  if (auto* e = E()) return e->screen_size(width, height);
  *width = 800;
  *height = 600;
  return false;
}
int RunPopupMenu(void* parent, const std::vector<std::pair<int, std::string>>& items) {
  auto* e = E();
  return e ? e->popup_menu(parent, items) : 0;
}

// --- Page window: the module's window, or nothing when headless -----------------------------

struct PageWindow::Impl {
  void* w = nullptr;
};

PageWindow::PageWindow(const std::string& title, const std::vector<Control>& controls,
                       Handlers handlers)
    : impl_(std::make_unique<Impl>()) {
  if (auto* e = E()) {
    impl_->w = e->window_new(title, controls, std::move(handlers));
    SyncMessageBoxes();
  }
}
PageWindow::~PageWindow() {
  if (impl_->w) {
    E()->window_delete(impl_->w);
    SyncMessageBoxes();
  }
}

// The call on the module's window, or the headless answer.
#define PAX_WINDOW_CALL(entry, headless, ...)       \
  do {                                              \
    if (!impl_->w) return headless;                 \
    return E()->entry(impl_->w __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

void PageWindow::SetTitle(const std::string& title) { PAX_WINDOW_CALL(window_set_title, , title); }
void PageWindow::SetPageSize(int width, int height) {
  PAX_WINDOW_CALL(window_set_page_size, , width, height);
}
void PageWindow::Redraw() { PAX_WINDOW_CALL(window_redraw, ); }
int PageWindow::ScrollPos(Axis a) const { PAX_WINDOW_CALL(window_scroll_pos, 0, a); }
void PageWindow::SetScrollPos(Axis a, int pos) { PAX_WINDOW_CALL(window_set_scroll_pos, , a, pos); }
int PageWindow::ViewSize(Axis a) const { PAX_WINDOW_CALL(window_view_size, 0, a); }
bool PageWindow::ScrollEnabled(Axis a) const { PAX_WINDOW_CALL(window_scroll_enabled, false, a); }
void PageWindow::Scroll(Axis a, ScrollStep step) { PAX_WINDOW_CALL(window_scroll, , a, step); }
void PageWindow::SetChecked(int id, bool on) { PAX_WINDOW_CALL(window_set_checked, , id, on); }
bool PageWindow::Checked(int id) const { PAX_WINDOW_CALL(window_checked, false, id); }
void PageWindow::SetEnabled(int id, bool on) { PAX_WINDOW_CALL(window_set_enabled, , id, on); }
int PageWindow::ChoiceIndex(int id) const { PAX_WINDOW_CALL(window_choice_index, -1, id); }
void PageWindow::SetChoiceIndex(int id, int index) {
  PAX_WINDOW_CALL(window_set_choice_index, , id, index);
}
int PageWindow::AddChoiceItem(int id, const std::string& text) {
  PAX_WINDOW_CALL(window_add_choice_item, -1, id, text);
}
void PageWindow::SetVisible(int id, bool on) { PAX_WINDOW_CALL(window_set_visible, , id, on); }
bool PageWindow::PointerOver(int id) const { PAX_WINDOW_CALL(window_pointer_over, false, id); }
int PageWindow::FocusedControl() const { PAX_WINDOW_CALL(window_focused_control, 0); }
void PageWindow::FocusCanvas() { PAX_WINDOW_CALL(window_focus_canvas, ); }
void PageWindow::Show(bool topmost) { PAX_WINDOW_CALL(window_show, , topmost); }
void PageWindow::SetWaitCursor(bool on) { PAX_WINDOW_CALL(window_set_wait_cursor, , on); }
void PageWindow::SetMoveCursor(bool on) { PAX_WINDOW_CALL(window_set_move_cursor, , on); }
void PageWindow::CanvasOrigin(int* screen_x, int* screen_y) const {
  if (!impl_->w) {
    *screen_x = *screen_y = 0;
    return;
  }
  E()->window_canvas_origin(impl_->w, screen_x, screen_y);
}
void PageWindow::SetTextInput(bool on) { PAX_WINDOW_CALL(window_set_text_input, , on); }
void PageWindow::SetTextCursor(int x, int y, int w, int h) {
  PAX_WINDOW_CALL(window_set_text_cursor, , x, y, w, h);
}
void* PageWindow::native() const { PAX_WINDOW_CALL(window_native, nullptr); }

#undef PAX_WINDOW_CALL

// --- Dialogs ----------------------------------------------------------------------------------

struct Dialog::Impl {
  void* d = nullptr;
};

Dialog::Dialog(void* parent, const std::string& caption) : impl_(std::make_unique<Impl>()) {
  if (auto* e = E()) {
    impl_->d = e->dialog_new(parent, caption, &on_button, &on_toggle);
    SyncMessageBoxes();
  }
}
Dialog::~Dialog() {
  if (impl_->d) {
    E()->dialog_delete(impl_->d);
    SyncMessageBoxes();
  }
}

#define PAX_DIALOG_CALL(entry, headless, ...)                \
  do {                                                       \
    if (!impl_->d) return headless;                          \
    return E()->entry(impl_->d __VA_OPT__(, ) __VA_ARGS__);  \
  } while (0)

void Dialog::NewRow() { PAX_DIALOG_CALL(dialog_new_row, ); }
void Dialog::AddLabel(int id, const std::string& text) {
  PAX_DIALOG_CALL(dialog_add_label, , id, text);
}
void Dialog::AddEntry(int id, int max_chars) { PAX_DIALOG_CALL(dialog_add_entry, , id, max_chars); }
void Dialog::AddRadio(int id, const std::string& label, bool first_of_group) {
  PAX_DIALOG_CALL(dialog_add_radio, , id, label, first_of_group);
}
void Dialog::AddCheck(int id, const std::string& label) {
  PAX_DIALOG_CALL(dialog_add_check, , id, label);
}
void Dialog::AddButton(int id, const std::string& label, bool is_default, bool is_cancel) {
  PAX_DIALOG_CALL(dialog_add_button, , id, label, is_default, is_cancel);
}
void Dialog::AddChoice(int id, const std::vector<std::string>& items, int selected) {
  PAX_DIALOG_CALL(dialog_add_choice, , id, items, selected);
}
void Dialog::AddIcon(const std::string& icon_name) {
  PAX_DIALOG_CALL(dialog_add_icon, , icon_name);
}
void Dialog::AddSeparator() { PAX_DIALOG_CALL(dialog_add_separator, ); }
void Dialog::SetEscape(int id) { PAX_DIALOG_CALL(dialog_set_escape, , id); }
int Dialog::Run() { PAX_DIALOG_CALL(dialog_run, kClosed); }
void Dialog::ShowModeless() { PAX_DIALOG_CALL(dialog_show_modeless, ); }
std::string Dialog::Text(int id) const { PAX_DIALOG_CALL(dialog_text, std::string(), id); }
void Dialog::SetText(int id, const std::string& text) {
  PAX_DIALOG_CALL(dialog_set_text, , id, text);
}
bool Dialog::Checked(int id) const { PAX_DIALOG_CALL(dialog_checked, false, id); }
void Dialog::SetChecked(int id, bool on) { PAX_DIALOG_CALL(dialog_set_checked, , id, on); }
void Dialog::SetEnabled(int id, bool on) { PAX_DIALOG_CALL(dialog_set_enabled, , id, on); }
int Dialog::ChoiceIndex(int id) const { PAX_DIALOG_CALL(dialog_choice_index, -1, id); }
void Dialog::Focus(int id) { PAX_DIALOG_CALL(dialog_focus, , id); }

#undef PAX_DIALOG_CALL

}  // namespace plat::ui
