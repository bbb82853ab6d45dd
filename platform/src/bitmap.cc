// Bitmaps passed between libraries by handle; the handle is the object's address, registered
// process-wide and checked before every use.
#include "platform/bitmap.h"

#include "platform/lasterror.h"
#include "process_state.h"

namespace plat {

BitmapHandle CreateBitmap(int width, int height, int bpp) {
  // 32767 is the largest side a 16-bit coordinate holds, the most any caller draws.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
      (bpp != 1 && bpp != 24 && bpp != 32)) {
    SetLastError(kErrInvalidParameter);
    return nullptr;
  }
  auto* b = new Bitmap;
  b->width = width;
  b->height = height;
  b->bits_per_pixel = bpp;
  b->stride = bpp == 1 ? (width + 15) / 16 * 2 : (width * (bpp / 8) + 3) / 4 * 4;
  b->bits.assign(static_cast<size_t>(b->stride) * height, bpp == 1 ? 0xFF : 0x00);
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->bitmap_lock);
  s->bitmaps[b] = true;
  return b;
}

Bitmap* BitmapFromHandle(BitmapHandle handle) {
  PaxProcessState* s = PaxProcessStateGet();
  std::lock_guard<std::mutex> guard(s->bitmap_lock);
  if (!handle || !s->bitmaps.count(handle)) {
    SetLastError(kErrInvalidHandle);
    return nullptr;
  }
  return static_cast<Bitmap*>(handle);
}

bool DeleteBitmap(BitmapHandle handle) {
  PaxProcessState* s = PaxProcessStateGet();
  {
    std::lock_guard<std::mutex> guard(s->bitmap_lock);
    if (!handle || s->bitmaps.erase(handle) == 0) {
      SetLastError(kErrInvalidHandle);
      return false;
    }
  }
  delete static_cast<Bitmap*>(handle);
  return true;
}

}  // namespace plat
