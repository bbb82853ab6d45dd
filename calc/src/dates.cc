// Dates (YYYYMMDD), times (HHMMSS) and Japanese eras. Day numbers count from 0001-01-01 as
// day 1 in the Gregorian calendar extended backwards.
#include <ctime>

#include "func_table.h"
#include "platform/profile.h"

namespace fcl {
namespace {

// HAdate checks its sum against this before calling FromDayNumber, so the year written there keeps
// four digits.
constexpr int64_t kLastDay = 3652059;  // 9999-12-31

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months of the year before, so the leap day falls at the end of
  // the counted year and needs no case of its own.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days since 1 March: for 1 May the shifted month is 2 and (153 * 2 + 2) / 5 = 61, the lengths
  // of March and April together.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A cycle of 400 years has 146097 days, and 719468 is the distance from 0000-03-01 to
  // 1970-01-01. For 0001-01-01, doe is 306 and the result -719162.
  return era * 146097 + doe - 719468;
}

// m must be 1 to 12, as it indexes the table; DayNumber tests the month before it calls here.
int MonthDays(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads up to len digits: -1 when one of them is not a digit, 0 when the text ends before pos, and
// the digits present when the part is cut short. The month of "2024" is therefore 0, which range
// checks from 1 upwards reject.
int Num(const std::string& s, size_t pos, size_t len) {
  int v = 0;
  for (size_t i = pos; i < pos + len && i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return pos < s.size() ? v : 0;
}

// 0 means "no such date", so real dates start at 1. Only the first eight characters count; a part
// holding a non-digit comes back from Num as -1 and fails the range checks.
int64_t DayNumber(const std::string& digits) {
  if (digits.size() < 8) return 0;
  int y = Num(digits, 0, 4), m = Num(digits, 4, 2), d = Num(digits, 6, 2);
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > MonthDays(y, m)) return 0;
  return DaysFromCivil(y, m, d) - DaysFromCivil(1, 1, 1) + 1;
}

// The inverse of DayNumber for n from 1. Day 1 gives z = 306, year 0 counted from March, shifted
// month 10 and day 1, which the last steps turn into "00010101".
std::string FromDayNumber(int64_t n) {
  int64_t z = n - 1 + DaysFromCivil(1, 1, 1) + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of a cycle, 146096 - 100 + 4 -
  // 1 = 145999 gives year 399; without the last term it would be 146000 and give 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(y), m, d);
  return buf;
}

// The rule for invalid input: 0 valid; 1 use the zero value; 2 use the digits as they
// stand; a status for DateError/TimeError 2.
enum Checked { kValid, kZero, kAsIs, kFail };

// DateError decides only about invalid input: 2 makes the caller return a status, 1 replaces the
// digits by zeros, and any other value leaves what DateCheck's scan kept. Callers must therefore
// expect digits shorter than eight after kAsIs.
Checked CheckDate(const uint8_t* v, std::string& digits) {
  if (DateCheck(ViewOf(v), digits)) return kValid;
  int mode = G().date_error;
  if (mode == 2) return kFail;
  if (mode == 1) {
    digits = "00000000";
    return kZero;
  }
  return kAsIs;
}

Checked CheckTime(const uint8_t* v, std::string& digits) {
  if (TimeCheck(ViewOf(v), digits)) return kValid;
  int mode = G().time_error;
  if (mode == 2) return kFail;
  if (mode == 1) {
    digits = "000000";
    return kZero;
  }
  return kAsIs;
}

// Returns status 0 so that a handler can end with this call.
uint16_t SetInt(uint8_t* r, int64_t v) {
  SetNum(r, M().FromInt(v));
  return 0;
}

// Text pieces of digits for DTOC/TTOC: the parts the digits hold, the rest empty.
std::string Piece(const std::string& s, size_t pos, size_t len) {
  // substr throws when pos lies past the end, which short digits from kAsIs can cause.
  return pos < s.size() ? s.substr(pos, len) : "";
}

// The digits of a part become the number's text as they stand (the decimal build keeps
// "09" as it is; here it reads as 9).
uint16_t Part(const std::string& digits, uint8_t* r, size_t pos, size_t len) {
  // Num serves only as the test for non-digits here; the text itself is passed on. A part with a
  // non-digit and a part that is missing both become "0".
  std::string piece = Num(digits, pos, len) < 0 ? "0" : Piece(digits, pos, len);
  r[0] = kN;
  M().TextAsPayload(piece.empty() ? "0" : piece, r + 1);
  return 0;
}

uint16_t DatePart(const uint8_t* v, uint8_t* r, size_t pos, size_t len) {
  std::string digits;
  if (CheckDate(v, digits) == kFail) return FCL_E_TYPE;
  return Part(digits, r, pos, len);
}

uint16_t TimePart(const uint8_t* v, uint8_t* r, size_t pos, size_t len) {
  std::string digits;
  if (CheckTime(v, digits) == kFail) return FCL_E_TYPE;
  return Part(digits, r, pos, len);
}

// "013005" gives 3600 + 1800 + 5 = 5405. Both callers pass digits that TimeCheck has accepted, so
// no part is the -1 of a non-digit.
int64_t Seconds(const std::string& t) {
  return Num(t, 0, 2) * 3600 + Num(t, 2, 2) * 60 + Num(t, 4, 2);
}

// start is eight digits, YYYYMMDD, so that eras can be compared with a date as text; letter is
// what WA2SEI looks an era up by.
struct Era {
  std::string name;
  char letter;
  std::string start;
};

// The era table: [Vuzed] Nengou1..Nengou10 when any is present, else the built-in eras.
// The built-in table holds the current era, from 1 May 2019.
std::vector<Era> Eras() {
  std::vector<Era> eras;
  bool any = false;
  for (int k = 1; k <= kMaxEras; ++k) {
    auto text = plat::ProfileValue("QZREPORT.INI", "Vuzed", "Nengou" + std::to_string(k));
    if (!text) continue;
    // Set before the entry is checked: one setting that is present switches the built-in table
    // off, even if its own text is then skipped as malformed.
    any = true;
    std::string t = text->substr(0, 14);
    // The layout is four bytes of name, the letter, one byte that is not looked at, then eight
    // digits of start date. Anything after 14 bytes is ignored.
    if (t.size() < 14 || t.find_first_not_of("0123456789", 6) != std::string::npos) continue;
    eras.push_back({t.substr(0, 4), t[4], t.substr(6, 8)});
  }
  if (!any) {
    eras = {{"\x96\xBE\x8E\xA1", 'M', "18680908"},
            {"\x91\xE5\x90\xB3", 'T', "19120730"},
            {"\x8F\xBA\x98\x61", 'S', "19261225"},
            {"\x95\xBD\x90\xAC", 'H', "19890108"},
            {"\x97\xDF\x98\x61", 'R', "20190501"}};
  }
  return eras;
}

// The era of a valid date and its year within the era; false without one.
bool EraOf(const std::string& digits, Era& era, int& year) {
  auto eras = Eras();
  // Searches from the end, so the table must list eras oldest first. With the built-in table
  // 20190430 is before the last start and falls to the era of 1989 as year 31, while 20190501 is
  // year 1 of the last era.
  for (size_t i = eras.size(); i-- > 0;) {
    if (eras[i].start.compare(digits.substr(0, 8)) <= 0) {
      year = Num(digits, 0, 4) - Num(eras[i].start, 0, 4) + 1;
      // Results have room for two digits of era year, so from year 100 on the date counts as
      // having no era; older eras are not tried.
      if (year >= 100) return false;
      era = eras[i];
      return true;
    }
  }
  return false;
}

// SEI2WA family: false when the date is invalid (empty result) and true with era set or
// not.
bool EraDate(const uint8_t* v, std::string& digits, bool& has_era, Era& era, int& year) {
  // Asks DateCheck directly, so DateError has no say in the era functions. When has_era comes back
  // false, era has not been filled and must not be used.
  if (!DateCheck(ViewOf(v), digits)) return false;
  has_era = EraOf(digits, era, year);
  return true;
}

std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Replaces only the first zero, keeping the width at two: "05" becomes " 5" and "10" stays.
std::string Blanked(const std::string& two) {
  std::string out = two;
  if (!out.empty() && out[0] == '0') out[0] = ' ';
  return out;
}

uint16_t Sei2wa1(const uint8_t* v, uint8_t* r, bool blanks) {
  std::string digits;
  bool has = false;
  Era era;
  int year = 0;
  if (!EraDate(v, digits, has, era, year)) return SetText(r, kC, "");
  // A valid date outside the eras is returned as the caller wrote it, not as the digits of the
  // scan.
  if (!has) return SetText(r, kC, ViewOf(v));
  std::string yy = Two(year), mm = digits.substr(4, 2), dd = digits.substr(6, 2);
  if (blanks) yy = Blanked(yy), mm = Blanked(mm), dd = Blanked(dd);
  return SetText(r, kC, era.name + yy + "\x94\x4E" + mm + "\x8C\x8E" + dd + "\x93\xFA");
}

}  // namespace

// Reads the local clock at each call, unlike HIdate, which returns the date stored at load and so
// stays the same throughout a run.
uint16_t HDate(const uint8_t* const*, int, uint8_t* r) {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return SetText(r, kD, buf);
}
uint16_t HTime(const uint8_t* const*, int, uint8_t* r) {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return SetText(r, kT, buf);
}
uint16_t HIdate(const uint8_t* const*, int, uint8_t* r) {
  const int* d = G().load_date;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d[0], d[1], d[2]);
  uint16_t st = SetText(r, kD, buf);
  // Log tests the debug switch itself; testing it here as well saves building the debug text on
  // ordinary calls.
  if (G().debug)
    Log("[_idate(Init\x93\xFA\x95\x74)] Ret=[%s], Sts=[%d]\r\n", DebugText(r).c_str(), 0);
  return st;
}
uint16_t HItime(const uint8_t* const*, int, uint8_t* r) {
  const int* t = G().load_time;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", t[0], t[1], t[2]);
  uint16_t st = SetText(r, kT, buf);
  if (G().debug)
    Log("[_itimeu(Init\x8E\x9E\x8A\xD4)] Ret=[%s], Sts=[%d]\r\n", DebugText(r).c_str(), 0);
  return st;
}

