// Rules and boxes of the CAPPL writer in the printer's vector mode: the line pass and the box
// pass (page objects, or the form's inside the registration frame), each caching the pattern
// and width it sent; boxes with rounded or cut corners, with fill patterns (shapes and
// densities defined as 32 x 32 patterns 20 and 21) and with seed fills for rounded shapes.
//
// Every coordinate goes out as 0 to 32767 (Coord): a line or a box reaching past the page's
// edge is cut at it, never drawn at the place its low 16 bits would name.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "cappl_internal.h"
#include "cappl_texts.h"

namespace cappl {
namespace {

// --- Commands ------------------------------------------------------------------------------

void BeginVector() {
  Cmd("\x1b@#");
  Cmd("i1\n");
}
void EndVector() { Cmd("%"); }
void Op(char name, int value) { Cmd(std::string{name, static_cast<char>(value & 0xFF)}); }

int PatternByte(int pattern) {
  static const int kMap[6] = {0x00, 0x06, 0x01, 0x07, 0x03, 0x04};
  return pattern >= 0 && pattern <= 5 ? kMap[pattern] : pattern;
}

// Width mode 0: a width code (codes past the table draw 1 dot); otherwise dots, at most the
// one byte the command holds.
int WidthByte(int mode, int value) {
  if (mode != 0) return std::clamp(value, 1, 255);
  static const int kDots[7] = {1, 1, 2, 4, 5, 7, 9};
  return value >= 0 && value <= 6 ? kDots[value] : 1;
}

void Line(int x1, int y1, int x2, int y2) {
  Cmd(std::string("1\x02") + Coord(x1) + Coord(y1) + Coord(x2) + Coord(y2) + '\0');
}
void Arc(int x, int y, int r, int a1, int a2) {
  Cmd(std::string("6") + Coord(x) + Coord(y) + U16(r) + U16(a1) + U16(a2) + '\0');
}
void Rect(int x1, int y1, int x2, int y2, int mode) {
  Cmd(std::string("c") + Coord(x1) + Coord(y1) + Coord(x2) + Coord(y2) + static_cast<char>(mode));
}
struct Pt {
  int x, y;
};
void Polygon(const std::vector<Pt>& pts, int mode) {
  std::string s = std::string("2\x00\x01", 3) + U16(static_cast<int>(pts.size()));
  for (const Pt& p : pts) s += Coord(p.x) + Coord(p.y);
  s += static_cast<char>(mode);
  Cmd(s);
}
void Seed(int x, int y) { Cmd(std::string("3") + Coord(x) + Coord(y)); }

// --- Fill patterns -------------------------------------------------------------------------

using Pattern = std::vector<uint8_t>;  // 32 rows of 4 bytes

// A tile of `w` (8, 16 or 32) dots and rows.size() rows, repeated over 32 x 32.
Pattern Tiled(int w, const std::vector<uint32_t>& rows) {
  Pattern out(128);
  for (int y = 0; y < 32; ++y) {
    const uint32_t row = rows[static_cast<size_t>(y) % rows.size()];
    uint32_t bits = 0;
    if (w == 8)
      bits = row * 0x01010101u;
    else if (w == 16)
      bits = (row << 16) | row;
    else
      bits = row;
    for (int b = 0; b < 4; ++b)
      out[static_cast<size_t>(y * 4 + b)] = static_cast<uint8_t>(bits >> (24 - 8 * b));
  }
  return out;
}

const Pattern* ShapePattern(int code) {
  static const struct {
    int code;
    Pattern bits;
  } kShapes[] = {
      {2, Tiled(32, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {3, Tiled(16, {0xC000})},
      {7, Tiled(16, {0xC001, 0x6003, 0x3006, 0x180C, 0x0C18, 0x0630, 0x0360, 0x01C0, 0x01C0, 0x0360,
                     0x0630, 0x0C18, 0x180C, 0x3006, 0x6003, 0xC001})},
      {8, Tiled(8, {0xAA, 0x55})},
      {18, Tiled(32, {0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0})},
      {19, Tiled(8, {0x80})},
      {20, Tiled(8, {0x40, 0xFF, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40})},
      {21, Tiled(8, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80})},
      {22, Tiled(8, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01})},
      {23, Tiled(8, {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0})},
  };
  for (const auto& s : kShapes)
    if (s.code == code) return &s.bits;
  return nullptr;
}

const Pattern& DensityPattern(int density) {
  static const std::vector<Pattern> kDensities = {
      Tiled(32, {0x7FEFFDFF, 0xFF7FEFFD, 0xFBFF7FEF, 0xDFFBFF7F}),
      Tiled(32, {0x7DEFBDF7, 0xEFBDF7BE, 0xFBEF7DEF, 0xDEFBDF7D}),
      Tiled(32, {0x6DB6DB6D, 0xB6DB6DB6, 0xDB6DB6DB, 0x6DB6DB6D}),
      Tiled(32, {0x5AD6B5AD, 0xAD6B5AD6, 0xD6B5AD6B, 0x6B5AD6B5}),
      Tiled(32, {0xAAAAAAAA, 0x55555555, 0xAAAAAAAA, 0x55555555}),
      Tiled(32, {0xA5294A52, 0x5294A529, 0x294A5294, 0x94A5294A}),
      Tiled(32, {0x92492492, 0x49249249, 0x24924924, 0x92492492}),
      Tiled(32, {0x82104208, 0x10420842, 0x04108210, 0x21042082}),
      Tiled(32, {0x80100200, 0x00801002, 0x04008010, 0x20040080}),
  };
  return kDensities[static_cast<size_t>(density / 10 - 1)];
}

void DefinePattern(int number, const Pattern& bits) {
  Cmd(std::string("h") + static_cast<char>(number) +
      std::string(reinterpret_cast<const char*>(bits.data()), bits.size()));
}

// --- Passes --------------------------------------------------------------------------------

struct PassState {
  int pattern = -1, width = -1, mode = -1, fill = -1, density = -1;
  void PenFor(int pattern_value, int width_value, int width_mode) {
    if (pattern_value != pattern) Op('D', PatternByte(pattern_value)), pattern = pattern_value;
    if (width_value != width || width_mode != mode) {
      Op('F', WidthByte(width_mode, width_value));
      width = width_value, mode = width_mode;
    }
  }
};

struct LineObj {
  int pattern, width, mode, x1, y1, x2, y2;
};

void LinePass(const std::vector<LineObj>& lines) {
  if (lines.empty()) return;
  BeginVector();
  Cmd(std::string("U\0", 2));
  PassState s;
  for (const LineObj& l : lines) {
    s.PenFor(l.pattern, l.width, l.mode);
    Line(l.x1, l.y1, l.x2, l.y2);
  }
  EndVector();
}

struct BoxObj {
  int pattern, width, mode, x1, y1, x2, y2, outline, fill, density, corners, radius, cut;
};

// The density is the fill's brightness (0 black, 100 white). Densities without a row of their
// own take the nearest row (halves upward): 25 prints as 30, 4 as black, 96 as white. Every
// density so selects a pattern this pass has defined.
int DensityRow(int density) {
  density = std::clamp(density, 0, 100);
  return (density + 5) / 10 * 10;
}

void SelectFill(PassState& s, int f, int density) {
  if (f == 17) {
    const int row = DensityRow(density);
    if (f == s.fill && row == s.density) return;
    s.fill = f, s.density = row;
    if (row == 0) {
      Op('I', 0x01);
    } else if (row == 100) {
      Op('I', 0x00);
    } else {
      DefinePattern(0x15, DensityPattern(row));
      Op('I', 0x15);
    }
    return;
  }
  if (f == s.fill) return;
  s.fill = f;
  if (f == 4) return Op('I', 0x06);
  if (f == 5) return Op('I', 0x05);
  if (f == 6) return Op('I', 0x0A);
  if (const Pattern* shape = ShapePattern(f)) {
    DefinePattern(0x14, *shape);
    return Op('I', 0x14);
  }
  Op('I', f);
}

// The four edges between rounded corners, arcs at the corners of the mask and square corners
// at the others, closed past the corner by width / 2.5. The reach is a fraction of a dot:
// each end is the coordinate plus or minus it, truncated (100 - 1.2 ends at 98, 300 + 1.2 at
// 301).
void RoundedOutline(const BoxObj& b, int r, int width) {
  const int x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
  Line(x1 + r, y1, x2 - r, y1);
  Line(x2, y1 + r, x2, y2 - r);
  Line(x2 - r, y2, x1 + r, y2);
  Line(x1, y2 - r, x1, y1 + r);
  const double reach = width / 2.5;
  auto plus = [reach](int v) { return static_cast<int>(v + reach); };
  auto minus = [reach](int v) { return static_cast<int>(v - reach); };
  if (b.corners & 1)
    Arc(x1 + r, y1 + r, r, 90, 180);
  else
    Line(x1, y1 + r, x1, minus(y1)), Line(minus(x1), y1, x1 + r, y1);
  if (b.corners & 2)
    Arc(x2 - r, y1 + r, r, 0, 90);
  else
    Line(x2 - r, y1, plus(x2), y1), Line(x2, minus(y1), x2, y1 + r);
  if (b.corners & 8)
    Arc(x2 - r, y2 - r, r, 270, 360);
  else
    Line(x2, y2 - r, x2, plus(y2)), Line(plus(x2), y2, x2 - r, y2);
  if (b.corners & 4)
    Arc(x1 + r, y2 - r, r, 180, 270);
  else
    Line(x1 + r, y2, minus(x1), y2), Line(x1, plus(y2), x1, y2 - r);
}

std::vector<Pt> CutCorners(const BoxObj& b, int r) {
  const int x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
  std::vector<Pt> p;
  if (b.corners & 1)
    p.push_back({x1, y1 + r}), p.push_back({x1 + r, y1});
  else
    p.push_back({x1, y1});
  if (b.corners & 2)
    p.push_back({x2 - r, y1}), p.push_back({x2, y1 + r});
  else
    p.push_back({x2, y1});
  if (b.corners & 8)
    p.push_back({x2, y2 - r}), p.push_back({x2 - r, y2});
  else
    p.push_back({x2, y2});
  if (b.corners & 4)
    p.push_back({x1 + r, y2}), p.push_back({x1, y2 - r});
  else
    p.push_back({x1, y2});
  return p;
}

// The rounded shape as a polygon (eight steps a quarter circle), for a fill that no seed
// point inside the box can reach.
std::vector<Pt> RoundedPolygon(const BoxObj& b, int r) {
  std::vector<Pt> p;
  const struct {
    int bit, cx, cy, from;
  } corners[] = {{1, b.x1 + r, b.y1 + r, 180},
                 {2, b.x2 - r, b.y1 + r, 270},
                 {8, b.x2 - r, b.y2 - r, 0},
                 {4, b.x1 + r, b.y2 - r, 90}};
  const Pt square[] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}};
  for (int i = 0; i < 4; ++i) {
    const auto& c = corners[i];
    if (!(b.corners & c.bit)) {
      p.push_back(square[i]);
      continue;
    }
    for (int k = 0; k <= 8; ++k) {
      const double a = (c.from + k * 90.0 / 8) * M_PI / 180;
      p.push_back({static_cast<int>(std::lround(c.cx + r * std::cos(a))),
                   static_cast<int>(std::lround(c.cy + r * std::sin(a)))});
    }
  }
  return p;
}

