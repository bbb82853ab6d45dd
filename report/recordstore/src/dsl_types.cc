// Field types, string modes, temporary buffers and the conversion routine.
//
// Invariants: a converted text never holds more characters per element than the field's
// text width, and a number is never cut to fit: a value wider than its destination is an
// overflow and the conversion gives no result. Integer arithmetic runs in 64 bits with
// explicit overflow checks; scaled values print from exact integer digits.
#include "dsl_types.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "platform/memory.h"
#include "platform/sjis.h"
#include "report/startup.h"

namespace dsl {
namespace {

// Converts arrays of field elements between text, raw bytes and numbers, and supplies the string
// helpers and temporary buffers around that. ConvertData is the centre: it sizes the output with
// ConvertedSize, takes a buffer from TempAlloc when the caller brings none, then branches first on
// the destination type and then on the source. A FieldShape from MakeShape supplies widths and
// scale. One shared fill byte decides how text is measured, compared and padded. The buffer ring
// is guarded by the startup lock, which must be recursive because ConvertData holds it while
// calling TempAlloc and FreeData.
constexpr size_t kRingSize = 65536;
constexpr size_t kRingRequestMax = 256;  // larger requests go to the heap

// Holds 32 or 0. It is the padding byte and also the mode switch: with 0, text ends at its NUL and
// trailing blanks count; with 32 they do not.
std::atomic<int> g_fill{32};
// The 16-byte alignment, together with positions that advance in steps of 16, keeps each block
// aligned for any field type.
alignas(16) unsigned char g_ring[kRingSize];
size_t g_ring_pos = 0;
// SIZE_MAX means that there is no block to give back.
size_t g_ring_last = SIZE_MAX;  // start of the most recent ring request

// This pair is the double-byte space of Shift-JIS.
constexpr bool IsBlankPair(unsigned char a, unsigned char b) { return a == 0x81 && b == 0x40; }

struct Range {
  int64_t lo, hi;
};

Range RangeOf(int type) {
  switch (type) {
    case kSmall: return {-128, 127};
    case kUSmall: return {0, 255};
    case kShort: return {-32768, 32767};
    case kUShort: return {0, 65535};
    case kLong: return {INT32_MIN, INT32_MAX};
    case kULong: return {0, UINT32_MAX};
    default: return {0, 0};
  }
}

// Widening to 64 bits keeps both signed and unsigned values intact: a kULong of 4000000000 stays
// positive. The bytes are copied because an element may lie at an unaligned address.
int64_t GetInt(int type, const unsigned char* p) {
  switch (type) {
    case kSmall: return static_cast<int8_t>(p[0]);
    case kUSmall: return p[0];
    case kShort: { int16_t v; memcpy(&v, p, 2); return v; }
    case kUShort: { uint16_t v; memcpy(&v, p, 2); return v; }
    case kLong: { int32_t v; memcpy(&v, p, 4); return v; }
    case kULong: { uint32_t v; memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

// The range is checked before anything is written, so a refused value leaves its element
// untouched: 255 fits kUSmall, 256 and -1 do not. Signed and unsigned types of one size can then
// share a store, as their bit patterns agree.
bool PutInt(int type, unsigned char* p, int64_t v) {
  Range r = RangeOf(type);
  if (v < r.lo || v > r.hi) return false;
  switch (type) {
    case kSmall: case kUSmall: p[0] = static_cast<unsigned char>(v); break;
    case kShort: case kUShort: { uint16_t u = static_cast<uint16_t>(v); memcpy(p, &u, 2); break; }
    default: { uint32_t u = static_cast<uint32_t>(v); memcpy(p, &u, 4); break; }
  }
  return true;
}

// kExtend is stored in 8 bytes, just like kDouble, so both take the second path.
double GetFloat(int type, const unsigned char* p) {
  if (type == kFloat) {
    float f;
    memcpy(&f, p, 4);
    return f;
  }
  double d;
  memcpy(&d, p, 8);
  return d;
}

bool PutFloat(int type, unsigned char* p, double v) {
  if (type == kFloat) {
    float f = static_cast<float>(v);
    // Only a finite value that became infinite is an overflow, such as 1e39 in a single; an
    // infinity that came in as one is stored.
    if (std::isinf(f) && std::isfinite(v)) return false;  // beyond the single range
    memcpy(p, &f, 4);
  } else {
    memcpy(p, &v, 8);
  }
  return true;
}

// A double toward zero into 64 bits; false for NaN, infinities and values beyond.
bool Truncate(double v, int64_t* out) {
  if (!std::isfinite(v)) return false;
  double t = std::trunc(v);
  // The bounds differ on purpose: -2^63 fits in 64 bits but 2^63 does not, and casting a value out
  // of range would be undefined.
  if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) return false;
  *out = static_cast<int64_t>(t);
  return true;
}

// Written with scaling: the product moves 0.001 away from zero before the fraction is cut,
// so 123.456 x 100 = 12345.6 stores 12345 and -1.006 x 100 stores -100.
double ScaleForWrite(double product) { return product < 0 ? product - 0.001 : product + 0.001; }

// Reading a text element: blanks, a sign and digits (whole), or a full decimal number with
// a point and an exponent (fractional). A text without a number is 0.
size_t SkipBlanks(const char* s, size_t n) {
  size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Stops at the first character that is not a digit, so " -12.7" reads as -12 and a blank text as
// 0; only 64-bit overflow fails. Digits are gathered as a positive number, so the final negation
// cannot overflow.
bool ReadWhole(const char* s, size_t n, int64_t* out) {
  size_t i = SkipBlanks(s, n);
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, s[i] - '0', &v))
      return false;
  }
  *out = neg ? -v : v;
  return true;
}

// Scans the text by hand to find where the number ends, then lets from_chars read just that
// stretch; the text needs no terminator.
double ReadFraction(const char* s, size_t n) {
  size_t i = SkipBlanks(s, n);
  size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Covers blank text, a lone sign and a lone point before from_chars sees them.
  if (digits == 0) return 0.0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    // A second index probes the exponent, and i moves only if digits follow: "1.5e" still reads as
    // 1.5.
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && s[j] >= '0' && s[j] <= '9') {
      while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  const char* first = s + start;
  // from_chars accepts a leading minus but not a plus.
  if (*first == '+') ++first;
  double v = 0.0;
  auto r = std::from_chars(first, s + i, v);
  // from_chars leaves v unchanged here, so without this step "1e999" would read as 0. The infinity
  // makes Truncate refuse it for integer fields.
  if (r.ec == std::errc::result_out_of_range)
    v = (*first == '-') ? -HUGE_VAL : HUGE_VAL;
  return v;
}

// Prints one element right-aligned in width characters; false when it needs more.
bool PutText(std::string& out, const char* text, int width) {
  int n = static_cast<int>(strlen(text));
  // Too long a text is refused before anything is appended; otherwise each element takes exactly
  // width characters, which keeps the later ones in their columns.
  if (n > width) return false;
  out.append(static_cast<size_t>(width - n), ' ');
  out.append(text, static_cast<size_t>(n));
  return true;
}

// v / scale with decimals digits, exact ("%*.*f" of the quotient gives the same digits).
std::string ScaledText(int64_t v, int64_t scale, int decimals) {
  bool neg = v < 0;
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive
  // counterpart.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint64_t s = static_cast<uint64_t>(scale);
  std::string t = std::to_string(u / s);
  if (decimals > 0) {
    std::string frac = std::to_string(u % s);
    // The remainder loses its leading zeros as a number and gets them back here: 1205 with scale
    // 100 gives 12 and 5, printed as "12.05".
    t += "." + std::string(static_cast<size_t>(decimals) - frac.size(), '0') + frac;
  }
  // The sign is added last because the whole part may be 0: -5 with scale 100 must print "-0.05".
  return neg ? "-" + t : t;
}

}  // namespace

bool IsIntegerType(int type) { return type >= kSmall && type <= kULong; }
bool IsFloatType(int type) { return type == kFloat || type == kDouble || type == kExtend; }

int StorageSize(int type) {
  switch (type) {
    case kFloat: return 4;
    case kDouble: case kExtend: return 8;
    case kSmall: case kUSmall: return 1;
    case kShort: case kUShort: return 2;
    case kLong: case kULong: return 4;
    default: return 0;
  }
}

FieldShape MakeShape(int type, int length, int decimals, int group_size) {
  FieldShape f;
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  // Only raw and string types take their size from the arguments; numbers have a fixed size, and
  // their length serves the text width alone.
  if (type == kGroup) f.element_size = group_size;
  else if (type == kBinary || type == kString) f.element_size = length;
  else f.element_size = StorageSize(type);
  f.scale = 1;
  // Decimals turn into a power of ten for integers only. The loop stops at 18 because 10^19 no
  // longer fits in 64 signed bits.
  if (IsIntegerType(type) && decimals > 0)
    for (int i = 0; i < decimals && i < 18; ++i) f.scale *= 10;
  return f;
}

// For float types decimals are just the digits printed after the point; their values are never
// multiplied or divided.
bool Scales(const FieldShape& f) { return IsIntegerType(f.type) && f.decimals > 0; }

// Characters per element: two hex digits per binary byte, and for numbers the length plus a place
// for the sign unless unsigned, plus one for the point. With length 5 and 2 decimals, kShort takes
// 7 and kUShort 6.
int TextWidth(const FieldShape& f) {
  int d = f.decimals > 0 ? 1 : 0;
  switch (f.type) {
    case kGroup: return f.element_size;
    case kBinary: return 2 * f.length;
    case kString: return f.length;
    case kUSmall: case kUShort: case kULong: return f.length + d;
    default: return f.length + 1 + d;
  }
}

int FillByte() { return g_fill.load(); }

// Only mode 0 selects blanks, any other value selects zero. The result is the new fill byte, not
// the previous mode.
int SetStringMode(int mode) {
  int fill = mode == 0 ? 32 : 0;
  g_fill.store(fill);
  return fill;
}

// With zero fill this is the distance to the first NUL, or limit. With blank fill it is the
// position after the last non-blank character, so "AB  C  " measures 5. Null text or a limit below
// 1 gives 0.
int StrLenZ(const char* text, int limit) {
  if (!text || limit <= 0) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t lim = static_cast<size_t>(limit);
  if (FillByte() == 0) {
    const void* z = memchr(s, 0, lim);
    return z ? static_cast<int>(static_cast<const unsigned char*>(z) - s) : limit;
  }
  size_t end = 0, i = 0;
  while (i < lim && s[i]) {
    if (plat::IsLeadByte(s[i])) {
      // A lead byte without its second byte ends the text and is not counted.
      if (lim - i < 2 || s[i + 1] == 0) break;
      // A double-byte blank is stepped over like a single one, so it counts only when something
      // else follows.
      if (!IsBlankPair(s[i], s[i + 1])) end = i + 2;
      i += 2;
      continue;
    }
    if (s[i] != ' ') end = i + 1;
    ++i;
  }
  return static_cast<int>(end);
}

void StrCpyZ(char* dst, int dst_len, const char* src, int src_len) {
  if (!dst || dst_len <= 0) return;
  int n = FillByte() == 0 ? StrLenZ(src, std::min(dst_len, src_len)) : StrLenZ(src, src_len);
  if (n > dst_len) n = dst_len;
  // A cut at the destination length never keeps half a double-byte character.
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  int keep = 0;
  // Walks whole characters from the start, since a byte alone does not show whether it is a second
  // half. With room for 4 bytes, "A" and two double-byte characters keep 3 bytes, and the fourth
  // is filled.
  while (keep < n) {
    int w = plat::IsLeadByte(s[keep]) ? 2 : 1;
    if (keep + w > n) break;
    keep += w;
  }
  // memmove allows source and destination to overlap.
  if (keep) memmove(dst, src, static_cast<size_t>(keep));
  // Pads the whole rest of the field. A text that fills the field completely gets no terminator,
  // so readers must go by the length.
  memset(dst + keep, FillByte(), static_cast<size_t>(dst_len - keep));
}

// Returns -1, 0 or 1, and a null text counts as empty. Bytes compare as unsigned, so double-byte
// characters sort after ASCII.
int StrCmpZ(const char* a, int a_len, const char* b, int b_len) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  if (FillByte() == 0) {
    size_t na = StrLenZ(reinterpret_cast<const char*>(x), a_len);
    size_t nb = StrLenZ(reinterpret_cast<const char*>(y), b_len);
    size_t m = std::min(na, nb);
    int c = m ? memcmp(x, y, m) : 0;
    if (c) return c < 0 ? -1 : 1;
    // With zero fill, blanks are ordinary characters: after an equal start the shorter text is the
    // smaller one.
    return na == nb ? 0 : na < nb ? -1 : 1;
  }
  int na = StrLenZ(reinterpret_cast<const char*>(x), a_len);
  int nb = StrLenZ(reinterpret_cast<const char*>(y), b_len);
  int m = std::min(na, nb);
  int c = m > 0 ? memcmp(x, y, static_cast<size_t>(m)) : 0;
  if (c) return c < 0 ? -1 : 1;
  if (na == nb) return 0;
  // The shorter text counts as padded with blanks: the first non-blank of the longer decides.
  const unsigned char* rest = na > nb ? x : y;
  int i = m, end = std::max(na, nb);
  while (i < end && rest[i] == ' ') ++i;
  if (i >= end) return 0;
  unsigned char ch = rest[i];
  // The deciding character is compared with the blank that stands in for the shorter text. "AB"
  // against "AB" plus a tab gives 1, because the blank (32) is above the tab (9).
  if (na > nb) return ch < 32 ? -1 : 1;
  return ch > 32 ? -1 : 1;
}

