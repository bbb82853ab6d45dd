// The report writer's settings (QZREPORT.INI, read at every KyInit) and the small text and
// number routines the engine shares: blank trimming with the full-width blank, upper-casing
// and cutting that never split a double-byte character, number texts, and numbers of the
// number routines (a double, or numlib's decimal when [ReportWriter] DecimalMode is set).
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "driver.h"
#include "platform/log.h"
#include "platform/sjis.h"
#include "report/kyqutils.h"
#include "report/loaders.h"
#include "report/settings_path.h"

namespace rrt {

Settings& S() {
  static Settings s;
  return s;
}

EngineState& E() {
  static EngineState e;
  return e;
}

void Log(int level, const char* format, ...) {
  char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  std::string masked = MaskPasswords(line);
  if (D().KyDebugPrint)
    D().KyDebugPrint(masked.c_str(), level);
  else
    plat::Log(masked.c_str(), level);
}

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace

// Entries "type letter, bytes, 0", the table ending with one more 0, at most 256 bytes. A
// character that belongs to no item is skipped: the scan always moves on.
std::string ParseDelimiters(const std::string& text) {
  std::string table;
  size_t i = 0, n = text.size();
  auto blanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  while (true) {
    blanks();
    if (i >= n) break;
    size_t round_start = i;
    char type = 'C';
    if (text[i] == '/') type = 'N', ++i;
    std::string bytes;
    while (i < n && IsHex(text[i])) {
      if (i + 1 < n && IsHex(text[i + 1]))
        bytes += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
      i += (i + 1 < n && IsHex(text[i + 1])) ? 2 : 1;
    }
    if (i < n && text[i] == '/') type = 'P', ++i;
    if (!bytes.empty() && table.size() + bytes.size() + 3 <= 256) {
      table += type;
      table += bytes;
      table += '\0';
    }
    blanks();
    if (i < n && text[i] == ',') ++i;
    if (i == round_start) ++i;  // an unexpected character: skipped, never read again
  }
  table += '\0';
  return table;
}

std::vector<int> ParseIgnoredErrors(const std::string& text) {
  std::vector<int> list;
  size_t start = 0;
  while (start <= text.size() && list.size() < 31) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start);
    int v = atoi(item.c_str());
    if (v < 0) list.push_back(v);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

// A marker longer than 31 characters is cut to 31 (never inside a double-byte character).
void ParseAttributeMarker(const std::string& text, std::string* head, std::string* tail) {
  head->clear(), tail->clear();
  if (text.empty()) return;
  size_t blank = text.find(' ');
  *head = text.substr(0, blank);
  if (blank != std::string::npos) {
    size_t rest = text.find_first_not_of(' ', blank);
    if (rest != std::string::npos) *tail = text.substr(rest);
  }
  head->resize(MbcsSafeLength(head->data(), head->size(), 31));
  tail->resize(MbcsSafeLength(tail->data(), tail->size(), 31));
}

void ReadSettings() {
  Settings& s = S();
  s = Settings{};
  // The bare name resolves in the settings folder of the moment (the start-up record keeps
  // the folder of the first call, and a test process moves between folders).
  const char* f = "QZREPORT.INI";
  auto str = [&](const char* sec, const char* key, const char* def, int size) {
    std::vector<char> buf(size);
    report::CallVtGetPrivateProfileString(sec, key, def, buf.data(), static_cast<unsigned>(size),
                                          f);
    return std::string(buf.data());
  };
  auto num = [&](const char* sec, const char* key, int def) {
    return static_cast<int>(report::CallVtGetPrivateProfileInt(sec, key, def, f));
  };
  auto on = [](const std::string& v, const char* word) { return strcasecmp(v.c_str(), word) == 0; };
  s.progress = on(str("Debug", "Progress", "OFF", 128), "ON");
  s.debug = on(str("Debug", "Debug", "", 128), "ON");
  s.link_form_mode = num("ReportWriter", "LinkFormMode", 1);
  s.max_string_len = num("Vuzed", "MaxStringLen", 512);
  s.birch = num("ReportWriter", "BIRCH", 0);
  s.max_field_len = num("Memory", "MaxFieldLen", 256);
  s.total_page_count_mode = num("ReportWriter", "TotalPageCountMode", 1);
  s.link_field_ref_mode = num("ReportWriter", "LinkFieldRefMode", 0);
  s.form_output_mode = num("ReportWriter", "FormOutputMode", s.birch ? 1 : 0);
  s.link_field_cut_space = num("ReportWriter", "LinkFieldCutSpaceChar", 0);
  s.link_field_all_space = num("ReportWriter", "LinkFieldAllSpaceMode", s.birch ? 1 : 0);
  s.cut_right_space = num("ReportWriter", "CutRightSpaceChar", s.birch ? 0 : 1);
  report::SetStoreStringMode(s.cut_right_space);
  s.break_header_output_mode = num("ReportWriter", "BreakHeaderOutputMode", 0);
  s.form_break_command = str("ReportWriter", "FormBreakCommand", "", 256);
  s.null_output_command = str("ReportWriter", "NullOutputCommand", "", 256);
  s.suppress_mode = num("ReportWriter", "SuppressMode", 0);
  s.auto_form_query = on(str("ReportWriter", "AutoFormQuery", "OFF", 128), "ON");
  s.calc_logic = num("ReportWriter", "CalcLogic", 0);
  s.max_syo_len = num("ReportWriter", "MaxSyoLen", 6);
  s.force_record_output = num("ReportWriter", "ForceRecordOutput", 0);
  s.empty_record_output = num("ReportWriter", "EmptyRecordOutput", s.birch ? 0 : 1);
  s.decimal_mode = num("ReportWriter", "DecimalMode", 0);
  if (s.decimal_mode) report::NumSetup(5);
  else report::NumSetup(0);
  ParseAttributeMarker(str("ReportWriter", "AttributeMarker", "", 128), &s.marker_head,
                       &s.marker_tail);
  s.use_mpl = on(str("Vuzed", "UseMPL", "False", 128), "True");
  s.delimiters = ParseDelimiters(str("LinkField", "Delimiter", "", 128));
  s.ignored = ParseIgnoredErrors(str("ReportWriter", "IgnoreErrors", "", 128));
}

// ---- text ----

int TrimBlanks(std::string& text, bool full_width) {
  auto blank_at = [&](size_t i) -> size_t {
    if (text[i] == ' ') return 1;
    if (full_width && i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0x81 &&
        static_cast<unsigned char>(text[i + 1]) == 0x40)
      return 2;
    return 0;
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t b = blank_at(i);
    if (!b) break;
    i += b;
  }
  text.erase(0, i);
  size_t keep = 0;
  for (size_t j = 0; j < text.size();) {
    size_t b = blank_at(j);
    if (b) {
      j += b;
      continue;
    }
    j += plat::IsLeadByte(static_cast<unsigned char>(text[j])) && j + 1 < text.size() ? 2 : 1;
    keep = j;
  }
  text.resize(keep);
  return static_cast<int>(text.size());
}

std::string UpperCase(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 32);
  }
  return text;
}