void OutlineBox(const BoxObj& b, int r) {
  if (b.corners == 0) return Rect(b.x1, b.y1, b.x2, b.y2, 6);
  if (b.cut) return Polygon(CutCorners(b, r), 6);
  RoundedOutline(b, r, b.width);
}

void FilledBox(PassState& s, const BoxObj& b, int r) {
  const bool outlined = b.outline != 0;
  if (b.corners == 0) return Rect(b.x1, b.y1, b.x2, b.y2, outlined ? 2 : 3);
  if (b.cut) return Polygon(CutCorners(b, r), outlined ? 2 : 3);
  const int sx = b.x1 + b.width + r, sy = b.y1 + b.width + r;
  // A seed outside the box would flood whatever lies around it: the shape is filled as a
  // polygon instead, then outlined.
  if (sx >= b.x2 || sy >= b.y2) {
    Polygon(RoundedPolygon(b, r), 3);
    if (outlined) RoundedOutline(b, r, b.width);
    return;
  }
  if (outlined && b.pattern == 0) {
    RoundedOutline(b, r, b.width);
    return Seed(sx, sy);
  }
  Op('D', 0x00);
  Op('F', 0x01);
  RoundedOutline(b, r, 1);
  Seed(sx, sy);
  Op('G', 0x01);
  RoundedOutline(b, r, 1);
  Op('G', 0x00);
  Op('D', PatternByte(b.pattern));
  Op('F', WidthByte(b.mode, b.width));
  // What the printer now holds is this box's pen: the next box compares with it.
  s.pattern = b.pattern, s.width = b.width, s.mode = b.mode;
  if (outlined) RoundedOutline(b, r, b.width);
}

