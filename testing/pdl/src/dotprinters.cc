// The serial dot printers' streams read back, written from their command tables (the
// printers' control commands, the feeds, the positions and the bit images) and from what
// Ghostscript's devices for them send: PC-PR201 at 160 dpi (feeds in 1/120 inch) and ESC/P at
// 180 dpi. One A4 page per sheet: a form feed ends it, and so does the cut-sheet eject
// (PC-PR201 ESC 'b', ESC/P ESC EM 'R') of a sheet that holds ink; a stream that ends with ink
// on a sheet it never ejected is an error at its end. Characters are cells: in kanji mode
// (PC-PR201 ESC 'K', ESC/P FS '&') two bytes of 0x21..0x7E are one full-width cell, any other
// printable byte a half-width one, each scaled by the stream's enlargement (PC-PR201 ESC 'e'
// ab; ESC/P FS '!' bits 2 and 3). Any byte that is no command of these tables stops the
// decoding.
#include <cstdlib>
#include <map>
#include <string>

#include "pdl/page.h"

namespace pdl {
namespace {

constexpr uint8_t ESC = 0x1B, FS = 0x1C, GS = 0x1D, US = 0x1F;

// A4 (595 x 842 points) in dots at `dpi`, halves rounded up as Ghostscript sizes its pages.
Page A4(int dpi) { return Page((595 * dpi * 2 + 72) / 144, (842 * dpi * 2 + 72) / 144); }

struct Reader {
  const std::string& s;
  size_t at = 0;
  Decoded out;
  bool drawn = false;
  bool Has(size_t n) const { return at + n <= s.size(); }
  uint8_t Byte(size_t i) const { return static_cast<uint8_t>(s[at + i]); }
  bool Fail(const char* what) {
    out.error = what;
    out.offset = at;
    return false;
  }
};

int Digits(const std::string& s, size_t from, int n, bool* ok) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = s[from + static_cast<size_t>(i)];
    if (c < '0' || c > '9') *ok = false;
    v = v * 10 + (c - '0');
  }
  return v;
}

// 24-pin columns: `columns` x 3 bytes at (x, y) in dots; top pin in the low bit (PC-PR201) or
// the high bit (ESC/P) of each byte.
void Columns(Page* page, const std::string& s, size_t from, int columns, int x, int y,
             bool top_high) {
  for (int c = 0; c < columns; ++c)
    for (int k = 0; k < 3; ++k) {
      const uint8_t b = static_cast<uint8_t>(s[from + static_cast<size_t>(c) * 3 + k]);
      for (int bit = 0; bit < 8; ++bit) {
        const bool on = top_high ? (b & (0x80 >> bit)) : (b & (1 << bit));
        if (on) page->Set(x + c, y + k * 8 + bit);
      }
    }
}

// User characters downloaded as 24 x 24 cells (24 columns of 3 bytes), by their two-byte code:
// the printer prints a downloaded code as its cell.
using UserCells = std::map<int, std::string>;
bool UserCell(const UserCells& cells, const Reader& r, Page* page, long* x, int y, bool top_high) {
  if (!r.Has(2)) return false;
  auto it = cells.find(r.Byte(0) << 8 | r.Byte(1));
  if (it == cells.end()) return false;
  Columns(page, it->second, 0, 24, static_cast<int>(*x), y, top_high);
  *x += 24;
  return true;
}

void AddCell(Page* page, int x, int y, int w, int h, std::string code, int charset) {
  page->cells.push_back({x, y, w, h, std::move(code), charset});
}

}  // namespace

