// The writer of the serial dot printers (pr201out: the PC-PR201 command language; escpout:
// ESC/P with the FS kanji commands) on the dot layer: the job and page side (STD_Init,
// STD_End, D_Eject, D_JobEnd, the page-start steps, Page_Out) shared by both, and the
// printer-control hooks, one named table per printer language. Page, text and graphics code
// never format printer bytes: they call the hooks, and every byte leaves through the table's
// PutEscBuff.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"

namespace dotimpact {

enum class DotPrinterKind { kPr201, kEscp };

// The printer-control hooks of one printer language. A hook a language has no bytes for is
// an empty function, never null.
struct PrinterControl {
  // Moves the head to dot column x and feed position y before print item `unit` of field
  // `field` (last 0), or the paper to the next form's top at a continuous page's end (last 1).
  void (*Pctl_POS)(int unit, int field, int x, int y, int last);
  void (*Pctl_FixedPitch)(int size);
  void (*Pctl_Pica)();
  void (*Pctl_KanjiMode)();
  void (*Pctl_AttrEnd)();
  // Vertical (a/b) and horizontal (c/d) magnification: the scaling states.
  void (*Pctl_Scale)(int a, int b, int c, int d);
  // reset 1 clears the decorations; the flags: emphasis, italic, outline, shadow, the fifth.
  void (*Pctl_Decorate)(int reset, int f1, int f2, int f3, int f4, int f5);
  void (*Pctl_RelMove)(int dots);
  void (*Pctl_SetX)(int x);
  // The verb FEED: the unit kind (1 1/120 inch, 2 1/180 inch, 3 0.1 mm, 4 1/400 inch), amount.
  void (*Pctl_Feed)(int kind, int amount);
  void (*Pctl_LineFeed)(int units);
  void (*Pctl_ZeroFeedLF)();
  void (*Pctl_ZeroFeedCRLF)();
  void (*Pctl_Bold)(int flag);
  void (*Pctl_FontOption)(int flag);
  void (*Pctl_Font)(int kind);
  void (*Pctl_ParameterReset)();
  void (*Pctl_Unidirectional)();
  void (*Pctl_Elite)();
  // 1: the start emulation bytes of [DotPrinter], 0: the end ones.
  void (*Pctl_Emulation)(int flag);
  // The verb EMPH: bit images are printed emphasised until the job ends.
  void (*Pctl_Emphasis)();
  void (*Pctl_Kanji)(int lead, int trail);
  // Sends State().PrintBuff's print_fill bytes (its language's filter first).
  void (*PutEscBuff)();
};
const PrinterControl& Pr201Control();
const PrinterControl& EscpControl();

// The hooks every dot printer shares.
void Pctl_CR();
void Pctl_CRLF();
// The PC-PR201 vertical format (FormLengthBytes, dotimpact/form_length.h) sent, and the form
// length set (lines x 20 feed units).
void Pctl_FormLength(int lines, int entries);

// The writer's state: the job, paper and page state of Page_Out and the hooks' own.
struct DotPrinterState {
  DotPrinterKind kind = DotPrinterKind::kPr201;
  // [DotPrinter] settings.
  int use_page_size_pr201 = -1;  // -1: not read yet
  int use_page_size = -1;        // ESC/P, -1: not read yet
  int cut_sheet = 1, pr201_new = 1, page_line = 0;
  int point = 108, ibm_gaiji = 0, print_dir = 1, font_option = 0, line_by_gaiji = 0;
  int courier = -100;  // -100: not read yet
  // Paper and job.
  bool feeder_selected = false, release_pending = false, printer_started = false;
  // PC-PR201: a cut sheet printed on and not ejected yet (the page end leaves it in the
  // printer for the next page's FF), whatever form the next page sets up.
  bool sheet_left_in = false;
  int continuous_length = 0, current_y = 0, page_travel = 0, lowest_y = 0;
  int band_height = 18;
  int form_length = 0, line_out_cnt = 0;
  bool measure = false;
  // Head, scaling and decoration states (PageStartReset).
  int last_x = 0, unit_end_x = 0;
  bool raised_line = false, raised_same_line = false;
  int graphics_since_feed = 0, graphics_since_text = 0;
  bool double_height = false, double_width = false, half_width = false, double_both = false,
       half_size = false;
  bool height_corrected = false, half_corrected = false;
  bool bold_on = false, decor_on = false, italic_on = false;
  bool font_option_on = false, font_option_off_sent = false;
  bool kanji_mode_sent = false;
  int last_abs_l = 999, last_abs_h = 999, head_column = 0;
  int kanji_print_mode = 0;
  int char_kind = 99, pitch_state = 99;
  // Emphasised bit images (EMPH), for the rest of the job.
  bool emphasis = false;
  bool emph_bold = false, image_pending = false;
  int image_remaining = 0;    // bytes of the bit image being sent still to come
  std::vector<uint8_t> line;  // ESC/P: the page's line since the last CR LF or feed
  bool line_has_image = false, line_dropped = false;
  bool line_open = false;  // ESC/P: a page prints, its lines are kept
};
DotPrinterState& Printer();
// The back-end's printer language, set once when it registers.
void UsePrinter(DotPrinterKind kind);
// The printer state of a fresh load, in the same printer language.
void ResetPrinterState();
const PrinterControl& Control();
// EMPH on ESC/P keeps each printed line for its second strike only while a page prints: from
// the end of the page's start commands (OpenPageLine) to the page's end or an eject
// (ClosePageLine, which strikes the last line's images again first). Nothing without EMPH.
void OpenPageLine();
void ClosePageLine();

// The field the device string goes into ("PR201" or "ESC/P").
inline constexpr char kDeviceField[] = "DEVICENAME";
// Room the ESC/P line of an emphasised job keeps: a longer line is printed once, not replayed.
inline constexpr size_t kEmphasisLineMax = 64 * 1024;

// The writer tables and the builds (the dot printers' row with the dot layer's hooks and the
// writer's end-of-job step), and the verb EMPH the back-ends add as the 73rd.
const engine::WriterOps& Pr201WriterOps();
const engine::WriterOps& EscpWriterOps();
const engine::EngineBuild& Pr201Build();
const engine::EngineBuild& EscpBuild();
const engine::BackendVerb* DotPrinterVerbs(int* count);

}  // namespace dotimpact
