// Pieces of the frame every print API call shares: the handle test, the aborted-print gate,
// sending command texts and data lines within their fixed 512-byte texts, the back-end's
// status, and the preview step after a page-closing call.
#pragma once
#include <string>
#include <string_view>

#include "abi/status.h"
#include "call_gate.h"
#include "session.h"

namespace printapi {

// Every command text and data line was built in a 512-byte buffer: longer ones are refused.
constexpr size_t kCommandTextRoom = 511;

// A handle other than the open session's (no session: every handle is wrong).
inline bool WrongHandle(int handle) {
  const KySession& s = Session();
  return handle == 0 || handle != s.handle;
}
// The new previewer is in use, no multi-page collection runs, the status is still -101
// (printing was aborted in the previewer), and, when need_recording, recording is on.
inline bool AbortedPrintGate(bool need_recording) {
  const KySession& s = Session();
  return s.new_preview && s.previewer_active && (s.recording || !need_recording) && !s.multi_page &&
         s.status == -101;
}
// The back-end's GetStatus, or the session status when none is bound.
inline int BackStatus(const KySession& s) {
  return s.entries.GetStatus ? s.entries.GetStatus() : s.status;
}
inline int BackStatus() { return BackStatus(Session()); }
// Sends a command text through from1A. A text over kCommandTextRoom bytes is not sent: the
// session status becomes too_long and the result is false.
bool SendCommandText(const std::string& text, int too_long);
// Sends a field value as one data line that the back-end never takes as a command. False
// (status -20, nothing sent) when it is longer than kCommandTextRoom, or when the back-end
// has no data-line door and the value would read as a command.
bool SendDataLine(std::string_view data);
// "(Null)" for a null text.
std::string Shown(const char* text);
// The common tail of the page-closing calls in preview.
void AfterPagePreviewStep(int keep_positive);
// Appends piece without its trailing blanks (nothing for an empty piece).
void AppendTrimmed(std::string* text, const char* piece);

// Runs the body of an export: a call from a second thread while one runs is turned away
// with the busy status, untouched (call_gate.h); no C++ exception leaves the library; one
// that would (memory) becomes status -10.
template <typename F>
int Guard(F&& call) {
  CallGate gate;
  if (!gate) return kBusy;
  try {
    return call();
  } catch (...) {
    Session().status = paxabi::kNoMemory;
    return -10;
  }
}

// The same for an export without a result.
template <typename F>
void GuardVoid(F&& call) {
  CallGate gate;
  if (!gate) return;
  try {
    call();
  } catch (...) {
  }
}

}  // namespace printapi
