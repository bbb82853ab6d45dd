// The job state of the GDI writer (one job per process, as the back-end has one engine) and
// the settings GetEmulateSettings reads at every STD_Init.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "gdiout/gdi_writer.h"
#include "platform/gdi.h"
#include "platform/printer_dc.h"
#include "writercommon/char_pitch.h"
#include "writercommon/paper_source.h"

namespace gdi {

// Thickness codes of the tables M (millimetres) and D (device dots).
constexpr int kThickCodes = 7;
constexpr int kDeviceThickCodes = 16;
// The dash run table: the zero-ended run lists (millimetres) of styles 1 to 5, one after
// another; [Emulate] LineLength rewrites it from its start.
constexpr int kDashRunValues = 22;
constexpr double kDefaultDashRuns[kDashRunValues] = {1.5, 1.3, 0,   2.9, 2.7, 0,   4.3, 4.1,
                                                     0,   2.9, 1.0, 0.7, 1.0, 0,   2.9, 0.6,
                                                     0.4, 0.6, 0.4, 0.6, 0,   0};

struct Settings {
  int output = kOutputNone;
  int fax_program = 0;  // 1..5 with fax output
  bool output_color = false;
  std::string device, driver, port;  // the printer of the job
  bool fax_server_printer = false;   // printer output to [FaxPress] Printer
  int spool_mode = 0;                // [SpoolMode] Mode: 0 a document per page
  int spool_page_max = 0;
  int optimization = 0;  // above 1 on a printer: the page's text sorted by font, drawn last
  bool use_abort_doc = false;
  int print_dlg_mode = 1;
  int new_paint_draw = 0;
  bool paint_draw = false;
  bool new_line_draw = false;
  bool direct_print = false;
  bool reset_paper_info = false;  // printer output: each page's paper on an open document
  int magnify_x = 100, magnify_y = 100;
  plat::Rgb line_color = plat::kBlack, text_color = plat::kBlack, field_color = plat::kBlack,
            bmp_color = plat::kBlack, bar_color = plat::kBlack;
  double line_thick_mm[kThickCodes] = {0, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9};
  double dash_runs[kDashRunValues] = {};
  // Face lists: full-width faces 0-4 ([Emulate] FontName), half-width faces 1-5 (HanFont;
  // entry 0 unused). Shift-JIS, at most 32 bytes each.
  std::string zen_faces[5], han_faces[6];
  int shadow_mm = 0;  // [Emulate] ShadowWidth, whole millimetres
  // Vertical writing: BracketsRotate, TateRotate, NewTate270.
  bool brackets_rotate = false, tate_rotate = true, new_tate_270 = true;
  plat::Rgb field_lock_color = plat::kBlack;  // FieldLockColor: locked fields
  plat::Rgb field_active_color = plat::kBlack;  // FieldActiveColor: the field being keyed
  plat::Rgb field_reverse_color = plat::kBlack;  // FieldReverseColor: viewer highlights
  bool disp_back_bmp = false;   // screen output: the form's background picture
  bool auto_resol_calc = false;  // screen output: AutoResolCalc, the preview's own resolution
  plat::Rgb back_bmp_color = plat::kBlack;  // BackBmpColor: that picture's set dots
  bool bitmap_reverse = false;  // pattern blits copy the inverted tile (not on the screen)
  bool palette_mode = false;    // items take their palette colours (colour rows of the form)
  std::string doc_name_default;  // [Printer] DefaultDocName
  int error_disp = 0;            // [SpoolMode] ErrorDisp
};

// The output resolution until the job's output sets it.
constexpr int kInitialResolution = 100;

struct Job {
  Settings set;
  bool settings_read = false;
  int dot_image_mode = 0;
  int fax_press = 0;
  std::unique_ptr<plat::PrinterDevice> printer;  // the printer device context
  bool doc_open = false;
  int job_id = 0;
  int doc_pages = 0;  // pages in the open document (SpoolPageMax); -1: start a new one
  bool init_done = false;
  bool page_failed = false;
  // The printer could not be opened or took no document since the job start: the job end
  // answers it too.
  bool device_failed = false;
  // The EMF container of a terminal-service client printer (a temporary file), until the
  // client-printer library has taken it.
  std::string client_container;
  int res_x = kInitialResolution, res_y = kInitialResolution;
  int page_w = 0, page_h = 0;  // page size in pixels
  double dots_per_mm_x = 100 / 25.4, dots_per_mm_y = 100 / 25.4;
  int thick_m[kThickCodes] = {};
  int thick_d[kDeviceThickCodes + 1] = {};
  // Abort dialog (headless) and its cancel flag.
  bool dialog_open = false;
  bool cancel = false;
  int dialog_pages = 0;
  int printed_pages = 0;
  // Paper-source map (QZRSRCDV.INI [EMULATE]), loaded by InitPrinter.
  wc::TrayMap trays{};
  bool error_box_shown = false;
  // The page being drawn.
  plat::DeviceContext* dc = nullptr;
  // The page bitmaps' surface, kept from page to page of a job (DrawPageBitmap).
  std::unique_ptr<plat::DeviceContext> page_image;
  // Dot-image mode's emphasis layer while a page is drawn: the pictures go onto it too.
  plat::DeviceContext* second_plane = nullptr;
  // The pages go to a fax route as page bitmaps (FaxJobHooks::page_bitmaps), not to a printer.
  bool bitmap_pages = false;
  // The printer set-up of the page (SetupDevMode) and that of the open document's CUPS job;
  // the paper number the page goes out on (a reduction's paper), -1: the page record's.
  plat::PrintSetup setup, doc_setup;
  int paper = -1;
  // AutoResolCalc: the content origin (1/400 inch) the page is drawn from and the preview's
  // nominal resolution (0: PreviewResol's).
  int origin_x = 0, origin_y = 0;
  int auto_preview_res = 0;
  // The preview's key-in occurrence is being drawn (DrawScreenOccurrence).
  bool active_field = false;
};

Job& J();

// Settings (gdi_settings.cc): 1 usable, 0 after the error box.
int GetEmulateSettings();
// On printer output ([Emulate] Output "OTHER", read now): the resolution of the printer the
// job prints to, before any page has opened it; 0 when it cannot be taken.
int PrinterResolutionInAdvance();
// The paper size of the page record in millimetres (portrait), by its paper number.
bool PaperMillimetres(int paper, int continuous_length, double* w, double* h);
// The Windows paper code of a paper number; -1 none.
int WindowsPaperCode(int paper);

// The page's printer set-up (gdi_devmode.cc): paper (a reduction's, or the queue's nearest
// size), tray, orientation, duplex and colour against what the printer's queue lists; sets
// J().paper, and the magnification ratios to the scale the page is drawn at when it is
// reduced or does not fit the queue's sizes.
plat::PrintSetup SetupDevMode(plat::PrinterDevice* printer);
// Whether two set-ups ask CUPS for the same job options.
bool SameJobOptions(const plat::PrintSetup& a, const plat::PrintSetup& b);

// [Emulate] LineLength into the run table (gdi_settings.cc); the table keeps its values where
// the text gives none. At most kDashRunValues values are taken and the table always ends
// with 0, so every style's list ends inside it.
void ParseLineLength(const std::string& text, double* runs);

// Drawing (gdi_draw.cc), on J().dc, device pixels.
void BuildLineTables();
void DrawLine(int x1, int y1, int x2, int y2, int style, int thick, int table, plat::Rgb colour);
void DrawBox(int x1, int y1, int x2, int y2, int corners, int corner_w, int corner_h, int paint,
             int tint, int frame, int style, int thick, int cut, int table, plat::Rgb frame_colour,
             plat::Rgb fill_colour);
// The colour of a colour reference in palette mode for the current page part; else fallback.
plat::Rgb PaletteColour(int32_t key, plat::Rgb fallback);

// Pictures (gdi_pictures.cc). Positions in 1/400 inch, raster sizes in dots.
// D_BitmapEmulate: 1-bit row blocks in the picture colour; BarcodeEmulate: the same in the
// barcode colour, an empty barcode (no blocks, or a first row without a dot) as a crossed box.
void BitmapEmulate(int x, int y, int width, int height, uint8_t** blocks, int count,
                   int last_bytes, int block_bytes);
void BarcodeEmulate(int x, int y, int width, int height, uint8_t** blocks, int count,
                    int last_bytes, int block_bytes);
// The colour row of the next 1-bit raster (the engine tells it before each).
void SetRasterColourRow(int32_t row);
// A BMP of 4, 8, 24 or 32 bits drawn in its colours (colour output only): true when drawn.
bool DrawDibPicture(int x, int y, int width, int height, const uint8_t* image, size_t size);
// A metafile file played into the field's place (width, height in 1/400 inch); mode 2 keeps
// its aspect. 1 drawn, 0 not.
int DrawPictureFile(const char* name, int x, int y, int width, int height, int mode);
// The screen's picture of the paper form (FormBackground) at the page origin plus the print
// adjustment, a monochrome BMP whose dots are hundredths of an inch; nothing for any other
// picture or one that cannot be read.
void DrawFormBackground();

// One text: its cell in 1/400 inch, the characters placed one by one as the pitch gives.
struct TextRun {
  int x = 0, y = 0;
  std::string text;
  wc::CharCell cell;
  int pitch = 0, pitch_frac = 0;
  bool vertical = false, spread = false, white = false;
  int face = 0, han_face = 0, bold = 0, italic = 0;
  int angle = 0;  // 0, 90, 180 or 270 degrees anticlockwise
  bool outline = false, shadow = false;
  plat::Rgb color = plat::kBlack;
  // The cell and the pitch are in device dots (a form of device-dot metrics): the start, in
  // 1/400 inch, is converted once and the characters advance in dots.
  bool device_dots = false;
};
// Text (gdi_text.cc): every character in its cell, with the rules of vertical writing and
// rotated text, on J().dc.
void DrawText(const TextRun& run);
// The device pixels the text pieces drawn cover, widened piece by piece while recording
// (right and bottom -1: nothing drawn).
struct TextExtent {
  int left = 999999, top = 999999, right = -1, bottom = -1;
};
// Every piece DrawText draws from now on widens *extent; null stops the recording.
void RecordTextExtent(TextExtent* extent);
// Sorted text: while on, the characters of the page are kept, to be drawn sorted by font
// (height, width, face, weight, slant, angle, look, colour, x) when it is flushed, after the
// page's barcodes. Turning it off drops what was kept.
void SortText(bool on);
void FlushSortedText();

// Form loading (gdi_form.cc): the stack count, taken after every READ; the job start sets the
// count of forms loaded back to 0.
void NoteFormStackCount();
void ResetFormLoadCount();

// The fax routes' steps (gdi_job.cc).
const FaxJobHooks& FaxHooks();

// Page loops (gdi_page.cc).
void PageOut();
int StartPageOut();

// The job's log lines (the engine's log, only while the engine traces).
// A character size (1/720 inch; unit 0 a half-width cell) in dots at res dots an inch, a
// fraction above 0.001 counted as a whole dot.
int CharSizeAt(int unit, int size, int res);
// A character size in 1/720 inch as dots at the horizontal resolution, two thirds of it for
// flag 0 (a half-width character of a device-dot form), truncated toward zero.
int CharSizeToDots(int size, int flag);
// The loaded form measures its characters in device dots (its Page line's token 12 is 2).
bool DeviceDotMetrics();
// The automatic preview resolution (gdi_extent.cc): with [Emulate] AutoResolCalc on screen
// output, the content origin and the nominal resolution of the page's objects; else none.
void ComputeContentExtent();

void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace gdi
