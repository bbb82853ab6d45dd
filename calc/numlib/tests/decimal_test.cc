// The decimal kind through the flat interface: the byte layout callers keep, the truncating
// arithmetic, the texts in both forms, and the edges of the representation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numlib/numlib.h"

namespace {

class Decimal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NumSetup(NUM_KIND_DECIMAL)->size, 24); }
  static DecimalNumber D(const char* s) {
    DecimalNumber d;
    NumFromStr(&d, s);
    return d;
  }
  static std::string Exact(const DecimalNumber& d) {
    char b[NUM_TEXT_MAX];
    return NumToStr(&d, b, 1, -1);
  }
  static std::string Plain(const DecimalNumber& d) {
    char b[NUM_TEXT_MAX];
    return NumToStr(&d, b, -1, -1);
  }
  static std::string Op(const std::string& a, void (*op)(void*, const void*), const char* b) {
    DecimalNumber x = D(a.c_str()), y = D(b);
    op(&x, &y);
    return Plain(x);
  }
};

TEST_F(Decimal, LayoutIsTheTwentyFourBytesCallersKeep) {
  DecimalNumber d = D("-1.5");
  EXPECT_EQ(d.GroupCount, 2);
  EXPECT_EQ(d.Negative, 1);
  EXPECT_EQ(d.Exponent, -1);
  EXPECT_EQ(d.Groups[0], 5000);
  EXPECT_EQ(d.Groups[1], 1);
  EXPECT_EQ(d.Groups[2], 0);

  d = D("10000");  // a trailing zero group goes into the exponent
  EXPECT_EQ(d.GroupCount, 1);
  EXPECT_EQ(d.Exponent, 1);
  EXPECT_EQ(d.Groups[0], 1);

  unsigned char zero[24] = {};
  for (const char* z : {"0", "-0", "-0.000", "abc"}) {
    DecimalNumber x;
    std::memset(&x, 0xAB, sizeof x);
    NumFromStr(&x, z);
    EXPECT_EQ(std::memcmp(&x, zero, 24), 0) << z;
  }
  DecimalNumber x = D("-3");
  NumSub(&x, &x);  // zero is never negative
  EXPECT_EQ(std::memcmp(&x, zero, 24), 0);
}

TEST_F(Decimal, ArithmeticTruncatesAtTenGroups) {
  const std::string third = "0." + std::string(40, '3');
  struct Case {
    std::string a;
    void (*op)(void*, const void*);
    const char* b;
    std::string want;
  } cases[] = {
      {"0.1", NumAdd, "0.2", "0.3"},
      {"1", NumDiv, "3", third},
      {"2", NumDiv, "3", "0." + std::string(40, '6')},  // cut, not rounded up
      {"5", NumDiv, "0", "0"},
      {"0", NumDiv, "5", "0"},
      {"5000", NumAdd, "5000", "10000"},
      {"1", NumSub, "0.0001", "0.9999"},
      {"-2.5", NumAdd, "2.5", "0"},
      {"-7", NumMul, "2", "-14"},
      {"12345.6789", NumMul, "0.0001", "1.23456789"},
      // 40 nines plus 1 carries out of the tenth group: the lowest group is dropped.
      {std::string(40, '9'), NumAdd, "1", "1" + std::string(40, '0')},
      // The smaller operand is cut to the larger one's groups before the sum.
      {"1" + std::string(39, '0'), NumAdd, "0.5", "1" + std::string(39, '0')},
      {"1" + std::string(39, '0'), NumSub, "0.5", "1" + std::string(39, '0')},
  };
  for (const auto& c : cases) EXPECT_EQ(Op(c.a, c.op, c.b), c.want) << c.a << " " << c.b;

  DecimalNumber x = D("1"), three = D("3");
  NumDiv(&x, &three);
  NumMul(&x, &three);
  EXPECT_EQ(Plain(x), "0." + std::string(40, '9'));
  x = D("1");
  NumDiv(&x, &three);
  DecimalNumber y = x;
  NumMul(&x, &y);
  EXPECT_EQ(Plain(x).substr(0, 6), "0.1111");
  EXPECT_EQ(x.GroupCount, 10);
}

TEST_F(Decimal, IntFracAndComparison) {
  DecimalNumber x = D("-2.5");
  NumInt(&x);
  EXPECT_EQ(Plain(x), "-2");
  x = D("-2.5");
  NumFrac(&x);
  EXPECT_EQ(Plain(x), "-0.5");
  x = D("0.75");
  NumInt(&x);
  EXPECT_NE(NumIsZero(&x), 0);

  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"0", "-0", 0},     {"-1", "0", -1},    {"0", "0.0001", -1},   {"-2", "-1", -1},
      {"1E4", "9999", 1}, {"1.5", "1.50", 0}, {"-0.5", "-0.25", -1}, {"123456789", "12345678.9", 1},
  };
  for (const auto& c : cases) {
    DecimalNumber a = D(c.a), b = D(c.b);
    EXPECT_EQ(NumComp(&a, &b), c.want) << c.a << " " << c.b;
    EXPECT_EQ(NumComp(&b, &a), -c.want) << c.a << " " << c.b;
  }
  x = D("-3");
  EXPECT_EQ(NumCompInt(&x, 0), -1);
  EXPECT_EQ(NumCompInt(&x, -3), 0);
  NumInc(&x, 5);
  EXPECT_EQ(Plain(x), "2");
  NumDec(&x, 10);
  EXPECT_EQ(Plain(x), "-8");
}

