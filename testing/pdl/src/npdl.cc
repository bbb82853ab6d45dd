// NPDL read back into pages: the text-mode commands (FS and ESC with decimal parameters ending
// in "."), the vector mode between FS "Y" and FS "Z" (two letters, parameters, ";"), the
// printer form recorded between FS "u1." and FS "U" CR and printed where FS "u2." asks, the
// ruled lines and boxes of FS "l", raster images (FS "i": plain, or compression 1, the
// one-dimensional fax code with its bits least significant first, read by libtiff) and the
// form feed. Every command is one of a known list; any other byte is an error.
//
// Coordinates are dots of the unit FS "<1/N,i." sets (400 without one); ESC "F" positions
// are 1/240 inch. Text is one filled cell per character: the size of FS "07S" (1/720 inch)
// scaled by FS "m", its baseline at the text position, turned by FS "a". Lines are stroked
// with a square brush of the line width; arcs are drawn as short segments. Every line is drawn
// solid: "LT" names a pattern number and a length, and nothing fixes the dashes a pattern
// number makes, so the line type is read and not drawn.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

// --- Compression 1 through libtiff --------------------------------------------------------

struct NpdlMemTiff {
  // Backs the client callbacks below: the whole file sits in bytes, and at is the read position
  // that MemRead and MemSeek move. It must outlive the TIFF handle, which holds a pointer to it.
  std::string bytes;
  size_t at = 0;
};

// Copies at most what is left after at: with 200 bytes, at 190 and n 50 it copies 10. A position
// beyond the end yields 0 bytes, because the inner min stops the unsigned subtraction from
// wrapping.
tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
  NpdlMemTiff* m = static_cast<NpdlMemTiff*>(h);
  size_t k = std::min(static_cast<size_t>(n), m->bytes.size() - std::min(m->at, m->bytes.size()));
  memcpy(buf, m->bytes.data() + m->at, k);
  m->at += k;
  return static_cast<tsize_t>(k);
}
tsize_t MemWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  NpdlMemTiff* m = static_cast<NpdlMemTiff*>(h);
  if (whence == SEEK_SET) m->at = off;
  else if (whence == SEEK_CUR) m->at += off;
  else m->at = m->bytes.size() + off;
  return m->at;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<NpdlMemTiff*>(h)->bytes.size(); }
// Returning 0 tells libtiff that no mapping is available, so the data is fetched through MemRead.
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// Low byte first, to match the "II" byte order mark that DecodeMh writes.
void Put16(std::string* s, int v) { s->push_back(char(v & 255)), s->push_back(char(v >> 8 & 255)); }
void Put32(std::string* s, uint32_t v) { Put16(s, v & 0xFFFF), Put16(s, v >> 16); }

void NpdlQuiet(const char*, const char*, va_list) {}

