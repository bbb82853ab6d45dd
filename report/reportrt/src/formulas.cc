// Calculated fields: every Cal and Edt formula is rewritten (summary calls become references
// "[$SUMMARY$_0X<n>] " kept by the engine, PAGE(n) becomes a page variable), compiled with the
// formula library and the engine's callback, ordered, and run at record end or at output.
//
// The dependency walk of CalcLogic keeps the path it is on: a formula that reads back into
// the path is a ring of formulas, an error of the form, never an endless recursion.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>

#include "calc/fcl.h"
#include "driver.h"
#include "engine.h"
#include "platform/sjis.h"
#include "report/loaders.h"

namespace rrt {

// Turns the formula text of report fields into compiled code and runs that code while the report
// is produced. CompileFormulas rewrites the formulas with a small lexer, compiles them and fixes
// the order of the calculations; ExecuteFormula and ConditionHolds run the result later. The
// library asks FormulaCallback for names, and the callback finds its form through the shared
// g_context, so form is set there before the library is entered. The field in f.computing decides
// which repeat index the callback reads. Summary names carry an index into f.refs, so the order of
// that vector must not change while compiled code is in use.
int16_t FormulaCallback(void* context, const char* raw, void* value, uint16_t* type);

namespace {

constexpr int32_t kContextMagic = 0x52525054;  // never a scan mode (1 to 3)
// The library passes this back as an untyped pointer; FormulaCallback tests magic before it uses
// form.
struct CallbackContext {
  int32_t magic = kContextMagic;
  ReportForm* form = nullptr;
};
CallbackContext g_context;

bool Lead(unsigned char c) { return plat::IsLeadByte(c); }
// In Shift JIS the bytes 0xA1 to 0xDF are single-byte katakana and a lead byte opens a two-byte
// character, so names may begin with either.
bool IdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xA1 && c <= 0xDF) || Lead(c);
}
bool IdentChar(unsigned char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }

// kOther covers quoted texts, numbers and punctuation. Of these, punctuation alone carries its
// character in text, so a quoted "(" is not mistaken for the start of a call.
enum Tok { kEnd, kIdent, kBracket, kOther, kError };
struct Token {
  Tok kind = kEnd;
  size_t start = 0, end = 0;  // the token's bytes
  std::string text;           // identifier or bracketed name
};

