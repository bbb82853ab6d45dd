// The window layer over GTK 3 (platform/window.h). One UI thread: the one that opened the
// display. Calls posted from other threads go through GLib's idle queue, whose lock gives
// the happens-before edge between the poster and the UI thread.
#include "platform/window.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/sjis.h"
#include "platform/ui.h"

namespace plat::ui {

namespace {

// Process-wide state of the window layer. The fields are plain, for use by the UI thread, except
// pending, which other threads also raise through Post.
struct Globals {
  // Set by the first Init, whether or not it found a display, so GTK is set up at most once.
  bool tried = false;
  bool ok = false;
  // Open page windows and dialogs together; the steps from 0 to 1 and back switch the message box
  // handler.
  int windows = 0;
  // Posted calls and timers whose callables still exist. Atomic because Post counts on the calling
  // thread while RunPosted counts down on the UI thread.
  std::atomic<int> pending{0};
  std::thread::id ui_thread;
};
Globals& G() {
  static Globals g;
  return g;
}

std::string U8(const std::string& sjis) { return SjisToUtf8(sjis); }

// A Windows label ("&X" marks the access key, "&&" is "&") as a GTK mnemonic label.
std::string Mnemonic(const std::string& sjis) {
  // Converted first, because the second byte of a Shift-JIS character can equal '_', while UTF-8
  // uses no ASCII byte inside a longer character. For example "a_b && &Print" becomes "a__b &
  // _Print": the underscore is doubled to stay literal, the pair "&&" yields one "&" and skips its
  // second half, and "&P" yields "_" with the P copied on the next turn. An "&" at the very end
  // marks nothing and is kept as it is.
  std::string u = U8(sjis), out;
  for (size_t i = 0; i < u.size(); ++i) {
    if (u[i] == '_') {
      out += "__";
    } else if (u[i] == '&' && i + 1 < u.size()) {
      out += u[i + 1] == '&' ? "&" : "_";
      if (u[i + 1] == '&') ++i;
    } else {
      out += u[i];
    }
  }
  return out;
}

struct PostedCall {
  std::function<void()> fn;
};
// The callable is destroyed before the count drops, so a count of 0 means that no posted callable,
// nor anything it captured, is still held. While fn runs a nested loop, such as a message box, its
// call still counts as pending.
gboolean RunPosted(gpointer data) {
  auto* call = static_cast<PostedCall*>(data);
  call->fn();
  delete call;
  --G().pending;
  return G_SOURCE_REMOVE;
}

struct TimerCall {
  std::function<bool()> fn;
};
// The callable decides: true keeps the timer for another interval, false ends it, and GLib then
// calls FreeTimer.
gboolean RunTimer(gpointer data) {
  return static_cast<TimerCall*>(data)->fn() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
// GLib calls this when the source goes, whether RunTimer returned false or StopTimer removed it,
// so the raise in StartTimer is matched exactly once on either path.
void FreeTimer(gpointer data) {
  delete static_cast<TimerCall*>(data);
  --G().pending;
}

// A message box while a window of ours is open: a GTK message dialog. Asked from another
// thread (a drawing thread's error report), the box is shown by the UI thread and the answer
// is that of a box closed: that thread may not run GTK, nor wait for the UI thread, which may
// be waiting for it to end.
int GtkMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  bool ok_cancel = (type & 0xF) == kMbOkCancel;
  bool yes_no = (type & 0xF) == kMbYesNo || (type & 0xF) == kMbYesNoCancel;
  // The answer when no button is pressed. Yes/No/Cancel is shown with the Yes and No buttons
  // alone, so closing that box is how Cancel is given; a plain Yes/No box closed this way answers
  // No.
  const int closed = ok_cancel || (type & 0xF) == kMbYesNoCancel ? kIdCancel
                     : yes_no                                    ? kIdNo
                                                                 : kIdOk;
  if (std::this_thread::get_id() != G().ui_thread) {
    // The strings are captured by value, as the caller goes on at once and its own may be gone
    // when the UI thread runs this. There the thread ids match, so the second entry falls through
    // to the dialog; its answer is dropped.
    Post([text, caption, type] { GtkMessageBox(text, caption, type); });
    return closed;
  }
  GtkMessageType kind = (type & 0xF0) == kMbIconError     ? GTK_MESSAGE_ERROR
                        : (type & 0xF0) == kMbIconWarning ? GTK_MESSAGE_WARNING
                        : (type & 0xF0) == kMbIconQuestion ? GTK_MESSAGE_QUESTION
                                                           : GTK_MESSAGE_INFO;
  // The text goes in through "%s", so a percent sign in a message is shown and not taken as a
  // format.
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind,
                                        ok_cancel ? GTK_BUTTONS_OK_CANCEL
                                        : yes_no  ? GTK_BUTTONS_YES_NO
                                                  : GTK_BUTTONS_OK,
                                        "%s", U8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(d), U8(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
  // Runs a nested main loop: timers, posted calls and the handlers of other windows can run before
  // this returns.
  int r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  switch (r) {
    case GTK_RESPONSE_OK: return kIdOk;
    case GTK_RESPONSE_YES: return kIdYes;
    case GTK_RESPONSE_NO: return kIdNo;
    default: return closed;
  }
}

// Controls by id, shared by the page window and the dialogs.
using Widgets = std::map<int, GtkWidget*>;
GtkWidget* Find(const Widgets& w, int id) {
  auto it = w.find(id);
  return it != w.end() ? it->second : nullptr;
}
// An unknown id, or a control that is no toggle, reads as off.
bool ToggleOn(const Widgets& w, int id) {
  GtkWidget* t = Find(w, id);
  return t && GTK_IS_TOGGLE_BUTTON(t) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(t));
}
// Set by the program: no handler hears of it (quiet is raised meanwhile).
void SetToggle(const Widgets& w, int id, bool on, bool* quiet) {
  GtkWidget* t = Find(w, id);
  if (!t || !GTK_IS_TOGGLE_BUTTON(t)) return;
  *quiet = true;
  // GTK emits "toggled" inside this call, so raising the flag just around it is enough. Turning on
  // a radio button also turns off its neighbour, and both signals fall within the quiet span.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(t), on);
  *quiet = false;
}
void Enable(const Widgets& w, int id, bool on) {
  if (GtkWidget* t = Find(w, id)) gtk_widget_set_sensitive(t, on);
}

// The first window routes message boxes to GTK and the last one to close routes them back to the
// log. Calls must pair up with WindowClosed, or boxes would go to GTK with no window left, or to
// the log with one open.
void WindowOpened() {
  if (G().windows++ == 0) SetMessageBoxHandler(GtkMessageBox);
}
void WindowClosed() {
  if (--G().windows == 0) SetMessageBoxHandler(nullptr);
}

// The primary monitor, else the first; null without a display.
GdkMonitor* PrimaryMonitor() {
  // Without a successful Init no GDK call is made at all; callers then keep their own 800x600
  // default.
  GdkDisplay* display = G().ok ? gdk_display_get_default() : nullptr;
  if (!display) return nullptr;
  if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

// Call it first, from the thread that is to run the windows: that thread is recorded as the UI
// thread and GtkMessageBox compares against it. Later calls return the first result, so a display
// that appears afterwards is not noticed.
bool Init() {
  Globals& g = G();
  if (!g.tried) {
    g.tried = true;
    const char* display = getenv("DISPLAY");
    // An empty DISPLAY counts as none. gtk_init_check reports a failure to open the display, where
    // gtk_init would end the process.
    g.ok = display && *display && gtk_init_check(nullptr, nullptr);
    g.ui_thread = std::this_thread::get_id();
    // GTK registers its types with GObject, which never unloads; GTK itself must stay too, as
    // the library holding this code is unloaded and loaded again (the print API does so for
    // every print from the preview), and its next load finds GTK set up.
    if (g.ok) {
      // RTLD_NOLOAD loads nothing: it finds the library already in the process and RTLD_NODELETE
      // marks it as staying. The handles are dropped on purpose, as there is nothing to close
      // later.
      dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
      dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    }
  }
  return g.ok;
}

void Iterate(bool may_block) {
  if (G().ok) gtk_main_iteration_do(may_block ? TRUE : FALSE);
}

// Handles what is ready now and returns without waiting. Handlers run inside it, so callers must
// expect their own callbacks here.
void Pump() {
  if (!G().ok) return;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The condition is tested before each blocking step, so one that already holds waits for nothing.
// A change made by another thread is seen once some event wakes the loop; Post is the way to
// provide one. Without a display it returns at once, whatever done would say.
void RunUntil(const std::function<bool()>& done) {
  if (!G().ok) return;
  while (!done()) gtk_main_iteration_do(TRUE);
}

// Returns 0 without a display, which StopTimer accepts; GLib's own ids are above 0. The interval
// must not be negative: -1 would turn into 4294967295 ms in the cast.
unsigned StartTimer(int ms, std::function<bool()> fn) {
  if (!G().ok) return 0;
  ++G().pending;
  return g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), RunTimer,
                            new TimerCall{std::move(fn)}, FreeTimer);
}

// The id must belong to a timer still running. Once the callable has returned false its source is
// gone, and GLib complains about removing it again, so an owner should forget the id at that
// point.
void StopTimer(unsigned id) {
  if (id) g_source_remove(id);
}

// May be called from any thread. The count goes up before the call is queued, since the UI thread
// may run it, and count it down, before g_idle_add has returned here. Idle priority puts it behind
// waiting input and redraws.
void Post(std::function<void()> fn) {
  ++G().pending;
  g_idle_add(RunPosted, new PostedCall{std::move(fn)});
}

int PendingCalls() { return G().pending.load(); }

void Beep() {
  if (G().ok) gdk_display_beep(gdk_display_get_default());
}

int OpenWindows() { return G().windows; }

// Both sizes are written in either case; false says that they are the 800x600 stand-by and not a
// measured monitor.
bool ScreenSize(int* width, int* height) {
  GdkRectangle screen{0, 0, 800, 600};
  GdkMonitor* m = PrimaryMonitor();
  if (m) gdk_monitor_get_geometry(m, &screen);
  *width = screen.width;
  *height = screen.height;
  return m != nullptr;
}

// --- Page window ---------------------------------------------------------------------------

struct PageWindow::Impl {
  Handlers h;
  GtkWidget* window = nullptr;
  GtkWidget* scroller = nullptr;
  GtkWidget* canvas = nullptr;
  // Borrowed pointers: the widgets belong to the window and go when it is destroyed.
  std::map<int, GtkWidget*> controls;
  // The reverse of controls. A signal brings just the widget, and this gives back the id that the
  // handlers speak in.
  std::map<GtkWidget*, int> ids;
  bool quiet = false;  // changes made by the program call no handler
  int page_w = 1, page_h = 1;
  // A reference of our own, outside the widget tree, so the destructor has to release it.
  GtkIMContext* im = nullptr;
  bool text_input = false;

