// Criteria texts into SQL: the tokenizer, field lookup, the value prefixes of grid criteria,
// date and time literals and LIKE patterns.
//
// A grid criterion ("> 5 And < 10", "Not Null", "A*") gets its column's expression in front
// of every comparison; a field name becomes "alias."name""; values become literals. Texts of
// Trust::kRuntime are held to the safe subset described in definition.h: what is not a field
// of the query, a literal, a criteria word, a comparison, an operator, a comma or a balanced
// bracket is refused, so such a text can never leave its "(...)" in the statement.
#include <cctype>
#include <cstring>
#include <string_view>

#include "definition.h"
#include "platform/sjis.h"
#include "tokens.h"

namespace queryrt {
namespace {

// The ODBC reserved keywords, comma-separated and bracketed by commas for the lookup.
constexpr const char kReserved[] =
    ",ABSOLUTE,ACTION,ADA,ADD,ALL,ALLOCATE,ALTER,AND,ANY,ARE,AS,ASC,ASSERTION,AT,AUTHORIZATION,"
    "AVG,BEGIN,BETWEEN,BIT,BIT_LENGTH,BOTH,BY,CASCADE,CASCADED,CASE,CAST,CATALOG,CHAR,"
    "CHAR_LENGTH,CHARACTER,CHARACTER_LENGTH,CHECK,CLOSE,COALESCE,COLLATE,COLLATION,COLUMN,"
    "COMMIT,CONNECT,CONNECTION,CONSTRAINT,CONSTRAINTS,CONTINUE,CONVERT,CORRESPONDING,COUNT,"
    "CREATE,CROSS,CURRENT,CURRENT_DATE,CURRENT_TIME,CURRENT_TIMESTAMP,CURRENT_USER,CURSOR,DATE,"
    "DAY,DEALLOCATE,DEC,DECIMAL,DECLARE,DEFAULT,DEFERRABLE,DEFERRED,DELETE,DESC,DESCRIBE,"
    "DESCRIPTOR,DIAGNOSTICS,DISCONNECT,DISTINCT,DOMAIN,DOUBLE,DROP,ELSE,END,END-EXEC,ESCAPE,"
    "EXCEPT,EXCEPTION,EXEC,EXECUTE,EXISTS,EXTERNAL,EXTRACT,FALSE,FETCH,FIRST,FLOAT,FOR,FOREIGN,"
    "FORTRAN,FOUND,FROM,FULL,GET,GLOBAL,GO,GOTO,GRANT,GROUP,HAVING,HOUR,IDENTITY,IMMEDIATE,IN,"
    "INCLUDE,INDEX,INDICATOR,INITIALLY,INNER,INPUT,INSENSITIVE,INSERT,INT,INTEGER,INTERSECT,"
    "INTERVAL,INTO,IS,ISOLATION,JOIN,KEY,LANGUAGE,LAST,LEADING,LEFT,LEVEL,LIKE,LOCAL,LOWER,"
    "MATCH,MAX,MIN,MINUTE,MODULE,MONTH,NAMES,NATIONAL,NATURAL,NCHAR,NEXT,NO,NONE,NOT,NULL,"
    "NULLIF,NUMERIC,OCTET_LENGTH,OF,ON,ONLY,OPEN,OPTION,OR,ORDER,OUTER,OUTPUT,OVERLAPS,PAD,"
    "PARTIAL,PASCAL,PLI,POSITION,PRECISION,PREPARE,PRESERVE,PRIMARY,PRIOR,PRIVILEGES,PROCEDURE,"
    "PUBLIC,READ,REAL,REFERENCES,RELATIVE,RESTRICT,REVOKE,RIGHT,ROLLBACK,ROWS,SCHEMA,SCROLL,"
    "SECOND,SECTION,SELECT,SESSION,SESSION_USER,SET,SIZE,SMALLINT,SOME,SPACE,SQL,SQLCA,SQLCODE,"
    "SQLERROR,SQLSTATE,SQLWARNING,SUBSTRING,SUM,SYSTEM_USER,TABLE,TEMPORARY,THEN,TIME,"
    "TIMESTAMP,TIMEZONE_HOUR,TIMEZONE_MINUTE,TO,TRAILING,TRANSACTION,TRANSLATE,TRANSLATION,TRIM,"
    "TRUE,UNION,UNIQUE,UNKNOWN,UPDATE,UPPER,USAGE,USER,USING,VALUE,VALUES,VARCHAR,VARYING,VIEW,"
    "WHEN,WHENEVER,WHERE,WITH,WORK,WRITE,YEAR,ZONE,";

// Half-width katakana take one byte each in Shift_JIS, so scanners treat them as ordinary
// single-byte word characters and not as the start of a pair.
bool Kana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
bool Lead(unsigned char c) { return plat::IsLeadByte(c); }

// The end of a delimited token from pos (on its opening character); npos when unclosed.
size_t Delimited(std::string_view s, size_t pos, char close, bool doubled) {
  size_t j = pos + 1;
  while (j < s.size()) {
    unsigned char c = s[j];
    // A lead byte takes the next byte with it: "]" (0x5D) and "}" (0x7D) can be trail bytes, and
    // would otherwise end the token in the middle of a character.
    if (Lead(c) && j + 1 < s.size()) {
      j += 2;
    } else if (c == close) {
      // With doubled set, two closing characters in a row are content: 'it''s' is one token, not
      // two.
      if (doubled && j + 1 < s.size() && s[j + 1] == close) {
        j += 2;
      } else {
        return j + 1;
      }
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// Reads one to max digits and refuses a longer run: with max 2, "123" stops after "12", sees the
// "3" and fails. The index may already have moved on failure, so callers pass a copy of their own
// position.
bool DateDigits(std::string_view s, size_t& i, int max, int* value) {
  size_t b = i;
  while (i < s.size() && isdigit(static_cast<unsigned char>(s[i])) && i - b < size_t(max)) ++i;
  if (i == b || (i < s.size() && isdigit(static_cast<unsigned char>(s[i])))) return false;
  *value = atoi(std::string(s.substr(b, i - b)).c_str());
  return true;
}

void Blanks(std::string_view s, size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// The month must already be 1 to 12, since it indexes the table; ParseDate tests that first in the
// same condition. 2000 is a leap year and 1900 is not.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Widens a year of one or two digits. With zero_year 0 the pivot is 80 (79 is 2079, 80 is 1980),
// with 1 it is always 19xx, and with any other value the pivot is 50 (49 is 2049, 50 is 1950).
int Century(int year, int zero_year) {
  if (zero_year == 0) return year < 80 ? 2000 + year : 1900 + year;
  if (zero_year == 1) return 1900 + year;
  return year < 50 ? 2000 + year : 1900 + year;
}

// Reads a date at i, either as a run of 6 or 8 digits or as year, month and day parted by "/" or
// "-". It works on its own position p and moves i and writes out only on success, so DateLiteral
// can try ParseTime at the same place after a failure.
bool ParseDate(std::string_view s, size_t& i, int zero_year, std::string* out) {
  size_t p = i;
  Blanks(s, p);
  size_t run = p;
  while (run < s.size() && isdigit(static_cast<unsigned char>(s[run]))) ++run;
  size_t k = run - p;
  int y = 0, m = 0, d = 0;
  bool short_year = false;
  // The last four digits are month and day, so the year gets what is left: "20010203" has a
  // four-digit year, "010203" a two-digit one that goes through Century. Runs of 5, 7 or more than
  // 8 digits are refused.
  if (k == 6 || k == 8) {
    std::string digits(s.substr(p, k));
    size_t yl = k - 4;
    y = atoi(digits.substr(0, yl).c_str());
    m = atoi(digits.substr(yl, 2).c_str());
    d = atoi(digits.substr(yl + 2, 2).c_str());
    short_year = k == 6;
    p = run;
  } else if (k >= 1 && k <= 4) {
    y = atoi(std::string(s.substr(p, k)).c_str());
    short_year = k <= 2;
    p = run;
    for (int* part : {&m, &d}) {
      Blanks(s, p);
      if (p >= s.size() || (s[p] != '/' && s[p] != '-')) return false;
      ++p;
      Blanks(s, p);
      if (!DateDigits(s, p, 2, part)) return false;
    }
  } else {
    return false;
  }
  // The century must be settled before the day is checked: 00/2/29 is a date as 2000 (zero_year 0)
  // but not as 1900 (zero_year 1).
  if (short_year) y = Century(y, zero_year);
  // The calendar decides: 2001/2/30 and 2001/4/31 are no dates.
  if (m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
  char buf[48];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  *out = buf;
  i = p;
  return true;
}

// Hours and minutes are required and seconds default to 0, so "9:5" gives "09:05:00". Like
// ParseDate, it leaves i and out alone on failure.
bool ParseTime(std::string_view s, size_t& i, std::string* out) {
  size_t p = i;
  Blanks(s, p);
  int h = 0, m = 0, sec = 0;
  if (!DateDigits(s, p, 2, &h)) return false;
  Blanks(s, p);
  if (p >= s.size() || s[p] != ':') return false;
  ++p;
  Blanks(s, p);
  if (!DateDigits(s, p, 2, &m)) return false;
  // q looks ahead for a second ":"; p follows only once the seconds are read, so a time without
  // seconds ends right after its minutes.
  size_t q = p;
  Blanks(s, q);
  if (q < s.size() && s[q] == ':') {
    ++q;
    Blanks(s, q);
    if (!DateDigits(s, q, 2, &sec)) return false;
    p = q;
  }
  if (h > 23 || m > 59 || sec > 59) return false;
  char buf[40];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, sec);
  *out = buf;
  i = p;
  return true;
}

char EscapeChar(const DbDriverInfo& info) {
  // The driver's search-pattern escape, unless it could be the trail byte of a double-byte
  // character (the backslash can: then "ソ%" would escape its own "%") or has a pattern or
  // quoting meaning of its own; then "!", which is neither.
  unsigned char c = static_cast<unsigned char>(info.search_escape[0]);
  // The range test comes first, so a zero byte (no escape given) never reaches strchr, which would
  // match its own terminator. Staying below 0x40 keeps the escape out of the trail-byte range.
  if (c > 0x20 && c < 0x40 && !strchr("'\"%_*?[", c)) return static_cast<char>(c);
  return '!';
}

// Builds the reference from the table's alias, which goes in unquoted, and the field name in
// double quotes with inner quotes doubled: a field a"b of alias T1 becomes T1."a""b".
std::string FieldRef(const QField* f) {
  std::string name;
  for (char c : f->name) {
    name += c;
    if (c == '"') name += '"';
  }
  return f->table->alias + ".\"" + name + "\"";
}

const QField* FindIn(const QTable* t, std::string_view name) {
  for (const auto& f : t->fields)
    if (plat::SjisEqualNoCase(f->name, name)) return f.get();
  return nullptr;
}

// The preferred table wins, then the tables in definition order. A name found in several tables is
// not reported as ambiguous; the first match is taken.
const QField* FindField(const QueryDefinition& def, const QTable* preferred,
                        std::string_view name) {
  if (preferred)
    if (const QField* f = FindIn(preferred, name)) return f;
  for (const auto& t : def.tables)
    if (const QField* f = FindIn(t.get(), name)) return f;
  return nullptr;
}

// A table answers to any of its three names. The tables are tried in order, so an earlier table
// matching by one name beats a later one matching by another.
const QTable* FindTable(const QueryDefinition& def, std::string_view name) {
  for (const auto& t : def.tables)
    if (plat::SjisEqualNoCase(t->current, name) || plat::SjisEqualNoCase(t->alias, name) ||
        plat::SjisEqualNoCase(t->short_name, name))
      return t.get();
  return nullptr;
}

bool HasWildcard(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (s[i] == '*' || s[i] == '?') return true;
  }
  return false;
}

// Holds "*" or "?" and nothing but word characters besides.
bool BarePattern(std::string_view s) {
  // Lets ConvertCriteria take an unquoted pattern whole before the tokenizer sees it: in "*A" or
  // "5*" the "*" would otherwise become an operator token. A blank or any other punctuation makes
  // the text an ordinary criterion.
  if (!HasWildcard(s)) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (Lead(c) && i + 1 < s.size()) {
      ++i;
    } else if (!isalnum(c) && c != '_' && c != '*' && c != '?' && !Kana(c)) {
      return false;
    }
  }
  return true;
}

// Turns each doubled q into one and copies a single q as it is; a double-byte character is copied
// as a pair, so its trail byte is never compared with q.
std::string Undouble(std::string_view s, char q) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      out += s[++i];
    } else if (s[i] == q && i + 1 < s.size() && s[i + 1] == q) {
      ++i;
    }
  }
  return out;
}

// The escape forms a run-time text may use: {d '...'}, {t '...'}, {ts '...'} of date and time
// characters.
bool SafeEscape(const std::string& body) {
  // The body is the text between the braces, with double quotes already turned into single ones by
  // ConvertCriteria. Only its shape and characters are checked, not the calendar; after the
  // closing quote nothing but blanks may follow, so {d '2001-02-03' x} is refused.
  size_t i = 0;
  while (i < body.size() && body[i] == ' ') ++i;
  size_t w = i;
  while (i < body.size() && isalpha(static_cast<unsigned char>(body[i]))) ++i;
  std::string word = plat::SjisUpper(body.substr(w, i - w));
  if (word != "D" && word != "T" && word != "TS") return false;
  while (i < body.size() && body[i] == ' ') ++i;
  if (i >= body.size() || body[i] != '\'') return false;
  size_t close = body.find('\'', i + 1);
  if (close == std::string::npos) return false;
  for (size_t k = i + 1; k < close; ++k)
    if (!strchr("0123456789-: .", body[k])) return false;
  for (size_t k = close + 1; k < body.size(); ++k)
    if (body[k] != ' ') return false;
  return true;
}

// Cuts control bytes as well as blanks. Trail bytes start at 0x40, so cutting byte by byte from
// the end cannot split a whole double-byte character.
std::string TrimText(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Every lead byte must have a proper trail byte. The scanners here step over two bytes at a lead
// byte, so one standing right before a quote would hide that quote from them; run-time texts are
// therefore checked before anything is scanned.
bool ValidSjis(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!Lead(static_cast<unsigned char>(text[i]))) continue;
    if (i + 1 >= text.size()) return false;
    unsigned char t = text[++i];
    if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
  }
  return true;
}

