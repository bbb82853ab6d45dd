// LIPS IV (pdlrender lips4): what lips4out writes and Ghostscript's lips4v and lips4 devices
// write, at the job header's resolution (300 dpi without one); and LIPS III (pdlrender lips): what lips3out writes and Ghostscript's lips3 and
// lips2p devices write, whose positions and lengths count in the job header's resolution (300,
// or 240 for LIPS2+; a stream without a header takes its first raster's) and whose rasters may
// be run-length coded (compression 9: a byte repeated twice is followed by a count of further
// repeats). The printer's home position lies 63 dots below the top of the printer's page; text
// positions count from home, vector coordinates from the top of that page. In LIPS IV the
// printer's page is the paper; in LIPS III it lies 59 dots right of the paper's left edge and
// 59 below its top (at 300 dpi), where Ghostscript's lips3 and lips2p devices place their
// pages. Cells: x and y the cell's top left (the baseline less the character height), charset
// 1 single-byte, 2 double-byte. One pass over the bytes; a byte, control sequence or vector
// command it does not know ends the decode with the offset, so a test sees exactly where a
// stream stops making sense.
#include "pdl/page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace pdl {

namespace {

constexpr int kHome = 63;  // text home below the top of the page, dots
constexpr int kLips3Left = 59, kLips3Home = 122;

// The LIPS job inside CPCA packets: the data of the operation-26 packets joined.
std::string Unwrap(const std::string& s) {
  if (s.size() < 20 || static_cast<uint8_t>(s[0]) != 0xCD || static_cast<uint8_t>(s[1]) != 0xCA)
    return s;
  std::string out;
  for (size_t i = 0; i + 20 <= s.size();) {
    int op = static_cast<uint8_t>(s[i + 4]) << 8 | static_cast<uint8_t>(s[i + 5]);
    size_t len = static_cast<uint8_t>(s[i + 8]) << 8 | static_cast<uint8_t>(s[i + 9]);
    if (op == 26 && len > 0) out += s.substr(i + 21, len - 1);
    i += 20 + len;
    if (i < s.size() && !(static_cast<uint8_t>(s[i]) == 0xCD))  // bytes after the packets
      out += s.substr(i), i = s.size();
  }
  return out;
}

struct Decoder {
  const std::string& s;
  size_t i = 0;
  int w, h;
  Decoded out;
  Page page;
  bool dirty = false;
  bool c1 = false;  // 8-bit control bytes (0x90, 0x9B, 0x9C)
  int unit = 300;   // dots per inch of positions
  int dpi = 300;     // dots per inch of the page drawn
  int home = kHome;  // text home below the top of the page at dpi
  int left = 0;      // the printer's x origin from the page's left edge at dpi
  int page_top = -1;  // y of the cursor after a form feed (-1: home)
  int cx = 0, cy = kHome;  // text position, page dots
  int char_height = 0;
  // Vector state.
  bool y_up = false;
  int origin_x = 0, origin_y = 0;  // page dots of vector (0, 0), y up: of its bottom
  int vector_left = 0, vector_top = 0;  // page dots of vector (0, 0) when y counts downward
  int line_width = 1, fill = 1, outline = 0, radius = 0;
  int density = 0, density_mode = 0;  // LIPS III '}R' and '}S'
  std::string pattern_m11, pattern_m10;
  // Ghostscript's paths: subpaths in page dots (curves flattened), each closed or open.
  struct Subpath {
    std::vector<std::pair<double, double>> pts;
    bool closed = false;
  };
  std::vector<Subpath> subpaths;
  // The clip of 'PC', while one is set: the dots later drawing may touch.
  Page clip;
  bool clipped = false;
  // '!1' 3: the colours of lines ('G'), fills ('J') and images ('}T') are grey levels in
  // thousandths of black; otherwise they name palette entries, drawn black.
  int colour_mode = 0;
  int line_grey = 1000, fill_grey = 1000, image_grey = 1000;
  double stroke_width = 1;  // 'F1' in dots, unrounded
  int cap = 0, join = 2;    // '}E' 0 butt, 1 round, 2 square; '}F' 1 round, 2 miter, 3 bevel
  std::map<int, std::vector<int>> dashes;  // '}d' patterns by number
  int dash = 0;                            // 'E1' pattern in use, 0 solid
  // The registered overlay and whether pages replay it.
  std::string overlay;
  bool overlay_on = false;
  // A page that began while the overlay was on takes it when something is drawn on it, or
  // when it ends: a new form's overlay, or the overlay switched off, may still come first.
  bool replay_pending = false;

  Decoder(const std::string& stream, int width, int height) : s(stream), w(width), h(height), page(width, height) {}

  bool Fail(const std::string& why) { return FailAt(i, why); }
  bool FailAt(size_t at, const std::string& why) {
    if (out.error.empty()) out.error = why, out.offset = at;
    return false;
  }

  void EndPage() {
    if (replay_pending) Replay();
    out.pages.push_back(page);
    page = Page(w, h);
    clipped = false;  // a new page starts without a clip
    dirty = false;
    cx = left, cy = page_top >= 0 ? page_top : home;
    replay_pending = overlay_on;
  }

  // A page drawn on and never ended by a form feed is not printed: the stream was cut short.
  void Finish() {
    if (dirty) FailAt(s.size(), "page not ended by a form feed");
  }

