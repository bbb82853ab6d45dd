// The 24-pin column of the serial dot printers: 3 bytes a column, top pin first, the top pin
// of each byte in bit 7 (ESC/P) or bit 0 (PC-PR201). One packer for every bit image the dot
// writers and gdiout's dot-image mode send (library `dotcolumns`, no engine in it).
#pragma once
#include <cstdint>

namespace dotimpact {

inline constexpr int kPins = 24;

// The bit of pin r (0 = top .. 23) within its byte.
constexpr uint8_t PinBit(bool top_high, int r) {
  return static_cast<uint8_t>(top_high ? 0x80u >> (r & 7) : 1u << (r & 7));
}

// Rows 0..row_count-1 (at most 24; a null row is white) of `width` dots, most significant bit
// leftmost, 1 = ink, ORed into `columns` (3 x width bytes). False when no dot is inked.
bool PackDotColumns(bool top_high, const uint8_t* const* rows, int row_count, int width,
                    uint8_t* columns);

}  // namespace dotimpact
