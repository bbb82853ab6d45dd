// The flat Num interface: the process-wide current kind with its static text buffer, the
// text post-processing of NumToStr and the number extent of NumFromStr, shared by every kind.
// The same operations bound to one kind for good are the NumKindApi tables, so a caller that
// shares the process with another user of numlib keeps its kind whatever the other selects.
#include <cstring>
#include <string>

#include "kinds.h"
#include "limits.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace numlib {

size_t NumberExtent(const char* t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0;
  while (t[i] == ' ' || t[i] == '\t') i++;
  if (t[i] == '-' || t[i] == '+') i++;
  size_t digits = 0;
  while (digit(t[i])) i++, digits++;
  if (t[i] == '.') {
    i++;
    while (digit(t[i])) i++, digits++;
  }
  if (digits > 0 && (t[i] == 'E' || t[i] == 'e')) {
    size_t j = i + 1;
    if (t[j] == '-' || t[j] == '+') j++;
    if (digit(t[j])) {
      while (digit(t[j])) j++;
      i = j;
    }
  }
  return i;
}

namespace {

const NumKind* const kKinds[6] = {&kDoubleKind, &kExtendedKind, &kInt64Kind,
                                  &kFixedKind,  &kFixed2Kind,   &kDecimalKind};

int KindIndex(int kind) { return kind >= 1 && kind <= 5 ? kind : 0; }

struct State {
  const NumKind* kind = &kDoubleKind;  // kind 0 from load on
  char text[kTextMax] = {};
};
State g_state;
char g_kind_text[6][kTextMax];  // the NumKindApi tables' own text buffers

// A scratch value block for a converted int; aligned for every kind.
struct alignas(16) Slot {
  unsigned char bytes[NUM_VALUE_MAX];
};

// The NumToStr rules that follow the kind's own text, for Width <= 0. A text in exponent
// form (kinds 0 to 4 write one for very large or small values) keeps its mantissa as the kind
// wrote it: cutting or padding the mantissa's fraction would change the number by orders of
// magnitude (1.5E+20 cut at its point would read as 1E+20).
void PostProcess(std::string& s, int width, int decimals) {
  if (s.find_first_of("eE") == std::string::npos) {
    const size_t room = kTextMax - 1;
    size_t dot = s.find('.');
    if (decimals == 0) {
      if (dot != std::string::npos) s.resize(dot);
    } else if (decimals > 0) {
      size_t want = static_cast<size_t>(decimals);
      if (dot != std::string::npos) {
        size_t frac = s.size() - dot - 1;
        if (frac > want)
          s.resize(dot + 1 + want);
        else if (width == 0)
          s.append(std::min(want - frac, room - std::min(room, s.size())), '0');
      } else if (width == 0) {
        s += '.';
        s.append(std::min(want, room - std::min(room, s.size())), '0');
      }
    }
    if ((width < 0 || decimals < 0) && s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  if (s == "-0") s = "0";
}

char* ToStr(const NumKind& k, const void* x, char* buf, int width, int decimals) {
  try {
    if (!x) {
      buf[0] = 0;
      return buf;
    }
    if (&k == &kDecimalKind) return DecimalToStr(x, buf, width, decimals);
    if (width > 0) {
      // No post-processing: the kind's own text is the answer, but never a negative zero.
      k.ToStr(x, buf, width, decimals);
      if (std::strcmp(buf, "-0") == 0) std::strcpy(buf, "0");
      return buf;
    }
    char raw[kTextMax];
    k.ToStr(x, raw, width, decimals);
    std::string s(raw);
    PostProcess(s, width, decimals);
    size_t n = std::min<size_t>(s.size(), kTextMax - 1);
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
  } catch (...) {
    buf[0] = 0;
  }
  return buf;
}

int FromStr(const NumKind& k, void* x, const char* text) {
  if (!x) return 0;
  try {
    // The whole extent is read, however long: cutting it at a fixed length would change the
    // number itself (a long integer would lose its magnitude, an exponent after the cut
    // would be ignored). Every kind reads no further than the extent, so the text is handed
    // over as it stands.
    if (!text) text = "";
    if (&k == &kDecimalKind) return DecimalFromStr(x, text);
    return k.FromStr(x, text);
  } catch (...) {
    k.Zero(x);
    return 0;
  }
}

void FromInt(const NumKind& k, void* x, int v) {
  if (x) k.FromInt(x, v);
}
void FromDbl(const NumKind& k, void* x, double v) {
  if (!x) return;
  try {
    k.FromDbl(x, v);
  } catch (...) {
    k.Zero(x);
  }
}
void Copy(const NumKind& k, void* dst, const void* src) {
  if (dst && src) std::memmove(dst, src, k.size);
}
int Comp(const NumKind& k, const void* a, const void* b) { return a && b ? k.Comp(a, b) : 0; }
int CompInt(const NumKind& k, const void* a, int v) {
  if (!a) return 0;
  Slot t;
  k.FromInt(t.bytes, v);
  return k.Comp(a, t.bytes);
}
int IsZero(const NumKind& k, const void* x) { return x && k.IsZero(x) ? -1 : 0; }
void Zero(const NumKind& k, void* x) {
  if (x) k.Zero(x);
}
void Min(const NumKind& k, void* x) {
  if (x) k.Min(x);
}
void Max(const NumKind& k, void* x) {
  if (x) k.Max(x);
}
void Add(const NumKind& k, void* a, const void* b) {
  if (a && b) k.Add(a, b);
}
void Sub(const NumKind& k, void* a, const void* b) {
  if (a && b) k.Sub(a, b);
}
void Mul(const NumKind& k, void* a, const void* b) {
  if (a && b) k.Mul(a, b);
}
void Div(const NumKind& k, void* a, const void* b) {
  if (a && b) k.Div(a, b);
}
void Inc(const NumKind& k, void* a, int v) {
  if (!a) return;
  Slot t;
  k.FromInt(t.bytes, v);
  k.Add(a, t.bytes);
}
void Dec(const NumKind& k, void* a, int v) {
  if (!a) return;
  Slot t;
  k.FromInt(t.bytes, v);
  k.Sub(a, t.bytes);
}
void Int(const NumKind& k, void* x) {
  if (x) k.Int(x);
}
void Frac(const NumKind& k, void* x) {
  if (!x) return;
  Slot t;
  std::memcpy(t.bytes, x, k.size);
  k.Int(t.bytes);
  k.Sub(x, t.bytes);
}

// One table per kind: every entry fixed to kind K.
template <int K>
struct Bound {
  static const NumKind& k() { return *kKinds[K]; }
  static char* ToStr(const void* x, char* buf, int w, int d) {
    return numlib::ToStr(k(), x, buf ? buf : g_kind_text[K], w, d);
  }
  static int FromStr(void* x, const char* t) { return numlib::FromStr(k(), x, t); }
  static void FromInt(void* x, int v) { numlib::FromInt(k(), x, v); }
  static void FromDbl(void* x, double v) { numlib::FromDbl(k(), x, v); }
  static void Copy(void* d, const void* s) { numlib::Copy(k(), d, s); }
  static int Comp(const void* a, const void* b) { return numlib::Comp(k(), a, b); }
  static int CompInt(const void* a, int v) { return numlib::CompInt(k(), a, v); }
  static int IsZero(const void* x) { return numlib::IsZero(k(), x); }
  static void Zero(void* x) { numlib::Zero(k(), x); }
  static void Min(void* x) { numlib::Min(k(), x); }
  static void Max(void* x) { numlib::Max(k(), x); }
  static void Add(void* a, const void* b) { numlib::Add(k(), a, b); }
  static void Sub(void* a, const void* b) { numlib::Sub(k(), a, b); }
  static void Mul(void* a, const void* b) { numlib::Mul(k(), a, b); }
  static void Div(void* a, const void* b) { numlib::Div(k(), a, b); }
  static void Inc(void* a, int v) { numlib::Inc(k(), a, v); }
  static void Dec(void* a, int v) { numlib::Dec(k(), a, v); }
  static void Int(void* x) { numlib::Int(k(), x); }
  static void Frac(void* x) { numlib::Frac(k(), x); }
  static constexpr NumApi api() {
    return NumApi{K,       K == 5 ? 24 : K == 1 ? 10 : 8,
                  ToStr,   FromStr,
                  FromInt, FromDbl,
                  Copy,    Comp,
                  CompInt, IsZero,
                  Zero,    Min,
                  Max,     Add,
                  Sub,     Mul,
                  Div,     Inc,
                  Dec,     Int,
                  Frac};
  }
};

const NumApi kApis[6] = {Bound<0>::api(), Bound<1>::api(), Bound<2>::api(),
                         Bound<3>::api(), Bound<4>::api(), Bound<5>::api()};

const NumKind& Cur() { return *g_state.kind; }

}  // namespace
}  // namespace numlib

using numlib::Cur;

extern "C" {

PAXMERE_EXPORT const NumKind* NumSetup(int kind) {
  numlib::g_state.kind = numlib::kKinds[numlib::KindIndex(kind)];
  return numlib::g_state.kind;
}
PAXMERE_EXPORT int NumSize(void) { return Cur().size; }
PAXMERE_EXPORT int NumType(void) { return Cur().kind; }
PAXMERE_EXPORT char* NumToStr(const void* x, char* buf, int width, int decimals) {
  return numlib::ToStr(Cur(), x, buf ? buf : numlib::g_state.text, width, decimals);
}
PAXMERE_EXPORT int NumFromStr(void* x, const char* text) { return numlib::FromStr(Cur(), x, text); }
PAXMERE_EXPORT void NumFromInt(void* x, int v) { numlib::FromInt(Cur(), x, v); }
PAXMERE_EXPORT void NumFromDbl(void* x, double v) { numlib::FromDbl(Cur(), x, v); }
PAXMERE_EXPORT void NumCopy(void* dst, const void* src) { numlib::Copy(Cur(), dst, src); }
PAXMERE_EXPORT int NumComp(const void* a, const void* b) { return numlib::Comp(Cur(), a, b); }
PAXMERE_EXPORT int NumCompInt(const void* a, int v) { return numlib::CompInt(Cur(), a, v); }
PAXMERE_EXPORT int NumIsZero(const void* x) { return numlib::IsZero(Cur(), x); }
PAXMERE_EXPORT void NumZero(void* x) { numlib::Zero(Cur(), x); }
PAXMERE_EXPORT void NumMin(void* x) { numlib::Min(Cur(), x); }
PAXMERE_EXPORT void NumMax(void* x) { numlib::Max(Cur(), x); }
PAXMERE_EXPORT void NumAdd(void* a, const void* b) { numlib::Add(Cur(), a, b); }
PAXMERE_EXPORT void NumSub(void* a, const void* b) { numlib::Sub(Cur(), a, b); }
PAXMERE_EXPORT void NumMul(void* a, const void* b) { numlib::Mul(Cur(), a, b); }
PAXMERE_EXPORT void NumDiv(void* a, const void* b) { numlib::Div(Cur(), a, b); }
PAXMERE_EXPORT void NumInc(void* a, int v) { numlib::Inc(Cur(), a, v); }
PAXMERE_EXPORT void NumDec(void* a, int v) { numlib::Dec(Cur(), a, v); }
PAXMERE_EXPORT void NumInt(void* x) { numlib::Int(Cur(), x); }
PAXMERE_EXPORT void NumFrac(void* x) { numlib::Frac(Cur(), x); }
PAXMERE_EXPORT const NumApi* NumKindApi(int kind) {
  return &numlib::kApis[numlib::KindIndex(kind)];
}

}  // extern "C"
