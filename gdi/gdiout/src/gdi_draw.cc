// The drawing primitives of the page loops, in device pixels on the page's device context:
// lines of six styles with the two thickness tables, boxes with frames, rounded or cut
// corners and fills, 1-bit rasters, and texts placed character by character in their cells.
//
// A line's thickness grows to one side of its coordinate (down, or right), or is centred on
// it with [Emulate] NewLineDraw; box frames grow inwards so a box keeps its outer size.
// Fill patterns paint only with [Emulate] PaintDraw: set bits of a tile take the drawing
// colour and clear bits leave the page (raster operation 0xE20746).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "gdi_state.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

// Tiles are this many pixels on a side at most.
constexpr int kTileSide = 160;

int Width(int thick, int table) {
  const Job& j = J();
  if (table != 0) return thick >= 1 && thick <= kDeviceThickCodes ? j.thick_d[thick] : 1;
  return j.thick_m[std::clamp(thick, 1, kThickCodes - 1)];
}

void FillDev(int x0, int y0, int x1, int y1, plat::Rgb colour) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  J().dc->FillRect(x0, y0, x1, y1, colour);
}

// The pixel runs of a dash style, first run on: style s takes the s-th zero-ended list of
// the run table. Empty for solid lines (style 0, or a style whose list is empty).
std::vector<int> DashPixels(int style) {
  std::vector<int> px;
  if (style < 1 || style > 5) return px;
  const double* runs = J().set.dash_runs;
  int at = 0;
  for (int s = 1; s < style && at < kDashRunValues; ++at)
    if (runs[at] == 0) ++s;
  for (; at < kDashRunValues && runs[at] > 0; ++at)
    px.push_back(std::max(1, static_cast<int>(runs[at] * J().dots_per_mm_x)));
  return px;
}

// A dash pattern is one period of its runs, cut after this many pixels: a longer period
// starts again from its first run every 160 pixels. On a printer with [Emulate] DirectPrint
// the pattern is the whole period (its repeats change nothing drawn).
constexpr int kShortDashPattern = 160;

bool LongDashPatterns() {
  const Settings& s = J().set;
  return s.output == kOutputPrinter && s.direct_print;
}

// The on runs along a length, each as [from, to), the pattern starting `phase` pixels into
// its period; the period length in *period (0 for a solid line).
std::vector<std::pair<int, int>> Runs(int style, int length, int phase, int* period = nullptr) {
  std::vector<std::pair<int, int>> out;
  std::vector<int> px = DashPixels(style);
  int total = 0;
  for (int v : px) total += v;
  if (!LongDashPatterns() && total > kShortDashPattern) {
    // The runs past the cut go; the run it falls in is shortened.
    total = 0;
    size_t n = 0;
    for (; n < px.size() && total < kShortDashPattern; ++n)
      px[n] = std::min(px[n], kShortDashPattern - total), total += px[n];
    px.resize(n);
  }
  if (period) *period = total;
  if (total == 0) {
    out.push_back({0, length});
    return out;
  }
  // Where the phase falls in the period: the run k and how far into it.
  int k = 0, into = phase % total;
  while (into >= px[k]) into -= px[k], k = (k + 1) % static_cast<int>(px.size());
  for (int at = 0; at < length; k = (k + 1) % static_cast<int>(px.size())) {
    int len = px[k] - into;
    into = 0;
    if (k % 2 == 0) out.push_back({at, std::min(length, at + len)});
    at += len;
  }
  return out;
}

// An edge of width w from (x1, y1) to (x2, y2), horizontal or vertical; `inward` grows it
// up or left instead (the bottom and right edges of a box). The dash pattern starts at the
// first end with `phase`; `reverse` walks it from the second end back (the bottom and left
// edges of a box, so the rhythm runs on clockwise). Returns the edge's length.
int Straight(int x1, int y1, int x2, int y2, int style, int w, bool inward, plat::Rgb colour,
             int phase = 0, bool reverse = false) {
  const bool centred = J().set.new_line_draw;
  const bool horizontal = y1 == y2;
  int a = horizontal ? std::min(x1, x2) : std::min(y1, y2);
  int len = (horizontal ? std::abs(x2 - x1) : std::abs(y2 - y1)) + 1;
  int across = horizontal ? y1 : x1;
  // Centred: offsets 0, +1, -1, +2, ... across the line, so an even width has its extra row
  // after the line.
  int from = centred ? across - (w - 1) / 2 : inward ? across - w + 1 : across;
  for (auto [f, t] : Runs(style, len, phase)) {
    int s = reverse ? a + len - t : a + f, e = reverse ? a + len - f : a + t;
    if (horizontal)
      FillDev(s, from, e, from + w, colour);
    else
      FillDev(from, s, from + w, e, colour);
  }
  return len;
}

