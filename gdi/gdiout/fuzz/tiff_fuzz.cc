// Fuzz target for the TIFF pictures of gdiout and rpdlout: any bytes as a ".TIF" picture,
// converted through libtiff (writercommon/tiff_bmp.h) into the temporary 24-bit BMP the picture road reads, and that BMP read
// back. Nothing may crash, leak or read outside the data, and a converted picture is a BMP
// the engine's reader takes.
#include <fcntl.h>
#include <unistd.h>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/pictures.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"
#include "writercommon/tiff_bmp.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    std::string d = paxfuzz::Folder("gditifffuzz");
    setenv("TMPDIR", d.c_str(), 1);  // the temporary BMPs
    return d;
  }();
  return dir;
}

void Silent(const char*, const char*, va_list) {}

// A few bytes may name a picture of the largest size allowed, 2^28 dots, whose reading takes
// seconds and a gigabyte; the size checks are tested elsewhere, so such inputs are passed over
// here to keep the runs on the reading of real data.
bool Small(const std::string& path) {
  TIFFSetErrorHandler(Silent);
  TIFFSetWarningHandler(Silent);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return true;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFClose(tif);
  return static_cast<long long>(w) * h <= (1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = Folder() + "/in.TIF";
  if (!paxfuzz::PlaceFile(name, data, size) || !Small(name)) return 0;
  char buf[1024];
  snprintf(buf, sizeof buf, "%s", name.c_str());
  if (wc::ConvertTiffToBmp(buf, sizeof buf) == 1) {
    std::vector<uint8_t> bmp;
    if (engine::ReadPictureFile(buf, &bmp) != 0) abort();
    engine::MonoImage mono;
    if (engine::DecodeBmp(bmp.data(), bmp.size(), &mono) != engine::kBmpOk) abort();
    unlink(buf);
  }
  return 0;
}
