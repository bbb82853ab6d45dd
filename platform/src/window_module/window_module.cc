// libpaxwindow.so: the window layer (platform/window.h over GTK 3) as a module of its own,
// behind one table of entries (window_entries.h). Loaded by the lazy window layer the first
// time a window is needed, and never unloaded: GTK registers its types with GObject and keeps
// pointers into this code.
#include "platform/export.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "window_entries.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace {

using plat::ui::Axis;
using plat::ui::Dialog;
using plat::ui::PageWindow;
using plat::ui::ScrollStep;

// Turns an entry's void* back into the object window_new made. The cast is unchecked, so a null,
// deleted or dialog handle is undefined behaviour here; the door tests its pointer for null before
// each window call.
PageWindow* W(void* w) { return static_cast<PageWindow*>(w); }
Dialog* D(void* d) { return static_cast<Dialog*>(d); }

// The table the door calls through. Its lambdas capture nothing, so they convert to the plain
// function pointers Entries declares. Initialisers must keep the declaration order of Entries, and
// an entry left out still compiles, as a null pointer. LoadEntries compares version and size
// before it uses any other entry. One more entry grows the size by a pointer, but two swapped
// entries or a changed argument leave it equal, and then only the version tells the builds apart.
const plat::ui::module::Entries kEntries = {
    .version = plat::ui::module::kEntriesVersion,
    .size = sizeof(plat::ui::module::Entries),
    .init = [] { return plat::ui::Init(); },
    .iterate = [](bool may_block) { plat::ui::Iterate(may_block); },
    .pump = [] { plat::ui::Pump(); },
    .run_until = [](const std::function<bool()>& done) { plat::ui::RunUntil(done); },
    .start_timer = [](int ms, std::function<bool()> fn) {
      // The callable's code stays in the library that passed it, so that library must remain
      // loaded for as long as the timer can fire. The same goes for post.
      return plat::ui::StartTimer(ms, std::move(fn));
    },
    .stop_timer = [](unsigned id) { plat::ui::StopTimer(id); },
    .post = [](std::function<void()> fn) { plat::ui::Post(std::move(fn)); },
    .pending_calls = [] { return plat::ui::PendingCalls(); },
    .beep = [] { plat::ui::Beep(); },
    .open_windows = [] { return plat::ui::OpenWindows(); },
    .screen_size = [](int* width, int* height) { return plat::ui::ScreenSize(width, height); },
    .message_box = [](const std::string& text, const std::string& caption, unsigned type) {
      // Runs this module's box, not the caller's. The door routes its own boxes here through
      // BoxInModule, and renews that choice from open_windows whenever it makes or deletes a
      // window or dialog.
      return plat::MessageBox(text, caption, type);
    },
    .popup_menu = [](void* parent, const std::vector<std::pair<int, std::string>>& items) {
      return plat::ui::RunPopupMenu(parent, items);
    },

    .window_new = [](const std::string& title, const std::vector<plat::ui::Control>& controls,
                     PageWindow::Handlers handlers) -> void* {
      // The caller owns the result and must hand it to window_delete once; the door does so in its
      // destructor. The lambda spells out void* because a deduced PageWindow* would not convert to
      // the entry's type.
      return new PageWindow(title, controls, std::move(handlers));
    },
    .window_delete = [](void* w) { delete W(w); },
    .window_set_title = [](void* w, const std::string& title) { W(w)->SetTitle(title); },
    .window_set_page_size = [](void* w, int width, int height) { W(w)->SetPageSize(width, height); },
    .window_redraw = [](void* w) { W(w)->Redraw(); },
    .window_scroll_pos = [](void* w, Axis a) { return W(w)->ScrollPos(a); },
    .window_set_scroll_pos = [](void* w, Axis a, int pos) { W(w)->SetScrollPos(a, pos); },
    .window_view_size = [](void* w, Axis a) { return W(w)->ViewSize(a); },
    .window_scroll_enabled = [](void* w, Axis a) { return W(w)->ScrollEnabled(a); },
    .window_scroll = [](void* w, Axis a, ScrollStep step) { W(w)->Scroll(a, step); },
    .window_set_checked = [](void* w, int id, bool on) { W(w)->SetChecked(id, on); },
    .window_checked = [](void* w, int id) { return W(w)->Checked(id); },
    .window_set_enabled = [](void* w, int id, bool on) { W(w)->SetEnabled(id, on); },
    .window_choice_index = [](void* w, int id) { return W(w)->ChoiceIndex(id); },
    .window_set_choice_index = [](void* w, int id, int index) { W(w)->SetChoiceIndex(id, index); },
    .window_add_choice_item = [](void* w, int id, const std::string& text) {
      return W(w)->AddChoiceItem(id, text);
    },
    .window_set_visible = [](void* w, int id, bool on) { W(w)->SetVisible(id, on); },
    .window_pointer_over = [](void* w, int id) { return W(w)->PointerOver(id); },
    .window_focused_control = [](void* w) { return W(w)->FocusedControl(); },
    .window_focus_canvas = [](void* w) { W(w)->FocusCanvas(); },
    .window_show = [](void* w, bool topmost) { W(w)->Show(topmost); },
    .window_set_wait_cursor = [](void* w, bool on) { W(w)->SetWaitCursor(on); },
    .window_set_move_cursor = [](void* w, bool on) { W(w)->SetMoveCursor(on); },
    .window_canvas_origin = [](void* w, int* x, int* y) { W(w)->CanvasOrigin(x, y); },
    .window_set_text_input = [](void* w, bool on) { W(w)->SetTextInput(on); },
    .window_set_text_cursor = [](void* w, int x, int y, int width, int height) {
      W(w)->SetTextCursor(x, y, width, height);
    },
    .window_native = [](void* w) { return W(w)->native(); },

    .dialog_new = [](void* parent, const std::string& caption,
                     const std::function<bool(int)>* on_button,
                     const std::function<void(int)>* on_toggle) -> void* {
      // The two pointers lead to members of the door's Dialog and must stay valid until
      // dialog_delete. They do: the door calls it in its destructor body, before its members are
      // destroyed.
      auto* d = new Dialog(parent, caption);
      // An empty handler of the caller's ends the dialog at any button, as an unset one here.
      d->on_button = [on_button](int id) { return !*on_button || (*on_button)(id); };
      // Captures the pointer, not the function, so a handler set after dialog_new is still found.
      // Calling an empty std::function would throw, hence the test: an empty toggle handler is
      // passed over, while an empty button handler gives true without being called.
      d->on_toggle = [on_toggle](int id) {
        if (*on_toggle) (*on_toggle)(id);
      };
      return d;
    },
    .dialog_delete = [](void* d) { delete D(d); },
    .dialog_new_row = [](void* d) { D(d)->NewRow(); },
    .dialog_add_label = [](void* d, int id, const std::string& text) { D(d)->AddLabel(id, text); },
    .dialog_add_entry = [](void* d, int id, int max_chars) { D(d)->AddEntry(id, max_chars); },
    .dialog_add_radio = [](void* d, int id, const std::string& label, bool first) {
      D(d)->AddRadio(id, label, first);
    },
    .dialog_add_check = [](void* d, int id, const std::string& label) { D(d)->AddCheck(id, label); },
    .dialog_add_button = [](void* d, int id, const std::string& label, bool is_default,
                            bool is_cancel) { D(d)->AddButton(id, label, is_default, is_cancel); },
    .dialog_add_choice = [](void* d, int id, const std::vector<std::string>& items, int selected) {
      D(d)->AddChoice(id, items, selected);
    },
    .dialog_add_icon = [](void* d, const std::string& icon_name) { D(d)->AddIcon(icon_name); },
    .dialog_add_separator = [](void* d) { D(d)->AddSeparator(); },
    .dialog_set_escape = [](void* d, int id) { D(d)->SetEscape(id); },
    .dialog_run = [](void* d) { return D(d)->Run(); },
    .dialog_show_modeless = [](void* d) { D(d)->ShowModeless(); },
    .dialog_text = [](void* d, int id) { return D(d)->Text(id); },
    .dialog_set_text = [](void* d, int id, const std::string& text) { D(d)->SetText(id, text); },
    .dialog_checked = [](void* d, int id) { return D(d)->Checked(id); },
    .dialog_set_checked = [](void* d, int id, bool on) { D(d)->SetChecked(id, on); },
    .dialog_set_enabled = [](void* d, int id, bool on) { D(d)->SetEnabled(id, on); },
    .dialog_choice_index = [](void* d, int id) { return D(d)->ChoiceIndex(id); },
    .dialog_focus = [](void* d, int id) { D(d)->Focus(id); },
};

}  // namespace

// Must match kEntriesSymbol; extern "C" keeps the name unmangled for the lookup. The door calls
// this before it can check the version, so the signature has to stay the same across builds.
extern "C" PAXMERE_EXPORT const plat::ui::module::Entries* PaxWindowEntries() {
  // Static storage: the caller must not free it, and it stays valid while the module is loaded.
  // Fetching it starts nothing; the door calls init separately.
  return &kEntries;
}
