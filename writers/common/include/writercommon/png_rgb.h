// PNG pictures for the writers: every PNG libpng reads, as 8-bit RGB.
#pragma once
#include <cstdint>
#include <vector>

namespace wc {

// The picture as 8-bit RGB rows, bottom row first (the row order of a BMP), grey expanded,
// 16-bit reduced and alpha laid over white. False for a file libpng rejects and for a picture
// over 20,000 pixels a side or 1 GiB of rows (a lying head allocates nothing).
bool DecodePngRgb(const std::vector<uint8_t>& file, int* width, int* height,
                  std::vector<uint8_t>* rgb);

}  // namespace wc
