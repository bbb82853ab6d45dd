// Up to 16 bytes copied as two overlapping words or halves, without a call: nearly every
// write of a job (to the pending print-buffer record, to a writer's gathered bytes) is a
// command of a few bytes.
#pragma once
#include <cstdint>
#include <cstring>

namespace engine {

// n is 1 to 16.
inline void CopySmall(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 8) {
    uint64_t a, b;
    memcpy(&a, from, 8), memcpy(&b, from + n - 8, 8);
    memcpy(to, &a, 8), memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    memcpy(&a, from, 4), memcpy(&b, from + n - 4, 4);
    memcpy(to, &a, 4), memcpy(to + n - 4, &b, 4);
  } else {
    to[0] = from[0], to[n / 2] = from[n / 2], to[n - 1] = from[n - 1];
  }
}

}  // namespace engine
