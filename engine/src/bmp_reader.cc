// BMP file images: the head check every reader goes through, the conversion of any
// uncompressed depth to one bit, and the engine's own 62-byte monochrome BMP. Every offset
// and length read from a head is checked against the bytes really there (BmpCorrupt is the
// one place that reports a bad image).
#include "engine/bmp_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/status.h"
#include "engine/tiff_reader.h"
#include "engine/engine_limits.h"
#include "platform/byte_reader.h"

namespace engine {
namespace {

// Writes the low byte first, as BMP heads require. The caller must have sized the vector to hold
// the bytes at this offset.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = x & 0xFF, v[at + 1] = (x >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF), Put16(v, at + 2, x >> 16);
}

// Logs the reason and hands the code back, so a check can report and return in one statement.
int BmpCorrupt(int code, const char* what) {
  EngineLog(5, "[BMP] %s\r\n", what);
  return code;
}

// Luminance below half: black.
bool Dark(int r, int g, int b) { return r * 299 + g * 587 + b * 114 < 128 * 1000; }

}  // namespace

// Rows are padded to four bytes: a width of 33 gives a stride of 8. All bits start at 0, which is
// white here, so decoders only need to set the black dots.
void MonoImage::Reset(int w, int h) {
  width = w, height = h;
  stride = ((w + 31) / 32) * 4;
  bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
}

// Returns the size the head claims, without comparing it with the bytes present. Zero means the
// data is too short or has no BM mark.
uint32_t BmpFileSizeField(const uint8_t* data, size_t size) {
  if (!data || size < 6 || data[0] != 'B' || data[1] != 'M') return 0;
  return plat::ByteReader(data, size).U32(2);
}

