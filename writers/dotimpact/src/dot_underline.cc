// Field underlines of the serial dot printers: every UnderLine entry of a field copy becomes
// one or two Line records appended to the page's Line table (in 1/400 inch), which the dot
// layer then prints as rules. The line spans the field or, with [Attribute] UnderLineArea 1,
// the printed text; each printer corrects the position for where its characters sit.
#include <algorithm>
#include <cstring>
#include <string>

#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace dotimpact {
namespace {

int g_underline_area = -1;  // [Attribute] UnderLineArea, read once

struct Segment {
  int x1, y1, x2, y2;
};

bool Ratio(int num, int den, int a, int b) { return den != 0 && num * b == den * a; }

// The measures of a field copy in 1/400 inch, each step truncated.
struct Cell {
  int H, C, G, Cv, Cmid;
};
Cell CellOf(const engine::FieldRecord& f) {
  Cell c{};
  c.H = f.Size * 400 / 720;
  if (f.TateBaiDen) c.H = c.H * f.TateBaiNum / f.TateBaiDen;
  c.C = f.Size * 400 / 1440;
  if (f.YokoBaiDen) c.C = c.C * f.YokoBaiNum / f.YokoBaiDen;
  c.G = f.Direction == 0 ? c.H / 8 : c.C / 4;
  c.Cv = f.HanZen ? 2 * c.C : c.C;
  c.Cmid = f.HanZen ? c.C : c.C / 2;
  return c;
}

// The one or two positions across the writing direction of a unit; 0 lines for another unit.
int Across(const engine::FieldRecord& f, int unit, int width, int at[2]) {
  const Cell c = CellOf(f);
  const bool across = f.Direction == 0;
  const int edge = across ? f.Y : f.X, thick = across ? c.H : c.Cv;
  const int W = width;
  switch (unit) {
    case 1: at[0] = edge + thick + W; return 1;
    case 2: at[0] = edge - W; return 1;
    case 3:
      at[0] = edge + thick + W;
      at[1] = static_cast<int>(edge + thick + c.G + 1.4 * W);
      return 2;
    case 4:
      at[0] = edge - W;
      at[1] = static_cast<int>(edge - c.G - 1.4 * W);
      return 2;
    case 5: {
      const int mid = across ? c.H / 2 : c.Cmid;
      at[0] = edge + mid - c.G / 2 - W / 2;
      at[1] = edge + mid + c.G / 2 + W / 2;
      return 2;
    }
    default: return 0;
  }
}

// The copy `repeat` of the field moved to its place (its end too when the copies run along
// the writing direction, so the line keeps the field's length).
void MoveToCopy(engine::FieldRecord& f, int repeat) {
  if (repeat <= 0) return;
  const int offset = repeat * f.RepeatPitch + engine::ScaleByFieldRatio(f, repeat);
  (f.RepeatDir == 0 ? f.X : f.Y) += offset;
  if ((f.RepeatDir != 0) == (f.Direction != 0)) f.EndPos += offset;
}

int Segments(const engine::FieldRecord& f, int unit, int width, int from, int to, Segment out[2]) {
  int at[2] = {};
  const int n = Across(f, unit, width, at);
  for (int i = 0; i < n; ++i)
    out[i] = f.Direction == 0 ? Segment{from, at[i], to, at[i]} : Segment{at[i], from, at[i], to};
  return n;
}

int UnderLineField(engine::FieldRecord f, int repeat, int width, int unit, Segment out[2]) {
  MoveToCopy(f, repeat);
  return Segments(f, unit, width, f.Direction == 0 ? f.X : f.Y, f.EndPos, out);
}

int UnderLineText(int field, engine::FieldRecord f, int repeat, int width, int unit,
                  Segment out[2]) {
  const engine::EngineTables& t = engine::Tables();
  const engine::EngineState& st = engine::State();
  const int slot = t.field_slot_start[field] + repeat;
  std::string text = st.pFieldBuff[slot] && st.pFieldBuff[slot]->str ? st.pFieldBuff[slot]->str : "";
  if (text.empty()) return 0;
  const Cell c = CellOf(f);
  const bool across = f.Direction == 0;
  int gap = 0, fraction = 0, ox = 0, oy = 0;
  const int extent = f.EndPos - (across ? f.X : f.Y);
  // The layout in the field record's own place: the copy is moved after.
  engine::GetFieldMojikanPitch(false, field, slot, &text, extent, c.C, 2 * c.C, c.H, &gap,
                               &fraction, &ox, &oy);
  if (across && f.Hensyu == 4) gap *= 2, fraction *= 2;
  MoveToCopy(f, repeat);
  while (!text.empty() && text.back() == ' ' && !plat::SjisIsTrailAt(text, text.size() - 1))
    text.pop_back();
  if (text.empty()) return 0;
  long long cursor = across ? f.X + ox : f.Y + oy, start = cursor, sum = 0;
  bool started = false;
  for (size_t i = 0; i < text.size();) {
    const bool full = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    if (!started && !(text[i] == ' ' && !full)) start = cursor, started = true;
    cursor += across ? (full ? 2 * c.C : c.C) : c.H;
    i += full ? 2 : 1;
    if (i >= text.size()) break;
    const bool twice = full && f.Hensyu != 4;
    cursor += twice ? 2 * gap : gap;
    sum += twice ? 2LL * fraction : fraction;
    if (sum > 199999) {
      cursor += 2, sum -= 200000;
    } else if (sum > 99999) {
      cursor += 1, sum -= 100000;
    }
  }
  if (across)
    f.X += ox;
  else
    f.Y += oy;
  return Segments(f, unit, width, static_cast<int>(start), static_cast<int>(cursor), out);
}

// The printer's correction of a segment's position, in 1/400 inch.
int Correction(const engine::FieldRecord& f, int unit, int segment) {
  const bool tate11 = Ratio(f.TateBaiNum, f.TateBaiDen, 1, 1);
  const bool tate21 = Ratio(f.TateBaiNum, f.TateBaiDen, 2, 1);
  const bool tate12 = Ratio(f.TateBaiNum, f.TateBaiDen, 1, 2);
  const bool yoko11 = Ratio(f.YokoBaiNum, f.YokoBaiDen, 1, 1);
  const bool yoko21 = Ratio(f.YokoBaiNum, f.YokoBaiDen, 2, 1);
  const bool yoko12 = Ratio(f.YokoBaiNum, f.YokoBaiDen, 1, 2);
  const bool half = tate12 && yoko12;
  const int u = std::clamp(unit, 1, 5) - 1;
  int d = 0;
  if (Printer().kind == DotPrinterKind::kEscp) {
    if (f.Direction == 0 && !f.HanZen) {
      static constexpr int kHalf[5] = {-2, -6, -1, -8, -5};
      d = tate11 ? -6 : tate21 ? -10 : half ? kHalf[u] : 0;
    } else if (f.Direction == 0) {
      d = tate11 ? -5 : tate21 ? -8 : tate12 ? -5 : 0;
    } else if (!f.HanZen) {
      static constexpr int kHalf[5] = {26, 12, 28, 10, 22};
      d = -3 + (half ? kHalf[u] : 0);
    } else {
      d = -3 + (yoko12 ? 13 : 0);
    }
    return d;
  }
  if (f.Direction == 0) return 0;
  if (f.HanZen) {
    if (yoko11 && unit == 5) d += segment == 0 ? -2 : 2;
    if (yoko11 || yoko21) d -= 3;
    return d;
  }
  static constexpr int kHalf[5] = {13, 3, 10, 3, 12};
  if (tate11 && yoko11) return 3;
  if (tate11 && yoko21) return unit == 5 ? 7 : 5;
  if (half) return kHalf[u];
  return 0;
}

void SetUnderLineSeg(const engine::FieldRecord& f, int line, int type, int width, int unit,
                     int segment, const Segment& s) {
  engine::LineRecord& r = engine::Tables().line.rec[line - 1];
  r = engine::LineRecord{};
  r.LineType = type, r.LineWidth = width;
  r.X1 = s.x1, r.Y1 = s.y1, r.X2 = s.x2, r.Y2 = s.y2;
  const int d = Correction(f, unit, segment);
  if (f.Direction == 0)
    r.Y1 += d, r.Y2 += d;
  else
    r.X1 += d, r.X2 += d;
  r.X1 = std::max(r.X1, 0), r.Y1 = std::max(r.Y1, 0);
  r.X2 = std::max(r.X2, 0), r.Y2 = std::max(r.Y2, 0);
  memset(r.Tsuzuri, '1', 30);
  r.WidthDirect = 1, r.Printable = 1;
}

// One Line record more, the table grown when full; false (logged) when it cannot grow.
bool OneLineMore(const char* failure) {
  engine::Table<engine::LineRecord>& lt = engine::Tables().line;
  if (lt.count >= lt.cap || !lt.rec) {
    const int cap = std::max(lt.count + 1, lt.cap * 2);
    void* grown = lt.rec ? engine::GMemReAlloc2(lt.rec, static_cast<size_t>(cap) * sizeof(engine::LineRecord))
                         : engine::GMemAlloc2(static_cast<size_t>(cap) * sizeof(engine::LineRecord));
    if (!grown) {
      engine::EngineLog(1, "%s", failure);
      return false;
    }
    lt.rec = static_cast<engine::LineRecord*>(grown);
    lt.cap = cap;
  }
  ++lt.count;
  return true;
}

void MakeUnderLine_LP(const engine::FieldRecord& f, int type, int width, int unit,
                      const Segment* seg, int n) {
  if (n < 1 || !OneLineMore("Line #1 realloc error on MakeUnderLine_LP()\r\n")) return;
  SetUnderLineSeg(f, engine::Tables().line.count, type, width, unit, 0, seg[0]);
  if (n < 2 || !OneLineMore("Line #2 realloc error on MakeUnderLine_LP()\r\n")) return;
  SetUnderLineSeg(f, engine::Tables().line.count, type, width, unit, 1, seg[1]);
}

}  // namespace

