// KM708 label streams (the KM708A at 8 dots a millimetre, the KM708B at 12), read from the
// printer's command tables: ECMA-48 control sequences
// (ESC "[", decimal or millimetre parameters separated by ";", one final byte), groups closed
// by ETX CR.
// - The label is an image of the size of ESC [ h ; w ; g u (millimetres; 100 x 100 without
//   one) at the printer's dot, 1/8 or 1/12 mm; ESC [ 2 J clears it; ESC [ n r sets the copies and
//   ESC [ 0 i prints the label that many times (one page each). A stream that ends inside a
//   group or with a label drawn and not printed is an error.
// - ESC [ y ; x ; 1 H addresses the cursor in dots, ESC [ y ; x ; 0 H in millimetres (any
//   decimal number, at the dot it falls in). ESC [ 0 ; l ; w x draws a rule l mm long and w dots
//   wide to the right of the cursor, ESC [ 1 ; l ; w x one downward; the cursor moves to its end.
// - ESC [ ff ; m ; n ; s ; 0 D selects a half-width resident font (0-4) with magnifications m
//   (across) and n (down) and s dots between characters; ESC [ ff ; m ; n ; 0 D a full-width
//   one (10, 12), ESC [ ff ; m ; n ; 0 ; 0 D on the KM708B. The bytes after it are characters
//   (single bytes, or JIS X 0208 pairs for a full-width font), each a cell at the cursor; a
//   character clears its cell first (so a blank wipes what the label held there) and moves the
//   cursor right by its width (plus s). Cells are recorded, not drawn.
// - ESC [ k ; 1 ; h ; 0 ; 1 D with k 24, 36 or 37 is a Code 39 barcode h dots high; its data
//   (the framing "*" optional) runs to ETX CR. Drawn with zint, 2 dots a module; after
//   ESC [ 7 h ESC [ 5 E the symbol runs downward from the cursor, its bars to the right.
#include <zint.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {

namespace {

struct Font {
  int number, height, width;
};
// The resident fonts' cells of the two models (8 and 12 dots a millimetre).
constexpr Font kFonts8[] = {{0, 7, 5},   {1, 16, 12},  {2, 24, 15}, {3, 36, 22},
                            {4, 48, 26}, {10, 16, 16}, {12, 24, 24}};
constexpr Font kFonts12[] = {{0, 7, 5},   {1, 16, 12},  {2, 24, 15}, {3, 36, 22},
                             {4, 48, 29}, {10, 16, 16}, {12, 24, 24}};

const Font* FindFont(int n, int per_mm) {
  for (const Font& f : per_mm == 12 ? kFonts12 : kFonts8)
    if (f.number == n) return &f;
  return nullptr;
}

// The cursor is kept exactly, in 1/24000 mm (a dot is 3000 of them at 8 dots a millimetre,
// 2000 at 12, and a millimetre text of up to three decimals is whole).
constexpr long long kUnitsPerMm = 24000;

// A millimetre parameter as the printer reads a decimal number ("12.5", "3", "0.25", "-0.5"),
// in cursor units; false when it is no number.
bool Millimetres(const std::string& p, long long* units) {
  size_t i = 0;
  const bool minus = !p.empty() && p[0] == '-';
  if (minus) ++i;
  long long whole = 0, part = 0;
  int digits = 0, places = 0;
  bool point = false;
  for (; i < p.size(); ++i) {
    const char c = p[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!isdigit(static_cast<unsigned char>(c)) || ++digits > 9) return false;
    if (point) {
      if (++places > 3) return false;
      part = part * 10 + (c - '0');
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  if (digits == 0) return false;
  for (int k = places; k < 3; ++k) part *= 10;
  const long long u = whole * kUnitsPerMm + part * (kUnitsPerMm / 1000);
  *units = minus ? -u : u;
  return true;
}

// a / b rounded toward minus infinity (b > 0).
long long FloorDiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

bool Integer(const std::string& p, int* v) {
  if (p.empty() || p.size() > 9) return false;
  for (char c : p)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  *v = atoi(p.c_str());
  return true;
}

class Km708Decoder {
 public:
  Km708Decoder(const std::string& s, int per_mm) : s_(s), per_mm_(per_mm) {}

  Decoded Run() {
    NewLabel();
    while (i_ < s_.size() && out_.error.empty()) Step();
    // The printer prints a label only at ESC [ 0 i: a stream cut before it, or inside a group,
    // leaves a label unprinted.
    if (group_at_ != std::string::npos)
      Fail("group not closed by ETX CR", group_at_);
    else if (drawn_)
      Fail("label not printed by ESC [ 0 i", s_.size());
    return out_;
  }

 private:
  void Fail(const std::string& why, size_t at) {
    if (out_.error.empty()) out_.error = why, out_.offset = at;
  }

  void NewLabel() {
    page_ = Page(width_mm_ * per_mm_, height_mm_ * per_mm_);
    drawn_ = false;
  }

  void Step() {
    const unsigned char c = static_cast<unsigned char>(s_[i_]);
    if (c == 0x03) {
      if (i_ + 1 >= s_.size() || s_[i_ + 1] != '\r') return Fail("ETX without CR", i_);
      i_ += 2;
      text_ = 0;
      group_at_ = std::string::npos;
      return;
    }
    if (c == 0x1B) {
      if (i_ + 2 < s_.size() && s_[i_ + 1] == 'c' && s_[i_ + 2] == '1') {
        i_ += 3;
        return;
      }
      if (i_ + 1 >= s_.size() || s_[i_ + 1] != '[') return Fail("ESC without [", i_);
      return Sequence();
    }
    // Single-byte text: ASCII and the half-width katakana, which the writer sends as they are.
    if (text_ == 1 && ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF))) {
      Character(std::string(1, static_cast<char>(c)), 0);
      ++i_;
      return;
    }
    if (text_ == 2 && c >= 0x21 && c <= 0x7E && i_ + 1 < s_.size()) {
      const unsigned char d = static_cast<unsigned char>(s_[i_ + 1]);
      if (d < 0x21 || d > 0x7E) return Fail("JIS pair out of the table", i_);
      Character(s_.substr(i_, 2), 1);
      i_ += 2;
      return;
    }
    Fail("byte outside a command or text", i_);
  }

  long long DotUnits() const { return kUnitsPerMm / per_mm_; }
  // The first dot whose centre lies at or after cursor position u: a rule from a to b inks
  // the dots whose centres lie in [a, b), and a dot address is its dot's left edge.
  int Dot(long long u) const {
    const long long d = DotUnits();
    return static_cast<int>(std::clamp(-FloorDiv(-(2 * u - d), 2 * d), -kFar, kFar));
  }
  // The cursor moved on by `by`, held within kFar dots of the label's corner (a stream of many
  // long rules must not overflow it).
  static long long Moved(long long at, long long by) {
    return std::clamp(at + by, -kFar * 3000, kFar * 3000);
  }
  static constexpr long long kFar = 1 << 20;  // dots
  int X() const { return Dot(cx_); }
  int Y() const { return Dot(cy_); }

  void Character(const std::string& code, int charset) {
    const int w = font_->width * mx_, h = font_->height * my_;
    const int x = X(), y = Y();
    // The cell replaces what the label held under it.
    page_.FillRect(x, y, x + w, y + h, false);
    std::vector<Cell>& cells = page_.cells;
    for (size_t k = cells.size(); k-- > 0;) {
      const Cell& o = cells[k];
      if (o.x < x + w && x < o.x + o.width && o.y < y + h && y < o.y + o.height)
        cells.erase(cells.begin() + static_cast<long>(k));
    }
    Cell cell;
    cell.x = x, cell.y = y, cell.width = w, cell.height = h;
    cell.code = code;
    cell.charset = charset;
    cells.push_back(cell);
    cx_ = Moved(cx_, (w + (charset == 0 ? space_ : 0)) * DotUnits());
    drawn_ = true;
  }

  void Sequence() {
    const size_t start = i_;
    i_ += 2;
    std::string body;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (isdigit(static_cast<unsigned char>(c)) || c == ';' || c == '.' || c == '-') {
        body += c, ++i_;
        continue;
      }
      break;
    }
    if (i_ >= s_.size()) return Fail("sequence without final byte", start);
    const char final = s_[i_++];
    std::vector<std::string> p;
    if (!body.empty()) {
      size_t from = 0;
      for (;;) {
        const size_t to = body.find(';', from);
        p.push_back(body.substr(from, to - from));
        if (to == std::string::npos) break;
        from = to + 1;
      }
    }
    text_ = 0;
    if (group_at_ == std::string::npos) group_at_ = start;
    if (!Command(final, p)) Fail(std::string("unknown command ") + final + " " + body, start);
  }