  GtkAdjustment* Adj(Axis a) const {
    auto* sw = GTK_SCROLLED_WINDOW(scroller);
    return a == Axis::kHorizontal ? gtk_scrolled_window_get_hadjustment(sw)
                                  : gtk_scrolled_window_get_vadjustment(sw);
  }

  // Shared by "changed", "toggled" and "clicked", so command hears of a choice, a check box and a
  // button in the same way, by id. SetChecked and SetChoiceIndex raise quiet to keep their own
  // changes out.
  static void OnClicked(GtkWidget* w, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (!p->quiet && p->h.command) p->h.command(p->ids[w]);
  }
  static void OnCommit(GtkIMContext*, gchar* text, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (p->h.commit && text) p->h.commit(Utf8ToSjis(text));
  }
  // While text input is on, the input method sees each key first, and one it takes goes no
  // further: its text arrives later through OnCommit. Other keys go to the key handler, whose true
  // stops GTK's own use of the key, such as moving the focus, and whose false lets it go on.
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (p->text_input && p->im && gtk_im_context_filter_keypress(p->im, e)) return TRUE;
    if (!p->h.key) return FALSE;
    std::string text;
    gunichar c = gdk_keyval_to_unicode(e->keyval);
    // Text accompanies presses alone, and control characters below 0x20 are left out; the handler
    // then has just the key value to go by.
    if (c >= 0x20 && e->type == GDK_KEY_PRESS) {
      char buf[8];
      // g_unichar_to_utf8 writes no terminating zero, so its count sets the length of the string.
      int n = g_unichar_to_utf8(c, buf);
      text = Utf8ToSjis(std::string(buf, static_cast<size_t>(n)));
    }
    return p->h.key(e->keyval, (e->state & GDK_SHIFT_MASK) ? kShiftMask : 0,
                    e->type == GDK_KEY_PRESS, text)
               ? TRUE
               : FALSE;
  }
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    double x1, y1, x2, y2;
    // The clip is the part in need of painting, in canvas coordinates, so the handler can redraw
    // that part instead of the whole page.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (p->h.draw)
      p->h.draw(cr, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                static_cast<int>(y2 - y1));
    return TRUE;
  }
  static gboolean OnPress(GtkWidget* w, GdkEventButton* e, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    gtk_widget_grab_focus(w);
    // A double click also sends a GDK_2BUTTON_PRESS after the plain presses; testing the type
    // keeps it from counting as one press more.
    if (e->button == 1 && e->type == GDK_BUTTON_PRESS) {
      // The two reports use different origins: click gets a place on the whole canvas, mouse one
      // relative to the visible corner. With the page scrolled down by 300, a press 40 below the
      // visible top is y = 340 for click and y = 40 for mouse.
      if (p->h.click) p->h.click(static_cast<int>(e->x), static_cast<int>(e->y));
      p->TellMouse(Mouse::kPress, 0, e->x_root, e->y_root);
    }
    return TRUE;
  }
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    // Screen coordinates, so a drag that scrolls the page does not see its own scrolling as
    // pointer movement.
    if (p->h.motion)
      p->h.motion(static_cast<int>(e->x_root), static_cast<int>(e->y_root),
                  (e->state & GDK_BUTTON1_MASK) != 0);
    p->TellMouse(Mouse::kMove, -1, e->x_root, e->y_root);
    // TRUE keeps the event from the window's OnWindowMotion, which would report the same move a
    // second time.
    return TRUE;
  }
  // The pointer relative to the canvas's visible corner (the scroller's), from screen
  // coordinates: the same place whatever the scroll position.
  void TellMouse(plat::ui::Mouse kind, int control, double x_root, double y_root) {
    if (!h.mouse) return;
    GdkWindow* w = gtk_widget_get_window(scroller);
    int ox = 0, oy = 0;
    if (w) gdk_window_get_origin(w, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(scroller, &a);
    // A widget without a window of its own lends its parent's, whose origin is not the widget's
    // corner, so the offset inside it is added. With that window at (100, 50), the scroller at (0,
    // 36) in it and the pointer at (140, 126), the result is (40, 40).
    if (!gtk_widget_get_has_window(scroller)) ox += a.x, oy += a.y;
    h.mouse(kind, control, static_cast<int>(x_root) - ox, static_cast<int>(y_root) - oy);
  }
  static gboolean OnCanvasRelease(GtkWidget*, GdkEventButton* e, gpointer self) {
    if (e->button == 1) static_cast<Impl*>(self)->TellMouse(Mouse::kRelease, 0, e->x_root, e->y_root);
    return FALSE;
  }
  // Motion over the rest of the window (the canvas's own does not come up here).
  static gboolean OnWindowMotion(GtkWidget*, GdkEventMotion* e, gpointer self) {
    static_cast<Impl*>(self)->TellMouse(Mouse::kMove, -1, e->x_root, e->y_root);
    return FALSE;
  }
  // A press or release on a top-row control: told, then left to the control.
  static gboolean OnControlButton(GtkWidget* w, GdkEventButton* e, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (e->button != 1 || (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE))
      return FALSE;
    // GTK sends a release to the widget that took the press, even if the pointer has left it, so
    // the id tells where the press began and the coordinates where it ended.
    auto it = p->ids.find(w);
    p->TellMouse(e->type == GDK_BUTTON_PRESS ? Mouse::kPress : Mouse::kRelease,
             it != p->ids.end() ? it->second : -1, e->x_root, e->y_root);
    return FALSE;
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (p->h.close) p->h.close();
    return TRUE;  // the owner destroys the window
  }
  // A null cursor gives the window back its parent's. GDK keeps its own reference to the one set,
  // hence the unref. Before the widget is realized there is no window, and the request is dropped.
  void SetCursor(GdkWindow* w, GdkCursorType type, bool on) {
    if (!w) return;
    GdkCursor* c = on ? gdk_cursor_new_for_display(gdk_window_get_display(w), type) : nullptr;
    gdk_window_set_cursor(w, c);
    if (c) g_object_unref(c);
  }
};

