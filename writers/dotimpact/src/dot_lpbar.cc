// The bar element widths of a bit-image barcode: the dot width of each run class chosen from
// the module measure (JAN-13, JAN-8, Code 128 and the UPC kinds) or from the module size (the
// two-width kinds), and the barcode's total width from the run counts.
#include <algorithm>

#include "dotimpact/dot_graphics.h"
#include "engine/tables.h"

namespace dotimpact {
namespace {

LpBarState g_lpbar;

struct Four {
  int bar[4], space[4];
};

// The four-width kinds by the module measure M.
Four ByMeasure(int kind, int m) {
  if (kind == 16 && m <= 20) return {{1, 3, 5, 7}, {3, 5, 7, 9}};
  if (m >= 34) return {{5, 9, 14, 19}, {5, 9, 14, 19}};
  if (m >= 32) return {{4, 8, 12, 16}, {4, 8, 12, 16}};
  if (m >= 29) return {{3, 6, 9, 12}, {3, 6, 9, 12}};
  if (m >= 26) return {{2, 5, 8, 11}, {4, 7, 10, 13}};
  return {{2, 5, 8, 11}, {3, 6, 9, 12}};
}

struct Two {
  int bar_narrow, bar_wide, space_narrow, space_wide;
};

// The rows every two-width kind shares from k = 5 (adjust 1) or 7 (adjust 0).
Two SharedRow(int k) {
  if (k <= 8) return {5, 10, 5, 10};
  if (k <= 10) return {6, 12, 6, 12};
  if (k <= 12) return {7, 14, 7, 14};
  if (k <= 14) return {8, 16, 8, 16};
  if (k == 15) return {9, 18, 9, 18};
  if (k == 16) return {9, 18, 10, 20};
  if (k == 17) return {10, 20, 10, 20};
  return {k - 7, 2 * k - 14, k - 7, 2 * k - 14};
}

Two ByModule(int kind, int k, int adjust, int density) {
  k = std::max(k, 0);
  if (adjust == 1 && density == 1) return {k + 1, 2 * (k + 1), k + 1, 2 * (k + 1)};
  if (adjust == 1) {
    if (k >= 5) return SharedRow(k);
    static constexpr Two kCode39[5] = {
        {1, 2, 1, 2}, {1, 3, 3, 6}, {1, 3, 3, 6}, {3, 6, 3, 6}, {4, 8, 4, 8}};
    static constexpr Two kItf[5] = {
        {1, 2, 1, 2}, {1, 3, 3, 6}, {3, 6, 3, 6}, {4, 8, 4, 8}, {5, 10, 5, 10}};
    static constexpr Two kNw7[5] = {
        {1, 2, 1, 2}, {3, 6, 3, 6}, {4, 8, 4, 8}, {4, 8, 4, 8}, {5, 10, 5, 10}};
    return kind == 15 ? kItf[k] : kind == 10 ? kNw7[k] : kCode39[k];
  }
  if (k >= 7) return SharedRow(k);
  static constexpr Two kPlain[7] = {{1, 2, 1, 2}, {1, 3, 3, 6}, {1, 3, 3, 6}, {3, 6, 3, 6},
                                    {3, 6, 3, 6}, {4, 8, 4, 8}, {4, 8, 4, 8}};
  return kPlain[k];
}

}  // namespace

LpBarState& LpBar() { return g_lpbar; }

void SetBarModuleWidth(int kind, int n, int m, const int* extra, int adjust, int density) {
  LpBarState& s = g_lpbar;
  if (adjust != 1) density = 0;
  if (kind == 10 || kind == 11 || kind == 12 || kind == 15) {
    // A row applies when both sizes equal it: the band printer passes the same one twice.
    Two w = ByModule(kind, std::min(n, m), adjust, density);
    s.bar[0] = w.bar_narrow, s.bar[2] = w.bar_wide;
    s.space[0] = w.space_narrow, s.space[2] = w.space_wide;
    // The two-width kinds have no runs of classes 2 and 4; they print as the narrow and
    // the wide element so a stray run stays readable.
    s.bar[1] = s.bar[0], s.bar[3] = s.bar[2];
    s.space[1] = s.space[0], s.space[3] = s.space[2];
  } else {
    Four w = ByMeasure(kind, s.module_measure);
    std::copy(w.bar, w.bar + 4, s.bar);
    std::copy(w.space, w.space + 4, s.space);
  }
  if (extra) {
    for (int i = 0; i < 4; ++i) s.bar[i] += extra[i], s.space[i] += extra[4 + i];
  }
  s.total_bar = s.total_space = 0;
  for (int i = 0; i < 4; ++i) {
    s.total_bar += s.bar[i] * s.bar_runs[i];
    s.total_space += s.space[i] * s.space_runs[i];
  }
  s.total = s.total_bar + s.total_space;
}

void SetBarHeight(int field) {
  const engine::EngineTables& t = engine::Tables();
  if (!t.field.rec || field < 0 || field >= t.field.count) return;
  const engine::FieldRecord& f = t.field.rec[field];
  g_lpbar.bar_length = f.Direction == 0 ? f.EndPos - f.X : f.EndPos - f.Y;
  g_lpbar.text_size = static_cast<int>(0.7 * g_lpbar.bar_height_value);
}

}  // namespace dotimpact
