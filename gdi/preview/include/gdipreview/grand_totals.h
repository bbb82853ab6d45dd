// The preview's grand totals: after a key-in edit the last page's totals over the pages of
// the run of continued pages that it ends (SUM, MAX, MIN, AVG, COUNT of a repeated field;
// the engine's totals restart after each run) are computed again, the last page
// from the engine's slots, the pages before it from the page store. The formula library's
// own aggregates are running totals, which a page computed again would count twice.
//
// Also here: the occurrence slots of a field and the minus marks, which key-in shares.
#pragma once
#include <string>
#include <vector>

namespace engine {
struct FieldSlot;
}

namespace preview {

class PageStore;

// The data slot of a field's occurrence (repeat fields: first slot + occurrence); null when
// the table has no such slot.
engine::FieldSlot* OccurrenceSlot(int field, int occurrence);
// Its index among the engine's slots; -1 when the table has no such slot.
int OccurrenceSlotIndex(int field, int occurrence);
std::string OccurrenceText(int field, int occurrence);
// The text into the slot and its input twin, cut at the slot's room (never inside a
// double-byte character).
void SetOccurrenceText(int field, int occurrence, const std::string& text);

// The [Vuzed] MinusMark marks of this process's settings (wc::ParseMinusMarks), read once;
// the number texts are made plain by wc::PlainNumber (writercommon/unformat.h).
const std::vector<std::string>& MinusMarks();

// The totals of the engine's page, the last of pages stored pages (the pages of its run
// before it read from store). MAX and MIN start from the first value that holds data; AVG of no value and MAX
// or MIN of no value leave the field as it is; a result goes into the total's first slot,
// its value when the slot holds a value, else its "%f" text cut at the slot's room. The
// number of fields computed.
int RecalcGrandTotals(const PageStore& store, int pages);

}  // namespace preview
