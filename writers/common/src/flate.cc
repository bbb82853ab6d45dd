// One-shot Flate with zlib's bound for the output (the old rule, length + 0.1 % + 12 bytes,
// is the same bound in other words).
#include "writercommon/flate.h"

#include <zlib.h>

namespace wc {

bool Flate(std::string_view in, std::string* out) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string packed;
  try {
    packed.resize(size);
  } catch (...) {
    return false;
  }
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &size,
               reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size())) != Z_OK)
    return false;
  packed.resize(size);
  *out = std::move(packed);
  return true;
}

}  // namespace wc
