// TIFF pictures read from memory through libtiff's client I/O, so a memory picture never
// needs a file and a damaged one is refused by libtiff's own checks. The first image of the
// file is taken; libtiff's RGBA reader handles every photometric and compression it knows.
#include "engine/tiff_reader.h"

#include <cstring>
#include <new>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/status.h"
#include "platform/tiff_calls.h"

namespace engine {
namespace {

struct MemFile {
  const uint8_t* data;
  toff_t size;
  toff_t pos;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (n <= 0 || f->pos >= f->size) return 0;
  toff_t left = f->size - f->pos;
  toff_t take = static_cast<toff_t>(n) < left ? static_cast<toff_t>(n) : left;
  memcpy(buf, f->data + f->pos, take);
  f->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  f->pos = base + off;
  return f->pos;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff reports through these; a picture reader must stay quiet on stderr.
void Quiet(const char*, const char*, va_list) {}

// Decodes the image a band of rows at a time, so the work area stays one band of 32-bit
// dots whatever the picture's size.
int DecodeRows(TIFF* tif, uint32_t w, uint32_t h, MonoImage* out) {
  const plat::TiffCalls& tiff = plat::Tiff();
  char emsg[1024] = {};
  TIFFRGBAImage img;
  if (!tiff.TIFFRGBAImageOK(tif, emsg) || !tiff.TIFFRGBAImageBegin(&img, tif, 0, emsg))
    return kBmpNotBmp;
  img.req_orientation = ORIENTATION_TOPLEFT;
  const uint32_t band = 64;
  int rc = kBmpOk;
  try {
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * band);
    out->Reset(static_cast<int>(w), static_cast<int>(h));
    for (uint32_t row = 0; row < h && rc == kBmpOk; row += band) {
      uint32_t n = h - row < band ? h - row : band;
      img.row_offset = static_cast<int>(row);
      img.col_offset = 0;
      if (!tiff.TIFFRGBAImageGet(&img, rgba.data(), w, n)) {
        rc = kBmpNotBmp;
        break;
      }
      for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t p = rgba[static_cast<size_t>(y) * w + x];
          int r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p), a = TIFFGetA(p);
          // Transparent dots are paper.
          if (a >= 128 && r * 299 + g * 587 + b * 114 < 128 * 1000)
            out->SetBlack(static_cast<int>(x), static_cast<int>(row + y));
        }
      }
    }
  } catch (const std::bad_alloc&) {
    rc = kBmpTooLarge;
  }
  tiff.TIFFRGBAImageEnd(&img);
  return rc;
}

}  // namespace

bool LooksLikeTiff(const uint8_t* data, size_t size) {
  return data && size >= 8 &&
         ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
          (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43)));
}

int DecodeTiff(const uint8_t* data, size_t size, MonoImage* out) {
  if (!LooksLikeTiff(data, size)) return kBmpNotBmp;
  const plat::TiffCalls& tiff = plat::Tiff();
  tiff.TIFFSetErrorHandler(Quiet);
  tiff.TIFFSetWarningHandler(Quiet);
  MemFile file{data, static_cast<toff_t>(size), 0};
  TIFF* tif = tiff.TIFFClientOpen("picture", "rm", &file, ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc);
  if (!tif) return kBmpNotBmp;
  uint32_t w = 0, h = 0;
  int rc = kBmpOk;
  tiff.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  tiff.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0) {
    rc = kBmpNotBmp;
  } else if (w > kMaxPictureSide || h > kMaxPictureSide ||
             static_cast<long long>(w) * h > kMaxPictureDots) {
    rc = kBmpTooLarge;
  } else {
    rc = DecodeRows(tif, w, h, out);
  }
  tiff.TIFFClose(tif);
  if (rc != kBmpOk) EngineLog(5, "[TIFF] picture refused (%d)\r\n", rc);
  return rc;
}

}  // namespace engine
