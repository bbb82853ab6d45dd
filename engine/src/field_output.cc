// FieldsOut and MFieldsOut: the field loops of a page part, which hand every occurrence with
// data to the writer; and the attribute entries an application stored per occurrence
// (ATTR/ATTN), applied to the Field record only while that occurrence is drawn. The writer
// reads the record in the table, so the loop saves it, applies the entries and puts it back.
#include "abi/status.h"
#include "engine/field_output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/sjis.h"

namespace engine {
namespace {

int AttrCount(int slot) {
  EngineState& st = State();
  if (!st.pFieldBuff || slot < 0 || slot >= SlotsInUse()) return 0;
  const FieldSlot* s = st.pFieldBuff[slot];
  return s->Attrs ? s->AttrCount : 0;
}

// Start of the field along its writing direction.
int Start(const FieldRecord& f) { return f.Direction != 0 ? f.Y : f.X; }

std::string Text(const char* field, size_t room) {
  return std::string(field, strnlen(field, room));
}

// The entries may come from another slot than the field's own, as for a copied field. They change
// the record in the table, so the caller saves it first and puts it back.
void ApplyAllEntries(int field, int entries_slot) {
  EngineState& st = State();
  const FieldSlot* s = st.pFieldBuff[entries_slot];
  for (int e = 0; e < AttrCount(entries_slot); ++e) {
    std::string entry(s->Attrs[e], strnlen(s->Attrs[e], sizeof s->Attrs[e]));
    ApplyAttrEntry(field, entries_slot, entry.c_str());
  }
}

std::string Format(const char* fmt, double v) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

// Returns the advance per character, and in slack what EndPos holds beyond Keta such advances.
// Size 100 across the page gives cell 27; doubled by YokoBai 2/1 the pitch is 54, and with X 100,
// EndPos 650 and Keta 10 the slack is 650 - 100 - 540 = 10. A zero denominator means no scaling.
int GetFieldExtent(const FieldRecord& f, int* slack) {
  int cell = f.Size * 400 / 1440;
  int height = f.Size * 400 / 720;
  int pitch = 0;
  if (f.Direction != 0)
    pitch = f.TateBaiDen != 0 ? height * f.TateBaiNum / f.TateBaiDen : height;
  else
    pitch = f.YokoBaiDen != 0 ? cell * f.YokoBaiNum / f.YokoBaiDen : cell;
  if (slack) *slack = f.EndPos - Start(f) - pitch * f.Keta;
  return pitch;
}

// Second half of a pair: GetFieldExtent takes the slack before a change, this restores it after.
// In the example above, Size 120 makes the pitch 66 and EndPos 100 + 10 + 660 = 770.
void RecalcFieldExtent(FieldRecord* f, int slack) {
  int pitch = GetFieldExtent(*f, nullptr);
  f->EndPos = Start(*f) + slack + pitch * f->Keta;
}

// Calls fn for each occurrence that carries an entry for item, with its other entries already in
// the record and the marked one only passed on. fn may change the number of slots, but must leave
// the field table in place, since f still refers into it.
void EachOccurrenceWithEntry(
    int item, const std::function<bool(int field, int repeat, const std::string& entry)>& fn) {
  EngineTables& t = Tables();
  EngineState& st = State();
  if (!t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  int in_use = SlotsInUse();  // read again after each call of fn
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    for (int k = 0; k <= std::max(0, f.RpCnt); ++k) {
      int slot = t.field_slot_start[i] + k;
      if (slot < 0 || slot >= in_use) break;
      const FieldSlot* s = st.pFieldBuff[slot];
      if (!s->Attrs || s->AttrCount <= 0) continue;
      FieldRecord saved = f;
      std::string marked;
      for (int e = 0; e < s->AttrCount; ++e) {
        std::string entry(s->Attrs[e], strnlen(s->Attrs[e], sizeof s->Attrs[e]));
        int no = GetAttrEntryNo(entry.c_str());
        // The formula passes deal with these two, so they are neither applied nor handed to fn.
        if (no == kAttrCalc || no == kAttrEdit) continue;
        if (no == item)
          marked = entry;
        else
          ApplyAttrEntry(i, slot, entry.c_str());
      }
      bool go_on = marked.empty() || fn(i, k, marked);
      in_use = SlotsInUse();
      // Put back before the early return too, so a walk that fn stops leaves no entry behind in
      // the table.
      f = saved;
      if (!go_on) return;
    }
  }
}

// Reads the number before the equals sign with blanks dropped, so " 1 2=x" gives 12. No equals
// sign, no digits or any other character before it gives -1.
int GetAttrEntryNo(const char* entry) {
  if (!entry) return -1;
  const char* eq = strchr(entry, '=');
  if (!eq) return -1;
  std::string digits;
  for (const char* p = entry; p < eq; ++p)
    if (*p != ' ') digits.push_back(*p);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return atoi(digits.c_str());
}

// Takes what follows the first equals sign up to a line end and drops blanks, inner ones too: "5=
// 10.5" gives 10.5, and a later equals sign stays in the value.
std::string GetAttrEntryValue(int, const char* entry) {
  std::string out;
  const char* eq = entry ? strchr(entry, '=') : nullptr;
  if (!eq) return out;
  for (const char* p = eq + 1; *p && *p != '\r' && *p != '\n'; ++p)
    if (*p != ' ') out.push_back(*p);
  return out;
}

// An entry without a valid number becomes item -1, which the range test in SetDataToField turns
// away without a change.
void ApplyAttrEntry(int field, int slot, const char* entry) {
  int item = GetAttrEntryNo(entry);
  std::string value;
  if (item != kAttrUnderLine && item != kAttrPaint) value = GetAttrEntryValue(slot, entry);
  SetDataToField(field, item, value.c_str(), 0, nullptr);
}

namespace {

// Palette of one field: a write gives the field a copy of its colour row with the current
// page part's entry replaced; a read gives the first entry. Nothing without the colour switch.
int FieldPalette(FieldRecord& f, const char* value, int read, std::string* out) {
  bool on = ColourSwitch() > 0;
  if (read) {
    if (out) *out = on ? std::to_string(ColourOf(f.ColourKey, 0)) : std::string();
    return 0;
  }
  if (!on) return 0;
  // The changed colours go into a new row instead of the existing one, because other fields may
  // hold the same key and must keep their colours.
  std::vector<int32_t> row(static_cast<size_t>(ColourPageCount()));
  for (size_t p = 0; p < row.size(); ++p) row[p] = ColourOf(f.ColourKey, static_cast<int>(p));
  size_t page = static_cast<size_t>(std::max(0, StackPosition()));
  if (page < row.size()) row[page] = atoi(value);
  int key = AddColorIndex(row.data());
  // On failure the field keeps its old key.
  if (key < 0) {
    SetErrStatus(paxabi::kNoMemory, "(Palette)");
    return -1;
  }
  f.ColourKey = key;
  return 0;
}

}  // namespace

// With read set, the item's text goes to out; otherwise value is written to the record. Returns -1
// for a field outside the table or a failed palette write; an item outside the range gives 0 and
// changes nothing.
int SetDataToField(int field, int item, const char* value, int read, std::string* out) {
  Table<FieldRecord>& t = Tables().field;
  if (field < 0 || field >= t.count || !t.rec) return -1;
  FieldRecord& f = t.rec[field];
  if (State().debug_on)
    EngineLog(5, "<<SetDataToField>> FieldIdx=[%d] KomokuId=[%d]\r\n", field, item);
  if (!value) value = "";
  if (item == kAttrPalette && Build().field.colour_attributes)
    return FieldPalette(f, value, read, out);
  if (item < 0 || item > kAttrTsuzuri) return 0;
  // Items held in one integer that has no bearing on EndPos; the pointer serves both the read and
  // the write below. The other items need their own conversion or must move EndPos as well.
  int32_t* plain = nullptr;
  switch (item) {
    case kAttrZenFont:
      plain = &f.ZenFont;
      break;
    case kAttrHanFont:
      plain = &f.HanFont;
      break;
    case kAttrMeido:
      plain = &f.Meido;
      break;
    case kAttrBold:
      plain = &f.Bold;
      break;
    case kAttrItalic:
      plain = &f.Italic;
      break;
    case kAttrOutLine:
      plain = &f.OutLine;
      break;
    case kAttrShadow:
      plain = &f.Shadow;
      break;
    case kAttrHensyu:
      plain = &f.Hensyu;
      break;
    case kAttrDataStyle:
      plain = &f.DataStyle;
      break;
    case kAttrRotation:
      plain = &f.Rotation;
      break;
    case kAttrLock:
      plain = &f.Lock;
      break;
    default:
      break;
  }
  if (read) {
    std::string text;
    if (plain) {
      text = std::to_string(*plain);
    } else {
      switch (item) {
        case kAttrSize:
          text = Format("%2.1f", f.Size / 10.0);
          break;
        case kAttrKeta:
          text = std::to_string(f.Keta);
          break;
        case kAttrTateBai:
          // A factor of 1/2 reads as 0.5; a zero denominator reads as 0.0 instead of dividing.
          text =
              Format("%1.1f", f.TateBaiDen ? static_cast<double>(f.TateBaiNum) / f.TateBaiDen : 0);
          break;
        case kAttrYokoBai:
          text =
              Format("%1.1f", f.YokoBaiDen ? static_cast<double>(f.YokoBaiNum) / f.YokoBaiDen : 0);
          break;
        case kAttrDirection:
          text = std::to_string(f.Direction);
          break;
        case kAttrCalc:
          text = Text(f.Calc, sizeof f.Calc);
          break;
        case kAttrEdit:
          text = Text(f.Edit, sizeof f.Edit);
          break;
        case kAttrHanZen:
          text = std::to_string(f.HanZen);
          break;
        case kAttrLinkField:
          text = Text(f.LinkField, sizeof f.LinkField);
          break;
        case kAttrX:
          text = std::to_string(f.X);
          break;
        case kAttrY:
          text = std::to_string(f.Y);
          break;
        case kAttrTsuzuri:
          text = Text(f.Tsuzuri, sizeof f.Tsuzuri);
          break;
        default:
          break;  // UnderLine: nothing
      }
    }
    if (State().debug_on) EngineLog(5, "<<SetDataToField>> data=[%s]\r\n", text.c_str());
    if (out) *out = text;
    return 0;
  }
  int n = atoi(value);
  if (plain) {
    *plain = n;
    return 0;
  }
  switch (item) {
    case kAttrSize: {
      int slack = 0;
      GetFieldExtent(f, &slack);
      // Held in single precision first, as the system does: 10.7 gives 106, not 107.
      float v = strtof(value, nullptr);
      f.Size = static_cast<int>(static_cast<double>(v) * 10.0);
      RecalcFieldExtent(&f, slack);
      break;
    }
    case kAttrKeta: {
      int start = Start(f);
      // Scales the whole length, slack included: from 100 to 650 with Keta 10, a new Keta of 12
      // gives 550 / 10 * 12 = 660 and EndPos 760. A Keta of 0 cannot be divided by, so EndPos then
      // stays.
      if (f.Keta > 0)
        f.EndPos = start + static_cast<int>(static_cast<double>(f.EndPos - start) / f.Keta * n);
      f.Keta = n;
      break;
    }
    case kAttrTateBai:
    case kAttrYokoBai: {
      int slack = 0;
      GetFieldExtent(f, &slack);
      double v = strtod(value, nullptr);
      // One half is the only fraction kept, as 1/2; other values lose their decimals, so 2 becomes
      // 2/1 and 1.5 becomes 1/1.
      int num = v == 0.5 ? 1 : static_cast<int>(v);
      int den = v == 0.5 ? 2 : 1;
      if (item == kAttrTateBai) {
        f.TateBaiNum = num;
        f.TateBaiDen = den;
      } else {
        f.YokoBaiNum = num;
        f.YokoBaiDen = den;
      }
      RecalcFieldExtent(&f, slack);
      break;
    }
    case kAttrDirection:
      // EndPos lies on the axis of writing, so a change of axis moves it by the difference of the
      // starts. With X 100, Y 300 and EndPos 650, turning to vertical gives 850, and the length
      // stays 550.
      if ((n != 0) != (f.Direction != 0)) f.EndPos += f.Direction == 0 ? f.Y - f.X : f.X - f.Y;
      f.Direction = n;
      break;
    case kAttrHanZen:
      // Leaving 0 doubles length and Keta, leaving another value halves them, and an unchanged
      // value must do neither. Halving drops the remainder: Keta 7 becomes 3.
      if (n != f.HanZen) {
        int start = Start(f);
        int length = f.EndPos - start;
        if (f.HanZen != 0) {
          f.EndPos = start + length / 2;
          f.Keta /= 2;
        } else {
          f.EndPos = start + length * 2;
          f.Keta *= 2;
        }
      }
      f.HanZen = n;
      break;
    case kAttrLinkField:
      CopyTextMB(f.LinkField, sizeof f.LinkField, value);
      break;
    case kAttrX:
      // EndPos moves before X is overwritten, since the shift needs the old X: from 100 to 130,
      // EndPos 650 becomes 680. A vertical field's EndPos does not depend on X.
      if (f.Direction == 0) f.EndPos += n - f.X;
      f.X = n;
      break;
    case kAttrY:
      if (f.Direction != 0) f.EndPos += n - f.Y;
      f.Y = n;
      break;
    case kAttrTsuzuri:
      CopyTextMB(f.Tsuzuri, sizeof f.Tsuzuri, value);
      break;
    default:  // Calc, Edit: the formula passes; UnderLine: the underline step
      break;
  }
  return 0;
}

// SetDataToField writes none of these three members, so FieldsOut can test them once per record,
// before any entries are applied.
bool FieldSwitchedOff(const FieldRecord& f) {
  return f.CopiedAway || f.Printable == 0 || (f.Flg & 1);
}

bool FieldPrintsOnThisPart(const FieldRecord& f) {
  return !FieldSwitchedOff(f) && PartMaskPrints(f.Tsuzuri, sizeof f.Tsuzuri);
}

void FieldsOut() {
  EngineTables& t = Tables();
  EngineState& st = State();
  if (t.field.count <= 0 || !t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  D_FieldBeginSub();
  LinkProc();
  // This loop runs for every occurrence of every page: the slot bounds and the page part are
  // read once, and a record is saved and its part mask read again only where entries apply.
  const int in_use = SlotsInUse();
  // Held for the whole loop, so the slot array must not be replaced or resized by the writer calls
  // inside it.
  FieldSlot* const* slots = st.pFieldBuff;
  auto entry_count = [&](int slot) {
    if (slot < 0 || slot >= in_use) return 0;
    const FieldSlot* s = slots[slot];
    return s->Attrs ? s->AttrCount : 0;
  };
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (f.DataStyle == 2 || f.DataStyle == 3 || FieldSwitchedOff(f)) continue;
    int repeats = std::max(0, f.RpCnt);
    int prints = -1;  // the record's own part mask, read at its first plain occurrence
    for (int k = 0; k <= repeats; ++k) {
      int slot = t.field_slot_start[i] + k;
      if (slot < 0 || slot >= in_use || !slots[slot]->str) continue;
      if (slots[slot]->str[0] == '\0' && !Build().field.empty_occurrences_to_writer) continue;
      int entries = slot;
      // Applies only to a field without repeats whose LinkField equals its own Name, ignoring
      // case, and whose source is another record of the table. Only the source's first slot is
      // looked at.
      if (repeats == 0 && entry_count(slot) == 0 && f.Name[0] != '\0' && f.SourceIndex != i &&
          f.SourceIndex >= 0 && f.SourceIndex < t.field.count &&
          plat::SjisEqualNoCase(Text(f.LinkField, sizeof f.LinkField),
                                Text(f.Name, sizeof f.Name))) {
        // A copy of another field takes that field's attributes when it has none of its own.
        int source_slot = t.field_slot_start[f.SourceIndex];
        if (entry_count(source_slot) > 0) entries = source_slot;
      }
      if (entry_count(entries) > 0) {
        FieldRecord saved = f;
        ApplyAllEntries(i, entries);
        // The mask is tested after the entries, as one of them may have replaced Tsuzuri. The
        // writer gets the field's own slot even when the entries came from the source.
        if (PartMaskPrints(f.Tsuzuri, sizeof f.Tsuzuri)) D_FieldSub(i, slot, k);
        f = saved;
        continue;
      }
      // One answer serves all plain occurrences, because the record is put back after each
      // occurrence with entries.
      if (prints < 0) prints = PartMaskPrints(f.Tsuzuri, sizeof f.Tsuzuri) ? 1 : 0;
      if (prints) D_FieldSub(i, slot, k);
    }
  }
  D_FieldEndSub();
}

// No entries are applied to these records, so the part mask is tested once per record, before its
// repeats. An RpCnt of 2 visits three buffers, k 0 to 2; a negative one counts as 0. Empty buffers
// are skipped in every build.
void MFieldsOut() {
  EngineTables& t = Tables();
  EngineState& st = State();
  if (t.mfield.count <= 0 || !t.mfield.rec || !t.mfield_slot_start || !st.mfield_buffers) return;
  D_FieldBeginSub();
  for (int m = 0; m < t.mfield.count; ++m) {
    const MFieldRecord& r = t.mfield.rec[m];
    if (!PartMaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    for (int k = 0; k <= std::max(0, r.RpCnt); ++k) {
      int buffer = t.mfield_slot_start[m] + k;
      if (buffer < 0 || buffer >= st.mfield_total) continue;
      if (st.mfield_buffers[buffer].str[0] == '\0') continue;
      D_MFieldSub(m, buffer, k);
    }
  }
  D_FieldEndSub();
}

}  // namespace engine
