// Rules and boxes as dot graphics: every rule item that starts on a band is drawn into a band
// image of three 8-row planes (dash pattern, width, box sides and fill), and the band's inked
// runs are printed as downloaded 24 x 24 cells (a cell repeated within a run is not sent
// again) with the rest as a bit image. Every rule is clipped to the band. The band's block is
// kept from band to band (all zero between bands) and cleared after printing only where its
// rules reached; its runs are found eight columns at a time.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/field_output.h"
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

// Each byte with its bits in reverse order (ESC/P's top row is bit 7).
constexpr auto kReversed = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) t[v] |= static_cast<uint8_t>(0x80 >> b);
  return t;
}();

bool g_dashes_built = false;
bool g_dashes[6][48];
uint64_t g_dash_bits[6];  // bit i: g_dashes[kind][i]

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
    g_dash_bits[kind] = 0;
    for (int i = 0; i < 48; ++i)
      if (g_dashes[kind][i]) g_dash_bits[kind] |= 1ull << i;
  }
  g_dashes_built = true;
}

// The band being drawn, one work block: the three plane bytes of a column side by side (the
// order cells and bit images send them in), and a byte a column of its marks and one of its
// rule widths ORed. Columns left of the band's first item are never printed, so nothing is
// drawn there. The block is zero outside what the band's rules drew (the word scans read up
// to 8 columns past a drawn one, into the extra piece at the end); the scans skip the pieces
// of 64 columns no rule reached, and only those pieces are cleared after the band.
constexpr int kPiece = 64;
constexpr int kPieces = (kCols + kPiece - 1) / kPiece + 1;  // one more: the scans' overrun
static_assert(kPieces <= 64, "the pieces reached are bits of one word");
// A column's mark: the kind of the rule marked last (horizontal, vertical), and a fill.
constexpr uint8_t kHorizontal = 0x80, kVertical = 0xC0, kClassBits = 0xC0, kFilled = 0x01;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

constexpr uint64_t EveryByte(uint8_t b) { return 0x0101010101010101ull * b; }

void Store8(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }

// dst[i] |= src[i] for n bytes, a word at a time.
void OrBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Store8(dst + i, Load8(dst + i) | Load8(src + i));
    Store8(dst + i + 8, Load8(dst + i + 8) | Load8(src + i + 8));
  }
  for (; i + 8 <= n; i += 8) Store8(dst + i, Load8(dst + i) | Load8(src + i));
  for (; i < n; ++i) dst[i] |= src[i];
}

struct Band {
  uint8_t* ink;    // 3 bytes a column
  uint8_t* mark;   // kHorizontal / kVertical, | kFilled
  uint8_t* width;  // the widths of the rules marking the column, ORed (each at most 24)
  int left = 0;
  uint64_t reached = 0;  // the pieces cleared whole
  int high = -1;         // highest column drawn

  void Clear(int from, int n) {
    memset(ink + static_cast<size_t>(from) * 3, 0, static_cast<size_t>(n) * 3);
    memset(mark + from, 0, static_cast<size_t>(n));
    memset(width + from, 0, static_cast<size_t>(n));
  }
  bool Reached(int piece) const { return (reached >> piece) & 1; }
  // The pieces of columns c0..c1 noted as drawn.
  void Reach(int c0, int c1) {
    const int p0 = c0 / kPiece, p1 = c1 / kPiece;
    reached |= (p1 - p0 == 63 ? ~0ull : ((1ull << (p1 - p0 + 1)) - 1)) << p0;
  }
  // The block all zero again: each run of reached pieces cleared in one go.
  void ClearReached() {
    for (uint64_t r = reached; r;) {
      const int p0 = std::countr_zero(r);
      const int n = std::countr_one(r >> p0);
      Clear(p0 * kPiece, n * kPiece);
      r &= n == 64 ? 0 : ~(((1ull << n) - 1) << p0);
    }
    reached = 0;
  }
  // The columns of [from, to] that are printed (left..kCols-1), cleared; false when none.
  bool Clip(long from, long to, int* c0, int* c1) {
    from = std::max<long>(from, left);
    to = std::min<long>(to, kCols - 1);
    if (to < from) return false;
    *c0 = static_cast<int>(from), *c1 = static_cast<int>(to);
    Reach(*c0, *c1);
    high = std::max(high, *c1);
    return true;
  }
  void Mark(int c0, int c1, uint8_t m, int w) {
    int c = c0;
    for (; c + 8 <= c1 + 1; c += 8) {
      Store8(mark + c, (Load8(mark + c) & EveryByte(kFilled)) | EveryByte(m));
      Store8(width + c, Load8(width + c) | EveryByte(static_cast<uint8_t>(w)));
    }
    for (; c <= c1; ++c) {
      mark[c] = static_cast<uint8_t>((mark[c] & kFilled) | m);
      width[c] |= static_cast<uint8_t>(w);
    }
  }
};

