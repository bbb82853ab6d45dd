// Image output: printer output whose pages become BMP files instead of printing.
#pragma once
#include <string>

#include "gdiout/gdi_writer.h"

namespace gdi {

// Printer output with [Emulate] OutputToBitmap True (not in dot-image mode).
bool ImageOutputRoad();
// [Emulate] OutBitmapResol: the resolution image output draws its pages at, 1 to 1200
// (else 400).
constexpr int kImageOutputDpi = 400;
constexpr int kMaxImageOutputDpi = 1200;
int ImageOutputResolution();
// Job start: the page names count from 1 again (past the names that exist).
void ResetImageOutput();
// The page bitmap as the next numbered BMP of dir; the message box of the failure and false
// when it cannot be written (the counter stays).
bool WritePageFile(const PageBitmap& page, const std::string& dir, const char* prefix,
                   int* counter, bool rotate);
// The current page drawn and written as the next image file.
void ImageOutputPageOut();

}  // namespace gdi
