// Kind 5, the decimal number: ten base-10000 groups, a sign and an exponent in groups, in the
// caller's 24-byte DecimalNumber block. Everything here works on Wide, an unpacked form with
// twenty groups and an int exponent, and packs the result back through Store, the one place
// that keeps the exponent inside its byte. Precision beyond ten groups is dropped by
// truncation toward zero at the steps where the groups run out, so results are exactly what
// the alignment rules below give, not an exactly rounded quotient or sum.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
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

struct Wide {
  int count = 0;
  bool neg = false;
  int exp = 0;
  uint32_t g[kWideGroups + 2] = {};  // two spare groups for the division remainder
};

void Clear(Wide& w) { w = Wide{}; }

// Folds zero groups at the bottom into the exponent and drops zero groups at the top.
void Normalise(Wide& w) {
  // Most values arrive normalised already (every stored value is).
  if (w.count > 0 && w.g[0] != 0 && w.g[w.count - 1] != 0) return;
  int z = 0;
  while (z < w.count && w.g[z] == 0) z++;
  if (z == w.count) {
    Clear(w);
    return;
  }
  if (z > 0) {
    for (int i = z; i < w.count; i++) w.g[i - z] = w.g[i];
    for (int i = w.count - z; i < w.count; i++) w.g[i] = 0;
    w.count -= z;
    w.exp += z;
  }
  while (w.count > 0 && w.g[w.count - 1] == 0) w.count--;
}

// Raises the exponent by d, dropping the d lowest groups.
void Raise(Wide& w, int d) {
  if (d <= 0) return;
  if (d >= w.count) {
    Clear(w);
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
    Clear(w);
    w.exp = e;
    return;
  }
  for (int i = w.count - 1; i >= 0; i--) w.g[i + d] = w.g[i];
  for (int i = 0; i < d; i++) w.g[i] = 0;
  w.count += d;
  w.exp -= d;
}

Wide Load(const void* p) {
  DecimalNumber d;
  std::memcpy(&d, p, sizeof d);
  Wide w;
  // A block that was never a valid value (garbage from the caller) still reads as some
  // number: counts and groups are clamped so no loop below runs past its arrays.
  w.count = std::min<int>(d.GroupCount, kGroups);
  w.neg = d.Negative != 0;
  w.exp = d.Exponent;
  for (int i = 0; i < w.count; i++) w.g[i] = std::min<uint32_t>(d.Groups[i], kBase - 1);
  Normalise(w);
  return w;
}

void StoreMax(DecimalNumber& d, bool neg) {
  d = DecimalNumber{};
  d.GroupCount = kGroups;
  d.Negative = neg ? 1 : 0;
  d.Exponent = kMaxExponent;
  for (auto& g : d.Groups) g = kBase - 1;
}

void Store(Wide w, void* p) {
  Normalise(w);
  if (w.count > kGroups) {
    Raise(w, w.count - kGroups);
    Normalise(w);
  }
  if (w.count > 0 && w.exp < kMinExponent) {
    Raise(w, kMinExponent - w.exp);
    Normalise(w);
  }
  DecimalNumber d{};
  if (w.count > 0 && w.exp > kMaxExponent) {
    StoreMax(d, w.neg);
  } else if (w.count > 0) {
    d.GroupCount = static_cast<uint8_t>(w.count);
    d.Negative = w.neg ? 1 : 0;
    d.Exponent = static_cast<int8_t>(w.exp);
    for (int i = 0; i < w.count; i++) d.Groups[i] = static_cast<uint16_t>(w.g[i]);
  }
  std::memcpy(p, &d, sizeof d);
}

