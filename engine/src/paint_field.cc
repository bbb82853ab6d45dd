// Painted field backgrounds (the colour build's Paint attribute). Each occurrence with a Paint
// entry is measured in its own attributes (every other entry applied to the Field record for
// the time being, as the underlines are), its area is found, and one box with the density
// fill and a colour row of the paint's palette goes to the writer from Box slot 0. The Field
// record, the Box count and slot 0 are put back after each occurrence.
//
// A cell (kind 2) is bounded by the nearest solid lines and solid framed box sides around the
// field that are at least as long as the field is high (wide); an edge keeps the width of the
// line it came from, and the paint stays inside the ruling by half that width plus a dot.
#include "abi/status.h"
#include "engine/paint_field.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"

namespace engine {
namespace {

// Widths of lines given in dots, by width value; every entry is 0 in this build, so a dot
// width insets the paint by one dot. Widths past the table count as its entries do (0).
constexpr int kPaintLineWidths[7] = {0, 0, 0, 0, 0, 0, 0};
constexpr int kNoLeft = -1, kNoTop = -1, kNoRight = 29999, kNoBottom = 29999;

int EdgeWidth(int width, int direct) {
  if (auto hook = Build().paint_edge_width) return hook(width, direct);
  if (!direct) return width;
  return width >= 0 && width < 7 ? kPaintLineWidths[width] : 0;
}

int Inset(int w) { return w == 1 ? 1 : w / 2 + 1; }

struct Rect {
  int x1, y1, x2, y2;
};

struct Edges {
  int left = kNoLeft, top = kNoTop, right = kNoRight, bottom = kNoBottom;
  int lw = 0, tw = 0, rw = 0, bw = 0;
  bool complete() const {
    return left != kNoLeft && top != kNoTop && right != kNoRight && bottom != kNoBottom;
  }
};

// A vertical ruling at x from y1 to y2 (y1 <= y2); `inclusive` counts touching as overlap
// (box sides do, lines do not).
void TryVertical(Edges& e, const Rect& f, int x, int y1, int y2, int width, bool inclusive) {
  if (y2 - y1 < f.y2 - f.y1) return;
  bool overlaps = inclusive ? (y1 <= f.y2 && f.y1 <= y2) : (y1 < f.y2 && f.y1 < y2);
  if (!overlaps) return;
  if (x >= f.x2 && x < e.right) e.right = x, e.rw = width;
  if (x <= f.x1 && x > e.left) e.left = x, e.lw = width;
}

void TryHorizontal(Edges& e, const Rect& f, int y, int x1, int x2, int width, bool inclusive) {
  if (x2 - x1 < f.x2 - f.x1) return;
  bool overlaps = inclusive ? (x1 <= f.x2 && f.x1 <= x2) : (x1 < f.x2 && f.x1 < x2);
  if (!overlaps) return;
  if (y >= f.y2 && y < e.bottom) e.bottom = y, e.bw = width;
  if (y <= f.y1 && y > e.top) e.top = y, e.tw = width;
}

void TryLine(Edges& e, const Rect& f, int x1, int y1, int x2, int y2, int width) {
  if (x1 == x2)
    TryVertical(e, f, x1, std::min(y1, y2), std::max(y1, y2), width, false);
  else if (y1 == y2)
    TryHorizontal(e, f, y1, std::min(x1, x2), std::max(x1, x2), width, false);
}

void TryBox(Edges& e, const Rect& f, Rect b, int width) {
  if (b.x1 > b.x2) std::swap(b.x1, b.x2);
  if (b.y1 > b.y2) std::swap(b.y1, b.y2);
  if (b.y2 - b.y1 >= f.y2 - f.y1 && b.y1 <= f.y2 && f.y1 <= b.y2) {
    for (int x : {b.x1, b.x2})
      if (!(x > f.x1 && x < f.x2)) TryVertical(e, f, x, b.y1, b.y2, width, true);
  }
  if (b.x2 - b.x1 >= f.x2 - f.x1 && b.x1 <= f.x2 && f.x1 <= b.x2) {
    for (int y : {b.y1, b.y2})
      if (!(y > f.y1 && y < f.y2)) TryHorizontal(e, f, y, b.x1, b.x2, width, true);
  }
}

// Corner flags of a box whose sides meet the cell's edges; 0 when none meet.
int CornerFlags(const Edges& e, Rect b) {
  if (b.x1 > b.x2) std::swap(b.x1, b.x2);
  if (b.y1 > b.y2) std::swap(b.y1, b.y2);
  int flags = 0;
  if (b.y1 == e.top && b.x1 == e.left) flags |= 1;
  if (b.y1 == e.top && b.x2 == e.right) flags |= 2;
  if (b.y2 == e.bottom && b.x1 == e.left) flags |= 4;
  if (b.y2 == e.bottom && b.x2 == e.right) flags |= 8;
  return flags;
}

bool FramedSolid(int frame, int line_type) { return frame != 0 && line_type == 0; }

struct Corner {
  int flags = 0, radius = 0, cut = 0;
};

// The first framed solid box (then fBox) that shares corners with the cell. A corner rounds
// only where the box itself rounds: a cell that is a whole box of one rounded corner keeps
// its other three square.
Corner FindCorner(const Edges& e) {
  const EngineTables& t = Tables();
  Corner c;
  for (int i = 0; t.box.rec && i < t.box.count; ++i) {
    const BoxRecord& b = t.box.rec[i];
    if (!FramedSolid(b.Frame, b.LineType) || !PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    if (int flags = CornerFlags(e, {b.X1, b.Y1, b.X2, b.Y2})) {
      c = {flags & b.Corners, b.CornerSize, b.CornerCut};
      return c;
    }
  }
  for (int i = 0; t.fbox.rec && i < t.fbox.count; ++i) {
    const FBoxRecord& b = t.fbox.rec[i];
    if (!FramedSolid(b.Frame, b.LineType)) continue;
    if (int flags = CornerFlags(e, {b.X1, b.Y1, b.X2, b.Y2})) {
      c = {flags & b.Corners, b.CornerSize, b.CornerCut};
      return c;
    }
  }
  return c;
}

bool FindCell(const FieldRecord& fld, const Rect& f, Edges* out) {
  const EngineTables& t = Tables();
  Edges e;
  for (int i = 0; t.line.rec && i < t.line.count; ++i) {
    const LineRecord& l = t.line.rec[i];
    if (l.LineType != 0 || !PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    TryLine(e, f, l.X1, l.Y1, l.X2, l.Y2, EdgeWidth(l.LineWidth, l.WidthDirect));
  }
  for (int i = 0; t.fline.rec && i < t.fline.count; ++i) {
    const FLineRecord& l = t.fline.rec[i];
    if (l.LineType != 0) continue;
    TryLine(e, f, l.X1, l.Y1, l.X2, l.Y2, EdgeWidth(l.LineWidth, l.WidthDirect));
  }
  for (int i = 0; t.box.rec && i < t.box.count; ++i) {
    const BoxRecord& b = t.box.rec[i];
    if (!FramedSolid(b.Frame, b.LineType) || !PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    TryBox(e, f, {b.X1, b.Y1, b.X2, b.Y2}, EdgeWidth(b.LineWidth, b.WidthDirect));
  }
  for (int i = 0; t.fbox.rec && i < t.fbox.count; ++i) {
    const FBoxRecord& b = t.fbox.rec[i];
    if (!FramedSolid(b.Frame, b.LineType)) continue;
    TryBox(e, f, {b.X1, b.Y1, b.X2, b.Y2}, EdgeWidth(b.LineWidth, b.WidthDirect));
  }
  if (!e.complete()) {
    SetErrStatus(paxabi::kPaintFrameOpen, std::string(fld.Name, strnlen(fld.Name, sizeof fld.Name)).c_str());
    return false;
  }
  *out = e;
  return true;
}

int Ratio(int v, int num, int den) {
  return den != 0 ? static_cast<int>(static_cast<long long>(v) * num / den) : v;
}

}  // namespace

void ParseColourSpec(const char* entry, int* a, int* b, int* c, int* d, int from_start) {
  int* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = i < 3 ? -1 : 0;
  if (!entry) return;
  const char* p = entry;
  if (!from_start) {
    p = strchr(entry, '=');
    if (!p) return;
    ++p;
  }
  for (int part = 0; part < 4; ++part) {
    std::string value;
    bool any = false, number = true;
    while (*p && *p != '\r' && *p != '\n' && *p != ')' && !(part < 3 && *p == ',')) {
      char ch = *p++;
      if (ch == ' ' || (part == 0 && ch == '(' && !any)) continue;
      any = true;
      if (!((ch >= '0' && ch <= '9') || ch == '.')) number = false;
      value.push_back(ch);
    }
    if (out[part]) {
      if (!any)
        *out[part] = part < 3 ? -1 : 0;
      else
        *out[part] = number ? atoi(value.c_str()) : -1;
    }
    if (*p != ',') break;
    ++p;
  }
}

bool PaintFieldArea(int field, int repeat, int palette, int density, int kind) {
  EngineTables& t = Tables();
  if (field < 0 || field >= t.field.count || !t.field.rec || !t.box.rec || t.box.cap < 1)
    return false;
  FieldRecord f = t.field.rec[field];
  bool vertical = f.Direction != 0;
  if (repeat > 0) {
    int offset = repeat * f.RepeatPitch + ScaleByFieldRatio(f, repeat);
    (f.RepeatDir != 0 ? f.Y : f.X) += offset;
    if ((f.RepeatDir != 0) == vertical) f.EndPos += offset;
  }
  int size = f.Size * 400 / 720;
  Rect r = vertical ? Rect{f.X, f.Y, f.X + Ratio(size, f.YokoBaiNum, f.YokoBaiDen), f.EndPos}
                    : Rect{f.X, f.Y, f.EndPos, f.Y + Ratio(size, f.TateBaiNum, f.TateBaiDen)};
  Corner corner;
  if (kind == kPaintCell) {
    Edges e;
    if (!FindCell(f, r, &e)) return false;
    corner = FindCorner(e);
    r = {e.left + Inset(e.lw), e.top + Inset(e.tw), e.right - Inset(e.rw), e.bottom - Inset(e.bw)};
  } else if (kind != kPaintFieldRect) {
    return false;
  }
  int32_t row = 0;
  if (ColourSwitch() > 0) {
    row = AddUniformColorIndex(palette);
    if (row < 0) {
      SetErrStatus(paxabi::kNoMemory, "(Paint)");
      return false;
    }
  }
  BoxRecord& b = t.box.rec[0];
  b = BoxRecord{};
  b.X1 = r.x1, b.Y1 = r.y1, b.X2 = r.x2, b.Y2 = r.y2;
  b.Paint = 17;
  b.Tint = density;
  b.Corners = corner.flags, b.CornerSize = corner.radius, b.CornerCut = corner.cut;
  memset(b.Tsuzuri, '1', 30);
  b.Printable = 1;
  b.FrameColourKey = b.FillColourKey = row;
  return true;
}

void PaintField() {
  EngineTables& t = Tables();
  EngineLog(5, "<PaintField>\r\n");
  EachOccurrenceWithEntry(kAttrPaint, [&](int i, int k, const std::string& entry) {
    const FieldRecord& f = t.field.rec[i];
    if (!FieldPrintsOnThisPart(f)) return true;
    int palette = -1, density = -1, kind = -1;
    ParseColourSpec(entry.c_str(), &palette, &density, &kind, nullptr, 0);
    Table<BoxRecord>& bt = t.box;
    bool own_table = !bt.rec || bt.cap < 1;
    BoxRecord kept{};
    int kept_count = bt.count;
    if (own_table) {
      void* one = GMemAlloc2(sizeof(BoxRecord));
      if (!one) {
        SetErrStatus(paxabi::kNoMemory, "(PaintField)");
        return false;
      }
      bt.rec = static_cast<BoxRecord*>(one);
      bt.cap = 1;
    } else {
      kept = bt.rec[0];
    }
    if (PaintFieldArea(i, k, palette, density, kind)) {
      bt.count = 1;
      WriterWriteBox();
    }
    if (own_table) {
      GMemFree(bt.rec);
      bt.rec = nullptr;
      bt.cap = 0;
    } else {
      bt.rec[0] = kept;
    }
    bt.count = kept_count;
    return true;
  });
}

}  // namespace engine
