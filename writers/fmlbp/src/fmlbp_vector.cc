// Lines and boxes of the FM-LBP writer: the page's lines and boxes in the page, the form's in
// the form frame. Boxes with rounded or cut corners are built of inner rectangles, filled
// sectors or triangles, and edge lines with arcs or diagonals.
//
// The corner radius is kept within half the box's shorter side, so the inner rectangles never
// turn over whichever corners are rounded; every density of a density fill selects one of the
// patterns the set-up defines.
#include <algorithm>
#include <cstdlib>

#include "fmlbp_internal.h"
#include "fmlbp_texts.h"

namespace fmlbp {
namespace {

// The line-type command of a form line pattern before a line or rectangle (arc false) or an
// arc; the line-type number the drawing command takes.
int LineType(int pattern, bool arc) {
  switch (pattern) {
    case 1:
      EscQ("10;10", arc ? 'w' : 'u');
      return 2;
    case 2:
      EscQ("20;20", arc ? 'w' : 'u');
      return 2;
    case 3:
      EscQ("40;30", arc ? 'w' : 'u');
      return 2;
    case 4:
    case 5:
      if (arc) {
        EscQ("40;30", 'w');
        return 2;
      }
      EscQ(pattern == 4 ? "10;10;60;10" : "20;20;80;20", 'v');
      return 3;
    default:
      return 1;
  }
}

// A width value in dots: a width code (mode 0) or the value itself.
int WidthDots(int value, int mode) {
  if (mode != 0) return value;
  static constexpr int kCodes[7] = {1, 1, 3, 5, 7, 9, 11};
  return value >= 0 && value <= 6 ? kCodes[value] : 1;
}

// The width command: the dots rounded to an odd number from 1 to 11.
void Width(int dots) {
  int w = 11;
  if (dots <= 2)
    w = 1;
  else if (dots <= 10)
    w = (dots - 1) / 2 * 2 + 1;
  EscQ(std::to_string(w) + ";0", 's');
}

void Fill(int pattern) { EscQ(std::to_string(pattern), 'q'); }

std::string List(std::initializer_list<int> v) {
  std::string s;
  for (int n : v) s += (s.empty() ? "" : ";") + std::to_string(n);
  return s;
}

void LineCommand(int t, int x1, int y1, int x2, int y2) { EscQ(List({t, x1, y1, x2, y2}), 'x'); }

void DrawLine(int x1, int y1, int x2, int y2, int pattern, int dots) {
  const int t = LineType(pattern, false);
  Width(dots);
  LineCommand(t, x1, y1, x2, y2);
}

struct BoxShape {
  int x1, y1, x2, y2, r;
  int pattern, dots, fill;
  bool outlined, filled;
  int corners;
  bool cut;
};

void Rectangle(int outline_type, bool filled, int x1, int y1, int x2, int y2) {
  EscQ(List({outline_type, filled ? 1 : 0, x1, y1, x2, y2}), 'z');
}

// An inner rectangle of a corner box: no outline, pattern 0, width 0, the box's fill.
void InnerRectangle(const BoxShape& b, int x1, int y1, int x2, int y2) {
  Width(1);
  Fill(b.fill);
  Rectangle(0, b.filled, x1, y1, x2, y2);
}

void Sector(const BoxShape& b, int x, int y, int a1, int a2) {
  Width(1);
  Fill(b.fill);
  EscQ(List({0, 1, x, y, b.r, a1, a2}), '|');
}

void Triangle(const BoxShape& b, int x1, int y1, int x2, int y2, int x3, int y3) {
  Width(1);
  Fill(b.fill);
  EscQ(List({0, 1, x1, y1, x2, y2, x3, y3}), '}');
}

void Arc(const BoxShape& b, int x, int y, int a1, int a2) {
  const int t = LineType(b.pattern, true);
  Width(b.dots);
  Fill(b.fill);
  EscQ(List({t, 1, x, y, b.r, a1, a2}), '{');
}

// The rounded (cut false) or cut-corner box.
void CornerBox(const BoxShape& b) {
  const int m = b.x1 + b.r, n = b.x2 - b.r, q = b.y1 + b.r, s = b.y2 - b.r;
  InnerRectangle(b, m, b.y1, n, b.y2);
  InnerRectangle(b, b.x1, q, m, s);
  InnerRectangle(b, n, q, b.x2, s);
  // Per corner: top-left, top-right, bottom-left, bottom-right.
  struct Corner {
    int bit, cx, cy, a1, a2;   // the centre and the angles of its sector
    int px, py;                // the corner point
    int ex, ey;                // the ends of the two square-corner lines: (ex, py) and (px, ey)
    int rx1, ry1, rx2, ry2;    // the square corner's rectangle
  };
  const Corner corners[4] = {
      {1, m, q, 90, 180, b.x1, b.y1, m, q, b.x1, b.y1, m, q},
      {2, n, q, 0, 90, b.x2, b.y1, n, q, n, b.y1, b.x2, q},
      {4, m, s, 180, 270, b.x1, b.y2, m, s, b.x1, s, m, b.y2},
      {8, n, s, 270, 360, b.x2, b.y2, n, s, n, s, b.x2, b.y2},
  };
  for (const Corner& c : corners) {
    if (!(b.corners & c.bit)) {
      InnerRectangle(b, c.rx1, c.ry1, c.rx2, c.ry2);
    } else if (b.cut) {
      Triangle(b, c.cx, c.cy, c.cx, c.py, c.px, c.cy);
    } else {
      Sector(b, c.cx, c.cy, c.a1, c.a2);
    }
  }
  if (!b.outlined) return;
  DrawLine(m, b.y1, n, b.y1, b.pattern, b.dots);
  DrawLine(m, b.y2, n, b.y2, b.pattern, b.dots);
  DrawLine(b.x1, q, b.x1, s, b.pattern, b.dots);
  DrawLine(b.x2, q, b.x2, s, b.pattern, b.dots);
  for (const Corner& c : corners) {
    if (!(b.corners & c.bit)) {
      DrawLine(c.px, c.py, c.ex, c.py, b.pattern, b.dots);
      DrawLine(c.px, c.py, c.px, c.ey, b.pattern, b.dots);
    } else if (b.cut) {
      DrawLine(c.cx, c.py, c.px, c.cy, b.pattern, b.dots);
    } else {
      Arc(b, c.cx, c.cy, c.a1, c.a2);
    }
  }
}

void DrawBox(BoxShape b) {
  if (b.corners == 0) {
    const int t = LineType(b.pattern, false);
    Width(b.dots);
    Fill(b.fill);
    Rectangle(b.outlined ? t : 0, b.filled, b.x1, b.y1, b.x2, b.y2);
    return;
  }
  const int shorter = std::min(std::abs(b.x2 - b.x1), std::abs(b.y2 - b.y1));
  b.r = std::clamp(b.r, 0, shorter / 2);
  CornerBox(b);
}

BoxShape Shape(int x1, int y1, int x2, int y2, int line_type, int width, int width_mode,
               int frame, int corners, int radius, int paint, int tint, int cut) {
  const engine::PageRecord& p = engine::Tables().page;
  BoxShape b;
  b.x1 = x1 + p.AdjustX, b.y1 = y1 + p.AdjustY, b.x2 = x2 + p.AdjustX, b.y2 = y2 + p.AdjustY;
  b.r = radius;
  b.pattern = line_type;
  b.dots = WidthDots(width, width_mode);
  b.fill = FillPattern(paint, tint);
  b.filled = paint != 0;
  b.outlined = frame != 0;
  b.corners = corners;
  b.cut = cut != 0;
  return b;
}

}  // namespace

int FillPattern(int code, int density) {
  static constexpr int kTable[24] = {0, 0, 4, 3, 7, 5, 6, 8, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 4, 3, 7, 5, 6, 8};
  if (code == 17) return std::clamp(40 - density / 10, 31, 40);
  return code >= 0 && code < 24 ? kTable[code] : 0;
}

void Write_LineFMLBP() {
  const auto& t = engine::Tables().line;
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    engine::EngineLog(5, kLogLine, i, t.count, l.X1, l.Y1, l.X2, l.Y2);
    DrawLine(l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY, l.LineType,
             WidthDots(l.LineWidth, l.WidthDirect));
  }
}