// The head is filled step by step while the checks run, so its fields may be used only after
// kBmpOk. DecodeBmp relies on these checks and reads palette and rows without further bounds
// tests.
int ParseBmpHead(const uint8_t* data, size_t size, BmpHead* head) {
  *head = BmpHead{};
  if (!data || size < 26 || data[0] != 'B' || data[1] != 'M')
    return BmpCorrupt(kBmpNotBmp, "not a BMP head");
  plat::ByteReader r(data, size);
  uint32_t info_size = r.U32(14);
  int64_t width, height;
  int planes;
  size_t entry_bytes = 4;
  // This head has unsigned 16-bit sides, so its rows are stored bottom up, and its palette entries
  // are three bytes long.
  if (info_size == 12) {  // OS/2 core head
    width = r.U16(18), height = r.U16(20);
    planes = r.U16(22), head->bits = r.U16(24);
    entry_bytes = 3;
  } else if (info_size >= 40 && info_size <= 124) {
    if (size < 14 + size_t{40}) return BmpCorrupt(kBmpTruncated, "info head cut short");
    width = static_cast<int32_t>(r.U32(18));
    height = static_cast<int32_t>(r.U32(22));
    planes = r.U16(26), head->bits = r.U16(28);
    head->compression = static_cast<int>(r.U32(30));
    head->palette_entries = static_cast<int>(r.U32(46) & 0x7FFFFFFF);
  } else {
    return BmpCorrupt(kBmpNotBmp, "unknown info head size");
  }
  if (planes != 1) return BmpCorrupt(kBmpUnsupported, "planes not 1");
  // A negative height means the rows are stored from the top down. The 64-bit variable lets even
  // the smallest 32-bit value be negated without overflow.
  if (height < 0) {
    head->top_down = true;
    height = -height;
  }
  if (width <= 0 || height <= 0) return BmpCorrupt(kBmpTruncated, "empty picture");
  if (width > kMaxPictureSide || height > kMaxPictureSide)
    return BmpCorrupt(kBmpTooLarge, "side of 65536 dots or more");
  // The sides are limited before this product is formed, so it cannot overflow.
  if (width * height > kMaxPictureDots) return BmpCorrupt(kBmpTooLarge, "too many dots");
  head->width = static_cast<int>(width), head->height = static_cast<int>(height);
  switch (head->bits) {
    case 1:
    case 4:
    case 8:
    case 24:
    case 32:
      break;
    default:
      return BmpCorrupt(kBmpUnsupported, "bit depth");
  }
  // BI_BITFIELDS at 32 bits with the masks of plain 32-bit rows (blue in the low byte) is a
  // plain 32-bit BMP, as editors write it with a V4 or V5 head: with an alpha mask only when
  // every dot is opaque (a see-through picture stays refused).
  constexpr int kBitfields = 3;
  if (head->compression == kBitfields && head->bits == 32 && size >= 14 + size_t{40} + 12 &&
      r.U32(54) == 0x00FF0000 && r.U32(58) == 0x0000FF00 && r.U32(62) == 0x000000FF) {
    bool opaque = true;
    if (info_size >= 56 && size >= 70 && r.U32(66) == 0xFF000000) {
      // The pixel offset has not been checked yet, so the loop stops at the end of the data. Rows
      // of 32-bit dots have no padding, which lets one index run over the whole picture.
      size_t at = r.U32(10), dots = static_cast<size_t>(width) * static_cast<size_t>(height);
      for (size_t i = 0; opaque && i < dots && at + 4 * i + 3 < size; ++i)
        opaque = data[at + 4 * i + 3] == 0xFF;
    } else if (info_size >= 56 && size >= 70 && r.U32(66) != 0) {
      opaque = false;
    }
    // From here on the picture counts as uncompressed. Other bit-field pictures keep their
    // compression value and are refused by the next check.
    if (opaque) head->compression = 0;
  }
  if (head->compression != 0) return BmpCorrupt(kBmpUnsupported, "compressed");
  if (head->bits <= 8) {
    int full = 1 << head->bits;
    // Zero stands for a full palette, 16 entries at 4 bits. The upper limit also keeps the index
    // table in DecodeBmp, which has 256 entries, from being overrun.
    if (head->palette_entries == 0 || head->palette_entries > full) head->palette_entries = full;
  } else {
    head->palette_entries = 0;
  }
  head->palette_offset = 14 + info_size;
  size_t palette_end =
      head->palette_offset + entry_bytes * static_cast<size_t>(head->palette_entries);
  if (palette_end > size) return BmpCorrupt(kBmpTruncated, "palette past the end");
  head->pixel_offset = r.U32(10);
  // Rows end on four-byte borders: 10 dots of 24 bits are 240 bits and take 32 bytes.
  head->stride = ((static_cast<size_t>(width) * head->bits + 31) / 32) * 4;
  size_t pixels = head->stride * static_cast<size_t>(height);
  // The offset is compared with the size before the subtraction, which would otherwise wrap
  // around.
  if (head->pixel_offset < 14 + size_t{12} || head->pixel_offset > size ||
      size - head->pixel_offset < pixels)
    return BmpCorrupt(kBmpTruncated, "pixel data past the end");
  // Done last, because the palette size above needs the positive count. DecodeBmp turns the sign
  // back into an entry size.
  if (entry_bytes == 3) head->palette_entries = -head->palette_entries;  // marks 3-byte entries
  return kBmpOk;
}

bool IsMonoBmp(const uint8_t* data, size_t size) {
  BmpHead head;
  return ParseBmpHead(data, size, &head) == kBmpOk && head.bits == 1 && head.compression == 0;
}

