// The tokens of criteria texts and of built statements, shared by the criteria conversion and
// the preparation of a statement for execution.
#pragma once
#include <string>
#include <string_view>

namespace queryrt {

enum class Tok {
  kEnd,
  kDQuote,    // "..." with "" for one quote
  kSQuote,    // '...' with '' for one quote
  kDate,      // #...#
  kEscape,    // {...}
  kName,      // [...]
  kParam,     // [X|prompt|default]
  kNumber,
  kCompare,   // < = > <= <> =< => >=
  kOperator,  // & * + - / \ ^ | ||
  kOuter,     // (+)
  kOpen,
  kClose,
  kWord,
  kOther,
  kError,  // an unclosed quote, date, escape or bracket
};

struct Token {
  Tok kind = Tok::kEnd;
  size_t begin = 0, end = 0;  // the token's bytes in the text
  bool double_byte = false;   // a word with katakana or double-byte characters
  bool function = false;      // a word followed by "(" that is not "(+)"
  bool reserved = false;      // a word of the reserved-word list
  std::string_view Text(std::string_view s) const { return s.substr(begin, end - begin); }
  // The content between the delimiters of a quote, date, escape or bracket token.
  std::string_view Inner(std::string_view s) const {
    return s.substr(begin + 1, end - begin - 2);
  }
};

// The token at pos (blanks and control characters before it skipped; NUL and 0x1A end).
Token NextToken(std::string_view s, size_t pos);

// Whether the upper-cased word (its first 32 bytes) is in the reserved-word list.
bool IsReservedWord(std::string_view word);

}  // namespace queryrt
