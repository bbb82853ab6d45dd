// Field underlines. An occurrence whose attribute entries hold an UnderLine entry gets one or
// two lines, made in the first records of the Line table (grown for the time being when it
// holds fewer than two), drawn at once through the writer's Write_Line, after which the Line
// table is put back exactly as it was. The lines are measured in the occurrence's own
// attributes: every other entry is applied to the field record first, and undone after.
#include "abi/status.h"
#include "engine/underline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/paint_field.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {
namespace {

int g_area = -1;  // [Attribute] UnderLineArea, -1 until read

int Area() {
  if (g_area < 0) g_area = plat::GetProfileInt("QZREPORT.INI", "Attribute", "UnderLineArea", 0);
  return g_area;
}

// The measures of a field in its current attributes.
struct Measures {
  int w = 0;  // a half-width cell
  int h = 0;  // the character height
  int q = 0;  // w / 4
  int W = 0;  // the character width across a vertical line
  int c = 0;  // the line width
};

Measures MeasuresOf(const FieldRecord& f, int width) {
  Measures m;
  m.w = f.Size * 400 / 1440;
  if (f.YokoBaiDen != 0) m.w = m.w * f.YokoBaiNum / f.YokoBaiDen;
  m.h = f.Size * 400 / 720;
  if (f.TateBaiDen != 0) m.h = m.h * f.TateBaiNum / f.TateBaiDen;
  m.q = m.w / 4;
  m.W = f.HanZen != 0 ? 2 * m.w : m.w;
  m.c = width;
  return m;
}

// The positions across the writing direction of the one or two lines of a kind, from the
// field's edge `at` (Y of a horizontal field, X of a vertical one); `thick` is h or W.
int Across(int kind, int at, int thick, const Measures& m, int* second) {
  *second = 0;
  switch (kind) {
    case kUnderBelow:
      return at + thick + m.c;
    case kUnderAbove:
      return at - m.c;
    case kUnderDoubleBelow:
      *second = static_cast<int>(at + thick + m.q + 1.4 * m.c);
      return at + thick + m.c;
    case kUnderDoubleAbove:
      *second = static_cast<int>(at - m.q - 1.4 * m.c);
      return at - m.c;
    case kUnderMiddle:
      *second = at + thick / 2 + m.w / 8 + m.c / 2;
      return at + thick / 2 - m.w / 8 - m.c / 2;
    default:
      return 0;
  }
}

int LinesOf(int kind) {
  if (kind == kUnderDoubleBelow || kind == kUnderDoubleAbove || kind == kUnderMiddle) return 2;
  return kind == kUnderBelow || kind == kUnderAbove ? 1 : 0;
}

void SetRecord(LineRecord* r, int type, int width, int x1, int y1, int x2, int y2) {
  *r = LineRecord{};
  r->LineType = type;
  r->LineWidth = width;
  r->WidthDirect = 1;
  r->X1 = x1;
  r->Y1 = y1;
  r->X2 = x2;
  r->Y2 = y2;
  memset(r->Tsuzuri, '1', sizeof r->Tsuzuri - 1);
  r->Printable = 1;
}

// Fills the Line records for lines from `from` to `to` along the writing direction, at the
// positions of the kind measured from the point (x, y).
void FillLines(const FieldRecord& f, int type, const Measures& m, int kind, int x, int y, int from,
               int to) {
  Table<LineRecord>& lt = Tables().line;
  int n = LinesOf(kind);
  lt.count = n;
  bool vertical = f.Direction != 0;
  int second = 0;
  int first = Across(kind, vertical ? x : y, vertical ? m.W : m.h, m, &second);
  int at[2] = {first, second};
  for (int i = 0; i < n; ++i) {
    if (vertical)
      SetRecord(&lt.rec[i], type, m.c, at[i], from, at[i], to);
    else
      SetRecord(&lt.rec[i], type, m.c, from, at[i], to, at[i]);
  }
}

int OccurrenceOffset(const FieldRecord& f, int k) {
  return k * f.RepeatPitch + ScaleByFieldRatio(f, k);
}

}  // namespace

void ResetUnderLineSettings() { g_area = -1; }

void ParseUnderLineSpec(const char* entry, int* type, int* width, int* kind, int from_start) {
  int* out[3] = {type, width, kind};
  for (int* o : out)
    if (o) *o = -1;
  if (!entry) return;
  const char* p = entry;
  if (!from_start) {
    p = strchr(entry, '=');
    if (!p) return;
    ++p;
  }
  for (int part = 0; part < 3; ++part) {
    std::string digits;
    char end = part < 2 ? ',' : ')';
    while (*p && *p != '\r' && *p != '\n' && *p != end) {
      if (*p != ' ' && !(part == 0 && *p == '(')) digits.push_back(*p);
      ++p;
    }
    if (out[part]) *out[part] = digits.empty() ? -1 : atoi(digits.c_str());
    if (*p == end) ++p;
  }
}