// Produces rows from the top down with 1 for black, whatever the source order and depth. The
// output image is not touched when the head is refused.
int DecodeBmp(const uint8_t* data, size_t size, MonoImage* out) {
  BmpHead head;
  int rc = ParseBmpHead(data, size, &head);
  if (rc != kBmpOk) return rc;
  size_t entry_bytes = head.palette_entries < 0 ? 3 : 4;
  int entries = head.palette_entries < 0 ? -head.palette_entries : head.palette_entries;
  // Which palette index is black; a 1-bit picture follows the engine's rule: a white first
  // entry means 1 bits are black, anything else means 0 bits are.
  bool dark_index[256] = {};
  for (int i = 0; i < entries; ++i) {
    const uint8_t* e = data + head.palette_offset + entry_bytes * static_cast<size_t>(i);
    dark_index[i] = Dark(e[2], e[1], e[0]);
  }
  // Replaces the luminance result for 1-bit pictures. Only a pure white first entry makes 1 bits
  // black, and the second entry has no say.
  if (head.bits == 1) {
    bool first_white = false;
    if (entries > 0) {
      const uint8_t* e = data + head.palette_offset;
      first_white = e[0] == 255 && e[1] == 255 && e[2] == 255;
    }
    dark_index[0] = !first_white;
    dark_index[1] = first_white;
  }
  out->Reset(head.width, head.height);
  for (int y = 0; y < head.height; ++y) {
    // In a bottom-up picture of 100 rows, output row 0 comes from stored row 99.
    int src_row = head.top_down ? y : head.height - 1 - y;
    const uint8_t* row = data + head.pixel_offset + head.stride * static_cast<size_t>(src_row);
    uint8_t* dst = out->bits.data() + static_cast<size_t>(y) * out->stride;
    if (head.bits == 1) {
      int bytes = (head.width + 7) / 8;
      for (int b = 0; b < bytes; ++b)
        dst[b] = dark_index[1] ? row[b] : static_cast<uint8_t>(~row[b]);
      // Clears the spare bits of the last byte, which the inversion may have turned black: a width
      // of 10 keeps the top two bits, mask 0xC0.
      if (head.width % 8) dst[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - head.width % 8));
      continue;
    }
    for (int x = 0; x < head.width; ++x) {
      bool black;
      if (head.bits == 4) {
        // The left dot of each pair sits in the high half of the byte. An index past the palette
        // counts as white.
        int idx = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        black = idx < entries && dark_index[idx];
      } else if (head.bits == 8) {
        int idx = row[x];
        black = idx < entries && dark_index[idx];
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (head.bits / 8);
        black = Dark(p[2], p[1], p[0]);
      }
      if (black) dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return kBmpOk;
}

// Builds a file of 62 head bytes (14 + 40 + an 8-byte palette) followed by the rows from bottom to
// top. The bits are inverted because palette entry 0 is black, while MonoImage marks black with 1.
std::vector<uint8_t> EncodeEngineBmp(const MonoImage& image) {
  size_t stride = ((static_cast<size_t>(image.width) + 31) / 32) * 4;
  size_t total = 62 + stride * static_cast<size_t>(image.height);
  std::vector<uint8_t> v(total, 0);
  v[0] = 'B', v[1] = 'M';
  Put32(v, 2, static_cast<uint32_t>(total));
  Put32(v, 10, 62);
  Put32(v, 14, 40);
  Put32(v, 18, static_cast<uint32_t>(image.width));
  Put32(v, 22, static_cast<uint32_t>(image.height));
  Put16(v, 26, 1);
  Put16(v, 28, 1);
  Put32(v, 34, static_cast<uint32_t>(total - 62));
  Put32(v, 46, 2);
  // Palette: black, then white.
  v[58] = v[59] = v[60] = 255;
  // Bytes that the image's own stride does not cover are taken as 0 and come out as white.
  size_t copy = std::min(stride, static_cast<size_t>(image.stride));
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.bits.data() + static_cast<size_t>(y) * image.stride;
    uint8_t* dst = v.data() + 62 + stride * static_cast<size_t>(image.height - 1 - y);
    for (size_t b = 0; b < stride; ++b) dst[b] = static_cast<uint8_t>(~(b < copy ? src[b] : 0));
  }
  return v;
}

// A valid 1-bit BMP is passed on byte for byte with its own palette. Other BMP depths and TIFF
// data are decoded and encoded anew. On failure the output vector keeps its former content.
bool NormalizeToMonoBmp(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  if (IsMonoBmp(data, size)) {
    out->assign(data, data + size);
    return true;
  }
  MonoImage image;
  BmpHead head;
  if (ParseBmpHead(data, size, &head) == kBmpOk) {
    if (DecodeBmp(data, size, &image) != kBmpOk) return false;
  } else if (LooksLikeTiff(data, size)) {
    if (DecodeTiff(data, size, &image) != kBmpOk) return false;
  } else {
    return false;
  }
  *out = EncodeEngineBmp(image);
  return true;
}

}  // namespace engine
