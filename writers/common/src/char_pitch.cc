// Character cells of text objects. Integer arithmetic truncating as the writers always did,
// so the same form places its characters on the same dots in every writer.
#include "writercommon/char_pitch.h"

#include "abi/form_units.h"

namespace wc {

CharCell CalcCharPitch(int size, int hNum, int hDen, int vNum, int vDen, bool vertical, int start,
                       int end) {
  if (hDen == 0) hDen = 1;
  if (vDen == 0) vDen = 1;
  const long long s = engine::ConvFormTo400(size, 0);
  CharCell c;
  // Most texts are not magnified: no division then (the same results).
  c.halfWidth = static_cast<int>(hDen == 1 ? hNum * s : hNum * s / hDen);
  c.fullWidth = 2 * c.halfWidth;
  c.height = static_cast<int>(vDen == 1 ? s * 2 * vNum : s * 2 * vNum / vDen);
  if (vertical) c.halfWidth = c.height;
  c.extent = end - start;
  return c;
}

}  // namespace wc