bool IsReservedWord(std::string_view word) {
  // The commas on both sides make only whole words match: "OR" is found as ",OR,", while "ORD" is
  // not. Cutting at 32 bytes loses nothing, since every keyword in the list is shorter.
  std::string key = "," + plat::SjisUpper(word.substr(0, 32)) + ",";
  return strstr(kReserved, key.c_str()) != nullptr;
}

// Reads one token at pos and keeps no state, so callers can look ahead freely and continue from
// the token's end. Blanks and control bytes are skipped, but NUL and 0x1A end the text just as its
// real end does.
Token NextToken(std::string_view s, size_t pos) {
  while (pos < s.size() && static_cast<unsigned char>(s[pos]) <= 0x20 && s[pos] != 0 &&
         s[pos] != 0x1A)
    ++pos;
  Token t;
  t.begin = t.end = pos;
  if (pos >= s.size() || s[pos] == 0 || s[pos] == 0x1A) return t;
  unsigned char c = s[pos];
  // An unclosed token becomes kError and reaches to the end of the text. The lambda fills t
  // itself, which the "[" case relies on when it looks at the kind afterwards.
  auto delimited = [&](Tok kind, char close, bool doubled) {
    size_t e = Delimited(s, pos, close, doubled);
    if (e == std::string_view::npos) {
      t.kind = Tok::kError;
      t.end = s.size();
    } else {
      t.kind = kind;
      t.end = e;
    }
    return t;
  };
  switch (c) {
    case '"':
      return delimited(Tok::kDQuote, '"', true);
    case '\'':
      return delimited(Tok::kSQuote, '\'', true);
    case '#':
      return delimited(Tok::kDate, '#', false);
    case '{':
      return delimited(Tok::kEscape, '}', false);
    case '[': {
      delimited(Tok::kName, ']', false);
      // A "|" right after the first character, with more text behind it, makes a parameter:
      // "[S|code]" is one, "[a|]" stays a name. ConvertCriteria then chooses by the character
      // before the "|".
      if (t.kind == Tok::kName && t.end - t.begin - 2 > 2 && s[pos + 2] == '|')
        t.kind = Tok::kParam;
      return t;
    }
    case '<':
    case '=':
    case '>': {
      t.kind = Tok::kCompare;
      t.end = pos + 1;
      char n = pos + 1 < s.size() ? s[pos + 1] : 0;
      // "=<" and "=>" are taken as single comparisons beside "<=", ">=" and "<>", and are later
      // copied as written.
      if ((c == '<' && (n == '=' || n == '>')) || (c == '=' && (n == '<' || n == '>')) ||
          (c == '>' && n == '='))
        t.end = pos + 2;
      return t;
    }
    case '(':
      t.kind = s.substr(pos, 3) == "(+)" ? Tok::kOuter : Tok::kOpen;
      t.end = pos + (t.kind == Tok::kOuter ? 3 : 1);
      return t;
    case ')':
      t.kind = Tok::kClose;
      t.end = pos + 1;
      return t;
    default:
      break;
  }
  if (strchr("&*+-/\\^|", c)) {
    t.kind = Tok::kOperator;
    t.end = pos + (c == '|' && pos + 1 < s.size() && s[pos + 1] == '|' ? 2 : 1);
    return t;
  }
  // Accepts "5", "5." and ".5", and also a "." alone. A sign is never part of the number; it comes
  // as an operator token before it.
  if (isdigit(c) || c == '.') {
    size_t j = pos;
    while (j < s.size() && isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '.') {
      ++j;
      while (j < s.size() && isdigit(static_cast<unsigned char>(s[j]))) ++j;
    }
    t.kind = Tok::kNumber;
    t.end = j;
    return t;
  }
  // A word may contain "*" and "?" but not start with them, so a pattern such as 東* stays one
  // token. double_byte is set by any katakana or double-byte character and later lets an unquoted
  // word count as text.
  if (isalpha(c) || c == '_' || Kana(c) || Lead(c)) {
    size_t j = pos;
    while (j < s.size()) {
      unsigned char k = s[j];
      if (Lead(k) && j + 1 < s.size()) {
        t.double_byte = true;
        j += 2;
      } else if (Kana(k)) {
        t.double_byte = true;
        ++j;
      } else if (isalnum(k) || k == '_' || k == '*' || k == '?') {
        ++j;
      } else {
        break;
      }
    }
    if (j == pos) {  // a lead byte that ends the text
      t.kind = Tok::kOther;
      t.end = pos + 1;
      return t;
    }
    t.kind = Tok::kWord;
    t.end = j;
    size_t n = j;
    while (n < s.size() && s[n] == ' ') ++n;
    // Blanks may stand between a function name and its bracket, so "Sum (" is a call; "(+)" is the
    // outer-join mark and leaves the word before it a plain name.
    t.function = n < s.size() && s[n] == '(' && s.substr(n, 3) != "(+)";
    t.reserved = IsReservedWord(s.substr(pos, j - pos));
    return t;
  }
  t.kind = Tok::kOther;
  t.end = pos + 1;
  return t;
}

