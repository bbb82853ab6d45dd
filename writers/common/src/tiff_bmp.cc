// The TIFF conversion of gdiout and rpdlout: libtiff reads the picture as RGBA, which is
// written as a 1-bit BMP when the TIFF is bilevel, else as a 24-bit BMP over white, so the
// engine's own BMP road (1-bit reduction, stretching) treats it like any BMP of that depth.
#include "writercommon/tiff_bmp.h"

#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "engine/engine_limits.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/tiff_calls.h"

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

// A bilevel image as a 1-bit BMP (palette black, white): the monochrome writers' picture
// fields take no other depth, and a fax page stays one bit per dot.
std::vector<uint8_t> Bmp1FromRgba(const std::vector<uint32_t>& rgba, int w, int h) {
  const size_t stride = (static_cast<size_t>(w) + 31) / 32 * 4;
  const size_t bits = stride * h, total = 62 + bits;
  std::vector<uint8_t> b(total, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(total));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 1;
  put32(34, static_cast<uint32_t>(bits));
  put32(46, 2);
  put32(58, 0x00FFFFFF);  // entry 0 black, entry 1 white
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.data() + 62 + static_cast<size_t>(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = rgba[static_cast<size_t>(y) * w + x];
      // Transparent dots are paper.
      const bool ink = TIFFGetA(p) >= 128 && TIFFGetR(p) < 128;
      if (!ink) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return b;
}

void QuietTiff(const char*, const char*, va_list) {}

}  // namespace

bool TiffFileToBmp(const std::string& path, std::vector<uint8_t>* bmp) {
  const plat::TiffCalls& tiff = plat::Tiff();
  tiff.TIFFSetErrorHandler(QuietTiff);
  tiff.TIFFSetWarningHandler(QuietTiff);
  // The file as the engine finds every file: whatever the case of its letters.
  TIFF* tif = tiff.TIFFOpen(engine::LocalFilePath(path.c_str()).c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  uint16_t bits = 0, samples = 0;
  tiff.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  tiff.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  tiff.TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  bool ok = w > 0 && h > 0 && w <= engine::kMaxPictureSide && h <= engine::kMaxPictureSide &&
            static_cast<long long>(w) * h <= engine::kMaxPictureDots;
  // libtiff reads a strip or tile whole, sized by the samples and bits the file names: a few
  // bytes may ask for gigabytes (16480 samples of 16 bits). The raw data is held to 4 bytes a
  // dot of the largest picture; w * h <= 2^28 above keeps the product below 2^60.
  const uint64_t raw_limit = static_cast<uint64_t>(engine::kMaxPictureDots) * 4;
  ok = ok && static_cast<uint64_t>(w) * h * samples * bits / 8 <= raw_limit &&
       (tiff.TIFFIsTiled(tif) ? tiff.TIFFTileSize64(tif) : tiff.TIFFStripSize64(tif)) <= raw_limit;
  std::vector<uint32_t> rgba;
  if (ok) {
    rgba.resize(static_cast<size_t>(w) * h);
    ok = tiff.TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
  }
  tiff.TIFFClose(tif);
  if (ok)
    *bmp = bits == 1 && samples == 1
               ? Bmp1FromRgba(rgba, static_cast<int>(w), static_cast<int>(h))
               : Bmp24FromRgba(rgba, static_cast<int>(w), static_cast<int>(h));
  return ok;
}

namespace {

// failed_as_empty: a TIFF that does not convert gives an empty temporary file and 1. A file
// that is not there is left to the engine's reader, which answers for it (-31).
int Convert(char* path, int room, bool failed_as_empty) {
  if (!path || room <= 0) return 0;
  std::string given(path, strnlen(path, static_cast<size_t>(room)));
  if (!HasExtensionNoCase(given, ".TIF") && !HasExtensionNoCase(given, ".TIFF")) return 0;
  std::vector<uint8_t> bmp;
  std::string temp;
  const std::string source = engine::PictureFilePath(given.c_str());
  if (!plat::FileExists(engine::LocalFilePath(source.c_str()))) return -1;
  const bool converted = TiffFileToBmp(source, &bmp);
  if (!converted) {
    engine::EngineLog(1, "<ConvertTiffToBmp> [%s] cannot be converted\r\n", given.c_str());
    if (!failed_as_empty) return -1;
  }
  int fd = engine::CreateTempPictureFile("tf", ".BMP", &temp);
  if (fd < 0) return -1;
  bool ok = plat::WriteAll(fd, bmp.data(), bmp.size());
  ok = close(fd) == 0 && ok && temp.size() < static_cast<size_t>(room);
  if (!ok) {
    unlink(temp.c_str());
    return -1;
  }
  // "TIFFの印刷の為に作ったビットマップファイル名 = [%s]"
  engine::EngineLog(5,
                    "TIFF\x82\xCC\x88\xF3\x8D\xFC\x82\xCC\x88\xD7\x82\xC9\x8D\xEC\x82\xC1\x82\xBD"
                    "\x83r\x83" "b\x83g\x83}\x83" "b\x83v\x83t\x83@\x83" "C\x83\x8B\x96\xBC = [%s]\r\n",
                    temp.c_str());
  memcpy(path, temp.c_str(), temp.size() + 1);
  return 1;
}

}  // namespace

int ConvertTiffToBmp(char* path, int room) { return Convert(path, room, false); }
int ConvertTiffOrEmpty(char* path, int room) { return Convert(path, room, true); }

}  // namespace wc
