// The engine tables: one array of the records of abi/form_records.h per object kind of a
// loaded form, the Page record, the count block of the counting pass and the side arrays the
// reader fills.
#pragma once
#include <cstddef>
#include <cstdint>

#include "abi/form_records.h"

namespace engine {

// The form's own counts, saved at the end of a read so the report layout can put the
// tables back after a page that added objects.
struct OwnCounts1 {
  int32_t Line, Box, Text, Field, Bitmap, fText, fField, Mask, Move, Paintptn;
};
struct OwnCounts2 {
  int32_t Box, Line, Text, Field, Bitmap, fBox, fText, fLine, Mask, mField, Slots, SubForm, Record;
};

// One engine table: its records, the room allocated and the records in use.
template <typename T>
struct Table {
  T* rec = nullptr;
  int32_t cap = 0;    // records allocated
  int32_t count = 0;  // records in use
};

// Everything a loaded form consists of. One instance per loaded back-end (Tables()).
// Allocated by AllocFormTables, filled by ReadFormDefinition, freed by FreeFormTables.
// The field table was read anew or freed: the name index of FindFieldByName is rebuilt.
void FieldNamesChanged();

struct EngineTables {
  // In the allocation order of AllocInitialize.
  Table<LineRecord> line;
  Table<TextRecord> text;
  Table<BoxRecord> box;
  Table<BitmapRecord> bitmap;
  Table<MaskRecord> mask;
  Table<MoveRecord> move;
  Table<MFieldRecord> mfield;
  Table<FLineRecord> fline, fline2;  // the second of each is the writers' working copy
  Table<FTextRecord> ftext;
  Table<FBoxRecord> fbox, fbox2;
  Table<QRCodeRecord> qrcode;
  Table<FFieldRecord> ffield;
  Table<FieldRecord> field;
  Table<PaintptnRecord> paintptn;
  Table<SubFormRecord> subform;
  Table<RecordRecord> record;
  Table<RensyaInfRecord> rensya;

  PageRecord page{};

  // First-slot tables: cap + 1 ints each. The reader stores each record's RpCnt; the
  // interpreter turns them into first-slot indexes (SetFieldSlotOffsets).
  int32_t* field_slot_start = nullptr;
  int32_t* mfield_slot_start = nullptr;

  // Per-field texts of tokens 74 and 75, indexed by field index; hdr_com_size entries.
  char** hdr = nullptr;
  char** com = nullptr;
  int32_t hdr_com_size = 0;  // Field occurrences counted (without spares)
  // Entries from here on are null: only a read fills them (the reader and the form cache),
  // each at the index of the record it stores, so a free need look no further.
  int32_t hdr_com_filled = 0;

  int32_t slot_count = 0;              // field data slots: sum of RpCnt + 1, plus 1 per fField
  int32_t merge_fields = 0;            // fields whose Flg has bit 2 or 128
  bool repeated_fields = false;        // a Field line with a non-zero RpCnt was counted
  int32_t adjust_x = 0, adjust_y = 0;  // AdjtF form adjustment

  // BarcodeElement: Code39, NW-7, ITF, JAN, Code128 module tables.
  int32_t bar_code39[5]{}, bar_nw7[5]{}, bar_itf[4]{}, bar_jan[8]{}, bar_code128[8]{};

  bool loaded = false;  // a READ succeeded and DeAlloc has not run since
  // Once the layout grew the Field table: the end of the records written since records' blocks
  // were last freed (the room before the growth, then what each growth made room for); a free
  // looks no further, since growth leaves the rest untouched. -1: not grown, the whole table.
  int32_t field_written = -1;
  OwnCounts1 own1{};
  OwnCounts2 own2{};
  FormCounts counts{};  // the count block the tables were made from
};

// Inline, as State() is: a field call and every field drawn ask for it several times. One
// instance per back-end library (its symbols are hidden, and no UNIQUE symbol is made).
inline EngineTables& Tables() {
  static EngineTables t;
  return t;
}

// Makes every table of the count block, as AllocInitialize does (Line, Text, Box + 10,
// Bitmap, Mask, Move, mField, fLine x2, fText, fBox x2, QRCode, fField, Field, Paintptn,
// SubForm, Record, RensyaInf) and the two first-slot tables. A count of 0 makes no table.
// Every table is attempted; returns false when any allocation failed (the caller sets -10).
// Frees what an earlier call made first.
bool AllocFormTables(const FormCounts& counts);
// Frees every table and the blocks records own (LinkDelimiters, layout buffers, QR lists,
// Hdr and Com texts), clears all counts and the loaded mark. Safe to call twice.
void FreeFormTables();
// Room in the tables for a page composed with more records than they now hold (a report
// page of record copies, brought back by the preview): at least records[] of Line, Box,
// Text, Bitmap and Field, slots data slots, then fLine, fBox and fText (in that order, nine
// counts). The counts stay as they are. 0 when every table has the room, else the number of
// the first table that could not grow (1 Line, 2 Box, 3 Text, 4 Bitmap, 5 Field or slots,
// 6 fLine, 7 fBox, 8 fText).
int ReserveTableRoom(const int32_t (&records)[9]);

}  // namespace engine