PageWindow::PageWindow(const std::string& title, const std::vector<Control>& controls,
                       Handlers handlers)
    : impl_(std::make_unique<Impl>()) {
  // The signals below carry this address. Impl is on the heap and outlives the GTK window, which
  // the destructor destroys first.
  Impl& p = *impl_;
  p.h = std::move(handlers);
  p.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(p.window), U8(title).c_str());
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(row), 3);
  for (const Control& c : controls) {
    GtkWidget* w = nullptr;
    if (c.kind == Control::kChoice) {
      w = gtk_combo_box_text_new();
      for (const std::string& s : c.choices)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), U8(s).c_str());
      g_signal_connect(w, "changed", G_CALLBACK(Impl::OnClicked), &p);
    } else if (c.kind == Control::kCheck) {
      w = gtk_check_button_new_with_mnemonic(Mnemonic(c.label).c_str());
      g_signal_connect(w, "toggled", G_CALLBACK(Impl::OnClicked), &p);
    } else {
      w = gtk_button_new_with_mnemonic(Mnemonic(c.label).c_str());
      g_signal_connect(w, "clicked", G_CALLBACK(Impl::OnClicked), &p);
    }
    if (!c.tooltip.empty()) gtk_widget_set_tooltip_text(w, U8(c.tooltip).c_str());
    gtk_box_pack_start(GTK_BOX(row), w, FALSE, FALSE, 0);
    g_signal_connect(w, "button-press-event", G_CALLBACK(Impl::OnControlButton), &p);
    g_signal_connect(w, "button-release-event", G_CALLBACK(Impl::OnControlButton), &p);
    // Both maps are filled here and must agree: an id used twice would leave the earlier widget
    // out of controls while ids still reports it.
    p.controls[c.id] = w;
    p.ids[w] = c.id;
  }
  p.scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // Scroll bars get room beside the canvas instead of floating over its edge.
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(p.scroller), FALSE);
  p.canvas = gtk_drawing_area_new();
  gtk_widget_set_can_focus(p.canvas, TRUE);
  // A drawing area receives neither button nor motion events unless they are asked for.
  gtk_widget_add_events(p.canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK);
  g_signal_connect(p.canvas, "draw", G_CALLBACK(Impl::OnDraw), &p);
  g_signal_connect(p.canvas, "motion-notify-event", G_CALLBACK(Impl::OnMotion), &p);
  g_signal_connect(p.canvas, "button-press-event", G_CALLBACK(Impl::OnPress), &p);
  g_signal_connect(p.canvas, "button-release-event", G_CALLBACK(Impl::OnCanvasRelease), &p);
  gtk_container_add(GTK_CONTAINER(p.scroller), p.canvas);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), p.scroller, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(p.window), box);
  // Connected on the window, so the page sees keys before the focused control does. OnKey tells
  // press from release by the event type.
  g_signal_connect(p.window, "key-press-event", G_CALLBACK(Impl::OnKey), &p);
  g_signal_connect(p.window, "key-release-event", G_CALLBACK(Impl::OnKey), &p);
  g_signal_connect(p.window, "delete-event", G_CALLBACK(Impl::OnDelete), &p);
  gtk_widget_add_events(p.window, GDK_POINTER_MOTION_MASK);
  g_signal_connect(p.window, "motion-notify-event", G_CALLBACK(Impl::OnWindowMotion), &p);
  // The input method gets its client window later, in SetTextInput, as the canvas has none until
  // it is realized.
  p.im = gtk_im_multicontext_new();
  g_signal_connect(p.im, "commit", G_CALLBACK(Impl::OnCommit), &p);
  WindowOpened();
}

