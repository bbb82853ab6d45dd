// Raster blocks: scaling a monochrome BMP to the writer's size and cutting the result into
// blocks of whole rows of at most 32,767 bytes, the clean-up of the padding bits, and the
// statuses of a failed scaling.
//
// The scaling works on packed rows: every target row ORs the source rows it covers, then
// every target column takes any black dot of the source columns it covers, so a merged dot
// is black when any of its dots was, as the raster operation it stands in for does.
#include "abi/status.h"
#include "engine/raster_blocks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"

namespace engine {
namespace {

int RowBytes16(int width) { return ((width + 15) / 16) * 2; }

// The source dots [from, to) of a target column as bytes and masks: the first byte and its
// mask, the last byte and its mask (the same byte when the span is within one).
struct ColumnSpan {
  int first, last;
  uint8_t first_mask, last_mask;
};

ColumnSpan SpanOf(int from, int to) {
  ColumnSpan s;
  s.first = from / 8, s.last = (to - 1) / 8;
  s.first_mask = static_cast<uint8_t>(0xFF >> (from % 8));
  s.last_mask = static_cast<uint8_t>(0xFF << (7 - (to - 1) % 8));
  if (s.first == s.last) s.first_mask = s.last_mask = s.first_mask & s.last_mask;
  return s;
}

// Any black dot of the span in one packed row.
bool AnyBlack(const uint8_t* row, const ColumnSpan& s) {
  if (row[s.first] & s.first_mask) return true;
  if (s.first == s.last) return false;
  for (int b = s.first + 1; b < s.last; ++b)
    if (row[b]) return true;
  return (row[s.last] & s.last_mask) != 0;
}

// Eight target columns at a time: the 64 source dots from the first column's first byte on
// (a big-endian word, its first dot on top) hold all their spans unless the picture is
// shrunk to less than about an eighth; then each column's mask tests its dots at once.
struct ColumnGroup {
  int base;          // the window's first source byte
  bool fits;         // every span of the group lies within the window
  uint64_t all;      // the masks together
  uint64_t mask[8];  // each target column's dots in the window
};

std::vector<ColumnGroup> GroupsOf(const std::vector<int>& from, const std::vector<int>& to) {
  const int n = static_cast<int>(from.size());
  std::vector<ColumnGroup> groups(static_cast<size_t>((n + 7) / 8));
  for (size_t i = 0; i < groups.size(); ++i) {
    ColumnGroup& g = groups[i];
    g.base = from[8 * i] / 8, g.fits = true, g.all = 0;
    for (int k = 0; k < 8; ++k) {
      g.mask[k] = 0;
      const int tx = static_cast<int>(8 * i) + k;
      if (tx >= n) continue;
      const int a = from[tx] - 8 * g.base, b = to[tx] - 8 * g.base;
      if (b > 64) {
        g.fits = false;
        continue;
      }
      const uint64_t below_a = a == 0 ? ~0ull : ~0ull >> a, to_b = b == 64 ? ~0ull : ~(~0ull >> b);
      g.mask[k] = below_a & to_b;
      g.all |= g.mask[k];
    }
  }
  return groups;
}

uint64_t Window(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

}  // namespace

void* GlobalAllocLock(size_t size) { return GMemAlloc(size ? size : 1); }
void GlobalUnlockFree(void* pointer) { GMemFree(pointer); }

bool RasterLayout(int width, int height, RasterBlocks* l) {
  if (width <= 0 || height <= 0) return false;
  l->width = width, l->height = height;
  l->row_bytes = RowBytes16(width);
  long long total = static_cast<long long>(l->row_bytes) * height;
  if (total > INT_MAX || l->row_bytes > kMaxRasterBlockBytes) return false;
  l->rows_per_block = kMaxRasterBlockBytes / l->row_bytes;
  l->block_bytes = l->rows_per_block * l->row_bytes;
  l->count = static_cast<int>((total + l->block_bytes - 1) / l->block_bytes);
  l->last_bytes = static_cast<int>(total % l->block_bytes);
  if (l->last_bytes == 0) l->last_bytes = l->block_bytes;
  return true;
}

void FreeRasterBlocks(RasterBlocks* b) {
  if (b->blocks) {
    for (int i = 0; i < b->count; ++i) GlobalUnlockFree(b->blocks[i]);
    GlobalUnlockFree(b->blocks);
  }
  b->blocks = nullptr;
  b->count = 0;
}

// Allocates the pointer array and every block of the layout in out (all blocks at their own
// size: full ones at block_bytes, the last at last_bytes), zeroed.
static int AllocBlocks(RasterBlocks* out) {
  out->blocks = static_cast<uint8_t**>(GlobalAllocLock(sizeof(uint8_t*) * out->count));
  if (!out->blocks) return kStretchArray;
  for (int i = 0; i < out->count; ++i) out->blocks[i] = nullptr;
  for (int i = 0; i < out->count; ++i) {
    size_t n = static_cast<size_t>(i == out->count - 1 ? out->last_bytes : out->block_bytes);
    out->blocks[i] = static_cast<uint8_t*>(GlobalAllocLock(n));
    if (!out->blocks[i]) {
      FreeRasterBlocks(out);
      return kStretchBlock;
    }
    memset(out->blocks[i], 0, n);
  }
  return 0;
}

int CopyRasterBlocks(const RasterBlocks& from, RasterBlocks* to) {
  *to = from;
  to->blocks = nullptr;
  if (!from.blocks || from.count <= 0) return kStretchArray;
  if (int rc = AllocBlocks(to); rc != 0) return rc;
  for (int i = 0; i < from.count; ++i)
    memcpy(to->blocks[i], from.blocks[i],
           static_cast<size_t>(i == from.count - 1 ? from.last_bytes : from.block_bytes));
  return 0;
}

int MakeRasterBlocks(const uint8_t* rows, int src_stride, int width, int height, bool invert,
                     RasterBlocks* out) {
  *out = RasterBlocks{};
  if (!RasterLayout(width, height, out)) return kStretchWork;
  if (src_stride < (width + 7) / 8) return kStretchFormat;
  int rc = AllocBlocks(out);
  if (rc) return rc;
  int copy = std::min(src_stride, out->row_bytes);
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = out->blocks[y / out->rows_per_block] +
                   static_cast<size_t>(y % out->rows_per_block) * out->row_bytes;
    const uint8_t* src = rows + static_cast<size_t>(y) * src_stride;
    for (int b = 0; b < copy; ++b) dst[b] = invert ? static_cast<uint8_t>(~src[b]) : src[b];
    // Dots right of the picture's width are paper.
    int full = width / 8;
    if (width % 8) dst[full] &= static_cast<uint8_t>(0xFF << (8 - width % 8)), ++full;
    for (int b = full; b < out->row_bytes; ++b) dst[b] = 0;
  }
  return 0;
}

int StretchMonoBmp(const uint8_t* bmp, size_t size, int target_w, int target_h, RasterBlocks* out) {
  *out = RasterBlocks{};
  if (!IsMonoBmp(bmp, size)) return kStretchFormat;
  MonoImage src;
  if (DecodeBmp(bmp, size, &src) != kBmpOk) return kStretchFormat;
  if (target_w <= 0 || target_h <= 0) return kStretchTarget;
  RasterBlocks layout;
  if (!RasterLayout(target_w, target_h, &layout)) return kStretchWork;

  // Source columns of each target column, computed once.
  std::vector<ColumnSpan> spans(static_cast<size_t>(target_w));
  std::vector<int> col_from(static_cast<size_t>(target_w)), col_to(static_cast<size_t>(target_w));
  for (int tx = 0; tx < target_w; ++tx) {
    long long a = static_cast<long long>(tx) * src.width / target_w;
    long long b = static_cast<long long>(tx + 1) * src.width / target_w;
    col_from[tx] = static_cast<int>(a);
    col_to[tx] = static_cast<int>(b > a ? b : a + 1);
    spans[tx] = SpanOf(col_from[tx], col_to[tx]);
  }
  const std::vector<ColumnGroup> groups = GroupsOf(col_from, col_to);
  *out = layout;
  int rc = AllocBlocks(out);
  if (rc) {
    *out = RasterBlocks{};
    return rc;
  }
  // Eight bytes more than a row, which a window at the row's end reads.
  std::vector<uint8_t> merged(static_cast<size_t>(src.stride) + 8);
  bool identity_x = target_w == src.width;
  const size_t out_bytes = static_cast<size_t>((target_w + 7) / 8);
  const uint8_t* previous = nullptr;  // the target row made from the same source rows
  long long previous_a = -1, previous_b = -1;
  for (int ty = 0; ty < target_h; ++ty) {
    long long a = static_cast<long long>(ty) * src.height / target_h;
    long long b = static_cast<long long>(ty + 1) * src.height / target_h;
    if (b <= a) b = a + 1;
    uint8_t* dst = out->blocks[ty / out->rows_per_block] +
                   static_cast<size_t>(ty % out->rows_per_block) * out->row_bytes;
    if (previous && a == previous_a && b == previous_b) {
      memcpy(dst, previous, out_bytes);
      continue;
    }
    std::fill(merged.begin(), merged.begin() + src.stride, 0);
    for (long long sy = a; sy < b; ++sy) {
      const uint8_t* row = src.bits.data() + static_cast<size_t>(sy) * src.stride;
      for (int i = 0; i < src.stride; ++i) merged[i] |= row[i];
    }
    previous = dst, previous_a = a, previous_b = b;
    if (identity_x) {
      memcpy(dst, merged.data(), out_bytes);
      continue;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
      const ColumnGroup& g = groups[i];
      unsigned byte = 0;
      if (g.fits) {
        const uint64_t w = Window(merged.data() + g.base);
        if (w & g.all)
          for (int k = 0; k < 8; ++k) byte |= ((w & g.mask[k]) != 0 ? 1u : 0u) << (7 - k);
      } else {
        for (int k = 0; k < 8 && static_cast<int>(8 * i) + k < target_w; ++k)
          byte |= (AnyBlack(merged.data(), spans[8 * i + k]) ? 1u : 0u) << (7 - k);
      }
      dst[i] = static_cast<uint8_t>(byte);
    }
  }
  return 0;
}

void ClearRowPadding(uint8_t** blocks, int w, int rows, int rows_per_block) {
  if (!blocks || w <= 0 || w % 16 == 0 || rows_per_block <= 0) return;
  int row_bytes = RowBytes16(w);
  int keep = w % 16;
  // The last 16-bit group, MSB first over its two bytes (0x80FF as a little-endian word for
  // nine dots: the first byte whole, the top bit of the second).
  uint8_t m0 = keep >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - keep));
  uint8_t m1 = keep > 8 ? static_cast<uint8_t>(0xFF << (16 - keep)) : 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = blocks[y / rows_per_block] + static_cast<size_t>(y % rows_per_block) * row_bytes;
    row[row_bytes - 2] &= m0;
    row[row_bytes - 1] &= m1;
  }
}

void ReportStretchError(int code) {
  static const char* const kDetails[] = {
      "Stretch Format Error(01)",        "Stretch CreateBMP Error(02)",
      "Stretch CreateBMP Error(03)",     "Stretch CreateBMP Error(04)",
      "Stretch Work area Error(05)",     "Stretch Output area Error#1(06)",
      "Stretch Output area Error#2(07)", "Stretch Output area Error(08)"};
  if (code <= -1 && code >= -8) {
    SetErrStatus(paxabi::kPictureFieldNotFound - (-code - 1), kDetails[-code - 1]);
  } else {
    SetErrStatus(paxabi::kPictureFieldStretch, "Stretch Error(]");
  }
}

}  // namespace engine