// The Bresenham walk from (x1, y1) to (x2, y2): one point a step of the longer axis, both
// ends included.
std::vector<std::pair<int, int>> LinePoints(int x1, int y1, int x2, int y2) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  std::vector<std::pair<int, int>> pts;
  pts.reserve(static_cast<size_t>(std::max(dx, dy)) + 1);
  int x = x1, y = y1, err = dx - dy;
  while (true) {
    pts.push_back({x, y});
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 > -dy) err -= dy, x += sx;
    if (e2 < dx) err += dx, y += sy;
  }
  return pts;
}

plat::PenStyle PenFor(int style) {
  switch (style) {
    case 1: case 2: case 3: return plat::PenStyle::kDash;
    case 4: return plat::PenStyle::kDashDot;
    case 5: return plat::PenStyle::kDashDotDot;
    default: return plat::PenStyle::kSolid;
  }
}

// A slanted dashed line from a to b of width w: the style's runs along its pixel walk, each
// on run drawn as a solid piece.
void SlantedDash(std::pair<int, int> a, std::pair<int, int> b, int style, int w,
                 plat::Rgb colour) {
  std::vector<std::pair<int, int>> pts = LinePoints(a.first, a.second, b.first, b.second);
  J().dc->SelectPen({plat::PenStyle::kSolid, w, colour});
  for (auto [f, t] : Runs(style, static_cast<int>(pts.size()), 0)) {
    const auto [ax, ay] = pts[static_cast<size_t>(f)];
    const auto [bx, by] = pts[static_cast<size_t>(t - 1)];
    if (f == t - 1) {
      FillDev(ax - (w - 1) / 2, ay - (w - 1) / 2, ax + w / 2 + 1, ay + w / 2 + 1, colour);
      continue;
    }
    J().dc->MoveTo(ax, ay);
    J().dc->LineTo(bx, by);
  }
}

// The outline of a box, clockwise from the top-left corner: a corner of the mask rounded
// (radii rw, rh: a quarter ellipse of short pieces) or cut (rw across, rh down), the others
// square; as x, y pairs.
std::vector<int> ShapedOutline(int x1, int y1, int x2, int y2, int corners, int rw, int rh,
                               bool cut) {
  std::vector<int> p;
  const struct {
    int bit, x, y, sx, sy;  // the box corner and the directions into the box
  } kCorners[4] = {{1, x1, y1, 1, 1}, {2, x2, y1, -1, 1}, {8, x2, y2, -1, -1}, {4, x1, y2, 1, -1}};
  const int steps = std::max(4, (rw + rh) / 4);
  for (int k = 0; k < 4; ++k) {
    const auto& c = kCorners[k];
    if (!(corners & c.bit) || rw <= 0 || rh <= 0) {
      p.push_back(c.x), p.push_back(c.y);
      continue;
    }
    // From the corner's end on the side before it (clockwise) to its end on the side after
    // it; the even corners start on a vertical side, the odd ones on a horizontal one.
    const int n = cut ? 1 : steps;
    for (int i = 0; i <= n; ++i) {
      const double u = k % 2 == 0 ? static_cast<double>(i) / n : 1 - static_cast<double>(i) / n;
      const double t = 1.5707963267948966 * u;
      p.push_back(c.x + c.sx * static_cast<int>(std::lround(rw * (1 - std::cos(t)))));
      p.push_back(c.y + c.sy * static_cast<int>(std::lround(rh * (1 - std::sin(t)))));
    }
  }
  return p;
}

