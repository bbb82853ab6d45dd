// Draft zoom: the page is drawn once, at zoom step 1, as a 1-bit bitmap, and the smaller steps
// are made from it by reduction with grey levels instead of drawing it again.
#pragma once
#include <cstdint>
#include <vector>

namespace preview {

// Greys of the reduced page: 0xFF white to 0x00 black.
struct GreyPage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width x height, rows top-down, white where nothing was set
  int rows_written = 0;         // rows that hold a non-white pixel (the others cost nothing)
};

// Reduces a 1-bit page (rows top-down, stride bytes each, the first pixel in the high bit,
// 1 = ink, as the drawing layer's MonoRows gives them) for Draft zoom step 2 (4 to 3 in both
// directions), 3 (2 to 1) or 4 (4 to 1), into a page of out_width x out_height (cut to what
// the source gives). Any other step gives an all-white page of the asked size.
GreyPage ReducePreviewPage(const uint8_t* rows, int stride, int width, int height, int step,
                           int out_width, int out_height);

}  // namespace preview
