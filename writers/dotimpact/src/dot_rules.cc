// Rules and boxes as dot graphics: every rule item that starts on a band is drawn into a band
// image of three 8-row planes (dash pattern, width, box sides and fill), and the band's inked
// runs are printed as downloaded 24 x 24 cells (a cell repeated within a run is not sent
// again) with the rest as a bit image. Every rule is clipped to the band. A bit a column says
// which columns a rule touched: only those are cleared, drawn and read, and the scan for runs
// skips the empty ones 64 at a time (a band is 2,976 columns; most rules cover few of them).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "graphics_bytes.h"

namespace dotimpact {
namespace detail {
void* (*g_band_alloc)(size_t bytes) = malloc;
}  // namespace detail

namespace {

using bytes::ESC;
using bytes::FS;

constexpr int kCols = kBandColumns;
constexpr uint8_t kCellCodes[4] = {0x7E, 0x7D, 0x7C, 0x7B};  // with 0x77 first

bool g_dashes_built = false;
bool g_dashes[6][48];

void BuildDashes() {
  static constexpr int kRuns[6][7] = {{48},           {9, 3, 0},          {4, 8, 0},
                                      {7, 5, 0},      {30, 6, 6, 6, 0},   {18, 6, 6, 6, 6, 6, 0}};
  for (int kind = 0; kind < 6; ++kind) {
    int pos = 0;
    while (pos < 48) {
      bool ink = true;
      for (int r = 0; kRuns[kind][r] && pos < 48; ++r, ink = !ink)
        for (int i = 0; i < kRuns[kind][r] && pos < 48; ++i) g_dashes[kind][pos++] = ink;
    }
  }
  g_dashes_built = true;
}

constexpr int kWords = (kCols + 63) / 64;

// The band being drawn: planes of one byte a column, the marks, widths and fills, and the
// columns touched. A column is cleared when it is first touched; no other column is read.
struct Band {
  uint8_t* plane[3];
  uint8_t* mark;   // 0x80 | kind across, 0xC0 | kind down (the last rule drawn)
  uint8_t* width;  // the widths of the rules across it, ORed (1..24 each)
  uint8_t* fill;   // 0x80 | fill pattern
  uint64_t used[kWords] = {};
  int high = -1;  // highest column drawn

