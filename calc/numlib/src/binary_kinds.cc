// Kinds 0 to 4: double, 80-bit extended, 64-bit integer and the 64-bit fixed point with four
// decimals (kinds 3 and 4 are the same). The integer kinds compute on the x87 extended type,
// whose 64-bit mantissa holds every int64 exactly, and round to nearest with ties to even;
// a result beyond the kind's range is held at its minimum or maximum rather than left to
// the undefined float-to-integer conversion. Division by zero gives 0 in every kind, as in
// the decimal kind, so no caller ever sees an infinity or a trap from a zero divisor.
// Texts are read and written in the C locale whatever the process locale says.
#include <locale.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "kinds.h"
#include "limits.h"

namespace numlib {
namespace {

static_assert(LDBL_MANT_DIG == 64, "kind 1 is the x87 80-bit extended type");

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
// Kind 2 keeps its range symmetric; the fixed-point kinds use the whole int64 range.
constexpr int64_t kInt2Min = -kInt64Max;
constexpr long double kScale = 10000.0L;

template <typename T>
T Get(const void* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
void Put(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
long double GetExt(const void* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}
void PutExt(void* p, long double v) { std::memcpy(p, &v, 10); }

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

// Nearest integer (ties to even), held inside [lo, hi]; NaN gives 0.
int64_t RoundTo(long double v, int64_t lo, int64_t hi) {
  if (std::isnan(v)) return 0;
  v = std::nearbyintl(v);
  if (v <= static_cast<long double>(lo)) return lo;
  if (v >= static_cast<long double>(hi)) return hi;
  return static_cast<int64_t>(v);
}

// Reads the extent handed over by NumFromStr; false when it holds no number.
// Only the number's extent is read, so a table entry called with any text never takes hex
// digits, "inf" or "nan" for a number, and sees the same number as NumFromStr.
bool ReadLong(const char* text, long double& v) {
  std::string t(text, NumberExtent(text));
  char* end = nullptr;
  v = strtold_l(t.c_str(), &end, CLocale());
  return end != t.c_str();
}

// The fixed-point kinds read the text scaled by 10^4 in one conversion, so "0.00005" is
// exactly half a unit and rounds to even rather than by the error of a second product.
bool ReadScaled(const char* text, long double& v) {
  std::string t(text, NumberExtent(text));
  size_t e = t.find_first_of("eE");
  long n = 0;
  if (e != std::string::npos) {
    n = std::strtol(t.c_str() + e + 1, nullptr, 10);
    if (n > kMaxTextExponent) n = kMaxTextExponent;
    if (n < -kMaxTextExponent) n = -kMaxTextExponent;
    t.resize(e);
  }
  t += 'E';
  t += std::to_string(n + 4);
  char* end = nullptr;
  v = strtold_l(t.c_str(), &end, CLocale());
  return end != t.c_str() && *t.c_str() != 'E';
}

// General format with 15 significant digits; "E", a sign and at least four exponent digits
// for a Width > 0, at least two otherwise.
template <typename T>
std::string General(T v, int width) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char b[64];
  auto res = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 15);
  char* e = std::find(b, res.ptr, 'e');
  std::string s(b, e);
  if (e == res.ptr) return s;
  size_t ndigits = res.ptr - (e + 2);
  s += 'E';
  s += e[1];  // the exponent's sign
  if (width > 0 && ndigits < 4) s.append(4 - ndigits, '0');
  s.append(e + 2, res.ptr);
  return s;
}

char* PutText(char* buf, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), kTextMax - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return buf;
}

// Fixed notation of a fixed-point value: 15 significant digits, then every decimal the
// value has (trailing zeros dropped), computed on the integer so nothing is lost.
std::string FixedText(int64_t v) {
  bool neg = v < 0;
  uint64_t m = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t ip = m / 10000, fp = m % 10000;
  int nd = ip == 0 ? 0 : static_cast<int>(std::to_string(ip).size());
  int dec = std::min(4, 15 - nd);
  if (dec < 4) {  // round half to even at dec decimals
    uint64_t unit = 1;
    for (int i = dec; i < 4; i++) unit *= 10;
    uint64_t q = m / unit, r = m % unit;
    if (r * 2 > unit || (r * 2 == unit && (q & 1))) q++;
    m = q * unit;
    ip = m / 10000;
    fp = m % 10000;
  }
  std::string s = neg && m != 0 ? "-" : "";
  s += std::to_string(ip);
  if (fp != 0) {
    char f[8];
    snprintf(f, sizeof f, ".%04u", static_cast<unsigned>(fp));
    s += f;
    while (s.back() == '0') s.pop_back();
  }
  return s;
}

template <typename T>
int Cmp(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// Kind 0.
char* DblToStr(const void* x, char* buf, int w, int) {
  return PutText(buf, General(Get<double>(x), w));
}
int DblFromStr(void* x, const char* text) {
  std::string t(text, NumberExtent(text));
  char* end = nullptr;
  double v = strtod_l(t.c_str(), &end, CLocale());
  bool ok = end != t.c_str();
  Put(x, ok ? v : 0.0);
  return ok;
}
void DblFromInt(void* x, int v) { Put(x, static_cast<double>(v)); }
void DblFromDbl(void* x, double v) { Put(x, v); }
int DblComp(const void* a, const void* b) { return Cmp(Get<double>(a), Get<double>(b)); }
int DblIsZero(const void* x) { return Get<double>(x) == 0; }
void DblZero(void* x) { Put(x, 0.0); }
void DblMin(void* x) { Put(x, std::numeric_limits<double>::denorm_min()); }
void DblMax(void* x) { Put(x, 1.7E+308); }
void DblAdd(void* a, const void* b) { Put(a, Get<double>(a) + Get<double>(b)); }
void DblSub(void* a, const void* b) { Put(a, Get<double>(a) - Get<double>(b)); }
void DblMul(void* a, const void* b) { Put(a, Get<double>(a) * Get<double>(b)); }
void DblDiv(void* a, const void* b) {
  double d = Get<double>(b);
  Put(a, d == 0 ? 0.0 : Get<double>(a) / d);
}
void DblInt(void* a) { Put(a, std::trunc(Get<double>(a))); }

// Kind 1.
char* ExtToStr(const void* x, char* buf, int w, int) { return PutText(buf, General(GetExt(x), w)); }
int ExtFromStr(void* x, const char* t) {
  long double v;
  bool ok = ReadLong(t, v);
  PutExt(x, ok ? v : 0.0L);
  return ok;
}
void ExtFromInt(void* x, int v) { PutExt(x, v); }
void ExtFromDbl(void* x, double v) { PutExt(x, v); }
int ExtComp(const void* a, const void* b) { return Cmp(GetExt(a), GetExt(b)); }
int ExtIsZero(const void* x) { return GetExt(x) == 0; }
void ExtZero(void* x) { PutExt(x, 0.0L); }
void ExtMin(void* x) { PutExt(x, 3.4E-4932L); }
void ExtMax(void* x) { PutExt(x, 1.1E+4932L); }
void ExtAdd(void* a, const void* b) { PutExt(a, GetExt(a) + GetExt(b)); }
void ExtSub(void* a, const void* b) { PutExt(a, GetExt(a) - GetExt(b)); }
void ExtMul(void* a, const void* b) { PutExt(a, GetExt(a) * GetExt(b)); }
void ExtDiv(void* a, const void* b) {
  long double d = GetExt(b);
  PutExt(a, d == 0 ? 0.0L : GetExt(a) / d);
}
void ExtInt(void* a) { PutExt(a, std::truncl(GetExt(a))); }

// Kind 2.
int64_t I(const void* p) { return Get<int64_t>(p); }
long double L(const void* p) { return static_cast<long double>(Get<int64_t>(p)); }
void PutI2(void* p, long double v) { Put(p, RoundTo(v, kInt2Min, kInt64Max)); }
char* I2ToStr(const void* x, char* buf, int w, int) { return PutText(buf, General(L(x), w)); }
int I2FromStr(void* x, const char* t) {
  long double v;
  bool ok = ReadLong(t, v);
  PutI2(x, ok ? v : 0.0L);
  return ok;
}
void I2FromInt(void* x, int v) { Put(x, int64_t{v}); }
void I2FromDbl(void* x, double v) { PutI2(x, v); }
int I64Comp(const void* a, const void* b) { return Cmp(I(a), I(b)); }
int I64IsZero(const void* x) { return I(x) == 0; }
void I64Zero(void* x) { Put(x, int64_t{0}); }
void I2Min(void* x) { Put(x, kInt2Min); }
void I64Max(void* x) { Put(x, kInt64Max); }
void I2Add(void* a, const void* b) { PutI2(a, L(a) + L(b)); }
void I2Sub(void* a, const void* b) { PutI2(a, L(a) - L(b)); }
void I2Mul(void* a, const void* b) { PutI2(a, L(a) * L(b)); }
void I2Div(void* a, const void* b) { PutI2(a, I(b) == 0 ? 0.0L : L(a) / L(b)); }
void I2Int(void*) {}

// Kinds 3 and 4.
void PutF(void* p, long double v) { Put(p, RoundTo(v, kInt64Min, kInt64Max)); }
char* FxToStr(const void* x, char* buf, int w, int) {
  return PutText(buf, w > 0 ? General(L(x) / kScale, w) : FixedText(I(x)));
}
int FxFromStr(void* x, const char* t) {
  long double v;
  bool ok = ReadScaled(t, v);
  PutF(x, ok ? v : 0.0L);
  return ok;
}
void FxFromInt(void* x, int v) { Put(x, int64_t{v} * 10000); }
void FxFromDbl(void* x, double v) { PutF(x, static_cast<long double>(v) * kScale); }
void FxMin(void* x) { Put(x, kInt64Min); }
void FxAdd(void* a, const void* b) { PutF(a, L(a) + L(b)); }
void FxSub(void* a, const void* b) { PutF(a, L(a) - L(b)); }
void FxMul(void* a, const void* b) { PutF(a, L(a) * L(b) / kScale); }
void FxDiv(void* a, const void* b) { PutF(a, I(b) == 0 ? 0.0L : L(a) / L(b) * kScale); }
void FxInt(void* a) { Put(a, I(a) - I(a) % 10000); }

}  // namespace

const NumKind kDoubleKind = {
    NUM_KIND_DOUBLE, 8,      DblToStr, DblFromStr, DblFromInt, DblFromDbl, DblComp, DblIsZero,
    DblZero,         DblMin, DblMax,   DblAdd,     DblSub,     DblMul,     DblDiv,  DblInt};
const NumKind kExtendedKind = {
    NUM_KIND_EXTENDED, 10,     ExtToStr, ExtFromStr, ExtFromInt, ExtFromDbl, ExtComp, ExtIsZero,
    ExtZero,           ExtMin, ExtMax,   ExtAdd,     ExtSub,     ExtMul,     ExtDiv,  ExtInt};
const NumKind kInt64Kind = {NUM_KIND_INT64, 8,         I2ToStr, I2FromStr, I2FromInt, I2FromDbl,
                            I64Comp,        I64IsZero, I64Zero, I2Min,     I64Max,    I2Add,
                            I2Sub,          I2Mul,     I2Div,   I2Int};
const NumKind kFixedKind = {NUM_KIND_FIXED, 8,         FxToStr, FxFromStr, FxFromInt, FxFromDbl,
                            I64Comp,        I64IsZero, I64Zero, FxMin,     I64Max,    FxAdd,
                            FxSub,          FxMul,     FxDiv,   FxInt};
const NumKind kFixed2Kind = {NUM_KIND_FIXED2, 8,         FxToStr, FxFromStr, FxFromInt, FxFromDbl,
                             I64Comp,         I64IsZero, I64Zero, FxMin,     I64Max,    FxAdd,
                             FxSub,           FxMul,     FxDiv,   FxInt};

}  // namespace numlib
