// Fuzz target: any bytes checked for a whole metafile and played as one into a small raster.
#include <cstddef>
#include <cstdint>

#include "metafile/metafile.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metafile::Whole(data, size);
  metafile::MonoRaster r;
  metafile::RenderMono(data, size, 64, 48, 60, 40, &r);
  return 0;
}
