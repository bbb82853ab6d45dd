// The gradient panel's colours and bands (see gradient.h).
#include "controls/gradient.h"

#include <cmath>

namespace controls {

std::array<GradientColor, 256> GradientColors(GradientColor first, GradientColor last) {
  std::array<GradientColor, 256> table;
  table[0] = first;
  table[255] = last;
  double r = first.r, g = first.g, b = first.b;
  const double dr = (first.r - last.r) / 255.0, dg = (first.g - last.g) / 255.0,
               db = (first.b - last.b) / 255.0;
  for (int i = 1; i < 255; ++i) {
    r -= dr;
    g -= dg;
    b -= db;
    // The sums stay between the two colours' values, so each fits a channel.
    table[static_cast<size_t>(i)] = {static_cast<uint8_t>(std::trunc(r)),
                                     static_cast<uint8_t>(std::trunc(g)),
                                     static_cast<uint8_t>(std::trunc(b))};
  }
  return table;
}

GradientBand GradientBandAt(int i, int length, int inset) {
  double step = (length - 2 * inset) / 255.0;
  GradientBand band;
  band.start = i == 0 ? inset : inset + static_cast<int>(std::trunc(step * (i - 1)));
  band.size = static_cast<int>(std::trunc(step + 1));
  return band;
}

}  // namespace controls
