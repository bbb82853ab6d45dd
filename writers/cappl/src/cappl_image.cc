// Rasters of the CAPPL writer: pictures, image fields, QR codes and barcodes (the engine has
// scaled, turned and rendered them) and user-defined characters, each one ESC "w" image at
// its position. The printer takes at most 16376 dots across and 16383 rows.
#include <algorithm>
#include <vector>

#include "cappl_internal.h"
#include "cappl_texts.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"

namespace cappl {
namespace {

constexpr int kMaxWidth = 16376;
constexpr int kMaxRows = 16383;

std::string ImageHead(int row_bytes, int rows) {
  return std::string("\x1bw") + U16(row_bytes) + U16(rows);
}

}  // namespace

void D_BitmapCAPPL(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                   int count, int last_bytes, int block_bytes) {
  Log(5, kLogBitmap, x, y, width, height);
  if (width > kMaxWidth || height > kMaxRows) {
    Log(1, kLogBitmapTooLarge, width, height);
    return;
  }
  // A place past 32767 is a negative one the engine's 16-bit road wrapped: not drawn there.
  if (x > kMaxCoord || y > kMaxCoord) return;
  const int row_bytes = width / 8;
  const size_t need = static_cast<size_t>(row_bytes) * height;
  Cmd(PositionCommand(x, y));
  Cmd(ImageHead(row_bytes, height));
  // Exactly R x H bytes follow the head whatever the blocks hold: a short last block is
  // made up with white, a long one cut, so no image byte is ever read as a command.
  size_t sent = 0;
  for (int i = 0; blocks && i < count && sent < need; ++i) {
    if (!blocks[i]) continue;
    const int n = i == count - 1 ? last_bytes : block_bytes;
    const size_t take = std::min(need - sent, static_cast<size_t>(std::max(n, 0)));
    Bytes(blocks[i], take);
    sent += take;
  }
  if (sent < need) {
    const std::vector<uint8_t> white(need - sent, 0);
    Bytes(white.data(), white.size());
  }
}

void PutGaijiImage(int x, int y, int height, int width, int code) {
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(height, width, code, &bits, &row_bytes, &rows, &bytes,
                                         &status, 0, 0);
  if (block && bits && status == 0 && row_bytes > 0 && rows > 0 && row_bytes * 8 <= kMaxWidth &&
      rows <= kMaxRows) {
    Cmd(PositionCommand(x, y));
    Cmd(ImageHead(row_bytes, rows));
    Bytes(bits, static_cast<size_t>(row_bytes) * static_cast<size_t>(rows));
  }
  engine::GMemFree(block);
}

}  // namespace cappl