// The six part functions differ only in position and length within YYYYMMDD or HHMMSS; the rules
// for invalid input come from DatePart and TimePart.
uint16_t HYear(const uint8_t* const* a, int, uint8_t* r) { return DatePart(a[0], r, 0, 4); }
uint16_t HMonth(const uint8_t* const* a, int, uint8_t* r) { return DatePart(a[0], r, 4, 2); }
uint16_t HDay(const uint8_t* const* a, int, uint8_t* r) { return DatePart(a[0], r, 6, 2); }
uint16_t HHour(const uint8_t* const* a, int, uint8_t* r) { return TimePart(a[0], r, 0, 2); }
uint16_t HMint(const uint8_t* const* a, int, uint8_t* r) { return TimePart(a[0], r, 2, 2); }
uint16_t HSec(const uint8_t* const* a, int, uint8_t* r) { return TimePart(a[0], r, 4, 2); }

uint16_t HDow(const uint8_t* const* a, int, uint8_t* r) {
  std::string digits;
  if (CheckDate(a[0], digits) == kFail) return FCL_E_TYPE;
  // Day 1 was a Monday, so Sunday is 0 and Saturday 6. Digits that form no date have day number 0
  // and give 0 too.
  return SetInt(r, DayNumber(digits) % 7);
}
uint16_t HCdow(const uint8_t* const* a, int, uint8_t* r) {
  static const char kNames[] = "\x81\x48\x93\xFA\x8C\x8E\x89\xCE\x90\x85\x96\xD8\x8B\xE0\x93\x79";
  std::string digits;
  if (CheckDate(a[0], digits) == kFail) return FCL_E_TYPE;
  int64_t n = DayNumber(digits);
  // The table has eight two-byte entries: entry 0 is for digits that form no date, 1 to 7 run from
  // Sunday to Saturday. 20190501, a Wednesday, has n % 7 = 3 and takes entry 4, at byte 8.
  int i = n > 0 ? static_cast<int>(n % 7) + 1 : 0;
  return SetText(r, kC, std::string_view(kNames + 2 * i, 2));
}
uint16_t HMonth2(const uint8_t* const* a, int, uint8_t* r) {
  std::string digits;
  if (CheckDate(a[0], digits) == kFail) return FCL_E_TYPE;
  int m = Num(digits, 4, 2);
  // The range test protects the index: the month is 0 for zeroed or short digits and -1 for
  // non-digits.
  return SetText(r, kC, m >= 1 && m <= 12 ? G().months[m - 1] : "");
}
uint16_t HDtoc(const uint8_t* const* a, int, uint8_t* r) {
  // Tested before CheckDate so that an empty date gives empty text even when DateError is 2.
  if (ViewOf(a[0]).empty()) return SetText(r, kC, "");
  std::string d;
  switch (CheckDate(a[0], d)) {
    case kFail:
      return FCL_E_TYPE;
    case kZero:
      return SetText(r, kC, "");
    default:
      // Valid digits and digits kept as they stand both end here. Both separators are written even
      // if parts are missing: "202405" would become "2024/05/".
      return SetText(r, kC, Piece(d, 0, 4) + "/" + Piece(d, 4, 2) + "/" + Piece(d, 6, 2));
  }
}
uint16_t HTtoc(const uint8_t* const* a, int, uint8_t* r) {
  if (ViewOf(a[0]).empty()) return SetText(r, kC, "");
  std::string t;
  switch (CheckTime(a[0], t)) {
    case kFail:
      return FCL_E_TYPE;
    case kZero:
      return SetText(r, kC, "");
    default:
      return SetText(r, kC, Piece(t, 0, 2) + ":" + Piece(t, 2, 2) + ":" + Piece(t, 4, 2));
  }
}
uint16_t HCtod(const uint8_t* const* a, int, uint8_t* r) {
  std::string d;
  // An invalid text gives the zero date whatever DateError says, so this conversion does not fail
  // on it.
  return SetText(r, kD, DateCheck(ViewOf(a[0]), d) ? d : "00000000");
}
uint16_t HCtot(const uint8_t* const* a, int, uint8_t* r) {
  std::string t;
  return SetText(r, kT, TimeCheck(ViewOf(a[0]), t) ? t : "000000");
}
uint16_t HAdate(const uint8_t* const* a, int, uint8_t* r) {
  std::string d;
  if (CheckDate(a[0], d) == kFail) return FCL_E_TYPE;
  // The count may be negative, hence ToInt and not IntArg, which turns negatives into 0. 20240228
  // plus 2 gives 20240301.
  int64_t sum = DayNumber(d) + M().ToInt(NumOf(a[1]));
  // Past either end of the calendar the date stays as it was.
  if (sum <= 0 || sum > kLastDay) return SetText(r, kD, d);
  return SetText(r, kD, FromDayNumber(sum));
}
uint16_t HCdate(const uint8_t* const* a, int, uint8_t* r) {
  std::string d1;
  if (CheckDate(a[0], d1) == kFail) return FCL_E_TYPE;
  std::string d2(ViewOf(a[1]).substr(0, 8));
  // Positive when the first date is the later one: 20240301 against 20240228 gives 2.
  return SetInt(r, DayNumber(d1) - DayNumber(d2));
}
uint16_t HAtime(const uint8_t* const* a, int, uint8_t* r) {
  std::string t;
  // TimeError is not consulted: an invalid time is a type error here and in HCtime.
  if (!TimeCheck(ViewOf(a[0]), t)) return FCL_E_TYPE;
  int64_t s = (Seconds(t) + M().ToInt(NumOf(a[1]))) % 86400;
  // The remainder keeps the sign of the sum, so going back past midnight needs a day added:
  // "000010" minus 20 seconds is -10, then 86390, written "235950".
  if (s < 0) s += 86400;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return SetText(r, kT, buf);
}
uint16_t HCtime(const uint8_t* const* a, int n, uint8_t* r) {
  std::string t1, t2;
  if (!TimeCheck(ViewOf(a[0]), t1) || !TimeCheck(ViewOf(a[1]), t2)) return FCL_E_TYPE;
  // The optional third argument says how many days the first time lies after the second. "010000"
  // against "230000" with 1 gives 3600 + 86400 - 82800 = 7200 seconds.
  int64_t days = n > 2 ? M().ToInt(NumOf(a[2])) : 0;
  return SetInt(r, Seconds(t1) + days * 86400 - Seconds(t2));
}

