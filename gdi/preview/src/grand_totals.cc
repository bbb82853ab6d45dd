// The grand totals of the preview's last page (gdipreview/grand_totals.h).
#include "gdipreview/grand_totals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "gdipreview/page_store.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/unformat.h"

namespace preview {

namespace {

// [GrandCalc..] (%d/%d)ﾍﾟｰｼﾞの中間結果=[%f]\r\n
constexpr const char* kGrandCalc =
    "[GrandCalc..] (%d/%d)\xCD\xDF\xB0\xBC\xDE\x82\xCC\x92\x86\x8A\xD4\x8C\x8B\x89\xCA=[%f]\r\n";

// The result has no upper bound: the two slot lookups check it against SlotsInUse, while the store
// read in RecalcGrandTotals leaves that to SlotText.
int SlotIndex(int field, int occurrence) {
  const engine::EngineTables& t = engine::Tables();
  if (!t.field_slot_start || field < 0 || field >= t.field.count || occurrence < 0) return -1;
  return t.field_slot_start[field] + occurrence;
}

// strnlen stops at room, so a text that fills its slot without a terminator is not read past its
// end.
std::string Bounded(const char* s, size_t room) { return s ? std::string(s, strnlen(s, room)) : ""; }

// The value of a slot in memory as a number; false when it holds no data.
bool SlotNumber(const engine::FieldSlot* s, double* value) {
  if (!s) return false;
  // A value in the slot wins over its text; the text is parsed only when there is none.
  if (s->ResultExist) {
    *value = s->Value;
    return true;
  }
  std::string n = wc::PlainNumber(Bounded(s->str, static_cast<size_t>(engine::State().slot_len)),
                              MinusMarks());
  // Blank is not zero: a slot with "0" counts in AVG and COUNT, an empty one does not.
  if (n.empty()) return false;
  *value = atof(n.c_str());
  return true;
}

// "%f" in full: a large total has more digits than a fixed buffer holds.
std::string FixedText(double v) {
  // The first call only measures. 12.5 gives "12.500000", n = 9; the buffer takes 10 bytes for the
  // terminator, which the resize drops again.
  int n = snprintf(nullptr, 0, "%f", v);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  snprintf(out.data(), out.size(), "%f", v);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

int OccurrenceSlotIndex(int field, int occurrence) {
  int s = SlotIndex(field, occurrence);
  return s >= 0 && s < engine::SlotsInUse() ? s : -1;
}

engine::FieldSlot* OccurrenceSlot(int field, int occurrence) {
  int s = SlotIndex(field, occurrence);
  engine::EngineState& st = engine::State();
  return s >= 0 && s < engine::SlotsInUse() && st.pFieldBuff ? st.pFieldBuff[s] : nullptr;
}

std::string OccurrenceText(int field, int occurrence) {
  engine::FieldSlot* s = OccurrenceSlot(field, occurrence);
  return s ? Bounded(s->str, static_cast<size_t>(engine::State().slot_len)) : "";
}

void SetOccurrenceText(int field, int occurrence, const std::string& text) {
  int s = SlotIndex(field, occurrence);
  engine::EngineState& st = engine::State();
  if (s < 0 || s >= engine::SlotsInUse() || !st.pFieldBuff) return;
  size_t n = plat::SjisCutLength(text, static_cast<size_t>(st.slot_len));
  // Both arrays get the same text, so the slot and its input twin stay equal; either may be
  // missing and is then skipped.
  for (engine::FieldSlot* slot : {st.pFieldBuff[s], st.in_slots ? st.in_slots[s] : nullptr}) {
    if (!slot || !slot->str) continue;
    memcpy(slot->str, text.data(), n);
    slot->str[n] = '\0';
  }
}

const std::vector<std::string>& MinusMarks() {
  static const std::vector<std::string> marks =
      wc::ParseMinusMarks(plat::ProfileString("QZREPORT.INI", "Vuzed", "MinusMark"));
  return marks;
}

// Only the engine's slots change here; the store is read and its copy of the last page stays as it
// was. Fields go in table order, so a later total reads what an earlier one has just written.
int RecalcGrandTotals(const PageStore& store, int pages) {
  enum { kSum, kMax, kMin, kAvg, kCount };
  static const char* const kFunctions[] = {"SUM(", "MAX(", "MIN(", "AVG(", "COUNT("};
  const engine::EngineTables& t = engine::Tables();
  // The engine's totals run over the pages of one run of continued pages and restart after
  // it: the last page's total is over the run that it ends, not over the whole job.
  const int first = std::max(store.RunStart(pages), 1);
  int changed = 0;
  for (int i = 0; i < t.field.count; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    std::string calc = Bounded(f.Calc, sizeof f.Calc);
    int fn = -1;
    size_t at = std::string::npos;
    for (int k = 0; k < 5 && fn < 0; ++k)
      if ((at = calc.find(kFunctions[k])) != std::string::npos) fn = k;
    if (fn < 0) continue;
    // "SUM(QTY)" gives at = 0, open = 4, close = 7 and the argument "QTY"; without a ")" the rest
    // of the text is the argument.
    size_t open = at + strlen(kFunctions[fn]);
    size_t close = calc.find(')', open);
    std::string arg =
        calc.substr(open, close == std::string::npos ? std::string::npos : close - open);
    int a = engine::FindFieldByName(arg.c_str());
    // The argument must be the name of a repeated field; for anything else the total keeps its
    // present content.
    if (a < 0 || t.field.rec[a].RpCnt <= 0) continue;
    const int occurrences = t.field.rec[a].RpCnt;
    double result = 0;
    int values = 0;
    // With a run of pages 3 to 5, pages 3 and 4 come from the store and page 5 from the engine's
    // slots, which hold the edit.
    for (int p = first; p <= pages; ++p) {
      for (int k = 0; k <= occurrences; ++k) {
        double x = 0;
        bool has = false;
        if (p == pages) {
          has = SlotNumber(OccurrenceSlot(a, k), &x);
        } else {
          std::string text;
          // Stored pages give their numbers through the slot text, made plain like the text of a
          // slot in memory.
          if (store.SlotText(p, SlotIndex(a, k), &text)) {
            std::string n = wc::PlainNumber(text, MinusMarks());
            has = !n.empty();
            x = has ? atof(n.c_str()) : 0;
          }
        }
        // Skipped before values is counted, so AVG of 10, blank and 20 is 30 / 2 = 15.
        if (!has) continue;
        if (fn == kSum || fn == kAvg) result += x;
        else if (fn == kMax) result = values == 0 || x > result ? x : result;
        else if (fn == kMin) result = values == 0 || x < result ? x : result;
        ++values;
      }
      char line[160];
      // For AVG this logs the sum so far, as the division comes after the last page.
      snprintf(line, sizeof line, kGrandCalc, p, pages, result);
      engine::EngineLog(7, "%s", line);
    }
    if (fn == kCount) result = values;
    // No value: no average, no smallest or largest; the field stays as the page has it.
    if (values == 0 && (fn == kAvg || fn == kMax || fn == kMin)) continue;
    if (fn == kAvg) result /= values;
    engine::FieldSlot* s = OccurrenceSlot(i, 0);
    if (!s) continue;
    // SUM and COUNT get here even without values and write 0.
    if (s->ResultExist) s->Value = result;
    else SetOccurrenceText(i, 0, FixedText(result));
    ++changed;
  }
  return changed;
}

}  // namespace preview
