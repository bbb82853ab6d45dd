// Message texts of the messages library: loading, safe formatting, a status's text, and the
// message box. The status-to-message table itself is abi/error_messages.h, shared with the
// engine. Which library and which status are the caller's (the session's): nothing here
// reads the session but the message box, which asks whether the process is a print server.
#include "message_text.h"

#include <cstring>

#include "abi/error_messages.h"
#include "debug_log.h"
#include "limits.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "printapi/printapi.h"
#include "printer_settings.h"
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

namespace {

// "Ordwell ZEVｻｰﾊﾞでｴﾗｰが発生 "
constexpr const char* kEventHead =
    "Ordwell ZEV\xBB\xB0\xCA\xDE\x82\xC5\xB4\xD7\xB0\x82\xAA\x94\xAD\x90\xB6 ";
// "内容=[" text "] "
constexpr const char* kEventBody = "\x93\xE0\x97"
                                   "e=[";

// An event-log text as the library's 256-byte texts hold it, never cut inside a character.
std::string EventText(std::string text) {
  text.resize(plat::SjisCutLength(text, kMessageWidth));
  return text;
}

// A print server runs unattended: its boxes become entries of the server library's event
// log (nothing when the library is not there).
int PutEventLog(const std::string& text, const std::string& caption) {
  KySession& s = Session();
  if (!s.server_lib)
    s.server_lib = plat::LoadModule("QZRSVRM.DLL", reinterpret_cast<const void*>(&KyInit));
  using PutFn = int (*)(int, const char**);
  auto put = s.server_lib
                 ? reinterpret_cast<PutFn>(plat::ModuleSymbol(s.server_lib, "ZevMsg_PutEventLog"))
                 : nullptr;
  if (!put) return 0;
  const std::string texts[3] = {EventText(kEventHead), EventText("Caption=[" + caption + "] "),
                                EventText(kEventBody + text + "] ")};
  const char* args[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
  return put(3, args);
}

}  // namespace

int ShowMessage(const std::string& text, const std::string& caption, unsigned style) {
  if (Session().server_mode) return PutEventLog(text, caption);
  static const int disp_message = plat::GetProfileInt(kQzreport, "Printer", "DispMessage", 1);
  if (disp_message == 0) return plat::kIdOk;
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