size_t BandBytes() { return static_cast<size_t>(kPieces) * kPiece * 5; }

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

// The dash pattern repeats every 48 columns: two periods of its column bytes, so that one
// period from any phase on is contiguous, ORed in a period at a time. A page's rules are of
// few kinds and widths: the last one built is kept.
struct Period {
  int kind = -1;
  uint8_t col[3] = {};
  uint8_t bytes[2 * 48 * 3];
} g_period;

const uint8_t* DashPeriod(int kind, const uint8_t col[3]) {
  Period& p = g_period;
  if (p.kind == kind && memcmp(p.col, col, 3) == 0) return p.bytes;
  p.kind = kind;
  memcpy(p.col, col, 3);
  for (int i = 0; i < 48; ++i)
    for (int k = 0; k < 3; ++k) p.bytes[i * 3 + k] = g_dashes[kind][i] ? col[k] : 0;
  memcpy(p.bytes + 48 * 3, p.bytes, 48 * 3);
  return p.bytes;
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
  const long x = item.x;
  int c0, c1;
  if (lines && item.direction == 0) {
    uint8_t col[3];
    gfx::TopRows(width, col);
    if (b.Clip(std::max(x, 0L), item.right, &c0, &c1)) {
      const uint8_t* from = DashPeriod(kind, col) + 3 * ((c0 - x) % 48);
      uint8_t* at = b.ink + static_cast<size_t>(c0) * 3;
      for (size_t n = static_cast<size_t>(c1 - c0 + 1) * 3; n > 0;) {
        const size_t k = std::min<size_t>(n, 48 * 3);
        OrBytes(at, from, k);
        at += k, n -= k;
      }
      b.Mark(c0, c1, kHorizontal, width);
    }
  } else if (lines) {
    const int rows = RowsDown(top, f->Size);
    int band = item.band;
    if (box && last == 'L') band = (band - 1) / 2;
    if (box && last == 'R') band = (band - 2) / 2;
    const int start = ((std::max(band, 0) % 2) * 24) % 48;
    // Bit r: band row r inked (start is 0 or 24 and rows at most 24: within the 48).
    const uint32_t inked =
        static_cast<uint32_t>((g_dash_bits[kind] >> start) & ((1ull << rows) - 1));
    const bool top_in_bit7 = !gfx::Pr201();
    uint8_t col[3];
    for (int k = 0; k < 3; ++k) {
      const auto v = static_cast<uint8_t>(inked >> (8 * k));
      col[k] = top_in_bit7 ? kReversed[v] : v;
    }
    if (b.Clip(std::max(x, 0L), x + width - 1, &c0, &c1)) {
      for (int c = c0; c <= c1; ++c) {
        uint8_t* at = b.ink + static_cast<size_t>(c) * 3;
        at[0] |= col[0], at[1] |= col[1], at[2] |= col[2];
      }
      b.Mark(c0, c1, kVertical, width);
    }
  }
  if (box && f->Shadow >= 1 && item.direction == 1 && last == 'L') {
    uint8_t keep[3];
    gfx::TopRows(RowsDown(top, f->Size), keep);
    if (b.Clip(std::max(x, 0L), f->EndPos, &c0, &c1)) {
      // Every fill repeats within 8 columns.
      uint8_t v[8];
      for (int i = 0; i < 8; ++i) v[i] = FillByte(f->Shadow, f->OutLine, i);
      for (int c = c0; c <= c1; ++c) {
        uint8_t* at = b.ink + static_cast<size_t>(c) * 3;
        const uint8_t fb = v[c & 7];
        at[0] |= fb & keep[0], at[1] |= fb & keep[1], at[2] |= fb & keep[2];
        b.mark[c] |= kFilled;
      }
    }
  }
}