  bool Used(int c) const { return (used[c >> 6] >> (c & 63)) & 1; }
  // Every column from..to touched (to - from below 64).
  bool AllUsed(int from, int to) const {
    for (int w = from >> 6; w <= to >> 6; ++w) {
      const int lo = w == from >> 6 ? from & 63 : 0, hi = w == to >> 6 ? to & 63 : 63;
      const uint64_t want = (hi == 63 ? ~0ull : ((1ull << (hi + 1)) - 1)) & (~0ull << lo);
      if ((used[w] & want) != want) return false;
    }
    return true;
  }
  // The first touched column at or after c, or -1 when there is none up to `high`.
  int NextUsed(int c) const {
    if (c > high) return -1;
    int w = c >> 6;
    uint64_t bits = used[w] & (~0ull << (c & 63));
    while (!bits) {
      if (++w > (high >> 6)) return -1;
      bits = used[w];
    }
    const int at = (w << 6) + __builtin_ctzll(bits);
    return at <= high ? at : -1;
  }
  void Clear(int c, int n) {
    for (uint8_t* p : {plane[0], plane[1], plane[2], mark, width, fill})
      memset(p + c, 0, static_cast<size_t>(n));
  }
  // Columns from..to (within the band) take part: the ones new to the band are cleared.
  void Touch(int from, int to) {
    for (int c = from; c <= to;) {
      const int w = c >> 6, bit = c & 63, n = std::min(64 - bit, to - c + 1);
      const uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
      uint64_t fresh = mask & ~used[w];
      while (fresh) {
        const int lo = __builtin_ctzll(fresh);
        const uint64_t rest = ~(fresh >> lo);
        const int len = rest ? __builtin_ctzll(rest) : 64 - lo;
        Clear((w << 6) + lo, len);
        fresh &= len == 64 ? 0 : ~(((1ull << len) - 1) << lo);
      }
      used[w] |= mask;
      c += n;
    }
    high = std::max(high, to);
  }
};

const engine::FieldRecord* RuleField(const PrintItem& item) {
  const engine::EngineTables& t = engine::Tables();
  const int f = item.number - 1;
  return t.field.rec && f >= 0 && f < t.field.count ? &t.field.rec[f] : nullptr;
}

// Rows of a vertical piece on this band (fewer on its last band).
int RowsDown(int top, int bottom) {
  const long d = static_cast<long>(bottom) - top;
  return static_cast<int>(std::clamp<long>(gfx::Pr201() ? d * 4 / 3 : d, 0, 24));
}

uint8_t FillByte(int pattern, int grey, int col) {
  const int m8 = col & 7;
  switch (pattern) {
    case 2: return 8;
    case 3: return m8 == 0 ? 0xFF : 0;
    case 4: return static_cast<uint8_t>(8 | (m8 == 0 ? 0xFF : 0));
    case 5: case 21: return static_cast<uint8_t>(1u << m8);
    case 6: case 22: return static_cast<uint8_t>(128u >> m8);
    case 7: case 23: return static_cast<uint8_t>((1u << m8) | (128u >> m8));
    case 8: return (col & 1) ? 85 : 170;
    case 17:
      if (grey == 0) return 0xFF;
      if (grey >= 10 && grey <= 30) return (col & 1) ? 85 : 170;
      if (grey >= 40 && grey <= 50) return (col & 1) ? 68 : 17;
      if (grey >= 60 && grey <= 70) return (col & 3) == 0 ? 17 : (col & 3) == 3 ? 136 : 0;
      if (grey >= 80 && grey <= 90) return m8 == 3 ? 1 : 0;
      return 0;
    case 18: return 136;
    case 19: return (m8 == 0 || m8 == 4) ? 0xFF : 0;
    case 20: return static_cast<uint8_t>(136 | ((m8 == 0 || m8 == 4) ? 0xFF : 0));
    default: return 0;
  }
}

void DrawRuleIntoBand(Band& b, const PrintItem& item, int top) {
  const engine::FieldRecord* f = RuleField(item);
  if (!f) return;
  const int kind = f->ZenFont >= 0 && f->ZenFont < 6 ? f->ZenFont : 0;
  const int width = std::clamp(f->Bold, 1, 24);
  const bool box = item.data_style == 5;
  const bool lines = !box || f->Italic != 0;
  const size_t name_len = strnlen(item.name, sizeof item.name);
  const char last = name_len ? item.name[name_len - 1] : '\0';
  // Columns from..to marked m, their widths ORed with w.
  auto mark_columns = [&](int from, int to, int m, int w) {
    for (int c = from; c <= to; ++c)
      b.mark[c] = static_cast<uint8_t>(m), b.width[c] = static_cast<uint8_t>(b.width[c] | w);
  };
  auto or_column = [&](int c, const uint8_t col[3]) {
    for (int p = 0; p < 3; ++p) b.plane[p][c] |= col[p];
  };
  if (lines && item.direction == 0) {
    const int from = std::max(item.x, 0), to = std::min(item.right, kCols - 1);
    if (from <= to) {
      b.Touch(from, to);
      uint8_t col[3];
      gfx::TopRows(width, col);
      if (kind == 0) {  // solid: every column, a plane at a time
        for (int p = 0; p < 3; ++p)
          if (col[p])
            for (int c = from; c <= to; ++c) b.plane[p][c] |= col[p];
      } else {
        const bool* dash = g_dashes[kind];
        for (int c = from, d = (from - item.x) % 48; c <= to; ++c, d = d == 47 ? 0 : d + 1)
          if (dash[d]) or_column(c, col);
      }
      mark_columns(from, to, 0x80 | kind, width);
    }
  } else if (lines) {
    const int rows = RowsDown(top, f->Size);
    int band = item.band;
    if (box && last == 'L') band = (band - 1) / 2;
    if (box && last == 'R') band = (band - 2) / 2;
    const int start = ((std::max(band, 0) % 2) * 24) % 48;
    uint8_t col[3] = {};
    for (int r = 0; r < rows; ++r)
      if (g_dashes[kind][(start + r) % 48]) col[r >> 3] |= gfx::RowBit(r);
    const int from = std::max(item.x, 0), to = std::min(item.x + width - 1, kCols - 1);
    if (from <= to) {
      b.Touch(from, to);
      for (int c = from; c <= to; ++c) or_column(c, col);
      mark_columns(from, to, 0xC0 | kind, width);
    }
  }
  if (box && f->Shadow >= 1 && item.direction == 1 && last == 'L') {
    uint8_t keep[3];
    gfx::TopRows(RowsDown(top, f->Size), keep);
    const int from = std::max(item.x, 0), to = std::min(f->EndPos, kCols - 1);
    if (from <= to) {
      b.Touch(from, to);
      // A fill byte depends on the column modulo 8 only.
      uint8_t period[8][3];
      for (int m = 0; m < 8; ++m)
        for (int p = 0; p < 3; ++p)
          period[m][p] = static_cast<uint8_t>(FillByte(f->Shadow, f->OutLine, m) & keep[p]);
      const int mark = 0x80 | (f->Shadow & 0x7F);
      for (int c = from; c <= to; ++c) {
        or_column(c, period[c & 7]);
        b.fill[c] = static_cast<uint8_t>(mark);
      }
    }
  }
}

// Nine equal bytes from p on.
bool Same9(const uint8_t* p) {
  uint64_t a, b;
  memcpy(&a, p, 8);
  memcpy(&b, p + 1, 8);
  return a == b;
}

struct Cells {
  uint8_t cell[4][72];
  uint8_t last[4][72];
  bool have_last[4] = {};
};

void BitImageRun(const Band& b, int s, int n) {
  if (n <= 0) return;
  if (gfx::Pr201()) bytes::Send(std::string("\x1cm1/1,1/1,H.", 12));
  gfx::BitImageStart(n);
  // In the writes gfx::SendLong makes: 240 bytes, 80 columns, each.
  char data[240];
  size_t k = 0;
  for (int c = s; c < s + n; ++c) {
    for (int p = 0; p < 3; ++p) data[k++] = static_cast<char>(b.plane[p][c]);
    if (k == sizeof data) bytes::SendBytes(data, k), k = 0;
  }
  if (k) bytes::SendBytes(data, k);
}

void PutGlyphCells(Cells& cells, int count, int chunk) {
  if (!gfx::Pr201()) {
    bytes::Send({FS, '!', static_cast<uint8_t>(Printer().kanji_print_mode)});
    bytes::Send({FS, 'S', 0, 0});
  }
  bool same = chunk != 0;
  for (int k = 0; k < count && same; ++k)
    same = cells.have_last[k] && memcmp(cells.cell[k], cells.last[k], 72) == 0;
  if (!same) {
    for (int k = 0; k < count; ++k) {
      std::string d;
      if (gfx::Pr201())
        d = {static_cast<char>(ESC), '+', 0x77, static_cast<char>(kCellCodes[k])};
      else
        d = {static_cast<char>(FS), '2', 0x77, static_cast<char>(kCellCodes[k])};
      d.append(reinterpret_cast<const char*>(cells.cell[k]), 72);
      if (gfx::Pr201()) d.push_back('\x04');
      gfx::SendLong(d);
      memcpy(cells.last[k], cells.cell[k], 72);
      cells.have_last[k] = true;
    }
    // The glyph output's "downloaded last" code no longer holds what the printer has.
    ++Bands().rule_downloads;
  }
  if (gfx::Pr201()) bytes::Send(std::string("\x1cm1/1,1/1,H.", 12));
  std::string codes;
  for (int k = 0; k < count; ++k) codes += {'\x77', static_cast<char>(kCellCodes[k])};
  bytes::Send(codes);
}

// Prints columns s..e: whole cells where the printer takes them, the rest as a bit image.
void PrintRun(const Band& b, Cells& cells, int s, int e) {
  int n = e - s + 1;
  if (n >= 24 && (gfx::Pr201() || Printer().line_by_gaiji != 0)) {
    int whole = n / 24, chunk = 0;
    while (whole > 0) {
      const int count = std::min(whole, 4);
      for (int k = 0; k < count; ++k)
        for (int c = 0; c < 24; ++c)
          for (int p = 0; p < 3; ++p) cells.cell[k][c * 3 + p] = b.plane[p][s + k * 24 + c];
      PutGlyphCells(cells, count, chunk++);
      s += count * 24, n -= count * 24, whole -= count;
    }
  }
  BitImageRun(b, s, n);
}

}  // namespace

void RulePageReset() { g_dashes_built = false; }

int FieldLineLPCtrl(int field, int unit) {
  (void)field;
  DotLayerState& L = Layer();
  if (!L.items || unit < 0 || unit >= L.item_count) return -1;
  // A rule its band already printed: the head stays where it is.
  if (L.items[unit].data_style == 99) return Printer().unit_end_x;
  if (!g_dashes_built) BuildDashes();
  const int top = L.items[unit].y, left = std::clamp(L.items[unit].x, 0, kCols - 1);
  // One block of six rows of a byte a column: the three planes, the marks, widths and fills.
  auto* block = static_cast<uint8_t*>(detail::g_band_alloc(6 * kCols));
  if (!block) {
    engine::EngineLog(1, "summary alloc error on FieldLineLPCtrl()\r\n");
    engine::SetErrStatus(-10, "FieldLineLPCtrl");
    // Nothing is printed for the band; its rules are not tried again unit by unit.
    for (int k = unit; k < L.item_count && L.items[k].y <= top; ++k)
      if (L.items[k].y == top && (L.items[k].data_style == 4 || L.items[k].data_style == 5))
        L.items[k].data_style = 99;
    return -1;
  }
  Band b{{block, block + kCols, block + 2 * kCols}, block + 3 * kCols, block + 4 * kCols,
         block + 5 * kCols};
  for (int k = unit; k < L.item_count; ++k) {
    PrintItem& it = L.items[k];
    if (it.y > top) break;
    if (it.y != top || (it.data_style != 4 && it.data_style != 5)) continue;
    DrawRuleIntoBand(b, it, top);
    it.data_style = 99;
  }

  // Only touched columns are read: an untouched one holds no ink, mark or fill.
  auto ink = [&](int c) { return b.plane[0][c] | b.plane[1][c] << 8 | b.plane[2][c] << 16; };
  Cells cells;
  int last = left - 1;
  for (int c = b.NextUsed(left); c >= 0;) {
    const int s = c;
    int e = c;
    for (;; ++e) {
      // Eight columns touched with the mark, width and fill of the one before continue the run
      // whatever the tests below say of them (equal neighbours pass every one).
      while (e + 8 < b.high && b.AllUsed(e + 1, e + 8) && Same9(b.mark + e) &&
             Same9(b.width + e) && Same9(b.fill + e))
        e += 8;
      const int j = e;
      if (j >= b.high) break;
      // A run ends at a column no rule touched: every touched column has a mark or a fill.
      if (!b.Used(j + 1)) break;
      if (!(b.fill[j] & 0x80) && !(b.mark[j] & 0xC0) && s != 0 && ink(j) != ink(j + 1)) break;
      if ((b.fill[j] & 0x80) && !(b.fill[j + 1] & 0x80)) break;
      if ((b.mark[j] & 0xC0) == 0x80 && b.width[j] != b.width[j + 1]) break;
      if ((b.mark[j] & 0xC0) != (b.mark[j + 1] & 0xC0)) break;
    }
    if (s != left && s > last + 1) {
      if (gfx::Pr201()) {
        char head[8] = {ESC, 'F'};
        const int column = std::clamp(s - Bands().column_offset, 0, 9999);
        bytes::SendBytes(head, 2 + static_cast<size_t>(bytes::PutDigits(head + 2, column, 4)));
      } else {
        const int by = s - (last + 1);
        bytes::Send({ESC, '\\', static_cast<uint8_t>(by & 0xFF), static_cast<uint8_t>(by >> 8)});
      }
    }
    PrintRun(b, cells, s, e);
    last = e;
    c = b.NextUsed(e + 1);
  }
  free(block);
  if (last < left) last = left;
  return gfx::Pr201() ? last - Bands().column_offset : last;
}

}  // namespace dotimpact
