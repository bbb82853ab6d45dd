// Writers of the test pictures (see pdf_image_pictures.h).
#include "pdf_image_pictures.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pdftest {
namespace {

// BMP numbers are stored low byte first, so 0x0136 becomes the bytes 36 01.
void Put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// A negative value keeps its two's complement bits: -16 becomes F0 FF FF FF, which the height of a
// top-down picture relies on.
void Put32(std::string& s, int v) {
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}

// libpng hands over the file piece by piece; the io pointer is the string that MakePng registered,
// and each piece is appended to it.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void PngFlush(png_structp) {}

}  // namespace

std::string MakeBmp(const BmpSpec& s) {
  const int w = s.width, h = s.height, bits = s.bits;
  auto dark = [&](int x, int y) { return s.dark ? s.dark(x, y) : LeftHalfDark(x, y, w); };
  const int palette = bits <= 8 ? (1 << bits) : 0;
  // Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit take 8 bytes, and 33 of 24 bits
  // take 100 instead of 99.
  const int stride = ((w * bits + 31) / 32) * 4;
  // The zero fill matters: the 4-bit and 1-bit cases below only OR bits in, and the row padding is
  // never written.
  std::string px(static_cast<size_t>(stride) * h, '\0');
  for (int fileRow = 0; fileRow < h; ++fileRow) {
    // BMP stores the bottom row first unless the height is negative, so the painter's y is turned
    // round here.
    const int y = s.topDown ? fileRow : h - 1 - fileRow;  // y from the top
    uint8_t* row = reinterpret_cast<uint8_t*>(&px[static_cast<size_t>(fileRow) * stride]);
    for (int x = 0; x < w; ++x) {
      const bool d = dark(x, y);
      switch (bits) {
        case 24:
        case 32: {
          uint8_t* p = row + x * (bits / 8);
          // Dark pixels dark blue-ish grey with distinct channels, so a swap of blue and red
          // shows: B 0x40, G 0x20, R 0x00; light pixels white.
          p[0] = d ? 0x40 : 0xFF, p[1] = d ? 0x20 : 0xFF, p[2] = d ? 0x00 : 0xFF;
          break;
        }
        case 8:
          row[x] = d ? 7 : 0;  // palette index 7 is black, 0 white
          break;
        case 4:
          // The left pixel of a pair sits in the high half of the byte: dark gives 0x30 for even x
          // and 0x03 for odd x.
          row[x / 2] |= static_cast<uint8_t>((d ? 3 : 0) << (x % 2 == 0 ? 4 : 0));
          break;
        default: {
          // The bit is a palette index. When entry 0 is white a dark pixel needs index 1,
          // otherwise a light one does, so the picture looks the same either way.
          const bool one = s.zeroWhite ? d : !d;
          if (one) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
  std::string b = "BM";
  // The two heads take 14 + 40 = 54 bytes and each palette entry 4. The default 33 by 16 picture
  // of 1 bit is 54 + 8 + 128 = 190 bytes.
  const int size = 54 + 4 * palette + static_cast<int>(px.size());
  Put32(b, s.fileSizeField >= 0 ? s.fileSizeField : size);
  Put32(b, 0);
  Put32(b, 54 + 4 * palette);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, s.topDown ? -h : h);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, static_cast<int>(px.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, palette);
  Put32(b, 0);
  for (int i = 0; i < palette; ++i) {
    uint8_t v;
    if (bits == 1)
      v = (i == 0) == s.zeroWhite ? 255 : 0;
    else  // entry 0 white, the dark index black, the rest a mid grey nobody uses
      v = i == 0 ? 255 : (i == (bits == 8 ? 7 : 3)) ? 0 : 128;
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v));
    b.push_back(0);
  }
  return b + px;
}

std::string MakeJpeg(int w, int h, int components, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer makes libjpeg allocate and grow the memory itself. It stays the caller's to
  // release, and jpeg_destroy_compress does not free it.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  // The input colour space has to be set before jpeg_set_defaults, which derives the file's colour
  // space and markers from it.
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool d = LeftHalfDark(x, y, w);
      // Grey and RGB: 0 is black. CMYK stored inverted: 0 is full ink of all four.
      for (int k = 0; k < components; ++k)
        row[static_cast<size_t>(x) * components + k] = d ? 0 : 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress, so the bytes are copied here
  // and the buffer freed afterwards.
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

std::string MakePng(int w, int h, bool alpha) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * (alpha ? 4 : 1));
  for (int x = 0; x < w; ++x) {
    // The picture does not vary with y, so one row is built for y = 0 and written h times.
    const bool d = LeftHalfDark(x, 0, w);
    if (alpha) {
      // The transparent half is black too: only alpha makes it light.
      uint8_t* p = &row[static_cast<size_t>(x) * 4];
      p[0] = p[1] = p[2] = 0;
      p[3] = d ? 255 : 0;
    } else {
      row[x] = d ? 0 : 255;
    }
  }
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace pdftest
