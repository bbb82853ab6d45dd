// The job around the pages: STD_Init (settings, the printer, the document, the page size and
// resolution), STD_End (the page count, the cancel status, the document end in page mode),
// the job end, the abort dialog's cancel flag, and the unit conversions of the page.
//
// A printer is a CUPS destination (platform/printer_dc.h); a Windows document is one CUPS job.
// With [SpoolMode] Mode 0 every page is a document of its own, otherwise the document lives
// until the job end ("/{IMAGEPRINTEND}/" or the job signal). A document that is cancelled or
// fails is cancelled in CUPS as a whole: nothing half-sent prints.
//
// The cancel button stops the job, not a page: its mark lasts until the next job starts, so
// every later page and the job end answer -101, no printer is opened, no document started and
// no printing window shown again. In Mode 1 a document starts only with the printer that
// this STD_Init opened (or again after SpoolPageMax ended one): a page after a dropped
// document never starts one of its own.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "abi/status.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "gdi_dot_image.h"
#include "gdi_emf.h"
#include "gdi_image_out.h"
#include "gdi_state.h"
#include "gdi_viewer.h"
#include "gdiout/page_files.h"
#include "gdipreview/preview.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace gdi {

namespace {

// The smallest page height (pixels), as a screen page is never shorter.
constexpr int kMinPageHeight = 100;
constexpr int kMsgDeviceOpen = 465;

std::string MessageText(int id) {
  char buf[256] = {};
  plat::LoadModuleString(static_cast<plat::ModuleHandle>(engine::State().messages), id, buf,
                         sizeof buf);
  return buf;
}

void DeviceError(const std::string& detail) {
  Job& j = J();
  std::string fmt = MessageText(kMsgDeviceOpen);
  char code[16];
  snprintf(code, sizeof code, "%u", plat::LastError());
  char text[600];
  snprintf(text, sizeof text, fmt.empty() ? "%s (%s)" : fmt.c_str(), j.set.device.c_str(), code);
  engine::ReportError(nullptr, text, " gdiout.DLL ", 0);
  if (j.set.error_disp != 0)
    engine::ReportSpoolWriteError(static_cast<int>(plat::LastError()), "Paxmere for Report");
  Log(1, "CreateDC(%s) Error: %s\r\n", j.set.device.c_str(), detail.c_str());
  engine::SetErrStatus(paxabi::kSpoolWrite, "(CreateDC)");
  j.device_failed = true;
}

// PM_SetDocName's name, else [Printer] DefaultDocName.
std::string DocName() {
  std::string pm = engine::SpoolDocName();
  if (!pm.empty() && pm != engine::State().doc_name) return pm;
  return J().set.doc_name_default;
}

// The paper in pixels at res_x x res_y dots an inch: the page record's size (the paper the
// page goes out on after a reduction), landscape turned.
void PaperPixels(int res_x, int res_y, int* width, int* height) {
  const engine::PageRecord& page = engine::Tables().page;
  const int paper = J().paper >= 0 ? J().paper : page.Size;
  double w = 210, h = 297;
  if (!PaperMillimetres(paper, page.PaperLength, &w, &h)) w = 210, h = 297;
  if (page.Landscape != 0 && paper != 7) std::swap(w, h);
  *width = static_cast<int>(std::floor(w / 25.4 * res_x + 0.5));
  *height = static_cast<int>(std::floor(h / 25.4 * res_y + 0.5));
}

// `who` names the step in the log: "<STD_Init>" for the job's or page's document, "<Page_OutX>"
// for one started again after SpoolPageMax ended the last.
bool StartDocument(const char* who = "<STD_Init>") {
  Job& j = J();
  std::string error;
  // No spool data type outside the Windows 95 family, and no output file: both are null.
  Log(5, "%s StartDoc %s lpszDocName=[%s], lpszDatatype=[(null)], lpszOutput=[(null)]\r\n", who,
      std::string_view(who) == "<STD_Init>" ? "..." : "", DocName().c_str());
  // The document's pages are the paper at the printer's resolution: the magnification ratios
  // (a reduction's scale) shrink the drawing, never the paper.
  int w = 0, h = 0;
  PaperPixels(j.printer->dpi(), j.printer->dpi(), &w, &h);
  if (h < kMinPageHeight) h = kMinPageHeight;
  int id = j.printer->StartDoc(DocName(), j.setup, engine::State().pause, w, h, &error);
  if (id <= 0) {
    Log(1, "<STD_Init> StartDoc Error: %s\r\n", error.c_str());
    engine::SetErrStatus(paxabi::kSpoolWrite, "(StartDoc)");
    j.device_failed = true;
    j.page_failed = true;  // in Mode 1 the later pages have no document either
    return false;
  }
  j.doc_open = true;
  j.doc_setup = j.setup;
  j.job_id = id;
  j.doc_pages = 0;
  j.page_failed = false;
  // The printer's context stands as 1 (there is no handle to show), as in ImagePrintSpoolEnd.
  Log(6, "hPrintDC=[%x], DocName=[%s] <-- STARTDOC", 1u, DocName().c_str());
  if (engine::State().pause) Log(5, "%s [SetJob] nJobID=[%d]", who, id);
  engine::CallJobStartCallback(static_cast<uint32_t>(id));
  return true;
}

// 解像度=[x,y]
void LogResolution() {
  Log(5, "\x89\xF0\x91\x9C\x93x=[%d,%d]", J().res_x, J().res_y);
}

// A terminal-service client printer prints no pages of ours: they go to an EMF container of
// their own, a new temporary file, which the client-printer library takes at the spool end.
void StartClientContainer() {
  Job& j = J();
  if (j.set.output != kOutputPrinter || j.dot_image_mode != 0 ||
      !engine::State().terminal_service || engine::SpoolMethod() == 2)
    return;
  plat::TempFile t = plat::CreateTempFile("SQZ", ".EMF");
  if (t.fd >= 0) close(t.fd);
  engine::SetSpoolMethod(2);
  j.client_container = t.path;
  engine::PmSetSpoolFileName(t.path.c_str());
  // [%s]はTerminal Service Client のﾌﾟﾘﾝﾀｰ! ==> EMFへ出力! File=[%s]
  Log(5,
      "[%s]\x82\xCDTerminal Service Client \x82\xCC\xCC\xDF\xD8\xDD\xC0\xB0! ==> EMF\x82\xD6"
      "\x8F\x6F\x97\xCD! File=[%s]",
      j.set.device.c_str(), t.path.c_str());
}

// The finished container to the client printer, then removed, also when the library refused
// it (-102). Not while the job's container is still being written.
void HandClientContainer() {
  Job& j = J();
  if (j.client_container.empty() || j.set.output == kOutputScreen || EmfContainerOpen()) return;
  if (!engine::HandFileToClientPrinter("TsPrintEmfToClientPrinter", j.client_container,
                                       j.set.device, DocName())) {
    engine::SetErrStatus(paxabi::kSpoolWrite, "(TsPrintEmfToClientPrinter)");
    j.device_failed = true;
  }
  unlink(j.client_container.c_str());
  j.client_container.clear();
  engine::PmSetSpoolFileName("");
}

// The parts of the page that print: one on the screen; else the form's parts less those the
// stack mask turns off ('0' at their place).
int PartsToPrint() {
  if (J().set.output == kOutputScreen) return 1;
  const int parts = std::max(1, engine::Tables().page.Parts);
  const std::string& mask = engine::State().stack_mask;
  int n = 0;
  for (int p = 0; p < parts; ++p)
    n += static_cast<size_t>(p) >= mask.size() || mask[static_cast<size_t>(p)] != '0' ? 1 : 0;
  return n;
}

void LogInitEnd() { Log(5, "<STD_Init> End ... PrnCnt=[%d]\r\n", PartsToPrint()); }

void ComputePageSize() {
  Job& j = J();
  PaperPixels(j.res_x, j.res_y, &j.page_w, &j.page_h);
  // The viewer takes the page bitmap as it is: a small zoom gives a page under 100 pixels.
  if (j.page_h < kMinPageHeight && !ViewerScreen()) j.page_h = kMinPageHeight;
  j.dots_per_mm_x = j.res_x / 25.4;
  j.dots_per_mm_y = j.res_y / 25.4;
  BuildLineTables();
}

}  // namespace

