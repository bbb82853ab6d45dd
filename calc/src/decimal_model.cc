// calcmpl's NumberModel. A number's payload is its exact text (numlib's width-1 form: 1.5 is
// "15000E-4", ten thousand "1E4"), or digits copied from a date, a time or a text, which are
// kept as they stand until they next go through numlib. A working Number holds numlib's
// 24-byte DecimalNumber.
//
// Between the steps of one run a computed number stays a DecimalNumber: its payload is the
// byte kWorking and the 24 bytes (no text starts with that byte). Turning every step's
// result into text and reading it back made up most of a formula's time, and the round trip
// changes nothing, since numlib keeps every DecimalNumber normalised. The text is made only
// where a number leaves the run (the result, debug lines); a compiled code never holds the
// working form. That text, FORMAT's digits and integer arguments are read straight off the
// groups of the block (numlib.h fixes its layout), not through a text made and read again;
// a block of any other shape than numlib's normal one goes through numlib's own text.
// Arithmetic and every text read go through the decimal table bound to kind 5, with
// buffers of our own, so neither another caller's kind nor numlib's shared text buffer
// reaches our results.
#include "decimal_model.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fcl {
namespace {

static_assert(sizeof(Number) >= sizeof(DecimalNumber), "a Number holds a DecimalNumber");

// Places beyond which a half adds nothing: numlib's smallest unit is 10^-512 (exponent byte
// -128 in groups of four), and its largest number has 548 digits.
constexpr int kMaxPlaces = 560;

constexpr uint8_t kWorking = 0x01;
constexpr size_t kWorkingLength = 1 + sizeof(DecimalNumber);

template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

DecimalNumber Block(const Number& n) {
  DecimalNumber d;
  std::memcpy(&d, n.bytes, sizeof d);
  return d;
}

// Whether a block has the one shape numlib gives every value (at most ten groups below
// 10000, the lowest and the highest in use non-zero; zero all bytes 0). Only such a block
// is read here group by group; any other goes through numlib's own text, which decides what
// it means.
bool Normal(const DecimalNumber& d) {
  if (d.Reserved != 0 || d.Negative > 1) return false;
  if (d.GroupCount == 0) return d.Negative == 0 && d.Exponent == 0;
  if (d.GroupCount > 10) return false;
  for (int i = 0; i < d.GroupCount; ++i)
    if (d.Groups[i] >= 10000) return false;
  return d.Groups[0] != 0 && d.Groups[d.GroupCount - 1] != 0;
}

// The group of 10000^p (0 outside the groups in use).
unsigned GroupAt(const DecimalNumber& d, int p) {
  int i = p - d.Exponent;
  return i >= 0 && i < d.GroupCount ? d.Groups[i] : 0;
}

// The number of digits before the point of a normal block (0 below 1).
int IntegerDigits(const DecimalNumber& d) {
  int top = d.GroupCount - 1 + d.Exponent;
  if (d.GroupCount == 0 || top < 0) return 0;
  unsigned g = d.Groups[d.GroupCount - 1];
  return 4 * top + (g >= 1000 ? 4 : g >= 100 ? 3 : g >= 10 ? 2 : 1);
}

// Two digits of every number below 100, for writing groups two digits at a time.
constexpr struct Pairs {
  char d[200] = {};
  constexpr Pairs() {
    for (int i = 0; i < 100; ++i)
      d[2 * i] = static_cast<char>('0' + i / 10), d[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
} kPairs;

// Four digits of a group, or only its significant ones when first.
char* Group(char* out, unsigned g, bool first) {
  char four[4];
  std::memcpy(four, kPairs.d + 2 * (g / 100), 2);
  std::memcpy(four + 2, kPairs.d + 2 * (g % 100), 2);
  if (!first) {
    std::memcpy(out, four, 4);
    return out + 4;
  }
  int from = g >= 1000 ? 0 : g >= 100 ? 1 : g >= 10 ? 2 : 3;
  for (int i = from; i < 4; ++i) *out++ = four[i];
  return out;
}

// numlib's exact text of a normal block (its width-1 form: the groups' digits, then "E" and
// the exponent in digits unless it is 0), NUL-terminated; its length.
size_t ExactText(const DecimalNumber& d, char* out) {
  char* p = out;
  if (d.GroupCount == 0) {
    *p++ = '0';
  } else {
    if (d.Negative) *p++ = '-';
    for (int i = d.GroupCount - 1; i >= 0; --i) p = Group(p, d.Groups[i], i == d.GroupCount - 1);
    if (d.Exponent != 0) {
      *p++ = 'E';
      int e = d.Exponent * 4;
      if (e < 0) *p++ = '-', e = -e;
      char rev[4];
      int n = 0;
      while (e) rev[n++] = static_cast<char>('0' + e % 10), e /= 10;
      while (n) *p++ = rev[--n];
    }
  }
  *p = 0;
  return static_cast<size_t>(p - out);
}

constexpr unsigned kTens[4] = {1, 10, 100, 1000};

Number FromBlock(const DecimalNumber& d) {
  Number n{};
  std::memcpy(n.bytes, &d, sizeof d);
  return n;
}

// digit x 10^k (digit 1 or 5) as numlib reads "1Ek" or "5Ek", if its group exponent fits the
// byte (numlib holds anything beyond at the end of its range: left to numlib's reading).
bool PowerBlock(unsigned digit, int k, DecimalNumber& d) {
  int group = k >= 0 ? k / 4 : -((-k + 3) / 4);  // rounded down
  if (group < -128 || group > 127) return false;
  d = DecimalNumber{};
  d.GroupCount = 1;
  d.Exponent = static_cast<int8_t>(group);
  d.Groups[0] = static_cast<uint16_t>(digit * kTens[k - 4 * group]);
  return true;
}

// A normal block cut toward zero to `places` decimals, normal again (zero all bytes 0).
DecimalNumber Cut(DecimalNumber d, int places) {
  for (int i = 0; i < d.GroupCount; ++i) {
    int low = 4 * (i + d.Exponent);  // the power of ten of the group's last digit
    if (low >= -places) break;       // this group and every one above it stay whole
    int drop = -places - low;
    d.Groups[i] = drop >= 4 ? 0 : static_cast<uint16_t>(d.Groups[i] - d.Groups[i] % kTens[drop]);
  }
  int z = 0;
  while (z < d.GroupCount && d.Groups[z] == 0) ++z;
  if (z == d.GroupCount) return DecimalNumber{};
  if (z > 0) {
    int n = d.GroupCount - z;
    std::memmove(d.Groups, d.Groups + z, n * sizeof d.Groups[0]);
    std::memset(d.Groups + n, 0, z * sizeof d.Groups[0]);
    d.GroupCount = static_cast<uint8_t>(n);
    d.Exponent = static_cast<int8_t>(d.Exponent + z);
  }
  return d;
}

// numlib's plain text of a normal block with exactly `decimals` decimals, cut or filled with
// zeros ("0" before the point of a number below 1, and "-0" written "0"); false when the text
// would be longer than numlib writes one, which then decides.
bool FixedPlain(const DecimalNumber& d, int decimals, std::string& text) {
  int top = d.GroupCount - 1 + d.Exponent;
  size_t integer = 1;
  if (d.GroupCount > 0 && top >= 0) {
    unsigned g = d.Groups[d.GroupCount - 1];
    integer = (g >= 1000 ? 4 : g >= 100 ? 3 : g >= 10 ? 2 : 1) + 4 * static_cast<size_t>(top);
  }
  size_t length = (d.Negative ? 1 : 0) + integer + (decimals > 0 ? 1 + decimals : 0);
  if (length > NUM_TEXT_MAX - 1) return false;
  char buf[NUM_TEXT_MAX + 8];
  char* out = buf;
  if (d.Negative) *out++ = '-';
  if (d.GroupCount > 0 && top >= 0) {
    for (int p = top; p >= 0; --p) out = Group(out, GroupAt(d, p), p == top);
  } else {
    *out++ = '0';
  }
  if (decimals > 0) {
    *out++ = '.';
    char* end = out + decimals;
    for (int p = -1; out < end; --p) out = Group(out, GroupAt(d, p), false);
    out = end;
  }
  text.assign(buf, out);
  if (text == "-0") text = "0";
  return true;
}

class Decimals final : public NumberModel {
 public:
  const NumApi* api = nullptr;

  int Mode() const override { return 1; }
  size_t PayloadLength(const uint8_t* p, size_t avail) const override {
    if (avail > 0 && p[0] == kWorking) return avail >= kWorkingLength ? kWorkingLength : 0;
    return LiteralLength(p, avail);
  }
  size_t LiteralLength(const uint8_t* p, size_t avail) const override {
    if (avail > 0 && p[0] == kWorking) return 0;
    const void* nul = std::memchr(p, 0, avail);
    return nul ? static_cast<const uint8_t*>(nul) - p + 1 : 0;
  }
  std::string LiteralPayload(const std::string& text) const override {
    std::string t = Text(Read(text.c_str()), 1, -1);
    t += '\0';
    return t;
  }
  Number FromPayload(const uint8_t* p) const override {
    if (p[0] == kWorking) {
      Number n{};
      std::memcpy(n.bytes, p + 1, sizeof(DecimalNumber));
      return n;
    }
    return Read(reinterpret_cast<const char*>(p));
  }
  size_t ToPayload(const Number& n, uint8_t* out) const override {
    out[0] = kWorking;
    std::memcpy(out + 1, n.bytes, sizeof(DecimalNumber));
    return kWorkingLength;
  }
  size_t OutPayload(const uint8_t* p, uint8_t* out) const override {
    if (p[0] != kWorking) return NumberModel::OutPayload(p, out);
    Number x = FromPayload(p);  // aligned for numlib
    const DecimalNumber d = Block(x);
    if (!Normal(d)) {
      char buf[NUM_TEXT_MAX];  // at most 47 bytes: sign, 40 digits, "E-512"
      api->ToStr(x.bytes, buf, 1, -1);
      buf[NUM_TEXT_MAX - 1] = 0;
      size_t n = std::strlen(buf) + 1;
      std::memcpy(out, buf, n);
      return n;
    }
    return ExactText(d, reinterpret_cast<char*>(out)) + 1;
  }
  Number FromAnswer(uint16_t word, const uint8_t* v) const override {
    // Numbers are answered as text whatever the high byte says (FCLMODE 1); a boolean may
    // still come in a binary form.
    if ((word & 0xFF) == kB) {
      switch (word >> 8) {
        case 0x10:
        case 0x90:
          return FromInt(Load<uint8_t>(v) != 0);
        case 0x20:
        case 0xA0:
          return FromInt(Load<uint16_t>(v) != 0);
        case 0x40:
        case 0xC0:
          return FromInt(Load<uint32_t>(v) != 0);
        case 0x80:
          return FromInt(Load<double>(v) != 0);
        default:
          break;
      }
    }
    return Read(reinterpret_cast<const char*>(v));
  }
  Number FromText(const char* text) const override { return Read(text); }
  size_t TextAsPayload(const std::string& text, uint8_t* out) const override {
    size_t n = std::min(text.size(), kMaxText);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return n + 1;
  }
  Number FromInt(int64_t v) const override {
    Number n{};
    if (v >= INT32_MIN && v <= INT32_MAX) {
      api->FromInt(n.bytes, static_cast<int>(v));
      return n;
    }
    return Read(std::to_string(v).c_str());
  }
  Number FromDouble(double v) const override {
    Number n{};
    api->FromDbl(n.bytes, v);
    return n;
  }
  int32_t ToInt(const Number& n) const override {
    // The integer part (the fraction cut) as a 32-bit int; beyond the range the nearest end
    // of it.
    const DecimalNumber d = Block(n);
    if (Normal(d)) {
      int64_t v = 0;
      for (int p = d.GroupCount - 1 + d.Exponent; p >= 0 && v <= 2147483648LL; --p)
        v = v * 10000 + GroupAt(d, p);
      if (d.Negative) v = -v;
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    }
    std::string t = Text(n, -1, 0);
    bool neg = !t.empty() && t[0] == '-';
    int64_t v = 0;
    for (size_t i = neg ? 1 : 0; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      v = v * 10 + (t[i] - '0');
      if (v > 2147483648LL) break;
    }
    if (neg) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
  void Add(Number& a, const Number& b) const override { api->Add(a.bytes, b.bytes); }
  void Sub(Number& a, const Number& b) const override { api->Sub(a.bytes, b.bytes); }
  void Mul(Number& a, const Number& b) const override { api->Mul(a.bytes, b.bytes); }
  void Div(Number& a, const Number& b) const override {
    if (IsZero(b)) {
      api->Zero(a.bytes);
    } else {
      api->Div(a.bytes, b.bytes);
    }
  }
  void Mod(Number& a, const Number& b) const override {
    // a - int(a / b) * b: the remainder keeps the dividend's sign.
    if (IsZero(b)) {
      api->Zero(a.bytes);
      return;
    }
    Number q = a;
    api->Div(q.bytes, b.bytes);
    api->Int(q.bytes);
    api->Mul(q.bytes, b.bytes);
    api->Sub(a.bytes, q.bytes);
  }
  void Neg(Number& a) const override {
    // The same groups with the other sign (what numlib's product with -1 gives).
    DecimalNumber d = Block(a);
    if (!Normal(d)) {
      Mul(a, FromInt(-1));
    } else if (d.GroupCount > 0) {
      d.Negative ^= 1;
      a = FromBlock(d);
    }
  }
  void Abs(Number& a) const override {
    if (api->CompInt(a.bytes, 0) < 0) Neg(a);
  }
  void Trunc(Number& a) const override { api->Int(a.bytes); }
  void Round(Number& a, int e) const override {
    e = std::clamp(e, -kMaxPlaces, kMaxPlaces);
    if (e <= 0) {
      AddHalf(a, -e);
      // Keeps -e decimals, cut.
      DecimalNumber d = Block(a);
      a = Normal(d) ? FromBlock(Cut(d, -e)) : Read(Text(a, -1, -e).c_str());
      return;
    }
    // A value with fewer integer digits than e is below half the unit and rounds to 0; the
    // unit itself may lie past the largest decimal, where numlib's sum and quotient saturate.
    if (DecimalNumber d = Block(a); Normal(d) && IntegerDigits(d) < e) {
      api->Zero(a.bytes);
      return;
    }
    AddHalf(a, -e);
    DecimalNumber u;
    Number unit = PowerBlock(1, e, u) ? FromBlock(u) : Read(("1E" + std::to_string(e)).c_str());
    api->Div(a.bytes, unit.bytes);
    api->Int(a.bytes);
    api->Mul(a.bytes, unit.bytes);
  }
  int Compare(const Number& a, const Number& b) const override {
    return api->Comp(a.bytes, b.bytes);
  }
  bool IsZero(const Number& a) const override { return api->IsZero(a.bytes) != 0; }
  std::string FixedText(const Number& a, int decimals, bool minus_zero) const override {
    decimals = std::clamp(decimals, 0, static_cast<int>(NUM_TEXT_MAX));
    Number x = a;
    AddHalf(x, std::min(decimals, kMaxPlaces));
    // Read back at d decimals, a negative value that shows only zeros becomes zero.
    DecimalNumber d = Block(x);
    std::string text;
    if (Normal(d) && FixedPlain(minus_zero ? d : Cut(d, decimals), decimals, text)) return text;
    if (!minus_zero) x = Read(Text(x, 0, decimals).c_str());
    return Text(x, 0, decimals);
  }
  std::string DebugNumber(const uint8_t* payload) const override {
    if (payload[0] == kWorking) return Text(FromPayload(payload), 1, -1);
    return reinterpret_cast<const char*>(payload);
  }
  std::string LogNumber(const Number& a) const override { return Text(a, -1, -1); }
  void FormatDigits(const Number& a, int decimals, Digits& r) const override {
    size_t want = std::min<size_t>(std::max(decimals, 0), kMaxText);
    const DecimalNumber d = Block(a);
    if (!Normal(d)) {
      TextDigits(a, decimals, r);
      return;
    }
    // Integer digits from the highest group down, the first without its leading zeros.
    char* out = r.digits;
    int top = d.GroupCount - 1 + d.Exponent;
    for (int p = top; p >= 0; --p) out = Group(out, GroupAt(d, p), p == top);
    r.integer = static_cast<size_t>(out - r.digits);
    // Fraction digits group by group from 10^-1 down, then cut to the decimals.
    for (int p = -1; static_cast<size_t>(out - r.digits) < r.integer + want; --p)
      out = Group(out, GroupAt(d, p), false);
    r.count = r.integer + want;
    // A negative number showing only zeros loses its sign, unless MinusZero says to keep it.
    bool shown = G().minus_zero;
    for (size_t i = 0; i < r.count && !shown; ++i) shown = r.digits[i] != '0';
    r.negative = d.Negative && shown;
    if (G().debug) {
      Number x = a;
      if (!G().minus_zero) x = Read(Text(x, 0, decimals).c_str());
      r.debug = Text(x, -1, -1);
    }
  }

 private:
  // FormatDigits through numlib's plain text, for a block numlib never gives.
  void TextDigits(const Number& a, int decimals, Digits& r) const {
    Number x = a;
    // The cut changes only the sign of a negative value that shows only zeros (its digits
    // beyond the decimals are cut below anyway) and the debug line's text of the value.
    if (!G().minus_zero && (G().debug || api->CompInt(x.bytes, 0) < 0))
      x = Read(Text(x, 0, decimals).c_str());
    std::string t = Text(x, -1, -1);
    if (G().debug) r.debug = t;
    r.negative = !t.empty() && t[0] == '-';
    if (r.negative) t.erase(0, 1);
    size_t dot = t.find('.');
    std::string integer = t.substr(0, dot);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    std::string fraction = dot == std::string::npos ? "" : t.substr(dot + 1);
    size_t want = std::min<size_t>(std::max(decimals, 0), kMaxText);
    fraction.resize(want, '0');
    r.integer = std::min(integer.size(), Digits::kRoom - want);
    std::memcpy(r.digits, integer.data(), r.integer);
    std::memcpy(r.digits + r.integer, fraction.data(), want);
    r.count = r.integer + want;
  }
  std::string Text(const Number& n, int width, int decimals) const {
    char buf[NUM_TEXT_MAX];
    api->ToStr(n.bytes, buf, width, decimals);
    buf[NUM_TEXT_MAX - 1] = 0;
    return buf;
  }
  // Every text becomes a number here; numlib answers 0 when integer digits were dropped
  // (more than 40 of them), and the caller must learn of it.
  Number Read(const char* text) const {
    Number n{};
    if (!api->FromStr(n.bytes, text))
      Report(2, "calcmpl: digits dropped reading number [%.64s]", text);
    return n;
  }
  // Moves a away from zero by half a unit of its d-th decimal place (d < 0: of 10^-d).
  void AddHalf(Number& a, int d) const {
    int sign = api->CompInt(a.bytes, 0);
    if (sign == 0) return;
    DecimalNumber h;
    Number half =
        PowerBlock(5, -(d + 1), h) ? FromBlock(h) : Read(("5E" + std::to_string(-(d + 1))).c_str());
    if (sign < 0) {
      api->Sub(a.bytes, half.bytes);
    } else {
      api->Add(a.bytes, half.bytes);
    }
  }
};

Decimals& Model() {
  static Decimals model;
  return model;
}

}  // namespace

const NumberModel& DecimalModel() { return Model(); }
void SetDecimalApi(const NumApi* api) { Model().api = api; }

}  // namespace fcl
