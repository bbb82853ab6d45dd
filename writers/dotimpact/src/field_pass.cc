// The field pass of a dot page: blank slots emptied, attribute entries applied, every repeated
// field rebuilt into one record per occurrence, positions converted to dots, the occurrences
// sorted from the top of the page to the bottom and handed to the writer; after the page the
// field table is restored from the page copy.
//
// Invariants: the rebuild writes only records the engine made room for (DotLayerRoom), and the
// print items only into tables it could allocate (else -10 and nothing prints); every record
// past the page copy that the rebuild wrote is a copy of another, so RecoverField clears the
// blocks it names (the original owns them) before the engine's free sees it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/status.h"
#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "platform/sjis.h"

namespace dotimpact {

namespace detail {
void* (*g_item_alloc)(size_t bytes) = engine::GMemAlloc;
void (*g_sort)() = XYSort;
}  // namespace detail

namespace {

using engine::FieldRecord;
using engine::Tables;

constexpr char kAllocFailed[] =
    "Sumary status of \x82\x8D\x82\x85\x82\x8D\x82\x8F\x82\x92\x82\x99\x8E\xE6\x93\xBE"
    "(Rebuild_Field) fError=%d, KetaCnt=%d, BoxMidCnt=%d\r\n";

bool IsLineOrBox(const FieldRecord& f) { return f.DataStyle == 4 || f.DataStyle == 5; }

// The vertical-magnification key of the sort: 0 lines, boxes and pictures, 1 normal, 2 double.
void NormaliseTate(PrintItem* it) {
  it->tate_num = std::min(it->tate_num, 2);
  it->tate_den = std::min(it->tate_den, 2);
  if (it->tate_num == 2) it->tate_den = 1;
  if (it->tate_den == 2) it->tate_num = 1;
}

// The size estimate of the item tables, for the failure log only (integer divisions):
// BoxMidCnt over the boxes in 1/400 inch, before the conversion; KetaCnt in dots, after it.
int BoxMidCount(const FieldRecord* f, int n) {
  int box_mid = 0;
  for (int i = 0; i < n; ++i)
    if (f[i].DataStyle == 5) box_mid += 2 * ((f[i].Size - f[i].Y) / 18) + 2;
  return box_mid;
}

int KetaCount(const FieldRecord* f, int n) {
  double keta = 0;
  for (int i = 0; i < n; ++i) {
    const FieldRecord& r = f[i];
    const bool picture_or_bar = r.DataStyle == 2 || r.DataStyle == 3;
    if (r.Direction == 0)
      keta += picture_or_bar ? 5 + r.Size / 24 : 1;
    else if (r.DataStyle == 2)
      keta = static_cast<int>(keta + (r.EndPos - r.Y) * 0.5 / 24 + 5);
    else
      keta += r.Keta + (IsLineOrBox(r) ? 2 + (r.Size - r.Y) / 24 : 0);
  }
  return static_cast<int>(keta);
}

bool MakeItemTables(int n) {
  DotLayerState& L = Layer();
  if (L.items && L.item_room >= n) return true;
  FreeLabelTables();
  return GrowItemTables(n);
}

}  // namespace

bool GrowItemTables(int n) {
  DotLayerState& L = Layer();
  if (L.items && L.item_room >= n) return true;
  const size_t room = static_cast<size_t>(std::max({n, 1, L.item_room * 2}));
  auto* items = static_cast<PrintItem*>(detail::g_item_alloc(room * sizeof(PrintItem)));
  auto* items2 = static_cast<PrintItem*>(detail::g_item_alloc(room * sizeof(PrintItem)));
  auto* order = static_cast<int32_t*>(detail::g_item_alloc(room * sizeof(int32_t)));
  if (!items || !items2 || !order) {
    engine::GMemFree(items), engine::GMemFree(items2), engine::GMemFree(order);
    return false;
  }
  if (L.items) std::copy(L.items, L.items + std::min(L.item_count, L.item_room), items);
  engine::GMemFree(L.items), engine::GMemFree(L.items2), engine::GMemFree(L.order);
  L.items = items, L.items2 = items2, L.order = order;
  L.item_room = static_cast<int>(room);
  return true;
}

void DeleteSpaceField() {
  engine::EngineLog(8, "Entrance of DeleteSpaceField\r\n");
  engine::EngineState& st = engine::State();
  if (!st.pFieldBuff) return;
  const int in_use = engine::SlotsInUse();
  for (int s = 0; s < in_use; ++s) {
    char* text = st.pFieldBuff[s]->str;
    if (!text || !text[0]) continue;
    bool content = false;
    for (const unsigned char* p = reinterpret_cast<unsigned char*>(text); *p && !content;) {
      if (*p == ' ' || *p == '\t') {
        ++p;
      } else if (p[0] == 0x81 && p[1] == 0x40) {
        p += 2;
      } else {
        content = true;
      }
    }
    if (!content) text[0] = '\0';
  }
}

void Mod_FieldAttr(int mode, int count) {
  engine::EngineLog(8, "Entrance of Mod_FieldAttr Mode=%d, Cnt=%d\r\n", mode, count);
  engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (!t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  count = std::clamp(count, 0, t.field.cap);
  t.field.count = count;
  const int in_use = engine::SlotsInUse();
  for (int i = 0; i < count; ++i) {
    const FieldRecord& f = t.field.rec[i];
    if (f.DataStyle >= 4) continue;
    if (f.RpCnt == 0 && mode == 1) continue;
    if (f.RpCnt > 0 && mode == 0) continue;
    const int slot = t.field_slot_start[i];
    if (slot < 0 || slot >= in_use) continue;
    const engine::FieldSlot* s = st.pFieldBuff[slot];
    if (!s->str[0] || !s->Attrs || s->AttrCount <= 0) continue;
    for (int e = 0; e < s->AttrCount; ++e) {
      std::string entry(s->Attrs[e], strnlen(s->Attrs[e], sizeof s->Attrs[e]));
      engine::ApplyAttrEntry(i, slot, entry.c_str());
    }
  }
}

void ConvertFields(int count, Conversion conv) {
  engine::EngineLog(8, "Entrance of Convert400toXXX\r\n");
  engine::EngineTables& t = Tables();
  count = std::min(count, t.field.count);
  for (int i = 0; i < count; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (f.DataStyle == 2) {
      f.Y = conv(f.Y);
      f.Size = conv(f.Size);
    } else if (f.DataStyle == 0 || f.DataStyle == 1) {
      f.EndPos = conv(f.EndPos), f.X = conv(f.X), f.Y = conv(f.Y);
    } else {
      f.EndPos = conv(f.EndPos), f.X = conv(f.X), f.Y = conv(f.Y), f.Size = conv(f.Size);
    }
  }
  // The Mask records stay in dots for the rest of the page (RecoverField puts them back).
  DotLayerState& L = Layer();
  if (L.masks_converted) return;
  for (int m = 0; m < t.mask.count && t.mask.rec; ++m) {
    engine::MaskRecord& r = t.mask.rec[m];
    r.X1 = conv(r.X1), r.Y1 = conv(r.Y1), r.X2 = conv(r.X2), r.Y2 = conv(r.Y2);
  }
  L.masks_converted = true;
}

bool RebuildField(Conversion conv, bool (*pieces)()) {
  engine::EngineLog(8, "Entrance of Rebuild_FIELD\r\n");
  engine::EngineTables& t = Tables();
  DotLayerState& L = Layer();
  engine::FieldWorkTables& w = engine::WorkTables();
  const int count = t.field.count;
  auto fail = [&](int keta, int box_mid) {
    L.pass_mark = false;
    L.page_failed = true;
    engine::EngineLog(1, kAllocFailed, 1, keta, box_mid);
    engine::SetErrStatus(paxabi::kNoMemory, "(Rebuild_FIELD)");
    return false;
  };
  // The rebuild copy: every record of the page, pseudo-fields included.
  if (!w.expansion || w.expansion_records < count) return fail(0, 0);
  FieldRecord* copy = w.expansion;
  std::copy(t.field.rec, t.field.rec + count, copy);
  L.rebuild_records = count;
  for (int i = 0; i < count; ++i) {
    FieldRecord& c = copy[i];
    c.EndPos = std::abs(c.EndPos), c.X = std::abs(c.X), c.Y = std::abs(c.Y);
    if (c.DataStyle == 3 && c.ZenFont == 1) {
      // A picture of its own size: the writer's field routine measures it (item -1).
      L.picture_height = L.picture_width = 0;
      if (auto measure = DotWriter().D_FieldSubXXXX)
        measure(i, t.field_slot_start ? t.field_slot_start[i] : -1, 0, -1);
      c.Size = L.picture_height;
      c.EndPos = c.X + L.picture_width;
    }
  }
  // One record per occurrence, into the Field table; slots and records now run in step.
  const int room = engine::DotLayerRoom();
  int written = 0;
  for (int j = 0; j < count; ++j) {
    const FieldRecord& src = copy[j];
    const int r = std::max(0, src.RpCnt);
    if (written + r + 1 > room) return fail(0, 0);
    for (int k = 0; k <= r; ++k) {
      // Made in its place (a record is 664 bytes; the copy is a block of its own).
      FieldRecord& f = t.field.rec[written];
      f = src;
      f.Number = written + 1;
      if ((f.DataStyle == 4 && f.Y != f.Size) || f.DataStyle == 5) f.Direction = 1;
      if (r > 0) {
        const int d = engine::ScaleByFieldRatio(src, k);
        const int step = k * src.RepeatPitch + d;
        if (src.RepeatDir == 0) {
          f.X += step;
          if (f.Direction == 0) f.EndPos += step;
        } else if (src.RepeatDir == 1) {
          f.Y += step;
        }
      }
      t.field_slot_start[written] = written;
      ++written;
    }
    // A record numbered 9999 ends the walk: it and the records after it are not expanded.
    if (j + 1 < count && copy[j + 1].Number == 9999) break;
  }
  t.field_slot_start[written] = written;
  L.records_written = std::max(L.records_written, written);
  Mod_FieldAttr(1, written);
  const int box_mid = BoxMidCount(t.field.rec, written);
  for (int i = 0; i < written; ++i) t.field.rec[i].RpCnt = 0;
  if (DotWriter().Convert400toXXX)
    DotWriter().Convert400toXXX(written);
  else
    ConvertFields(written, conv);
  const int keta = KetaCount(t.field.rec, written);
  if (!MakeItemTables(written)) return fail(keta, box_mid);
  for (int i = 0; i < written; ++i) {
    const FieldRecord& f = t.field.rec[i];
    PrintItem& it = L.items[i];
    it.number = it.number2 = f.Number;
    memcpy(it.name, f.Name, sizeof it.name);
    it.tate_num = f.TateBaiNum, it.tate_den = f.TateBaiDen;
    it.yoko_num = f.YokoBaiNum, it.yoko_den = f.YokoBaiDen;
    it.x = f.X, it.y = f.Y;
    it.right = f.EndPos;
    if (f.Direction != 0 && f.DataStyle == 2) it.right = f.Size;
    it.direction = f.Direction, it.data_style = f.DataStyle, it.keta = f.Keta, it.size = f.Size;
    it.band = 0, it.band_count = 1;
    const int half = f.Bold / 2;  // the line width in dots
    if (f.DataStyle == 4 && f.Direction != 0) {
      it.x -= half;
    } else if (f.DataStyle == 5) {
      it.x -= half, it.y -= half;
      it.right += half;
    }
  }
  L.item_count = written;
  if (pieces && !pieces()) {
    L.item_count = 0;
    return fail(keta, box_mid);
  }
  detail::g_sort();
  L.pass_mark = false;
  engine::EngineLog(8, "Exit of Rebuild_FIELD\r\n");
  return true;
}

void XYSort() {
  DotLayerState& L = Layer();
  const int n = L.item_count;
  if (n <= 0 || !L.items || !L.items2 || !L.order) return;
  // Three stable passes (x, then the vertical magnification, then y) order the items as one
  // sort by (y, magnification, x, table order) does: each later key decides first, ties keep
  // the order of the pass before. With the index as the last key no two items tie, so an
  // unstable sort gives that order without the buffer a stable one allocates. The logs stay
  // where the passes were.
  engine::EngineLog(8, "Entrance of 1'st XYSort iRealFldCnt=%d\r\n", n);
  engine::EngineLog(8, "Entrance of 2'nd XYSort iRealFldCnt=%d\r\n", n);
  for (int i = 0; i < n; ++i) NormaliseTate(&L.items[i]);
  engine::EngineLog(8, "Entrance of 3'rd XYSort iRealFldCnt=%d\r\n", n);
  for (int i = 0; i < n; ++i) L.order[i] = i;
  const PrintItem* items = L.items;
  std::sort(L.order, L.order + n, [items](int32_t a, int32_t b) {
    const PrintItem& p = items[a];
    const PrintItem& q = items[b];
    if (p.y != q.y) return p.y < q.y;
    if (p.tate_num != q.tate_num) return p.tate_num < q.tate_num;
    if (p.x != q.x) return p.x < q.x;
    return a < b;
  });
  for (int i = 0; i < n; ++i) L.items2[i] = L.items[L.order[i]];
  engine::EngineLog(8, "Entrance of Normalize XYSort iRealFldCnt=%d\r\n", n);
  std::copy(L.items2, L.items2 + n, L.items);
  engine::EngineLog(8, "End of XYSort iRealFldCnt=%d\r\n", n);
}

void D_FieldSub(int field, int slot, int repeat, int item) {
  engine::EngineState& st = engine::State();
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  char* text = st.pFieldBuff[slot]->str;
  size_t n = strlen(text), cut = 0;
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) < 0x20) text[--n] = '\0', ++cut;
  if (cut > 0)
    engine::EngineLog(5,
                      "<D_FieldSub()> \x95\xB6\x8E\x9A\x97\xF1\x82\xCCTAIL[%d]\xCA\xDE\xB2\xC4"
                      "\x82\xF0\x8D\xED\x8F\x9C!!!\r\n",
                      static_cast<int>(cut));
  if (auto fn = DotWriter().D_FieldSubXXXX) fn(field, slot, repeat, item);
}

