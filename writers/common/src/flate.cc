// One-shot Flate through libdeflate: the zlib format (header, deflate data, Adler-32) that
// zlib's `compress` writes, at the same level (zlib's default, 6) or libdeflate's fastest,
// several times faster. The deflate bytes differ from zlib's; every inflater reads both.
#include "writercommon/flate.h"

#include <libdeflate.h>

#include <new>

namespace wc {
namespace {

constexpr int kZlibDefaultLevel = 6;
constexpr int kFastestLevel = 1;
// A page's stream needs tens of KB of room; a large picture's room is given back after it,
// so a loaded library does not hold on to megabytes.
constexpr size_t kKeptRoom = size_t{1} << 20;

}  // namespace

Deflater::Deflater(FlateEffort effort)
    : c_(libdeflate_alloc_compressor(effort == FlateEffort::kFast ? kFastestLevel
                                                                  : kZlibDefaultLevel)) {}
Deflater::~Deflater() { libdeflate_free_compressor(c_); }

// The output goes to room kept from call to call (not cleared first: libdeflate writes every
// byte it reports), and only the packed bytes are copied out. The room offered is the bound
// either way, so the bytes are the same whatever room is kept.
bool Deflater::Flate(std::string_view in, std::string* out) {
  if (!c_) return false;
  const size_t bound = libdeflate_zlib_compress_bound(c_, in.size());
  if (room_ < bound) {
    room_ = 0;
    scratch_.reset();
    scratch_.reset(new (std::nothrow) char[bound]);
    if (!scratch_) return false;
    room_ = bound;
  }
  size_t size = libdeflate_zlib_compress(c_, in.data(), in.size(), scratch_.get(), bound);
  bool ok = size != 0;
  if (ok) {
    try {
      out->assign(scratch_.get(), size);
    } catch (...) {
      ok = false;
    }
  }
  if (room_ > kKeptRoom) {
    scratch_.reset();
    room_ = 0;
  }
  return ok;
}

// The writers are single-threaded; one compressor serves the library while it is loaded and
// is freed when it is unloaded.
bool Flate(std::string_view in, std::string* out, FlateEffort effort) {
  static Deflater deflater, fast(FlateEffort::kFast);
  return (effort == FlateEffort::kFast ? fast : deflater).Flate(in, out);
}

}  // namespace wc