  void Replay() {
    replay_pending = false;
    Decoder d(overlay, w, h);
    d.page = page;
    d.c1 = c1;
    d.unit = unit;
    d.dpi = dpi;
    d.home = home;
    d.cy = home;
    d.left = left;
    d.cx = left;
    d.vector_left = d.origin_x = vector_left;
    d.vector_top = d.origin_y = vector_top;
    d.Run();
    page = d.page;
  }

  // --- vector coordinates to page dots ---
  // Lengths and coordinates count in the stream's unit (1/240 inch in LIPS2+).
  // Kept within a reach far past any paper, so no sum overflows.
  static constexpr long long kReach = 1 << 20;
  int S(int v) const {
    return static_cast<int>(std::clamp(static_cast<long long>(v) * dpi / unit, -kReach, kReach));
  }
  int PX(int x) const { return origin_x + S(x); }
  int PY(int y) const { return y_up ? origin_y - S(y) : origin_y + S(y); }
  double Sd(int v) const { return static_cast<double>(S(v)); }
  // Points of paths in page dots; when coordinates name dots (y upward), a point is the
  // centre of its dot.
  double PXd(int x) const { return origin_x + Sd(x) + (y_up ? 0.5 : 0); }
  double PYd(int y) const { return y_up ? origin_y - Sd(y) + 0.5 : origin_y + Sd(y); }

  // The first dot whose centre is at or right of x (kept within the reach, as the points are).
  static int Edge(double x) {
    return static_cast<int>(std::clamp(std::ceil(x - 0.5), -4.0 * kReach, 4.0 * kReach));
  }
  // Whether PatternAt inks every dot.
  bool Solid() const {
    if (density_mode != 0 && density > 0 && fill == 1) return false;
    const std::string* p = fill == -11 ? &pattern_m11 : fill == -10 ? &pattern_m10 : nullptr;
    return p ? p->size() < 128 : fill != 0;
  }
  bool PatternAt(int x, int y) const {
    // A LIPS III density fill ('}S' on): '}R' n is the fill's lightness, n % of its dots
    // left white (as a form box's density: 30 prints 70 % black), the rest spread evenly.
    if (density_mode != 0 && density > 0 && fill == 1)
      return ((x * 7 + y * 3) % 10 + 10) % 10 < (100 - std::min(density, 100) + 5) / 10;
    const std::string* p = fill == -11 ? &pattern_m11 : fill == -10 ? &pattern_m10 : nullptr;
    if (!p) return fill != 0;
    if (p->size() < 128) return true;
    int row = ((y % 32) + 32) % 32, col = ((x % 32) + 32) % 32;
    return static_cast<uint8_t>((*p)[row * 4 + col / 8]) & (0x80 >> (col % 8));
  }

