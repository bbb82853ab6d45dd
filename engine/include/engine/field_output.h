// Field output of a page part: FieldsOut and MFieldsOut, which the writer's Page_Out calls;
// the per-occurrence attribute entries applied to the field record for the time of its
// output (SetDataToField, also the read side of GetAttribute); and the engine's link-field
// pass, which moves what a field cannot hold into the field named by its LinkField.
#pragma once
#include <functional>
#include <string>

#include "engine/build.h"
#include "engine/tables.h"

namespace engine {

// Attribute items, numbered as the ATTR/ATTN entries "<item>=<value>" store them.
enum AttrItem : int {
  kAttrZenFont,
  kAttrHanFont,
  kAttrSize,
  kAttrKeta,
  kAttrTateBai,
  kAttrYokoBai,
  kAttrMeido,
  kAttrBold,
  kAttrItalic,
  kAttrOutLine,
  kAttrShadow,
  kAttrHensyu,
  kAttrDataStyle,
  kAttrDirection,
  kAttrRotation,
  kAttrCalc,
  kAttrEdit,
  kAttrLock,
  kAttrHanZen,
  kAttrUnderLine,
  kAttrLinkField,
  kAttrX,
  kAttrY,
  kAttrTsuzuri,
  kAttrPalette,
  kAttrPaint,
  kAttrItemCount
};

// Draws every Field occurrence with data (after the link pass), then every mField one,
// through the writer's field operations. Field records are put back as they were.
void FieldsOut();
void MFieldsOut();

// True for a Field record whose occurrences never print, whatever its part mask: never
// printed by its flags, switched off, or copied away into a sub-form copy.
bool FieldSwitchedOff(const FieldRecord& f);
// True for a Field record that prints on the page part being printed: not switched off, and
// its part mask has no '0' at the part. Whatever a field carries along (underline, paint, a
// rule printed in a band with others) prints only with it.
bool FieldPrintsOnThisPart(const FieldRecord& f);

// read 0: writes value into Field record `field`; read 1: the item's current value as text
// into *out. Items above Tsuzuri do nothing. Returns 0, or -1 for a field outside the table.
int SetDataToField(int field, int item, const char* value, int read, std::string* out);
// One stored entry "<item>=<value>" of output slot `slot`, applied to Field `field`.
void ApplyAttrEntry(int field, int slot, const char* entry);
// Every Field occurrence whose slot holds an entry of `item`: the occurrence's other entries
// (not Calc or Edit) are applied to its Field record, fn gets the field, the repeat index and
// the last entry of `item`, and the record is put back. fn returns false to end the walk.
void EachOccurrenceWithEntry(
    int item, const std::function<bool(int field, int repeat, const std::string& entry)>& fn);
// The number before "=" (blanks ignored); -1 when there is none.
int GetAttrEntryNo(const char* entry);
// The text after the first "=", blanks removed, up to the end, CR or LF.
std::string GetAttrEntryValue(int slot, const char* entry);
// Advance of one cell along the writing direction, and the room left beside Keta cells.
int GetFieldExtent(const FieldRecord& field, int* slack);
void RecalcFieldExtent(FieldRecord* field, int slack);
// RepeatPitchFrac x n / 100, toward zero: the fractional part of occurrence n's offset.
// The build may name another record to read it from (FieldVariant::ratio_record).
inline int ScaleByFieldRatio(const FieldRecord& field, int n) {
  const FieldRecord* f = &field;
  if (auto other = Build().field.ratio_record)
    if (const FieldRecord* r = other(&field)) f = r;
  return static_cast<int>(static_cast<long long>(f->RepeatPitchFrac) * n / 100);
}

// The link-field pass over the output slots (run by FieldsOut).
void LinkProc();
// Parses a delimiter text ([LinkField] Delimiter or a field's LinkDelimiters) into the list
// in use; none or "" empties it. A malformed text is reported and leaves the list empty.
bool SetLinkDelimiters(const char* text);
void FreeLinkDelimiters();

}  // namespace engine
