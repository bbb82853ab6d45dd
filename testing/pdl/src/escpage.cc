// ESC/Page read back for the tests: every GS command this system's writer and Ghostscript's
// escpage and lp2000 devices send, the EJL lines and the switch into the page language, bit
// images (plain, and the run-length form Ghostscript writes after GS "3bcI"), lines, arcs,
// rectangles, polygons, fill patterns, the overlay macro, and text as character cells. A byte
// the decoder does not understand ends the decoding with the offset, so a test sees any byte
// left over.
//
// Colour: the colour command frames (ESC "z" 0xD0 0x01 ... ESC "z" 0x00 0x01) and their C
// commands (colour by RGB or CMYK value, palette entries registered by either and selected by
// number) paint what follows; a page drawn after a colour command also keeps its four planes.
// With overwrite off (GS "0owE") a colour adds to the planes under it; on, it replaces them.
// An RGB colour (here and below) becomes the inks 255 - R, G, B, their grey part in black.
//
// Ghostscript's colour devices (lp8000c, lp8300c) draw with paths instead: GS "bgpG" begins
// one (1: a clip path), "mvpG", "lnpG", "bzpG" (cubic) and "rrpG" (rectangle) add to it,
// "clpG" closes a subpath, "enpG" ends it, "drpG" strokes (0) or fills (1, nonzero) it and
// "capG" makes it the clip. Strokes take GS "lwG" (width, cap: butt, round, square; join:
// round 1, mitre 3, else bevel), "mlG" and the dashes of "dlG"/"lpG". Colours are entries
// registered by GS "fpE" in RGB and handed to each kind of object by "cpE" (2 strokes, 3
// fills, 5 glyphs and rasters). "db{F" downloads a glyph bitmap and "dbF" draws its 1s with
// the glyph's top left at X, Y; "scrI" opens a raster of 1-bit rows (its 0s in the raster
// colour, 1s white) or RGB rows, scaled to the size it names, "cu{I" sends rows uncompressed
// and "ecrI" closes it. Paint of these commands is opaque and kept inside the clip. These
// meanings are read from the commands' names and held to Ghostscript's own renderings of the
// pages the streams came from.
//
// Units are dots of the page's resolution, which GS "muE" sets (300 dpi unless it says
// otherwise; Ghostscript's devices at 150 dpi send "0;0.48muE"). Y of a character is its baseline;
// a character is drawn as a filled cell one dot short right and bottom, so neighbours stay apart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

constexpr uint8_t kGS = 0x1D, kESC = 0x1B, kFF = 0x0C;
// What Ghostscript's devices send after the EJL lines to switch into the page language.
const std::string kSwitchIn("\x1bS\x1b\x1bS\x1c\x1bz\x00\x00", 10);

// A4 portrait unless GS "psE" says otherwise; sizes in dots at 300 dpi.
struct Paper {
  int code;
  int width, height;
};
constexpr Paper kPapers[] = {
    {14, 2480, 3508}, {15, 1748, 2480}, {13, 3508, 4961}, {25, 2150, 3035},
    {24, 3035, 4299}, {30, 2550, 3300}, {38, 1181, 1748},
};

struct Cmyk {
  int c = 0, m = 0, y = 0, k = 255;
  bool White() const { return c <= 127 && m <= 127 && y <= 127 && k <= 127; }
};

struct Paint {
  bool pattern = false;
  int value = 100;  // grey: percent black; pattern: its number
};

