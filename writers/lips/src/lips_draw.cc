// The vector section of a page or overlay and the lines and boxes in it: page Lines and
// Boxes of the current page part, the form's fLines and fBoxes, fills by pattern, density or
// user pattern, cut and rounded corners, and the palette colours of a colour form.
//
// Coordinates arrive in 1/400 inch; the print adjustment is added, then Conv400To300, then 63
// dots on every Y (the printer's origin lies above the printable area).
//
// Mend: a density that is not a multiple of 10 (or a Paint density of -1) sent no pattern, so
// the fill took whatever pattern -11 held from the box before; the density is brought to the
// nearest tenth within 0..100 instead.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "lips/vector.h"
#include "lips_internal.h"

namespace lips {
namespace {

// Counted in dots at 300 dpi; CY scales it to the writer's resolution, so at 240 dpi it becomes 50
// (50.4 cut down).
constexpr int kOriginY = 63;

// The density whose tile pattern -11 holds now, or -1 when it must be sent again. Both box passes
// reset it on entry, so the first density box of a pass that needs a tile always sends one.
struct DrawState {
  int last_density = -1;
};
DrawState& D() {
  static DrawState s;
  return s;
}

int AdjX(int x) { return x + engine::Tables().page.AdjustX; }
int AdjY(int y) { return y + engine::Tables().page.AdjustY; }

// Bytes go out at once, so the order of V calls is the order the printer sees. Settings must come
// before the shape that uses them.
void V(const char* letters, std::initializer_list<int> params) {
  Emit(VectorCommand(letters, params));
}

// With direct set, the width is already in dots and bypasses the width code table.
int WidthDots(int width, int direct) { return direct ? width : LineWidthDots(width); }

// Converted coordinates, given already adjusted (1/400 inch).
int CX(int x) { return Dots(x); }
int CY(int y) { return Dots(y) + kOriginY * WriterDpi() / 300; }

// The start is absolute and the end is an offset from it. Both ends are converted before
// subtracting, so the end lands on the same dot as any other shape using that coordinate.
void DrawLineSegment(int x1, int y1, int x2, int y2) {
  int a = CX(x1), b = CY(y1), c = CX(x2), d = CY(y2);
  V("1", {a, b, c - a, d - b});
}

// The parameters run left, right, top, bottom, not corner by corner; min and max let the caller
// give the two corners in any order.
void DrawRectangle(int x1, int y1, int x2, int y2) {
  int a = CX(x1), b = CX(x2), c = CY(y1), d = CY(y2);
  V("}:", {std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d)});
}

// Only centre and radius are converted; the angles are degrees and pass unchanged. DrawRoundedBox
// uses filled 1 for the body of a corner and 0 for its outline arc.
void DrawSector(int filled, int x, int y, int r, int start, int sweep) {
  V("}6", {filled, CX(x), CY(y), Dots(r), start, sweep, 0});
}

void SetCornerRadius(int r) { V("}J", {Dots(r)}); }

int NormalDensity(int density) {
  int d = std::clamp(density, 0, 100);
  // Halves round up: 44 gives 40, 45 gives 50, 96 gives 100. A density of 1 to 4 becomes 0 and so
  // takes the fixed fill for 0.
  return (d + 5) / 10 * 10;
}

// Densities 0 and 100 use fixed fill codes and need no tile. The others share pattern -11, so its
// tile is sent again only when the density differs from the last one sent.
void SelectDensityFill(int density, int outline) {
  density = NormalDensity(density);
  int k;
  if (density == 0) {
    k = 1;
  } else if (density == 100) {
    k = 0;
  } else {
    k = -11;
    if (D().last_density != density) {
      // The 128 tile bytes must follow the command's IS2 directly, hence one Emit for both.
      Emit(VectorCommand("}O", {1, -11}) + DensityPattern(density));
      D().last_density = density;
    }
  }
  V("I", {k, outline ? 1 : 0, 0, 0, 0});
}

int GetUserPatternId(int code);

// Codes up to 23, negative ones included, go through the table. From 24 up the id comes from
// GetUserPatternId, which returns 24 to 99 unchanged.
void SelectFillPattern(int code, int outline) {
  if (code <= 23) {
    FillEntry e = FillPattern(code);
    V("I", {e.p0, outline, e.p2, e.p3, 0});
  } else {
    // The id is worked out before V emits anything, so a pattern definition sent by
    // GetUserPatternId comes out ahead of the fill command that selects it.
    V("I", {GetUserPatternId(code), outline, 0, 0, 0});
  }
}

const LipsDialect* g_dialect = nullptr;
const LipsDialect kNoDialect{};

// outline_place: where the fill command carries the box's outline flag (false: the shape's
// own drawing takes it, the fill command has 0).
void Fill(int pattern, int density, int outline, bool outline_place = true) {
  // A dialect's hook replaces the whole selection, density fills included, so the tile memory in
  // DrawState is not touched on this path.
  if (g_dialect && g_dialect->box_fill) {
    g_dialect->box_fill(pattern, density, outline, outline_place);
    return;
  }
  if (pattern == 17)
    SelectDensityFill(density, outline);
  else
    SelectFillPattern(pattern, outline);
}

// A user pattern (100 and above) is sent when it is not the one the printer holds: the
// engine's loader runs over that one record of the pattern table, so exactly that pattern
// reaches D_PatternLIPS.
int GetUserPatternId(int code) {
  if (code < 100) return code;
  const engine::Table<engine::PaintptnRecord>& t = engine::Tables().paintptn;
  // The first record with this number wins; a code the table doesn't hold falls back to fill 0.
  int found = -1;
  for (int i = 0; t.rec && i < t.count; ++i)
    if (t.rec[i].Number == code) {
      found = i;
      break;
    }
  if (found < 0) return 0;
  // D_PatternLIPS records the number it sent, so a run of boxes with the same user pattern sends
  // the bits once. All user patterns share id -10, and switching from 100 to 101 and back sends
  // three times.
  if (Flags().last_user_pattern == code) return -10;
  engine::LoadPatternFiles(found, 1);
  return -10;
}

// Draws the outline as one polygon, clockwise from the left edge. Corner bits are 1 top left, 2
// top right, 4 bottom left, 8 bottom right. The insets point inward only when (x1, y1) is the top
// left corner.
void DrawCutCornerBox(int x1, int y1, int x2, int y2, int corners, int size) {
  int X1 = CX(x1), Y1 = CY(y1), X2 = CX(x2), Y2 = CY(y2);
  int s = Dots(size);
  int c = std::min(std::abs(X2 - X1), std::abs(Y2 - Y1));
  // Four cuts may take half the shorter side each, fewer only a third. For a box of 300 by 120
  // dots the cut is held to 60 or 40.
  int limit = corners == 15 ? c / 2 : c / 3;
  s = std::min(s, limit);
  std::string out = "2";
  // With the top left cut, the path starts at the lower end of that cut so that the first step
  // draws it. The path ends on the left edge too, and no step back to the start is sent.
  int px = X1, py = (corners & 1) ? Y1 + s : Y1;
  PutVectorInt(&out, px);
  PutVectorInt(&out, py);
  // Each point is sent as an offset from the one before, so px and py must move on only after both
  // offsets are written.
  auto to = [&](int x, int y) {
    PutVectorInt(&out, x - px);
    PutVectorInt(&out, y - py);
    px = x, py = y;
  };
  if (corners & 1) to(X1 + s, Y1);
  if (corners & 2) {
    to(X2 - s, Y1);
    to(X2, Y1 + s);
  } else {
    to(X2, Y1);
  }
  if (corners & 8) {
    to(X2, Y2 - s);
    to(X2 - s, Y2);
  } else {
    to(X2, Y2);
  }
  if (corners & 4) {
    to(X1 + s, Y2);
    to(X1, Y2 - s);
  } else {
    to(X1, Y2);
  }
  out.push_back(kIS2);
  Emit(out);
}

// Builds the body from rectangles and quarter sectors, then draws the frame over it as arcs and
// straight runs. The caller must have selected a fill without outline, or each piece would show
// its own frame. Sizes stay in 1/400 inch until the edge path, which works in dots.
void DrawRoundedBox(int x1, int y1, int x2, int y2, int corners, int radius, int outline) {
  int c = std::min(std::abs(x2 - x1), std::abs(y2 - y1));
  int limit = corners == 15 ? c / 2 : c / 3;
  int r = std::min(radius, limit);
  // A side too short for any radius gives a plain rectangle: a shorter side of 2 with one rounded
  // corner has limit 2 / 3 = 0.
  if (r <= 0) corners = 0, r = 0;
  // Rectangles take the corner radius set last, so a radius left by an earlier box would round
  // these pieces.
  SetCornerRadius(0);
  // A full-height middle column, then a strip on each side between the corners. For a box of 100
  // by 60 with r = 20, the column spans x 20 to 80 and the strips y 20 to 40, leaving four 20 by
  // 20 corners.
  DrawRectangle(x1 + r, y1, x2 - r, y2);
  SetCornerRadius(0);
  DrawRectangle(x1, y1 + r, x1 + r, y2 - r);
  SetCornerRadius(0);
  DrawRectangle(x2 - r, y1 + r, x2, y2 - r);
  // One entry per corner, clockwise from top left: its bit, sector centre, angles for the filled
  // sector and for the arc, and the square used when it isn't rounded. Angles grow clockwise from
  // 0 at the right, so -90 points up. Bottom left covers the same quarter both ways: 90 by +90, or
  // 180 by -90.
  struct Corner {
    int bit, cx, cy, start, sweep, arc_start, arc_sweep, sqx1, sqy1, sqx2, sqy2;
  };
  const Corner k[4] = {{1, x1 + r, y1 + r, -90, -90, -90, -90, x1, y1, x1 + r, y1 + r},
                       {2, x2 - r, y1 + r, 0, -90, 0, -90, x2 - r, y1, x2, y1 + r},
                       {8, x2 - r, y2 - r, 0, 90, 0, 90, x2 - r, y2 - r, x2, y2},
                       {4, x1 + r, y2 - r, 90, 90, 180, -90, x1, y2 - r, x1 + r, y2}};
  for (const Corner& q : k) {
    // A corner that isn't rounded gets its square filled, or the body would have a notch there.
    if (corners & q.bit)
      DrawSector(1, q.cx, q.cy, r, q.start, q.sweep);
    else
      DrawRectangle(q.sqx1, q.sqy1, q.sqx2, q.sqy2);
  }
  if (!outline) return;
  // Changes the fill for the frame only after the body is done. This calls SelectFillPattern
  // directly, so a dialect's box_fill hook is not used here.
  SelectFillPattern(0, 1);
  V("}F", {2});
  for (const Corner& q : k)
    if (corners & q.bit) DrawSector(0, q.cx, q.cy, r, q.arc_start, q.arc_sweep);

  int X1 = CX(x1), Y1 = CY(y1), X2 = CX(x2), Y2 = CY(y2), R = Dots(r);
  // Corners clockwise from top left: 0 TL, 1 TR, 2 BR, 3 BL.
  const int bits[4] = {1, 2, 8, 4};
  // The edge path starts where the first rounded corner's arc ends, going clockwise, and finishes
  // where that arc begins. With no rounded corner it starts and ends at the top left.
  int first = -1;
  for (int i = 0; i < 4; ++i)
    if (corners & bits[i]) {
      first = i;
      break;
    }
  int sx, sy, ex, ey;
  switch (first) {
    case 0: sx = X1 + R, sy = Y1, ex = X1, ey = Y1 + R; break;
    case 1: sx = X2, sy = Y1 + R, ex = X2 - R, ey = Y1; break;
    case 2: sx = X2 - R, sy = Y2, ex = X2, ey = Y2 - R; break;
    case 3: sx = X1, sy = Y2 - R, ex = X1 + R, ey = Y2; break;
    default: sx = ex = X1, sy = ey = Y1; break;
  }
  std::string out = "1";
  int px = sx, py = sy;
  PutVectorInt(&out, px);
  PutVectorInt(&out, py);
  auto to = [&](int x, int y) {
    PutVectorInt(&out, x - px);
    PutVectorInt(&out, y - py);
    px = x, py = y;
  };
  // Skips an arc already drawn: closes the current line command and opens a new one at the arc's
  // far end, with an absolute start.
  auto restart = [&](int x, int y) {
    out.push_back(kIS2);
    out += "1";
    px = x, py = y;
    PutVectorInt(&out, px);
    PutVectorInt(&out, py);
  };
  int start = first < 0 ? 0 : first;
  // Visits the corners after the starting one. With top left and top right rounded, it runs to (X2
  // - R, Y1), restarts at (X2, Y1 + R), goes on through (X2, Y2) and (X1, Y2), stops at corner 0,
  // and the final step ends at (X1, Y1 + R).
  for (int step = 1; step <= 4; ++step) {
    int i = (start + step) % 4;
    if (i == start && first >= 0) break;
    bool curved = corners & bits[i];
    switch (i) {
      case 1:
        if (curved) to(X2 - R, Y1), restart(X2, Y1 + R);
        else to(X2, Y1);
        break;
      case 2:
        if (curved) to(X2, Y2 - R), restart(X2 - R, Y2);
        else to(X2, Y2);
        break;
      case 3:
        if (curved) to(X1 + R, Y2), restart(X1, Y2 - R);
        else to(X1, Y2);
        break;
      // No curved branch is needed: a rounded top left would be the starting corner, and the loop
      // stops before reaching it.
      case 0:
        to(X1, Y1);
        break;
    }
  }
  to(ex, ey);
  out.push_back(kIS2);
  Emit(out);
}

// The common shape of a page Box and a form fBox, so both go through OneBox. Coordinates are still
// without the print adjustment; radius doubles as the cut size when cut is set.
struct BoxView {
  int line_type, width, direct, paint, frame, x1, y1, x2, y2, corners, radius, logic, tint,
      cut, frame_row, fill_row;
};

// The log lines of the rules and boxes (level 5); the LIPS III writer logs them without
// palettes.
// "<Line>[%d/%d] 座標[(%d, %d)-(%d, %d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d] ﾊﾟﾚｯﾄ[%d]"
constexpr char kLineLog[] =
    "<Line>[%d/%d] \x8D\xC0\x95W[(%d, %d)-(%d, %d)] \x95\x9D[%d:%d] \xCA\xDF\xC0\xB0\xDD[%d] "
    "\x90\xFC\x92[[%d] \x95`\x89\xE6\x98_\x97\x9D[%d] \xCA\xDF\xDA\xAF\xC4[%d]\r\n";
// "<Line>[%d/%d] 座標[(%d, %d)-(%d, %d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d]"
constexpr char kLineLogPlain[] =
    "<Line>[%d/%d] \x8D\xC0\x95W[(%d, %d)-(%d, %d)] \x95\x9D[%d:%d] \xCA\xDF"
    "\xC0\xB0\xDD[%d] \x90\xFC\x92[[%d] \x95`\x89\xE6\x98_\x97\x9D[%d]\r\n";
// "ﾌｫｰﾑ登録<fLine> 座標[(%d, %d)-(%d, %d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] ﾊﾟﾚｯﾄ[%d]"
constexpr char kFormLineLog[] =
    "\xCC\xAB\xB0\xD1\x93o\x98^<fLine> \x8D\xC0\x95W[(%d, %d)-(%d, %d)] \x95"
    "\x9D[%d:%d] \xCA\xDF\xC0\xB0\xDD[%d] \xCA\xDF\xDA\xAF\xC4[%d]\r\n";
// "ﾌｫｰﾑ登録<fLine> 座標[(%d, %d)-(%d, %d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d]"
constexpr char kFormLineLogPlain[] =
    "\xCC\xAB\xB0\xD1\x93o\x98^<fLine> \x8D\xC0\x95W[(%d, %d)-(%d, %d)] "
    "\x95\x9D[%d:%d] \xCA\xDF\xC0\xB0\xDD[%d]\r\n";
// "<Box> idx[%d] 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]"
constexpr char kBoxLog[] =
    "<Box> idx[%d] \x8D\xC0\x95W[(%d,%d)-(%d,%d)] \x8AO"
    "\x90\xFC[%d] \x8Ap[%d:%d] \x94\xBC\x8C" "a[%d]\r\n";
// "ﾌｫｰﾑ登録<fBox> idx[%d]座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]"
constexpr char kFormBoxLog[] =
    "\xCC\xAB\xB0\xD1\x93o\x98^<fBox> idx[%d]\x8D\xC0\x95W[(%d,%d)-(%d,%d)] "
    "\x8AO\x90\xFC[%d] \x8Ap[%d:%d] \x94\xBC\x8C" "a[%d]\r\n";
// "線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]"
constexpr char kBoxWidthLog[] =
    "%s\x90\xFC\x95\x9D[%d:%d] \x90\xFC\xCA\xDF\xC0\xB0\xDD[%d] "
    "\x93h\xCA\xDF\xC0\xB0\xDD[%d] \x94Z\x93x[%d]\r\n";
// "ﾗｲﾝﾊﾟﾚｯﾄ[%d] 塗ﾊﾟﾚｯﾄ[%d]"
constexpr char kBoxPaletteLog[] =
    "              \xD7\xB2\xDD\xCA\xDF\xDA\xAF"
    "\xC4[%d] \x93h\xCA\xDF\xDA\xAF\xC4[%d]\r\n";
// "[ﾊﾟﾚｯﾄｶﾗｰRGB登録] ﾊﾟﾚｯﾄ=[%02d] RGB=[%04d,%04d,%04d]"
constexpr char kPaletteLog[] =
    "[\xCA\xDF\xDA\xAF\xC4\xB6\xD7\xB0RGB\x93o\x98^] \xCA"
    "\xDF\xDA\xAF\xC4=[%02d] RGB=[%04d,%04d,%04d]\r\n";

bool LogsPalette() { return !(g_dialect && g_dialect->log_without_palette); }
// Gives -1 when colour is off, without looking the row up.
int LoggedPalette(int32_t row) { return ColourOn() ? PaletteOf(row) : -1; }

// A box's lines of the log: a page Box (form false) or one of the form's fBoxes.
void LogBox(bool form, int index, const BoxView& b) {
  engine::EngineLog(5, form ? kFormBoxLog : kBoxLog, index, AdjX(b.x1), AdjY(b.y1), AdjX(b.x2),
                    AdjY(b.y2), b.frame, b.corners, b.cut, b.radius);
  engine::EngineLog(5, kBoxWidthLog, form ? "              " : "      ", b.direct,
                    WidthDots(b.width, b.direct), b.line_type, b.paint, b.tint);
  if (!form && LogsPalette() && ColourOn())
    engine::EngineLog(5, kBoxPaletteLog, PaletteOf(b.frame_row), PaletteOf(b.fill_row));
}

// Sends every line and fill setting again for each box, so no box depends on what the one before
// it left behind. The order is settings, colours, corner radius, fill, shape.
void OneBox(const BoxView& b) {
  V("}H", {DrawingLogic(b.logic)});
  Pair p = LinePattern(b.line_type);
  V("E1", {p.a, p.b});
  V("F1", {WidthDots(b.width, b.direct)});
  V("}G", {0, 0, 0, 0, 0});
  V("}F", {2});
  V("}E", {0});
  if (ColourOn()) {
    // The line colour matters only with a frame; the fill colour is sent either way.
    if (b.frame) V("G", {PaletteOf(b.frame_row)});
    V("J", {PaletteOf(b.fill_row)});
  }
  // The adjustment is added once here; the drawing helpers expect adjusted values and only convert
  // them.
  int x1 = AdjX(b.x1), y1 = AdjY(b.y1), x2 = AdjX(b.x2), y2 = AdjY(b.y2);
  if (b.corners == 0 || b.radius == 0) {
    SetCornerRadius(0);
    Fill(b.paint, b.tint, b.frame);
    DrawRectangle(x1, y1, x2, y2);
  } else if (b.cut) {
    Fill(b.paint, b.tint, b.frame);
    DrawCutCornerBox(x1, y1, x2, y2, b.corners, b.radius);
  } else if (b.corners == 15) {
    // Four rounded corners need no pieces, since the rectangle command rounds all of them. The
    // radius is held 2 units under half the shorter side: a box of 200 by 100 with radius 60 gets
    // 48.
    int r = std::min(std::abs(x1 - x2), std::abs(y1 - y2)) / 2 - 2;
    SetCornerRadius(b.radius > r ? r : b.radius);
    Fill(b.paint, b.tint, b.frame);
    DrawRectangle(x1, y1, x2, y2);
  } else {
    // The frame flag is kept out of the fill because this shape is made of several pieces;
    // DrawRoundedBox draws the frame itself at the end.
    Fill(b.paint, b.tint, 0, false);
    DrawRoundedBox(x1, y1, x2, y2, b.corners, b.radius, b.frame);
  }
  if (b.paint == 17 && g_dialect && g_dialect->after_density_box) g_dialect->after_density_box();
}

// Mirrors OneBox's setup, but takes the cap from the caller and sends }F with 0 where boxes send
// 2.
void OneLine(int type, int width, int direct, int cap, int logic, int x1, int y1, int x2, int y2,
             int32_t row) {
  V("}H", {DrawingLogic(logic)});
  Pair p = LinePattern(type);
  V("E1", {p.a, p.b});
  V("F1", {WidthDots(width, direct)});
  V("}G", {0, 0, 0, 0, 0});
  V("}F", {0});
  V("}E", {cap});
  if (ColourOn()) V("G", {PaletteOf(row)});
  DrawLineSegment(AdjX(x1), AdjY(y1), AdjX(x2), AdjY(y2));
}

bool PrintsHere(const char* mask, int room) { return engine::PartMaskPrints(mask, room); }

}  // namespace

