// JPEG and PNG pictures of the newer build (EngineBuild::jpeg_png_pictures): before the
// metafile test a picture named ".JPG"/".JPEG", or ".PNG" (a named picture-field file also by
// the PNG signature), is decoded through libjpeg or libpng into a 24-bit BMP temporary file
// that takes the picture's name; the engine's picture road then reads it as any BMP. Width and
// height stay as requested. A picture that cannot be read is left as it was, so its failure
// shows where the file is read.
#include <fcntl.h>
// jpeglib.h needs FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "pictures_internal.h"
#include "platform/file_io.h"

namespace engine {
namespace {

struct Rgb24 {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, 3 bytes a dot
};

bool Fits(long long w, long long h) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPictureDots;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

bool DecodeJpeg(const std::vector<uint8_t>& data, Rgb24* out) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  if (!Fits(d.output_width, d.output_height) || d.output_components != 3) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  out->width = static_cast<int>(d.output_width), out->height = static_cast<int>(d.output_height);
  out->rgb.assign(static_cast<size_t>(out->width) * out->height * 3, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out->rgb.data() + static_cast<size_t>(d.output_scanline) * out->width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

bool DecodePng(const std::vector<uint8_t>& data, Rgb24* out) {
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, data.data(), data.size())) return false;
  im.format = PNG_FORMAT_RGB;
  if (!Fits(im.width, im.height)) {
    png_image_free(&im);
    return false;
  }
  out->width = static_cast<int>(im.width), out->height = static_cast<int>(im.height);
  out->rgb.assign(PNG_IMAGE_SIZE(im), 0);
  // Transparent dots over white paper.
  png_color white{255, 255, 255};
  bool ok = png_image_finish_read(&im, &white, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&im);
  return ok;
}

// A 24-bit bottom-up BMP of the picture.
std::vector<uint8_t> Bmp24(const Rgb24& p) {
  size_t row = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
  size_t size = 54 + row * p.height;
  std::vector<uint8_t> b(size, 0);
  auto le = [&](size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  b[0] = 'B', b[1] = 'M';
  le(2, static_cast<uint32_t>(size), 4);
  le(10, 54, 4);
  le(14, 40, 4);
  le(18, static_cast<uint32_t>(p.width), 4);
  le(22, static_cast<uint32_t>(p.height), 4);
  le(26, 1, 2);
  le(28, 24, 2);
  le(34, static_cast<uint32_t>(row * p.height), 4);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* src = p.rgb.data() + static_cast<size_t>(y) * p.width * 3;
    uint8_t* dst = b.data() + 54 + static_cast<size_t>(p.height - 1 - y) * row;
    for (int x = 0; x < p.width; ++x)
      dst[3 * x] = src[3 * x + 2], dst[3 * x + 1] = src[3 * x + 1], dst[3 * x + 2] = src[3 * x];
  }
  return b;
}

bool EndsWith(const std::string& s, const char* ext) {
  size_t n = strlen(ext);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, ext) == 0;
}

}  // namespace

int ConvertJpegPngPicture(int kind, char* buf, size_t room) {
  std::string name(buf, strnlen(buf, room));
  bool jpeg = EndsWith(name, ".JPG") || EndsWith(name, ".JPEG");
  bool png = EndsWith(name, ".PNG");
  std::vector<uint8_t> data;
  // A named picture-field file is a PNG by its signature whatever its name says.
  if (!jpeg && !png && kind != 1) {
    std::vector<uint8_t> head;
    if (ReadPictureFile(name.c_str(), &head) == 0 && head.size() >= 8 &&
        memcmp(head.data(), "\x89PNG\r\n\x1A\n", 8) == 0) {
      png = true;
      data.swap(head);
    }
  }
  if (!jpeg && !png) return 0;
  if (data.empty() && ReadPictureFile(name.c_str(), &data) != 0) return 0;
  Rgb24 pic;
  if (!(jpeg ? DecodeJpeg(data, &pic) : DecodePng(data, &pic))) {
    EngineLog(5, "<PreparePicture> %s: no picture in [%s]", jpeg ? "JPEG" : "PNG", name.c_str());
    return 0;
  }
  std::string temp;
  int fd = CreateTempPictureFile(jpeg ? "JPG" : "PNG", ".BMP", &temp);
  if (fd < 0) return 0;
  std::vector<uint8_t> bmp = Bmp24(pic);
  const bool written = plat::WriteAll(fd, bmp.data(), bmp.size());
  close(fd);
  if (!written || temp.size() + 1 > room) {
    unlink(temp.c_str());
    return 0;
  }
  snprintf(buf, room, "%s", temp.c_str());
  AddTempPicture(kind, temp);
  return 1;
}

}  // namespace engine