// The tokens of the formula language, as far as names and calls matter.
struct Lexer {
  // A reference, not a copy: the string must outlive the lexer.
  const std::string& s;
  size_t i = 0;
  explicit Lexer(const std::string& t) : s(t) {}
  // Skips blanks and comments, then picks the token by its first byte. For kEnd and kError the end
  // offset stays 0, so callers must test kind before they cut text with it.
  Token Next() {
    Token t;
    for (;;) {
      while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32 && s[i] != 0) ++i;
      if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '*') {
        int depth = 0;
        while (i + 1 < s.size()) {
          if (s[i] == '/' && s[i + 1] == '*') ++depth, i += 2;
          else if (s[i] == '*' && s[i + 1] == '/') { i += 2; if (--depth == 0) break; }
          else ++i;
        }
        if (depth != 0) return t.kind = kError, t;
        continue;
      }
      if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '/') {
        while (i < s.size() && s[i] != '\n') ++i;
        continue;
      }
      break;
    }
    t.start = i;
    // A zero byte or byte 26 ends the formula just as the end of the string does, even when more
    // text follows.
    if (i >= s.size() || s[i] == 0 || s[i] == 26) return t.kind = kEnd, t;
    unsigned char c = s[i];
    if (IdentStart(c)) {
      // Stepping over a double-byte character in one go keeps its trail byte from being tested as
      // a character of its own.
      while (i < s.size() && IdentChar(static_cast<unsigned char>(s[i])))
        i += Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
      t.kind = kIdent, t.end = i, t.text = s.substr(t.start, i - t.start);
      return t;
    }
    // Names and texts are read as the formula library reads them: a double-byte character
    // whole (its trail byte may be 0x5C or 0x5D), "\\]" a bracket inside a name.
    if (c == '[') {
      std::string name;
      for (++i; i < s.size() && s[i] != ']';) {
        size_t w = s[i] == '\\' && i + 1 < s.size() && s[i + 1] == ']' ? 2
                   : Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        // Of an escaped bracket just the bracket enters the name: [a\]b] gives "a]b".
        name += w == 2 && s[i] == '\\' ? s.substr(i + 1, 1) : s.substr(i, w);
        i += w;
      }
      if (i >= s.size()) return t.kind = kError, t;
      t.kind = kBracket, t.text = name, t.end = ++i;
      return t;
    }
    if (c == '"' || c == '\'') {
      for (++i; i < s.size() && s[i] != static_cast<char>(c);) {
        // A backslash before a double-byte character advances one byte, so that the character is
        // then taken whole. Skipping two would leave its trail byte alone, and a trail byte of
        // 0x5C would pass for another backslash and swallow the closing quote.
        bool escape = s[i] == '\\' && i + 1 < s.size() && !Lead(static_cast<unsigned char>(s[i + 1]));
        i += escape || (Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
      }
      if (i >= s.size()) return t.kind = kError, t;
      ++i;
      t.kind = kOther, t.end = i;
      return t;
    }
    // These tokens get no text, so they are not looked up as fields: $VAR$ is read as "$VAR" and
    // then "$". How a number is written is left to the library, apart from a dot that no digit
    // follows.
    if (c == '.' || (c >= '0' && c <= '9') || c == '$' || c == '&') {
      if (c == '.' && !(i + 1 < s.size() && isdigit(static_cast<unsigned char>(s[i + 1]))))
        return t.kind = kError, t;
      ++i;
      while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      t.kind = kOther, t.end = i;
      return t;
    }
    if (c == '\\' || c == ']' || c == '`' || c == 127) return t.kind = kError, t;
    ++i;  // operators and punctuation: one byte is enough to find names and calls
    t.kind = kOther, t.end = i, t.text = std::string(1, static_cast<char>(c));
    return t;
  }
  // Restores the position, so a look ahead does not consume the token.
  Token Peek() {
    size_t save = i;
    Token t = Next();
    i = save;
    return t;
  }
};

// bit is the mask of the plain function and dbit that of its "@" form; prefixed records that a
// letter in front of the name chose the scope.
struct SummaryName {
  uint32_t bit = 0, dbit = 0;
  int scope = kGroup;
  bool prefixed = false;
  bool rank = false;
};

// Expects the name in upper case. The bare name is tried first, then the first letter is taken as
// the scope: GSUM gives kGrand and SUM. Four characters are the shortest prefixed name.
bool ParseSummaryName(const std::string& up, SummaryName* out) {
  // RANK must keep position 1, because "i == 1" below sets the rank flag. MIN and MAX have one
  // mask for both forms, since duplicates do not change a smallest or largest value.
  static const struct {
    const char* name;
    uint32_t bit, dbit;
  } kNames[] = {{"COUNT", kCount, kDCount}, {"RANK", kRank, kDRank}, {"SUM", kSum, kDSum},
                {"AVG", kAvg, kDAvg},       {"MIN", kMin, kMin},     {"MAX", kMax, kMax}};
  auto find = [&](const std::string& n) -> int {
    for (int i = 0; i < 6; ++i)
      if (n == kNames[i].name) return i;
    return -1;
  };
  int i = find(up);
  if (i >= 0) {
    *out = SummaryName{kNames[i].bit, kNames[i].dbit, kGroup, false, i == 1};
    return true;
  }
  if (up.size() < 4) return false;
  int scope = up[0] == 'G' ? kGrand : up[0] == 'P' ? kPage : up[0] == 'R' ? kReset
              : up[0] == 'A' ? kRepeat : -1;
  if (scope < 0 || (i = find(up.substr(1))) < 0) return false;
  *out = SummaryName{kNames[i].bit, kNames[i].dbit, scope, true, i == 1};
  return true;
}

