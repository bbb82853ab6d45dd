// BMP and TIFF page files of page bitmaps. Page bitmaps keep 1 for ink; both files keep 1 for
// white (the BMP's palette entry 1, the TIFF's BlackIsZero photometry), so every byte is
// inverted on the way.
#include "gdiout/page_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "platform/tempfile.h"
#include "platform/tiff_calls.h"

namespace gdi {

namespace {

constexpr int kBmpHeader = 62;
constexpr uint32_t kDotsPerMetre = 7874;

void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

bool Ink(const PageBitmap& page, int x, int y) {
  return (page.rows[static_cast<size_t>(y) * page.stride + x / 8] >> (7 - x % 8)) & 1;
}

bool Usable(const PageBitmap& page) {
  return page.width > 0 && page.height > 0 && page.stride >= (page.width + 7) / 8 &&
         page.rows.size() >= static_cast<size_t>(page.stride) * page.height;
}

}  // namespace

bool WriteFully(int fd, const void* data, size_t n) { return plat::WriteAll(fd, data, n); }

namespace {

// The page's BMP into fd; false when a write failed.
bool WriteBmp(int fd, const PageBitmap& page, bool rotate) {
  const int w = rotate ? page.height : page.width;
  const int h = rotate ? page.width : page.height;
  const size_t row_bytes = (static_cast<size_t>(w) + 31) / 32 * 4;
  const size_t image = row_bytes * h;
  uint8_t head[kBmpHeader] = {'B', 'M'};
  Put32(head + 2, static_cast<uint32_t>(kBmpHeader + image));
  Put32(head + 10, kBmpHeader);
  Put32(head + 14, 40);
  Put32(head + 18, static_cast<uint32_t>(w));
  Put32(head + 22, static_cast<uint32_t>(h));
  Put16(head + 26, 1);
  Put16(head + 28, 1);
  Put32(head + 34, static_cast<uint32_t>(image));
  Put32(head + 38, kDotsPerMetre);
  Put32(head + 42, kDotsPerMetre);
  // Palette: 0 black, 1 white.
  head[58] = head[59] = head[60] = 0xFF;

  bool ok = WriteFully(fd, head, sizeof head);
  // Rows go out in pieces of about 64 KB, not a write each.
  const size_t rows_a_write = std::max<size_t>(1, (size_t{64} << 10) / row_bytes);
  std::vector<uint8_t> piece(rows_a_write * row_bytes);
  size_t filled = 0;
  for (int r = h - 1; ok && r >= 0; --r) {
    uint8_t* row = piece.data() + filled * row_bytes;
    std::fill(row, row + row_bytes, 0);
    if (!rotate) {
      // The page row, white as 1; the bytes past the pixels stay 0.
      const uint8_t* src = page.rows.data() + static_cast<size_t>(r) * page.stride;
      const int bytes = (w + 7) / 8;
      int b = 0;
      for (; b + 8 <= bytes; b += 8) {
        uint64_t v;
        std::memcpy(&v, src + b, 8);
        v = ~v;
        std::memcpy(row + b, &v, 8);
      }
      for (; b < bytes; ++b) row[b] = static_cast<uint8_t>(~src[b]);
      if (w % 8) row[w / 8] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
    } else {
      // Row r of the turned page is page column r; its pixel j the column's dot at
      // y = height - 1 - j (the left edge on top, read from the bottom up).
      for (int j = 0; j < w; ++j)
        if (!Ink(page, r, page.height - 1 - j)) row[j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
    }
    if (++filled == rows_a_write || r == 0) {
      ok = WriteFully(fd, piece.data(), filled * row_bytes);
      filled = 0;
    }
  }
  return ok;
}

std::string SeriesName(const std::string& dir, const char* prefix, int n) {
  char name[64];
  snprintf(name, sizeof name, "%s%03d.BMP", prefix, n);
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The page written whole under a work name beside path; "" when it could not be (*failed
// tells which message).
std::string WriteWorkBmp(const std::string& path, const PageBitmap& page, bool rotate,
                         int* failed) {
  plat::TempFile work = plat::CreateWorkFile(path, plat::FileFor::kUser);
  if (work.fd < 0) {
    *failed = kBmpCannotCreate;
    return "";
  }
  bool ok = WriteBmp(work.fd, page, rotate);
  if (close(work.fd) != 0) ok = false;
  if (!ok) {
    unlink(work.path.c_str());
    *failed = kBmpWriteFailed;
    return "";
  }
  return work.path;
}

}  // namespace

int WriteBmpPageFile(const std::string& path, const PageBitmap& page, bool rotate) {
  if (!Usable(page)) return kBmpWriteFailed;
  int failed = 0;
  std::string work = WriteWorkBmp(path, page, rotate, &failed);
  if (work.empty()) return failed;
  return plat::CommitWorkFile(work, path, false) ? 0 : kBmpCannotCreate;
}

int WriteNextBmpPage(const std::string& dir, const char* prefix, int* counter,
                     const PageBitmap& page, bool rotate, std::string* path) {
  *path = SeriesName(dir, prefix, *counter);
  if (!Usable(page)) return kBmpWriteFailed;
  int failed = 0;
  std::string work = WriteWorkBmp(*path, page, rotate, &failed);
  if (work.empty()) return failed;
  // The name is taken by the rename itself: a name another writer got first (or an earlier
  // job left) is passed over for the next one, and nothing is ever written over.
  for (;; ++*counter) {
    *path = SeriesName(dir, prefix, *counter);
    if (plat::CommitWorkFile(work, *path, false, true)) return 0;
    if (errno != EEXIST || *counter >= kMaxBmpSeries) {
      unlink(work.c_str());
      return kBmpCannotCreate;
    }
  }
}

bool AppendTiffPage(const std::string& path, const PageBitmap& page, bool packbits) {
  if (!Usable(page) || page.width > 65535 || page.height > 65535) return false;
  const plat::TiffCalls& tiff = plat::Tiff();
  tiff.TIFFSetWarningHandler(nullptr);
  TIFF* tif = tiff.TIFFOpen(path.c_str(), "a");
  if (!tif) return false;
  const size_t row_bytes = (static_cast<size_t>(page.width) + 7) / 8;
  tiff.TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  tiff.TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
  tiff.TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
  tiff.TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  tiff.TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  tiff.TIFFSetField(tif, TIFFTAG_COMPRESSION, packbits ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
  tiff.TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  tiff.TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
  tiff.TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  tiff.TIFFSetField(tif, TIFFTAG_XRESOLUTION,
                    static_cast<float>(page.dpi_x > 0 ? page.dpi_x : 200));
  tiff.TIFFSetField(tif, TIFFTAG_YRESOLUTION,
                    static_cast<float>(page.dpi_y > 0 ? page.dpi_y : 200));
  // One strip of the whole page, top row first; PackBits codes each row by itself.
  std::vector<uint8_t> strip(row_bytes * page.height);
  for (int r = 0; r < page.height; ++r) {
    const uint8_t* src = page.rows.data() + static_cast<size_t>(r) * page.stride;
    for (size_t b = 0; b < row_bytes; ++b) strip[r * row_bytes + b] = static_cast<uint8_t>(~src[b]);
  }
  bool ok =
      tiff.TIFFWriteEncodedStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())) >= 0 &&
      tiff.TIFFWriteDirectory(tif) == 1;
  tiff.TIFFClose(tif);
  return ok;
}

}  // namespace gdi
