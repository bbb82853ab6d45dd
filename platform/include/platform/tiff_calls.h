// libtiff, bound on first use: only a job with a TIFF picture or TIFF pages loads it and the
// codec libraries it brings (WebP, LERC, JBIG, ...). Every libtiff call of the system (the
// engine's and the writers' picture readers, gdiout's page files, the scanned-form reader)
// goes through Tiff(); tiffio.h still gives the types, tags and the TIFFGet[RGBA] macros.
//
// When libtiff.so.6 cannot be loaded, or lacks one of these functions, none of it is used and
// every call answers as libtiff does for a file it cannot open or read: null handles, 0 from
// the field and image calls, -1 from the scanline reader and the strip writer.
#pragma once
#include <tiffio.h>

namespace plat {

#define PLAT_TIFF_CALLS(X)                                                                    \
  X(TIFFClientOpen) X(TIFFClientOpenExt) X(TIFFClose) X(TIFFGetField) X(TIFFGetFieldDefaulted) \
  X(TIFFIsTiled) X(TIFFOpen) X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsFree)                   \
  X(TIFFOpenOptionsSetErrorHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc)                \
  X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFRGBAImageBegin) X(TIFFRGBAImageEnd)           \
  X(TIFFRGBAImageGet) X(TIFFRGBAImageOK) X(TIFFReadRGBAImageOriented) X(TIFFReadScanline)     \
  X(TIFFScanlineSize) X(TIFFSetErrorHandler) X(TIFFSetField) X(TIFFSetWarningHandler)         \
  X(TIFFStripSize64) X(TIFFTileSize64) X(TIFFWriteDirectory) X(TIFFWriteEncodedStrip)

struct TiffCalls {
#define PLAT_TIFF_SLOT(f) decltype(&::f) f;
  PLAT_TIFF_CALLS(PLAT_TIFF_SLOT)
#undef PLAT_TIFF_SLOT
};

// The table, bound by the first call in the process (any thread); never null slots.
const TiffCalls& Tiff();

}  // namespace plat
