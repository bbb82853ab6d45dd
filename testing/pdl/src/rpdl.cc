// RPDL read back into pages: the text-mode commands (ESC DC2, a command name and decimal
// parameters ending in a blank, or in "@" and a name or data; "?" and "!" commands end in
// ESC and a blank), the single ESC commands (kanji and ANK shifts, decorations, pitch, tray,
// reset, the output bins "8M,,n", "8F,,1" and "8I,,0"), raster images ESC DC2 "G3" (plain,
// run-compressed with the whole run's length, or with the run's further copies), character bytes
// and the form feed. Every command is one of a known list; any other byte is an error.
//
// The resolution is 400 dpi, or 240 after ESC DC2 "YA04,2" or "YI,6". Text positions (H, V)
// are dots; image positions are 1/720 inch, or dots after ESC DC2 "#2". Text is one filled
// cell per character: the kanji size of ESC DC2 "CZ" (1/100 point), half as wide for a
// single-byte character, scaled by ESC DC2 "X", its centre at H and its baseline four fifths
// of its height below its top at V, the next one to its right, or below it in vertical
// writing (ESC DC2 "&4"); a blank (single or full-width) draws no ink.
//
// Vector mode, from ESC "3" to ESC "4": two capital letters, decimal parameters separated by
// commas, ";". MA moves, PA draws lines through its points, RA a rectangle from the current
// point (its outline when the enclosure mode of EM is not 0, with round corners of CN's radius
// while one is set; its paint when EM's first value is 1), AA and FA a quarter arc and a
// quarter disc about a centre from the current point (a negative angle clockwise on the page),
// GA a closed shape through its points, painted and outlined as RA is (the writer's cut-corner
// box comes after its EM and PS, like its rectangles); LW
// is the line width in dots, PS the paint (k 5: grey of code/64; else a hatch); LT, JT and PD
// change no ink here (dashes are drawn solid).
//
// Printer forms: ESC DC2 "O" n " " starts recording form n (nothing is drawn), ESC DC2 "O "
// ends it; ESC DC2 "U" n " " (or "U" n "," cache " ") draws form n on the page. The hard-disk
// commands ESC DC2 "7L," n "," flag "@" path ESC " ", "7W,0@" path ESC " ", "7D,0 ", ":+" and
// ":-" with a name and ESC " " are read and draw nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

constexpr uint8_t kRpdlEsc = 0x1B, kDc2 = 0x12, kRpdlFF = 0x0C;

struct RpdlPaper {
  const char* name;
  double width, height;  // points
};
constexpr RpdlPaper kRpdlPapers[] = {
    {"A6", 297, 420}, {"A5", 420, 595}, {"A4", 595, 842}, {"A3", 842, 1191},
    {"B5", 516, 729}, {"B4", 729, 1032}, {"LT", 612, 792}, {"LG", 612, 1008},
};

// Positions beyond this many dots are off any paper.
constexpr long kFar = 10000000;

bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Decimal numbers separated by commas; an empty field reads as -1.
std::vector<long> Numbers(const std::string& s) {
  std::vector<long> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t comma = s.find(',', at);
    if (comma == std::string::npos) comma = s.size();
    const std::string f = s.substr(at, comma - at);
    out.push_back(f.empty() ? -1 : strtol(f.c_str(), nullptr, 10));
    at = comma + 1;
  }
  return out;
}

bool AllNumbers(const std::string& s) {
  for (char c : s)
    if (!(isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '-')) return false;
  return true;
}

class RpdlDecoder {
 public:
  explicit RpdlDecoder(const std::string& s) : src_(&s) {}

  Decoded Run() {
    while (at_ < s().size() && out_.ok()) Step();
    if (out_.ok() && recording_ >= 0) Fail(s().size(), "printer form not ended");
    if (out_.ok() && started_) Fail(s().size(), "page not ended by a form feed");
    return out_;
  }

