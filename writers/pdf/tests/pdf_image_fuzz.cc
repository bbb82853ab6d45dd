// Bounded fuzz run of the picture readers that turn files into image XObjects: JPEG segment
// walk, PNG through libpng, BMP of every depth and the 1-bit transposition with CCITT coding.
// The reader is chosen by the data's own signature, as a file's extension would choose it;
// the input's length picks the coding of 1-bit pictures.
#include <string>
#include <vector>

#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  const char* name = "F.BMP";
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) name = "F.JPG";
  if (size >= 4 && data[0] == 0x89 && data[1] == 'P') name = "F.PNG";
  pdf::Settings().bitmapEncode = static_cast<int>(size % 4) + 1;
  pdf::Settings().useFlatDecode = size % 2 == 0;
  pdf::PdfImageData image;
  pdf::PdfBuildImage(name, file, &image);
  return 0;
}
