// The layer's state, the writer's hook table, the page steps every dot writer's Page_Out
// shares, and what the engine's dot build asks of the layer (the vertical item outside the
// pass, the rebuild copy the field ratio reads, the release of the work tables).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "abi/status.h"
#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "writercommon/field_text.h"

namespace dotimpact {
namespace {

DotLayerState g_layer;
const DotWriterHooks kNoHooks{};
const DotWriterHooks* g_hooks = &kNoHooks;

bool VerticalOutsidePass() { return g_layer.current_direction == 1 && !g_layer.pass_mark; }

// While the pass mark is set the Field table is being rewritten: a record of it reads its
// repeat percentage from the rebuild copy at its index.
const engine::FieldRecord* RatioRecord(const engine::FieldRecord* field) {
  if (!g_layer.pass_mark) return nullptr;
  const engine::EngineTables& t = engine::Tables();
  const engine::FieldWorkTables& w = engine::WorkTables();
  if (!t.field.rec || !w.expansion || field < t.field.rec || field >= t.field.rec + t.field.cap)
    return nullptr;
  const auto i = field - t.field.rec;
  return i < g_layer.rebuild_records ? &w.expansion[i] : nullptr;
}

// Whether the Field table still holds the pseudo-fields the last page added: its count is the
// one they left, and the records past the count before them are theirs (texts not yet moved,
// lines, boxes, pictures taken over from the form). The engine's page end, the test page and
// a new form cut the count back; nothing else does, so a page printed again before that (a
// page part after the first, a stacked page) finds them there.
bool PartsInTable() {
  const engine::EngineTables& t = engine::Tables();
  const DotLayerState& L = g_layer;
  if (L.parts_base < 0 || L.parts_base >= L.fields_with_parts ||
      t.field.count != L.fields_with_parts || L.fields_with_parts > t.field.cap)
    return false;
  for (int i = L.parts_base; i < L.fields_with_parts; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    const bool part = f.DataStyle == 7 || f.DataStyle == 4 || f.DataStyle == 5 ||
                      (f.DataStyle == 3 && f.ZenFont == 9);
    if (!part) return false;
  }
  return true;
}

bool NoMemory() {
  engine::SetErrStatus(paxabi::kNoMemory, "(Page_Out)");
  return false;
}

bool PageSteps(bool add_parts, void (*page_reset)()) {
  engine::EngineTables& t = engine::Tables();
  DotLayerState& L = g_layer;
  if (!t.field.rec || !t.field_slot_start) return true;  // no form: nothing to print
  L.page_failed = false;
  // A page printed again before its end finds the last pseudo-fields in the table: they give
  // way to new ones (the texts and rules of this data: a serial printer's underlines follow
  // it), never join them.
  if (add_parts && PartsInTable()) {
    t.field.count = L.parts_base;
    t.slot_count = L.parts_slot_base;
  }
  if (add_parts) {
    if (!engine::GrowForDotLayer(PseudoFieldCount())) return NoMemory();
    L.parts_base = t.field.count;
    L.parts_slot_base = t.slot_count;
    if (!AddFormPartsToField()) return false;
  } else if (!engine::GrowForDotLayer(0)) {
    return NoMemory();
  }
  L.fields_with_parts = t.field.count;
  // The page copy, for RecoverField.
  engine::FieldWorkTables& w = engine::WorkTables();
  const int n = t.field.count;
  if (!w.saved || w.saved_records < n || !w.work_index || w.work_index_entries < n + 1)
    return NoMemory();
  std::copy(t.field.rec, t.field.rec + n, w.saved);
  L.saved_masks.clear();
  for (int m = 0; m < t.mask.count && t.mask.rec; ++m) {
    const engine::MaskRecord& r = t.mask.rec[m];
    L.saved_masks.push_back({r.X1, r.Y1, r.X2, r.Y2});
  }
  L.masks_converted = false;
  L.page_copied = true;
  L.pass_mark = true;
  std::copy(t.field_slot_start, t.field_slot_start + n + 1, w.work_index);
  L.real_field_count = t.slot_count;  // until ChangeFormPartsToField saves it
  L.fields_before_pass = n;
  ChangeFormPartsToField();
  DeleteSpaceField();
  Mod_FieldAttr(0, n);
  if (page_reset) page_reset();
  L.fields_before_pass = t.field.count;
  D_Field();
  RecoverField();
  return !L.page_failed;
}

}  // namespace

DotLayerState& Layer() { return g_layer; }

void SetDotWriter(const DotWriterHooks* hooks) { g_hooks = hooks ? hooks : &kNoHooks; }
const DotWriterHooks& DotWriter() { return *g_hooks; }

bool RunDotPage(bool add_parts, void (*page_reset)()) {
  bool ok = false;
  try {
    ok = PageSteps(add_parts, page_reset);
  } catch (const std::bad_alloc&) {
    ok = NoMemory();
  }
  if (!ok && g_layer.pass_mark) RecoverField();
  if (!g_layer.saved_masks.empty()) PutMasksBack();  // a page that failed after its pass
  g_layer.pass_mark = false;
  FreeLabelTables();
  return ok;
}

// The page after a test page adds them too: the test page drops the pseudo-fields it added
// (the field count goes back to the form's own), so skipping them there printed that page
// without the form's texts, lines and boxes.
bool FormPartsDue() {
  return engine::WorkTables().label_counter == 0 || engine::CopyCounter() == 0;
}

std::string SlotText(int slot) {
  const engine::EngineState& st = engine::State();
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total || !st.pFieldBuff[slot]->str)
    return std::string();
  return wc::CutFieldText(st.pFieldBuff[slot]->str);
}

void DeAlloc_LP() {
  engine::EngineLog(8, "Entrance of DeAlloc_LP\r\n");
  FreeLabelTables();
  engine::FreeWorkTables();
  g_layer.carried.clear();
  g_layer.carried.shrink_to_fit();
  g_layer.fields_with_parts = g_layer.real_field_count = g_layer.fields_before_pass = 0;
  g_layer.parts_base = -1;
  g_layer.rebuild_records = g_layer.records_written = 0;
  g_layer.page_copied = g_layer.pass_mark = false;
}

void FormLoaded() {
  g_layer.masks_converted = false;
  g_layer.parts_base = -1;
}

engine::EngineBuild WithLayer(engine::EngineBuild base) {
  base.field.vertical_outside_pass = VerticalOutsidePass;
  base.field.ratio_record = RatioRecord;
  WithPrintManager(&base);
  return base;
}

const engine::EngineBuild& LayerBuild() {
  static const engine::EngineBuild build = WithLayer(engine::DotBuild());
  return build;
}

}  // namespace dotimpact
