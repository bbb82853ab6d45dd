// A reader of the dot printers' bit-image streams, for tests: it follows the print head
// through ESC/P or PC-PR201 commands and rebuilds each page's dots (1 = black), so a page can
// be compared with the bitmap or the rendering it came from. Unknown bytes are errors.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dottest {

struct Page {
  int width = 0, height = 0;  // as far as dots or feeds reached
  std::vector<std::vector<uint8_t>> rows;  // one byte a dot: how often a pin struck it
  void Dot(int x, int y) {
    if (x < 0 || y < 0 || x > 20000 || y > 40000) return;
    if (y >= static_cast<int>(rows.size())) rows.resize(y + 1);
    if (x >= static_cast<int>(rows[y].size())) rows[y].resize(x + 1, 0);
    if (rows[y][x] < 255) ++rows[y][x];
    width = std::max(width, x + 1);
    height = std::max(height, y + 1);
  }
  int Strikes(int x, int y) const {
    return y >= 0 && y < static_cast<int>(rows.size()) && x >= 0 &&
                   x < static_cast<int>(rows[y].size())
               ? rows[y][x]
               : 0;
  }
  bool At(int x, int y) const { return Strikes(x, y) != 0; }
};

struct Decoded {
  std::vector<Page> pages;  // every page a form feed ended, then what follows the last one
  std::string error;
  size_t error_at = 0;
  int feeds_at_end = 0;  // line feeds after the last graphics of the last page
};

inline Decoded Decode(const std::string& s, bool pr201) {
  Decoded d;
  Page page;
  int x = 0, y = 0, spacing = 24, pitch_dots = 24;
  bool drawn = false;
  auto fail = [&](size_t at, const std::string& what) {
    d.error = what;
    d.error_at = at;
    return d;
  };
  auto u8 = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  auto digits = [&](size_t i, int n) {
    int v = 0;
    for (int k = 0; k < n; ++k) v = v * 10 + (s[i + k] - '0');
    return v;
  };
  // n columns of 3 bytes at *at: the top pin in the high bit (ESC/P) or the low bit.
  auto graphics = [&](size_t* at, int n, bool low_first) {
    if (*at + 3 * static_cast<size_t>(n) > s.size()) return false;
    for (int col = 0; col < n; ++col, ++x)
      for (int p = 0; p < 24; ++p)
        if ((u8(*at + 3 * col + p / 8) >> (low_first ? p % 8 : 7 - p % 8)) & 1) page.Dot(x, y + p);
    *at += 3 * static_cast<size_t>(n);
    drawn = true;
    d.feeds_at_end = 0;
    return true;
  };
  for (size_t i = 0; i < s.size();) {
    uint8_t c = u8(i);
    if (c == 0x0C) {
      d.pages.push_back(page);
      page = Page();
      x = y = 0;
      drawn = false;
      d.feeds_at_end = 0;
      ++i;
    } else if (c == 0x0D) {
      x = 0;
      if (pr201 && i + 1 < s.size() && u8(i + 1) == 0x0C) {
        ++i;  // CR FF
        continue;
      }
      ++i;
    } else if (c == 0x0A) {
      y += pr201 ? pitch_dots : spacing;
      if (drawn) ++d.feeds_at_end;
      ++i;
    } else if (c == 0x1D && pr201) {
      size_t end = s.find('\x1E', i);
      if (end == std::string::npos) return fail(i, "page format not ended");
      i = end + 1;
    } else if (c == 0x1C && !pr201) {
      if (i + 1 >= s.size()) return fail(i, "cut");
      i += 2;  // FS & / FS K
    } else if (c == 0x1B) {
      if (i + 1 >= s.size()) return fail(i, "cut");
      uint8_t k = u8(i + 1);
      if (!pr201) {
        switch (k) {
          case 0x40: i += 2; break;
          case 0x55: i += 3; break;
          case 0x33: spacing = u8(i + 2); i += 3; break;
          case 0x43: i += u8(i + 2) == 0 ? 4 : 3; break;
          case 0x5C: x += static_cast<int16_t>(u8(i + 2) | u8(i + 3) << 8); i += 4; break;
          case 0x24: x = u8(i + 2) | u8(i + 3) << 8; i += 4; break;
          case 0x2A: {
            if (u8(i + 2) != 0x27) return fail(i, "graphics mode");
            i += 5;
            if (!graphics(&i, u8(i - 2) | u8(i - 1) << 8, false)) return fail(i, "graphics cut");
            break;
          }
          default: return fail(i, "ESC " + std::to_string(k));
        }
      } else {
        switch (k) {
          case 0x48: case 0x22: case 0x66: case 0x5D: case 0x3E: case 0x61: case 0x62: i += 2; break;
          case 0x4C: case 0x2F: i += 5; break;
          case 0x63: i += 3; break;
          case 0x54: pitch_dots = digits(i + 2, 2) * 160 / 120; i += 4; break;
          case 0x46: x = digits(i + 2, 4); i += 6; break;
          case 0x4A: {
            i += 6;
            if (!graphics(&i, digits(i - 4, 4), true)) return fail(i, "graphics cut");
            break;
          }
          default: return fail(i, "ESC " + std::to_string(k));
        }
      }
    } else {
      return fail(i, "byte " + std::to_string(c));
    }
  }
  if (!page.rows.empty() || drawn) d.pages.push_back(page);
  return d;
}

}  // namespace dottest
