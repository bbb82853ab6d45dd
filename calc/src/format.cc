// FORMAT and FORMAT2: a number laid into a picture of digit positions ("9", "Z"), separators,
// sign and currency characters and literal text. The number is cut to its digits, never
// rounded; the number build supplies the digits (NumberModel::FormatDigits) and everything
// after that is the same for both builds. Double-byte characters of the picture are literal
// units: their trail bytes ("Z", "\", "P" ...) are never taken as picture characters.
#include "exact_decimal.h"
#include "func_table.h"
#include "platform/sjis.h"

namespace fcl {
namespace {

const std::vector<std::string>& MinusMarks() {
  State& g = G();
  if (!g.marks_loaded) {
    g.marks_loaded = true;
    g.marks = {"\x81\xA3"};
    std::string list = ProfileText("MinusMark");
    if (!list.empty()) {
      g.marks.clear();
      std::string item;
      auto flush = [&] {
        if (!item.empty() && static_cast<int>(g.marks.size()) < kMinusMarks)
          g.marks.push_back(item.substr(0, 2));
        item.clear();
      };
      for (char c : list) {
        if (c == '"') continue;
        if (c == ',') {
          flush();
        } else {
          item += c;
        }
      }
      flush();
    }
  }
  return g.marks;
}

bool IsDigitPos(char c) { return c == '9' || c == 'Z' || c == 'z'; }

// A text in room the caller owns. The layout checks its length at every picture byte, so
// room past the cap is never needed; a text that would pass it anyway is marked too long
// (it is far beyond the longest result).
struct Text {
  char* p;
  size_t cap;
  size_t n = 0;
  bool over = false;

  size_t size() const { return n; }
  bool empty() const { return n == 0; }
  char& operator[](size_t i) { return p[i]; }
  char back() const { return p[n - 1]; }
  std::string_view view() const { return {p, n}; }
  bool Room(size_t k) {
    if (n + k <= cap) return true;
    over = true;
    return false;
  }
  void Add(char c) {
    if (Room(1)) p[n++] = c;
  }
  void Add(std::string_view t) {
    if (Room(t.size())) std::memcpy(p + n, t.data(), t.size()), n += t.size();
  }
  void Fill(size_t k, char c) {
    if (Room(k)) std::memset(p + n, c, k), n += k;
  }
  void Cut(size_t k) { n = std::min(n, k); }
  void Insert(size_t at, char c) {
    if (at > n) over = true;  // never: the layout inserts only inside what it wrote
    if (at > n || !Room(1)) return;
    std::memmove(p + at + 1, p + at, n - at);
    p[at] = c;
    ++n;
  }
  void Erase(size_t at) {
    std::memmove(p + at, p + at + 1, n - at - 1);
    --n;
  }
};

struct Layout {
  bool negative;
  std::string_view digits;  // integer positions then decimal positions
  Text out;
  Text held;
  Text minus;
  size_t next = 0;
  bool seen_digit_pos = false;
  bool significant = false;
  bool minus_written = false;
  bool digit_at_9 = false;
  char first_kind = 0;
  char currency = 0;
  int skip = 0;
  // The minus text in the first "9" positions took the place of a digit other than "0": the
  // next digit written shows the overflow mark instead, as for a number too wide.
  bool cut = false;
  size_t base = std::string::npos;  // where the number starts, after the held-back bytes
  size_t minus_pos = 0;

