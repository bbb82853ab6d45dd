// Fuzz target for the JPEG and PNG pictures: any bytes as a ".JPG", a ".PNG" and, by its
// signature, a picture-field file of another name, each converted into the temporary 24-bit
// BMP the picture road reads, and that BMP read back. Nothing may crash, leak or read outside
// the data, and a converted picture is a BMP the engine's reader takes.
#include <fcntl.h>
#include <unistd.h>

// jpeglib.h needs FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/pictures.h"
#include "pictures_internal.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    std::string d = paxfuzz::Folder("jpegpngfuzz");
    setenv("TMPDIR", d.c_str(), 1);  // the temporary BMPs
    return d;
  }();
  return dir;
}

// The picture's size as its header gives it (0 when the header does not read). A few bytes
// may name a picture of the largest size allowed, 2^28 dots, whose decoding takes seconds and
// most of a gigabyte; the size checks are tested elsewhere, so such inputs are passed over
// here to keep the runs on the decoding of real data.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
void JpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

long long JpegDots(const uint8_t* data, size_t size) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return 0;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  long long dots = 0;
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK)
    dots = static_cast<long long>(d.image_width) * d.image_height;
  jpeg_destroy_decompress(&d);
  return dots;
}

long long PngDots(const uint8_t* data, size_t size) {
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, data, size)) return 0;
  long long dots = static_cast<long long>(im.width) * im.height;
  png_image_free(&im);
  return dots;
}

constexpr long long kFuzzDots = 1 << 20;

void Convert(int kind, const std::string& path) {
  char buf[1024];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  if (engine::ConvertJpegPngPicture(kind, buf, sizeof buf) == 1) {
    std::vector<uint8_t> bmp;
    if (engine::ReadPictureFile(buf, &bmp) != 0) abort();
    engine::MonoImage mono;
    if (engine::DecodeBmp(bmp.data(), bmp.size(), &mono) != engine::kBmpOk) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Folder();
  long long jpeg = JpegDots(data, size), png = PngDots(data, size);
  if (jpeg <= kFuzzDots) {
    std::string name = dir + "/in.JPG";
    if (paxfuzz::PlaceFile(name, data, size)) Convert(1, name);
  }
  if (png <= kFuzzDots) {
    std::string name = dir + "/in.PNG", field = dir + "/field.DAT";
    if (paxfuzz::PlaceFile(name, data, size)) Convert(1, name);
    if (paxfuzz::PlaceFile(field, data, size)) Convert(0, field);
  }
  engine::DeleteTempPictures();
  return 0;
}
