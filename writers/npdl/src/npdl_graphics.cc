// Lines, boxes, raster images and the printer form of the NPDL writer. Page lines and boxes
// are drawn in vector mode (1/400 inch); the form's rules and boxes are ruled-line commands
// registered once per form. Line kinds past the table draw nothing; width indexes past it
// draw 1 dot wide.
#include <algorithm>
#include <cstdlib>

#include "npdl_internal.h"

namespace npdl {
namespace {

constexpr int kMaxLineKind = 5;

bool Masked(const char* mask, int room, uint8_t printable) {
  return !printable || !engine::PartMaskPrints(mask, room);
}

// Line type and width through the cache.
void LineStyle(int kind, int width, int unit) {
  AttrCache& c = W().cache;
  if (kind == c.line_kind && width == c.line_width && unit == c.width_unit) return;
  Pctl_LT(kind);
  Pctl_LW(width, unit);
  c.line_kind = kind, c.line_width = width, c.width_unit = unit;
}

void BoxFillNPDL(const engine::BoxRecord& b) {
  AttrCache& c = W().cache;
  const engine::PageRecord& p = engine::Tables().page;
  const int dx = p.AdjustX, dy = p.AdjustY;
  Pctl_XX1();
  Pctl_LT(0);
  c.line_kind = 0;
  if (b.Paint != c.pattern || b.Tint != c.grey) {
    if (b.Paint == 17)
      Pctl_PP(1), Pctl_SG(b.Tint, 0);
    else
      Pctl_PP(b.Paint);
    c.pattern = b.Paint, c.grey = b.Tint;
  }
  const int x1 = b.X1 + dx, y1 = b.Y1 + dy, x2 = b.X2 + dx, y2 = b.Y2 + dy;
  if (b.Corners == 0) return Pctl_BOX(x1, y1, x2, y2, 0);
  Pctl_BOXm(x1, y1, x2, y2, b.Corners, b.CornerSize, b.LineWidth / 2, b.CornerCut);
  Pctl_CLOSED_PAINT((b.X2 - b.X1) / 2 + b.X1 + dx, (b.Y2 - b.Y1) / 2 + b.Y1 + dy);
  Pctl_PM(0, 1);
  Pctl_SG(0, 100);
  if (b.Paint != 17) Pctl_PP(b.Paint);
  Pctl_BOXm(x1, y1, x2, y2, b.Corners, b.CornerSize, b.LineWidth / 2, b.CornerCut);
  Pctl_SG(c.grey, 0);
}

constexpr char kStyle[6] = {'S', 'T', 'H', 'Q', 'C', 'D'};

struct Shifted {
  int x1, y1, x2, y2;
};
// Form rules sit their width / 1.3 left of and below the given line.
Shifted ShiftForm(int x1, int y1, int x2, int y2, int width) {
  const engine::PageRecord& p = engine::Tables().page;
  const double w = width / 1.3;
  return {static_cast<int>(x1 + p.AdjustX - w), static_cast<int>(y1 + p.AdjustY + w),
          static_cast<int>(x2 + p.AdjustX - w), static_cast<int>(y2 + p.AdjustY + w)};
}

}  // namespace

int Write_LineNPDL() {
  const auto& t = engine::Tables().line;
  if (!t.rec || t.count <= 0) return -1;
  const engine::PageRecord& p = engine::Tables().page;
  Pctl_XX0();
  for (int i = 0; i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (Masked(l.Tsuzuri, sizeof l.Tsuzuri, l.Printable)) continue;
    if (l.LineType < 0 || l.LineType > kMaxLineKind) continue;
    LineStyle(l.LineType, l.LineWidth, l.WidthDirect);
    Pctl_LINE(l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY);
  }
  return 0;
}

int Write_BoxNPDL() {
  const auto& t = engine::Tables().box;
  if (!t.rec || t.count <= 0) return -1;
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (Masked(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable)) continue;
    if (b.Frame == 0 && b.Paint != 0) BoxFillNPDL(b);
  }
  for (int i = 0; i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (Masked(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable) || b.Frame == 0) continue;
    if (b.Paint != 0) BoxFillNPDL(b);
    Pctl_XX0();
    // Width 0 is no frame only as a width in dots; as an index it is the thinnest rule.
    if (b.LineWidth == 0 && b.WidthDirect != 0) continue;
    const int kind = b.LineType >= 0 && b.LineType <= kMaxLineKind ? b.LineType : 0;
    LineStyle(kind, b.LineWidth, b.WidthDirect);
    Pctl_BOXm(b.X1 + p.AdjustX, b.Y1 + p.AdjustY, b.X2 + p.AdjustX, b.Y2 + p.AdjustY, b.Corners,
              b.CornerSize, b.LineWidth / 2, b.CornerCut);
  }
  return 0;
}

void FLinesOutNPDL() {
  const auto& t = engine::Tables().fline;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    if (l.LineType < 0 || l.LineType > kMaxLineKind) continue;
    Pctl_TLINE_ATT(kStyle[l.LineType], 1, l.LineWidth);
    const Shifted s = ShiftForm(l.X1, l.Y1, l.X2, l.Y2, l.LineWidth);
    Pctl_TLINE(s.x1, s.y1, s.x2, s.y2);
  }
}

void FBoxesOutNPDL() {
  const auto& t = engine::Tables().fbox;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FBoxRecord& b = t.rec[i];
    if (b.LineType < 0 || b.LineType > kMaxLineKind) continue;
    Pctl_TLINE_ATT(kStyle[b.LineType], 1, b.LineWidth);
    const Shifted s = ShiftForm(b.X1, b.Y1, b.X2, b.Y2, b.LineWidth);
    // Four rounded corners of no radius are one plain box.
    if (b.Corners != 0 && !(b.Corners == 15 && b.CornerSize == 0))
      Pctl_TBOX_ROUND(s.x1, s.y1, s.x2, s.y2, b.Corners, b.CornerSize);
    else
      Pctl_TBOX(s.x1, s.y1, s.x2, s.y2);
  }
}

void D_BitmapNPDL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                  int count, int last, int size) {
  Pctl_LOG(0);
  Pctl_ImagePut(x, y, width, height, blocks, count, last, size);
}

}  // namespace npdl
