// The SATO label language as read here, from its command table: every command is ESC and a
// name, its parameters running to the next ESC (or STX / ETX), so a text or barcode datum is
// what stands between its command and the next ESC.
//
// - Framing: a job is STX .. ETX around all its blocks, or each ESC A .. ESC Z block in its
//   own STX .. ETX; an STX inside a block, an ETX without an STX, a block inside a block or a
//   byte outside every block is an error, as is a stream that ends inside either.
// - A block with ESC & stores what it draws as the overlay (ESC *& clears it); a block with
//   ESC Q is a label: one page, with the overlay drawn where ESC / calls it. Other blocks
//   (set-up, job clear, reset) draw nothing.
// - ESC V / ESC H place the next item (dots at 300 dpi from the base point of ESC A3V..H..).
//   ESC % n turns the items after it by n x 90 degrees counter-clockwise about their point
//   (the unturned item hangs right and down from it). ESC L hh vv enlarges characters.
// - Characters are cells, not drawn (the tests read them as cells): ESC X20 5 x 9, X21 17 x 17,
//   X22 24 x 24, X24 48 x 48 (",1" after 24), ESC K / ESC k with font 8 (16 x 16) or 9 (24 x
//   24) and B or D, one-byte characters half as wide; ESC KC1 / KC0 bracket a kanji run.
// - ESC FW ww ww V h H w is a frame of line width ww, its sides h and w apart, each hanging
//   right of or below its line; ESC FW ww H n and
//   ESC FW ww V n are rules n long, ww thick, right of or below the point.
// - Barcodes are drawn with zint from the command's data: ESC BT t ns ws nb wb registers
//   element widths for ESC BW mm hhh data; ESC B (1:3), ESC D (1:2), ESC BD (1:2.5) print at
//   fixed ratios times mm; ESC BG mm hhh prints CODE128 from its code-set text; JAN-13 (3),
//   JAN-8 (4), UPC-A (H) and UPC-E (E) have modules of mm dots. ESC OB and ESC X22, after a
//   barcode are its readable line (cells).
#include <zint.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

constexpr char kEsc = 0x1B, kStx = 0x02, kEtx = 0x03;
constexpr int kSatoWidth = 2480, kSatoHeight = 3508;  // A4 at 300 dpi

struct Place {
  int x = 0, y = 0, turn = 0;
};

// The box an unturned w x h item at the place covers once turned.
void TurnedBox(const Place& p, int w, int h, int* x0, int* y0, int* x1, int* y1) {
  switch (p.turn & 3) {
    case 0:
      *x0 = p.x, *y0 = p.y, *x1 = p.x + w, *y1 = p.y + h;
      break;
    case 1:
      *x0 = p.x, *y0 = p.y - w, *x1 = p.x + h, *y1 = p.y;
      break;
    case 2:
      *x0 = p.x - w, *y0 = p.y - h, *x1 = p.x, *y1 = p.y;
      break;
    default:
      *x0 = p.x - h, *y0 = p.y, *x1 = p.x, *y1 = p.y + w;
      break;
  }
}

// A rectangle of the unturned item (offsets u along its width, v along its height).
void FillTurned(Page& page, const Place& p, int u0, int v0, int u1, int v1) {
  int x0, y0, x1, y1;
  switch (p.turn & 3) {
    case 0:
      x0 = p.x + u0, x1 = p.x + u1, y0 = p.y + v0, y1 = p.y + v1;
      break;
    case 1:
      x0 = p.x + v0, x1 = p.x + v1, y0 = p.y - u1, y1 = p.y - u0;
      break;
    case 2:
      x0 = p.x - u1, x1 = p.x - u0, y0 = p.y - v1, y1 = p.y - v0;
      break;
    default:
      x0 = p.x - v1, x1 = p.x - v0, y0 = p.y + u0, y1 = p.y + u1;
      break;
  }
  page.FillRect(x0, y0, x1, y1);
}