 private:
  const std::string* src_;
  const std::string& s() const { return *src_; }
  size_t at_ = 0;
  Decoded out_;
  bool started_ = false;
  Page page_;
  int dpi_ = 400;
  std::string paper_ = "A4";
  bool landscape_ = false;
  bool dot_units_ = false;
  int x_ = 0, y_ = 0;
  long size_ = 1050;  // 1/100 point
  int hscale_ = 1, vscale_ = 1;
  bool kanji_ = true;
  bool vertical_ = false;
  // Vector mode.
  int vx_ = 0, vy_ = 0, lw_ = 1, em_fill_ = 0, em_mode_ = 1, ps_k_ = 1, ps_code_ = 0, cn_ = 0;
  // Printer forms: the one being recorded (from its first byte), the recorded ones.
  long recording_ = -1;
  size_t record_from_ = 0;
  std::vector<std::pair<long, std::string>> forms_;
  int depth_ = 0;

  void Fail(size_t at, const std::string& what) {
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }

  uint8_t At(size_t i) const { return static_cast<uint8_t>(s()[i]); }

  void Start() {
    if (started_) return;
    double w = 595, h = 842;
    for (const RpdlPaper& p : kRpdlPapers)
      if (paper_ == p.name) w = p.width, h = p.height;
    if (landscape_) std::swap(w, h);
    page_ = Page(static_cast<int>(std::lround(w * dpi_ / 72.0)),
                 static_cast<int>(std::lround(h * dpi_ / 72.0)));
    started_ = true;
  }

  void EndPage() {
    Start();
    out_.pages.push_back(std::move(page_));
    page_ = Page();
    started_ = false;
  }

  // From at_ up to (not including) the terminator; at_ after it. False when it is missing.
  bool Until(const std::string& end, std::string* text) {
    const size_t e = s().find(end, at_);
    if (e == std::string::npos) return false;
    *text = s().substr(at_, e - at_);
    at_ = e + end.size();
    return true;
  }

  void Step() {
    const uint8_t c = At(at_);
    if (c == kRpdlEsc) return Escape();
    if (c == kRpdlFF) {
      if (recording_ >= 0) return Fail(at_, "form feed inside a printer form");
      ++at_;
      return EndPage();
    }
    if (c == '\r') {
      ++at_;
      return;
    }
    if (c < 0x20 || c == 0x7F) return Fail(at_, "control byte");
    // A character.
    if (kanji_ && IsLead(c)) {
      if (at_ + 1 >= s().size()) return Fail(at_, "half a double-byte character");
      Char(s().substr(at_, 2), true);
      at_ += 2;
      return;
    }
    Char(s().substr(at_, 1), false);
    ++at_;
  }

  void Char(const std::string& code, bool full) {
    if (recording_ >= 0) {
      const int w = static_cast<int>(size_ * dpi_ / 7200) * hscale_ / (full ? 1 : 2);
      if (vertical_)
        y_ += static_cast<int>(size_ * dpi_ / 7200) * vscale_;
      else
        x_ += w;
      return;
    }
    Start();
    const int h = static_cast<int>(size_ * dpi_ / 7200) * vscale_;
    const int w = static_cast<int>(size_ * dpi_ / 7200) * hscale_ / (full ? 1 : 2);
    Cell cell;
    cell.x = x_ - w / 2, cell.y = y_ - h * 4 / 5, cell.width = w, cell.height = h;
    cell.code = code;
    cell.charset = full ? 1 : 0;
    // A blank holds a cell but no ink.
    if (code != " " && code != "\x81\x40")
      page_.FillRect(cell.x, cell.y, cell.x + std::max(w - 1, 1), cell.y + std::max(h - 1, 1));
    page_.cells.push_back(cell);
    if (vertical_)
      y_ += h;
    else
      x_ += w;
  }

