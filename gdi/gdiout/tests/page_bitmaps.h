// Page bitmaps for tests: white pages of a size, and dots set on them.
#pragma once
#include <cstdint>

#include "gdiout/gdi_writer.h"

namespace pagetest {

inline gdi::PageBitmap Blank(int w, int h) {
  gdi::PageBitmap p;
  p.width = w, p.height = h, p.stride = (w + 15) / 16 * 2;
  p.dpi_x = p.dpi_y = 200;
  p.rows.assign(static_cast<size_t>(p.stride) * h, 0);
  return p;
}
inline void Set(gdi::PageBitmap& p, int x, int y) {
  p.rows[static_cast<size_t>(y) * p.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace pagetest
