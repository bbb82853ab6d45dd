// Rows of a 1-bit picture into 24-pin columns.
#include "dotimpact/dot_columns.h"

#include <algorithm>
#include <cstddef>

namespace dotimpact {

bool PackDotColumns(bool top_high, const uint8_t* const* rows, int row_count, int width,
                    uint8_t* columns) {
  if (!rows || !columns || width <= 0) return false;
  bool any = false;
  for (int r = 0; r < std::clamp(row_count, 0, kPins); ++r) {
    const uint8_t* row = rows[r];
    if (!row) continue;
    const uint8_t bit = PinBit(top_high, r);
    uint8_t* at = columns + r / 8;
    for (int x = 0; x < width; ++x)
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) {
        at[static_cast<size_t>(x) * 3] |= bit;
        any = true;
      }
  }
  return any;
}

}  // namespace dotimpact
