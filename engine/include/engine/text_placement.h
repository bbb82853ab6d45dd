// How a field's or a text's characters sit in their room: the Keta cut (never inside a
// double-byte character), the six alignment kinds, the inter-character pitch in whole dots
// plus 1/100000 fractions, blanking under Mask objects, Move objects that copy part of a field
// into an mField, the rotation and offset of characters in vertical writing, and full-width
// forms of half-width katakana. The writers and the field output call these; every text is
// Shift-JIS (a lead byte and its trail byte are one full-width character of two cells).
#pragma once
#include <string>
#include <string_view>

#include "engine/tables.h"

namespace engine {

// Fractions of the pitch are counted in these units.
constexpr int kPitchFraction = 100000;

// Bytes of text, from the left, that field.Keta has room for. *half and *full count the
// half-width and full-width characters taken (they are added to, so pass them zeroed).
int CountKetaBytes(const FieldRecord& field, const char* text, int* half, int* full);
// The same, counted from the right end of text.
int CountKetaBytesRight(const FieldRecord& field, const char* text, int* half, int* full);
// Bytes of blanks (" " or the full-width blank 0x81 0x40) at the end or at the start.
int CountTrailBlanks(const char* text);
int CountLeadBlanks(const char* text);
int CountTrailBlanks(std::string_view text);
int CountLeadBlanks(std::string_view text);

// Alignment and pitch of one field occurrence's text in its extent (EndPos minus the start,
// in the writer's units). half/full: advance of a half-width and of a full-width character;
// height: the character height (vertical advance). The text may be cut, padded, trimmed or
// replaced by Keta "*" in place. The offsets are only set by the centred kinds. For an mField
// (is_mfield) index names an mField record. With lead_blanks, the single-byte blanks that
// right-align a horizontal text are not put in front of it but counted there (0 when none),
// for a writer that only steps over them.
void GetFieldMojikanPitch(bool is_mfield, int index, int slot, std::string* text, int extent,
                          int half, int full, int height, int* p1, int* p2, int* offset_x,
                          int* offset_y, int* lead_blanks = nullptr);
// The same for a Field occurrence's text given as a view (every field of every page asks):
// where the placement only trims the text or counts its right-aligning blanks, *text is left
// viewing the caller's bytes; where it makes a new text, that is in *made, which *text views.
void GetFieldMojikanPitch(int index, std::string_view* text, std::string* made, int extent,
                          int half, int full, int height, int* p1, int* p2, int* offset_x,
                          int* offset_y, int* lead_blanks);

// Pitch of a fixed Text (is_ftext false) or fText object over its extent.
void GetTextMojikanPitch(bool is_ftext, int index, const char* text, int extent, int half, int full,
                         int vertical, int* p1, int* p2);

// Replaces the characters of text that fall under the field's referenced Mask objects (for
// the current page part) by blanks of the same width. half/full: the character advances.
void MaskReferencedText(const FieldRecord& field, std::string* text, int half, int full, int p1,
                        int p2);
// Most fields reference no mask: they are passed over here, where every occurrence asks.
inline void MaskFieldText(const FieldRecord& field, std::string* text, int half, int full, int p1,
                          int p2) {
  if (field.MaskRefCount > 0 && !text->empty()) MaskReferencedText(field, text, half, full, p1, p2);
}

// Copies parts of Field texts into mField occurrences for page part `part` (Move objects),
// blanking what was copied in the source. Works on the output slots.
void MoveFieldData(int part);

// Object kinds of GetTateCharRotate; the writers number their text objects the same way.
enum TateObject { kTateText = 0, kTateField = 1, kTateFText = 2, kTateMField = 3 };

// Calls visit with the Text, Field, fText or mField record that kind (numbered as TateObject)
// and index name; false, with no call, when its table holds no such record.
template <class Visit>
bool VisitTextObject(int kind, int index, Visit&& visit) {
  const EngineTables& t = Tables();
  const auto at = [&](const auto& table) {
    if (!table.rec || index < 0 || index >= table.count) return false;
    visit(table.rec[index]);
    return true;
  };
  switch (kind) {
    case kTateText:
      return at(t.text);
    case kTateField:
      return at(t.field);
    case kTateFText:
      return at(t.ftext);
    case kTateMField:
      return at(t.mfield);
  }
  return false;
}
// Rotation and offset of one character in vertical writing: 1 when the character is in the
// vertical-writing table (angle in degrees, dx/dy in the cell's units, swapped when the cell
// turns by 90 or 270), else 0 with every output 0. second is 0 for a one-byte character.
int GetTateCharRotate(int kind, int index, int* angle, int* dx, int* dy, int* swapped,
                      int cell_width, int cell_height, int first, int second);

// The full-width Shift-JIS code (lead byte << 8 | trail) of a half-width katakana byte
// 0xA1..0xDF; any other byte comes back unchanged.
int HanKanaToZen(int byte);

}  // namespace engine
