// The libtiff table (see platform/tiff_calls.h): loaded once, by the first TIFF call.
#include "platform/tiff_calls.h"

#include "system_library.h"

namespace plat {
namespace {

constexpr const char* kTiffSoname = "libtiff.so.6";
constexpr const char* kTiffWithout = "no TIFF is read or written";

TiffCalls TiffStandIns() {
  TiffCalls c;
  using Failure = syslib::ZeroFailure;
  PLAT_TIFF_CALLS(PLAT_SYSLIB_STAND_IN)
  // The two calls whose failure is not 0.
  c.TIFFReadScanline = [](TIFF*, void*, uint32_t, uint16_t) { return -1; };
  c.TIFFWriteEncodedStrip = [](TIFF*, uint32_t, void*, tmsize_t) { return tmsize_t{-1}; };
  return c;
}

const char* ResolveTiff(void* h, TiffCalls* c) {
  PLAT_TIFF_CALLS(PLAT_SYSLIB_RESOLVE)
  return nullptr;
}

}  // namespace

const TiffCalls& Tiff() {
  static const TiffCalls calls =
      syslib::Bind(kTiffSoname, kTiffWithout, ResolveTiff, TiffStandIns);
  return calls;
}

}  // namespace plat
