// from1A, the one door into the back-end: command texts go to CommandExe, every other line
// is field data for the current field. Also the page end (EOFD), the repeat index with page
// overflow (RPID) and the reading order of sequence mode.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {
namespace {

constexpr char kFF = '\f';

bool StackMode() { return Services().stack_mode && Services().stack_mode(); }

void SetNowRecieve(const char* value) {
  plat::WriteProfileStr("QZREPORT.INI", "Stack", "NowRecieve", value);
}

int RpCntOf(int field) {
  const Table<FieldRecord>& t = Tables().field;
  if (field < 0 || field >= t.count || !t.rec) return 0;
  return t.rec[field].RpCnt;
}

int FirstSlotOf(int field) {
  const EngineTables& t = Tables();
  if (!t.field_slot_start || field < 0 || field > t.field.cap) return -1;
  return t.field_slot_start[field];
}

// Copies line (at most MaxFieldLen bytes) into input slot index.
void StoreInput(int slot, std::string_view line) {
  EngineState& st = State();
  if (!st.in_slots || slot < 0 || slot >= st.slot_total) return;
  char* dst = st.in_slots[slot]->str;
  size_t n = std::min(line.size(), static_cast<size_t>(st.slot_len));
  memcpy(dst, line.data(), n);
  dst[n] = '\0';
}

// The page so far goes out: to the stack in stack mode, else to the printer.
void OutputPage(bool stack_end_flag) {
  if (StackMode()) {
    if (Services().set_stack_end_flag) Services().set_stack_end_flag(stack_end_flag);
    if (Services().stack_page) Services().stack_page();
    SetNowRecieve("False");
  } else if (Services().batch_output) {
    Services().batch_output();
  }
}

// atoi of an argument; a short run of digits (a repeat number) without the library call.
int ArgNumber(std::string_view arg) {
  if (arg.empty() || arg.size() > 9) return atoi(std::string(arg).c_str());
  int n = 0;
  for (char c : arg) {
    if (c < '0' || c > '9') return atoi(std::string(arg).c_str());
    n = n * 10 + (c - '0');
  }
  return n;
}

void EndOfPage() {
  if (State().fRealData) {
    if (StackMode()) {
      if (Services().stack_page) Services().stack_page();
      SetNowRecieve("False");
    } else if (Services().batch_output) {
      Services().batch_output();
    }
  }
  ResetPageInput();
}

}  // namespace

// The log sink masks every line; the engine's own trace is masked before it is formatted too,
// so a line cut at its length limit still hides the value.
std::string LoggableCommand(const std::string& line) { return plat::MaskSecrets(line); }

int TakeDataLine(std::string_view line);

namespace {

// Apart from From1A, which runs for every line: its strings cost only with the trace on.
[[gnu::noinline, gnu::cold]] void TraceFrom1A(int length, const char* text, size_t n) {
  const EngineState& st = State();
  EngineLog(5, "from1A(%d,\"%.200s\"), FieldIdx=[%d](%d), RepeatIdx=[%d]\r\n", length,
            LoggableCommand(std::string(text ? text : "", n)).c_str(), st.current_field,
            SlotsInUse(), st.repeat_index);
}

}  // namespace

int From1A(int length, char* text) {
  EngineState& st = State();
  if (!text || length < 0) length = 0;
  const size_t n = text ? strnlen(text, static_cast<size_t>(length)) : 0;
  // Masking scans the line: only when the trace is on.
  if (st.trace_level != 0) TraceFrom1A(length, text, n);
  st.status = 0;
  if (n > 2 && text[0] == '/' && text[1] == '{') return CommandText(static_cast<int>(n), text, n);
  return TakeDataLine(std::string_view(text ? text : "", n));
}

namespace {

[[gnu::noinline, gnu::cold]] void TraceFrom1AData(int length, std::string_view line) {
  const EngineState& st = State();
  EngineLog(5, "from1AData(%d,\"%.200s\"), FieldIdx=[%d](%d), RepeatIdx=[%d]\r\n", length,
            std::string(line).c_str(), st.current_field, SlotsInUse(), st.repeat_index);
}

}  // namespace

// A data line that is never read as a command, whatever it begins with: the field-output
// calls send their values here, so a value such as "/{EOFD}/" is stored as text.
int From1AData(int length, const char* text) {
  EngineState& st = State();
  EndFreshSlots();
  EndFormLook();
  if (!text || length < 0) length = 0;
  const std::string_view line =
      text ? std::string_view(text, strnlen(text, static_cast<size_t>(length))) : "";
  if (st.trace_level != 0) TraceFrom1AData(length, line);
  st.status = 0;
  return TakeDataLine(line);
}