PageWindow::~PageWindow() {
  // Order matters: the input method lets go of the canvas's window before that is destroyed, Pump
  // clears the remaining events while impl_ still exists, and WindowClosed comes last so that a
  // message box raised meanwhile still finds the GTK handler.
  if (impl_->im) {
    gtk_im_context_set_client_window(impl_->im, nullptr);
    g_object_unref(impl_->im);
  }
  gtk_widget_destroy(impl_->window);
  Pump();
  WindowClosed();
}

void PageWindow::SetTitle(const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(impl_->window), U8(title).c_str());
}

// Sizes below 1 become 1; GTK reads -1 as no request at all. The scroll range follows when GTK
// next lays out the window, so a SetScrollPos right after this is still held to the old range.
void PageWindow::SetPageSize(int width, int height) {
  impl_->page_w = width > 0 ? width : 1;
  impl_->page_h = height > 0 ? height : 1;
  gtk_widget_set_size_request(impl_->canvas, impl_->page_w, impl_->page_h);
}

void PageWindow::Redraw() { gtk_widget_queue_draw(impl_->canvas); }

int PageWindow::ScrollPos(Axis a) const {
  return static_cast<int>(gtk_adjustment_get_value(impl_->Adj(a)));
}

void PageWindow::SetScrollPos(Axis a, int pos) {
  GtkAdjustment* adj = impl_->Adj(a);
  // The furthest position still shows a full view: with a range up to 1200 and a view of 800, a
  // request for 500 ends at 400. When all of the page fits, the result is 0.
  double top = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
  gtk_adjustment_set_value(adj, std::clamp<double>(pos, 0, top > 0 ? top : 0));
}