// The index of the first (lowest-addressed) nonzero byte of a nonzero word read by Load8.
int FirstByte(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(v) / 8;
  return std::countl_zero(v) / 8;
}

// The first column from c on (at most `high`) that is drawn, or high + 1: a column is inked
// only where a rule marked it or a fill covered it, so the marks alone tell.
int NextDrawn(const Band& b, int c, int high) {
  while (c <= high) {
    if (!b.Reached(c / kPiece)) {
      const uint64_t later = b.reached & (~0ull << (c / kPiece));
      if (!later) break;
      c = std::countr_zero(later) * kPiece;
      continue;
    }
    if (const uint64_t m = Load8(b.mark + c)) return std::min(high + 1, c + FirstByte(m));
    c += 8;
  }
  return high + 1;
}

// The last column of the run starting at s: a run ends before the column where the mark's
// kind changes, where a fill stops, or where a horizontal rule's widths change, and at `high`.
// (Within a run every column is marked or filled, so where the ink changes never ends one.)
int RunEnd(const Band& b, int s, int high) {
  for (int e = s; e < high; e += 8) {
    const uint64_t m = Load8(b.mark + e), m1 = Load8(b.mark + e + 1);
    const uint64_t wd = Load8(b.width + e) ^ Load8(b.width + e + 1);
    const uint64_t kind_changes = (m ^ m1) & EveryByte(kClassBits);
    const uint64_t fill_stops = m & ~m1 & EveryByte(kFilled);
    const uint64_t horizontal = m & ~(m << 1) & EveryByte(0x80);
    // 0x80 in each byte of wd that is not zero (no carry crosses a byte).
    const uint64_t widths_differ =
        (((wd & EveryByte(0x7F)) + EveryByte(0x7F)) | wd) & EveryByte(0x80);
    if (const uint64_t ends = kind_changes | fill_stops | (horizontal & widths_differ))
      return std::min(high, e + FirstByte(ends));
  }
  return high;
}

struct Cells {
  uint8_t cell[4][72];
  uint8_t last[4][72];
  bool have_last[4] = {};
};

void BitImageRun(const Band& b, int s, int n) {
  if (n <= 0) return;
  if (gfx::Pr201()) bytes::SendBytes("\x1cm1/1,1/1,H.", 12);
  gfx::BitImageStart(n);
  gfx::SendLong(b.ink + static_cast<size_t>(s) * 3, static_cast<size_t>(n) * 3);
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
      uint8_t d[4 + 72 + 1];
      d[0] = gfx::Pr201() ? ESC : FS;
      d[1] = gfx::Pr201() ? '+' : '2';
      d[2] = 0x77, d[3] = kCellCodes[k];
      memcpy(d + 4, cells.cell[k], 72);
      size_t n = 4 + 72;
      if (gfx::Pr201()) d[n++] = 0x04;
      gfx::SendLong(d, n);
      memcpy(cells.last[k], cells.cell[k], 72);
      cells.have_last[k] = true;
    }
    // The glyph output's "downloaded last" code no longer holds what the printer has.
    ++Bands().rule_downloads;
  }
  if (gfx::Pr201()) bytes::SendBytes("\x1cm1/1,1/1,H.", 12);
  uint8_t codes[8];
  for (int k = 0; k < count; ++k) codes[2 * k] = 0x77, codes[2 * k + 1] = kCellCodes[k];
  bytes::SendBytes(codes, static_cast<size_t>(count) * 2);
}

