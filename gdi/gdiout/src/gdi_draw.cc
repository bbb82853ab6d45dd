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

#include "engine/status.h"
#include "gdi_state.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

// Dash runs of styles 1 to 5 in millimetres, first run on, 0-ended.
constexpr double kDashRuns[5][7] = {
    {1.5, 1.3, 0}, {2.9, 2.7, 0}, {4.3, 4.1, 0}, {2.9, 1.0, 0.7, 1.0, 0},
    {2.9, 0.6, 0.4, 0.6, 0.4, 0.6, 0}};

// Tiles are this many pixels on a side at most.
constexpr int kTileSide = 160;

int Width(int thick, int table) {
  const Job& j = J();
  if (table != 0) return thick >= 1 && thick <= kDeviceThickCodes ? j.thick_d[thick] : 1;
  return thick >= 1 && thick < kThickCodes ? j.thick_m[thick] : 1;
}

void FillDev(int x0, int y0, int x1, int y1) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  J().dc->FillRect(x0, y0, x1, y1, J().set.line_color);
}

// The on runs of a dash style along a length, each as [from, to).
std::vector<std::pair<int, int>> Runs(int style, int length) {
  std::vector<std::pair<int, int>> out;
  if (style < 1 || style > 5) {
    out.push_back({0, length});
    return out;
  }
  std::vector<int> px;
  for (int i = 0; kDashRuns[style - 1][i] > 0; ++i)
    px.push_back(std::max(1, static_cast<int>(kDashRuns[style - 1][i] * J().dots_per_mm_x)));
  int at = 0;
  for (size_t k = 0; at < length; k = (k + 1) % px.size()) {
    if (k % 2 == 0) out.push_back({at, std::min(length, at + px[k])});
    at += px[k];
  }
  return out;
}

// An edge of width w from (x1, y1) to (x2, y2), horizontal or vertical; `inward` grows it
// up or left instead (the bottom and right edges of a box).
void Straight(int x1, int y1, int x2, int y2, int style, int w, bool inward) {
  const bool centred = J().set.new_line_draw;
  if (y1 == y2) {
    int a = std::min(x1, x2), len = std::abs(x2 - x1) + 1;
    int top = centred ? y1 - w / 2 : inward ? y1 - w + 1 : y1;
    for (auto [f, t] : Runs(style, len)) FillDev(a + f, top, a + t, top + w);
  } else {
    int a = std::min(y1, y2), len = std::abs(y2 - y1) + 1;
    int left = centred ? x1 - w / 2 : inward ? x1 - w + 1 : x1;
    for (auto [f, t] : Runs(style, len)) FillDev(left, a + f, left + w, a + t);
  }
}

plat::PenStyle PenFor(int style) {
  switch (style) {
    case 1: case 2: case 3: return plat::PenStyle::kDash;
    case 4: return plat::PenStyle::kDashDot;
    case 5: return plat::PenStyle::kDashDotDot;
    default: return plat::PenStyle::kSolid;
  }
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

void PaintPatternRect(int x1, int y1, int x2, int y2, int pattern, int tint) {
  Job& j = J();
  if (!j.set.paint_draw || pattern <= 0) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (pattern == 1) {
    j.dc->FillRect(x1, y1, x2, y2, j.set.line_color);
    return;
  }
  Tile t = MakeTile(pattern, tint);
  if (t.w == 0 || t.h == 0) return;
  j.dc->SelectBrush({false, j.set.line_color});
  j.dc->SetClipRect(x1, y1, x2, y2);
  plat::MonoBits src{t.bits.data(), t.w, t.h, t.stride};
  for (int y = y1; y < y2; y += t.h)
    for (int x = x1; x < x2; x += t.w) j.dc->BlitMono(x, y, t.w, t.h, src, plat::kBrushWhereSet);
  j.dc->SetClipRect(0, 0, 0, 0);
}

}  // namespace

void BuildLineTables() {
  Job& j = J();
  for (int c = 0; c < kThickCodes; ++c)
    j.thick_m[c] = std::max(1, static_cast<int>(j.set.line_thick_mm[c] * j.dots_per_mm_x));
  for (int c = 1; c <= kDeviceThickCodes; ++c)
    j.thick_d[c] = std::max(1, c * j.res_x / 400);
}

void DrawLine(int x1, int y1, int x2, int y2, int style, int thick, int table) {
  Job& j = J();
  if (!j.dc) return;
  int w = Width(thick, table);
  if (x1 == x2 || y1 == y2) {
    Straight(x1, y1, x2, y2, style, w, false);
    return;
  }
  j.dc->SelectPen({PenFor(style), w, j.set.line_color});
  j.dc->MoveTo(x1, y1);
  j.dc->LineTo(x2, y2);
}

void DrawBox(int x1, int y1, int x2, int y2, int corners, int corner_w, int corner_h, int paint,
             int tint, int frame, int style, int thick, int cut, int table) {
  Job& j = J();
  if (!j.dc) return;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  PaintPatternRect(x1, y1, x2 + 1, y2 + 1, paint, tint);
  if (frame == 0) return;
  int w = Width(thick, table);
  if (corners == 0 || corner_w <= 0 || corner_h <= 0) {
    Straight(x1, y1, x2, y1, style, w, false);
    Straight(x1, y2, x2, y2, style, w, true);
    Straight(x1, y1, x1, y2, style, w, false);
    Straight(x2, y1, x2, y2, style, w, true);
    return;
  }
  j.dc->SelectPen({PenFor(style), w, j.set.line_color});
  j.dc->SelectBrush({true, 0});
  if (cut == 0) {
    j.dc->RoundRect(x1, y1, x2 + 1, y2 + 1, corner_w * 2, corner_h * 2);
    return;
  }
  // Cut corners: an octagon whose corners in the mask are cut by the corner size.
  const int cw = corner_w, ch = corner_h;
  std::vector<int> pts;
  auto pt = [&](int x, int y) { pts.push_back(x), pts.push_back(y); };
  if (corners & 1) pt(x1, y1 + ch), pt(x1 + cw, y1); else pt(x1, y1);
  if (corners & 2) pt(x2 - cw, y1), pt(x2, y1 + ch); else pt(x2, y1);
  if (corners & 8) pt(x2, y2 - ch), pt(x2 - cw, y2); else pt(x2, y2);
  if (corners & 4) pt(x1 + cw, y2), pt(x1, y2 - ch); else pt(x1, y2);
  j.dc->Polygon(pts.data(), static_cast<int>(pts.size() / 2));
}

void DrawMonoRaster(int x, int y, int width, int height, const uint8_t* const* blocks, int count,
                    int block_bytes, int last_bytes) {
  Job& j = J();
  if (!j.dc || width <= 0 || height <= 0 || count <= 0 || !blocks) return;
  const int stride = (width + 15) / 16 * 2;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(stride) * height);
  for (int b = 0; b < count; ++b) {
    int n = b == count - 1 ? last_bytes : block_bytes;
    if (blocks[b] && n > 0) rows.insert(rows.end(), blocks[b], blocks[b] + n);
  }
  // A raster that hands over fewer rows than it says is drawn as far as it goes.
  int have = static_cast<int>(rows.size() / stride);
  if (have <= 0) return;
  j.dc->SelectBrush({false, j.set.bmp_color});
  plat::MonoBits src{rows.data(), width, std::min(have, height), stride};
  j.dc->BlitMono(x, y, width, src.height, src, plat::kBrushWhereSet);
}

}  // namespace gdi
