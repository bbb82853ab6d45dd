// The PC-PR201 vertical format, shared by the dot printers' writer and gdiout's dot-image
// mode (which sends the same bytes); it needs nothing of the engine.
#pragma once
#include <cstdint>
#include <vector>

namespace dotimpact {

// A form of `lines` lines of 1/6 inch with `entries` entries (at most 128; 0 means lines):
// GS 'A' 0, an entry per line after the first (C 0 at the line before the last when lines <
// entries, else @ 0), then A 0 and RS.
std::vector<uint8_t> FormLengthBytes(int lines, int entries);

}  // namespace dotimpact
