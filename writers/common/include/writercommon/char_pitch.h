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

// The running fraction of a text's pitch, in 1/100000 of a unit: each character adds its
// fraction, and the next advance takes the whole units that came due (at most `most`: a
// double-byte character's fraction may bring two).
struct PitchCarry {
  long long sum = 0;
  int carry = 0;
  void Add(long long fraction, int most) {
    sum += fraction;
    const long long units = sum >= 0 ? sum / 100000 : 0;
    carry = static_cast<int>(units < most ? units : most);
    sum -= carry * 100000LL;
  }
};

}  // namespace wc
