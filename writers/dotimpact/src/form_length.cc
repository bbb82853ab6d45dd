// The PC-PR201 vertical format (dotimpact/form_length.h).
#include "dotimpact/form_length.h"

#include <algorithm>

namespace dotimpact {

// Builds the form between 0x1D and 0x1E from two-byte entries, an 'A' pair opening and closing it.
std::vector<uint8_t> FormLengthBytes(int lines, int entries) {
  entries = std::min(entries, 128);
  if (entries == 0) entries = lines;
  std::vector<uint8_t> b = {0x1D, 'A', 0};
  for (int i = 1; i <= entries - 1; ++i) {
    b.push_back(i + 1 == lines && lines < entries ? 'C' : '@');
    b.push_back(0);
  }
  b.insert(b.end(), {'A', 0, 0x1E});
  return b;
}

}  // namespace dotimpact