int CompareMag(const Wide& a, const Wide& b) {
  if (a.count == 0) return b.count == 0 ? 0 : -1;
  if (b.count == 0) return 1;
  int ta = a.exp + a.count, tb = b.exp + b.count;
  if (ta != tb) return ta > tb ? 1 : -1;
  int low = std::min(a.exp, b.exp);
  for (int pos = ta - 1; pos >= low; pos--) {
    uint32_t ga = (pos >= a.exp && pos < ta) ? a.g[pos - a.exp] : 0;
    uint32_t gb = (pos >= b.exp && pos < tb) ? b.g[pos - b.exp] : 0;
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

// Brings both to one exponent: the one with the larger exponent comes down as far as its free
// groups allow, the other goes up to meet it and loses its lowest groups.
void Align(Wide& x, Wide& y) {
  Wide& hi = x.exp >= y.exp ? x : y;
  Wide& lo = x.exp >= y.exp ? y : x;
  int diff = hi.exp - lo.exp;
  int down = std::min(diff, kGroups - hi.count);
  Lower(hi, down, kGroups);
  Raise(lo, diff - down);
  lo.exp = hi.exp;  // also for a lo that became zero
}

Wide AddMag(Wide x, Wide y) {
  Align(x, y);
  Wide r;
  r.exp = x.exp;
  uint32_t carry = 0;
  for (int i = 0; i < kGroups; i++) {
    uint32_t s = x.g[i] + y.g[i] + carry;
    carry = s >= kBase;
    r.g[i] = carry ? s - kBase : s;
  }
  r.count = kGroups;
  if (carry) {
    for (int i = 1; i < kGroups; i++) r.g[i - 1] = r.g[i];
    r.g[kGroups - 1] = carry;
    r.exp++;
  }
  Normalise(r);
  return r;
}

// |big| - |small| for |big| > |small|.
Wide SubMag(Wide big, Wide small) {
  Align(big, small);
  Wide r;
  r.exp = big.exp;
  int borrow = 0;
  for (int i = 0; i < kGroups; i++) {
    int s = static_cast<int>(big.g[i]) - static_cast<int>(small.g[i]) - borrow;
    borrow = s < 0;
    r.g[i] = static_cast<uint32_t>(s + (borrow ? kBase : 0));
  }
  r.count = kGroups;
  Normalise(r);
  return r;
}

Wide Add(const Wide& a, const Wide& b, bool negate_b) {
  if (b.count == 0) return a;
  bool bneg = b.neg != negate_b;
  if (a.count == 0) {
    Wide r = b;
    r.neg = bneg;
    return r;
  }
  Wide r;
  if (a.neg == bneg) {
    r = AddMag(a, b);
    r.neg = a.neg;
  } else {
    int m = CompareMag(a, b);
    if (m == 0) return Wide{};
    r = m > 0 ? SubMag(a, b) : SubMag(b, a);
    r.neg = m > 0 ? a.neg : bneg;
  }
  if (r.count == 0) r.neg = false;
  return r;
}

Wide Mul(const Wide& a, const Wide& b) {
  if (a.count == 0 || b.count == 0) return Wide{};
  uint64_t col[kWideGroups] = {};
  for (int i = 0; i < a.count; i++)
    for (int j = 0; j < b.count; j++) col[i + j] += uint64_t{a.g[i]} * b.g[j];
  Wide r;
  uint64_t carry = 0;
  // Columns above a.count + b.count are zero and so stay; the carry ends inside.
  const int used = std::min(a.count + b.count, kWideGroups);
  for (int k = 0; k < used; k++) {
    uint64_t v = col[k] + carry;
    r.g[k] = static_cast<uint32_t>(v % kBase);
    carry = v / kBase;
  }
  r.count = used;
  r.exp = a.exp + b.exp;
  r.neg = a.neg != b.neg;
  Normalise(r);
  if (r.count > kGroups) {
    Raise(r, r.count - kGroups);
    Normalise(r);
  }
  return r;
}

// One quotient group of the long division: the number of times v (n groups) goes into r
// (n + 1 groups, r < 10000 v); r keeps the remainder. The estimate from the top groups is
// within a couple of the answer, and the corrections make it exact.
uint32_t DivStep(uint32_t* r, const uint32_t* v, int n) {
  uint64_t q;
  if (n == 1) {
    uint64_t num = uint64_t{r[1]} * kBase + r[0];
    q = num / v[0];
    r[0] = static_cast<uint32_t>(num % v[0]);
    r[1] = 0;
    return static_cast<uint32_t>(q);
  }
  uint64_t num = (uint64_t{r[n]} * kBase + r[n - 1]) * kBase + r[n - 2];
  uint64_t den = uint64_t{v[n - 1]} * kBase + v[n - 2];
  q = std::min<uint64_t>(num / den, kBase - 1);
  // r -= q v over n + 1 groups; a borrow out means q was too large.
  int64_t borrow = 0;
  uint64_t carry = 0;
  for (int i = 0; i <= n; i++) {
    uint64_t p = (i < n ? q * v[i] : 0) + carry;
    carry = p / kBase;
    int64_t t = static_cast<int64_t>(r[i]) - static_cast<int64_t>(p % kBase) - borrow;
    borrow = t < 0;
    r[i] = static_cast<uint32_t>(t + (borrow ? kBase : 0));
  }
  while (borrow) {  // add v back until the complement wraps round
    q--;
    uint32_t c = 0;
    for (int i = 0; i <= n; i++) {
      uint32_t s = r[i] + (i < n ? v[i] : 0) + c;
      r[i] = s % kBase;
      c = s / kBase;
    }
    if (c) borrow = 0;
  }
  for (;;) {  // r >= v: one more
    bool ge = r[n] > 0;
    if (!ge) {
      ge = true;
      for (int i = n - 1; i >= 0; i--) {
        if (r[i] != v[i]) {
          ge = r[i] > v[i];
          break;
        }
      }
    }
    if (!ge) break;
    int b = 0;
    for (int i = 0; i <= n; i++) {
      int s = static_cast<int>(r[i]) - static_cast<int>(i < n ? v[i] : 0) - b;
      b = s < 0;
      r[i] = static_cast<uint32_t>(s + (b ? kBase : 0));
    }
    q++;
  }
  return static_cast<uint32_t>(q);
}

Wide Div(Wide a, Wide b) {
  if (a.count == 0 || b.count == 0) return Wide{};  // a zero divisor gives zero, no error
  if (a.count < b.count) Lower(a, b.count - a.count, kWideGroups);
  if (b.count < a.count) Lower(b, a.count - b.count, kWideGroups);
  int n = b.count;
  bool below = false;
  for (int i = n - 1; i >= 0; i--) {
    if (a.g[i] != b.g[i]) {
      below = a.g[i] < b.g[i];
      break;
    }
  }
  if (below) Lower(a, 1, kWideGroups);
  uint32_t r[kWideGroups + 2] = {};
  for (int i = 0; i < a.count; i++) r[i] = a.g[i];
  Wide q;
  for (int k = 0; k < kGroups; k++) {
    q.g[kGroups - 1 - k] = DivStep(r, b.g, n);
    bool zero = true;
    for (int i = 0; i <= n; i++) zero = zero && r[i] == 0;
    if (zero) break;
    for (int i = n; i > 0; i--) r[i] = r[i - 1];
    r[0] = 0;
  }
  q.count = kGroups;
  q.exp = a.exp - b.exp - (kGroups - 1);
  q.neg = a.neg != b.neg;
  Normalise(q);
  return q;
}

Wide FromUnsigned(uint32_t m, bool neg) {
  Wide w;
  for (int i = 0; m > 0; i++, m /= kBase) w.g[i] = m % kBase, w.count = i + 1;
  w.neg = neg;
  Normalise(w);
  return w;
}

Wide PowerOfTen(int k) { return FromUnsigned(k == 1 ? 10 : k == 2 ? 100 : 1000, false); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One group of four digits of s[from, to), padded with zeros on the right to four.
uint32_t GroupOf(const char* s, int from, int to) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v = v * 10 + (from + i < to ? s[from + i] - '0' : 0);
  return v;
}

void ReportDigitsLost(const char* text) {
  std::string line = "numlib: integer digits dropped reading [";
  line.append(text, strnlen(text, kLogQuoteMax));
  line += ']';
  plat::Log(line, 4);
}

// Reads the number at the start of text; false when integer digits had to be dropped.
bool Parse(const char* s, Wide& out) {
  Wide w;
  bool ok = true;
  int i = 0;
  while (s[i] == ' ' || s[i] == '\t') i++;
  if (s[i] == '-' || s[i] == '+') w.neg = s[i++] == '-';
  while (s[i] == '0') i++;
  int i0 = i;
  while (IsDigit(s[i])) i++;
  int ndig = i - i0;
  if (ndig > 0) {
    // Groups counted in fours from the last integer digit; zero groups at the bottom go into
    // the exponent, and of more than ten groups only the ten highest are kept.
    int ngroups = (ndig + 3) / 4;
    auto group = [&](int k) {  // k = 0 is the lowest
      int to = i0 + ndig - 4 * k;
      int from = std::max(i0, to - 4);
      uint32_t v = 0;
      for (int j = from; j < to; j++) v = v * 10 + (s[j] - '0');
      return v;
    };
    int low = 0;
    while (group(low) == 0) low++;  // the top group holds the first (non-zero) digit
    if (ngroups - low > kGroups) {
      low = ngroups - kGroups;
      ok = false;
    }
    w.exp = low;
    for (int k = low; k < ngroups; k++) w.g[k - low] = group(k);
    w.count = ngroups - low;
  }
  if (s[i] == '.') {
    i++;
    int f0 = i;
    while (IsDigit(s[i])) i++;
    int f1 = i;
    while (f1 > f0 && s[f1 - 1] == '0') f1--;
    int nf = f1 - f0;
    if (nf > 0 && ndig > 0) {
      int room = kGroups - w.count - w.exp;
      int fg = std::min(room, (nf + 3) / 4);
      if (fg > 0) {
        // The integer groups move up past their folded zero groups and the fraction groups.
        int shift = w.exp + fg;
        for (int k = w.count - 1; k >= 0; k--) w.g[k + shift] = w.g[k];
        for (int k = 0; k < shift; k++) w.g[k] = 0;
        for (int j = 0; j < fg; j++) w.g[fg - 1 - j] = GroupOf(s, f0 + 4 * j, f1);
        w.count += shift;
        w.exp = -fg;
      }
    } else if (nf > 0) {
      int j = 0;
      while (GroupOf(s, f0 + 4 * j, f1) == 0) j++;  // the last group holds a non-zero digit
      int avail = (nf + 3) / 4 - j;
      int keep = std::min(avail, kGroups);
      for (int k = 0; k < keep; k++) w.g[keep - 1 - k] = GroupOf(s, f0 + 4 * (j + k), f1);
      w.count = keep;
      w.exp = -(j + keep);
    }
  }
  Normalise(w);
  if (s[i] == 'E' || s[i] == 'e') {
    i++;
    bool eneg = false;
    if (s[i] == '-' || s[i] == '+') eneg = s[i++] == '-';
    int n = 0;
    while (IsDigit(s[i])) n = std::min(n * 10 + (s[i++] - '0'), kMaxTextExponent);
    if (eneg) n = -n;
    if (w.count > 0 && n != 0) {
      w.exp += n / 4;
      int r = (n < 0 ? -n : n) % 4;
      if (r) w = n > 0 ? Mul(w, PowerOfTen(r)) : Div(w, PowerOfTen(r));
    }
  }
  if (w.count == 0) w.neg = false;
  out = w;
  return ok;
}

// By hand: formatting through snprintf was the most part of writing a number.
void AppendGroup(std::string& s, uint32_t g, bool first) {
  char b[4] = {static_cast<char>('0' + g / 1000), static_cast<char>('0' + g / 100 % 10),
               static_cast<char>('0' + g / 10 % 10), static_cast<char>('0' + g % 10)};
  int skip = 0;
  if (first)
    while (skip < 3 && b[skip] == '0') skip++;
  s.append(b + skip, 4 - skip);
}

std::string Format(const Wide& w, int width) {
  if (w.count == 0) return "0";
  std::string s;
  if (w.neg) s += '-';
  if (width > 0) {
    for (int k = w.count - 1; k >= 0; k--) AppendGroup(s, w.g[k], k == w.count - 1);
    if (w.exp != 0) {
      s += 'E';
      s += std::to_string(w.exp * 4);
    }
    return s;
  }
  int p = w.count + w.exp;
  if (p > 0) {
    for (int k = w.count - 1, printed = 0; k >= 0; k--) {
      AppendGroup(s, w.g[k], printed == 0);
      if (++printed == p && k > 0) s += '.';
    }
    if (w.exp > 0) s.append(4 * w.exp, '0');
  } else {
    s += "0.";
    s.append(4 * -p, '0');
    for (int k = w.count - 1; k >= 0; k--) AppendGroup(s, w.g[k], false);
  }
  if (w.exp < 0) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// The raw entries of the kind table.
char* DecToStr(const void* x, char* buf, int width, int) {
  std::string s = Format(Load(x), width);
  size_t n = std::min<size_t>(s.size(), kTextMax - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  return buf;
}

int DecFromStr(void* x, const char* text) {
  Wide w;
  bool ok = Parse(text, w);
  if (!ok) ReportDigitsLost(text);
  Store(w, x);
  return ok ? 1 : 0;
}

void DecFromInt(void* x, int v) {
  uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  Store(FromUnsigned(m, v < 0), x);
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

int DecComp(const void* a, const void* b) { return Compare(Load(a), Load(b)); }
int DecIsZero(const void* x) { return Load(x).count == 0; }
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
void DecAdd(void* a, const void* b) { Store(Add(Load(a), Load(b), false), a); }
void DecSub(void* a, const void* b) { Store(Add(Load(a), Load(b), true), a); }
void DecMul(void* a, const void* b) { Store(Mul(Load(a), Load(b)), a); }
void DecDiv(void* a, const void* b) { Store(Div(Load(a), Load(b)), a); }
void DecInt(void* a) {
  Wide w = Load(a);
  if (w.exp < 0) Raise(w, -w.exp);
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

}  // namespace numlib
