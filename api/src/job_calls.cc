// The job and device setting calls: finishing options sent as command texts (DUPL, TRAY,
// MCKD, OBIN, STAP, SORT, PNCH), the document end (ENDDOC through KyComout), and the
// settings that go to back-end exports (SetCSVFileName looked up by name at every call; the
// bound SetPrinterKind, SetPrinterGroupName and PreLoadForm). What the numbers mean is the
// back-end's business. While the preview records, each writes its ApiCallRecord.
#include "abi/status.h"
#include "printapi/job_calls.h"

#include <cstdint>
#include <string>

#include "call_frame.h"
#include "debug_log.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/sjis.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printapi/page_calls.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

// The name starts at byte 1, so 262 bytes fill bytes 1 to 262 and byte 263 stays zero. A name that
// uses all its room therefore still ends before the number at 264.
constexpr size_t kCsvNameRoom = 262;  // record 44: the name from 1, the numbers from 264

// The command forms: one verb with one or two signed decimals.
struct CommandCall {
  const char* name;  // export name, for the log lines
  // SendSetting puts "/{" before it and a blank after it, so the word stands here bare.
  const char* verb;
  int code;  // ApiCallRecord code
};

// Runs one setting call from its CommandCall row: check the handle, send the command, read the
// status back, record, log. b is a pointer so that null can mean "no second number", while a zero
// is still sent. KySetDuplex(h, 1, 0) sends "/{DUPL 1,0}/" and KySetTray(h, 2) sends "/{TRAY 2}/".
int SendSetting(const CommandCall& c, int handle, int a, const int* b) {
  KySession& s = Session();
  if (b)
    LogF(9, "%s(%d,%d,%d)\r\n", c.name, handle, a, *b);
  else
    LogF(9, "%s(%d,%d)\r\n", c.name, handle, a);
  // A wrong handle sends and records nothing, but still reaches the closing log lines, so the log
  // shows the refused call with its status.
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    std::string text = std::string("/{") + c.verb + " " + std::to_string(a);
    if (b) text += "," + std::to_string(*b);
    text += "}/";
    LogF(3, "%s Str=[%s]\r\n", c.name, text.c_str());
    SendCommand(text);
    // Read only after the command has gone out. It replaces whatever status the session held, an
    // earlier error included.
    s.status = BackStatus();
    // The record does not depend on the status just read: a setting that came back with an error
    // is recorded too.
    if (Recording()) {
      RecordApiCall(b ? IntRecord(c.code, a, *b) : IntRecord(c.code, a));
    }
  }
  LogLastError();
  LogF(9, "%s Exit ... Return=[%d]\r\n", c.name, s.status);
  if (b && DoubleQuotation())
    LogF(2, "%s(%d, %d, %d) = [%d]\r\n", c.name, handle, a, *b, s.status);
  else if (b)
    LogF(2, "%s(%d,%d,%d) = [%d]\r\n", c.name, handle, a, *b, s.status);
  else if (DoubleQuotation())
    LogF(2, "%s(%d, %d) = [%d]\r\n", c.name, handle, a, s.status);
  else
    LogF(2, "%s(%d,%d) = [%d]\r\n", c.name, handle, a, s.status);
  return s.status;
}

// Each row ties an export to its verb and its record code. A new row needs a code that is not in
// use, here or by the records 36, 37, 38 and 44 written further down, because the code is what
// tells the records apart.
constexpr CommandCall kDuplex{"KySetDuplex", "DUPL", 41};
constexpr CommandCall kTray{"KySetTray", "TRAY", 42};
constexpr CommandCall kMachineKind{"KySetMachineKind", "MCKD", 43};
constexpr CommandCall kOutputBin{"KySetOutputBin", "OBIN", 51};
constexpr CommandCall kStaple{"KySetStaple", "STAP", 52};
constexpr CommandCall kSort{"KySetSort", "SORT", 53};
constexpr CommandCall kPunch{"KySetPunch", "PNCH", 54};

// Ends the document through the exported KyComout, so the text passes that call's abort gate and
// is recorded there as a record 20. That is why nothing is recorded here.
int EndDoc(int handle) {
  KySession& s = Session();
  LogF(9, "KyEndDoc(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    KyComout(handle, "/{ENDDOC}/");
    s.status = BackStatus();
  }
  LogLastError();
  LogF(9, "KyEndDoc Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KyEndDoc(%d) = [%d]\r\n", handle, s.status);
  return s.status;
}

