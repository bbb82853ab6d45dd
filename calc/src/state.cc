// Module state, load-time settings, logging, and the value helpers that the compiler, the
// evaluator and every built-in share.
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <new>

#include "core.h"
#include "platform/constinit.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace fcl {

// Holds the library's shared state and defines how a value lies in memory: a type byte, then
// zero-terminated text for C, T and D, a payload for N, or one 0/1 byte for B. Attach fills the
// state from the number model and the settings, InitTables later switches the running-total tables
// between built-in and heap storage, and Detach starts over with a fresh state. The setters and
// FinishValue write values in that layout, while ValueToNumber reads them back, using DateCheck
// and TimeCheck to reduce texts to plain digits.
static const char kIni[] = "QZREPORT.INI";

PAXMERE_CONSTINIT State g_state;

int ProfileInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Vuzed", key, def); }
std::string ProfileText(const char* key) { return plat::ProfileString(kIni, "Vuzed", key, ""); }

static void Write(int level, const char* fmt, va_list ap) {
  char line[2048];
  // vsnprintf cuts a message longer than 2047 bytes instead of overrunning the line.
  std::vsnprintf(line, sizeof line, fmt, ap);
  // The platform's log reaches the print API's debug log where the process has it, so the
  // formula libraries need no link to the print API.
  if (G().sink)
    G().sink(line, level);
  else
    plat::Log(line, level);
}

void Log(const char* fmt, ...) {
  // Debug lines cost no formatting while debug is off; Report has no such test, so its messages go
  // out either way.
  if (!G().debug) return;
  va_list ap;
  va_start(ap, fmt);
  Write(4, fmt, ap);
  va_end(ap);
}

void Report(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Write(level, fmt, ap);
  va_end(ap);
}

