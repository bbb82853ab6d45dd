// Repeated copies of one template region across an area (labels, tickets): each page of data
// fills one copy; the filled copy's objects and field data are saved, the form is put back and
// the template moves to the next position. The page that fills the last copy gets every saved
// copy appended, with separator lines, and prints; a partly filled page prints at
// "/{RENSYA OUTPUT}/", "/{EJCT}/" and job end with the rest left bare or as empty copies.
// QR codes do not move with the template: the back-end's writer makes one picture per copy
// (its qr_copy_step, with the copy's data still in the slots) into the QR object's copy list,
// entry k for copy k, and prints them with the sheet; the list helpers the writers share are
// at the end of this file.
//
// A template whose x or y pitch is 0 gives no columns or rows: the form's copies are 0, the
// read reports -30 and every page prints on its own (the grid arithmetic never divides by 0).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "abi/status.h"
#include "engine/bmp_reader.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "layout_state.h"
#include "page_loop.h"
#include "picture_texts.h"
#include "platform/bitmap.h"

namespace engine {

namespace {

// Only record 0 drives the repeated copies, so further records are ignored here. Null means the
// form has none, and callers test for it before they use the grid.
const RensyaInfRecord* First() {
  const Table<RensyaInfRecord>& t = Tables().rensya;
  return t.rec && t.count > 0 ? &t.rec[0] : nullptr;
}

// All three are tested because DeriveRensyaCounts sets Copies to 0 for an oversized grid while
// Columns and Rows stay positive. GetRensyaArea divides by Columns or Rows only after this test
// has passed.
bool Usable(const RensyaInfRecord& r) { return r.Columns > 0 && r.Rows > 0 && r.Copies > 0; }

using loop::CopyInputToOutput;
using loop::ReplayMode;
using loop::RunFormulas;

Rect Template(const RensyaInfRecord& r) { return {r.TX1, r.TY1, r.TX2, r.TY2}; }

// The writer's QR step of a repeated copy (null: the engine's QR output, which makes no
// pictures of copies).
void QrCopyStep() {
  if (auto step = Writer().QrCopyStep) step();
}

void FreeRensyaWork() {
  // Clearing alone would keep the list's capacity, so the shrink asks for that memory back as
  // well.
  Rensya().copies.clear();
  Rensya().copies.shrink_to_fit();
}

// Appends the saved copies (and the separators) to the page: result 1 ok, 0 no memory.
int FormCopyExeSub(int final) {
  RensyaState& R = Rensya();
  EngineTables& t = Tables();
  EngineState& st = State();
  // First() is not tested here: FormCopyExe, the caller, has already returned when there is no
  // usable record.
  const RensyaInfRecord info = *First();
  // final is 0 when the current page fills the last copy, so its data and formulas still have to
  // be worked out. It is 1 when only the saved copies are to be flushed, and an empty fill has no
  // data to bring in.
  if (final == 0 && !R.empty_fill && !ReplayMode()) {
    CopyInputToOutput();
    RunFormulas();
  }
  // With nothing saved, as in a grid of one copy, the page is already complete and prints as it
  // stands.
  if (R.copies_made == 0) return 1;
  if (st.calc_switch && Build().page_loop.comout_stream && Services().pm_is_use_pm &&
      Services().pm_is_use_pm() && Services().keep_page_commands)
    Services().keep_page_commands();
  // The last copy's QR codes, made by the writer while its data is still in the slots.
  if (!R.remove_mode) QrCopyStep();
  // The totals are counted first so that every table can be grown before a record is appended. A
  // failure to grow then returns with no copied record in the tables.
  size_t lines = 0, boxes = 0, texts = 0, bitmaps = 0, fields = 0, slots = 0;
  for (const RensyaCopy& c : R.copies) {
    lines += c.lines.size(), boxes += c.boxes.size(), texts += c.texts.size();
    bitmaps += c.bitmaps.size(), fields += c.fields.size(), slots += c.slots.size();
  }
  // Only the gaps between copies get a line: Columns - 1 vertical ones and Rows - 1 horizontal
  // ones. For 2 columns and 5 rows that is 1 + 4 = 5. A Separator of -1 means no lines.
  const int separators = info.Separator == -1 ? 0 : info.Columns + info.Rows - 2;
  // The colour build's separators print in palette 0 on every part: one row, made afresh
  // each time (the batch's end drops the rows page data added). No memory for it fails the
  // copy like any other table that cannot grow.
  int32_t separator_row = 0;
  if (separators > 0 && Build().layout.separator_palette_zero) {
    separator_row = AddUniformColorIndex(0);
    if (separator_row < 0) {
      SetErrStatus(paxabi::kNoMemory, "");
      return 0;
    }
  }
  if (!ExpandLineTable(static_cast<int>(lines) + separators) ||
      !ExpandBoxTable(static_cast<int>(boxes)) || !ExpandTable(t.text, static_cast<int>(texts)) ||
      !ExpandTable(t.bitmap, static_cast<int>(bitmaps))) {
    SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
  // Taken before the append, so it is the index at which the copied fields will begin.
  R.assembly_base = t.field.count;
  R.fields_added = static_cast<int>(fields);
  if (!ExpandFieldTables(static_cast<int>(fields), static_cast<int>(slots), 0)) {
    SetErrStatus(paxabi::kNoMemory, "");
    return 0;
  }
  for (const RensyaCopy& c : R.copies)
    for (const LineRecord& l : c.lines) t.line.rec[t.line.count++] = l;
  auto separator = [&](int x1, int y1, int x2, int y2) {
    LineRecord& l = t.line.rec[t.line.count++];
    l = LineRecord{};
    // Separator packs two values: the low four bits are the line type and the bits above are the
    // width. 0x23 gives type 3 and width 2.
    l.LineType = info.Separator & 0xF;
    l.LineWidth = info.Separator >> 4;
    l.WidthDirect = 1;
    SetMask(l.Tsuzuri, sizeof l.Tsuzuri, '1');
    l.Added = kOwn;
    l.Printable = 1;
    l.FrameRecord = 0;
    l.OwnerSubForm = -1;
    l.SavedEnd1 = l.SavedEnd2 = -9999;
    l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2;
    l.ColourKey = separator_row;
  };
  if (separators > 0) {
    // Starting at 1 and stopping before Columns leaves the outer edges without a line. With AX1 =
    // 100, XPitch = 300 and 3 columns, the lines stand at x = 400 and 700.
    for (int k = 1; k < info.Columns; ++k) {
      int x = info.AX1 + k * info.XPitch;
      separator(x, info.AY1, x, info.AY2);
    }
    for (int k = 1; k < info.Rows; ++k) {
      int y = info.AY1 + k * info.YPitch;
      separator(info.AX1, y, info.AX2, y);
    }
  }
  for (const RensyaCopy& c : R.copies) {
    for (const BoxRecord& b : c.boxes) t.box.rec[t.box.count++] = b;
    for (const TextRecord& x : c.texts) t.text.rec[t.text.count++] = x;
    for (const BitmapRecord& b : c.bitmaps) t.bitmap.rec[t.bitmap.count++] = b;
  }
  const int first_field = t.field.count;
  for (const RensyaCopy& c : R.copies)
    for (const FieldRecord& f : c.fields) t.field.rec[t.field.count++] = f;
  Layout().first_copied_field = first_field;
  if (Build().layout.label_field_count) WorkTables().label_fields += static_cast<int>(fields);
  // The slot total and the start indexes must be brought up to date before the loop below, which
  // takes its first slot from field_slot_start.
  t.slot_count += static_cast<int>(slots);
  RecomputeFieldSlotsFrom(first_field);
  // One running index is enough, because SaveCopy stored the slots in the same order as the
  // fields, RpCnt + 1 for each, and the fields were appended copy by copy.
  int slot = t.field_slot_start[first_field];
  for (const RensyaCopy& c : R.copies) {
    for (const RensyaCopy::Slot& s : c.slots) {
      // The break leaves only the current copy, but slot no longer advances, so the same test
      // stops each later copy at its first slot.
      if (slot < 0 || slot >= st.slot_total) break;
      FieldSlot& out = *st.pFieldBuff[slot];
      out.ResultExist = s.result_exist;
      out.Value = s.value;
      // The slot owns its attribute block, so the old one is released before the saved attributes
      // get a block of their own.
      GMemFree(out.Attrs);
      out.Attrs = nullptr;
      out.AttrCount = 0;
      if (!s.attrs.empty()) {
        out.Attrs = static_cast<char(*)[256]>(GMemAlloc(256 * s.attrs.size()));
        // If this allocation fails, the slot keeps a null block with a count of 0 and still
        // receives its text.
        if (out.Attrs) {
          for (size_t e = 0; e < s.attrs.size(); ++e)
            snprintf(out.Attrs[e], 256, "%s", s.attrs[e].c_str());
          out.AttrCount = static_cast<int32_t>(s.attrs.size());
        }
      }
      // Text is cut at slot_len characters, with the extra byte for the terminator.
      snprintf(out.str, static_cast<size_t>(st.slot_len) + 1, "%s", s.text.c_str());
      if (st.layout_check)
        snprintf(st.in_slots[slot]->str, static_cast<size_t>(st.slot_len) + 1, "%s",
                 s.text.c_str());
      ++slot;
    }
  }
  // The saved copies are released once they are in the tables. copies_made is left as it is, and
  // resetting it is up to the callers.
  FreeRensyaWork();
  return 1;
}

// Saves copy number copies_made: everything wholly inside its rectangle.
bool SaveCopy(const RensyaInfRecord& info) {
  RensyaState& R = Rensya();
  EngineTables& t = Tables();
  EngineState& st = State();
  Rect r;
  // The template now stands at position copies_made, because FormCopyExe moved it there after
  // saving the copy before.
  GetRensyaArea(R.copies_made, &r, nullptr, nullptr);
  try {
    R.copies.emplace_back();
    RensyaCopy& c = R.copies.back();
    for (int i = 0; i < t.line.count; ++i)
      if (IsRectInRegion(GetLineRect(i), r, nullptr)) c.lines.push_back(t.line.rec[i]);
    for (int i = 0; i < t.box.count; ++i)
      if (IsRectInRegion(GetBoxRect(i), r, nullptr)) c.boxes.push_back(t.box.rec[i]);
    for (int i = 0; i < t.text.count; ++i)
      if (IsRectInRegion(GetTextRect(i), r, nullptr)) c.texts.push_back(t.text.rec[i]);
    // Empty copies carry no fields or slots, only the fixed lines, boxes, texts and bitmaps.
    if (!R.empty_fill) {
      for (int i = 0; i < t.field.count; ++i) {
        if (!IsRectInRegion(GetFieldRect(i), r, nullptr)) continue;
        FieldRecord f = t.field.rec[i];
        c.fields.push_back(f);
        // A field has one slot plus one for each repeat, so RpCnt = 3 gives slots 0 to 3. A
        // negative count is treated as 0.
        for (int k = 0; k <= std::max(0, f.RpCnt); ++k) {
          int slot = t.field_slot_start[i] + k;
          // A slot number out of range still adds a blank entry. Without it, every later saved
          // slot would land one place too early when the copies are appended.
          RensyaCopy::Slot s;
          if (slot >= 0 && slot < st.slot_total) {
            FieldSlot& out = *st.pFieldBuff[slot];
            s.result_exist = out.ResultExist;
            s.value = out.Value;
            s.text = out.str;
            // The length is bounded because an entry may fill its 256 bytes without a terminator.
            for (int e = 0; out.Attrs && e < out.AttrCount; ++e)
              s.attrs.emplace_back(out.Attrs[e], strnlen(out.Attrs[e], 256));
            // The attributes now live in the saved copy, so the slot gives up its block for the
            // next page. The text stays in the slot, since the QR step that follows the save still
            // reads it.
            GMemFree(out.Attrs);
            out.Attrs = nullptr;
            out.AttrCount = 0;
          }
          c.slots.push_back(std::move(s));
        }
      }
      R.saved_fields += static_cast<int>(c.fields.size());
    }
    for (int i = 0; i < t.bitmap.count; ++i)
      if (IsRectInRegion(GetBitmapRect(i), r, nullptr)) c.bitmaps.push_back(t.bitmap.rec[i]);
    EngineLog(8,
              "\x92\xC7\x89\xC1\x90\x94 Line=[%d], Box=[%d], Text=[%d], Field=[%d], "
              "FieldBuff=[%d]\r\n",
              static_cast<int>(c.lines.size()), static_cast<int>(c.boxes.size()),
              static_cast<int>(c.texts.size()), static_cast<int>(c.fields.size()),
              static_cast<int>(c.slots.size()));
  } catch (...) {
    SetErrStatus(paxabi::kNoMemory, "");
    return false;
  }
  (void)info;
  return true;
}

// Moves every object wholly inside the template region by (dx, dy).
void MoveTemplate(const RensyaInfRecord& info, int dx, int dy) {
  EngineTables& t = Tables();
  // Objects are looked for at the template's original place, so the originals must have been
  // restored first. dx and dy therefore count from the template, not from the previous copy.
  const Rect g = Template(info);
  for (int i = 0; i < t.line.count; ++i) {
    if (!IsRectInRegion(GetLineRect(i), g, nullptr)) continue;
    LineRecord& l = t.line.rec[i];
    l.X1 += dx, l.X2 += dx, l.Y1 += dy, l.Y2 += dy;
  }
  for (int i = 0; i < t.box.count; ++i) {
    if (!IsRectInRegion(GetBoxRect(i), g, nullptr)) continue;
    BoxRecord& b = t.box.rec[i];
    b.X1 += dx, b.X2 += dx, b.Y1 += dy, b.Y2 += dy;
  }
  for (int i = 0; i < t.text.count; ++i) {
    if (!IsRectInRegion(GetTextRect(i), g, nullptr)) continue;
    TextRecord& x = t.text.rec[i];
    x.X += dx, x.Y += dy;
    // EndPos lies along the writing direction, so it moves by dy when Direction is nonzero and by
    // dx otherwise.
    x.EndPos += x.Direction != 0 ? dy : dx;
  }
  // During an empty fill the fields stay where they are, matching SaveCopy, which does not save
  // them then.
  if (!Rensya().empty_fill) {
    for (int i = 0; i < t.field.count; ++i) {
      if (!IsRectInRegion(GetFieldRect(i), g, nullptr)) continue;
      FieldRecord& f = t.field.rec[i];
      f.X += dx, f.Y += dy;
      f.EndPos += f.Direction != 0 ? dy : dx;
    }
  }
  for (int i = 0; i < t.bitmap.count; ++i) {
    if (!IsRectInRegion(GetBitmapRect(i), g, nullptr)) continue;
    BitmapRecord& b = t.bitmap.rec[i];
    // The sum is narrowed to 16 bits, so a moved bitmap's position has to fit -32768 to 32767.
    b.X = static_cast<int16_t>(b.X + dx);
    b.Y = static_cast<int16_t>(b.Y + dy);
  }
  for (int i = 0; i < t.subform.count; ++i) {
    SubFormRecord& s = t.subform.rec[i];
    // All four edges must lie inside or on the region. A sub-form that reaches beyond the template
    // stays in place.
    if (s.X1 >= g.x1 && s.Y1 >= g.y1 && s.X2 <= g.x2 && s.Y2 <= g.y2) {
      s.X1 += dx, s.X2 += dx, s.Y1 += dy, s.Y2 += dy;
    }
  }
}

// Compacts the table in place and keeps the order of what remains. With records 1 and 3 of 0 to 4
// inside, 2 and 4 move to places 1 and 2 and the count becomes 3. rect_of(i) reads the live table,
// which works because writes go only to places already passed.
template <typename T, typename RectOf>
void DropInside(Table<T>& t, const Rect& r, RectOf rect_of) {
  int keep = 0;
  for (int i = 0; i < t.count; ++i) {
    if (IsRectInRegion(rect_of(i), r, nullptr)) continue;
    if (keep != i) t.rec[keep] = t.rec[i];
    ++keep;
  }
  t.count = keep;
}

}  // namespace

void DeriveRensyaCounts() {
  Table<RensyaInfRecord>& t = Tables().rensya;
  for (int i = 0; i < t.count; ++i) {
    RensyaInfRecord& r = t.rec[i];
    // The division drops any remainder: a width of 2000 with a pitch of 700 gives 2 columns, and
    // the last 600 stay unused.
    r.Columns = r.XPitch != 0 ? (r.AX2 - r.AX1) / r.XPitch : 0;
    r.Rows = r.YPitch != 0 ? (r.AY2 - r.AY1) / r.YPitch : 0;
    // More copies than this is no sheet of labels: the grid is refused like a pitch of 0.
    const int64_t copies = static_cast<int64_t>(r.Columns) * r.Rows;
    // The product is formed in 64 bits so that it cannot overflow before the limit is tested. Two
    // negative counts also give a positive product, which is why Usable checks Columns and Rows as
    // well.
    r.Copies = copies > 0 && copies <= kMaxRensyaCopies ? static_cast<int32_t>(copies) : 0;
    // Only record 0 is reported, since it is the only one the copies are made from.
    if (i == 0 && !Usable(r)) SetErrStatus(paxabi::kFormRead, "(RensyaInf)");
  }
  Rensya().copies_made = 0;
  Rensya().saved_fields = 0;
  Rensya().copies.clear();
}

// Gives the place of copy n, counted from 0, and its offset from the template. Copy 0 or an
// unusable grid gives the template itself with offset 0, and false means there is no record at
// all. n is not checked against Copies, so callers keep it in range. Each output pointer may be
// null.
bool GetRensyaArea(int n, Rect* rect, int* pdx, int* pdy) {
  const RensyaInfRecord* p = First();
  if (!p) return false;
  const RensyaInfRecord& r = *p;
  int dx = 0, dy = 0;
  if (n > 0 && Usable(r)) {
    // Order 0 fills row by row: with 3 columns, copy 4 is at column 4 % 3 = 1 and row 4 / 3 = 1.
    if (r.Order == 0) {
      dx = r.Columns > 1 ? (n % r.Columns) * r.XPitch : 0;
      dy = r.Rows > 1 ? (n / r.Columns) * r.YPitch : 0;
    } else {
      // Any other Order fills column by column: with 4 rows, copy 6 is at column 6 / 4 = 1 and row
      // 6 % 4 = 2.
      dx = r.Columns > 1 ? (n / r.Rows) * r.XPitch : 0;
      dy = r.Rows > 1 ? (n % r.Rows) * r.YPitch : 0;
    }
  }
  if (rect) *rect = {r.TX1 + dx, r.TY1 + dy, r.TX2 + dx, r.TY2 + dy};
  if (pdx) *pdx = dx;
  if (pdy) *pdy = dy;
  return true;
}

bool SaveRensyaOriginals() {
  RensyaState& R = Rensya();
  const EngineTables& t = Tables();
  try {
    R.lines.assign(t.line.rec, t.line.rec + t.line.count);
    R.boxes.assign(t.box.rec, t.box.rec + t.box.count);
    R.texts.assign(t.text.rec, t.text.rec + t.text.count);
    R.fields.assign(t.field.rec, t.field.rec + t.field.count);
    R.bitmaps.assign(t.bitmap.rec, t.bitmap.rec + t.bitmap.count);
    R.subforms.assign(t.subform.rec, t.subform.rec + t.subform.count);
  } catch (...) {
    // A failure part way leaves some lists new and others old. With the flag down,
    // RestoreFormOriginals will not put such a mix back.
    R.originals_saved = false;
    return false;
  }
  R.originals_saved = true;
  return true;
}

void RestoreFormOriginals() {
  RensyaState& R = Rensya();
  EngineTables& t = Tables();
  if (t.rensya.count == 0 || !R.originals_saved) return;
  // Only the saved records are written back, up to the table's capacity. The count is not changed,
  // so records added after the save stay as they are.
  auto put = [](auto& table, const auto& saved) {
    if (!table.rec || table.count <= 0) return;
    size_t n = std::min(saved.size(), static_cast<size_t>(table.cap));
    for (size_t i = 0; i < n; ++i) table.rec[i] = saved[i];
  };
  put(t.line, R.lines);
  put(t.box, R.boxes);
  put(t.text, R.texts);
  put(t.field, R.fields);
  put(t.bitmap, R.bitmaps);
  for (size_t i = 0; i < R.subforms.size() && static_cast<int>(i) < t.subform.cap; ++i) {
    // OriginNumber keeps its present value through the restore, while the rest of the sub-form
    // goes back to its saved state.
    int origin = t.subform.rec[i].OriginNumber;
    t.subform.rec[i] = R.subforms[i];
    t.subform.rec[i].OriginNumber = origin;
  }
}

void ForgetRensyaOriginals() {
  RensyaState& R = Rensya();
  // This drops the saved originals, any copies still waiting and the mode flags together.
  R = RensyaState{};
  // The mField buffers the layout added own their texts; the engine frees its own block.
  EngineState& st = State();
  LayoutState& L = Layout();
  // A base of -1 means there is nothing to release. Otherwise the buffers from the base up to the
  // total are freed, and the base goes back to -1 below so that a second call does not free them
  // again.
  if (L.mfield_base_total >= 0 && st.mfield_buffers) {
    for (int b = L.mfield_base_total; b < st.mfield_total; ++b) {
      GMemFree(st.mfield_buffers[b].str);
      st.mfield_buffers[b].str = nullptr;
    }
    st.mfield_total = L.mfield_base_total;
  }
  L.mfield_base_total = -1;
  L.masks.clear();
  ForgetMergeIndexes();
}

// Returns 1 when the page is ready to print, either on its own or with the saved copies appended.
// Returns 0 when the page was stored as a copy, and also when memory ran out, in which case the
// error status is set.
int FormCopyExe() {
  RensyaState& R = Rensya();
  if (!Tables().loaded) return 1;
  const RensyaInfRecord* p = First();
  if (!p || !Usable(*p)) return 1;
  const RensyaInfRecord info = *p;
  EngineLog(8, "\x98\x41\x8E\xCA\x82\xCC\x89\xFC\xCD\xDF\xB0\xBC\xDE\x8F\x88\x97\x9D [%d/%d]",
            R.copies_made + 1, info.Copies);
  // RensyaOutput raises this flag for a partly filled sheet: no page data is taken in, and the
  // saved copies are just appended.
  if (R.remove_mode) return FormCopyExeSub(1);
  // With 6 copies and 5 saved, this page is the sixth. It stays in the tables where it stands, and
  // the other five are appended to it.
  if (R.copies_made + 1 >= info.Copies) return FormCopyExeSub(0);
  CopyInputToOutput();
  if (!R.empty_fill && !ReplayMode()) RunFormulas();
  int parts = LayoutParts() < 1 ? 1 : LayoutParts();
  for (int part = 0; part < parts; ++part) MoveFieldData(part);
  LinkProc();
  // The save has to come before the restore, which overwrites the page's filled-in records with
  // the form's own.
  if (!SaveCopy(info)) return 0;
  RestoreFormOriginals();
  int dx = 0, dy = 0;
  // The count has not been raised yet, so + 1 asks for the position of the copy to be filled next.
  GetRensyaArea(R.copies_made + 1, nullptr, &dx, &dy);
  EngineLog(8,
            "[FormCopyExe](%d/%d,XY=%d,%d) \x98\x41\x8E\xCA\x8C\xB3=[%d,%d,%d,%d], "
            "\x89\xC1\x8E\x5A\x95\xAA=[%d,%d]",
            R.copies_made + 1, info.Copies, info.Columns, info.Rows, info.TX1, info.TY1, info.TX2,
            info.TY2, dx, dy);
  MoveTemplate(info, dx, dy);
  QrCopyStep();  // the copy just saved: its data is still in the slots
  // Raised only after the QR step, which uses the count as the index of the copy just saved.
  // Raising it earlier would file the pictures of copy 0 under entry 1.
  ++R.copies_made;
  RestoreObjectMasks();
  RestoreFormParts();
  return 0;
}

void RensyaOutput() {
  RensyaState& R = Rensya();
  EngineTables& t = Tables();
  EngineState& st = State();
  const RensyaInfRecord* p = First();
  if (R.copies_made == 0 || !p || !Usable(*p)) return;
  const RensyaInfRecord info = *p;
  Rect r;
  // This is the place of the template that is waiting unfilled, just after the last saved copy.
  GetRensyaArea(R.copies_made, &r, nullptr, nullptr);
  if (info.DropRest) {
    ForgetCopyCandidates();
    DropInside(t.line, r, GetLineRect);
    DropInside(t.box, r, GetBoxRect);
    DropInside(t.text, r, GetTextRect);
    DropInside(t.bitmap, r, GetBitmapRect);
  }
  for (int i = 0; i < t.field.count; ++i) {
    if (!IsRectInRegion(GetFieldRect(i), r, nullptr)) continue;
    // Fields are only marked as not printing, never removed, so the slot indexes that depend on
    // their order still hold.
    t.field.rec[i].Printable = 0;
    if (info.DropRest) continue;
    for (int k = 0; k <= std::max(0, t.field.rec[i].RpCnt); ++k) {
      int slot = t.field_slot_start[i] + k;
      if (slot < 0 || slot >= st.slot_total) continue;
      // The empty copies go through the page loop again, so both the output and the input text are
      // blanked to keep the last page's data out of them.
      st.pFieldBuff[slot]->str[0] = '\0';
      st.in_slots[slot]->str[0] = '\0';
    }
  }
  if (info.DropRest) {
    // While this is set, FormCopyExe appends the saved copies without taking the current page as
    // another one.
    R.remove_mode = true;
    if (Services().batch_output) Services().batch_output();
    R.remove_mode = false;
  } else {
    R.empty_fill = true;
    // With 6 copies and 4 saved, two rounds follow: the first saves an empty fifth copy and the
    // second completes the sheet.
    const int rest = info.Copies - R.copies_made;
    for (int n = 0; n < rest && R.copies_made > 0; ++n) {
      if (t.subform.count > 0) {
        const SubFormRecord& s0 = t.subform.rec[0];
        // The name is copied with a bounded length because it may fill its array without a
        // terminator.
        std::string name(s0.Name, strnlen(s0.Name, sizeof s0.Name));
        SelectSubForm(name.c_str());
        if (SubFormRecord* s = SubFormAt(0)) {
          const LayoutState& L = Layout();
          // The sub-form's offsets are set again before each round, taken from the y values for a
          // nonzero Direction and from the x values otherwise.
          s->CurrentOffset = s->Direction != 0 ? L.offset_y : L.offset_x;
          s->ExactOffset = s->Direction != 0 ? L.exact_y : L.exact_x;
        }
      }
      const int before = R.copies_made;
      if (Services().batch_output) Services().batch_output();
      // A page loop that stopped (no memory, a page the application refused) ends the fill.
      if (R.copies_made == before && R.copies_made != 0) break;
    }
    R.empty_fill = false;
  }
  // The next sheet starts again at copy 0 with nothing saved.
  R.copies_made = 0;
  R.saved_fields = 0;
  FreeRensyaWork();
}

// Blanks the text and attributes of every field in the copy now being filled, in the output and
// the input slots. Fields outside that rectangle keep their data.
void ClearRensyaFields() {
  EngineTables& t = Tables();
  EngineState& st = State();
  Rect r;
  if (!GetRensyaArea(Rensya().copies_made, &r, nullptr, nullptr)) return;
  for (int i = 0; i < t.field.count; ++i) {
    if (!IsRectInRegion(GetFieldRect(i), r, nullptr)) continue;
    for (int k = 0; k <= std::max(0, t.field.rec[i].RpCnt); ++k) {
      int slot = t.field_slot_start[i] + k;
      if (slot < 0 || slot >= st.slot_total) continue;
      FieldSlot& out = *st.pFieldBuff[slot];
      out.str[0] = '\0';
      st.in_slots[slot]->str[0] = '\0';
      GMemFree(out.Attrs);
      out.Attrs = nullptr;
      out.AttrCount = 0;
    }
  }
}

// --- QR codes of repeated copies ---------------------------------------------------------------

int RensyaCopiesMade() { return Tables().rensya.count > 0 ? Rensya().copies_made : 0; }

bool RensyaCopyOffset(int n, int* dx, int* dy) { return GetRensyaArea(n, nullptr, dx, dy); }

// Compares with the template's original place, which stays right for every copy because QR codes
// are not moved. Edges are inclusive: X = 100 with Width = 50 covers 100 to 149.
bool QrInsideRensyaTemplate(int index) {
  const EngineTables& t = Tables();
  const RensyaInfRecord* r = First();
  if (!r || !Usable(*r) || !t.qrcode.rec || index < 0 || index >= t.qrcode.count) return false;
  const QRCodeRecord& q = t.qrcode.rec[index];
  return q.X >= r->TX1 && q.X + q.Width - 1 <= r->TX2 && q.Y >= r->TY1 &&
         q.Y + q.Height - 1 <= r->TY2;
}

int MakeQrPictureFile(int index, CreateQRCodeFn create, int log_level, char* name, int dpi_x,
                      int dpi_y) {
  EngineTables& t = Tables();
  EngineState& st = State();
  // The name is emptied first, so each failure hands the caller an empty string together with the
  // result 0.
  name[0] = '\0';
  if (!create || !t.qrcode.rec || index < 0 || index >= t.qrcode.count) return 0;
  const QRCodeRecord& q = t.qrcode.rec[index];
  if (!MakeTempFileName(name, "QR", ".BMP")) return 0;
  const std::string path = LocalFilePath(name);
  std::string request = BuildQRRequest(q, dpi_x, dpi_y, name);
  EngineLog(log_level, "CreateQRCode(1,%d,..(%s),..)", t.field.count, request.c_str());
  int code = 0;
  void* handle = create(1, t.field.count, t.field.rec, t.field_slot_start, st.pFieldBuff,
                        t.record.count, t.record.rec, request.c_str(), q.FieldList, &code);
  bool ok = code == 0;
  if (!ok) {
    char detail[64];
    snprintf(detail, sizeof detail, texts::kQrCreateFailed, code);
    SetErrStatus(paxabi::kPictureOpen, detail);
  } else {
    std::vector<uint8_t> written;
    // A file written by the library takes precedence. The returned bitmap is used only when that
    // file cannot be read or is empty.
    if (ReadWholeFile(path.c_str(), &written) != 0 || written.empty()) {
      // The library handed back only its bitmap: the picture file is its BMP.
      plat::Bitmap* bm = handle ? plat::BitmapFromHandle(handle) : nullptr;
      ok = bm && bm->bits_per_pixel == 1 && bm->width > 0 && bm->height > 0;
      if (ok) {
        MonoImage img;
        // A clear bit is a black dot, and the highest bit is the leftmost: x = 10 is in byte 1,
        // shifted right by 7 - 2 = 5.
        img.Reset(bm->width, bm->height);
        for (int y = 0; y < bm->height; ++y)
          for (int x = 0; x < bm->width; ++x)
            if (!((bm->bits[static_cast<size_t>(y) * bm->stride + x / 8] >> (7 - x % 8)) & 1))
              img.SetBlack(x, y);
        const std::vector<uint8_t> bmp = EncodeEngineBmp(img);
        FILE* f = fopen(path.c_str(), "wb");
        ok = f && fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
        // Buffered data may only reach the disk at the close, so a failed close counts as a failed
        // write.
        if (f && fclose(f) != 0) ok = false;
      }
    }
  }
  // The bitmap handle is released whether or not the picture succeeded.
  if (handle) plat::DeleteBitmap(handle);
  if (!ok) {
    unlink(path.c_str());
    name[0] = '\0';
  }
  return ok ? 1 : 0;
}

bool SetQrCopyPicture(int index, int copy, const char* file) {
  EngineTables& t = Tables();
  if (!t.qrcode.rec || index < 0 || index >= t.qrcode.count || copy < 0 || copy >= kMaxRensyaCopies)
    return false;
  QRCodeRecord& q = t.qrcode.rec[index];
  // The list grows just far enough to hold this copy. With one entry and copy = 3 it becomes four
  // long: entry 0 is kept and 1 to 3 start blank.
  if (copy >= q.CopyPictureCount) {
    size_t bytes = sizeof(*q.CopyPictures) * static_cast<size_t>(copy + 1);
    void* grown = q.CopyPictures ? GMemReAlloc(q.CopyPictures, bytes) : GMemAlloc(bytes);
    // The result is held apart from CopyPictures, so a failed growth leaves the old list and its
    // count in use.
    if (!grown) {
      SetErrStatus(paxabi::kPictureNoMemory, "");
      return false;
    }
    q.CopyPictures = static_cast<char(*)[256]>(grown);
    for (int k = std::max(0, q.CopyPictureCount); k <= copy; ++k) memset(q.CopyPictures[k], 0, 256);
    q.CopyPictureCount = copy + 1;
  }
  char* entry = q.CopyPictures[copy];
  // A picture left from a copy that was never printed is given up.
  if (entry[0] && strcmp(entry, file ? file : "") != 0) unlink(LocalFilePath(entry).c_str());
  // A null file is stored as an empty name, which marks a copy without a picture.
  snprintf(entry, 256, "%s", file ? file : "");
  return true;
}

void ClearQrCopyPictures(int index) {
  EngineTables& t = Tables();
  if (!t.qrcode.rec || index < 0 || index >= t.qrcode.count) return;
  QRCodeRecord& q = t.qrcode.rec[index];
  // The names are the only record of these files, so the files are deleted before the list is
  // freed.
  for (int k = 0; q.CopyPictures && k < q.CopyPictureCount; ++k)
    if (q.CopyPictures[k][0]) unlink(LocalFilePath(q.CopyPictures[k]).c_str());
  GMemFree(q.CopyPictures);
  q.CopyPictures = nullptr;
  q.CopyPictureCount = 0;
}

void MakeQrCopyPictures(CreateQRCodeFn create, int log_level, int dpi_x, int dpi_y) {
  EngineTables& t = Tables();
  // The count is also the index of the copy whose data is in the slots, because FormCopyExe raises
  // it only after this step.
  const int copy = RensyaCopiesMade();
  for (int i = 0; t.qrcode.rec && i < t.qrcode.count; ++i) {
    const QRCodeRecord& q = t.qrcode.rec[i];
    if (!q.FieldList || q.FieldCount <= 0 || !QrInsideRensyaTemplate(i)) continue;
    char name[kTempNameRoom] = {};
    if (IsQRDataEmpty(i))
      EngineLog(5, texts::kQrEmpty, i + 1, t.qrcode.count);
    else
      MakeQrPictureFile(i, create, log_level, name, dpi_x, dpi_y);
    // An entry is stored even when the code was empty or its picture failed. The blank name keeps
    // entry k matched to copy k and clears out a file left there earlier.
    SetQrCopyPicture(i, copy, name);
  }
}

}  // namespace engine
