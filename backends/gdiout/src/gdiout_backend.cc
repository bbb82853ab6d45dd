// The GDI back-end: the engine's GDI build joined with the GDI writer (gdi/gdiout), for
// the printer kinds SCREEN, PRINTER and FAX and the dot-image kinds. This file states its
// descriptor: the engine's GDI build (the screen build with colour rows, STD_Init before every
// batch, drawn barcode errors) with the writer's steps (the preview's page, form-reader and
// formula steps), its 14 verbs past the engine's 72 (86 in all), its own actions of
// engine verbs, the job end's "/{IMGE}/" pass, and the exports
// beyond the back-end interface: SetDotImageMode, the viewer's switches, the abort dialog and abort procedure, and
// the window and hook procedures of the preview (stubs until the preview is built).
#include <cstdint>
#include <cstdlib>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/print_adjust.h"
#include "engine/print_job.h"
#include "engine/screen_verbs.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "gdiout/gdi_writer.h"
#include "gdiout/viewer.h"
#include "gdifax/fax_verbs.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "platform/sjis.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace gdiout {
namespace {

bool ScreenOutput() {
  return plat::SjisEqualNoCase(plat::ProfileString("QZREPORT.INI", "Emulate", "Output"), "SCREEN");
}

// Verbs this build recognises and leaves alone.
void Nothing(const engine::Command&) {}

void DoFaxp(const engine::Command& cmd) {
  if (!cmd.args.empty()) gdi::SetFaxPressMode(atoi(cmd.args[0].c_str()));
}

// ADJT / ADJM: on screen output (not in dot-image mode) the adjustment is the running job's
// only; nothing is written to the form or the adjust files.
void DoAdjust(const engine::Command& cmd) {
  bool store = !ScreenOutput() || gdi::DotImageMode() != 0;
  engine::PrintAdjustVerb(cmd, cmd.verb == engine::kVerbADJM, store);
}

void DoPalettePage(const engine::Command&) { engine::PaletteTestPage(); }

// RESO: the drawing resolution of the EMF container road.
void DoReso(const engine::Command& cmd) {
  if (!cmd.args.empty()) gdi::SetEmfResoValue(atoi(cmd.args[0].c_str()));
}

void DoImagePrintEnd(const engine::Command&) { gdi::ImagePrintSpoolEnd(); }
void DoImge(const engine::Command&) { gdi::CloseAbortDialog(); }

void DoEmph(const engine::Command&) {
  // Switches the second page bitmap of dot-image mode on; nothing to do on other outputs.
  engine::EngineLog(5, "<CommandExe> /{EMPH}/\r\n");
  gdi::EnableDotImageBuffer();
}

// Start_End_Signal: the job end's IMGE pass, then the fax-server send of a job without SDFP.
void AfterJobSignal(int type) {
  engine::ImgePassAfterJobEnd(type);
  FaxJobSignal(type);
}

constexpr engine::VerbOverride kOverrides[] = {
    {engine::kVerbREAD, gdi::NoteFormRead, engine::VerbOrder::kAfterEngine},
    {engine::kVerbADJT, DoAdjust, engine::VerbOrder::kInstead},
    {engine::kVerbADJM, DoAdjust, engine::VerbOrder::kInstead},
    {engine::kVerbFAXP, DoFaxp, engine::VerbOrder::kInstead},
    {engine::kVerbRESO, DoReso, engine::VerbOrder::kInstead},
    {engine::kVerbSDFP, FaxPress, engine::VerbOrder::kInstead},
    {engine::kVerbSATOCUT, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbFEED, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbXATR, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbMCKD, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbCSVF, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbDEJT0, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbDEJT, Nothing, engine::VerbOrder::kInstead},
    {engine::kVerbBIND, Nothing, engine::VerbOrder::kInstead},
};

// Entries 72 to 85 of the verb table.
constexpr engine::BackendVerb kVerbs[] = {
    {"/{TPAL}/", DoPalettePage},
    {"/{EMPH}/", DoEmph},
    {"/{FAXF ", FaxFrom, 0, -1, true},
    {"/{FAXD ", FaxDear, 0, -1, true},
    {"/{FAXS}/", FaxSend},
    {"/{FAXE}/", FaxEnd},
    {"/{FSTS ", FaxStatus},
    {"/{ENDFAX}/", FaxEndMyTalk},
    {"/{IMAGEPRINTEND}/", DoImagePrintEnd},
    {"/{IMGE}/", DoImge},
    {"/{PCFS ", PcFaxVerb},
    {"/{PCFD ", PcFaxVerb, 0, -1, true},
    {"/{PCFL ", PcFaxVerb},
    {"/{PCFE}/", PcFaxVerb},
};

int InitPrinterStep() {
  gdi::GetPrintButtonSetting();
  return 1;
}

// The engine's GDI build with this writer's own steps.
const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = engine::GdiBuild();
  // A page that the preview keeps is not freed.
  b.pm.page_kept = gdi::PageKeptByPreview;
  // The form reader's steps of this writer: the background picture of the screen (the
  // form's Image line), and the layout follows the stack count of the form loaded last.
  b.form_load.read_start = gdi::FormReadStart;
  b.form_load.image_line = gdi::FormImageLine;
  b.layout.stack_count = gdi::LayoutStackCount;
  // The preview's recalculation after key-in keeps the totals it makes across its pages.
  b.formula_skip = gdi::SkipFormulaInRecalc;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "gdiout";
  d.build = &kBuild;
  d.init_printer = InitPrinterStep;
  d.writer = &gdi::GdiWriterOps();
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  d.verb_overrides = kOverrides;
  d.verb_override_count = static_cast<int>(sizeof kOverrides / sizeof kOverrides[0]);
  d.after_job_signal = AfterJobSignal;
  d.pm_setup_held = engine::PreviewSpool;
  return d;
}();

