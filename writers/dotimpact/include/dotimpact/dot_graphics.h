// The serial dot printers' graphics: rules and boxes drawn into a 24-row band image and
// printed as downloaded 24 x 24 cells or as bit images, pictures and barcodes as bit-image
// bands, and the bar element widths of a bit-image barcode (the LPBAR state). The bytes leave
// through the printer's PutEscBuff.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dotimpact {

// --- Bar element widths (LPBAR) ------------------------------------------------------------
struct LpBarState {
  // Widths in dots of the run classes 1..4 (index 0..3); for the two-width kinds (NW-7,
  // Code 39, ITF) class 1 is the narrow and class 3 the wide element.
  int bar[4] = {}, space[4] = {};
  // Runs of 1..4 modules in the pattern, counted by the band printer.
  int bar_runs[4] = {}, space_runs[4] = {};
  int module_measure = 0;    // M: ten times the dots per module the field allows
  int bar_height_value = 0;  // the band printer's bar height, in dot rows
  int total_bar = 0, total_space = 0, total = 0;
  int bar_length = 0, text_size = 0;
};
LpBarState& LpBar();
// The widths of the four run classes and the totals from the run counts. kind: 10 + the
// barcode type; n, m: the module size of the two-width kinds (a row applies when both equal
// it); extra: eight extra dots, the first four added to the bar classes 1..4, the last four to
// the space classes (null: none); density counts only with adjust 1.
void SetBarModuleWidth(int kind, int n, int m, const int* extra, int adjust, int density);
// Bar length (far edge - X, or - Y for a vertical field) and the text size from the field.
void SetBarHeight(int field);

// --- Bit-image bands -------------------------------------------------------------------------
// One band (the item's band index) of a 1-bit picture: rows of row_bytes, most significant bit
// leftmost, 1 = ink, in `count` blocks of rows_per_block rows (block_bytes each; the last
// holds last_bytes).
void BitmapBandOut(int unit, int width, uint8_t* const* blocks, int count, int block_bytes,
                   int row_bytes, int rows_per_block, int last_bytes);
// One band of a barcode from its module pattern (bits, most significant first, 1 = bar),
// each run widened to the dot width of its class so that the barcode fills its field.
// measure: only the widths (LpBar().total) are computed. False when nothing could be printed.
bool BarcodeBandOut(int unit, int field, const uint8_t* pattern, int modules, int kind,
                    bool measure);
// The columns the band printer gives the pattern of field `field` in target dots.
int FittedColumns(const uint8_t* pattern, int modules, int kind, int target, int field);
// The narrow width in dots the band printer fits to target dots without the adjustment (the
// barcode width table's measure of a field's full length).
int DesignedNarrow(const uint8_t* pattern, int modules, int kind, int target);
// length columns of a turned barcode's band from the stored pattern; the columns printed.
int BarcodeBandTail(int unit, int length);
struct BandState {
  int target_width = 0, narrow_bar = 0, narrow_space = 0;
  std::vector<uint8_t> stored_pattern;  // 255 bar, 0 space: one entry per barcode column
  int printed_columns = 0;
  int column_offset = 0;  // the field output's column of printer dot 0 (PC-PR201)
  // The page's barcode density (1: the adjusted two-width kinds one dot wider a module), set
  // by every Page_Out: the engine's page record holds none, so [Barcode] Density decides.
  int density = 0;
  // Rises at every rule cell download: the rule cells use the user codes 0x777B..0x777E, so a
  // glyph output's "downloaded last" code is stale once this has moved.
  unsigned rule_downloads = 0;
};
BandState& Bands();

// The dot printers' barcode data check: the dot family's check with the Code 39 length rule
// always on and control bytes refused; the status is set only for the first band of an
// occurrence and unless quiet. 1: the data may be printed, -1: not.
int CheckBarcodeData(int unit, int field, int slot, int quiet);

// --- Rules and boxes -------------------------------------------------------------------------
// Band columns: wider rules are clipped to it.
inline constexpr int kBandColumns = 2976;
// Draws every rule item starting on the band of item `unit` (marking it done: data_style
// 99) and prints the band's inked runs; the last printed column (PC-PR201: minus the column
// offset), or -1 when the band could not be had (status -10, nothing printed). An item already
// printed with its band prints nothing and leaves the head (Printer().unit_end_x) as it is.
int FieldLineLPCtrl(int field, int unit);
// The dash patterns are built again at the page's first rule.
void RulePageReset();

// The writer's picture and barcode hooks (DotWriterHooks::PutBitmapImage / PutBarcodeImage):
// a picture's rows go to BitmapBandOut (sizes: block bytes, row bytes, rows per block, last
// block bytes; its height and width noted for the measure pass); a barcode's image is its
// module pattern, `width` modules of bits in `row_bytes` bytes.
int PutBitmapImage(int item, int field, int x, int y, int height, int row_width,
                   uint8_t** blocks, int count, const int* sizes);
int PutBarcodeImage(int item, int field, int x, int far_edge, int y, int zen_font,
                    int row_bytes, int width, int height, const uint8_t* image, int quiet);

// --- Underlines --------------------------------------------------------------------------------
// With LinePrint 1: a Line record (two for units 3 to 5) for every underlined field copy of the
// page, appended to the Line table in 1/400 inch. Returns the Line count before, which the
// page routine puts back after the page, so that copies and page parts do not add them again.
int DrawUnderLine();
// [Attribute] UnderLineArea is read again at the next DrawUnderLine (tests).
void ResetUnderLineArea();

namespace detail {
// The band's work areas (tests inject a failure).
extern void* (*g_band_alloc)(size_t bytes);
}  // namespace detail

}  // namespace dotimpact
