// Every limit of the barcode generator in one place, each with its reason.
#pragma once
#include <cstddef>

namespace barlib {

// szData and szText are 128-byte slots of BarCodeInfo; one byte goes to the NUL.
constexpr size_t kMaxDataBytes = 127;
constexpr size_t kMaxTextBytes = 127;

// The postal customer barcode carries exactly 20 codes (plus the check code).
constexpr int kPostalCodes = 20;
// 4 (start and its space) + 21 codes * 6 + 3 (stop).
constexpr int kPostalElements = 133;

// A drawn bitmap larger than this is refused with status 2 rather than attempted: 64 MiB of
// 1-bit rows is far beyond any form (a 600 dpi A3 sheet is about 9 MiB).
constexpr size_t kMaxBitmapBytes = size_t{64} << 20;

// The platform's bitmaps hold at most 32,767 dots a side (a 16-bit coordinate); a pattern
// wider than that cannot be drawn turned or unturned, and is refused before it is laid out.
constexpr int kMaxBitmapSide = 32767;

// Glyphs rendered for the human-readable text are cached per face and size; the cache is
// dropped whole when it grows past this many glyphs (a form uses a handful of sizes).
constexpr size_t kMaxCachedGlyphs = 4096;

}  // namespace barlib