struct Registration {
  Registration() {
    engine::RegisterBackend(&kDescriptor);
    InstallFaxHooks();
  }
} g_registration;

}  // namespace
}  // namespace gdiout

// --- Exports beyond the back-end interface -------------------------------------------------
extern "C" {

// printapi names the printer: "ESCP" or "PR201".
PAXMERE_EXPORT int SetDotImageMode(const char* mode) {
  try {
    return gdi::SetDotImageMode(mode);
  } catch (...) {
    return 1;
  }
}

// An outside viewer's switches (printapi binds PM_Execute4Viewer, PM_GetViewInfo and
// EnablePrintBTN by name). Nothing C++ leaves them: a failure answers as nothing done.
PAXMERE_EXPORT void* PM_Execute4Viewer(void* reference, int zoom) {
  try {
    return gdi::Execute4Viewer(reference, zoom);
  } catch (...) {
    return nullptr;
  }
}
PAXMERE_EXPORT void PM_Execute4ViewerEx(void* reference, int zoom, int count, int* slots,
                                        int record_mode, int* record_count, void** records) {
  try {
    gdi::Execute4ViewerSlots(reference, zoom, count, slots, record_mode, record_count, records);
  } catch (...) {
    if (record_count) *record_count = 0;
  }
}
PAXMERE_EXPORT void PM_Execute4ViewerExtEx(void* reference, int zoom, int count, char** names,
                                           char** data, int record_mode, int* record_count,
                                           void** records) {
  try {
    gdi::Execute4ViewerNames(reference, zoom, count, names, data, record_mode, record_count,
                             records);
  } catch (...) {
    if (record_count) *record_count = 0;
  }
}
PAXMERE_EXPORT void PM_GetViewInfo(int* width, int* height, void** bitmap, int* count) {
  try {
    gdi::GetViewInfo(width, height, bitmap, count);
  } catch (...) {
    if (count) *count = 0;
  }
}
PAXMERE_EXPORT int EnablePrintBTN(int flag) {
  try {
    return gdi::EnablePrintButton(flag);
  } catch (...) {
    return 0;
  }
}
PAXMERE_EXPORT int PM_OWViewerSetCode(int code) {
  try {
    return gdi::SetViewerSpoolCode(code);
  } catch (...) {
    return 0;
  }
}

// The printing-in-progress dialog's procedure: any WM_COMMAND (the cancel button) sets the
// cancel flag.
PAXMERE_EXPORT int AbortDlg(void* /*window*/, unsigned message, uintptr_t /*wparam*/,
                            intptr_t /*lparam*/) {
  try {
    return gdi::AbortDialogMessage(message);
  } catch (...) {
    return 0;
  }
}

// The abort procedure: 1 go on printing, 0 once the job is cancelled (and after a failure).
PAXMERE_EXPORT int AbortProc(void* /*dc*/, int /*code*/) {
  try {
    return gdi::AbortProcedure();
  } catch (...) {
    return 0;
  }
}

// The preview's window and hook procedures; the preview window comes with its own issue.
PAXMERE_EXPORT intptr_t ZevWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t PageNoWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t PrintSelWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t SelPageWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t HookProc(int, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t HookProc2(int, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t HookProc3(int, uintptr_t, intptr_t) { return 0; }

}  // extern "C"
