// FM-LBP read back into pages, at 400 dpi: the set-up and vector commands ESC "Q" (decimal
// parameters separated by ";", "!" and a final byte, or a blank and a final byte), the ECMA-48
// positions and renditions (CSI), the FS commands with their own digit encoding (each digit
// 0x20 + d, the last one ORed with 0x60 in a first operand and 0x70 in a second), raster
// images, the ISO 2022 designations of the one-byte and two-byte sets, character data, CR and
// the form feed. Every command is one of a known list; any other byte is an error.
//
// Positions are dots from the paper's top-left corner. Rasters are drawn with their top-left
// at the current position (FS 0x22, or the text position). Text is one filled cell per
// character (a blank one without ink), its top-left at the text position, one dot short right
// and bottom: the FS "&"
// size (1/720 inch high, 1/1440 inch wide for a one-byte cell, twice that for a two-byte one)
// scaled by the FS "'" percentages; a cell moves the position on by its width (by its height
// in vertical writing). Lines, rectangle outlines and arcs are stroked with a square brush of
// the line width (dash patterns are not drawn); fills take the patterns the stream defined
// (ESC "Q" n "!p"), pattern 0 draws nothing, and the printer's own patterns 1 to 30 are drawn
// as a 1-in-8 grid. The form frame (ESC "Q1;1!j" ... ESC "Q0;1!j") is recorded and printed
// on the pages that switch it on (ESC "Q1;1!l").
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

struct FmlbpPaper {
  int first, second;
  int w, h;  // points
};
constexpr FmlbpPaper kFmlbpPapers[] = {{0, 3, 842, 1191}, {0, 4, 595, 842}, {0, 5, 420, 595},
                                       {1, 4, 729, 1032}, {1, 5, 516, 729}, {4, 0, 283, 420},
                                       {3, 0, 612, 792}};

constexpr int kFmlbpDpi = 400;
constexpr int kFmlbpFar = 1 << 16;

class FmlbpReader {
 public:
  explicit FmlbpReader(Decoded* out) : out_(out) {}

