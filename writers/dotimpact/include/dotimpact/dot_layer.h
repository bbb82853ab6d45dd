// The dot-impact layer: a dot or label printer is fed once from the top of the page to the
// bottom, so the layer turns every text, line, box and picture of the form into a field
// (a pseudo-field, named with a leading "*"), expands repeated fields into one record per
// occurrence, converts positions to printer dots, sorts the occurrences from the top of the
// page to the bottom and hands them one by one to the writer; after the page the field table
// is put back as it was.
//
// The layer works in the engine's tables of the back-end it is linked into (its Field table,
// data slots and first-slot indexes, and the dot build's work tables, engine/work_tables.h).
// A dot writer fills one table of hooks (DotWriterHooks) and runs its page through
// RunDotPage, or through the steps one by one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/tables.h"

namespace dotimpact {

// One field occurrence of a page in print order.
struct PrintItem {
  int32_t number;   // the 1-based index of the field record after the rebuild
  int32_t number2;  // the same
  char name[32];
  int32_t tate_num, tate_den, yoko_num, yoko_den;
  int32_t right;  // x of the right end
  int32_t x, y;   // start, in dots
  int32_t direction, data_style, keta, size;
  int32_t band;  // 0 when built; a writer's barcode output counts in it; a piece's band index
  int32_t band_count;  // pieces the object was cut into (0 or 1: one)
};

// A glyph image a writer's GlyphCharOut drew (1 bit per dot, rows of row_bytes).
struct DotGlyph {
  int width = 0, height = 0, row_bytes = 0;
  std::vector<uint8_t> bits;
};

// The operations a dot writer gives the layer. Null: the operation is empty (Rebuild_FIELD:
// the KM708A build, RebuildField(Conv400To200); Convert400toXXX: ConvertFields with the
// conversion RebuildField was given; PageLineCount: the Line table's count).
struct DotWriterHooks {
  // One field occurrence, in print order: the field record (after the rebuild), its data
  // slot, the repeat (always 0 after the rebuild) and the print item's index.
  void (*D_FieldSubXXXX)(int field, int slot, int repeat, int item) = nullptr;
  // One text: pitches and the gap in dots (fraction in 1/100000 dot), writing direction and
  // rotation; blanks 1 prints Keta blanks in its place.
  void (*Poutput_Text)(int field, int item, int half_pitch, int full_pitch, int gap,
                       int gap_fraction, int direction, int rotation, char* text,
                       int blanks) = nullptr;
  // The rebuild of the page's fields into print items; false when its tables cannot be had
  // (the status is -10 and nothing is printed).
  bool (*Rebuild_FIELD)() = nullptr;
  // Positions of the first `count` field records from 1/400 inch to the writer's dots.
  void (*Convert400toXXX)(int count) = nullptr;
  // A width x height glyph of the Shift-JIS code; false when it cannot be drawn.
  bool (*GlyphCharOut)(int field, int a, int b, int width, int height, int code,
                       DotGlyph* glyph) = nullptr;
  // Before and after the field pass of D_Field.
  void (*FieldPassBegin)() = nullptr;
  void (*FieldAttrReset)() = nullptr;
  // A picture as bit-image bands: item, field, position, height and row width in dots, the
  // raster blocks with their sizes.
  int (*PutBitmapImage)(int item, int field, int x, int y, int height, int row_width,
                        uint8_t** blocks, int count, const int* sizes) = nullptr;
  // The one-row image of a barcode as bit-image bands.
  int (*PutBarcodeImage)(int item, int field, int x, int far_edge, int y, int zen_font,
                         int row_bytes, int width, int height, const uint8_t* image,
                         int quiet) = nullptr;
  // The writer's count of lines for the page (the Line table's, raised by the underline lines
  // a writer appended to it).
  int (*PageLineCount)() = nullptr;
  // The printer's width in dots of a line or box element's width (`direct` non-zero: in 1/400
  // inch; else in the element's own unit). Null: the KM708A's (1/400 inch halved, else as it
  // stands). The layer then raises it to 1, and a box's even width above 1 to the odd one.
  int (*LineWidth)(int width, int direct) = nullptr;
};

// The writer's hooks; null puts back a table of empty hooks. The table must outlive its use.
void SetDotWriter(const DotWriterHooks* hooks);
const DotWriterHooks& DotWriter();

// The layer's state for the back-end (one per library).
struct DotLayerState {
  // [DotPrinter] switches, set by the writer's page routine.
  int text_print = 1, line_print = 1, bitmap_print = 0;
  // Set by the page routine before the pass, cleared at the end of the rebuild: the page is
  // being re-laid (the field ratio reads the rebuild copy).
  bool pass_mark = false;
  // The page's rebuild could not have its tables (status -10): the page printed nothing.
  bool page_failed = false;
  // The page copy of the records is taken (RecoverField restores only from one).
  bool page_copied = false;
  int fields_with_parts = 0;   // Field count after AddFormPartsToField
  int parts_base = -1;         // Field count before it (-1: no parts added since the form)
  int parts_slot_base = 0;     // and the slots in use before it
  int real_field_count = 0;    // data slots in use, saved by ChangeFormPartsToField
  int fields_before_pass = 0;  // Field count the page routine saved before D_Field
  int rebuild_records = 0;     // records in the rebuild copy
  int records_written = 0;     // records the rebuild wrote into the Field table (high mark)
  // The item being printed: its direction and band counter.
  int current_direction = 0, current_band = 0;
  // The last picture a writer's picture hook measured, in dots.
  int picture_height = 0, picture_width = 0;
  // The Mask records are in dots for the rest of the page. The page puts them back in 1/400
  // inch at its end (RecoverField), so that a page stored or printed again finds them as the
  // first page did.
  bool masks_converted = false;
  std::vector<std::array<int, 4>> saved_masks;  // X1, Y1, X2, Y2 of each, at the page copy
  // What pseudo-fields of texts and pictures carry to their slots, by field index: a text of
  // up to 255 bytes or a picture's file name (the record has room for neither).
  std::vector<std::string> carried;
  // The print items (primary and secondary) and the sort's index: one per occurrence, made by
  // the rebuild, freed after the page.
  PrintItem* items = nullptr;
  PrintItem* items2 = nullptr;
  int32_t* order = nullptr;
  int item_room = 0;
  int item_count = 0;
};
DotLayerState& Layer();

// --- Form parts as pseudo-fields ---------------------------------------------------------
// Pseudo-fields AddFormPartsToField would append with the current switches.
int PseudoFieldCount();
// Appends one pseudo-field per form text, line, box and picture the switches select, then
// AssignPseudoFieldSlots. False (status -10, nothing appended) when the tables have no room.
bool AddFormPartsToField();
void AssignPseudoFieldSlots();
// Moves each pseudo-field's content into its data slot (records 0 to fields_with_parts).
void ChangeFormPartsToField();
// 1/400 inch to 1/200 inch, halves away from zero.
int Conv400To200(int x);
// The same rounding as engine RoundOff (half away from zero), for the ESC/P conversion.
int RoundOff2(float x);
// The other dot units (the KM708B's 1/300 inch is engine::Conv400To300): 160 and 180 dots per
// inch (PC-PR201, ESC/P), rounded the same way.
int Conv400To160(int x);
int Conv400To180(int x);

// --- Field rebuild and print order -----------------------------------------------------------
// Empties every data slot in use that holds only blanks, tabs and full-width blanks.
void DeleteSpaceField();
// Sets the Field count to `count`, then applies the attribute entries of the first slots:
// mode 0 of fields without repeats, 1 of repeated ones, any other mode of both.
void Mod_FieldAttr(int mode, int count);
using Conversion = int (*)(int);
// The KM708 rebuild with its unit: the rebuild copy, one record per occurrence, the entries of
// repeats, the conversion (the writer's Convert400toXXX, else ConvertFields(conv)), the print
// items and XYSort. False (status -10, no item table) when its tables cannot be had.
// `pieces`, when given, runs on the items in table order (item i of field i) before the sort:
// it may correct them and append band pieces (GrowItemTables); false fails the page as above.
bool RebuildField(Conversion conv, bool (*pieces)() = nullptr);
// Room for at least n print items, the items made so far kept. False (nothing changed) when
// the tables cannot be had.
bool GrowItemTables(int n);
// The KM708 conversion of the first `count` field records (and, once per form read, the
// Mask records).
void ConvertFields(int count, Conversion conv);
// Sorts the primary item table: y, then the vertical magnification (0, 1, 2), then x, then
// table order.
void XYSort();
// The field pass of a page: the writer's FieldPassBegin, the link pass, the rebuild, then
// every printable occurrence in print order through D_FieldSub, and FieldAttrReset.
void D_Field();
// Cuts trailing bytes below 0x20 from the slot's text, then the writer's D_FieldSubXXXX.
void D_FieldSub(int field, int slot, int repeat, int item);
// After the page: the counts, the first-slot indexes and every record up to fields_with_parts
// from the page copy; line, box and text pseudo-fields carry their slot's text again.
void RecoverField();
// The Mask records in 1/400 inch again, as the page copy found them (RecoverField; a page that
// failed after its pass).
void PutMasksBack();
// The item tables of a page, freed (null-safe).
void FreeLabelTables();

// --- One page -----------------------------------------------------------------------------
// The steps a dot writer's Page_Out shares: room for the pseudo-fields, AddFormPartsToField
// when add_parts, the page copy, the pass mark, ChangeFormPartsToField, DeleteSpaceField,
// Mod_FieldAttr(0), page_reset, D_Field, RecoverField and the item tables freed. False when a
// table could not be had: the status is -10 and the page printed nothing.
bool RunDotPage(bool add_parts, void (*page_reset)());
// Whether this Page_Out adds the form's parts: the form's first page and the first copy of
// every page (each copy after it keeps the pseudo-fields of the first).
bool FormPartsDue();
// A slot's text as a dot writer prints it: at most 512 bytes, cut on a copy at a character
// boundary.
std::string SlotText(int slot);

// --- What the engine's dot build asks of the layer -------------------------------------------
// The writer's DeAlloc_LP: the layer's tables and the engine's work tables freed.
void DeAlloc_LP();
// The writer's FormLoaded: the new form's Mask records are still in 1/400 inch.
void FormLoaded();
// The dot build with the layer's hooks (the vertical item outside the pass, the rebuild copy
// ScaleByFieldRatio reads): the build a dot back-end's descriptor names.
const engine::EngineBuild& LayerBuild();
// A copy of a dot family row with the layer's hooks (the dot printers' row, a test's variant).
engine::EngineBuild WithLayer(engine::EngineBuild base);
// The layer's print-manager hooks (a stored page's work tables, the addresses written back).
void WithPrintManager(engine::EngineBuild* build);

// --- Half-width to full-width JIS ----------------------------------------------------------------
// The cell byte HanToZenJis shares with its caller, who stores the half-width character in it
// first; it is overwritten for symbols and katakana only.
unsigned char& HanZenCell();
// The row byte of the JIS X 0208 code of the full-width form of a half-width character (low
// byte of c; 0x20 to 0x7E, 0xA1 to 0xDF); 0 for any other byte.
int HanToZenJis(unsigned c);

namespace detail {
// The allocation of the item tables (tests inject a failure here).
extern void* (*g_item_alloc)(size_t bytes);
// The sort of the rebuild (the benchmark puts its peer here).
extern void (*g_sort)();
// The work tables of a stored page (tests inject a failure here).
extern bool (*g_pm_work_tables)(int slots);
}  // namespace detail

}  // namespace dotimpact