void BoxPass(std::vector<BoxObj> boxes) {
  if (boxes.empty()) return;
  BeginVector();
  Cmd(std::string("U\0", 2));
  Cmd(std::string("V\0", 2));
  Cmd(std::string("G\0", 2));
  PassState s;
  for (BoxObj& b : boxes) {
    if (b.outline == 0 && b.fill == 0) continue;
    if (b.x1 > b.x2) std::swap(b.x1, b.x2);
    if (b.y1 > b.y2) std::swap(b.y1, b.y2);
    // The radius stays within the box whatever corners are rounded.
    const int half = std::min(b.x2 - b.x1, b.y2 - b.y1) / 2;
    int r = std::clamp(b.radius, 0, half);
    if (r == 0) b.corners = 0;
    b.corners &= 15;
    if (b.outline != 0) s.PenFor(b.pattern, b.width, b.mode);
    if (b.fill != 0) {
      SelectFill(s, b.fill, b.density);
      FilledBox(s, b, r);
    } else {
      OutlineBox(b, r);
    }
  }
  EndVector();
}

bool Prints(const char* mask, size_t room, uint8_t printable) {
  return printable && engine::PartMaskPrints(mask, static_cast<int>(room));
}

}  // namespace

bool HasFormLines() {
  const auto& t = engine::Tables().fline;
  return t.rec && t.count > 0;
}

