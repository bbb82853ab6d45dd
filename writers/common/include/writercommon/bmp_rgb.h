// BMP pictures for the writers that print colour: one stored row of a 4, 8, 24 or 32-bit BMP
// as 8-bit RGB, beside DecodePngRgb (png_rgb.h). The head is read and checked by the caller
// (the engine's BMP reader); this only turns pixels into colours.
#pragma once
#include <cstdint>

namespace wc {

// width pixels of one stored row (bits 4: high nibble first, 8: palette indexes, 24 and 32:
// B, G, R[, unused]) as R, G, B bytes into rgb (3 x width). palette holds `entries` quads of
// B, G, R, 0; an index past them is black. Other depths leave rgb alone.
void BmpRowToRgb(const uint8_t* row, int width, int bits, const uint8_t* palette, int entries,
                 uint8_t* rgb);

}  // namespace wc