void FLinesOut() {
  const auto& t = engine::Tables().fline;
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    engine::EngineLog(5, kLogFormLine, i, t.count, l.X1, l.Y1, l.X2, l.Y2);
    DrawLine(l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY, l.LineType,
             WidthDots(l.LineWidth, l.WidthDirect));
  }
}

void Write_BoxFMLBP() {
  const auto& t = engine::Tables().box;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    engine::EngineLog(5, kLogBox, i, t.count, b.X1, b.Y1, b.X2, b.Y2);
    DrawBox(Shape(b.X1, b.Y1, b.X2, b.Y2, b.LineType, b.LineWidth, b.WidthDirect, b.Frame,
                  b.Corners, b.CornerSize, b.Paint, b.Tint, b.CornerCut));
  }
}

void FBoxesOut() {
  const auto& t = engine::Tables().fbox;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FBoxRecord& b = t.rec[i];
    engine::EngineLog(5, kLogFormBox, i, t.count, b.X1, b.Y1, b.X2, b.Y2);
    DrawBox(Shape(b.X1, b.Y1, b.X2, b.Y2, b.LineType, b.LineWidth, b.WidthDirect, b.Frame,
                  b.Corners, b.CornerSize, b.Paint, b.Tint, b.CornerCut));
  }
}

}  // namespace fmlbp
