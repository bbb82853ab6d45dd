// Picture files as the writer reads them: the same bytes tried as a BMP, a PNG and a JPEG
// (the kind comes from the name), printed into the PostScript page. Nothing read from the
// file may take the writer past its data.
#include <string>
#include <vector>

#include "pswriter/ps_testing.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  ps::PsState().page.pageHeight = 4677;
  // The last byte also chooses whether 1-bit images go through the CCITT coder.
  ps::PsState().settings.BitmapEncode =
      size > 0 && (data[size - 1] & 1) ? ps::kEncodeG4 : ps::kEncodeNone;
  for (const char* name : {"F.BMP", "F.PNG", "F.JPG"})
    ps::PutPsPictureData(name, bytes, 100, 100, 400, 400);
  return 0;
}
