// One pass over the formula: the tokenizer hands nodes to an operator-precedence parser with
// an operator stack and an operand stack; every reduction checks the operand types against
// the function table; a postfix walk of the finished tree writes the code. The node area is
// accounted as 4096 bytes (a node costs 14 + 6 per argument + its text) as in the original
// work area, so the same formulas run out of room.
#include "compiler.h"

#include <deque>

#include "exact_decimal.h"
#include "func_table.h"
#include "platform/sjis.h"

namespace fcl {
namespace {

// The numbering carries meaning: the values index kClass, kNames and kMirror, and IsComparison
// takes tEq to tLe as one range. A new token must keep those tables in step.
enum Tok : uint16_t {
  tBottom = 0,
  tEnd = 1,
  tOr = 2,
  tAnd = 3,
  tEq = 4,
  tGt = 5,
  tLt = 6,
  tNe = 7,
  tGe = 8,
  tLe = 9,
  tAdd = 10,
  tSub = 11,
  tMul = 12,
  tDiv = 13,
  tMod = 14,
  tFunc = 15,
  tComma = 16,
  tBracket = 17,
  tField = 18,
  tText = 19,
  tNumber = 20,
  tMarker = 21,
  tUnary = 22,
  tOpen = 24,
  tClose = 25,
};

// Classes 2 to 6 are the binary operators by rising precedence: OR, AND, comparisons, ADD and SUB,
// then MUL, DIV and MOD. Relate compares these numbers. Function names are 7, the comma 8,
// operands 9, unary operators 10 and the parentheses 11 and 12.
uint16_t ClassOf(uint16_t tok) {
  static const uint16_t kClass[26] = {0, 1, 2, 3, 4, 4, 4, 4, 4, 4,  5,  5,  6,
                                      6, 6, 7, 8, 9, 9, 9, 9, 9, 10, 10, 11, 12};
  return kClass[tok];
}

bool IsComparison(uint16_t tok) { return tok >= tEq && tok <= tLe; }

const char* OperatorName(uint16_t tok) {
  static const char* kNames[] = {"",   "",   "OR",  "AND", "EQ",  "GT",  "LT", "NE",
                                 "GE", "LE", "ADD", "SUB", "MUL", "DIV", "MOD"};
  return tok <= tMod ? kNames[tok] : "";
}

// Types are bits, so accepted[i] can allow several types for argument i and one AND tests them.
// Children are borrowed pointers; the deque in Scratch owns the nodes.
struct Node {
  uint16_t cls = 0, tok = 0, type = 0, kind = 0, count = 0;
  uint16_t accepted[13] = {};
  std::vector<Node*> children;
  std::string text;
};

enum Relation { kShift, kReduce, kMatch, kError };

bool IsInvalid(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0x80 || c == 0xA0 || c >= 0xFD;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xA1 && c <= 0xDF);
}
bool IsLead(unsigned char c) { return plat::IsLeadByte(c); }

// The nodes and stacks of a compile, kept for the next one: once warm, a compile allocates
// nothing for them (the engine compiles a formula every time it uses it).
struct Scratch {
  std::deque<Node> nodes;  // never shrinks, so a node's address holds for the compile
  std::vector<Node*> ops, operands;
  std::vector<int> calls;
};

class Compiler {
 public:
  Compiler(const std::string& text, Scratch& scratch)
      : s_(text),
        nodes_(scratch.nodes),
        ops_(scratch.ops),
        operands_(scratch.operands),
        calls_(scratch.calls) {
    // The node deque is not cleared: used_ starts at 0 and NewNode hands out the old nodes again.
    ops_.clear();
    operands_.clear();
    calls_.clear();
  }
  uint16_t Run(std::string& code);

 private:
  uint16_t NewNode(Node*& out, uint16_t tok, std::string text, uint16_t count = 0);
  uint16_t OperatorNode(Node*& out, uint16_t tok, const char* name);
  uint16_t NextToken(Node*& out);
  uint16_t TextLiteral(std::string& out);
  uint16_t CharLiteral(Node*& out);
  uint16_t NumberLiteral(Node*& out);
  uint16_t BracketField(Node*& out);
  uint16_t Identifier(Node*& out);
  uint16_t AtFunction(Node*& out);
  uint16_t FunctionNode(Node*& out, const std::string& name);
  uint16_t FieldType(Node* node, uint16_t how);
  bool LogicWord(Node*& out, uint16_t& status);
  Relation Relate(const Node* top, const Node* in) const;
  uint16_t Reduce(Node* node);
  bool Convert(Node* node, uint16_t want);
  uint16_t Unify(Node* node);
  uint16_t Emit(const Node* node, std::string& code);
  uint16_t PushOperand(Node* node);