// The rows of a one-dimensional fax coded image (white runs first, black = 1 bits).
bool DecodeMh(const std::string& data, int width, int height, std::vector<uint8_t>* rows) {
  // libtiff reads files, not bare fax data, so a minimal one-strip TIFF is built in memory around
  // the data: header, one directory, then the strip.
  NpdlMemTiff m;
  std::string& t = m.bytes;
  t = "II";
  Put16(&t, 42);
  Put32(&t, 8);
  struct Tag {
    int tag, type;
    uint32_t value;
  };
  // The strip starts after the 8-byte header, the 2-byte entry count, ten 12-byte entries and the
  // 4-byte next-directory offset: 8 + 2 + 120 + 4 = 134. Adding a tag means changing the 10 here,
  // in the array size and in the count written below.
  const uint32_t strip = 8 + 2 + 10 * 12 + 4;
  // Entries stay in ascending tag order, as TIFF requires. 259 = 3 with 292 = 0 selects
  // one-dimensional fax coding, 262 = 0 makes 0 bits white, and 266 = 2 says the bits come least
  // significant first.
  const Tag tags[10] = {{256, 4, uint32_t(width)}, {257, 4, uint32_t(height)}, {258, 3, 1},
                        {259, 3, 3},  {262, 3, 0},  {266, 3, 2},  {273, 4, strip},
                        {278, 4, uint32_t(height)}, {279, 4, uint32_t(data.size())}, {292, 4, 0}};
  Put16(&t, 10);
  for (const Tag& g : tags) {
    Put16(&t, g.tag), Put16(&t, g.type), Put32(&t, 1);
    // A 16-bit value takes the first two bytes of the four-byte value field; the zero pads the
    // rest, so each entry stays 12 bytes long.
    if (g.type == 3) Put16(&t, int(g.value)), Put16(&t, 0);
    else Put32(&t, g.value);
  }
  Put32(&t, 0);
  t += data;
  // libtiff keeps these handlers for the whole process, so the silence outlasts this call.
  TIFFSetErrorHandler(NpdlQuiet);
  TIFFSetWarningHandler(NpdlQuiet);
  TIFF* tif = TIFFClientOpen("npdl", "rm", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                             MemMap, MemUnmap);
  if (!tif) return false;
  const size_t row = (static_cast<size_t>(width) + 7) / 8;
  // Rows start out white, so whatever the decoder does not fill reads as white. Any positive byte
  // count is accepted as success.
  rows->assign(row * height, 0);
  tsize_t got = TIFFReadEncodedStrip(tif, 0, rows->data(), static_cast<tsize_t>(rows->size()));
  TIFFClose(tif);
  return got > 0;
}

// --- The stream ----------------------------------------------------------------------------

struct NpdlPaper {
  const char* name;
  int w, h;  // points
};
// Portrait sizes; P() swaps width and height for landscape.
constexpr NpdlPaper kNpdlPapers[] = {{"PC", 283, 420}, {"A5", 420, 595}, {"A4", 595, 842},
                             {"A3", 842, 1191}, {"B5", 516, 729}, {"B4", 729, 1032},
                             {"LT", 612, 792},  {"LP", 612, 1008}};

// Interprets a stream one command at a time: Run calls Step, which hands over to FsCommand or
// VectorCommand or draws a character. Text, vector and paper settings persist from page to page,
// while the page itself is opened by the first thing that needs it.
class NpdlReader {
 public:
  explicit NpdlReader(Decoded* out) : out_(out) {}

