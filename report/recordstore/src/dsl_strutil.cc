// The Shift-JIS string utilities of the record store: fixed-width number texts, blank
// removal, double-byte checks, half-width to full-width conversion, substring editing and
// the wildcard match Like.
//
// Like backtracks: a "*" gives back bytes until the rest of the pattern fits, so "*A?C*"
// matches "AxAyC". A literal that follows a "*" (after its "?"s) starts only at a character
// boundary of the text, so "*A" never matches the trail byte of a double-byte character.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/sjis.h"
#include "report/startup.h"

namespace {

bool IsBlankAt(const std::string& s, size_t i, size_t* width) {
  if (s[i] == ' ') return *width = 1, true;
  if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 &&
      static_cast<unsigned char>(s[i + 1]) == 0x40)
    return *width = 2, true;
  return false;
}

size_t CharWidth(const std::string& s, size_t i) {
  return plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

std::string LeadingCut(const std::string& s) {
  size_t i = 0, w = 0;
  while (i < s.size() && IsBlankAt(s, i, &w)) i += w;
  return s.substr(i);
}

// The text without trailing blanks, reading characters from the front so a trail byte 0x40
// is never taken for half of a double-byte blank.
std::string TrailingCut(const std::string& s) {
  size_t end = 0, i = 0, w = 0;
  while (i < s.size()) {
    if (IsBlankAt(s, i, &w)) {
      i += w;
      continue;
    }
    i += CharWidth(s, i);
    end = i;
  }
  return s.substr(0, end);
}

int64_t ReadInteger(const char* text, int n) {
  if (!text || n <= 0) return 0;
  std::string s(text, strnlen(text, static_cast<size_t>(n)));
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  uint64_t v = 0;  // 20 digits may pass 64 bits: the value wraps, as the 8/16/32-bit result does
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  return static_cast<int64_t>(neg ? 0 - v : v);
}

// Full-width forms in code page 932 of the single bytes: printable ASCII and half-width
// katakana; 0 where a byte has none.
struct FullWidth {
  uint16_t code[256] = {};
};

const FullWidth& FullWidthTable() {
  static FullWidth table;
  static std::once_flag once;
  std::call_once(once, [] {
    // Half-width katakana 0xA1..0xDF and the code points of their full-width forms.
    static const uint16_t kana[63] = {
        0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
        0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
        0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
        0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
        0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
        0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
    for (int b = 0x20; b <= 0xDF; ++b) {
      uint32_t cp = 0;
      if (b == 0x20) cp = 0x3000;
      else if (b <= 0x7E) cp = 0xFF01 + static_cast<uint32_t>(b - 0x21);
      else if (b >= 0xA1) cp = kana[b - 0xA1];
      if (!cp) continue;
      char utf8[4] = {static_cast<char>(0xE0 | (cp >> 12)),
                      static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F)), 0};
      auto sjis = plat::Utf8ToSjisStrict(utf8);
      if (sjis && sjis->size() == 2)
        table.code[b] = static_cast<uint16_t>((static_cast<unsigned char>((*sjis)[0]) << 8) |
                                              static_cast<unsigned char>((*sjis)[1]));
    }
  });
  return table;
}

// Pkana_cnv's 82 pairs: half-width byte and full-width character (two bytes).
struct KanaPair {
  unsigned char half;
  char full[3];
};

const std::vector<KanaPair>& KanaPairs() {
  static std::vector<KanaPair> pairs;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* hiragana =
        "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんを";
    std::string sj = plat::Utf8ToSjis(hiragana);
    for (int i = 0; i < 46; ++i) {
      unsigned char half = i < 45 ? static_cast<unsigned char>(0xB1 + i) : 0xA6;
      pairs.push_back({half, {sj[2 * static_cast<size_t>(i)], sj[2 * static_cast<size_t>(i) + 1], 0}});
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
      uint16_t f = FullWidthTable().code[c];
      pairs.push_back({static_cast<unsigned char>(c), {static_cast<char>(f >> 8), static_cast<char>(f & 0xFF), 0}});
    }
    for (int c = '0'; c <= '9'; ++c) {
      uint16_t f = FullWidthTable().code[c];
      pairs.push_back({static_cast<unsigned char>(c), {static_cast<char>(f >> 8), static_cast<char>(f & 0xFF), 0}});
    }
  });
  return pairs;
}