  const std::string& s_;
  size_t p_ = 0;
  std::deque<Node>& nodes_;
  size_t used_ = 0;  // nodes of this compile
  size_t area_ = 0;
  std::vector<Node*>&ops_, &operands_;
  std::vector<int>& calls_;
  uint16_t prev_tok_ = tBottom;
  uint8_t flags_ = 0;
};

// Charges the node to the work area, then takes the next kept or fresh slot. A two-argument
// operator with a three-letter name costs 14 + 12 + 3 + 1 = 30. The charge is not given back
// during a compile, even when Run replaces the node of a call.
uint16_t Compiler::NewNode(Node*& out, uint16_t tok, std::string text, uint16_t count) {
  size_t cost = kNodeBase + kNodePerArg * count + text.size() + 1;
  if (area_ + cost > kWorkArea) return FCL_E_NODES;
  area_ += cost;
  if (used_ == nodes_.size()) nodes_.emplace_back();
  out = &nodes_[used_++];
  out->tok = tok;
  out->cls = ClassOf(tok);
  // A reused node still holds the values of an earlier compile, so its fields are all set here; a
  // field added to Node needs its reset too.
  out->type = out->kind = 0;
  out->count = count;
  std::memset(out->accepted, 0, sizeof out->accepted);
  out->children.clear();
  out->text = std::move(text);
  return 0;
}

// Operators are nodes of their table entry ("ADD", "NEG").
uint16_t Compiler::OperatorNode(Node*& out, uint16_t tok, const char* name) {
  // The entry is used without a test, so the names passed in must be in the function table.
  const FuncEntry* e = EntryOf(LookupFunction(name, 0));
  if (uint16_t st = NewNode(out, tok, name, e->count)) return st;
  out->kind = e->kind;
  out->type = e->result;
  std::memcpy(out->accepted, e->accepted, sizeof out->accepted);
  return 0;
}

uint16_t Compiler::FunctionNode(Node*& out, const std::string& name) {
  // How many arguments follow is not known yet, so this entry is provisional. At the closing
  // parenthesis Run compares its count with the arguments seen and looks for an exact entry if
  // they differ.
  const FuncEntry* e = EntryOf(LookupFunction(name, 0));
  if (!e) return FCL_E_FUNCTION;
  if (uint16_t st = NewNode(out, tFunc, name, e->count)) return st;
  out->kind = e->kind;
  out->type = e->result;
  std::memcpy(out->accepted, e->accepted, sizeof out->accepted);
  flags_ |= kFlagCall;
  return 0;
}

uint16_t Compiler::FieldType(Node* node, uint16_t how) {
  State& g = G();
  // One word goes both ways: it tells the callback how the field was written (0x20 in brackets,
  // 0x40 as a plain name) and comes back with the type in its low byte.
  uint16_t word = how;
  if (!g.callback || g.callback(g.context, node->text.c_str(), nullptr, &word) != 0)
    return FCL_E_FIELD;
  node->type = word & 0xFF;
  return 0;
}

// "OR", "||", "AND", "&&" at the cursor, in that order, any case.
bool Compiler::LogicWord(Node*& out, uint16_t& status) {
  static const struct {
    const char* text;
    uint16_t tok;
  } kWords[] = {{"OR", tOr}, {"||", tOr}, {"AND", tAnd}, {"&&", tAnd}};
  for (const auto& w : kWords) {
    size_t n = std::strlen(w.text);
    if (s_.size() - p_ >= n && plat::SjisEqualNoCase(std::string_view(s_).substr(p_, n), w.text)) {
      p_ += n;
      flags_ |= w.tok == tOr ? kFlagOr : kFlagAnd;
      status = OperatorNode(out, w.tok, OperatorName(w.tok));
      return true;
    }
  }
  return false;
}

// Success with a null node means that there was no token to hand on; Run then asks again and
// leaves prev_tok_ as it was.
uint16_t Compiler::NextToken(Node*& out) {
  out = nullptr;
  while (p_ < s_.size() && s_[p_] == ' ') ++p_;
  if (p_ >= s_.size()) return NewNode(out, tEnd, "");
  unsigned char c = s_[p_];
  unsigned char next = p_ + 1 < s_.size() ? s_[p_ + 1] : 0;
  // After an operand or ")", + and - are binary and a letter can only begin AND or OR; elsewhere
  // they are signs and the letter begins a name.
  bool after_operand = ClassOf(prev_tok_) == 9 || prev_tok_ == tClose;
  if (c == '!' && next != '=') {
    ++p_;
    flags_ |= kFlagArith;
    return OperatorNode(out, tUnary, "NOT");
  }
  if (c == '<' || c == '=' || c == '>' || c == '!') {
    static const struct {
      const char* text;
      uint16_t tok;
    } kCompare[] = {{"==", tEq}, {"<>", tNe}, {"!=", tNe}, {"<=", tLe}, {"=<", tLe},
                    {">=", tGe}, {"=>", tGe}, {"<", tLt},  {">", tGt},  {"=", tEq}};
    // The two-character spellings come first in the table; otherwise "<=" would be read as "<" and
    // leave the "=" behind.
    for (const auto& k : kCompare) {
      size_t n = std::strlen(k.text);
      if (s_.compare(p_, n, k.text) == 0) {
        p_ += n;
        flags_ |= kFlagCompare;
        return OperatorNode(out, k.tok, OperatorName(k.tok));
      }
    }
    return FCL_E_SYNTAX;
  }
  if (c == '&' || c == '|') {
    uint16_t st = 0;
    if (LogicWord(out, st)) return st;
    return FCL_E_SYNTAX;
  }
  if (c == '"') {
    std::string text;
    if (uint16_t st = TextLiteral(text)) return st;
    if (uint16_t st = NewNode(out, tText, text)) return st;
    out->type = kC;
    return 0;
  }
  if (c == '\'') return CharLiteral(out);
  if (c == '(') return ++p_, NewNode(out, tOpen, "(");
  if (c == ')') return ++p_, NewNode(out, tClose, ")");
  if (c == ',') return ++p_, NewNode(out, tComma, ",");
  if (c == '+' || c == '-') {
    if (after_operand) {
      ++p_;
      flags_ |= kFlagArith;
      return OperatorNode(out, c == '+' ? tAdd : tSub, c == '+' ? "ADD" : "SUB");
    }
    // A sign directly before a number becomes part of the literal: after an operator, -5 is one
    // number node, not NEG of 5. In A-5 the branch above has already taken the sign as SUB.
    if (IsDigit(next) || next == '.') return NumberLiteral(out);
    int minus = 0;
    while (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) minus += s_[p_++] == '-';
    if (minus % 2 == 0) return 0;  // the signs cancel out: no token
    flags_ |= kFlagArith;
    return OperatorNode(out, tUnary, "NEG");
  }
  if (c == '*' || c == '/' || c == '%') {
    ++p_;
    flags_ |= kFlagArith;
    uint16_t tok = c == '*' ? tMul : c == '/' ? tDiv : tMod;
    return OperatorNode(out, tok, OperatorName(tok));
  }
  if (c == '.' || IsDigit(c)) return NumberLiteral(out);
  if (c == '@') return AtFunction(out);
  if (c == '[') return BracketField(out);
  if (IsLetter(c) || IsLead(c)) {
    if (after_operand) {
      uint16_t st = 0;
      if (LogicWord(out, st)) return st;
      return FCL_E_SYNTAX;
    }
    return Identifier(out);
  }
  return FCL_E_SYNTAX;
}

uint16_t Compiler::TextLiteral(std::string& out) {
  ++p_;
  for (;;) {
    if (p_ >= s_.size()) return FCL_E_SYNTAX;
    unsigned char c = s_[p_];
    if (c == '"') {
      ++p_;
      return 0;
    }
    if (c == '\\') {
      if (p_ + 1 < s_.size() && IsLead(s_[p_ + 1])) {
        out += '\\';  // a backslash before a double-byte character is kept
        ++p_;
        continue;
      }
      ++p_;
      if (p_ >= s_.size()) return FCL_E_SYNTAX;
      // Whatever follows the backslash is now taken as an ordinary character, so \" puts a quote
      // into the text without ending it.
      c = s_[p_];
    }
    if (IsLead(c)) {
      if (p_ + 1 >= s_.size()) return FCL_E_SYNTAX;
      // Both bytes are copied together because a trail byte can be 0x5C, which alone would look
      // like a backslash.
      out.append(s_, p_, 2);
      p_ += 2;
    } else {
      if (IsInvalid(c)) return FCL_E_SYNTAX;
      out += static_cast<char>(c);
      ++p_;
    }
    if (out.size() > kMaxTextLiteral) return FCL_E_SYNTAX;
  }
}

uint16_t Compiler::CharLiteral(Node*& out) {
  ++p_;
  if (p_ >= s_.size()) return FCL_E_SYNTAX;
  unsigned char c = s_[p_];
  if (c == '\\') {
    if (++p_ >= s_.size()) return FCL_E_SYNTAX;
    c = s_[p_];
  } else if (c == '\'') {
    return FCL_E_SYNTAX;  // nothing between the quotes
  }
  if (IsLead(c) || IsInvalid(c)) return FCL_E_SYNTAX;
  ++p_;
  if (p_ >= s_.size() || s_[p_] != '\'') return FCL_E_SYNTAX;
  ++p_;
  // A character in single quotes is a number, the value of its byte: 'A' gives 65.
  if (uint16_t st = NewNode(out, tNumber, std::to_string(c))) return st;
  out->type = kN;
  return 0;
}

uint16_t Compiler::NumberLiteral(Node*& out) {
  size_t start = p_;
  if (s_[p_] == '+' || s_[p_] == '-') ++p_;
  int digits = 0, points = 0;
  while (p_ < s_.size() && (IsDigit(s_[p_]) || s_[p_] == '.')) {
    if (s_[p_] == '.' && ++points > 1) return FCL_E_SYNTAX;
    digits += IsDigit(s_[p_]);
    ++p_;
  }
  if (digits == 0 || p_ - start > kMaxNumberLiteral) return FCL_E_SYNTAX;
  std::string text = s_.substr(start, p_ - start);
  if (text[0] == '+') text.erase(0, 1);
  if (uint16_t st = NewNode(out, tNumber, text)) return st;
  out->type = kN;
  return 0;
}

uint16_t Compiler::BracketField(Node*& out) {
  ++p_;
  std::string name;
  for (;;) {
    if (p_ >= s_.size()) return FCL_E_SYNTAX;
    unsigned char c = s_[p_];
    if (c == ']') {
      ++p_;
      break;
    }
    // Only "\]" is an escape here; another backslash stays in the name. The branch below takes
    // double-byte characters whole, since a trail byte can be 0x5D, the closing bracket.
    if (c == '\\' && p_ + 1 < s_.size() && s_[p_ + 1] == ']') {
      name += ']';
      p_ += 2;
    } else if (IsLead(c) && p_ + 1 < s_.size()) {
      name.append(s_, p_, 2);
      p_ += 2;
    } else {
      name += static_cast<char>(c);
      ++p_;
    }
    if (name.size() > kMaxName) return FCL_E_SYNTAX;
  }
  if (name.empty()) return FCL_E_SYNTAX;
  if (uint16_t st = NewNode(out, tBracket, name)) return st;
  return FieldType(out, 0x20);
}

uint16_t Compiler::Identifier(Node*& out) {
  std::string name;
  int points = 0;
  while (p_ < s_.size()) {
    unsigned char c = s_[p_];
    if (IsLead(c)) {
      if (p_ + 1 >= s_.size()) return FCL_E_SYNTAX;
      name.append(s_, p_, 2);
      p_ += 2;
    } else if (IsLetter(c) || IsDigit(c)) {
      name += static_cast<char>(c);
      ++p_;
    } else if (c == '.') {
      if (++points > 1) return FCL_E_SYNTAX;
      name += '.';
      ++p_;
    } else {
      break;
    }
    if (name.size() > kMaxName) return FCL_E_SYNTAX;
  }
  if (name.back() == '.') return FCL_E_SYNTAX;
  size_t q = p_;
  while (q < s_.size() && s_[q] == ' ') ++q;
  if (q < s_.size() && s_[q] == '(') {
    if (points || name[0] == '_') return FCL_E_SYNTAX;
    return FunctionNode(out, name);
  }
  if (uint16_t st = NewNode(out, tField, name)) return st;
  flags_ |= kFlagField;
  return FieldType(out, 0x40);
}

uint16_t Compiler::AtFunction(Node*& out) {
  ++p_;
  std::string name;
  while (p_ < s_.size() && (IsLetter(s_[p_]) || IsDigit(s_[p_]))) name += s_[p_++];
  if (name.empty() || IsDigit(name[0])) return FCL_E_SYNTAX;
  size_t q = p_;
  while (q < s_.size() && s_[q] == ' ') ++q;
  if (q >= s_.size() || s_[q] != '(') return FCL_E_SYNTAX;
  return FunctionNode(out, name);
}

// Decides from the top of the operator stack and the incoming token what Run does next: push the
// token, reduce the top and ask again, close a pair or an argument, or give up.
Relation Compiler::Relate(const Node* top, const Node* in) const {
  if (top->cls == 7) return in->tok == tOpen ? kShift : kError;
  if (in->tok == tClose && prev_tok_ == tComma) return kError;  // empty last argument
  if (top->tok == tOpen) {
    if (in->tok == tClose) return kMatch;
    if (in->tok != tComma && in->tok != tEnd) return kShift;
  }
  switch (in->cls) {
    case 1:
      if (top->tok == tBottom) return kMatch;
      if (top->tok == tComma || top->tok == tOpen || top->tok == tClose) return kError;
      return kReduce;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      if (top->cls == 10) return kReduce;
      // Equal classes reduce, which groups from the left: 8-3-2 is (8-3)-2. An operand on top has
      // class 9, above the binary operators, so it moves to the operand stack first.
      return in->cls > top->cls ? kShift : kReduce;
    case 7:
    case 9:
      return top->cls == 7 || top->cls == 9 ? kError : kShift;
    case 8:
      if (calls_.empty() || top->tok == tBottom) return kError;
      // A "(" right before the comma means an empty first argument. Otherwise the argument is
      // complete, as its operators have been reduced.
      if (top->tok == tOpen) return prev_tok_ == tOpen ? kError : kMatch;
      return kReduce;
    case 10:
      return top->cls == 10 ? kReduce : kShift;
    case 11:
      return kShift;
    case 12:
      return top->tok == tBottom ? kError : kReduce;
  }
  return kError;
}

uint16_t Compiler::PushOperand(Node* node) {
  if (operands_.size() >= kParseStack) return FCL_E_LIMIT;
  operands_.push_back(node);
  return 0;
}

bool IsLiteral(const Node* n) { return n->tok == tText || n->tok == tNumber; }
bool IsPlainOrCall(const Node* n) { return n->tok == tField || n->tok == tFunc; }

// Turns a literal into the wanted type at compile time and rewrites its text for Emit. Fields and
// calls are refused, as their values are not known yet. For a truth value, a number becomes 1
// unless it is 0, and a text must be Y or N in either case.
bool Compiler::Convert(Node* node, uint16_t want) {
  if (!IsLiteral(node)) return false;
  std::string digits;
  if (want == kB) {
    if (node->type == kN) {
      node->text.assign(1, TextToDouble(node->text.c_str()) != 0 ? '1' : '0');
    } else if (node->type == kC && (node->text == "Y" || node->text == "y")) {
      node->text.assign(1, '1');
    } else if (node->type == kC && (node->text == "N" || node->text == "n")) {
      node->text.assign(1, '0');
    } else {
      return false;
    }
    node->type = kB;
    return true;
  }
  if (want == kT && node->type == kC && TimeCheck(node->text, digits)) {
    node->text = digits;
    node->type = kT;
    return true;
  }
  if (want == kD && node->type == kC && DateCheck(node->text, digits)) {
    node->text = digits;
    node->type = kD;
    return true;
  }
  return false;
}

// Makes the arguments agree on the type of a reference argument: literals may be converted to it,
// other nodes must match already. With kSecondArg the second argument is the reference and the
// first is not compared.
uint16_t Compiler::Unify(Node* node) {
  auto& a = node->children;
  // A plain field or call is moved to the left, where it sets the reference type and a literal can
  // be converted to it. The operator is mirrored: 5 < A becomes A > 5. The text changes too,
  // because Emit looks the function up by text.
  if (IsComparison(node->tok) && a.size() == 2 && !IsPlainOrCall(a[0]) && IsPlainOrCall(a[1])) {
    std::swap(a[0], a[1]);
    static const uint16_t kMirror[] = {0, 0, 0, 0, tEq, tLt, tGt, tNe, tLe, tGe};
    node->tok = kMirror[node->tok];
    node->text = OperatorName(node->tok);
  }
  size_t ref_index = node->kind == kSecondArg ? 1 : 0;
  if (a.size() <= ref_index) return FCL_E_TYPE;
  uint16_t ref = a[ref_index]->type;
  for (size_t i = ref_index + 1; i < a.size(); ++i) {
    if (a[i]->type != ref && !Convert(a[i], ref)) return FCL_E_TYPE;
  }
  node->type = node->kind == kCompare ? static_cast<uint16_t>(kB) : ref;
  return 0;
}

uint16_t Compiler::Reduce(Node* node) {
  // The marker stands for a call whose result is already on the operand stack, so there is nothing
  // to push.
  if (node->tok == tMarker) return 0;
  size_t n = node->count;
  if (n == 0) return PushOperand(node);
  if (operands_.size() < n) return FCL_E_SYNTAX;
  node->children.assign(operands_.end() - n, operands_.end());
  operands_.resize(operands_.size() - n);
  for (size_t i = 0; i < n; ++i) {
    Node* arg = node->children[i];
    uint16_t accepted = node->accepted[i];
    if (arg->type & accepted) continue;
    // True for exactly one bit: 0x40 & 0x3F is 0, but 0x60 & 0x5F is 0x40. With several accepted
    // types there is no single target to convert to. Operands of operators are converted only in
    // Unify.
    bool single = accepted && (accepted & (accepted - 1)) == 0;
    if (node->tok == tFunc && single && Convert(arg, accepted)) continue;
    return FCL_E_TYPE;
  }
  if (node->kind != kPlain) {
    if (uint16_t st = Unify(node)) return st;
  }
  if (IsComparison(node->tok) && node->children[0]->tok != tField) flags_ |= kFlagCompareNotField;
  return PushOperand(node);
}

// Children go first, so arguments stand before the call that uses them: A+2*B gives A, 2, B, MUL,
// ADD.
uint16_t Compiler::Emit(const Node* node, std::string& code) {
  for (const Node* c : node->children) {
    if (uint16_t st = Emit(c, code)) return st;
  }
  switch (node->tok) {
    case tBracket:
    case tField:
      code += static_cast<char>(node->tok == tField ? kItemField : kItemBracketField);
      code += node->text;
      // The length is given because the bytes begin with a NUL, where a plain C string would end.
      code += std::string("\0\xFF\xFF", 3);
      break;
    case tText:
    case tNumber:
      switch (node->type) {
        case kC:
          code += static_cast<char>(kItemText), code += node->text, code += '\0';
          break;
        case kT:
          code += static_cast<char>(kItemTime), code += node->text, code += '\0';
          break;
        case kD:
          code += static_cast<char>(kItemDate), code += node->text, code += '\0';
          break;
        case kB:
          code += static_cast<char>(kItemBool), code += node->text == "1" ? '\1' : '\0';
          break;
        default:
          code += static_cast<char>(kItemNumber);
          code += M().LiteralPayload(node->text);
          break;
      }
      break;
    default:
      if (node->cls >= 2 && node->cls <= 10 && node->cls != 8 && node->cls != 9) {
        int number = LookupFunction(node->text, node->count);
        if (!number) return FCL_E_CODE;
        code += static_cast<char>(kItemCall);
        code += static_cast<char>(number);
        break;
      }
      return FCL_E_CODE;
  }
  // Reaching the limit already fails, which leaves room for the closing NUL that Run adds.
  return code.size() >= kMaxCode ? FCL_E_LIMIT : 0;
}

uint16_t Compiler::Run(std::string& code) {
  Node* bottom;
  if (uint16_t st = NewNode(bottom, tBottom, "")) return st;
  // The bottom node is a sentinel that Relate never reduces, so ops_.back() always exists.
  ops_.push_back(bottom);
  Node* root = nullptr;
  for (;;) {
    Node* t;
    if (uint16_t st = NextToken(t)) return st;
    if (!t) continue;
    // The first token in a call that is not a parenthesis proves that there is an argument; commas
    // add the others. F() stays at 0, F(1,2) goes to 1 and then 2. A function token passes here
    // before its own counter is pushed, so in F(G()) the G counts for F.
    if (!calls_.empty() && calls_.back() == 0 && t->tok != tOpen && t->tok != tClose)
      calls_.back() = 1;
    Relation rel;
    while ((rel = Relate(ops_.back(), t)) == kReduce) {
      Node* top = ops_.back();
      ops_.pop_back();
      if (uint16_t st = Reduce(top)) return st;
    }
    if (rel == kError) return FCL_E_SYNTAX;
    if (rel == kShift) {
      if (ops_.size() >= kParseStack) return FCL_E_LIMIT;
      if (t->tok == tFunc) {
        if (calls_.size() >= kOpenCalls) return FCL_E_LIMIT;
        calls_.push_back(0);
      }
      ops_.push_back(t);
    } else if (t->tok == tComma) {
      ++calls_.back();
    } else if (t->tok == tClose) {
      ops_.pop_back();  // the "("
      if (ops_.back()->cls == 7) {
        Node* f = ops_.back();
        ops_.pop_back();
        int count = calls_.back();
        if (count != f->count) {
          // A call without arguments needs an entry without arguments: a count of 0 would
          // otherwise find an entry that takes operands from outside the call.
          const FuncEntry* e = EntryOf(LookupExact(f->text, count));
          if (!e) return FCL_E_TYPE;
          Node* g;
          if (uint16_t st = NewNode(g, tFunc, f->text, e->count)) return st;
          g->kind = e->kind;
          g->type = e->result;
          std::memcpy(g->accepted, e->accepted, sizeof g->accepted);
          f = g;
        }
        if (uint16_t st = Reduce(f)) return st;
        calls_.pop_back();
        if (!calls_.empty()) {
          // Inside another call, the finished call leaves a marker of class 9 on the operator
          // stack, so that Relate refuses a second operand directly after it.
          Node* marker;
          if (uint16_t st = NewNode(marker, tMarker, "")) return st;
          if (ops_.size() >= kParseStack) return FCL_E_LIMIT;
          ops_.push_back(marker);
        }
      }
      // A NOT or NEG before the parenthesis is applied at once. Within another call the marker is
      // on top instead, and the operator below it is reduced when a later token comes.
      if (ops_.back()->cls == 10) {
        Node* u = ops_.back();
        ops_.pop_back();
        if (uint16_t st = Reduce(u)) return st;
      }
    } else {  // the end
      // One operand must be left, the root; an empty formula has none and fails here.
      if (ops_.back()->tok != tBottom || operands_.size() != 1) return FCL_E_SYNTAX;
      root = operands_.back();
      break;
    }
    prev_tok_ = t->tok;
  }
  // Four bytes are held for the header (type, flags, length with the low byte first) and filled in
  // below, when the final size is known: 300 is stored as 0x2C, 0x01.
  code.assign(4, '\0');
  if (uint16_t st = Emit(root, code)) return st;
  code += '\0';
  if (code.size() > kMaxCode) return FCL_E_LIMIT;
  uint8_t flags = flags_;
  if (IsComparison(root->tok) && root->children.size() == 2 &&
      ClassOf(root->children[0]->tok) == 9 && ClassOf(root->children[1]->tok) == 9)
    flags |= kFlagSimpleCompare;
  code[0] = static_cast<char>(root->type);
  code[1] = static_cast<char>(flags);
  code[2] = static_cast<char>(code.size() & 0xFF);
  code[3] = static_cast<char>(code.size() >> 8);
  return 0;
}

}  // namespace

uint16_t Compile(const std::string& text, std::string& code) {
  // A compile started from inside another's callback gets nodes of its own.
  static Scratch kept;
  static bool busy = false;
  if (busy) {
    Scratch own;
    return Compiler(text, own).Run(code);
  }
  busy = true;
  // Clears busy on every way out, also when Run throws; otherwise later compiles would keep
  // setting up nodes of their own.
  struct Done {
    ~Done() { busy = false; }
  } done;
  return Compiler(text, kept).Run(code);
}

}  // namespace fcl
