// The preview's part of gdiout's job: the resolution of screen pages, the drawing of a
// composed page, STD_End on screen output (store a page that is not shown, or show the
// window) and the job end (the work files kept only for a print answer).
//
// The settings are read where they are used, with the keys printapi writes when it switches
// the preview on ([Emulate] DispToScreen, MultiPage, PageCount, PageNumber, FieldTemp,
// PreviewTemp, ColorTemp). Without a display nothing is shown: the page end answers as a
// closed window would (0), after a line in the log.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "abi/status.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/status.h"
#include "gdipreview/page_store.h"
#include "gdipreview/preview.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "preview_view.h"

namespace preview {

namespace {

constexpr int kStatusStored = 80;  // the page was stored without being shown
constexpr int kStatusPrint = 77;

std::string Emulate(const char* key) {
  return plat::ProfileString("QZREPORT.INI", "Emulate", key);
}
bool IsFalse(const std::string& v) { return plat::SjisEqualNoCase(v, "False"); }
bool IsTrue(const std::string& v) { return plat::SjisEqualNoCase(v, "True"); }
bool Shown() { return !IsFalse(Emulate("DispToScreen")); }

void StartView() {
  View& v = V();
  v.set = ReadSettings();
  v.step = v.set.draft ? 1 : 4;
  v.answer = 0;
  v.exit_pressed = v.loop_end = v.continue_request = false;
}

void SizeMarks(int count) {
  View& v = V();
  const size_t n = static_cast<size_t>(count) + 1;
  v.print.resize(n, 1);
  v.dirty.resize(n, 0);
  v.edited.resize(n, 0);
}

// The window's end: the print-marks file, the offsets index for a print, the status.
void FinishView() {
  View& v = V();
  SaveIfDirty(v.shown);
  if (v.set.preview4print) {
    std::vector<uint8_t> print(v.print.begin() + 1, v.print.end());
    std::vector<uint8_t> edited(v.edited.begin() + 1, v.edited.end());
    WritePrintMarks(Emulate("PreviewTemp"), print, edited);
  }
  if (v.answer == kStatusPrint) Store().WriteIndex();
  else if (v.set.multi_page && !v.set.single_high_speed) v.restart_store = true;
  ClosePreviewWindow();
  v.window_open = false;
  int status = v.answer;
  if (v.set.single_high_speed && v.exit_pressed) status = paxabi::kPrintAborted;
  engine::State().status = status;
}

}  // namespace

int ScreenResolution() {
  View& v = V();
  if (!v.window_open) StartView();
  return v.set.draft ? v.set.base_res : StepResolution();
}

// SavePreviewPage(-1) of the page being composed, once per page. The page is stored at its
// page output, as it is drawn: after it the engine gives the slots their input texts back.
void StorePage() {
  View& v = V();
  if (v.page_stored) return;
  PageStore& s = Store();
  if (v.restart_store) s.Close(true);  // truncated by the append
  v.restart_store = false;
  s.SetPath(Emulate("FieldTemp"), engine::State().max_field_len);
  // Colour pages keep their form's palette and colour rows, for the pages shown again.
  s.SetColourPath(plat::SjisEqualNoCase(Emulate("ScreenColor"), "PCOLOR") ? Emulate("ColorTemp")
                                                                          : "");
  int n = s.Append(FormNumber(), PageOwnTables());
  engine::EngineLog(7, "<SavePreviewPage> PageCnt=[%d]\r\n", n);
  v.page_stored = true;
}

// A collection's page stored unseen after a single high-speed showing: that showing is over
// (the application went on from its last page, then started collecting). Its window goes
// unprinted, as the print API treats its pages, and the collection's pages start the store
// afresh, so that the collection's page n is the store's and the window's page n.
void EndHighSpeedShowing() {
  View& v = V();
  if (v.window_open) {
    ClosePreviewWindow();
    v.window_open = false;
  }
  v.restart_store = true;
  v.store_high_speed = false;
}

int StartPageOut() {
  View& v = V();
  if (!Shown()) {
    if (IsTrue(Emulate("MultiPage"))) {
      if (v.store_high_speed && !IsTrue(Emulate("SingleHighSpeed"))) EndHighSpeedShowing();
      StorePage();  // stored unseen, not drawn
    }
    return 0;
  }
  // A showing's mode is its own: the window of the showing before may have been another's.
  if (!v.window_open) v.set = ReadSettings();
  if (v.set.single_high_speed) {
    StorePage();
    v.store_high_speed = true;
  }
  if (!plat::ui::Init()) return 0;  // no display: nothing is shown
  DrawCurrentPage();
  return 0;
}

void ScreenPageEnd() {
  View& v = V();
  if (!Shown()) {
    engine::State().status = kStatusStored;
    engine::LinkProc();
    v.page_stored = false;
    return;
  }
  if (!plat::ui::Init()) {
    engine::EngineLog(1, "<STD_End> no display: the preview is not shown\r\n");
    return;
  }
  if (!v.window_open) StartView();
  if (v.set.single_high_speed) {
    // Every page of single high-speed mode joins the store and is shown at once.
    v.page_stored = false;
    v.count = std::max(Store().pages(), 1);
    v.shown = v.count;
  } else if (!v.window_open) {
    if (v.set.multi_page) {
      v.count = std::max(1, plat::GetProfileInt("QZREPORT.INI", "Emulate", "PageCount", 1));
      v.shown = std::clamp(plat::GetProfileInt("QZREPORT.INI", "Emulate", "PageNumber", 1), 1,
                           v.count);
    } else {
      v.count = v.shown = 1;
    }
  }
  if (!v.window_open) {
    v.print.clear();
    v.dirty.clear();
    v.edited.clear();
    SizeMarks(v.count);
    if (v.set.multi_page) {
      std::vector<uint8_t> marks = ReadPrintMarks(Emulate("PreviewTemp"), v.count);
      std::copy(marks.begin(), marks.end(), v.print.begin() + 1);
    }
  } else {
    SizeMarks(v.count);
  }
  v.loaded_form = FormNumber();
  v.window_open = true;
  RunPreviewWindow();
  if (v.continue_request && !v.loop_end) {
    v.continue_request = false;
    engine::State().status = 0;  // the window stays; the application composes the next page
    return;
  }
  FinishView();
}

void ScreenJobEnd() {
  View& v = V();
  if (v.window_open) {
    // Single high-speed mode: the window outlived the last page end; it ends with the job.
    v.set.single_high_speed = false;
    RunPreviewWindow();
    v.set.single_high_speed = true;
    FinishView();
  }
  const bool print = (engine::EngineStatus() & 0xFF) == kStatusPrint && engine::EngineStatus() > 0;
  PageStore& s = Store();
  if (print) s.WriteIndex();
  s.Close(print);
  v.restart_store = v.store_high_speed = false;
  v.forms.clear();
  std::string colour = Emulate("ColorTemp");
  if (!print && !colour.empty()) unlink(colour.c_str());
}

int StoredPages() { return Store().pages(); }

}  // namespace preview