// Only the pointer is kept, so the dialect must outlive its use here; null brings back the LIPS IV
// steps.
void SetLipsDialect(const LipsDialect* dialect) { g_dialect = dialect; }
const LipsDialect& Dialect() { return g_dialect ? *g_dialect : kNoDialect; }

int WriterDpi() { return g_dialect && g_dialect->resolution ? g_dialect->resolution() : 300; }
// Any resolution other than 240 is converted as 300, so a dialect's resolution hook has to return
// one of these two.
int Dots(int v400) {
  return WriterDpi() == 240 ? engine::Conv400To240(v400) : engine::Conv400To300(v400);
}
int FormDots(int size, int flag) {
  return WriterDpi() == 240 ? engine::ConvFormTo240(size, flag) : engine::ConvFormTo300(size, flag);
}
void SelectFillPatternLIPS(int code, int outline) { SelectFillPattern(code, outline); }

// Enters vector mode and sets up what later shapes rely on; it must run before any line or box,
// and VectorSectionEnd must close it.
void VectorSectionBegin(bool landscape) {
  EmitEsc("[0&}");
  V(" @", {landscape ? -1 : 0});
  V("#", {});
  if (ColourOn()) V("!1", {0});
  V("!0", {-3});
  V("$", {});
  // The last parameter of each }D is the count of raw bytes after it, 11 and then 2. The explicit
  // string length matters for the second, whose final byte is zero and would otherwise be lost.
  Emit(VectorCommand("}D", {1, -10, 11}) +
       std::string("\xFC\x1F\x83\xF0\x7F\x0F\xC1\xF8\x3F\x0F\xE0", 11));
  Emit(VectorCommand("}D", {1, -11, 2}) + std::string("\xFC\x00", 2));
  // The whole palette goes out as one command, in index order, so the G and J commands can select
  // colours by palette number.
  if (ColourOn()) {
    std::string s = "^";
    PutVectorInt(&s, 0);
    PutVectorInt(&s, 0);
    const engine::ColorPaletteData& pal = engine::ColourPalette();
    for (int i = 0; i < engine::kPaletteEntries; ++i) {
      const engine::Rgb& c = pal.palette[i];
      // Scales 0 to 255 onto 0 to 1000, cutting fractions: 255 gives 1000, 128 gives 501.
      const int r = c.r * 1000 / 255, g = c.g * 1000 / 255, b = c.b * 1000 / 255;
      engine::EngineLog(5, kPaletteLog, i, r, g, b);
      PutVectorInt(&s, r);
      PutVectorInt(&s, g);
      PutVectorInt(&s, b);
    }
    s.push_back(kIS2);
    Emit(s);
  }
}