// Answers what the back-end's export returned, not the session status. The answer stays 0 for a
// wrong handle, without a loaded back-end, and when the back-end has no such export. Only the
// wrong handle changes the session status.
int SetCsvFileName(int handle, const char* file, int level, int mode) {
  KySession& s = Session();
  LogF(9, "KySetCSVFileName(%d,%s,%d,%d)\r\n", handle, Shown(file).c_str(), level, mode);
  int result = 0;
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    auto fn = s.backend ? reinterpret_cast<PaxSetCSVFileName>(
                              plat::ModuleSymbol(s.backend, "SetCSVFileName"))
                        : nullptr;
    // A null name goes on as an empty text, so the export is not handed a null pointer.
    if (fn) result = fn(file ? file : "", level, mode);
    if (Recording()) {
      // Fixed layout of 272 bytes: the code at 0, the name from 1, level at 264, mode at 268. The
      // zero fill supplies the end of the name.
      std::string rec(272, '\0');
      rec[0] = 44;
      std::string name = file ? file : "";
      // The cut falls on a character boundary. If byte 262 of a longer name is the first half of a
      // double-byte character, n is 261 and that character is dropped whole.
      size_t n = plat::SjisCutLength(name, kCsvNameRoom);
      // Replaces n bytes by n bytes, so the record keeps its length and the two numbers keep their
      // offsets.
      rec.replace(1, n, name, 0, n);
      PutI32(&rec, 264, level);
      PutI32(&rec, 268, mode);
      RecordApiCall(rec);
    }
  }
  LogF(9, "KySetCSVFileName Exit ... Return=[%d]\r\n", result);
  if (DoubleQuotation())
    LogF(2, "KySetCSVFileName(%d, \"%s\", %d, %d) = [%d]\r\n", handle, Shown(file).c_str(), level,
         mode, result);
  else
    LogF(2, "KySetCSVFileName(%d,%s,%d,%d) = [%d]\r\n", handle, Shown(file).c_str(), level, mode,
         result);
  return result;
}

// A back-end built from the engine binds all three entries; one that lacks an entry (an
// outside back-end) is skipped rather than called.
int SetPrinterKind(int handle, int kind) {
  KySession& s = Session();
  LogF(9, "KySetPrinterKind(%d,%d)\r\n", handle, kind);
  // The entry's outcome is not read, so the status is cleared up front: with a valid handle the
  // call answers 0, whether or not the back-end has the entry.
  s.status = 0;
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    if (s.entries.SetPrinterKind) s.entries.SetPrinterKind(kind);
    if (Recording()) {
      RecordApiCall(IntRecord(36, kind));
    }
  }
  LogF(9, "KySetPrinterKind ... Return=[%d]\r\n", s.status);
  LogF(2, "KySetPrinterKind(%d,%d) = [%d]\r\n", handle, kind, s.status);
  return s.status;
}

// Same course as SetPrinterKind, with a text in place of the number. A null group becomes an empty
// text for both the entry and the record.
int SetPrinterGroup(int handle, const char* group) {
  KySession& s = Session();
  LogF(9, "KySetPrinterGroup(%d,%s)\r\n", handle, Shown(group).c_str());
  s.status = 0;
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    std::string g = group ? group : "";
    if (s.entries.SetPrinterGroupName) s.entries.SetPrinterGroupName(g.c_str());
    if (Recording()) {
      // Sized to the text, so nothing is cut, unlike record 44: one byte of code, the name, one
      // zero. "ABC" gives 5 bytes: 37, the three letters, 0.
      std::string rec(g.size() + 2, '\0');
      rec[0] = 37;
      rec.replace(1, g.size(), g);
      RecordApiCall(rec);
    }
  }
  LogF(9, "KySetPrinterGroup ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetPrinterGroup(%d, \"%s\") = [%d]\r\n", handle, Shown(group).c_str(), s.status);
  else
    LogF(2, "KySetPrinterGroup(%d,%s) = [%d]\r\n", handle, Shown(group).c_str(), s.status);
  return s.status;
}

