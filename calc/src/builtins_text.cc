// Text functions. Lengths and positions count bytes; a range that cuts a double-byte
// character gets a blank in place of the cut half, so no result holds half a character.
#include "func_table.h"
#include "platform/sjis.h"

namespace fcl {
namespace {

// The bytes [start, start + len) of t, with the cut halves of double-byte characters at
// either end replaced by blanks.
std::string Range(std::string_view t, size_t start, size_t len) {
  if (start >= t.size() || len == 0) return "";
  len = std::min(len, t.size() - start);
  // The whole text is classified, not just the range: whether a byte is a lead or a trail depends
  // on the bytes before it, so a scan beginning at start could misread the first byte.
  auto cls = ClassifyBytes(t);
  std::string out(t.substr(start, len));
  // A one-byte range of a lead byte is half a character, also a lone one ending the text.
  if ((len == 1 && plat::IsLeadByte(static_cast<unsigned char>(t[start]))) ||
      cls[start] == kTrail)
    out[0] = ' ';
  // When the byte after the range is a trail, the last byte of the range is its lead. For "A"
  // followed by one double-byte character, the first 2 bytes come back as "A" and a blank. A range
  // of 1 byte was settled above.
  if (len > 1 && start + len < t.size() && cls[start + len] == kTrail) out[len - 1] = ' ';
  return out;
}

}  // namespace

uint16_t HLeft(const uint8_t* const* a, int, uint8_t* r) {
  return SetText(r, kC, Range(ViewOf(a[0]), 0, IntArg(a[1])));
}
uint16_t HRight(const uint8_t* const* a, int, uint8_t* r) {
  std::string_view t = ViewOf(a[0]);
  // Clamped before the subtraction below, which would wrap around for a count above the length. A
  // count of 0 starts at the end, and Range answers with empty text.
  size_t n = std::min<size_t>(IntArg(a[1]), t.size());
  return SetText(r, kC, Range(t, t.size() - n, n));
}
uint16_t HMid(const uint8_t* const* a, int n, uint8_t* r) {
  std::string_view t = ViewOf(a[0]);
  size_t s = IntArg(a[1]);
  if (s == 0 || s > t.size()) return SetText(r, kC, "");
  // Without a third argument the length is that of the whole text, and Range cuts it to what is
  // left: in 5 bytes, position 4 gives the last 2.
  size_t len = n > 2 ? static_cast<size_t>(IntArg(a[2])) : t.size();
  return SetText(r, kC, Range(t, s - 1, len));
}
uint16_t HLen(const uint8_t* const* a, int, uint8_t* r) {
  SetNum(r, M().FromInt(ViewOf(a[0]).size()));
  return 0;
}
uint16_t HAt(const uint8_t* const* a, int, uint8_t* r) {
  size_t at = ViewOf(a[0]).find(ViewOf(a[1]));
  // The offset 0 becomes position 1, which leaves 0 free to mean not found.
  SetNum(r, M().FromInt(at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1));
  return 0;
}
uint16_t HRep(const uint8_t* const* a, int, uint8_t* r) {
  std::string_view t = ViewOf(a[0]);
  size_t n = IntArg(a[1]);
  // Dividing the limit avoids the overflow that n * t.size() could have, and the test for empty
  // text keeps the divisor from being 0.
  if (!t.empty() && n > kMaxText / t.size()) return FCL_E_TEXT_LONG;
  std::string out;
  for (size_t i = 0; i < n && !t.empty(); ++i) out.append(t);
  return SetText(r, kC, out);
}
uint16_t HSpc(const uint8_t* const* a, int, uint8_t* r) {
  size_t n = IntArg(a[0]);
  if (n > kMaxText) return FCL_E_TEXT_LONG;
  return SetText(r, kC, std::string(n, ' '));
}
uint16_t HAsc(const uint8_t* const* a, int, uint8_t* r) {
  SetNum(r, M().FromInt(static_cast<unsigned char>(TextOf(a[0])[0])));
  return 0;
}
uint16_t HChr(const uint8_t* const* a, int, uint8_t* r) {
  int32_t c = IntArg(a[0]);
  // The upper bound is tested before the cast to one byte; otherwise 321 (0x141) would pass as
  // 0x41, the letter A. A lead byte alone would be half a character.
  if (c > 255 || c < 0x20 || c == 0x7F || plat::IsLeadByte(static_cast<unsigned char>(c)))
    return SetText(r, kC, "");
  return SetText(r, kC, std::string(1, static_cast<char>(c)));
}

uint16_t HReverse(const uint8_t* const* a, int, uint8_t* r) {
  static const char* kSingle = "()<>[]{}\xA2\xA3";
  // Partners stand next to each other in both tables, so flipping one bit of the index finds the
  // other: k ^ 1 for single bytes, k ^ 2 for two-byte entries (4 becomes 6, 6 becomes 4). A new
  // pair must keep this order, and the loop bounds 44 and 10 must grow with the tables.
  static const char* kDouble =
      "\x81\x69\x81\x6A\x81\x6B\x81\x6C\x81\x6D\x81\x6E\x81\x6F\x81\x70\x81\x71\x81\x72"
      "\x81\x73\x81\x74\x81\x75\x81\x76\x81\x77\x81\x78\x81\x79\x81\x7A\x81\x83\x81\x84"
      "\x81\xE1\x81\xE2";
  std::string_view t = ViewOf(a[0]);
  auto cls = ClassifyBytes(t);
  std::string out;
  out.reserve(t.size());
  for (size_t i = t.size(); i-- > 0;) {
    if (cls[i] == kTrail) {
      std::string ch(t.substr(i - 1, 2));
      for (size_t k = 0; k < 44; k += 2) {
        if (ch[0] == kDouble[k] && ch[1] == kDouble[k + 1]) {
          size_t m = k ^ 2;  // the partner of pair member k/2
          ch.assign(kDouble + m, 2);
          break;
        }
      }
      out += ch;
      --i;
    } else {
      char c = t[i];
      for (size_t k = 0; k < 10; ++k) {
        if (c == kSingle[k]) {
          c = kSingle[k ^ 1];
          break;
        }
      }
      out += c;
    }
  }
  return SetText(r, kC, out);
}

uint16_t HReplace(const uint8_t* const* a, int, uint8_t* r) {
  std::string_view t = ViewOf(a[0]), from = ViewOf(a[1]), to = ViewOf(a[2]);
  // An empty search text would match at pos again and again without moving it.
  if (from.empty() || t.empty()) return SetText(r, kC, t);
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t at = t.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(t.substr(pos, at - pos)).append(to);
    if (out.size() > kMaxText) return FCL_E_TEXT_LONG;
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    pos = at + from.size();
  }
  out.append(t.substr(pos));
  return SetText(r, kC, out);
}

