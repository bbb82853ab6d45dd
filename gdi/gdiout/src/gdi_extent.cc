// The automatic preview resolution ([Emulate] AutoResolCalc, screen output): the box round
// every object of the form and page, in 1/400 inch with the print adjustment (and the field
// adjustment for fields), gives the resolution at which that box just fits the screen, and
// the content origin: the drawing starts 1/10 inch left of and above the box, so the margin
// of the paper that holds nothing is not shown.
//
// The resolution r is min(rx, ry) - 1 with rx = room width x 400 / box width (ry likewise):
// the page is drawn at r and the preview's nominal resolution (PreviewResol's value) is 2r.
// Rotation angles are ignored: a text's box is its run and one character across it.
#include <algorithm>

#include "engine/tables.h"
#include "gdi_state.h"
#include "gdipreview/preview.h"

namespace gdi {

namespace {

// The drawing starts this far (1/400 inch: 1/10 inch) before the leftmost and topmost object.
constexpr int kContentMargin = 40;
// The nominal resolution keeps to PreviewResol's range: the page surface of a box an inch
// wide would otherwise be drawn at thousands of dots an inch.
constexpr int kMaxNominalResolution = 1200;

struct Extent {
  int min_x = 9999, min_y = 9999, max_x = 0, max_y = 0;
  void Add(int x, int y) {
    min_x = std::min(min_x, x), min_y = std::min(min_y, y);
    max_x = std::max(max_x, x), max_y = std::max(max_y, y);
  }
};

int Ratio(int v, int num, int den) {
  return num > 0 && den > 0 ? static_cast<int>(static_cast<int64_t>(v) * num / den) : v;
}

// A text's run from its start to its end coordinate, one character across, the size taken in
// 1/400 inch.
template <class R>
void AddText(Extent* e, const R& r, int dx, int dy) {
  const int x = r.X + dx, y = r.Y + dy;
  if (r.Direction != 0) {
    const int w = Ratio(CharSizeAt(1, r.Size, 400), r.YokoBaiNum, r.YokoBaiDen);
    e->Add(x, y), e->Add(x + w, r.EndPos + dy);
  } else {
    const int h = Ratio(CharSizeAt(1, r.Size, 400), r.TateBaiNum, r.TateBaiDen);
    e->Add(x, y), e->Add(r.EndPos + dx, y + h);
  }
}

template <class T, class F>
void Each(const T& table, F f) {
  for (int i = 0; table.rec && i < table.count; ++i) f(table.rec[i]);
}

}  // namespace

void ComputeContentExtent() {
  Job& j = J();
  j.origin_x = j.origin_y = 0;
  j.auto_preview_res = 0;
  if (j.set.output != kOutputScreen || !j.set.auto_resol_calc) return;
  const engine::EngineTables& t = engine::Tables();
  const int ax = t.page.AdjustX, ay = t.page.AdjustY;
  const int fx = ax + t.adjust_x, fy = ay + t.adjust_y;
  Extent e;
  auto line = [&](const auto& r) { e.Add(r.X1 + ax, r.Y1 + ay), e.Add(r.X2 + ax, r.Y2 + ay); };
  Each(t.fline, line);
  Each(t.line, line);
  Each(t.fbox, line);
  Each(t.box, line);
  Each(t.ftext, [&](const auto& r) { AddText(&e, r, ax, ay); });
  Each(t.text, [&](const auto& r) { AddText(&e, r, ax, ay); });
  Each(t.field, [&](const auto& r) { AddText(&e, r, fx, fy); });
  Each(t.mfield, [&](const auto& r) { AddText(&e, r, fx, fy); });
  // A page without objects keeps PreviewResol and the page's own origin.
  if (e.min_x > e.max_x || e.min_y > e.max_y) return;
  e.min_x = std::max(e.min_x, 0), e.min_y = std::max(e.min_y, 0);
  const int w = std::max(e.max_x - e.min_x + 1, 1), h = std::max(e.max_y - e.min_y + 1, 1);
  int room_w = 0, room_h = 0;
  preview::PreviewRoom(&room_w, &room_h);
  const int64_t rx = static_cast<int64_t>(room_w) * 400 / w;
  const int64_t ry = static_cast<int64_t>(room_h) * 400 / h;
  const int64_t r = std::min(rx, ry) - 1;
  j.auto_preview_res = static_cast<int>(std::clamp<int64_t>(2 * r, 2, kMaxNominalResolution));
  j.origin_x = e.min_x < kContentMargin ? 0 : e.min_x - kContentMargin;
  j.origin_y = e.min_y < kContentMargin ? 0 : e.min_y - kContentMargin;
  Log(5, "<ComputeContentExtent> (%d,%d)-(%d,%d) PreviewResol=[%d]\r\n", e.min_x, e.min_y,
      e.max_x, e.max_y, j.auto_preview_res);
}

int AutoPreviewResolution() { return J().auto_preview_res; }

void ContentOrigin(int* x, int* y) {
  *x = J().origin_x;
  *y = J().origin_y;
}

}  // namespace gdi
