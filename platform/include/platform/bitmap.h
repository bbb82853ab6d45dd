// Bitmaps handed between libraries by handle, as GDI bitmaps are: one library creates, the
// receiver deletes. Handles are checked on every use; an unknown handle is refused.
#pragma once
#include <cstdint>
#include <vector>

namespace plat {

struct Bitmap {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 1;  // 1 (monochrome: 0 bits black, 1 bits white, as GDI) or 24 or 32
  int stride = 0;          // bytes per row; monochrome rows are padded to 16 bits
  std::vector<uint8_t> bits;  // rows top-down
};

using BitmapHandle = void*;

// A white monochrome bitmap (all bits 1) or a zeroed colour one; null on bad sizes.
BitmapHandle CreateBitmap(int width, int height, int bits_per_pixel);
Bitmap* BitmapFromHandle(BitmapHandle handle);  // null for an unknown handle
bool DeleteBitmap(BitmapHandle handle);         // false for an unknown handle

}  // namespace plat
