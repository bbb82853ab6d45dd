// The compiler: postfix order, signs, flags, operand swap, literal conversion, type checks,
// the limits of its stacks and areas, and the status of every kind of malformed formula.
#include "compiler.h"

#include <gtest/gtest.h>

#include <charconv>

#include "core_fixture.h"
#include "func_table.h"

namespace calctest {
namespace {

// Postfix items of a code as words: numbers, 'text', {T:..}, B:1, [f], f, and call names.
std::string Postfix(const std::string& code) {
  std::string out;
  // Items start after a four-byte header: result type, flags and a 16-bit length. A zero where a
  // tag is due ends the code.
  size_t p = 4;
  while (p < code.size() && code[p] != 0) {
    uint8_t tag = code[p];
    std::string word;
    if (tag == 0x02) {
      double d;
      std::memcpy(&d, code.data() + p + 1, 8);
      char buf[64];
      word.assign(buf, std::to_chars(buf, buf + 64, d).ptr);
      p += 9;
    } else if (tag == 0x04) {
      word = std::string("B:") + (code[p + 1] ? "1" : "0");
      p += 2;
    } else if (tag == 0x80) {
      // Call numbers count from 1, hence the - 1. Entries that share a name look alike in this
      // output, so a test that cares which one was chosen must read the byte itself.
      word = fcl::kFuncTable[static_cast<uint8_t>(code[p + 1]) - 1].name;
      p += 2;
    } else {
      std::string text = code.c_str() + p + 1;
      switch (tag) {
        case 0x01:
          word = "'" + text + "'";
          break;
        case 0x08:
          word = "T:" + text;
          break;
        case 0x10:
          word = "D:" + text;
          break;
        case 0x20:
          word = "[" + text + "]";
          break;
        default:
          word = text;
          break;
      }
      // Tag, text and NUL take 2 + size bytes, and the field tags 0x20 and 0x40 have two more
      // bytes behind the NUL. A field x is thus 2 + 1 + 2 = 5 bytes.
      p += 2 + text.size() + (tag >= 0x20 ? 2 : 0);
    }
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

class CompilerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    cb.fields["x"] = Double(4);
    cb.fields["y"] = Double(2);
    cb.fields["t"] = Text("abc");
    cb.fields["d"] = Text("20010203", FCL_TYPE_D);
    cb.fields["tm"] = Text("120000", FCL_TYPE_T);
    cb.fields["b"] = Text("", FCL_TYPE_B);
  }
  // Turns a compile failure into "status N", so one table can hold both good and refused formulas.
  // Run also executes the code, but the run's status is not looked at here.
  std::string Code(const std::string& f) {
    Outcome o = Run(f);
    if (o.compile) return "status " + std::to_string(o.compile);
    return Postfix(o.code);
  }
};

// A minus directly before a number joins the literal, so "--5" folds to 5, while the blank in "-
// -5" leaves -5 and a NEG. A literal on the left of a comparison changes sides and the operator
// turns with it: "5 < x" becomes x 5 GT. The row "[a\]b]" gives 1005, not 1001, so the escaped
// bracket was read as part of a field name.
TEST_F(CompilerTest, PostfixOrder) {
  struct {
    const char* formula;
    const char* postfix;
  } cases[] = {
      {"1+2*3", "1 2 3 MUL ADD"},
      {"(1+2)*3", "1 2 ADD 3 MUL"},
      {"10-4-3", "10 4 SUB 3 SUB"},
      {"-(1+2)", "1 2 ADD NEG"},
      {"--5", "5"},
      {"+5", "5"},
      {"- -5", "-5 NEG"},
      {"2*-3", "2 -3 MUL"},
      {"x -3", "x 3 SUB"},
      {"5 < x", "x 5 GT"},
      {"5 <= x", "x 5 GE"},
      {"[x] > 5", "[x] 5 GT"},
      {"'A'", "65"},
      {"'\\''", "39"},
      {"x > 1 and y > 1 or !b", "x 1 GT y 1 GT AND b NOT OR"},
      {"EQ(1, 2)", "1 2 EQ"},
      {"ADD(\"a\", \"b\")", "'a' 'b' ADD"},
      {"LEFT(t, 2)", "t 2 LEFT"},
      {"MID(t, 2)", "t 2 MID"},
      {"@left(t, 1)", "t 1 LEFT"},
      {"IF(1, \"a\", \"b\")", "B:1 'a' 'b' IF"},
      {"d = \"01/02/03\"", "d D:20010203 EQ"},
      {"tm > \"12:30:00\"", "tm T:123000 GT"},
      {"b = \"Y\"", "b B:1 EQ"},
      {"ADATE(\"2000/02/28\", 1)", "D:20000228 1 ADATE"},
      {"f(x)", "status 1002"},
      {"DATE()", "DATE"},
      {"SELECT(2, 1, 2, 3)", "2 1 2 3 SELECT"},
      {"PAGE()", "PAGE"},
      {"[a\\]b]", "status 1005"},
      {"\"a\\\"b\"", "'a\"b'"},
      {"SUM(x)", "x SUM"},
      {"b ORb", "b b OR"},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(c.formula), c.postfix) << c.formula;
  // The call item's number is the entry of the real count.
  Outcome o = Run("STR(1, 2)");
  EXPECT_EQ(static_cast<uint8_t>(o.code[4 + 9 + 9 + 1]), 26);
  o = Run("IN(1, 2, 3, 1)");
  EXPECT_EQ(static_cast<uint8_t>(o.code[4 + 36 + 1]), 19);
}

// The compiler keeps its nodes for the next compile: one started from inside another's
// callback (while a field's type is asked) must neither spoil the outer one nor be spoilt.
TEST_F(CompilerTest, ACompileInsideAFieldQuestionLeavesTheOuterOneWhole) {
  // The lambda below captures nothing, so what it shares with the test has to be static.
  static std::string inner;
  static uint16_t inner_status = 99;
  fcl::G().callback = [](void*, const char* name, void*, uint16_t* type) -> int16_t {
    *type = fcl::kN;
    // The value 99 means the inner compile has not run yet. The outer formula names x twice, and
    // this test keeps a second question from compiling again. The inner formula asks about y, not
    // x, so it starts no third compile.
    if (std::strcmp(name, "x") == 0 && inner_status == 99)
      inner_status = fcl::Compile("(1 + 2) * LEN(LEFT(\"ab\", y))", inner);
    return 0;
  };
  std::string outer;
  // Calls Compile directly, since Run would put the fixture's own callback in place of the one
  // above.
  ASSERT_EQ(fcl::Compile("3 * (4 + x) - ABS(x)", outer), 0);
  ASSERT_EQ(inner_status, 0);
  EXPECT_EQ(Postfix(outer), "3 4 x ADD MUL x ABS SUB");
  EXPECT_EQ(Postfix(inner), "1 2 ADD 'ab' y LEFT LEN MUL");
  fcl::G().callback = nullptr;
}

// The flag byte is compared whole. In these rows 0x01 goes with AND, 0x02 with OR, 0x04 with a
// comparison, 0x08 with arithmetic (joining text included), 0x10 with a call and 0x80 with a lone
// comparison of a field and a literal. 0x40 appears for a bracketed field but also for "x + 1 >
// 2", so it does not stand for brackets alone.
TEST_F(CompilerTest, HeaderAndFlags) {
  struct {
    const char* formula;
    uint8_t type, flags;
  } cases[] = {
      {"1+2", FCL_TYPE_N, 0x08},
      {"x > 5", FCL_TYPE_B, 0x04 | 0x20 | 0x80},
      {"5 < x", FCL_TYPE_B, 0x04 | 0x20 | 0x80},
      {"[x] > 5", FCL_TYPE_B, 0x04 | 0x40 | 0x80},
      {"x > 5 and y < 3", FCL_TYPE_B, 0x01 | 0x04 | 0x20},
      {"x > 1 or b", FCL_TYPE_B, 0x02 | 0x04 | 0x20},
      {"LEN(t)", FCL_TYPE_N, 0x10 | 0x20},
      {"x + 1 > 2", FCL_TYPE_B, 0x04 | 0x08 | 0x20 | 0x40},
      {"\"a\" + \"b\"", FCL_TYPE_C, 0x08},
      {"IF(b, d, d)", FCL_TYPE_D, 0x10 | 0x20},
  };
  for (const auto& c : cases) {
    Outcome o = Run(c.formula);
    ASSERT_EQ(o.compile, 0) << c.formula;
    EXPECT_EQ(static_cast<uint8_t>(o.code[0]), c.type) << c.formula;
    EXPECT_EQ(static_cast<uint8_t>(o.code[1]), c.flags) << c.formula;
    // The length is stored low byte first and covers header, items and the closing zero. The casts
    // keep bytes of 0x80 and above from being sign-extended.
    size_t len = static_cast<uint8_t>(o.code[2]) | static_cast<uint8_t>(o.code[3]) << 8;
    EXPECT_EQ(len, o.code.size()) << c.formula;
    EXPECT_EQ(o.code.back(), '\0');
  }
  // A field item carries its name, a NUL and two 0xFF bytes.
  Outcome o = Run("x");
  // The explicit 10 is needed because the code holds NULs. Four header bytes, five for the field x
  // and the closing zero make 10, the 0x0A in the length.
  EXPECT_EQ(o.code, std::string("\x02\x20\x0A\x00\x40x\0\xFF\xFF\0", 10));
}

// Close pairs show where the statuses part. "- -x" is a syntax error although "- -5" compiles, as
// the minus joins a number but not a field. An unknown name is 1002 when it is called and 1005
// when it is read. "20010229" fails as a date because 2001 has no 29 February.
TEST_F(CompilerTest, Statuses) {
  struct {
    const char* formula;
    uint16_t status;
  } cases[] = {
      // 1001 syntax
      {"(1+2", 1001},
      {"1+2)", 1001},
      {"x y", 1001},
      {"(1,2)", 1001},
      {"1 +", 1001},
      {"- -x", 1001},
      {"b|b", 1001},
      {"b&b", 1001},
      {"\"abc", 1001},
      {"[abc", 1001},
      {"[]", 1001},
      {"''", 1001},
      {"'ab'", 1001},
      {"'\x82\xA0'", 1001},
      {"1.2.3", 1001},
      {"LEFT(, 1)", 1001},
      {"LEFT(t, )", 1001},
      {"a.b.c", 1001},
      {"ab.", 1001},
      {"_f(1)", 1001},
      {"a.b(1)", 1001},
      {"@1(2)", 1001},
      {"@f 1", 1001},
      {"#", 1001},
      {"1 ~ 2", 1001},
      {"\"a\tb\"", 1001},
      {"x\ty", 1001},
      {"()", 1001},
      {"LEFT(t, 1) 2", 1001},
      {"LEN(LEFT(t, 1) t)", 1001},
      {".", 1001},
      {"1 2", 1001},
      // 1002 unknown function
      {"NOSUCH(1)", 1002},
      {"@nosuch(1)", 1002},
      // 1003 types and counts
      {"LEFT(t)", 1003},
      {"LEFT()", 1003},
      {"1 + \"a\"", 1003},
      {"\"a\" + 1", 1003},
      {"t - 1", 1003},
      {"x = t", 1003},
      {"IF(x > 1, 1, \"t\")", 1003},
      {"IF(b, \"t\", d)", 1003},
      {"d = \"20010229\"", 1003},
      {"d = \"abc\"", 1003},
      {"tm = \"25:00:00\"", 1003},
      {"b = \"x\"", 1003},
      {"!t", 1003},
      {"-t", 1003},
      {"x AND y", 1003},
      {"LEN(x)", 1003},
      {"ADATE(\"bad\", 1)", 1003},
      {"SELECT(1, 2)", 1003},
      {"STR(1, 2, 3, 4)", 1003},
      // 1005 unknown field
      {"nosuch + 1", 1005},
      {"[nosuch]", 1005},
  };
  for (const auto& c : cases) EXPECT_EQ(Status(c.formula), c.status) << c.formula;
}

// The century is chosen while compiling, as the postfix code already holds it: 99 becomes 1999 and
// 79 becomes 2079. With ZeroYear=1, 79 becomes 1979 instead and 99 stays as it was.
TEST_F(CompilerTest, DateLiteralCentury) {
  EXPECT_EQ(Code("d = \"20000229\""), "d D:20000229 EQ");
  EXPECT_EQ(Code("d = \"990101\""), "d D:19990101 EQ");
  EXPECT_EQ(Code("d = \"790101\""), "d D:20790101 EQ");
  EXPECT_EQ(Code("d = \"2001-02-03\""), "d D:20010203 EQ");
  Ini("[Vuzed]\nZeroYear=1\n");
  EXPECT_EQ(Code("d = \"790101\""), "d D:19790101 EQ");
  EXPECT_EQ(Code("d = \"990101\""), "d D:19990101 EQ");
}

TEST_F(CompilerTest, StackAndAreaLimits) {
  auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(Status(nested(125)), 0);
  EXPECT_EQ(Status(nested(126)), 1006);
  // 15 open calls are tracked; a 16th is refused.
  auto calls = [](int n) {
    std::string f;
    for (int i = 0; i < n; ++i) f += "ABS(";
    return f + "1" + std::string(n, ')');
  };
  EXPECT_EQ(Status(calls(15)), 0);
  EXPECT_EQ(Status(calls(16)), 1006);
  // The code would outgrow the caller's 512-byte buffer: every number literal takes 9 bytes.
  std::string sum = "1";
  for (int i = 0; i < 60; ++i) sum += "+1";
  // The 61 numbers alone take 549 bytes, before the 60 two-byte ADD items are counted.
  EXPECT_EQ(Status(sum), 1006);
  // The node area: many short nodes fill 4096 bytes before the text runs out.
  std::string cmp = "t";
  for (int i = 0; i < 120; ++i) cmp += "+t";
  // The code would be too long as well, 121 fields of 5 bytes being 605, so 1008 instead of 1006
  // shows that the node area is the first to run out.
  EXPECT_EQ(Status(cmp), 1008);
  // Long tokens.
  EXPECT_EQ(Status("\"" + std::string(524, 'a') + "\""), 1001);
  EXPECT_EQ(Status("[" + std::string(525, 'a') + "]"), 1001);
}

TEST_F(CompilerTest, EveryTableEntryCompiles) {
  // One call of every entry, with arguments of its first accepted type.
  auto sample = [](uint16_t mask) -> std::string {
    if (mask & FCL_TYPE_N) return "y";
    if (mask & FCL_TYPE_C) return "t";
    if (mask & FCL_TYPE_B) return "b";
    if (mask & FCL_TYPE_D) return "d";
    return "tm";
  };
  for (int i = 0; i < fcl::kFunctions; ++i) {
    const fcl::FuncEntry& e = fcl::kFuncTable[i];
    std::string f = std::string(e.name) + "(";
    for (int k = 0; k < e.count; ++k) f += (k ? ", " : "") + sample(e.accepted[k]);
    f += ")";
    Outcome o = Run(f);
    ASSERT_EQ(o.compile, 0) << f;
    // The last byte is the closing zero, and the one before it is the call's entry number.
    // Expecting i + 1 checks that name, argument count and types lead back to this very entry and
    // not to a namesake.
    EXPECT_EQ(static_cast<uint8_t>(o.code[o.code.size() - 2]), i + 1) << f;
    // The samples fit by type, not by value, so a function may still refuse them at run time with
    // 1003.
    EXPECT_TRUE(o.run == 0 || o.run == 1003) << f << " " << o.run;
  }
}

}  // namespace
}  // namespace calctest