// The 1-bit tile of a fill pattern (rows padded to 16 bits); empty for no tile.
struct Tile {
  std::vector<uint8_t> bits;
  int w = 0, h = 0, stride = 0;
  void Make(int width, int height) {
    w = width, h = height, stride = (width + 15) / 16 * 2;
    bits.assign(static_cast<size_t>(stride) * height, 0);
  }
  void Set(int x, int y) {
    if (x >= 0 && x < w && y >= 0 && y < h) bits[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> (x & 7);
  }
};

// Shade tiles 1 to 9: h rows of 9 bytes, a 1 bit a pixel left unpainted.
struct ShadeBase {
  int h;
  const char* rows[9];
};
constexpr ShadeBase kShades[9] = {
    {9, {"201008040201008040", "040201008040201008", "008040201008040201", "402010080402010080",
         "080402010080402010", "010080402010080402", "804020100804020100", "100804020100804020",
         "020100804020100804"}},
    {3, {"249249249249249249", "000000000000000000", "924924924924924924"}},
    {6, {"249249249249249249", "924924924924924924", "249249249249249249", "924924924924924924",
         "249249249249249249", "924924924924924924"}},
    {6, {"aaaaaaaaaaaaaaaaaa", "145145145145145145", "aaaaaaaaaaaaaaaaaa", "555555555555555555",
         "a28a28a28a28a28a28", "555555555555555555"}},
    {4, {"555555555555555555", "aaaaaaaaaaaaaaaaaa", "555555555555555555", "aaaaaaaaaaaaaaaaaa"}},
    {6, {"555555555555555555", "ebaebaebaebaebaeba", "555555555555555555", "aaaaaaaaaaaaaaaaaa",
         "5d75d75d75d75d75d7", "aaaaaaaaaaaaaaaaaa"}},
    {6, {"db6db6db6db6db6db6", "6db6db6db6db6db6db", "db6db6db6db6db6db6", "6db6db6db6db6db6db",
         "db6db6db6db6db6db6", "6db6db6db6db6db6db"}},
    {3, {"db6db6db6db6db6db6", "ffffffffffffffffff", "6db6db6db6db6db6db"}},
    {9, {"dfeff7fbfdfeff7fbf", "fbfdfeff7fbfdfeff7", "ff7fbfdfeff7fbfdfe", "bfdfeff7fbfdfeff7f",
         "f7fbfdfeff7fbfdfef", "feff7fbfdfeff7fbfd", "7fbfdfeff7fbfdfeff", "eff7fbfdfeff7fbfdf",
         "fdfeff7fbfdfeff7fb"}},
};

int Hex(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

Tile MakeTile(int pattern, int tint) {
  const Job& j = J();
  Tile t;
  auto pitch = [&](double mm, double dpm) { return std::max(2, static_cast<int>(mm * dpm)); };
  double mm = 1.4;
  if (pattern >= 18 && pattern <= 23) pattern -= 16, mm = 0.7;
  if ((pattern >= 9 && pattern <= 16) || pattern > 23) pattern = 2;
  switch (pattern) {
    case 1:
      t.Make(kTileSide, kTileSide);
      std::fill(t.bits.begin(), t.bits.end(), 0xFF);
      break;
    case 2: {
      int p = pitch(mm, j.dots_per_mm_y);
      t.Make(kTileSide, std::max(p, kTileSide / p * p));
      for (int y = 0; y < t.h; y += p)
        for (int x = 0; x < t.w; ++x) t.Set(x, y);
      break;
    }
    case 3:
    case 8: {
      int p = pitch(pattern == 8 ? 0.35 : mm, j.dots_per_mm_x);
      int w = 0;
      for (int c = p; c < 320; c += p)
        if (c % 16 == 0) w = c;
      if (w == 0) w = p;
      t.Make(w, 80);
      for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; x += p) t.Set(x, y);
      break;
    }
    case 4: {
      int px = pitch(mm, j.dots_per_mm_x), py = pitch(mm, j.dots_per_mm_y);
      t.Make(px, py);
      for (int x = 0; x < px; ++x) t.Set(x, 0);
      for (int y = 0; y < py; ++y) t.Set(0, y);
      break;
    }
    case 5:
    case 6:
    case 7: {
      int s = std::max({3, pitch(mm, j.dots_per_mm_x), pitch(mm, j.dots_per_mm_y)});
      if (s % 2 == 0) ++s;
      t.Make(s, s);
      for (int k = 0; k < s; ++k) {
        if (pattern != 6) t.Set(k, s - 1 - k);
        if (pattern != 5) t.Set(k, k);
      }
      break;
    }
    case 17: {
      int n = std::clamp(tint, 0, 100) / 10;
      if (n == 0) return MakeTile(1, 0);
      if (n == 10) return t;
      const ShadeBase& b = kShades[n - 1];
      t.Make(72, 80 / b.h * b.h);
      for (int y = 0; y < t.h; ++y) {
        const char* row = b.rows[y % b.h];
        for (int x = 0; x < 72; ++x) {
          int nib = Hex(row[x / 4]);
          if (!((nib >> (3 - x % 4)) & 1)) t.Set(x, y);  // a 1 bit stays unpainted
        }
      }
      break;
    }
    default:
      break;
  }
  return t;
}

// Fills [x1, x2) x [y1, y2). The tiles lie on a grid anchored at the page's (0, 0), so
// adjacent boxes join without seams.
void PaintPatternRect(int x1, int y1, int x2, int y2, int pattern, int tint, plat::Rgb colour) {
  Job& j = J();
  if (!j.set.paint_draw || pattern <= 0) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (pattern == 17 && j.set.new_paint_draw != 0) {
    // A shade as a solid colour: the drawing colour lightened by the percentage.
    int add = static_cast<int>(std::clamp(tint, 0, 100) / 100.0 * 255);
    auto up = [add](int c) { return std::min(255, c + add); };
    plat::Rgb c = plat::MakeRgb(up(colour >> 16 & 0xFF), up(colour >> 8 & 0xFF), up(colour & 0xFF));
    j.dc->FillRect(x1, y1, x2, y2 == y1 ? y1 + 1 : y2, c);
    return;
  }
  if (pattern == 1 && !j.set.bitmap_reverse) {
    j.dc->FillRect(x1, y1, x2, y2, colour);
    return;
  }
  Tile t = MakeTile(pattern, tint);
  if (t.w == 0 || t.h == 0) return;
  plat::Rop rop = plat::kBrushWhereSet;
  j.dc->SelectBrush({false, colour});
  if (j.set.bitmap_reverse) {
    rop = plat::kNotSrcCopy;
    // The context's own text colour, as for pictures: TextColor is for the form's texts.
    j.dc->SetTextColor(plat::kBlack);
    j.dc->SetBkColor(plat::kWhite);
  }
  j.dc->SetClipRect(x1, y1, x2, y2);
  plat::MonoBits src{t.bits.data(), t.w, t.h, t.stride};
  for (int y = y1 - y1 % t.h; y < y2; y += t.h)
    for (int x = x1 - x1 % t.w; x < x2; x += t.w) j.dc->BlitMono(x, y, t.w, t.h, src, rop);
  j.dc->SetClipRect(0, 0, 0, 0);
}

// The fill of a box whose corners in the mask are rounded (radii cw, ch) or cut (cw across,
// ch down): each row of the corner bands is cut to the shape the frame draws, the rows between
// them are one rectangle. Corners larger than half the box are cut to half of it.
void PaintCornerFill(int x1, int y1, int x2, int y2, int corners, int cw, int ch, bool cut,
                     int paint, int tint, plat::Rgb colour) {
  cw = std::min(cw, (x2 - x1 + 1) / 2);
  ch = std::min(ch, (y2 - y1 + 1) / 2);
  // How far the shape stands in from the box's side k rows from its top or bottom edge.
  auto inset = [&](int k) {
    const double t = static_cast<double>(ch - k) / ch;  // 1 at the edge, towards 0 inside
    if (cut) return static_cast<int>(cw * t);
    return cw - static_cast<int>(std::lround(cw * std::sqrt(std::max(0.0, 1 - t * t))));
  };
  auto band = [&](int row, int k, int left_bit, int right_bit) {
    const int l = corners & left_bit ? inset(k) : 0, r = corners & right_bit ? inset(k) : 0;
    if (x1 + l <= x2 - r) PaintPatternRect(x1 + l, row, x2 - r + 1, row + 1, paint, tint, colour);
  };
  const bool top = corners & 3, bottom = corners & 12;
  int from = y1, to = y2;
  if (cw > 0 && ch > 0) {
    if (top)
      for (int k = 0; k < ch; ++k) band(y1 + k, k, 1, 2);
    if (bottom)
      for (int k = 0; k < ch; ++k) band(y2 - k, k, 4, 8);
    if (top) from += ch;
    if (bottom) to -= ch;
  }
  if (from <= to) PaintPatternRect(x1, from, x2 + 1, to + 1, paint, tint, colour);
}

// The trace of a cut-corner box: its fill's start, the points of each cut edge (one a row
// or column of its longer side, both ends included), and the ends of the fill and the solid
// frame.
constexpr const char* kCutFillStart =  // ｺｰﾅｰｶｯﾄ付きのﾍﾟｲﾝﾄ開始
    "\xBA\xB0\xC5\xB0\xB6\xAF\xC4\x95\x74\x82\xAB\x82\xCC\xCD\xDF\xB2\xDD\xC4\x8A\x4A\x8E\x6E\r\n";
constexpr const char* kCutFillEnd =  // ｺｰﾅｰｶｯﾄ付きのﾍﾟｲﾝﾄ終了
    "\xBA\xB0\xC5\xB0\xB6\xAF\xC4\x95\x74\x82\xAB\x82\xCC\xCD\xDF\xB2\xDD\xC4\x8F\x49\x97\xB9\r\n";
constexpr const char* kCutFrameStart =  // 実線の時の外線描画開始
    "\x8E\xC0\x90\xFC\x82\xCC\x8E\x9E\x82\xCC\x8A\x4F\x90\xFC\x95\x60\x89\xE6\x8A\x4A\x8E\x6E\r\n";
constexpr const char* kCutFrameEnd =  // 実線の時の外線描画終了
    "\x8E\xC0\x90\xFC\x82\xCC\x8E\x9E\x82\xCC\x8A\x4F\x90\xFC\x95\x60\x89\xE6\x8F\x49\x97\xB9\r\n";

void LogCutFill(int corners, int points) {
  // Top-left, top-right, bottom-right, bottom-left: 左上角, 右上角, 右下角, 左下角.
  static const struct {
    int bit;
    const char* name;
  } kCorners[4] = {{1, "\x8D\xB6\x8F\xE3\x8A\x70"},
                   {2, "\x89\x45\x8F\xE3\x8A\x70"},
                   {8, "\x89\x45\x89\xBA\x8A\x70"},
                   {4, "\x8D\xB6\x89\xBA\x8A\x70"}};
  Log(6, "%s", kCutFillStart);
  for (const auto& c : kCorners)
    if (corners & c.bit) Log(6, "<DrawCutRect> (Paint)%s PntCnt=[%d]\r\n", c.name, points);
}

}  // namespace