int DrawUnderLine() {
  engine::EngineTables& t = engine::Tables();
  const int before = t.line.count;
  if (Layer().line_print != 1) return before;
  engine::EngineLog(8, "DrawUnderLine\r\n");
  if (g_underline_area < 0)
    g_underline_area = plat::GetProfileInt("QZREPORT.INI", "Attribute", "UnderLineArea", 0);
  engine::EachOccurrenceWithEntry(engine::kAttrUnderLine, [&](int i, int k, const std::string& entry) {
    const engine::FieldRecord& f = t.field.rec[i];
    // A field that does not print (off this page part, switched off, never printed or
    // copied away) draws no underline either.
    if (!engine::FieldPrintsOnThisPart(f)) return true;
    int type = -1, width = -1, unit = -1;
    engine::ParseUnderLineSpec(entry.c_str(), &type, &width, &unit, 0);
    if (width < 1 || width > 16 || type < 0 || type > 5) return true;
    Segment seg[2];
    const int n = g_underline_area == 1 ? UnderLineText(i, f, k, width, unit, seg)
                                        : UnderLineField(f, k, width, unit, seg);
    MakeUnderLine_LP(f, type, width, unit, seg, n);
    return true;
  });
  return before;
}

void ResetUnderLineArea() { g_underline_area = -1; }

}  // namespace dotimpact
