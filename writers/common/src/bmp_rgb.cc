// Colour BMP rows to RGB (see writercommon/bmp_rgb.h).
#include "writercommon/bmp_rgb.h"

namespace wc {

// Direct-colour pixels have their B, G, R bytes swapped into place, while 4 and 8-bit pixels go
// through a bounds-checked palette lookup.
void BmpRowToRgb(const uint8_t* row, int width, int bits, const uint8_t* palette, int entries,
                 uint8_t* rgb) {
  auto colour = [&](int i, uint8_t* o) {
    // A byte can index up to 255, so a shorter palette would be read past its end.
    if (i < 0 || i >= entries) {
      o[0] = o[1] = o[2] = 0;
      return;
    }
    o[0] = palette[4 * i + 2], o[1] = palette[4 * i + 1], o[2] = palette[4 * i];
  };
  for (int c = 0; c < width; ++c, rgb += 3) {
    switch (bits) {
      case 32:
      case 24: {
        const uint8_t* px = row + static_cast<long>(c) * (bits / 8);
        rgb[0] = px[2], rgb[1] = px[1], rgb[2] = px[0];
        break;
      }
      case 8:
        colour(row[c], rgb);
        break;
      case 4:
        // For c = 5, the index is the low nibble of row[2].
        colour(c % 2 == 0 ? row[c / 2] >> 4 : row[c / 2] & 15, rgb);
        break;
      default:
        return;
    }
  }
}

}  // namespace wc
