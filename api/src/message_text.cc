// Status texts: KyGetErrorString, LogLastError and the message helpers they share. The
// status-to-message table itself is printapi/error_messages.h, shared with the engine.
#include "message_text.h"

#include <cstring>

#include "call_gate.h"
#include "debug_log.h"
#include "limits.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "printapi/error_messages.h"
#include "printapi/printapi.h"
#include "session.h"

namespace printapi {

std::string LoadMessage(plat::ModuleHandle module, int id) {
  if (!module) return "";
  char buf[kMessageWidth + 1] = {};
  int n = plat::LoadModuleString(module, id, buf, sizeof buf);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string FormatMessageText(const std::string& text, std::initializer_list<MsgArg> args) {
  std::string out;
  const MsgArg* next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A '%' that is the trail byte of a double-byte character is text, not a conversion.
    if (c != '%' || i + 1 >= text.size() || plat::SjisIsTrailAt(text, i)) {
      out.push_back(c);
      continue;
    }
    char conv = text[i + 1];
    if (conv == '%') {
      out.push_back('%');
      ++i;
    } else if ((conv == 'd' || conv == 's') && next != args.end()) {
      out += next->is_int ? std::to_string(next->i) : next->s;
      ++next;
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int ShowMessage(const std::string& text, const std::string& caption, unsigned style) {
  return plat::MessageBox(text, caption, style);
}

// The status's text, cut to what the caller's 256 bytes hold; "" when it cannot be loaded.
static std::string ErrorText(int status) {
  std::string text = LoadMessage(Session().messages, paxmsg::MessageIdOf(status));
  if (text.empty()) return "";
  text = FormatMessageText(text, {status});
  text.resize(plat::SjisCutLength(text, kErrorStringSize - 1));
  return text;
}

void LogLastError() {
  KySession& s = Session();
  if (!DebugOn() || s.status >= 0 || !LevelOn(1)) return;
  std::string text = ErrorText(s.status);
  if (!text.empty()) WriteDebugLog(text.c_str(), 1);
}

}  // namespace printapi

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
    std::string text = printapi::ErrorText(printapi::Session().status);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
  } catch (...) {
    out[0] = '\0';
  }
  return out;
}
