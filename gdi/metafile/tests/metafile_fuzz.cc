// Fuzz target: any bytes played as a metafile into a small raster.
#include <cstddef>
#include <cstdint>

#include "metafile/metafile.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metafile::MonoRaster r;
  metafile::RenderMono(data, size, 64, 48, 60, 40, &r);
  return 0;
}
