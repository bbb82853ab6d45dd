// The LIPS IV writer bound to the engine: its operation table, the settings it read and the
// job flags, for lips4out's descriptor and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/build.h"
#include "engine/writer.h"

namespace lips {

// The writer's operation table (lips4out carries the engine's newer build with it): its
// form-loaded step is the LIPS emulation level, and CPCA packets take the print buffer's
// bytes while a job is wrapped.
const engine::WriterOps& Lips4Writer();

struct Lips4Settings {
  int peripheral = 0;  // 0 none, 1 PJL, 2 CPCA, 3 accepted without effect
  int use_jl = 0;
  std::string output_bin, sort, stapler;
  int duplex_mode = -1, duplex_margin = 0;
  int medium_criterion_type = 0, binding_edge = 0, image_shift = 0;
  int courier = 0, fixed_size_ocrb = 0;
  int base_clip = 0;        // 1/400 inch
  int image_resolution = 300;
};
const Lips4Settings& Settings();
// The same, for the writer's own verbs (DUPL, BIND) that change what the next set-up sends.
Lips4Settings& MutableSettings();

// The job flags (tests).
struct JobFlags {
  bool header_sent = false;
  bool wrapper_pending = true;
  bool job_open = false;
  bool overlay = true;
  bool page_started = false;  // a Page_Start bracket is open
  int last_user_pattern = 999;
};
JobFlags& Flags();

// The command values of OBIN, STAP, SORT (-1: none) that the PJL lines prefer.
struct CommandValues {
  int output_bin = -1, staple = -1, sort = -1;
};
CommandValues& Commands();

// Whether the job's bytes are being framed in CPCA packets (from the job start's packets to
// the end packets).
bool CpcaFraming();

// Everything back to the state of a freshly loaded library (tests).
void ResetLips4Writer();

// The character attributes of one text item that a dialect's attribute block reads.
struct TextAttrs {
  int bold = 0, italic = 0, outline = 0, shadow = 0;
  int both = 0;  // outline and shadow together (the member after Shadow)
  int meido = 0, vertical = 0, han_font = 0;
  bool operator==(const TextAttrs&) const = default;
};

// The Courier mode (OCR-B items in the printer's OCR-B font) and the font's fixed size.
struct OcrbSettings {
  int courier = 0;
  bool fixed = false;
};

// A dialect of this writer (the LIPS III writer): what it does in place of the LIPS IV steps
// where code differs. Set once when its back-end loads; null entries keep the LIPS IV step.
struct LipsDialect {
  // Dots per inch of every position and size the writer sends (lines, boxes, text); null:
  // 300.
  int (*resolution)() = nullptr;
  // The start of every text pass (Text, fText, Field) in place of the LIPS IV font
  // designation and decoration definition; the end of the Text and fText passes (the Field
  // pass ends with the writer's D_FieldEnd).
  void (*pass_begin)() = nullptr;
  void (*pass_end)() = nullptr;
  // The attribute block of an item with its decorations: an item that differs from the one
  // before in any attribute or decoration sends the whole block, and no LIPS IV decoration
  // command is sent. charset_attrs follows each character set's typeface, item_attrs both
  // sets, before the rotation.
  void (*charset_attrs)(const TextAttrs& a) = nullptr;
  void (*item_attrs)(const TextAttrs& a) = nullptr;
  // The header of a user-defined character's raster (its bytes, row bytes and rows) in place
  // of the LIPS IV nine-value header at 300 dpi.
  void (*raster_header)(long bytes, int row_bytes, int rows) = nullptr;
  // The QZREPORT.INI section of UseIbmExt; null: "LIPS4".
  const char* ini_section = nullptr;
  // After a banner page was printed.
  void (*after_banner)() = nullptr;
  // The fill selection of a box (in place of the fill command or the density pattern);
  // outline_place: the fill command there carries the box's outline flag.
  void (*box_fill)(int pattern, int density, int outline, bool outline_place) = nullptr;
  // After a box of fill pattern 17 (a density fill).
  void (*after_density_box)() = nullptr;
  // The Courier and FixedSizeOCRB settings in place of [LIPS4]'s.
  OcrbSettings (*ocrb_settings)() = nullptr;
  // The text log line without the item kind and palette.
  bool log_without_palette = false;
};
void SetLipsDialect(const LipsDialect* dialect);
// The LIPS IV fill command of fill pattern code (0-23 built in, 100 and above user patterns).
void SelectFillPatternLIPS(int code, int outline);

// --- pieces the tests drive directly ------------------------------------------------
int InitPrinterLIPS4();
void STD_InitLIPS();
void D_JobEndLIPS(int type);
void BannerPageOut();
// The one tray table of the writer (the job start's and the banner page's trays): QZRSRCDV.INI
// keys "PaperDev%d" of section ("LIPS4", or "LIPS3" for the LIPS III writer), read by
// InitPrinter.
void LoadPaperDevTable(const char* section);
int GetPaperSource(int tray);
std::string GetOutputBinDevice(int index);
std::string GetnStapleDevice(int index);
std::string GetnSortDevice(int index);
void SetPaperSizeLIPS(int size, int landscape);
void Pctl_Duplex();
void Page_StartLIPS(int n);
void Page_EndLIPS(int n);
void OverlayRegistStartLIPS(int a, int b);
void OverlayRegistEndLIPS();

// Vector section, lines and boxes.
void VectorSectionBegin(bool landscape);
void VectorSectionEnd();
void Write_LineLIPS();
void WriteFormLines();
void Write_Box();
void WriteFormBoxes();
int D_PatternLIPS(int number, int width, int height, uint8_t* bits, int length);

// Text.
// The LIPS IV font designation of a text pass (the character sets of both shift states).
void DesignateSetsLIPS();
void D_FieldBeginLIPS();
// Forgets the shift state, size, rotation and attributes sent (a printer reset).
void ResetTextStateLIPS();
void D_FieldEndLIPS();
void D_FieldSubLIPS(int field, int slot, int repeat);
void D_MFieldSubLIPS(int mfield, int slot, int repeat);
int WritePageTexts();
int WriteFormTexts();
// Decorations: the definition at the start of a text pass (resets what was sent), one item's
// five values (only the changed ones are sent), and the text colour of a colour form.
void DecoratedCharCmdLIPS(int a, int b, int c, int d, int e, int f, int g, int h, int i);
void InitDecorationLIPS();
void SetCharDecorationLIPS(int bold, int italic, int outline, int shadow, int meido);
void TextColorLIPS(int a, int b);
// The Shift-JIS pair of a character's vertical form (unchanged when it has none).
void SwapVerticalJisPair(unsigned char* lead, unsigned char* trail);

// Rasters.
void D_BitmapLIPS(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last_bytes, int block_bytes);
// The first `bytes` bytes of a raster's blocks (every block but the last block_bytes long)
// into the print buffer.
void WriteRasterRows(uint8_t** blocks, int count, int last_bytes, int block_bytes, long bytes);
// A colour picture: the scaled BMP image as RGB rows (D_Bitmap2 of the writer interface), and
// the raster of its pixels at x, y (1/400 inch) from the stored rows (bottom row first,
// pixel_bytes / height bytes each) through the colour table of palette_count entries (16 or
// 256; 0: 24-bit rows).
void D_Bitmap2LIPS(int x, int y, int w, int h, const uint8_t* bmp, size_t size, const char* path);
void Pctl_Color_Image(int x, int y, int width, int height, const uint8_t* pixels, long pixel_bytes,
                      const uint8_t* colours, int palette_count);
// The colour row of the raster that goes to the writer next (-1: none).
void SetRasterColourRow(int32_t row);
// The resolution the next rasters were prepared at (0: [LIPS4] BarcodeResol, as barcodes are).
void SetRasterResolution(int dpi);

}  // namespace lips