  void Escape() {
    const size_t start = at_;
    if (at_ + 1 >= s().size()) return Fail(start, "ESC at the end");
    const uint8_t c = At(at_ + 1);
    at_ += 2;
    switch (c) {
      case kDc2: return Dc2(start);
      case 'K': kanji_ = true; return;
      case 'N': case '{': kanji_ = false; return;
      case '}': kanji_ = true; return;
      // ESC 4 ends vector mode; outside it, it changes nothing (Ghostscript sends it so).
      case 'X': case 'O': case 'W': case '4': return;
      case '3': return Vector(start);
      case '\r':
        if (at_ < s().size() && At(at_) == 'P') { ++at_; return; }
        return Fail(start, "ESC CR without P");
      case 0x1F: {  // pitch: one byte, or two from 0x81
        if (at_ >= s().size()) return Fail(start, "pitch without its byte");
        at_ += At(at_) >= 0x81 ? 2 : 1;
        if (at_ > s().size()) return Fail(start, "pitch without its bytes");
        return;
      }
      case 0x19: {  // tray: a number, T or M
        if (at_ >= s().size()) return Fail(start, "tray without its value");
        if (At(at_) == 'T' || At(at_) == 'M') { ++at_; return; }
        if (!isdigit(At(at_))) return Fail(start, "tray value");
        while (at_ < s().size() && isdigit(At(at_))) ++at_;
        return;
      }
      case 0x1A:
        if (at_ < s().size() && At(at_) == 'I') { ++at_; return; }
        return Fail(start, "ESC SUB without I");
      default:
        return Fail(start, "unknown ESC command");
    }
  }

  void Dc2(size_t start) {
    if (at_ >= s().size()) return Fail(start, "ESC DC2 at the end");
    const uint8_t c = At(at_);
    std::string text;
    if (c == '?' || c == '!') {
      ++at_;
      if (!Until("\x1b ", &text)) return Fail(start, "no ESC blank after the command");
      return;
    }
    if (c == ':') {  // hard-disk folder made (+) or removed (-)
      if (at_ + 1 >= s().size() || (At(at_ + 1) != '+' && At(at_ + 1) != '-'))
        return Fail(start, "folder command");
      at_ += 2;
      if (!Until("\x1b ", &text)) return Fail(start, "folder name not ended by ESC blank");
      return;
    }
    if (c == '7') return Disk(start);
    // The name and parameters up to a blank or "@".
    size_t e = at_;
    while (e < s().size() && s()[e] != ' ' && s()[e] != '@') ++e;
    if (e >= s().size()) return Fail(start, "unended ESC DC2 command");
    const std::string cmd = s().substr(at_, e - at_);
    const bool named = s()[e] == '@';
    at_ = e + 1;
    if (named) {
      if (cmd.rfind("G3,", 0) == 0) return Image(start, cmd.substr(3));
      std::string name;
      if (!Until("\x1b ", &name)) return Fail(start, "name not ended by ESC blank");
      if (cmd.rfind("CZ,", 0) == 0) {
        if (cmd.size() < 5) return Fail(start, "kanji size");
        const std::vector<long> n = Numbers(cmd.substr(5));
        if (n.size() != 2) return Fail(start, "kanji size");
        size_ = std::clamp(n[1], 0L, 100000L);
        return;
      }
      if (cmd.rfind("CA,", 0) == 0) return;
      if (cmd == "5" || cmd == "52" || cmd == "51") {
        if (!name.empty() && name.back() == 'R') return;
        paper_ = name;
        return;
      }
      return Fail(start, "unknown named command " + cmd);
    }
    if (cmd.empty()) return Fail(start, "empty command");
    const char k = cmd[0];
    const std::string p = cmd.substr(1);
    // The output bins past the printer's own three: "8M,,n" a mailbox, "8F,,1" the finisher's
    // shift tray, "8I,,0" the inner tray.
    if (k == '8' && p.size() == 4 && p.compare(1, 2, ",,") == 0 &&
        ((p[0] == 'M' && isdigit(static_cast<unsigned char>(p[3]))) || p == "F,,1" || p == "I,,0"))
      return;
    if (!AllNumbers(p) && k != 'Y' && k != '&' && k != 'I') return Fail(start, "parameters of " + cmd);
    const std::vector<long> n = Numbers(p);
    switch (k) {
      case 'H': x_ = static_cast<int>(std::clamp(n[0], -kFar, kFar)); return;
      case 'V': y_ = static_cast<int>(std::clamp(n[0], -kFar, kFar)); return;
      case 'X':
        if (n.size() != 4) return Fail(start, "scale");
        hscale_ = static_cast<int>(std::clamp(n[0], 1L, 64L));
        vscale_ = static_cast<int>(std::clamp(n[1], 1L, 64L));
        return;
      case 'F': case 'W': case '4': case '6': case '8': case 'Q': case 'N': return;
      case 'O': return Record(start, p, n);
      case 'U': return Expand(start, p, n);
      case 'I': if (cmd == "I-25") return; break;
      case '&':
        if (cmd == "&3" || cmd == "&4") {
          vertical_ = cmd == "&4";
          return;
        }
        break;
      case '#': dot_units_ = n[0] == 2; return;
      case 'D': landscape_ = n[0] == 2; return;
      case 'Y':
        if (cmd == "YA04,2" || cmd == "YI,6") dpi_ = 240;
        if (cmd == "YA04,1" || cmd == "YI,7") dpi_ = 400;
        return;
      default: break;
    }
    Fail(start, "unknown ESC DC2 command " + cmd);
  }

