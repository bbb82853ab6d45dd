// The attribute and calculation calls: KyAttribute / KyAttributen send ATTR / ATTN commands,
// KyGetAttribute reads one attribute back through the back-end's GetAttribute, KySetCalcMode
// sends FCLB and keeps the choice for later back-end loads, KySetPageCount feeds the page
// numbering of the formulas through VuzedCall. The preview records codes 30, 31 and 32.
#include <cstdint>
#include <cstdio>
#include <string>

#include "abi/status.h"
#include "call_frame.h"
#include "debug_log.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printapi/attributes.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

// Byte offsets inside the records. AttrRecord derives the room for the field name from them, so
// moving one also changes how long a recorded name may be.
constexpr size_t kRecordText = 36;    // attribute text in records 30 and 31
constexpr size_t kRecordRepeat = 32;  // repetition in record 31
constexpr size_t kResultRoom = 512;   // VuzedCall's result buffer

// Records 30 and 31: the code, the field name at 1, (31: the repetition at 32), the text at 36;
// 40 + text length bytes.
std::string AttrRecord(int code, const char* field, int repetition, const char* text) {
  std::string t = text ? text : "";
  // The zero fill ends the name and the text without writing terminators. The text starts at 36 in
  // a record of 40 + length bytes, so four zeros follow it: "ABC" gives 43 bytes, with the text at
  // 36 to 38 and zeros at 39 to 42.
  std::string rec(40 + t.size(), '\0');
  rec[0] = static_cast<char>(code);
  // The name's room stops short of whatever follows it. In record 31 it is 32 - 2 = 30 bytes, at
  // most 1 to 30, ahead of the repetition at 32; in record 30 it is 34 bytes, ahead of the text at
  // 36.
  PutSlot(&rec, 1, field ? field : "", (code == 31 ? kRecordRepeat : kRecordText) - 2);
  if (code == 31) PutI32(&rec, kRecordRepeat, repetition);
  rec.replace(kRecordText, t.size(), t);
  return rec;
}

// Sets one attribute of a field. The outcome travels through the session status: a wrong handle, a
// refused command or the back-end's own answer each overwrite it, while a print aborted in the
// previewer skips the sending and returns the -101 already there.
int Attribute(int handle, const char* field, const char* text) {
  KySession& s = Session();
  LogF(9, "KyAttribute(%d,%s,%s)\r\n", handle, Shown(field).c_str(), Shown(text).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    // Shown turns a null pointer into "(Null)", so the concatenation never reads through null. The
    // fixed parts take 10 of the 511 bytes allowed, which leaves 501 for field and text together.
    std::string command = "/{ATTR " + Shown(field) + "," + Shown(text) + "}/";
    LogF(3, "KyAttribute Field=[%s]\r\n", command.c_str());
    // A command longer than its 512-byte buffer would be cut before its end: refused.
    if (SendCommandText(command, -40)) {
      // Reached only when the command went out; after a refusal the -40 set by SendCommandText
      // must stay. The record is written whatever status the back-end reports.
      s.status = BackStatus();
      if (Recording()) RecordApiCall(AttrRecord(30, field, 0, text));
    }
  }
  LogLastError();
  LogF(9, "KyAttribute Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyAttribute(%d, \"%s\", \"%s\") = [%d]\r\n", handle, Shown(field).c_str(),
         Shown(text).c_str(), s.status);
  else
    LogF(2, "KyAttribute(%d,%s,%s) = [%d]\r\n", handle, Shown(field).c_str(), Shown(text).c_str(),
         s.status);
  return s.status;
}

// Works as Attribute does, but names one repetition of the field and sends ATTN. The repetition is
// passed on without a range check.
int Attributen(int handle, const char* field, int repetition, const char* text) {
  KySession& s = Session();
  LogF(9, "KyAttributen(%d,%s,%d,%s)\r\n", handle, Shown(field).c_str(), repetition,
       Shown(text).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    // The fixed parts take 11 bytes and the repetition's digits count too: with repetition 12,
    // field and text may share 511 - 13 = 498 bytes.
    std::string command =
        "/{ATTN " + Shown(field) + "," + std::to_string(repetition) + "," + Shown(text) + "}/";
    LogF(3, "KyAttributen Field=[%s] RepId=[%d] Data=[%s]\r\n", Shown(field).c_str(), repetition,
         Shown(text).c_str());
    if (SendCommandText(command, -40)) {
      s.status = BackStatus();
      if (Recording()) RecordApiCall(AttrRecord(31, field, repetition, text));
    }
  }
  LogLastError();
  LogF(9, "KyAttributen Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyAttributen(%d, \"%s\", %d, \"%s\") = [%d]\r\n", handle, Shown(field).c_str(),
         repetition, Shown(text).c_str(), s.status);
  else
    LogF(2, "KyAttributen(%d,%s,%d,%s) = [%d]\r\n", handle, Shown(field).c_str(), repetition,
         Shown(text).c_str(), s.status);
  return s.status;
}

