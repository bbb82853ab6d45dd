// The dot family's work tables (engine/work_tables.h).
#include "engine/work_tables.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "platform/memory.h"
#include "layout_state.h"

namespace engine {
namespace {

FieldWorkTables g_work;
// The blocks DeAlloc left (only the three blocks and their record counts), taken again by the
// next form's tables: a job that sets its form before every page would otherwise make, grow
// and clear them for each page. Their records need no clearing: the layer copies the page's
// records into each table before it reads any (PageSteps, Rebuild_FIELD), and reads none
// past those it copied.
FieldWorkTables g_kept;

// The kept block of *from into *to when it holds at least `want` records (the larger room
// kept, which only bounds what may be written); else the kept block is freed.
template <typename T>
void TakeKept(T** from, int* from_records, T** to, int* to_records, int want) {
  if (*from && !*to && *from_records >= want) {
    *to = *from;
    *to_records = *from_records;
  } else {
    GMemFree(*from);
  }
  *from = nullptr;
  *from_records = 0;
}

// Grows *table to `want` records of T, zeroing the new ones; never shrinks, so a pointer the
// layer derived from the table stays inside it. False with the table untouched on failure.
template <typename T>
bool GrowTo(T** table, int* records, int want) {
  if (want <= *records && *table) return true;
  want = std::max(want, *records);
  const size_t bytes = sizeof(T) * static_cast<size_t>(std::max(want, 1));
  void* p = *table ? GMemReAlloc(*table, bytes) : GMemAlloc(bytes);
  if (!p) return false;
  T* t = static_cast<T*>(p);
  if (want > *records) memset(t + *records, 0, sizeof(T) * static_cast<size_t>(want - *records));
  *table = t;
  *records = want;
  return true;
}

}  // namespace

FieldWorkTables& WorkTables() { return g_work; }

bool AllocWorkTables(int slots) {
  FieldWorkTables& w = g_work;
  slots = std::max(slots, 0);
  // The saved records are the label's own: made for every form, in a kept block when one
  // is large enough.
  GMemFree(w.saved);
  w.saved = nullptr;
  w.saved_records = 0;
  FieldWorkTables& k = g_kept;
  TakeKept(&k.saved, &k.saved_records, &w.saved, &w.saved_records, slots);
  TakeKept(&k.expansion, &k.expansion_records, &w.expansion, &w.expansion_records, slots + 100);
  TakeKept(&k.work_index, &k.work_index_entries, &w.work_index, &w.work_index_entries,
           slots + 100);
  bool ok = GrowTo(&w.saved, &w.saved_records, slots);
  if (!w.expansion) ok = GrowTo(&w.expansion, &w.expansion_records, slots + 100) && ok;
  if (!w.work_index) ok = GrowTo(&w.work_index, &w.work_index_entries, slots + 100) && ok;
  return ok;
}

bool GrowWorkTables(int /*fields*/, int /*slots*/) {
  // The data slots are already grown: each table takes every one of them.
  FieldWorkTables& w = g_work;
  const int want = State().slot_total;
  return GrowTo(&w.saved, &w.saved_records, want) &&
         GrowTo(&w.expansion, &w.expansion_records, want) &&
         GrowTo(&w.work_index, &w.work_index_entries, want);
}

void FreeWorkTables() {
  FieldWorkTables& w = g_work;
  FieldWorkTables& k = g_kept;
  // Kept for the next form's tables, each in place of the one kept before.
  auto keep = [](auto** from, int* from_records, auto** into, int* into_records) {
    if (!*from) return;
    GMemFree(*into);
    *into = *from;
    *into_records = *from_records;
    *from = nullptr;
    *from_records = 0;
  };
  keep(&w.saved, &w.saved_records, &k.saved, &k.saved_records);
  keep(&w.expansion, &w.expansion_records, &k.expansion, &k.expansion_records);
  keep(&w.work_index, &w.work_index_entries, &k.work_index, &k.work_index_entries);
}

void DropKeptWorkTables() {
  FieldWorkTables& k = g_kept;
  // As with the other kept blocks: at process exit the registry may be emptied first.
  for (const void* p : {static_cast<const void*>(k.saved), static_cast<const void*>(k.expansion),
                        static_cast<const void*>(k.work_index)})
    if (p && !plat::MemIsOurs(p)) return;
  GMemFree(k.saved);
  GMemFree(k.expansion);
  GMemFree(k.work_index);
  k = FieldWorkTables{};
}

bool GrowForDotLayer(int more) {
  EngineTables& t = Tables();
  if (more < 0) return false;
  // Records for every occurrence: the slots in use after the pseudo-fields, never fewer than
  // the Field records in use plus the pseudo-fields.
  const int64_t records = std::max<int64_t>(static_cast<int64_t>(t.slot_count) + more,
                                            static_cast<int64_t>(t.field.count) + more);
  if (records > INT32_MAX / 2) return false;
  const int extra = static_cast<int>(records - t.field.count);
  return ExpandFieldTables(extra, more, 0);
}

int DotLayerRoom() {
  const EngineTables& t = Tables();
  if (!t.field.rec || !t.field_slot_start) return 0;
  return std::min(t.field.cap, Layout().slot_start_cap - 1);
}

}  // namespace engine