  char NextDigit() {
    char d = next < digits.size() ? digits[next++] : '0';
    if (cut) d = '*', cut = false;
    return d;
  }
  void SkipDigit() {
    if (next < digits.size() && digits[next++] != '0') cut = true;
  }
  void FlushHeld() {
    if (held.n) out.Add(held.view());
    held.n = 0;
    if (base == std::string::npos) base = out.size();
  }
  void WriteMinus() {
    minus_pos = out.size();
    out.Add(minus.view());
    minus_written = true;
  }
  // The first digit other than "0" under a suppressing position.
  void FirstSignificant(char d) {
    if (negative && !minus_written) {
      if (!out.empty() && next - 1 >= minus.size())
        out.Cut(out.size() >= minus.size() ? out.size() - minus.size() : 0);
      if (currency) {
        if (!out.empty() && next - 1 > 0) out.Cut(out.size() - 1);
        out.Add(currency);
        currency = 0;
      }
      WriteMinus();
    } else if (currency) {
      out.Add(currency);
      currency = 0;
    }
    out.Add(d);
    significant = true;
  }
  void Suppressing() {
    FlushHeld();
    char d = NextDigit();
    if (d == '0') {
      out.Add(' ');
    } else {
      FirstSignificant(d);
    }
  }
};

// Whether P/V at i is a decimal point: after a digit position, and last or before one.
bool IsPointAt(std::string_view pic, size_t i) {
  return i > 0 && IsDigitPos(pic[i - 1]) && (i + 1 == pic.size() || IsDigitPos(pic[i + 1]));
}

// The length of the minus mark at pic[i], or 0. Marks are compared two bytes at a time, a
// one-byte mark as that byte and a NUL: it matches only as the picture's last byte, never in
// front of a digit position ("A" of "AZZZ9" stays literal text). A mark that would end
// inside a double-byte character does not match.
size_t MarkAt(const std::vector<std::string>& marks, std::string_view pic, const ByteClass* cls,
              size_t i) {
  char second = i + 1 < pic.size() ? pic[i + 1] : '\0';
  if (cls[i] == kSingle && i + 1 < pic.size() && cls[i + 1] == kLead) return 0;
  for (const auto& m : marks)
    if (!m.empty() && m[0] == pic[i] && (m.size() > 1 ? m[1] : '\0') == second) return m.size();
  return 0;
}

// A picture's byte classes, its integer and decimal positions and where its point is. A form
// lays out every row with the same few pictures, so the last picture's scan is kept.
struct Scan {
  std::string pic;
  std::vector<ByteClass> cls;
  int ints = 0, decs = 0, search = 0;
  size_t point = std::string::npos;
};

const Scan& ScanOf(std::string_view pic) {
  static Scan last;
  static bool valid = false;
  if (valid && last.pic == pic) return last;
  valid = false;
  Scan& s = last;
  s.pic.assign(pic);
  s.cls.resize(pic.size());
  ClassifyBytes(pic, s.cls.data());
  s.ints = s.decs = s.search = 0;
  s.point = std::string::npos;
  for (size_t i = 0; i < pic.size(); ++i) {
    if (s.cls[i] != kSingle) continue;
    char c = pic[i];
    if (IsDigitPos(c)) {
      (s.point == std::string::npos ? s.ints : s.decs)++;
      if (!s.search) s.search = 1;
    } else if (s.point == std::string::npos &&
               (c == '.' ||
                ((c == 'P' || c == 'p' || c == 'V' || c == 'v') && IsPointAt(pic, i)))) {
      s.point = i;
      s.search = 2;
    }
  }
  valid = true;
  return s;
}

uint16_t Format(const uint8_t* const* a, uint8_t* r, bool format2) {
  State& g = G();
  const uint8_t* v = a[0];
  std::string_view pic = ViewOf(a[1]);
  Log("[Format\x8A\xD6\x90\x94] \x8F\x91\x8E\xAE=[%s]\r\n", TextOf(a[1]));
  if (format2 && v[0] == kC) {
    std::string t = TextOf(v);
    if (g.birch) {
      for (;;) {
        if (!t.empty() && t.back() == ' ') {
          t.pop_back();
        } else if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\x81\x40") == 0 &&
                   !(t.size() >= 3 && ClassifyBytes(t)[t.size() - 2] == kTrail)) {
          t.resize(t.size() - 2);
        } else {
          break;
        }
      }
    }
    if (t.empty()) return SetText(r, kC, "");
  }
  const Scan& scan = ScanOf(pic);
  const ByteClass* cls = scan.cls.data();
  const int ints = scan.ints, decs = scan.decs, search = scan.search;
  const size_t point = scan.point;
  Log("[Format\x8A\xD6\x90\x94] Search=[%d], Shou=[%d], Sei=[%d]\r\n", search, decs, ints);
  if (!search) return SetText(r, kC, pic);

