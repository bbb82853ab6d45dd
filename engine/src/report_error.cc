// The engine's error message box. Under the print server an error must not block the
// unattended process, so once the server's message library is bound every message goes to
// its event log instead; otherwise [Printer] DispMessage decides whether a box is shown.
#include "engine/report_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"

namespace engine {

namespace {

// "Ordwell ZEVｻｰﾊﾞでｴﾗｰが発生 (各機種DLL) "
constexpr const char* kEventHead =
    "Ordwell ZEV\xBB\xB0\xCA\xDE\x82\xC5\xB4\xD7\xB0\x82\xAA\x94\xAD\x90\xB6 (\x8A"
    "e\x8B@\x8E\xED"
    "DLL) ";
// "内容=[%s] "
constexpr const char* kEventBody =
    "\x93\xE0\x97"
    "e=[%s] ";

struct ReportState {
  PutEventLogFn put_event_log = nullptr;
  int disp_message = -1;  // -1: not read yet
};
ReportState& State() {
  static ReportState s;
  return s;
}

// Formats one event-log text within 256 bytes, never ending inside a double-byte character.
std::string Within256(const char* fmt, const char* arg) {
  int n = snprintf(nullptr, 0, fmt, arg ? arg : "");
  std::string s(n > 0 ? n : 0, '\0');
  snprintf(s.data(), s.size() + 1, fmt, arg ? arg : "");
  s.resize(plat::SjisCutLength(s, 255));
  return s;
}

}  // namespace

void BindEventLogEntry(PutEventLogFn entry) { State().put_event_log = entry; }

bool BindEventLog(const char* text) {
  unsigned long handle = text ? strtoul(text, nullptr, 16) : 0;
  PutEventLogFn entry = handle ? FindPutEventLog(handle) : nullptr;
  // A handle without the entry leaves an earlier binding as it was.
  if (entry) State().put_event_log = entry;
  return State().put_event_log != nullptr;
}

int ReportError(void*, const char* message, const char* caption, unsigned style) {
  ReportState& s = State();
  if (s.put_event_log) {
    std::string head = Within256("%s", kEventHead);
    std::string cap = Within256("Caption=[%s] ", caption);
    std::string body = Within256(kEventBody, message);
    const char* texts[3] = {head.c_str(), cap.c_str(), body.c_str()};
    return s.put_event_log(3, texts);
  }
  if (s.disp_message < 0)
    s.disp_message = plat::GetProfileInt("QZREPORT.INI", "Printer", "DispMessage", 1);
  if (s.disp_message == 0) return 0;
  return plat::MessageBox(message ? message : "", caption ? caption : "", style);
}

int ReportSpoolWriteError(int code, const char* caption) {
  char text[256];
  snprintf(text, sizeof text,
           "\x83X\x83v\x81[\x83\x8B\x82\xD6\x82\xCC\x8F\x91\x8D\x9E\x82\xDD\x83G\x83\x89\x81["
           "\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81"
           "B(\xB4\xD7\xB0\xBA\xB0\xC4\xDE=[%d])",
           code);
  return ReportError(nullptr, text, caption, 0x10 | 0x10000);
}

void ResetReportError() { State() = ReportState{}; }

}  // namespace engine