  bool Run(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const size_t start = i;
      if (!Step(s, &i)) {
        if (out_->error.empty()) out_->error = "unknown command";
        out_->offset = start;
        return false;
      }
    }
    return true;
  }
  // A page the stream drew on and never ended is not printed: the stream was cut short.
  void Finish(size_t end) {
    if (drawn_ && out_->error.empty())
      out_->error = "page not ended by a form feed", out_->offset = end;
  }

 private:
  Decoded* out_;
  int paper_w_ = 595, paper_h_ = 842;
  bool landscape_ = false;
  Page page_;
  bool open_ = false, drawn_ = false;
  // The form frame: recording, the recorded image, and whether this page shows it.
  bool recording_ = false, overlay_on_ = false;
  Page overlay_;
  // Current position (text and images), text state.
  int x_ = 0, y_ = 0;
  int size_h_ = 0, size_w_ = 0, pct_h_ = 100, pct_w_ = 100;
  bool two_byte_ = false, vertical_ = false;
  // Vector state.
  int line_w_ = 1, fill_ = 0;
  std::map<int, std::vector<uint16_t>> patterns_;

  Page NewPage() const {
    const int w = landscape_ ? paper_h_ : paper_w_, h = landscape_ ? paper_w_ : paper_h_;
    return Page(static_cast<int>(std::lround(w * kFmlbpDpi / 72.0)),
                static_cast<int>(std::lround(h * kFmlbpDpi / 72.0)));
  }
  // What is drawn now: the form frame while it is recorded, else the page.
  Page& P() {
    if (recording_) return overlay_;
    if (!open_) {
      page_ = NewPage();
      open_ = true;
    }
    drawn_ = true;
    return page_;
  }
  void EndPage() {
    Page& p = P();
    if (overlay_on_) p.Overlay(overlay_);
    out_->pages.push_back(std::move(page_));
    open_ = drawn_ = overlay_on_ = false;
  }

  // Decimal parameters separated by ";" up to "!" and the final byte.
  static bool Params(const std::string& s, size_t* i, std::vector<int>* v, char* final) {
    v->clear();
    size_t j = *i;
    std::string num;
    while (j < s.size() && j - *i < 120) {
      const char c = s[j];
      if ((c >= '0' && c <= '9') || (c == '-' && num.empty())) {
        num += c;
      } else if (c == ';' || c == '!') {
        if (num.empty() || num == "-") return false;
        v->push_back(atoi(num.c_str()));
        num.clear();
        if (c == '!') {
          if (j + 1 >= s.size()) return false;
          *final = s[j + 1];
          *i = j + 2;
          return true;
        }
      } else {
        return false;
      }
      ++j;
    }
    return false;
  }

  // One FS operand: digits 0x20-0x29 (a leading 0x2D minus), the last ORed with 0x60 or 0x70.
  static bool FsOperand(const std::string& s, size_t* i, bool second, int* value) {
    long v = 0;
    bool minus = false, any = false;
    for (size_t j = *i; j < s.size() && j - *i < 12; ++j) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c == 0x2D && !any && !minus) {
        minus = true;
        continue;
      }
      const int flag = c & 0xF0, d = c & 0x0F;
      if (d > 9) return false;
      if (flag == 0x20) {
        v = v * 10 + d, any = true;
        continue;
      }
      if (flag != (second ? 0x70 : 0x60)) return false;
      v = v * 10 + d;
      *value = static_cast<int>(minus ? -v : v);
      *i = j + 1;
      return true;
    }
    return false;
  }
  bool FsPair(const std::string& s, size_t* i, int* a, int* b) {
    return FsOperand(s, i, false, a) && FsOperand(s, i, true, b);
  }

  bool PatternDot(int x, int y) const {
    if (fill_ == 0) return false;
    auto p = patterns_.find(fill_);
    if (p == patterns_.end()) return (x % 8 == 0) || (y % 8 == 0);
    return (p->second[y & 15] >> (15 - (x & 15))) & 1;
  }

  void Brush(int x, int y) {
    const int h = std::max(line_w_, 1);
    P().FillRect(x - h / 2, y - h / 2, x - h / 2 + h, y - h / 2 + h);
  }
  void Stroke(int x0, int y0, int x1, int y1) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= steps; ++k)
      Brush(steps ? x0 + (x1 - x0) * k / steps : x0, steps ? y0 + (y1 - y0) * k / steps : y0);
  }
  // Angles in degrees, counter-clockwise from the positive x axis, y down the page.
  void StrokeArc(int cx, int cy, int r, int a1, int a2) {
    const int n = std::max(8, r / 2);
    const double pi = 3.14159265358979;
    int lx = 0, ly = 0;
    for (int k = 0; k <= n; ++k) {
      const double a = (a1 + (a2 - a1) * static_cast<double>(k) / n) * pi / 180;
      const int x = static_cast<int>(std::lround(cx + r * std::cos(a)));
      const int y = static_cast<int>(std::lround(cy - r * std::sin(a)));
      if (k > 0) Stroke(lx, ly, x, y);
      lx = x, ly = y;
    }
  }
  // The dots whose centres lie inside, in the fill pattern.
  template <class Inside>
  void FillArea(int x0, int y0, int x1, int y1, Inside inside) {
    Page& p = P();
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width() - 1), y1 = std::min(y1, p.height() - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (PatternDot(x, y) && inside(x + 0.5, y + 0.5)) p.Set(x, y);
  }

  bool Vector(char final, const std::vector<int>& v) {
    const double pi = 3.14159265358979;
    // Nothing of a page is more than a few metres of dots away: a larger number is no drawing.
    for (int n : v)
      if (n > kFmlbpFar || n < -kFmlbpFar) {
        out_->error = "coordinate past the page";
        return false;
      }
    switch (final) {
      case 'u':  // dash lengths of line type 2
      case 'w':  // of arcs
        return v.size() == 2;
      case 'v':  // of line type 3
        return v.size() == 4;
      case 's':
        if (v.size() != 2 || v[0] < 1) return false;
        line_w_ = v[0];
        return true;
      case 'q':
        if (v.size() != 1 || v[0] < 0) return false;
        fill_ = v[0];
        return true;
      case 'x':
        if (v.size() != 5) return false;
        Stroke(v[1], v[2], v[3], v[4]);
        return true;
      case 'z': {
        if (v.size() != 6) return false;
        const int x0 = std::min(v[2], v[4]), x1 = std::max(v[2], v[4]);
        const int y0 = std::min(v[3], v[5]), y1 = std::max(v[3], v[5]);
        if (v[1] != 0) FillArea(x0, y0, x1, y1, [](double, double) { return true; });
        if (v[0] != 0) {
          Stroke(x0, y0, x1, y0), Stroke(x1, y0, x1, y1);
          Stroke(x1, y1, x0, y1), Stroke(x0, y1, x0, y0);
        }
        return true;
      }
      case '{':
        if (v.size() != 7 || v[4] < 0) return false;
        StrokeArc(v[2], v[3], v[4], v[5], v[6]);
        return true;
      case '|': {
        if (v.size() != 7 || v[4] < 0) return false;
        const double cx = v[2], cy = v[3], r = v[4];
        double a1 = v[5], a2 = v[6];
        FillArea(v[2] - v[4], v[3] - v[4], v[2] + v[4], v[3] + v[4], [=](double x, double y) {
          const double dx = x - cx, dy = cy - y;
          if (dx * dx + dy * dy > r * r) return false;
          double a = std::atan2(dy, dx) * 180 / pi;
          if (a < 0) a += 360;
          return (a >= a1 && a <= a2) || (a + 360 >= a1 && a + 360 <= a2);
        });
        return true;
      }
      case '}': {
        if (v.size() != 8) return false;
        const double ax = v[2], ay = v[3], bx = v[4], by = v[5], cx = v[6], cy = v[7];
        auto side = [](double px, double py, double qx, double qy, double x, double y) {
          return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        FillArea(std::min({v[2], v[4], v[6]}), std::min({v[3], v[5], v[7]}),
                 std::max({v[2], v[4], v[6]}), std::max({v[3], v[5], v[7]}),
                 [=](double x, double y) {
                   const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y),
                                d3 = side(cx, cy, ax, ay, x, y);
                   return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
                 });
        return true;
      }
      default:
        return false;
    }
  }

  bool Paper(const std::vector<int>& v) {
    for (const FmlbpPaper& p : kFmlbpPapers)
      if (p.first == v[0] && p.second == v[1]) {
        paper_w_ = p.w, paper_h_ = p.h;
        landscape_ = v.back() != 0;
        return true;
      }
    out_->error = "unknown paper";
    return false;
  }

  bool Raster(const std::string& s, size_t* i, const std::vector<int>& v) {
    if (v.size() != 3 || v[0] < 0 || v[1] <= 0 || v[2] != 0) return false;
    const size_t n = static_cast<size_t>(v[0]), row = (static_cast<size_t>(v[1]) + 7) / 8;
    if (n % row != 0 || *i + n > s.size()) {
      out_->error = "raster bytes not whole rows of its width";
      return false;
    }
    Page& p = P();
    const size_t rows = n / row;
    for (size_t y = 0; y < rows; ++y)
      for (size_t b = 0; b < row; ++b) {
        const unsigned char bits = static_cast<unsigned char>(s[*i + y * row + b]);
        for (int k = 0; k < 8 && bits; ++k)
          if (bits & (0x80 >> k)) p.Set(x_ + static_cast<int>(b * 8) + k, y_ + static_cast<int>(y));
      }
    *i += n;
    return true;
  }

  bool EscQ(const std::string& s, size_t* i) {
    // The text-mode commands with a blank before their final byte.
    static const char* const kBlankForms[] = {"1 |", " d", "0 q"};
    for (const char* f : kBlankForms)
      if (s.compare(*i, strlen(f), f) == 0) {
        *i += strlen(f);
        if (f[1] == ' ' && f[2] == 'q') vertical_ = true;
        return true;
      }
    std::vector<int> v;
    char final = 0;
    if (!Params(s, i, &v, &final)) return false;
    switch (final) {
      case 'I':
      case 'J':
        return v.size() == 1;
      case 'A':
        return v.size() == 1 && v[0] == kFmlbpDpi;
      case 'Q':
        return v.size() == 5;
      case 'F':
        return v.size() == 3 && Paper(v);
      case '@':
        return v.size() == 4 && v[2] >= 0 && v[2] <= 3 && Paper(v);
      case 'p': {
        if (v.size() != 1 || *i + 32 > s.size()) return false;
        std::vector<uint16_t> rows(16);
        for (int r = 0; r < 16; ++r)
          rows[r] = static_cast<uint16_t>(static_cast<unsigned char>(s[*i + 2 * r]) << 8 |
                                          static_cast<unsigned char>(s[*i + 2 * r + 1]));
        patterns_[v[0]] = rows;
        *i += 32;
        return true;
      }
      case 'j':
        if (v.size() != 2 || v[1] != 1) return false;
        if (v[0] == 1) {
          recording_ = true;
          overlay_ = NewPage();
        } else {
          recording_ = false;
        }
        return true;
      case 'l':
        if (v != std::vector<int>{1, 1}) return false;
        overlay_on_ = true;
        return true;
      case 'a':
        return Raster(s, i, v);
      default:
        return Vector(final, v);
    }
  }

  bool Csi(const std::string& s, size_t* i) {
    std::string num;
    size_t j = *i;
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';') && j - *i < 20) ++j;
    if (j >= s.size()) return false;
    num = s.substr(*i, j - *i);
    const char c = s[j];
    if (c == 'd' || c == '`') {
      if (num.empty() || num.find(';') != std::string::npos) return false;
      (c == 'd' ? y_ : x_) = atoi(num.c_str());
      *i = j + 1;
      return true;
    }
    if (c == 'm' && num == "0") {
      *i = j + 1;
      return true;
    }
    if (c == ' ' && j + 1 < s.size() && s[j + 1] == 'B' && num.rfind("100;", 0) == 0) {
      *i = j + 2;
      return true;
    }
    return false;
  }

  bool FsCommand(const std::string& s, size_t* i) {
    if (*i >= s.size()) return false;
    const char c = s[(*i)++];
    int a = 0, b = 0;
    switch (c) {
      case '"':
        if (!FsPair(s, i, &a, &b)) return false;
        x_ = a, y_ = b;
        return true;
      case '&':
        if (!FsPair(s, i, &a, &b) || a < 0 || b < 0) return false;
        size_h_ = a, size_w_ = b;
        return true;
      case '\'':
        if (!FsPair(s, i, &a, &b) || a <= 0 || b <= 0) return false;
        pct_h_ = a, pct_w_ = b;
        return true;
      case '(':
        if (*i + 2 > s.size() || s[*i] != 'a' || (s[*i + 1] != 'p' && s[*i + 1] != 'q'))
          return false;
        *i += 2;
        return true;
      case '*':
        if (*i >= s.size() || (s[*i] != 'p' && s[*i] != 'q' && s[*i] != 's')) return false;
        ++*i;
        return true;
      case 'J':
        return true;
      case 'K':
        vertical_ = false;
        return true;
      default:
        return false;
    }
  }

  void Character(const std::string& code, bool two_byte) {
    const int h = size_h_ * kFmlbpDpi / 720 * pct_h_ / 100;
    const int w = size_w_ * kFmlbpDpi / 1440 * pct_w_ / 100 * (two_byte ? 2 : 1);
    Page& p = P();
    // A blank (one-byte or full-width) has its cell and no ink.
    const bool blank = code == " " || code == "\x21\x21";
    if (w > 0 && h > 0 && !blank) p.FillRect(x_, y_, x_ + w - 1, y_ + h - 1);
    Cell cell;
    cell.x = x_, cell.y = y_, cell.width = w, cell.height = h, cell.code = code;
    cell.charset = two_byte ? 2 : 1;
    if (!recording_) p.cells.push_back(cell);
    if (vertical_)
      y_ += h;
    else
      x_ += w;
  }

  bool Step(const std::string& s, size_t* i) {
    const unsigned char c = static_cast<unsigned char>(s[*i]);
    if (c == 0x1B) {
      if (*i + 1 >= s.size()) return false;
      const char k = s[*i + 1];
      *i += 2;
      if (k == 'c') {
        x_ = y_ = 0, fill_ = 0, line_w_ = 1, two_byte_ = false, vertical_ = false;
        pct_h_ = pct_w_ = 100;
        return true;
      }
      if (k == 'Q') return EscQ(s, i);
      if (k == '[') return Csi(s, i);
      if (k == '$' && *i < s.size() && s[*i] == '@') {
        ++*i, two_byte_ = true;
        return true;
      }
      if (k == '(' && *i < s.size() && s[*i] == 'H') {
        ++*i, two_byte_ = false;
        return true;
      }
      return false;
    }
    if (c == 0x1C) {
      ++*i;
      return FsCommand(s, i);
    }
    if (c == 0x0C) {
      ++*i;
      EndPage();
      return true;
    }
    if (c == 0x0D) {
      ++*i;
      x_ = 0;
      return true;
    }
    if (two_byte_) {
      const unsigned char t = *i + 1 < s.size() ? static_cast<unsigned char>(s[*i + 1]) : 0;
      if (c < 0x21 || c > 0x7E || t < 0x21 || t > 0x7E) return false;
      Character(s.substr(*i, 2), true);
      *i += 2;
      return true;
    }
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF)) {
      Character(s.substr(*i, 1), false);
      ++*i;
      return true;
    }
    return false;
  }
};

}  // namespace

Decoded DecodeFmlbp(const std::string& stream) {
  Decoded d;
  FmlbpReader r(&d);
  if (r.Run(stream)) r.Finish(stream.size());
  return d;
}

}  // namespace pdl