// Splits a comma-separated settings list, dropping double quotes.
static std::vector<std::string> SplitList(const std::string& text) {
  // Quotes do not protect a comma, and the last item is pushed even when empty: "Jan.","Feb.",
  // with a trailing comma gives three items, the third empty.
  std::vector<std::string> items;
  std::string cur;
  for (char c : text) {
    if (c == '"') continue;
    if (c == ',') {
      items.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  items.push_back(cur);
  return items;
}

void Attach(const NumberModel& model) {
  State& s = G();
  // Only the address is kept, so the model must outlive its use through the state.
  s.model = &model;
  static const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) s.months[i] = kMonths[i];
  std::string months = ProfileText("Month");
  if (!months.empty()) {
    auto items = SplitList(months);
    // A list of fewer than twelve items leaves the later months with their English names, while an
    // empty item blanks its month.
    for (size_t i = 0; i < items.size() && i < 12; ++i)
      s.months[i] = items[i].substr(0, plat::SjisCutLength(items[i], kMonthName));
  }
  s.date_error = ProfileInt("DateError", 1);
  s.time_error = ProfileInt("TimeError", 1);
  s.minus_zero = strcasecmp(ProfileText("MinusZero").c_str(), "True") == 0;
  s.birch = plat::GetProfileInt(kIni, "ReportWriter", "BIRCH", 0);
  // Date and time are taken once, at attach, and do not advance while the state lives.
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  s.load_date[0] = tm.tm_year + 1900;
  s.load_date[1] = tm.tm_mon + 1;
  s.load_date[2] = tm.tm_mday;
  s.load_time[0] = tm.tm_hour;
  s.load_time[1] = tm.tm_min;
  s.load_time[2] = tm.tm_sec;
  s.page_counter = model.FromInt(1);
  s.page_step = model.FromInt(1);
  for (int f = 0; f < kFamilies; ++f) {
    s.tables[f].remembered_page = 1;
    s.tables[f].builtin.assign(f == kCount ? kCountSlots : kBuiltinSlots,
                               RunningTable::Slot{model.FromInt(0), 0, false});
  }
}

// Assigning a fresh State also releases the heap tables and drops the log sink and debug flag, not
// just the settings.
void Detach() { G() = State{}; }

void InitTables(int function) {
  State& s = G();
  Log("[FCLINIT()] func[%d]", function);
  switch (function) {
    case 1:
      for (int f = kSum; f <= kMax; ++f) {
        RunningTable& t = s.tables[f];
        // The default of -1 tells a missing key from a setting of 0: a missing key selects the
        // built-in table, while 0 selects a heap table that starts with no slots.
        int n = ProfileInt(kTableKeys[f], -1);
        t.on_heap = false;  // key absent, or no room: the built-in table
        if (n >= 0) {
          try {
            t.heap.assign(std::min(n, kMaxRunningSlots),
                          RunningTable::Slot{M().FromInt(0), 0, false});
            t.on_heap = true;
          } catch (const std::bad_alloc&) {
          }
        }
        // The size test covers a setting of 0, where there is no first slot to reset.
        if (t.size() > 0) t.slots()[0] = RunningTable::Slot{M().FromInt(0), 0, false};
      }
      if (!s.tables[kCount].builtin.empty())
        s.tables[kCount].builtin[0] = RunningTable::Slot{M().FromInt(0), 0, false};
      break;
    case 2:
      for (auto& t : s.tables) {
        t.heap.clear();
        // clear() alone would keep the capacity; shrink_to_fit asks for the memory to be given
        // back.
        t.heap.shrink_to_fit();
        t.on_heap = false;
      }
      break;
    case 3:
      break;
    default:
      // The heap slots stay allocated here; only the choice of table changes.
      for (auto& t : s.tables) t.on_heap = false;
      break;
  }
}

// --- values -------------------------------------------------------------------------------

size_t ValueLength(const uint8_t* v) {
  switch (v[0]) {
    case kC:
    case kT:
    case kD:
      // The 2 counts the type byte and the terminator, so the text "abc" takes 5 bytes.
      return 2 + std::strlen(TextOf(v));
    case kN:
      return 1 + M().PayloadLength(v + 1, kMaxText + 1);
    case kB:
      return 2;
    default:
      // An unknown type has length 0, so CopyValue moves nothing for it.
      return 0;
  }
}

int32_t IntArg(const uint8_t* v) {
  int32_t i = M().ToInt(NumOf(v));
  // Negative arguments become 0, so callers need not handle them: -3 gives 0.
  return i < 0 ? 0 : i;
}

uint16_t SetText(uint8_t* out, uint8_t type, std::string_view text) {
  // Checked before the first write, so a text that is too long leaves out untouched. On success
  // out needs room for the text plus 2 bytes.
  if (text.size() > kMaxText) return FCL_E_TEXT_LONG;
  out[0] = type;
  // memmove allows the text to lie already in out's own text area.
  std::memmove(out + 1, text.data(), text.size());
  out[1 + text.size()] = 0;
  return 0;
}
size_t SetNum(uint8_t* out, const Number& n) {
  out[0] = kN;
  return 1 + M().ToPayload(n, out + 1);
}
void SetBool(uint8_t* out, bool b) {
  out[0] = kB;
  out[1] = b ? 1 : 0;
}
void SetEmpty(uint8_t* out, uint8_t type) {
  switch (type) {
    case kN: {
      // Only results leaving the library are emptied.
      uint8_t zero[1 + sizeof(Number) + 8];
      SetNum(zero, M().FromInt(0));
      // SetNum writes the payload used inside the library; FinishValue converts it with OutPayload
      // to the form that leaves it.
      FinishValue(out, zero);
      break;
    }
    case kB:
      SetBool(out, false);
      break;
    case kT:
      SetText(out, kT, "000000");
      break;
    case kD:
      SetText(out, kD, "00000000");
      break;
    default:
      SetText(out, kC, "");
      break;
  }
}
void CopyValue(uint8_t* out, const uint8_t* v) {
  size_t n = ValueLength(v);
  std::memmove(out, v, n);
}
size_t FinishValue(uint8_t* out, const uint8_t* v) {
  if (v[0] != kN) {
    CopyValue(out, v);
    // Measured on out, since the copy may have overwritten v where the two overlap.
    return ValueLength(out);
  }
  // Converting into a local buffer first lets out and v be the same memory.
  uint8_t payload[kMaxText + 2];
  size_t n = M().OutPayload(v + 1, payload);
  out[0] = kN;
  std::memcpy(out + 1, payload, n);
  return 1 + n;
}

std::string DebugText(const uint8_t* v) {
  char buf[64];
  switch (v[0]) {
    case kC:
      return std::string(TextOf(v)) + " (C)";
    case kN:
      return M().DebugNumber(v + 1) + " (N)";
    case kB:
      std::snprintf(buf, sizeof buf, "%d (B)", v[1] ? 1 : 0);
      return buf;
    case kT:
      return std::string(TextOf(v)) + " (T)";
    case kD:
      return std::string(TextOf(v)) + " (D)";
    default:
      std::snprintf(buf, sizeof buf, "?? (%d)", v[0]);
      return buf;
  }
}

uint16_t ValueToNumber(const uint8_t* v, Number& n) {
  std::string digits;
  // A date or time becomes the number its digits spell: the date 2001/02/03 gives 20010203 and the
  // time 12:00:00 gives 120000. One that fails its check returns FCL_E_TYPE without setting n,
  // whereas other text goes to FromText unchecked.
  switch (v[0]) {
    case kN:
      n = NumOf(v);
      return 0;
    case kB:
      n = M().FromInt(BoolOf(v) ? 1 : 0);
      return 0;
    case kT:
      if (!TimeCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      n = M().FromText(digits.c_str());
      return 0;
    case kD:
      if (!DateCheck(ViewOf(v), digits)) return FCL_E_TYPE;
      n = M().FromText(digits.c_str());
      return 0;
    default:
      n = M().FromText(TextOf(v));
      return 0;
  }
}

std::vector<ByteClass> ClassifyBytes(std::string_view text) {
  std::vector<ByteClass> c(text.size());
  ClassifyBytes(text, c.data());
  return c;
}
void ClassifyBytes(std::string_view text, ByteClass* c) {
  for (size_t i = 0; i < text.size(); ++i) {
    c[i] = kSingle;
    // A lead byte at the very end counts as a single byte, which keeps the write of the trail
    // class inside c. The caller's array needs one entry for each byte of text.
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
      c[i] = kLead;
      c[++i] = kTrail;
    }
  }
}

int CompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  auto unit = [](std::string_view t, size_t& k) {
    unsigned c = static_cast<unsigned char>(t[k++]);
    // A two-byte character becomes one unit of at least 256, so it sorts after every single byte.
    // The bytes 82 A0 give 33440 and rank above the single byte B1 (177), though 82 is less than
    // B1.
    if (plat::IsLeadByte(c) && k < t.size()) c = c * 256 + static_cast<unsigned char>(t[k++]);
    return c;
  };
  while (i < a.size() && j < b.size()) {
    unsigned x = unit(a, i), y = unit(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // With all shared characters equal, the longer text is greater: "ab" sorts before "abc".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

static int MonthLength(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DateCheck(std::string_view in, std::string& digits) {
  std::string text(in);
  if (text.size() == 6 || (text.size() == 8 && text[2] == '/' && text[5] == '/')) {
    int yy = (text[0] - '0') * 10 + (text[1] - '0');
    // With ZeroYear 1 a two-digit year is always 19xx; otherwise 79 becomes 2079 and 80 becomes
    // 1980. The prefix turns 01/02/03 into 2001/02/03, which the scan below reads like any full
    // date.
    const char* century = ProfileInt("ZeroYear", 0) == 1 ? "19" : (yy < 80 ? "20" : "19");
    text.insert(0, century);
  }
  digits.clear();
  // The scan runs even for a text of the wrong length, so that DateError 3 keeps its digits.
  bool ended = false;
  for (size_t i = 0; i < text.size() && !ended; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '/' && i != 4 && i != 7) {
      ended = true;
    }
  }
  if ((text.size() != 8 && text.size() != 10) || ended || digits.size() != 8) return false;
  int y = std::stoi(digits.substr(0, 4)), m = std::stoi(digits.substr(4, 2)),
      d = std::stoi(digits.substr(6, 2));
  return d <= MonthLength(y, m);
}

bool TimeCheck(std::string_view text, std::string& digits) {
  digits.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      // Offsets 2 and 5 take any separator, so 12.30.00 gives 123000.
      digits += c;
    } else if (c != ':' && i != 2 && i != 5) {
      return false;
    }
  }
  // Exactly six digits are needed before the substr and stoi calls below; 12:00 has four and fails
  // here.
  if (digits.size() != 6) return false;
  int h = std::stoi(digits.substr(0, 2)), m = std::stoi(digits.substr(2, 2)),
      s = std::stoi(digits.substr(4, 2));
  return h <= 23 && m <= 59 && s <= 59;
}

}  // namespace fcl
