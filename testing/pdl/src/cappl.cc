// CAPPL read back for the tests, from the language's command tables: the emulation switch
// (ESC "iw0" in, ESC "iw=" out), parameter commands (ESC "[1", a 16-bit length, a two-byte
// name and its data), the page set-up (reset, orientation, size, paper, reduction, paper
// source), the form registration frame and its replay, positions, rasters, the text commands
// (font, cell, angle, pitch, writing mode, attributes, character set) and vector mode (lines,
// rectangles, polygons, arcs, seed fills, line and fill patterns). A byte outside any of them
// ends the decoding with its offset.
//
// Units are 400-dpi dots; 16-bit values are high byte first. A position is the left end of a
// character's baseline, or the top-left corner of a raster; a character is a filled cell above
// the baseline (the cell set by ESC "u3", half its width in the half-width character set
// "F5" 1), one dot short right and bottom, and the pen moves on by the pitch (half of it for a
// half-width character). Vector lines are stroked with a square brush of the line width,
// arcs likewise; fills take the pattern "I" selects: 0 white, 1 black, 20 and 21 as "h"
// defined them, the others a 4 x 4 ordered grey of half strength. A seed fill paints the
// white area around its point that black dots bound. "G" 1 draws in white.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

struct CpPoint {
  int x, y;
};

// Paper in 400-dpi dots by the size code of "@1" (A4 for the free size without "=1").
void CpPaperOf(char code, int* w, int* h) {
  switch (code) {
    case '=':
      *w = 1575, *h = 2331;
      break;  // postcard 100 x 148
    case '6':
      *w = 2339, *h = 3307;
      break;  // A5
    case '0':
      *w = 4677, *h = 6614;
      break;  // A3
    case '4':
      *w = 2866, *h = 4055;
      break;  // B5
    case '1':
      *w = 4055, *h = 5732;
      break;  // B4
    case '8':
      *w = 3400, *h = 4400;
      break;  // letter
    default:
      *w = 3307, *h = 4677;  // A4
  }
}

