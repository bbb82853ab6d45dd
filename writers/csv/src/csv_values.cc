// Value and name editing of the CSV writer: the delimiter handling of every stored value and
// the characters a file name cannot hold. Both walk the text by character (a Shift-JIS lead
// byte and its second byte together), so a second byte that equals "|", "\" or the
// delimiter is never taken for one.
#include <cstring>

#include "csv_internal.h"
#include "csv_texts.h"
#include "csvwriter/csv_writer.h"
#include "platform/sjis.h"

namespace csv {
namespace {

// Bytes of the character at i: 2 for a lead byte with a byte after it.
size_t CharLen(std::string_view t, size_t i) {
  return plat::IsLeadByte(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
}

}  // namespace

std::string CheckFileName(std::string_view name) {
  // The nine characters and their full-width forms (Shift-JIS).
  static const struct {
    char c;
    const char* zen;
  } kZen[] = {{'\\', "\x81\x8F"}, {'/', "\x81\x5E"}, {':', "\x81\x46"},
              {'*', "\x81\x96"},  {'?', "\x81\x48"}, {'"', "\x81\x68"},
              {'<', "\x81\x83"},  {'>', "\x81\x84"}, {'|', "\x81\x62"}};
  std::string out;
  out.reserve(name.size() + 8);
  for (size_t i = 0; i < name.size();) {
    size_t n = CharLen(name, i);
    const char* zen = nullptr;
    if (n == 1)
      for (const auto& z : kZen)
        if (z.c == name[i]) zen = z.zen;
    if (zen)
      out += zen;
    else
      out.append(name.substr(i, n));
    i += n;
  }
  Log(5, kLogCheckName, out.c_str());
  return out;
}

std::string ReplaceDelimiter(std::string_view value, char delimiter, std::string_view with) {
  if (value.empty() || delimiter == '\0' || plat::SjisEqualNoCase(with, "Delimiter"))
    return std::string(value);
  auto is_delimiter = [&](size_t i, size_t n) { return n == 1 && value[i] == delimiter; };
  if (plat::SjisEqualNoCase(with, "DoubleQuotation")) {
    bool found = false;
    for (size_t i = 0; i < value.size() && !found; i += CharLen(value, i))
      found = is_delimiter(i, CharLen(value, i));
    if (!found) return std::string(value);
    // A reader gets the value back only when the quotes inside it are doubled.
    std::string out = "\"";
    for (size_t i = 0; i < value.size();) {
      size_t n = CharLen(value, i);
      if (n == 1 && value[i] == '"') out += '"';
      out.append(value.substr(i, n));
      i += n;
    }
    out += '"';
    return out;
  }
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    size_t n = CharLen(value, i);
    if (is_delimiter(i, n))
      out.append(with);
    else
      out.append(value.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace csv
