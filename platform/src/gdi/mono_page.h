// The pixels of a 1-bit page: cairo's A1 format, rows of 32-bit words whose lowest bit is the
// first pixel (on a little-endian machine the lowest bit of each byte), 1 ink and 0 paper.
#pragma once
#include <bit>
#include <cstdint>

namespace plat {

static_assert(std::endian::native == std::endian::little,
              "a 1-bit page's bit order is written for little-endian machines");

inline bool MonoInk(const unsigned char* row, int x) { return (row[x >> 3] >> (x & 7)) & 1; }

inline void SetMonoInk(unsigned char* row, int x, bool ink) {
  const auto bit = static_cast<uint8_t>(1u << (x & 7));
  if (ink)
    row[x >> 3] |= bit;
  else
    row[x >> 3] &= static_cast<uint8_t>(~bit);
}

}  // namespace plat
