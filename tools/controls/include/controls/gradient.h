// The gradient panel of the settings program (its page header strips), apart from any
// toolkit: 256 colour bands from a first colour to a last. Each band's colour is a whole value
// per channel, truncated from a running sum, so that a toolkit that rounds fractional colours
// cannot paint a band one level too high.
#pragma once
#include <array>
#include <cstdint>

namespace controls {

struct GradientColor {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const GradientColor&) const = default;
};

// Entry 0 is first, entry 255 last; entries 1 to 254 take each channel truncated from a sum
// that starts at the first colour's value and, before each entry, moves by (first - last) / 255.
std::array<GradientColor, 256> GradientColors(GradientColor first, GradientColor last);

// Band i (0 to 255) along a panel of this length (its width, or its height) with the inset of
// its bevels at both ends: step = (length - 2 inset) / 255; each band is trunc(step + 1) long
// and starts at inset (band 0) or inset + trunc(step * (i - 1)). Bands overlap: they are
// painted in order, each over the one before.
struct GradientBand {
  int start = 0, size = 0;
};
GradientBand GradientBandAt(int i, int length, int inset = 0);

}  // namespace controls