void SetUnderLineLine(int field, int occurrence, int type, int width, int kind) {
  FieldRecord f = Tables().field.rec[field];
  int offset = OccurrenceOffset(f, occurrence);
  bool vertical = f.Direction != 0;
  (f.RepeatDir == 0 ? f.X : f.Y) += offset;
  if ((f.RepeatDir != 0) == vertical) f.EndPos += offset;
  Measures m = MeasuresOf(f, width);
  FillLines(f, type, m, kind, f.X, f.Y, vertical ? f.Y : f.X, f.EndPos);
}

void MakeUnderLine(int field, int occurrence, int type, int width, int kind) {
  EngineTables& t = Tables();
  EngineState& st = State();
  const FieldRecord& f = t.field.rec[field];
  int slot = t.field_slot_start[field] + occurrence;
  std::string text = st.pFieldBuff[slot]->str ? st.pFieldBuff[slot]->str : "";
  if (text.empty()) {
    t.line.count = 0;
    return;
  }
  Measures m = MeasuresOf(f, width);
  bool vertical = f.Direction != 0;
  int p = 0, frac_step = 0, ox = 0, oy = 0;
  int extent = f.EndPos - (vertical ? f.Y : f.X);
  GetFieldMojikanPitch(false, field, slot, &text, extent, m.w, 2 * m.w, m.h, &p, &frac_step, &ox,
                       &oy);
  int x = f.X + ox, y = f.Y + oy;
  (f.RepeatDir == 0 ? x : y) += OccurrenceOffset(f, occurrence);
  while (!text.empty() && text.back() == ' ' && !plat::SjisIsTrailAt(text, text.size() - 1))
    text.pop_back();
  if (text.empty()) {
    t.line.count = 0;
    return;
  }
  long long cursor = vertical ? y : x;
  long long start = cursor;
  bool started = false;
  long long frac = 0;
  for (size_t i = 0; i < text.size();) {
    bool full = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    if (!started && !(text[i] == ' ' && !full)) {
      start = cursor;
      started = true;
    }
    cursor += vertical ? m.h : (full ? 2 * m.w : m.w);
    i += full ? 2 : 1;
    if (i >= text.size()) break;
    bool doubled = !vertical && full && f.Hensyu != 4;
    cursor += doubled ? 2 * p : p;
    frac += doubled ? 2LL * frac_step : frac_step;
    if (frac > 199999) {
      cursor += 2;
      frac -= 200000;
    } else if (frac > 99999) {
      cursor += 1;
      frac -= 100000;
    }
  }
  int sx = vertical ? x : static_cast<int>(start);
  int sy = vertical ? static_cast<int>(start) : y;
  FillLines(f, type, m, kind, sx, sy, static_cast<int>(start), static_cast<int>(cursor));
}

void DrawUnderLine() {
  EngineTables& t = Tables();
  EngineLog(5, "DrawUnderLine\r\n");
  const bool colour = Build().field.colour_attributes;
  EachOccurrenceWithEntry(kAttrUnderLine, [&](int i, int k, const std::string& entry) {
    const FieldRecord& f = t.field.rec[i];
    // No underline without the field's text.
    if (!FieldPrintsOnThisPart(f)) return true;
    int type = -1, width = -1, kind = -1, palette = 0;
    if (colour)
      ParseColourSpec(entry.c_str(), &type, &width, &kind, &palette, 0);
    else
      ParseUnderLineSpec(entry.c_str(), &type, &width, &kind, 0);
    Table<LineRecord>& lt = t.line;
    LineRecord kept[2] = {};
    int kept_records = std::min(2, lt.rec ? lt.cap : 0);
    for (int r = 0; r < kept_records; ++r) kept[r] = lt.rec[r];
    int kept_count = lt.count, kept_cap = lt.rec ? lt.cap : 0;
    if (kept_cap < 2) {
      void* grown = lt.rec ? GMemReAlloc2(lt.rec, 2 * sizeof(LineRecord))
                           : GMemAlloc2(2 * sizeof(LineRecord));
      if (!grown) {
        SetErrStatus(paxabi::kNoMemory, "(UnderLine)");
        return false;
      }
      lt.rec = static_cast<LineRecord*>(grown);
      lt.cap = 2;
    }
    if (Area() == 1)
      MakeUnderLine(i, k, type, width, kind);
    else
      SetUnderLineLine(i, k, type, width, kind);
    if (lt.count > 0 && colour && ColourSwitch() > 0) {
      // One row for the one or two lines of the underline.
      int32_t row = AddUniformColorIndex(palette);
      if (row < 0) SetErrStatus(paxabi::kNoMemory, "(UnderLine)");
      for (int r = 0; r < lt.count; ++r) lt.rec[r].ColourKey = std::max(0, row);
    }
    if (lt.count > 0) WriterWriteLine();
    if (kept_cap == 0) {
      GMemFree(lt.rec);
      lt.rec = nullptr;
      lt.cap = 0;
    } else if (kept_cap == 1) {
      if (void* shrunk = GMemReAlloc2(lt.rec, sizeof(LineRecord))) {
        lt.rec = static_cast<LineRecord*>(shrunk);
        lt.cap = 1;
      }
    }
    for (int r = 0; r < kept_records; ++r) lt.rec[r] = kept[r];
    lt.count = kept_count;
    return true;
  });
}

}  // namespace engine
