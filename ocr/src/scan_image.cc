// Reading the scanned picture. The steps and their statuses follow the two operations: the
// size of the pixel memory first (-1 when the headers cannot tell it), the allocation (-2),
// then the pixels (-4, or -17 and -18 for a BMP that is not two-colour 1-bit). Sizes that
// cannot be true (rows beyond the file, more pixel memory than any page needs, sides the
// descriptor's 16 bits cannot hold) are refused before anything is allocated.
#include "scan_image.h"


#include <cstdarg>
#include <cstring>
#include <new>

#include "ocr_limits.h"
#include "platform/file_io.h"
#include "platform/byte_reader.h"
#include "platform/tiff_calls.h"

namespace formocr {

ScanImageInfo ScanImage::Info(int resolution) const {
  ScanImageInfo info;
  info.width = static_cast<int16_t>(width);
  info.height = static_cast<int16_t>(height);
  info.bits = 1;
  info.bytes_per_row = static_cast<int16_t>(bytes_per_row);
  info.resolution = static_cast<int16_t>(resolution);
  info.polarity = static_cast<int16_t>(polarity);
  info.rows = pixels.data();
  return info;
}

ImageKind KindOfPath(std::string_view path) {
  if (path.size() < 3) return ImageKind::kUnknown;
  std::string end(path.substr(path.size() - 3));
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (end == "bmp") return ImageKind::kBmp;
  if (end == "tif") return ImageKind::kTiff;
  return ImageKind::kUnknown;
}

namespace {

bool Allocate(ScanImage* out, size_t bytes, uint8_t fill) {
  if (bytes > kMaxPixelBytes) return false;
  try {
    out->pixels.assign(bytes, fill);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// BMP: a 14-byte file header, a 40-byte info header, two colours, rows of whole 32-bit
// words, bottom row first unless the height is negative.
int DecodeBmp(std::string_view bytes, ScanImage* out) {
  plat::ByteReader r(bytes);
  // Both headers must be there to tell the size.
  if (!r.Has(0, 54) || r.View(0, 2) != "BM" || r.U32(14) != 40) return kSizeUnknown;
  int32_t width = r.S32(18);
  int32_t height = r.S32(22);
  bool top_down = height < 0;
  int64_t rows = top_down ? -static_cast<int64_t>(height) : height;
  if (width <= 0 || rows <= 0 || width > kMaxImageSide - 31 || rows > kMaxImageSide)
    return kSizeUnknown;
  const int stride = (width + 31) / 32 * 4;
  const int used = (width + 7) / 8;
  if (r.U16(28) != 1) return kBmpBitCount;
  uint32_t colours = r.U32(46);
  if (colours == 0) colours = 2;
  if (colours != 2) return kBmpColours;
  // Colour 0 darker than colour 1: a 0 bit is black.
  int sum0 = r.U8(54) + r.U8(55) + r.U8(56);
  int sum1 = r.U8(58) + r.U8(59) + r.U8(60);
  uint32_t data = r.U32(10);
  if (!r.ok()) return kImageUnreadable;
  // Every row's used bytes must lie in the file; the last row's padding may be missing.
  if (!r.Has(data, static_cast<size_t>(stride) * (rows - 1) + used)) return kImageUnreadable;
  out->width = stride * 8;
  out->height = static_cast<int>(rows);
  out->bytes_per_row = stride;
  out->polarity = sum0 < sum1 ? 0 : 1;
  if (!Allocate(out, static_cast<size_t>(stride) * rows, out->polarity ? 0x00 : 0xFF))
    return kNoMemory;
  for (int64_t i = 0; i < rows; ++i) {
    int64_t place = top_down ? i : rows - 1 - i;
    r.Copy(data + static_cast<size_t>(stride) * i, out->pixels.data() + stride * place, used);
  }
  return r.ok() ? kOk : kImageUnreadable;
}

// libtiff reads from the bytes in memory; its messages stay out of the caller's stderr.
struct TiffSource {
  std::string_view bytes;
  toff_t at = 0;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->at >= s->bytes.size()) return 0;
  size_t take = std::min<size_t>(static_cast<size_t>(n), s->bytes.size() - s->at);
  memcpy(buf, s->bytes.data() + s->at, take);
  s->at += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  toff_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->bytes.size() : 0;
  s->at = base + off;
  return s->at;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffHandle {
 public:
  explicit TiffHandle(TiffSource* source) {
    const plat::TiffCalls& tiff = plat::Tiff();
    TIFFOpenOptions* opts = tiff.TIFFOpenOptionsAlloc();
    if (!opts) return;
    tiff.TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
    tiff.TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    tiff.TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxPixelBytes));
    tif_ = tiff.TIFFClientOpenExt("scan", "rm", source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                  TiffSize, TiffMap, TiffUnmap, opts);
    tiff.TIFFOpenOptionsFree(opts);
  }
  ~TiffHandle() {
    if (tif_) plat::Tiff().TIFFClose(tif_);
  }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  TIFF* get() const { return tif_; }

 private:
  TIFF* tif_ = nullptr;
};

// TIFF: the first directory's width and height; one bit, one sample per pixel; every row
// through libtiff's scanline reader, which checks strips against the file and decodes any
// compression it knows.
int DecodeTiff(std::string_view bytes, ScanImage* out) {
  const plat::TiffCalls& tiff = plat::Tiff();
  TiffSource source{bytes};
  TiffHandle handle(&source);
  TIFF* tif = handle.get();
  if (!tif) return kSizeUnknown;
  uint32_t width = 0, height = 0;
  if (!tiff.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !tiff.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0 ||
      width > static_cast<uint32_t>(kMaxImageSide) || height > static_cast<uint32_t>(kMaxImageSide))
    return kSizeUnknown;
  const int stride = static_cast<int>((width + 7) / 8);
  uint16_t bits = 1, samples = 1, photometric = 1;
  tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (bits != 1 || samples != 1 || tiff.TIFFIsTiled(tif) || tiff.TIFFScanlineSize(tif) != stride)
    return kImageUnreadable;
  if (tiff.TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
      photometric == PHOTOMETRIC_MINISWHITE)
    photometric = 0;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->bytes_per_row = stride;
  out->polarity = photometric == 0 ? 1 : 0;
  if (!Allocate(out, static_cast<size_t>(stride) * height, 0)) return kNoMemory;
  for (uint32_t row = 0; row < height; ++row)
    if (tiff.TIFFReadScanline(tif, out->pixels.data() + static_cast<size_t>(stride) * row, row,
                              0) < 0)
      return kImageUnreadable;
  return kOk;
}

}  // namespace

int DecodeScanImage(ImageKind kind, std::string_view bytes, ScanImage* out) {
  *out = ScanImage{};
  int rc = kind == ImageKind::kBmp    ? DecodeBmp(bytes, out)
           : kind == ImageKind::kTiff ? DecodeTiff(bytes, out)
                                      : kSizeUnknown;
  if (rc != kOk) *out = ScanImage{};
  return rc;
}

int ReadScanImage(const std::string& path, ScanImage* out) {
  ImageKind kind = KindOfPath(path);
  if (kind == ImageKind::kUnknown) return kSizeUnknown;
  std::string bytes;
  if (!plat::ReadRegularFile(path.c_str(), &bytes, kMaxFileBytes + 1)) return kSizeUnknown;
  if (bytes.size() > kMaxFileBytes) return kNoMemory;
  return DecodeScanImage(kind, bytes, out);
}

}  // namespace formocr
