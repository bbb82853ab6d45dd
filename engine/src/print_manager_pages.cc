// A stored page printed again: PM_SetDataPtrs installs the page's tables from the table set
// the print manager hands back, PM_PutOnePage prints it. The engine copies every table into
// tables of its own (made as a form read makes them), so nothing it frees later belongs to
// the caller, and the caller's blocks stay the caller's to free.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/formula_binding.h"
#include "engine/memory_blocks.h"
#include "engine/print_adjust.h"
#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "slots.h"

namespace engine {

namespace {

// この機種では、ﾄﾚｲ=[%d]をｻﾎﾟｰﾄしてません。
constexpr const char* kTrayNotSupported =
    "\x82\xB1\x82\xCC\x8B@\x8E\xED\x82\xC5\x82\xCD\x81"
    "A\xC4\xDA\xB2=[%d]\x82\xF0\xBB\xCE\xDF\xB0\xC4\x82\xB5\x82\xC4\x82\xDC\x82\xB9\x82\xF1\x81"
    "B";

template <typename T>
bool CopyTable(Table<T>& to, const T* from, int count) {
  to.count = 0;
  if (count <= 0) return true;
  if (!from || !to.rec || to.cap < count) return false;
  memcpy(static_cast<void*>(to.rec), from, sizeof(T) * static_cast<size_t>(count));
  to.count = count;
  return true;
}

// One stored slot into both halves of the engine's slot (text cut to MaxFieldLen).
bool CopySlot(const FieldSlot* from, int i) {
  EngineState& st = State();
  FieldSlot* out = st.pFieldBuff[i];
  FieldSlot* in = st.in_slots[i];
  const char* text = from && from->str ? from->str : "";
  size_t len = strnlen(text, static_cast<size_t>(st.slot_len));
  memcpy(out->str, text, len);
  out->str[len] = '\0';
  memcpy(in->str, text, len);
  in->str[len] = '\0';
  if (!from) return true;
  out->ResultExist = from->ResultExist;
  out->Value = from->Value;
  if (from->AttrCount > 0 && from->Attrs) {
    out->Attrs = static_cast<char(*)[256]>(GMemAlloc(static_cast<size_t>(from->AttrCount) * 256));
    if (!out->Attrs) return false;
    memcpy(out->Attrs, from->Attrs, static_cast<size_t>(from->AttrCount) * 256);
    out->AttrCount = from->AttrCount;
  }
  return true;
}

struct ReplayState {
  PmTableSet* set = nullptr;  // the set of the last PM_SetDataPtrs
  // The stored page's data slots: the entries of its per-slot picture list (a back-end may add
  // slots to the page, the list keeps its length).
  int slots = 0;
  // The last PM_SetDataPtrs failed: its page is not printed.
  bool failed = false;
};
ReplayState& R() {
  static ReplayState r;
  return r;
}

void DeAllocKeepingBuffer() {
  EngineState& st = State();
  char* keep = st.EscBPrintBuff;
  int fill = st.esc_fill;
  st.EscBPrintBuff = nullptr;
  DeAllocEntry();
  st.EscBPrintBuff = keep;
  st.esc_fill = fill;
}

}  // namespace

int PmSetDataPtrs(PmTableSet* set, const PmCounts* c) {
  if (!set || !c || !set->page) return -1;
  EngineState& st = State();
  if (Build().pm.print_server_state) st.print_server = true;
  // Until this page is installed no earlier set is the page's, and a failure prints nothing.
  R().set = nullptr;
  R().failed = true;
  DeAllocKeepingBuffer();
  st.max_field_len = plat::GetProfileInt(kIni, "Memory", "MaxFieldLen", kDefaultMaxFieldLen);
  if (st.max_field_len < 1) st.max_field_len = kDefaultMaxFieldLen;
  // The tables are made as a form read makes them, from the stored counts.
  FormCounts fc{};
  fc.Line = c->Line;
  fc.fLine = c->fLine > c->Line ? c->fLine : c->Line;
  fc.Box = c->Box;
  fc.fBox = c->fBox;
  fc.Text = c->Text;
  fc.fText = c->fText;
  fc.Field = c->Field;
  fc.Bitmap = c->Bitmap;
  fc.mField = c->mField;
  fc.Mask = c->Mask;
  fc.Move = c->Move;
  fc.FieldLines = c->Field;
  if (!AllocFormTables(fc)) return -1;
  // The layout's record of the tables' room belongs to the tables just made: a page that grows
  // them (copies, the dot layer's pseudo-fields) grows these, never past their end.
  if (Services().alloc_init_report) Services().alloc_init_report();
  EngineTables& t = Tables();
  bool ok = CopyTable(t.line, set->line, c->Line) && CopyTable(t.fline, set->fline, c->fLine) &&
            CopyTable(t.fline2, set->fline, c->fLine) && CopyTable(t.box, set->box, c->Box) &&
            CopyTable(t.fbox, set->fbox, c->fBox) && CopyTable(t.fbox2, set->fbox, c->fBox) &&
            CopyTable(t.text, set->text, c->Text) && CopyTable(t.ftext, set->ftext, c->fText) &&
            CopyTable(t.bitmap, set->bitmap, c->Bitmap) &&
            CopyTable(t.field, set->field, c->Field) &&
            CopyTable(t.mfield, set->mfield, c->mField) && CopyTable(t.mask, set->mask, c->Mask) &&
            CopyTable(t.move, set->move, c->Move);
  if (!ok) return -1;
  // Blocks the stored records pointed at belong to the page that stored them.
  for (int f = 0; f < t.field.count; ++f) {
    t.field.rec[f].LinkDelimiters = nullptr;
    t.field.rec[f].LayoutBuffer1 = nullptr;
    t.field.rec[f].LayoutBuffer2 = nullptr;
  }
  if (set->barcode && Build().pm.barcode_block) {
    const int32_t* b = set->barcode;
    memcpy(t.bar_code39, b, sizeof t.bar_code39);
    memcpy(t.bar_nw7, b + 5, sizeof t.bar_nw7);
    memcpy(t.bar_itf, b + 10, sizeof t.bar_itf);
    memcpy(t.bar_jan, b + 14, sizeof t.bar_jan);
    memcpy(t.bar_code128, b + 22, sizeof t.bar_code128);
  }
  t.page = *set->page;
  if (Build().form_load.adjust_less_base_clip) t.page.AdjustY -= BaseClipOffset();
  if (Build().pm.tray_check && (t.page.Tray < 0 || t.page.Tray > 4)) {
    EngineLog(1, kTrayNotSupported, t.page.Tray);
    t.page.Tray = 0;
  }
  // First slots: the stored ones when given and sound, else the prefix sums of the repeats.
  // Summed in 64 bits: repeats of a damaged set that add up past an int are refused, never
  // wrapped into slot numbers.
  int64_t next = 0;
  for (int f = 0; f < t.field.count && t.field_slot_start; ++f) {
    t.field_slot_start[f] = static_cast<int32_t>(next);
    int rp = t.field.rec[f].RpCnt;
    next += (rp > 0 ? rp : 0) + 1;
    if (next > INT32_MAX) return -1;
  }
  if (t.field_slot_start) t.field_slot_start[t.field.count] = static_cast<int32_t>(next);
  int slots = c->Slots;
  int64_t mnext = 0;
  for (int i = 0; i < t.mfield.count && t.mfield_slot_start; ++i) {
    t.mfield_slot_start[i] = static_cast<int32_t>(mnext);
    int rp = t.mfield.rec[i].RpCnt;
    mnext += (rp > 0 ? rp : 0) + 1;
    if (mnext > INT32_MAX) return -1;
  }
  if (t.mfield_slot_start) t.mfield_slot_start[t.mfield.count] = static_cast<int32_t>(mnext);
  if (!MakeSlots(static_cast<int>(slots > next ? slots : next), static_cast<int>(mnext))) return -1;
  for (int i = 0; i < slots; ++i)
    if (!CopySlot(set->out_slots ? set->out_slots[i] : nullptr, i)) return -1;
  // The mField texts as they were when the page was stored; its Moves run again at print.
  for (int i = 0; i < st.mfield_total && i < set->mfield_slots && set->mfield_texts; ++i) {
    const char* m = set->mfield_texts[i] ? set->mfield_texts[i] : "";
    size_t len = strnlen(m, static_cast<size_t>(st.slot_len));
    memcpy(st.mfield_buffers[i].str, m, len);
    st.mfield_buffers[i].str[len] = '\0';
  }
  t.slot_count = slots;
  if (!st.PrintBuff) {
    st.PrintBuff = static_cast<char*>(GMemAlloc(kPrintBuffSize));
    if (!st.PrintBuff) return -1;
    memset(st.PrintBuff, 0, kPrintBuffSize);
  }
  if (!st.EscBPrintBuff) {
    st.escape_buff_len = ReadEscapeBuffLen();
    st.EscBPrintBuff = static_cast<char*>(GMemAlloc(static_cast<size_t>(st.escape_buff_len)));
    if (!st.EscBPrintBuff) return -1;
    st.esc_fill = 0;
  }
  t.own1 = OwnCounts1{t.line.count,  t.box.count, t.text.count, t.field.count, t.bitmap.count,
                      t.ftext.count, 0,           t.mask.count, t.move.count,  0};
  t.own2 = OwnCounts2{t.box.count,
                      t.line.count,
                      t.text.count,
                      t.field.count,
                      t.bitmap.count,
                      t.fbox.count,
                      t.ftext.count,
                      t.fline.count,
                      t.mask.count,
                      t.mfield.count,
                      slots,
                      0,
                      0};
  if (auto tables = Build().pm.page_tables; tables && !tables(*c)) return -1;
  set->form[sizeof set->form - 1] = '\0';
  if (Build().pm.routine == Variant::kReference) st.form_path = set->form;
  if (auto hook = Build().pm.page_set) hook(set->form);
  t.loaded = true;
  R().set = set;
  R().slots = slots;
  R().failed = false;
  return 0;
}

void* PmBitmapMemory(int index) {
  const PmTableSet* set = R().set;
  if (!set || !set->bitmap_ptrs || index < 0 || index >= Tables().bitmap.count) return nullptr;
  return set->bitmap_ptrs[index];
}

void* PmSlotMemory(int slot) {
  const PmTableSet* set = R().set;
  if (!set || !set->slot_ptrs || slot < 0 || slot >= R().slots || slot >= Tables().slot_count)
    return nullptr;
  return set->slot_ptrs[slot];
}

int PmPutOnePage(int mode, PmTableSet* set, uint32_t mask, int test) {
  EngineState& st = State();
  int use = PmSwapUse(0);
  if (mode == -1) {
    // A page made through the API (the management page): printed as any page, so its
    // field data are taken from the input slots.
    if (Services().batch_output) Services().batch_output();
    PmSwapUse(use);
    DeAllocKeepingBuffer();
    return 0;
  }
  if (R().failed) {
    // The page was never installed: nothing of it is printed.
    R().failed = false;
    PmSwapUse(use);
    DeAllocKeepingBuffer();
    return 0;
  }
  SetPageReplay(true);
  if (Tables().field.rec || Tables().line.rec || Tables().page.Parts) Tables().loaded = true;
  if (mode == 1) st.form_new = true;
  std::string parts(30, '0');
  for (int p = 0; p < 30; ++p)
    if (mask & (1u << p)) parts[static_cast<size_t>(p)] = '1';
  st.stack_mask = parts;
  if (test) {
    TestPrint();
  } else {
    SetFormulaEditOnly();
    if (Services().batch_output) Services().batch_output();
  }
  auto written_back = Build().pm.page_written_back;
  if (set && written_back) written_back(set);
  if (set) {
    set->bitmap_ptrs = nullptr;
    set->slot_ptrs = nullptr;
  }
  R().set = nullptr;
  st.stack_mask.clear();
  SetPageReplay(false);
  PmSwapUse(use);
  if (Build().pm.page_kept && Build().pm.page_kept()) {
    // The copies stay for the back-end; the next PM_SetDataPtrs or DeAlloc frees them.
    Tables().loaded = false;
    return 0;
  }
  // The tables the set now names stay live; the next PM_SetDataPtrs or DeAlloc frees them.
  if (set && written_back)
    Tables().loaded = false;
  else
    DeAllocKeepingBuffer();
  if (st.status == -102) return -1;
  if (st.status == -101) return -2;
  return 0;
}

}  // namespace engine