// Returns zeroed memory, or null when the heap has none. Small blocks come from the ring and are
// valid only until it comes round: at 256 bytes each, request 257 lands on the first block again,
// freed or not.
void* TempAlloc(size_t size) {
  std::lock_guard<std::recursive_mutex> g(report::Startup().lock);
  if (size > kRingRequestMax) {
    void* p = plat::MemAlloc(size);
    if (p) memset(p, 0, size);
    return p;
  }
  if (g_ring_pos + size > kRingSize) g_ring_pos = 0;
  void* p = g_ring + g_ring_pos;
  memset(p, 0, size);
  g_ring_last = g_ring_pos;
  // Rounds up to the next multiple of 16, so 20 bytes take 32.
  g_ring_pos += (size + 15) & ~size_t{15};
  return p;
}

void FreeData(void* p) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> g(report::Startup().lock);
  unsigned char* b = static_cast<unsigned char*>(p);
  // The address alone tells ring blocks from heap blocks, so callers need not remember which they
  // got.
  if (b >= g_ring && b < g_ring + kRingSize) {
    // Only the newest ring block can be given back, by moving the position to its start. Older
    // ones are left for the ring to overwrite.
    if (static_cast<size_t>(b - g_ring) == g_ring_last) {
      g_ring_pos = g_ring_last;
      // Keeps a second free of the same block from moving the position back again.
      g_ring_last = SIZE_MAX;
    }
    return;
  }
  plat::MemFree(p);
}

