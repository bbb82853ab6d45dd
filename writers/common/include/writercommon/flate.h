// Flate (zlib format) compression of a whole stream: the one place the writers compress.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace wc {

// How hard a stream is packed. kDefault: zlib's default level (6). kFast: libdeflate's
// fastest level, for page content streams: their text is a few operators over and over, which
// it packs within 10 % of zlib's default in a quarter of the time (the invoice page: 4,806
// bytes against 4,418, 0.10 against 0.43 ms).
enum class FlateEffort { kDefault, kFast };

// in compressed as one zlib-format stream by libdeflate. false (out untouched): no memory or
// a compressor failure.
bool Flate(std::string_view in, std::string* out, FlateEffort effort = FlateEffort::kDefault);

// A compressor of its own, for a thread other than the writer's: Flate's bytes exactly.
class Deflater {
 public:
  explicit Deflater(FlateEffort effort = FlateEffort::kDefault);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  bool Flate(std::string_view in, std::string* out);

 private:
  libdeflate_compressor* c_;
  std::unique_ptr<char[]> scratch_;  // the compressor's output room, room_ bytes
  size_t room_ = 0;
};

}  // namespace wc