TEST_F(Decimal, ReadsTexts) {
  struct Case {
    std::string text, exact;
    int result;
  } cases[] = {
      {"1.5", "15000E-4", 1},
      {"12", "12", 1},
      {"10000", "1E4", 1},
      {"  -12.50xyz", "-125000E-4", 1},
      {"+.5", "5000E-4", 1},
      {"000123", "123", 1},
      {"1e3", "1000", 1},
      {"12.5e2", "1250", 1},
      {"1E-1", "1000E-4", 1},
      {"1.5E-5", "1500E-8", 1},
      {"1e", "1", 1},
      {"1e+", "1", 1},
      {"abc", "0", 1},  // no number is 0, and nothing was dropped
      {"", "0", 1},
      {"-", "0", 1},
      {"0.00001", "1000E-8", 1},
      // 43 digits: the ten highest groups (39 digits) stay, the last four go to the exponent.
      {"1234567890123456789012345678901234567890123", "123456789012345678901234567890123456789E4",
       0},
      {"1" + std::string(40, '0'), "1E40", 1},  // zero groups are not digits lost
      // Ten integer groups leave no room for a fraction.
      {"123456789012345678901234567890123456789.5", "123456789012345678901234567890123456789", 1},
      // One integer group leaves nine fraction groups.
      {"1.2345678901234567890123456789012345678901", "1234567890123456789012345678901234567E-36",
       1},
      // Without an integer part, leading zero groups cost nothing: 40 digits after them.
      {"0.00001234567890123456789012345678901234567890123",
       "1234567890123456789012345678901234567890E-44", 1},
      {"-2147483648", "-2147483648", 1},
  };
  for (const auto& c : cases) {
    DecimalNumber d;
    EXPECT_EQ(NumFromStr(&d, c.text.c_str()), c.result) << c.text;
    EXPECT_EQ(Exact(d), c.exact) << c.text;
  }
}

TEST_F(Decimal, WritesBothForms) {
  struct Case {
    const char* text;
    int width, decimals;
    const char* want;
  } cases[] = {
      {"1.5", 1, 0, "15000E-4"},
      {"12", 1, 0, "12"},
      {"10000", 1, -1, "1E4"},
      {"1.5", 0, 2, "1.50"},
      {"1.5", -1, -1, "1.5"},
      {"1.5", 0, 0, "1"},
      {"1.2345", 0, 2, "1.23"},  // cut, never rounded
      {"12", 0, 2, "12.00"},
      {"12", -1, 2, "12"},
      {"100", -1, -1, "100"},  // only a fraction loses its trailing zeros
      {"-0.5", 0, 0, "0"},     // never "-0"
      {"-0.5", -1, 0, "0"},
      {"0", 0, 3, "0.000"},
      {"0.00012", -1, -1, "0.00012"},
      {"1E8", 0, -1, "100000000"},
      {"-1.05", 1, -1, "-10500E-4"},
      {"-0.001", -1, 2, "0"},  // the cut leaves only zeros, which go, and "-0" is "0"
      {"-0.001", 0, 2, "-0.00"},
  };
  for (const auto& c : cases) {
    DecimalNumber d = D(c.text);
    char b[NUM_TEXT_MAX];
    EXPECT_STREQ(NumToStr(&d, b, c.width, c.decimals), c.want)
        << c.text << " " << c.width << " " << c.decimals;
  }
  // Padding stops at the buffer size every caller is told to provide.
  struct Pad {
    const char *text, *start;
  } pads[] = {{"1.5", "1.50"}, {"12", "12.0"}, {"-0.25", "-0.250"}};
  for (const auto& p : pads) {
    DecimalNumber d = D(p.text);
    char b[NUM_TEXT_MAX];
    std::string t = NumToStr(&d, b, 0, 5000);
    EXPECT_EQ(t.size(), size_t{NUM_TEXT_MAX - 1}) << p.text;
    EXPECT_EQ(t.rfind(p.start, 0), 0u) << p.text;
    EXPECT_EQ(t.back(), '0') << p.text;
  }
  DecimalNumber x;
  NumFromInt(&x, -2147483647 - 1);
  EXPECT_EQ(Plain(x), "-2147483648");
  NumFromInt(&x, 120000);
  EXPECT_EQ(Exact(x), "12E4");
  NumFromDbl(&x, 0.1);
  EXPECT_EQ(Plain(x), "0.1");
  NumFromDbl(&x, -1.5e20);
  EXPECT_EQ(Plain(x), "-150000000000000000000");
  NumFromDbl(&x, 1.0 / 0.0);  // no digits: 0
  EXPECT_EQ(Plain(x), "0");
}

// Exponent is one byte: beyond it the value holds at the largest of its sign, below it the
// lowest groups go (truncation toward zero, as everywhere else).
TEST_F(Decimal, EdgesOfTheExponent) {
  DecimalNumber max, min, x;
  NumMax(&max);
  NumMin(&min);
  EXPECT_EQ(Exact(max), std::string(40, '9') + "E508");
  EXPECT_EQ(Exact(min), "-" + std::string(40, '9') + "E508");
  EXPECT_EQ(Plain(max).size(), 548u);

  x = D("1E600");
  EXPECT_EQ(NumComp(&x, &max), 0);
  x = D("-1E99999999");
  EXPECT_EQ(NumComp(&x, &min), 0);
  x = D("1E-600");
  EXPECT_NE(NumIsZero(&x), 0);
  x = max;
  NumMul(&x, &max);
  EXPECT_EQ(NumComp(&x, &max), 0);
  x = D("1E-500");
  DecimalNumber y = D("1E-100");
  NumMul(&x, &y);
  EXPECT_NE(NumIsZero(&x), 0);
  x = D("12345678E-516");  // the low group falls below exponent -128 and is cut
  EXPECT_EQ(Exact(x), "1234E-512");
  EXPECT_EQ(Plain(x), "0." + std::string(508, '0') + "1234");
}

}  // namespace
