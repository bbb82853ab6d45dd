// Rasters of the FM-LBP writer: pictures, image fields, QR codes and barcodes at an FS
// position, and user-defined characters at the printer's current position.
//
// The raster command declares the bytes that follow it, row bytes x rows, and the width those
// rows hold (the engine pads rows to 16 dots, with the padding clear), so the stream stays in
// step whatever the picture's width.
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "fmlbp_internal.h"
#include "fmlbp_texts.h"

namespace fmlbp {
namespace {

void RasterCommand(long bytes, int width) { Send(Fmt("%cQ%ld;%d;0!a", kESC, bytes, width)); }

}  // namespace

void D_BitmapFMLBP(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                   int count, int last_bytes, int block_bytes) {
  const long lx = x, ly = y, lw = width, lh = height;
  engine::EngineLog(5, kLogBitmap, lx, ly, lw, lh, count, last_bytes, block_bytes);
  const long row_bytes = (lw + 15) / 16 * 2;
  const long bytes = row_bytes * lh;
  if (bytes <= 0 || !blocks || count <= 0) return;
  // The blocks must hold the rows exactly: whole rows in every block, the last one the rest.
  const long sent = static_cast<long>(count - 1) * block_bytes + last_bytes;
  if (bytes > kMaxImageBytes || sent != bytes || block_bytes <= 0 || last_bytes <= 0) {
    engine::EngineLog(1, kLogBitmapRefused, lx, ly, lw, lh, sent, kMaxImageBytes);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (!blocks[i]) return;
  Fs("\"" + FsNumber(x, false) + FsNumber(y, true));
  RasterCommand(bytes, static_cast<int>(row_bytes * 8));
  for (int i = 0; i < count; ++i) Bytes(blocks[i], i + 1 < count ? block_bytes : last_bytes);
}

void GaijiOut(int glyph_height, int glyph_width, int code, int typeface, int bold) {
  engine::EngineLog(5, kLogGaiji, code);
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, total = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(glyph_height, glyph_width, code, &bits, &row_bytes, &rows,
                                         &total, &status, typeface, bold);
  if (block && bits && status == 0 && row_bytes > 0 && rows > 0 &&
      static_cast<long>(row_bytes) * rows <= kMaxImageBytes) {
    const long bytes = static_cast<long>(row_bytes) * rows;
    RasterCommand(bytes, row_bytes * 8);
    Bytes(bits, static_cast<size_t>(bytes));
  }
  engine::GMemFree(block);
}

}  // namespace fmlbp