// Accepts a date, a time or both in either order, and gives the matching ODBC escape: "2001/2/3
// 4:05" becomes {ts '2001-02-03 04:05:00'}. The whole text must be used up; anything left over
// gives null.
std::optional<std::string> DateLiteral(const std::string& text, int zero_year, char want) {
  std::string_view s = text;
  std::string date, time;
  size_t i = 0;
  bool have_date = false, have_time = false;
  if (ParseDate(s, i, zero_year, &date)) {
    have_date = true;
    have_time = ParseTime(s, i, &time);
  } else if (ParseTime(s, i, &time)) {
    have_time = true;
    have_date = ParseDate(s, i, zero_year, &date);
  }
  Blanks(s, i);
  if (i != s.size() || (!have_date && !have_time)) return std::nullopt;
  // 'D' wants a date alone, 'T' a time alone and 'S' both; any other value of want accepts each of
  // the three forms.
  if ((want == 'D' && (!have_date || have_time)) || (want == 'T' && (have_date || !have_time)) ||
      (want == 'S' && !(have_date && have_time)))
    return std::nullopt;
  if (have_date && have_time) return "{ts '" + date + " " + time + "'}";
  if (have_date) return "{d '" + date + "'}";
  return "{t '" + time + "'}";
}

// Turns the inside of a double-quoted text into the inside of a single-quoted literal: a""b'c
// becomes a"b''c. The caller adds the outer quotes.
std::string SingleQuoteForm(const std::string& content) {
  std::string out;
  std::string plain = Undouble(content, '"');
  for (size_t i = 0; i < plain.size(); ++i) {
    out += plain[i];
    if (Lead(static_cast<unsigned char>(plain[i])) && i + 1 < plain.size()) {
      out += plain[++i];
    } else if (plain[i] == '\'') {
      out += '\'';
    }
  }
  return out;
}

