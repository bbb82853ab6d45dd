// The one shape in which every picture, QR code and raster barcode reaches a writer: a
// 1-bit raster, rows top-down, 1 bits black, rows padded to 16 bits, cut into blocks of whole
// rows of at most 32,767 bytes. Also the scaling of a monochrome BMP into that shape, the
// clean-up of the bits right of the picture and the statuses of scaling failures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/engine_limits.h"

namespace engine {

// Block set as the writer receives it (D_BitmapXXXX).
struct RasterBlocks {
  uint8_t** blocks = nullptr;  // GlobalAllocLock blocks, in row order
  int count = 0;
  int block_bytes = 0;     // rows_per_block * row_bytes
  int row_bytes = 0;       // width rounded up to 16, divided by 8
  int rows_per_block = 0;  // floor(32767 / row_bytes)
  int last_bytes = 0;      // total mod block_bytes, or block_bytes when 0
  int width = 0;           // dots per row before rounding
  int height = 0;
};

// Codes of StretchMonoBmp (ReportStretchError turns them into statuses -200 .. -208).
enum StretchError : int {
  kStretchFormat = -1,
  kStretchSource1 = -2,
  kStretchSource2 = -3,
  kStretchTarget = -4,
  kStretchWork = -5,
  kStretchArray = -6,
  kStretchBlock = -7,
  kStretchBlockBitmap = -8,
};

// Scales a whole BMP file image of size bytes (the "BM", 1-plane, 1-bit, uncompressed test
// and every size checked against the data) to target_w x target_h dots. A merged dot is black
// when any source dot in it is. 0 and the blocks, or a code and nothing allocated.
int StretchMonoBmp(const uint8_t* bmp, size_t size, int target_w, int target_h, RasterBlocks* out);
// Cuts a top-down raster (src_stride bytes a row, MSB leftmost) into blocks. invert: the
// source has 0 bits black. Bits right of width are cleared. 0, or kStretchBlock/-6.
int MakeRasterBlocks(const uint8_t* rows, int src_stride, int width, int height, bool invert,
                     RasterBlocks* out);
// Keeps the first w mod 16 dots of the last 16-bit group of every row; the rest become 0.
void ClearRowPadding(uint8_t** blocks, int w, int rows, int rows_per_block);
void FreeRasterBlocks(RasterBlocks* blocks);
// Blocks of the same layout and bytes as from's, of their own: 0, or kStretchArray or
// kStretchBlock when they cannot be had (to holds none then).
int CopyRasterBlocks(const RasterBlocks& from, RasterBlocks* to);
// Sets the status and detail text of a StretchMonoBmp code.
void ReportStretchError(int code);

// Block sizes for width x height: false when the total does not fit an int.
bool RasterLayout(int width, int height, RasterBlocks* layout);

// Global memory of the picture code: a locked block (null on failure) and its release; a
// pointer without a block is ignored.
void* GlobalAllocLock(size_t size);
void GlobalUnlockFree(void* pointer);

}  // namespace engine