static FaxJobHooks& Hooks() {
  static FaxJobHooks hooks;
  return hooks;
}
const FaxJobHooks& FaxHooks() { return Hooks(); }

Job& J() {
  static Job job;
  return job;
}

int OutputKind() { return J().set.output; }
int PrintedPages() { return J().printed_pages; }

bool RestartDocument() { return J().printer && StartDocument("<Page_OutX>"); }

namespace {
// The printing-in-progress window goes with the dialog flag.
void OpenDialog() {
  Job& j = J();
  if (!j.set.use_abort_doc || j.dialog_open || j.cancel) return;
  j.dialog_open = true;
  j.dialog_pages = 0;
  preview::OpenPrintingWindow(engine::State().form_path, j.set.device,
                              j.set.output == kOutputFax);
}

void CloseDialog() {
  J().dialog_open = false;
  preview::ClosePrintingWindow();
}

// The mail road (Microsoft Fax) prints on no device at all: it shows no printing window. The
// other page-bitmap roads stand in for a fax printer's driver, whose printing shows one.
constexpr int kMicrosoftFax = 5;
bool MailRoad() { return J().set.output == kOutputFax && J().set.fax_program == kMicrosoftFax; }

// [Emulate] Instance names the instance that printapi loaded us as; dialogs and resources
// keep to this library's own, which the line shows beside it.
void LogInstance() {
  const int ini = plat::GetProfileInt("QZREPORT.INI", "Emulate", "Instance", 0);
  plat::ModuleHandle self =
      plat::LoadModulePath(plat::ModulePathOf(reinterpret_cast<const void*>(&LogInstance)));
  Log(6, "Instance(INI)=[%d] (%x), hinstance=[%x]", ini, static_cast<unsigned>(ini),
      static_cast<unsigned>(reinterpret_cast<uintptr_t>(self)));
  if (self) plat::FreeModule(self);
}
}  // namespace

