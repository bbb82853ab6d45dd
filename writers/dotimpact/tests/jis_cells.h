// The JIS codes of Shift-JIS text as the dot printers' decoders give a cell's code: two bytes
// a double-byte character, one byte a single-byte one, through iconv, not our converter.
#pragma once
#include <iconv.h>

#include <string>
#include <vector>

namespace dottest {

// Through EUC-JP, less the high bits.
inline std::vector<std::string> JisCells(const std::string& sjis) {
  iconv_t cd = iconv_open("EUC-JP", "SHIFT_JIS");
  std::string out(sjis.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(sjis.data());
  size_t in_left = sjis.size(), out_left = out.size();
  char* o = out.data();
  iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  std::vector<std::string> cells;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0xA1 && i + 1 < out.size()) {
      cells.push_back({static_cast<char>(c & 0x7F), static_cast<char>(out[i + 1] & 0x7F)});
      ++i;
    } else {
      cells.push_back(std::string(1, static_cast<char>(c)));
    }
  }
  return cells;
}

}  // namespace dottest
