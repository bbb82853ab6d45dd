// Colour pictures of the builds whose writers print them (BuildPictures::colour_bitmaps): a
// BMP of 4, 8 or 24 bits (32 bits taken as 24) is scaled to the item's size in printer dots
// into a new BMP image and handed to the writer's D_Bitmap2; 1-bit pictures keep the
// monochrome path (raster_blocks.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Row bytes of a BMP row of width pixels at bits 4, 8 or 24 (padded to 4 bytes); 0 for any
// other bit count.
size_t ColourRowBytes(int width, int bits);

// Scales a BMP file image (any head size, rows either way up, a colour table of any count up
// to the depth's) to width x height with the accumulator scaler: a new BMP with a 40-byte
// head, the full colour table (16 or 256 entries, none for 24 bits) and rows bottom-up. A
// 32-bit source becomes 24 bits. 0 and the image; kStretchFormat (-1) for no BMP, another
// depth, compression, or a head whose sizes do not fit the data; kStretchTarget (-4) for a
// target side outside 1..65535 or too large an image; kStretchWork (-5) without memory.
int ScaleColorBitmap(const uint8_t* bmp, size_t size, int width, int height,
                     std::vector<uint8_t>* out);

// The colour stretch of the newer build: 4- and 8-bit pictures with [ColorPrinter]
// StretchByWindowsAPI TRUE (StretchByWindowsApi, colour.h) come back with the width raised to a multiple of 4 pixels (as a
// palette-aware device stretch gives them), every other picture at width x height. Codes as
// ScaleColorBitmap.
int StretchColorBmp(const uint8_t* bmp, size_t size, int width, int height,
                     std::vector<uint8_t>* out);

// The picture goes the colour path: the build and its writer print colour pictures and the
// image is a BMP that is not 1-bit, 1-plane and uncompressed. uncompressed_only: only a
// 1-plane BMP of more than 1 bit with compression 0 (picture fields); false: every such BMP
// (form pictures, whose other BMPs then fail the stretch with its status).
bool TakesColourPath(const uint8_t* image, size_t size, bool uncompressed_only);

// One colour picture: position (1/400 inch, with the print adjustment), size in 1/400 inch,
// and the name it was read by. Scaled to the writer's resolution and handed to
// D_Bitmap2; a stretch failure sets its status (-201 ...) and prints nothing. False, with no
// status, when the picture cannot be read (the caller answers for it).
bool PrintColourBitmap(int x, int y, int width, int height, const std::string& name,
                       const std::vector<uint8_t>& image);
// Form Bitmap item `index` in colour (its position, size and name).
void ColorBitmapItem(int index, const std::vector<uint8_t>& image);

}  // namespace engine
