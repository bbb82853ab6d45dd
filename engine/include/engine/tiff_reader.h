// TIFF pictures through libtiff, from memory: any photometric and compression libtiff reads,
// reduced to one bit (dark dots black; a bilevel image keeps its own sense).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/bmp_reader.h"

namespace engine {

bool LooksLikeTiff(const uint8_t* data, size_t size);
// kBmpOk, kBmpNotBmp when libtiff refuses it, kBmpTooLarge past the dot limit.
int DecodeTiff(const uint8_t* data, size_t size, MonoImage* out);

}  // namespace engine
