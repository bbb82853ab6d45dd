// Windows and dialogs of our own over GTK 3 (X11): the page window of the preview (a row of
// controls over a scrolled page canvas), modal dialogs built from a few kinds of controls, a
// popup menu, timers, calls posted from other threads and a nested message loop.
//
// Everything here runs on the thread that called Init (the application's thread, as the
// system's windows did); only Post may be called from any thread. Texts are Shift-JIS and
// become UTF-8 at the GTK edge. With no display Init answers false and nothing here may be
// used: callers stay headless.
//
// A library holding this code may be unloaded: every window, dialog, timer and posted call
// it made must be gone first (Shutdown checks), as GTK keeps pointers into the code.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace plat::ui {

// Opens the display once per process; false when none answers (headless).
bool Init();
// One iteration of the message loop (blocking until an event when may_block).
void Iterate(bool may_block);
// Handles every pending event without waiting.
void Pump();
// Runs the loop until done() answers true (tested after each event).
void RunUntil(const std::function<bool()>& done);
// A timer on the UI thread, repeated while fn answers true; its id (0 headless).
unsigned StartTimer(int ms, std::function<bool()> fn);
void StopTimer(unsigned id);
// Runs fn on the UI thread at its next loop iteration; callable from any thread.
void Post(std::function<void()> fn);
// Posted calls and timers not yet run (Shutdown's check).
int PendingCalls();
void Beep();
// Windows of ours that are open (the message boxes use GTK while one is).
int OpenWindows();
// The primary monitor's size in pixels (the first monitor's without a primary one); false
// and 800 x 600 without a display.
bool ScreenSize(int* width, int* height);

// Key codes (GDK keyvals) and modifier bits the callers test.
enum Key : unsigned {
  kKeyReturn = 0xff0d,
  kKeyEscape = 0xff1b,
  kKeyBackSpace = 0xff08,
  kKeyDelete = 0xffff,
  kKeyInsert = 0xff63,
  kKeyHome = 0xff50,
  kKeyLeft = 0xff51,
  kKeyUp = 0xff52,
  kKeyRight = 0xff53,
  kKeyDown = 0xff54,
  kKeyPageUp = 0xff55,
  kKeyPageDown = 0xff56,
  kKeyEnd = 0xff57,
  kKeyShiftL = 0xffe1,
  kKeyShiftR = 0xffe2,
  kKeyKpEnter = 0xff8d,
};
constexpr unsigned kShiftMask = 1;

// One control of the page window's top row. In labels (here and in dialogs) "&X" makes X
// the control's access key (Alt+X), as on Windows; "&&" is a plain "&".
struct Control {
  enum Kind { kButton, kCheck, kChoice } kind = kButton;
  int id = 0;
  std::string label;                 // Shift-JIS
  std::vector<std::string> choices;  // kChoice
  std::string tooltip{};             // Shift-JIS; none when empty
};

enum class Axis { kHorizontal, kVertical };
enum class Mouse { kPress, kMove, kRelease };  // left button down, pointer moved, left button up
enum class ScrollStep { kLineBack, kLineOn, kPageBack, kPageOn, kStart, kEnd };