  Number num;
  if (ValueToNumber(v, num)) num = M().FromInt(0);  // an invalid date or time formats 0
  NumberModel::Digits d;
  M().FormatDigits(num, decs, d);
  std::string_view all(d.digits, d.count);
  bool negative = d.negative;
  if (!g.minus_zero && all.find_first_not_of('0') == std::string::npos) negative = false;
  if (g.debug) {
    std::string shown(all);
    Log("[_fcvt2\x8A\xD6\x90\x94] Val=[%E], Digit=[%d]\r\n", TextToDouble(d.debug.c_str()), decs);
    Log("          DestValue[%s] Sign[%d] Dec[%d]\r\n", shown.c_str(), d.negative ? 1 : 0,
        static_cast<int>(d.integer));
    Log("[Format\x8A\xD6\x90\x94] Val=[%s], fcvt=[%s], Dec=[%d], Sign=[%d]\r\n", d.debug.c_str(),
        shown.c_str(), static_cast<int>(d.integer), negative ? 1 : 0);
  }
  // The integer positions take the lowest integer digits, zeros in front; an integer too
  // wide for them shows "*" in its first position.
  char digits[kMaxFormula + kMaxText + 16];
  size_t n_ints = static_cast<size_t>(ints);
  // Every position lays out a byte: a picture of this many is far too long for the result.
  if (n_ints + (d.count - d.integer) > sizeof digits) return FCL_E_TEXT_LONG;
  bool overflow = false;
  if (d.integer <= n_ints) {
    std::memset(digits, '0', n_ints - d.integer);
    std::memcpy(digits + n_ints - d.integer, d.digits, d.integer);
  } else {
    std::memcpy(digits, d.digits + d.integer - n_ints, n_ints);
    if (n_ints) digits[0] = '*';
    overflow = true;
  }
  std::memcpy(digits + n_ints, d.digits + d.integer, d.count - d.integer);