int MbcsSafeLength(const char* text, int length, int limit) {
  int i = 0;
  while (i < length) {
    int w = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
    if (i + w > limit) break;
    i += w;
  }
  return i;
}

size_t MbcsFind(const std::string& text, const std::string& what, size_t from) {
  if (what.empty()) return std::string::npos;
  for (size_t i = 0; i < text.size();) {
    if (i >= from && text.compare(i, what.size(), what) == 0) return i;
    i += plat::IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return std::string::npos;
}

namespace {

std::string CutZeros(std::string s) {
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

bool Decimal() { return report::NumType() != 0; }

}  // namespace

namespace {

// printf's "%.*f" or "%.*e" of a finite value (std::to_chars gives the same digits, correctly
// rounded, without printf's arbitrary-precision path); printf itself for the rest.
std::string Printed(double value, int decimals, bool exponent) {
  char buf[512];
  if (std::isfinite(value)) {
    auto r = std::to_chars(buf, buf + sizeof buf, value,
                           exponent ? std::chars_format::scientific : std::chars_format::fixed,
                           decimals);
    if (r.ec == std::errc()) return std::string(buf, r.ptr);
  }
  snprintf(buf, sizeof buf, exponent ? "%.*e" : "%.*f", decimals, value);
  return buf;
}

// Whether value is a whole number under 10^15 in size (every one a double holds exactly), and
// which.
bool Whole(double value, long long* out) {
  if (!(std::fabs(value) < 1e15) || value != std::trunc(value)) return false;
  *out = static_cast<long long>(value);
  return true;
}

}  // namespace

std::string FormatNumber(double value, int decimals) {
  if (decimals < 0) decimals = 15;
  // A whole number prints its digits whatever the decimals, once the zeros are cut ("-0": 0).
  if (long long whole; Whole(value, &whole)) return std::to_string(whole);
  std::string text = Printed(value, decimals, false);
  return decimals ? CutZeros(text) : text == "-0" ? "0" : text;
}

std::string NumText(const Num& n) {
  if (!Decimal()) return FormatNumber(NumToDouble(n), S().max_syo_len);
  char buf[1024];
  report::NumToStr(n.b, buf, -1, S().max_syo_len < 0 ? 15 : S().max_syo_len);
  std::string s = buf;
  size_t a = s.find_first_not_of(' ');
  return CutZeros(a == std::string::npos ? "0" : s.substr(a));
}

std::string NumAnswer(const Num& n) {
  char buf[1024];
  if (!Decimal()) {
    double d = NumToDouble(n);
    long long whole;
    if (d == 0 || !Whole(d, &whole)) return Printed(d, 16, true);
    // "%.16e" of a whole number: its first digit, the point, the other digits and zeros to
    // sixteen decimals, and the exponent of at least two digits.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, whole < 0 ? -whole : whole).ptr;
    int n = static_cast<int>(end - digits);  // 1 to 15
    char t[32];
    char* p = t;
    if (whole < 0) *p++ = '-';
    *p++ = digits[0];
    *p++ = '.';
    memcpy(p, digits + 1, static_cast<size_t>(n - 1));
    p += n - 1;
    memset(p, '0', static_cast<size_t>(17 - n));
    p += 17 - n;
    *p++ = 'e', *p++ = '+', *p++ = static_cast<char>('0' + (n - 1) / 10);
    *p++ = static_cast<char>('0' + (n - 1) % 10);
    return std::string(t, p);
  }
  report::NumToStr(n.b, buf, -1, -1);
  std::string s = buf;
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "0" : s.substr(a);
}

Num NumFromText(const char* text) {
  Num n;
  if (!Decimal()) {
    // Plain digits with an optional sign and point (what databases and applications send)
    // go through from_chars, which rounds as strtod does; anything else (blanks, exponents,
    // hexadecimal, trailing text) through strtod itself.
    const char* p = text + (*text == '-');
    size_t digits = strspn(p, "0123456789");
    const char* end = p + digits;
    if (*end == '.') end += 1 + strspn(end + 1, "0123456789");
    double d;
    if (!(digits > 0 && *end == 0 && end - text < 64 &&
          std::from_chars(text, end, d).ptr == end))
      d = strtod(text, nullptr);
    memcpy(n.b, &d, 8);
  } else {
    report::NumFromStr(n.b, text);
  }
  return n;
}

Num NumFromDouble(double value) {
  Num n;
  if (!Decimal()) memcpy(n.b, &value, 8);
  else report::NumFromDbl(n.b, value);
  return n;
}

Num NumFromLong(long value) {
  if (!Decimal()) return NumFromDouble(static_cast<double>(value));
  return NumFromText(std::to_string(value).c_str());
}

double NumToDouble(const Num& n) {
  double d;
  if (!Decimal()) {
    memcpy(&d, n.b, 8);
    return d;
  }
  char buf[1024];
  report::NumToStr(n.b, buf, -1, -1);
  return strtod(buf, nullptr);
}

int NumCmp(const Num& a, const Num& b) {
  if (!Decimal()) {
    double x = NumToDouble(a), y = NumToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return report::NumComp(a.b, b.b);
}

void NumAddTo(Num& a, const Num& b) {
  if (!Decimal()) {
    double x = NumToDouble(a) + NumToDouble(b);
    memcpy(a.b, &x, 8);
  } else {
    report::NumAdd(a.b, b.b);
  }
}

Num NumQuotient(const Num& a, const Num& b) {
  Num r = a;
  if (!Decimal()) {
    double y = NumToDouble(b);
    double x = y == 0 ? 0.0 : NumToDouble(a) / y;
    memcpy(r.b, &x, 8);
  } else {
    report::NumDiv(r.b, b.b);
  }
  return r;
}

Num NumStartMin() {
  Num n;
  if (!Decimal()) {
    double d = 1.7976931348623157e+308;
    memcpy(n.b, &d, 8);
  } else {
    report::NumMax(n.b);
  }
  return n;
}

// MAX starts at the lowest finite value, so a group of negative values keeps its maximum
// (a start at the smallest positive number would make every such maximum read 0).
Num NumStartMax() {
  Num n;
  if (!Decimal()) {
    double d = -1.7976931348623157e+308;
    memcpy(n.b, &d, 8);
  } else {
    report::NumLowest(n.b);
  }
  return n;
}

bool NumIsStart(const Num& n, bool min) {
  Num s = min ? NumStartMin() : NumStartMax();
  return NumCmp(n, s) == 0;
}

std::string CompletePath(const std::string& reference, const std::string& path) {
  // Drive, folder (up to the last separator that is no trail byte), name, extension.
  auto split = [](const std::string& p, std::string* drive, std::string* dir, std::string* name,
                  std::string* ext) {
    size_t start = p.size() >= 2 && p[1] == ':' && isalpha(static_cast<unsigned char>(p[0])) ? 2 : 0;
    size_t name_at = start, dot = std::string::npos;
    for (size_t i = start; i < p.size(); ++i) {
      if (plat::IsLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
        ++i;
      } else if (p[i] == '/' || p[i] == '\\') {
        name_at = i + 1, dot = std::string::npos;
      } else if (p[i] == '.') {
        dot = i;
      }
    }
    *drive = p.substr(0, start);
    *dir = p.substr(start, name_at - start);
    *name = p.substr(name_at, (dot == std::string::npos ? p.size() : dot) - name_at);
    *ext = dot == std::string::npos ? "" : p.substr(dot);
  };
  std::string v, d, n, e, rv, rd, rn, re;
  split(path, &v, &d, &n, &e);
  split(reference, &rv, &rd, &rn, &re);
  if (v.empty()) v = rv;
  if (d.empty()) d = rd;
  if (n.empty()) n = rn;
  if (e.empty()) e = re;
  return v + d + n + e;
}

std::string TypedValueToText(const void* value, int type) {
  switch (type) {
    case 2: return static_cast<const char*>(value);
    case 3: return FormatNumber(*static_cast<const float*>(value), S().max_syo_len);
    case 4:
    case 5: return FormatNumber(*static_cast<const double*>(value), S().max_syo_len);
    case 6: return std::to_string(*static_cast<const int8_t*>(value));
    case 7: return std::to_string(*static_cast<const uint8_t*>(value));
    case 8: return std::to_string(*static_cast<const int16_t*>(value));
    case 9: return std::to_string(*static_cast<const uint16_t*>(value));
    case 10: return std::to_string(*static_cast<const int32_t*>(value));
    case 11: return std::to_string(*static_cast<const uint32_t*>(value));
    default: return "";
  }
}

}  // namespace rrt
