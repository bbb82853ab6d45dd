// What the other calls use of the preview: recording a call into the function file
// (preview_calls.cc) and printing the recorded pages (preview_replay.cc).
#pragma once
#include <string>

#include "session.h"

namespace printapi {

// The status the preview start leaves.
int KyEnablePreviewStart(int handle);
// Appends one ApiCallRecord to the function file.
void RecordApiCall(const std::string& record);
// A call records itself: the previewer is active and recording is on. Inline: every field
// call asks.
inline bool Recording() {
  const KySession& s = Session();
  return s.previewer_active && s.recording;
}
// Closes the recorded page.
void SetEndPage4Preview();
// Prints the recorded pages through the real back-end (preview_replay.cc).
void PrintToPrinter();

}  // namespace printapi