void VectorSectionEnd() {
  V("%", {});
  V("}p", {});
}

void Write_LineLIPS() {
  const engine::Table<engine::LineRecord>& t = engine::Tables().line;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    // The record's part mask decides whether it belongs to the current page part; skipped lines
    // are not logged either.
    if (!PrintsHere(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    const int dots = WidthDots(l.LineWidth, l.WidthDirect);
    if (LogsPalette())
      engine::EngineLog(5, kLineLog, i + 1, t.count, AdjX(l.X1), AdjY(l.Y1), AdjX(l.X2),
                        AdjY(l.Y2), l.WidthDirect, dots, l.LineType, l.Spare3, l.Spare8,
                        LoggedPalette(l.ColourKey));
    else
      engine::EngineLog(5, kLineLogPlain, i + 1, t.count, AdjX(l.X1), AdjY(l.Y1), AdjX(l.X2),
                        AdjY(l.Y2), l.WidthDirect, dots, l.LineType, l.Spare3, l.Spare8);
    // Tokens 3 and 8 of a Line: its cap and its drawing logic.
    OneLine(l.LineType, l.LineWidth, l.WidthDirect, l.Spare3, l.Spare8, l.X1, l.Y1, l.X2, l.Y2,
            l.ColourKey);
  }
}

// Form lines have no part mask check, and their cap and drawing logic are fixed at 0.
void WriteFormLines() {
  const engine::Table<engine::FLineRecord>& t = engine::Tables().fline;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    const int dots = WidthDots(l.LineWidth, l.WidthDirect);
    if (LogsPalette())
      engine::EngineLog(5, kFormLineLog, AdjX(l.X1), AdjY(l.Y1), AdjX(l.X2), AdjY(l.Y2),
                        l.WidthDirect, dots, l.LineType, LoggedPalette(l.ColourKey));
    else
      engine::EngineLog(5, kFormLineLogPlain, AdjX(l.X1), AdjY(l.Y1), AdjX(l.X2), AdjY(l.Y2),
                        l.WidthDirect, dots, l.LineType);
    OneLine(l.LineType, l.LineWidth, l.WidthDirect, 0, 0, l.X1, l.Y1, l.X2, l.Y2, l.ColourKey);
  }
}

