// The scanned picture of a form, read into pixel memory for the engines: a 1-bit BMP (bottom-up
// or top-down) or a 1-bit TIFF through libtiff. The reader is bounded: every size, offset and
// count of the file is checked against the file before use, and a picture that lies gets a
// status, never a read past its bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines.h"

namespace formocr {

enum class ImageKind { kUnknown, kBmp, kTiff };

struct ScanImage {
  int width = 0;          // as the descriptor gives it (a BMP's row length in pixels)
  int height = 0;
  int bytes_per_row = 0;
  int polarity = 0;       // 1: a 1 bit is black
  std::vector<uint8_t> pixels;  // top row first

  ScanImageInfo Info(int resolution) const;
};

// The kind from the last three characters of the path, in any case: "bmp" or "tif".
ImageKind KindOfPath(std::string_view path);

// Reads the picture file: 0, or kSizeUnknown (-1), kNoMemory (-2), kImageUnreadable (-4),
// kBmpBitCount (-17), kBmpColours (-18).
int ReadScanImage(const std::string& path, ScanImage* out);
// The same on the file's bytes (the fuzz target's door).
int DecodeScanImage(ImageKind kind, std::string_view bytes, ScanImage* out);

}  // namespace formocr
