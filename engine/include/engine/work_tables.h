// The dot family's work tables beside the Field table: its layer prints a page in one pass
// over every field, so it keeps a copy of the field records of a label, an expansion table
// for the fields it rebuilds and a copy of the first data-slot indexes. The engine makes them
// at AllocInitialize, grows them with the Field table (ExpandFieldTables) and frees at DeAlloc
// what the writer's DeAlloc_LP left; a build asks for them with EngineBuild::field_work_tables.
//
// Read the pointers through WorkTables() every time: a growth may move each table.
#pragma once
#include <cstdint>

#include "engine/tables.h"

namespace engine {

struct FieldWorkTables {
  FieldRecord* saved = nullptr;  // a copy of every field record of the label
  int saved_records = 0;
  FieldRecord* expansion = nullptr;  // the rebuilt fields of a page
  int expansion_records = 0;
  int32_t* work_index = nullptr;  // a copy of the first data-slot indexes
  int work_index_entries = 0;
  // Pages output since the form was set up (0: the next page is the form's first).
  int label_counter = 0;
  // The field records the layer works on: the form's own after a read, raised as fields are
  // added to the table for the page (copies, pseudo-fields), set back with the counts.
  int label_fields = 0;
};

FieldWorkTables& WorkTables();
// AllocInitialize: the saved-record table for `slots` records (made anew), the expansion table
// (slots + 100) and the work index (slots + 100 entries), each only when not yet made; a block
// FreeWorkTables kept is taken where it holds as many, uncleared. False
// when memory cannot be had; what was made stays until FreeWorkTables.
bool AllocWorkTables(int slots);
// The Field table and the slots grew by `fields` and `slots`: every work table takes the data
// slots now allocated. False (nothing moved that was not made larger) when memory is short.
bool GrowWorkTables(int fields, int slots);
// Gives them up (null-safe; the writer's DeAlloc_LP may have done so already): their blocks
// are kept for the next AllocWorkTables, which takes each one that is large enough.
void FreeWorkTables();
// Frees the kept blocks (the back-end's unload).
void DropKeptWorkTables();

// The dot layer's room for a page: `more` Field records and data slots past those in use (its
// pseudo-fields), and a Field record and first-slot index for every data slot then in use (its
// rebuild writes one record per field occurrence, the slots of repeats included). Counts are
// not changed. False when memory cannot be had (the caller sets -10).
bool GrowForDotLayer(int more);
// Field records the layer may write: the Field table's room and the first-slot indexes'
// (one entry more than records, the end of the last field's slots).
int DotLayerRoom();

}  // namespace engine
