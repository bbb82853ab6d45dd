// One-shot Flate through libdeflate: the zlib format (header, deflate data, Adler-32) that
// zlib's `compress` writes, at the same level (zlib's default, 6), several times faster. The
// deflate bytes differ from zlib's; every inflater reads both.
#include "writercommon/flate.h"

#include <libdeflate.h>

namespace wc {
namespace {

constexpr int kZlibDefaultLevel = 6;

}  // namespace

Deflater::Deflater() : c_(libdeflate_alloc_compressor(kZlibDefaultLevel)) {}
Deflater::~Deflater() { libdeflate_free_compressor(c_); }

bool Deflater::Flate(std::string_view in, std::string* out) {
  if (!c_) return false;
  std::string packed;
  try {
    packed.resize(libdeflate_zlib_compress_bound(c_, in.size()));
  } catch (...) {
    return false;
  }
  size_t size = libdeflate_zlib_compress(c_, in.data(), in.size(), packed.data(), packed.size());
  if (size == 0) return false;
  packed.resize(size);
  *out = std::move(packed);
  return true;
}

// The writers are single-threaded; one compressor serves the library while it is loaded and
// is freed when it is unloaded.
bool Flate(std::string_view in, std::string* out) {
  static Deflater deflater;
  return deflater.Flate(in, out);
}

}  // namespace wc