void STD_Init() {
  Job& j = J();
  Log(5, "<STD_Init> Enter ...\r\n");
  if (j.init_done) return;
  if (!GetEmulateSettings()) return;
  if (!ViewerScreen() && !MailRoad()) LogInstance();
  if (j.set.output != kOutputScreen && FaxHooks().may_print && !FaxHooks().may_print()) return;
  // A fax page goes out as designed: the print adjustment is the printer's.
  if (j.set.output == kOutputFax) {
    engine::PageRecord& page = engine::Tables().page;
    page.AdjustX = page.AdjustY = 0;
  }
  j.paper = -1;
  StartClientContainer();
  if (j.cancel && j.set.output != kOutputScreen) {
    // A cancelled job: nothing of the page reaches the printer; STD_End answers -101.
    j.init_done = true;
    return;
  }
  // The roads without a printer: the EMF container, dot-image bands, image files; each at
  // its own resolution.
  int own = ViewerScreen()        ? kViewerDpi * ViewerZoom() / 100
            : EmfRoad()           ? EmfResolution()
            : j.dot_image_mode    ? DotImageResolution()
            : ImageOutputRoad()   ? ImageOutputResolution()
                                  : 0;
  if (own > 0) {
    j.bitmap_pages = false;
    // The viewer shows a page reduced by kind 4 on B4 and by kind 3 on A3, the paper it was
    // reduced from.
    if (ViewerScreen()) {
      const int kind = engine::Tables().page.ReduceKind;
      if (kind == 4) j.paper = 5;
      if (kind == 3) j.paper = 3;
    }
    j.res_x = j.res_y = own;
    // MagnifyRatio scales these roads' resolution as it scales a printer's: the drawing
    // shrinks (a dot printer's page, an image page, a metafile's drawing). Not the viewer's.
    if (!ViewerScreen()) {
      j.res_x = own * j.set.magnify_x / 100;
      j.res_y = own * j.set.magnify_y / 100;
    }
    LogResolution();
    ComputePageSize();
    LogInitEnd();
    j.init_done = true;
    return;
  }
  int bitmap_x = 0, bitmap_y = 0;
  bool opened = false;  // the printer was opened by this call
  j.bitmap_pages = j.set.output != kOutputScreen && FaxHooks().page_bitmaps &&
                   FaxHooks().page_bitmaps(&bitmap_x, &bitmap_y);
  if (j.set.output == kOutputScreen) {
    // AutoResolCalc's nominal resolution is the preview's, read as it takes its settings.
    ComputeContentExtent();
    j.res_x = j.res_y = preview::ScreenResolution();
  } else if (j.bitmap_pages) {
    j.res_x = bitmap_x;
    j.res_y = bitmap_y;
    LogResolution();
    if (!MailRoad()) OpenDialog();
  } else {
    opened = !j.printer;
    if (!j.printer) {
      std::string error;
      // The DEVMODE goes with the queue's job options (SetupDevMode below), not with the
      // open: its place in the line is 0.
      Log(6, "CreateDC(%s,%s,%s,%lx) Start ...\r\n", j.set.driver.c_str(), j.set.device.c_str(),
          j.set.port.empty() ? "Null" : j.set.port.c_str(), 0UL);
      j.printer = plat::PrinterDevice::Open(j.set.device, &error);
      if (!j.printer) {
        DeviceError(error);
        return;
      }
    }
    // Also on a printer kept open for the job's document: with PrintDlgMode 1 each page's
    // window closed at its STD_End, and the next page gets its own.
    OpenDialog();
    j.setup = SetupDevMode(j.printer.get());
    j.res_x = j.res_y = j.printer->dpi();
    j.res_x = j.res_x * j.set.magnify_x / 100;
    j.res_y = j.res_y * j.set.magnify_y / 100;
    LogResolution();
  }
  ComputePageSize();
  if (j.bitmap_pages) {
    // The route's document lasts the whole job, whatever the spool mode.
    if (!j.doc_open) {
      j.doc_open = true;
      j.doc_pages = 0;
      if (FaxHooks().document_started) FaxHooks().document_started();
    }
  } else if (j.set.output != kOutputScreen && (j.set.spool_mode == 0 || opened)) {
    if (!StartDocument()) return;
    if (FaxHooks().document_started) FaxHooks().document_started();
  } else if (j.set.output != kOutputScreen && j.printer->dc() && j.set.reset_paper_info &&
             !SameJobOptions(j.setup, j.doc_setup)) {
    // CUPS takes paper, tray, orientation and duplex per job: a page that asks for others
    // ends the open job and starts one of its own.
    std::string error;
    if (!j.printer->EndDoc(&error)) {
      Log(1, "\x97p\x8E\x86\x95\xCF\x8DX\x82\xC9\x8E\xB8\x94s! (ResetDC) Code=[%ld]", 0L);
      Log(1, "<STD_Init> EndDoc Error: %s\r\n", error.c_str());
      engine::SetErrStatus(paxabi::kSpoolWrite, "(EndDoc)");
      j.device_failed = true;
      j.doc_open = false;
      j.page_failed = true;
      return;
    }
    j.doc_open = false;
    if (!StartDocument()) return;
  }
  LogInitEnd();
  j.init_done = true;
}

