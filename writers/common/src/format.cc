// The locale-independent printf subset of format.h. Reals go through std::to_chars with an
// explicit precision, which is specified as printf's "%.*f" / "%.*g" in the C locale.
#include "writercommon/format.h"
#include "writercommon/put_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace wc {
namespace {

long long AsInt(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::kInt:
      return a.i;
    case FmtArg::kReal:
      return std::isfinite(a.d) ? static_cast<long long>(a.d) : 0;
    case FmtArg::kText:
      return 0;
  }
  return 0;
}

double AsReal(const FmtArg& a) {
  return a.kind == FmtArg::kReal ? a.d : a.kind == FmtArg::kInt ? static_cast<double>(a.i) : 0;
}

// The digits of v into buf (72 bytes room); returns the end.
char* Digits(char* buf, unsigned long long v, int base, bool upper) {
  auto r = std::to_chars(buf, buf + 72, v, base);
  if (upper)
    for (char* c = buf; c < r.ptr; ++c)
      if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  return r.ptr;
}

// The exact error of the product a * b against p, its rounded value (Dekker's product:
// a * b = p + error exactly, barring overflow).
inline double ProductError(double a, double b, double p) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ca = kSplit * a, ah = ca - (ca - a), al = a - ah;
  const double cb = kSplit * b, bh = cb - (cb - b), bl = b - bh;
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr unsigned long long kPow10Int[] = {
    1ULL,          10ULL,          100ULL,          1000ULL,          10000ULL,       100000ULL,
    1000000ULL,    10000000ULL,    100000000ULL,    1000000000ULL,    10000000000ULL, 100000000000ULL,
    1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL};