  // The layout is written straight into the result value, after its type byte.
  char held_room[kFormatHeld + 8], minus_room[4] = {'-'};
  Layout L{negative, std::string_view(digits, n_ints + d.count - d.integer),
           Text{reinterpret_cast<char*>(r + 1), kMaxText}, Text{held_room, sizeof held_room},
           Text{minus_room, sizeof minus_room, 1}};
  Text& out = L.out;
  const auto& marks = MinusMarks();
  size_t i = 0;
  size_t end_int = point == std::string::npos ? pic.size() : point;
  for (; i < end_int; ++i) {
    if (out.size() > kFormatResult || L.held.size() > kFormatHeld || out.over)
      return FCL_E_TEXT_LONG;
    char c = pic[i];
    if (cls[i] == kLead) {
      std::string_view ch = pic.substr(i, 2);
      if (!L.seen_digit_pos) {
        if (MarkAt(marks, pic, cls, i) == 2) {
          L.minus.n = 0;
          L.minus.Add(ch);
          ++i;
          if (format2) {
            L.FlushHeld();
            if (L.negative) {
              L.WriteMinus();
            } else {
              out.Fill(L.minus.size(), ' ');
            }
          }
          continue;
        }
        L.held.Add(ch);
      } else {
        out.Add(ch);
      }
      ++i;
      continue;
    }
    if (!L.seen_digit_pos && c != '9' && c != 'Z' && c != 'z') {
      // A minus mark of the settings list in single bytes.
      if (size_t len = MarkAt(marks, pic, cls, i)) {
        L.minus.n = 0;
        L.minus.Add(pic.substr(i, len));
        i += len - 1;
        if (format2) {
          L.FlushHeld();
          if (L.negative) {
            L.WriteMinus();
          } else {
            out.Fill(len, ' ');
          }
        }
        continue;
      }
    }
    switch (c) {
      case '$':
      case '\\':
        L.currency = c;
        break;
      case 'Z':
      case 'z':
        if (!L.first_kind) L.first_kind = 'Z';
        L.seen_digit_pos = true;
        if (!L.significant) {
          L.Suppressing();
        } else {
          out.Add(L.NextDigit());
        }
        break;
      case '9':
        L.seen_digit_pos = true;
        if (!L.significant) {
          L.FlushHeld();
          bool first = !L.first_kind;
          if (!L.first_kind) L.first_kind = '9';
          if (L.negative && !L.minus_written && L.first_kind == 'Z') {
            char dg = L.NextDigit();
            if (dg == '0') {
              out.Add(' ');
            } else {
              L.FirstSignificant(dg);
            }
            break;
          }
          if (L.negative && !L.minus_written && first) {
            if (L.currency) out.Add(L.currency), L.currency = 0;
            L.WriteMinus();
            L.skip = static_cast<int>(L.minus.size());
          } else if (L.currency) {
            out.Add(L.currency);
            L.currency = 0;
          }
          if (L.skip > 0) {
            --L.skip;
            L.SkipDigit();
            if (L.cut) overflow = true;
            break;
          }
          out.Add(L.NextDigit());
          L.significant = true;
          L.digit_at_9 = true;
        } else {
          out.Add(L.NextDigit());
          L.digit_at_9 = true;
        }
        break;
      case ',':
        if (L.significant) {
          out.Add(',');
        } else if (L.seen_digit_pos && L.first_kind == 'Z') {
          out.Add(' ');
        } else if (L.negative && L.first_kind == '9' && !L.digit_at_9 && L.minus_written) {
          out.Insert(L.minus_pos, ' ');
          ++L.minus_pos;
        } else {
          out.Add(',');
        }
        break;
      case '-':
        if (L.seen_digit_pos) break;
        if (format2) {
          L.FlushHeld();
          out.Add(L.negative ? '-' : ' ');
          L.minus_written |= L.negative;
        } else if (L.negative) {
          L.FlushHeld();
          out.Add('-');
          L.minus_written = true;
        }
        break;
      default:
        if (L.seen_digit_pos) {
          out.Add(c);
        } else {
          L.held.Add(c);
        }
        break;
    }
  }
  // Literal bytes running straight into the point were never checked inside the loop.
  if (L.held.size() > kFormatHeld) return FCL_E_TEXT_LONG;
  if (L.cut) {
    // The minus text filled every integer position and cut a digit: the mark stands in its
    // place, blanks after it keep the width.
    for (size_t k = 0; k < L.minus.size() && L.minus_pos + k < out.size(); ++k)
      out[L.minus_pos + k] = k ? ' ' : '*';
    L.cut = false;
  }
  // The decimal point.
  if (point != std::string::npos) {
    char c = pic[point];
    L.FlushHeld();
    if (c == '.') {
      if (L.negative && !L.significant && !L.minus_written) {
        // A value between -1 and 0 under suppressed integer positions: "0" before the point
        // and the minus text just in front of the zeros.
        if (!out.empty() && out.size() > L.base && out.back() == ' ') out[out.size() - 1] = '0';
        size_t b = L.base == std::string::npos ? out.size() : L.base;
        std::string_view num = out.view();
        num.remove_prefix(std::min(b, out.size()));
        size_t last = num.find_last_not_of('0');
        size_t w = last == std::string_view::npos ? 0 : last;
        size_t start = w >= L.minus.size() ? w - L.minus.size() + 1 : w;
        for (size_t k = 0; k < L.minus.size(); ++k) {
          size_t at = b + start + k;
          if (at < out.size()) {
            out[at] = L.minus[k];
          } else {
            out.Add(L.minus[k]);
          }
        }
        L.minus_written = true;
      }
      out.Add('.');
    } else if (c == 'P' || c == 'p') {
      out.Add('.');
    }
  }
  // The rest can only lengthen the text: a text already too long stays too long.
  size_t dstart = point == std::string::npos ? pic.size() : point + 1;
  size_t dcount = std::min<size_t>(decs, pic.size() - dstart);
  if (out.over || out.size() + (pic.size() - dstart) > kFormatResult) return FCL_E_TEXT_LONG;
  // Where the printed point is, if any.
  size_t point_at = out.empty() ? 0 : out.size() - 1;
  // Decimal part: from the last position to the first, zeros under "Z" suppressed until a
  // non-zero digit has been written under a "Z" further right.
  size_t dec_at = out.size();
  out.Fill(dcount, ' ');
  bool suppress = true;
  for (size_t k = dcount; k-- > 0;) {
    char pc = pic[dstart + k];
    char dg = ints + k < L.digits.size() ? L.digits[ints + k] : '0';
    if (pc == 'Z' || pc == 'z') {
      if (suppress && dg == '0') {
        out[dec_at + k] = ' ';
      } else {
        out[dec_at + k] = dg;
        suppress = false;
      }
    } else {
      out[dec_at + k] = dg;
    }
  }
  if (point != std::string::npos) {
    char c = pic[point];
    bool dec_blank = dcount > 0 && out[dec_at] == ' ';
    if (c == '.' && dec_blank) {
      out[point_at] = ' ';
    } else if (c == 'P' || c == 'p') {
      bool before_blank = point_at > 0 && out[point_at - 1] == ' ';
      bool after_blank = point + 1 == pic.size() || dec_blank;
      if (before_blank && after_blank) out[point_at] = ' ';
    }
  }
  out.Add(pic.substr(dstart + dcount));
  if (overflow && !out.empty() && out[0] != '*') {
    size_t star = out.view().find('*');
    if (star != std::string::npos) {
      out.Erase(star);
      out.Insert(0, '*');
    }
  }
  r[0] = kC;
  r[1 + out.size()] = 0;
  if (g.debug) Log("[Format\x8A\xD6\x90\x94] Ret=[%s]\r\n", DebugText(r).c_str());
  return 0;
}

}  // namespace

uint16_t HFormat(const uint8_t* const* a, int, uint8_t* r) { return Format(a, r, false); }
uint16_t HFormat2(const uint8_t* const* a, int, uint8_t* r) { return Format(a, r, true); }

}  // namespace fcl