std::string LikePattern(const QueryDefinition& def, const std::string& text, bool prefix,
                        bool double_quotes, bool free) {
  // Translates "*" to "%" and "?" to "_", and escapes a literal "%", "_" or escape character
  // unless free is set. With "!" as the escape, a_b* becomes LIKE 'a!_b%' ESCAPE '!'.
  const char esc = EscapeChar(def.info);
  std::string out = prefix ? "LIKE '" : "'";
  bool escaped = false;
  auto quote = [&](char c) {
    out += c;
    // double_quotes is for text whose single quotes still stand alone. The inside of a
    // single-quoted token has them doubled already, and doubling again would change the value.
    if (double_quotes && c == '\'') out += '\'';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (Lead(c) && i + 1 < text.size()) {
      out += text.substr(i, 2);
      ++i;
    } else if (c == '[') {
      // A class is copied to its "]"; a quote inside it is doubled like any other.
      size_t j = i;
      for (; j < text.size(); ++j) {
        if (Lead(static_cast<unsigned char>(text[j])) && j + 1 < text.size()) {
          out += text.substr(j++, 2);
          continue;
        }
        quote(text[j]);
        if (text[j] == ']') break;
      }
      // Continues after the "]". An unclosed class has been copied to the end, so j is the text's
      // size and the outer loop stops.
      i = j;
    } else if (!free && (c == '%' || c == '_' || c == static_cast<unsigned char>(esc))) {
      out += esc;
      out += static_cast<char>(c);
      escaped = true;
    } else if (c == '*') {
      out += '%';
    } else if (c == '?') {
      out += '_';
    } else {
      quote(static_cast<char>(c));
    }
  }
  // The escape is always named: not every data source has a default escape for LIKE.
  if (escaped) return out + "' ESCAPE '" + esc + "'";
  return out + "'";
}

