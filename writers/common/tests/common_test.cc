// The shared writer helpers: number texts must not follow the C locale, and the character
// cells must truncate as the writers always did.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <vector>

#include "writercommon/char_pitch.h"
#include "writercommon/clock.h"
#include "writercommon/format.h"

namespace {

struct FmtCase {
  const char* name;
  std::string got;
  const char* want;
};

// AppendReal's text alone: the writers' inner loops append reals with it in place of Fmt.
std::string Real(double v, char conv, int precision) {
  std::string out;
  wc::AppendReal(out, v, conv, precision);
  return out;
}

TEST(Format, PrintfSubsetMatchesTheSystemFormats) {
  const FmtCase cases[] = {
      {"int", wc::Fmt("%d 0 obj", 31), "31 0 obj"},
      {"negative", wc::Fmt("%d %d m", -5, 7), "-5 7 m"},
      {"five wide", wc::Fmt("%5d", 87), "   87"},
      {"five zeros", wc::Fmt("%05d", 32), "00032"},
      {"xref entry", wc::Fmt("%010d 00000 n", 1234567LL), "0001234567 00000 n"},
      {"xref 64-bit offset", wc::Fmt("%010lld", 3000000000LL), "3000000000"},
      {"hex upper", wc::Fmt("%02X%02X", 0xE2, 0x0A), "E20A"},
      {"octal escape", wc::Fmt("\\%03o", 0x28), "\\050"},
      {"fixed", wc::Fmt("%f Tc", 10.0 / 7), "1.428571 Tc"},
      {"fixed negative", wc::Fmt("%f", -0.5), "-0.500000"},
      {"general", wc::Fmt("%.5g Tf", 44.0), "44 Tf"},
      {"general fraction", wc::Fmt("%.5g", 123.456789), "123.46"},
      {"text", wc::Fmt("/F%d %s", 3, std::string("x")), "/F3 x"},
      {"percent", wc::Fmt("%%EOF"), "%EOF"},
      {"missing argument", wc::Fmt("%d %s|"), "0 |"},
      {"infinity", wc::Fmt("%f", 1.0 / 0.0), "inf"},
      {"appended fixed", Real(10.0 / 7, 'f', 6), "1.428571"},
      {"appended general", Real(123.456789, 'g', 5), "123.46"},
      {"appended negative infinity", Real(-1.0 / 0.0, 'f', 6), "-inf"},
      {"trimmed quarter", wc::FixedTrimmed(0.25), "0.25"},
      {"trimmed one", wc::FixedTrimmed(1.0), "1."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// Reals take an integer road in the common ranges and to_chars elsewhere: both must give
// printf's text (the C locale's snprintf is the reference), ties and edges of the ranges
// included.
TEST(Format, RealsMatchPrintfOnEveryRoad) {
  std::vector<double> values = {0.5,     1.5,      2.5,       0.125,     1.25,   9999.95,
                                99999.5, 99999.49, 123456.7,  0.0001,    0.00012345,
                                1e-5,    0.1,      0.099999,  999999.5,  1e9,    1e9 - 0.5,
                                44.0,    -0.5,     -1e-9,     1234.5678, 5e-324, 1e300,
                                -0.0,    7.0 / 3,  2.0 / 3,   100000.0,  9.99995, 0.0999995,
                                4113.25, 0.03125,  2.675};
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    double v = static_cast<double>(next() % 100000000) / static_cast<double>(1 + next() % 100000);
    values.push_back(i % 2 ? v : -v);
    values.push_back(static_cast<double>(next() % 20000) / 8);  // exact halves and eighths
  }
  for (double v : values) {
    for (int precision : {0, 1, 3, 5, 6, 15}) {
      for (char conv : {'f', 'g'}) {
        char want[512];
        std::snprintf(want, sizeof want, conv == 'f' ? "%.*f" : "%.*g", precision, v);
        ASSERT_EQ(Real(v, conv, precision), want) << v << " %." << precision << conv;
      }
    }
  }
}

TEST(Format, IgnoresTheLocaleDecimalComma) {
  // A German or French locale would print 1,5 through printf; our output must not change.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  bool switched =
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(wc::Fmt("%f %.5g", 1.5, 2.25), "1.500000 2.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!switched) GTEST_LOG_(INFO) << "no comma locale installed; checked in the C locale only";
}

TEST(CharPitch, CellsFromSizeAndMagnification) {
  struct Case {
    const char* name;
    int size, hn, hd, vn, vd;
    bool vertical;
    int half, full, height;
  };
  const Case cases[] = {
      // 10.5 pt = 105/720 inch: 105 * 400 / 1440 = 29 (truncated) dots of half width.
      {"10.5 pt", 105, 1, 1, 1, 1, false, 29, 58, 58},
      {"double width", 105, 2, 1, 1, 1, false, 58, 116, 58},
      {"half height", 120, 1, 1, 1, 2, false, 33, 66, 33},
      {"vertical takes the height as advance", 120, 1, 1, 3, 2, true, 99, 66, 99},
      {"zero denominators count as one", 144, 1, 0, 1, 0, false, 40, 80, 80},
  };
  for (const auto& c : cases) {
    wc::CharCell cell = wc::CalcCharPitch(c.size, c.hn, c.hd, c.vn, c.vd, c.vertical, 100, 500);
    EXPECT_EQ(cell.halfWidth, c.half) << c.name;
    EXPECT_EQ(cell.fullWidth, c.full) << c.name;
    EXPECT_EQ(cell.height, c.height) << c.name;
    EXPECT_EQ(cell.extent, 400) << c.name;
  }
}

TEST(Clock, DeterministicModeFixesDateAndUser) {
  wc::SetDeterministic(true);
  wc::LocalTime t = wc::Now();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(wc::UserName(), "paxmere");
  wc::SetDeterministic(false);
  EXPECT_GT(wc::Now().year, 2000);
}

}  // namespace