// Only reads, so it has no aborted-print gate and writes no preview record. With a valid handle
// the status is always fetched anew, even over a -101.
int GetAttributeCall(int handle, const char* field, const char* item, char* out) {
  KySession& s = Session();
  LogF(9, "KyGetAttribute(%d,%s,%s,data)\r\n", handle, Shown(field).c_str(), Shown(item).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    // BackendComplete does not insist on this entry, so it can be null in a loaded back-end. In
    // that case out keeps what the caller put there.
    if (s.entries.GetAttribute) s.entries.GetAttribute(field, item, out);
    LogF(3, "KyGetAttribute Field=[%s] Komoku=[%s] Data=[%s]\r\n", Shown(field).c_str(),
         Shown(item).c_str(), Shown(out).c_str());
    s.status = BackStatus();
  }
  LogLastError();
  LogF(9, "KyGetAttribute Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyGetAttribute(%d, \"%s\", \"%s\", \"%s\") = [%d]\r\n", handle, Shown(field).c_str(),
         Shown(item).c_str(), Shown(out).c_str(), s.status);
  else
    LogF(2, "KyGetAttribute(%d,%s,%s,%s) = [%d]\r\n", handle, Shown(field).c_str(),
         Shown(item).c_str(), Shown(out).c_str(), s.status);
  return s.status;
}

// The status is not fetched after the command, so a valid handle returns whatever status the
// session already had.
int SetCalcMode(int handle, int choice) {
  KySession& s = Session();
  LogF(9, "KySetCalcMode(%d,%d)\r\n", handle, choice);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    char text[64];
    snprintf(text, sizeof text, "/{FCLB %d}/\r\n", choice);
    SendCommand(text);
    // SendSetupCommands sends this value as FCLB to a newly loaded back-end, so without it a
    // printer switch would lose the choice. It is kept even if from1A is unbound and SendCommand
    // did nothing.
    s.formula_lib = choice;
  }
  LogLastError();
  LogF(9, "KySetCalcMode Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KySetCalcMode(%d,%d) = [%d]\r\n", handle, choice, s.status);
  return s.status;
}

// Passes the numbers as formula text: page 3 and count 10 become "Page(3,10)". The session status
// is left alone unless the handle is wrong.
int SetPageCount(int handle, int page, int count) {
  KySession& s = Session();
  LogF(9, "KySetPageCount(%d,%d,%d)\r\n", handle, page, count);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    char formula[kResultRoom] = {};
    // VuzedCall needs somewhere to write its result, but nothing here reads it.
    char result[kResultRoom] = {};
    snprintf(formula, sizeof formula, "Page(%d,%d)", page, count);
    if (s.entries.VuzedCall) s.entries.VuzedCall(formula, result);
    // Recording does not depend on VuzedCall being bound.
    if (Recording()) {
      RecordApiCall(IntRecord(32, page, count));
    }
  }
  LogLastError();
  LogF(9, "KySetPageCount Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetPageCount(%d, %d, %d) = [%d]\r\n", handle, page, count, s.status);
  else
    LogF(2, "KySetPageCount(%d,%d,%d) = [%d]\r\n", handle, page, count, s.status);
  return s.status;
}

}  // namespace
}  // namespace printapi

extern "C" {

// Remote mode is tested before Guard, so a remote call does not take the CallGate here. Locally,
// Guard covers the whole body, because building the command and record strings can throw.
PAXMERE_EXPORT int KyAttribute(int handle, const char* field, const char* text) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAttributeRemote(handle, field, text);
  return printapi::Guard([&] { return printapi::Attribute(handle, field, text); });
}

PAXMERE_EXPORT int KyAttributen(int handle, const char* field, int repetition, const char* text) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAttributenRemote(handle, field, repetition, text);
  return printapi::Guard([&] { return printapi::Attributen(handle, field, repetition, text); });
}

PAXMERE_EXPORT int KyGetAttribute(int handle, const char* field, const char* item, char* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetAttributeRemote(handle, field, item, out);
  return printapi::Guard([&] { return printapi::GetAttributeCall(handle, field, item, out); });
}

PAXMERE_EXPORT int KySetCalcMode(int handle, int choice) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetCalcModeRemote(handle, choice);
  return printapi::Guard([&] { return printapi::SetCalcMode(handle, choice); });
}

PAXMERE_EXPORT int KySetPageCount(int handle, int page, int count) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetPageCountRemote(handle, page, count);
  return printapi::Guard([&] { return printapi::SetPageCount(handle, page, count); });
}

}  // extern "C"