void STD_End() {
  Job& j = J();
  Log(5, "<STD_End> Enter ...\r\n");
  j.init_done = false;
  if (ViewerScreen()) return;
  if (j.set.output == kOutputScreen) {
    preview::ScreenPageEnd();
    // A page stored without being shown (DispToScreen False) ends before the preview's steps.
    if (!plat::SjisEqualNoCase(plat::ProfileString("QZREPORT.INI", "Emulate", "DispToScreen"),
                               "False"))
      Log(5, "<STD_End> End ...\r\n");
    return;
  }
  bool cancelled = j.cancel;
  if (cancelled) {
    engine::SetErrStatus(paxabi::kPrintAborted, "(AbortProc)");
    engine::State().status = paxabi::kPrintAborted;
  }
  if (!j.printer && !j.bitmap_pages) return;
  if (j.bitmap_pages) {
    // The route's document lasts the job; the cancelled page was not handed to it.
    if (cancelled || j.set.print_dlg_mode == 1) CloseDialog();
    Log(5, "<STD_End> End ...\r\n");
    return;
  }
  if (j.doc_open && (cancelled || j.page_failed)) {
    // The whole document is dropped: a page that did not print makes no half document.
    j.printer->AbortDoc();
    j.doc_open = false;
  } else if (!j.doc_open && j.page_failed && !cancelled) {
    // A page after the job's document was dropped or could not start: it has none to print
    // in.
    engine::SetErrStatus(paxabi::kSpoolWrite, "(StartPage)");
  } else if (j.doc_open && j.set.spool_mode == 0) {
    std::string error;
    if (!j.printer->EndDoc(&error)) {
      Log(1, "<STD_End> EndDoc Error: %s\r\n", error.c_str());
      engine::SetErrStatus(paxabi::kSpoolWrite, "(EndDoc)");
      j.device_failed = true;
    }
    j.doc_open = false;
  }
  if (cancelled || j.set.print_dlg_mode == 1) CloseDialog();
  // A printer used page by page is closed with the page's document.
  if (j.set.spool_mode == 0 && !j.doc_open) j.printer.reset();
  Log(5, "<STD_End> End ...\r\n");
}