// PC-PR201: positions ESC 'F' dddd in dots of 1/160 inch, feeds ESC 'T' dd (the line pitch in
// 1/120 inch) then LF or Ghostscript's US n (n - 16 lines of the pitch), reverse feeds between
// ESC 'r' and ESC 'f', bit images ESC 'J' dddd and 3 bytes a column.
Decoded DecodePr201(const std::string& stream) {
  Reader r{stream, 0, {}, false};
  Page page = A4(160);
  int x = 0, y = 0;  // y in 1/120 inch
  int pitch = 20;
  bool reverse = false, kanji = false;
  int wide = 1, tall = 1;
  UserCells cells;
  auto dots_y = [&](int units) { return units * 160 / 120; };
  // A line with double-height characters takes the line below too: when the line ends (CR,
  // LF) the paper has moved on one line of 20/120 inch.
  bool raised = false;
  auto line_end = [&] {
    if (raised) y += 20;
    raised = false;
  };
  auto feed = [&](int units) {
    line_end();
    y += reverse ? -units : units;
  };
  auto end_page = [&] {
    r.out.pages.push_back(page);
    page = A4(160);
    x = y = 0;
    r.drawn = raised = false;
  };
  while (r.at < stream.size()) {
    const uint8_t c = r.Byte(0);
    if (c == ESC) {
      if (!r.Has(2)) return r.Fail("ESC at the end"), r.out;
      const uint8_t k = r.Byte(1);
      size_t len = 2;
      bool ok = true;
      switch (k) {
        case 'F':
          if (!r.Has(6)) return r.Fail("ESC F cut"), r.out;
          x = Digits(stream, r.at + 2, 4, &ok);
          len = 6;
          break;
        case 'T':
          if (!r.Has(4)) return r.Fail("ESC T cut"), r.out;
          pitch = Digits(stream, r.at + 2, 2, &ok);
          len = 4;
          break;
        case 'J': {
          if (!r.Has(6)) return r.Fail("ESC J cut"), r.out;
          const int n = Digits(stream, r.at + 2, 4, &ok);
          if (!ok || !r.Has(6 + static_cast<size_t>(n) * 3)) return r.Fail("ESC J data"), r.out;
          Columns(&page, stream, r.at + 6, n, x, dots_y(y), false);
          x += n;
          r.drawn = r.drawn || n > 0;
          len = 6 + static_cast<size_t>(n) * 3;
          break;
        }
        case 'L':  // the left and right margins, three digits
        case '/':
          if (!r.Has(5)) return r.Fail("ESC L cut"), r.out;
          Digits(stream, r.at + 2, 3, &ok);
          len = 5;
          break;
        case 'c':  // resets and set-ups: ESC c and one byte
        case 'O':  // the font option
          len = 3;
          break;
        case 'e':  // enlargement: ESC e a b (height, width)
          if (!r.Has(4)) return r.Fail("ESC e cut"), r.out;
          tall = r.Byte(2) - '0', wide = r.Byte(3) - '0';
          if (tall < 1 || tall > 9 || wide < 1 || wide > 9) ok = false;
          len = 4;
          break;
        case '\\': {  // relative move right, in dots of 1/120 inch
          if (!r.Has(4)) return r.Fail("ESC \\ cut"), r.out;
          x += (r.Byte(2) | r.Byte(3) << 8) * 160 / 120;
          len = 4;
          break;
        }
        case '+':  // a user character: ESC '+' c1 c2, 24 columns of 3 bytes, EOT
          if (!r.Has(77) || r.Byte(76) != 0x04) return r.Fail("ESC + cut"), r.out;
          cells[r.Byte(2) << 8 | r.Byte(3)] = stream.substr(r.at + 4, 72);
          len = 77;
          break;
        case 'r':
          reverse = true;
          break;
        case 'f':
          reverse = false;
          break;
        case 'K':
          kanji = true;
          break;
        case 'H':
          kanji = false;
          break;
        case 'h':  // writing direction: ESC h '0' horizontal, '1' vertical
          if (!r.Has(3) || (r.Byte(2) != '0' && r.Byte(2) != '1')) return r.Fail("ESC h"), r.out;
          len = 3;
          break;
        case 'b':  // the cut sheet ejected: a page when anything was printed on it
          if (r.drawn) end_page();
          break;
        case 'A':  // double height on, until ESC e sets the factors again
          tall = 2;
          break;
        case 't':  // vertical characters
        case '>':  // unidirectional
        case '"': case '!': case 'Y': case 'M': case ']': case 'a': case 'P':
          break;
        default:
          return r.Fail("unknown ESC command"), r.out;
      }
      if (!ok) return r.Fail("malformed number"), r.out;
      r.at += len;
    } else if (c == FS) {
      // FS commands end at their '.' (FS c ... ., FS w nn,nn.) or have a fixed length.
      if (r.Has(7) && stream.compare(r.at + 1, 6, "04S105") == 0) {
        r.at += 7;
      } else if (r.Has(9) && stream.compare(r.at + 1, 6, "06F1-0") == 0) {
        r.at += 9;
      } else if (r.Has(2) && (r.Byte(1) == 'c' || r.Byte(1) == 'w' || r.Byte(1) == 'm')) {
        const size_t dot = stream.find('.', r.at);
        if (dot == std::string::npos || dot - r.at > 32) return r.Fail("FS command cut"), r.out;
        r.at = dot + 1;
      } else {
        return r.Fail("unknown FS command"), r.out;
      }
    } else if (c == GS) {
      // The vertical format: GS 'A' 0, entries of two bytes, A 0 and RS.
      const size_t rs = stream.find('\x1e', r.at);
      if (!r.Has(3) || r.Byte(1) != 'A' || rs == std::string::npos) return r.Fail("GS"), r.out;
      r.at = rs + 1;
    } else if (c == US) {
      if (!r.Has(2) || r.Byte(1) < 0x10) return r.Fail("US n"), r.out;
      feed((r.Byte(1) - 0x10) * pitch);
      r.at += 2;
    } else if (c == '\r') {
      line_end();
      x = 0, ++r.at;
    } else if (c == '\n') {
      feed(pitch), ++r.at;
    } else if (c == '\f') {
      end_page(), ++r.at;
    } else if (c == 0x19) {  // EM: the sheet released
      ++r.at;
    } else if (long at = x; UserCell(cells, r, &page, &at, dots_y(y), false)) {
      x = static_cast<int>(at), r.drawn = true, r.at += 2;
      raised = raised || tall == 2;
    } else if (c == 0 && kanji && r.Has(2) &&
               ((r.Byte(1) >= 0x20 && r.Byte(1) < 0x7F) ||
                (r.Byte(1) >= 0xA1 && r.Byte(1) <= 0xDF))) {
      // In kanji mode 0x00 and a byte (ASCII or a half-width katakana) is that byte's
      // half-width cell.
      const int w = 12 * wide, h = 24 * tall;
      AddCell(&page, x, dots_y(y), w, h, stream.substr(r.at + 1, 1), 0);
      x += w;
      r.drawn = true;
      raised = raised || tall == 2;
      r.at += 2;
    } else if (c >= 0x20 && c < 0x7F) {
      const bool pair = kanji && r.Has(2) && r.Byte(1) >= 0x21 && r.Byte(1) < 0x7F && c >= 0x21;
      const int w = (pair ? 24 : 12) * wide, h = 24 * tall;
      AddCell(&page, x, dots_y(y), w, h, stream.substr(r.at, pair ? 2 : 1), pair ? 1 : 0);
      x += w;
      r.drawn = true;
      raised = raised || tall == 2;
      r.at += pair ? 2 : 1;
    } else {
      return r.Fail("unknown byte"), r.out;
    }
  }
  if (r.drawn) r.Fail("page not ejected");  // r.at is the stream's end
  return r.out;
}

