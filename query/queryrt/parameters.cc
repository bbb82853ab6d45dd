// Run-time changes of a definition query (KyqCondition: conditions, the definition's own
// criteria on and off, parameter values, table names, sort orders) and the preparation of a
// built statement for execution: parameters filled, identifiers quoted for the driver.
//
// Every value that reaches the statement from a caller is a literal by construction: texts
// have their single quotes doubled, numbers, dates and times are checked for their form, an
// unchecked value (type B) is used only when it is one literal and is quoted otherwise, and a
// replacement table name must be plain or quoted names joined by ".".
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "definition.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "query/queryrt.h"
#include "queryrt_internal.h"
#include "report/kyqutils.h"
#include "tokens.h"

namespace queryrt {
namespace {

// Measured in bytes over the whole token text. PrepareStatement copies a longer placeholder into
// the statement as ordinary text instead of filling it.
constexpr size_t kPlaceholderMax = 255;
// Size of the input box buffer with its closing zero, so a default value longer than one byte less
// is cut before the box opens.
constexpr int kInputBytes = report::kVtInputBoxValueBytes;

// Makes text fit between single quotes: O'Neil becomes O''Neil. A double-byte character is copied
// as a pair, so its second byte is never tested as a quote.
std::string DoubleSingleQuotes(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    out += v[i];
    if (plat::IsLeadByte(static_cast<unsigned char>(v[i])) && i + 1 < v.size()) {
      out += v[++i];
    } else if (v[i] == '\'') {
      out += '\'';
    }
  }
  return out;
}

std::string Trim(const std::string& s) {
  // For blank or empty input both searches give npos; e is used only when b was found, so the
  // result is then the empty string.
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Takes one optional sign, digits and at most one point, with at least one digit: "-.5" and "5."
// pass, while "", "+", "." and "1e5" fail. Callers put an accepted text into the SQL without
// quotes, so a wider form here widens what reaches the statement.
bool NumberText(const std::string& v) {
  size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  bool digit = false, dot = false;
  for (; i < v.size(); ++i) {
    if (isdigit(static_cast<unsigned char>(v[i]))) {
      digit = true;
    } else if (v[i] == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The placeholder's name: without brackets, cut before its second "|".
std::string ParamName(std::string_view inner) {
  // The search starts at 2 to step over the type letter and the first "|": "X|Name|abc" gives
  // "X|Name", and "X|Name" stays whole.
  size_t second = inner.find('|', 2);
  return std::string(second == std::string_view::npos ? inner : inner.substr(0, second));
}

// The name still carries its type letter, so "X|a" and "9|a" are two parameters, while "x|A" and
// "X|a" are one.
QParameter* FindParam(QueryDefinition& def, const std::string& name) {
  for (auto& p : def.parameters)
    if (plat::SjisEqualNoCase(p.name, name)) return &p;
  return nullptr;
}

// A value of type B: one literal as it stands, anything else as a quoted text.
std::string LiteralValue(const QueryDefinition& def, const std::string& raw, bool quoted) {
  // The trimmed copy serves the tests for a literal. The quoted forms use raw, so spaces around a
  // text survive.
  std::string v = Trim(raw);
  if (quoted) return "'" + SingleQuoteForm(raw) + "'";
  if (NumberText(v)) return v;
  // The token has to span the whole trimmed text. For "1 OR 1=1" the first token ends early, so
  // the value falls through to the last line and becomes the text '1 OR 1=1'.
  Token t = NextToken(v, 0);
  if (t.kind != Tok::kError && t.kind != Tok::kEnd && t.end == v.size() && t.begin == 0) {
    if (t.kind == Tok::kSQuote) return v;
    if (t.kind == Tok::kDQuote) return "'" + SingleQuoteForm(std::string(t.Inner(v))) + "'";
    if (t.kind == Tok::kDate)
      if (auto lit = DateLiteral(std::string(t.Inner(v)), def.zero_year)) return *lit;
    if (t.kind == Tok::kEscape) {
      std::string text = v;
      // The escape is converted against an empty definition and with parameters switched off, so
      // it is judged without this query's tables and cannot bring in a placeholder. If the
      // conversion refuses it, the value ends as quoted text.
      QueryDefinition none;
      ConvertArgs a;
      a.trust = Trust::kRuntime;
      a.params_allowed = false;
      if (ConvertCriteria(none, text, a)) return Trim(text);
    }
  }
  return "'" + DoubleSingleQuotes(raw) + "'";
}

// Stores a value for the placeholder name; false when the type does not accept it.
bool StoreParam(QueryDefinition& def, const std::string& name, const std::string& value,
                bool quoted) {
  // Every refusal returns before the list is touched, so a rejected value leaves the parameter as
  // it was.
  if (!ValidSjis(value)) return false;
  char type = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
  std::string stored;
  switch (type) {
    case '%': {
      stored = quoted ? "'" + SingleQuoteForm(value) + "'" : value;
      ConvertArgs a;
      a.trust = Trust::kRuntime;
      // A condition given as a value may not hold placeholders of its own. ConvertCriteria works
      // on stored in place, so what is kept is the converted text.
      a.params_allowed = false;
      if (!ConvertCriteria(def, stored, a)) return false;
      break;
    }
    case '9':
      stored = Trim(value);
      if (!NumberText(stored)) return false;
      break;
    case 'B':
      // This type has no refusal of its own, since LiteralValue turns whatever is not a literal
      // into a quoted text.
      stored = LiteralValue(def, value, quoted);
      break;
    case 'D':
    case 'S':
    case 'T': {
      auto lit = DateLiteral(value, def.zero_year, type);
      if (!lit) return false;
      stored = *lit;
      break;
    }
    case 'X':
      // Kept without the surrounding quotes, because only PrepareStatement knows whether the place
      // needs a plain text, a comparison or a LIKE pattern.
      stored = quoted ? SingleQuoteForm(value) : DoubleSingleQuotes(value);
      break;
    default:
      return false;
  }
  // Replacing the value in place keeps one entry per name, so FindParam has no duplicates to
  // choose between.
  if (QParameter* p = FindParam(def, name)) {
    p->value = stored;
  } else {
    def.parameters.push_front({name, stored});
  }
  return true;
}

const char* Neutral(char type) {
  switch (type) {
    case '%':
      return "0 = 0";
    case '9':
    case 'B':
      return "0";
    case 'D':
      return "{d '1980-01-01'}";
    case 'S':
      return "{ts '1980-01-01 00:00:00'}";
    case 'T':
      return "{t '00:00:00'}";
    case 'X':
      return "";
    default:
      return nullptr;
  }
}

// Picks the retry question by type letter. Type B has no entry of its own and gets the general
// text 1008.
int RetryText(char type) {
  switch (type) {
    case '%':
      return 1002;
    case 'X':
      return 1003;
    case '9':
      return 1004;
    case 'D':
      return 1005;
    case 'T':
      return 1006;
    case 'S':
      return 1007;
    default:
      return 1008;
  }
}

// The items of modes 4, 6 and 7: a name token, "=", then the value's source text.
struct Item {
  // Only the first token of the name. Its offsets point into the text given to ReadItems, so
  // NameOf must be called with that same text.
  Token name;
  bool has_equal = false;
  // "A=" has an equal sign but no value, which resets the parameter, table name or sort. A="" has
  // a value that happens to be empty.
  bool has_value = false;
  bool quoted = false;  // the first value token was a double-quoted text
  std::string value;
  std::string name_text;  // the source text before "="
};

// Splits the text at ";" into items. On an unreadable token it returns false and drops the item
// being read, but the items before it stay in the vector, and ApplyCondition still applies them.
bool ReadItems(std::string_view s, std::vector<Item>* items) {
  size_t pos = 0;
  while (true) {
    Token t = NextToken(s, pos);
    if (t.kind == Tok::kEnd) return true;
    if (t.kind == Tok::kError) return false;
    // Empty items are skipped, so ";;A=1;" yields one item. The inner loop stops in front of a ";"
    // and leaves it to be consumed here.
    if (t.kind == Tok::kOther && t.Text(s) == ";") {
      pos = t.end;
      continue;
    }
    Item item;
    item.name = t;
    size_t name_end = t.end;
    pos = t.end;
    Token first{}, last{};
    bool any = false;
    while (true) {
      Token n = NextToken(s, pos);
      if (n.kind == Tok::kError) return false;
      if (n.kind == Tok::kEnd || (n.kind == Tok::kOther && n.Text(s) == ";")) break;
      pos = n.end;
      // Only the first "=" divides name from value: in "A=b=c" the value is "b=c". Before it, each
      // further token lengthens the name, so a name may be several words.
      if (!item.has_equal) {
        if (n.kind == Tok::kCompare && n.Text(s) == "=") {
          item.has_equal = true;
          item.name_text = std::string(s.substr(t.begin, n.begin - t.begin));
        } else {
          name_end = n.end;
        }
        continue;
      }
      if (!any) first = n;
      last = n;
      any = true;
    }
    if (!item.has_equal) item.name_text = std::string(s.substr(t.begin, name_end - t.begin));
    while (!item.name_text.empty() && item.name_text.back() == ' ') item.name_text.pop_back();
    if (any) {
      // The value is one slice of the source from its first to its last token, which keeps the
      // spacing between them. A quote opening the first token and one closing the last are left
      // out; the test on e keeps the slice from going negative.
      size_t b = first.begin, e = last.end;
      bool fq = first.kind == Tok::kDQuote || first.kind == Tok::kSQuote;
      bool lq = last.kind == Tok::kDQuote || last.kind == Tok::kSQuote;
      if (fq) ++b;
      if (lq && e > b) --e;
      item.has_value = true;
      item.quoted = first.kind == Tok::kDQuote;
      item.value = std::string(s.substr(b, e - b));
      // One single-quoted token stands for its text: its doubled quotes are one each.
      if (first.kind == Tok::kSQuote && first.begin == last.begin) {
        // 'It''s' becomes It's here. StoreParam doubles the quotes of such a value again, so
        // without this step each quote would end up doubled twice.
        std::string plain;
        std::string_view in = first.Inner(s);
        for (size_t i = 0; i < in.size(); ++i) {
          plain += in[i];
          if (in[i] == '\'' && i + 1 < in.size() && in[i + 1] == '\'') ++i;
        }
        item.value = plain;
      }
    }
    items->push_back(item);
  }
}

bool NameToken(const Token& t) { return t.kind == Tok::kWord || t.kind == Tok::kName; }

// A name that is one delimited token loses its delimiters. Anything longer is matched as its
// source text.
std::string NameOf(std::string_view s, const Item& item) {
  if (item.name.kind == Tok::kName && item.name.end - item.name.begin == item.name_text.size())
    return std::string(item.name.Inner(s));
  return item.name_text;
}

// The name a caller uses for a column in a sort item: the print name first, then the field's name,
// then the expression.
std::string OutputName(const QColumn& c) {
  return !c.print.empty() ? c.print : c.field ? c.field->name : c.expr;
}

// In a column's sort, 0 is unsorted, 1 ascending and 2 descending. The order of the sorted columns
// within def.columns gives their rank, so changing a rank means moving the column. Failures fill
// err here, and ApplyCondition returns at once.
bool SortColumns(QueryDefinition& def, std::string_view s, const Item& item, QError* err,
                 const std::string& text) {
  auto fail = [&] {
    err->code = KYQ_ERR_CONDITION;
    err->args = {text};
    return false;
  };
  if (!NameToken(item.name) || !item.has_equal) return fail();
  std::string name = NameOf(s, item);
  if (name == "*") {
    if (item.has_value) return fail();
    for (auto& c : def.columns) c->sort = 0;
    return true;
  }
  auto it = def.columns.begin();
  for (; it != def.columns.end(); ++it)
    if (plat::SjisEqualNoCase(OutputName(**it), name)) break;
  if (it == def.columns.end()) return fail();
  QColumn& col = **it;
  if (!item.has_value) {
    col.sort = 0;
    return true;
  }
  std::string v = Trim(item.value);
  bool integer = !v.empty() && NumberText(v) && v.find('.') == std::string::npos;
  // Read whole and bounded: a position past the columns is the last place, and its sign must
  // survive however many digits it has.
  long long n = integer ? strtoll(v.c_str(), nullptr, 10) : 0;
  // The sign gives the direction and the size gives the rank. With A and B sorted and C not,
  // "C=-1" sorts C descending and yields C, A, B, while "C=2" sorts it ascending and yields A, C,
  // B.
  if (n != 0) {
    col.sort = n > 0 ? 1 : 2;
    std::unique_ptr<QColumn> moved = std::move(*it);
    def.columns.erase(it);
    // The magnitude is taken in unsigned arithmetic because the smallest long long has no positive
    // counterpart. Bounding it by the column count before the cast keeps it within int.
    int want = static_cast<int>(
        std::min<unsigned long long>(n > 0 ? n : 0ULL - static_cast<unsigned long long>(n),
                                     def.columns.size() + 1) -
        1);
    // Taken afresh because the erase invalidated it. The loop steps past want sorted columns; if
    // there are fewer, the column lands behind the last of them, and with none at the front.
    auto at = def.columns.begin();
    if (want > 0) {
      int seen = 0;
      for (auto k = def.columns.begin(); k != def.columns.end(); ++k) {
        if (!(*k)->sort) continue;
        at = k + 1;
        if (++seen == want) break;
      }
    }
    def.columns.insert(at, std::move(moved));
    return true;
  }
  if (plat::SjisEqualNoCase(v, "ASC") || plat::SjisEqualNoCase(v, "DESC")) {
    // ASC and DESC only turn the direction of a column that already has a rank; for an unsorted
    // column there is no place to give it, so the item fails.
    if (!col.sort) return fail();
    col.sort = plat::SjisEqualNoCase(v, "ASC") ? 1 : 2;
  }
  return true;
}

}  // namespace

// Returns 1 on success and 0 on failure. An unknown mode returns 0 with err left clear, so
// KyqCondition reports nothing for it. A null text counts as empty.
int ApplyCondition(QueryDefinition& def, const char* text_in, int mode, QError* err) {
  *err = {};
  if (mode < 0 || mode > 7) return 0;
  std::string text = text_in ? text_in : "";
  switch (mode) {
    case 0:
    case 1:
    case 2: {
      // Converted into a copy before anything is cleared, so a refused text leaves the earlier
      // conditions in force.
      std::string converted = text;
      ConvertArgs a;
      a.free = true;
      a.trust = Trust::kRuntime;
      if (!ConvertCriteria(def, converted, a)) {
        err->code = KYQ_ERR_CONDITION;
        err->args = {text};
        return 0;
      }
      if (mode == 0) {
        def.conditions.clear();
        def.use_own_criteria = false;
      }
      // Mode 0 with an empty text therefore leaves the query with neither added conditions nor its
      // own criteria.
      if (!converted.empty()) def.conditions.push_back({converted, mode == 2});
      return 1;
    }
    case 3:
      def.conditions.clear();
      def.use_own_criteria = true;
      return 1;
    case 5:
      def.parameters.clear();
      return 1;
    default:
      break;
  }
  std::vector<Item> items;
  // Text that is not valid Shift-JIS is not tokenized at all: items stays empty and the call fails
  // after the loop.
  bool read = ValidSjis(text) && ReadItems(text, &items);
  int code = mode == 4 ? KYQ_ERR_PARAMETER : KYQ_ERR_CONDITION;
  auto fail = [&] {
    err->code = code;
    err->args = {text};
    return 0;
  };
  // Items before a failing one stay applied, so they are applied as they are read.
  for (const Item& item : items) {
    if (mode == 4) {
      if (item.name.kind != Tok::kParam || !item.has_equal) return fail();
      std::string name = ParamName(item.name.Inner(text));
      if (!item.has_value) {
        // The entry stays but has no value, which PrepareStatement treats like a parameter never
        // given: it asks or fails.
        if (QParameter* p = FindParam(def, name)) p->value.reset();
        continue;
      }
      if (!StoreParam(def, name, item.value, item.quoted)) return fail();
    } else if (mode == 6) {
      if (!NameToken(item.name)) return fail();
      std::string name = NameOf(text, item);
      QTable* table = nullptr;
      for (auto& t : def.tables)
        if (plat::SjisEqualNoCase(t->spec, name)) table = t.get();
      if (!table) return fail();
      // Tables are looked up by spec, not by current, so a table already renamed is still
      // addressed by its name in the definition. An item without a value puts that name back.
      std::string value = Trim(item.value);
      if (item.has_value && !SafeTableName(value, IdentifierQuote(def.info))) return fail();
      table->current = item.has_value ? value : table->spec;
    } else {
      if (!SortColumns(def, text, item, err, text)) return 0;
    }
  }
  // Tested only after the loop, so that the readable items in front of the broken one take effect
  // first.
  if (!read) return fail();
  return 1;
}

// Copies sql to out token by token, with the gaps between tokens unchanged, and rewrites field
// names and placeholders on the way. Inserted values are not scanned again, so brackets inside a
// value start no placeholder. out_text is written only on success.
bool PrepareStatement(QueryDefinition& def, const std::string& sql, const PromptContext& prompt,
                      std::string* out_text, QError* err) {
  *err = {};
  // Zero means that names go out without quotes.
  const char q = IdentifierQuote(def.info);
  std::string_view s = sql;
  std::string out;
  size_t pos = 0;
  // These describe the token just before the current one: whether it ended an operand, whether it
  // was LIKE, and where in out a NOT begins. The end of the loop replaces all three, so each
  // normally lasts for one token.
  bool in_table_list = false, after_name = false, like = false;
  size_t not_pos = std::string::npos;
  while (true) {
    Token t = NextToken(s, pos);
    if (t.kind == Tok::kEnd) break;
    out += s.substr(pos, t.begin - pos);
    std::string_view tx = t.Text(s);
    pos = t.end;
    bool name_now = false, like_now = false;
    size_t not_now = std::string::npos;
    if (t.kind == Tok::kError) {
      // From an unreadable token on, the rest of the statement is copied as it stands and no later
      // placeholder is filled.
      out += s.substr(t.begin);
      break;
    }
    // A word directly followed by "." qualifies a field, and the part after it is quoted anew for
    // the driver: with a double quote as q, T1.[Unit Price] becomes T1."Unit Price". In a table
    // list the dot belongs to a table name, which is left alone.
    if (t.kind == Tok::kWord && !t.reserved && !t.function && pos < s.size() &&
        s[pos] == '.') {
      Token n = NextToken(s, pos + 1);
      out += tx;
      out += '.';
      if (!in_table_list && (n.kind == Tok::kDQuote || n.kind == Tok::kSQuote ||
                             n.kind == Tok::kName || n.kind == Tok::kWord)) {
        std::string name = n.kind == Tok::kWord ? std::string(n.Text(s)) : std::string(n.Inner(s));
        if (n.kind == Tok::kDQuote || n.kind == Tok::kSQuote) {
          std::string plain;
          // Undoes the doubling of the source's own quote character, since the driver's may be a
          // different one and is doubled separately below.
          for (size_t i = 0; i < name.size(); ++i) {
            plain += name[i];
            if (name[i] == s[n.begin] && i + 1 < name.size() && name[i + 1] == s[n.begin]) ++i;
          }
          name = plain;
        }
        if (q) {
          std::string quoted(1, q);
          for (char c : name) {
            quoted += c;
            if (c == q) quoted += q;
          }
          out += quoted + q;
        } else {
          out += name;
        }
        pos = n.end;
      } else {
        pos += 1;
      }
      name_now = true;
    } else if (t.kind == Tok::kWord && t.reserved &&
               (!t.function || plat::SjisEqualNoCase(tx, "ON") ||
                plat::SjisEqualNoCase(tx, "FROM"))) {
      std::string w = plat::SjisUpper(tx);
      // FROM or JOIN opens a table list, and the next reserved word that is neither, such as ON or
      // WHERE, closes it.
      in_table_list = w == "FROM" || w == "JOIN";
      like_now = w == "LIKE";
      // Taken before NOT is written, so cutting out back to this length removes the word.
      if (w == "NOT") not_now = out.size();
      out += tx;
    } else if (t.kind == Tok::kWord && t.function) {
      out += tx;
      after_name = false;
      continue;  // other function names leave every state as it is
    } else if (t.kind == Tok::kParam && tx.size() <= kPlaceholderMax) {
      std::string inner(t.Inner(s));
      std::string name = ParamName(inner);
      char type = static_cast<char>(toupper(static_cast<unsigned char>(inner[0])));
      std::string value;
      // A neutral query uses fixed values, never asks, and ignores values already stored.
      if (prompt.neutral) {
        const char* n = Neutral(type);
        if (!n) {
          err->code = KYQ_ERR_PARAM_TYPE;
          return false;
        }
        value = n;
      } else {
        QParameter* p = FindParam(def, name);
        while (!p || !p->value) {
          // Asking needs flags that are not negative and have the bit of value 2 set; otherwise a
          // missing value ends the preparation.
          if (prompt.prompt_flags < 0 || !(prompt.prompt_flags & 2)) {
            err->code = KYQ_ERR_NO_VALUE;
            return false;
          }
          // "X|Name|abc" asks with the text "Name" and offers "abc" as the default; without a
          // second "|" the box starts empty.
          size_t second = inner.find('|', 2);
          std::string text = second == std::string::npos ? inner.substr(2)
                                                         : inner.substr(2, second - 2);
          std::string def_value = second == std::string::npos ? "" : inner.substr(second + 1);
          char buf[kInputBytes] = {};
          snprintf(buf, sizeof buf, "%s", def_value.c_str());
          if (!report::CallVtInputBox(prompt.owner, def.title.c_str(), text.c_str(), buf, type)) {
            err->code = KYQ_ERR_NO_VALUE;
            return false;
          }
          // The answer is stored in the definition, so the same placeholder further on, or in a
          // later open, is filled without asking again.
          if (StoreParam(def, name, buf, true)) {
            p = FindParam(def, name);
            break;
          }
          // OK goes round the loop and opens the box with the default again; any other answer
          // gives up with KYQ_ERR_NO_VALUE.
          if (plat::MessageBox(MessageText(RetryText(type)), def.title, plat::kMbOkCancel) !=
              plat::kIdOk) {
            err->code = KYQ_ERR_NO_VALUE;
            return false;
          }
        }
        if (p) value = *p->value;
      }
      // A text has to fit what precedes it. With the value Smith, "Name [X|n]" gives Name =
      // 'Smith', "Name NOT [X|n]" gives Name <> 'Smith', and "Name = [X|n]" gives Name = 'Smith'.
      // A "*" or "?" in the value selects a LIKE pattern in the first two.
      if (type == 'X') {
        bool wild = value.find_first_of("*?") != std::string::npos;
        if (like) {
          out += LikePattern(def, value, false, false, false);
        } else if (after_name) {
          out += wild ? LikePattern(def, value, true, false, false) : "= '" + value + "'";
        } else if (not_pos != std::string::npos) {
          if (wild) {
            out += LikePattern(def, value, true, false, false);
          } else {
            // Drops the NOT already written, since "<>" carries the negation.
            out.resize(not_pos);
            out += "<> '" + value + "'";
          }
        } else {
          out += "'" + value + "'";
        }
      } else {
        out += value;
      }
    } else {
      out += tx;
      // A closing token, an unreserved word or a delimited name can end an operand, so an X
      // placeholder right after one has to supply its own comparison.
      name_now = t.kind == Tok::kClose || (t.kind == Tok::kWord && !t.reserved) ||
                 t.kind == Tok::kName || t.kind == Tok::kDQuote;
    }
    after_name = name_now;
    like = like_now;
    not_pos = not_now;
  }
  *out_text = out;
  return true;
}

}  // namespace queryrt
