// Raster images of the RPDL writer: the image command plain or run-compressed, the writer's
// bitmap operation and the glyph images of user-defined characters.
//
// The compression buffer is sized once for the worst case of a block (three bytes out for one
// in), so it never grows in the middle of an image; when it cannot be had, the image goes out
// uncompressed, block by block, instead of being dropped.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "rpdl_internal.h"

namespace rpdl {
namespace {

// How many bytes from p on, up to end, differ each from the byte before it (p[-1] is read):
// eight at a time, an equal pair found as the lowest zero byte of the words' difference.
size_t LiteralRun(const uint8_t* p, const uint8_t* end) {
  constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint8_t* q = p;
  for (; end - q >= 8; q += 8) {
    uint64_t before, here;
    memcpy(&before, q - 1, 8);
    memcpy(&here, q, 8);
    const uint64_t x = before ^ here;
    if (const uint64_t zero = (x - kLow) & ~x & kHigh)
      return static_cast<size_t>(q - p) + (__builtin_ctzll(zero) >> 3);
  }
  while (q < end && *q != q[-1]) ++q;
  return static_cast<size_t>(q - p);
}

// Appends the compressed form of n bytes to out: each byte as it is, and after a byte that
// repeats, the byte again with its count (2 to 255); a run of 255 ends there and the next byte
// starts afresh. The output is at most 3 bytes for every 2 (pairs of equal bytes), so it is
// written through a pointer into room made once, and a stretch of bytes that each differ from
// the one before is copied whole.
void CompressInto(const uint8_t* src, size_t n, std::vector<uint8_t>* out) {
  static_assert(std::endian::native == std::endian::little);
  if (n == 0) return;
  const size_t base = out->size();
  out->resize(base + n + n / 2 + 3);
  uint8_t* o = out->data() + base;
  uint8_t prev = static_cast<uint8_t>(~src[0]);
  int k = 0;  // repeats of prev so far
  for (size_t i = 0; i < n;) {
    const uint8_t c = src[i];
    if (c == prev) {
      ++i;
      if (++k == 254) {
        *o++ = prev;
        *o++ = 0xFF;
        k = 0;
        if (i < n) prev = static_cast<uint8_t>(~src[i]);
      }
      continue;
    }
    if (k > 0) *o++ = prev, *o++ = static_cast<uint8_t>(k + 1), k = 0;
    // c and the bytes after it that each differ from the one before go out as they are.
    const size_t len = 1 + LiteralRun(src + i + 1, src + n);
    memcpy(o, src + i, len);
    o += len;
    i += len;
    prev = src[i - 1];
  }
  if (k > 0) *o++ = prev, *o++ = static_cast<uint8_t>(k + 1);
  out->resize(static_cast<size_t>(o - out->data()));
}

// Packed blocks kept by their bytes: the copies of a picture on a page, and the pictures and
// barcodes of later pages, are compressed once. A block is found by a hash of its bytes and
// taken only when its bytes compare equal; the cache starts afresh past kPackedCacheBytes of
// bytes and packed bytes, and a block past a quarter of that is not kept.
constexpr size_t kPackedCacheBytes = 8u << 20;
struct PackedBlock {
  std::vector<uint8_t> source, packed;
};
struct PackedCache {
  std::unordered_map<uint64_t, PackedBlock> blocks;
  size_t bytes = 0;
};
PackedCache& Packed() {
  static PackedCache c;
  return c;
}

uint64_t ContentHash(const uint8_t* p, size_t n) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = n * kMul;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, p + i, 8);
    h = (h ^ word) * kMul;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * kMul;
  return h ^ (h >> 32);
}

// The packed form of n bytes at src: the kept one, or compressed into *work (and kept).
const std::vector<uint8_t>& PackedOf(const uint8_t* src, size_t n, std::vector<uint8_t>* work) {
  PackedCache& c = Packed();
  const uint64_t key = ContentHash(src, n);
  auto it = c.blocks.find(key);
  if (it != c.blocks.end() && it->second.source.size() == n &&
      memcmp(it->second.source.data(), src, n) == 0)
    return it->second.packed;
  work->clear();
  CompressInto(src, n, work);
  const size_t cost = n + work->size();
  if (cost > kPackedCacheBytes / 4) return *work;
  try {
    if (it != c.blocks.end()) {  // another block of the same hash: this one takes its place
      c.bytes -= it->second.source.size() + it->second.packed.size();
      c.blocks.erase(it);
    }
    if (c.bytes + cost > kPackedCacheBytes) c.blocks.clear(), c.bytes = 0;
    PackedBlock& kept = c.blocks[key];
    kept.source.assign(src, src + n);
    kept.packed = *work;
    c.bytes += cost;
    return kept.packed;
  } catch (const std::bad_alloc&) {
    c.blocks.clear(), c.bytes = 0;
    return *work;
  }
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

namespace {

// One image; compressed only when the caller may and [TAVEL] ImgCompress asks for it.
void ImagePut(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
              int block_bytes, bool may_compress) {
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
  bool compress = may_compress && W().img_compress != 0;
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
    const std::vector<uint8_t>& packed = PackedOf(blocks[i], static_cast<size_t>(b), &work);
    Send(Fmt("%c%cG3,%d,%d,1,2,%d,%d,%d@", kESC, kDC2, w, rows, x720, top,
             static_cast<int>(packed.size())));
    Bytes(packed.data(), packed.size());
    top += RowsTo720(rows);
  }
}

}  // namespace

void Pctl_ImagePut(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
                   int block_bytes) {
  ImagePut(x, y, w, h, blocks, count, last_bytes, block_bytes, true);
}

void D_BitmapRPDL(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last, int size) {
  Pctl_ImagePut(x, y, w, h, blocks, count, last, size);
}

// Barcodes are never compressed: they go out as the plain image command and their rows.
void D_BarcodeRasterRPDL(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
                         int block_bytes, int /*last*/) {
  ImagePut(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
           static_cast<uint16_t>(h), blocks, count, last_bytes, block_bytes, false);
}

// The raster road carries no field: the engine names it before each barcode's image.
void BarcodeFieldOutRPDL(int field, int x, int y, int w, int h) {
  const auto& t = engine::Tables().field;
  if (!t.rec || field < 0 || field >= t.count) return;
  const engine::FieldRecord& f = t.rec[field];
  Log(5, kLogBarcode, std::string(f.Name, strnlen(f.Name, sizeof f.Name)).c_str(), x, y, w, h);
}

void GaijiOut(int x, int y, int gh, int gw, int code, int typeface, int bold) {
  Log(5, kLogGaiji);
  uint8_t* bits = nullptr;
  int row_bytes = 0, rows = 0, bytes = 0, status = 0;
  void* block = engine::RenderGaijiGlyph(gh, gw, code, &bits, &row_bytes, &rows, &bytes, &status,
                                         typeface, bold);
  // Rows wider than the printer's glyph limit are not sent.
  if (block && bits && status == 0 && row_bytes > 0 && row_bytes <= 256 && rows > 0) {
    Send(Fmt("%c%cG3,%d,%d,1,1,%d,%d@", kESC, kDC2, row_bytes * 8, rows, ToImageUnit(x),
             ToImageUnit(y)));
    Bytes(bits, static_cast<size_t>(row_bytes) * rows);
  }
  engine::GMemFree(block);
}

}  // namespace rpdl
