// The two operations of OcrRead on engines given by the caller: the export passes the engines
// of this system, the tests a scripted pair that records every call.
#pragma once
#include <string>

#include "engines.h"

namespace formocr {

struct OcrArgs {
  std::string image_path;
  int x1 = -1, y1 = 0, x2 = 0, y2 = 0;
  int direction = 1;
  int resolution_flag = 0;  // 1: 100 dpi, else 400
  int operation = 1;        // 1 ruled lines, 2 characters
  int tabulation = 0;
  int mask_length = 0, mask_position = 0;
  int x0 = 0, y0 = 0;
};

struct OcrPlaces {
  std::string temp_dir;     // where "qzrline.txt" and "qzrword.txt" go
  std::string library_dir;  // its "dict" folder holds the OCR engine's dictionaries
  // Allocates the recognition result block (null when there is no memory); the tests put a
  // failing one in.
  OcrResultEntry* (*allocate_results)(int entries) = nullptr;
};

int OcrReadWith(const OcrArgs& args, const OcrPlaces& places, RuledLineEngine& lines,
                OcrEngine& ocr);

}  // namespace formocr