class Decoder {
 public:
  explicit Decoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    Parse(s_, 0, s_.size(), false);
    if (out_.ok() && drawn_) Fail(s_.size(), "page not ended by a form feed");
    return out_;
  }

 private:
  const std::string& s_;
  Decoded out_;
  bool drawn_ = false;  // the current page has been started
  Page page_;
  int paper_w_ = 2480, paper_h_ = 3508;  // at 300 dpi
  int dpi_ = 300;                        // of positions and of the page: GS "muE"
  bool landscape_ = false;
  int x_ = 0, y_ = 0;
  int image_dpi_ = 300;
  int compression_ = 0;
  int line_width_ = 1;
  int draw_mode_ = 0;
  Paint line_, fill_;
  int charset_ = 0;
  int char_w_ = 0, char_h_ = 0, rotation_ = 0;
  std::map<int, std::vector<uint8_t>> patterns_;  // 32 x 32, 4 bytes a row
  std::map<int, std::string> macros_;
  Cmyk colour_;
  std::map<int, Cmyk> palette_;
  bool colour_seen_ = false;  // planes are kept from the next page on
  bool overwrite_ = false;
  int recording_ = -1;  // macro number being recorded
  size_t record_start_ = 0;

  // Ghostscript's colour devices.
  struct Pt {
    double x, y;
  };
  struct Subpath {
    std::vector<Pt> pts;
    bool closed = false;
  };
  std::vector<Subpath> path_;
  std::vector<uint8_t> clip_;    // a byte a dot of the page; empty: the whole page
  std::map<int, Cmyk> entries_;  // GS "fpE"
  Cmyk objects_[8];              // GS "cpE": what each kind of object paints with
  int cap_ = 0, join_ = 3;
  double miter_ = 10;
  std::map<int, std::vector<double>> dash_patterns_;  // GS "dlG"
  int dash_ = 0;                                      // GS "lpG": 0 solid
  struct Glyph {
    int width = 0, height = 0;
    std::string bits;
  };
  std::map<int, Glyph> glyphs_;
  struct Raster {
    bool open = false;
    int depth = 1, width = 0, height = 0, to_width = 0, to_height = 0, row = 0, x = 0, y = 0;
  } raster_;

  void Fail(size_t at, const std::string& what) {
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }

  Page& P() {
    if (!drawn_) {
      drawn_ = true;
      const int w = paper_w_ * dpi_ / 300, h = paper_h_ * dpi_ / 300;
      page_ = landscape_ ? Page(h, w) : Page(w, h);
      if (colour_seen_) page_.planes.assign(4, landscape_ ? Page(h, w) : Page(w, h));
    }
    return page_;
  }

  void EndPage() {
    P();
    out_.pages.push_back(std::move(page_));
    page_ = Page();
    drawn_ = false;
  }

  static std::vector<long> Params(const std::string& text) {
    std::vector<long> v;
    size_t i = 0;
    while (i <= text.size()) {
      size_t j = text.find(';', i);
      if (j == std::string::npos) j = text.size();
      v.push_back(text.empty() ? 0 : atol(text.substr(i, j - i).c_str()));
      i = j + 1;
    }
    return v;
  }
  static long At(const std::vector<long>& v, size_t i) { return i < v.size() ? v[i] : 0; }

  // Black at (x, y) for a paint: grey by a 4 x 4 ordered threshold, patterns tiled from the
  // page origin.
  bool Inked(const Paint& p, int x, int y) const {
    if (p.pattern) {
      auto it = patterns_.find(p.value);
      if (it == patterns_.end()) return true;
      const std::vector<uint8_t>& bits = it->second;
      int r = ((y % 32) + 32) % 32, c = ((x % 32) + 32) % 32;
      return bits[static_cast<size_t>(r * 4 + c / 8)] & (0x80 >> (c % 8));
    }
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    if (p.value >= 100) return true;
    if (p.value <= 0) return false;
    return (kBayer[((y % 4) + 4) % 4][((x % 4) + 4) % 4] + 0.5) * 100.0 / 16.0 < p.value;
  }
  // A dot in the current colour (inked) or the paper's white.
  void Mark(int x, int y, bool inked) {
    Page& p = P();
    const bool ink = inked && !colour_.White();
    if (ink || overwrite_ || p.planes.empty()) p.Set(x, y, ink);
    if (p.planes.empty()) return;
    const int parts[4] = {colour_.c, colour_.m, colour_.y, colour_.k};
    for (int n = 0; n < 4; ++n) {
      const bool on = inked && parts[n] > 127;
      if (on || overwrite_) p.planes[static_cast<size_t>(n)].Set(x, y, on);
    }
  }
  // Mark over the rectangle: what Mark draws depends on the colour alone, so each page it
  // draws on takes the rectangle as one fill. A rectangle of rows starts the page, as a mark.
  void MarkRect(int x0, int y0, int x1, int y1, bool inked) {
    y0 = std::max(y0, 0);
    if (y0 >= y1) return;
    Page& p = P();
    x0 = std::max(x0, 0), x1 = std::min(x1, p.width()), y1 = std::min(y1, p.height());
    if (x0 >= x1 || y0 >= y1) return;
    const bool ink = inked && !colour_.White();
    if (ink || overwrite_ || p.planes.empty()) p.FillRect(x0, y0, x1, y1, ink);
    if (p.planes.empty()) return;
    const int parts[4] = {colour_.c, colour_.m, colour_.y, colour_.k};
    for (int n = 0; n < 4; ++n) {
      const bool on = inked && parts[n] > 127;
      if (on || overwrite_) p.planes[static_cast<size_t>(n)].FillRect(x0, y0, x1, y1, on);
    }
  }
  void Dot(const Paint& p, int x, int y) { Mark(x, y, Inked(p, x, y)); }

  // The page's size in dots, without starting one.
  void PageSize(int* w, int* h) const {
    *w = paper_w_ * dpi_ / 300, *h = paper_h_ * dpi_ / 300;
    if (landscape_) std::swap(*w, *h);
  }
  void SeeColour() {
    colour_seen_ = true;
    if (drawn_ && page_.planes.empty()) {
      // What the page holds so far was drawn in the default black.
      const Page blank(page_.width(), page_.height());
      page_.planes = {blank, blank, blank, page_};
      page_.planes[3].cells.clear();
    }
  }
  static Cmyk FromRgbGreyToBlack(long r, long g, long b) {
    const int c = 255 - static_cast<int>(r), m = 255 - static_cast<int>(g),
              y = 255 - static_cast<int>(b);
    const int k = std::min({c, m, y});
    return Cmyk{c - k, m - k, y - k, k};
  }
  // The black page's dot of a colour: a grey (black ink alone) as the printer halftones it,
  // the 4 x 4 ordered screen of the fills; any other colour black when one ink is above half.
  static bool Halftoned(const Cmyk& colour, int x, int y) {
    if (colour.c != 0 || colour.m != 0 || colour.y != 0 || colour.k >= 255) return !colour.White();
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (kBayer[((y % 4) + 4) % 4][((x % 4) + 4) % 4] + 0.5) * 255.0 / 16.0 < colour.k;
  }
  // An opaque dot of a colour inside the clip.
  void PaintDot(int x, int y, const Cmyk& colour) {
    Page& p = P();
    if (x < 0 || y < 0 || x >= p.width() || y >= p.height()) return;
    const size_t at =
        static_cast<size_t>(y) * static_cast<size_t>(p.width()) + static_cast<size_t>(x);
    if (clip_.size() == static_cast<size_t>(p.width()) * static_cast<size_t>(p.height()) &&
        !clip_[at])
      return;
    p.Set(x, y, Halftoned(colour, x, y));
    if (p.planes.empty()) return;
    const int parts[4] = {colour.c, colour.m, colour.y, colour.k};
    for (size_t n = 0; n < 4; ++n) p.planes[n].Set(x, y, parts[n] > 127);
  }

  // Nonzero scanline fill of closed polygons: each dot whose centre lies inside.
  template <class F>
  void FillNonzero(const std::vector<std::vector<Pt>>& polys, int w, int h, F&& dot) {
    double ymin = 1e300, ymax = -1e300;
    for (const auto& poly : polys)
      for (const Pt& q : poly) ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
    if (ymin > ymax) return;
    const int y0 = static_cast<int>(std::max(0.0, std::floor(ymin)));
    const int y1 = static_cast<int>(std::min(h - 1.0, std::ceil(ymax)));
    struct Cross {
      double x;
      int dir;
    };
    std::vector<Cross> xs;
    for (int y = y0; y <= y1; ++y) {
      const double yc = y + 0.5;
      xs.clear();
      for (const auto& poly : polys)
        for (size_t i = 0; i < poly.size(); ++i) {
          const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
          if ((a.y <= yc) == (b.y <= yc)) continue;
          xs.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), b.y > a.y ? 1 : -1});
        }
      std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
      int wind = 0;
      for (size_t k = 0; k + 1 < xs.size(); ++k) {
        wind += xs[k].dir;
        if (wind == 0) continue;
        const int xa = std::max(0, static_cast<int>(std::ceil(xs[k].x - 0.5)));
        const int xb = std::min(w - 1, static_cast<int>(std::ceil(xs[k + 1].x - 0.5)) - 1);
        for (int x = xa; x <= xb; ++x) dot(x, y);
      }
    }
  }
  void FillPolygons(const std::vector<std::vector<Pt>>& polys, const Cmyk& colour) {
    int w, h;
    PageSize(&w, &h);
    FillNonzero(polys, w, h, [&](int x, int y) { PaintDot(x, y, colour); });
  }

  static std::vector<Pt> Disc(Pt c, double r) {
    const int n = std::clamp(static_cast<int>(r * 2), 8, 64);
    std::vector<Pt> v;
    for (int k = 0; k < n; ++k)
      v.push_back({c.x + r * std::cos(2 * M_PI * k / n), c.y + r * std::sin(2 * M_PI * k / n)});
    return v;
  }

  // The polygons of one stroked polyline: a quad a segment, the joins between them and the
  // caps at its ends (none when it closes on itself).
  void StrokeRun(const std::vector<Pt>& run, bool closed, double hw,
                 std::vector<std::vector<Pt>>* out) {
    std::vector<Pt> pts;
    for (const Pt& q : run)
      if (pts.empty() || std::hypot(q.x - pts.back().x, q.y - pts.back().y) > 1e-9)
        pts.push_back(q);
    if (closed && pts.size() > 2 &&
        std::hypot(pts[0].x - pts.back().x, pts[0].y - pts.back().y) < 1e-9)
      pts.pop_back();
    if (pts.size() < 2) {
      if (!pts.empty() && cap_ == 1) out->push_back(Disc(pts[0], hw));
      return;
    }
    const size_t n = pts.size(), segments = closed ? n : n - 1;
    auto dir = [&](size_t i) {
      const Pt a = pts[i], b = pts[(i + 1) % n];
      const double l = std::hypot(b.x - a.x, b.y - a.y);
      return Pt{(b.x - a.x) / l, (b.y - a.y) / l};
    };
    for (size_t i = 0; i < segments; ++i) {
      Pt a = pts[i], b = pts[(i + 1) % n];
      const Pt d = dir(i), nn{-d.y * hw, d.x * hw};
      if (!closed && cap_ == 2) {
        if (i == 0) a = {a.x - d.x * hw, a.y - d.y * hw};
        if (i + 1 == segments) b = {b.x + d.x * hw, b.y + d.y * hw};
      }
      out->push_back({{a.x + nn.x, a.y + nn.y},
                      {b.x + nn.x, b.y + nn.y},
                      {b.x - nn.x, b.y - nn.y},
                      {a.x - nn.x, a.y - nn.y}});
    }
    for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
      const Pt p = pts[i], d1 = dir((i + n - 1) % n), d2 = dir(i);
      if (join_ == 1) {
        out->push_back(Disc(p, hw));
        continue;
      }
      Pt n1{-d1.y, d1.x}, n2{-d2.y, d2.x};
      if (n1.x * d2.x + n1.y * d2.y > 0)
        n1 = {-n1.x, -n1.y}, n2 = {-n2.x, -n2.y};  // the outer side
      const Pt e1{p.x + n1.x * hw, p.y + n1.y * hw}, e2{p.x + n2.x * hw, p.y + n2.y * hw};
      const double sum = std::hypot(n1.x + n2.x, n1.y + n2.y);
      if (join_ == 3 && sum > 1e-9 && 2 / sum <= miter_) {
        const double reach = hw * 2 / (sum * sum);
        out->push_back({p, e1, {p.x + (n1.x + n2.x) * reach, p.y + (n1.y + n2.y) * reach}, e2});
      } else {
        out->push_back({p, e1, e2});
      }
    }
    if (!closed && cap_ == 1) {
      out->push_back(Disc(pts.front(), hw));
      out->push_back(Disc(pts.back(), hw));
    }
  }

  void StrokePath(const Cmyk& colour) {
    const double hw = std::max(line_width_, 1) / 2.0;
    std::vector<double> dashes;
    if (dash_ != 0) {
      auto it = dash_patterns_.find(dash_);
      double sum = 0;
      if (it != dash_patterns_.end())
        for (double l : it->second) sum += std::max(l, 0.0);
      if (sum >= 1) dashes = it->second;
    }
    std::vector<std::vector<Pt>> polys;
    for (const Subpath& sp : path_) {
      std::vector<Pt> pts = sp.pts;
      if (pts.empty()) continue;
      if (sp.closed) pts.push_back(pts[0]);
      if (dashes.empty()) {
        StrokeRun(pts, sp.closed, hw, &polys);
        continue;
      }
      // Dashes start afresh on each subpath.
      size_t di = 0;
      double left = dashes[0];
      bool on = true;
      std::vector<Pt> cur{pts[0]};
      for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const Pt a = pts[i], b = pts[i + 1];
        const double l = std::hypot(b.x - a.x, b.y - a.y);
        double done = 0;
        while (l - done > 1e-9) {
          const double step = std::min(left, l - done);
          done += step, left -= step;
          const Pt q{a.x + (b.x - a.x) * done / l, a.y + (b.y - a.y) * done / l};
          if (on) cur.push_back(q);
          if (left <= 1e-9) {
            if (on && cur.size() > 1) StrokeRun(cur, false, hw, &polys);
            on = !on;
            di = (di + 1) % dashes.size();
            left = std::max(dashes[di], 0.0);
            cur.assign(1, q);
          }
        }
      }
      if (on && cur.size() > 1) StrokeRun(cur, false, hw, &polys);
    }
    for (const auto& poly : polys) FillPolygons({poly}, colour);
  }

  // GS "rrpG" "0;x1;y1;x2;y2;rx;ry": a rectangle, its corners rounded by rx, ry.
  void AddRectangle(const std::vector<long>& v) {
    const double x1 = std::min(v[1], v[3]), x2 = std::max(v[1], v[3]);
    const double y1 = std::min(v[2], v[4]), y2 = std::max(v[2], v[4]);
    const double rx = std::clamp<double>(static_cast<double>(v[5]), 0, (x2 - x1) / 2);
    const double ry = std::clamp<double>(static_cast<double>(v[6]), 0, (y2 - y1) / 2);
    Subpath sp;
    sp.closed = true;
    const Pt corners[4] = {
        {x2 - rx, y1 + ry}, {x2 - rx, y2 - ry}, {x1 + rx, y2 - ry}, {x1 + rx, y1 + ry}};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k <= 8; ++k) {
        const double a = (c - 1) * M_PI / 2 + k * M_PI / 16;
        sp.pts.push_back({corners[c].x + rx * std::cos(a), corners[c].y + ry * std::sin(a)});
      }
    path_.push_back(std::move(sp));
  }

  // A GS command of Ghostscript's colour devices; -1 when `name` is none of them.
  int ColourDeviceCommand(size_t at, const std::string& name, const std::vector<long>& v) {
    auto point_list = [&](size_t first, size_t per) -> bool {
      // "0;n;x1;y1;...": absolute points, n of them, a whole number of `per` points.
      if (At(v, 0) != 0) return Fail(at, name + " relative points"), false;
      const long n = At(v, 1);
      if (n <= 0 || n % static_cast<long>(per) != 0 ||
          v.size() != first + 2 * static_cast<size_t>(n))
        return Fail(at, name + " point count"), false;
      if (path_.empty()) return Fail(at, name + " without a current point"), false;
      return true;
    };
    for (long x : v)
      if (x < -100000 || x > 100000) return Fail(at, name + " coordinate out of range"), 0;
    if (name == "bgpG") {
      path_.clear();
    } else if (name == "mvpG") {
      if (v.size() != 3 || v[0] != 0) return Fail(at, "mvpG parameters"), 0;
      path_.push_back(Subpath{{{double(v[1]), double(v[2])}}, false});
    } else if (name == "lnpG") {
      if (!point_list(2, 1)) return 0;
      for (size_t k = 2; k + 1 < v.size(); k += 2)
        path_.back().pts.push_back({double(v[k]), double(v[k + 1])});
    } else if (name == "bzpG") {
      if (!point_list(2, 3)) return 0;
      for (size_t k = 2; k + 5 < v.size(); k += 6) {
        const Pt p0 = path_.back().pts.back(), p1{double(v[k]), double(v[k + 1])},
                 p2{double(v[k + 2]), double(v[k + 3])}, p3{double(v[k + 4]), double(v[k + 5])};
        const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) +
                           std::hypot(p2.x - p1.x, p2.y - p1.y) +
                           std::hypot(p3.x - p2.x, p3.y - p2.y);
        const int steps = std::clamp(static_cast<int>(len / 3), 2, 400);
        for (int s = 1; s <= steps; ++s) {
          const double t = static_cast<double>(s) / steps, u = 1 - t;
          path_.back().pts.push_back(
              {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
               u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
      }
    } else if (name == "rrpG") {
      if (v.size() != 7 || v[0] != 0) return Fail(at, "rrpG parameters"), 0;
      AddRectangle(v);
    } else if (name == "clpG") {
      if (!path_.empty()) {
        path_.back().closed = true;
        // What follows starts from the closed subpath's first point.
        Subpath next;
        next.pts.push_back(path_.back().pts.front());
        path_.push_back(std::move(next));
      }
    } else if (name == "enpG") {
    } else if (name == "drpG") {
      const long how = At(v, 1);
      if (At(v, 0) != 0 || (how != 0 && how != 1)) return Fail(at, "drpG parameters"), 0;
      if (how == 0) {
        StrokePath(objects_[2]);
      } else {
        std::vector<std::vector<Pt>> polys;
        for (const Subpath& sp : path_)
          if (sp.pts.size() > 2) polys.push_back(sp.pts);
        FillPolygons(polys, objects_[3]);
      }
    } else if (name == "capG") {
      if (At(v, 0) != 1 || At(v, 1) != 2) return Fail(at, "capG parameters"), 0;
      int w, h;
      PageSize(&w, &h);
      clip_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      std::vector<std::vector<Pt>> polys;
      for (const Subpath& sp : path_)
        if (sp.pts.size() > 2) polys.push_back(sp.pts);
      FillNonzero(polys, w, h, [&](int x, int y) {
        clip_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1;
      });
    } else if (name == "fpE") {
      // "n;2;3;r;g;b": entry n in RGB.
      if (v.size() != 6 || v[1] != 2 || v[2] != 3) return Fail(at, "fpE parameters"), 0;
      for (size_t k = 3; k < 6; ++k)
        if (v[k] < 0 || v[k] > 255) return Fail(at, "colour value out of range"), 0;
      entries_[static_cast<int>(v[0])] = FromRgbGreyToBlack(v[3], v[4], v[5]);
      SeeColour();
    } else if (name == "cpE") {
      // "kind;2;n;0;0": that kind of object paints with entry n.
      const long kind = At(v, 0);
      auto it = entries_.find(static_cast<int>(At(v, 2)));
      if (v.size() != 5 || kind < 0 || kind > 7) return Fail(at, "cpE parameters"), 0;
      if (it == entries_.end()) return Fail(at, "cpE entry not registered"), 0;
      objects_[kind] = it->second;
    } else if (name == "dlG") {
      if (v.size() < 2) return Fail(at, "dlG parameters"), 0;
      std::vector<double> lengths(v.begin() + 1, v.end());
      dash_patterns_[static_cast<int>(v[0])] = lengths;
    } else if (name == "lpG") {
      dash_ = At(v, 0) == 0 ? 0 : static_cast<int>(At(v, 1));
    } else if (name == "dbF") {
      auto it = glyphs_.find(static_cast<int>(At(v, 0)));
      if (it == glyphs_.end()) return Fail(at, "glyph not downloaded"), 0;
      const Glyph& g = it->second;
      const size_t row = static_cast<size_t>((g.width + 7) / 8);
      for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c)
          if (static_cast<uint8_t>(
                  g.bits[static_cast<size_t>(r) * row + static_cast<size_t>(c / 8)]) &
              (0x80 >> (c % 8)))
            PaintDot(x_ + c, y_ + r, objects_[5]);
    } else if (name == "scrI") {
      // "2;n;depth;0;width;height;to width;to height;0": depth 1 one bit a dot, 0 RGB.
      if (v.size() != 9 || (v[2] != 0 && v[2] != 1) || v[4] <= 0 || v[5] <= 0 || v[6] <= 0 ||
          v[7] <= 0 || v[4] > 20000 || v[5] > 20000 || v[6] > 20000 || v[7] > 20000)
        return Fail(at, "scrI parameters"), 0;
      if (raster_.open) return Fail(at, "raster opened twice"), 0;
      raster_ =
          Raster{true, v[2] == 1 ? 1 : 24, int(v[4]), int(v[5]), int(v[6]), int(v[7]), 0, x_, y_};
    } else if (name == "ecrI") {
      raster_.open = false;  // Ghostscript closes once more before the page ends
    } else {
      return -1;
    }
    return 1;
  }

  // GS "cu{I" "n;rows": rows of the open raster.
  bool RasterRows(size_t at, const std::string& data, long rows) {
    Raster& r = raster_;
    if (!r.open) return Fail(at, "raster rows without a raster"), false;
    const size_t row =
        r.depth == 1 ? static_cast<size_t>((r.width + 7) / 8) : static_cast<size_t>(r.width) * 3;
    if (rows <= 0 || rows > r.height - r.row || data.size() != row * static_cast<size_t>(rows))
      return Fail(at, "raster rows of the wrong size"), false;
    if (compression_ != 0)
      return Fail(at, "raster compression " + std::to_string(compression_)), false;
    for (long n = 0; n < rows; ++n, ++r.row) {
      const int y0 = r.y + static_cast<int>(static_cast<long long>(r.row) * r.to_height / r.height);
      const int y1 = std::max(y0 + 1, r.y + static_cast<int>(static_cast<long long>(r.row + 1) *
                                                             r.to_height / r.height));
      const char* src = data.data() + static_cast<size_t>(n) * row;
      for (int c = 0; c < r.width; ++c) {
        Cmyk colour;
        if (r.depth == 1) {
          colour = (static_cast<uint8_t>(src[c / 8]) & (0x80 >> (c % 8))) ? Cmyk{0, 0, 0, 0}
                                                                          : objects_[5];
        } else {
          const uint8_t* px = reinterpret_cast<const uint8_t*>(src) + 3 * c;
          colour = FromRgbGreyToBlack(px[0], px[1], px[2]);
        }
        const int x0 = r.x + static_cast<int>(static_cast<long long>(c) * r.to_width / r.width);
        const int x1 = std::max(
            x0 + 1, r.x + static_cast<int>(static_cast<long long>(c + 1) * r.to_width / r.width));
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) PaintDot(x, y, colour);
      }
    }
    return true;
  }

  // One C command of a colour frame ("Cc,0,255,0,0*"): false when it is none.
  bool ColourCommand(size_t at, const std::string& s, size_t& i, size_t end) {
    if (i + 2 >= end || s[i] != 'C') return Fail(at, "colour frame without a C command"), false;
    const char kind = s[i + 1];
    size_t star = s.find('*', i);
    if (star == std::string::npos || star >= end)
      return Fail(at, "C command without its end"), false;
    std::vector<long> v;
    for (size_t k = i + 2; k < star;) {
      if (s[k] != ',') return Fail(at, "C command parameters"), false;
      size_t j = k + 1;
      while (j < star && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == '-')) ++j;
      if (j == k + 1) return Fail(at, "C command parameters"), false;
      v.push_back(atol(s.substr(k + 1, j - k - 1).c_str()));
      k = j;
    }
    auto from_rgb = [](long r, long g, long b) { return FromRgbGreyToBlack(r, g, b); };
    const size_t want = kind == 'b'   ? 3
                        : kind == 'c' ? 4
                        : kind == 'd' ? 2
                        : kind == 'e' ? 4
                        : kind == 'f' ? 5
                                      : 0;
    const std::string name{'C', kind};
    if (want == 0) return Fail(at, "unknown colour command " + name), false;
    if (v.size() != want) return Fail(at, name + " parameter count"), false;
    for (long x : v)
      if (x < 0 || x > 255) return Fail(at, "colour value out of range"), false;
    switch (kind) {
      case 'b':
        colour_ = from_rgb(v[0], v[1], v[2]);
        break;
      case 'c':
        colour_ = Cmyk{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
        break;
      case 'd': {
        auto it = palette_.find(static_cast<int>(v[1]));
        if (it == palette_.end()) return Fail(at, "palette entry not registered"), false;
        colour_ = it->second;
        break;
      }
      case 'e':
        palette_[int(v[0])] = from_rgb(v[1], v[2], v[3]);
        break;
      case 'f':
        palette_[int(v[0])] = Cmyk{int(v[1]), int(v[2]), int(v[3]), int(v[4])};
        break;
    }
    SeeColour();
    i = star + 1;
    return true;
  }

  // A colour frame: ESC "z" 0xD0 0x01, C commands, ESC "z" 0x00 0x01.
  bool ColourFrame(const std::string& s, size_t& i, size_t end) {
    size_t at = i;
    i += 4;
    while (true) {
      if (i + 4 <= end && s.compare(i, 4, std::string("\x1bz\x00\x01", 4)) == 0) {
        i += 4;
        return true;
      }
      if (i >= end) return Fail(at, "colour frame not closed"), false;
      if (!ColourCommand(at, s, i, end)) return false;
    }
  }

  // A stroke: a square brush of the line width centred on each point of the segment. The
  // squares' union is painted row by row, each dot of the page once: every dot of a stroke
  // takes the same colour and pattern, and a wide brush on a long segment would otherwise
  // paint the same dots (or dots off the page) width x width times a point.
  void Segment(long x1, long y1, long x2, long y2) {
    std::vector<std::pair<long, long>> pts;
    long dx = labs(x2 - x1), dy = -labs(y2 - y1);
    long sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    for (long n = 0; n < 100000; ++n) {
      pts.emplace_back(x1, y1);
      if (x1 == x2 && y1 == y2) break;
      long e2 = 2 * err;
      if (e2 >= dy) err += dy, x1 += sx;
      if (e2 <= dx) err += dx, y1 += sy;
    }
    if (sy < 0) std::reverse(pts.begin(), pts.end());  // the points' y rises along the list
    const long w = line_width_ < 1 ? 1 : line_width_;
    const long before = (w - 1) / 2, after = w - 1 - before;  // the square about its point
    Page& page = P();
    const long top = std::max(pts.front().second - before, 0L);
    const long bottom = std::min(pts.back().second + after, static_cast<long>(page.height()) - 1);
    // The points whose square reaches row y: those with y - after <= point y <= y + before.
    size_t first = 0, last = 0;
    for (long y = top; y <= bottom; ++y) {
      while (first < pts.size() && pts[first].second < y - after) ++first;
      if (last < first) last = first;
      while (last + 1 < pts.size() && pts[last + 1].second <= y + before) ++last;
      if (first >= pts.size() || pts[first].second > y + before) continue;
      // The x of the points runs one way along the list: its ends bound the row's span.
      const long lo = std::min(pts[first].first, pts[last].first) - before;
      const long hi = std::max(pts[first].first, pts[last].first) + after;
      const long from = std::max(lo, 0L), to = std::min(hi, static_cast<long>(page.width()) - 1);
      for (long x = from; x <= to; ++x) Dot(line_, static_cast<int>(x), static_cast<int>(y));
    }
  }
  // Angles in degrees, counter-clockwise from the right with y up the page.
  void Arc(long cx, long cy, long r, long a0, long a1) {
    if (r <= 0 || r > 100000) return;
    if (a1 < a0) a1 += 360;
    double step = 1.0 / static_cast<double>(r);
    int px = 0, py = 0;
    bool first = true;
    for (double a = a0 * M_PI / 180; a <= a1 * M_PI / 180 + step / 2; a += step) {
      int x = static_cast<int>(lround(cx + r * cos(a))),
          y = static_cast<int>(lround(cy - r * sin(a)));
      if (first || x != px || y != py) Segment(first ? x : px, first ? y : py, x, y);
      px = x, py = y, first = false;
    }
  }

  // Even-odd scanline fill of a closed polygon (sample at the dot's centre).
  void FillPolygon(const std::vector<std::pair<long, long>>& pts) {
    if (pts.size() < 3) return;
    long ymin = pts[0].second, ymax = ymin;
    for (auto& p : pts) ymin = std::min(ymin, p.second), ymax = std::max(ymax, p.second);
    for (long y = std::max(ymin, 0L); y <= ymax && y < P().height(); ++y) {
      std::vector<double> xs;
      double yc = y + 0.5;
      for (size_t i = 0; i < pts.size(); ++i) {
        auto a = pts[i], b = pts[(i + 1) % pts.size()];
        if ((a.second <= yc) == (b.second <= yc)) continue;
        xs.push_back(a.first + (yc - a.second) * (b.first - a.first) / double(b.second - a.second));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        for (long x = lround(xs[i]); x < lround(xs[i + 1]); ++x)
          Dot(fill_, static_cast<int>(x), static_cast<int>(y));
    }
  }

  void RoundRect(long x1, long y1, long x2, long y2, long r) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 - x1 > 20000 || y2 - y1 > 20000) return;
    r = std::max(0L, std::min(r, std::min(x2 - x1, y2 - y1) / 2));
    if (draw_mode_ != 0) {
      for (long y = y1; y < y2; ++y)
        for (long x = x1; x < x2; ++x) {
          // Inside the rounded corners only.
          long cx = x < x1 + r ? x1 + r : (x >= x2 - r ? x2 - r : x);
          long cy = y < y1 + r ? y1 + r : (y >= y2 - r ? y2 - r : y);
          double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
          if ((cx != x || cy != y) && ddx * ddx + ddy * ddy > double(r) * r) continue;
          Dot(fill_, static_cast<int>(x), static_cast<int>(y));
        }
    }
    if (draw_mode_ != 1) {
      Segment(x1 + r, y1, x2 - r, y1), Segment(x2, y1 + r, x2, y2 - r);
      Segment(x2 - r, y2, x1 + r, y2), Segment(x1, y2 - r, x1, y1 + r);
      if (r > 0) {
        Arc(x1 + r, y1 + r, r, 90, 180), Arc(x2 - r, y1 + r, r, 0, 90);
        Arc(x2 - r, y2 - r, r, 270, 360), Arc(x1 + r, y2 - r, r, 180, 270);
      }
    }
  }

  // Bit image rows (1 = black) at the current point, scaled from the image resolution.
  bool Image(size_t at, const std::string& data, long width, long height) {
    if (width <= 0 || height <= 0 || width > 20000 || height > 20000) {
      Fail(at, "bit image of impossible size");
      return false;
    }
    size_t row = static_cast<size_t>((width + 7) / 8);
    size_t need = row * static_cast<size_t>(height);
    std::string bits;
    if (compression_ == 0) {
      bits = data;
    } else if (compression_ >= 1 && compression_ <= 3) {
      // A byte that repeats the one before it is followed by a count byte: the run's length
      // (mode 1), the length less one (2) or less two (3).
      for (size_t i = 0; i < data.size();) {
        char b = data[i++];
        bits.push_back(b);
        if (i < data.size() && data[i] == b) {
          bits.push_back(b);
          ++i;
          if (i >= data.size()) break;
          const int further = static_cast<uint8_t>(data[i++]) + compression_ - 3;
          if (further < 0) {
            Fail(at, "run count below two");
            return false;
          }
          bits.append(static_cast<size_t>(further), b);
        }
      }
    } else {
      Fail(at, "bit image compression " + std::to_string(compression_));
      return false;
    }
    if (bits.size() != need) {
      Fail(at, "bit image holds " + std::to_string(bits.size()) + " bytes, not " +
                   std::to_string(need));
      return false;
    }
    double scale = image_dpi_ > 0 ? static_cast<double>(dpi_) / image_dpi_ : 1.0;
    for (long r = 0; r < height; ++r)
      for (long c = 0; c < width; ++c) {
        const uint8_t byte = static_cast<uint8_t>(bits[static_cast<size_t>(r) * row + c / 8]);
        if (!byte) {
          c |= 7;  // the byte's last dot; the loop steps past it
          continue;
        }
        if (!(byte & (0x80 >> (c % 8)))) continue;
        int px0 = x_ + static_cast<int>(c * scale), py0 = y_ + static_cast<int>(r * scale);
        int px1 = x_ + static_cast<int>((c + 1) * scale),
            py1 = y_ + static_cast<int>((r + 1) * scale);
        MarkRect(px0, py0, std::max(px1, px0 + 1), std::max(py1, py0 + 1), true);
      }
    return true;
  }

  void Character(const std::string& code) {
    int w = char_w_, h = char_h_;
    int x0, y0, x1, y1;
    switch (((rotation_ % 360) + 360) % 360) {
      case 90:
        x0 = x_ - h, x1 = x_, y0 = y_ - w, y1 = y_;
        break;
      case 180:
        x0 = x_ - w, x1 = x_, y0 = y_, y1 = y_ + h;
        break;
      case 270:
        x0 = x_, x1 = x_ + h, y0 = y_, y1 = y_ + w;
        break;
      default:
        x0 = x_, x1 = x_ + w, y0 = y_ - h, y1 = y_;
    }
    Page& p = P();
    MarkRect(x0, y0, x1 - 1, y1 - 1, Inked(line_, x0, y0));
    p.cells.push_back(Cell{x0, y0, x1 - x0, y1 - y0, code, charset_});
    x_ += w;
  }

  // One GS command: false when the stream ends here.
  bool Command(const std::string& s, size_t& i, size_t end) {
    size_t at = i++;
    size_t p0 = i;
    while (i < end &&
           (isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';' || s[i] == '-' || s[i] == '.'))
      ++i;
    std::string params = s.substr(p0, i - p0);
    std::string name;
    if (i < end && (s[i] == 'X' || s[i] == 'Y')) {
      name = s[i++];
    } else if (i + 1 < end && islower(static_cast<unsigned char>(s[i]))) {
      // One to three lower-case letters, "{" for a command with data, the class letter.
      name = s[i++];
      for (int k = 0; k < 2 && i < end && islower(static_cast<unsigned char>(s[i])); ++k)
        name += s[i++];
      if (i < end && s[i] == '{') name += s[i++];
      if (i < end && isupper(static_cast<unsigned char>(s[i])))
        name += s[i++];
      else
        return Fail(at, "GS command without its class letter"), false;
    } else {
      return Fail(at, "GS without a command"), false;
    }
    std::vector<long> v = Params(params);
    if (name.size() >= 3 && name[name.size() - 2] == '{') {  // a command with data
      long n = At(v, 0);
      if (n < 0 || static_cast<size_t>(n) > end - i)
        return Fail(at, name + " data past the end"), false;
      std::string data = s.substr(i, static_cast<size_t>(n));
      i += static_cast<size_t>(n);
      if (name == "bi{I") return Image(at, data, At(v, 1), At(v, 2));
      if (name == "cu{I") return RasterRows(at, data, At(v, 1));
      if (name == "db{F") {
        // "n;code;width;height;0": the glyph's rows, a bit a dot.
        const long w = At(v, 2), h = At(v, 3);
        if (w <= 0 || h <= 0 || w > 4000 || h > 4000 || n != (w + 7) / 8 * h)
          return Fail(at, "glyph of the wrong size"), false;
        glyphs_[static_cast<int>(At(v, 1))] = Glyph{static_cast<int>(w), static_cast<int>(h), data};
        return true;
      }
      if (name == "cam{E" || name == "plr{E") return true;  // colour mode and pattern set-up
      if (name == "sp{E") {
        if (At(v, 2) != 32 || At(v, 3) != 32 || n != 128)
          return Fail(at, "fill pattern not 32 x 32"), false;
        patterns_[static_cast<int>(At(v, 1))] = std::vector<uint8_t>(data.begin(), data.end());
        return true;
      }
      return Fail(at, "unknown data command " + name), false;
    }
    if (const int done = ColourDeviceCommand(at, name, v); done >= 0) return done == 1;
    if (name == "X")
      x_ = static_cast<int>(At(v, 0));
    else if (name == "Y")
      y_ = static_cast<int>(At(v, 0));
    else if (name == "rhE") {  // reset: the state of the page description, not the page
      line_ = fill_ = Paint{};
      line_width_ = 1, draw_mode_ = 0, image_dpi_ = 300, compression_ = 0, rotation_ = 0;
      colour_ = Cmyk{}, overwrite_ = false;
      path_.clear(), clip_.clear(), entries_.clear(), raster_ = Raster{};
      for (Cmyk& c : objects_) c = Cmyk{};
      cap_ = 0, join_ = 3, miter_ = 10, dash_ = 0;
    } else if (name == "psE") {
      long code = At(v, 0);
      if (code == -1) {
        paper_w_ = static_cast<int>(At(v, 1)), paper_h_ = static_cast<int>(At(v, 2));
        if (paper_w_ <= 0 || paper_h_ <= 0 || paper_w_ > 20000 || paper_h_ > 20000)
          return Fail(at, "free paper size out of range"), false;
      } else {
        bool known = false;
        for (const Paper& p : kPapers)
          if (p.code == code) paper_w_ = p.width, paper_h_ = p.height, known = true;
        if (!known) return Fail(at, "unknown paper " + std::to_string(code)), false;
      }
    } else if (name == "muE") {
      // The unit in points ("0;0.24": 1/300 inch), which is the page's resolution here.
      size_t semi = params.find(';');
      double unit = semi == std::string::npos ? 0 : strtod(params.c_str() + semi + 1, nullptr);
      if (!(unit > 0.05 && unit <= 0.72)) return Fail(at, "unit out of range"), false;
      if (drawn_) return Fail(at, "unit changed on a page"), false;
      dpi_ = static_cast<int>(std::lround(72 / unit));
    } else if (name == "dpsE") {
      // Ghostscript's escpage device ends the last page of a PDF with "0dpsE" in place of
      // the form feed.
      if (drawn_) EndPage();
    } else if (name == "poE")
      landscape_ = At(v, 0) != 0;
    else if (name == "owE")
      overwrite_ = At(v, 0) != 0;
    else if (name == "drE")
      image_dpi_ = static_cast<int>(At(v, 1));
    else if (name == "bcI")
      compression_ = static_cast<int>(At(v, 0));
    else if (name == "lwG") {
      line_width_ = static_cast<int>(At(v, 0));
      if (v.size() >= 3) cap_ = static_cast<int>(v[1]), join_ = static_cast<int>(v[2]);
    } else if (name == "mlG") {
      if (v.size() >= 2 && v[1] >= 1) miter_ = static_cast<double>(v[1]);
    } else if (name == "dmG")
      draw_mode_ = static_cast<int>(At(v, 0));
    else if (name == "spE") {
      Paint& p = At(v, 0) == 1 ? line_ : fill_;
      p.pattern = At(v, 1) == 1;
      p.value = static_cast<int>(At(v, 2));
    } else if (name == "lG") {
      if (v.size() < 4 || v.size() % 2) return Fail(at, "line with odd points"), false;
      for (size_t k = 0; k + 3 < v.size(); k += 2) Segment(v[k], v[k + 1], v[k + 2], v[k + 3]);
    } else if (name == "aG") {
      Arc(At(v, 0), At(v, 1), At(v, 2), At(v, 3), At(v, 4));
    } else if (name == "rG") {
      RoundRect(At(v, 0), At(v, 1), At(v, 2), At(v, 3), At(v, 4));
    } else if (name == "pG") {
      long n = At(v, 1);
      if (n < 3 || v.size() != static_cast<size_t>(2 + 2 * n))
        return Fail(at, "polygon point count"), false;
      std::vector<std::pair<long, long>> pts;
      for (long k = 0; k < n; ++k) pts.push_back({v[2 + 2 * k], v[3 + 2 * k]});
      if (draw_mode_ != 0) FillPolygon(pts);
      if (draw_mode_ != 1)
        for (size_t k = 0; k < pts.size(); ++k) {
          auto a = pts[k], b = pts[(k + 1) % pts.size()];
          Segment(a.first, a.second, b.first, b.second);
        }
    } else if (name == "ssF")
      charset_ = static_cast<int>(At(v, 0));
    else if (name == "wmF")
      char_w_ = static_cast<int>(At(v, 0));
    else if (name == "hmF")
      char_h_ = static_cast<int>(At(v, 0));
    else if (name == "roF")
      rotation_ = static_cast<int>(At(v, 0));
    else if (name == "bmM") {
      if (recording_ >= 0) return Fail(at, "macro inside a macro"), false;
      recording_ = static_cast<int>(At(v, 0));
      record_start_ = i;
    } else if (name == "emM") {
      if (recording_ < 0) return Fail(at, "macro end without a start"), false;
      macros_[recording_] = s.substr(record_start_, at - record_start_);
      recording_ = -1;
    } else if (name == "amM") {
      if (At(v, 0) == 1) {
        auto it = macros_.find(static_cast<int>(At(v, 1)));
        if (it == macros_.end()) return Fail(at, "macro not defined"), false;
        std::string body = it->second;
        Parse(body, 0, body.size(), true);
      }
    } else {
      // Accepted and not drawn: units, tray, duplex, binding, modes, line patterns,
      // typeface, weight, slant, overwrite, text modes, macro control.
      static const char* const kAccepted[] = {
          "iuE", "sdE", "bdE",  "mmE", "alfP", "affP", "ilG",  "tsE", "pmP", "tfF",  "weF", "slF",
          "coO", "loE", "pddO", "csE", "cmmE", "raE",  "ccmE", "ibI", "cmE", "sarG", "wfE", "clfP"};
      bool ok = false;
      for (const char* a : kAccepted) ok = ok || name == a;
      if (!ok) return Fail(at, "unknown command " + name), false;
    }
    return true;
  }

  void Parse(const std::string& s, size_t i, size_t end, bool in_macro) {
    while (i < end && out_.ok()) {
      uint8_t c = static_cast<uint8_t>(s[i]);
      if (recording_ >= 0 && !in_macro && c != kGS) {  // a macro body is kept, not drawn
        ++i;
        continue;
      }
      if (c == kGS) {
        if (recording_ >= 0) {
          // Only the macro end is acted on while recording.
          size_t save = i;
          if (s.compare(i, 4,
                        "\x1d"
                        "emM") == 0 &&
              !Command(s, i, end))
            return;
          if (i == save) ++i;
          continue;
        }
        if (!Command(s, i, end)) return;
      } else if (c == kFF) {
        EndPage();
        ++i;
      } else if (!in_macro && s.compare(i, kSwitchIn.size(), kSwitchIn) == 0) {
        i += kSwitchIn.size();
      } else if (!in_macro &&
                 (s.compare(i, 6, "\x1b\x01@EJL") == 0 || s.compare(i, 4, "@EJL") == 0)) {
        size_t nl = s.find('\n', i);
        if (nl == std::string::npos) return Fail(i, "EJL line without its end");
        i = nl + 1;
      } else if (c == kESC && s.compare(i, 4, std::string("\x1bz\xd0\x01", 4)) == 0) {
        if (!ColourFrame(s, i, end)) return;
      } else if (c == kESC || c < 0x20) {
        return Fail(i, "control byte outside a command");
      } else if (charset_ == 1 || charset_ == 2) {
        if (i + 1 >= end) return Fail(i, "half a double-byte character");
        Character(s.substr(i, 2));
        i += 2;
      } else if (charset_ == 8 || charset_ == 264) {
        Character(s.substr(i, 1));
        i += 1;
      } else {
        return Fail(i, "text byte without a character set");
      }
    }
    if (in_macro) return;
    if (recording_ >= 0) Fail(end, "macro not ended");
  }
};

}  // namespace

Decoded DecodeEscPage(const std::string& stream) { return Decoder(stream).Run(); }

}  // namespace pdl
