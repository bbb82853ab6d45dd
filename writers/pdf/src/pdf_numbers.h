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

// The four digits of 0 to 9999, leading zeros included (40 KB; a page's positions touch a few).
inline constexpr auto kFourDigits = [] {
  struct {
    char d[10000][4];
  } t{};
  for (int u = 0; u < 10000; ++u)
    for (int k = 3, r = u; k >= 0; --k, r /= 10) t.d[u][k] = static_cast<char>('0' + r % 10);
  return t;
}();

// Positions on a page have at most four digits: those without a loop, three and four digits
// (nearly all) from the table.
inline char* PutInt(char* p, int v) {
  const unsigned u = static_cast<unsigned>(v);
  if (u >= 10000) return PutIntLong(p, v);
  if (u >= 1000) {
    std::memcpy(p, kFourDigits.d[u], 4);
    return p + 4;
  }
  if (u >= 100) {
    std::memcpy(p, kFourDigits.d[u] + 1, 3);
    return p + 3;
  }
  if (u >= 10) return PutPair(p, u);
  *p = static_cast<char>('0' + u);
  return p + 1;
}

}  // namespace pdf
