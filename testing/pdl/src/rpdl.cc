// RPDL read back into pages: the text-mode commands (ESC DC2, a command name and decimal
// parameters ending in a blank, or in "@" and a name or data; "?" and "!" commands end in
// ESC and a blank), the single ESC commands (kanji and ANK shifts, decorations, pitch, tray,
// reset), raster images ESC DC2 "G3" (plain, run-compressed with the whole run's length, or
// with the run's further copies), character bytes and the form feed. Every command is one of
// a known list; any other byte is an error.
//
// The resolution is 400 dpi, or 240 after ESC DC2 "YA04,2" or "YI,6". Text positions (H, V)
// are dots; image positions are 1/720 inch, or dots after ESC DC2 "#2". Text is one filled
// cell per character: the kanji size of ESC DC2 "CZ" (1/100 point), half as wide for a
// single-byte character, scaled by ESC DC2 "X", its centre at H and its baseline four fifths
// of its height below its top at V, the next one to its right, or below it in vertical
// writing (ESC DC2 "&4"); a blank (single or full-width) draws no ink.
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
  explicit RpdlDecoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    while (at_ < s_.size() && out_.ok()) Step();
    if (out_.ok() && started_) Fail(s_.size(), "page not ended by a form feed");
    return out_;
  }

 private:
  const std::string& s_;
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

  void Fail(size_t at, const std::string& what) {
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }

  uint8_t At(size_t i) const { return static_cast<uint8_t>(s_[i]); }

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
    const size_t e = s_.find(end, at_);
    if (e == std::string::npos) return false;
    *text = s_.substr(at_, e - at_);
    at_ = e + end.size();
    return true;
  }

  void Step() {
    const uint8_t c = At(at_);
    if (c == kRpdlEsc) return Escape();
    if (c == kRpdlFF) {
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
      if (at_ + 1 >= s_.size()) return Fail(at_, "half a double-byte character");
      Char(s_.substr(at_, 2), true);
      at_ += 2;
      return;
    }
    Char(s_.substr(at_, 1), false);
    ++at_;
  }

  void Char(const std::string& code, bool full) {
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
    if (at_ + 1 >= s_.size()) return Fail(start, "ESC at the end");
    const uint8_t c = At(at_ + 1);
    at_ += 2;
    switch (c) {
      case kDc2: return Dc2(start);
      case 'K': kanji_ = true; return;
      case 'N': case '{': kanji_ = false; return;
      case '}': kanji_ = true; return;
      case 'X': case 'O': case 'W': case '4': return;
      case '\r':
        if (at_ < s_.size() && At(at_) == 'P') { ++at_; return; }
        return Fail(start, "ESC CR without P");
      case 0x1F: {  // pitch: one byte, or two from 0x81
        if (at_ >= s_.size()) return Fail(start, "pitch without its byte");
        at_ += At(at_) >= 0x81 ? 2 : 1;
        if (at_ > s_.size()) return Fail(start, "pitch without its bytes");
        return;
      }
      case 0x19: {  // tray: a number, T or M
        if (at_ >= s_.size()) return Fail(start, "tray without its value");
        if (At(at_) == 'T' || At(at_) == 'M') { ++at_; return; }
        if (!isdigit(At(at_))) return Fail(start, "tray value");
        while (at_ < s_.size() && isdigit(At(at_))) ++at_;
        return;
      }
      case 0x1A:
        if (at_ < s_.size() && At(at_) == 'I') { ++at_; return; }
        return Fail(start, "ESC SUB without I");
      default:
        return Fail(start, "unknown ESC command");
    }
  }

  void Dc2(size_t start) {
    if (at_ >= s_.size()) return Fail(start, "ESC DC2 at the end");
    const uint8_t c = At(at_);
    std::string text;
    if (c == '?' || c == '!') {
      ++at_;
      if (!Until("\x1b ", &text)) return Fail(start, "no ESC blank after the command");
      return;
    }
    // The name and parameters up to a blank or "@".
    size_t e = at_;
    while (e < s_.size() && s_[e] != ' ' && s_[e] != '@') ++e;
    if (e >= s_.size()) return Fail(start, "unended ESC DC2 command");
    const std::string cmd = s_.substr(at_, e - at_);
    const bool named = s_[e] == '@';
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
      if (at_ + need > s_.size()) return Fail(start, "image data short");
      bits.assign(s_.begin() + static_cast<long>(at_), s_.begin() + static_cast<long>(at_ + need));
      at_ += need;
    } else if (mode == 2 || mode == 4) {
      if (n.size() != 7 || n[6] < 0) return Fail(start, "compressed image parameters");
      const size_t len = static_cast<size_t>(n[6]);
      if (at_ + len > s_.size()) return Fail(start, "image data short");
      if (!ReadRuns(s_.substr(at_, len), mode == 4 ? 2 : 0, need, &bits))
        return Fail(start, "compressed image data");
      at_ += len;
    } else {
      return Fail(start, "image mode");
    }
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
