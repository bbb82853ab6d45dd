// Outline pictures (".ve"): closed strokes of small relative steps, drawn and filled with
// the even-odd rule into a monochrome BMP of a wanted height.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

enum OutlineResult : int { kOutlineOk = 0, kOutlineNoMemory = 12, kOutlineNoImage = 15 };

// Renders the file image at height dots; width receives the width from the picture's
// proportions rounded up to 16 (also the BMP head's width). make is always 1. A picture whose
// sizes are 0 or negative is no image (15); a raster too large for memory gives 12.
int OutlineToBmp(const uint8_t* image, size_t size, std::vector<uint8_t>* bmp, int* width,
                 int height, int make);
// The two size values of the head: false when the image is shorter than the head.
bool OutlinePictureSize(const uint8_t* image, size_t size, int* width, int* height);
// Copies rows in reverse order, inverting every byte: width / 8 bytes of each source row.
void FlipInvertRows(const uint8_t* source, uint8_t* target, int width, int rows, int unused,
                    int target_row_bytes);

}  // namespace engine
