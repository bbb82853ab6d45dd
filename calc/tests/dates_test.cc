// Dates, times and eras. Weekdays, date arithmetic and day differences are checked against
// Python's datetime over dates from year 1 to 9999; the era conversions at every boundary of
// the built-in table and with a configured table.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "core_fixture.h"
#include "testing/tools.h"

namespace calctest {
namespace {

class DatesTest : public CoreTest {
 protected:
  // The date goes in through a field of type D, so there is no literal for the compiler to convert
  // or refuse, and even "bad" gets as far as the function.
  std::string On(const std::string& fn, const std::string& date) {
    cb.fields["d"] = Text(date, FCL_TYPE_D);
    return Value(fn + "(d)");
  }
};

TEST_F(DatesTest, AgreesWithPythonDatetime) {
  PAXTEST_REQUIRE_TOOL("python3");
  // Seven fixed days and 1500 random ones give 1507 lines. Where the sum leaves years 1 to 9999
  // the script expects the date unchanged, as ADATE returns it. isoweekday() % 7 turns Sunday's 7
  // into 0, and zfill restores leading zeros that strftime may leave out for early years.
  const char* script = R"(
import datetime, random
random.seed(20261216)
lo, hi = datetime.date(1, 1, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()
days = [lo, lo + 1, hi, hi - 1, datetime.date(2000, 2, 28).toordinal(),
        datetime.date(1900, 2, 28).toordinal(), datetime.date(1582, 10, 4).toordinal()]
days += [random.randint(lo, hi) for _ in range(1500)]
for o in days:
    d = datetime.date.fromordinal(o)
    n = random.choice([0, 1, -1, 365, -365, 1461, random.randint(-4000000, 4000000)])
    try:
        a = datetime.date.fromordinal(o + n)
    except (ValueError, OverflowError):
        a = d
    d2 = datetime.date.fromordinal(random.randint(lo, hi))
    print(d.strftime('%Y%m%d').zfill(8), n, d.isoweekday() % 7, a.strftime('%Y%m%d').zfill(8),
          d2.strftime('%Y%m%d').zfill(8), (d - d2).days)
)";
  auto r = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream in(r.out);
  std::string date, adate, other;
  long n = 0, dow = 0, diff = 0;
  int checked = 0;
  static const char* kNames[7] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                  "\x96\xD8", "\x8B\xE0", "\x93\x79"};
  while (in >> date >> n >> dow >> adate >> other >> diff) {
    cb.fields["d"] = Text(date, FCL_TYPE_D);
    cb.fields["d2"] = Text(other, FCL_TYPE_D);
    cb.fields["n"] = Double(n);
    ASSERT_EQ(Value("DOW(d)"), "N:" + std::to_string(dow)) << date;
    ASSERT_EQ(Value("CDOW(d)"), std::string("C:") + kNames[dow]) << date;
    ASSERT_EQ(Value("ADATE(d, n)"), "D:" + adate) << date << " " << n;
    ASSERT_EQ(Value("CDATE(d, d2)"), "N:" + std::to_string(diff)) << date << " " << other;
    // Putting the parts together again checks all three at once: 2001 * 10000 + 2 * 100 + 3 is
    // 20010203. stol drops the leading zeros of early years, which the computed number does not
    // have either.
    ASSERT_EQ(Value("YEAR(d) * 10000 + MONTH(d) * 100 + DAY(d)"),
              "N:" + std::to_string(std::stol(date)));
    ++checked;
  }
  // The loop ends at the first line it cannot read, so without this count empty or garbled output
  // would pass.
  EXPECT_GT(checked, 1500);
}

// ADATE returns the date unchanged when the result would leave the calendar at either end, while
// ATIME wraps around midnight. CTIME gives seconds, first time minus second; with a third argument
// of 1 a day is added in this row, so 0 - 86399 + 86400 is 1. YEAR, HOUR and DTOC turn an invalid
// value into 0 or empty text under the default settings.
TEST_F(DatesTest, Arithmetic) {
  struct {
    const char* formula;
    const char* value;
  } cases[] = {
      {"DOW(\"20010101\")", "N:1"},
      {"CDOW(\"2001/01/01\")", "C:\x8C\x8E"},
      {"CDOW(\"20011301\")", "C:\x81\x48"},
      {"ADATE(\"20000228\", 1)", "D:20000229"},
      {"ADATE(\"20010228\", 1)", "D:20010301"},
      {"ADATE(\"20010101\", -1)", "D:20001231"},
      {"ADATE(\"00010101\", -1)", "D:00010101"},
      {"ADATE(\"99991231\", 1)", "D:99991231"},
      {"CDATE(\"20010301\", \"20010201\")", "N:28"},
      {"ATIME(\"235959\", 2)", "T:000001"},
      {"ATIME(\"000000\", -1)", "T:235959"},
      {"CTIME(\"000000\", \"235959\", 1)", "N:1"},
      {"CTIME(\"120000\", \"113000\")", "N:1800"},
      {"HOUR(\"12:34:56\") * 10000 + MINT(\"123456\") * 100 + SEC(\"123456\")", "N:123456"},
      {"DTOC(\"010203\")", "C:2001/02/03"},
      {"DTOC(\"\")", "C:"},
      {"TTOC(\"123456\")", "C:12:34:56"},
      {"CTOD(\"99/12/31\")", "D:19991231"},
      {"CTOD(\"bad\")", "D:00000000"},
      {"CTOT(\"12:00:00\")", "T:120000"},
      {"CTOT(\"24:00:00\")", "T:000000"},
      {"MONTH2(\"20010505\")", "C:May"},
      {"MONTH2(\"20011305\")", "C:"},
      {"YEAR(\"bad\")", "N:0"},
      {"DTOC(\"bad\")", "C:"},
      {"TTOC(\"99\")", "C:"},
      {"HOUR(\"99\")", "N:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.formula), c.value) << c.formula;
  // Time arithmetic is stricter than HOUR: hour 25 and second 99 are errors here, while HOUR("99")
  // gives 0.
  EXPECT_EQ(Status("ATIME(CTOT(\"x\"), 1) = ATIME(\"250000\", 1)"), 1003);
  EXPECT_EQ(Status("CTIME(\"000000\", \"000099\")"), 1003);
  // The current date and time, and the date and time at load, which never move.
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char today[16];
  std::strftime(today, sizeof today, "%Y%m%d", &tm);
  EXPECT_EQ(Value("DATE()"), std::string("D:") + today);
  EXPECT_EQ(Value("IDATE()"), std::string("D:") + today);
  EXPECT_EQ(Value("ITIME()"), Value("ITIME()"));
  EXPECT_EQ(Value("TIME()").size(), 8u);
}

TEST_F(DatesTest, InvalidDateSettings) {
  // Setting 2 makes an invalid date or time an error for these functions, though CTOD still gives
  // zeros.
  Ini("[Vuzed]\nDateError=2\nTimeError=2\n");
  EXPECT_EQ(Status("YEAR(\"bad\")"), 1003);
  EXPECT_EQ(Status("DTOC(\"bad\")"), 1003);
  EXPECT_EQ(Status("HOUR(\"bad\")"), 1003);
  EXPECT_EQ(Value("CTOD(\"bad\")"), "D:00000000");
  // Setting 3 takes the digits as they stand, with no range check, so month 13 and hour 25 come
  // through.
  Ini("[Vuzed]\nDateError=3\nTimeError=3\n");
  EXPECT_EQ(Value("DTOC(\"2001/02\")"), "C:2001/02/");  // the parts the text holds
  EXPECT_EQ(Value("DTOC(\"20011332\")"), "C:2001/13/32");
  EXPECT_EQ(Value("TTOC(\"25:61:61\")"), "C:25:61:61");
  EXPECT_EQ(Value("YEAR(\"20011332\")"), "N:2001");
  // Three names are set, quoted or bare. The third is cut from 20 bytes to 16, and April, which
  // has no entry, keeps its built-in name.
  Ini("[Vuzed]\nMonth=\"Jan.\",Feb.,\"" + std::string(20, 'M') + "\"\n");
  EXPECT_EQ(Value("MONTH2(\"20010203\")"), "C:Feb.");
  EXPECT_EQ(Value("MONTH2(\"20010303\")"), "C:" + std::string(16, 'M'));
  EXPECT_EQ(Value("MONTH2(\"20010403\")"), "C:Apr");
}

const std::string kMeiji = "\x96\xBE\x8E\xA1", kTaisho = "\x91\xE5\x90\xB3",
                  kShowa = "\x8F\xBA\x98\x61", kHeisei = "\x95\xBD\x90\xAC",
                  kReiwa = "\x97\xDF\x98\x61";

// The rows step over the first day of five eras. The year counts calendar years from the era's
// start, so 1989 is year 64 on 7 January (1989 - 1926 + 1) and year 1 from 8 January. Before the
// first era the date comes back unchanged, with year 0.
TEST_F(DatesTest, EraBoundaries) {
  struct {
    const char* date;
    std::string sei2wa;
    int year;
  } cases[] = {
      {"18680907", "18680907", 0},          {"18680908", kMeiji + "010908", 1},
      {"19120729", kMeiji + "450729", 45},  {"19120730", kTaisho + "010730", 1},
      {"19261224", kTaisho + "151224", 15}, {"19261225", kShowa + "011225", 1},
      {"19890107", kShowa + "640107", 64},  {"19890108", kHeisei + "010108", 1},
      {"20190430", kHeisei + "310430", 31}, {"20190501", kReiwa + "010501", 1},
      {"20261216", kReiwa + "081216", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(On("SEI2WA", c.date), "C:" + c.sei2wa) << c.date;
    EXPECT_EQ(On("WYEAR", c.date), "N:" + std::to_string(c.year)) << c.date;
    // An era name is four bytes long. Year 0 means no era, so the expected name is then cut to
    // nothing.
    EXPECT_EQ(On("NENGO", c.date), "C:" + c.sei2wa.substr(0, c.year ? 4 : 0)) << c.date;
  }
  // The literals are split because a hex escape takes in every hex digit that follows: "\x4E02"
  // would be read as one escape.
  EXPECT_EQ(On("SEI2WA1", "20010203"), "C:" + kHeisei +
                                           "13\x94\x4E"
                                           "02\x8C\x8E"
                                           "03\x93\xFA");
  EXPECT_EQ(On("SEI2WA1Z", "19890108"), "C:" + kHeisei + " 1\x94\x4E 1\x8C\x8E 8\x93\xFA");
  EXPECT_EQ(On("SEI2WA1", "18000101"), "C:18000101");
  EXPECT_EQ(On("SEI2WA", "bad"), "C:");
  EXPECT_EQ(On("WYEAR", "bad"), "N:0");
  // The letter picks the era: H with 13 gives 1989 + 13 - 1 = 2001. With an unknown letter such as
  // X the text comes back as it was.
  EXPECT_EQ(Value("WA2SEI(\"H 13/02/03\")"), "C:2001/02/03");
  EXPECT_EQ(Value("WA2SEI(\"R 01/05/01\")"), "C:2019/05/01");
  EXPECT_EQ(Value("WA2SEI(\"X 01/05/01\")"), "C:X 01/05/01");
  // An era year with a blank for its leading 0, as SEI2WA1Z writes it.
  EXPECT_EQ(Value("WA2SEI(\"H  1/01/08\")"), "C:1989/01/08");
  EXPECT_EQ(Value("WA2SEI(\"R  8\x94\x4E"
                  "12\x8C\x8E\")"),
            "C:2026\x94\x4E"
            "12\x8C\x8E");
  // The two-digit year gets its century first: 01 is 2001, which is year 13 of the era that starts
  // in 1989.
  EXPECT_EQ(Value("SEI2WA(\"01/02/03\")"), "C:" + kHeisei + "130203");
}

TEST_F(DatesTest, ConfiguredEraTable) {
  // One key replaces the whole built-in table.
  Ini("[Vuzed]\nNengou1=" + kShowa + "S 19261225\n");
  // With no later era to take over, the count runs on from 1926: 2019 - 1926 + 1 = 94.
  EXPECT_EQ(On("SEI2WA", "20190501"), "C:" + kShowa + "940501");
  EXPECT_EQ(On("SEI2WA", "19261224"), "C:19261224");
  EXPECT_EQ(On("WYEAR", "20260101"), "N:0");  // era year 101
  EXPECT_EQ(Value("WA2SEI(\"H 13/02/03\")"), "C:H 13/02/03");
  // Keys are read in key order, gaps skipped, malformed entries ignored.
  Ini("[Vuzed]\nNengou2=" + kHeisei + "H 19890108\nNengou4=" + kReiwa +
      "R 20190501\nNengou5=bad\n");
  EXPECT_EQ(On("SEI2WA", "20190430"), "C:" + kHeisei + "310430");
  EXPECT_EQ(On("SEI2WA", "20190501"), "C:" + kReiwa + "010501");
  // The configured keys have replaced the built-in eras, so a date before the first configured one
  // is left as it is.
  EXPECT_EQ(On("SEI2WA", "19890107"), "C:19890107");
}

}  // namespace
}  // namespace calctest