namespace {
// The whole-job document's end: the document ended, the printing window closed, the printer
// released. False when there is no such document (pages are documents of their own, or no
// printer is open).
bool EndJobDocument() {
  Job& j = J();
  if (j.bitmap_pages) {
    j.doc_open = false;
    CloseDialog();
    return true;
  }
  if (j.set.spool_mode == 0 || !j.printer) return false;
  if (j.doc_open) {
    std::string error;
    if (j.page_failed || j.cancel) {
      j.printer->AbortDoc();
    } else if (!j.printer->EndDoc(&error)) {
      Log(1, "<ImagePrintSpoolEnd> EndDoc Error: %s\r\n", error.c_str());
      engine::SetErrStatus(paxabi::kSpoolWrite, "(EndDoc)");
      j.device_failed = true;
    }
    j.doc_open = false;
  }
  CloseDialog();
  j.printer.reset();
  return true;
}
}  // namespace

void ImagePrintSpoolEnd() {
  // The printer's context stands as 1 while a printer is open (there is no handle to show).
  Log(7, "<ImagePrintSpoolEnd> fSpool=[%d], hPrintDC=[%x]\r\n", J().set.spool_mode,
      J().printer ? 1u : 0u);
  if (EndJobDocument() && FaxHooks().print_ended) FaxHooks().print_ended();
  HandClientContainer();
}

void CloseAbortDialog() {
  Job& j = J();
  // Only PrintDlgMode 2 closes the window here, and its open window ends the job's document
  // with it; the route's end (the connector's disconnect) stays with ImagePrintSpoolEnd.
  // With another mode the window and the document go on: a page that follows keeps counting
  // in the same window.
  if (j.set.print_dlg_mode != 2 || !j.dialog_open) return;
  EndJobDocument();
  CloseDialog();
}

void JobSignal(int type) {
  Job& j = J();
  if (type == 1 || type == 2) {
    if (!FinishEmfContainer()) engine::SetErrStatus(paxabi::kSpoolWrite, "(WriteEmfContainerPage)");
  } else {
    ResetEmfContainer();
  }
  if (type == 1) SetEmfResoValue(-1);
  if (type == 1) DotImageJobEnd();
  if (type == 0) ResetImageOutput();
  if (type == 0) {
    j.cancel = false;
    j.page_failed = false;
    j.printed_pages = 0;
    ResetFormLoadCount();
    j.device_failed = false;
    return;
  }
  if (type == 1 || type == 2) {
    if (j.init_done) STD_End();
    if (j.set.output == kOutputScreen && !ViewerScreen()) preview::ScreenJobEnd();
    ImagePrintSpoolEnd();
    if (j.printer) {
      if (j.doc_open) j.printer->AbortDoc();
      j.printer.reset();
    }
    j.doc_open = false;
    j.page_image.reset();
    // A job whose printer failed ends failed, whatever answered since.
    if (j.device_failed) engine::SetErrStatus(paxabi::kSpoolWrite, "(JobEnd)");
  }
}

