// The frame every export of libreportrt.so runs in: the call depth, the call's own work, the
// recording into a two-pass job's batch, the trace line and the ignored-error filter, in that
// order. Nothing C++ leaves an export: an exception inside the work is the no-memory status.
#pragma once
#include <cstdarg>
#include <string>

#include "driver.h"
#include "engine.h"
#include "report/batchexec.h"
#include "report/startup.h"

namespace rrt {

// Module state of the print API, one set per process.
struct ApiState {
  int session = -1;
  int depth = 0;
  BatchObject* recording = nullptr;  // the first pass of a two-pass job
  bool replaying = false;
  bool form_set = false;
  std::string saved_form;
  int saved_mode = 0;
  bool pending_stack_out = false, pending_end_fax = false, pending_preview_end = false;
  bool serial_count_job = false;
  long saved_session_pages = 0, saved_serial_pages = 0, saved_group_page_total = 0;
};
ApiState& A();

// When a call is recorded: never, when its status is not negative, or always.
enum RecordWhen { kNever, kIfOk, kAlways };

// printf into a string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text argument of a trace line: null shows as empty.
inline const char* Z(const char* s) { return s ? s : ""; }
// A real argument of a trace line: six decimals, zeros and a bare point cut, no minus zero.
std::string Real(double v);

void TraceCall(int r, const std::string& call);
void TraceWarning(const std::string& text);
void TraceDetail(const std::string& text);
int FilterIgnoredError(int r);
ReportForm* OpenForm();

// Runs one export. work gives r; record(batch) appends the call; call() gives the trace text.
template <typename W, typename R, typename T>
int Run(W&& work, RecordWhen when, R&& record, T&& call) {
  ApiState& a = A();
  ++a.depth;
  int r = kNoMemory;
  try {
    report::EnsureStarted();
    r = KyLoadDriver() != 0 ? -32 : work();
  } catch (...) {
    r = kNoMemory;
  }
  try {
    if (a.recording && (when == kAlways || (when == kIfOk && r >= 0))) record(a.recording);
  } catch (...) {
  }
  --a.depth;
  try {
    if (S().debug) TraceCall(r, call());
  } catch (...) {
  }
  return FilterIgnoredError(r);
}

// Runs one export of the calls that answer 0 whatever printapi answers: printapi's answer is
// written to the trace at the detail level after the call's own line.
template <typename W, typename R, typename T>
int RunZ(W&& work, R&& record, T&& call) {
  int answered = 0;
  Run(
      [&] {
        answered = work();
        return 0;
      },
      kAlways, record, call);
  try {
    if (answered != 0 && S().debug) TraceDetail(call() + Fmt(": printapi answered [%d]", answered));
  } catch (...) {
  }
  return 0;
}

inline int NoRecord(BatchObject*) { return 0; }

// Two-pass printing and the page counters.
int FinishBatchPrint(int handle, bool replay);
int StartTwoPassJob(int handle, const std::string& form, int mode);
int SendNullOutputCommand(int handle, int on_off);
int PrintReport(int handle, bool finish);
void MakePendingCalls(int handle);
void ResetPageCounters();
int AnswerAttribute(int handle, const char* name, const char* key, char* out);

}  // namespace rrt
