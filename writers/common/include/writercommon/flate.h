// Flate (zlib format) compression of a whole stream: the one place the writers compress.
#pragma once
#include <string>
#include <string_view>

namespace wc {

// in compressed as one zlib-format stream at zlib's default level (6), by libdeflate. false
// (out untouched): no memory or a compressor failure.
bool Flate(std::string_view in, std::string* out);

}  // namespace wc