  void Dot(int x, int y) {
    if (replay_pending) Replay();
    if (clipped && !clip.Get(x, y)) return;
    page.Set(x, y);
    dirty = true;
  }
  void Stamp(int x, int y) {
    int r = line_width / 2;
    if (line_width > 1 && !clipped) {
      // The square as Dot draws it dot by dot, a row at a time (wide lines are many squares).
      if (replay_pending) Replay();
      page.FillRect(x - r, y - r, x - r + line_width, y - r + line_width);
      dirty = true;
      return;
    }
    for (int dy = -r; dy <= line_width - 1 - r; ++dy)
      for (int dx = -r; dx <= line_width - 1 - r; ++dx) Dot(x + dx, y + dy);
  }
  // The dots from .. to - 1 of row y that the fill's pattern inks, as Dot draws them: a dot off
  // the page only counts as drawing (once is enough, and the pattern repeats every 32 dots or
  // fewer), and a solid fill without a clip is one run of the row.
  void FillSpan(int from, int to, int y) {
    const int a = std::max(from, 0), b = std::min(to, w);
    auto one_off_page = [&](int x0, int x1) {
      for (int x = x0; x < x1 && x < x0 + 64; ++x)
        if (PatternAt(x, y)) return Dot(x, y);
    };
    one_off_page(from, std::min(to, 0));
    if (a < b && Solid() && !clipped) {
      if (replay_pending) Replay();
      page.FillRect(a, y, b, y + 1);
      dirty = true;
    } else {
      for (int x = a; x < b; ++x)
        if (PatternAt(x, y)) Dot(x, y);
    }
    one_off_page(std::max(from, w), to);
  }
  void Line(int x0, int y0, int x1, int y1) {
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k)
      Stamp(x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0));
  }
  // Even-odd fill of closed polygons in page dots.
  void FillPolygons(const std::vector<std::vector<std::pair<int, int>>>& polys) {
    int ymin = h, ymax = -1;
    for (auto& p : polys)
      for (auto& q : p) ymin = std::min(ymin, q.second), ymax = std::max(ymax, q.second);
    ymin = std::max(ymin, 0), ymax = std::min(ymax, h - 1);
    for (int y = ymin; y <= ymax; ++y) {
      std::vector<double> xs;
      double yc = y + 0.5;
      for (auto& p : polys)
        for (size_t k = 0; k < p.size(); ++k) {
          auto a = p[k], b = p[(k + 1) % p.size()];
          if ((a.second <= yc) == (b.second <= yc)) continue;
          xs.push_back(a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second));
        }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        FillSpan(Edge(xs[k]), Edge(xs[k + 1]), y);
    }
  }
  void Outline(const std::vector<std::pair<int, int>>& p, bool closed) {
    for (size_t k = 0; k + 1 < p.size(); ++k) Line(p[k].first, p[k].second, p[k + 1].first, p[k + 1].second);
    if (closed && p.size() > 2) Line(p.back().first, p.back().second, p[0].first, p[0].second);
  }
  std::vector<std::pair<int, int>> Arc(int cx0, int cy0, int r, int start, int sweep) {
    std::vector<std::pair<int, int>> pts;
    int steps = std::max(8, std::abs(sweep) / 3);
    for (int k = 0; k <= steps; ++k) {
      // Angles in degrees, y down on the page: 0 to the right, -90 upward.
      double a = (start + sweep * static_cast<double>(k) / steps) * M_PI / 180;
      pts.push_back({cx0 + static_cast<int>(std::lround(r * std::cos(a))),
                     cy0 + static_cast<int>(std::lround(r * std::sin(a)))});
    }
    return pts;
  }

  // A grey level (thousandths of black) as a 4 x 4 ordered dither; 1000 is solid black.
  static bool Grey(int level, int x, int y) {
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    if (level >= 1000) return true;
    if (level <= 0) return false;
    return (kBayer[y & 3][x & 3] + 0.5) * 1000.0 / 16.0 < level;
  }

  // Nonzero fill of closed polygons in page dots. A dot is black when the area comes within
  // kAdjust of its centre, as Ghostscript's own rendering fills every dot the area touches
  // by more than a sliver.
  static constexpr double kAdjust = 0.3;
  using Poly = std::vector<std::pair<double, double>>;
  // With a mask the area's dots are set there instead (the clip).
  void FillArea(const std::vector<Poly>& polys, int grey, Page* mask = nullptr) {
    double ymin = h, ymax = -1;
    for (auto& p : polys)
      for (auto& q : p) ymin = std::min(ymin, q.second), ymax = std::max(ymax, q.second);
    int y0 = std::max(0, static_cast<int>(std::floor(ymin - 1))), y1 = std::min(h - 1, static_cast<int>(std::ceil(ymax + 1)));
    std::vector<std::pair<int, int>> spans;
    for (int y = y0; y <= y1; ++y) {
      spans.clear();
      for (double yc : {y + 0.5 - kAdjust, y + 0.5, y + 0.5 + kAdjust}) {
        std::vector<std::pair<double, int>> xs;  // crossing, direction
        for (auto& p : polys)
          for (size_t k = 0; k < p.size(); ++k) {
            auto a = p[k], b = p[(k + 1) % p.size()];
            if ((a.second <= yc) == (b.second <= yc)) continue;
            xs.push_back({a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second),
                          b.second > a.second ? 1 : -1});
          }
        std::sort(xs.begin(), xs.end());
        int winding = 0;
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
          winding += xs[k].second;
          if (winding == 0) continue;
          spans.push_back({std::max(0, static_cast<int>(std::ceil(xs[k].first - 0.5 - kAdjust))),
                           std::min(w, static_cast<int>(std::ceil(xs[k + 1].first - 0.5 + kAdjust)))});
        }
      }
      for (auto [from, to] : spans) {
        if (mask) {
          mask->FillRect(from, y, to, y + 1);
          continue;
        }
        for (int x = from; x < to; ++x)
          if (!page.Get(x, y) && Grey(grey, x, y)) Dot(x, y);
      }
    }
  }
  static Poly Disc(double x, double y, double r) {
    Poly p;
    int n = std::clamp(static_cast<int>(r * 2), 8, 720);
    for (int k = 0; k < n; ++k)
      p.push_back({x + r * std::cos(2 * M_PI * k / n), y + r * std::sin(2 * M_PI * k / n)});
    return p;
  }
  // A stroke of the line width: each segment a rectangle, the joins and caps as '}F' and
  // '}E' set them; lines of a dot or less one dot wide.
  void StrokeLine(const Poly& pts, bool closed, int grey) {
    if (pts.empty()) return;
    const double hw = stroke_width / 2;
    if (stroke_width <= 1.5) {
      for (size_t k = 0; k + 1 < pts.size(); ++k) ThinLine(pts[k], pts[k + 1], grey);
      if (closed && pts.size() > 2) ThinLine(pts.back(), pts[0], grey);
      if (pts.size() == 1) ThinLine(pts[0], pts[0], grey);
      return;
    }
    std::vector<Poly> parts;
    const size_t n = pts.size();
    const size_t segs = closed ? n : n - 1;
    auto normal = [&](size_t k) {
      auto a = pts[k], b = pts[(k + 1) % n];
      double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
      return len > 0 ? std::make_pair(-dy / len * hw, dx / len * hw) : std::make_pair(0.0, 0.0);
    };
    for (size_t k = 0; k < segs; ++k) {
      auto a = pts[k], b = pts[(k + 1) % n];
      auto [nx, ny] = normal(k);
      if (nx == 0 && ny == 0) continue;
      double ex = 0, ey = 0;  // square caps reach half the width past the ends
      if (!closed && cap == 2) ex = ny, ey = -nx;
      double sx = !closed && k == 0 ? ex : 0, sy = !closed && k == 0 ? ey : 0;
      double fx = !closed && k + 1 == segs ? ex : 0, fy = !closed && k + 1 == segs ? ey : 0;
      parts.push_back({{a.first + nx - sx, a.second + ny - sy}, {b.first + nx + fx, b.second + ny + fy},
                       {b.first - nx + fx, b.second - ny + fy}, {a.first - nx - sx, a.second - ny - sy}});
    }
    // Joins at the inner points (every point of a closed subpath).
    for (size_t k = closed ? 0 : 1; k < (closed ? n : n - 1); ++k) {
      size_t before = (k + n - 1) % n;
      auto p = pts[k];
      if (join == 1) {
        parts.push_back(Disc(p.first, p.second, hw));
        continue;
      }
      auto [ax, ay] = normal(before);
      auto [bx, by] = normal(k);
      if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) continue;
      // The outer side of the turn.
      double turn = ax * by - ay * bx;
      double sgn = turn > 0 ? -1 : 1;
      std::pair<double, double> o1{p.first + sgn * ax, p.second + sgn * ay}, o2{p.first + sgn * bx, p.second + sgn * by};
      Poly joint = {p, o1, o2};
      if (join == 2) {
        // The miter tip where the two outer edges meet, within a miter limit of 10.
        double mx = ax + bx, my = ay + by, ml = std::hypot(mx, my);
        if (ml > 0) {
          double cos_half = ml / (2 * hw);
          if (cos_half > 0.1) {
            double reach = hw / cos_half;
            joint = {p, o1, {p.first + sgn * mx / ml * reach, p.second + sgn * my / ml * reach}, o2};
          }
        }
      }
      parts.push_back(joint);
    }
    if (!closed && cap == 1) {
      parts.push_back(Disc(pts[0].first, pts[0].second, hw));
      parts.push_back(Disc(pts.back().first, pts.back().second, hw));
    }
    for (const Poly& part : parts) FillArea({part}, grey);
  }
  void ThinLine(std::pair<double, double> a, std::pair<double, double> b, int grey) {
    int x0 = static_cast<int>(std::floor(a.first)), y0 = static_cast<int>(std::floor(a.second));
    int x1 = static_cast<int>(std::floor(b.first)), y1 = static_cast<int>(std::floor(b.second));
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; ++k) {
      int x = x0 + (n ? (x1 - x0) * k / n : 0), y = y0 + (n ? (y1 - y0) * k / n : 0);
      if (Grey(grey, x, y)) Dot(x, y);
    }
  }
  // A subpath cut into its dashes ('}d' lengths in dots, on and off by turns).
  std::vector<Poly> Dashed(const Subpath& sp) {
    auto it = dashes.find(dash);
    Poly pts = sp.pts;
    if (sp.closed && !pts.empty()) pts.push_back(pts[0]);
    if (it == dashes.end() || it->second.empty()) return {pts};
    std::vector<double> on_off;
    double total = 0;
    for (int d : it->second) on_off.push_back(std::max(0.0, static_cast<double>(S(d)))), total += on_off.back();
    if (total <= 0) return {pts};
    std::vector<Poly> out;
    size_t phase = 0;
    double left = on_off[0];
    bool on = true;
    Poly cur;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      auto a = pts[k], b = pts[k + 1];
      double len = std::hypot(b.first - a.first, b.second - a.second), done = 0;
      if (on && cur.empty()) cur.push_back(a);
      while (len - done > left) {
        done += left;
        std::pair<double, double> at{a.first + (b.first - a.first) * done / len, a.second + (b.second - a.second) * done / len};
        if (on) {
          cur.push_back(at);
          out.push_back(cur);
          cur.clear();
        } else {
          cur = {at};
        }
        on = !on;
        phase = (phase + 1) % on_off.size();
        left = on_off[phase];
      }
      left -= len - done;
      if (on) cur.push_back(b);
    }
    if (on && cur.size() > 1) out.push_back(cur);
    return out;
  }
  // A cubic curve from a through c1 and c2 to b, in short straight pieces.
  static void Curve(Poly* out, std::pair<double, double> a, std::pair<double, double> c1,
                    std::pair<double, double> c2, std::pair<double, double> b) {
    double reach = std::hypot(c1.first - a.first, c1.second - a.second) +
                   std::hypot(c2.first - c1.first, c2.second - c1.second) +
                   std::hypot(b.first - c2.first, b.second - c2.second);
    int n = std::clamp(static_cast<int>(reach / 2), 4, 400);
    for (int k = 1; k <= n; ++k) {
      double t = static_cast<double>(k) / n, u = 1 - t;
      out->push_back({u * u * u * a.first + 3 * u * u * t * c1.first + 3 * u * t * t * c2.first + t * t * t * b.first,
                      u * u * u * a.second + 3 * u * u * t * c1.second + 3 * u * t * t * c2.second + t * t * t * b.second});
    }
  }

  // --- byte reading ---
  bool At(const char* t) const { return s.compare(i, strlen(t), t) == 0; }
  uint8_t B(size_t k = 0) const { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; }

  // Vector integers up to IS2.
  bool VectorParams(std::vector<int>* v) {
    v->clear();
    while (i < s.size() && B() != 0x1E) {
      int m = 0;
      int n = 0;
      while (i < s.size() && B() >= 0x40 && B() <= 0x7F && n < 4) m = m << 6 | (B() - 0x40), ++i, ++n;
      if (i >= s.size() || B() < 0x20 || B() > 0x3F) return Fail("vector parameter");
      uint8_t last = B();
      ++i;
      m = m << 4 | (last & 15);
      v->push_back(last & 0x10 ? m : -m);
    }
    if (i >= s.size()) return Fail("vector command without IS2");
    ++i;
    return true;
  }

  // The vector commands: those of the writers' tables and those Ghostscript's lips4v sends.
  static const char* const* Names() {
    static const char* const k[] = {" @", "!0", "!1", "}D", "}p", "}H", "E1", "F1", "}G", "}F",
                                    "}E", "}J", "}:", "}6", "}O", "}M", "}I", "P(", "P)", "PC",
                                    "PF", "PS", "p0", "p1", "p4", "}T", "}P", "}Q", "}d", "#",
                                    "$",  "%",  "^",  "1",  "2",  "G",  "J",  "I",  "(",  "*",
                                    "}R", "}S", nullptr};
    return k;
  }

  bool Vector() {
    while (i < s.size()) {
      std::string name;
      for (const char* const* n = Names(); *n; ++n)
        if (At(*n)) {
          name = *n;
          break;
        }
      if (name.empty()) return Fail("vector command");
      const size_t at = i;
      i += name.size();
      std::vector<int> v;
      if (!VectorParams(&v)) return false;
      auto P = [&](size_t k) { return k < v.size() ? v[k] : 0; };
      if (name == "}p") return true;
      if (name == "!0") {
        // Ghostscript's (unit, 1): y upward from the printable area's bottom left.
        y_up = v.size() >= 2 && v[1] == 1;
        // Ghostscript's coordinates name dots, (0, 0) the dot 118 right of the paper's left
        // edge and 119 above its bottom edge at any resolution.
        origin_x = y_up ? 118 : vector_left;
        origin_y = y_up ? h - 119 : vector_top;
      } else if (name == "}D") {
        i += static_cast<size_t>(std::max(0, P(2)));
      } else if (name == "}O") {
        (P(1) == -10 ? pattern_m10 : pattern_m11) = s.substr(i, 128);
        i += 128;
      } else if (name == "F1") {
        // Nothing printed is wider than a few inches.
        line_width = std::clamp(S(P(0)), 1, 2000);
        stroke_width = std::clamp(Sd(P(0)), 1.0, 2000.0);
      } else if (name == "I") {
        fill = P(0), outline = P(1);
      } else if (name == "}J") {
        radius = S(P(0));
      } else if (name == "}R") {
        density = P(0);
      } else if (name == "}S") {
        density_mode = P(0);
      } else if (name == "1") {
        int x = P(0), y = P(1);
        for (size_t k = 2; k + 1 < v.size(); k += 2) {
          Line(PX(x), PY(y), PX(x + v[k]), PY(y + v[k + 1]));
          x += v[k], y += v[k + 1];
        }
      } else if (name == "}:") {
        int x1 = PX(P(0)), x2 = PX(P(1)), y1 = PY(P(2)), y2 = PY(P(3));
        if (y1 > y2) std::swap(y1, y2);
        std::vector<std::pair<int, int>> box = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        if (radius > 0) {
          int r = radius;
          box.clear();
          for (auto& seg : {Arc(x2 - r, y1 + r, r, -90, 90), Arc(x2 - r, y2 - r, r, 0, 90),
                            Arc(x1 + r, y2 - r, r, 90, 90), Arc(x1 + r, y1 + r, r, 180, 90)})
            box.insert(box.end(), seg.begin(), seg.end());
        }
        FillPolygons({box});
        if (outline) Outline(box, true);
      } else if (name == "2") {
        std::vector<std::pair<int, int>> poly;
        int x = P(0), y = P(1);
        poly.push_back({PX(x), PY(y)});
        for (size_t k = 2; k + 1 < v.size(); k += 2) {
          x += v[k], y += v[k + 1];
          poly.push_back({PX(x), PY(y)});
        }
        FillPolygons({poly});
        if (outline) Outline(poly, true);
      } else if (name == "}6") {
        auto arc = Arc(PX(P(1)), PY(P(2)), S(P(3)), P(4), P(5));
        if (P(0)) {
          arc.push_back({PX(P(1)), PY(P(2))});
          FillPolygons({arc});
        } else {
          Outline(arc, false);
        }
      } else if (name == "P(") {
        subpaths.clear();
      } else if (name == "p1") {
        // Move: a new subpath at (x, y).
        subpaths.push_back({{{PXd(P(1)), PYd(P(2))}}, false});
      } else if (name == "p4") {
        // Lines (kind 2) or cubic curves (kind 4, three points a piece) from the current point.
        if (subpaths.empty()) return FailAt(at, "path drawn before its first point");
        Poly& pts = subpaths.back().pts;
        if (P(1) == 2) {
          for (size_t k = 2; k + 1 < v.size(); k += 2) pts.push_back({PXd(v[k]), PYd(v[k + 1])});
        } else if (P(1) == 4 && (v.size() - 2) % 6 == 0) {
          for (size_t k = 2; k + 5 < v.size(); k += 6)
            Curve(&pts, pts.back(), {PXd(v[k]), PYd(v[k + 1])}, {PXd(v[k + 2]), PYd(v[k + 3])},
                  {PXd(v[k + 4]), PYd(v[k + 5])});
        } else {
          return FailAt(at, "path piece of kind " + std::to_string(P(1)));
        }
      } else if (name == "p0") {
        if (subpaths.empty()) return FailAt(at, "path closed before its first point");
        subpaths.back().closed = true;
      } else if (name == "PF") {
        std::vector<Poly> polys;
        for (auto& sp : subpaths) polys.push_back(sp.pts);
        FillArea(polys, colour_mode == 3 ? fill_grey : 1000);
      } else if (name == "PS") {
        const int grey = colour_mode == 3 ? line_grey : 1000;
        for (auto& sp : subpaths) {
          if (dashes.count(dash)) {
            for (const Poly& piece : Dashed(sp)) StrokeLine(piece, false, grey);
          } else {
            StrokeLine(sp.pts, sp.closed, grey);
          }
        }
      } else if (name == "PC") {
        // The path becomes the clip: later drawing keeps to the dots it fills (Ghostscript
        // sends its page's area again when a clip ends).
        clip = Page(w, h);
        std::vector<Poly> polys;
        for (auto& sp : subpaths) polys.push_back(sp.pts);
        FillArea(polys, 1000, &clip);
        clipped = true;
      } else if (name == "}d") {
        // A dash pattern: its number, two values, then the lengths on and off.
        dashes[P(0)] = std::vector<int>(v.begin() + std::min<size_t>(3, v.size()), v.end());
      } else if (name == "}T") {
        image_grey = P(0);
      } else if (name == "G") {
        line_grey = P(0);
      } else if (name == "J") {
        fill_grey = P(0);
      } else if (name == "!1") {
        colour_mode = P(0);
      } else if (name == "E1") {
        dash = P(0) == -1 || P(0) == 0 ? 0 : P(0);
      } else if (name == "}E") {
        cap = P(0);
      } else if (name == "}F") {
        join = P(0);
      } else if (name == "}P") {
        // x, y (its first row's dot), the image's resolution across and down in hundredths
        // of a dot per inch (Ghostscript's: the page's), then its height and width in dots.
        if (P(2) <= 0 || P(3) <= 0 || P(4) < 0 || P(5) < 0 || P(4) > 20000 || P(5) > 20000 ||
            dpi * 100.0 / P(2) > 100 || dpi * 100.0 / P(3) > 100)
          return FailAt(at, "image size");
        image = {PX(P(0)), PY(P(1)), P(5), P(4), dpi * 100.0 / P(2), dpi * 100.0 / P(3)};
      } else if (name == "}Q") {
        size_t n = static_cast<size_t>(std::max(0, P(3)));
        if (n > s.size() - i) return FailAt(at, "image data past the end");
        if (!KnownCompression(P(2))) return FailAt(at, "image compression " + std::to_string(P(2)));
        std::string data = Unpack(s.substr(i, n), P(2));
        i += n;
        int rb = (image.w + 7) / 8;
        const int grey = colour_mode == 3 ? image_grey : 1000;
        // Rows go the way y counts: from the given point upward when y counts upward; each
        // image dot covers its share of page dots.
        const int across = static_cast<int>(std::lround(image.w * image.sx));
        const int down = static_cast<int>(std::lround(image.h * image.sy));
        for (int r = 0; r < down; ++r)
          for (int x = 0; x < across; ++x) {
            const int ix = static_cast<int>(x / image.sx), iy = static_cast<int>(r / image.sy);
            size_t at = static_cast<size_t>(iy) * rb + ix / 8;
            const int py = y_up ? image.y - r : image.y + r;
            if (at < data.size() && (static_cast<uint8_t>(data[at]) & (0x80 >> (ix % 8))) &&
                Grey(grey, image.x + x, py))
              Dot(image.x + x, py);
          }
      }
    }
    return Fail("vector section without its end");
  }
  struct {
    int x, y, w, h;
    double sx, sy;  // page dots an image dot covers
  } image{};

  static std::string Unpack(const std::string& in, int compression) {
    if (compression == 9) {
      std::string out;
      for (size_t k = 0; k < in.size(); ++k) {
        out.push_back(in[k]);
        if (k + 1 < in.size() && in[k + 1] == in[k]) {
          out.push_back(in[++k]);
          if (k + 1 < in.size()) {
            char repeated = in[k];
            out.append(static_cast<uint8_t>(in[++k]), repeated);
          }
        }
      }
      return out;
    }
    if (compression == 10) {
      // Runs: a count less one, then the byte.
      std::string out;
      for (size_t k = 0; k + 1 < in.size(); k += 2)
        out.append(static_cast<size_t>(static_cast<uint8_t>(in[k])) + 1, in[k + 1]);
      return out;
    }
    if (compression != 11) return in;
    std::string out;
    for (size_t k = 0; k < in.size();) {
      int n = static_cast<int8_t>(in[k++]);
      if (n >= 0) {
        out += in.substr(k, static_cast<size_t>(n) + 1);
        k += static_cast<size_t>(n) + 1;
      } else if (n != -128 && k < in.size()) {
        out.append(static_cast<size_t>(1 - n), in[k++]);
      }
    }
    return out;
  }

  // Compressions the rasters and images may name.
  static bool KnownCompression(int c) { return c == 0 || c == 9 || c == 10 || c == 11; }

  bool Raster(const std::vector<int>& p, size_t start) {
    size_t n = p.size() > 0 ? static_cast<size_t>(std::max(0, p[0])) : 0;
    int rb = p.size() > 1 ? p[1] : 0, res = p.size() > 2 && p[2] > 0 ? p[2] : 300;
    int comp = p.size() > 3 ? p[3] : 0, rows = p.size() > 4 ? p[4] : 0;
    if (!KnownCompression(comp)) return FailAt(start, "raster compression " + std::to_string(comp));
    if (n > s.size() - i) return FailAt(start, "raster data past the end");
    std::string data = Unpack(s.substr(i, n), comp);
    i += n;
    // RGB: width, resolution, compression, height, width, 8 bits, colour space 10, ...; kept
    // as an image, its dark pixels also black on the page.
    if (p.size() >= 8 && p[6] == 8 && p[7] == 10) {
      ColourImage im;
      im.x = cx, im.y = cy, im.width = std::max(0, rb), im.height = std::max(0, rows);
      if (im.width == 0 || static_cast<size_t>(im.height) > data.size() / 3 / im.width)
        return FailAt(start, "colour raster larger than its data");
      im.rgb = data;
      for (int r = 0; r < im.height; ++r)
        for (int x = 0; x < im.width; ++x) {
          size_t at = (static_cast<size_t>(r) * im.width + x) * 3;
          if (at + 2 < data.size() &&
              static_cast<uint8_t>(data[at]) + static_cast<uint8_t>(data[at + 1]) +
                      static_cast<uint8_t>(data[at + 2]) < 3 * 128)
            Dot(cx + x, cy + r);
        }
      page.images.push_back(std::move(im));
      dirty = true;
      return true;
    }
    if (rb <= 0) return true;
    // No more rows than the data holds.
    rows = static_cast<int>(std::min<size_t>(rows <= 0 ? SIZE_MAX : static_cast<size_t>(rows),
                                             data.size() / static_cast<size_t>(rb)));
    if (res < 10 || res > 2400) return FailAt(start, "raster resolution " + std::to_string(res));
    // A raster at another resolution is drawn at its size on paper.
    const long long down = static_cast<long long>(rows) * dpi / res;
    const long long across = static_cast<long long>(rb) * 8 * dpi / res;
    if (down > 100000 || across > 100000) return FailAt(start, "raster larger than any paper");
    for (int r = 0; r < down; ++r)
      for (int x = 0; x < across; ++x) {
        size_t at = static_cast<size_t>(r * res / dpi) * rb + (x * res / dpi) / 8;
        if (at < data.size() && (static_cast<uint8_t>(data[at]) & (0x80 >> ((x * res / dpi) % 8))))
          Dot(cx + x, cy + r);
      }
    return true;
  }

  // A control sequence; `at` is where its introducer (ESC "[" or CSI) stands.
  bool Csi(size_t at) {
    std::string params, inter;
    while (i < s.size() && B() >= 0x30 && B() <= 0x3F) params.push_back(static_cast<char>(B())), ++i;
    while (i < s.size() && B() >= 0x20 && B() <= 0x2F) inter.push_back(static_cast<char>(B())), ++i;
    if (i >= s.size() || B() < 0x40 || B() > 0x7E) return Fail("control sequence");
    char final = static_cast<char>(B());
    ++i;
    std::vector<int> p;
    for (size_t a = 0; a <= params.size();) {
      size_t b = params.find(';', a);
      if (b == std::string::npos) b = params.size();
      p.push_back(atoi(params.substr(a, b - a).c_str()));
      a = b + 1;
    }
    auto P = [&](size_t k, int def = 0) { return k < p.size() && p[k] ? p[k] : def; };
    // Positions in page dots.
    auto D = [&](size_t k, int def = 0) { return P(k, def) * dpi / unit; };
    const bool priv = !params.empty() && params[0] == '?';
    const std::string key = (priv ? "?" : "") + inter + final;
    if (key == "f") cx = left + D(1), cy = home + D(0);
    else if (key == "a") cx += D(0, 1);
    else if (key == "j") cx -= D(0, 1);
    else if (key == "e") cy += D(0, 1);
    else if (key == "k") cy -= D(0, 1);
    else if (key == "`") cx = left + D(0);
    else if (key == "d") cy = home + D(0);
    else if (key == ".r") return Raster(p, at);
    else if (key == "&}") return Vector();
    else if (key == "&s") {
      if (P(0) == 1) {
        // The overlay's bytes up to its end bracket.
        size_t end = s.find("\x1B[0&s", i);
        if (end == std::string::npos) return Fail("overlay without its end");
        overlay = s.substr(i, end - i);
        i = end + 5;
      }
    } else if (key == "&w") {
      overlay_on = params.size() > 0 && params[0] == '1';
      replay_pending = false;
      if (overlay_on && !dirty) Replay();
    } else if (key == " C") {
      char_height = P(0) * dpi / unit;
    } else if (!Setting(key)) {
      return FailAt(at, "control sequence " + key);
    }
    return true;
  }

  // Control sequences that set something without drawing: job and page set-up (sizes
  // 'p', trays 'q', modes 'h' 'l', units ' I', colour mode '"p', copies 'v', duplex '#x'
  // '#w' '#z'), text set-up (pitches ' G' ' K', spacing ' B', renditions 'm', direction
  // and rotation 't' '&t', typeface 'y', decorations '%}' '%p').
  static bool Setting(const std::string& key) {
    static const char* const k[] = {"p", "q", "h", "l", "?h", "?l", " I", "? I", "\"p", "v",
                                    "#x", "#w", "#z", " G", " K", "? K", " B", "m", "?m", "t",
                                    "&t", "y", "%}", "%p", nullptr};
    for (const char* const* n = k; *n; ++n)
      if (key == *n) return true;
    return false;
  }

  // Up to the string terminator (ESC \ or 0x9C); a string the stream ends inside is an error
  // at its introducer `at`.
  bool SkipString(size_t at) {
    while (i < s.size()) {
      if (B() == 0x1B && B(1) == '\\') {
        i += 2;
        return true;
      }
      if (c1 && B() == 0x9C) {
        ++i;
        return true;
      }
      ++i;
    }
    return FailAt(at, "control string not ended");
  }

  bool Run() {
    while (i < s.size() && out.error.empty()) {
      uint8_t b = B();
      if (b == 0x1B) {
        uint8_t n = B(1);
        i += 2;
        if (n == '[') {
          if (!Csi(i - 2)) return false;
        } else if (n == 'P') {
          if (!SkipString(i - 2)) return false;
        } else if (n == '%') {
          if (At("-12345X")) {
            i += 7;
            // PJL lines up to the language switch.
            size_t enter = s.find("@PJL ENTER LANGUAGE=LIPS\r\n", i);
            if (enter != std::string::npos && s.compare(i, 4, "@PJL") == 0) i = enter + 26;
          } else if (B() == '@' || B() == '0') {
            i += 1;  // "%@", "%0"
          } else {
            return FailAt(i - 2, "escape sequence");
          }
        } else if (n == '(') {
          while (i < s.size() && B() >= 0x20 && B() <= 0x2F) ++i;
          ++i;
        } else if (n == '<' || n == '@' || n == 'n' || n == 'o' || n == '\\' || n == 'c') {
        } else {
          return FailAt(i - 2, "escape sequence");
        }
      } else if (c1 && b == 0x9B) {
        ++i;
        if (!Csi(i - 1)) return false;
      } else if (c1 && b == 0x90) {
        ++i;
        if (!SkipString(i - 1)) return false;
      } else if (b == 0x0C) {
        ++i;
        EndPage();
      } else if (b == 0x0D) {
        ++i;
        cx = left;
      } else if (b == 0x0A || b == 0x0E || b == 0x0F) {
        ++i;
      } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        page.cells.push_back({cx, cy - char_height, char_height, char_height, s.substr(i, 2), 2});
        i += 2;
      } else if (b >= 0x20) {
        page.cells.push_back({cx, cy - char_height, char_height / 2, char_height, s.substr(i, 1), 1});
        ++i;
      } else {
        return Fail("control byte");
      }
    }
    return out.error.empty();
  }
};

}  // namespace

