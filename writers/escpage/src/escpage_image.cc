// Bit images of the ESC/Page writer: pictures, image fields, QR codes and barcodes all reach
// the printer as uncompressed 1-bit images at 300 dpi (the engine has scaled and rotated them).
#include "escpage_internal.h"
#include "escpage_texts.h"

namespace escpage {

void PutBitImageESCPAGE(int x, int y, int width, int height, uint8_t** blocks, int count,
                        int last_bytes, int block_bytes) {
  if (W().log_palette)
    Log(5, kLogBitmapCpn4, x, y, width, height, W().log_palette(kLogSubjectBitmap, 0));
  else
    Log(5, kLogBitmap, x, y, width, height);
  Gs("0;300;300drE");
  GsCmd("X", To300(x));
  GsCmd("Y", To300(y));
  if (W().bitmap_colour) W().bitmap_colour();
  GsCmd("bi{I", static_cast<long>(height) * (width / 8), width, height, 0);
  for (int i = 0; blocks && i < count; ++i)
    if (blocks[i]) Bytes(blocks[i], static_cast<size_t>(i == count - 1 ? last_bytes : block_bytes));
}

void D_BitmapESCPAGE(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                     int count, int last_bytes, int block_bytes) {
  PutBitImageESCPAGE(x, y, width, height, blocks, count, last_bytes, block_bytes);
}

}  // namespace escpage
