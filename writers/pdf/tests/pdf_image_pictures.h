// Test pictures written on the fly: BMPs of every depth (with heads that lie where a test
// asks), JPEGs of one, three and four components through libjpeg, PNGs with and without
// alpha through libpng. Every picture is "left half dark, right half light" unless a test
// paints its own, so a render shows at once whether it stands upright and unmirrored.
#pragma once
#include <functional>
#include <string>

namespace pdftest {

// dark(x, y) with y counted from the top.
using Painter = std::function<bool(int x, int y)>;
inline bool LeftHalfDark(int x, int /*y*/, int w) { return x < w / 2; }

struct BmpSpec {
  int width = 33, height = 16, bits = 1;
  bool zeroWhite = true;   // 1 bit: palette entry 0 white
  bool topDown = false;    // negative height, rows top row first
  int fileSizeField = -1;  // the head's file size field; -1 the true size
  Painter dark;            // null: the left half
};
std::string MakeBmp(const BmpSpec& spec);

// components 1 (grey), 3 (RGB) or 4 (CMYK stored inverted with the Adobe marker, as
// Photoshop writes it). Dark is black in every case.
std::string MakeJpeg(int width, int height, int components, bool progressive = false);

// 8-bit grey (alpha false) or RGBA whose right half is fully transparent and left half opaque
// black (alpha true): either way the left half prints dark.
std::string MakePng(int width, int height, bool alpha);

}  // namespace pdftest
