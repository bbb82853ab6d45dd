// Connect keys, escapes and formats of the Oracle call layer (see oracle_text.h).
#include "oracle_text.h"

#include <cctype>

#include "platform/sjis.h"

namespace oracle {

namespace {

constexpr size_t kItemMax = 511;

bool IsBlankAt(std::string_view s, size_t i, size_t* width) {
  if (s[i] == ' ' || s[i] == '\t') {
    *width = 1;
    return true;
  }
  if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 &&
      static_cast<unsigned char>(s[i + 1]) == 0x40) {
    *width = 2;
    return true;
  }
  return false;
}

// A lead byte makes a character only with one of these after it; any other byte (a quote, a
// blank, a bracket) is text of its own, which a name must never swallow.
bool IsTrail(unsigned char ch) { return ch >= 0x40 && ch != 0x7F && ch <= 0xFC; }

// Bytes of the character at s[i]: 2 for a whole double-byte character, 0 for a lead byte
// without its trail byte, else 1.
size_t CharWidth(std::string_view s, size_t i) {
  if (!plat::IsLeadByte(static_cast<unsigned char>(s[i]))) return 1;
  return i + 1 < s.size() && IsTrail(static_cast<unsigned char>(s[i + 1])) ? 2 : 0;
}

std::string Cut(std::string_view s, size_t max) {
  return std::string(s.substr(0, plat::SjisCutLength(s, max)));
}

// A name part: plain characters, or a double-quoted name without quotes or control bytes.
// A broken double-byte character refuses the whole name (0).
size_t NamePart(std::string_view s, size_t i) {
  if (i < s.size() && s[i] == '"') {
    size_t j = i + 1;
    while (j < s.size() && s[j] != '"') {
      size_t w = CharWidth(s, j);
      if (w == 0 || static_cast<unsigned char>(s[j]) < 0x20) return 0;
      j += w;
    }
    return j < s.size() && j > i + 1 ? j + 1 - i : 0;
  }
  size_t j = i;
  while (j < s.size()) {
    unsigned char ch = s[j];
    size_t w = CharWidth(s, j);
    if (w == 0) return 0;
    if (w == 2) {
      j += 2;
    } else if (isalnum(ch) || ch == '_' || ch == '$' || ch == '#' || (ch >= 0xA1 && ch <= 0xDF)) {
      ++j;
    } else {
      break;
    }
  }
  return j - i;
}

}  // namespace

std::string TrimAll(std::string_view s) {
  size_t b = 0, w = 0;
  while (b < s.size() && IsBlankAt(s, b, &w)) b += w;
  // From the front, so a trail byte 0x40 of another character is never taken for a blank.
  size_t e = b, last = b;
  while (e < s.size()) {
    if (IsBlankAt(s, e, &w)) {
      e += w;
      continue;
    }
    e += plat::IsLeadByte(static_cast<unsigned char>(s[e])) && e + 1 < s.size() ? 2 : 1;
    last = e;
  }
  return std::string(s.substr(b, last - b));
}

ConnectKeys ParseConnect(std::string_view connect) {
  ConnectKeys k;
  size_t pos = 0;
  while (pos < connect.size()) {
    size_t end = connect.find(';', pos);
    if (end == std::string_view::npos) end = connect.size();
    std::string item = Cut(connect.substr(pos, end - pos), kItemMax);
    pos = end + 1;
    size_t eq = item.find('=');
    std::string key = plat::SjisUpper(TrimAll(std::string_view(item).substr(0, eq)));
    std::string value = eq == std::string::npos ? "" : TrimAll(std::string_view(item).substr(eq + 1));
    struct {
      const char* key;
      std::string* field;
      size_t max;
    } const table[] = {{"DSN", &k.dsn, 63},         {"DBQ", &k.dbq, 63},
                       {"UID", &k.user, 63},        {"PWD", &k.password, 63},
                       {"APP_ID", &k.user, 63},     {"ORG_NAME", &k.org_name, 127},
                       {"ORG_ID", &k.org_id, 63},   {"PRE_PROC", &k.pre_proc, 511},
                       {"POST_PROC", &k.post_proc, 511}};
    for (const auto& row : table)
      if (key == row.key) *row.field = Cut(value, row.max);
    if (key == "PROMPT") k.prompt_off = atoi(value.c_str()) % 2 == 0;
  }
  return k;
}

std::string RewriteEscapes(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char ch = sql[i];
    if (plat::IsLeadByte(ch) && i + 1 < sql.size()) {
      out.append(sql.substr(i, 2));
      i += 2;
      continue;
    }
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '\'' || ch == '"') {
      quote = static_cast<char>(ch);
    } else if (ch == '{') {
      size_t close = sql.find('}', i + 1);
      if (close != std::string_view::npos) {
        std::string inner = TrimAll(sql.substr(i + 1, close - i - 1));
        const char* format = nullptr;
        size_t letters = 0;
        if (inner.size() >= 2 && tolower(inner[0]) == 't' && tolower(inner[1]) == 's') {
          format = "YYYY-MM-DD HH24:MI:SS";
          letters = 2;
        } else if (!inner.empty() && tolower(inner[0]) == 't') {
          format = "HH24:MI:SS";
          letters = 1;
        } else if (!inner.empty() && tolower(inner[0]) == 'd') {
          format = "YYYY-MM-DD";
          letters = 1;
        }
        if (format) {
          size_t v = inner.find_first_not_of(" \t", letters);
          if (v != std::string::npos && inner[v] == '\'') {
            out += "TO_DATE(" + inner.substr(v) + ", '" + format + "')";
            i = close + 1;
            continue;
          }
        }
      }
    }
    out += static_cast<char>(ch);
    ++i;
  }
  return out;
}

std::optional<std::string> ProcedureName(std::string_view text) {
  std::string name = TrimAll(text);
  size_t i = 0;
  while (true) {
    size_t n = NamePart(name, i);
    if (n == 0) return std::nullopt;
    i += n;
    if (i == name.size()) return name;
    if (name[i] != '.') return std::nullopt;
    ++i;
  }
}

std::string FillLiteral(std::string_view format, std::string_view value) {
  size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  // Whole characters only: a lead byte left at the end would pair with the closing quote.
  std::string doubled;
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char ch = value[i];
    if (plat::IsLeadByte(ch)) {
      if (i + 1 == value.size()) break;
      // A broken character loses its lead byte, which would pair with what follows.
      if (!IsTrail(static_cast<unsigned char>(value[i + 1]))) continue;
      doubled.append(value.substr(i, 2));
      ++i;
      continue;
    }
    doubled += static_cast<char>(ch);
    if (ch == '\'') doubled += '\'';
  }
  bool quoted = at > 0 && format[at - 1] == '\'' && at + 2 < format.size() && format[at + 2] == '\'';
  std::string literal = quoted ? doubled : "'" + doubled + "'";
  return std::string(format.substr(0, at)) + literal + std::string(format.substr(at + 2));
}

std::string FillName(std::string_view format, std::string_view text) {
  size_t at = format.find("%s");
  if (at == std::string_view::npos) return std::string(format);
  return std::string(format.substr(0, at)) + std::string(text) + std::string(format.substr(at + 2));
}

}  // namespace oracle
