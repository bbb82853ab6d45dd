// PNG pictures decoded by libpng into the 8-bit RGB rows, bottom row first, that every
// writer's picture code takes (a BMP's row order). libpng's errors come back by longjmp and
// end in false; its limits keep a lying header from allocating before a row is read.
#include "writercommon/png_rgb.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace wc {
namespace {

constexpr int kSideMax = 20000;
constexpr unsigned long long kRowBytesMax = 1ULL << 30;

struct Source {
  const std::vector<uint8_t>* data;
  size_t at = 0;
};

void Read(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->data->size() - s->at) png_error(png, "truncated");
  memcpy(out, s->data->data() + s->at, n);
  s->at += n;
}

// libpng's messages stay out of the standard error stream: the caller logs a bad picture.
void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

}  // namespace

bool DecodePngRgb(const std::vector<uint8_t>& file, int* width, int* height,
                  std::vector<uint8_t>* rgb) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Source source{&file, 0};
  // Declared before setjmp: a longjmp back here must not skip their destructors' state.
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, Read);
  png_set_user_limits(png, kSideMax, kSideMax);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 white{0, 255, 255, 255, 255};
  png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  if (w == 0 || h == 0 || rowBytes < 3 * static_cast<size_t>(w) ||
      static_cast<unsigned long long>(rowBytes) * h > kRowBytesMax) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  pixels.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 r = 0; r < h; ++r) rows[r] = pixels.data() + rowBytes * r;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  const size_t channels = rowBytes / w;
  rgb->assign(static_cast<size_t>(w) * h * 3, 0);
  for (png_uint_32 r = 0; r < h; ++r) {
    const uint8_t* src = rows[h - 1 - r];
    uint8_t* dst = rgb->data() + static_cast<size_t>(r) * w * 3;
    for (png_uint_32 c = 0; c < w; ++c) memcpy(dst + 3 * c, src + channels * c, 3);
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace wc
