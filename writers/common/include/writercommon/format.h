// Number formatting for printer-language output. Output files must read the same on every
// machine, so nothing here consults the C locale: integers and reals are produced by
// std::to_chars, which is locale-independent, behind a printf-style interface that keeps the
// system's own format texts readable at the call sites.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace wc {

// One argument of Fmt. Integers, reals and texts; a text is not copied.
struct FmtArg {
  enum Kind { kInt, kReal, kText } kind;
  long long i = 0;
  double d = 0;
  std::string_view s;
  FmtArg(int v) : kind(kInt), i(v) {}
  FmtArg(unsigned v) : kind(kInt), i(v) {}
  FmtArg(long v) : kind(kInt), i(v) {}
  FmtArg(unsigned long v) : kind(kInt), i(static_cast<long long>(v)) {}
  FmtArg(long long v) : kind(kInt), i(v) {}
  FmtArg(unsigned long long v) : kind(kInt), i(static_cast<long long>(v)) {}
  FmtArg(double v) : kind(kReal), d(v) {}
  FmtArg(const char* v) : kind(kText), s(v ? v : "") {}
  FmtArg(const std::string& v) : kind(kText), s(v) {}
  FmtArg(std::string_view v) : kind(kText), s(v) {}
};

// printf subset: flags "-0", a width, a precision, the conversions d i u x X o c s f g e %,
// length modifiers (l, ll, z, h) accepted and ignored. A missing argument formats as 0 or
// "", an argument of the wrong kind is converted, so a format slip never reads past memory.
std::string FormatV(std::string_view fmt, const FmtArg* args, size_t count);

template <class... A>
std::string Fmt(std::string_view fmt, const A&... a) {
  const FmtArg list[sizeof...(A) + 1] = {FmtArg(a)..., FmtArg(0)};
  return FormatV(fmt, list, sizeof...(A));
}

// Appends Fmt's result; the common case of building an object body line by line.
template <class... A>
void AppendFmt(std::string& out, std::string_view fmt, const A&... a) {
  out += Fmt(fmt, a...);
}

// For inner loops that write a number or an escape per character, without a format text:
// "%lld" of v, and "\ooo" (a byte as three octal digits, "\\%03o") appended to out.
void AppendInt(std::string& out, long long v);
void AppendOctal(std::string& out, unsigned char c);
// A real as "%.<precision>f" (conv 'f'), "%.<precision>e" or "%.<precision>g" writes it.
void AppendReal(std::string& out, double v, char conv, int precision);

// "%.<precision>g" of v (precision 1 to 15) written at p, which has kRealGRoom bytes of room;
// returns the end. For loops that write into a buffer of their own.
constexpr size_t kRealGRoom = 32;
char* PutRealG(char* p, double v, int precision);

// "%f" with its trailing zeros removed and the point kept: 0.25 gives "0.25", 1 gives "1.".
std::string FixedTrimmed(double v);

}  // namespace wc