class PageWindow {
 public:
  struct Handlers {
    std::function<void(int id)> command;  // a button clicked, a check toggled, a choice made
    // Every key press and release reaching the window, before the focused control; true
    // swallows it.
    std::function<bool(unsigned key, unsigned modifiers, bool press, const std::string& text)>
        key;
    // Paints the canvas: x, y, w, h is the visible part in page pixels.
    std::function<void(cairo_t* cr, int x, int y, int w, int h)> draw;
    std::function<void(int x, int y)> click;  // left button on the canvas, page pixels
    // The pointer moved over the canvas: its position on the screen, and whether the left
    // button is held.
    std::function<void(int screen_x, int screen_y, bool held)> motion;
    std::function<void()> close;              // the close box
    // Text typed while text input is on, through the input method (Shift-JIS).
    std::function<void(const std::string& text)> commit;
    // Every mouse message of the window, before its control takes it: the top-row control
    // under a press or release (0 the canvas, -1 none) and the pointer relative to the
    // canvas's visible top-left corner.
    std::function<void(Mouse kind, int control, int x, int y)> mouse;
  };
  PageWindow(const std::string& title, const std::vector<Control>& controls, Handlers handlers);
  ~PageWindow();
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  void SetTitle(const std::string& title);
  // The size of the page the canvas scrolls over (at least the visible part).
  void SetPageSize(int width, int height);
  void Redraw();
  // The view origin and the visible part, page pixels.
  int ScrollPos(Axis a) const;
  void SetScrollPos(Axis a, int pos);
  int ViewSize(Axis a) const;
  bool ScrollEnabled(Axis a) const;
  // Moves the view as a scroll bar would (lines of 16 pixels, pages of the visible size).
  void Scroll(Axis a, ScrollStep step);

  void SetChecked(int id, bool on);
  bool Checked(int id) const;
  void SetEnabled(int id, bool on);
  int ChoiceIndex(int id) const;
  void SetChoiceIndex(int id, int index);
  // Appends an item to a choice; its index.
  int AddChoiceItem(int id, const std::string& text);
  void SetVisible(int id, bool on);
  // Whether the pointer is inside top-row control id.
  bool PointerOver(int id) const;
  // The id of the top-row control with the focus, 0 for none (the canvas).
  int FocusedControl() const;
  void FocusCanvas();
  // Covers the desktop's work area (topmost when asked) and shows the window.
  void Show(bool topmost);
  void SetWaitCursor(bool on);
  // The canvas shows the move cursor (a page being dragged) or the arrow.
  void SetMoveCursor(bool on);
  // The canvas's position on the screen.
  void CanvasOrigin(int* screen_x, int* screen_y) const;
  // Text input through the input method: while on, typed characters go to commit and only
  // the keys the input method leaves reach key.
  void SetTextInput(bool on);
  // Where the caret is (page pixels): the input method puts its conversion window there.
  void SetTextCursor(int x, int y, int w, int h);
  void* native() const;  // the GtkWindow, for dialogs over it

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A modal dialog built from controls in rows; a button press calls on_button, which answers
// true to end the dialog with that id. Closing it (close box) ends it with kClosed, Escape
// with the id of the button marked as cancel.
class Dialog {
 public:
  static constexpr int kClosed = -1000;
  Dialog(void* parent, const std::string& caption);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  void NewRow();
  void AddLabel(int id, const std::string& text);
  void AddEntry(int id, int max_chars);
  void AddRadio(int id, const std::string& label, bool first_of_group);
  void AddCheck(int id, const std::string& label);
  void AddButton(int id, const std::string& label, bool is_default, bool is_cancel);
  // A drop-down list of items with one selected (-1: none).
  void AddChoice(int id, const std::vector<std::string>& items, int selected);
  void AddIcon(const std::string& icon_name);  // a themed icon, dialog size
  void AddSeparator();                          // a horizontal line across the dialog
  // Escape ends the dialog with id, with no button of its own (the system cancel).
  void SetEscape(int id);

  std::function<bool(int id)> on_button;
  std::function<void(int id)> on_toggle;  // a check box or radio button changed by the user
  int Run();
  // Shown without a loop of its own (a modeless window): centred on the desktop, kept on
  // top, the focus on the default button. Its events are handled by whoever pumps the loop;
  // on_button answers are ignored, the owner destroys it.
  void ShowModeless();

  std::string Text(int id) const;
  // On a modeless window shown, the new text is on the screen when SetText returns.
  void SetText(int id, const std::string& text);
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void SetEnabled(int id, bool on);
  int ChoiceIndex(int id) const;  // the selected item of a drop-down list, -1 for none
  void Focus(int id);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A popup menu at the pointer over parent: the chosen item's id, 0 when none was chosen.
int RunPopupMenu(void* parent, const std::vector<std::pair<int, std::string>>& items);

}  // namespace plat::ui
