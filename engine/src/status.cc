// The engine status word and its first-failure rule, and the engine's log lines.
//
// SetErrStatus keeps the first negative code of a call and, with [Debug] Debug ON, logs the
// message text of the code (without its "Code=[%d], " head) and the detail. Message texts
// come from the message library printapi handed to InitPrinter.
#include "engine/status.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "abi/error_messages.h"
#include "engine/engine.h"
#include "platform/sjis.h"

namespace engine {
namespace {

constexpr int kMessageBuf = 256;  // a message is read into 255 bytes and its zero

std::string LoadText(int id) {
  char buf[kMessageBuf] = {};
  if (!State().messages) return "";
  int n = plat::LoadModuleString(State().messages, id, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Drops the head "Code=[%d], " of a table message. The system cuts at the twelfth byte, which
// for message 306 (no blank after the comma) starts inside its first double-byte character;
// cutting after the comma and one optional blank keeps every text whole.
std::string DropHead(const std::string& text) {
  static const std::string head = "Code=[%d],";
  if (text.compare(0, head.size(), head) != 0) return text;
  size_t from = head.size();
  if (from < text.size() && text[from] == ' ') ++from;
  return text.substr(from);
}

}  // namespace

void SetErrStatus(int code, const char* detail) {
  EngineState& st = State();
  if (st.status == 0 && code != 0) {
    st.status = code;
    st.status_detail = detail ? detail : "";
  }
  if (!st.debug_on || st.status >= 0) return;
  std::string text;
  int id = paxmsg::MessageIdOf(st.status);
  if (id != paxmsg::kUnknownErrorMessage) {
    text = DropHead(LoadText(id));
  } else {
    // Message 322 takes the status as its one number.
    std::string fmt = LoadText(id);
    size_t at = fmt.find("%d");
    if (at != std::string::npos) fmt.replace(at, 2, std::to_string(st.status));
    text = fmt;
  }
  if (detail && *detail) text += std::string("\r\n\r\n") + detail;
  if (text.empty()) return;
  text += "\r\n";
  CallKyDebugPrint(text.c_str(), 1);
}

int EngineStatus() { return State().status; }
const char* EngineStatusDetail(int code) {
  const EngineState& st = State();
  return st.status != 0 && st.status == code ? st.status_detail.c_str() : "";
}
void ResetEngineStatus() { State().status = 0; }

bool WriterTraceOn() { return (State().trace_level & 16) != 0; }

void EngineLog(int level, const char* fmt, ...) {
  if (State().trace_level == 0) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // A line cut by the buffer is cut at a character boundary.
  if (static_cast<size_t>(n) >= sizeof buf) buf[plat::SjisCutLength(buf, sizeof buf - 1)] = '\0';
  CallKyDebugPrint(buf, level);
}

}  // namespace engine