bool Digits(const std::string& s, size_t at, size_t n, int* out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// A whole decimal number: s is nothing but digits.
bool Number(const std::string& s, int* out) {
  return !s.empty() && s.size() < 9 && Digits(s, 0, s.size(), out);
}

// The modules of a zint symbol's first row as runs (bar first), in modules.
bool ZintRuns(int symbology, const std::string& data, std::vector<int>* runs, std::string* why) {
  zint_symbol* sym = ZBarcode_Create();
  if (!sym) return false;
  sym->symbology = symbology;
  sym->input_mode = DATA_MODE;
  const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.data()),
                                 static_cast<int>(data.size()));
  bool ok = rc < ZINT_ERROR && sym->rows >= 1;
  if (!ok) *why = std::string("zint: ") + sym->errtxt;
  if (ok) {
    // EAN and UPC symbols keep their guard bars in the last row.
    const int row = sym->rows - 1;
    runs->clear();
    bool last = true;
    int count = 0;
    for (int col = 0; col < sym->width; ++col) {
      const bool set = (sym->encoded_data[row][col >> 3] >> (col & 7)) & 1;
      if (col == 0 && !set) {
        ok = false;
        break;
      }
      if (set == last) {
        ++count;
      } else {
        runs->push_back(count);
        count = 1;
        last = set;
      }
    }
    if (count) runs->push_back(count);
  }
  ZBarcode_Delete(sym);
  return ok;
}

struct Widths {
  int ns = 0, ws = 0, nb = 0, wb = 0;
};

