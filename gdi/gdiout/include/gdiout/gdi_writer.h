// The GDI writer of gdiout: it draws every page through the drawing layer (platform/gdi.h)
// instead of writing printer bytes. Its operation table goes into gdiout's descriptor; the
// job state, the settings and the abort procedure are reached by the back-end's exports.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
struct WriterOps;
struct Command;
}  // namespace engine
namespace plat {
class DeviceContext;
}  // namespace plat

namespace gdi {

// Output kinds of [Emulate] Output.
enum OutputKind : int { kOutputNone = 0, kOutputScreen = 1, kOutputPrinter = 2, kOutputFax = 3 };

// Its statuses are abi/status.h's (kPrintAborted in the abort procedure, kSpoolWrite for a
// printer device or spooler failure).

const engine::WriterOps& GdiWriterOps();

// Job start (0) and end (1) of Start_End_Signal (Start_End_SignalEmulate).
void JobSignal(int type);
// "/{IMGE}/": with PrintDlgMode 2 the abort dialog's end and the job document's
// (CloseAbortDialog); "/{IMAGEPRINTEND}/": the end of the job's document in job spool mode
// (ImagePrintSpoolEnd).
void CloseAbortDialog();
void ImagePrintSpoolEnd();
// "/{RESO n}/": the drawing resolution of the EMF container road (-1: none).
void SetEmfResoValue(int value);
// "/{FAXP n}/": the fax-server connector mode.
void SetFaxPressMode(int mode);
int FaxPressMode();
// A page drawn on a 1-bit page surface: rows top-down, 1 = ink, each row padded to 16 bits.
// The width is a multiple of 8.
struct PageBitmap {
  int width = 0, height = 0, stride = 0;
  int dpi_x = 0, dpi_y = 0;
  bool landscape = false;  // the page record's orientation
  std::vector<uint8_t> rows;
};
// The engine's current page drawn as a page bitmap at the job's resolution, in the fixed
// drawing order. False when the surface cannot be made or the drawing was cancelled.
bool DrawPageBitmap(PageBitmap* page);
// The fax routes' steps in the printer job (gdi/fax, installed by the back-end): after the
// document of printer output starts, and when the job's print ends (ImagePrintSpoolEnd).
// may_print false keeps STD_Init from opening a printer (a stopped PC-FAX set-up).
// A route that takes the pages as page bitmaps answers true from page_bitmaps with their
// resolution: no printer is opened, the job's document is the route's, and every page is
// drawn with DrawPageBitmap and handed to page_out (false fails the page with -102).
struct FaxJobHooks {
  void (*document_started)() = nullptr;
  void (*print_ended)() = nullptr;
  bool (*may_print)() = nullptr;
  bool (*page_bitmaps)(int* dpi_x, int* dpi_y) = nullptr;
  bool (*page_out)(const PageBitmap& page) = nullptr;
  // The printer of a fax route on printer output ([FaxPress] Printer, [PCFAX] PrinterName);
  // "" when no route names one.
  std::string (*route_printer)() = nullptr;
  // A page printed to a printer failed (-102).
  void (*page_failed)() = nullptr;
};
void SetFaxJobHooks(const FaxJobHooks& hooks);
// InitPrinter's step: the paper-source map (QZRSRCDV.INI [EMULATE]) and UsePrintBTN.
void GetPrintButtonSetting();
// The Windows bin of a logical tray (0 leaves the bin alone): its map entry, entry 0 for a
// tray past the map's count.
int GetPaperSource(int tray);
// The output kind the job set up (kOutputNone before the first STD_Init).
int OutputKind();
// The pages output since the job start (Start_End_Signal(0)).
int PrintedPages();
// Dot-image mode (SetDotImageMode): on in every case; "ESCP" or "PR201" (any case) selects
// the printer and answers 0, another name keeps the printer and answers 1.
int SetDotImageMode(const char* mode);

// 1 in dot-image mode, else 0.
int DotImageMode();
// EMPH: in dot-image mode the emphasis layer goes on for as long as the library is loaded
// (the pictures of every later page are printed twice).
void EnableDotImageBuffer();
// Forms loaded in the job (FormLoadCount): every successful READ counts; the job start
// clears it. NoteFormRead runs after the engine's READ.
int FormLoadCount();
// Set by the preview while it recalculates a page after key-in: the formula passes then leave
// the totals it computes across its pages, and the edit formulas of plain fields and of
// "PAGE()", as they are.
void SetPreviewRecalc(bool on);
bool PreviewRecalc();
// The build's formula_skip: true for a field that the recalculation leaves as it is.
bool SkipFormulaInRecalc(int field, bool edit_pass);
void NoteFormRead(const engine::Command& cmd);
// The picture of the paper form behind the data on the screen (with [Emulate] DispBackBmp
// "True"): the form loaded last names it in its Image line (token 1 not 0, token 2 the file
// in the form's folder, tokens 33 and 64 its x and y in 1/400 inch from the page origin),
// else it is the form's name with ".BMP"; an empty name: none.
struct BackgroundPicture {
  char name[256] = {};
  int x = 0, y = 0;
  int folder_length = 0;  // bytes of the form name up to its last folder separator
};
const BackgroundPicture& FormBackground();
// The stack positions (parts) of the form loaded last, as its Page line gives them: the report
// layout works with this count, whatever page record a stored page brought.
int FormStackCount();
// The build's hooks: a form read begins (the default background picture of that form), an
// Image line, the layout's stack count (FormStackCount once a form was read).
void FormReadStart(const char* form_name);
void FormImageLine(int tokens);
int LayoutStackCount();

// PM_PutOnePage on screen output: the page's tables stay with the preview.
bool PageKeptByPreview();

// The abort dialog's procedure and the abort procedure (exports AbortDlg, AbortProc).
// WM_INITDIALOG answers 1; a WM_COMMAND to the dialog sets the cancel flag (1); other messages
// 0. AbortProc answers 0 once the flag is set.
int AbortDialogMessage(unsigned message);
int AbortProcedure();
// Whether the abort dialog is open (headless: a flag; the window comes with the preview).
bool AbortDialogOpen();

// Unit conversions of the page (1/400 inch to device pixels at the job's resolution).
// ToDeviceAt: v / 400 x res at res dots an inch, truncated toward zero (ToDeviceX and
// ToDeviceY at the job's); ToDeviceRoundAt: v / 400 x res + 0.5, truncated toward zero. The
// quotient is taken whole, in 64-bit integers: in floating point 940 / 400 x 400 lands a hair
// under 940, one dot short at the very resolution where the conversion is exact.
inline int ToDeviceAt(int v, int res) {
  return static_cast<int>(static_cast<int64_t>(v) * res / 400);
}
inline int ToDeviceRoundAt(int v, int res) {
  return v == 0 ? 0 : static_cast<int>((static_cast<int64_t>(v) * res + 200) / 400);
}
int ToDeviceX(int v);
int ToDeviceY(int v);
int ToDeviceXRound(int v);
int ToDeviceYRound(int v);
int CharSizeToDeviceX(int unit, int size);
int CharSizeToDeviceY(int unit, int size);
// Screen output (the preview): draws the engine's current page onto dc in the fixed drawing
// order; stop (may be empty) is asked before each drawing step and ends the drawing when it
// answers true. before_fields (may be empty) is called just before the field data is drawn:
// the preview keeps the page as it is then. False when the page was not drawn whole.
bool DrawScreenPage(plat::DeviceContext* dc, const std::function<bool()>& stop,
                    const std::function<void()>& before_fields = {});
// Screen output: only the field data of the engine's current page onto dc, which holds the
// page as it was before its fields. False when it was not drawn (cancelled).
bool DrawScreenFields(plat::DeviceContext* dc);
// Screen output: one occurrence of a field (its data slot and repeat index) onto dc with the
// slot's attribute entries, in [Emulate] FieldActiveColor in place of the field colour: the
// preview's key-in field. False when there is no such field or slot.
bool DrawScreenOccurrence(plat::DeviceContext* dc, int field, int slot, int repeat);
// Screen output: the resolution of the pages (dots per inch), the page size following from
// the page record; and the page size in pixels it gives.
void SetScreenResolution(int res);
void ScreenPageSize(int* width, int* height);

// Screen output with [Emulate] AutoResolCalc: the preview's nominal resolution that the
// page's objects fit the screen at (0 without the key), and the content origin (1/400 inch)
// the page is drawn from ((0, 0) without it).
int AutoPreviewResolution();
void ContentOrigin(int* x, int* y);

// For tests: the resolution the conversions use.
void SetResolutionForTest(int x, int y);

}  // namespace gdi
