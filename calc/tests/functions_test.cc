// Operators, text, number and selection functions, the evaluator's limits and statuses, and
// the conversion of callback answers.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "evaluator.h"

namespace calctest {
namespace {

// SetUp runs before each test and assigns these fields again, so a test may drop one, as
// UnknownFieldAtRun does with t, without disturbing the next. Formulas name the fields directly,
// and each field gives the callback one particular form of answer to convert.
class FunctionsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    cb.fields["x"] = Double(2.5);
    // The same value as x, but answered as text: both must come out as N:2.5.
    cb.fields["s"] = NumText("2.5");
    cb.fields["z"] = Double(0);
    cb.fields["t"] = Text("abc");
    // Two double-byte characters (あい).
    cb.fields["k"] = Text("\x82\xA0\x82\xA2");
    // The first member says how the bytes are stored, low byte first. The byte C8 read without a
    // sign is 200, and 10 27 is 0x2710, or 10000. The two signed forms below must extend the sign,
    // so FF gives -1 and not 255.
    cb.fields["u8"] = Answer{0x1002, std::string("\xC8", 1), 0};
    cb.fields["u16"] = Answer{0x2002, std::string("\x10\x27", 2), 0};
    cb.fields["i32"] = Answer{0xC002, std::string("\xFE\xFF\xFF\xFF", 4), 0};
    cb.fields["i8"] = Answer{0x9002, std::string("\xFF", 1), 0};
    // Booleans arrive in two forms, four binary bytes here and a digit character in b1. Comparing
    // b0 with b1 checks that both are brought to one form first.
    cb.fields["b0"] = Answer{0x4004, std::string(4, '\0'), 0};
    cb.fields["b1"] = Answer{0x0004, "1", 0};
    // No conversion exists for this type with these bytes: the formula compiles, but running it
    // ends with status 1007 and an empty text.
    cb.fields["odd"] = Answer{0x0003, "x", 0};
    // One character more than a result can carry, yet still usable inside a formula, as LEFT(long,
    // 510) shows.
    cb.fields["long"] = Text(std::string(511, 'a'));
    // Must be read as 0, not 31, just as VAL treats a hexadecimal text.
    cb.fields["hex"] = NumText("0x1F");
    // A damaged text that ends in a lone lead byte.
    cb.fields["lone"] = Text("ab\x82");
  }
};