// Walks the tokens once and builds the SQL in out; text is replaced only on success, so a refused
// criterion keeps its wording. With args.column set, the column is repeated where a comparison
// needs it: "> 5 And < 10" on column c becomes "c > 5 And c < 10".
bool ConvertCriteria(const QueryDefinition& def, std::string& text, const ConvertArgs& args) {
  const bool strict = args.trust == Trust::kRuntime;
  if (strict && !ValidSjis(text)) return false;
  const std::string s = TrimText(text);
  if (args.out_field) *args.out_field = nullptr;
  if (s.empty()) {
    text = s;
    return true;
  }
  const bool col = args.column != nullptr;
  // The brackets keep a column that is itself an expression together when a comparison follows it.
  const std::string colx = !col ? "" : args.bracket ? "(" + *args.column + ")" : *args.column;
  std::string out;
  size_t pos = 0;
  // Opening brackets stay in front of the column, so "(> 5" starts as "(c > 5" and not as "c (>
  // 5".
  if (col) {
    while (pos < s.size() && (s[pos] == '(' || s[pos] == ' ')) ++pos;
    out = s.substr(0, pos) + colx + " ";
    if (BarePattern(std::string_view(s).substr(pos))) {
      text = out + LikePattern(def, s.substr(pos), true, false, args.free);
      return true;
    }
  }

  // index counts the tokens already handled and tokens includes the current one.
  int index = 0, depth = 0, tokens = 0;
  // connective means an And or Or has passed and the next comparison still needs its column.
  // between marks the And of "Between 1 And 5", which joins two bounds and must not bring the
  // column in again.
  bool connective = false, between = false, like = false, after_field = false, after_is = false;
  // not_pos is where a Not begins in out, so that a later token can cut it off and write "<>" or
  // "IS Not" in its place; npos means no Not is waiting.
  size_t not_pos = std::string::npos, not_len = 0;
  const QField* single = nullptr;

  // The prefix a value takes where a comparison is needed.
  auto value_prefix = [&]() -> std::string {
    if (!col) return "";
    if (not_pos != std::string::npos) {
      // "Not 5" has reached out as "c Not "; cutting it back to "c " and returning "<> " gives "c
      // <> 5". Callers must finish this call before they append, which out += value_prefix() + ...
      // does.
      out.resize(not_pos);
      not_pos = std::string::npos;
      return "<> ";
    }
    // A value standing first is compared for equality, and so is one after And or Or: "5 Or 6"
    // becomes "c = 5 Or c = 6". After a written comparison nothing is added.
    if (index == 0) return "= ";
    if (connective) return colx + " = ";
    return "";
  };
  auto value_expected = [&] {
    return col && (index == 0 || connective || not_pos != std::string::npos);
  };
  auto insert_column = [&] {
    // For tokens that bring their own comparison, such as "<" or Like: they need the column after
    // a connective, but no "= ".
    if (col && connective) out += colx + " ";
    connective = false;
  };

  while (true) {
    Token t = NextToken(s, pos);
    if (t.kind == Tok::kEnd) break;
    if (t.kind == Tok::kError) return false;
    out += s.substr(pos, t.begin - pos);
    std::string_view tx = t.Text(s);
    size_t end = t.end;
    bool field_now = false, is_now = false, no_blank = false, not_now = false;
    ++tokens;

    if (like) {
      // The word LIKE is already in out, so the pattern comes without a prefix. Only a quoted text
      // or an X parameter may follow; any other token refuses the whole criterion.
      like = false;
      if (t.kind == Tok::kSQuote) {
        out += LikePattern(def, std::string(t.Inner(s)), false, false, args.free);
      } else if (t.kind == Tok::kDQuote) {
        out += LikePattern(def, Undouble(t.Inner(s), '"'), false, true, args.free);
      } else if (t.kind == Tok::kParam && toupper(static_cast<unsigned char>(s[t.begin + 1])) == 'X') {
        out += tx;
      } else {
        return false;
      }
    } else if (t.kind == Tok::kWord && t.reserved) {
      std::string w = plat::SjisUpper(tx);
      if (w == "AND" && between) {
        between = false;
        out += tx;
      } else if (w == "AND" || w == "OR") {
        connective = true;
        not_pos = std::string::npos;
        out += tx;
      } else if (w == "NOT") {
        insert_column();
        // The Not of "Is Not Null" belongs to Is: its Null stays as written.
        not_pos = after_field || after_is ? std::string::npos : out.size();
        not_len = tx.size();
        out += tx;
        not_now = true;
        // Passes the Is on over its Not, so that the Null of "Is Not Null" still sees after_is and
        // gets no second IS.
        is_now = after_is;
      } else if (w == "BETWEEN" || w == "LIKE" || w == "IN" || w == "IS") {
        insert_column();
        not_pos = std::string::npos;
        if (w == "BETWEEN") between = true;
        if (w == "LIKE") like = true;
        is_now = w == "IS";
        out += tx;
      } else if (w == "NULL" && value_expected() && !after_is) {
        if (not_pos != std::string::npos) {
          // Keeps the Not as the user typed it and puts IS before it: "Not Null" becomes "c IS Not
          // Null".
          std::string word = out.substr(not_pos, not_len);
          out.resize(not_pos);
          not_pos = std::string::npos;
          out += "IS " + word.substr(0, 3) + " " + std::string(tx);
        } else if (connective) {
          out += colx + " IS " + std::string(tx);
        } else {
          out += "IS " + std::string(tx);
        }
        connective = false;
      } else if (w == "NULL") {
        out += tx;
      } else {
        // Any other reserved word, SELECT or UNION for example, refuses a run-time text; in other
        // texts it passes as written.
        if (strict) return false;
        not_pos = std::string::npos;
        connective = false;
        out += tx;
        no_blank = t.function;
      }
    } else if (t.kind == Tok::kWord && t.function) {
      if (strict) return false;
      not_pos = std::string::npos;
      connective = false;
      out += tx;
      no_blank = true;
    } else if (t.kind == Tok::kWord || t.kind == Tok::kName) {
      std::string name =
          t.kind == Tok::kName ? std::string(t.Inner(s)) : std::string(tx);
      const QField* f = nullptr;
      bool qualified = end < s.size() && s[end] == '.';
      if (qualified) {
        const QTable* table = FindTable(def, name);
        Token n = NextToken(s, end + 1);
        if (table && (n.kind == Tok::kWord || n.kind == Tok::kName || n.kind == Tok::kDQuote ||
                      n.kind == Tok::kSQuote)) {
          std::string fname = n.kind == Tok::kWord ? std::string(n.Text(s))
                              : n.kind == Tok::kName
                                  ? std::string(n.Inner(s))
                                  : Undouble(n.Inner(s), s[n.begin]);
          f = FindIn(table, fname);
          // Without a matching field, a text that is not strict still steps over both parts, so
          // the qualified name is copied in one piece as written.
          if (f || !strict) end = n.end;
        }
        if (!f) {
          if (strict) return false;
          out += s.substr(t.begin, end - t.begin);
        }
      } else {
        f = FindField(def, args.preferred, name);
      }
      if (f) {
        // In a grid column a field is a value like any other: a lone [b] becomes "c = " and the
        // reference to b.
        out += value_prefix() + FieldRef(f);
        connective = false;
        field_now = true;
        single = tokens == 1 ? f : nullptr;
      } else if (!qualified) {
        if (t.kind == Tok::kName) {
          if (!args.free || strict) return false;
          out += tx;
        } else if (t.double_byte && value_expected()) {
          // An unquoted double-byte word that is no field is taken as text where a value is
          // expected: 東京 becomes = '東京' and 東* becomes LIKE '東%'.
          if (HasWildcard(name)) {
            insert_column();
            not_pos = std::string::npos;
            out += LikePattern(def, name, true, true, args.free);
          } else {
            out += value_prefix() + "'" + SingleQuoteForm(name) + "'";
            connective = false;
          }
        } else {
          if (strict) return false;
          out += tx;
        }
      }
    } else if (t.kind == Tok::kSQuote || t.kind == Tok::kDQuote) {
      bool dq = t.kind == Tok::kDQuote;
      std::string inner(t.Inner(s));
      if (value_expected() && HasWildcard(inner)) {
        insert_column();
        // Forgets the Not without cutting it from out, because it belongs before LIKE: Not "A*"
        // becomes "c Not LIKE 'A%'".
        not_pos = std::string::npos;
        out += dq ? LikePattern(def, Undouble(inner, '"'), true, true, args.free)
                  : LikePattern(def, inner, true, false, args.free);
      } else {
        std::string lit = "'" + (dq ? SingleQuoteForm(inner) : inner) + "'";
        out += value_prefix() + lit;
        connective = false;
      }
    } else if (t.kind == Tok::kNumber) {
      out += value_prefix() + std::string(tx);
      connective = false;
    } else if (t.kind == Tok::kDate) {
      auto lit = DateLiteral(std::string(t.Inner(s)), def.zero_year);
      if (!lit) return false;
      out += value_prefix() + *lit;
      connective = false;
    } else if (t.kind == Tok::kEscape) {
      std::string body(t.Inner(s));
      // Single quotes are the only ones SafeEscape accepts, so this must come before its check.
      for (char& c : body)
        if (c == '"') c = '\'';
      if (strict && !SafeEscape(body)) return false;
      out += value_prefix() + "{" + body + "}";
      connective = false;
    } else if (t.kind == Tok::kParam) {
      if (!args.params_allowed) return false;
      char letter = static_cast<char>(toupper(static_cast<unsigned char>(s[t.begin + 1])));
      // Parameters are copied unchanged; the letter only decides what goes before them. These five
      // stand for a value and take its prefix, X takes at most the column, and "%" takes nothing.
      if (strchr("9BDST", letter)) {
        out += value_prefix() + std::string(tx);
        connective = false;
      } else if (letter == 'X') {
        insert_column();
        not_pos = std::string::npos;
        out += tx;
      } else if (letter == '%') {
        out += tx;
      } else {
        return false;
      }
    } else if (t.kind == Tok::kCompare) {
      insert_column();
      // "Not = 5" becomes "c <> 5": the Not is cut off together with the blanks copied after it.
      if (tx == "=" && not_pos != std::string::npos) {
        out.resize(not_pos);
        out += "<>";
      } else {
        out += tx;
      }
      not_pos = std::string::npos;
    } else if (t.kind == Tok::kOpen || t.kind == Tok::kClose) {
      depth += t.kind == Tok::kOpen ? 1 : -1;
      // Checked at every bracket and not only at the end: ") Or (" balances in total, but would
      // close the bracket around the criterion first.
      if (strict && depth < 0) return false;
      out += tx;
      no_blank = t.kind == Tok::kOpen;
    } else {
      // Operators, the outer-join mark and any other character.
      if (strict && t.kind != Tok::kOperator && tx != ",") return false;
      not_pos = std::string::npos;
      connective = false;
      out += tx;
    }
    // NOT joins only the token right after it ("Not = 5", "Not Null"): once another token
    // stands between, an "=" is no longer its own.
    if (!not_now) not_pos = std::string::npos;
    after_field = field_now;
    after_is = is_now;
    ++index;
    pos = end;
    // Parts tokens that touch in the source, so ">5" becomes "> 5". No blank goes after an opening
    // bracket or a function name, nor before a ".".
    if (!no_blank && pos < s.size() && s[pos] != ' ' && s[pos] != '.') out += ' ';
  }
  // A run-time text must also close every bracket it opened and must not end on a Like that still
  // waits for its pattern.
  if (strict && (depth != 0 || like)) return false;
  // Reports the field only when the whole text is that one field and no column was given; in every
  // other successful case with tokens the caller gets null.
  if (args.out_field) *args.out_field = tokens == 1 && !col ? const_cast<QField*>(single) : nullptr;
  text = out;
  return true;
}

}  // namespace queryrt
