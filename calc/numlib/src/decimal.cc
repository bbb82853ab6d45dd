// Kind 5, the decimal number: ten base-10000 groups, a sign and an exponent in groups, in the
// caller's 24-byte DecimalNumber block. Everything here works on Wide, an unpacked form with
// room for twenty groups and an int exponent, and packs the result back through Store, the
// one place that keeps the exponent inside its byte. Precision beyond ten groups is dropped by
// truncation toward zero at the steps where the groups run out, so results are exactly what
// the alignment rules below give, not an exactly rounded quotient or sum.
//
// The formula library calls these entries at every step of every formula, so they do no heap
// work: groups move between the block and a Wide as whole words (a Wide keeps zeros above its
// groups, as a stored block does), operands are aligned by fixed-length copies, a stored value
// is taken as it stands when it is normalised (as every value numlib writes is), and only the
// steps that can leave zero groups at either end (a sum, a product, a cut) normalise again.
// Digits go to and from text four at a time.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>

#include "kinds.h"
#include "limits.h"
#include "platform/log.h"

namespace numlib {
namespace {

static_assert(sizeof(DecimalNumber) == 24, "DecimalNumber is 24 bytes");
static_assert(offsetof(DecimalNumber, Exponent) == 2 && offsetof(DecimalNumber, Groups) == 4,
              "DecimalNumber layout");
// Load takes the groups as words, Groups[0] in the low bits.
static_assert(std::endian::native == std::endian::little, "groups read as little-endian words");

struct Wide {
  int count = 0;
  bool neg = false;
  int exp = 0;
  // g[0, count) hold the value and every group above it is 0, so any ten groups from any
  // start up to the twelfth can be copied whole.
  uint16_t g[kWideGroups + 2] = {};
};

void SetZero(Wide& w) { w = Wide{}; }

void NormaliseEnds(Wide& w) {
  int z = 0;
  while (z < w.count && w.g[z] == 0) z++;
  if (z == w.count) {
    SetZero(w);
    return;
  }
  if (z > 0) {
    for (int i = z; i < w.count; i++) w.g[i - z] = w.g[i];
    for (int i = w.count - z; i < w.count; i++) w.g[i] = 0;
    w.count -= z;
    w.exp += z;
  }
  while (w.g[w.count - 1] == 0) w.count--;
}

// Folds zero groups at the bottom into the exponent and drops zero groups at the top; no
// groups at all is the one zero (positive, exponent 0).
inline void Normalise(Wide& w) {
  if (w.count > 0 && w.g[0] != 0 && w.g[w.count - 1] != 0) return;
  NormaliseEnds(w);
}

// Raises the exponent by d, dropping the d lowest groups.
void Raise(Wide& w, int d) {
  if (d <= 0) return;
  if (d >= w.count) {
    SetZero(w);
    return;
  }
  for (int i = d; i < w.count; i++) w.g[i - d] = w.g[i];
  for (int i = w.count - d; i < w.count; i++) w.g[i] = 0;
  w.count -= d;
  w.exp += d;
}

// Lowers the exponent by d, shifting zero groups in at the bottom; callers stay within cap.
void Lower(Wide& w, int d, int cap) {
  if (d <= 0) return;
  if (w.count + d > cap) {
    int e = w.exp - d;
    SetZero(w);
    w.exp = e;
    return;
  }
  for (int i = w.count - 1; i >= 0; i--) w.g[i + d] = w.g[i];
  for (int i = 0; i < d; i++) w.g[i] = 0;
  w.count += d;
  w.exp -= d;
}

// The ten groups as two 64-bit words and a 32-bit one.
struct GroupWords {
  uint64_t a, b;
  uint32_t c;
};
static_assert(sizeof(DecimalNumber::Groups) == 20, "ten groups in 8 + 8 + 4 bytes");

GroupWords ReadWords(const void* groups) {
  const unsigned char* g = static_cast<const unsigned char*>(groups);
  GroupWords w;
  std::memcpy(&w.a, g, 8);
  std::memcpy(&w.b, g + 8, 8);
  std::memcpy(&w.c, g + 16, 4);
  return w;
}

// True when a group is above 9999. Per 16-bit lane: its top bit, or the carry into the top
// bit from adding 0x8000 - 10000 to its low 15 bits (at most 0xD8EF, so no lane carries into
// the next).
bool AnyGroupTooLarge(const GroupWords& w) {
  constexpr uint64_t kLow = 0x7FFF7FFF7FFF7FFF, kAdd = 0x58F058F058F058F0;
  constexpr uint64_t kTop = 0x8000800080008000;
  auto test = [&](uint64_t x) { return (((x & kLow) + kAdd) | x) & kTop; };
  return (test(w.a) | test(w.b) | test(w.c)) != 0;
}

// The bits of the groups below n, for n from 0 to 10.
struct BelowMasks {
  GroupWords m[kGroups + 1];
  constexpr BelowMasks() : m() {
    for (int n = 0; n <= kGroups; n++) {
      auto lanes = [n](int first) {  // the lanes of a word from group first on that are below n
        uint64_t v = 0;
        for (int i = 0; i < 4; i++)
          if (first + i < n) v |= uint64_t{0xFFFF} << (16 * i);
        return v;
      };
      m[n].a = lanes(0);
      m[n].b = lanes(4);
      m[n].c = static_cast<uint32_t>(lanes(8));
    }
  }
};
constexpr BelowMasks kBelow;

// The block's fields are read in place (its bytes as offsetof gives them).
void Load(const void* p, Wide& w) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  w.count = std::min<int>(b[offsetof(DecimalNumber, GroupCount)], kGroups);
  w.neg = b[offsetof(DecimalNumber, Negative)] != 0;
  w.exp = static_cast<int8_t>(b[offsetof(DecimalNumber, Exponent)]);
  // A block that was never a valid value (garbage from the caller) still reads as some
  // number: groups above the count do not count, and groups are clamped to 9999.
  const GroupWords& keep = kBelow.m[w.count];
  GroupWords g = ReadWords(b + offsetof(DecimalNumber, Groups));
  g.a &= keep.a;
  g.b &= keep.b;
  g.c &= keep.c;
  std::memcpy(w.g, &g.a, 8);
  std::memcpy(w.g + 4, &g.b, 8);
  std::memcpy(w.g + 8, &g.c, 4);
  if (AnyGroupTooLarge(g))
    for (int i = 0; i < w.count; i++) w.g[i] = std::min<uint16_t>(w.g[i], kBase - 1);
  Normalise(w);
}

void StoreMax(DecimalNumber& d, bool neg) {
  d = DecimalNumber{};
  d.GroupCount = kGroups;
  d.Negative = neg ? 1 : 0;
  d.Exponent = kMaxExponent;
  for (auto& g : d.Groups) g = kBase - 1;
}

// w is normalised (every step below leaves it so).
void Store(Wide& w, void* p) {
  if (w.count > kGroups) {
    Raise(w, w.count - kGroups);
    Normalise(w);
  }
  if (w.count > 0 && w.exp < kMinExponent) {
    Raise(w, kMinExponent - w.exp);
    Normalise(w);
  }
  if (w.count == 0) {
    std::memset(p, 0, sizeof(DecimalNumber));
  } else if (w.exp > kMaxExponent) {
    DecimalNumber d;
    StoreMax(d, w.neg);
    std::memcpy(p, &d, sizeof d);
  } else {
    unsigned char* b = static_cast<unsigned char*>(p);
    const unsigned char head[4] = {static_cast<unsigned char>(w.count),
                                   static_cast<unsigned char>(w.neg ? 1 : 0),
                                   static_cast<unsigned char>(static_cast<int8_t>(w.exp)), 0};
    static_assert(offsetof(DecimalNumber, Reserved) == 3, "the head is four bytes");
    std::memcpy(b, head, sizeof head);
    std::memcpy(b + offsetof(DecimalNumber, Groups), w.g, sizeof(DecimalNumber::Groups));
  }
}

int CompareMag(const Wide& a, const Wide& b) {
  if (a.count == 0) return b.count == 0 ? 0 : -1;
  if (b.count == 0) return 1;
  int ta = a.exp + a.count, tb = b.exp + b.count;
  if (ta != tb) return ta > tb ? 1 : -1;
  // Same top position: walk down from the top groups; past the end of one, it has zeros.
  const int n = std::max(a.count, b.count);
  for (int i = 1; i <= n; i++) {
    uint16_t ga = i <= a.count ? a.g[a.count - i] : 0;
    uint16_t gb = i <= b.count ? b.g[b.count - i] : 0;
    if (ga != gb) return ga > gb ? 1 : -1;
  }
  return 0;
}

int Compare(const Wide& a, const Wide& b) {
  bool an = a.count > 0 && a.neg, bn = b.count > 0 && b.neg;
  if (an != bn) return an ? -1 : 1;
  int m = CompareMag(a, b);
  return an ? -m : m;
}

// Lays x and y out as ten groups at one exponent: the one with the larger exponent comes
// down as far as its free groups allow, the other goes up to meet it and loses its lowest
// groups. xs and ys have room for twenty groups; the ten lowest are the aligned values.
struct Aligned {
  int exp;   // of the lowest group
  int span;  // groups below the highest of either's that is not zero
};
Aligned Align(const Wide& x, const Wide& y, uint16_t* xs, uint16_t* ys) {
  const bool x_hi = x.exp >= y.exp;
  const Wide& hi = x_hi ? x : y;
  const Wide& lo = x_hi ? y : x;
  uint16_t* his = x_hi ? xs : ys;
  uint16_t* los = x_hi ? ys : xs;
  const int diff = hi.exp - lo.exp;
  const int down = std::min(diff, kGroups - hi.count);  // 0 to 10
  const int drop = diff - down;
  std::memset(his, 0, sizeof(uint16_t) * kGroups);
  std::memcpy(his + down, hi.g, sizeof(uint16_t) * kGroups);  // zeros above hi's groups
  if (drop < lo.count) {
    std::memcpy(los, lo.g + drop, sizeof(uint16_t) * kGroups);  // drop + 10 < 20
  } else {
    std::memset(los, 0, sizeof(uint16_t) * kGroups);
  }
  return {hi.exp - down, std::max(hi.count + down, lo.count - drop)};
}

// |x| + |y| into r (which may be x or y).
void AddMag(const Wide& x, const Wide& y, Wide& r) {
  uint16_t a[kWideGroups], b[kWideGroups], sum[kGroups + 1];
  const Aligned at = Align(x, y, a, b);
  uint32_t carry = 0;
#pragma GCC unroll 10
  for (int i = 0; i < kGroups; i++) {
    uint32_t s = uint32_t{a[i]} + b[i] + carry;
    carry = s >= kBase;
    sum[i] = static_cast<uint16_t>(carry ? s - kBase : s);
  }
  // A carry out of the tenth group takes an eleventh, and the lowest group goes.
  sum[kGroups] = static_cast<uint16_t>(carry);
  std::memcpy(r.g, sum + carry, sizeof(uint16_t) * kGroups);
  r.count = std::min(at.span + 1, kGroups);  // a carry may take one more group
  r.exp = at.exp + static_cast<int>(carry);
  Normalise(r);
}

// |big| - |small| into r for |big| > |small|.
void SubMag(const Wide& big, const Wide& small, Wide& r) {
  uint16_t a[kWideGroups], b[kWideGroups];
  const Aligned at = Align(big, small, a, b);
  int borrow = 0;
#pragma GCC unroll 10
  for (int i = 0; i < kGroups; i++) {
    int s = static_cast<int>(a[i]) - static_cast<int>(b[i]) - borrow;
    borrow = s < 0;
    r.g[i] = static_cast<uint16_t>(s + (borrow ? kBase : 0));
  }
  r.count = at.span;
  r.exp = at.exp;
  Normalise(r);
}

// x += y, or x -= y.
void Add(Wide& x, const Wide& y, bool negate_y) {
  if (y.count == 0) return;
  const bool yneg = y.neg != negate_y;
  if (x.count == 0) {
    x = y;
    x.neg = yneg;
    return;
  }
  bool neg;
  if (x.neg == yneg) {
    neg = x.neg;
    AddMag(x, y, x);
  } else {
    int m = CompareMag(x, y);
    if (m == 0) {
      SetZero(x);
      return;
    }
    neg = m > 0 ? x.neg : yneg;
    if (m > 0) {
      SubMag(x, y, x);
    } else {
      SubMag(y, x, x);
    }
  }
  x.neg = x.count > 0 && neg;
}

// r = a x b (r may be a or b).
void Mul(const Wide& a, const Wide& b, Wide& r) {
  if (a.count == 0 || b.count == 0) {
    SetZero(r);
    return;
  }
  // A column sums at most ten products of groups: 10 x 9999^2 plus the carry stays below
  // 2^32.
  const int used = a.count + b.count;      // the product's groups; the carry ends inside
  uint16_t p[kWideGroups + kGroups] = {};  // ten groups copy whole from any start below 20
  if (a.count == 1 || b.count == 1) {
    // A factor of one group (a quantity, a rate): one pass, each carry taken at once.
    const Wide& m = a.count == 1 ? b : a;
    const uint32_t f = (a.count == 1 ? a : b).g[0];
    uint32_t carry = 0;
    for (int k = 0; k < m.count; k++) {
      uint32_t v = m.g[k] * f + carry;
      p[k] = static_cast<uint16_t>(v % kBase);
      carry = v / kBase;
    }
    p[m.count] = static_cast<uint16_t>(carry);
  } else {
    uint32_t col[kWideGroups] = {};
    for (int i = 0; i < a.count; i++)
      for (int j = 0; j < b.count; j++) col[i + j] += uint32_t{a.g[i]} * b.g[j];
    uint32_t carry = 0;
    for (int k = 0; k < used; k++) {
      uint32_t v = col[k] + carry;
      p[k] = static_cast<uint16_t>(v % kBase);
      carry = v / kBase;
    }
  }
  // Zero groups at both ends go, then of more than ten the lowest, and the zero groups that
  // cut leaves at the bottom (the product is not zero, so every scan stops).
  int low = 0, high = used;
  while (p[low] == 0) low++;
  while (p[high - 1] == 0) high--;
  if (high - low > kGroups) {
    low = high - kGroups;
    while (p[low] == 0) low++;
  }
  r.exp = a.exp + b.exp + low;
  r.neg = a.neg != b.neg;
  r.count = high - low;
  // Zeros above the count; r's groups above the tenth are zero already, as in any Wide of ten
  // groups or fewer.
  std::memcpy(r.g, p + low, sizeof(uint16_t) * kGroups);
}

// The long division works in limbs of two groups (base 10^8), so a step handles eight digits
// and every product, carry and estimate stays within 64 bits.
constexpr uint64_t kLimb = uint64_t{kBase} * kBase;
// a x 10^4 takes at most twelve groups (six limbs), below them four zero limbs, and one more
// limb for the scaling: eleven limbs in all.
constexpr int kDivLimbs = 4 + (kGroups + 2) / 2 + 1;

// The steps of the long division for a divisor of M limbs (2 to 5), the top one not zero:
// quotient limbs top down to 0 into ql, u (len limbs and a spare for the scaling) left with
// the remainder.
// M fixed lets each step's loops unroll.
template <int M>
void LongDivide(uint64_t* u, int len, uint64_t* v, int top, uint64_t* ql) {
  constexpr int m = M;
  // Scaling both by f keeps the quotient; v keeps m limbs, u may take one more.
  const uint64_t f = kLimb / (v[m - 1] + 1);
  if (f > 1) {
    uint64_t c = 0;
#pragma GCC unroll 5
    for (int i = 0; i < m; i++) {
      const uint64_t t = v[i] * f + c;
      v[i] = t % kLimb;
      c = t / kLimb;
    }
    c = 0;
    for (int i = 4; i < len; i++) {
      const uint64_t t = u[i] * f + c;
      u[i] = t % kLimb;
      c = t / kLimb;
    }
    u[len] = c;
  }
  const uint64_t vt = v[m - 1], vs = v[m - 2];
  for (int j = top; j >= 0; j--) {
    // u[j + m] <= vt, so the two top limbs fit in 64 bits.
    const uint64_t num = u[j + m] * kLimb + u[j + m - 1];
    uint64_t qh = num / vt, rh = num % vt;
    while (qh >= kLimb || qh * vs > rh * kLimb + u[j + m - 2]) {
      qh--;
      rh += vt;
      if (rh >= kLimb) break;
    }
    // u[j, j + m] -= qh v, with qh < 10^8. Each limb takes 10^16 in advance, so s stays
    // positive and the borrow into the next limb, k, is at most 10^8.
    uint64_t k = 0;
#pragma GCC unroll 5
    for (int i = 0; i < m; i++) {
      const uint64_t s = u[i + j] + kLimb * kLimb - qh * v[i] - k;
      u[i + j] = s % kLimb;
      k = kLimb - s / kLimb;
    }
    int64_t t = static_cast<int64_t>(u[j + m]) - static_cast<int64_t>(k);
    if (t < 0) {  // qh was one too large: add v back
      qh--;
      uint64_t c = 0;
#pragma GCC unroll 5
      for (int i = 0; i < m; i++) {
        const uint64_t s = u[i + j] + v[i] + c;
        c = s >= kLimb;
        u[i + j] = c ? s - kLimb : s;
      }
      t += static_cast<int64_t>(c);  // back to 0: the carry out ends the borrow
    }
    u[j + m] = static_cast<uint64_t>(t);
    ql[j] = qh;
    // The limbs below j are zero: a zero remainder ends the division. Scanned from the top,
    // where a remainder that is not zero nearly always shows at once.
    int i = m - 1;
    while (i >= 0 && u[i + j] == 0) i--;
    if (i < 0) break;
  }
}

// q = a / b (q may be a or b).
//
// With both aligned to n groups and a lowered one more group when its n groups are below b's,
// a < 10000 b, and the quotient is floor(a x 10^36 / b): ten groups, the top one not zero, cut
// toward zero. It is computed as the long division of a x 10^36 by b in base 10^8, the divisor
// scaled first so that its top limb is at least half the base, which keeps each estimate of a
// quotient limb within two of the answer.
void Div(Wide a, Wide b, Wide& q) {
  if (a.count == 0 || b.count == 0) {  // a zero divisor gives zero, no error
    SetZero(q);
    return;
  }
  if (a.count < b.count) Lower(a, b.count - a.count, kWideGroups);
  if (b.count < a.count) Lower(b, a.count - b.count, kWideGroups);
  const int n = b.count;
  bool below = false;
  for (int i = n - 1; i >= 0; i--) {
    if (a.g[i] != b.g[i]) {
      below = a.g[i] < b.g[i];
      break;
    }
  }
  if (below) Lower(a, 1, kWideGroups);
  // u = a x 10^36: limb k of a x 10^4 is groups 2k - 1 and 2k of a, above four zero limbs. a
  // and b keep zeros above their groups.
  const int m = (n + 1) / 2;             // the divisor's limbs
  const int len = 4 + (a.count + 2) / 2;  // the dividend's limbs
  // All six and five limbs are made, those above the numbers' groups zero like the groups.
  uint64_t u[kDivLimbs], v[kGroups / 2], ql[kGroups / 2] = {};
  u[0] = u[1] = u[2] = u[3] = 0;
  u[4] = uint64_t{a.g[0]} * kBase;
#pragma GCC unroll 6
  for (int k = 1; k < 6; k++) u[4 + k] = a.g[2 * k - 1] + uint64_t{a.g[2 * k]} * kBase;
  u[10] = 0;
#pragma GCC unroll 5
  for (int k = 0; k < kGroups / 2; k++) v[k] = b.g[2 * k] + uint64_t{b.g[2 * k + 1]} * kBase;
  // The quotient is below 10^40 (five limbs), so the dividend's limbs from 5 + m up are zero
  // and those from 5 up are below the divisor: the division starts at limb 4.
  const int top = std::min(len - m, 4);
  if (m == 1) {
    const uint64_t d = v[0];
    uint64_t rem = len > 5 ? u[5] : 0;  // len is 6 at most with one limb
    for (int j = top; j >= 0; j--) {
      const uint64_t cur = rem * kLimb + u[j];  // rem < d < 10^8
      ql[j] = cur / d;
      rem = cur % d;
      if (rem == 0) break;  // the limbs below are zero
    }
  } else {
    switch (m) {
      case 2: LongDivide<2>(u, len, v, top, ql); break;
      case 3: LongDivide<3>(u, len, v, top, ql); break;
      case 4: LongDivide<4>(u, len, v, top, ql); break;
      default: LongDivide<5>(u, len, v, top, ql); break;
    }
  }
  // The quotient is below 10^40: five limbs, ten groups.
  for (int k = 0; k < kGroups / 2; k++) {
    q.g[2 * k] = static_cast<uint16_t>(ql[k] % kBase);
    q.g[2 * k + 1] = static_cast<uint16_t>(ql[k] / kBase);
  }
  q.count = kGroups;
  q.exp = a.exp - b.exp - (kGroups - 1);
  q.neg = a.neg != b.neg;
  Normalise(q);
}

// w: a fresh Wide, as below.
void FromUnsigned(uint32_t m, bool neg, Wide& w) {
  w.neg = neg;
  for (int i = 0; m > 0; i++, m /= kBase)
    w.g[i] = static_cast<uint16_t>(m % kBase), w.count = i + 1;
  Normalise(w);
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The four digits at p.
uint16_t DigitsAt(const char* p) {
  return static_cast<uint16_t>((p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 +
                               (p[3] - '0'));
}

// The n (0 to 4) digits at p; padded, with zeros on the right to four.
uint16_t Some(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (p[i] - '0');
  return static_cast<uint16_t>(v);
}
uint16_t Padded(const char* p, int n) {
  static constexpr uint16_t kScale[5] = {10000, 1000, 100, 10, 1};
  return static_cast<uint16_t>(Some(p, n) * kScale[n]);
}

void ReportDigitsLost(const char* text, size_t quoted) {
  std::string line = "numlib: integer digits dropped reading [";
  line.append(text, quoted);
  line += ']';
  plat::Log(line, 4);
}

// w x 10^n: whole groups go into the exponent, the rest multiplies or divides. Kept apart from
// Parse, which rarely needs it.
[[gnu::noinline]] void Scale(Wide& w, int n) {
  w.exp += n / 4;
  int r = (n < 0 ? -n : n) % 4;
  if (r) {
    Wide p;
    FromUnsigned(r == 1 ? 10 : r == 2 ? 100 : 1000, false, p);
    if (n > 0) {
      Mul(w, p, w);
    } else {
      Div(w, p, w);
    }
  }
}

// Reads the number at the start of text; false when integer digits had to be dropped.
//
// Integer digits are grouped in fours from the last one; of more than ten groups (zero
// groups at the bottom going into the exponent) only the ten highest are kept. Fraction
// digits fill the groups the integer part leaves free; without an integer part, leading zero
// groups cost nothing and ten groups follow them. An exponent moves whole groups and
// multiplies or divides by the rest. w is a fresh Wide (all zero).
bool Parse(const char* s, Wide& w) {
  while (*s == ' ' || *s == '\t') s++;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  while (*s == '0') s++;
  const char* const i0 = s;  // integer digits [i0, i1), the first one not zero
  while (IsDigit(*s)) s++;
  const char* const i1 = s;
  const char* f0 = s;  // fraction digits [f0, f1), trailing zeros dropped
  const char* f1 = s;
  if (*s == '.') {
    f0 = ++s;
    while (IsDigit(*s)) s++;
    f1 = s;
    while (f1 > f0 && f1[-1] == '0') f1--;
  }
  const ptrdiff_t ndig = i1 - i0, nf = f1 - f0;
  // Fraction group j (0 next to the point).
  auto fraction = [f0, f1](ptrdiff_t j) {
    const char* at = f0 + 4 * j;
    return f1 - at >= 4 ? DigitsAt(at) : Padded(at, static_cast<int>(f1 - at));
  };
  w.neg = neg;
  bool ok = true;
  if (ndig > 0) {
    const ptrdiff_t ngroups = (ndig + 3) / 4;
    const int lead = static_cast<int>(ndig - 4 * (ngroups - 1));  // digits of the top group
    const ptrdiff_t fg = nf > 0 ? std::min<ptrdiff_t>(kGroups - ngroups, (nf + 3) / 4) : 0;
    if (fg > 0) {
      // Every integer group, its zero groups included, above fg fraction groups.
      for (ptrdiff_t k = 0; k < ngroups - 1; k++) w.g[fg + k] = DigitsAt(i1 - 4 * k - 4);
      w.g[fg + ngroups - 1] = Some(i0, lead);
      for (ptrdiff_t j = 0; j < fg; j++) w.g[fg - 1 - j] = fraction(j);
      w.count = static_cast<int>(fg + ngroups);
      w.exp = static_cast<int>(-fg);
      Normalise(w);  // the lowest fraction group is zero where the room cut the fraction
    } else {
      const char* z = i1;
      while (z[-1] == '0') z--;      // stops at i0 at the latest
      ptrdiff_t low = (i1 - z) / 4;  // zero groups at the bottom
      if (ngroups - low > kGroups) {
        low = ngroups - kGroups;
        ok = false;
      }
      for (ptrdiff_t k = low; k < ngroups - 1; k++) w.g[k - low] = DigitsAt(i1 - 4 * k - 4);
      w.g[ngroups - 1 - low] = Some(i0, lead);
      w.count = static_cast<int>(ngroups - low);
      // An exponent beyond the int range is far outside the representation either way.
      w.exp = static_cast<int>(std::min<ptrdiff_t>(low, kMaxTextExponent));
      if (!ok) Normalise(w);  // the cut can leave zero groups at the bottom
    }
  } else if (nf > 0) {
    const char* q = f0;
    while (*q == '0') q++;             // stops before f1
    const ptrdiff_t j = (q - f0) / 4;  // zero groups after the point
    const int keep = static_cast<int>(std::min<ptrdiff_t>((nf + 3) / 4 - j, kGroups));
    for (int k = 0; k < keep; k++) w.g[keep - 1 - k] = fraction(j + k);
    w.count = keep;
    w.exp = static_cast<int>(-std::min<ptrdiff_t>(j + keep, kMaxTextExponent));
    Normalise(w);  // as above, where ten groups cut the fraction
  }
  if (*s == 'E' || *s == 'e') {
    s++;
    bool eneg = false;
    if (*s == '-' || *s == '+') eneg = *s++ == '-';
    int n = 0;
    while (IsDigit(*s)) n = std::min(n * 10 + (*s++ - '0'), kMaxTextExponent);
    if (eneg) n = -n;
    if (w.count > 0 && n != 0) Scale(w, n);
  }
  if (w.count == 0) w.neg = false;
  return ok;
}

// Two digits a pair, so a group is two look-ups.
struct DigitPairs {
  char d[200];
  constexpr DigitPairs() : d() {
    for (int i = 0; i < 100; i++) {
      d[2 * i] = static_cast<char>('0' + i / 10);
      d[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs;

// Writes group g as four digits.
char* PutFour(char* p, uint32_t g) {
  std::memcpy(p, kPairs.d + 2 * (g / 100), 2);
  std::memcpy(p + 2, kPairs.d + 2 * (g % 100), 2);
  return p + 4;
}

// Writes g (below 10000) without leading zeros.
char* PutLeading(char* p, uint32_t g) {
  if (g >= 1000) return PutFour(p, g);
  if (g >= 100) {
    *p = static_cast<char>('0' + g / 100);
    std::memcpy(p + 1, kPairs.d + 2 * (g % 100), 2);
    return p + 3;
  }
  if (g >= 10) {
    std::memcpy(p, kPairs.d + 2 * g, 2);
    return p + 2;
  }
  *p = static_cast<char>('0' + g);
  return p + 1;
}

// The exact form: sign, digits, and the exponent in decimal digits when not 0.
char* WriteExact(const Wide& w, char* p) {
  if (w.count == 0) {
    *p++ = '0';
    return p;
  }
  if (w.neg) *p++ = '-';
  p = PutLeading(p, w.g[w.count - 1]);
  for (int k = w.count - 2; k >= 0; k--) p = PutFour(p, w.g[k]);
  if (w.exp != 0) {
    *p++ = 'E';
    int e = w.exp * 4;  // -512 to 544: a loaded exponent is at most 127 plus nine zero groups
    if (e < 0) *p++ = '-';
    p = PutLeading(p, static_cast<uint32_t>(e < 0 ? -e : e));
  }
  return p;
}

// The plain form: sign, integer digits, and "." with the fraction, its trailing zeros
// dropped. *dot is the position of the ".", or -1. At most 549 bytes: a sign and 548 digits
// (ten groups at the largest exponent; a block whose zero groups fold past it has fewer).
char* WritePlain(const Wide& w, char* buf, int* dot) {
  char* p = buf;
  *dot = -1;
  if (w.count == 0) {
    *p++ = '0';
    return p;
  }
  if (w.neg) *p++ = '-';
  const int above = w.count + w.exp;  // groups before the point
  int k = w.count - 1;
  if (above > 0) {
    const int lowest = w.exp >= 0 ? 0 : -w.exp;  // the lowest integer group
    p = PutLeading(p, w.g[k--]);
    for (; k >= lowest; k--) p = PutFour(p, w.g[k]);
    if (w.exp > 0) {
      std::memset(p, '0', 4 * w.exp);
      p += 4 * w.exp;
    }
  } else {
    *p++ = '0';
  }
  if (w.exp < 0) {
    *dot = static_cast<int>(p - buf);
    *p++ = '.';
    if (above < 0) {
      std::memset(p, '0', 4 * -above);
      p += 4 * -above;
    }
    for (; k >= 0; k--) p = PutFour(p, w.g[k]);
    while (p[-1] == '0') p--;
    if (p[-1] == '.') p--, *dot = -1;
  }
  return p;
}

// The raw entries of the kind table.
char* DecToStr(const void* x, char* buf, int width, int) {
  Wide w;
  Load(x, w);
  int dot;
  *(width > 0 ? WriteExact(w, buf) : WritePlain(w, buf, &dot)) = 0;
  return buf;
}

int FromText(void* x, const char* text, bool quote_extent) {
  Wide w;
  bool ok = Parse(text, w);
  if (!ok) {
    size_t n = quote_extent ? std::min<size_t>(NumberExtent(text), kLogQuoteMax)
                            : strnlen(text, kLogQuoteMax);
    ReportDigitsLost(text, n);
  }
  Store(w, x);
  return ok ? 1 : 0;
}

int DecFromStr(void* x, const char* text) { return FromText(x, text, false); }

void DecFromInt(void* x, int v) {
  uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  Wide w;
  FromUnsigned(m, v < 0, w);
  Store(w, x);
}

void DecFromDbl(void* x, double v) {
  // General format with 15 significant digits, always with "." whatever the locale.
  char text[64];
  auto res = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::general, 15);
  *res.ptr = 0;
  Wide w;
  Parse(text, w);  // "inf" and "nan" hold no digits and read as 0
  Store(w, x);
}

int DecComp(const void* a, const void* b) {
  Wide x, y;
  Load(a, x);
  Load(b, y);
  return Compare(x, y);
}
int DecIsZero(const void* x) {
  Wide w;
  Load(x, w);
  return w.count == 0;
}
void DecZero(void* x) { std::memset(x, 0, sizeof(DecimalNumber)); }
void DecMax(void* x) {
  DecimalNumber d;
  StoreMax(d, false);
  std::memcpy(x, &d, sizeof d);
}
void DecMin(void* x) {
  DecimalNumber d;
  StoreMax(d, true);
  std::memcpy(x, &d, sizeof d);
}
// a = a op b on the unpacked form.
template <typename Op>
void Apply(void* a, const void* b, Op op) {
  Wide x, y;
  Load(a, x);
  Load(b, y);
  op(x, y);
  Store(x, a);
}
void DecAdd(void* a, const void* b) {
  Apply(a, b, [](Wide& x, const Wide& y) { Add(x, y, false); });
}
void DecSub(void* a, const void* b) {
  Apply(a, b, [](Wide& x, const Wide& y) { Add(x, y, true); });
}
void DecMul(void* a, const void* b) {
  Apply(a, b, [](Wide& x, const Wide& y) { Mul(x, y, x); });
}
void DecDiv(void* a, const void* b) {
  Apply(a, b, [](Wide& x, const Wide& y) { Div(x, y, x); });
}
void DecInt(void* a) {
  Wide w;
  Load(a, w);
  if (w.exp < 0) {
    Raise(w, -w.exp);
    Normalise(w);
  }
  Store(w, a);
}

}  // namespace

const NumKind kDecimalKind = {
    NUM_KIND_DECIMAL, sizeof(DecimalNumber),
    DecToStr,         DecFromStr,
    DecFromInt,       DecFromDbl,
    DecComp,          DecIsZero,
    DecZero,          DecMin,
    DecMax,           DecAdd,
    DecSub,           DecMul,
    DecDiv,           DecInt,
};

int DecimalFromStr(void* x, const char* text) { return FromText(x, text, true); }

char* DecimalToStr(const void* x, char* buf, int width, int decimals) {
  Wide w;
  Load(x, w);
  if (width > 0) {
    *WriteExact(w, buf) = 0;
    return buf;
  }
  // The plain form, then the rules of NumToStr for Width <= 0 applied in place: Decimals 0
  // cuts at the point, more cut the fraction there or (Width 0) pad it with zeros up to the
  // text's room; Width or Decimals below 0 drop the zeros a cut left; "-0" is "0".
  int dot;
  char* end = WritePlain(w, buf, &dot);
  size_t n = static_cast<size_t>(end - buf);
  const size_t room = kTextMax - 1;
  if (decimals == 0) {
    if (dot >= 0) n = static_cast<size_t>(dot);
    dot = -1;
  } else if (decimals > 0) {
    const size_t want = static_cast<size_t>(decimals);
    if (dot >= 0) {
      const size_t frac = n - static_cast<size_t>(dot) - 1;
      if (frac > want) {
        n = static_cast<size_t>(dot) + 1 + want;
      } else if (width == 0) {
        size_t pad = std::min(want - frac, room - std::min(room, n));
        std::memset(buf + n, '0', pad);
        n += pad;
      }
    } else if (width == 0) {
      buf[n++] = '.';
      size_t pad = std::min(want, room - std::min(room, n));
      std::memset(buf + n, '0', pad);
      n += pad;
    }
  }
  if ((width < 0 || decimals < 0) && dot >= 0) {
    while (buf[n - 1] == '0') n--;
    if (buf[n - 1] == '.') n--;
  }
  if (n == 2 && buf[0] == '-' && buf[1] == '0') n = 1, buf[0] = '0';
  buf[std::min(n, room)] = 0;
  return buf;
}

}  // namespace numlib
