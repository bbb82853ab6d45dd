// The colour ESC/Page writer (300 dpi) of `colorpageout`: the ESC/Page writer with the
// [CPN4] settings, the 16 palette colours registered at every set-up and eject, a palette
// colour for every line, box, text, field and bit image, boxes before lines, and colour
// pictures as four dithered 1-bit planes. The colour steps are its own; everything else is
// the ESC/Page writer's operations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer.h"

namespace escpage {

// The writer's operation table (colorpageout's descriptor names it).
const engine::WriterOps& ColorPageWriterOps();

// [CPN4] of QZREPORT.INI, read once when the back-end starts.
struct Cpn4Settings {
  bool colour = true;         // PrintMode other than "MONO"
  bool bitmap_colour = true;  // BitmapColorPrint other than "FALSE"
  bool rgb_to_cmyk = true;    // ConvertRGBtoCMYK other than "FALSE"
  int dither = 0;             // DizzaPattern
  int matching_speed = 0;     // MatchingSpeed
  int bright = 0, contrast = 0, gamma = 10;
  int matching = 3;     // ColorMatching
  int compression = 0;  // BitmapCompression
};
const Cpn4Settings& Cpn4();
void ReadCpn4Settings();

struct Rgb3 {
  int r, g, b;
};
struct Cmyk4 {
  int c, m, y, k;
};
Rgb3 AdjustBright(int bright, Rgb3 in);
Rgb3 AdjustContrast(int contrast, Rgb3 in);
// Entry v of gamma table g (x 10); v itself for a g without a table (10 among them).
int GammaLookup(int g, int v);
// Brightness, contrast and gamma as the settings give them.
Rgb3 AdjustRGB(Rgb3 in);
Cmyk4 RgbToCmyk(Rgb3 in);

// Colour pictures: the run-length form of a plane band in mode 1 to 3 (the count byte holds
// the run length less m - 1).
std::vector<uint8_t> CompressRunLength(const uint8_t* band, size_t length, int mode);
// The four threshold matrices of a DizzaPattern (0, and any value outside 1-3, is 2): cyan and
// magenta 17 x 17, yellow and black 16 x 16, row by row.
struct DitherMatrices {
  uint8_t cyan[17][17], magenta[17][17], yellow[16][16], black[16][16];
};
DitherMatrices MakeDitherMatrices(int pattern);
// One RGB row (blue, green, red per pixel) quantised to multiples of 8, the error carried from
// the previous row (prev) into the current one (cur), both 3 x width + 6 entries with one
// pixel of zero guard on each side; `direction_row` is the row's number counted from the top.
void DiffuseLineError(uint8_t* rgb, int width, int direction_row, int32_t* prev, int32_t* cur);

// The colour image operation (WriterOps::D_Bitmap2): x, y in 1/400 inch with the print
// adjustment, the BMP file image.
void D_Bitmap2CPN4(int x, int y, int width, int height, const uint8_t* bmp, size_t size,
                   const char* path);

}  // namespace escpage