// Adds the summaries another one is worked out from: kAvg becomes kAvg, kCount and kSum. The
// reference keeps this widened set in bits and the function that was asked for in func.
uint32_t WithNeeded(uint32_t b) {
  if (b & (kRank | kDRank)) b |= kCount;
  if (b & kAvg) b |= kCount | kSum;
  if (b & kDAvg) b |= kDCount | kDSum;
  if (b & kDRank) b |= kDCount;
  return b;
}

// On failure code is left as it was; on success it receives the bytes used, capped at the size of
// the buffer.
bool Compile(ReportForm& f, const std::string& text, std::vector<unsigned char>* code) {
  unsigned char buf[FCL_CALLER_BUFFER] = {};
  uint16_t len = 0;
  g_context.form = &f;
  uint16_t st = report::CallFclCompile(FormulaCallback, &g_context, text.c_str(), buf, &len);
  if (st != 0) return false;
  code->assign(buf, buf + std::min<size_t>(len, sizeof buf));
  return true;
}

// Rewrites and compiles one formula of field n. Returns 0 or a status.
int CompileFormula(ReportForm& f, FieldNode* n, const std::string& text, bool calc,
                   std::vector<unsigned char>* code, uint32_t* mask) {
  Lexer lx(text);
  std::string out;
  // Everything in text before this offset is already in out. A replaced call adds the gap before
  // it and its new name, then moves the offset past its bracket: with f.refs empty, "SUM(A)+1"
  // becomes "[$SUMMARY$_0X00000000] +1".
  size_t copied = 0;
  std::vector<int> new_refs;
  // A field read several times in one formula gets one plain reference, so it raises the
  // dependency count once per reader.
  std::set<FieldNode*> seen;
  *mask = 0;
  int tokens = 0;
  // A failed formula gives its entries in f.refs back, and their numbers go to the next formula.
  // That works because n->refs is filled after success alone and CompileFormulas drops the failed
  // code.
  size_t first_ref = f.refs.size();
  auto fail = [&](int st) {
    f.refs.resize(first_ref);
    return st;
  };
  // Records a field read directly, without summary bits. A name that is no field is passed over
  // without an error, as is the field itself. The cut at 31 bytes matches the length
  // FormulaCallback reads.
  auto add_plain = [&](const std::string& name) {
    std::string up = UpperCase(name.substr(0, MbcsSafeLength(name.data(), name.size(), 31)));
    FieldNode* t = FindField(f, up);
    if (!t || t == n || seen.count(t)) return;
    seen.insert(t);
    SummaryRef r;
    r.field = t, r.from_calc = calc;
    new_refs.push_back(static_cast<int>(f.refs.size()));
    f.refs.push_back(r);
  };
  for (;;) {
    Token t = lx.Next();
    if (t.kind == kError) return fail(kRewriteFailed);
    if (t.kind == kEnd) break;
    ++tokens;
    if (t.kind != kIdent && t.kind != kBracket) continue;
    // A bracketed name is taken as a field even when "(" follows it.
    bool call = t.kind == kIdent && lx.Peek().text == "(";
    if (!call) {
      add_plain(t.text);
      continue;
    }
    std::string up = UpperCase(t.text);
    lx.Next();  // "("
    if (up == "PAGE") {
      Token a = lx.Next();
      // PAGE() and numbers outside 1 to 6 keep this general variable, while PAGE(2) becomes
      // _PAGE_COUNT. An argument that is not made of digits fails the formula.
      std::string var = "_PAGE_FUNCTION_VALUE_";
      if (a.kind == kOther && a.text != ")") {
        // Number tokens carry no text, so the digits are cut from the source.
        std::string digits = text.substr(a.start, a.end - a.start);
        if (digits.find_first_not_of("0123456789") != std::string::npos)
          return fail(kRewriteFailed);
        static const char* kVars[] = {"_PAGE_CNT", "_PAGE_COUNT", "_PAGE_GROUP_COUNT",
                                      "_PREV_P", "_NEXT_P", "_TOTAL_PAGE_COUNT"};
        int v = atoi(digits.c_str());
        if (v >= 1 && v <= 6) var = kVars[v - 1];
        a = lx.Next();
      }
      if (a.text != ")") return fail(kRewriteFailed);
      // The blank keeps the variable apart from a letter that directly follows the closing
      // bracket.
      out += text.substr(copied, t.start - copied) + var + " ";
      copied = a.end;
      continue;
    }
    SummaryName sn;
    if (!ParseSummaryName(up, &sn)) continue;  // another function: its arguments are read on
    Token a = lx.Next();
    if (a.kind != kIdent && a.kind != kBracket) return fail(kRewriteFailed);
    std::string arg = a.text;
    bool distinct = false;
    // The distinct form needs brackets, as in SUM([@A]); a bare "@" is punctuation and has already
    // failed the test above.
    if (a.kind == kBracket && !arg.empty() && arg[0] == '@') distinct = true, arg.erase(0, 1);
    Token c = lx.Next();
    std::string cond;
    if (c.text == ",") {
      size_t cstart = c.end;
      // Starts at 1 for the bracket of the summary call itself. In SUM(A, B>(1+2)) the depth goes
      // 2, 1, 0 and the condition is " B>(1+2)".
      int depth = 1;
      Token x;
      for (;;) {
        x = lx.Next();
        if (x.kind == kError || x.kind == kEnd) return fail(kRewriteFailed);
        if (x.text == "(") ++depth;
        if (x.text == ")" && --depth == 0) break;
        if (x.kind == kIdent && lx.Peek().text == "(") {
          SummaryName inner;
          // The condition is compiled as it was written, without the rewriting done here, so a
          // summary call inside it could not become a reference.
          if (ParseSummaryName(UpperCase(x.text), &inner)) return fail(kRewriteFailed);
        } else if (x.kind == kIdent || x.kind == kBracket) {
          add_plain(x.text);
        }
      }
      cond = text.substr(cstart, x.start - cstart);
      c = x;
    }
    if (c.text != ")") return fail(kRewriteFailed);
    std::string name = UpperCase(arg.substr(0, MbcsSafeLength(arg.data(), arg.size(), 31)));
    FieldNode* target = FindField(f, name);
    if (!target || target->level < 0) return fail(kUnknownField);
    uint32_t bit = distinct ? sn.dbit : sn.bit;
    // Text fields can be counted and ranked, but not added up, averaged or compared for a minimum
    // or maximum.
    if (!target->numeric() && !(bit & (kCount | kRank | kDCount | kDRank)))
      return fail(kRewriteFailed);
    // A prefix letter wins. Without one, flag 0x10 of the field's own record makes the scope
    // kGrand, otherwise a bare RANK gets kReset and the rest stay at kGroup.
    int scope = sn.scope;
    if (!sn.prefixed && n->record && (n->record->flags & 0x10)) scope = kGrand;
    else if (!sn.prefixed && sn.rank) scope = kReset;
    SummaryRef r;
    r.field = target, r.bits = WithNeeded(bit), r.func = bit, r.scope = scope, r.from_calc = calc;
    // These summaries over the whole report are kept as a group summary at level 0, so the loop at
    // the end sets group_sum for them and not grand_sum.
    if (scope == kGrand && (bit & (kDCount | kDRank | kDSum | kDAvg))) r.scope = kGroup, r.level = 0;
    if (!cond.empty()) {
      auto copy = std::make_unique<FieldNode>();
      copy->name = target->name, copy->id = target->id, copy->link_id = target->link_id;
      copy->attr_id = target->attr_id, copy->typ = target->typ, copy->rpcnt = target->rpcnt;
      copy->record = target->record, copy->subform = target->subform;
      copy->level = -64, copy->original = target;
      if (scope != kRepeat && !Compile(f, cond, &copy->cond_code)) return fail(kCompileFailed);
      r.field = copy.get();
      f.copies.push_back(std::move(copy));
    }
    new_refs.push_back(static_cast<int>(f.refs.size()));
    // Repeat-scope summaries stay out of the mask, so a calculation with no other summaries is
    // ordered in f.calculated like one without any.
    if (scope != kRepeat) *mask |= r.bits;
    char rep[40];
    // The number is the index r takes in the push_back below, so it must be formatted first. Eight
    // hex digits after the 12-byte prefix make the 20 bytes FormulaCallback tests for.
    snprintf(rep, sizeof rep, "[$SUMMARY$_0X%08X] ", static_cast<unsigned>(f.refs.size()));
    f.refs.push_back(r);
    out += text.substr(copied, t.start - copied) + rep;
    copied = c.end;
  }
  // A formula of nothing but blanks or comments counts as failed, which leaves the field without
  // code.
  if (tokens == 0) return fail(kRewriteFailed);
  out += text.substr(copied);
  if (!Compile(f, out, code)) {
    Log(10, "reportrt: [%s] formula [%s] does not compile\r\n", n->name.c_str(), out.c_str());
    return fail(kCompileFailed);
  }
  // The field itself is changed from here on, once the code has compiled.
  for (int i : new_refs) {
    const SummaryRef& r = f.refs[i];
    if (!r.bits) continue;
    if (r.scope == kGroup) n->group_sum = true;
    if (r.scope == kGrand) n->grand_sum = true;
  }
  n->refs.insert(n->refs.end(), new_refs.begin(), new_refs.end());
  return 0;
}

