// The print session's record (one per process), what runs when it ends, and the text of its
// last status. KyInit and KyQuit, which open and end it, are in session_open.cc; the status's
// log line (LogLastError) is the debug log's.
#include "session.h"

#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "call_gate.h"
#include "message_text.h"
#include "platform/export.h"

namespace printapi {

KySession* session_detail::g_session = nullptr;

KySession& session_detail::MakeSession() {
  static KySession session;
  g_session = &session;
  return session;
}

namespace {
std::vector<void (*)()>& QuitReleases() {
  static std::vector<void (*)()> list;
  return list;
}
}  // namespace

void AtSessionQuit(void (*release)()) {
  auto& list = QuitReleases();
  for (auto* r : list)
    if (r == release) return;
  list.push_back(release);
}

void RunSessionQuitReleases() {
  for (auto* release : QuitReleases()) release();
}

}  // namespace printapi

using printapi::Session;

extern "C" PAXMERE_EXPORT char* KyGetErrorString(char* out) {
  if (!out) return out;
  // Another thread's call may be changing the status and unloading the message texts: the
  // text stays empty.
  printapi::CallGate gate;
  if (!gate) {
    out[0] = '\0';
    return out;
  }
  try {
    out[0] = '\0';
    const int status = Session().status;
    std::string text = printapi::ErrorText(Session().messages, status);
    // One text covers every picture stretch failure ("file not found" for a picture of a
    // format no road reads too): the back-end's detail says which it was.
    if (!text.empty() && status <= paxabi::kPictureFieldNotFound &&
        status >= paxabi::kPictureFieldStretch && Session().backend) {
      auto detail = reinterpret_cast<PaxGetStatusDetail>(
          plat::ModuleSymbol(Session().backend, "GetStatusDetail"));
      const char* d = detail ? detail(status) : nullptr;
      if (d && *d) text = printapi::CutErrorText(text + d + "\r\n");
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
  } catch (...) {
    out[0] = '\0';
  }
  return out;
}