void BuildLineTables() {
  Job& j = J();
  for (int c = 0; c < kThickCodes; ++c)
    j.thick_m[c] = std::max(1, static_cast<int>(j.set.line_thick_mm[c] * j.dots_per_mm_x));
  for (int c = 1; c <= kDeviceThickCodes; ++c) {
    j.thick_d[c] = std::max(1, c * j.res_x / 400);
    Log(6, "wLineThick2[%d]=[%d]", c - 1, j.thick_d[c]);
  }
}

plat::Rgb PaletteColour(int32_t key, plat::Rgb fallback) {
  if (!J().set.palette_mode) return fallback;
  int32_t p = engine::ColourOf(key, engine::StackPosition());
  if (p < 0 || p >= engine::kPaletteEntries) return fallback;
  const engine::Rgb& e = engine::ColourPalette().palette[p];
  return plat::MakeRgb(e.r, e.g, e.b);
}

void DrawLine(int x1, int y1, int x2, int y2, int style, int thick, int table, plat::Rgb colour) {
  Job& j = J();
  if (!j.dc) return;
  if (style < 0 || style > 5) style = 0;
  int w = Width(thick, table);
  if (x1 == x2 || y1 == y2) {
    Straight(x1, y1, x2, y2, style, w, false, colour);
    return;
  }
  if (style == 0) {
    j.dc->SelectPen({plat::PenStyle::kSolid, w, colour});
    j.dc->MoveTo(x1, y1);
    j.dc->LineTo(x2, y2);
    return;
  }
  SlantedDash({x1, y1}, {x2, y2}, style, w, colour);
}