int PreLoadForm(int handle, const char* form, int number) {
  KySession& s = Session();
  LogF(9, "KyPreLoadForm(%d,%s,%d)\r\n", handle, Shown(form).c_str(), number);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    std::string f = form ? form : "";
    if (s.entries.PreLoadForm) s.entries.PreLoadForm(f.c_str(), number);
    // Set after the entry has run, so a status left in the session from before or during the load
    // does not show in this call's answer.
    s.status = 0;
    if (Recording()) {
      // The code is at 0, the number at 4 and the form name from 8. The 12 extra bytes are that
      // 8-byte head and four zeros that end the name: "A.FRM" makes a record of 17 bytes.
      std::string rec(f.size() + 12, '\0');
      rec[0] = 38;
      PutI32(&rec, 4, number);
      rec.replace(8, f.size(), f);
      RecordApiCall(rec);
    }
  }
  LogF(9, "KyPreLoadForm ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyPreLoadForm(%d, \"%s\", %d) = [%d]\r\n", handle, Shown(form).c_str(), number,
         s.status);
  else
    LogF(2, "KyPreLoadForm(%d,%s,%d) = [%d]\r\n", handle, Shown(form).c_str(), number, s.status);
  return s.status;
}

}  // namespace
}  // namespace printapi

extern "C" {

using printapi::Guard;

// The exports down to KySetPunch keep one order: PRINTAPI_ENTER, then the question of remote mode,
// then the local function inside Guard. In remote mode the local function does not run, so its
// sending, recording and logging do not happen either.
PAXMERE_EXPORT int KyEndDoc(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyEndDocRemote(handle);
  return Guard([&] { return printapi::EndDoc(handle); });
}
PAXMERE_EXPORT int KySetDuplex(int handle, int a, int b) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetDuplexRemote(handle, a, b);
  // The address is that of this call's own parameter, which lives until Guard has returned. The
  // exports with one number pass nullptr instead.
  return Guard([&] { return printapi::SendSetting(printapi::kDuplex, handle, a, &b); });
}
PAXMERE_EXPORT int KySetTray(int handle, int tray) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetTrayRemote(handle, tray);
  return Guard([&] { return printapi::SendSetting(printapi::kTray, handle, tray, nullptr); });
}
PAXMERE_EXPORT int KySetMachineKind(int handle, int kind) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetMachineKindRemote(handle, kind);
  return Guard(
      [&] { return printapi::SendSetting(printapi::kMachineKind, handle, kind, nullptr); });
}
PAXMERE_EXPORT int KySetOutputBin(int handle, int bin) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetOutputBinRemote(handle, bin);
  return Guard([&] { return printapi::SendSetting(printapi::kOutputBin, handle, bin, nullptr); });
}
PAXMERE_EXPORT int KySetStaple(int handle, int staple) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetStapleRemote(handle, staple);
  return Guard([&] { return printapi::SendSetting(printapi::kStaple, handle, staple, nullptr); });
}
PAXMERE_EXPORT int KySetSort(int handle, int sort) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetSortRemote(handle, sort);
  return Guard([&] { return printapi::SendSetting(printapi::kSort, handle, sort, nullptr); });
}
PAXMERE_EXPORT int KySetPunch(int handle, int punch) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetPunchRemote(handle, punch);
  return Guard([&] { return printapi::SendSetting(printapi::kPunch, handle, punch, nullptr); });
}
// This export and the three after it have neither PRINTAPI_ENTER nor a remote branch: they work on
// this process's session and back-end without asking RemoteMode.
PAXMERE_EXPORT int KySetCSVFileName(int handle, const char* file, int level, int mode) {
  return Guard([&] { return printapi::SetCsvFileName(handle, file, level, mode); });
}
PAXMERE_EXPORT int KySetPrinterKind(int handle, int kind) {
  return Guard([&] { return printapi::SetPrinterKind(handle, kind); });
}
PAXMERE_EXPORT int KySetPrinterGroup(int handle, const char* group) {
  return Guard([&] { return printapi::SetPrinterGroup(handle, group); });
}
PAXMERE_EXPORT int KyPreLoadForm(int handle, const char* form, int number) {
  return Guard([&] { return printapi::PreLoadForm(handle, form, number); });
}

}  // extern "C"
