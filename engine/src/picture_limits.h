// Limits of the picture code, each with its reason, in one place.
#pragma once
#include <cstddef>

namespace engine {

// BMP sides are 16-bit values in the engine's raster operations: 65,536 dots or more cannot
// be represented and are refused.
constexpr int kMaxPictureSide = 65535;
// A decoded picture is held one bit a dot: 2^28 dots (an A1 page at 600 dpi is 2^28 / 1.2)
// is 32 MiB; larger claims are refused before anything is allocated.
constexpr long long kMaxPictureDots = 1LL << 28;
// A file picture is read whole; a picture larger than this is no picture the engine prints.
constexpr size_t kMaxPictureFileBytes = size_t{512} << 20;
// MakeTempFileName: names tried before giving up when the folder refuses every one.
constexpr int kTempNameTries = 100;
// Outline pictures: points of one stroke (131,072 entries, the last kept for the end mark).
constexpr int kOutlinePointRoom = 131072;
// Pattern files: at most 128 bytes a pattern (width / 8 x height), lines of 63 characters.
constexpr int kMaxPatternBytes = 128;
constexpr int kPatternLineRoom = 63;

}  // namespace engine