void DrawBox(int x1, int y1, int x2, int y2, int corners, int corner_w, int corner_h, int paint,
             int tint, int frame, int style, int thick, int cut, int table, plat::Rgb frame_colour,
             plat::Rgb fill_colour) {
  Job& j = J();
  if (!j.dc) return;
  if (frame == 0 && paint == 0) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (style < 0 || style > 5) style = 0;
  const bool square = corners == 0 || corner_w <= 0 || corner_h <= 0;
  int w = Width(thick < 1 ? 1 : thick, table);
  // Cut corners are measured from the line's middle with NewLineDraw.
  const int o = j.set.new_line_draw ? (w - 1) / 2 : 0;
  const int cw = static_cast<int>((corner_w + o) * 1.4142135623730951);
  const int ch = static_cast<int>((corner_h + o) * 1.4142135623730951);
  const bool cut_corners = !square && cut != 0;
  if (cut_corners)
    Log(6, "DrawCutRect(%d,%d,%d,%d, %d,%d,%d,%d,%d,%d,%d,%d)\r\n", x1, y1, x2, y2, corners,
        corner_w, corner_h, paint, tint, frame, style, thick);
  if (square) {
    PaintPatternRect(x1, y1, x2 + 1, y2 + 1, paint, tint, fill_colour);
  } else if (paint > 0) {
    if (cut_corners) LogCutFill(corners, std::max(cw, ch));
    PaintCornerFill(x1, y1, x2, y2, corners, cut ? cw : corner_w, cut ? ch : corner_h, cut != 0,
                    paint, tint, fill_colour);
    if (cut_corners) Log(6, "%s", kCutFillEnd);
  }
  if (frame == 0) {
    if (cut_corners) Log(6, "(DrawCutRect) Exit ...\r\n");
    return;
  }
  if (square) {
    // Clockwise, the dash phase carried from edge to edge: one rhythm around the box. With
    // NewLineDraw the edges are centred on the box's lines and reach half their thickness
    // past them, so the outer corners are whole.
    const int lo = j.set.new_line_draw ? (w - 1) / 2 : 0, hi = j.set.new_line_draw ? w / 2 : 0;
    int period = 0;
    Runs(style, 1, 0, &period);
    if (period == 0) {
      Straight(x1 - lo, y1, x2 + hi, y1, style, w, false, frame_colour);
      Straight(x2, y1 - lo, x2, y2 + hi, style, w, true, frame_colour);
      Straight(x1 - lo, y2, x2 + hi, y2, style, w, true, frame_colour);
      Straight(x1, y1 - lo, x1, y2 + hi, style, w, false, frame_colour);
      return;
    }
    // Dashed: each edge starts past the thickness of the one before it, so every dot of the
    // outline is walked once and the phase carries on where the last edge left it.
    const int t = (x2 - x1 + 1) + (y2 - y1 - w + 1);
    auto mod = [period](int v) { return ((v % period) + period) % period; };
    Straight(x1 - lo, y1, x2 + hi, y1, style, w, false, frame_colour);
    if (y1 + w - lo <= y2 + hi)
      Straight(x2, y1 + w - lo, x2, y2 + hi, style, w, true, frame_colour, mod(x2 - x1 + 1));
    if (x1 - lo <= x2 + hi - w)
      Straight(x1 - lo, y2, x2 + hi - w, y2, style, w, true, frame_colour, mod(t), true);
    if (y1 - lo <= y2 + hi - w)
      Straight(x1, y1 - lo, x1, y2 + hi - w, style, w, false, frame_colour,
               mod(t + x2 - x1 - w + 1), true);
    return;
  }
  // Shaped corners: the outline rounds or cuts only the corners of the mask (corners larger
  // than half the box are cut to half of it, as the fill is).
  const int rw = std::min(cut ? cw : corner_w, (x2 - x1 + 1) / 2);
  const int rh = std::min(cut ? ch : corner_h, (y2 - y1 + 1) / 2);
  std::vector<int> pts = ShapedOutline(x1, y1, x2, y2, corners, rw, rh, cut != 0);
  if (cut_corners && style == 0) Log(6, "%s", kCutFrameStart);
  j.dc->SelectPen({PenFor(style), w, frame_colour});
  j.dc->SelectBrush({true, 0});
  j.dc->Polygon(pts.data(), static_cast<int>(pts.size() / 2));
  if (cut_corners) {
    if (style == 0) Log(6, "%s", kCutFrameEnd);
    Log(6, "(DrawCutRect) Exit ...\r\n");
  }
}
}  // namespace gdi
