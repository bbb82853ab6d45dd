// Lines and boxes of the ESC/Page writer, on the page and inside the overlay macro: line
// patterns and widths, outline and fill, grey and pattern fills, rounded and cut corners.
// Coordinates become 300-dpi dots after the page's print adjustment; radii are converted alone.
//
// The Line and Box records keep the line cap in Spare3, the Line's draw logic in Spare8 and
// the Box's overwrite flag in Spare12 (tokens the reference writers do not use).
#include <algorithm>
#include <cstdlib>

#include "escpage_internal.h"
#include "escpage_texts.h"

namespace escpage {
namespace {

// Width codes 0..16 to dots; a code outside them draws 1 dot.
int WidthDots(int mode, int width) {
  // Indexed by codes 0 to 6, so code 4 gives 4 dots and code 6 gives 7. With mode 0 any other code
  // falls through to 1 dot; with any other mode the width is passed on untouched and the table is
  // not consulted.
  static const int kDots[] = {1, 1, 2, 3, 4, 5, 7};
  if (mode != 0) return width;
  if (width >= 0 && width <= 6) return kDots[width];
  return 1;
}

}  // namespace

// Looks the pattern up as a bit in the writer's mask: with mask 5 (binary 101), pattern 2 sends 0
// and pattern 1 sends 1 as the first parameter. The range test comes first because shifting by a
// negative or too large count is undefined; such patterns count as not set.
void LinePattern(int pattern) {
  bool solid = pattern >= 0 && pattern < 31 && (W().line_pattern_mask >> pattern) & 1;
  GsCmd("lpG", solid ? 0 : 1, pattern);
}

void LineWidth(int mode, int width, int cap) {
  GsCmd("lwG", WidthDots(mode, width), cap, 3);
}

namespace {

void Segment(int x1, int y1, int x2, int y2) { GsCmd("lG", x1, y1, x2, y2); }

}  // namespace

// Limits the radius to half the shorter side: a 100 by 30 box with r 20 gets 15, since 30 is less
// than 40. The absolute differences let callers give the corners in either order, as
// RoundBoxFilled does.
void PutRect(int x1, int y1, int x2, int y2, int r) {
  int m = std::min(abs(x1 - x2), abs(y1 - y2));
  GsCmd("rG", x1, y1, x2, y2, m < 2 * r ? m / 2 : r);
}

namespace {

// The four sides shortened by e and the corners: arcs where flagged, closing lines (reaching
// past the corner by w / 2.5) where not. The reach is a fraction of a dot: each end is the
// coordinate plus or minus it, truncated (300 - 1.2 ends at 298, 600 + 1.2 at 601).
void Outline(int x1, int y1, int x2, int y2, int flags, int e, int w) {
  Segment(x1 + e, y1, x2 - e, y1);
  Segment(x2, y1 + e, x2, y2 - e);
  Segment(x2 - e, y2, x1 + e, y2);
  Segment(x1, y2 - e, x1, y1 + e);
  const double reach = w / 2.5;
  auto plus = [reach](int v) { return static_cast<int>(v + reach); };
  auto minus = [reach](int v) { return static_cast<int>(v - reach); };
  // Every arc has radius e and a centre e inside both edges, so it meets the ends of the shortened
  // sides.
  auto arc = [&](int cx, int cy, int a0, int a1) {
    GsCmd("aG", cx, cy, e, a0, a1);
  };
  // Flag bits 1, 2, 4 and 8 stand for (x1,y1), (x2,y1), (x1,y2) and (x2,y2). The comma keeps both
  // segments under the else; with a semicolon the second would be drawn for rounded corners too.
  if (flags & 1) arc(x1 + e, y1 + e, 90, 180);
  else Segment(x1, y1 + e, x1, minus(y1)), Segment(minus(x1), y1, x1 + e, y1);
  if (flags & 2) arc(x2 - e, y1 + e, 0, 90);
  else Segment(x2 - e, y1, plus(x2), y1), Segment(x2, minus(y1), x2, y1 + e);
  if (flags & 8) arc(x2 - e, y2 - e, 270, 360);
  else Segment(x2, y2 - e, x2, plus(y2)), Segment(plus(x2), y2, x2 - e, y2);
  if (flags & 4) arc(x1 + e, y2 - e, 180, 270);
  else Segment(x1 + e, y2, minus(x1), y2), Segment(x1, plus(y2), x1, y2 - e);
}

// Builds one closed shape in which a flagged corner gives two points, the ends of its cut, and an
// unflagged one its own point. Flags 1 thus gives five points, flags 15 eight.
void CutCornerPolygon(int x1, int y1, int x2, int y2, int flags, int e, bool outline, bool fill) {
  GsCmd("dmG", !fill ? 0 : outline ? 2 : 1);
  struct Corner {
    int bit;
    int ax, ay, bx, by, px, py;
  };
  // Bit 8 comes before bit 4 so that the points run round the box; in numeric order the polygon
  // would cross itself.
  const Corner corners[4] = {
      {1, x1, y1 + e, x1 + e, y1, x1, y1},
      {2, x2 - e, y1, x2, y1 + e, x2, y1},
      {8, x2, y2 - e, x2 - e, y2, x2, y2},
      {4, x1 + e, y2, x1, y2 - e, x1, y2},
  };
  std::vector<std::pair<int, int>> pts;
  for (const Corner& c : corners) {
    if (flags & c.bit)
      pts.push_back({c.ax, c.ay}), pts.push_back({c.bx, c.by});
    else
      pts.push_back({c.px, c.py});
  }
  std::string text[4];
  // Counts points across all corners, so that just the very last pair goes without its trailing
  // semicolon, directly before the command letters.
  size_t k = 0;
  for (int i = 0; i < 4; ++i) {
    int n = (flags & corners[i].bit) ? 2 : 1;
    for (int j = 0; j < n; ++j, ++k) {
      bool last = k + 1 == pts.size();
      text[i] += Fmt(last ? "%d;%d" : "%d;%d;", pts[k].first, pts[k].second);
    }
  }
  Gs(Fmt("1;%d;%s%s%s%spG", static_cast<int>(pts.size()), text[0], text[1], text[2], text[3]));
}

}  // namespace

// Limits the corner to half the shorter side. If nothing is left of it the flags are cleared,
// which gives plain corners instead of zero-radius arcs or doubled polygon points.
void RoundBoxOutline(int x1, int y1, int x2, int y2, int flags, int r, int style, int w) {
  int e = std::min(r, std::min(abs(x2 - x1), abs(y2 - y1)) / 2);
  if (e == 0) flags = 0;
  if (style != 0) return CutCornerPolygon(x1, y1, x2, y2, flags, e, false, false);
  Outline(x1, y1, x2, y2, flags, e, w);
}

// For style 0, fills a fully rounded rectangle, squares off the unflagged corners with patches,
// and strokes the outline last so that the fill cannot cover it. Other styles go out as a single
// polygon.
void RoundBoxFilled(int x1, int y1, int x2, int y2, int flags, int r, bool outline, int style,
                    int w) {
  if (style != 0) return CutCornerPolygon(x1, y1, x2, y2, flags, r, outline, true);
  GsCmd("dmG", 1);
  PutRect(x1, y1, x2, y2, r);
  // With x1 and y1 at 100 and r 20, the patch covers 100 to 120 both ways and fills what the
  // rounding left open.
  if (!(flags & 1)) PutRect(x1, y1, x1 + r, y1 + r, 0);
  if (!(flags & 2)) PutRect(x2, y1, x2 - r, y1 + r, 0);
  if (!(flags & 4)) PutRect(x1, y2, x1 + r, y2 - r, 0);
  if (!(flags & 8)) PutRect(x2, y2, x2 - r, y2 - r, 0);
  if (!outline) return;
  GsCmd("dmG", 0);
  GsCmd("spE", 1, 0, 100);
  Outline(x1, y1, x2, y2, flags, r, w);
}

namespace {

// Common form of page and form boxes, still in record units. Both callers fill it by position, so
// a change in field order must be made in their lists too.
struct BoxArgs {
  int X1, Y1, X2, Y2, Corners, CornerSize, CornerCut, Paint, Frame, Tint;
  int LineType, LineWidth, WidthDirect, cap;
};

// Pattern and width commands are sent even for a box with neither paint nor frame, which then
// draws nothing.
void DrawBox(const BoxArgs& b) {
  LinePattern(b.LineType);
  LineWidth(b.WidthDirect, b.LineWidth, b.cap);
  const bool outline = b.Frame != 0;
  if (b.Paint == 0 && !outline) return;
  GsCmd("dmG", b.Paint != 0 ? (outline ? 2 : 1) : 0);
  // Paint 17 takes its strength from Tint, inverted: Tint 30 sends 70. Other values go out as a
  // pattern number.
  if (b.Paint == 17)
    GsCmd("spE", 0, 0, 100 - b.Tint);
  else
    GsCmd("spE", 0, 1, b.Paint);
  int x1 = X300(b.X1), y1 = Y300(b.Y1), x2 = X300(b.X2), y2 = Y300(b.Y2);
  int r = To300(b.CornerSize);
  // One rectangle command covers no corners or all four rounded; mixed or cut corners need the
  // helpers.
  if (b.Corners == 0)
    PutRect(x1, y1, x2, y2, 0);
  else if (b.Corners == 15 && b.CornerCut == 0)
    PutRect(x1, y1, x2, y2, r);
  else if (b.Paint != 0)
    RoundBoxFilled(x1, y1, x2, y2, b.Corners, r, outline, b.CornerCut, b.LineWidth);
  else
    RoundBoxOutline(x1, y1, x2, y2, b.Corners, r, b.CornerCut, b.LineWidth);
}

}  // namespace

// Sends pattern and width before each segment, so no line depends on the one before it. A null
// record table draws nothing.
void Write_LineESCPAGE() {
  const auto& t = engine::Tables().line;
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    // Tested before logging, so a skipped line leaves no trace in the log.
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    if (W().log_palette)
      Log(5, kLogLineCpn4, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX,
          l.Y2 + p.AdjustY, l.WidthDirect, l.LineWidth, l.LineType, l.Spare3, 1,
          W().log_palette(kLogSubjectLine, i));
    else
      Log(5, kLogLine, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY,
          l.WidthDirect, l.LineWidth, l.LineType, l.Spare3, l.Spare8);
    // The optional hook runs before the line's own commands; false marks a page line, true a form
    // line.
    if (W().line_colour) W().line_colour(false, i);
    LinePattern(l.LineType);
    LineWidth(l.WidthDirect, l.LineWidth, l.Spare3);
    Segment(X300(l.X1), Y300(l.Y1), X300(l.X2), Y300(l.Y2));
  }
}

