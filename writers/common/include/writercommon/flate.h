// Flate (zlib format) compression of a whole stream: the one place the writers compress.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace wc {

// in compressed as one zlib-format stream at zlib's default level (6), by libdeflate. false
// (out untouched): no memory or a compressor failure.
bool Flate(std::string_view in, std::string* out);

// A compressor of its own, for a thread other than the writer's: Flate's bytes exactly.
class Deflater {
 public:
  Deflater();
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