// "%.*f" and "%.*g" of the numbers that page output is made of (coordinates, sizes,
// spacings), by integer arithmetic: std::to_chars's exact shortest-or-precise path costs
// most of a text's operators. v is scaled by a power of ten into an integer of at most 15
// digits and rounded as printf rounds (below); values out of the ranges below return null
// and go to to_chars. Writes at most 40 bytes.
char* FastReal(char* buf, double v, char conv, int precision) {
  // Zero here; NaN and the infinities fail the range tests below.
  if (v == 0 || precision < 0 || precision > 15) return nullptr;
  const bool negative = v < 0;
  const double a = negative ? -v : v;
  int point;  // minus the digits after the point in the rounded integer
  double scaled;
  if (conv == 'f') {
    if (!(a < 1e9) || precision > 6) return nullptr;
    scaled = a * kPow10[precision];
    point = -precision;  // counted from the right below
  } else if (conv == 'g') {
    if (precision == 0) precision = 1;
    if (!(a >= 1e-4) || !(a < kPow10[precision])) return nullptr;
    int e = 0;  // decimal exponent: 10^e <= a < 10^(e+1)
    if (a >= 1) {
      while (e + 1 < precision && a >= kPow10[e + 1]) ++e;
    } else {
      e = -1;
      while (e > -4 && a < 1 / kPow10[-e]) --e;
    }
    if (precision - 1 - e > 15) return nullptr;
    scaled = a * kPow10[precision - 1 - e];
    point = -(precision - 1 - e);
  } else {
    return nullptr;
  }
  // scaled < 2^53, so whole and part are exact, and part is a multiple of scaled's last
  // place, while the product's own rounding error is at most half of it: only at part == 0.5
  // can that error decide, and Dekker's product gives it exactly. An exact tie goes to the
  // even neighbour, as printf rounds.
  unsigned long long digits = static_cast<unsigned long long>(scaled);  // scaled >= 0
  const double part = scaled - static_cast<double>(digits);
  bool up = part > 0.5;
  if (part == 0.5) {
    const double error = ProductError(a, kPow10[-point], scaled);
    up = error > 0 || (error == 0 && (digits & 1) != 0);
  }
  digits += up ? 1 : 0;
  if (conv == 'g') {
    // Rounding up to the next power of ten changes the exponent, and a v just under a power
    // of ten may have been given the exponent above it: to_chars decides those.
    if (digits >= kPow10Int[precision] || digits < kPow10Int[precision - 1])
      return nullptr;
  }
  int fraction = -point;  // digits after the point
  int wholeLength = 1;
  if (conv == 'g') {
    // %g drops trailing zeros, and the point with them.
    while (fraction > 0 && digits % 10 == 0) {
      digits /= 10;
      --fraction;
    }
    // digits had exactly `precision` digits, e + 1 of them before the point.
    if (a >= 1) wholeLength = point + precision;
  } else {
    const unsigned long long whole = digits / kPow10Int[fraction];
    while (wholeLength < 16 && whole >= kPow10Int[wholeLength]) ++wholeLength;
  }
  // Written from the right, two digits at a time, its length known first: no copy, no call.
  char* p = buf + (negative ? 1 : 0) + wholeLength + (fraction > 0 ? 1 + fraction : 0);
  char* q = p;
  int left = fraction;
  for (; left >= 2; left -= 2, digits /= 100) PutPair(q -= 2, static_cast<unsigned>(digits % 100));
  if (left > 0) {
    *--q = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  if (fraction > 0) *--q = '.';
  for (; digits >= 100; digits /= 100) PutPair(q -= 2, static_cast<unsigned>(digits % 100));
  if (digits >= 10)
    PutPair(q -= 2, static_cast<unsigned>(digits));
  else
    *--q = static_cast<char>('0' + digits);
  if (negative) *--q = '-';
  return p;
}

// A real into buf (400 bytes room) as "%.*f", "%.*e" or "%.*g"; returns the text.
std::string_view Real(char* buf, double v, char conv, int precision) {
  if (char* end = FastReal(buf, v, conv, precision))
    return std::string_view(buf, static_cast<size_t>(end - buf));
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::chars_format f = conv == 'f'   ? std::chars_format::fixed
                        : conv == 'e' ? std::chars_format::scientific
                                      : std::chars_format::general;
  if (conv == 'g' && precision == 0) precision = 1;
  auto r = std::to_chars(buf, buf + 400, v, f, precision);
  if (r.ec != std::errc()) return "0";
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

std::string Real(double v, char conv, int precision) {
  char buf[400];
  return std::string(Real(buf, v, conv, precision));
}

void Pad(std::string& out, std::string_view body, int width, bool left, bool zero) {
  if (static_cast<int>(body.size()) >= width) {
    out += body;
    return;
  }
  size_t fill = width - body.size();
  if (left) {
    out += body;
    out.append(fill, ' ');
  } else if (zero) {
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out.append(body.substr(0, sign));
    out.append(fill, '0');
    out.append(body.substr(sign));
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

}  // namespace

std::string FormatV(std::string_view fmt, const FmtArg* args, size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  size_t next = 0;
  const FmtArg none(0);
  for (size_t p = 0; p < fmt.size(); ++p) {
    if (fmt[p] != '%') {
      // The literal run up to the next conversion in one append.
      size_t end = fmt.find('%', p);
      if (end == std::string_view::npos) end = fmt.size();
      out.append(fmt.substr(p, end - p));
      p = end - 1;
      continue;
    }
    if (p + 1 >= fmt.size()) break;
    bool left = false, zero = false;
    size_t q = p + 1;
    for (; q < fmt.size() && (fmt[q] == '-' || fmt[q] == '0' || fmt[q] == ' ' || fmt[q] == '+');
         ++q) {
      if (fmt[q] == '-') left = true;
      if (fmt[q] == '0') zero = true;
    }
    int width = 0;
    for (; q < fmt.size() && fmt[q] >= '0' && fmt[q] <= '9'; ++q) width = width * 10 + fmt[q] - '0';
    int precision = -1;
    if (q < fmt.size() && fmt[q] == '.') {
      precision = 0;
      for (++q; q < fmt.size() && fmt[q] >= '0' && fmt[q] <= '9'; ++q)
        precision = precision * 10 + fmt[q] - '0';
    }
    while (q < fmt.size() && (fmt[q] == 'l' || fmt[q] == 'z' || fmt[q] == 'h')) ++q;
    if (q >= fmt.size()) break;
    char conv = fmt[q];
    p = q;
    if (conv == '%') {
      out += '%';
      continue;
    }
    const FmtArg& a = next < count ? args[next] : none;
    ++next;
    char buf[400];
    std::string_view body;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u': {
        long long v = AsInt(a);
        buf[0] = '-';
        char* from = v < 0 ? buf + 1 : buf;
        char* end =
            Digits(from, v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v), 10, false);
        body = std::string_view(buf, static_cast<size_t>(end - buf));
        break;
      }
      case 'x':
      case 'X':
      case 'o': {
        // Negative values print as their 32-bit two's complement, as the system's ints do.
        long long v = AsInt(a);
        unsigned long long u = v < 0 ? static_cast<unsigned long long>(static_cast<uint32_t>(v))
                                     : static_cast<unsigned long long>(v);
        char* end = Digits(buf, u, conv == 'o' ? 8 : 16, conv == 'X');
        body = std::string_view(buf, static_cast<size_t>(end - buf));
        break;
      }
      case 'c':
        buf[0] = static_cast<char>(AsInt(a));
        body = std::string_view(buf, 1);
        break;
      case 's':
        if (a.kind == FmtArg::kText) body = a.s;
        if (precision >= 0 && static_cast<int>(body.size()) > precision) body = body.substr(0, precision);
        zero = false;
        break;
      case 'f':
      case 'g':
      case 'e':
        body = Real(buf, AsReal(a), conv, precision < 0 ? 6 : precision);
        break;
      default:
        buf[0] = conv;
        body = std::string_view(buf, 1);
        break;
    }
    Pad(out, body, width, left, zero);
  }
  return out;
}

char* PutIntLong(char* p, int v) {
  unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
  if (v < 0) *p++ = '-';
  int digits = 1;
  for (unsigned r = u; r >= 10; r /= 10) ++digits;
  char* const e = p + digits;
  char* d = e;
  for (; u >= 100; u /= 100) PutPair(d -= 2, u % 100);
  if (u >= 10)
    PutPair(d - 2, u);
  else
    d[-1] = static_cast<char>('0' + u);
  return e;
}

void AppendInt(std::string& out, long long v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, static_cast<size_t>(r.ptr - b));
}

void AppendReal(std::string& out, double v, char conv, int precision) {
  char buf[400];
  out += Real(buf, v, conv, precision);
}

char* PutRealG(char* p, double v, int precision) {
  if (char* end = FastReal(p, v, 'g', precision)) return end;
  // The longest %.15g is 23 bytes ("-1.23456789012345e-308").
  std::string_view s;
  char buf[400];
  s = Real(buf, v, 'g', precision < 1 ? 1 : precision > 15 ? 15 : precision);
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

void AppendOctal(std::string& out, unsigned char c) {
  const char b[4] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                     static_cast<char>('0' + (c & 7))};
  out.append(b, 4);
}

std::string FixedTrimmed(double v) {
  std::string s = Real(v, 'f', 6);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

}  // namespace wc