  // ESC DC2 "7L,n,f@path ESC blank", "7W,0@path ESC blank", "7D,0 ".
  void Disk(size_t start) {
    std::string text;
    if (s().compare(at_, 4, "7D,0") == 0) {
      at_ += 4;
      if (at_ >= s().size() || s()[at_] != ' ') return Fail(start, "7D without its blank");
      ++at_;
      return;
    }
    const bool path = s().compare(at_, 3, "7L,") == 0, write = s().compare(at_, 5, "7W,0@") == 0;
    if (!path && !write) return Fail(start, "unknown hard-disk command");
    if (!Until("\x1b ", &text)) return Fail(start, "hard-disk command not ended by ESC blank");
    if (path) {
      const size_t at = text.find('@');
      if (at == std::string::npos || !AllNumbers(text.substr(3, at - 3)) ||
          Numbers(text.substr(3, at - 3)).size() != 2)
        return Fail(start, "path command parameters");
    }
  }

  // "O" n: start recording form n; "O" alone: end it.
  void Record(size_t start, const std::string& p, const std::vector<long>& n) {
    if (p.empty()) {
      if (recording_ < 0) return Fail(start, "form end without a form");
      const std::string body = s().substr(record_from_, start - record_from_);
      for (auto& f : forms_)
        if (f.first == recording_) {
          f.second = body;
          recording_ = -1;
          return;
        }
      forms_.emplace_back(recording_, body);
      recording_ = -1;
      return;
    }
    if (recording_ >= 0) return Fail(start, "form inside a form");
    if (n.size() != 1 || n[0] < 0) return Fail(start, "form number");
    recording_ = n[0];
    record_from_ = at_;
  }

  // "U" n or "U" n,cache: the recorded form drawn on the page.
  void Expand(size_t start, const std::string&, const std::vector<long>& n) {
    if (n.empty() || n.size() > 2) return Fail(start, "form expansion parameters");
    if (recording_ >= 0) return Fail(start, "form expanded inside a form");
    const std::string* body = nullptr;
    for (const auto& f : forms_)
      if (f.first == n[0]) body = &f.second;
    if (!body) return Fail(start, "form " + std::to_string(n[0]) + " expanded, never recorded");
    if (depth_ > 0) return Fail(start, "form expanded inside a form");
    const std::string copy = *body;
    const std::string* saved = src_;
    const size_t saved_at = at_;
    src_ = &copy;
    at_ = 0;
    ++depth_;
    Start();
    while (at_ < s().size() && out_.ok()) Step();
    --depth_;
    src_ = saved;
    if (!out_.ok()) {
      out_.error = "in form " + std::to_string(n[0]) + ": " + out_.error;
      out_.offset = start;
    }
    at_ = saved_at;
  }

  // A dot of paint at (x, y): grey k 5 as a share code/64 of the dots, a hatch otherwise.
  bool Paint(int x, int y) const {
    if (ps_k_ == 5) return ((x * 37 + y * 61) & 63) < std::clamp(ps_code_, 0, 64);
    return (x + y) % 8 == 0;
  }

  // Dots a stream may still draw: a stream that asks for more is refused, not drawn for ever.
  long budget_ = 400000000L;
  bool Spend(long dots) {
    if (dots <= budget_) {
      budget_ -= dots;
      return true;
    }
    Fail(at_, "more ink than a page holds many times over");
    return false;
  }