// ESC/P at 180 dpi: absolute positions ESC '$' in 1/60 inch, relative ones ESC '\' in 1/180,
// tab stops ESC 'D' in columns of the pitch (ESC 'P' 10, ESC 'M' 12 a inch) reached by HT, line
// spacing ESC '3' n/180, ESC '+' n/360, ESC '2' 1/6 and ESC '0' 1/8 inch for LF, feeds ESC 'J'
// n/180 forward and ESC 'j' back, bit images ESC '*' 39 nL nH (ESC '*' 40: 360 dpi across), 3
// bytes a column.
Decoded DecodeEscp(const std::string& stream) {
  Reader r{stream, 0, {}, false};
  Page page = A4(180);
  long x = 0, y = 0;  // y in 1/360 inch
  int spacing = 60, column = 18;
  std::vector<int> tabs;
  bool kanji = false;
  int kanji_mode = 0;
  // FS S and FS T: dots left and right of each full- and half-width kanji cell.
  int full_left = 0, full_right = 0, half_left = 0, half_right = 0;
  // A line with double-height characters takes the line below too: the paper stands one print
  // line (24 dots) further on at the next move.
  bool raised = false;
  auto feed = [&](long by) {
    y += by + (raised ? 48 : 0);
    raised = false;
  };
  UserCells cells;
  auto end_page = [&] {
    r.out.pages.push_back(page);
    page = A4(180);
    x = y = 0;
    r.drawn = false;
  };
  while (r.at < stream.size()) {
    const uint8_t c = r.Byte(0);
    if (c == ESC) {
      if (!r.Has(2)) return r.Fail("ESC at the end"), r.out;
      const uint8_t k = r.Byte(1);
      size_t len = 2;
      auto need = [&](size_t n) { return r.Has(n); };
      switch (k) {
        case '$':
          if (!need(4)) return r.Fail("ESC $ cut"), r.out;
          x = (r.Byte(2) | r.Byte(3) << 8) * 3;
          len = 4;
          break;
        case '\\': {
          if (!need(4)) return r.Fail("ESC \\ cut"), r.out;
          x += static_cast<int16_t>(r.Byte(2) | r.Byte(3) << 8);
          len = 4;
          break;
        }
        case '*': {
          // 39: 24 pins at 180 dpi across; 40: at 360 dpi, two columns to a dot here.
          if (!need(5) || (r.Byte(2) != 39 && r.Byte(2) != 40)) return r.Fail("ESC * mode"), r.out;
          const int n = r.Byte(3) | r.Byte(4) << 8;
          if (!need(5 + static_cast<size_t>(n) * 3)) return r.Fail("ESC * data"), r.out;
          if (r.Byte(2) == 39) {
            Columns(&page, stream, r.at + 5, n, static_cast<int>(x), static_cast<int>(y / 2), true);
            x += n;
          } else {
            for (int col = 0; col < n; ++col)
              Columns(&page, stream, r.at + 5 + static_cast<size_t>(col) * 3, 1,
                      static_cast<int>(x) + col / 2, static_cast<int>(y / 2), true);
            x += (n + 1) / 2;
          }
          r.drawn = r.drawn || n > 0;
          len = 5 + static_cast<size_t>(n) * 3;
          break;
        }
        case 'D': {  // tab stops, ending at 0
          size_t i = 2;
          tabs.clear();
          while (need(i + 1) && r.Byte(i) != 0) tabs.push_back(r.Byte(i)), ++i;
          if (!need(i + 1)) return r.Fail("ESC D cut"), r.out;
          len = i + 1;
          break;
        }
        case 'J':
          if (!need(3)) return r.Fail("ESC J cut"), r.out;
          feed(2 * r.Byte(2));
          len = 3;
          break;
        case 'j':
          if (!need(3)) return r.Fail("ESC j cut"), r.out;
          feed(-2 * r.Byte(2));
          len = 3;
          break;
        case '3':
          if (!need(3)) return r.Fail("ESC 3 cut"), r.out;
          spacing = 2 * r.Byte(2);
          len = 3;
          break;
        case '+':
          if (!need(3)) return r.Fail("ESC + cut"), r.out;
          spacing = r.Byte(2);
          len = 3;
          break;
        case '2':
          spacing = 60;
          break;
        case '0':
          spacing = 45;
          break;
        case 'P':
          column = 18;
          break;
        case 'M':
          column = 15;
          break;
        case 'C':  // page length: ESC C n lines, or ESC C 0 n inches
          if (!need(3)) return r.Fail("ESC C cut"), r.out;
          len = r.Byte(2) == 0 ? 4 : 3;
          if (!need(len)) return r.Fail("ESC C cut"), r.out;
          break;
        case 0x19:  // the cut-sheet feeder: 'R' ejects the sheet, the others pick a bin
          if (!need(3)) return r.Fail("ESC EM cut"), r.out;
          if (r.Byte(2) == 'R' && r.drawn) end_page(), raised = false;
          len = 3;
          break;
        case 'c':  // ESC c and one byte
        case 'l': case 'Q': case 't': case 'R': case 'x': case ' ': case 'w': case 'W':
        case 'U': case 'S': case 'q': case 'k':
          if (!need(3)) return r.Fail("ESC command cut"), r.out;
          len = 3;
          break;
        case '@': case 'E': case 'F': case '4': case '5': case 'O': case '<':
          break;
        default:
          return r.Fail("unknown ESC command"), r.out;
      }
      r.at += len;
    } else if (c == FS) {
      if (!r.Has(2)) return r.Fail("FS at the end"), r.out;
      const uint8_t k = r.Byte(1);
      size_t len = 2;
      switch (k) {
        case '&':
          kanji = true;
          break;
        case '.':
          kanji = false;
          break;
        case 'K': case 'J': case 'V': case 0x14: case 0x12:  // directions, set-ups
          break;
        case '!':
          if (!r.Has(3)) return r.Fail("FS ! cut"), r.out;
          kanji_mode = r.Byte(2);
          len = 3;
          break;
        case 'W': case 'k':
          if (!r.Has(3)) return r.Fail("FS command cut"), r.out;
          len = 3;
          break;
        case 'S':  // kanji spacing left and right: full-width, then half-width cells
        case 'T':
          if (!r.Has(4)) return r.Fail("FS S cut"), r.out;
          (k == 'S' ? full_left : half_left) = r.Byte(2);
          (k == 'S' ? full_right : half_right) = r.Byte(3);
          len = 4;
          break;
        case '2':  // a user character: FS '2' c1 c2 and 24 columns of 3 bytes
          if (!r.Has(76)) return r.Fail("FS 2 cut"), r.out;
          cells[r.Byte(2) << 8 | r.Byte(3)] = stream.substr(r.at + 4, 72);
          len = 76;
          break;
        default:
          return r.Fail("unknown FS command"), r.out;
      }
      r.at += len;
    } else if (c == '\t') {
      const long at = x / column;
      long next = -1;
      for (int t : tabs)
        if (t > at) {
          next = t;
          break;
        }
      if (next >= 0) x = next * column;
      ++r.at;
    } else if (c == '\r') {
      x = 0, ++r.at;
    } else if (c == '\n') {
      feed(spacing), ++r.at;
    } else if (c == '\f') {
      end_page(), raised = false, ++r.at;
    } else if (c == 0x18) {  // CAN: the line buffer emptied
      ++r.at;
    } else if (UserCell(cells, r, &page, &x, static_cast<int>(y / 2), true)) {
      // The cell is drawn at its own 24 x 24; a double-height one still takes the line below.
      raised = raised || (kanji_mode & 8);
      r.drawn = true, r.at += 2;
    } else if (c >= 0x20 && c < 0x7F) {
      const bool pair = kanji && r.Has(2) && r.Byte(1) >= 0x21 && r.Byte(1) < 0x7F && c >= 0x21;
      const int wide = kanji_mode & 4 ? 2 : 1, tall = kanji_mode & 8 ? 2 : 1;
      // A kanji code under FS ! bit 1 prints as a half-width kanji.
      const bool half = pair && (kanji_mode & 2);
      const int w = (pair ? (half ? 12 : 24) : column) * wide, h = 24 * tall;
      const int left = pair ? (half ? half_left : full_left) * wide : 0;
      const int right = pair ? (half ? half_right : full_right) * wide : 0;
      AddCell(&page, static_cast<int>(x) + left, static_cast<int>(y / 2), w, h,
              stream.substr(r.at, pair ? 2 : 1), pair ? 1 : 0);
      x += left + w + right;
      raised = raised || tall == 2;
      r.drawn = true;
      r.at += pair ? 2 : 1;
    } else {
      return r.Fail("unknown byte"), r.out;
    }
  }
  if (r.drawn) r.Fail("page not ejected");  // r.at is the stream's end
  return r.out;
}

}  // namespace pdl
