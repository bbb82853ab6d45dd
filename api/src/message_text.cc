// Message texts of the messages library: loading, safe formatting, a status's text, and the
// message box. The status-to-message table itself is abi/error_messages.h, shared with the
// engine. Which library and which status are the caller's (the session's): nothing here
// reads the session.
#include "message_text.h"

#include <cstring>

#include "abi/error_messages.h"
#include "debug_log.h"
#include "limits.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "printapi/printapi.h"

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

std::string ErrorText(plat::ModuleHandle messages, int status) {
  std::string text = LoadMessage(messages, paxmsg::MessageIdOf(status));
  if (text.empty()) return "";
  return CutErrorText(FormatMessageText(text, {status}));
}

std::string CutErrorText(std::string text) {
  text.resize(plat::SjisCutLength(text, kErrorStringSize - 1));
  return text;
}

}  // namespace printapi
