// Rows of a 1-bit picture into 24-pin columns: eight rows by eight dots at a time, turned
// into eight column bytes by one 8 x 8 bit transpose.
#include "dotimpact/dot_columns.h"

#include <algorithm>
#include <cstddef>

namespace dotimpact {
namespace {

// 8 rows of 8 dots (the first row in the top byte of x, each row's leftmost dot in its byte's
// top bit) turned into 8 columns: the leftmost column in the top byte, the first row in each
// column byte's top bit.
uint64_t Transpose8(uint64_t x) {
  uint64_t t;
  t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull, x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull, x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull, x ^= t ^ (t << 28);
  return x;
}

}  // namespace

bool PackDotColumns(bool top_high, const uint8_t* const* rows, int row_count, int width,
                    uint8_t* columns) {
  if (!rows || !columns || width <= 0) return false;
  const int count = std::clamp(row_count, 0, kPins);
  const int row_bytes = (width + 7) / 8;
  bool any = false;
  for (int p = 0; p * 8 < count; ++p) {
    // The plane's rows in transpose order: ESC/P puts the plane's first row in the column
    // byte's top bit, PC-PR201 in its bottom bit.
    const uint8_t* in[8];
    bool some = false;
    for (int j = 0; j < 8; ++j) {
      const int r = p * 8 + j, slot = top_high ? j : 7 - j;
      in[slot] = r < count ? rows[r] : nullptr;
      some = some || in[slot];
    }
    if (!some) continue;
    for (int b = 0; b < row_bytes; ++b) {
      // Dots right of the width are not read.
      const uint8_t keep = b == row_bytes - 1 && width % 8
                               ? static_cast<uint8_t>(0xFF << (8 - width % 8))
                               : static_cast<uint8_t>(0xFF);
      uint64_t x = 0;
      for (int j = 0; j < 8; ++j) x = (x << 8) | (in[j] ? (in[j][b] & keep) : 0u);
      if (!x) continue;
      x = Transpose8(x);
      any = true;
      uint8_t* at = columns + static_cast<size_t>(b) * 8 * 3 + p;
      const int n = std::min(8, width - b * 8);
      for (int k = 0; k < n; ++k)
        at[static_cast<size_t>(k) * 3] |= static_cast<uint8_t>(x >> (56 - 8 * k));
    }
  }
  return any;
}

}  // namespace dotimpact
