// Hand-written pieces of content stream text for the operators written thousands of times a
// page (a block per character, a path per line): fixed texts of known length and whole
// numbers, written into a buffer the caller has made large enough.
#pragma once

#include <cstddef>
#include <cstring>

namespace pdf {

template <size_t N>
char* Put(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

inline char* PutPair(char* p, unsigned pair) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(p, kPairs + pair * 2, 2);
  return p + 2;
}

// Any int, as %d writes it (at most 11 bytes).
char* PutIntLong(char* p, int v);

// Positions on a page have at most four digits: those without a loop.
inline char* PutInt(char* p, int v) {
  const unsigned u = static_cast<unsigned>(v);
  if (u >= 10000) return PutIntLong(p, v);
  if (u >= 1000) return PutPair(PutPair(p, u / 100), u % 100);
  if (u >= 100) {
    *p = static_cast<char>('0' + u / 100);
    return PutPair(p + 1, u % 100);
  }
  if (u >= 10) return PutPair(p, u);
  *p = static_cast<char>('0' + u);
  return p + 1;
}

}  // namespace pdf