void D_Field() {
  engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  DotLayerState& L = Layer();
  if (t.field.count <= 0 || !t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  if (DotWriter().FieldPassBegin) DotWriter().FieldPassBegin();
  engine::LinkProc();
  engine::EngineLog(5, "[Rebuild_FIELD] Start ...\r\n");
  const bool built =
      DotWriter().Rebuild_FIELD ? DotWriter().Rebuild_FIELD() : RebuildField(Conv400To200);
  engine::EngineLog(5, "[Rebuild_FIELD] End ...\r\n");
  if (!built) {
    if (DotWriter().FieldAttrReset) DotWriter().FieldAttrReset();
    return;
  }
  // The records written, one per data slot in use (a slot no record names, an fField's, has
  // no record to print).
  t.field.count = L.item_count;
  const int in_use = engine::SlotsInUse();
  for (int i = 0; i < L.item_count; ++i) {
    const PrintItem& it = L.items[i];
    engine::EngineLog(5, "[D_Field](DOT) (%d/%d/%d)\r\n", i + 1, L.item_count, it.number);
    L.current_direction = it.direction;
    L.current_band = it.band;
    const int f = it.number - 1;
    if (f < 0 || f >= t.field.count) continue;
    const int slot = t.field_slot_start[f];
    if (slot < 0 || slot >= in_use || !st.pFieldBuff[slot]->str[0]) continue;
    if (!engine::FieldPrintsOnThisPart(t.field.rec[f])) continue;
    D_FieldSub(f, slot, 0, i);
  }
  if (DotWriter().FieldAttrReset) DotWriter().FieldAttrReset();
}

void PutMasksBack() {
  engine::EngineTables& t = Tables();
  DotLayerState& L = Layer();
  const size_t masks =
      std::min(L.saved_masks.size(), static_cast<size_t>(std::max(t.mask.count, 0)));
  for (size_t m = 0; m < masks && t.mask.rec; ++m) {
    engine::MaskRecord& r = t.mask.rec[m];
    r.X1 = L.saved_masks[m][0], r.Y1 = L.saved_masks[m][1];
    r.X2 = L.saved_masks[m][2], r.Y2 = L.saved_masks[m][3];
  }
  L.saved_masks.clear();
  L.masks_converted = false;
}

void RecoverField() {
  engine::EngineLog(8, "Entrance of RecoverField\r\n");
  engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  DotLayerState& L = Layer();
  const engine::FieldWorkTables& w = engine::WorkTables();
  L.pass_mark = false;
  if (t.page.NextFormMode == 0) st.current_field = 0;
  L.current_band = 0;
  if (!t.field.rec || !t.field_slot_start || !L.page_copied) return;
  L.page_copied = false;
  PutMasksBack();
  t.slot_count = L.real_field_count;
  const int records = std::min({L.fields_with_parts, w.saved_records, t.field.cap});
  // Copies the rebuild left past the page's records name blocks their originals own.
  for (int i = records; i < std::min(L.records_written, t.field.cap); ++i) {
    FieldRecord& f = t.field.rec[i];
    f.LinkDelimiters = nullptr;
    f.LayoutBuffer1 = f.LayoutBuffer2 = nullptr;
  }
  L.records_written = 0;
  t.field.count = std::min(L.fields_before_pass, t.field.cap);
  if (w.work_index && w.work_index_entries > records)
    std::copy(w.work_index, w.work_index + records + 1, t.field_slot_start);
  if (w.saved) std::copy(w.saved, w.saved + records, t.field.rec);
  const int in_use = engine::SlotsInUse();
  for (int i = 0; i < records; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (f.DataStyle >= 0 && f.DataStyle <= 3) continue;
    const int slot = t.field_slot_start[i];
    if (slot < 0 || slot >= in_use || !st.pFieldBuff) continue;
    const std::string text = st.pFieldBuff[slot]->str;
    const size_t n = plat::SjisCutLength(text, sizeof f.Edit - 1);
    memcpy(f.Edit, text.data(), n);
    f.Edit[n] = '\0';
    if (static_cast<size_t>(i) < L.carried.size()) L.carried[static_cast<size_t>(i)] = text;
  }
}

void FreeLabelTables() {
  DotLayerState& L = Layer();
  engine::GMemFree(L.items);
  engine::GMemFree(L.items2);
  engine::GMemFree(L.order);
  L.items = L.items2 = nullptr;
  L.order = nullptr;
  L.item_room = L.item_count = 0;
}

}  // namespace dotimpact
