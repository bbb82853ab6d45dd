// The rounding of number texts (half away from zero on the exact binary value) and the exact
// decimal expansion under it: no digit may depend on the C library's conversions; ROUND's
// scaling in doubles; the C-independent reading of number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core.h"
#include "exact_decimal.h"

namespace fcl {
namespace {

TEST(ExactDecimal, Expansion) {
  ExactDecimal e = Expand(0.1);
  EXPECT_EQ(e.integer, "");
  EXPECT_EQ(e.fraction, "1000000000000000055511151231257827021181583404541015625");
  e = Expand(-1234.5);
  EXPECT_TRUE(e.negative);
  EXPECT_EQ(e.integer, "1234");
  EXPECT_EQ(e.fraction, "5");
  e = Expand(std::ldexp(1.0, 70));
  EXPECT_EQ(e.integer, "1180591620717411303424");
  e = Expand(5e-324);
  EXPECT_EQ(e.fraction.size(), 1074u);
  EXPECT_FALSE(Expand(INFINITY).finite);
}

TEST(ExactDecimal, TiesRoundAwayFromZero) {
  struct {
    double x;
    int d;
    const char* text;
  } cases[] = {
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.375, 2, "0.38"},
      {1.005, 2, "1.00"},
      {0.285, 2, "0.28"},
      {2.675, 2, "2.67"},
      {9.995, 2, "9.99"},
      {9.9951, 2, "10.00"},
      {99.5, 0, "100"},
      {0, 2, "0.00"},
      {0.05, 2, "0.05"},
      {123.456, 2, "123.46"},
      {7, 0, "7"},
      {-0.0000001, 6, "0.000000"},
      {1e21, 0, "1000000000000000000000"},
      // Whole numbers without decimals, each side of 2^53.
      {-7, 0, "-7"},
      {-0.0, 0, "0"},
      {9007199254740991.0, 0, "9007199254740991"},
      {-9007199254740992.0, 0, "-9007199254740992"},
      {12345, -1, "12345"},
  };
  const NumberModel& m = DoubleModel();
  for (const auto& c : cases)
    EXPECT_EQ(m.FixedText(m.FromDouble(c.x), c.d, false), c.text) << c.x << " " << c.d;
  EXPECT_EQ(m.FixedText(m.FromDouble(-0.0000001), 6, true), "-0.000000");
  EXPECT_EQ(m.FixedText(m.FromDouble(-0.0), 0, true), "-0");
}

// ROUND scales in doubles and rounds the product half away from zero; the exponent e gives
// a multiple of 10^e.
TEST(ExactDecimal, RoundScalesInDoubles) {
  struct {
    double x;
    int e;
    double want;
  } cases[] = {
      {2.5, 0, 3},
      {-2.5, 0, -3},
      {1234.5, 2, 1200},
      {1250, 2, 1300},
      {-1250, 2, -1300},
      {3.14159, -2, 3.14},
      {1e300, 400, 0},
      {1e300, -400, 1e300},
      // 0.15 * 10 is 1.5 in doubles, though 0.15 lies below 0.15 in binary.
      {0.15, -1, 0.2},
      {-0.15, -1, -0.2},
      {2.675, -2, 2.68},
      // 1.005 * 100 is 100.49999999999999: below the half.
      {1.005, -2, 1.0},
      // The fraction decides, not an added 0.5 that carries.
      {0.49999999999999994, 0, 0},
      // Divided back, so the nearest double of the figure: not 0.30000000000000004.
      {0.3, -1, 0.3},
      {9007199254740993.0, 0, 9007199254740993.0},
  };
  const NumberModel& m = DoubleModel();
  for (const auto& c : cases) {
    Number n = m.FromDouble(c.x);
    m.Round(n, c.e);
    double got;
    std::memcpy(&got, n.bytes, sizeof got);
    EXPECT_EQ(got, c.want) << c.x << " " << c.e;
  }
}

TEST(ExactDecimal, TextToDoubleIgnoresLocale) {
  EXPECT_EQ(TextToDouble(" 1.5xyz"), 1.5);
  EXPECT_EQ(TextToDouble("-2e3"), -2000);
  EXPECT_EQ(TextToDouble("abc"), 0);
  EXPECT_EQ(TextToDouble("\t.5"), 0.5);
  // Read as the system's C library reads them: hexadecimal, infinities and NaN are no number.
  EXPECT_EQ(TextToDouble("0x10"), 0);
  EXPECT_EQ(TextToDouble("-0X1p3"), 0);
  EXPECT_EQ(TextToDouble("inf"), 0);
  EXPECT_EQ(TextToDouble(" -Infinity"), 0);
  EXPECT_EQ(TextToDouble("nan"), 0);
  EXPECT_EQ(TextToDouble("."), 0);
  EXPECT_EQ(TextToDouble("1e400"), HUGE_VAL);
}

}  // namespace
}  // namespace fcl