class SatoDecoder {
 public:
  explicit SatoDecoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    while (pos_ < s_.size() && out_.ok()) Step();
    if (out_.ok() && block_) Fail("the stream ends inside ESC A .. ESC Z");
    if (out_.ok() && stx_) Fail("the stream ends inside STX .. ETX");
    return out_;
  }

 private:
  using Op = std::function<void(Page&)>;

  void Fail(const std::string& why) {
    if (!out_.ok()) return;
    out_.error = why;
    out_.offset = cmd_at_;
  }

  void Step() {
    cmd_at_ = pos_;
    const char c = s_[pos_];
    if (c == kStx) {
      ++pos_;
      // A framed job that reads a second form sends its job start again, STX included: the
      // printer takes it as the start of a new transmission between blocks.
      if (block_) return Fail("STX inside a block");
      stx_ = true;
      return;
    }
    if (c == kEtx) {
      ++pos_;
      if (!stx_) return Fail("ETX without STX");
      if (block_) return Fail("ETX inside a block");
      stx_ = false;
      return;
    }
    if (c != kEsc) return Fail("a byte outside every command");
    size_t end = pos_ + 1;
    while (end < s_.size() && s_[end] != kEsc && s_[end] != kStx && s_[end] != kEtx) ++end;
    const std::string body = s_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end;
    if (!stx_) return Fail("a command outside STX .. ETX");
    Command(body);
  }

  void Command(const std::string& b) {
    if (b == "A") {
      if (block_) return Fail("ESC A inside a block");
      block_ = true, stores_ = false, label_ = false, calls_overlay_ = false;
      ops_.clear();
      place_ = Place{};
      h_mag_ = v_mag_ = 1;
      return;
    }
    if (!block_) return Fail("a command outside ESC A .. ESC Z");
    if (b == "Z") return EndBlock();
    if (b == "*X") return;
    if (b == "*&") {
      overlay_.clear();
      return;
    }
    if (b == "&") {
      stores_ = true;
      return;
    }
    if (b == "/") {
      ops_.push_back(nullptr);  // the overlay's place
      return;
    }
    int v = 0, h = 0;
    if (b.compare(0, 2, "A3") == 0) {
      const size_t hp = b.find('H');
      if (b.size() < 4 || b[2] != 'V' || hp == std::string::npos ||
          !Number(b.substr(3, hp - 3), &v) || !Number(b.substr(hp + 1), &h))
        return Fail("ESC A3 without V and H");
      base_x_ = h - 1, base_y_ = v - 1;
      return;
    }
    switch (b.empty() ? 0 : b[0]) {
      case 'Q':
        if (!Number(b.substr(1), &v)) return Fail("ESC Q without a count");
        label_ = true;
        return;
      case '~':
        if (b.size() != 2 || (b[1] != '0' && b[1] != '1')) return Fail("ESC ~ without 0 or 1");
        return;
      case '#':
        if (b.size() < 3 || b[1] != 'E' || !Number(b.substr(2), &v))
          return Fail("ESC # without E n");
        return;
      case 'P':
        if (!Number(b.substr(1), &v)) return Fail("ESC P without a pitch");
        return;
      case 'V':
        if (!Number(b.substr(1), &v)) return Fail("ESC V without a position");
        place_.y = v + base_y_;
        return;
      case 'H':
        if (!Number(b.substr(1), &v)) return Fail("ESC H without a position");
        place_.x = v + base_x_;
        return;
      case 'L':
        if (b.size() != 5 || !Digits(b, 1, 2, &h) || !Digits(b, 3, 2, &v) || h == 0 || v == 0)
          return Fail("ESC L without two magnifications");
        h_mag_ = h, v_mag_ = v;
        return;
      case '%':
        if (b.size() != 2 || b[1] < '0' || b[1] > '3') return Fail("ESC % without 0 to 3");
        place_.turn = b[1] - '0';
        return;
      case 'K':
        if (b.size() >= 2 && b[1] == 'C') {
          if (b.size() != 3 || (b[2] != '0' && b[2] != '1')) return Fail("ESC KC without 0 or 1");
          return;
        }
        return Kanji(b, 1);
      case 'k':
        return Kanji(b, 2);
      case 'X':
        return OneByteFont(b);
      case 'O':
        if (b.size() < 2 || b[1] != 'B') return Fail("unknown command ESC O");
        return Readable(b.substr(2), 15, 22);
      case 'F':
        return Rule(b);
      case 'B':
        if (b.size() >= 2 && b[1] == 'T') return Entry(b);
        if (b.size() >= 2 && b[1] == 'W') return Ratio(b.substr(2), 0, 'W');
        if (b.size() >= 2 && b[1] == 'D') return Ratio(b.substr(2), 1, 'D');
        if (b.size() >= 2 && b[1] == 'G') return Code128(b.substr(2));
        return Ratio(b.substr(1), 1, 'B');
      case 'D':
        return Ratio(b.substr(1), 1, 'd');
    }
    Fail("unknown command");
  }

  void EndBlock() {
    block_ = false;
    if (stores_) {
      overlay_.clear();
      for (Op& op : ops_)
        if (op) overlay_.push_back(op);
      return;
    }
    if (!label_) {
      for (Op& op : ops_)
        if (op) return Fail("a block that draws without ESC Q or ESC &");
      return;
    }
    Page page(kSatoWidth, kSatoHeight);
    for (Op& op : ops_) {
      if (op) {
        op(page);
      } else {
        for (Op& o : overlay_) o(page);
      }
    }
    out_.pages.push_back(std::move(page));
  }

  void AddCell(int w, int h, const std::string& code, int charset) {
    Cell cell;
    int x0, y0, x1, y1;
    TurnedBox(place_, w, h, &x0, &y0, &x1, &y1);
    cell.x = x0, cell.y = y0, cell.width = x1 - x0, cell.height = y1 - y0;
    cell.code = code, cell.charset = charset;
    ops_.push_back([cell](Page& p) { p.cells.push_back(cell); });
  }

  // ESC K / ESC k font suffix and the characters: charset 1 horizontal, 2 vertical kanji.
  void Kanji(const std::string& b, int charset) {
    if (b.size() < 3 || (b[1] != '8' && b[1] != '9') || (b[2] != 'B' && b[2] != 'D'))
      return Fail("ESC K without font 8 or 9 and B or D");
    const int unit = b[1] == '9' ? 24 : 16;
    const std::string chars = b.substr(3);
    if (chars.empty()) return Fail("ESC K without a character");
    const unsigned char lead = static_cast<unsigned char>(chars[0]);
    const bool two = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (chars.size() != (two ? 2u : 1u)) return Fail("ESC K with more than one character");
    AddCell((two ? unit : unit / 2) * h_mag_, unit * v_mag_, chars, charset);
  }

  void OneByteFont(const std::string& b) {
    int w = 0, h = 0;
    size_t at = 0;
    if (b.compare(0, 5, "X24,1") == 0)
      w = h = 48, at = 5;
    else if (b.compare(0, 4, "X22,") == 0)
      w = h = 24, at = 4;
    else if (b.compare(0, 4, "X21,") == 0)
      w = h = 17, at = 4;
    else if (b.compare(0, 4, "X20,") == 0)
      w = 5, h = 9, at = 4;
    else
      return Fail("ESC X without font 20, 21, 22 or 24");
    const std::string chars = b.substr(at);
    if (chars.empty()) return Fail("ESC X without a character");
    if (chars.size() == 1) return AddCell(w * h_mag_, h * v_mag_, chars, 8);
    // More than one character: the readable line of a barcode.
    Readable(chars, w, h);
  }

  void Readable(const std::string& chars, int w, int h) {
    const Place start = place_;
    for (size_t i = 0; i < chars.size(); ++i) {
      AddCell(w, h, chars.substr(i, 1), 9);
      place_.x += w;
    }
    place_ = start;
  }

  void Rule(const std::string& b) {
    int ww = 0, ww2 = 0, len = 0, len2 = 0;
    if (b.size() < 5 || b[1] != 'W' || !Digits(b, 2, 2, &ww)) return Fail("ESC F without W ww");
    const Place p = place_;
    if (b[4] == 'H' || b[4] == 'V') {
      if (!Number(b.substr(5), &len)) return Fail("ESC FW rule without a length");
      const bool horizontal = b[4] == 'H';
      ops_.push_back([p, ww, len, horizontal](Page& page) {
        if (horizontal)
          FillTurned(page, p, 0, 0, len, ww);
        else
          FillTurned(page, p, 0, 0, ww, len);
      });
      return;
    }
    const size_t hp = b.find('H');
    if (!Digits(b, 4, 2, &ww2) || ww2 != ww || b.size() < 7 || b[6] != 'V' ||
        hp == std::string::npos || !Number(b.substr(7, hp - 7), &len) ||
        !Number(b.substr(hp + 1), &len2))
      return Fail("ESC FW frame without ww ww V h H w");
    const int height = len, width = len2;
    // Its four sides are rules that hang right of and below their lines, as ESC FW's rules
    // do: h and w are the distances between the sides' lines.
    ops_.push_back([p, ww, height, width](Page& page) {
      FillTurned(page, p, 0, 0, width + ww, ww);
      FillTurned(page, p, 0, height, width + ww, height + ww);
      FillTurned(page, p, 0, 0, ww, height + ww);
      FillTurned(page, p, width, 0, width + ww, height + ww);
    });
  }

  void Entry(const std::string& b) {
    Widths w;
    if (b.size() != 11 || !Digits(b, 3, 2, &w.ns) || !Digits(b, 5, 2, &w.ws) ||
        !Digits(b, 7, 2, &w.nb) || !Digits(b, 9, 2, &w.wb))
      return Fail("ESC BT without a type and four widths");
    entry_type_ = b[2];
    entry_ = w;
    have_entry_ = true;
  }

  // Draws runs (bar first) of `unit`-module widths: narrow and wide of bars and spaces.
  void DrawRuns(const std::vector<int>& runs, const Widths& w, int m, int height, bool modules) {
    const Place p = place_;
    int narrow_run = 1 << 30;
    for (int r : runs) narrow_run = std::min(narrow_run, r);
    std::vector<std::pair<int, int>> bars;  // start, width in dots
    int u = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      const bool bar = i % 2 == 0;
      int dots;
      if (modules)
        dots = runs[i] * m;
      else if (runs[i] == narrow_run)
        dots = (bar ? w.nb : w.ns) * m;
      else
        dots = (bar ? w.wb : w.ws) * m;
      if (bar) bars.push_back({u, dots});
      u += dots;
    }
    ops_.push_back([p, bars, height](Page& page) {
      for (const auto& b : bars) FillTurned(page, p, b.first, 0, b.first + b.second, height);
    });
  }

  // ESC BW / B / D / BD: "t mm hhh data" (ESC BW: "mm hhh data" with the ESC BT type).
  void Ratio(const std::string& b, int has_type, char command) {
    char type = entry_type_;
    size_t at = 0;
    if (has_type) {
      if (b.empty()) return Fail("barcode command without a type");
      type = b[0];
      at = 1;
    } else if (!have_entry_) {
      return Fail("ESC BW without ESC BT");
    }
    int m = 0, h = 0;
    if (!Digits(b, at, 2, &m) || !Digits(b, at + 2, 3, &h) || m == 0)
      return Fail("barcode command without mm hhh");
    // A bar height past three digits keeps all its digits: the data starts at a non-digit,
    // or for all-digit kinds the height is the three digits.
    std::string data = b.substr(at + 5);
    if (data.empty()) return Fail("barcode command without data");
    Widths w = entry_;
    if (command == 'B') w = {1, 3, 1, 3};
    if (command == 'd') w = {1, 2, 1, 2};
    if (command == 'D') w = {2, 5, 2, 5};
    std::vector<int> runs;
    std::string why;
    bool modules = false;
    int symbology = 0;
    std::string encode = data;
    switch (type) {
      case '0':
        symbology = BARCODE_CODABAR;
        break;
      case '1':
        if (data.size() < 3 || data.front() != '*' || data.back() != '*')
          return Fail("Code 39 data without its asterisks");
        encode = data.substr(1, data.size() - 2);
        symbology = BARCODE_CODE39;
        break;
      case '2':
        symbology = BARCODE_C25INTER;
        break;
      case '3':
        symbology = BARCODE_EANX, modules = true;
        break;
      case '4':
        symbology = BARCODE_EANX, modules = true;
        break;
      case 'H':
        symbology = BARCODE_UPCA, modules = true;
        break;
      case 'E':
        symbology = BARCODE_UPCE, modules = true;
        break;
      default:
        return Fail("unknown barcode type");
    }
    if ((type == '3' && data.size() != 13) || (type == '4' && data.size() != 8) ||
        (type == 'H' && data.size() != 11) || (type == 'E' && data.size() != 6))
      return Fail("JAN or UPC data of the wrong length");
    if (command == 'W' && modules) return Fail("ESC BW with a JAN or UPC type");
    if (type == '4') {
      // zint takes JAN-8 as seven digits and adds the check digit, which must be the eighth.
      int sum = 0;
      for (int i = 0; i < 7; ++i) sum += (data[i] - '0') * (i % 2 == 0 ? 3 : 1);
      if (data[7] - '0' != (10 - sum % 10) % 10) return Fail("JAN-8 with a wrong check digit");
      encode = data.substr(0, 7);
    }
    if (!ZintRuns(symbology, encode, &runs, &why)) return Fail(why);
    DrawRuns(runs, w, m, h, modules);
    Record(type, data);
  }

  // ESC BG mm hhh and the code-set text: ">H" / ">D" set B, ">I" / ">C" set C (digit pairs),
  // ">G" set A, ">F" FNC1.
  void Code128(const std::string& b) {
    int m = 0, h = 0;
    if (!Digits(b, 0, 2, &m) || !Digits(b, 2, 3, &h) || m == 0)
      return Fail("ESC BG without mm hhh");
    const std::string t = b.substr(5);
    std::string data;
    bool set_c = false, started = false;
    for (size_t i = 0; i < t.size();) {
      if (t[i] == '>' && i + 1 < t.size()) {
        const char letter = t[i + 1];
        if (letter == 'H' || letter == 'D' || letter == 'G')
          set_c = false;
        else if (letter == 'I' || letter == 'C')
          set_c = true;
        else if (letter == 'F')
          return Fail("CODE128 FNC1 is not drawn here");
        else
          return Fail("unknown CODE128 code");
        if (!started && letter != 'H' && letter != 'I' && letter != 'G')
          return Fail("CODE128 without a start code");
        started = true;
        i += 2;
        continue;
      }
      if (!started) return Fail("CODE128 without a start code");
      if (set_c) {
        if (i + 1 >= t.size() || t[i] < '0' || t[i] > '9' || t[i + 1] < '0' || t[i + 1] > '9')
          return Fail("CODE128 set C without a digit pair");
        data += t.substr(i, 2);
        i += 2;
      } else {
        data += t[i++];
      }
    }
    if (data.empty()) return Fail("CODE128 without data");
    std::vector<int> runs;
    std::string why;
    if (!ZintRuns(BARCODE_CODE128, data, &runs, &why)) return Fail(why);
    DrawRuns(runs, Widths{}, m, h, true);
    Record('G', data);
  }

  // The barcode's data as a cell of charset 100 (the test reads the symbol from the image).
  void Record(char type, const std::string& data) {
    AddCell(0, 0, std::string(1, type) + data, 100);
  }

  const std::string& s_;
  size_t pos_ = 0, cmd_at_ = 0;
  Decoded out_;
  bool stx_ = false, block_ = false, stores_ = false, label_ = false, calls_overlay_ = false;
  std::vector<Op> ops_, overlay_;
  Place place_;
  int base_x_ = 0, base_y_ = 0, h_mag_ = 1, v_mag_ = 1;
  Widths entry_;
  char entry_type_ = 0;
  bool have_entry_ = false;
};

}  // namespace

Decoded DecodeSato(const std::string& stream) { return SatoDecoder(stream).Run(); }

}  // namespace pdl