TEST_F(FunctionsTest, Values) {
  // Some rows pin less obvious rules. A remainder takes the sign of the dividend, so MOD(-7, 3) is
  // -1. Text functions count bytes, and half of a double-byte character becomes a space: LEFT(k,
  // 3) keeps the first character and blanks the lead byte of the second. A positive second
  // argument of ROUND works left of the decimal point, so ROUND(1250, 2) is 1300, and halves go
  // away from zero. ROUND(0.49999999999999994) must be 0, although adding 0.5 to it in doubles
  // gives 1.
  struct {
    const char* formula;
    const char* value;
  } cases[] = {
      // arithmetic and the rules for zero divisors and remainder signs
      {"1+2", "N:3"},
      {"7-10", "N:-3"},
      {"6*7", "N:42"},
      {"1/4", "N:0.25"},
      {"1/0", "N:0"},
      {"DIV(1, 0)", "N:0"},
      {"7%-3", "N:1"},
      {"MOD(-7, 3)", "N:-1"},
      {"7%0", "N:0"},
      {"MOD(5.5, 2)", "N:1.5"},
      {"-x", "N:-2.5"},
      {"NEG(x)", "N:-2.5"},
      // logic and comparisons
      {"1 < 2 AND 2 < 3", "B:1"},
      {"1 > 2 OR 2 > 3", "B:0"},
      {"!(1 < 2)", "B:0"},
      {"NOT(z)", "B:1"},
      {"NOT(x)", "B:0"},
      {"1 == 1", "B:1"},
      {"1 <> 1", "B:0"},
      {"1 != 2", "B:1"},
      {"2 =< 2", "B:1"},
      {"3 => 4", "B:0"},
      {"\"ab\" < \"abc\"", "B:1"},
      {"\"b\" > \"abc\"", "B:1"},
      {"\"\x82\xA0\" > \"z\"", "B:1"},
      {"BETWEEN(5, 5, 5)", "B:1"},
      {"BETWEEN(6, 1, 5)", "B:0"},
      {"IN(1, 2, 3, 1)", "B:1"},
      {"IN(4, 2, 3)", "B:0"},
      {"IN(\"a\", \"b\", \"a\")", "B:1"},
      {"b1 = \"Y\"", "B:1"},
      {"b0 = b1", "B:0"},
      // text
      {"\"ab\" + \"cd\"", "C:abcd"},
      {"LEFT(t, 2)", "C:ab"},
      {"LEFT(t, 9)", "C:abc"},
      {"LEFT(t, -1)", "C:"},
      {"RIGHT(t, 2)", "C:bc"},
      {"MID(t, 2)", "C:bc"},
      {"MID(t, 0)", "C:"},
      {"MID(t, 4)", "C:"},
      {"MID(t, 2, 100)", "C:bc"},
      {"MID(t, 2, 1)", "C:b"},
      {"LEFT(k, 1)", "C: "},
      {"LEFT(k, 3)", "C:\x82\xA0 "},
      {"RIGHT(k, 1)", "C: "},
      {"MID(k, 2, 2)", "C:  "},
      {"RIGHT(lone, 1)", "C: "},
      {"MID(lone, 3, 1)", "C: "},
      {"LEFT(lone, 2)", "C:ab"},
      {"LEN(k)", "N:4"},
      {"AT(t, \"c\")", "N:3"},
      {"AT(t, \"x\")", "N:0"},
      {"AT(t, \"\")", "N:1"},
      {"REP(\"ab\", 3)", "C:ababab"},
      {"REP(\"ab\", 0)", "C:"},
      {"SPC(3)", "C:   "},
      {"ASC(t)", "N:97"},
      {"ASC(\"\")", "N:0"},
      {"CHR(65)", "C:A"},
      {"CHR(300)", "C:"},
      {"CHR(10)", "C:"},
      {"CHR(130)", "C:"},
      {"CHR(177)", "C:\xB1"},
      {"REVERSE(\"a(b]\")", "C:[b)a"},
      {"REVERSE(k)", "C:\x82\xA2\x82\xA0"},
      {"REVERSE(\"\x81\x75x\")", "C:x\x81\x76"},
      {"REVERSE(\"\xA2z\")", "C:z\xA3"},
      {"REPLACE(\"aaa\", \"aa\", \"b\")", "C:ba"},
      {"REPLACE(t, \"\", \"x\")", "C:abc"},
      {"REPLACE(t, \"b\", \"\")", "C:ac"},
      // STR and VAL
      {"STR(1.5)", "C:1.5"},
      {"STR(2)", "C:2"},
      {"STR(2, 5)", "C:    2"},
      {"STR(2, 0, 2)", "C:2.00"},
      {"STR(-0.0000001)", "C:0"},
      {"STR(123456, 3)", "C:123456"},
      {"STR(2.5, 0, 0)", "C:3"},
      {"STR(-2.5, 0, 0)", "C:-3"},
      {"STR(0.125, 0, 2)", "C:0.13"},
      {"STR(1.005, 0, 2)", "C:1.00"},
      {"STR(\"ab\")", "C:ab"},
      {"STR(1 < 2)", "C:1"},
      {"STR(CTOT(\"123456\"))", "C:12:34:56"},
      {"STR(CTOD(\"20010203\"))", "C:2001/02/03"},
      {"VAL(\"12abc\")", "N:12"},
      {"VAL(\"abc\")", "N:0"},
      // Hexadecimal, infinities and NaN are no number to the system's C library.
      {"VAL(\"0x10\")", "N:0"},
      {"VAL(\"nan\")", "N:0"},
      {"VAL(\" -inf\")", "N:0"},
      {"STR(VAL(\"Infinity\"))", "C:0"},
      {"VAL(\" -1.5e2\")", "N:-150"},
      {"VAL(x)", "N:2.5"},
      {"VAL(1 < 2)", "N:1"},
      {"VAL(CTOD(\"20010203\"))", "N:20010203"},
      // numbers
      {"ABS(-3)", "N:3"},
      {"INT(-2.7)", "N:-2"},
      {"INT(2.7)", "N:2"},
      {"ROUND(2.5)", "N:3"},
      {"ROUND(-2.5)", "N:-3"},
      {"ROUND(1234.5, 2)", "N:1200"},
      {"ROUND(3.14159, -2)", "N:3.14"},
      {"ROUND(0.125, -2)", "N:0.13"},
      {"ROUND(-0.125, -2)", "N:-0.13"},
      {"ROUND(1250, 2)", "N:1300"},
      {"ROUND(0.49999999999999994)", "N:0"},
      {"ROUND(1.5, -2147483648)", "N:1.5"},
      {"ROUND(1.5, 2147483647)", "N:0"},
      {"ROUND(49, 2)", "N:0"},
      {"ROUND(50, 2)", "N:100"},
      // The product in doubles decides: 0.15 * 10 is 1.5, 2.675 * 100 is 267.5.
      {"ROUND(0.15, -1)", "N:0.2"},
      {"ROUND(-0.15, -1)", "N:-0.2"},
      {"ROUND(2.675, -2)", "N:2.68"},
      {"ROUND(1.005, -2)", "N:1"},
      {"ROUND(0.1 + 0.2, -1)", "N:0.3"},
      // selection
      {"IF(1 < 2, \"y\", \"n\")", "C:y"},
      {"IF(1 > 2, \"y\", \"n\")", "C:n"},
      {"IF(1 < 2, 1 < 2, 1 > 2)", "B:1"},
      {"SELECT(2, \"a\", \"b\", \"c\")", "C:b"},
      {"SELECT(3, 1, 2, 3)", "N:3"},
      // callback answers in every stored form
      {"x", "N:2.5"},
      {"s", "N:2.5"},
      {"u8", "N:200"},
      {"u16", "N:10000"},
      {"i32", "N:-2"},
      {"i8", "N:-1"},
      {"b0", "B:0"},
      {"b1", "B:1"},
      {"hex", "N:0"},
      {"hex = 0", "B:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.formula), c.value) << c.formula;
  // Set only after the loop, because the table expects the same formula to give C:0 without it.
  Ini("[Vuzed]\nMinusZero=true\n");
  EXPECT_EQ(Value("STR(-0.0000001)"), "C:-0");
}

TEST_F(FunctionsTest, RunStatuses) {
  struct {
    const char* formula;
    // A status of 0 marks input that is bad but tolerated: CTOT("250000") yields the time 00:00:00
    // instead of stopping the run.
    uint16_t status;
    const char* value;  // the empty value of the result type
  } cases[] = {
      {"SELECT(0, 1, 2)", 1003, "N:0"},
      {"SELECT(3, \"a\", \"b\")", 1003, "C:"},
      {"REP(\"ab\", 257)", 1004, "C:"},
      {"SPC(513)", 1004, "C:"},
      {"long + \"bb\"", 1004, "C:"},
      {"REPLACE(long, \"a\", \"aa\")", 1004, "C:"},
      {"odd", 1007, "C:"},
      {"long + \"b\"", 1004, "C:"},
      {"STR(CTOT(\"250000\"))", 0, "C:00:00:00"},
      {"ADATE(CTOD(\"x\"), 0) = CTOD(\"x\")", 0, "B:1"},
  };
  for (const auto& c : cases) {
    Outcome o = Run(c.formula);
    // Without compiled code the run status means nothing, so a compile failure ends the test here,
    // while the checks below let the remaining rows go on.
    ASSERT_EQ(o.compile, 0) << c.formula;
    EXPECT_EQ(o.run, c.status) << c.formula;
    // A failed run must still leave a well-formed value of the formula's type: SELECT(3, "a", "b")
    // gives an empty text, SELECT(0, 1, 2) the number 0.
    EXPECT_EQ(o.value, c.value) << c.formula;
  }
  // A text of 512 characters is allowed between steps, here consumed by LEN; REP with 257 would
  // need 514 and is refused in the table above.
  EXPECT_EQ(Value("LEN(REP(\"ab\", 256))"), "N:512");
  // A result longer than the caller's 512-byte buffer can hold is refused, not written.
  EXPECT_EQ(Status("long"), 1004);
  // The longest text that fits: the type byte, 510 characters and the closing NUL make 512.
  EXPECT_EQ(Status("LEFT(long, 510)"), 0);
}

TEST_F(FunctionsTest, EvaluatorLimits) {
  // 31 values on the stack at once are accepted; 32 are not.
  auto deep = [](int n) {
    std::string f;
    // Each opening parenthesis leaves its left operand waiting on the stack. For n = 3 the formula
    // is 1+(1+(1)), which holds three values before the first addition, and its sum equals n.
    for (int i = 1; i < n; ++i) f += "1+(";
    return f + "1" + std::string(n - 1, ')');
  };
  EXPECT_EQ(Value(deep(31)), "N:31");
  EXPECT_EQ(Status(deep(32)), 1006);
  // Hand-made codes.
  struct {
    // Built with explicit lengths because the codes contain NUL bytes. The first byte is the
    // result type, and the third and fourth state the total length, low byte first: 0D 00 for the
    // 13 bytes of the first row.
    std::string code;
    uint16_t status;
  } cases[] = {
      // two literals and no call
      {std::string("\x02\x00\x0D\x00\x04\x01\x04\x00\x01\x00\x01\x00\x00", 13), 1007},
      // call of an entry beyond the table
      {std::string("\x02\x00\x07\x00\x80\xC8\x00", 7), 1002},
      // a call with too few values
      {std::string("\x02\x00\x07\x00\x80\x09\x00", 7), 1007},
      // a text literal without its NUL inside the stated length
      {std::string("\x01\x00\x07\x00\x01\x41\x41", 7), 1007},
      // a stated length past the buffer
      {std::string("\x01\x00\xFF\x7F\x01\x00\x00", 7), 1007},
      // a boolean given to a numeric operator
      {std::string("\x02\x00\x0B\x00\x04\x01\x04\x01\x80\x0A\x00", 11), 1003},
  };
  for (const auto& c : cases) {
    unsigned char result[600];
    std::string code = c.code;
    // Zero padding gives Execute a full 512 bytes to read, as it is told below, so only the stated
    // length can be wrong. FF 7F claims 32767 bytes and must be refused against that size.
    code.resize(600, '\0');
    uint16_t st = fcl::Execute(reinterpret_cast<const uint8_t*>(code.data()), 512, result);
    EXPECT_EQ(st, c.status);
    // Even a refused code leaves its own type byte in the result, so the caller can read an empty
    // value of the expected type.
    EXPECT_EQ(result[0], static_cast<unsigned char>(c.code[0]));
  }
}

// The debug lines of ROUND and FCLINIT, written only while FCLDEBUG is on.
TEST_F(FunctionsTest, DebugLines) {
  // Static because the sink lambda captures nothing and could not reach an ordinary local. It
  // therefore outlives the test body and is cleared first, in case the test is repeated in one
  // process.
  static std::vector<std::string> lines;
  lines.clear();
  fcl::G().sink = [](const char* text, int level) {
    lines.push_back(std::to_string(level) + " " + text);
  };
  EXPECT_EQ(Value("ROUND(2.5)"), "N:3");
  fcl::InitTables(3);
  // Both calls above ran with the sink set but debugging off, so silence here comes from the flag
  // alone.
  EXPECT_TRUE(lines.empty());
  fcl::G().debug = true;
  EXPECT_EQ(Value("ROUND(2.5)"), "N:3");
  // x * -500 is -1250, a half at the hundreds, which rounds away from zero to -1300.
  EXPECT_EQ(Value("ROUND(x * -500, 2)"), "N:-1300");
  fcl::InitTables(3);
  // The sink is global, so it is taken out before later tests could write into this list.
  fcl::G().sink = nullptr;
  // The leading 4 is the level, put there by the sink above. An omitted second argument of ROUND
  // shows as a plain 0, a given one with six decimals.
  std::vector<std::string> want = {
      "4 [round] Ret=[3.000000], p1=[2.500000 (N)], p2=[0 (N)]\r\n",
      "4 [round] Ret=[-1300.000000], p1=[-1250.000000 (N)], p2=[2.000000 (N)]\r\n",
      "4 [FCLINIT()] func[3]",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(FunctionsTest, UnknownFieldAtRun) {
  Outcome o = Run("ADATE(CTOD(\"20010203\"), LEN(t))");
  ASSERT_EQ(o.compile, 0);
  // The compiled code asks the callback for t again on each run, so a field that vanishes after
  // compiling is noticed only by Execute, with status 1005 and the empty date.
  cb.fields.erase("t");
  unsigned char result[600];
  EXPECT_EQ(fcl::Execute(reinterpret_cast<const uint8_t*>(o.code.data()), 512, result), 1005);
  EXPECT_EQ(Show(result), "D:00000000");
}

}  // namespace
}  // namespace calctest