  bool Command(char final, const std::vector<std::string>& p) {
    int a = 0, b = 0, c = 0, d = 0;
    const std::string one = p.size() == 1 ? p[0] : "";
    switch (final) {
      case 'J':
        if (one != "2") return false;
        NewLabel();
        return true;
      case 'p':
        return one == "3";
      case 'S':
        return p.empty();
      case 'q':
        return p.size() == 1 && Integer(p[0], &a);
      case 'u':
        if (p.size() != 3 || !Integer(p[0], &a) || !Integer(p[1], &b) || !Integer(p[2], &c))
          return false;
        height_mm_ = a, width_mm_ = b;
        if (!drawn_) NewLabel();
        return true;
      case 'l':
        return one == "7" || one == "3";
      case 'h':
        return one == "7" ? (turned_ = true) : false;
      case 'E':
        if (one == "0") return turned_ = false, true;
        return one == "5" && turned_;
      case 'r':
        if (p.size() != 1 || !Integer(p[0], &a)) return false;
        copies_ = a;
        return true;
      case 'i':
        if (one != "0") return false;
        for (int k = 0; k < copies_; ++k) out_.pages.push_back(page_);
        drawn_ = false;  // printed; the image stays for a label without ESC [ 2 J
        return true;
      case 'H':
        if (p.size() != 3) return false;
        if (p[2] == "1") {
          if (!Integer(p[0], &a) || !Integer(p[1], &b)) return false;
          cy_ = a * DotUnits(), cx_ = b * DotUnits();
          return true;
        }
        if (p[2] == "0") return Millimetres(p[0], &cy_) && Millimetres(p[1], &cx_);
        return false;
      case 'x': {
        long long len = 0;
        if (p.size() != 3 || !Millimetres(p[1], &len) || !Integer(p[2], &b) || len < 0)
          return false;
        const long long across = b * DotUnits();
        if (p[0] == "0") {
          page_.FillRect(X(), Y(), Dot(cx_ + len), Dot(cy_ + across));
          cx_ = Moved(cx_, len);
        } else if (p[0] == "1") {
          page_.FillRect(X(), Y(), Dot(cx_ + across), Dot(cy_ + len));
          cy_ = Moved(cy_, len);
        } else {
          return false;
        }
        drawn_ = true;
        return true;
      }
      case 'D':
        if (p.size() == 5 && Integer(p[0], &a) && (a == 24 || a == 36 || a == 37)) {
          if (p[1] != "1" || !Integer(p[2], &c) || p[3] != "0" || p[4] != "1") return false;
          return Barcode(c);
        }
        if ((p.size() == 5 || p.size() == 4) && Integer(p[0], &a) && Integer(p[1], &b) &&
            Integer(p[2], &c) && p.back() == "0") {
          font_ = FindFont(a, per_mm_);
          // Magnifications past 99 are no printer's (and would overflow a cell's size).
          if (!font_ || b < 1 || c < 1 || b > 99 || c > 99) return false;
          // A double-byte run: four parameters on the KM708A, five (spacing 0) on the KM708B.
          const bool full = a >= 10;
          if (full && p.size() != (per_mm_ == 12 ? 5u : 4u)) return false;
          if (full && p.size() == 5 && p[3] != "0") return false;
          if (!full && p.size() != 5) return false;
          if (!full && !Integer(p[3], &d)) return false;
          mx_ = b, my_ = c, space_ = full ? 0 : d;
          text_ = full ? 2 : 1;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  bool Barcode(int height) {
    const size_t end = s_.find("\x03\r", i_);
    if (end == std::string::npos) return false;
    std::string data = s_.substr(i_, end - i_);
    if (data.size() >= 2 && data.front() == '*' && data.back() == '*')
      data = data.substr(1, data.size() - 2);
    static const std::string kCode39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    for (char ch : data)
      if (kCode39.find(ch) == std::string::npos) return false;
    zint_symbol* sym = ZBarcode_Create();
    if (!sym) return false;
    sym->symbology = BARCODE_CODE39;
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()));
    const bool ok = rc < ZINT_ERROR && sym->rows >= 1;
    if (ok) {
      const int x = X(), y = Y();
      for (int col = 0; col < sym->width; ++col) {
        if (!((sym->encoded_data[0][col >> 3] >> (col & 7)) & 1)) continue;
        if (turned_)
          page_.FillRect(x, y + 2 * col, x + height, y + 2 * col + 2);
        else
          page_.FillRect(x + 2 * col, y, x + 2 * col + 2, y + height);
      }
      drawn_ = true;
    }
    ZBarcode_Delete(sym);
    if (!ok) return false;
    i_ = end;  // ETX CR closes the group
    return true;
  }

  const std::string& s_;
  const int per_mm_;
  size_t i_ = 0;
  Decoded out_;
  Page page_;
  bool drawn_ = false, turned_ = false;
  int width_mm_ = 100, height_mm_ = 100, copies_ = 1;
  long long cx_ = 0, cy_ = 0;  // the cursor, in 1/24000 mm
  const Font* font_ = nullptr;
  int mx_ = 1, my_ = 1, space_ = 0, text_ = 0;
  size_t group_at_ = std::string::npos;  // the first command of the group ETX CR has not closed
};

}  // namespace

Decoded DecodeKm708(const std::string& stream) { return Km708Decoder(stream, 8).Run(); }
Decoded DecodeKm708b(const std::string& stream) { return Km708Decoder(stream, 12).Run(); }

}  // namespace pdl