  void Thick(int x0, int y0, int x1, int y1) {
    if (recording_ >= 0) return;
    Start();
    const int width = std::max(lw_, 1), half = width / 2;
    if (x0 == x1 || y0 == y1) {  // one rectangle
      const long area = (std::abs(static_cast<long>(x1) - x0) + width) *
                        (std::abs(static_cast<long>(y1) - y0) + width);
      if (!Spend(area)) return;
      page_.FillRect(std::min(x0, x1) - half, std::min(y0, y1) - half,
                     std::max(x0, x1) - half + width, std::max(y0, y1) - half + width);
      return;
    }
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int steps = std::max(std::max(dx, dy), 1);
    if (!Spend(static_cast<long>(steps + 1) * width * width)) return;
    for (int i = 0; i <= steps; ++i) {
      const int x = x0 + static_cast<int>(static_cast<long>(x1 - x0) * i / steps);
      const int y = y0 + static_cast<int>(static_cast<long>(y1 - y0) * i / steps);
      page_.FillRect(x - half, y - half, x - half + width, y - half + width);
    }
  }

  void PaintRect(int x0, int y0, int x1, int y1) {
    if (recording_ >= 0) return;
    Start();
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, page_.width() - 1), y1 = std::min(y1, page_.height() - 1);
    if (x1 < x0 || y1 < y0 || !Spend(static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1))) return;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (Paint(x, y)) page_.Set(x, y);
  }

  // The dots whose centres lie inside the polygon (even-odd), in the paint.
  void PaintPolygon(const std::vector<std::pair<int, int>>& pts) {
    if (recording_ >= 0 || pts.size() < 3) return;
    Start();
    int y0 = pts[0].second, y1 = y0;
    for (const auto& q : pts) y0 = std::min(y0, q.second), y1 = std::max(y1, q.second);
    y0 = std::max(y0, 0), y1 = std::min(y1, page_.height() - 1);
    for (int y = y0; y <= y1; ++y) {
      std::vector<double> xs;
      const double yc = y + 0.5;
      for (size_t k = 0; k < pts.size(); ++k) {
        const auto a = pts[k], b = pts[(k + 1) % pts.size()];
        if ((a.second <= yc) == (b.second <= yc)) continue;
        xs.push_back(a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        const int from = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5)));
        const int to = std::min(page_.width(), static_cast<int>(std::ceil(xs[k + 1] - 0.5)));
        if (to <= from || !Spend(to - from)) continue;
        for (int x = from; x < to; ++x)
          if (Paint(x, y)) page_.Set(x, y);
      }
    }
  }

  // A rectangle's outline, its corners round with the radius of CN.
  void Frame(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int r = std::min(cn_, std::min(x1 - x0, y1 - y0) / 2);
    Thick(x0 + r, y0, x1 - r, y0), Thick(x1, y0 + r, x1, y1 - r);
    Thick(x1 - r, y1, x0 + r, y1), Thick(x0, y1 - r, x0, y0 + r);
    if (r == 0) return;
    const int keep_x = vx_, keep_y = vy_;
    const int cx[4] = {x0 + r, x1 - r, x1 - r, x0 + r}, cy[4] = {y0 + r, y0 + r, y1 - r, y1 - r};
    const int sx[4] = {x0, x1 - r, x1, x0 + r}, sy[4] = {y0 + r, y0, y1 - r, y1};
    for (int i = 0; i < 4; ++i) {
      vx_ = sx[i], vy_ = sy[i];
      Arc(cx[i], cy[i], -90, false);
    }
    vx_ = keep_x, vy_ = keep_y;
  }

  // A quarter arc (or disc) of 90 degrees about (cx, cy) from the current point.
  void Arc(int cx, int cy, int degrees, bool filled) {
    const double r = std::hypot(vx_ - cx, vy_ - cy);
    if (r > 40000) return;
    // A negative angle turns clockwise on the page (y grows down it): the writer's rounded
    // boxes go left side, top, right side, bottom with -90 at each corner.
    const double a0 = std::atan2(vy_ - cy, vx_ - cx), a1 = a0 - degrees * M_PI / 180.0;
    const int steps = std::max(8, static_cast<int>(r));
    int px = vx_, py = vy_;
    int sx = vx_, ex = vx_, sy = vy_, ey = vy_;
    for (int i = 1; i <= steps; ++i) {
      const double a = a0 + (a1 - a0) * i / steps;
      const int x = cx + static_cast<int>(std::lround(r * std::cos(a)));
      const int y = cy + static_cast<int>(std::lround(r * std::sin(a)));
      if (!filled) Thick(px, py, x, y);
      if (!out_.ok()) return;
      sx = std::min(sx, x), ex = std::max(ex, x), sy = std::min(sy, y), ey = std::max(ey, y);
      px = x, py = y;
    }
    vx_ = px, vy_ = py;
    if (!filled || recording_ >= 0) return;
    // The disc's part between the arc and its centre: the dots of the arc's box (with the
    // centre) within the radius and the angle.
    Start();
    sx = std::max(std::min(sx, cx), 0), ex = std::min(std::max(ex, cx), page_.width() - 1);
    sy = std::max(std::min(sy, cy), 0), ey = std::min(std::max(ey, cy), page_.height() - 1);
    if (ex < sx || ey < sy || !Spend(static_cast<long>(ex - sx + 1) * (ey - sy + 1))) return;
    const double lo = std::min(a0, a1), hi = std::max(a0, a1);
    for (int yy = sy; yy <= ey; ++yy)
      for (int xx = sx; xx <= ex; ++xx) {
        if (std::hypot(xx - cx, yy - cy) > r || !Paint(xx, yy)) continue;
        double a = std::atan2(yy - cy, xx - cx);
        while (a < lo) a += 2 * M_PI;
        while (a > hi + 1e-9 && a - 2 * M_PI >= lo - 1e-9) a -= 2 * M_PI;
        if (a <= hi + 0.02 || (xx == cx && yy == cy)) page_.Set(xx, yy);
      }
  }

  // From ESC "3" to ESC "4".
  void Vector(size_t start) {
    for (;;) {
      if (at_ + 1 < s().size() && At(at_) == kRpdlEsc && At(at_ + 1) == '4') {
        at_ += 2;
        return;
      }
      if (at_ + 2 >= s().size()) return Fail(start, "vector mode not ended by ESC 4");
      const size_t cmd_at = at_;
      const char a = s()[at_], b = s()[at_ + 1];
      if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return Fail(cmd_at, "vector command name");
      const size_t semi = s().find(';', at_ + 2);
      if (semi == std::string::npos) return Fail(cmd_at, "vector command not ended by ;");
      const std::string p = s().substr(at_ + 2, semi - at_ - 2);
      at_ = semi + 1;
      if (!AllNumbers(p)) return Fail(cmd_at, "vector parameters");
      std::vector<long> n = p.empty() ? std::vector<long>() : Numbers(p);
      for (long& v : n) v = std::clamp(v, -kFar, kFar);
      const std::string name{a, b};
      auto need = [&](size_t count, bool pairs = false) {
        if (pairs ? (n.empty() || n.size() % 2 != 0) : n.size() != count) {
          Fail(cmd_at, "parameters of " + name);
          return false;
        }
        return true;
      };
      auto I = [&](size_t i) { return static_cast<int>(n[i]); };
      if (name == "MA") {
        if (!need(2)) return;
        vx_ = I(0), vy_ = I(1);
      } else if (name == "PA") {
        if (!need(0, true)) return;
        for (size_t i = 0; i < n.size(); i += 2) {
          Thick(vx_, vy_, I(i), I(i + 1));
          vx_ = I(i), vy_ = I(i + 1);
        }
      } else if (name == "GA") {
        // A closed shape through the points from the current one, read as RA is: painted
        // when EM's first value is 1, outlined when its mode is not 0.
        if (!need(0, true)) return;
        std::vector<std::pair<int, int>> pts{{vx_, vy_}};
        for (size_t i = 0; i < n.size(); i += 2) pts.push_back({I(i), I(i + 1)});
        if (em_fill_ == 1) PaintPolygon(pts);
        if (em_mode_ != 0)
          for (size_t i = 0; i + 1 < pts.size(); ++i)
            Thick(pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second);
        vx_ = pts.back().first, vy_ = pts.back().second;
      } else if (name == "RA") {
        if (!need(2)) return;
        if (em_fill_ == 1) PaintRect(vx_, vy_, I(0), I(1));
        if (em_mode_ != 0) Frame(vx_, vy_, I(0), I(1));
      } else if (name == "AA" || name == "FA") {
        if (!need(3)) return;
        Arc(I(0), I(1), I(2), name == "FA");
      } else if (name == "LW") {
        if (!need(1)) return;
        lw_ = static_cast<int>(std::clamp(n[0], 1L, 400L));
      } else if (name == "EM") {
        if (!need(2)) return;
        em_fill_ = I(0), em_mode_ = I(1);
      } else if (name == "PS") {
        if (!need(3)) return;
        ps_k_ = I(0), ps_code_ = I(1);
      } else if (name == "LT") {
        if (!need(1)) return;
      } else if (name == "JT") {
        if (!need(2)) return;
      } else if (name == "CN") {
        if (n.size() > 1) return Fail(cmd_at, "parameters of CN");
        cn_ = n.empty() ? 0 : static_cast<int>(std::clamp(n[0], 0L, 10000L));
      } else if (name == "PD") {
        if (!need(0)) return;
      } else {
        return Fail(cmd_at, "unknown vector command " + name);
      }
    }
  }

  // Image positions to dots.
  int Dots(long v) const {
    v = std::clamp(v, -kFar, kFar);
    return dot_units_ ? static_cast<int>(v) : static_cast<int>(std::lround(v * dpi_ / 720.0));
  }

  void Image(size_t start, const std::string& params) {
    const std::vector<long> n = Numbers(params);
    // w, h, 1 (or empty), mode, x, y [, bytes]
    if (n.size() < 6) return Fail(start, "image parameters");
    const long w = n[0], h = n[1], mode = n[3];
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000) return Fail(start, "image size");
    const size_t row = static_cast<size_t>((w + 7) / 8), need = row * static_cast<size_t>(h);
    std::vector<uint8_t> bits;
    if (mode == 1 || mode == -1) {  // an empty mode is the plain image
      if (n.size() != 6) return Fail(start, "plain image parameters");
      if (at_ + need > s().size()) return Fail(start, "image data short");
      bits.assign(s().begin() + static_cast<long>(at_), s().begin() + static_cast<long>(at_ + need));
      at_ += need;
    } else if (mode == 2 || mode == 4) {
      if (n.size() != 7 || n[6] < 0) return Fail(start, "compressed image parameters");
      const size_t len = static_cast<size_t>(n[6]);
      if (at_ + len > s().size()) return Fail(start, "image data short");
      if (!ReadRuns(s().substr(at_, len), mode == 4 ? 2 : 0, need, &bits))
        return Fail(start, "compressed image data");
      at_ += len;
    } else {
      return Fail(start, "image mode");
    }
    if (recording_ >= 0) return;
    Start();
    const int x0 = Dots(n[4]), y0 = Dots(n[5]);
    for (long r = 0; r < h; ++r)
      for (long b = 0; b < w; ++b)
        if (bits[static_cast<size_t>(r) * row + static_cast<size_t>(b / 8)] & (0x80 >> (b % 8)))
          page_.Set(x0 + static_cast<int>(b), y0 + static_cast<int>(r));
  }

 public:
  // A literal; a byte equal to it marks a run, whose count byte is the run's whole length
  // (extra 0) or its copies after the first two (extra 2). Exactly `need` bytes must result.
  static bool ReadRuns(const std::string& in, int extra, size_t need, std::vector<uint8_t>* out) {
    out->clear();
    size_t i = 0;
    while (i < in.size()) {
      const uint8_t b = static_cast<uint8_t>(in[i++]);
      if (i < in.size() && static_cast<uint8_t>(in[i]) == b) {
        if (i + 1 >= in.size()) return false;
        const int count = static_cast<uint8_t>(in[i + 1]) + extra;
        if (count < 2) return false;
        out->insert(out->end(), static_cast<size_t>(count), b);
        i += 2;
      } else {
        out->push_back(b);
      }
      if (out->size() > need) return false;
    }
    return out->size() == need;
  }
};

}  // namespace

Decoded DecodeRpdl(const std::string& stream) { return RpdlDecoder(stream).Run(); }

bool ReadRpdlRuns(const std::string& in, int mode, size_t need, std::vector<uint8_t>* out) {
  return RpdlDecoder::ReadRuns(in, mode == 4 ? 2 : 0, need, out);
}

}  // namespace pdl
