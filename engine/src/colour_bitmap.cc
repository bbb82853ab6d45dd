// Colour pictures: the accumulator scaler (ScaleColorBitmap), the newer build's colour
// stretch and the hand-over of one picture to the writer's D_Bitmap2.
//
// Every head goes through ParseBmpHead first, so any head size (V4 and V5 heads included),
// a short colour table, rows stored top-down and a size field that lies are taken or refused
// before a pixel is read; what comes out always has a 40-byte head and a full colour table.
#include "engine/colour_bitmap.h"

#include <cmath>
#include <cstring>

#include "engine/bmp_reader.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/raster_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/byte_reader.h"

namespace engine {
namespace {

// Larger colour images than this are refused rather than allocated (a 24-bit A3 page at
// 600 dpi is about 200 MB).
constexpr size_t kMaxColourImageBytes = size_t{1} << 28;

void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// One pixel of source row `src` (pixel index i) into the destination row at byte *at (pixel
// index k). 4 bits: nibbles by the parity of each index; 8 and 24 bits: bytes copied; a
// 32-bit source gives its first three bytes.
void PutColorPixel(uint8_t* row, size_t* at, const uint8_t* src, int i, int k, int bits) {
  switch (bits) {
    case 4: {
      uint8_t v = (i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2]) & 0x0F;
      row[*at] |= k % 2 == 0 ? static_cast<uint8_t>(v << 4) : v;
      if (k % 2 == 1) ++*at;
      break;
    }
    case 8:
      row[(*at)++] = src[i];
      break;
    case 24:
    case 32: {
      const uint8_t* p = src + static_cast<size_t>(i) * (bits / 8);
      memcpy(row + *at, p, 3);
      *at += 3;
      break;
    }
    default:
      break;
  }
}

struct Axis {
  bool enlarge;
  double ratio, step;  // enlarge: ratio = to / from, step its fraction; shrink: from / to
};
Axis MakeAxis(int from, int to) {
  Axis a;
  a.enlarge = to >= from;
  a.ratio = a.enlarge ? static_cast<double>(to) / from : static_cast<double>(from) / to;
  a.step = a.enlarge ? a.ratio - std::floor(a.ratio) : a.ratio;
  return a;
}

// How often source element n (0-based) is taken: the accumulator rule of both axes.
int Repeats(const Axis& a, int n, double* acc) {
  if (a.enlarge) {
    int times = static_cast<int>(a.ratio);
    double old = *acc;
    *acc += a.step;
    if (std::floor(old) < std::floor(*acc)) ++times;
    return times;
  }
  if (n + 1 >= static_cast<int>(*acc)) {
    *acc += a.ratio;
    return 1;
  }
  return 0;
}

// A whole BMP head of a real depth whose format the colour road does not scale: RLE, bit
// fields, 16 bits. A damaged file (a head that does not read, a depth no BMP has) is not one.
bool RefusedColourFormat(const std::vector<uint8_t>& image) {
  BmpHead head;
  if (ParseBmpHead(image.data(), image.size(), &head) != kBmpUnsupported) return false;
  plat::ByteReader r(image.data(), image.size());
  if (image.size() < 34 || r.U32(14) < 40 || r.U16(26) != 1) return false;
  const int bits = r.U16(28);
  return bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

size_t ColourRowBytes(int width, int bits) {
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  switch (bits) {
    case 4:
      return ((w + 1) / 2 + 3) / 4 * 4;
    case 8:
      return (w + 3) / 4 * 4;
    case 24:
      return (3 * w + 3) / 4 * 4;
    default:
      return 0;
  }
}

int ScaleColorBitmap(const uint8_t* bmp, size_t size, int width, int height,
                     std::vector<uint8_t>* out) {
  BmpHead head;
  if (ParseBmpHead(bmp, size, &head) != kBmpOk) return kStretchFormat;
  if (head.bits != 4 && head.bits != 8 && head.bits != 24 && head.bits != 32)
    return kStretchFormat;
  const int sw = head.width, sh = head.height;
  // ｶﾗｰﾋﾞｯﾄﾏｯﾌﾟ伸縮処理
  EngineLog(5, "[\xB6\xD7\xB0\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF\x90\x4C\x8F\x6B\x8F\x88\x97\x9D] "
               "W,H[%d,%d] -> W,H[%d,%d]", sw, sh, width, height);
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return kStretchTarget;
  const int bits = head.bits == 32 ? 24 : head.bits;
  const int entries = bits == 24 ? 0 : 1 << bits;
  const size_t table = static_cast<size_t>(entries) * 4;
  const size_t row_bytes = ColourRowBytes(width, bits);
  const size_t image = row_bytes * static_cast<size_t>(height);
  if (image / row_bytes != static_cast<size_t>(height) || image > kMaxColourImageBytes)
    return kStretchTarget;
  const size_t offset = 54 + table;
  std::vector<uint8_t> row;
  try {
    out->assign(offset + image, 0);
    row.resize(row_bytes);
  } catch (...) {
    out->clear();
    return kStretchWork;
  }
  uint8_t* o = out->data();
  o[0] = 'B', o[1] = 'M';
  Put32(o + 2, static_cast<uint32_t>(offset + image));
  Put32(o + 10, static_cast<uint32_t>(offset));
  Put32(o + 14, 40);
  Put32(o + 18, static_cast<uint32_t>(width));
  Put32(o + 22, static_cast<uint32_t>(height));
  Put16(o + 26, 1);
  Put16(o + 28, static_cast<uint32_t>(bits));
  Put32(o + 34, static_cast<uint32_t>(image));
  plat::ByteReader r(bmp, size);
  if (r.U32(14) >= 40) {  // the source's resolution, when its head has one
    Put32(o + 38, r.U32(38));
    Put32(o + 42, r.U32(42));
  }
  // The colour table, from 3- or 4-byte entries (a short table leaves the rest black).
  const bool core = head.palette_entries < 0;
  const int have = core ? -head.palette_entries : head.palette_entries;
  for (int e = 0; e < have && e < entries; ++e) {
    const uint8_t* src = bmp + head.palette_offset + static_cast<size_t>(e) * (core ? 3 : 4);
    memcpy(o + 54 + static_cast<size_t>(e) * 4, src, 3);
  }

  const Axis ax = MakeAxis(sw, width), ay = MakeAxis(sh, height);
  auto build_row = [&](int j) {
    // Row j counted from the bottom, as stored in a bottom-up image.
    const int stored = head.top_down ? sh - 1 - j : j;
    const uint8_t* src = bmp + head.pixel_offset + head.stride * static_cast<size_t>(stored);
    std::fill(row.begin(), row.end(), 0);
    size_t at = 0;
    int k = 0;
    double acc = ax.enlarge ? 0.0 : ax.ratio;
    for (int i = 0; i < sw && k < width; ++i)
      for (int n = Repeats(ax, i, &acc); n > 0 && k < width; --n, ++k)
        PutColorPixel(row.data(), &at, src, i, k, head.bits);
    for (; k < width; ++k) PutColorPixel(row.data(), &at, src, sw - 1, k, head.bits);
  };
  int written = 0;
  auto write_row = [&] {
    memcpy(o + offset + row_bytes * static_cast<size_t>(written), row.data(), row_bytes);
    ++written;
  };
  double acc = ay.enlarge ? 0.0 : ay.ratio;
  bool built = false;
  for (int j = 0; j < sh && written < height; ++j) {
    int n = Repeats(ay, j, &acc);
    if (n > 0) build_row(j), built = true;
    for (; n > 0 && written < height; --n) write_row();
  }
  if (!built) build_row(sh - 1);
  while (written < height) write_row();
  return 0;
}

int StretchColorBmp(const uint8_t* bmp, size_t size, int width, int height,
                    std::vector<uint8_t>* out) {
  BmpHead head;
  if (ParseBmpHead(bmp, size, &head) != kBmpOk) return kStretchFormat;
  // A 4- or 8-bit picture stretched on a device of the screen's depth keeps its bit count
  // and table with its width raised to a multiple of 4; 24 bits are always scaled here.
  if (StretchByWindowsApi() && (head.bits == 4 || head.bits == 8) && width > 0)
    width = (width + 3) / 4 * 4;
  return ScaleColorBitmap(bmp, size, width, height, out);
}

bool TakesColourPath(const uint8_t* image, size_t size, bool uncompressed_only) {
  if (!Build().colour_bitmaps || !Output().bitmap2) return false;
  if (!image || size < 2 || image[0] != 'B' || image[1] != 'M') return false;
  if (!uncompressed_only) return !IsMonoBmp(image, size);
  if (size < 34) return false;
  plat::ByteReader r(image, size);
  if (r.U32(14) < 40) return false;
  return r.U16(26) == 1 && r.U16(28) > 1 && r.U32(30) == 0;
}

bool PrintColourBitmap(int x, int y, int width, int height, const std::string& name,
                       const std::vector<uint8_t>& image) {
  int dpi_x = 300, dpi_y = 300;
  if (Output().get_resolution) Output().get_resolution(&dpi_x, &dpi_y);
  const int w = static_cast<int>(static_cast<long long>(width) * dpi_x / 400);
  const int h = static_cast<int>(static_cast<long long>(height) * dpi_y / 400);
  std::vector<uint8_t> scaled;
  int rc = StretchColorBmp(image.data(), image.size(), w, h, &scaled);
  if (rc == kStretchFormat) return false;
  if (rc != 0) {
    ReportStretchError(rc);
    return true;
  }
  int code = 0;
  const char* found = GetSearchPath(name.c_str(), &code);
  std::string path = found ? found : name;
  if (Output().bitmap2) Output().bitmap2(x, y, w, h, scaled.data(), scaled.size(), path.c_str());
  return true;
}

void ColorBitmapItem(int index, const std::vector<uint8_t>& image) {
  const Table<BitmapRecord>& t = Tables().bitmap;
  if (!t.rec || index < 0 || index >= t.count) return;
  const BitmapRecord& rec = t.rec[index];
  int x = rec.X, y = rec.Y;
  AddPrintAdjust(&x, &y);
  const std::string name(rec.FileName, strnlen(rec.FileName, sizeof rec.FileName));
  if (PrintColourBitmap(x, y, rec.Width, rec.Height, name, image)) return;
  // A BMP of a format the colour road refuses is left out and the page answers for it (the
  // monochrome road's message, not a 1-bit BMP, would mislead); a damaged file gets the
  // answer of every road.
  if (RefusedColourFormat(image)) {
    EngineLog(1, "[ColorBitmap] [%s] cannot be read\r\n", name.c_str());
    ReportStretchError(kStretchFormat);
  } else {
    ReportUnreadablePicture(false, name);
  }
}

}  // namespace engine