  // Stops at the first command that fails and reports the offset where that command began. A
  // message already set, such as the one for a bad compressed image, is kept. When a form fails,
  // the outer Run replaces the offset inside the form with that of the FS "u2." that printed it.
  bool Run(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const size_t start = i;
      if (!Step(s, &i)) {
        if (out_->error.empty()) out_->error = "unknown command";
        out_->offset = base_ + start;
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
  size_t base_ = 0;
  int dpi_ = 400;
  int paper_w_ = 595, paper_h_ = 842;
  bool landscape_ = false;
  Page page_;
  bool open_ = false, drawn_ = false;
  // Text.
  int x_ = 0, y_ = 0, margin_x_ = 0, size_ = 120, angle_ = 0;
  // Height numerator and denominator, then width numerator and denominator, as Character applies
  // them.
  int ratio_[4] = {1, 1, 1, 1};
  // True when each byte is a character of its own; false when text comes as two-byte codes, with a
  // 0 byte introducing a single-byte one.
  bool pica_ = false;
  // Vector.
  bool vector_ = false, fill_ = false;
  int px_ = 0, py_ = 0, lw_ = 1, grey_ = 100;
  // Ruled lines.
  int rule_w_ = 1;
  std::string form_;
  int form_depth_ = 0;

  // Opens the page on first use, so paper, orientation and unit must be set before anything is
  // drawn; later changes apply to the next page. A4 at 400 dots per inch gives 595 * 400 / 72 =
  // 3306 by 4678 dots.
  Page& P() {
    if (!open_) {
      int w = landscape_ ? paper_h_ : paper_w_, h = landscape_ ? paper_w_ : paper_h_;
      page_ = Page(static_cast<int>(std::lround(w * dpi_ / 72.0)),
                   static_cast<int>(std::lround(h * dpi_ / 72.0)));
      open_ = true;
    }
    drawn_ = true;
    return page_;
  }
  void EndPage() {
    // Opens a page if none is open, so a form feed with nothing drawn still produces a blank page.
    P();
    out_->pages.push_back(page_);
    open_ = drawn_ = false;
  }

  // Digits, signs, commas, slashes and points up to (not including) the terminator.
  static bool Params(const std::string& s, size_t* i, char end, std::string* text) {
    // Accepts whatever bytes precede the terminator, up to 200 of them, which bounds the search
    // when the terminator is missing. On failure *i stays where it was.
    size_t j = *i;
    while (j < s.size() && s[j] != end && j - *i < 200) ++j;
    if (j >= s.size() || s[j] != end) return false;
    *text = s.substr(*i, j - *i);
    *i = j + 1;
    return true;
  }
  // Picks out the integers and skips whatever lies between them, so "1/400,i" gives 1 and 400.
  // Empty fields leave no entry: "5,,7" gives two values, not three. Callers that check the count
  // rely on this.
  static std::vector<int> Ints(const std::string& text) {
    std::vector<int> v;
    const char* p = text.c_str();
    while (*p) {
      char* e = nullptr;
      long n = strtol(p, &e, 10);
      if (e == p) {
        ++p;
        continue;
      }
      v.push_back(static_cast<int>(n));
      p = e;
    }
    return v;
  }
  // Needs exactly count digits; on failure neither *i nor *value is touched, so a member passed in
  // keeps its old value.
  static bool Digits(const std::string& s, size_t* i, int count, int* value) {
    if (*i + count > s.size()) return false;
    int v = 0;
    for (int k = 0; k < count; ++k) {
      char c = s[*i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    *value = v;
    *i += count;
    return true;
  }

  void Stroke(int x0, int y0, int x1, int y1, int width) {
    Page& p = P();
    const int h = std::max(width, 1);
    // One brush print per dot along the longer axis leaves no gaps at any slope. A line of zero
    // length still prints one square, and a width below 1 counts as 1.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= steps; ++k) {
      int x = steps ? x0 + (x1 - x0) * k / steps : x0, y = steps ? y0 + (y1 - y0) * k / steps : y0;
      p.FillRect(x - h / 2, y - h / 2, x - h / 2 + h, y - h / 2 + h);
    }
  }
  // A quarter of a circle from (x0, y0) to (x1, y1) about the centre.
  void Arc(double cx, double cy, double r, double a0, double a1, int width) {
    // Each segment starts where the previous one ended, so the pieces join. The sweep runs from a0
    // to a1 in either direction and need not be a quarter turn.
    const int n = 24;
    double lx = cx + r * std::cos(a0), ly = cy + r * std::sin(a0);
    for (int k = 1; k <= n; ++k) {
      double a = a0 + (a1 - a0) * k / n;
      double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
      Stroke(int(std::lround(lx)), int(std::lround(ly)), int(std::lround(x)), int(std::lround(y)),
             width);
      lx = x, ly = y;
    }
  }
  // Grey as a 4 x 4 ordered pattern: level % of the dots black.
  void Fill(int x0, int y0, int x1, int y1, int level) {
    // A dot is set when its rank times 100 is below level times 16: level 50 gives 800, so ranks 0
    // to 7 print, 8 dots of 16. The pattern is tied to page coordinates, not to the rectangle, so
    // neighbouring fills join without a seam and Flood can fill dot by dot.
    static const int kOrder[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    Page& p = P();
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width()), y1 = std::min(y1, p.height());
    if (level >= 100) return p.FillRect(x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (kOrder[(y & 3) * 4 + (x & 3)] * 100 < level * 16) p.Set(x, y);
  }

  // Draws and records one cell at the text position. With size 120 at 400 dots per inch the full
  // cell is 120 * 400 / 720 = 66 dots, a half one 33, before the ratios. A zero denominator counts
  // as 1.
  void Character(const std::string& code, bool half) {
    const int full = size_ * dpi_ / 720;
    int w = (half ? full / 2 : full) * ratio_[2] / std::max(ratio_[3], 1);
    int h = full * ratio_[0] / std::max(ratio_[1], 1);
    int x0, y0, x1, y1;
    // The width follows the writing direction and the height stands on the baseline: at 90 the
    // text runs up the page, with the cell to the left of x_. An angle that is not a quarter turn
    // gets the upright box.
    switch (angle_) {
      case 90: x0 = x_ - h, x1 = x_, y0 = y_ - w, y1 = y_; break;
      case 180: x0 = x_ - w, x1 = x_, y0 = y_, y1 = y_ + h; break;
      case 270: x0 = x_, x1 = x_ + h, y0 = y_, y1 = y_ + w; break;
      default: x0 = x_, x1 = x_ + w, y0 = y_ - h, y1 = y_; break;
    }
    Page& p = P();
    p.FillRect(x0, y0, x1 - 1, y1 - 1);
    Cell c;
    c.x = x0, c.y = y0, c.width = x1 - x0, c.height = y1 - y0, c.code = code;
    c.charset = half ? 1 : 2;
    p.cells.push_back(c);
    x_ += angle_ == 0 || angle_ == 180 ? w : 0;
  }

  bool Image(const std::string& s, size_t* i) {
    std::string text;
    if (!Params(s, i, '.', &text)) return false;
    // w,h,compression,a/b,c/d,bytes,dpi
    std::vector<int> v = Ints(text);
    // The two fractions contribute two integers each, which makes nine.
    if (v.size() != 9) return false;
    const int w = v[0], h = v[1], comp = v[2], n = v[7], idpi = v[8] > 0 ? v[8] : dpi_;
    // The byte count is checked against the stream before the data is cut out; the data starts
    // right after the ".".
    if (w <= 0 || h <= 0 || n < 0 || *i + n > s.size() || (comp != 0 && comp != 1)) return false;
    const std::string data = s.substr(*i, n);
    *i += n;
    const size_t row = (static_cast<size_t>(w) + 7) / 8;
    std::vector<uint8_t> rows;
    if (comp == 0) {
      // Plain data must be exactly h rows, each padded to whole bytes; otherwise the loop below
      // could read outside rows.
      if (static_cast<size_t>(n) != row * h) return false;
      rows.assign(data.begin(), data.end());
    } else if (!DecodeMh(data, w, h, &rows)) {
      out_->error = "bad compressed image";
      return false;
    }
    Page& p = P();
    // Each black image dot becomes a rectangle whose far edge is the next dot's near edge, so
    // scaling leaves no gaps: at 200 in a 400 unit, dot 3 covers 6 to 8. When the image is finer
    // than the unit, the two edges can coincide and the max keeps the dot at least one wide.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rows[y * row + x / 8] & (0x80 >> (x % 8))) {
          int px = x_ + x * dpi_ / idpi, py = y_ + y * dpi_ / idpi;
          int px1 = x_ + (x + 1) * dpi_ / idpi, py1 = y_ + (y + 1) * dpi_ / idpi;
          p.FillRect(px, py, std::max(px1, px + 1), std::max(py1, py + 1));
        }
    return true;
  }

  bool Rule(const std::string& s, size_t* i) {
    std::string text;
    if (!Params(s, i, '.', &text)) return false;
    std::vector<int> v = Ints(text);
    if (v.size() < 4) return false;
    const int x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3];
    // The first of these letters in the text chooses the shape: L a line, B a box, R rounded
    // corners.
    const size_t kind = text.find_first_of("LBR");
    if (kind == std::string::npos) return false;
    const char k = text[kind];
    if (k == 'L') {
      Stroke(x1, y1, x2, y2, rule_w_);
    } else if (k == 'B') {
      Stroke(x1, y1, x2, y1, rule_w_), Stroke(x2, y1, x2, y2, rule_w_);
      Stroke(x2, y2, x1, y2, rule_w_), Stroke(x1, y2, x1, y1, rule_w_);
    } else {
      // The radius is the fifth number, used when at least six are present; otherwise it is 0.
      const int r = v.size() >= 6 ? v[4] : 0;
      const std::string corner = text.substr(kind + 2, 2);
      const double pi = 3.14159265358979;
      // y grows down the page, so angles turn clockwise: pi points left and 1.5 * pi points up.
      // "LT" therefore sweeps from the left side to the top.
      auto arc = [&](const std::string& c) {
        if (c == "LT") Arc(x1 + r, y1 + r, r, pi, 1.5 * pi, rule_w_);
        if (c == "TR" || c == "RT") Arc(x2 - r, y1 + r, r, 1.5 * pi, 2 * pi, rule_w_);
        if (c == "RB" || c == "BR") Arc(x2 - r, y2 - r, r, 0, 0.5 * pi, rule_w_);
        if (c == "BL") Arc(x1 + r, y2 - r, r, 0.5 * pi, pi, rule_w_);
      };
      // A comma here means that no corner is named: all four arcs are drawn, with the sides
      // shortened by r at both ends. A named corner draws its arc alone.
      if (corner[0] == ',') {
        Stroke(x1 + r, y1, x2 - r, y1, rule_w_), Stroke(x2, y1 + r, x2, y2 - r, rule_w_);
        Stroke(x2 - r, y2, x1 + r, y2, rule_w_), Stroke(x1, y2 - r, x1, y1 + r, rule_w_);
        for (const char* c : {"LT", "TR", "RB", "BL"}) arc(c);
      } else {
        arc(corner);
      }
    }
    return true;
  }

  bool FsCommand(const std::string& s, size_t* i) {
    if (*i >= s.size()) return false;
    const char c = s[(*i)++];
    std::string text;
    switch (c) {
      // Consumed without effect; left unread, their parameters would be taken for text.
      case 'd': case 'p': case 'x': case '\'': case 'c': case '$': case 't':
        return Params(s, i, '.', &text);
      case '<': {
        if (!Params(s, i, '.', &text)) return false;
        std::vector<int> v = Ints(text);
        if (v.size() < 2 || v[1] <= 0) return false;
        // Positions, widths and the open page are held in dots and are not rescaled when the unit
        // changes.
        dpi_ = v[1];
        return true;
      }
      case 'f': {
        if (!Params(s, i, '.', &text) || text.empty()) return false;
        // Any first letter but L means portrait. A text longer than 9 characters, or one without a
        // known name after its first letter, leaves the paper size as it was.
        landscape_ = text[0] == 'L';
        for (const NpdlPaper& p : kNpdlPapers)
          if (text.find(p.name, 1) != std::string::npos && text.size() <= 9)
            paper_w_ = p.w, paper_h_ = p.h;
        return true;
      }
      case 'e': {
        if (!Params(s, i, '.', &text)) return false;
        // Makes the current x the left margin without moving; the two-number form below sets both
        // the position and the margin.
        if (text.rfind(",,,", 0) == 0) {
          margin_x_ = x_;
          return true;
        }
        std::vector<int> v = Ints(text);
        if (v.size() != 2) return false;
        x_ = margin_x_ = v[0], y_ = v[1];
        return true;
      }
      case 'i': return Image(s, i);
      case 'l': return Rule(s, i);
      case 'a': {
        if (!Params(s, i, '.', &text)) return false;
        std::vector<int> v = Ints(text);
        if (v.size() != 3) return false;
        // Brings the angle into 0 to 359, negative ones included: -90 becomes 270, which Character
        // can match.
        angle_ = ((v[2] % 360) + 360) % 360;
        return true;
      }
      case 'R': angle_ = 0; return true;
      case 'm': {
        if (!Params(s, i, '.', &text)) return false;
        std::vector<int> v = Ints(text);
        if (v.size() != 4) return false;
        std::copy(v.begin(), v.end(), ratio_);
        return true;
      }
      case '"':
        if (*i + 2 > s.size() || s[*i + 1] != '.') return false;
        *i += 2;
        return true;
      case 'u': {
        if (*i + 2 > s.size() || s[*i + 1] != '.') return false;
        const char what = s[*i];
        *i += 2;
        if (what == '1') {
          // The form is stored as raw bytes and not interpreted, so an error in it shows up when
          // it is printed. A new recording replaces the previous one.
          const size_t end = s.find("\x1cU\r", *i);
          if (end == std::string::npos) return false;
          form_ = s.substr(*i, end - *i);
          *i = end + 3;
          return true;
        }
        if (what != '2') return false;
        if (form_depth_ > 0) return false;
        ++form_depth_;
        // The form runs in a fresh reader that gets just the unit and the current page, so its
        // text and vector settings start from the defaults and do not leak back. The page is
        // copied in and copied back afterwards.
        NpdlReader sub(out_);
        sub.dpi_ = dpi_, sub.page_ = P(), sub.open_ = true;
        bool ok = sub.Run(form_);
        page_ = sub.page_;
        --form_depth_;
        return ok;
      }
      // Stays on until FS "Z"; Step looks for FS first, so FS commands still work in between.
      case 'Y': vector_ = true; return true;
      case 'Z': vector_ = false; return true;
      case '0': {
        // 05F2-, 06F, 07S and 04L designations.
        if (*i + 2 > s.size()) return false;
        const std::string head = s.substr(*i, 2);
        *i += 2;
        if (head == "7S") {
          if (*i + 2 > s.size() || (s[*i] != '1' && s[*i] != '2') || s[*i + 1] != '-') return false;
          *i += 2;
          return Digits(s, i, 4, &size_);
        }
        if (head == "6F") {
          // Five bytes are consumed: the first selects single-byte text when it is 1, the second
          // must be "-", and the other three are not checked.
          if (*i + 5 > s.size() || s[*i + 1] != '-') return false;
          *i += 5;
          pica_ = s[*i - 5] == '1';
          return true;
        }
        if (head == "5F") {
          if (*i + 3 > s.size() || s.compare(*i, 2, "2-") != 0) return false;
          *i += 2;
          while (*i < s.size() && s[*i] >= '0' && s[*i] <= '9') ++*i;
          return true;
        }
        if (head == "4L") {
          if (*i >= s.size() || !strchr("STHQCD", s[*i])) return false;
          ++*i;
          size_t j = *i;
          while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
          if (j - *i < 2) return false;
          // The first digit after the letter is not part of the width, hence the minimum of two
          // digits: "S103" gives width 3. A width of 0 becomes 1.
          rule_w_ = std::max(1, atoi(s.substr(*i + 1, j - *i - 1).c_str()));
          *i = j;
          return true;
        }
        return false;
      }
      default: return false;
    }
  }

  bool VectorCommand(const std::string& s, size_t* i) {
    // Reads two capitals, then a run of digits and ",.-/", then a ";" that may be absent. The
    // parameters are consumed before the operation is looked up, so the quiet ones need no code of
    // their own.
    if (*i + 2 > s.size()) return false;
    const std::string op = s.substr(*i, 2);
    if (!isupper(static_cast<unsigned char>(op[0])) || !isupper(static_cast<unsigned char>(op[1])))
      return false;
    *i += 2;
    size_t j = *i;
    while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || strchr(",.-/", s[j]))) ++j;
    const std::string text = s.substr(*i, j - *i);
    *i = j;
    if (*i < s.size() && s[*i] == ';') ++*i;
    std::vector<int> v = Ints(text);
    static const char* const kQuiet[] = {"IN", "SU", "PD", "PU", "LT", "PP", "PM"};
    for (const char* q : kQuiet)
      if (op == q) return true;
    if (op == "XX") return fill_ = !v.empty() && v[0] == 1, true;
    if (op == "LW") return lw_ = v.empty() ? 1 : std::max(1, v[0]), true;
    // No parameter means black, and a second value of 100 means grey 0, which sets no dots: "SG30"
    // gives 30, "SG30,100" gives 0.
    if (op == "SG") return grey_ = v.empty() ? 100 : (v.size() > 1 && v[1] == 100 ? 0 : v[0]), true;
    if (op == "MA") {
      if (v.size() != 2) return false;
      px_ = v[0], py_ = v[1];
      return true;
    }
    if (op == "PA") {
      if (v.size() % 2) return false;
      // Takes any number of points, each line starting where the last ended; the pen is left at
      // the final point.
      for (size_t k = 0; k + 1 < v.size(); k += 2) Stroke(px_, py_, v[k], v[k + 1], lw_), px_ = v[k], py_ = v[k + 1];
      return true;
    }
    if (op == "RA" || op == "EA") {
      if (v.size() != 2) return false;
      // EA outlines whatever the fill setting, RA when filling is off. The pen stays at the
      // starting corner.
      if (op == "RA" && fill_) {
        Fill(px_, py_, v[0], v[1], grey_);
      } else {
        Stroke(px_, py_, v[0], py_, lw_), Stroke(v[0], py_, v[0], v[1], lw_);
        Stroke(v[0], v[1], px_, v[1], lw_), Stroke(px_, v[1], px_, py_, lw_);
      }
      return true;
    }
    if (op == "AT") {
      // An arc tangent to the lines from the pen to the corner and from the corner to the end.
      if (v.size() != 5) return false;
      const double cx0 = v[0], cy0 = v[1], ex = v[2], ey = v[3], r = v[4];
      double ux = px_ - cx0, uy = py_ - cy0, wx = ex - cx0, wy = ey - cy0;
      const double lu = std::hypot(ux, uy), lv = std::hypot(wx, wy);
      // Without two distinct directions or a positive radius there is no arc; the command is
      // accepted and the pen stays put.
      if (lu == 0 || lv == 0 || r <= 0) return true;
      ux /= lu, uy /= lu, wx /= lv, wy /= lv;
      // For a right-angled corner, the tangent points lie r along each line and the centre is r
      // along both. Pen (0,0), corner (100,0), end (100,20) and r 20 give tangent points (80,0)
      // and (100,20) and centre (80,20).
      const double t1x = cx0 + ux * r, t1y = cy0 + uy * r, t2x = cx0 + wx * r, t2y = cy0 + wy * r;
      Stroke(px_, py_, int(t1x), int(t1y), lw_);
      const double ccx = cx0 + (ux + wx) * r, ccy = cy0 + (uy + wy) * r;
      double a0 = std::atan2(t1y - ccy, t1x - ccx), a1 = std::atan2(t2y - ccy, t2x - ccx);
      // atan2 jumps at pi, so a1 is shifted by a full turn to make the arc go the short way: from
      // 3.0 to -3.0 becomes 3.0 to about 3.28.
      if (a1 - a0 > 3.14159265358979) a1 -= 2 * 3.14159265358979;
      if (a0 - a1 > 3.14159265358979) a1 += 2 * 3.14159265358979;
      Arc(ccx, ccy, r, a0, a1, lw_);
      px_ = v[2], py_ = v[3];
      return true;
    }
    if (op == "PI") {
      if (fill_) Flood(px_, py_);
      return true;
    }
    return false;
  }

