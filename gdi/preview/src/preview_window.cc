// The preview window: the top row (exit, zoom list, page buttons, print mark, print, key-in),
// the page canvas with its scroll bars, page moves, jumps, zoom (Remake redraws at the step's
// resolution, Draft reduces the page drawn at step 1), the page keys, and print (77).
//
// The window runs on the application's thread inside STD_End, as a nested message loop. Page
// data comes only from the page store: a page change writes a dirty page back, stops the
// drawing threads, reads the new page into the engine and draws it again.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "gdiout/gdi_writer.h"
#include "gdiout/viewer.h"
#include "gdipreview/page_reduction.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "preview_texts.h"
#include "preview_view.h"

namespace preview {

namespace {

using plat::ui::Axis;
using plat::ui::ScrollStep;

constexpr int kStatusPrint = 77;
constexpr plat::Rgb kOutsideGrey = 0x808080;  // the stock grey brush
// The smallest page bitmap of the screen: pages narrower than 640 or lower than 480 pixels
// get at least this much, so the canvas never shows a sliver.
constexpr int kMinSurfaceW = 840, kMinSurfaceH = 580;

const char* const kRemakeTexts[kZoomSteps] = {text::kZoom400, text::kZoom200, text::kZoom150,
                                              text::kZoom100, text::kZoom75,  text::kZoom50,
                                              text::kZoom25};
constexpr double kRemakeFactors[kZoomSteps] = {2.0, 1.0, 0.75, 0.5, 0.375, 0.25, 0.125};
const char* const kDraftTexts[kDraftSteps] = {text::kZoom100, text::kZoom75, text::kZoom50,
                                              text::kZoom25};
constexpr double kDraftFactors[kDraftSteps] = {1.0, 0.75, 0.5, 0.25};

std::string Emulate(const char* key) { return plat::ProfileString("QZREPORT.INI", "Emulate", key); }
// A switch of two words, as gdiout reads its flags: any other word keeps the default.
bool Flag(const char* key, bool def) {
  std::string v = Emulate(key);
  if (plat::SjisEqualNoCase(v, "True")) return true;
  if (plat::SjisEqualNoCase(v, "False")) return false;
  return def;
}

// Whether the drawing threads draw this page: the threaded preview draws report pages (a
// form with SubForms) on them, every other page on the window's thread.
bool ThreadedPage() { return V().set.multi_thread && engine::Tables().subform.count > 0; }

plat::DeviceContext* Shown() {
  View& v = V();
  return v.page ? v.page.get() : v.draft_source.get();
}

std::unique_ptr<plat::DeviceContext> NewSurface(int w, int h, int res) {
  w = (w + 7) / 8 * 8;  // a page bitmap is a whole number of bytes wide
  if (w < 640 || h < 480) w = std::max(w, kMinSurfaceW), h = std::max(h, kMinSurfaceH);
  return plat::DeviceContext::CreateImage(plat::SurfaceKind::kRgb, w, h, res, res);
}

// The resolution pages are drawn at: Draft draws once at the base resolution.
int DrawResolution() {
  View& v = V();
  return v.set.draft ? v.set.base_res : StepResolution();
}

// from over to (same size): the before-field bitmap put back.
void CopyOver(const plat::DeviceContext& from, plat::DeviceContext* to) {
  cairo_surface_flush(from.surface());
  cairo_t* cr = cairo_create(to->surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, from.surface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
}
std::unique_ptr<plat::DeviceContext> CopyOf(const plat::DeviceContext& src, int res) {
  auto out = plat::DeviceContext::CreateImage(plat::SurfaceKind::kRgb, src.width(), src.height(),
                                              res, res);
  if (out) CopyOver(src, out.get());
  return out;
}

// Whether a slot of the engine's page carries an underline or paint entry: those are drawn
// before the fields, so such a page is drawn whole.
bool PaintedSlots() {
  engine::EngineState& st = engine::State();
  for (int i = 0; st.pFieldBuff && i < engine::SlotsInUse(); ++i) {
    const engine::FieldSlot* s = st.pFieldBuff[i];
    for (int a = 0; s && s->Attrs && a < s->AttrCount; ++a) {
      int item = engine::GetAttrEntryNo(s->Attrs[a]);
      if (item == engine::kAttrUnderLine || item == engine::kAttrPaint) return true;
    }
  }
  return false;
}
bool PictureFields() {
  const engine::EngineTables& t = engine::Tables();
  for (int i = 0; i < t.field.count; ++i)
    if (t.field.rec[i].DataStyle == 3) return true;
  return false;
}

// Draft: the reduced copy of the page drawn at step 1 for the current step.
std::unique_ptr<plat::DeviceContext> Reduced(const plat::DeviceContext& src, int step, int res) {
  int stride = 0;
  std::vector<uint8_t> rows = src.MonoRows(&stride);
  int w = static_cast<int>(src.width() * kDraftFactors[step - 1]);
  int h = static_cast<int>(src.height() * kDraftFactors[step - 1]);
  GreyPage g = ReducePreviewPage(rows.data(), stride, src.width(), src.height(), step, w, h);
  auto out = plat::DeviceContext::CreateImage(plat::SurfaceKind::kRgb, std::max(w, 1),
                                              std::max(h, 1), res, res);
  if (!out || g.rows_written == 0) return out;
  cairo_surface_t* s = out->surface();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int ds = cairo_image_surface_get_stride(s);
  for (int y = 0; y < g.height && y < out->height(); ++y) {
    auto* px = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * ds);
    for (int x = 0; x < g.width && x < out->width(); ++x) {
      uint32_t v = g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + x];
      px[x] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  }
  cairo_surface_mark_dirty(s);
  return out;
}

void Canvas(cairo_t* cr, int x, int y, int w, int h) {
  View& v = V();
  plat::DeviceContext* s = v.threads.BackRunning() ? (v.front_ready ? v.front.get() : nullptr)
                                                   : Shown();
  cairo_set_source_rgb(cr, ((kOutsideGrey >> 16) & 0xFF) / 255.0,
                       ((kOutsideGrey >> 8) & 0xFF) / 255.0, (kOutsideGrey & 0xFF) / 255.0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  if (!s) return;
  cairo_set_source_surface(cr, s->surface(), 0, 0);
  cairo_rectangle(cr, 0, 0, s->width(), s->height());
  cairo_fill(cr);
  KeyInOverlay(cr);
}

// --- Commands ----------------------------------------------------------------------------

// The print mark of the shown page from the check box (1 without the print button).
void TakeMark() {
  View& v = V();
  v.print[static_cast<size_t>(v.shown)] =
      !v.set.print_button || !v.win ? 1 : (v.win->Checked(kIdMark) ? 1 : 0);
}
void ShowMark() {
  View& v = V();
  if (v.set.print_button && v.win) v.win->SetChecked(kIdMark, v.print[static_cast<size_t>(v.shown)] != 0);
}

void GoTo(int page) {
  View& v = V();
  if (page < 1 || page > v.count || page == v.shown) return;
  v.shown = page;
  ReadPreviewPage(false);
  ShowMark();
}

void PageMove(int id) {
  View& v = V();
  if (id == kIdFirst && v.shown == 1) return;
  if (id == kIdLast && v.shown == v.count) return;
  if (id == kIdNext && (!v.set.multi_page || v.shown >= v.count)) {
    // Single high-speed mode: next on the last page asks the application for the next page.
    if (v.set.single_high_speed && v.set.multi_page && id == kIdNext) {
      SaveIfDirty(v.shown);
      TakeMark();
      v.continue_request = true;
    }
    return;
  }
  if (id == kIdBefore && (!v.set.multi_page || v.shown <= 1)) return;
  if (id == kIdBefore) {
    TakeMark();
    SaveIfDirty(v.shown);
  } else {
    SaveIfDirty(v.shown);
    TakeMark();
  }
  EndKeyIn();
  int target = id == kIdFirst ? 1 : id == kIdNext ? v.shown + 1 : id == kIdBefore ? v.shown - 1
                                                                                 : v.count;
  GoTo(target);
}

void Jump() {
  View& v = V();
  if (!v.set.multi_page) return;
  int target = -1;
  if (v.count < 15) {
    std::vector<std::pair<int, std::string>> items;
    for (int p = 1; p <= v.count; ++p) {
      if (p == v.shown) continue;
      char label[64];
      snprintf(label, sizeof label, text::kPageItem, p);
      items.push_back({kCmdJumpFirst + p - 1, label});
    }
    ReleaseMouse();
    int chosen = plat::ui::RunPopupMenu(v.win->native(), items);
    if (chosen >= kCmdJumpFirst) target = chosen - (kCmdJumpFirst - 1);
  } else {
    ReleaseMouse();
    target = RunPageNumberDialog();
  }
  if (target < 1) return;
  EndKeyIn();
  SaveIfDirty(v.shown);
  TakeMark();
  GoTo(target);
}

void Print() {
  View& v = V();
  if (!v.set.print_button) {
    // Without the print button, the command toggles key-in as the key-in button does.
    if (v.set.data_input) v.key_in ? EndKeyIn() : static_cast<void>(StartKeyIn());
    return;
  }
  if (!v.set.preview4print) return;
  EndKeyIn();
  SaveIfDirty(v.shown);
  TakeMark();
  if (v.set.multi_page && v.count > 1) {
    ReleaseMouse();
    int range = RunPrintRangeDialog();
    if (range == -2) {
      v.loop_end = true;  // cancel closes the preview without printing
      return;
    }
    if (range != 101 && range != 102) return;  // back to the preview
    if (range == 102) {
      int r = v.set.new_print ? RunPageListDialog() : RunPageSelectDialog();
      // A tick in the selection shows its page: the check box follows, however the dialog
      // ended, or the next page move would take the mark of the page shown before it.
      ShowMark();
      if (r != 1) return;
      bool any = false;
      for (int p = 1; p <= v.count; ++p) any = any || v.print[static_cast<size_t>(p)] != 0;
      if (!any) return;  // nothing selected: nothing to print
    } else {
      std::fill(v.print.begin(), v.print.end(), 1);
    }
  }
  v.answer = kStatusPrint;
  v.loop_end = true;
}

void Zoom() {
  View& v = V();
  int index = v.win->ChoiceIndex(kIdZoom);
  int steps = v.set.draft ? kDraftSteps : kZoomSteps;
  if (index < 0 || index >= steps || index + 1 == v.step) return;
  double old_factor = v.set.draft ? kDraftFactors[v.step - 1] : kRemakeFactors[v.step - 1];
  int sx = v.win->ScrollPos(Axis::kHorizontal), sy = v.win->ScrollPos(Axis::kVertical);
  v.win->SetWaitCursor(true);
  StopDrawing();  // no surface is freed under a drawing thread
  v.step = index + 1;
  if (v.set.draft) {
    if (!v.draft_source) DrawCurrentPage();
    v.page = v.step == 1 || !v.draft_source ? nullptr : Reduced(*v.draft_source, v.step, StepResolution());
  } else {
    DrawCurrentPage();
  }
  double f = (v.set.draft ? kDraftFactors[v.step - 1] : kRemakeFactors[v.step - 1]) / old_factor;
  if (plat::DeviceContext* s = Shown()) v.win->SetPageSize(s->width(), s->height());
  plat::ui::Pump();  // the new size reaches the scroll bars
  v.win->SetScrollPos(Axis::kHorizontal, static_cast<int>(sx * f));
  v.win->SetScrollPos(Axis::kVertical, static_cast<int>(sy * f));
  v.win->SetWaitCursor(false);
  PreviewTitle();
  RefreshView();
}

void Command(int id) {
  View& v = V();
  switch (id) {
    case kIdFirst:
    case kIdBefore:
    case kIdNext:
    case kIdLast:
      if (v.mouse.swallow_click) {
        v.mouse.swallow_click = false;
        break;
      }
      PageMove(id);
      break;
    case kIdJump: Jump(); break;
    case kIdPrint: Print(); break;
    case kIdExit:
      EndKeyIn();
      v.exit_pressed = true;
      v.loop_end = true;
      break;
    case kIdKeyIn:
      if (v.key_in) EndKeyIn();
      else StartKeyIn();
      break;
    case kIdMark: TakeMark(); break;
    case kCmdMarkOn: v.print[static_cast<size_t>(v.shown)] = 1, ShowMark(); break;
    case kCmdMarkOff: v.print[static_cast<size_t>(v.shown)] = 0, ShowMark(); break;
    case kIdZoom: Zoom(); break;
    default:
      if (id >= kCmdJumpFirst && id < kCmdJumpFirst + 15) {
        EndKeyIn();
        SaveIfDirty(v.shown);
        TakeMark();
        GoTo(id - (kCmdJumpFirst - 1));
      }
  }
}

// The page keys: they scroll the page whatever control has the focus, except in the zoom list
// and while key-in mode is on. Enter on a page button presses it. Home and End show the first
// and the last page.
bool Key(unsigned key, unsigned modifiers, bool press, const std::string& text) {
  View& v = V();
  if (!v.win) return false;
  if (v.key_in) return KeyInKey(key, modifiers, press);
  if (!press) return false;
  int focus = v.win->FocusedControl();
  if (focus == kIdZoom) return false;
  // A character typed on the canvas: its list box hands it to the window, whose caption shows
  // its code (the last byte of a double-byte character) until the caption is set again.
  const unsigned char first = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  if (focus == 0 && first >= 0x20 && first != 0x7F) {
    char caption[64];
    snprintf(caption, sizeof caption, "<WM_CHARTOITEM> wParam=[%x](Hexa)",
             static_cast<unsigned char>(text.back()));
    v.win->SetTitle(caption);
  }
  if (key == plat::ui::kKeyReturn || key == plat::ui::kKeyKpEnter) {
    if (focus == kIdKeyIn) {
      // At once, not posted: the keys already queued behind this Return are key-in's.
      Command(focus);
      return true;
    }
    if (focus >= kIdFirst && focus <= kIdKeyIn) {
      plat::ui::Post([focus] { Command(focus); });
      return true;
    }
    return false;
  }
  if (v.key_in) return false;
  auto scroll = [&](Axis a, ScrollStep s) {
    if (!v.win->ScrollEnabled(a)) return false;
    v.win->Scroll(a, s);
    return true;
  };
  switch (key) {
    case plat::ui::kKeyPageUp: return scroll(Axis::kVertical, ScrollStep::kPageBack);
    case plat::ui::kKeyPageDown: return scroll(Axis::kVertical, ScrollStep::kPageOn);
    case plat::ui::kKeyUp: return scroll(Axis::kVertical, ScrollStep::kLineBack);
    case plat::ui::kKeyDown: return scroll(Axis::kVertical, ScrollStep::kLineOn);
    case plat::ui::kKeyLeft: return scroll(Axis::kHorizontal, ScrollStep::kLineBack);
    case plat::ui::kKeyRight: return scroll(Axis::kHorizontal, ScrollStep::kLineOn);
    case plat::ui::kKeyHome: Command(kIdFirst); return true;
    case plat::ui::kKeyEnd: Command(kIdLast); return true;
    default: return false;
  }
}

}  // namespace

View& V() {
  static View v;
  return v;
}

void RepeatPageMove(int id) {
  V().mouse.swallow_click = true;
  PageMove(id);
}

PageStore& Store() {
  static PageStore store;
  return store;
}

int FormNumber() {
  View& v = V();
  const std::string& path = engine::State().form_path;
  for (size_t i = 0; i < v.forms.size(); ++i)
    if (v.forms[i] == path) return static_cast<int>(i) + 1;
  v.forms.push_back(path);
  return static_cast<int>(v.forms.size());
}

bool PageOwnTables() {
  const engine::EngineTables& t = engine::Tables();
  return t.subform.count > 0 || t.rensya.count > 0;
}

Settings ReadSettings() {
  Settings s;
  s.multi_page = Flag("MultiPage", false);
  s.preview4print = Flag("Preview4Print", false);
  s.single_high_speed = s.multi_page && Flag("SingleHighSpeed", false);
  // The collected preview's high-speed window shows each page as the application composes
  // it and prints the recorded calls: an edit there would be shown but never printed, so it
  // offers no key-in.
  s.data_input = Flag("UseDataInput", false) &&
                 !(s.single_high_speed && Flag("UseNewPreview", false));
  s.draft = plat::SjisEqualNoCase(Emulate("ScreenMagnify"), "Draft");
  s.topmost = plat::SjisEqualNoCase(Emulate("WindowZOrder"), "TOPMOST");
  // [Emulate] UsePrintBTN as the job's start read it, or EnablePrintBTN's flag given since.
  s.print_button = gdi::PrintButtonEnabled();
  // A key of the new preview: without UseNewPreview it is not read.
  s.new_print = Flag("UseNewPreview", false) && Flag("UseNewPrint", false);
  s.multi_thread = Flag("UseMultiThread", false);
  s.base_res = plat::GetProfileInt("QZREPORT.INI", "Emulate", "PreviewResol", 100);
  if (s.base_res < 10) s.base_res = 100;
  if (s.base_res > 1200) s.base_res = 1200;
  // AutoResolCalc: the resolution at which the page's objects fill the screen.
  if (gdi::AutoPreviewResolution() > 0) s.base_res = gdi::AutoPreviewResolution();
  if (s.draft && s.base_res < 200) s.base_res = 200;
  s.input_scroll_margin =
      std::max(0, plat::GetProfileInt("QZREPORT.INI", "Emulate", "InputScrollMargin", 0));
  s.field_input_style = plat::GetProfileInt("QZREPORT.INI", "Emulate", "FieldInputStyle", 0);
  return s;
}

void PreviewRoom(int* width, int* height) {
  // The window's frame and top row, in the dialog units of a Windows system font (8 x 16
  // pixels a unit pair) and its caption's height, as the window is laid out.
  constexpr int kBaseX = 8, kBaseY = 16, kCaption = 19;
  int w = 0, h = 0;
  plat::ui::Init();  // the display is opened before the first page is shown
  plat::ui::ScreenSize(&w, &h);
  *width = w - kBaseX * 10 / 4 - 20;
  *height = h - kCaption - kBaseY * 24 / 8 - 25;
}

int StepResolution() {
  View& v = V();
  double f = v.set.draft ? kDraftFactors[v.step - 1] : kRemakeFactors[v.step - 1];
  return std::max(1, static_cast<int>(v.set.base_res * f));
}

const char* StepText() {
  View& v = V();
  return v.set.draft ? kDraftTexts[v.step - 1] : kRemakeTexts[v.step - 1];
}

void StopDrawing() {
  View& v = V();
  v.threads.StopAndWait();
  ++v.draw_generation;
  v.front.reset();
  v.front_ready = false;
  // A back surface left unclaimed was stopped half-way: the page is drawn again.
  v.back.reset();
}

void DrawCurrentPage() {
  View& v = V();

  StopDrawing();
  v.before_fields.reset();
  const int res = DrawResolution();
  gdi::SetScreenResolution(res);
  int w = 0, h = 0;
  gdi::ScreenPageSize(&w, &h);
  // The page is drawn on this thread, the before-field bitmap kept on the way.
  auto draw = [&](std::unique_ptr<plat::DeviceContext>& surface) {
    surface = NewSurface(w, h, res);
    plat::DeviceContext* s = surface.get();
    if (s && gdi::DrawScreenPage(s, nullptr, [&] { v.before_fields = CopyOf(*s, res); }))
      DrawKeyInField(s);
  };
  if (v.set.draft) {
    draw(v.draft_source);
    v.page = v.step == 1 || !v.draft_source ? nullptr : Reduced(*v.draft_source, v.step, StepResolution());
    return;
  }
  if (!ThreadedPage() || !v.win) {
    draw(v.page);
    return;
  }
  // The front thread draws the part in view, then the back thread the whole page; the window
  // shows the front part until the whole page is there.
  v.front = NewSurface(w, h, res);
  v.back = NewSurface(w, h, res);
  if (!v.front || !v.back) {
    draw(v.page);
    return;
  }
  if (!v.page) v.page = NewSurface(w, h, res);
  const int x = v.win->ScrollPos(Axis::kHorizontal), y = v.win->ScrollPos(Axis::kVertical);
  const int vw = v.win->ViewSize(Axis::kHorizontal), vh = v.win->ViewSize(Axis::kVertical);
  plat::DeviceContext* front = v.front.get();
  plat::DeviceContext* back = v.back.get();
  const unsigned gen = v.draw_generation;
  v.threads.Start(
      [front, gen, x, y, vw, vh](const std::atomic<bool>& stop) {
        front->SetClipRect(x, y, x + std::max(vw, 1), y + std::max(vh, 1));
        if (gdi::DrawScreenPage(front, [&stop] { return stop.load(); }))
          plat::ui::Post([front, gen] {
            View& v = V();
            if (v.draw_generation != gen || v.front.get() != front) return;
            v.front_ready = true;
            if (v.win) v.win->Redraw();
          });
      },
      [back, gen](const std::atomic<bool>& stop) {
        if (gdi::DrawScreenPage(back, [&stop] { return stop.load(); }))
          plat::ui::Post([back, gen] {
            View& v = V();
            if (v.draw_generation != gen || v.back.get() != back) return;
            v.page = std::move(v.back);
            v.front.reset();
            v.front_ready = false;
            if (v.win) v.win->Redraw();
          });
      });
}

void RedrawFields() {
  View& v = V();
  StopDrawing();
  plat::DeviceContext* target = v.set.draft ? v.draft_source.get() : v.page.get();
  const plat::DeviceContext* before = v.before_fields.get();
  if (!before || !target || ThreadedPage() || before->width() != target->width() ||
      before->height() != target->height()) {
    DrawCurrentPage();
    return;
  }
  gdi::SetScreenResolution(DrawResolution());
  CopyOver(*before, target);
  if (gdi::DrawScreenFields(target)) DrawKeyInField(target);
  if (v.set.draft)
    v.page = v.step == 1 ? nullptr : Reduced(*v.draft_source, v.step, StepResolution());
}

void SaveIfDirty(int page) {
  View& v = V();
  if (page < 1 || page > v.count || !v.dirty[static_cast<size_t>(page)]) return;
  StopDrawing();
  Store().Rewrite(page);
  v.dirty[static_cast<size_t>(page)] = 0;
}

bool ReadPreviewPage(bool load_only) {
  View& v = V();
  StopDrawing();
  bool tables = false;
  int table = 0;
  const bool painted_before = PaintedSlots();
  PageStore::ReadResult r =
      Store().Read(v.shown, v.loaded_form, PageOwnTables(), &tables, &table);
  if (r == PageStore::kTableTooSmall) {
    char msg[256];
    snprintf(msg, sizeof msg, text::kTableError, table);
    engine::ReportError(nullptr, msg, "Paxmere for Report", 0x10);
    return false;
  }
  if (r != PageStore::kRead) {
    engine::EngineLog(1, "<ReadPreviewPage> page %d not in the page store\r\n", v.shown);
    return false;
  }
  if (tables) v.loaded_form = Store().FormNumber(v.shown);
  RecalcLastPage();
  if (load_only) return true;
  // A page of the same form with plain fields: its fields over the page without them.
  const engine::EngineTables& t = engine::Tables();
  if (tables || painted_before || PaintedSlots() || PictureFields() || t.subform.count > 0 ||
      t.rensya.count > 0)
    DrawCurrentPage();
  else {
    // Computed again from its texts as stored, as a key-in ended before a move left them;
    // the last page was computed with its totals above.
    if (v.shown != v.count) RecalcShownPage();
    RedrawFields();
  }
  if (v.win) {
    if (plat::DeviceContext* s = Shown()) v.win->SetPageSize(s->width(), s->height());
    PreviewTitle();
    RefreshView();
  }
  return true;
}

void PreviewTitle() {
  View& v = V();
  if (!v.win) return;
  char caption[512];
  snprintf(caption, sizeof caption, text::kCaptionFormat, text::kTitle, v.shown, v.count,
           StepText());
  v.win->SetTitle(caption);
}

void RefreshView() {
  View& v = V();
  if (v.win) v.win->Redraw();
}

int RunPreviewWindow() {
  View& v = V();
  if (!v.win) {
    std::vector<plat::ui::Control> row;
    row.push_back({plat::ui::Control::kButton, kIdExit, text::kExit, {}});
    plat::ui::Control zoom{plat::ui::Control::kChoice, kIdZoom, "", {}};
    int steps = v.set.draft ? kDraftSteps : kZoomSteps;
    for (int i = 0; i < steps; ++i) zoom.choices.push_back(v.set.draft ? kDraftTexts[i] : kRemakeTexts[i]);
    row.push_back(zoom);
    row.push_back({plat::ui::Control::kButton, kIdFirst, text::kFirst, {}});
    row.push_back({plat::ui::Control::kButton, kIdBefore, text::kBefore, {}});
    row.push_back({plat::ui::Control::kButton, kIdNext, text::kNext, {}});
    row.push_back({plat::ui::Control::kButton, kIdLast, text::kLast, {}});
    row.push_back({plat::ui::Control::kButton, kIdJump, text::kJump, {}});
    if (v.set.print_button) {
      row.push_back({plat::ui::Control::kCheck, kIdMark, text::kPrintMark, {}});
      row.push_back({plat::ui::Control::kButton, kIdPrint, text::kPrint, {}});
    }
    if (v.set.data_input) row.push_back({plat::ui::Control::kButton, kIdKeyIn, text::kKeyIn, {}});
    plat::ui::PageWindow::Handlers h;
    h.command = [](int id) { Command(id); };
    h.key = Key;
    h.draw = Canvas;
    h.close = [] {
      EndKeyIn();
      V().loop_end = true;
    };
    h.click = [](int x, int y) { KeyInClick(x, y); };
    h.commit = [](const std::string& text) { KeyInCommit(text); };
    h.mouse = MouseHook;
    v.win = std::make_unique<plat::ui::PageWindow>(text::kTitle, row, std::move(h));
    v.win->SetChoiceIndex(kIdZoom, v.step - 1);
    if (v.set.print_button) {
      v.win->SetEnabled(kIdMark, v.set.multi_page && v.count > 1);
      ShowMark();
    }
    v.win->Show(v.set.topmost);
    v.win->FocusCanvas();
  }
  if (plat::DeviceContext* s = Shown()) v.win->SetPageSize(s->width(), s->height());
  PreviewTitle();
  RefreshView();
  v.loop_end = v.continue_request = false;
  plat::ui::RunUntil([] {
    View& w = V();
    return (w.loop_end || w.continue_request) && !w.key_in;
  });
  return v.answer;
}

void ClosePreviewWindow() {
  View& v = V();
  ReleaseMouse();
  EndKeyIn();
  StopDrawing();
  v.win.reset();
  plat::ui::Pump();
  v.page.reset();
  v.draft_source.reset();
  v.before_fields.reset();
}

}  // namespace preview
