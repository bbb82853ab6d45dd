// The numeric edit's rules (see updown_edit.h).
#include "controls/updown_edit.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

namespace controls {
namespace {

// The C locale for formatting: "." as the decimal point whatever the program's locale.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

// Whether format holds exactly one conversion of a double ("%[flags][width][.prec]f|e|g",
// upper case too) besides "%%": only such a format is handed to snprintf.
bool OneFloatConversion(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      if (++digits > 2) return false;
    if (i < format.size() && format[i] == '.') {
      ++i;
      for (int digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
        if (++digits > 2) return false;
    }
    if (i >= format.size() || std::string_view("feEgG").find(format[i]) == std::string_view::npos)
      return false;
    ++conversions;
  }
  return conversions == 1;
}

// The value of a decimal number with one optional sign; nothing for any other text.
std::optional<double> Parse(std::string_view text) {
  // from_chars takes "-" but not "+".
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return std::nullopt;
  }
  for (char c : text)
    if (std::string_view("0123456789+-.eE").find(c) == std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool IsUpDownNumber(std::string_view text) { return Parse(text).has_value(); }

double UpDownValue(std::string_view text) { return Parse(text).value_or(0); }

bool UpDownAcceptsChar(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || (c < 32 && c != '\r');
}

std::string FormatUpDown(const UpDownRules& rules, double value) {
  const char* format = OneFloatConversion(rules.format) ? rules.format.c_str() : "%.15g";
  char buf[128];
  locale_t before = uselocale(CLocale());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buf, sizeof buf, format, value);
#pragma GCC diagnostic pop
  uselocale(before);
  if (n < 0) return "0";
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::string UpDownDefaultText(const UpDownRules& rules) {
  return FormatUpDown(rules, rules.default_value);
}

std::string UpDownFallback(const UpDownRules& rules, std::string_view text) {
  return IsUpDownNumber(text) ? std::string(text) : UpDownDefaultText(rules);
}

std::string UpDownStep(const UpDownRules& rules, std::string_view text, bool up) {
  if (!IsUpDownNumber(text)) return std::string(text);
  double x = UpDownValue(text);
  if (up && x < rules.max) x += rules.increment;
  if (!up && x > rules.min) x -= rules.increment;
  return FormatUpDown(rules, x);
}

}  // namespace controls