char g_kana_result[4];

bool LikeMatch(const unsigned char* p, const unsigned char* t) {
  size_t n = strlen(reinterpret_cast<const char*>(t));
  std::vector<char> boundary(n + 1, 0);
  for (size_t i = 0; i < n;) {
    boundary[i] = 1;
    i += plat::IsLeadByte(t[i]) && i + 1 < n ? 2 : 1;
  }
  boundary[n] = 1;
  size_t pi = 0, ti = 0;
  size_t star_p = SIZE_MAX, star_t = 0, seg_literal = SIZE_MAX;
  for (;;) {
    if (p[pi] == '*') {
      while (p[pi] == '*') ++pi;
      star_p = pi;
      star_t = ti;
      seg_literal = pi;
      while (p[seg_literal] == '?') ++seg_literal;
      if (p[seg_literal] == 0 || p[seg_literal] == '*') seg_literal = SIZE_MAX;
      continue;
    }
    bool ok;
    if (p[pi] == 0) {
      if (ti == n) return true;
      ok = false;
    } else if (ti == n) {
      ok = false;
    } else if (p[pi] == '?') {
      ok = true;
    } else {
      ok = p[pi] == t[ti] && (pi != seg_literal || boundary[ti]);
    }
    if (ok) {
      ++pi;
      ++ti;
      continue;
    }
    if (star_p == SIZE_MAX || star_t >= n) return false;
    pi = star_p;
    ti = ++star_t;
  }
}

}  // namespace

extern "C" {

PAXMERE_EXPORT char Casc_bin(const char* text, int n) {
  return n > 20 ? 0 : static_cast<char>(ReadInteger(text, n));
}

PAXMERE_EXPORT short Sasc_short(const char* text, int n) {
  return n > 20 ? 0 : static_cast<short>(ReadInteger(text, n));
}

PAXMERE_EXPORT int32_t Lasc_long(const char* text, int n) {
  return n > 20 ? 0 : static_cast<int32_t>(ReadInteger(text, n));
}

// n characters, zero-filled after the sign. A value that needs more than n characters fills
// the destination with "*" instead of losing its sign or its leading digits.
PAXMERE_EXPORT char* Plong_asc(int32_t value, char* dst, int n) {
  if (!dst || n > 11) return dst;
  if (n <= 0) {
    dst[0] = 0;
    return dst;
  }
  char buf[16];
  int len = snprintf(buf, sizeof buf, "%0*d", n, value);
  if (len > n) {
    memset(dst, '*', static_cast<size_t>(n));
    dst[n] = 0;
  } else {
    memcpy(dst, buf, static_cast<size_t>(len) + 1);
  }
  return dst;
}

// The copy stops at the source's terminator: n counts what the destination receives at most.
PAXMERE_EXPORT void Vstr_copy(char* dst, const char* src, int n) {
  if (!dst) return;
  if (n >= 256) {
    strcpy(dst, "LENGTH ERROR:256BYTE OVER");
  } else if (n <= 0) {
    strcpy(dst, "LENGTH ERROR:0BYTE UNDER");
  } else {
    size_t k = src ? strnlen(src, static_cast<size_t>(n)) : 0;
    memcpy(dst, src, k);
    dst[k] = 0;
  }
}

PAXMERE_EXPORT void Vhan_zen(const char* src, char* dst, int n) {
  if (!dst || n <= 0) return;
  memset(dst, ' ', static_cast<size_t>(n));
  if (!src) return;
  const FullWidth& fw = FullWidthTable();
  size_t src_len = strnlen(src, static_cast<size_t>(n));
  int j = 0;
  for (size_t i = 0; i < src_len && j < n; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    if (plat::IsLeadByte(c) && i + 1 < src_len) {
      dst[j++] = src[i++];
      if (j < n) dst[j++] = src[i];
      continue;
    }
    uint16_t f = c >= 0x20 && c != 0x7F ? fw.code[c] : 0;
    if (!f) {
      dst[j++] = static_cast<char>(c);
    } else if (j + 1 >= n) {
      dst[j++] = 0;  // half a double-byte character would not fit
    } else {
      dst[j++] = static_cast<char>(f >> 8);
      dst[j++] = static_cast<char>(f & 0xFF);
    }
  }
}

PAXMERE_EXPORT int Sstr_check(int mode, const char* text, int n) {
  if (!text || n < 0) return -1;
  std::string s(text, strnlen(text, static_cast<size_t>(n)));
  if (mode == 1) {
    if (n > 255) return -1;
    s = TrailingCut(s);
    if (s.empty()) return -2;
    for (char c : s)
      if (c < '0' || c > '9') return -1;
    return 0;
  }
  for (size_t i = 0; i < s.size(); ++i)
    if (plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) return -1;
  return 0;
}

PAXMERE_EXPORT int Schr_check(const char* text, int index) {
  if (!text || index < 0) return -1;
  size_t len = strlen(text), idx = static_cast<size_t>(index);
  if (idx > len) return -1;
  for (size_t i = 0; i <= idx;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c) && i + 1 < len) {
      if (i == idx) return 1;
      if (i + 1 == idx) return 2;
      i += 2;
      continue;
    }
    if (i == idx) return c < 0x20 || c == 0x7F ? 3 : 0;
    ++i;
  }
  return 0;
}

