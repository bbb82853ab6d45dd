// The locale-independent printf subset of format.h. Reals go through std::to_chars with an
// explicit precision, which is specified as printf's "%.*f" / "%.*g" in the C locale.
#include "writercommon/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>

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

std::string Digits(unsigned long long v, int base, bool upper) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  std::string s(buf, r.ptr);
  if (upper)
    for (char& c : s)
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Real(double v, char conv, int precision) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  std::chars_format f = conv == 'f'   ? std::chars_format::fixed
                        : conv == 'e' ? std::chars_format::scientific
                                      : std::chars_format::general;
  if (conv == 'g' && precision == 0) precision = 1;
  auto r = std::to_chars(buf, buf + sizeof buf, v, f, precision);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

void Pad(std::string& out, std::string body, int width, bool left, bool zero) {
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
    out.append(body, 0, sign);
    out.append(fill, '0');
    out.append(body, sign, std::string::npos);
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
    char c = fmt[p];
    if (c != '%') {
      out += c;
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
    std::string body;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u': {
        long long v = AsInt(a);
        body = v < 0 ? "-" + Digits(0ULL - static_cast<unsigned long long>(v), 10, false)
                     : Digits(static_cast<unsigned long long>(v), 10, false);
        break;
      }
      case 'x':
      case 'X':
      case 'o': {
        // Negative values print as their 32-bit two's complement, as the system's ints do.
        long long v = AsInt(a);
        unsigned long long u = v < 0 ? static_cast<unsigned long long>(static_cast<uint32_t>(v))
                                     : static_cast<unsigned long long>(v);
        body = Digits(u, conv == 'o' ? 8 : 16, conv == 'X');
        break;
      }
      case 'c':
        body.assign(1, static_cast<char>(AsInt(a)));
        break;
      case 's':
        if (a.kind == FmtArg::kText) body.assign(a.s);
        if (precision >= 0 && static_cast<int>(body.size()) > precision) body.resize(precision);
        zero = false;
        break;
      case 'f':
      case 'g':
      case 'e':
        body = Real(AsReal(a), conv, precision < 0 ? 6 : precision);
        break;
      default:
        body.assign(1, conv);
        break;
    }
    Pad(out, std::move(body), width, left, zero);
  }
  return out;
}

std::string FixedTrimmed(double v) {
  std::string s = Real(v, 'f', 6);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  return s;
}

}  // namespace wc
