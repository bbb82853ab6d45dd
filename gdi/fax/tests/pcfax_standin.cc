// A stand-in for the PC-FAX driver's interface library: it records every call with its
// arguments and answers from a script the test sets (StandInScript). Built without
// PcFaxSetDocumentBox and PcFaxLock when STANDIN_PARTIAL is defined.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>

#include "gdifax/pcfax_entries.h"

// C linkage keeps the names unmangled and default visibility keeps them in the dynamic symbol
// table, so dlsym can find each entry by its plain name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Log and script belong to the loaded library, not to a handle, so they carry over between tests
// until StandInReset clears them.
std::string g_log;
std::map<std::string, std::deque<int32_t>> g_script;

// Takes the next scripted result of op off its queue, or gives def once the queue is empty or was
// never set. With "10,10,0" four calls give 10, 10, 0 and then def.
int32_t Answer(const std::string& op, int32_t def = 0) {
  auto it = g_script.find(op);
  if (it == g_script.end() || it->second.empty()) return def;
  int32_t r = it->second.front();
  it->second.pop_front();
  return r;
}

void Note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* fmt, ...) {
  // A line longer than 2047 characters is cut here and still ends in a null.
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_log += buf;
  g_log += '\n';
}
}  // namespace

// The pointer goes into g_log itself, so the caller must copy the text before the next recorded
// call or reset.
EXPORT const char* StandInLog() { return g_log.c_str(); }
EXPORT void StandInReset() {
  g_log.clear();
  g_script.clear();
}
// Results of op, one per call in order ("PcFaxSetRecipients", "10,10,0").
EXPORT void StandInScript(const char* op, const char* results) {
  std::deque<int32_t>& d = g_script[op];
  d.clear();
  for (const char* p = results; *p;) {
    char* end;
    d.push_back(static_cast<int32_t>(strtol(p, &end, 10)));
    // Steps past a comma, or stays on the closing null, which ends the loop.
    p = *end == ',' ? end + 1 : end;
  }
}

EXPORT int32_t PcFaxApiStatus(uint16_t* major, uint16_t* minor) {
  // Noted before the overwrite, so the log shows what the caller passed in.
  Note("PcFaxApiStatus %u %u", *major, *minor);
  *major = 1, *minor = 2;
  return 0;
}
EXPORT int32_t PcFaxCheckPrinterDriver(const char* printer) {
  Note("PcFaxCheckPrinterDriver %s", printer);
  // Here success is nonzero, so the unscripted answer is 1 instead of Answer's usual 0.
  return Answer("PcFaxCheckPrinterDriver", 1);
}
EXPORT int32_t PcFaxOpen(const char* printer) {
  Note("PcFaxOpen %s", printer);
  // The unscripted handle is 77, which then shows in the log line of each later call; a scripted 0
  // plays a failed open.
  return Answer("PcFaxOpen", 77);
}
EXPORT int32_t PcFaxSetRecipients(int32_t h, int32_t count, const char* list) {
  Note("PcFaxSetRecipients %d %d [%s]", h, count, list);
  return Answer("PcFaxSetRecipients");
}
EXPORT int32_t PcFaxSetSimultaneousPrint(int32_t h, int32_t v) {
  Note("PcFaxSetSimultaneousPrint %d %d", h, v);
  return Answer("PcFaxSetSimultaneousPrint");
}
EXPORT int32_t PcFaxSetStartTime(int32_t h, int32_t given, int32_t t) {
  Note("PcFaxSetStartTime %d %d %d", h, given, t);
  return Answer("PcFaxSetStartTime");
}
#ifndef STANDIN_PARTIAL
EXPORT int32_t PcFaxSetDocumentBox(int32_t h, const uint8_t* box) {
  // The box is three null-terminated texts at offsets 0, 17 and 34; the first two slots hold up to
  // 16 bytes and a null.
  Note("PcFaxSetDocumentBox %d [%s] [%s] [%s]", h, reinterpret_cast<const char*>(box),
       reinterpret_cast<const char*>(box + 17), reinterpret_cast<const char*>(box + 34));
  return Answer("PcFaxSetDocumentBox");
}
EXPORT int32_t PcFaxLock(int32_t h) {
  Note("PcFaxLock %d", h);
  return Answer("PcFaxLock");
}
#endif
EXPORT int32_t PcFaxUnlock(int32_t h) {
  Note("PcFaxUnlock %d", h);
  return Answer("PcFaxUnlock");
}
EXPORT int32_t PcFaxClose(int32_t h) {
  Note("PcFaxClose %d", h);
  return Answer("PcFaxClose");
}

// Each entry has the type the route calls it through.
static_assert(std::is_same_v<decltype(PcFaxApiStatus), fax::PcFaxApiStatusFn>);
static_assert(std::is_same_v<decltype(PcFaxCheckPrinterDriver), fax::PcFaxCheckPrinterDriverFn>);
static_assert(std::is_same_v<decltype(PcFaxOpen), fax::PcFaxOpenFn>);
static_assert(std::is_same_v<decltype(PcFaxSetRecipients), fax::PcFaxSetRecipientsFn>);
static_assert(std::is_same_v<decltype(PcFaxSetSimultaneousPrint), fax::PcFaxSetSimultaneousPrintFn>);
static_assert(std::is_same_v<decltype(PcFaxSetStartTime), fax::PcFaxSetStartTimeFn>);
#ifndef STANDIN_PARTIAL
static_assert(std::is_same_v<decltype(PcFaxSetDocumentBox), fax::PcFaxSetDocumentBoxFn>);
static_assert(std::is_same_v<decltype(PcFaxLock), fax::PcFaxHandleFn>);
#endif
static_assert(std::is_same_v<decltype(PcFaxUnlock), fax::PcFaxHandleFn>);
static_assert(std::is_same_v<decltype(PcFaxClose), fax::PcFaxHandleFn>);
