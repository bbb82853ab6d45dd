// Flate (zlib) compression of a whole stream: the one place the writers compress.
#pragma once
#include <string>
#include <string_view>

namespace wc {

// in compressed as one zlib stream at zlib's default level. false (out untouched): no memory
// or a zlib failure.
bool Flate(std::string_view in, std::string* out);

}  // namespace wc