uint16_t HSei2wa(const uint8_t* const* a, int, uint8_t* r) {
  std::string digits;
  bool has = false;
  Era era;
  int year = 0;
  if (!EraDate(a[0], digits, has, era, year)) return SetText(r, kC, "");
  if (!has) return SetText(r, kC, ViewOf(a[0]));
  return SetText(r, kC, era.name + Two(year) + digits.substr(4, 4));
}
uint16_t HSei2wa1(const uint8_t* const* a, int, uint8_t* r) { return Sei2wa1(a[0], r, false); }
uint16_t HSei2wa1z(const uint8_t* const* a, int, uint8_t* r) { return Sei2wa1(a[0], r, true); }
uint16_t HWyear(const uint8_t* const* a, int, uint8_t* r) {
  std::string digits;
  bool has = false;
  Era era;
  int year = 0;
  // An invalid date and a date without an era both give 0, which no real era year has, as these
  // start at 1.
  if (!EraDate(a[0], digits, has, era, year) || !has) return SetInt(r, 0);
  // The two digits as the number's text, as the date parts are.
  r[0] = kN;
  M().TextAsPayload(Two(year), r + 1);
  return 0;
}
uint16_t HNengo(const uint8_t* const* a, int, uint8_t* r) {
  std::string digits;
  bool has = false;
  Era era;
  int year = 0;
  if (!EraDate(a[0], digits, has, era, year) || !has) return SetText(r, kC, "");
  return SetText(r, kC, era.name);
}
uint16_t HWa2sei(const uint8_t* const* a, int, uint8_t* r) {
  std::string t = TextOf(a[0]);
  // Expects the letter, a blank, two characters of era year and then the rest; a text of another
  // shape is returned unchanged at the end.
  if (t.size() >= 2 && t[1] == ' ') {
    auto eras = Eras();
    // From the end, so if two eras share a letter the later entry of the table is used.
    for (size_t i = eras.size(); i-- > 0;) {
      if (eras[i].letter != t[0]) continue;
      // The two characters of the era year, read as a number is read: a year written with a
      // blank for its leading 0 (" 1", as SEI2WA1Z writes it) is year 1.
      int era_year = 0;
      size_t k = 2;
      while (k < 4 && k < t.size() && t[k] == ' ') ++k;
      for (; k < 4 && k < t.size() && t[k] >= '0' && t[k] <= '9'; ++k)
        era_year = era_year * 10 + (t[k] - '0');
      // Year 1 is the year the era starts in, hence the -1: "H 310430" gives 1989 + 31 - 1 = 2019
      // and the text "20190430". What follows the year is appended without a check that it forms a
      // date.
      int year = Num(eras[i].start, 0, 4) + era_year - 1;
      return SetText(r, kC, std::to_string(year) + (t.size() > 4 ? t.substr(4) : ""));
    }
  }
  return SetText(r, kC, t);
}

}  // namespace fcl
