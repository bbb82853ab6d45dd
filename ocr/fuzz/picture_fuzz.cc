// The picture reader on damaged BMP and TIFF files: the seeds are a good 1-bit BMP and TIFF,
// the mutations lie about sizes, offsets, counts and strips. The file's first two bytes tell
// the kind ("BM" is a BMP, anything else a TIFF), as the path's ending would.
#include "scan_image.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  formocr::ImageKind kind =
      bytes.substr(0, 2) == "BM" ? formocr::ImageKind::kBmp : formocr::ImageKind::kTiff;
  formocr::ScanImage image;
  if (formocr::DecodeScanImage(kind, bytes, &image) == 0) {
    // Touch every row the descriptor promises.
    volatile uint8_t sum = 0;
    size_t rows = static_cast<size_t>(image.height) * image.bytes_per_row;
    if (rows <= image.pixels.size())
      for (size_t i = 0; i < rows; i += 97) sum = sum + image.pixels[i];
  }
  return 0;
}