namespace {
const char* JobStateName(int state) {
  switch (state) {
    case 3: return "pending";
    case 4: return "held";
    case 5: return "processing";
    case 6: return "stopped";
    case 7: return "canceled";
    case 8: return "aborted";
    case 9: return "completed";
    default: return "(Null)";
  }
}
const char* OrNull(const std::string& s) { return s.empty() ? "(Null)" : s.c_str(); }
}  // namespace

// After every printed page, for a print manager that asked for the byte count: the spooler's
// state of the job, and its size so far to the byte-count callback.
void GetJob() {
  Job& j = J();
  if (!j.printer || j.job_id <= 0 || !engine::BytesCallbackSet()) return;
  plat::PrinterDevice::JobInfo info = j.printer->OpenJobInfo();
  Log(1, "GetJob() JobID=[%d], Pr=[%s], M/C=[%s], Usr=[%s],Doc=[%s]", j.job_id,
      j.set.device.c_str(), "(Null)", OrNull(info.user), OrNull(plat::Utf8ToSjis(info.title)));
  Log(1, "\xA5-\xA5-\xA5-\xA5- Type=[%s], Sts=[%s], nSts=[%ld], Total=[%ld], PrnPage=[%ld], Size=[%ld]",
      OrNull(info.format), JobStateName(info.state), static_cast<long>(info.state),
      static_cast<long>(j.printed_pages + 1), 0L, static_cast<long>(info.bytes));
  if (info.bytes != 0) engine::CallBytesCallback(static_cast<uint32_t>(info.bytes));
}

void SetFaxPressMode(int mode) { J().fax_press = mode; }
int FaxPressMode() { return J().fax_press; }
void SetFaxJobHooks(const FaxJobHooks& hooks) { Hooks() = hooks; }
int SetDotImageMode(const char* mode) { return SetDotImageModeName(mode); }

int DotImageMode() { return J().dot_image_mode; }

bool PageKeptByPreview() { return J().set.output == kOutputScreen && !ViewerScreen(); }

int AbortDialogMessage(unsigned message) {
  constexpr unsigned kWmInitDialog = 0x0110, kWmCommand = 0x0111;
  if (message == kWmCommand) {
    J().cancel = true;
    return 1;
  }
  // The printing window sets its texts, place and focus itself as it is made
  // (preview::OpenPrintingWindow); the message is answered as handled.
  return message == kWmInitDialog ? 1 : 0;
}

int AbortProcedure() {
  // The window's events are handled here, between drawing steps, until a cancel.
  if (!J().cancel) preview::PumpPrintingWindow();
  return J().cancel ? 0 : 1;
}
bool AbortDialogOpen() { return J().dialog_open; }

// --- Units ------------------------------------------------------------------------------
int ToDeviceX(int v) { return ToDeviceAt(v, J().res_x); }
int ToDeviceY(int v) { return ToDeviceAt(v, J().res_y); }
int ToDeviceXRound(int v) { return ToDeviceRoundAt(v, J().res_x); }
int ToDeviceYRound(int v) { return ToDeviceRoundAt(v, J().res_y); }
int CharSizeAt(int unit, int size, int res) {
  long double d = static_cast<long double>(size) * res / 720;
  if (unit == 0) d /= 2;
  long double t = std::trunc(d);
  return static_cast<int>(t) + (d - t > 0.001L ? 1 : 0);
}
int CharSizeToDots(int size, int flag) {
  double d = size / 720.0 * J().res_x;
  if (flag == 0) d = d * 2 / 3;
  return static_cast<int>(d);
}
bool DeviceDotMetrics() { return engine::Tables().page.Unused12 == 2; }
int CharSizeToDeviceX(int unit, int size) { return CharSizeAt(unit, size, J().res_x); }
int CharSizeToDeviceY(int unit, int size) { return CharSizeAt(unit, size, J().res_y); }
void SetScreenResolution(int res) {
  J().res_x = J().res_y = res;
  ComputePageSize();
}
void ScreenPageSize(int* width, int* height) {
  *width = J().page_w;
  *height = J().page_h;
}
void SetResolutionForTest(int x, int y) {
  J().res_x = x;
  J().res_y = y;
}

}  // namespace gdi