int PageWindow::ViewSize(Axis a) const {
  return static_cast<int>(gtk_adjustment_get_page_size(impl_->Adj(a)));
}

bool PageWindow::ScrollEnabled(Axis a) const {
  GtkAdjustment* adj = impl_->Adj(a);
  // Strictly greater: a page exactly as large as the view has nothing to scroll.
  return gtk_adjustment_get_upper(adj) - gtk_adjustment_get_lower(adj) >
         gtk_adjustment_get_page_size(adj);
}

void PageWindow::Scroll(Axis a, ScrollStep step) {
  constexpr int kLine = 16;
  // The steps are computed without regard to the ends, as SetScrollPos clamps: a line back from 10
  // gives -6 and lands on 0, and kEnd's huge value lands on the last position.
  int pos = ScrollPos(a), view = ViewSize(a);
  switch (step) {
    case ScrollStep::kLineBack: pos -= kLine; break;
    case ScrollStep::kLineOn: pos += kLine; break;
    case ScrollStep::kPageBack: pos -= view; break;
    case ScrollStep::kPageOn: pos += view; break;
    case ScrollStep::kStart: pos = 0; break;
    case ScrollStep::kEnd: pos = 1 << 30; break;
  }
  SetScrollPos(a, pos);
}

void PageWindow::SetChecked(int id, bool on) { SetToggle(impl_->controls, id, on, &impl_->quiet); }
bool PageWindow::Checked(int id) const { return ToggleOn(impl_->controls, id); }
void PageWindow::SetEnabled(int id, bool on) { Enable(impl_->controls, id, on); }

int PageWindow::ChoiceIndex(int id) const {
  auto it = impl_->controls.find(id);
  // -1 covers an unknown id, a control that is no choice, and a choice with nothing selected.
  return it != impl_->controls.end() && GTK_IS_COMBO_BOX(it->second)
             ? gtk_combo_box_get_active(GTK_COMBO_BOX(it->second))
             : -1;
}

void PageWindow::SetChoiceIndex(int id, int index) {
  auto it = impl_->controls.find(id);
  if (it == impl_->controls.end() || !GTK_IS_COMBO_BOX(it->second)) return;
  // "changed" is emitted inside the set call, so OnClicked would otherwise report this as the
  // user's choice.
  impl_->quiet = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(it->second), index);
  impl_->quiet = false;
}

int PageWindow::AddChoiceItem(int id, const std::string& text) {
  auto it = impl_->controls.find(id);
  if (it == impl_->controls.end() || !GTK_IS_COMBO_BOX_TEXT(it->second)) return -1;
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(it->second), U8(text).c_str());
  GtkTreeModel* m = gtk_combo_box_get_model(GTK_COMBO_BOX(it->second));
  // Items are appended, so the new one's index is the count less one: a fourth item returns 3. The
  // selection stays as it was.
  return gtk_tree_model_iter_n_children(m, nullptr) - 1;
}

void PageWindow::SetVisible(int id, bool on) {
  auto it = impl_->controls.find(id);
  if (it == impl_->controls.end()) return;
  // Show uses gtk_widget_show_all, which would bring a hidden control back; this flag makes it
  // pass the control by.
  gtk_widget_set_no_show_all(it->second, !on);
  gtk_widget_set_visible(it->second, on);
}

bool PageWindow::PointerOver(int id) const {
  GtkWidget* w = Find(impl_->controls, id);
  GdkWindow* win = w ? gtk_widget_get_window(w) : nullptr;
  if (!win) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(win));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  int x = 0, y = 0;
  gdk_window_get_device_position(win, pointer, &x, &y, nullptr);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  // The pointer is measured from the origin of win. If that is the control's own window, its
  // corner is 0,0; if it is the parent's, the allocation already gives the corner there. The
  // bounds are half open: a control at 10 with width 80 covers 10 to 89.
  if (gtk_widget_get_has_window(w)) a.x = a.y = 0;
  return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// 0 stands for the canvas, for no focus, and for a widget without an id.
int PageWindow::FocusedControl() const {
  GtkWidget* f = gtk_window_get_focus(GTK_WINDOW(impl_->window));
  auto it = impl_->ids.find(f);
  return it != impl_->ids.end() ? it->second : 0;
}

void PageWindow::FocusCanvas() { gtk_widget_grab_focus(impl_->canvas); }

// Fills the work area, the monitor less its panels. This is also where the widgets get their GDK
// windows, so cursors, CanvasOrigin and text input have an effect only from here on.
void PageWindow::Show(bool topmost) {
  GdkRectangle area{0, 0, 800, 600};
  if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_workarea(m, &area);
  gtk_window_move(GTK_WINDOW(impl_->window), area.x, area.y);
  gtk_window_set_default_size(GTK_WINDOW(impl_->window), area.width, area.height);
  gtk_window_set_keep_above(GTK_WINDOW(impl_->window), topmost);
  gtk_widget_show_all(impl_->window);
  gtk_window_present(GTK_WINDOW(impl_->window));
}