// The bytes ConvertData may write, so a caller's own buffer needs at least this many. Text has 2
// bytes on top: three kLong elements of length 5 take 3 x 6 + 2 = 20. A negative count is treated
// as 0.
size_t ConvertedSize(const FieldShape& field, int dst_type, int count) {
  size_t n = static_cast<size_t>(count > 0 ? count : 0);
  if (dst_type == kString) return n * static_cast<size_t>(TextWidth(field)) + 2;
  if (dst_type == kGroup || dst_type == kBinary) return n * static_cast<size_t>(field.element_size);
  return n * static_cast<size_t>(StorageSize(dst_type));
}

// Returns dst, or a buffer the caller must release with FreeData when dst was null. On failure it
// returns null and gives the reason in status, which may itself be null. Direction matters only
// for scaled integer fields: writing multiplies by the scale, reading divides.
void* ConvertData(const FieldShape& field, int dst_type, void* dst, int src_type, const void* src,
                  int count, int direction, ConvertStatus* status, size_t src_size) {
  ConvertStatus dummy;
  ConvertStatus& st = status ? *status : dummy;
  st = ConvertStatus::kOk;
  if (dst_type < 0 || dst_type >= kTypeCount || src_type < 0 || src_type >= kTypeCount ||
      count < 1 || (!src && count > 0)) {
    st = ConvertStatus::kBadType;
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(report::Startup().lock);
  const size_t out_size = ConvertedSize(field, dst_type, count);
  bool allocated = false;
  if (!dst) {
    dst = TempAlloc(out_size);
    if (!dst) {
      st = ConvertStatus::kNoMemory;
      return nullptr;
    }
    allocated = true;
  }
  // Frees only a buffer taken here. In a caller's buffer, numbers converted before the failing
  // element stay written.
  auto fail = [&](ConvertStatus why) -> void* {
    st = why;
    if (allocated) FreeData(dst);
    return nullptr;
  };

  const bool scaling = Scales(field);
  const bool writing = direction == kWrite;
  const int64_t scale = field.scale;
  const int width = TextWidth(field);
  const unsigned char* in = static_cast<const unsigned char*>(src);
  unsigned char* out = static_cast<unsigned char*>(dst);
  const int fill = FillByte();
  // What one source element occupies, and how much of src may be read.
  size_t src_elem = src_type == kGroup || src_type == kBinary
                        ? static_cast<size_t>(field.element_size)
                        : src_type == kString ? static_cast<size_t>(width)
                                              : static_cast<size_t>(StorageSize(src_type));
  size_t src_avail = src_size;
  // Without a given size, raw and numeric sources are taken to hold exactly count elements. A
  // string stays unbounded, as its NUL ends it.
  if (src_avail == SIZE_MAX && src_type != kString) src_avail = src_elem * static_cast<size_t>(count);

  // To text.
  if (dst_type == kString) {
    // Text is gathered here and copied at the end, so an overflow leaves the destination
    // untouched.
    std::string text;
    char buf[512];
    for (int i = 0; i < count; ++i) {
      const unsigned char* e = in + src_elem * static_cast<size_t>(i);
      switch (src_type) {
        case kGroup:
          text.append(reinterpret_cast<const char*>(e), src_elem);
          break;
        case kBinary:
          for (size_t k = 0; k < src_elem; ++k) {
            snprintf(buf, sizeof buf, "%02X", e[k]);
            text += buf;
          }
          break;
        case kString: {
          size_t n = 0;
          const unsigned char* s = in + static_cast<size_t>(width) * static_cast<size_t>(i);
          while (n < static_cast<size_t>(width) && s[n]) ++n;
          text.append(reinterpret_cast<const char*>(s), n);
          // Pads a slot that ended early to its full width, so that the next element starts in its
          // own column.
          text.append(static_cast<size_t>(width) - n, static_cast<char>(fill));
          break;
        }
        case kFloat: case kDouble: case kExtend: {
          int prec = field.decimals > 0 ? field.decimals : 0;
          if (src_type == kExtend)
            snprintf(buf, sizeof buf, "%.*Lf", prec, static_cast<long double>(GetFloat(src_type, e)));
          else
            snprintf(buf, sizeof buf, "%.*f", prec, GetFloat(src_type, e));
          if (!PutText(text, buf, width)) return fail(ConvertStatus::kOverflow);
          break;
        }
        default: {
          int64_t v = GetInt(src_type, e);
          std::string t;
          // Reading turns the stored integer back into its decimal value: 12345 with 2 decimals
          // prints as "123.45".
          if (scaling && !writing) {
            t = ScaledText(v, scale, field.decimals);
          } else if (scaling) {
            int64_t p;
            if (__builtin_mul_overflow(v, scale, &p)) return fail(ConvertStatus::kOverflow);
            t = ScaledText(p, 1, 0) + (field.decimals > 0 ? "." + std::string(static_cast<size_t>(field.decimals), '0') : "");
          } else {
            t = std::to_string(v);
          }
          if (!PutText(text, t.c_str(), width)) return fail(ConvertStatus::kOverflow);
        }
      }
    }
    if (text.size() + 1 > out_size) return fail(ConvertStatus::kOverflow);
    memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return dst;
  }

  // To GROUP or BINARY: raw bytes.
  if (dst_type == kGroup || dst_type == kBinary) {
    if (src_type == kString) {
      // Text shorter than the area leaves fill bytes behind it; the other sources leave zeros.
      memset(out, fill, out_size);
      size_t n = 0;
      while (n < out_size && in[n]) ++n;
      memcpy(out, in, n);
    } else {
      memset(out, 0, out_size);
      memcpy(out, in, std::min(out_size, src_avail));
    }
    return dst;
  }

  const int dst_elem = StorageSize(dst_type);
  // From text to a number.
  if (src_type == kString) {
    size_t total = static_cast<size_t>(width) * static_cast<size_t>(count);
    // Elements stand side by side without separators, and the padding makes missing ones read as
    // 0: with width 3 and count 3, "  1 22" gives 1, 22 and 0.
    std::string scratch(total, static_cast<char>(fill));
    size_t n = 0;
    while (n < total && n < src_avail && in[n]) ++n;
    memcpy(scratch.data(), in, n);
    for (int i = 0; i < count; ++i) {
      const char* s = scratch.data() + static_cast<size_t>(width) * static_cast<size_t>(i);
      size_t len = static_cast<size_t>(width);
      unsigned char* o = out + static_cast<size_t>(dst_elem) * static_cast<size_t>(i);
      if (IsFloatType(dst_type)) {
        if (!PutFloat(dst_type, o, ReadFraction(s, len))) return fail(ConvertStatus::kOverflow);
        continue;
      }
      int64_t v = 0;
      // Unscaled text is read digit by digit and never passes through a double.
      if (!scaling) {
        if (!ReadWhole(s, len, &v)) return fail(ConvertStatus::kOverflow);
      } else {
        // With 2 decimals, writing "1.25" gives 125.001 and stores 125; reading "250" gives 2.5
        // and stores 2.
        double f = ReadFraction(s, len);
        double x = writing ? ScaleForWrite(f * static_cast<double>(scale))
                           : f / static_cast<double>(scale);
        if (!Truncate(x, &v)) return fail(ConvertStatus::kOverflow);
      }
      if (!PutInt(dst_type, o, v)) return fail(ConvertStatus::kOverflow);
    }
    return dst;
  }

  // From GROUP or BINARY to a number: raw bytes, element by element.
  if (src_type == kGroup || src_type == kBinary) {
    memset(out, 0, out_size);
    for (int i = 0; i < count; ++i) {
      size_t off = src_elem * static_cast<size_t>(i);
      // Elements past the end of the source keep the zeros set above.
      if (off >= src_avail) break;
      // A narrower source fills only the first bytes of the number and the rest stay 0; no sign is
      // extended.
      size_t n = std::min({static_cast<size_t>(dst_elem), src_elem, src_avail - off});
      memcpy(out + static_cast<size_t>(dst_elem) * static_cast<size_t>(i), in + off, n);
    }
    return dst;
  }

  // Number to number.
  const int src_elem_n = StorageSize(src_type);
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = in + static_cast<size_t>(src_elem_n) * static_cast<size_t>(i);
    unsigned char* o = out + static_cast<size_t>(dst_elem) * static_cast<size_t>(i);
    if (IsFloatType(src_type) && IsFloatType(dst_type)) {
      if ((src_type == kDouble || src_type == kExtend) && (dst_type == kDouble || dst_type == kExtend)) {
        // Both types share one format, so the bits are copied unchanged, NaNs and infinities
        // included.
        memcpy(o, e, 8);
      } else if (!PutFloat(dst_type, o, GetFloat(src_type, e))) {
        return fail(ConvertStatus::kOverflow);
      }
    } else if (IsFloatType(src_type)) {
      double v = GetFloat(src_type, e);
      if (scaling) v = writing ? ScaleForWrite(v * static_cast<double>(scale)) : v / static_cast<double>(scale);
      int64_t w;
      if (!Truncate(v, &w) || !PutInt(dst_type, o, w)) return fail(ConvertStatus::kOverflow);
    } else if (IsFloatType(dst_type)) {
      double v = static_cast<double>(GetInt(src_type, e));
      // No 0.001 is added here because nothing is cut off afterwards; 12345 with 2 decimals reads
      // as 123.45.
      if (scaling) v = writing ? v * static_cast<double>(scale) : v / static_cast<double>(scale);
      if (!PutFloat(dst_type, o, v)) return fail(ConvertStatus::kOverflow);
    } else {
      int64_t v = GetInt(src_type, e);
      if (scaling) {
        if (writing) {
          // This check guards the 64-bit product, and PutInt then guards the destination: 3 with
          // scale 100 multiplies without trouble, but 300 is refused for kUSmall.
          if (__builtin_mul_overflow(v, scale, &v)) return fail(ConvertStatus::kOverflow);
        } else {
          v /= scale;  // toward zero; unsigned sources are never negative here
        }
      }
      if (!PutInt(dst_type, o, v)) return fail(ConvertStatus::kOverflow);
    }
  }
  return dst;
}

}  // namespace dsl
