// Lines and boxes of the PCL5 writer in HP-GL/2: line types, pen widths, fill types, and the
// square, rounded and cut-corner rectangles. Positions are 300-dpi dots after the page's print
// adjustment; widths, heights and radii are converted alone.
#include "pcl5_internal.h"
#include "pcl5_texts.h"

namespace pcl5 {
namespace {

// Turns the engine's line and box records into HP-GL/2 commands. The Write_ and Form_Write_
// functions walk the tables, shift and scale the coordinates, and call DrawLineHPGL2 or
// RectangleHPGL2, which picks the square, rounded or cut-corner routine. Pen, line type, width and
// fill type are printer state that outlasts a command, so the drawing routines set what they need
// before they draw. They enter HP-GL/2 mode first and do not leave it, so the mode is still on
// when they return.
void Hp(std::string_view command) { PutPcl5Command(command); }
void PenUp(int x, int y) { Hp(wc::CommandText() << "PU" << x << ',' << y << ';'); }
void PenDown(int x, int y) { Hp(wc::CommandText() << "PD" << x << ',' << y << ';'); }
void LineAttributes() { Hp("LA;"); }

// A square-cornered fill and frame.
void RectangleHPGL2Normal(int x, int y, int w, int h, int pattern, int grey, int frame,
                          int frame_pattern, int frame_width, int unit) {
  Log(5, kLogRectNormal, x, y, w, h, pattern, grey, frame, frame_pattern, frame_width, unit);
  EnterHPGL2();
  // Pattern 0 means no fill. The fill goes out before the frame, so the frame's line lies on top
  // of it.
  if (pattern != 0) {
    Hp("SP1;");
    Hp(Fmt("PA%d,%d;", x, y));
    ChoicePattern(pattern, grey);
    LineAttributes();
    Hp("LT;");
    SetPenWidthHPGL2(1, 0);
    // RR takes a size relative to the pen position, whereas EA below takes the absolute opposite
    // corner: with x 100 and w 50 the fill sends 50 and the frame 150.
    Hp(Fmt("RR%d,%d;", w, h));
  }
  if (frame != 0) {
    Hp("SP1;");
    Hp(Fmt("PA%d,%d;", x, y));
    LineAttributes();
    SetLineTypeHPGL2(frame_pattern);
    SetPenWidthHPGL2(frame_width, unit);
    Hp(Fmt("EA%d,%d;", x + w, y + h));
  }
}

void RectangleHPGL2CornarCircle(int x, int y, int w, int h, int pattern, int grey, int corners,
                                int r, int frame, int frame_pattern, int frame_width, int unit) {
  Log(5, kLogRectCircle, x, y, w, h, pattern, grey, corners, r, frame, frame_pattern,
      frame_width, unit);
  EnterHPGL2();
  const int X2 = x + w, Y2 = y + h;
  if (pattern != 0) {
    // Three strips fill all but the four r x r corners. With x 0, w 100, h 60 and r 10 they cover
    // x 10 to 90 at full height, then 0 to 10 and 90 to 100 between y 10 and 50. This needs 2 * r
    // to be no more than w or h, or a strip's size turns negative. The zero frame argument keeps
    // the strips from being outlined.
    RectangleHPGL2Normal(x + r, y, w - 2 * r, h, pattern, grey, 0, 0, 0, 0);
    RectangleHPGL2Normal(x, y + r, r, h - 2 * r, pattern, grey, 0, 0, 0, 0);
    RectangleHPGL2Normal(X2 - r, y + r, r, h - 2 * r, pattern, grey, 0, 0, 0, 0);
    ChoicePattern(pattern, grey);
    // One corner: its bit in corners, the arc's centre, the wedge's start angle, and the top left
    // of the square that replaces the wedge.
    struct Corner {
      int bit, cx, cy, start, sx, sy;
    };
    // As y runs downward, 270 degrees points up the page and a positive sweep turns clockwise. The
    // top left wedge therefore runs from 180 (left) to 270 (up). The bits are not in clockwise
    // order: 4 is bottom left and 8 is bottom right.
    const Corner order[4] = {
        {1, x + r, y + r, 180, x, y},
        {2, X2 - r, y + r, 270, X2 - r, y},
        {8, X2 - r, Y2 - r, 0, X2 - r, Y2 - r},
        {4, x + r, Y2 - r, 90, x, Y2 - r},
    };
    for (const Corner& c : order) {
      if (corners & c.bit) {
        PenUp(c.cx, c.cy);
        Hp(Fmt("WG%d,%d,%d;", r, c.start, 90));
      } else {
        // A corner whose bit is clear stays square, so its gap between the strips is filled
        // completely.
        RectangleHPGL2Normal(c.sx, c.sy, r, r, pattern, grey, 0, 0, 0, 0);
      }
    }
  }
  if (frame == 0) return;
  LineAttributes();
  SetLineTypeHPGL2(frame_pattern);
  SetPenWidthHPGL2(frame_width, unit);
  Hp(Fmt("SP%d;", 0));
  // The outline starts at the lower end of the top left corner and runs clockwise, so the last
  // PenDown closes it at this same point.
  PenUp(x, y + r);
  Hp("SP1;");
  // AA starts from the current pen position, so the pen must already be where the straight edge
  // meets the arc.
  auto arc = [](int cx, int cy) { Hp(Fmt("AA%d,%d,%d;", cx, cy, 90)); };
  if (corners & 1) {
    Hp("PD;");
    arc(x + r, y + r);
  } else {
    PenDown(x, y);
  }
  PenDown(X2 - r, y);
  if (corners & 2) arc(X2 - r, y + r);
  else PenDown(X2, y);
  PenDown(X2, Y2 - r);
  if (corners & 8) arc(X2 - r, Y2 - r);
  else PenDown(X2, Y2);
  PenDown(x + r, Y2);
  if (corners & 4) arc(x + r, Y2 - r);
  else PenDown(x, Y2);
  PenDown(x, y + r);
  Hp("PU;");
}

// Traces the outline clockwise from (x, y + r), where the caller must have put the pen. A set bit
// joins the two edges with a diagonal; a clear one passes through the corner itself. With x and y
// 0, r 10 and bit 1 set, the pen goes from (0,10) straight to (10,0); with it clear, it goes by
// way of (0,0).
void CutOutline(int x, int y, int X2, int Y2, int corners, int r) {
  PenDown(corners & 1 ? x + r : x, y);
  PenDown(X2 - r, y);
  PenDown(X2, corners & 2 ? y + r : y);
  PenDown(X2, Y2 - r);
  if (corners & 8) PenDown(X2 - r, Y2);
  else PenDown(X2, Y2);
  PenDown(x + r, Y2);
  if (corners & 4) PenDown(x, Y2 - r);
  else PenDown(x, Y2);
  PenDown(x, y + r);
  Hp("PU;");
}

void RectangleHPGL2CornarCut(int x, int y, int w, int h, int pattern, int grey, int corners,
                             int r, int frame, int frame_pattern, int frame_width, int unit) {
  Log(5, kLogRectCut, x, y, w, h, pattern, grey, corners, r, frame, frame_pattern, frame_width,
      unit);
  EnterHPGL2();
  const int X2 = x + w, Y2 = y + h;
  if (pattern != 0) {
    LineAttributes();
    Hp("LT;");
    SetPenWidthHPGL2(1, 0);
    ChoicePattern(pattern, grey);
    // The pen position when PM0 arrives becomes the polygon's first vertex, so this move has to
    // come first. Up to PM2 the outline is stored and not drawn, and FP then fills it.
    PenUp(x, y + r);
    Hp(Fmt("PM%d;", 0));
    CutOutline(x, y, X2, Y2, corners, r);
    Hp(Fmt("PM%d;", 2));
    Hp("FP;");
  }
  if (frame != 0) {
    LineAttributes();
    SetLineTypeHPGL2(frame_pattern);
    SetPenWidthHPGL2(frame_width, unit);
    PenUp(x, y + r);
    Hp("SP1;");
    PenUp(x, y + r);
    CutOutline(x, y, X2, Y2, corners, r);
  }
}

// The page adjustment is in the record's units, so it is added before the scaling.
int X300(int x) { return To300(x + engine::Tables().page.AdjustX); }
int Y300(int y) { return To300(y + engine::Tables().page.AdjustY); }

// Serves both the page's and the form's box records, which share these field names. Width and
// height are differences and so take no page adjustment; X2 and Y2 are expected to be the larger
// coordinates.
template <class B>
void DrawBox(const B& b) {
  RectangleHPGL2(X300(b.X1), Y300(b.Y1), To300(b.X2 - b.X1), To300(b.Y2 - b.Y1), b.Paint, b.Tint,
                 b.CornerCut, b.Corners, To300(b.CornerSize), b.Frame, b.LineType, b.LineWidth,
                 b.WidthDirect);
}

}  // namespace

void SetLineTypeHPGL2(int pattern) {
  struct Row {
    int type, length;
  };
  static const Row kTypes[] = {{2, 1}, {2, 2}, {2, 4}, {5, 8}, {6, 12}, {6, 12}};
  // A pattern the table has no row for draws solid rather than reading past it.
  if (pattern < 1 || pattern > 6) {
    Hp("LT;");
    return;
  }
  const Row& r = kTypes[pattern - 1];
  // The closing 1 makes the pattern length absolute, in millimetres, instead of a percentage.
  // Pattern 3 gives LT2,4,1 and pattern 4 gives LT5,8,1.
  Hp(Fmt("LT%d,%d,1;", r.type, r.length));
}

// With unit 0 the width is an index in steps of 0.15 mm: 1 gives 0.10 and 3 gives 0.40. With any
// other unit it counts tenths of a millimetre on top of 0.15, so 3 gives 0.45.
void SetPenWidthHPGL2(int width, int unit) {
  if (unit != 0) {
    Hp(Fmt("PW%2.2f", (width < 0 ? 0 : width) * 0.1 + 0.15));
    return;
  }
  // Index 0 (and below) would ask for less than the thinnest pen: it is the thinnest.
  if (width < 1) width = 1;
  Hp(Fmt("PW%2.2f;", (width - 1) * 0.15 + 0.1));
}

void FillTypeHPGL2(int type, int option1, int option2) {
  // The type decides how many options are sent: hatching (3 and 4) takes spacing and angle, while
  // the shading and pattern types take one value. A bare FT goes back to solid fill.
  switch (type) {
    case 1:
    case 2:
      Hp(Fmt("FT%d;", type));
      break;
    case 3:
    case 4:
      Hp(Fmt("FT%d,%d,%d;", type, option1, option2));
      break;
    case 10:
    case 11:
    case 21:
    case 22:
      Hp(Fmt("FT%d,%d;", type, option1));
      break;
    default:
      Hp("FT;");
      break;
  }
}

void ChoicePattern(int pattern, int grey) {
  struct Row {
    int pattern, type, option1, option2;
  };
  static const Row kFills[] = {
      {2, 3, 20, 0},  {3, 3, 20, 90}, {4, 4, 20, 0},  {5, 3, 20, 45},  {6, 3, 20, 135},
      {7, 4, 20, 45}, {8, 10, 20, 0}, {18, 3, 10, 0}, {19, 3, 10, 90}, {20, 4, 10, 0},
      {21, 3, 10, 45}, {22, 3, 10, 135}, {23, 4, 10, 45},
  };
  if (pattern == 0) return;
  // Shading is sent as a percentage of black, so grey counts the other way: 30 gives FT10,70, and
  // a higher grey prints lighter.
  if (pattern == 17) return FillTypeHPGL2(10, 100 - grey, 0);
  for (const Row& r : kFills)
    if (r.pattern == pattern) return FillTypeHPGL2(r.type, r.option1, r.option2);
  // A pattern without a row still sets a fill, so it does not inherit the one left by an earlier
  // box.
  FillTypeHPGL2(21, 3, 0);
}

void DrawLineHPGL2(int x1, int y1, int x2, int y2, int pattern, int width, int unit) {
  EnterHPGL2();
  Hp("SP1;");
  LineAttributes();
  SetLineTypeHPGL2(pattern);
  SetPenWidthHPGL2(width, unit);
  PenUp(x1, y1);
  PenDown(x2, y2);
  Hp("PU;");
}

void RectangleHPGL2(int x, int y, int width, int height, int pattern, int grey, int corner_kind,
                    int corners, int radius, int frame, int frame_pattern, int frame_width,
                    int unit) {
  // Without a marked corner or a radius the box is square, whatever corner_kind says.
  if (corners == 0 || radius == 0)
    RectangleHPGL2Normal(x, y, width, height, pattern, grey, frame, frame_pattern, frame_width,
                         unit);
  else if (corner_kind != 0)
    RectangleHPGL2CornarCut(x, y, width, height, pattern, grey, corners, radius, frame,
                            frame_pattern, frame_width, unit);
  else
    RectangleHPGL2CornarCircle(x, y, width, height, pattern, grey, corners, radius, frame,
                               frame_pattern, frame_width, unit);
}

void Write_LinePCL5() {
  const auto& t = engine::Tables().line;
  const engine::PageRecord& p = engine::Tables().page;
  Log(5, kLogLineCount, t.count);
  // A table without records is skipped even if its count is not zero.
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    // The logged coordinates are adjusted but not yet scaled, so they differ from the numbers in
    // the PU and PD commands.
    Log(5, kLogLine, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY,
        l.WidthDirect, l.LineWidth, l.LineType, l.Spare3, l.Spare8);
    DrawLineHPGL2(X300(l.X1), Y300(l.Y1), X300(l.X2), Y300(l.Y2), l.LineType, l.LineWidth,
                  l.WidthDirect);
  }
}

void Form_Write_LinePCL5() {
  const auto& t = engine::Tables().fline;
  const engine::PageRecord& p = engine::Tables().page;
  Log(5, kLogFormLineCount, t.count);
  // Form lines have no Printable or part test here: each record in the table is drawn.
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    Log(5, kLogLine, l.X1 + p.AdjustX, l.Y1 + p.AdjustY, l.X2 + p.AdjustX, l.Y2 + p.AdjustY,
        l.WidthDirect, l.LineWidth, l.LineType, 0, 0);
    DrawLineHPGL2(X300(l.X1), Y300(l.Y1), X300(l.X2), Y300(l.Y2), l.LineType, l.LineWidth,
                  l.WidthDirect);
  }
}

void Write_BoxPCL5() {
  const auto& t = engine::Tables().box;
  Log(5, kLogBoxCount, t.count);
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    DrawBox(b);
  }
}

void Form_Write_BoxPCL5() {
  const auto& t = engine::Tables().fbox;
  Log(5, kLogFormBoxCount, t.count);
  for (int i = 0; t.rec && i < t.count; ++i) DrawBox(t.rec[i]);
}

}  // namespace pcl5