// Works on texts of any length in place (the result is never longer than the text).
PAXMERE_EXPORT char* Pspc_cut(int mode, char* text) {
  if (!text) return text;
  std::string s = text, r;
  if (mode == 0) {
    r = LeadingCut(s);
  } else if (mode == 2) {
    r = TrailingCut(s);
  } else if (mode == 3) {
    r = TrailingCut(LeadingCut(s));
  } else {
    size_t i = 0, w = 0;
    while (i < s.size()) {
      if (IsBlankAt(s, i, &w)) {
        i += w;
        continue;
      }
      size_t cw = CharWidth(s, i);
      r.append(s, i, cw);
      i += cw;
    }
  }
  memcpy(text, r.c_str(), r.size() + 1);
  return text;
}

PAXMERE_EXPORT char* Pkana_cnv(int direction, const char* half, const char* full) {
  g_kana_result[0] = 0;
  for (const KanaPair& k : KanaPairs()) {
    if (direction == 0) {
      if (half && static_cast<unsigned char>(half[0]) == k.half && half[0]) {
        memcpy(g_kana_result, k.full, 3);
        break;
      }
    } else if (full && full[0] && full[0] == k.full[0] && full[1] == k.full[1]) {
      g_kana_result[0] = static_cast<char>(k.half);
      g_kana_result[1] = 0;
      break;
    }
  }
  return g_kana_result;
}

PAXMERE_EXPORT char* AppendStr(char* dst, const char* src) {
  if (dst && src) strcat(dst, src);
  return dst;
}

PAXMERE_EXPORT char* DeleteStr(char* text, int p, int n) {
  if (!text) return text;
  int len = static_cast<int>(strlen(text));
  if (p < 0 || p >= len || n <= 0) return text;
  if (n >= len - p) text[p] = 0;
  else memmove(text + p, text + p + n, static_cast<size_t>(len - p - n) + 1);
  return text;
}

PAXMERE_EXPORT char* CopyStr(char* dst, const char* src, int p, int n) {
  if (!dst) return dst;
  int len = src ? static_cast<int>(strlen(src)) : 0;
  if (p < 0 || p >= len || n < 1) {
    dst[0] = 0;
    return dst;
  }
  int k = std::min(n, len - p);
  memmove(dst, src + p, static_cast<size_t>(k));
  dst[k] = 0;
  return dst;
}

PAXMERE_EXPORT char* InsertStr(const char* ins, char* text, int p) {
  if (!text || !ins || !*ins) return text;
  int len = static_cast<int>(strlen(text));
  if (p < 0 || p > len) return text;
  size_t k = strlen(ins);
  memmove(text + p + k, text + p, static_cast<size_t>(len - p) + 1);
  memcpy(text + p, ins, k);
  return text;
}

PAXMERE_EXPORT int Like(const char* pattern, const char* text) {
  if (!pattern || !text) return 0;
  return LikeMatch(reinterpret_cast<const unsigned char*>(pattern),
                   reinterpret_cast<const unsigned char*>(text)) ? 1 : 0;
}

}  // extern "C"
