// The dot family's work tables (engine/work_tables.h).
#include "engine/work_tables.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "layout_state.h"

namespace engine {
namespace {

FieldWorkTables g_work;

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
  // The saved records are the label's own: made anew for every form.
  GMemFree(w.saved);
  w.saved = nullptr;
  w.saved_records = 0;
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
  GMemFree(w.saved);
  GMemFree(w.expansion);
  GMemFree(w.work_index);
  w.saved = w.expansion = nullptr;
  w.work_index = nullptr;
  w.saved_records = w.expansion_records = w.work_index_entries = 0;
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
