// The units of a form's records: positions in 1/400 inch, character sizes in 1/720 inch. One
// conversion for the engine and every writer, so a size lands on the same dots everywhere.
#pragma once
#include <cstdint>

namespace engine {

// A character size (1/720 inch) in 1/400 inch: flag 1, the full-width height (x 400 / 720);
// flag 0, the half width (x 400 / 1440). Truncated; the product is 64-bit, so no size read
// from a form overflows it.
constexpr int ConvFormTo400(int size, int flag) {
  return static_cast<int>(static_cast<int64_t>(size) * 400 / (flag ? 720 : 1440));
}

}  // namespace engine