void DefineLinePatterns() {
  BeginVector();
  Cmd("d\x06\xFC\xFC");
  Cmd("d\x07\xF8\xF8");
  Cmd("d\x08\xCC\xCC");
  EndVector();
}

void Write_LineCAPPL() {
  const engine::EngineTables& t = engine::Tables();
  const int ax = t.page.AdjustX, ay = t.page.AdjustY;
  std::vector<LineObj> lines;
  for (int i = 0; t.line.rec && i < t.line.count; ++i) {
    const engine::LineRecord& l = t.line.rec[i];
    if (!Prints(l.Tsuzuri, sizeof l.Tsuzuri, l.Printable)) continue;
    Log(5, kLogLine, l.X1, l.Y1, l.X2, l.Y2, l.WidthDirect, l.LineWidth, l.LineType, l.Spare3,
        l.Spare8);  // the line end and drawing logic: logged, not sent
    lines.push_back(
        {l.LineType, l.LineWidth, l.WidthDirect, l.X1 + ax, l.Y1 + ay, l.X2 + ax, l.Y2 + ay});
  }
  LinePass(lines);
}

void Form_Write_LineCAPPL() {
  const engine::EngineTables& t = engine::Tables();
  const int ax = t.page.AdjustX, ay = t.page.AdjustY;
  std::vector<LineObj> lines;
  for (int i = 0; t.fline.rec && i < t.fline.count; ++i) {
    const engine::FLineRecord& l = t.fline.rec[i];
    Log(5, kLogFormLine, l.X1, l.Y1, l.X2, l.Y2, l.WidthDirect, l.LineWidth, l.LineType);
    lines.push_back(
        {l.LineType, l.LineWidth, l.WidthDirect, l.X1 + ax, l.Y1 + ay, l.X2 + ax, l.Y2 + ay});
  }
  LinePass(lines);
}

namespace {

template <class R>
BoxObj MakeBox(const R& b, int ax, int ay) {
  return {b.LineType, b.LineWidth, b.WidthDirect, b.X1 + ax, b.Y1 + ay,    b.X2 + ax,  b.Y2 + ay,
          b.Frame,    b.Paint,     b.Tint,        b.Corners, b.CornerSize, b.CornerCut};
}

}  // namespace

void Write_BoxCAPPL() {
  const engine::EngineTables& t = engine::Tables();
  const int ax = t.page.AdjustX, ay = t.page.AdjustY;
  std::vector<BoxObj> boxes;
  for (int i = 0; t.box.rec && i < t.box.count; ++i) {
    const engine::BoxRecord& b = t.box.rec[i];
    if (!Prints(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable)) continue;
    Log(5, kLogBox, b.X1, b.Y1, b.X2, b.Y2, b.Frame, b.CornerCut, b.Corners, b.CornerSize);
    Log(5, kLogBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    boxes.push_back(MakeBox(b, ax, ay));
  }
  BoxPass(std::move(boxes));
}

void Form_Write_BoxCAPPL() {
  const engine::EngineTables& t = engine::Tables();
  const int ax = t.page.AdjustX, ay = t.page.AdjustY;
  std::vector<BoxObj> boxes;
  for (int i = 0; t.fbox.rec && i < t.fbox.count; ++i) {
    const engine::FBoxRecord& b = t.fbox.rec[i];
    Log(5, kLogFormBox, b.X1, b.Y1, b.X2, b.Y2, b.Frame, b.CornerCut, b.Corners, b.CornerSize);
    Log(5, kLogFormBox2, b.WidthDirect, b.LineWidth, b.LineType, b.Paint, b.Tint);
    boxes.push_back(MakeBox(b, ax, ay));
  }
  BoxPass(std::move(boxes));
}

}  // namespace cappl