// The resolution of a LIPS III stream's positions: its job header's ("P31;300J", "21;240;0J"),
// else its first raster's, else the page's (lips3out's LIPS2+ has no job header).
int LipsUnit(const std::string& s, int page_dpi) {
  for (const char* head : {"\x1bP", "\x90"}) {
    size_t at = s.find(head);
    if (at == std::string::npos) continue;
    size_t j = s.find('J', at);
    size_t semi = s.find(';', at);
    if (j != std::string::npos && semi != std::string::npos && semi < j && j - at < 24)
      return atoi(s.c_str() + semi + 1) > 0 ? atoi(s.c_str() + semi + 1) : 300;
  }
  size_t r = s.find(".r");
  if (r != std::string::npos) {
    size_t start = s.rfind('[', r);
    size_t c1 = s.rfind('\x9B', r);
    if (c1 != std::string::npos && (start == std::string::npos || c1 > start)) start = c1;
    if (start != std::string::npos && r - start < 40) {
      int n = 0, values[3] = {};
      for (size_t k = start + 1; k < r && n < 3; ++k)
        if (s[k] == ';') ++n; else if (n == 2) values[2] = values[2] * 10 + (s[k] - '0');
      if (values[2] == 240) return 240;
      if (values[2] == 300) return 300;
    }
  }
  return page_dpi;
}