void PageWindow::SetWaitCursor(bool on) {
  impl_->SetCursor(gtk_widget_get_window(impl_->window), GDK_WATCH, on);
}

void PageWindow::SetMoveCursor(bool on) {
  impl_->SetCursor(gtk_widget_get_window(impl_->canvas), GDK_FLEUR, on);
}

void PageWindow::CanvasOrigin(int* screen_x, int* screen_y) const {
  *screen_x = *screen_y = 0;
  GdkWindow* w = gtk_widget_get_window(impl_->scroller);
  if (!w) return;
  GtkAllocation a;
  gtk_widget_get_allocation(impl_->scroller, &a);
  gdk_window_get_origin(w, screen_x, screen_y);
  *screen_x += a.x;
  *screen_y += a.y;
}

// To be turned on after Show, since the canvas's window is handed over here. Repeating the current
// state does nothing. Turning it off also resets the input method, which drops a composition left
// half done.
void PageWindow::SetTextInput(bool on) {
  Impl& p = *impl_;
  if (on == p.text_input || !p.im) return;
  p.text_input = on;
  if (on) {
    gtk_im_context_set_client_window(p.im, gtk_widget_get_window(p.canvas));
    gtk_im_context_focus_in(p.im);
  } else {
    gtk_im_context_focus_out(p.im);
    gtk_im_context_reset(p.im);
  }
}

// Relative to the whole canvas, not to its visible part, because the canvas's window is the client
// window. It lets the input method place its candidate list beside the text.
void PageWindow::SetTextCursor(int x, int y, int w, int h) {
  if (!impl_->im || !impl_->text_input) return;
  GdkRectangle r{x, y, w, h};
  gtk_im_context_set_cursor_location(impl_->im, &r);
}

// The GtkWindow, still owned by this object, in the form that Dialog and RunPopupMenu take as
// parent.
void* PageWindow::native() const { return impl_->window; }

// --- Dialogs ---------------------------------------------------------------------------------

struct Dialog::Impl {
  GtkWidget* dialog = nullptr;
  GtkWidget* content = nullptr;
  // The row being filled; null makes the next Add start one.
  GtkWidget* row = nullptr;
  std::map<int, GtkWidget*> widgets;
  std::map<GtkWidget*, int> ids;
  GtkWidget* group = nullptr;  // the radio group being built
  GtkWidget* first_entry = nullptr;
  GtkWidget* default_button = nullptr;
  // kClosed here means that Escape has no meaning of ours and is left to GTK.
  int cancel_id = Dialog::kClosed;
  int result = 0;
  bool done = false;
  bool quiet = false;
  bool modeless = false;
  // The way to the public callbacks on_button and on_toggle. It is set once, so the Dialog must
  // stay at the address where it was built.
  Dialog* owner = nullptr;

  static void OnButton(GtkWidget* w, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    int id = p->ids[w];
    // The callback may refuse by returning false, for example over a bad entry, and the dialog
    // then stays open. Without a callback, a button simply ends the dialog with its id.
    if (!p->owner->on_button || p->owner->on_button(id)) {
      p->result = id;
      p->done = true;
    }
  }
  static void OnToggle(GtkWidget* w, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (!p->quiet && p->owner->on_toggle) p->owner->on_toggle(p->ids[w]);
  }
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    p->result = Dialog::kClosed;
    p->done = true;
    // TRUE keeps GTK from destroying the window, so the controls can still be read after Run
    // returns.
    return TRUE;
  }
  static gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer self) {
    auto* p = static_cast<Impl*>(self);
    if (e->keyval != GDK_KEY_Escape || p->cancel_id == Dialog::kClosed) return FALSE;
    auto it = p->widgets.find(p->cancel_id);
    // Going through the button gives on_button the same say over Escape as over a click. An id
    // with no button, as SetEscape allows, ends the dialog directly.
    if (it != p->widgets.end() && GTK_IS_BUTTON(it->second)) {
      gtk_button_clicked(GTK_BUTTON(it->second));
    } else {
      p->result = p->cancel_id;
      p->done = true;
    }
    return TRUE;
  }
  // A modeless window's changed control is painted before its change returns: the owner
  // takes the window's events only between its own long steps, and the change (a label that
  // grows, which may wait for the server to configure the window) would show only then. The
  // wait ends with the control's drawing; the bound is for a window the server never
  // shows, and a minimised one is not waited for.
  struct PaintWait {
    bool drawn = false, expired = false;
  };
  static gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer wait) {
    static_cast<PaintWait*>(wait)->drawn = true;
    return FALSE;
  }
  static gboolean OnPaintExpired(gpointer wait) {
    static_cast<PaintWait*>(wait)->expired = true;
    return G_SOURCE_REMOVE;
  }
  // Runs the main loop, so callbacks and timers can fire inside SetText, which may take up to a
  // second. It does nothing for a modal dialog, whose Run loop paints anyway.
  void PaintNow(GtkWidget* w) {
    constexpr guint kPaintWaitMs = 1000;
    GdkWindow* window = gtk_widget_get_window(dialog);
    if (!modeless || !window || !gtk_widget_is_drawable(w) ||
        (gdk_window_get_state(window) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)))
      return;
    PaintWait wait;
    // Connected after the default handler, so the flag is raised when the control has painted
    // itself, not before.
    gulong handler = g_signal_connect_after(w, "draw", G_CALLBACK(OnDrawn), &wait);
    guint timer = g_timeout_add(kPaintWaitMs, OnPaintExpired, &wait);
    gtk_widget_queue_draw(w);
    while (!wait.drawn && !wait.expired) gtk_main_iteration_do(TRUE);
    // An expired timer has already removed itself. Both it and the handler point at wait on this
    // stack, so neither may outlive the call.
    if (!wait.expired) g_source_remove(timer);
    g_signal_handler_disconnect(w, handler);
    // On the screen before the owner goes on.
    gdk_display_sync(gtk_widget_get_display(dialog));
  }
  void Add(int id, GtkWidget* w) {
    if (!row) {
      row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_box_pack_start(GTK_BOX(content), row, FALSE, FALSE, 2);
    }
    gtk_box_pack_start(GTK_BOX(row), w, FALSE, FALSE, 0);
    // Id 0 is for things nobody asks about later, such as icons: they are shown but cannot be
    // found.
    if (id) {
      widgets[id] = w;
      ids[w] = id;
    }
  }
};

