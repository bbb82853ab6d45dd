// The export of libformocr.so: OcrRead on this system's engines, the result files in the
// temporary folder and the OCR dictionaries in the library's own folder.
#include "formocr/formocr.h"

#include "ocr_limits.h"
#include "ocr_read.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/tempfile.h"

PAXMERE_FILE_VERSION("1.0.0.0")

extern "C" PAXMERE_EXPORT int OcrRead(const char* image_path, int x1, int y1, int x2, int y2,
                                      int direction, int resolution_flag, int operation,
                                      int tabulation, int mask_length, int mask_position, int x0,
                                      int y0) {
  try {
    formocr::OcrArgs a;
    a.image_path = image_path ? image_path : "";
    a.x1 = x1, a.y1 = y1, a.x2 = x2, a.y2 = y2;
    a.direction = direction;
    a.resolution_flag = resolution_flag;
    a.operation = operation;
    a.tabulation = tabulation;
    a.mask_length = mask_length, a.mask_position = mask_position;
    a.x0 = x0, a.y0 = y0;
    formocr::OcrPlaces places{plat::TempDir(),
                              plat::ModuleDirOf(reinterpret_cast<const void*>(&OcrRead))};
    auto lines = formocr::MakeRunLengthLineEngine();
    auto ocr = formocr::MakeTesseractEngine();
    return formocr::OcrReadWith(a, places, *lines, *ocr);
  } catch (...) {
    return formocr::kNoMemory;
  }
}