uint16_t HStr(const uint8_t* const* a, int n, uint8_t* r) {
  const uint8_t* v = a[0];
  std::string text, digits;
  switch (v[0]) {
    case kC:
      text = TextOf(v);
      break;
    case kB:
      text.assign(1, BoolOf(v) ? '1' : '0');
      break;
    case kT:
      if (!TimeCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      text = digits.substr(0, 2) + ":" + digits.substr(2, 2) + ":" + digits.substr(4, 2);
      break;
    case kD:
      if (!DateCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      text = digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2);
      break;
    case kN: {
      int decimals = n > 2 ? IntArg(a[2]) : 6;
      if (decimals > static_cast<int>(kMaxText)) return FCL_E_TEXT_LONG;
      text = M().FixedText(NumOf(v), decimals, G().minus_zero);
      // The default of 6 decimals is trimmed: 2.500000 becomes 2.5 and 3.000000 becomes 3. With a
      // decimals argument the zeros stay. The test for a point keeps a text like 100 from losing
      // its zeros.
      if (n <= 2 && text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
      }
      if (text == "-0" && !G().minus_zero) text = "0";
      break;
    }
    default:
      return FCL_E_TYPE;
  }
  if (n > 1) {
    size_t width = IntArg(a[1]);
    if (width > kMaxText) return FCL_E_TEXT_LONG;
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
  }
  return SetText(r, kC, text);
}

uint16_t HVal(const uint8_t* const* a, int, uint8_t* r) {
  const uint8_t* v = a[0];
  std::string digits;
  switch (v[0]) {
    case kN:
      SetNum(r, NumOf(v));  // normalised (calcmpl: a date's "09" becomes 9)
      return 0;
    case kB:
      SetNum(r, M().FromInt(BoolOf(v) ? 1 : 0));
      return 0;
    case kT:
      if (!TimeCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      break;
    case kD:
      if (!DateCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      break;
    default:
      digits = TextOf(v);
      break;
  }
  r[0] = kN;
  M().TextAsPayload(digits, r + 1);
  return 0;
}

}  // namespace fcl