  // The closed area around (x, y) in the current grey.
  void Flood(int x, int y) {
    Page& p = P();
    // Starting off the page or on a black dot fills nothing.
    if (x < 0 || y < 0 || x >= p.width() || y >= p.height() || p.Get(x, y)) return;
    std::vector<uint8_t> seen(static_cast<size_t>(p.width()) * p.height(), 0);
    std::vector<std::pair<int, int>> stack{{x, y}}, area;
    // An explicit stack, since recursing over millions of dots would exhaust the call stack. Dots
    // may be pushed more than once; seen drops the repeats. Spreading in four directions keeps a
    // diagonal line of touching dots tight, and an area that is not closed runs on to the page
    // edge.
    while (!stack.empty()) {
      auto [a, b] = stack.back();
      stack.pop_back();
      if (a < 0 || b < 0 || a >= p.width() || b >= p.height()) continue;
      size_t k = static_cast<size_t>(b) * p.width() + a;
      if (seen[k] || p.Get(a, b)) continue;
      seen[k] = 1;
      area.push_back({a, b});
      stack.push_back({a + 1, b}), stack.push_back({a - 1, b});
      stack.push_back({a, b + 1}), stack.push_back({a, b - 1});
    }
    for (auto [a, b] : area) Fill(a, b, a + 1, b + 1, grey_);
  }

