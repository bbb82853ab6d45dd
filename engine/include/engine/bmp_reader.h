// Reading and writing BMP file images. Every picture the engine prints becomes a monochrome
// BMP first; pictures of 4, 8, 24 or 32 bits and TIFF images are reduced to one bit here
// (dark dots black), so the rest of the picture code sees one format only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A 1-bit raster: rows top-down, MSB leftmost, 1 = black, stride bytes a row.
struct MonoImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bits;
  void Reset(int w, int h);  // all white; stride = bytes of w dots rounded up to 4 bytes
  bool Black(int x, int y) const {
    return (bits[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
  }
  void SetBlack(int x, int y) {
    bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
};

// The fields of a BMP head that the readers use, after the checks of ParseBmpHead.
struct BmpHead {
  int width = 0;
  int height = 0;  // always positive; top_down tells the row order
  bool top_down = false;
  int bits = 0;
  int compression = 0;
  int palette_entries = 0;
  size_t palette_offset = 0;
  size_t pixel_offset = 0;
  size_t stride = 0;  // bytes of one stored row (padded to 32 bits)
};

enum BmpResult : int {
  kBmpOk = 0,
  kBmpNotBmp = -1,       // no "BM" or a head too short
  kBmpUnsupported = -2,  // a depth or compression the engine does not read
  kBmpTruncated = -3,    // the pixel data or palette run past the image, or sizes that lie
  kBmpTooLarge = -4,     // a side of 65,536 dots or more, or more dots than the limit
};

// Checks the head against the size of the image: every offset and length inside it.
int ParseBmpHead(const uint8_t* data, size_t size, BmpHead* head);
// The engine's monochrome test: "BM", 1 plane, 1 bit, compression 0 (and a sound head).
bool IsMonoBmp(const uint8_t* data, size_t size);
// Any BMP of 1, 4, 8, 24 or 32 bits, uncompressed, into a 1-bit raster.
int DecodeBmp(const uint8_t* data, size_t size, MonoImage* out);
// The engine's own BMP: 62-byte head, black-then-white palette, rows bottom-up, ink as 0.
std::vector<uint8_t> EncodeEngineBmp(const MonoImage& image);
// The file image as a monochrome BMP: a monochrome BMP stays as it is, other BMP depths and
// TIFF images are converted. False when it is neither (the caller's monochrome test fails).
bool NormalizeToMonoBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

// Size of a whole-file BMP image as its head states it (bfSize), 0 when not a BMP head.
uint32_t BmpFileSizeField(const uint8_t* data, size_t size);

}  // namespace engine
