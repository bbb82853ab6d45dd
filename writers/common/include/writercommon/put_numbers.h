// Hand-written pieces of printer-language text for the operators written thousands of times a
// page (a PDF block per character, a path per line, a positioning command per character):
// fixed texts of known length and whole numbers, written into a buffer the caller has made
// large enough.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "writercommon/format.h"

namespace wc {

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

// "%.<precision>f" of value, for CommandText.
struct Fixed {
  double value;
  int precision;
};

// A command of letters and numbers built on the stack, for those a page sends per character
// (a cursor move, a font selection): no format text to read, no allocation.
// CommandText() << "\x1b*p" << x << 'x' << y << 'Y' gives what Fmt("\x1b*p%dx%dY", x, y)
// gives. Longer than its room it keeps the first kRoom bytes (no command comes near).
class CommandText {
 public:
  static constexpr size_t kRoom = 192;
  CommandText& operator<<(std::string_view s) {
    const size_t n = s.size() < kRoom - size_ ? s.size() : kRoom - size_;
    std::memcpy(buf_ + size_, s.data(), n);
    size_ += n;
    return *this;
  }
  CommandText& operator<<(char c) {
    if (size_ < kRoom) buf_[size_++] = c;
    return *this;
  }
  CommandText& operator<<(int v) {  // "%d"
    if (kRoom - size_ >= 12) size_ = static_cast<size_t>(PutInt(buf_ + size_, v) - buf_);
    return *this;
  }
  CommandText& operator<<(const Fixed& f);
  std::string_view view() const { return std::string_view(buf_, size_); }
  operator std::string_view() const { return view(); }

 private:
  char buf_[kRoom];
  size_t size_ = 0;
};

inline CommandText& CommandText::operator<<(const Fixed& f) {
  std::string text;  // a few characters: no allocation
  AppendReal(text, f.value, 'f', f.precision);
  return *this << std::string_view(text);
}

}  // namespace wc
