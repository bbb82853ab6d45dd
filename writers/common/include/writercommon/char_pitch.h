// The character cell of a text object, shared by the PostScript and PDF writers: both turn
// an object's character size and magnifications into the same half width, full width and
// height before they place characters.
#pragma once

namespace wc {

struct CharCell {
  int halfWidth = 0;  // advance of a single-byte character; the cell height for vertical text
  int fullWidth = 0;  // advance of a double-byte character
  int height = 0;     // character height
  int extent = 0;     // room for the pitch calculation: end − x (vertical: end − y)
};

// size in 1/720 inch; magnifications as numerator/denominator (a zero denominator counts as
// 1); start and end are x and the right edge, or y and the bottom edge for vertical text.
CharCell CalcCharPitch(int size, int hNum, int hDen, int vNum, int vDen, bool vertical, int start,
                       int end);

}  // namespace wc
