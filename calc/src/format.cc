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

struct Layout {
  const std::string& pic;
  bool format2;
  bool negative;
  std::string digits;  // integer positions then decimal positions
  std::string out;
  std::string held;
  std::string minus = "-";
  size_t next = 0;
  bool seen_digit_pos = false;
  bool significant = false;
  bool minus_written = false;
  bool digit_at_9 = false;
  char first_kind = 0;
  char currency = 0;
  int skip = 0;
  size_t base = std::string::npos;  // where the number starts, after the held-back bytes
  size_t minus_pos = 0;

  char NextDigit() { return next < digits.size() ? digits[next++] : '0'; }
  void FlushHeld() {
    out += held;
    held.clear();
    if (base == std::string::npos) base = out.size();
  }
  void WriteMinus() {
    minus_pos = out.size();
    out += minus;
    minus_written = true;
  }
  // The first digit other than "0" under a suppressing position.
  void FirstSignificant(char d) {
    if (negative && !minus_written) {
      if (!out.empty() && next - 1 >= minus.size())
        out.resize(out.size() >= minus.size() ? out.size() - minus.size() : 0);
      if (currency) {
        if (!out.empty() && next - 1 > 0) out.pop_back();
        out += currency;
        currency = 0;
      }
      WriteMinus();
    } else if (currency) {
      out += currency;
      currency = 0;
    }
    out += d;
    significant = true;
  }
  void Suppressing() {
    FlushHeld();
    char d = NextDigit();
    if (d == '0') {
      out += ' ';
    } else {
      FirstSignificant(d);
    }
  }
};

// Whether P/V at i is a decimal point: after a digit position, and last or before one.
bool IsPointAt(const std::string& pic, size_t i) {
  return i > 0 && IsDigitPos(pic[i - 1]) && (i + 1 == pic.size() || IsDigitPos(pic[i + 1]));
}