// Prints columns s..e: whole cells where the printer takes them, the rest as a bit image.
void PrintRun(const Band& b, Cells& cells, int s, int e) {
  int n = e - s + 1;
  if (n >= 24 && (gfx::Pr201() || Printer().line_by_gaiji != 0)) {
    int whole = n / 24, chunk = 0;
    while (whole > 0) {
      const int count = std::min(whole, 4);
      for (int k = 0; k < count; ++k)
        memcpy(cells.cell[k], b.ink + static_cast<size_t>(s + k * 24) * 3, 72);
      PutGlyphCells(cells, count, chunk++);
      s += count * 24, n -= count * 24, whole -= count;
    }
  }
  BitImageRun(b, s, n);
}

// The band block, kept zeroed between bands; given up at each page's reset, and when the
// back-end is unloaded.
struct BandBlock {
  uint8_t* bytes = nullptr;
  ~BandBlock() { free(bytes); }
} g_band;

}  // namespace

void RulePageReset() {
  g_dashes_built = false;
  g_period.kind = -1;
  free(g_band.bytes);
  g_band.bytes = nullptr;
}

int FieldLineLPCtrl(int field, int unit) {
  (void)field;
  DotLayerState& L = Layer();
  if (!L.items || unit < 0 || unit >= L.item_count) return -1;
  // A rule its band already printed: the head stays where it is.
  if (L.items[unit].data_style == 99) return Printer().unit_end_x;
  if (!g_dashes_built) BuildDashes();
  const int top = L.items[unit].y, left = std::clamp(L.items[unit].x, 0, kCols - 1);
  if (!g_band.bytes) {
    g_band.bytes = static_cast<uint8_t*>(detail::g_band_alloc(BandBytes()));
    if (g_band.bytes) memset(g_band.bytes, 0, BandBytes());
  }
  uint8_t* block = g_band.bytes;
  if (!block) {
    engine::EngineLog(1, "summary alloc error on FieldLineLPCtrl()\r\n");
    engine::SetErrStatus(-10, "FieldLineLPCtrl");
    // Nothing is printed for the band; its rules are not tried again unit by unit.
    for (int k = unit; k < L.item_count && L.items[k].y <= top; ++k)
      if (L.items[k].y == top && (L.items[k].data_style == 4 || L.items[k].data_style == 5))
        L.items[k].data_style = 99;
    return -1;
  }
  const size_t cols = static_cast<size_t>(kPieces) * kPiece;
  Band b{block, block + 3 * cols, block + 4 * cols};
  b.left = left;
  for (int k = unit; k < L.item_count; ++k) {
    PrintItem& it = L.items[k];
    if (it.y > top) break;
    if (it.y != top || (it.data_style != 4 && it.data_style != 5)) continue;
    // A rule off this page part (or switched off) leaves no ink in its neighbours' band.
    const engine::FieldRecord* f = RuleField(it);
    if (k == unit || (f && engine::FieldPrintsOnThisPart(*f))) DrawRuleIntoBand(b, it, top);
    it.data_style = 99;
  }
  const int high = b.high;

  bytes::Gathering gathering;
  Cells cells;
  int last = left - 1;
  for (int c = NextDrawn(b, left, high); c <= high; c = NextDrawn(b, c, high)) {
    const int s = c, e = RunEnd(b, s, high);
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
    c = e + 1;
  }
  b.ClearReached();
  if (last < left) last = left;
  return gfx::Pr201() ? last - Bands().column_offset : last;
}

}  // namespace dotimpact