  // Handles one command and leaves *i after it. The order of tests matters: FS comes before vector
  // mode so that FS "Z" can end it, and the control codes come before text so that they work in
  // both text modes.
  bool Step(const std::string& s, size_t* i) {
    const unsigned char c = static_cast<unsigned char>(s[*i]);
    if (c == 0x1C) {
      ++*i;
      return FsCommand(s, i);
    }
    if (vector_) return VectorCommand(s, i);
    if (c == 0x1B) {
      if (*i + 1 >= s.size()) return false;
      const char k = s[*i + 1];
      *i += 2;
      int v = 0;
      switch (k) {
        case 'c':
          if (*i >= s.size() || s[*i] != '1') return false;
          ++*i;
          if (*i < s.size() && s[*i] == ' ') ++*i;
          // Resets the angle, the ratios and the text mode; position, size, unit and page are
          // kept.
          angle_ = 0, ratio_[0] = ratio_[1] = ratio_[2] = ratio_[3] = 1, pica_ = false;
          return true;
        case '\0': case '!': case '"': case 't': case 'K': pica_ = false; return true;
        case 'H': pica_ = true; return true;
        case 'F':
          if (!Digits(s, i, 4, &v)) return false;
          // From 1/240 inch to dots: "0240" at 400 dots per inch gives x 400.
          x_ = v * dpi_ / 240;
          return true;
        case 'T': return Digits(s, i, 2, &v);
        default: return false;
      }
    }
    if (c == 0x0D) {
      // Returns to the margin without moving down; y_ changes through FS "e".
      x_ = margin_x_;
      ++*i;
      return true;
    }
    if (c == 0x0C) {
      ++*i;
      EndPage();
      return true;
    }
    if (pica_) {
      if (c < 0x20 || c == 0x7F) return false;
      Character(std::string(1, char(c)), true);
      ++*i;
      return true;
    }
    if (c == 0x00) {
      if (*i + 1 >= s.size()) return false;
      Character(s.substr(*i + 1, 1), true);
      *i += 2;
      return true;
    }
    // Both bytes of a two-byte code must lie in 0x21 to 0x7E, so a space or a byte above that
    // range is an error in this mode.
    if (c >= 0x21 && c <= 0x7E && *i + 1 < s.size()) {
      const unsigned char t = static_cast<unsigned char>(s[*i + 1]);
      if (t < 0x21 || t > 0x7E) return false;
      Character(s.substr(*i, 2), false);
      *i += 2;
      return true;
    }
    return false;
  }
};

}  // namespace

// Pages completed before an error remain in the result beside the error and its offset. The check
// for an unfinished page is made when the whole stream was read without one.
Decoded DecodeNpdl(const std::string& stream) {
  Decoded d;
  NpdlReader r(&d);
  if (r.Run(stream)) r.Finish(stream.size());
  return d;
}

}  // namespace pdl