// Unlike the page version it has no print filter, so every form line is drawn, and the cap is
// fixed at 0.
void Form_Write_LineESCPAGE() {
  const auto& t = engine::Tables().fline;
  const engine::PageRecord& p = engine::Tables().page;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    if (W().log_palette)
      Log(5, kLogFormLineCpn4, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX,
          l.Y2 + p.AdjustY, l.WidthDirect, l.LineWidth, l.LineType,
          W().log_palette(kLogSubjectFLine, i));
    else
      Log(5, kLogFormLine, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX,
          l.Y2 + p.AdjustY, l.WidthDirect, l.LineWidth, l.LineType);
    if (W().line_colour) W().line_colour(true, i);
    LinePattern(l.LineType);
    LineWidth(l.WidthDirect, l.LineWidth, 0);
    Segment(X300(l.X1), Y300(l.Y1), X300(l.X2), Y300(l.Y2));
  }
}

void Write_BoxESCPAGE() {
  EachBox(engine::Tables().box, kLogBox, [](const engine::BoxRecord& b) {
    Log(5, kLogBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    // Sent for each box, so one box's overwrite setting does not carry over to the next.
    GsCmd("owE", b.Spare12);
    DrawBox({b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
             b.Tint, b.LineType, b.LineWidth, b.WidthDirect, b.Spare3});
  });
}

// Form boxes send no overwrite command and use cap 0; the drawing itself is shared through
// DrawBox.
void Form_Write_BoxESCPAGE() {
  EachBox(engine::Tables().fbox, kLogFormBox, [](const engine::FBoxRecord& b) {
    Log(5, kLogFormBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    DrawBox({b.X1, b.Y1, b.X2, b.Y2, b.Corners, b.CornerSize, b.CornerCut, b.Paint, b.Frame,
             b.Tint, b.LineType, b.LineWidth, b.WidthDirect, 0});
  });
}

}  // namespace escpage