// Empty code stands both for a field without a calculation and for one whose formula failed.
bool HasCalc(const FieldNode* n) { return !n->calc_code.empty(); }

// Raises the dependency counts of the fields a calculation reads; a field met again on the
// path of the walk closes a ring.
bool Walk(ReportForm& f, FieldNode* start, FieldNode* n, std::vector<FieldNode*>& path) {
  for (int ri : n->refs) {
    const SummaryRef& r = f.refs[ri];
    // Edit formulas and summaries do not count: the order built here concerns the direct reads of
    // one calculation by another.
    if (!r.from_calc || r.bits) continue;
    FieldNode* t = r.field;
    if (t == start || t == n) continue;
    if (std::find(path.begin(), path.end(), t) != path.end()) {
      Log(10, "reportrt: the calculations of [%s] and [%s] read each other\r\n",
          n->name.c_str(), t->name.c_str());
      return false;
    }
    ++t->dep_count;
    // Fields without a calculation, or whose calculation depends on summaries, are not in the
    // ordered list, so the walk need not go through them.
    if (!HasCalc(t) || t->calc_mask) continue;
    path.push_back(t);
    bool ok = Walk(f, start, t, path);
    path.pop_back();
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int CompileFormulas(ReportForm& f) {
  for (auto& up : f.fields) {
    FieldNode* n = up.get();
    if (n->level < 0) continue;
    // A formula that fails costs the field its calculation, not the form its load: the code is
    // cleared and the loop goes on.
    if (!n->cal.empty() && CompileFormula(f, n, n->cal, true, &n->calc_code, &n->calc_mask) != 0)
      n->calc_code.clear();
    if (!n->edt.empty() && CompileFormula(f, n, n->edt, false, &n->edit_code, &n->edit_mask) != 0)
      n->edit_code.clear();
  }
  std::vector<FieldNode*> list;
  for (auto& up : f.fields)
    if (HasCalc(up.get()) && !up->calc_mask) list.push_back(up.get());
  if (S().calc_logic) {
    for (FieldNode* n : list) {
      std::vector<FieldNode*> path{n};
      if (!Walk(f, n, n, path)) return kFormulaCycle;
    }
    // Fields read by more calculations run earlier. If A reads B and B reads C, all calculated,
    // the walks give C 2, B 1 and A 0, so the order is C, B, A. The stable sort keeps equal counts
    // in form order, and fields nobody reads come last.
    std::vector<FieldNode*> counted, rest;
    for (FieldNode* n : list) (n->dep_count ? counted : rest).push_back(n);
    std::stable_sort(counted.begin(), counted.end(),
                     [](FieldNode* a, FieldNode* b) { return a->dep_count > b->dep_count; });
    list = counted;
    list.insert(list.end(), rest.begin(), rest.end());
  }
  f.calculated = list;
  return 0;
}

// The length test keeps "$" and "$$" from passing as variables without a name.
bool IsVariableName(const std::string& name) {
  return name.size() > 2 && name.front() == '$' && name.back() == '$';
}

// Empty text stores no number in a numeric field, rather than zero. Other text is cut to the
// field's storage on a character boundary.
void StoreText(ReportForm& f, FieldNode* n, int occ, int r, const std::string& text) {
  if (n->numeric()) {
    Num v = NumFromText(text.c_str());
    SetCellNumber(f, occ, n, r, text.empty() ? nullptr : &v);
  } else {
    SetCellText(f, occ, n, r, text.substr(0, MbcsSafeLength(text.data(), text.size(), n->storage)));
  }
}

namespace {

// While a page is being ended after an overflow, fields read the record before the moving one,
// which is the saved one.
int ReadOcc(const ReportForm& f) { return f.reading_saved ? kSaved : kWork; }

// Fields with the same repeat count are read cell by cell: computing index 2 reads index 2 of the
// target. With differing counts, or outside a run, index 0 is read.
int RepeatFor(ReportForm& f, const FieldNode* target) {
  FieldNode* c = f.computing;
  return c && target->rpcnt == c->rpcnt ? std::min(c->repeat, target->rpcnt) : 0;
}

// The page counters start at 0, hence the added 1. The last line serves _PAGE_FUNCTION_VALUE_:
// with start 5 and step 2 the third page has f.pages 2 and gives 9.
long PageValue(ReportForm& f, std::string_view name) {
  if (name == "_PAGE_CNT") return f.page_in_group + 1;
  if (name == "_PAGE_COUNT") return f.pages + 1;
  if (name == "_PAGE_GROUP_COUNT") return f.page_group + 1;
  if (name == "_PREV_P") return f.group_first_page ? 0 : 1;
  if (name == "_NEXT_P") return f.next_p_zero ? 0 : 1;
  if (name == "_TOTAL_PAGE_COUNT") return E().replay_total_pages;  // 0 in a first pass
  if (name == "_SERIAL_PAGE_COUNT") return E().serial_pages + f.pages + 1;
  return f.page_start + static_cast<long>(f.pages) * f.page_step;
}

// Cuts twice, both times on a character boundary: first to the configured limit, with a log line,
// then to the library's buffer. The limit includes the closing zero, so with a limit of 10 a
// 10-byte text keeps at most 9; a limit of 0 turns the first cut off.
void Answer(void* value, std::string_view text, const char* what, std::string_view name) {
  int size = static_cast<int>(text.size());
  int limit = S().max_string_len;
  if (size >= limit && limit > 0) {
    int cut = MbcsSafeLength(text.data(), size, limit - 1);
    Log(10, "VUZED: %s [%.*s] Data Length = [%d] --> [%d]", what, static_cast<int>(name.size()),
        name.data(), size, cut);
    size = cut;
  }
  // The library's answer buffer holds FCL_ANSWER_BUFFER bytes.
  size = MbcsSafeLength(text.data(), size, FCL_ANSWER_BUFFER - 1);
  memcpy(value, text.data(), static_cast<size_t>(size));
  static_cast<char*>(value)[size] = 0;
}

}  // namespace

int16_t FormulaCallback(void* context, const char* raw, void* value, uint16_t* type) {
  auto* ctx = static_cast<CallbackContext*>(context);
  if (!ctx || ctx->magic != kContextMagic || !ctx->form || !raw) return static_cast<int16_t>(0xFFFF);
  ReportForm& f = *ctx->form;
  uint16_t dummy = 0;
  if (!type) type = &dummy;
  // The name upper-cased in place of a copy: the library calls back for every name of every run.
  char up[32];
  size_t len = strnlen(raw, 31);
  for (size_t i = 0; i < len; ++i) up[i] = raw[i] >= 'a' && raw[i] <= 'z' ? raw[i] - 32 : raw[i];
  up[len] = 0;
  std::string_view name(up, len);
  if (len == 20 && name.compare(0, 12, "$SUMMARY$_0X") == 0) {
    unsigned long i = strtoul(up + 12, nullptr, 16);
    // f.refs also holds plain field references, which are given no function, so a valid index
    // alone does not make a summary.
    if (i >= f.refs.size() || !(f.refs[i].func & 0x3FF0)) return static_cast<int16_t>(0xFFFF);
    *type = FCL_TYPE_N;
    // Without a value buffer the type alone is answered, here and in the branches below.
    if (value) Answer(value, ReadSummary(f, f.refs[i]), "Variable", name);
    return 0;
  }
  if (up[0] == '_') {
    static const char* kPageVars[] = {"_TOTAL_PAGE_COUNT", "_SERIAL_PAGE_COUNT",
                                      "_PAGE_GROUP_COUNT", "_PAGE_COUNT",
                                      "_PAGE_CNT",         "_PREV_P",
                                      "_NEXT_P",           "_PAGE_FUNCTION_VALUE_"};
    for (const char* v : kPageVars)
      if (name == v) {
        // A form that names the total or the serial count asks for a two-pass job.
        if (name == kPageVars[0]) E().uses_total_pages = true;
        if (name == kPageVars[1]) E().uses_serial_pages = true;
        *type = FCL_TYPE_N;
        if (value) Answer(value, std::to_string(PageValue(f, name)), "Variable", name);
        return 0;
      }
  }
  if (len > 2 && up[0] == '$' && up[len - 1] == '$') {
    *type = FCL_TYPE_C;
    if (value) {
      // A variable that has not been set reads as empty text; it is not an unknown name.
      auto it = E().variables.find(std::string(name));
      Answer(value, it == E().variables.end() ? "" : it->second, "Variable", name);
    }
    return 0;
  }
  FieldNode* n = FindField(f, up);
  if (!n || n->level < 0) return static_cast<int16_t>(0xFFFF);
  if (n->numeric()) {
    *type = FCL_TYPE_N;
    Num v;
    CellNumber(f, ReadOcc(f), n, RepeatFor(f, n), &v);
    double d = NumToDouble(v);
    // The decimal build and values that are not finite take the text route below.
    if (value && !report::FormulaIsDecimal() && std::isfinite(d)) {
      // The double build takes the double itself (high byte 0x80): the same number as its
      // "%.16e" text read back, without writing and reading the text.
      memcpy(value, &d, sizeof d);
      *type = static_cast<uint16_t>(0x8000 | FCL_TYPE_N);
    } else if (value) {
      Answer(value, NumAnswer(v), "Field", name);
    }
  } else {
    *type = FCL_TYPE_C;
    if (value) Answer(value, CellText(f, ReadOcc(f), n, RepeatFor(f, n)), "Field", name);
  }
  return 0;
}

// Runs code for the cell n->repeat points at, so the caller sets that index first. With store the
// result goes into the field. On false out is untouched, which lets FieldOutputText fall back to
// the stored value.
bool ExecuteFormula(ReportForm& f, FieldNode* n, const std::vector<unsigned char>& code,
                    bool store, std::string* out) {
  if (code.empty()) return false;
  // The library writes no more than FCL_CALLER_BUFFER bytes; a run is a few hundred
  // instructions, so the buffer lives on the stack (a nested run has its own).
  unsigned char result[FCL_CALLER_BUFFER] = {};
  // Put back before the status is tested, so a failed or nested run also leaves the outer field in
  // place.
  FieldNode* was = f.computing;
  f.computing = n;
  g_context.form = &f;
  uint16_t st = report::CallFclExecute(FormulaCallback, &g_context, code.data(), result);
  f.computing = was;
  if (st != 0) {
    E().status = kExecFailed;
    return false;
  }
  std::string text;
  // The first byte of the result is its type and the value starts right after it.
  const char* payload = reinterpret_cast<const char*>(result + 1);
  switch (result[0]) {
    case FCL_TYPE_N: {
      Num num;
      if (report::FormulaIsDecimal()) num = NumFromText(payload);
      else {
        double d;
        // Copied bytewise because the payload sits at an odd offset, where a double may not be
        // read directly.
        memcpy(&d, payload, 8);
        num = NumFromDouble(d);
      }
      // A number for a numeric field is stored without passing through text, and out comes back
      // empty although the run succeeded.
      if (store && n->numeric()) {
        SetCellNumber(f, ReadOcc(f), n, n->repeat, &num);
        if (out) out->clear();
        return true;
      }
      text = NumText(num);
      break;
    }
    case FCL_TYPE_B: text = result[1] ? "1" : "0"; break;
    case FCL_TYPE_C: text = std::string(payload, strnlen(payload, sizeof result - 1)); break;
    // Times are read as at most 6 characters and dates as at most 8, even if no zero byte follows
    // them.
    case FCL_TYPE_T: text = std::string(payload, strnlen(payload, 6)); break;
    case FCL_TYPE_D: text = std::string(payload, strnlen(payload, 8)); break;
    default: return false;
  }
  if (store) {
    StoreText(f, n, ReadOcc(f), n->repeat, text);
    if (n->head()) {
      SetLinkText(f, ReadOcc(f), n, n->repeat, HeadPiece(n, text));
    }
  }
  if (out) *out = text;
  return true;
}

// A field that is no conditional copy has no condition and counts as met. A failed run, or a
// result that is neither logical nor a number, counts as not met.
bool ConditionHolds(ReportForm& f, FieldNode* n) {
  if (!n->original) return true;
  unsigned char result[FCL_CALLER_BUFFER] = {};
  FieldNode* was = f.computing;
  // RepeatFor takes the index from the computing field, so the original stands in for the copy
  // with the copy's repeat index.
  f.computing = n->original;
  n->original->repeat = n->repeat;
  g_context.form = &f;
  uint16_t st = report::CallFclExecute(FormulaCallback, &g_context, n->cond_code.data(), result);
  f.computing = was;
  if (st != 0) return false;
  if (result[0] == FCL_TYPE_B) return result[1] != 0;
  if (result[0] == FCL_TYPE_N) {
    if (report::FormulaIsDecimal())
      return NumCmp(NumFromText(reinterpret_cast<char*>(result + 1)), NumFromLong(0)) != 0;
    double d;
    memcpy(&d, result + 1, 8);
    return d != 0;
  }
  return false;
}

// The summary-dependent calculations of one field, for every repeat index.
void ComputeSummaryFormulas(ReportForm& f, FieldNode* n) {
  // CollapsePass sets computed once the values are in the rewritten records; running the formula
  // again would replace them with summaries of the collapsed data.
  if (!HasCalc(n) || !n->calc_mask || n->computed) return;
  // rpcnt is the highest index, not the number of cells: 3 means four cells.
  for (int r = 0; r <= n->rpcnt; ++r) {
    n->repeat = r;
    ExecuteFormula(f, n, n->calc_code, true, nullptr);
  }
  // Other code takes n->repeat as the current cell, so it must not stay at the last index.
  n->repeat = 0;
}

void ComputeOwnValue(ReportForm& f, FieldNode* n) {
  if (n->level < 0) return;
  // Fields outside records and those of detail records are computed when they are output.
  // PrintRecord has already computed the fields of other records through ComputeSummaryFormulas.
  bool own_time = !n->record || (n->record->flags & 0x02);
  if (HasCalc(n) && n->calc_mask && own_time && !n->computed)
    ExecuteFormula(f, n, n->calc_code, true, nullptr);
}

std::string FieldOutputText(ReportForm& f, FieldNode* n, int occ) {
  if (n->level < 0) return "";
  // Must come before the edit formula, which may read the value calculated here.
  ComputeOwnValue(f, n);
  std::string text;
  // The edited text is output but not stored, so other formulas still read the field's own value.
  if (!n->edit_code.empty() && ExecuteFormula(f, n, n->edit_code, false, &text)) return text;
  if (n->numeric()) {
    Num v;
    // A cell without a number prints as empty text, not as 0.
    return CellNumber(f, occ, n, n->repeat, &v) ? NumText(v) : "";
  }
  return CellText(f, occ, n, n->repeat);
}

}  // namespace rrt