// The line is read in place; only a line whose form feed follows a line end is copied.
int TakeDataLine(std::string_view line) {
  EngineState& st = State();
  if (!Tables().loaded) {
    SetErrStatus(paxabi::kNoFormYet, "");
    return 0;
  }
  if (st.null_output_mode == 0 && Build().page_loop.comout_stream && Services().pm_is_use_pm &&
      Services().pm_is_use_pm() && Services().comout_put_line)
    Services().comout_put_line(std::string(line).c_str(), 0, nullptr);

  // The current field's repeats (read once: nothing below selects another field).
  const int rp = RpCntOf(st.current_field);
  if (st.input_mode == kFieldMode) {
    if (!st.field_selected) return 0;
    if (rp > 0 && (st.repeat_index > rp + 1 || (st.repeat_index == -1 && st.overflow_p == 0))) {
      // An occurrence past 255, which RPID refused, is not printed, and its line answers as
      // RPID did: the print API hears the data line's answer.
      if (st.repeat_refused) SetErrStatus(paxabi::kNoRepetition, "");
      return 0;
    }
  }
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  std::string joined;
  if (line.size() >= 2 && line.back() == kFF &&
      (line[line.size() - 2] == '\r' || line[line.size() - 2] == '\n')) {
    joined.assign(line.data(), line.size() - 2);
    joined += kFF;
    line = joined;
  }
  if (!st.data_received) {
    st.data_received = true;
    if (StackMode()) SetNowRecieve("True");
  }
  bool begins_ff = !line.empty() && line[0] == kFF;
  int slots = SlotsInUse();
  // A line is stored while slot + 1 is below the slots made (the form's slots and the spare
  // ones): measured against the slots in use, the last field could never take its data.
  const int made = st.slot_total;
  if (st.input_mode == kSequenceMode) {
    if (st.current_field + 1 < made && st.current_field < slots && st.in_slots) {
      StoreInput(st.in_slots[st.current_field]->NextInput, line);
      ++st.current_field;
    } else {
      SetErrStatus(paxabi::kNoRepetition, "");
    }
  } else if (!begins_ff) {
    int slot = FirstSlotOf(st.current_field);
    if (rp > 0 && st.repeat_index > 0) slot += st.repeat_index - 1;
    if (slot >= 0 && slot + 1 < made && slot < slots) {
      StoreInput(slot, line);
      // The layout's copy to its Record fields acts only while a layout page is pending.
      if (st.layout_page_pending && Services().store_subform_field_data)
        Services().store_subform_field_data(st.current_field, slot);
    } else {
      SetErrStatus(paxabi::kNoRepetition, "");
    }
  }
  if (!line.empty() && !begins_ff) st.fRealData = true;
  bool ends_ff = !line.empty() && line.back() == kFF;
  bool seq_full = st.input_mode == kSequenceMode && st.current_field >= slots;
  if (ends_ff || begins_ff || seq_full) EndOfPage();
  return 0;
}

namespace {
// After the form switch that follows a page: the failure the page's output set stays the
// status where the build says so (a failure of the switch itself shows when the page had none).
void KeepPageStatus(int page_status) {
  if (Build().page_loop.page_status_kept_over_form_switch && page_status != 0)
    State().status = page_status;
}
}  // namespace

void DoEofd(const Command&) {
  EngineState& st = State();
  EngineLog(5, "/{EOFD}/ fRealData=[%d], Page.StackMode=[%d]\r\n", st.fRealData ? 1 : 0,
            Tables().page.StackMode);
  const bool had_data = st.fRealData;
  if (st.fRealData) {
    st.fEndPage = true;
    OutputPage(true);
  } else if (st.layout_page_pending) {
    if (Services().restore_after_layout_page) Services().restore_after_layout_page();
    st.layout_page_pending = false;
  }
  // A label with pictures prints without field data: its pictures and fixed parts are the page.
  if (!had_data && Build().page_loop.eofd_prints_pictures && Tables().loaded &&
      Tables().bitmap.count > 0)
    BatchOutput();
  ResetPageInput();
  if (st.overflow_p != 0) {
    st.overflow_p = 1;
    st.repeat_offset = 0;
  }
  if (st.form_switched) {
    std::string back = st.return_form;
    st.form_switched = false;
    st.return_form_kept = false;
    const int page_status = st.status;
    CallKySetForm(back.c_str(), 3);
    KeepPageStatus(page_status);
  }
}

