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
  BlankUnsendable(&t);
  return t;
}

void BlankUnsendable(std::string* text) {
  std::string& t = *text;
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (plat::IsLeadByte(c)) {
      // A lead byte takes the next byte as its trail unless that is a control byte, which a
      // writer would send raw or fold into a JIS pair the printer takes for a command.
      const unsigned char next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
      if (next >= 0x20)
        ++i;
      else
        t[i] = ' ';
    } else if (c < 0x20 || c == 0x7F || c == 0x80 || c == 0xA0 || c >= 0xFD) {
      t[i] = ' ';
    }
  }
}

}  // namespace wc