class CapplDecoder {
 public:
  explicit CapplDecoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    size_t i = 0;
    while (i < s_.size() && out_.ok()) i = Step(i, false);
    if (out_.ok() && drawn_) Fail(s_.size(), "page not ended by FF");
    return out_;
  }

 private:
  const std::string& s_;
  Decoded out_;
  bool in_cappl_ = false, drawn_ = false;
  Page page_;
  char size_code_ = '3';
  int landscape_ = 0;
  int free_a_ = 0, free_b_ = 0;  // "=1" millimetres
  int x_ = 0, y_ = 0;
  // Text.
  int cell_w_ = 0, cell_h_ = 0, pitch_ = 0, angle_ = 0, charset_ = 9;
  bool vertical_ = false;
  // Vector mode.
  int width_ = 1, fill_pattern_ = 0;
  bool white_pen_ = false;
  // The dots the strokes and fills of the stream may touch in all: a page of rules touches a
  // few million; a stream that asks for far more (a wide line across 65535 dots, an arc of
  // thousands of turns) is refused, so reading any bytes stays quick.
  static constexpr long long kInkBudget = 400000000;
  long long ink_ = 0;
  size_t at_ = 0;  // the command being read, for the refusal
  bool Spend(long long dots) {
    ink_ += dots;
    if (ink_ <= kInkBudget) return true;
    Fail(at_, "more ink than pages hold");
    return false;
  }
  std::map<int, std::vector<uint8_t>> patterns_;
  // The form: recorded between ESC "v01" and ESC "v1", drawn on the page by ESC "v21".
  bool recording_ = false;
  Page overlay_;
  std::vector<Cell> overlay_cells_;

  void Fail(size_t at, const std::string& what) {
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }
  bool Need(size_t at, size_t n) {
    if (at + n <= s_.size()) return true;
    Fail(at, "command cut short");
    return false;
  }
  int U8(size_t at) const { return static_cast<unsigned char>(s_[at]); }
  int U16(size_t at) const { return (U8(at) << 8) | U8(at + 1); }

  void PageSize(int* w, int* h) const {
    CpPaperOf(size_code_, w, h);
    if (size_code_ == '?' && free_a_ > 0 && free_b_ > 0) {
      // "=1" names the portrait width first, the landscape length first.
      int a = static_cast<int>(free_a_ * 400 / 25.4), b = static_cast<int>(free_b_ * 400 / 25.4);
      *w = landscape_ ? b : a, *h = landscape_ ? a : b;
    }
    if (landscape_) std::swap(*w, *h);
  }
  Page& Target() {
    if (recording_) {
      if (overlay_.width() == 0) {
        int w, h;
        PageSize(&w, &h);
        overlay_ = Page(w, h);
      }
      return overlay_;
    }
    if (!drawn_) {
      int w, h;
      PageSize(&w, &h);
      page_ = Page(w, h);
      drawn_ = true;
    }
    return page_;
  }
  void EndPage() {
    Target();
    out_.pages.push_back(std::move(page_));
    page_ = Page();
    drawn_ = false;
  }

  // --- Parameter commands ------------------------------------------------------------------
  size_t Parameter(size_t at) {
    if (!Need(at, 5)) return s_.size();
    const size_t n = static_cast<size_t>(U16(at + 3));
    if (n < 2) return Fail(at, "parameter command without a name"), s_.size();
    if (at + 5 + n > s_.size()) return Fail(at, "command cut short"), s_.size();
    const std::string name = s_.substr(at + 5, 2), data = s_.substr(at + 7, n - 2);
    const size_t end = at + 5 + n;
    auto one = [&](const char* what) {
      if (data.size() != 1) Fail(at, std::string("parameter ") + what + " takes one byte");
    };
    if (name == "=3") {
      if (data != "0400" && data != "0000") Fail(at, "unknown =3 parameter");
    } else if (name == "=5" || name == "F4" || name == "F6") {
      one(name.c_str());
    } else if (name == "@1") {
      one("@1");
      if (out_.ok()) size_code_ = data[0];
    } else if (name == "@0") {
      one("@0");
    } else if (name == "=1") {
      // 0x00, then "a,b." in decimal.
      size_t comma = data.find(','), dot = data.find('.');
      if (data.empty() || data[0] != '\0' || comma == std::string::npos || dot != data.size() - 1)
        return Fail(at, "malformed =1"), s_.size();
      free_a_ = std::atoi(data.substr(1, comma - 1).c_str());
      free_b_ = std::atoi(data.substr(comma + 1).c_str());
    } else if (name == "=2") {
      if (data.size() != 2 || data[0] != '\x03') Fail(at, "malformed =2");
    } else if (name == "D6") {
      if (data != std::string("\x04\x04")) Fail(at, "malformed D6");
    } else if (name == "F5") {
      one("F5");
      if (out_.ok()) charset_ = U8(at + 7);
    } else if (name == "D8") {
      // Nine bytes in all: the length counts the name and 0x02, a 0x00 follows.
      if (data != std::string("\x02") || end >= s_.size() || s_[end] != '\0')
        return Fail(at, "malformed D8"), s_.size();
      return end + 1;
    } else {
      Fail(at, "unknown parameter command " + name);
    }
    return end;
  }

  // --- Text ----------------------------------------------------------------------------------
  void DrawCell(int code_len, size_t at) {
    const bool half = charset_ == 1;
    const int w = half ? cell_w_ / 2 : cell_w_, h = cell_h_;
    // The cell above the baseline, turned about the pen by the angle (counter-clockwise).
    int x0 = x_, y0 = y_ - h, x1 = x_ + w, y1 = y_;
    switch (((angle_ % 360) + 360) % 360) {
      case 90:
        x0 = x_ - h, y0 = y_ - w, x1 = x_, y1 = y_;
        break;
      case 180:
        x0 = x_ - w, y0 = y_, x1 = x_, y1 = y_ + h;
        break;
      case 270:
        x0 = x_, y0 = y_, x1 = x_ + h, y1 = y_ + w;
        break;
      default:
        break;
    }
    Page& p = Target();
    Cell c;
    c.x = x0, c.y = y0, c.width = x1 - x0, c.height = y1 - y0;
    c.code = s_.substr(at, static_cast<size_t>(code_len));
    c.charset = charset_;
    if (c.width > 1 && c.height > 1) p.FillRect(x0, y0, x1 - 1, y1 - 1);
    (recording_ ? overlay_cells_ : p.cells).push_back(c);
    const int advance = half ? pitch_ / 2 : pitch_;
    if (vertical_)
      y_ += advance;
    else
      x_ += advance;
  }

  // ESC "u" commands.
  size_t TextCommand(size_t at) {
    if (!Need(at, 3)) return s_.size();
    const char c = s_[at + 2];
    auto fixed = [&](const std::string& tail) -> size_t {
      if (s_.compare(at + 3, tail.size(), tail) != 0) return Fail(at, "malformed ESC u"), s_.size();
      return at + 3 + tail.size();
    };
    switch (c) {
      case '3':
        if (!Need(at, 7)) return s_.size();
        cell_w_ = U16(at + 3), cell_h_ = U16(at + 5);
        return at + 7;
      case 'H':
        if (!Need(at, 5)) return s_.size();
        angle_ = U16(at + 3);
        return at + 5;
      case '1':
        if (!Need(at, 5)) return s_.size();
        pitch_ = U16(at + 3);
        return at + 5;
      case '9':
        return fixed("\xB8");
      case '8':
      case 'C':
      case '6':
      case 'A':
        if (!Need(at, 4) || (s_[at + 3] != '0' && s_[at + 3] != '1'))
          return Fail(at, "attribute without 0 or 1"), s_.size();
        return at + 4;
      case 'D':
        return fixed(std::string("\x00\x02\x01", 3));
      case 'E':
        return fixed(std::string("\x00\x00\x80\x05", 4));
      case '7':
        return fixed(std::string("\x01\x01\x0F", 3));
      case 'B':
        return fixed(std::string("\x30\x00\xFF\xD3\x80\x08\x00\x02\x01", 9));
      default:
        Fail(at, "unknown ESC u command");
        return s_.size();
    }
  }

  // --- Rasters -------------------------------------------------------------------------------
  size_t Raster(size_t at) {
    if (!Need(at, 6)) return s_.size();
    const int r = U16(at + 2), h = U16(at + 4);
    const size_t n = static_cast<size_t>(r) * static_cast<size_t>(h);
    if (!Need(at + 6, n)) return s_.size();
    Page& p = Target();
    p.rasters.push_back({x_, y_, r * 8, h});
    for (int row = 0; row < h; ++row)
      for (int b = 0; b < r; ++b) {
        const int byte = U8(at + 6 + static_cast<size_t>(row) * r + b);
        for (int bit = 0; bit < 8; ++bit)
          if (byte & (0x80 >> bit)) p.Set(x_ + b * 8 + bit, y_ + row);
      }
    return at + 6 + n;
  }

  // --- Vector mode ---------------------------------------------------------------------------
  bool PatternDot(int x, int y) const {
    switch (fill_pattern_) {
      case 0:
        return false;
      case 1:
        return true;
      default:
        break;
    }
    auto it = patterns_.find(fill_pattern_);
    if (it != patterns_.end()) {
      const int row = ((y % 32) + 32) % 32, col = ((x % 32) + 32) % 32;
      return it->second[static_cast<size_t>(row * 4 + col / 8)] & (0x80 >> (col % 8));
    }
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kBayer[((y % 4) + 4) % 4][((x % 4) + 4) % 4] < 8;
  }
  void Brush(Page& p, int cx, int cy) {
    const int lo = -(width_ / 2), hi = lo + std::max(width_, 1);
    if (!Spend(static_cast<long long>(hi - lo) * (hi - lo))) return;
    for (int dy = lo; dy < hi; ++dy)
      for (int dx = lo; dx < hi; ++dx) p.Set(cx + dx, cy + dy, !white_pen_);
  }
  void Segment(int x1, int y1, int x2, int y2) {
    Page& p = Target();
    const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
    for (int k = 0; k <= steps && out_.ok(); ++k)
      Brush(p, static_cast<int>(std::lround(x1 + (x2 - x1) * static_cast<double>(k) / steps)),
            static_cast<int>(std::lround(y1 + (y2 - y1) * static_cast<double>(k) / steps)));
  }
  void ArcStroke(int cx, int cy, int r, int a1, int a2) {
    const double len = std::max(1.0, std::abs(a2 - a1) * M_PI / 180 * r);
    const int steps = static_cast<int>(len) + 1;
    int px = 0, py = 0;
    for (int k = 0; k <= steps && out_.ok(); ++k) {
      const double a = (a1 + (a2 - a1) * static_cast<double>(k) / steps) * M_PI / 180;
      const int x = static_cast<int>(std::lround(cx + r * std::cos(a)));
      const int y = static_cast<int>(std::lround(cy - r * std::sin(a)));
      if (k > 0) Segment(px, py, x, y);
      px = x, py = y;
    }
  }
  void FillPolygon(const std::vector<CpPoint>& pts) {
    if (pts.size() < 3) return;
    Page& p = Target();
    int top = pts[0].y, bottom = pts[0].y;
    for (const CpPoint& q : pts) top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    // Only the page's rows and columns are walked (dots outside are dropped anyway), and each
    // dot walked is spent: a polygon of 65535-dot sides costs at most the page.
    top = std::max(top, 0), bottom = std::min(bottom, p.height() - 1);
    if (top > bottom) return;
    if (!Spend(static_cast<long long>(bottom - top + 1) * static_cast<long long>(pts.size())))
      return;
    const double right = p.width() - 1;
    for (int y = top; y <= bottom; ++y) {
      // Dots whose centres lie inside (even-odd), edges included.
      const double yc = y + 0.5;
      std::vector<double> xs;
      for (size_t i = 0; i < pts.size(); ++i) {
        const CpPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        if ((a.y <= yc) != (b.y <= yc))
          xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double from = std::max(std::ceil(xs[i] - 0.5), 0.0);
        const double to = std::min(std::floor(xs[i + 1] - 0.5), right);
        if (from > to) continue;
        if (!Spend(static_cast<long long>(to - from) + 1)) return;
        for (int x = static_cast<int>(from); x <= static_cast<int>(to); ++x)
          if (PatternDot(x, y)) p.Set(x, y, !white_pen_);
      }
    }
  }
  void SeedFill(int sx, int sy) {
    Page& p = Target();
    if (sx < 0 || sy < 0 || sx >= p.width() || sy >= p.height() || p.Get(sx, sy)) return;
    std::vector<uint8_t> seen(static_cast<size_t>(p.width()) * p.height());
    std::vector<CpPoint> stack{{sx, sy}}, area;
    seen[static_cast<size_t>(sy) * p.width() + sx] = 1;
    while (!stack.empty()) {
      CpPoint q = stack.back();
      stack.pop_back();
      area.push_back(q);
      const CpPoint next[4] = {{q.x + 1, q.y}, {q.x - 1, q.y}, {q.x, q.y + 1}, {q.x, q.y - 1}};
      for (const CpPoint& n : next) {
        if (n.x < 0 || n.y < 0 || n.x >= p.width() || n.y >= p.height()) continue;
        uint8_t& s = seen[static_cast<size_t>(n.y) * p.width() + n.x];
        if (s || p.Get(n.x, n.y)) continue;
        s = 1;
        stack.push_back(n);
      }
    }
    for (const CpPoint& q : area)
      if (PatternDot(q.x, q.y)) p.Set(q.x, q.y, !white_pen_);
  }
  void Shape(const std::vector<CpPoint>& pts, int mode, size_t at) {
    if (mode != 2 && mode != 3 && mode != 6) return Fail(at, "unknown draw mode");
    if (mode == 2 || mode == 3) FillPolygon(pts);
    if (mode == 2 || mode == 6)
      for (size_t i = 0; i < pts.size(); ++i) {
        const CpPoint a = pts[i], b = pts[(i + 1) % pts.size()];
        Segment(a.x, a.y, b.x, b.y);
      }
  }

  // One command of vector mode; "%" ends it.
  size_t Vector(size_t at, bool* done) {
    const char c = s_[at];
    at_ = at;
    auto have = [&](size_t n) { return Need(at, n); };
    switch (c) {
      case '%':
        *done = true;
        return at + 1;
      case 'U':
      case 'V':
        if (!have(2) || s_[at + 1] != '\0') return Fail(at, "malformed U/V"), s_.size();
        return at + 2;
      case 'G':
        if (!have(2) || U8(at + 1) > 1) return Fail(at, "malformed G"), s_.size();
        white_pen_ = U8(at + 1) == 1;
        return at + 2;
      case 'D':
        return have(2) ? at + 2 : s_.size();
      case 'F':
        if (!have(2)) return s_.size();
        width_ = std::max(U8(at + 1), 1);
        return at + 2;
      case 'I':
        if (!have(2)) return s_.size();
        fill_pattern_ = U8(at + 1);
        return at + 2;
      case 'h':
        if (!have(130)) return s_.size();
        patterns_[U8(at + 1)].assign(s_.begin() + static_cast<long>(at + 2),
                                     s_.begin() + static_cast<long>(at + 130));
        return at + 130;
      case 'd':
        return have(4) ? at + 4 : s_.size();
      case '1':
        if (!have(11) || s_[at + 1] != '\x02' || s_[at + 10] != '\0')
          return Fail(at, "malformed line"), s_.size();
        Segment(U16(at + 2), U16(at + 4), U16(at + 6), U16(at + 8));
        return at + 11;
      case 'c': {
        if (!have(10)) return s_.size();
        const int x1 = U16(at + 1), y1 = U16(at + 3), x2 = U16(at + 5), y2 = U16(at + 7);
        Shape({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}, U8(at + 9), at);
        return at + 10;
      }
      case '2': {
        if (!have(5) || s_[at + 1] != '\0' || s_[at + 2] != '\x01')
          return Fail(at, "malformed polygon"), s_.size();
        const size_t n = static_cast<size_t>(U16(at + 3));
        if (!Need(at + 5, n * 4 + 1)) return s_.size();
        std::vector<CpPoint> pts;
        for (size_t k = 0; k < n; ++k) pts.push_back({U16(at + 5 + k * 4), U16(at + 7 + k * 4)});
        Shape(pts, U8(at + 5 + n * 4), at);
        return at + 6 + n * 4;
      }
      case '6':
        if (!have(12) || s_[at + 11] != '\0') return Fail(at, "malformed arc"), s_.size();
        ArcStroke(U16(at + 1), U16(at + 3), U16(at + 5), U16(at + 7), U16(at + 9));
        return at + 12;
      case '3':
        if (!have(5)) return s_.size();
        SeedFill(U16(at + 1), U16(at + 3));
        return at + 5;
      default:
        Fail(at, "unknown vector command");
        return s_.size();
    }
  }

  // --- One step of the stream -----------------------------------------------------------------
  size_t Step(size_t at, bool nested) {
    const int b = U8(at);
    if (!in_cappl_) {
      if (s_.compare(at, 4, "\x1biw0") == 0) {
        in_cappl_ = true;
        return at + 4;
      }
      // The job's end, spooled as a document of its own: the printer is still in CAPPL from
      // the documents before, and this one only switches it back.
      static const char kSwitchBack[] = "\x1b[1\x00\x06=30000";
      if (at == 0 &&
          s_.compare(0, sizeof kSwitchBack - 1, kSwitchBack, sizeof kSwitchBack - 1) == 0) {
        in_cappl_ = true;
        return Step(at, nested);
      }
      Fail(at, "byte outside CAPPL");
      return s_.size();
    }
    if (b == 0x0C) {
      if (recording_) return Fail(at, "form feed inside the form"), s_.size();
      EndPage();
      x_ = y_ = 0;
      return at + 1;
    }
    if (b != 0x1B) {
      // A character: two bytes (0x00 and the byte in the half-width set, else a JIS code).
      if (!Need(at, 2)) return s_.size();
      if (charset_ == 1 ? b != 0 : (b < 0x21 || U8(at + 1) < 0x21))
        return Fail(at, "byte outside any command"), s_.size();
      DrawCell(2, at);
      return at + 2;
    }
    if (!Need(at, 2)) return s_.size();
    const char c = s_[at + 1];
    auto is = [&](const char* text) { return s_.compare(at + 1, strlen(text), text) == 0; };
    switch (c) {
      case '[':
        if (s_.compare(at + 1, 2, "[1") != 0) break;
        return Parameter(at);
      case 'i':
        if (is("iw=")) {
          in_cappl_ = false;
          return at + 4;
        }
        break;
      case 'c':
        if (is("c1")) return at + 3;
        break;
      case '@':
        if (is("@2") || is("@3")) {
          landscape_ = s_[at + 2] == '3';
          return at + 3;
        }
        if (is("@81")) return at + 4;
        if (is("@)")) return Need(at, 4) ? at + 4 : s_.size();
        if (is("@C")) return Need(at, 4) ? at + 4 : s_.size();
        if (is("@#")) return VectorMode(at + 3);
        break;
      case 'v':
        if (is("v01")) {
          recording_ = true;
          int w, h;
          PageSize(&w, &h);
          overlay_ = Page(w, h);
          overlay_cells_.clear();
          return at + 4;
        }
        if (is("v1")) {
          recording_ = false;
          return at + 3;
        }
        if (is("v21\x01\x01")) {
          Page& p = Target();
          p.Overlay(overlay_);
          p.cells.insert(p.cells.end(), overlay_cells_.begin(), overlay_cells_.end());
          return at + 6;
        }
        if (is("v20")) return at + 4;
        break;
      case 'w':
        return Raster(at);
      case '\x5c':
        if (!Need(at, 7) || s_[at + 2] != '9') break;
        if (!(U8(at + 3) & 0x80)) return Fail(at, "position without the high bit"), s_.size();
        x_ = U16(at + 3) & 0x7FFF, y_ = U16(at + 5);
        return at + 7;
      case 'u':
        return TextCommand(at);
      case 't':
        vertical_ = true;
        return at + 2;
      case 'K':
        vertical_ = false;
        return at + 2;
      case '!':
      case '\x22':
        return at + 2;
      default:
        break;
    }
    Fail(at, "unknown ESC command");
    return s_.size();
  }

  size_t VectorMode(size_t at) {
    if (s_.compare(at, 3, "i1\n") != 0) return Fail(at, "vector mode without i1"), s_.size();
    at += 3;
    bool done = false;
    while (at < s_.size() && out_.ok() && !done) at = Vector(at, &done);
    if (!done && out_.ok()) Fail(at, "vector mode not ended");
    white_pen_ = false;
    return at;
  }
};

}  // namespace

Decoded DecodeCappl(const std::string& stream) { return CapplDecoder(stream).Run(); }

}  // namespace pdl
