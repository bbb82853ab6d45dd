// Element widths in dots for the three call variants and for the postal barcode.
#pragma once
#include <vector>

#include "barlib/barlib.h"
#include "pattern.h"

namespace barlib {

enum class Variant { kPlain, kEx, kEx2 };

struct Sizing {
  std::vector<int> widths;  // one per element; ints, so any width is representable
  int out_width = 0;        // nOutWidth: the pattern width
  int def_width = 0;        // nDefWidth
  int narrow = 0;
  int wide = 0;
  int postal_element = 0;  // e, type 9 only
};

// Sizes the elements of pattern to the area (width = nWidth, or the resolution for type 9;
// height = nHeight, the size in tenths of a point for type 9). Returns 0, 1 (a bad element
// width table for Ex2), 2 (a size no bitmap could hold) or 3 (too narrow). On status 3 for type 9,
// out->out_width and out->def_width hold 133 and out->narrow 6 times the unrounded element width.
int SizeElements(const Pattern& pattern, Variant variant, int width, int height, bool one_row,
                 const int32_t element_widths[10], Sizing* out);

}  // namespace barlib