uint16_t Format(const uint8_t* const* a, uint8_t* r, bool format2) {
  State& g = G();
  const uint8_t* v = a[0];
  std::string pic = TextOf(a[1]);
  Log("[Format\x8A\xD6\x90\x94] \x8F\x91\x8E\xAE=[%s]\r\n", pic.c_str());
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
  // Scan: integer and decimal positions, and where the decimal point is.
  auto cls = ClassifyBytes(pic);
  int ints = 0, decs = 0, search = 0;
  size_t point = std::string::npos;
  for (size_t i = 0; i < pic.size(); ++i) {
    if (cls[i] != kSingle) continue;
    char c = pic[i];
    if (IsDigitPos(c)) {
      (point == std::string::npos ? ints : decs)++;
      if (!search) search = 1;
    } else if (point == std::string::npos &&
               (c == '.' ||
                ((c == 'P' || c == 'p' || c == 'V' || c == 'v') && IsPointAt(pic, i)))) {
      point = i;
      search = 2;
    }
  }
  Log("[Format\x8A\xD6\x90\x94] Search=[%d], Shou=[%d], Sei=[%d]\r\n", search, decs, ints);
  if (!search) return SetText(r, kC, pic);

  Number num = M().FromInt(0);
  if (ValueToNumber(v, num)) num = M().FromInt(0);  // an invalid date or time formats 0
  NumberModel::Digits d = M().FormatDigits(num, decs);
  std::string all = d.integer + d.fraction;
  if (g.debug) {
    Log("[_fcvt2\x8A\xD6\x90\x94] Val=[%E], Digit=[%d]\r\n", TextToDouble(d.debug.c_str()), decs);
    Log("          DestValue[%s] Sign[%d] Dec[%d]\r\n", all.c_str(), d.negative ? 1 : 0,
        static_cast<int>(d.integer.size()));
  }
  bool negative = d.negative;
  if (!g.minus_zero && all.find_first_not_of('0') == std::string::npos) negative = false;
  Log("[Format\x8A\xD6\x90\x94] Val=[%s], fcvt=[%s], Dec=[%d], Sign=[%d]\r\n", d.debug.c_str(),
      all.c_str(), static_cast<int>(d.integer.size()), negative ? 1 : 0);
  std::string integer = d.integer;
  bool overflow = false;
  if (static_cast<int>(integer.size()) < ints) {
    integer.insert(0, ints - integer.size(), '0');
  } else if (static_cast<int>(integer.size()) > ints) {
    integer = integer.substr(integer.size() - ints);
    if (!integer.empty()) integer[0] = '*';
    overflow = true;
  }

  Layout L{pic, format2, negative, integer + d.fraction, {}, {}};
  const auto& marks = MinusMarks();
  size_t i = 0;
  size_t end_int = point == std::string::npos ? pic.size() : point;
  for (; i < end_int; ++i) {
    if (L.out.size() > kFormatResult || L.held.size() > kFormatHeld) return FCL_E_TEXT_LONG;
    char c = pic[i];
    if (cls[i] == kLead) {
      std::string ch = pic.substr(i, 2);
      if (!L.seen_digit_pos) {
        bool is_mark = false;
        for (const auto& m : marks) is_mark |= m == ch;
        if (is_mark) {
          L.minus = ch;
          ++i;
          if (format2) {
            L.FlushHeld();
            if (L.negative) {
              L.WriteMinus();
            } else {
              L.out.append(L.minus.size(), ' ');
            }
          }
          continue;
        }
        L.held += ch;
      } else {
        L.out += ch;
      }
      ++i;
      continue;
    }
    if (!L.seen_digit_pos && c != '9' && c != 'Z' && c != 'z') {
      // A one-byte minus mark of the settings list.
      bool is_mark = false;
      for (const auto& m : marks) is_mark |= m.size() == 1 && m[0] == c;
      if (is_mark) {
        L.minus = std::string(1, c);
        if (format2) {
          L.FlushHeld();
          if (L.negative) {
            L.WriteMinus();
          } else {
            L.out += ' ';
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
          L.out += L.NextDigit();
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
              L.out += ' ';
            } else {
              L.FirstSignificant(dg);
            }
            break;
          }
          if (L.negative && !L.minus_written && first) {
            if (L.currency) L.out += L.currency, L.currency = 0;
            L.WriteMinus();
            L.skip = static_cast<int>(L.minus.size());
          } else if (L.currency) {
            L.out += L.currency;
            L.currency = 0;
          }
          if (L.skip > 0) {
            --L.skip;
            L.NextDigit();
            break;
          }
          L.out += L.NextDigit();
          L.significant = true;
          L.digit_at_9 = true;
        } else {
          L.out += L.NextDigit();
          L.digit_at_9 = true;
        }
        break;
      case ',':
        if (L.significant) {
          L.out += ',';
        } else if (L.seen_digit_pos && L.first_kind == 'Z') {
          L.out += ' ';
        } else if (L.negative && L.first_kind == '9' && !L.digit_at_9 && L.minus_written) {
          L.out.insert(L.minus_pos, 1, ' ');
          ++L.minus_pos;
        } else {
          L.out += ',';
        }
        break;
      case '-':
        if (L.seen_digit_pos) break;
        if (format2) {
          L.FlushHeld();
          L.out += L.negative ? '-' : ' ';
          L.minus_written |= L.negative;
        } else if (L.negative) {
          L.FlushHeld();
          L.out += '-';
          L.minus_written = true;
        }
        break;
      default:
        if (L.seen_digit_pos) {
          L.out += c;
        } else {
          L.held += c;
        }
        break;
    }
  }
  // The decimal point.
  if (point != std::string::npos) {
    char c = pic[point];
    L.FlushHeld();
    if (c == '.') {
      if (L.negative && !L.significant && !L.minus_written) {
        // A value between -1 and 0 under suppressed integer positions: "0" before the point
        // and the minus text just in front of the zeros.
        if (!L.out.empty() && L.out.size() > L.base && L.out.back() == ' ') L.out.back() = '0';
        size_t b = L.base == std::string::npos ? L.out.size() : L.base;
        std::string_view num(L.out);
        num.remove_prefix(std::min(b, L.out.size()));
        size_t last = num.find_last_not_of('0');
        size_t w = last == std::string_view::npos ? 0 : last;
        size_t start = w >= L.minus.size() ? w - L.minus.size() + 1 : w;
        for (size_t k = 0; k < L.minus.size(); ++k) {
          size_t at = b + start + k;
          if (at < L.out.size()) {
            L.out[at] = L.minus[k];
          } else {
            L.out += L.minus[k];
          }
        }
        L.minus_written = true;
      }
      L.out += '.';
    } else if (c == 'P' || c == 'p') {
      L.out += '.';
    }
  }
  // Where the printed point is, if any.
  size_t point_at = L.out.empty() ? 0 : L.out.size() - 1;
  // Decimal part: from the last position to the first, zeros under "Z" suppressed until a
  // non-zero digit has been written under a "Z" further right.
  size_t dstart = point == std::string::npos ? pic.size() : point + 1;
  size_t dcount = std::min<size_t>(decs, pic.size() - dstart);
  std::string dec(dcount, ' ');
  bool suppress = true;
  for (size_t k = dcount; k-- > 0;) {
    char pc = pic[dstart + k];
    char dg = ints + k < L.digits.size() ? L.digits[ints + k] : '0';
    if (pc == 'Z' || pc == 'z') {
      if (suppress && dg == '0') {
        dec[k] = ' ';
      } else {
        dec[k] = dg;
        suppress = false;
      }
    } else {
      dec[k] = dg;
    }
  }
  L.out += dec;
  if (point != std::string::npos) {
    char c = pic[point];
    if (c == '.' && dcount > 0 && dec[0] == ' ') {
      L.out[point_at] = ' ';
    } else if (c == 'P' || c == 'p') {
      bool before_blank = point_at > 0 && L.out[point_at - 1] == ' ';
      bool after_blank = point + 1 == pic.size() || (dcount > 0 && dec[0] == ' ');
      if (before_blank && after_blank) L.out[point_at] = ' ';
    }
  }
  L.out += pic.substr(dstart + dcount);
  if (overflow && !L.out.empty() && L.out[0] != '*') {
    size_t star = L.out.find('*');
    if (star != std::string::npos) {
      L.out.erase(star, 1);
      L.out.insert(0, 1, '*');
    }
  }
  if (L.out.size() > kFormatResult) return FCL_E_TEXT_LONG;
  uint16_t st = SetText(r, kC, L.out);
  if (g.debug) Log("[Format\x8A\xD6\x90\x94] Ret=[%s]\r\n", DebugText(r).c_str());
  return st;
}

}  // namespace

uint16_t HFormat(const uint8_t* const* a, int, uint8_t* r) { return Format(a, r, false); }
uint16_t HFormat2(const uint8_t* const* a, int, uint8_t* r) { return Format(a, r, true); }

}  // namespace fcl