void Write_Box() {
  const engine::Table<engine::BoxRecord>& t = engine::Tables().box;
  engine::EngineLog(5, "Write_Box()\t\x8B\xE9\x8C\x60\x95\x60\x89\xE6 ib=[%d]\r\n", t.count);
  // Forgets the tile of an earlier pass, so this one doesn't count on pattern -11 still being
  // held.
  D().last_density = -1;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!PrintsHere(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    // Token 12 of a Box: its drawing logic.
    const BoxView v{b.LineType, b.LineWidth, b.WidthDirect,    b.Paint,     b.Frame,
                    b.X1,       b.Y1,        b.X2,             b.Y2,        b.Corners,
                    b.CornerSize, b.Spare12, b.Tint,           b.CornerCut, b.FrameColourKey,
                    b.FillColourKey};
    LogBox(false, i, v);
    OneBox(v);
  }
}

// Like Write_Box, but without a part mask check and with drawing logic fixed at 0.
void WriteFormBoxes() {
  const engine::Table<engine::FBoxRecord>& t = engine::Tables().fbox;
  D().last_density = -1;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FBoxRecord& b = t.rec[i];
    const BoxView v{b.LineType, b.LineWidth, b.WidthDirect, b.Paint, b.Frame,
                    b.X1,       b.Y1,        b.X2,          b.Y2,    b.Corners,
                    b.CornerSize, 0,         b.Tint,        b.CornerCut, b.FrameColourKey,
                    b.FillColourKey};
    LogBox(true, i, v);
    OneBox(v);
  }
}

int D_PatternLIPS(int number, int, int, uint8_t* bits, int length) {
  // GetUserPatternId compares against this number to decide whether to load again, so every
  // pattern sent as -10 has to be recorded here.
  Flags().last_user_pattern = number;
  std::string s = VectorCommand("}O", {1, -10});
  // The raw bits follow the command's IS2 directly and leave in the same Emit; width and height
  // are not used.
  if (bits && length > 0) s.append(reinterpret_cast<const char*>(bits), static_cast<size_t>(length));
  Emit(s);
  return 1;
}

}  // namespace lips
