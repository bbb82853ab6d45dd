// The "$SPOOLFILENAME$" answer shared by the back-ends that write their own files.
#include "writercommon/spool_attribute.h"

#include <cstring>

#include "platform/sjis.h"

namespace wc {

bool SpoolFileNameAttribute(const char* field, std::string_view name, char* out) {
  if (!field || !plat::SjisEqualNoCase(field, "$SPOOLFILENAME$")) return false;
  if (out) {
    size_t n = plat::SjisCutLength(name, kAttributeRoom - 1);
    memcpy(out, name.data(), n);
    out[n] = '\0';
  }
  return true;
}

}  // namespace wc
