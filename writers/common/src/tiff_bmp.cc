// The TIFF conversion of gdiout and rpdlout: libtiff reads the picture as RGBA, which is
// written as a 24-bit BMP over white, so the engine's own BMP road (1-bit reduction,
// stretching) treats it like any colour BMP.
#include "writercommon/tiff_bmp.h"

#include <strings.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>

#include "engine/engine_limits.h"
#include "engine/pictures.h"
#include "engine/status.h"
#include "platform/file_io.h"

namespace wc {
namespace {

bool HasExtensionNoCase(const std::string& s, const char* ext) {
  size_t e = strlen(ext);
  return s.size() >= e && strcasecmp(s.c_str() + s.size() - e, ext) == 0;
}

// RGBA pixels (libtiff's layout: R in the low byte), rows top-down, as a BMP file image.
std::vector<uint8_t> Bmp24FromRgba(const std::vector<uint32_t>& rgba, int w, int h) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const size_t bits = stride * h, total = 54 + bits;
  std::vector<uint8_t> b(total, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(total));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  put32(34, static_cast<uint32_t>(bits));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.data() + 54 + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgba[static_cast<size_t>(y) * w + x];
      // Transparent dots are paper.
      uint32_t a = TIFFGetA(p);
      auto over_white = [a](uint32_t c) {
        return static_cast<uint8_t>((c * a + 255 * (255 - a)) / 255);
      };
      row[3 * x] = over_white(TIFFGetB(p));
      row[3 * x + 1] = over_white(TIFFGetG(p));
      row[3 * x + 2] = over_white(TIFFGetR(p));
    }
  }
  return b;
}

void QuietTiff(const char*, const char*, va_list) {}

}  // namespace

bool TiffFileToBmp(const std::string& path, std::vector<uint8_t>* bmp) {
  TIFFSetErrorHandler(QuietTiff);
  TIFFSetWarningHandler(QuietTiff);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  bool ok = w > 0 && h > 0 && w <= engine::kMaxPictureSide && h <= engine::kMaxPictureSide &&
            static_cast<long long>(w) * h <= engine::kMaxPictureDots;
  std::vector<uint32_t> rgba;
  if (ok) {
    rgba.resize(static_cast<size_t>(w) * h);
    ok = TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  TIFFClose(tif);
  if (ok) *bmp = Bmp24FromRgba(rgba, static_cast<int>(w), static_cast<int>(h));
  return ok;
}

int ConvertTiffToBmp(char* path, int room) {
  if (!path || room <= 0) return 0;
  std::string given(path, strnlen(path, static_cast<size_t>(room)));
  if (!HasExtensionNoCase(given, ".TIF") && !HasExtensionNoCase(given, ".TIFF")) return 0;
  std::vector<uint8_t> bmp;
  std::string temp;
  if (!TiffFileToBmp(engine::PictureFilePath(given.c_str()), &bmp)) {
    // A failed conversion is reported as one: the name stays, and the engine's own reader
    // takes the file as a 1-bit picture or reports it.
    engine::EngineLog(1, "<ConvertTiffToBmp> [%s] cannot be converted\r\n", given.c_str());
    return -1;
  }
  int fd = engine::CreateTempPictureFile("tf", ".BMP", &temp);
  if (fd < 0) return -1;
  bool ok = plat::WriteAll(fd, bmp.data(), bmp.size());
  ok = close(fd) == 0 && ok && temp.size() < static_cast<size_t>(room);
  if (!ok) {
    unlink(temp.c_str());
    return -1;
  }
  engine::EngineLog(5, "TIFF -> BMP [%s]\r\n", temp.c_str());
  memcpy(path, temp.c_str(), temp.size() + 1);
  return 1;
}

}  // namespace wc
