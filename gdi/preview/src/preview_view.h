// The preview's state (one per process) and the routines its files share: the window
// (preview_window.cc), the page dialogs (preview_dialogs.cc) and the writer's door
// (preview_job.cc).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw_threads.h"
#include "gdipreview/page_store.h"
#include "platform/gdi.h"
#include "platform/window.h"

typedef struct _cairo cairo_t;

namespace preview {

// Control ids of the window and the commands it sends itself.
enum : int {
  kIdFirst = 201,
  kIdBefore = 202,
  kIdNext = 203,
  kIdLast = 204,
  kIdJump = 205,
  kIdPrint = 206,
  kIdKeyIn = 207,
  kIdExit = 209,
  kIdMark = 210,
  kIdZoom = 301,
  kCmdPageDialog = 112,
  kCmdJumpFirst = 113,  // 113 .. 127: show page id - 112
  kCmdMarkOn = 110,
  kCmdMarkOff = 111,
};

constexpr int kZoomSteps = 7;
constexpr int kDraftSteps = 4;

struct Settings {
  bool multi_page = false;
  bool preview4print = false;
  bool data_input = false;
  bool single_high_speed = false;
  bool draft = false;  // ScreenMagnify "Draft"
  bool topmost = false;
  bool print_button = true;  // UsePrintBTN not 0
  bool new_print = false;    // UseNewPrint: the page-list dialog
  bool multi_thread = false;
  int base_res = 100;  // PreviewResol (at least 200 with Draft)
  int input_scroll_margin = 0;  // InputScrollMargin: pixels kept round the key-in field
  // FieldInputStyle: the key-in field's area put back as before its data (0), inverted (1),
  // or left as drawn (2 and above) under the field drawn in FieldActiveColor.
  int field_input_style = 0;
};

// The mouse hook's state: the left button held, the page being dragged (from the last
// pointer place), the button being repeated (kIdNext, kIdBefore or 0) and its timer; a repeat
// run swallows the click that ends it.
struct MouseState {
  bool pressed = false, dragging = false;
  int last_x = 0, last_y = 0;
  int repeat = 0;
  unsigned timer = 0;
  bool swallow_click = false;
};

struct View {
  Settings set;
  bool window_open = false;
  int shown = 1, count = 1;
  // Per page, index 1 .. count: print marks, dirty (changed, not written back), edited.
  std::vector<uint8_t> print, dirty, edited;
  int step = 4;  // zoom step; Draft 1 .. 4, Remake 1 .. 7
  int loaded_form = 0;  // the form number of the page in the engine's tables
  std::unique_ptr<plat::ui::PageWindow> win;
  // The page surface shown; the front thread's part while the back thread draws the next.
  std::unique_ptr<plat::DeviceContext> page, front, back;
  bool front_ready = false;
  // Counts the stops of the drawing threads: a hand-over posted by a drawing that was
  // stopped since is dropped, even when a new surface has the old one's address.
  unsigned draw_generation = 0;
  // Draft: the page as drawn at step 1, kept for the reduced steps.
  std::unique_ptr<plat::DeviceContext> draft_source;
  // The before-field bitmap: the page surface (page, or draft_source with Draft) as it was
  // drawn before its field data; none for a page of the drawing threads.
  std::unique_ptr<plat::DeviceContext> before_fields;
  DrawThreads threads;
  bool loop_end = false, continue_request = false, exit_pressed = false;
  int answer = 0;  // the status the window leaves: 77 print, 0 closed
  bool key_in = false;
  // Key-in: the current field and occurrence, the cursor (a byte offset), insert mode.
  int ki_field = -1, ki_occ = 0, ki_cursor = 0;
  bool ki_insert = false;
  MouseState mouse;
  bool page_stored = false;  // the page being composed went to the store at its page output
  // A multi-page showing closed unprinted: its pages stay for a showing of them again, and
  // the next page stored starts a new collection's store (its page 1 is the window's page 1).
  bool restart_store = false;
  // The store holds the pages of a single high-speed showing (each one shown as it came).
  bool store_high_speed = false;
  std::vector<std::string> forms;  // form files of the job: a form's number is its place + 1
};

View& V();
PageStore& Store();
// The number of the form loaded in the engine (its file's place among the job's forms).
int FormNumber();
// Whether the engine's page carries tables of its own: report pages (a form of SubForms,
// whose Records are copied in per page) and pages of repeated copies. Such a page stores its
// form tables with it and gets them back whenever it is shown.
bool PageOwnTables();

// Settings read at the preview's start (keys of [Emulate]).
Settings ReadSettings();
// The drawing resolution of the current zoom step.
int StepResolution();
// The zoom list's text of the current step.
const char* StepText();

// Draws the engine's current page for the window at the current step: a new surface, drawn
// directly or on the drawing threads.
void DrawCurrentPage();
// The field data drawn again over the before-field bitmap (key-in edits, a page of the same
// form); the whole page when there is no such bitmap.
void RedrawFields();
// Stops the drawing threads and takes what they drew.
void StopDrawing();
// ReadPreviewPage: the shown page from the page store into the engine; redraws it unless
// load_only. False when the page could not be read (reported).
bool ReadPreviewPage(bool load_only);
// SavePreviewPage(n) when page n is dirty.
void SaveIfDirty(int page);
// The caption and the canvas after a change.
void PreviewTitle();
void RefreshView();

// The page dialogs (preview_dialogs.cc).
int RunPageNumberDialog();  // the page to show, -1 none
int RunPrintRangeDialog();  // 101 all, 102 selected, -1 back to the preview, -2 close it
int RunPageSelectDialog();  // 1 marks set, -1 cancelled
int RunPageListDialog();    // 1 marks set, -1 cancelled

// Key-in (preview_keyin.cc).
bool StartKeyIn();
void EndKeyIn();  // writes the page back when dirty
bool KeyInKey(unsigned key, unsigned modifiers, bool press);  // true: used
void KeyInCommit(const std::string& text);                    // typed text
void KeyInClick(int x, int y);
void KeyInOverlay(cairo_t* cr);  // the caret over the canvas
// The current occurrence highlighted on the page surface (key-in on), after its fields were
// drawn: its area from the before-field bitmap as FieldInputStyle says, the field over it.
void DrawKeyInField(plat::DeviceContext* target);
// Number texts stripped back to plain numbers: every numeric field (-1) or one.
void PreviewFormatNumber(int field);
// Grand totals from the page store; the number of fields computed again.
int PreviewRecalcTotals();
// The recalculation of the last page when it is read (with UseDataInput).
void RecalcLastPage();
// A page of the same form read again (with UseDataInput): its numbers stripped, its
// calculation and edit formulas run over its texts as stored.
void RecalcShownPage();

// The mouse hook (preview_mouse.cc): dragging, the repeat of the next and previous buttons,
// the pointer in the caption. ReleaseMouse ends a press in progress (before each dialog).
void MouseHook(plat::ui::Mouse kind, int control, int x, int y);
void ReleaseMouse();
// A page move of the repeat timer (next or previous); the click that ends the run is
// swallowed.
void RepeatPageMove(int id);

// The window (preview_window.cc): runs it until its loop ends; the answer it leaves.
int RunPreviewWindow();
void ClosePreviewWindow();

}  // namespace preview
