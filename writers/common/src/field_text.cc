// The field text cut (see writercommon/field_text.h).
#include "writercommon/field_text.h"

#include <algorithm>
#include <cstring>

#include "platform/sjis.h"

namespace wc {

std::string CutFieldText(std::string_view text) {
  return std::string(text.substr(0, plat::SjisCutLength(text, kFieldTextMax)));
}

std::string SendableFieldText(const char* text, size_t room) {
  if (!text) return "";
  std::string t = CutFieldText(std::string_view(text, strnlen(text, std::min(room, kFieldTextMax + 1))));
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (plat::IsLeadByte(c)) {
      if (i + 1 < t.size())
        ++i;
      else
        t[i] = ' ';
    } else if (c < 0x20 || c == 0x7F) {
      t[i] = ' ';
    }
  }
  return t;
}

}  // namespace wc