// The resolution the job header names ("P41;300;1J"), 0 without one.
int HeaderResolution(const std::string& s) {
  for (const char* head : {"\x1bP", "\x90"}) {
    size_t at = s.find(head);
    if (at == std::string::npos) continue;
    at += strlen(head);
    size_t j = s.find('J', at), semi = s.find(';', at);
    if (j == std::string::npos || semi == std::string::npos || semi > j || j - at > 20) continue;
    int r = atoi(s.c_str() + semi + 1);
    if (r > 0 && r <= 1200) return r;
  }
  return 0;
}

Decoded DecodeLips4(const std::string& stream, int width, int height, int dpi) {
  std::string lips = Unwrap(stream);
  Decoder d(lips, width, height);
  d.c1 = lips.find("\x9B" "11h") != std::string::npos;
  d.dpi = d.unit = dpi;
  d.home = d.cy = kHome * dpi / 300;
  // A form feed leaves the cursor at the top of the page (Ghostscript's next page moves from
  // there).
  d.page_top = 0;
  d.Run();
  d.Finish();
  return d.out;
}

Decoded DecodeLips4(const std::string& stream, int width, int height) {
  return DecodeLips4(stream, width, height, 300);
}

// A4 at the job header's resolution.
Decoded DecodeLips4(const std::string& stream) {
  int dpi = HeaderResolution(Unwrap(stream));
  if (dpi == 0) dpi = 300;
  return DecodeLips4(stream, static_cast<int>(std::lround(210 / 25.4 * dpi)),
                     static_cast<int>(std::lround(297 / 25.4 * dpi)), dpi);
}

Decoded DecodeLips(const std::string& stream, int width, int height, int dpi) {
  Decoder d(stream, width, height);
  d.c1 = stream.find("\x9B" "11h") != std::string::npos;
  d.dpi = dpi > 0 ? dpi : 300;
  d.unit = LipsUnit(stream, d.dpi);
  // The LIPS III printer's origin as Ghostscript's lips3 and lips2p devices place their
  // pages: 59 dots right of the left edge, home 122 dots below the top (at 300 dpi).
  d.left = kLips3Left * d.dpi / 300;
  d.home = kLips3Home * d.dpi / 300;
  d.cx = d.left, d.cy = d.home;
  // A form feed leaves the cursor at the top of the printer's page (Ghostscript's next page
  // moves from there).
  d.page_top = d.home - kHome * d.dpi / 300;
  // Vector coordinates count from the same origin as the text, which lies 63 dots above home
  // (at 300 dpi), as in LIPS IV.
  d.vector_left = d.origin_x = d.left;
  d.vector_top = d.origin_y = d.page_top;
  d.Run();
  d.Finish();
  return d.out;
}

Decoded DecodeLips(const std::string& stream) { return DecodeLips(stream, 2480, 3508, 300); }

}  // namespace pdl
