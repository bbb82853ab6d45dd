// The dot layer's part of a stored page printed again (PM_SetDataPtrs, PM_PutOnePage): the
// page gets the layer's work tables and starts as the first label of a form, and after its
// output the caller's set learns where the tables the layer grew now are.
#include <cstdint>

#include "abi/print_manager_blocks.h"
#include "dotimpact/dot_layer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "engine/work_tables.h"

namespace dotimpact {

namespace detail {
bool (*g_pm_work_tables)(int slots) = engine::AllocWorkTables;
}  // namespace detail

namespace {

bool PmPageTables(const engine::PmCounts& c) {
  // The saved records, the expansion table and the work index for the page's data slots.
  if (!detail::g_pm_work_tables(c.Slots)) return false;
  engine::EngineTables& t = engine::Tables();
  engine::FieldWorkTables& w = engine::WorkTables();
  // The page is the first label of its form: its form parts become fields anew.
  w.label_counter = 0;
  w.label_fields = t.field.count;
  Layer().parts_base = -1;
  t.own2.fBox = 0;
  return true;
}

// Only live addresses: a table the page has none of keeps the caller's entry.
void PmWriteBack(engine::PmTableSet* set) {
  engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  if (t.field.rec) set->field = t.field.rec;
  if (t.field_slot_start) set->slot_start = t.field_slot_start;
  if (st.pFieldBuff) set->out_slots = st.pFieldBuff;
  if (st.in_slots) set->in_slots = st.in_slots;
}

}  // namespace

void WithPrintManager(engine::EngineBuild* build) {
  build->pm.page_tables = PmPageTables;
  build->pm.page_written_back = PmWriteBack;
}

}  // namespace dotimpact
