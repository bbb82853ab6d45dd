// Operators, logic, comparisons, selection and the number functions.
#include <cmath>

#include "exact_decimal.h"
#include "func_table.h"

namespace fcl {
namespace {

// Compares two values by the type of the first; false when the types differ (a damaged code).
bool Compare(const uint8_t* x, const uint8_t* y, int& rel) {
  // The type bytes must match before either value is decoded, since each case reads both sides in
  // the form x's type names. Any type other than kN and kB is compared as text.
  if (x[0] != y[0]) return false;
  switch (x[0]) {
    case kN:
      rel = M().Compare(NumOf(x), NumOf(y));
      return true;
    case kB:
      // False orders below true: false against true gives 0 - 1 = -1.
      rel = static_cast<int>(BoolOf(x)) - static_cast<int>(BoolOf(y));
      return true;
    default:
      rel = CompareText(ViewOf(x), ViewOf(y));
      return true;
  }
}

// Shared body of the six comparison handlers: Compare reduces the pair to a number whose sign
// gives the order, and pred turns that into the answer. On a type mismatch r is left unwritten.
template <typename Pred>
uint16_t Relation(const uint8_t* const* a, uint8_t* r, Pred pred) {
  int rel = 0;
  if (!Compare(a[0], a[1], rel)) return FCL_E_TYPE;
  SetBool(r, pred(rel));
  return 0;
}

// op works in place on x, a local copy, which then becomes the result. No type byte is tested
// here; HAdd does that before it calls.
template <typename Op>
uint16_t Arith(const uint8_t* const* a, uint8_t* r, Op op) {
  Number x = NumOf(a[0]), y = NumOf(a[1]);
  op(x, y);
  SetNum(r, x);
  return 0;
}

}  // namespace

uint16_t HAnd(const uint8_t* const* a, int, uint8_t* r) {
  SetBool(r, BoolOf(a[0]) && BoolOf(a[1]));
  return 0;
}
uint16_t HOr(const uint8_t* const* a, int, uint8_t* r) {
  SetBool(r, BoolOf(a[0]) || BoolOf(a[1]));
  return 0;
}
uint16_t HNot(const uint8_t* const* a, int, uint8_t* r) {
  // A number is negated by its zero test, so NOT 0 is true and NOT 5 is false.
  SetBool(r, a[0][0] == kN ? M().IsZero(NumOf(a[0])) : !BoolOf(a[0]));
  return 0;
}
uint16_t HEq(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c == 0; });
}
uint16_t HNe(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c != 0; });
}
uint16_t HLe(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c <= 0; });
}
uint16_t HGe(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c >= 0; });
}
uint16_t HLt(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c < 0; });
}
uint16_t HGt(const uint8_t* const* a, int, uint8_t* r) {
  return Relation(a, r, [](int c) { return c > 0; });
}
// Both ends are included, and a reversed range matches nothing: 5 between 9 and 1 fails at lo =
// -1. Both bounds must have the value's type, or the call is a type error.
uint16_t HBetween(const uint8_t* const* a, int, uint8_t* r) {
  int lo = 0, hi = 0;
  if (!Compare(a[0], a[1], lo) || !Compare(a[0], a[2], hi)) return FCL_E_TYPE;
  SetBool(r, lo >= 0 && hi <= 0);
  return 0;
}
uint16_t HIn(const uint8_t* const* a, int n, uint8_t* r) {
  // The search stops at the first match, so a candidate of another type is an error only when it
  // comes before that match.
  for (int i = 1; i < n; ++i) {
    int rel = 0;
    if (!Compare(a[0], a[i], rel)) return FCL_E_TYPE;
    if (rel == 0) {
      SetBool(r, true);
      return 0;
    }
  }
  SetBool(r, false);
  return 0;
}

uint16_t HAdd(const uint8_t* const* a, int, uint8_t* r) {
  if (a[0][0] == kN && a[1][0] == kN)
    return Arith(a, r, [](Number& x, const Number& y) { M().Add(x, y); });
  if (a[0][0] != kC || a[1][0] != kC) return FCL_E_TYPE;
  std::string_view x = ViewOf(a[0]), y = ViewOf(a[1]);
  // Checked before r is touched. A joined length of exactly kMaxText still passes; the type byte
  // and the closing NUL come on top of it, so "ab" and "cde" fill r[0] to r[6].
  if (x.size() + y.size() > kMaxText) return FCL_E_TEXT_LONG;
  r[0] = kC;
  std::memcpy(r + 1, x.data(), x.size());
  std::memcpy(r + 1 + x.size(), y.data(), y.size());
  r[1 + x.size() + y.size()] = 0;
  return 0;
}
uint16_t HSub(const uint8_t* const* a, int, uint8_t* r) {
  return Arith(a, r, [](Number& x, const Number& y) { M().Sub(x, y); });
}
uint16_t HMul(const uint8_t* const* a, int, uint8_t* r) {
  return Arith(a, r, [](Number& x, const Number& y) { M().Mul(x, y); });
}
uint16_t HDiv(const uint8_t* const* a, int, uint8_t* r) {
  return Arith(a, r, [](Number& x, const Number& y) { M().Div(x, y); });
}
uint16_t HMod(const uint8_t* const* a, int, uint8_t* r) {
  return Arith(a, r, [](Number& x, const Number& y) { M().Mod(x, y); });
}
uint16_t HNeg(const uint8_t* const* a, int, uint8_t* r) {
  Number x = NumOf(a[0]);
  M().Neg(x);
  SetNum(r, x);
  return 0;
}
uint16_t HAbs(const uint8_t* const* a, int, uint8_t* r) {
  Number x = NumOf(a[0]);
  M().Abs(x);
  SetNum(r, x);
  return 0;
}
uint16_t HInt(const uint8_t* const* a, int, uint8_t* r) {
  Number x = NumOf(a[0]);
  M().Trunc(x);
  SetNum(r, x);
  return 0;
}
uint16_t HRound(const uint8_t* const* a, int n, uint8_t* r) {
  Number x = NumOf(a[0]);
  // Without a second argument the exponent is 0.
  int e = n > 1 ? M().ToInt(NumOf(a[1])) : 0;  // the exponent keeps its sign
  M().Round(x, e);
  SetNum(r, x);
  if (G().debug) {
    std::string p2 = n > 1 ? DebugText(a[1]) : "0 (N)";
    Log("[round] Ret=[%s], p1=[%s], p2=[%s]\r\n", M().FixedText(x, 6, G().minus_zero).c_str(),
        DebugText(a[0]).c_str(), p2.c_str());
  }
  return 0;
}

uint16_t HIf(const uint8_t* const* a, int, uint8_t* r) {
  // A condition that is not boolean leaves v null and ends as a type error. Only the chosen branch
  // is checked, so an unusable value in the other one does no harm.
  const uint8_t* v = a[0][0] == kB ? (BoolOf(a[0]) ? a[1] : a[2]) : nullptr;
  if (!v || !ValueLength(v)) return FCL_E_TYPE;
  if (v[0] == kB) {
    SetBool(r, BoolOf(v));
  } else {
    CopyValue(r, v);
  }
  return 0;
}
uint16_t HSelect(const uint8_t* const* a, int n, uint8_t* r) {
  int32_t i = M().ToInt(NumOf(a[0]));
  // n counts the index argument too: with n = 4 the valid choices are 1 to 3. The test must
  // precede the read of a[i].
  if (i < 1 || i > n - 1) return FCL_E_TYPE;
  const uint8_t* v = a[i];
  if (!ValueLength(v)) return FCL_E_TYPE;
  CopyValue(r, v);
  return 0;
}

}  // namespace fcl
