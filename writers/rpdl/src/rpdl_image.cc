// Raster images of the RPDL writer: the image command plain or run-compressed, the writer's
// bitmap operation and the glyph images of user-defined characters.
//
// The compression buffer is sized once for the worst case of a block (three bytes out for one
// in), so it never grows in the middle of an image; when it cannot be had, the image goes out
// uncompressed, block by block, instead of being dropped.
#include <cmath>
#include <new>
#include <vector>

#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "rpdl_internal.h"

namespace rpdl {
namespace {

// Appends the compressed form of n bytes to out.
void CompressInto(const uint8_t* src, size_t n, std::vector<uint8_t>* out) {
  if (n == 0) return;
  uint8_t prev = static_cast<uint8_t>(~src[0]);
  int k = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = src[i];
    if (c == prev) {
      if (++k == 254) {
        out->push_back(prev);
        out->push_back(0xFF);
        k = 0;
        if (i + 1 < n) prev = static_cast<uint8_t>(~src[i + 1]);
      }
      continue;
    }
    if (k > 0) out->push_back(prev), out->push_back(static_cast<uint8_t>(k + 1)), k = 0;
    out->push_back(c);
    prev = c;
  }
  if (k > 0) out->push_back(prev), out->push_back(static_cast<uint8_t>(k + 1));
}

// The step from one block's top to the next, in 1/720 inch: the block's rows at the device
// resolution, in single precision and truncated. The tops are the running sum of these steps
// from the image's top, as printers and stored streams compute them (a 109-row block at 400
// dpi steps 196, not 196.2), so the sum may fall a dot short of the rows' exact depth.
int RowsTo720(int rows) {
  const float dpi = W().dpi240 ? 240.0f : 400.0f;
  const float per_dot = static_cast<float>(rows) / dpi;
  const float step = per_dot * 720.0f;
  return static_cast<int>(step);
}

}  // namespace

std::vector<uint8_t> CompressImageRuns(const uint8_t* src, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n + n / 2 + 3);
  CompressInto(src, n, &out);
  return out;
}

void Pctl_ImagePut(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
                   int block_bytes) {
  x = static_cast<uint16_t>(x), y = static_cast<uint16_t>(y);
  w = static_cast<uint16_t>(w), h = static_cast<uint16_t>(h);
  Log(5, kLogImage, x, y, w, h, static_cast<long>(count), static_cast<long>(last_bytes),
      static_cast<long>(block_bytes));
  if (!blocks || count <= 0 || w <= 0 || h <= 0) return;
  const int x720 = To720(x);
  const int y720 = To720(y);
  auto bytes_of = [&](int i) { return i == count - 1 ? last_bytes : block_bytes; };
  const int row_bytes = (w + 7) / 8;
  std::vector<uint8_t> work;
  bool compress = W().img_compress != 0;
  if (compress) {
    try {
      work.reserve(static_cast<size_t>(std::max(block_bytes, last_bytes)) * 3 + 3);
    } catch (const std::bad_alloc&) {
      Log(5, kLogNoCompressBuffer);
      compress = false;
    }
  }
  if (!compress) {
    Log(5, kLogImagePlain);
    Send(Fmt("%c%cG3,%d,%d,1,1,%d,%d@", kESC, kDC2, w, h, x720, y720));
    for (int i = 0; i < count; ++i)
      if (blocks[i] && bytes_of(i) > 0) Bytes(blocks[i], static_cast<size_t>(bytes_of(i)));
    return;
  }
  Log(5, kLogImageCompressed, static_cast<long>(h) * row_bytes);
  int top = y720;
  for (int i = 0; i < count; ++i) {
    const int b = bytes_of(i);
    if (!blocks[i] || b <= 0) continue;
    const int rows = b / row_bytes;
    work.clear();
    CompressInto(blocks[i], static_cast<size_t>(b), &work);
    Send(Fmt("%c%cG3,%d,%d,1,2,%d,%d,%d@", kESC, kDC2, w, rows, x720, top,
             static_cast<int>(work.size())));
    Bytes(work.data(), work.size());
    top += RowsTo720(rows);
  }
}

void D_BitmapRPDL(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last, int size) {
  Pctl_ImagePut(x, y, w, h, blocks, count, last, size);
}

void GaijiOut(int x, int y, int gh, int gw, int code, int typeface, int bold) {
  Log(5, kLogGaiji);
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block =
      engine::RenderGaijiGlyph(gh, gw, code, &bits, &row_bytes, &rows, &bytes, &status, typeface, bold);
  // Rows wider than the printer's glyph limit are not sent.
  if (block && bits && status == 0 && row_bytes > 0 && row_bytes <= 256 && rows > 0) {
    Send(Fmt("%c%cG3,%d,%d,1,1,%d,%d@", kESC, kDC2, row_bytes * 8, rows, ToImageUnit(x),
             ToImageUnit(y)));
    Bytes(bits, static_cast<size_t>(row_bytes) * rows);
  }
  engine::GMemFree(block);
}

}  // namespace rpdl
