// calclib's numbers: 8-byte IEEE doubles, little-endian in values and code items. Texts are
// written by the exact-decimal routines, so no digit depends on the C library.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core.h"
#include "exact_decimal.h"

namespace fcl {
namespace {

double D(const Number& n) {
  double d;
  std::memcpy(&d, n.bytes, sizeof d);
  return d;
}
Number Make(double d) {
  Number n{};
  std::memcpy(n.bytes, &d, sizeof d);
  return n;
}
void Put(Number& n, double d) { std::memcpy(n.bytes, &d, sizeof d); }

// ROUND's rule: x scaled by 10^-e in doubles, rounded half away from zero, scaled back. The
// scaling is the double product, so 0.15 with one decimal is 1.5 and gives 0.2, as a reader
// of the figure expects, though the binary value of 0.15 lies just below it. The half is taken
// from the fraction of the product rather than by adding 0.5, which would carry
// 0.49999999999999994 to 1; scaling back divides, so the result is the double nearest to the
// decimal figure (3 tenths is 0.3, not 0.30000000000000004).
double RoundScaled(double x, int e) {
  if (!std::isfinite(x)) return x;
  // Past 10^+-400 every double rounds to 0 or stays as it is; the clamp keeps -e defined.
  e = std::max(-400, std::min(400, e));
  static const double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int n = std::abs(e);
  const double scale = n <= 22 ? kExact[n] : std::pow(10.0, n);
  if (e > 0 && std::isinf(scale)) return std::copysign(0.0, x);
  const double y = e > 0 ? x / scale : x * scale;
  if (!std::isfinite(y)) return x;  // no digit of x lies that far below the point
  double r = std::floor(std::fabs(y));
  if (std::fabs(y) - r >= 0.5) r += 1;  // the difference is exact
  r = std::copysign(r, x);
  return e > 0 ? r * scale : r / scale;
}

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

class Doubles final : public NumberModel {
 public:
  int Mode() const override { return 0; }
  size_t PayloadLength(const uint8_t*, size_t avail) const override { return avail >= 8 ? 8 : 0; }
  std::string LiteralPayload(const std::string& text) const override {
    double d = TextToDouble(text.c_str());
    return std::string(reinterpret_cast<const char*>(&d), 8);
  }
  Number FromPayload(const uint8_t* p) const override { return Make(Load<double>(p)); }
  size_t ToPayload(const Number& n, uint8_t* out) const override {
    std::memcpy(out, n.bytes, 8);
    return 8;
  }
  Number FromAnswer(uint16_t word, const uint8_t* v) const override {
    switch (word >> 8) {
      case 0x10:
        return Make(Load<uint8_t>(v));
      case 0x20:
        return Make(Load<uint16_t>(v));
      case 0x40:
        return Make(Load<uint32_t>(v));
      case 0x80:
        return Make(Load<double>(v));
      case 0x90:
        return Make(Load<int8_t>(v));
      case 0xA0:
        return Make(Load<int16_t>(v));
      case 0xC0:
        return Make(Load<int32_t>(v));
      default:
        return FromText(reinterpret_cast<const char*>(v));
    }
  }
  Number FromText(const char* text) const override { return Make(TextToDouble(text)); }
  Number FromInt(int64_t v) const override { return Make(static_cast<double>(v)); }
  Number FromDouble(double v) const override { return Make(v); }
  int32_t ToInt(const Number& n) const override {
    double d = D(n);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(d);
  }
  void Add(Number& a, const Number& b) const override { Put(a, D(a) + D(b)); }
  void Sub(Number& a, const Number& b) const override { Put(a, D(a) - D(b)); }
  void Mul(Number& a, const Number& b) const override { Put(a, D(a) * D(b)); }
  void Div(Number& a, const Number& b) const override { Put(a, D(b) == 0 ? 0.0 : D(a) / D(b)); }
  void Mod(Number& a, const Number& b) const override {
    Put(a, D(b) == 0 ? 0.0 : std::fmod(D(a), D(b)));
  }
  void Neg(Number& a) const override { Put(a, -D(a)); }
  void Abs(Number& a) const override { Put(a, std::fabs(D(a))); }
  void Trunc(Number& a) const override { Put(a, std::trunc(D(a))); }
  void Round(Number& a, int e) const override { Put(a, RoundScaled(D(a), e)); }
  int Compare(const Number& a, const Number& b) const override {
    return D(a) < D(b) ? -1 : D(a) > D(b) ? 1 : 0;
  }
  bool IsZero(const Number& a) const override { return D(a) == 0; }
  std::string FixedText(const Number& a, int decimals, bool minus_zero) const override {
    double d = D(a);
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // A whole number below 2^53 without decimals is its own digits: nothing to round (the
    // page number of every form set goes this way).
    if (decimals <= 0 && std::fabs(d) < 9007199254740992.0 && d == std::trunc(d)) {
      const uint64_t whole = static_cast<uint64_t>(std::fabs(d));
      const bool minus = std::signbit(d) && (whole != 0 || minus_zero);
      return (minus ? "-" : "") + std::to_string(whole);
    }
    std::string i, f;
    bool zero = false;
    RoundedDigits(d, decimals, i, f, zero);
    bool minus = std::signbit(d) && (!zero || minus_zero);
    return (minus ? "-" : "") + i + (decimals > 0 ? "." + f : "");
  }
  std::string DebugNumber(const uint8_t* payload) const override {
    return FixedText(FromPayload(payload), 6, G().minus_zero);
  }
  std::string LogNumber(const Number& a) const override { return FixedText(a, 6, false); }
  void FormatDigits(const Number& a, int decimals, Digits& r) const override {
    double v = D(a);
    if (!std::isfinite(v)) v = 0;
    // Move the value one unit of its 15th significant digit away from zero, so that 0.285
    // is not read as 0.28499...
    if (v != 0) {
      ExactDecimal e = Expand(v);
      int n = static_cast<int>(e.integer.size());
      if (n == 0) n = -static_cast<int>(e.fraction.find_first_not_of('0'));
      double unit = std::pow(10.0, n - 15);
      v += v > 0 ? unit : -unit;
    }
    ExactDecimal e = Expand(v);
    r.negative = v < 0;
    size_t want = std::min<size_t>(std::max(decimals, 0), Digits::kRoom);
    r.integer = std::min(e.integer.size(), Digits::kRoom - want);
    std::memcpy(r.digits, e.integer.data(), r.integer);
    size_t have = std::min(e.fraction.size(), want);
    std::memcpy(r.digits + r.integer, e.fraction.data(), have);
    std::memset(r.digits + r.integer + have, '0', want - have);
    r.count = r.integer + want;
    if (G().debug) r.debug = FixedText(Make(v), 6, G().minus_zero);
  }
};

}  // namespace

const NumberModel& DoubleModel() {
  static const Doubles model;
  return model;
}

}  // namespace fcl