Dialog::Dialog(void* parent, const std::string& caption) : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.owner = this;
  p.dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(p.dialog), U8(caption).c_str());
  gtk_window_set_modal(GTK_WINDOW(p.dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(p.dialog), FALSE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(p.dialog), GTK_WINDOW(parent));
  gtk_window_set_position(GTK_WINDOW(p.dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_keep_above(GTK_WINDOW(p.dialog), TRUE);
  p.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(p.content), 8);
  gtk_container_add(GTK_CONTAINER(p.dialog), p.content);
  g_signal_connect(p.dialog, "delete-event", G_CALLBACK(Impl::OnDelete), &p);
  g_signal_connect(p.dialog, "key-press-event", G_CALLBACK(Impl::OnKey), &p);
  WindowOpened();
}

Dialog::~Dialog() {
  gtk_widget_destroy(impl_->dialog);
  // The same order as for the page window: destroy, handle the rest while impl_ exists, then give
  // up the message box handler.
  Pump();
  WindowClosed();
}

// Creates nothing by itself, so two calls in a row leave no empty row.
void Dialog::NewRow() { impl_->row = nullptr; }

void Dialog::AddLabel(int id, const std::string& text) {
  impl_->Add(id, gtk_label_new_with_mnemonic(Mnemonic(text).c_str()));
}

void Dialog::AddEntry(int id, int max_chars) {
  GtkWidget* e = gtk_entry_new();
  // The limit is in characters, not Shift-JIS bytes, and 0 means no limit.
  gtk_entry_set_max_length(GTK_ENTRY(e), max_chars);
  gtk_entry_set_activates_default(GTK_ENTRY(e), TRUE);
  if (!impl_->first_entry) impl_->first_entry = e;
  impl_->Add(id, e);
}

void Dialog::AddRadio(int id, const std::string& label, bool first_of_group) {
  Impl& p = *impl_;
  GtkWidget* r = gtk_radio_button_new_with_mnemonic_from_widget(
      first_of_group || !p.group ? nullptr : GTK_RADIO_BUTTON(p.group), Mnemonic(label).c_str());
  // The group is known by its first button, which the later ones join; GTK starts with that one
  // on. A change made by the user toggles two buttons, so on_toggle is called for both ids and
  // should ask Checked which is on.
  if (first_of_group || !p.group) p.group = r;
  g_signal_connect(r, "toggled", G_CALLBACK(Impl::OnToggle), &p);
  p.Add(id, r);
}

void Dialog::AddCheck(int id, const std::string& label) {
  GtkWidget* c = gtk_check_button_new_with_mnemonic(Mnemonic(label).c_str());
  g_signal_connect(c, "toggled", G_CALLBACK(Impl::OnToggle), impl_.get());
  impl_->Add(id, c);
}

void Dialog::AddButton(int id, const std::string& label, bool is_default, bool is_cancel) {
  GtkWidget* b = gtk_button_new_with_mnemonic(Mnemonic(label).c_str());
  g_signal_connect(b, "clicked", G_CALLBACK(Impl::OnButton), impl_.get());
  impl_->Add(id, b);
  if (is_default) {
    // GTK requires this before the button can become the window's default. Return in an entry then
    // presses it.
    gtk_widget_set_can_default(b, TRUE);
    gtk_window_set_default(GTK_WINDOW(impl_->dialog), b);
    impl_->default_button = b;
  }
  if (is_cancel) impl_->cancel_id = id;
}

void Dialog::AddChoice(int id, const std::vector<std::string>& items, int selected) {
  GtkWidget* c = gtk_combo_box_text_new();
  for (const std::string& s : items)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c), U8(s).c_str());
  // -1 selects nothing. No signal is connected, so the owner reads the choice with ChoiceIndex.
  gtk_combo_box_set_active(GTK_COMBO_BOX(c), selected);
  impl_->Add(id, c);
}

int Dialog::ChoiceIndex(int id) const {
  auto it = impl_->widgets.find(id);
  return it != impl_->widgets.end() && GTK_IS_COMBO_BOX(it->second)
             ? gtk_combo_box_get_active(GTK_COMBO_BOX(it->second))
             : -1;
}

void Dialog::Focus(int id) {
  if (GtkWidget* w = Find(impl_->widgets, id)) gtk_widget_grab_focus(w);
}

void Dialog::AddIcon(const std::string& icon_name) {
  impl_->Add(0, gtk_image_new_from_icon_name(icon_name.c_str(), GTK_ICON_SIZE_DIALOG));
}

