// The field text cut (see writercommon/field_text.h).
#include "writercommon/field_text.h"

#include "platform/sjis.h"

namespace wc {

std::string CutFieldText(std::string_view text) {
  return std::string(text.substr(0, plat::SjisCutLength(text, kFieldTextMax)));
}

}  // namespace wc
