// The formula passes of the screen back-end: while the preview recalculates a page after the
// user keyed in data, the totals it computes itself across its pages are left as they are
// (calc formulas with "SUM(", "MAX(", "MIN(", "AVG(" or "COUNT(" but neither "PSUM(" nor
// "psum("), and so are the edit formulas of plain fields and those naming "PAGE()". The
// names count in capitals only, as the preview finds its totals: a "sum(" it does not total
// must run again, or it would keep the value from before the key-in. Outside the
// recalculation both passes are the engine's.
#include <cstring>
#include <string_view>

#include "engine/tables.h"
#include "gdiout/gdi_writer.h"

namespace gdi {
namespace {

bool g_recalc = false;

bool Holds(std::string_view text, const char* what) { return text.find(what) != text.npos; }

}  // namespace

bool SkipFormulaInRecalc(int field, bool edit_pass) {
  if (!g_recalc) return false;
  const engine::EngineTables& t = engine::Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec) return false;
  const engine::FieldRecord& f = t.field.rec[field];
  if (edit_pass) {
    std::string_view edit(f.Edit, strnlen(f.Edit, sizeof f.Edit));
    return f.DataStyle == 0 || Holds(edit, "PAGE()");
  }
  const std::string_view calc(f.Calc, strnlen(f.Calc, sizeof f.Calc));
  if (Holds(calc, "PSUM(") || Holds(calc, "psum(")) return false;
  for (const char* total : {"SUM(", "MAX(", "MIN(", "AVG(", "COUNT("})
    if (Holds(calc, total)) return true;
  return false;
}

void SetPreviewRecalc(bool on) { g_recalc = on; }
bool PreviewRecalc() { return g_recalc; }

}  // namespace gdi