void Dialog::AddSeparator() {
  // The line lies between rows, so the row in progress ends here and the next control goes below
  // it.
  impl_->row = nullptr;
  gtk_box_pack_start(GTK_BOX(impl_->content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL),
                     FALSE, FALSE, 2);
}

// The last of SetEscape and AddButton's is_cancel wins.
void Dialog::SetEscape(int id) { impl_->cancel_id = id; }

// Returns with the window open; from then on the caller has to keep events moving, with Pump or
// Iterate.
void Dialog::ShowModeless() {
  Impl& p = *impl_;
  p.modeless = true;
  gtk_window_set_modal(GTK_WINDOW(p.dialog), FALSE);
  gtk_widget_show_all(p.dialog);
  // Centred on the desktop: x = (desktop width - window width + 1) / 2, the same vertically.
  int w = 0, h = 0;
  // Asked after showing, when the size has been worked out from the contents. A window 400 wide on
  // a desktop of 1920 goes to x = (1920 - 400 + 1) / 2 = 760.
  gtk_window_get_size(GTK_WINDOW(p.dialog), &w, &h);
  GdkRectangle screen{0, 0, 800, 600};
  if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_geometry(m, &screen);
  gtk_window_move(GTK_WINDOW(p.dialog), screen.x + (screen.width - w + 1) / 2,
                  screen.y + (screen.height - h + 1) / 2);
  if (p.default_button) gtk_widget_grab_focus(p.default_button);
  gtk_window_present(GTK_WINDOW(p.dialog));
  Pump();
}

int Dialog::Run() {
  Impl& p = *impl_;
  gtk_widget_show_all(p.dialog);
  // The typing goes to the first entry; without one, Return presses the default button.
  if (p.first_entry)
    gtk_widget_grab_focus(p.first_entry);
  else if (p.default_button)
    gtk_widget_grab_focus(p.default_button);
  gtk_window_present(GTK_WINDOW(p.dialog));
  // Cleared on each run, so a dialog can be run again after it has been hidden; a stale flag would
  // end it at once.
  p.done = false;
  while (!p.done) gtk_main_iteration_do(TRUE);
  gtk_widget_hide(p.dialog);
  return p.result;
}

std::string Dialog::Text(int id) const {
  auto it = impl_->widgets.find(id);
  if (it == impl_->widgets.end()) return "";
  if (GTK_IS_ENTRY(it->second)) return Utf8ToSjis(gtk_entry_get_text(GTK_ENTRY(it->second)));
  // Check boxes and radio buttons are GTK buttons too and are read here. A button returns its
  // label as set, mnemonic underscores included, whereas a label returns the text as shown.
  if (GTK_IS_BUTTON(it->second)) {
    const char* l = gtk_button_get_label(GTK_BUTTON(it->second));
    return l ? Utf8ToSjis(l) : "";
  }
  if (GTK_IS_LABEL(it->second)) return Utf8ToSjis(gtk_label_get_text(GTK_LABEL(it->second)));
  return "";
}

void Dialog::SetText(int id, const std::string& text) {
  auto it = impl_->widgets.find(id);
  if (it == impl_->widgets.end()) return;
  std::string u = U8(text);
  if (GTK_IS_ENTRY(it->second))
    gtk_entry_set_text(GTK_ENTRY(it->second), u.c_str());
  else if (GTK_IS_BUTTON(it->second))
    gtk_button_set_label(GTK_BUTTON(it->second), u.c_str());
  else if (GTK_IS_LABEL(it->second))
    gtk_label_set_text(GTK_LABEL(it->second), u.c_str());
  impl_->PaintNow(it->second);
}

bool Dialog::Checked(int id) const { return ToggleOn(impl_->widgets, id); }
void Dialog::SetChecked(int id, bool on) { SetToggle(impl_->widgets, id, on, &impl_->quiet); }
void Dialog::SetEnabled(int id, bool on) { Enable(impl_->widgets, id, on); }

// --- Popup menu ------------------------------------------------------------------------------

namespace {
struct MenuRun {
  // 0 means that the menu was dismissed, so an item with id 0 could not be told from that.
  int chosen = 0;
  bool done = false;
};
void OnMenuItem(GtkWidget* item, gpointer run) {
  static_cast<MenuRun*>(run)->chosen =
      GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "paxmere-id"));
}
void OnMenuDone(GtkWidget*, gpointer run) { static_cast<MenuRun*>(run)->done = true; }
}  // namespace

int RunPopupMenu(void* parent, const std::vector<std::pair<int, std::string>>& items) {
  MenuRun run;
  GtkWidget* menu = gtk_menu_new();
  for (const auto& [id, text] : items) {
    GtkWidget* item = gtk_menu_item_new_with_label(U8(text).c_str());
    // The id is kept in the pointer value itself, so there is nothing to free.
    g_object_set_data(G_OBJECT(item), "paxmere-id", GINT_TO_POINTER(id));
    g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), &run);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  if (parent) gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(parent), nullptr);
  g_signal_connect(menu, "deactivate", G_CALLBACK(OnMenuDone), &run);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
  while (!run.done) gtk_main_iteration_do(TRUE);
  Pump();  // the item's activate follows the deactivate
  // Not before the Pump above, or the choice would be lost. The signals point at run on this
  // stack, so the menu must be gone before returning.
  gtk_widget_destroy(menu);
  return run.chosen;
}

}  // namespace plat::ui
