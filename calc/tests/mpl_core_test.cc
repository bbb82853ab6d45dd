// The decimal build on the core: numlib's decimal kind behind every numeric step, the exact
// text form of numbers, the function-by-function differences from the double build, the
// aggregates through the callback, and the faults it mends (a partly bound numlib, another
// caller's kind, digits dropped unseen).
#include <gtest/gtest.h>

#include "decimal_model.h"
#include "evaluator.h"
#include "mpl_fixture.h"

namespace calctest {

std::vector<std::string> MplTest::lines;

fcl::NumlibBinding& MplTest::Numlib() {
  static fcl::NumlibBinding b;
  return b;
}

void MplTest::SetUp() {
  static int anchor;
  ASSERT_TRUE(fcl::BindNumlib("numlib.DLL", &anchor, Numlib())) << Numlib().error;
  fcl::SetDecimalApi(Numlib().api);
  model = &fcl::DecimalModel();
  number_mode = 1;
  cb.text_numbers = true;
  lines.clear();
  fcl::G().sink = [](const char* text, int) { lines.push_back(text); };
  CoreTest::SetUp();
  cb.fields["t"] = Text("090000", FCL_TYPE_T);
  cb.fields["d"] = Text("20240105", FCL_TYPE_D);
  cb.fields["amount"] = NumText("1234.5");
  cb.fields["binary"] = Double(2.5);  // a binary answer is not read as a number here
}

void MplTest::TearDown() {
  CoreTest::TearDown();
  fcl::G().sink = nullptr;
}

namespace {

struct Case {
  const char* formula;
  const char* shown;
};

TEST_F(MplTest, ExactDecimalResults) {
  const Case cases[] = {
      {"0.1 + 0.2 = 0.3", "B:1"},
      {"0.1 + 0.2", "N:3000E-4"},
      {"5000 + 5000", "N:1E4"},
      {"STR(5000 + 5000)", "C:10000"},
      {"FORMAT(5000 + 5000, \"99999\")", "C:10000"},
      {"12345", "N:12345"},
      {"1.5", "N:15000E-4"},
      {"1 / 3", "N:3333333333333333333333333333333333333333E-40"},
      {"2 / 3", "N:6666666666666666666666666666666666666666E-40"},  // cut, not rounded
      {"1 / 3 * 3", "N:9999999999999999999999999999999999999999E-40"},
      {"12345678901234567890.12 + 0.01", "N:123456789012345678901300E-4"},
      {"5 / 0", "N:0"},
      {"5 % 0", "N:0"},
      {"-7 % 2", "N:-1"},
      {"7.5 % -2", "N:15000E-4"},
      {"INT(-2.7)", "N:-2"},
      {"ABS(-1.5)", "N:15000E-4"},
      {"-(0.5)", "N:-5000E-4"},
      {"NOT(0)", "B:1"},
      {"IN(0.30, 0.1, 0.3)", "B:1"},
      {"BETWEEN(0.3, 0.1 + 0.2, 0.3)", "B:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;
}

TEST_F(MplTest, RoundStrAndFormat) {
  const Case cases[] = {
      {"ROUND(2.5)", "N:3"},
      {"ROUND(-2.5)", "N:-3"},
      {"ROUND(1234.5678, -2)", "N:12345700E-4"},
      {"ROUND(1250, 2)", "N:1300"},
      {"ROUND(-1250, 2)", "N:-1300"},
      {"ROUND(1.005, -2)", "N:10100E-4"},  // exact in decimal: a half, rounded up
      // A power of ten past the largest decimal: every value rounds to 0, none saturates.
      {"ROUND(1.5, 530)", "N:0"},
      {"ROUND(-1.5, 2147483647)", "N:0"},
      {"ROUND(62345678901234567890, 20)", "N:1E20"},
      {"STR(2.5, 0, 0)", "C:3"},
      {"STR(1.5)", "C:1.5"},
      {"STR(1.005, 0, 2)", "C:1.01"},
      {"STR(-0.001, 0, 2)", "C:0.00"},  // shows only zeros: loses its sign
      {"STR(1 / 3, 12, 3)", "C:       0.333"},
      {"STR(12345678901234567890.125, 0, 2)", "C:12345678901234567890.13"},
      {"FORMAT(2 / 3, \"9.99\")", "C:0.66"},    // cut
      {"FORMAT(0.285, \"9.99\")", "C:0.28"},    // exact: no correction needed
      {"FORMAT(-0.001, \"-9.99\")", "C:0.00"},  // zeros only: no minus
      {"FORMAT(1234567890123456.78, \"Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9.99\")", "C:1,234,567,890,123,456.78"},
      {"PAGE()", "C:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;
}

TEST_F(MplTest, DigitTextsStayAsTheyStand) {
  const Case cases[] = {
      {"HOUR(t)", "N:09"},
      {"HOUR(t) = 9", "B:1"},
      {"DAY(d)", "N:05"},
      {"YEAR(d) + 1", "N:2025"},
      {"VAL(\"12abc\")", "N:12abc"},
      {"VAL(\"12abc\") + 0", "N:12"},
      {"VAL(\"abc\") + 1", "N:1"},
      {"VAL(HOUR(t))", "N:9"},  // VAL of a number normalises it
      {"IF(1 = 1, HOUR(t), 0)", "N:09"},
      {"amount * 2", "N:2469"},
      {"binary + 0", "N:0"},  // 0x8002 with eight binary bytes: read as text, so not 2.5
      {"LEFT(\"abcdef\", 2.9)", "C:ab"},
      {"MID(\"abcdef\", 2.9, 2)", "C:bc"},
      {"SELECT(2.7, \"a\", \"b\")", "C:b"},
      {"LEN(\"abc\") * 1000", "N:3000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;
}

TEST_F(MplTest, PageAggregatesOverTenThousandCents) {
  cb.repeats.assign(10000, 0.01);
  EXPECT_EQ(Value("PSUM(amount)"), "N:100");
  EXPECT_EQ(Value("PSUM(amount) = 100"), "B:1");
  EXPECT_EQ(Value("FORMAT(PSUM(amount), \"ZZZ9.99\")"), "C: 100.00");
  EXPECT_EQ(Value("PAVG(amount)"), "N:100E-4");
  EXPECT_EQ(Value("PCOUNT(amount)"), "N:1E4");
  cb.repeats = {0.5, -2.25, std::nullopt, 7};
  EXPECT_EQ(Value("PMIN(amount)"), "N:-22500E-4");
  EXPECT_EQ(Value("PMAX(amount)"), "N:7");
  cb.repeats.clear();
  EXPECT_EQ(Value("PAVG(amount)"), "N:0");  // no values
  EXPECT_EQ(Value("PSUM(amount)"), "N:0");
}

TEST_F(MplTest, RunningTotalsInDecimalSlots) {
  fcl::InitTables(1);
  cb.question = -1;
  cb.page = {1, {0.1, 0.2}, false};
  fcl::G().debug = true;
  EXPECT_EQ(Value("SUM(amount)"), "N:3000E-4");
  EXPECT_EQ(Value("AVG(amount)"), "N:1500E-4");
  EXPECT_EQ(Value("MAX(amount)"), "N:2000E-4");
  bool plain = false;
  for (const auto& l : lines) plain |= l == "_sum() abResult=[0.2], Sum_Result[0]=[0.3]";
  EXPECT_TRUE(plain) << "SUM's debug lines show plain decimal text";
  cb.page = {2, {0.1}, true};  // the next page restarts the positions, the totals carry on
  EXPECT_EQ(Value("SUM(amount)"), "N:4000E-4");
  fcl::InitTables(2);
}

TEST_F(MplTest, DebugTextShowsTheNumberAsItStands) {
  fcl::G().debug = true;
  EXPECT_EQ(Value("ROUND(HOUR(t))"), "N:9");
  bool seen = false;
  for (const auto& l : lines) seen |= l.find("p1=[09 (N)]") != std::string::npos;
  EXPECT_TRUE(seen);
}

// Between the steps of a run a computed number is kept as numlib's own number, not as text:
// wherever it leaves the run (the result, through IF and SELECT, VAL, the debug lines) it
// is the exact text, and a code whose number item starts like that inner form is damaged.
TEST_F(MplTest, ComputedNumbersLeaveAsExactText) {
  const Case cases[] = {
      {"amount * 2 - amount * 2 * 0.1", "N:22221000E-4"},
      {"IF(1 = 1, amount * 2, 0)", "N:2469"},
      {"SELECT(2, 1, amount + 0.5)", "N:1235"},
      {"VAL(amount * 3)", "N:37035000E-4"},
      {"STR(amount * 3)", "C:3703.5"},
      {"FORMAT(0 - amount * 2, \"ZZZZ9.99\")", "C:-2469.00"},
      {"FORMAT(0 - 0.004, \"9.99\")", "C:0.00"},  // zeros only: no minus
      {"5 / 0 + amount", "N:12345000E-4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;

  fcl::G().debug = true;
  EXPECT_EQ(Value("ROUND(amount * 2 + 0.25, -1)"), "N:24693000E-4");
  bool seen = false;
  for (const auto& l : lines) seen |= l.find("24692500E-4 (N)") != std::string::npos;
  EXPECT_TRUE(seen) << "the debug line shows the computed number as its exact text";
  fcl::G().debug = false;

  // A number item of 0x01 and 24 bytes, in the code of "1 + 2".
  Outcome o = Run("1 + 2");
  ASSERT_EQ(o.run, 0);
  std::string code = o.code;
  size_t at =
      code.find(std::string("\x02"
                            "1\0",
                            3));
  ASSERT_NE(at, std::string::npos);
  code.replace(at + 1, 2, std::string("\x01") + std::string(24, '\x7f'));
  code[2] = static_cast<char>(code.size() & 0xFF);
  code[3] = static_cast<char>(code.size() >> 8);
  unsigned char result[600];
  EXPECT_EQ(fcl::Execute(reinterpret_cast<const uint8_t*>(code.data()), code.size(), result),
            FCL_E_CODE);
  EXPECT_EQ(Show(result, number_mode), "N:0");
}

// The result's text, FORMAT's digits and integer arguments are read off numlib's groups:
// zero groups between and below the ones in use, fractions below the first group and
// integers beyond the 32-bit range.
TEST_F(MplTest, NumbersAreReadOffTheirGroups) {
  const Case cases[] = {
      {"10000 * 10000 * 10001", "N:10001E8"},
      {"0 - 0.00015", "N:-15000E-8"},
      {"FORMAT(10000 * 10000 * 10001, \"ZZZ,ZZZ,ZZZ,ZZZ,ZZ9\")", "C:  1,000,100,000,000"},
      {"FORMAT(100000000.0001, \"ZZZZZZZZ9.9999\")", "C:100000000.0001"},
      {"FORMAT(1 / 100000000 + 10000, \"ZZZZ9.999999999\")", "C:10000.000000010"},
      {"FORMAT(1 / 3 * 10000 * 10000 * 10000, \"ZZZ,ZZZ,ZZZ,ZZ9.9999999999\")",
       "C:333,333,333,333.3333333333"},
      {"FORMAT(0 - 0.00015, \"9.9999\")", "C:-.0001"},
      {"FORMAT(0 - 0.00015, \"9.999\")", "C:0.000"},  // zeros only: no minus
      {"LEFT(\"abcdef\", 10000 * 10000 * 10000 * 10000 * 10000)", "C:abcdef"},
      {"LEFT(\"abcdef\", 0 - 30000)", "C:"},
      {"LEFT(\"abcdef\", 0.00015 * 10000)", "C:a"},
      {"REP(\"ab\", 10000 * 0.0003)", "C:ababab"},
      {"MID(\"abcdef\", 20000 - 19998.5, 2)", "C:ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;
}

// With MinusZero a negative number keeps its sign where only zeros show, but a lone "-0"
// is still written "0" (STR at no decimals).
TEST_F(MplTest, MinusZeroInTextsOfDecimals) {
  Ini("[Vuzed]\nMinusZero=True\n");
  const Case cases[] = {
      {"STR(0 - 0.001, 0, 2)", "C:-0.00"},
      {"STR(0 - 0.00015, 0, 3)", "C:-0.000"},
      {"STR(0 - 0.3, 0, 0)", "C:0"},
      {"STR(0 - 0.7, 0, 0)", "C:-1"},
      {"FORMAT(0 - 0.001, \"Z9.99\")", "C:-0.00"},
      {"ROUND(0 - 0.00015, 0 - 3)", "N:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.formula), c.shown) << c.formula;
}

// Another user of numlib in the process (the report writer) selects its own kind, and its
// flat NumToStr fills numlib's shared buffer: our numbers must not change.
TEST_F(MplTest, AnotherCallersKindChangesNothing) {
  auto setup = reinterpret_cast<const NumKind* (*)(int)>(Numlib().entries[6]);
  auto to_str = reinterpret_cast<char* (*)(const void*, char*, int, int)>(Numlib().entries[9]);
  auto from_str = reinterpret_cast<int (*)(void*, const char*)>(Numlib().entries[10]);
  ASSERT_EQ(std::string(fcl::kNumlibNames[6]), "NumSetup");
  setup(NUM_KIND_DOUBLE);
  double other = 0;
  from_str(&other, "0.1");
  EXPECT_EQ(Value("0.1 + 0.2 = 0.3"), "B:1");
  EXPECT_EQ(Value("STR(1 / 3, 0, 20)"), "C:0.33333333333333333333");
  to_str(&other, nullptr, 0, 3);
  EXPECT_EQ(Value("FORMAT(0.1 * 3, \"9.999\")"), "C:0.300");
  setup(NUM_KIND_DECIMAL);
}

// Reading a number that has more than 40 integer digits drops the lowest of them; numlib says
// so only in its result, which the decimal build now reports whatever FCLDEBUG says.
TEST_F(MplTest, DigitsDroppedOnReadingAreReported) {
  std::string big(43, '9');
  EXPECT_EQ(Value(big + " + 0"), "N:999999999999999999999999999999999999999E4");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "calcmpl: digits dropped reading number [" + big + "]");
  lines.clear();
  cb.fields["huge"] = NumText("1" + std::string(44, '0') + "1");
  EXPECT_EQ(Value("huge * 1"), "N:10E44");
  EXPECT_EQ(lines.size(), 1u);
  lines.clear();
  EXPECT_EQ(Value(std::string(40, '9') + " + 0"), "N:" + std::string(40, '9'));
  EXPECT_TRUE(lines.empty());
}

TEST(NumlibBindingTest, AllOrNothing) {
  fcl::NumlibBinding b;
  EXPECT_FALSE(fcl::BindNumlib("nosuchnumlib.DLL", &b, b));
  EXPECT_NE(b.error.find("cannot load nosuchnumlib.DLL"), std::string::npos) << b.error;
  EXPECT_FALSE(b.bound());
  EXPECT_EQ(b.module, nullptr);
  // A numlib without NumDiv: nothing stays bound.
  plat::ModuleHandle partial = plat::LoadModulePath(CALC_TEST_PARTIAL_NUMLIB);
  ASSERT_NE(partial, nullptr) << plat::ModuleErrorText();
  EXPECT_FALSE(fcl::BindNumlibModule(partial, "numlib.DLL", b));
  EXPECT_EQ(b.error, "numlib.DLL lacks NumDiv");
  EXPECT_EQ(b.api, nullptr);
  for (void* e : b.entries) EXPECT_EQ(e, nullptr);
}

}  // namespace
}  // namespace calctest
