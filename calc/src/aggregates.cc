// Page aggregates (scan mode 1), running totals over continued pages (modes 2 and 3) with
// their slot tables, PAGE, and the reserved group, report and all-rows names that yield 0.
#include "compiler.h"
#include "func_table.h"

namespace fcl {
namespace {

// The field an aggregate scans: the code item before its call, when that is a field.
bool FieldName(std::string& name) {
  const uint8_t* item = G().prev_item;
  if (!item || (item[0] != kItemField && item[0] != kItemBracketField)) return false;
  name = reinterpret_cast<const char*>(item + 1);
  return true;
}

// The value of an aggregate whose argument is not a lone field: its first argument.
uint16_t FirstArgument(const uint8_t* const* a, uint8_t* r) {
  if (a[0][0] == kN) {
    CopyValue(r, a[0]);
  } else {
    SetNum(r, M().FromInt(0));
  }
  return 0;
}

// One call of a scan: result of the callback, the answer's type word and its value.
struct Answer {
  int16_t result;
  uint16_t word;
  Number value;
};

Answer Ask(int mode, const std::string& name) {
  State& g = G();
  int32_t m = mode;
  uint8_t buf[FCL_ANSWER_BUFFER + 8] = {};
  Answer a{0, 0, {}};
  if (!g.callback) {
    a.result = 0;
    a.word = 0xFFFF;
    a.value = M().FromInt(0);
    return a;
  }
  a.word = mode == FCL_SCAN_QUESTION ? 0 : 0x40;
  a.result = g.callback(&m, name.c_str(), mode == FCL_SCAN_QUESTION ? nullptr : buf, &a.word);
  buf[FCL_ANSWER_BUFFER - 1] = 0;
  uint8_t type = a.word & 0xFF;
  if (type == kN || type == kB) {
    a.value = M().FromAnswer(a.word, buf);
  } else {
    a.value = M().FromText(reinterpret_cast<const char*>(buf));
  }
  return a;
}

struct PageTotals {
  double count = 0;
  Number sum{}, min{}, max{};
};

// Mode 1: every repeated occurrence of the field on this page; the least and the greatest
// only for MIN and MAX (two comparisons a row otherwise thrown away).
PageTotals ScanPage(const std::string& name, Family f) {
  const bool extremes = f == kMin || f == kMax;
  PageTotals t;
  t.sum = t.min = t.max = M().FromInt(0);
  for (int calls = 0; calls < kMaxScanCalls; ++calls) {
    Answer a = Ask(FCL_SCAN_REPEATS, name);
    if (a.result != 0) continue;
    if (a.word == 0xFFFF) break;
    if (extremes) {
      if (t.count == 0 || M().Compare(a.value, t.min) < 0) t.min = a.value;
      if (t.count == 0 || M().Compare(a.value, t.max) > 0) t.max = a.value;
    }
    M().Add(t.sum, a.value);
    ++t.count;
  }
  return t;
}

uint16_t PageAggregate(Family f, const uint8_t* const* a, uint8_t* r) {
  std::string name;
  if (!FieldName(name)) return FirstArgument(a, r);
  PageTotals t = ScanPage(name, f);
  Number v = t.sum;
  switch (f) {
    case kCount:
      v = M().FromDouble(t.count);
      break;
    case kAvg:
      M().Div(v, M().FromDouble(t.count));
      break;  // no values: 0, as 1/0 is
    case kMin:
      v = t.min;
      break;
    case kMax:
      v = t.max;
      break;
    default:
      break;
  }
  SetNum(r, v);
  return 0;
}

// A running total past its table takes a new slot: a total the table had no room for would
// print as 0, which no reader tells from a real 0. The setting only reserves the first slots.
bool Grow(RunningTable& t, Family f, const std::string& name) {
  static const char* kNames[kCount] = {"SUM", "AVG", "MIN", "MAX"};
  if (t.index >= kMaxRunningSlots) {
    Report(2,
           "%s(%s): running total %d of a page passes the %d slots it may grow to "
           "([Vuzed] %s)",
           kNames[f], name.c_str(), t.index + 1, kMaxRunningSlots, kTableKeys[f]);
    return false;
  }
  t.table().resize(t.index + 1, RunningTable::Slot{M().FromInt(0), 0, false});
  return true;
}

// Modes 3 and 2: the n-th running total of a page keeps slot n, carried from page to page.
uint16_t RunningTotal(Family f, const uint8_t* const* a, uint8_t* r) {
  std::string name;
  if (!FieldName(name)) return FirstArgument(a, r);
  if (f != kCount) {
    Answer q = Ask(FCL_SCAN_QUESTION, "");
    if (q.result != -1) return PageAggregate(f, a, r);  // -2, or anything else
  }
  RunningTable& t = G().tables[f];
  bool last_page = false;
  // A total without a slot still reads its scan to the end: the caller's scan position then
  // starts the next aggregate at the first occurrence again.
  bool no_slot = false;
  for (int calls = 0; calls < kMaxScanCalls; ++calls) {
    Answer ans = Ask(FCL_SCAN_RUNNING, name);
    if (ans.result == -1) {
      if (f == kSum && t.index < t.size() && G().debug)
        Log("CallBack Error (idx=[%d], Sum_Result=[%s])\n", t.index,
            M().LogNumber(t.slots()[t.index].value).c_str());
      continue;
    }
    if (ans.result != t.remembered_page) {
      if (f == kSum) Log("wErr=[%d], iPage=[%d]\n", ans.result, t.remembered_page);
      t.index = 0;
      t.remembered_page = ans.result;
    }
    // COUNT's 64 slots are fixed: the 65th COUNT gives 0 (and its index stays).
    if (t.index >= t.size() && !no_slot) no_slot = f == kCount || !Grow(t, f, name);
    if (ans.word == 0xFFFF || ans.word == 0xFFFE) {
      last_page = ans.word == 0xFFFF;
      break;
    }
    if (no_slot) continue;
    RunningTable::Slot& s = t.slots()[t.index];
    switch (f) {
      case kSum:
        M().Add(s.value, ans.value);
        if (G().debug)
          Log("_sum() abResult=[%s], Sum_Result[%d]=[%s]", M().LogNumber(ans.value).c_str(),
              t.index, M().LogNumber(s.value).c_str());
        break;
      case kAvg:
        M().Add(s.value, ans.value);
        s.count += 1;
        break;
      case kCount:
        s.count += 1;
        break;
      case kMin:
      case kMax:
        if (!s.used || (f == kMin ? M().Compare(ans.value, s.value) < 0
                                  : M().Compare(ans.value, s.value) > 0)) {
          s.value = ans.value;
          s.used = true;
        }
        break;
      default:
        break;
    }
  }
  // A scan cut off before any answer that gave a page may leave the index past the table.
  if (t.index >= t.size() && !no_slot) no_slot = f == kCount || !Grow(t, f, name);
  if (no_slot) {
    if (f != kCount) return FCL_E_LIMIT;
    SetNum(r, M().FromInt(0));
    return 0;
  }
  RunningTable::Slot& s = t.slots()[t.index];
  Number v = s.value;
  if (f == kAvg) M().Div(v, M().FromDouble(s.count));
  if (f == kCount) v = M().FromDouble(s.count);
  if ((f == kMin || f == kMax) && !s.used) v = M().FromInt(0);
  SetNum(r, v);
  if (last_page) {
    s = RunningTable::Slot{M().FromInt(0), 0, false};
    if (f == kSum) Log("Sum_Result[%d] <== 0\n", t.index);
  }
  ++t.index;
  if (f == kSum) Log("Last (idx=[%d])\n", t.index);
  return 0;
}

uint16_t Placeholder(const char* log_name, const uint8_t* const* a, uint8_t* r, bool text) {
  if (G().debug) Log("[%s\x8A\xD6\x90\x94] Prm=[%s]\r\n", log_name, DebugText(a[0]).c_str());
  if (text) return SetText(r, kC, "");
  SetNum(r, M().FromInt(0));
  return 0;
}

}  // namespace

uint16_t HPcount(const uint8_t* const* a, int, uint8_t* r) { return PageAggregate(kCount, a, r); }
uint16_t HPsum(const uint8_t* const* a, int, uint8_t* r) { return PageAggregate(kSum, a, r); }
uint16_t HPavg(const uint8_t* const* a, int, uint8_t* r) { return PageAggregate(kAvg, a, r); }
uint16_t HPmin(const uint8_t* const* a, int, uint8_t* r) { return PageAggregate(kMin, a, r); }
uint16_t HPmax(const uint8_t* const* a, int, uint8_t* r) { return PageAggregate(kMax, a, r); }
uint16_t HCount(const uint8_t* const* a, int, uint8_t* r) { return RunningTotal(kCount, a, r); }
uint16_t HSum(const uint8_t* const* a, int, uint8_t* r) { return RunningTotal(kSum, a, r); }
uint16_t HAvg(const uint8_t* const* a, int, uint8_t* r) { return RunningTotal(kAvg, a, r); }
uint16_t HMin(const uint8_t* const* a, int, uint8_t* r) { return RunningTotal(kMin, a, r); }
uint16_t HMax(const uint8_t* const* a, int, uint8_t* r) { return RunningTotal(kMax, a, r); }

uint16_t HPage(const uint8_t* const* a, int n, uint8_t* r) {
  State& g = G();
  Number shown;
  if (n == 2) {
    g.page_counter = NumOf(a[0]);
    g.page_step = NumOf(a[1]);
    shown = g.page_counter;
  } else {
    shown = g.page_counter;
    M().Add(g.page_counter, g.page_step);
  }
  M().Trunc(shown);
  if (M().Compare(shown, M().FromInt(0)) < 0) shown = M().FromInt(0);
  return SetText(r, kC, M().FixedText(shown, 0, false));
}

#define FCL_PLACEHOLDER(handler, name, text)                   \
  uint16_t handler(const uint8_t* const* a, int, uint8_t* r) { \
    return Placeholder(name, a, r, text);                      \
  }
FCL_PLACEHOLDER(HGSum, "GSum", false)
FCL_PLACEHOLDER(HGAvg, "GAvg", false)
FCL_PLACEHOLDER(HGMax, "GMax", false)
FCL_PLACEHOLDER(HGMin, "GMin", false)
FCL_PLACEHOLDER(HGCount, "GCount", false)
FCL_PLACEHOLDER(HRSum, "RSum", false)
FCL_PLACEHOLDER(HRAvg, "RAvg", false)
FCL_PLACEHOLDER(HRMax, "RMax", false)
FCL_PLACEHOLDER(HRMin, "RMin", false)
FCL_PLACEHOLDER(HRCount, "RCount", false)
FCL_PLACEHOLDER(HRank, "Rank", false)
FCL_PLACEHOLDER(HPRank, "PRank", false)
FCL_PLACEHOLDER(HRRank, "RRank", false)
FCL_PLACEHOLDER(HGRank, "GRank", false)
FCL_PLACEHOLDER(HASum, "ASum", false)
FCL_PLACEHOLDER(HAAvg, "AAvg", false)
FCL_PLACEHOLDER(HAMax, "AMax", false)
FCL_PLACEHOLDER(HAMin, "AMin", false)
FCL_PLACEHOLDER(HACount, "ACount", false)
FCL_PLACEHOLDER(HARank, "ARank", false)
FCL_PLACEHOLDER(HNumstr, "NUMSTR", true)
FCL_PLACEHOLDER(HNumval, "NUMVAL", false)

}  // namespace fcl
