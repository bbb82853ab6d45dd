// 1-bit rasters: pictures, image fields, QR codes and barcodes each as one uncompressed image
// command at the image resolution ([LIPS4] BarcodeResol).
//
// Mends: the command declared h x (w / 8, truncated) bytes while each row carries its padded
// bytes, so for a width not a multiple of 8 the printer read the surplus as commands; the
// command declares the rows as they are sent (rows padded to 16 bits by the engine). And every
// raster was declared at BarcodeResol though pictures and QR codes are prepared at 300 dpi
// (at 600 they printed at half size): the page states the resolution of what comes next.
#include <cstdint>

#include "engine/settings.h"
#include "engine/status.h"
#include "lips_internal.h"

namespace lips {
namespace {
int32_t g_raster_row = -1;
int g_raster_resolution = 0;  // 0: the image resolution
}  // namespace

void SetRasterColourRow(int32_t row) { g_raster_row = row; }
void SetRasterResolution(int dpi) { g_raster_resolution = dpi; }

void D_BitmapLIPS(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last_bytes, int block_bytes) {
  int palette = ColourOn() ? PaletteOf(g_raster_row) : -1;
  // ﾋﾞｯﾄﾏｯﾌﾟ印刷
  engine::EngineLog(5, "\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF\x88\xF3\x8D\xFC x=[%d] y=[%d] w=[%d] "
                       "h=[%d] color=[%d]\r\n", x, y, w, h, palette);
  if (!blocks || count <= 0 || w == 0 || h == 0) return;
  if (ColourOn()) TextColorLIPS(0, palette);
  MoveToLIPS(engine::Conv400To300(x), engine::Conv400To300(y));
  const int row_bytes = (w + 15) / 16 * 2;
  long total = static_cast<long>(count - 1) * block_bytes + last_bytes;
  // Rows as they come; a block list shorter than the rows it claims declares what it holds.
  int rows = total / row_bytes < h ? static_cast<int>(total / row_bytes) : h;
  EmitEsc("[%ld;%d;%d;%d;%d;;%d;%d;%d;%d.r", static_cast<long>(rows) * row_bytes, row_bytes,
          g_raster_resolution > 0 ? g_raster_resolution : Settings().image_resolution, 0, rows, 1,
          0, 1, 0);
  WriteRasterRows(blocks, count, last_bytes, block_bytes, static_cast<long>(rows) * row_bytes);
}

void WriteRasterRows(uint8_t** blocks, int count, int last_bytes, int block_bytes, long bytes) {
  long left = bytes;
  for (int i = 0; i < count && left > 0; ++i) {
    long n = i == count - 1 ? last_bytes : block_bytes;
    if (n > left) n = left;
    if (blocks[i] && n > 0) engine::EscBuffWrite(static_cast<int>(n), blocks[i]);
    left -= n;
  }
}

}  // namespace lips
