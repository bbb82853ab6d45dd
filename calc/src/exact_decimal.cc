// Exact decimal expansion of doubles with a small base-10^9 big integer: a double is m * 2^e,
// which is m << e for e >= 0 and (m * 5^-e) / 10^-e otherwise, so every digit is exact.
#include "exact_decimal.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fcl {
namespace {

using Big = std::vector<uint32_t>;  // base 1e9, least significant limb first
constexpr uint32_t kBase = 1000000000u;

void MulSmall(Big& b, uint32_t f) {
  uint64_t carry = 0;
  for (auto& limb : b) {
    uint64_t v = static_cast<uint64_t>(limb) * f + carry;
    limb = static_cast<uint32_t>(v % kBase);
    carry = v / kBase;
  }
  while (carry) {
    b.push_back(static_cast<uint32_t>(carry % kBase));
    carry /= kBase;
  }
}

std::string ToDigits(const Big& b) {
  std::string s;
  for (size_t i = b.size(); i-- > 0;) {
    char buf[16];
    std::snprintf(buf, sizeof buf, i + 1 == b.size() ? "%u" : "%09u", b[i]);
    s += buf;
  }
  size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? std::string() : s.substr(nz);
}

}  // namespace

ExactDecimal Expand(double x) {
  ExactDecimal r;
  r.negative = std::signbit(x);
  if (!std::isfinite(x)) {
    r.finite = false;
    return r;
  }
  x = std::fabs(x);
  if (x == 0) return r;
  int e2 = 0;
  double m = std::frexp(x, &e2);  // x = m * 2^e2, 0.5 <= m < 1
  uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
  e2 -= 53;
  while ((mant & 1) == 0 && e2 < 0) {
    mant >>= 1;
    ++e2;
  }
  Big b;
  b.push_back(static_cast<uint32_t>(mant % kBase));
  if (mant / kBase) b.push_back(static_cast<uint32_t>((mant / kBase) % kBase));
  if (mant / kBase / kBase) b.push_back(static_cast<uint32_t>(mant / kBase / kBase));
  int frac_digits = 0;
  if (e2 >= 0) {
    for (int k = e2; k > 0; k -= 29) MulSmall(b, 1u << (k > 29 ? 29 : k));
  } else {
    frac_digits = -e2;
    for (int k = frac_digits; k > 0; k -= 13) {
      uint32_t f = 1;
      for (int i = 0; i < (k > 13 ? 13 : k); ++i) f *= 5;
      MulSmall(b, f);
    }
  }
  std::string digits = ToDigits(b);
  if (static_cast<int>(digits.size()) < frac_digits)
    digits.insert(0, frac_digits - digits.size(), '0');
  r.integer = digits.substr(0, digits.size() - frac_digits);
  r.fraction = digits.substr(digits.size() - frac_digits);
  size_t nz = r.integer.find_first_not_of('0');
  r.integer = nz == std::string::npos ? std::string() : r.integer.substr(nz);
  size_t last = r.fraction.find_last_not_of('0');
  r.fraction = last == std::string::npos ? std::string() : r.fraction.substr(0, last + 1);
  return r;
}

void RoundedDigits(double x, int d, std::string& integer, std::string& fraction, bool& all_zero) {
  ExactDecimal e = Expand(x);
  if (d < 0) d = 0;
  std::string digits = e.integer + e.fraction.substr(0, std::min<size_t>(d, e.fraction.size()));
  if (static_cast<int>(e.fraction.size()) < d) digits.append(d - e.fraction.size(), '0');
  bool up = static_cast<int>(e.fraction.size()) > d && e.fraction[d] >= '5';
  if (up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
    if (i < 0) digits.insert(0, 1, '1');
  }
  size_t int_len = digits.size() - d;
  integer = int_len ? digits.substr(0, int_len) : "0";
  size_t nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? "0" : integer.substr(nz);
  fraction = digits.substr(int_len);
  all_zero = digits.find_first_not_of('0') == std::string::npos;
}

double TextToDouble(const char* text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // Only a decimal number is read: this C library would also take hexadecimal ("0x10" is 16)
  // and "inf" or "nan", which the system's own C library reads as 0, so a field holding such
  // a text would print another figure. A text that does not start with a digit (after blanks,
  // a sign and a point) is 0; "0x" stops after the 0.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* sign = p;
  if (*p == '+' || *p == '-') ++p;
  const char* digit = *p == '.' ? p + 1 : p;
  if (*digit < '0' || *digit > '9') return 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return *sign == '-' ? -0.0 : 0.0;
  return strtod_l(text, nullptr, c_locale);
}

}  // namespace fcl