// RPID with its first argument, if it has one.
void RepeatIndex(std::optional<std::string_view> arg) {
  EngineState& st = State();
  st.repeat_refused = false;
  if (!arg || st.input_mode == kSequenceMode) {
    st.repeat_index = -1;
    return;
  }
  int n = ArgNumber(*arg);
  int rp = RpCntOf(st.current_field);
  // A form whose Page record is flagged to continue (NextFormMode 1) runs in page overflow as
  // "/{POVF 1}/" would set it: without this its repeats could never reach the next form.
  if (st.overflow_p == 0 && Tables().page.NextFormMode == 1) {
    st.overflow_p = 1;
    st.fEndPage = false;
  }
  if (st.overflow_p == 0) {
    if (n >= 0 && n <= 255 && n <= rp + 1) {
      st.repeat_index = n == 0 ? 1 : n;
    } else {
      st.repeat_index = -1;
      // Past what RPID can name (a field may have more occurrences): the line that follows
      // answers -22 too, so the call hears it whatever [Debug] BackStatus says. An occurrence
      // past the field's repeats keeps BackStatus's choice.
      st.repeat_refused = n < 0 || n > 255;
      SetErrStatus(paxabi::kNoRepetition, "");
    }
    return;
  }
  // In 64 bits: n is any int the caller sent.
  long long index = st.overflow_p > 1 ? static_cast<long long>(n) - st.repeat_offset : n;
  st.repeat_index = index < 0 ? -1 : static_cast<int>(index);
  if (st.repeat_index < 0) {
    st.repeat_index = -1;
    SetErrStatus(paxabi::kNoRepetition, "");
    return;
  }
  PageRecord& page = Tables().page;
  bool next_form = page.NextForm[0] != '\0';
  bool overflow = st.repeat_index > rp + 1 || (!Tables().repeated_fields && next_form);
  if (!overflow) {
    if (st.repeat_index == 0) st.repeat_index = 1;
    return;
  }
  if (st.repeat_index > rp + 1) st.repeat_offset += rp + 1;
  // The page goes out: its settings are read once (CommandExe takes no scope for RPID).
  plat::ProfileReadScope settings;
  st.fEndPage = false;
  OutputPage(false);
  if (next_form && page.NextFormMode != 0) {
    st.form_switched = true;
    if (!st.return_form_kept) {
      st.return_form = st.form_path;
      st.return_form_kept = true;
    }
    int copies = page.Copies;
    std::string next(page.NextForm, strnlen(page.NextForm, sizeof page.NextForm));
    const int page_status = st.status;
    int loaded = CallKySetForm(next.c_str(), 3);
    if (loaded < 0) {
      // The next form did not load: the caller must hear it, and no field of a form that is
      // gone is selected again.
      SetErrStatus(loaded, next.c_str());
      KeepPageStatus(page_status);
      st.form_reread = false;
      return;
    }
    std::string fdid = "/{FDID " + st.field_name + "}/";
    std::string buf = fdid;
    From1A(static_cast<int>(buf.size()), buf.data());
    KeepPageStatus(page_status);
    st.form_reread = true;
    st.form_new = false;
    Tables().page.Copies = copies;
  } else {
    st.form_reread = false;
  }
  ClearRepeatFieldData();
  st.fRealData = true;
  st.repeat_index = 1;
  ++st.overflow_p;
}

// The reading order of sequence mode: line by line, left to right, then downwards.
void SetSeqFieldOrder() {
  EngineState& st = State();
  const EngineTables& t = Tables();
  if (!st.in_slots || !t.field.rec || !t.field_slot_start) return;
  struct Occ {
    int slot, x, y;
  };
  std::vector<Occ> occ;
  for (int f = 0; f < t.field.count; ++f) {
    const FieldRecord& r = t.field.rec[f];
    for (int k = 0; k <= std::max(0, r.RpCnt); ++k) {
      int slot = t.field_slot_start[f] + k;
      if (slot < 0 || slot >= st.slot_total) continue;
      int x = r.X, y = r.Y;
      (r.RepeatDir != 0 ? y : x) += k * r.RepeatPitch;
      occ.push_back({slot, x, y});
    }
  }
  if (occ.empty()) return;
  std::vector<bool> used(occ.size(), false);
  // Slot 0 takes the first line; the k-th occurrence found from there takes line k.
  st.in_slots[0]->NextInput = 0;
  int cur = 0;
  int cx = t.field.rec[0].X, cy = t.field.rec[0].Y;
  for (int k = 1; k < st.slot_total; ++k) {
    int best = -1;
    for (size_t i = 0; i < occ.size(); ++i) {  // same line, further right
      if (static_cast<int>(i) == cur || occ[i].y != cy || occ[i].x <= cx || occ[i].x >= 29999)
        continue;
      if (best < 0 || occ[i].x < occ[best].x) best = static_cast<int>(i);
    }
    if (best < 0) {
      for (size_t i = 0; i < occ.size(); ++i) {  // the nearest line below
        int dy = occ[i].y - cy;
        if (dy <= 0 || dy >= 29999) continue;
        int bdy = best < 0 ? 0 : occ[best].y - cy;
        if (best < 0 || dy < bdy || (dy == bdy && occ[i].x < occ[best].x))
          best = static_cast<int>(i);
      }
    }
    if (best < 0) break;
    st.in_slots[k]->NextInput = occ[best].slot;
    cur = best;
    cx = occ[best].x;
    cy = occ[best].y;
  }
}

}  // namespace engine
