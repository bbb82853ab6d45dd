// Fuzz target for the picture readers: any bytes as a BMP (every depth, and the colour scaler
// enlarging and shrinking), a TIFF, an outline picture and a metafile, and the monochrome
// result scaled into raster blocks. Nothing may
// crash, leak or read outside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/colour_bitmap.h"
#include "engine/outline_picture.h"
#include "engine/raster_blocks.h"
#include "engine/tiff_reader.h"
#include "metafile/metafile.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::MonoImage im;
  engine::DecodeBmp(data, size, &im);
  engine::DecodeTiff(data, size, &im);
  std::vector<uint8_t> colour, again;
  if (engine::ScaleColorBitmap(data, size, 41, 3, &colour) == 0)
    engine::ScaleColorBitmap(colour.data(), colour.size(), 7, 29, &again);
  std::vector<uint8_t> mono;
  if (engine::NormalizeToMonoBmp(data, size, &mono)) {
    engine::RasterBlocks b;
    if (engine::StretchMonoBmp(mono.data(), mono.size(), 48, 40, &b) == 0)
      engine::FreeRasterBlocks(&b);
  }
  int w = 0;
  if (engine::OutlineToBmp(data, size, &mono, &w, 48, 1) == 0) {
    engine::RasterBlocks b;
    if (engine::StretchMonoBmp(mono.data(), mono.size(), w, 48, &b) == 0)
      engine::FreeRasterBlocks(&b);
  }
  metafile::MonoRaster r;
  metafile::RenderMono(data, size, 64, 48, 60, 40, &r);
  return 0;
}
