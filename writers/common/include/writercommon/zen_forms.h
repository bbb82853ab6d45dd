// Full-width forms of single-byte characters, as code page 932 maps them: the writers that
// print a half-width character in a double-byte font send this form of it.
#pragma once

namespace wc {

// ASCII 0x21..0x7E to its full-width Shift-JIS character (the yen sign and the overline for
// 0x5C and 0x7E); the full-width blank 0x8140 for every other byte.
int AsciiToZen(int c);

}  // namespace wc
