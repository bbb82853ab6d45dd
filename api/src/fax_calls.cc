// The fax calls: the job goes out as a fax through gdiout, on the command texts sent here.
// Kind FAX sends sender and destination (FAXF, FAXD, FAXS ... FAXE); the PC-FAX route (kind
// PRINTER with the PC-FAX printer) sends the destination and the platform number (PCFD,
// PCFL ... PCFE); KySendFaxPress hands its text to the FaxPress connector (SDFP).
// GetPcFaxPrinter finds the printer of the PC-FAX driver among the platform's printers.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "abi/status.h"
#include "call_frame.h"
#include "debug_log.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/spooler.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

// The fax texts are built in a 1280-byte buffer.
constexpr size_t kFaxTextRoom = 1279;
constexpr int kPlatformNt = 2;
constexpr size_t kFaxNameRoom = 459, kFaxNumberAt = 461, kFaxNumberRoom = 559;
constexpr size_t kFaxRecord = 1021;
constexpr const char* kDefaultPcFaxDriver = "TAVEL  PC FAX";

bool PreviewFaxSave() {
  return plat::SjisEqualNoCase(ReadSetting("PCFAX", "PreviewFaxSave", 255), "true");
}

// The first text of KyStartSendFax as it may be logged: on the PC-FAX route its password
// never is.
std::string LoggedFaxText(const std::string& text) {
  return Session().pcfax_route ? plat::MaskPcFaxPassword(text) : text;
}

// Sends one fax text and answers the back-end's status; -40 (nothing sent) when it does not
// fit the buffer.
int FaxCommand(const std::string& text) {
  KySession& s = Session();
  if (text.size() > kFaxTextRoom) {
    LogF(1, "fax command of %d bytes is longer than %d: not sent\r\n",
         static_cast<int>(text.size()), static_cast<int>(kFaxTextRoom));
    return s.status = paxabi::kBadArgument;
  }
  SendCommand(text);
  return s.status = BackStatus();
}

int StartSendFax(int handle, const char* first_arg, const char* second_arg) {
  KySession& s = Session();
  std::string first = first_arg ? first_arg : "", second = second_arg ? second_arg : "";
  LogF(9, "KyStartSendFax(%d,\"%s\",\"%s\")\r\n", handle, LoggedFaxText(first).c_str(),
       second.c_str());
  s.status = 0;
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  if (s.pcfax_route) {
    if (FaxCommand("/{PCFD " + first + "}/") == 0)
      FaxCommand("/{PCFL " + std::to_string(kPlatformNt) + "}/");
  } else if (s.kind == 8) {
    if (FaxCommand("/{FAXF " + first + "}/") == 0 && FaxCommand("/{FAXD " + second + "}/") == 0)
      FaxCommand("/{FAXS}/");
  } else {
    return s.status = paxabi::kBadArgument;
  }
  if (s.status == 0 && Recording() && PreviewFaxSave()) {
    std::string rec(kFaxRecord, '\0');
    rec[0] = 27;
    PutSlot(&rec, 1, first, kFaxNameRoom);
    PutSlot(&rec, kFaxNumberAt, second, kFaxNumberRoom);
    RecordApiCall(rec);
  }
  return s.status;
}

int EndSendFax(int handle) {
  KySession& s = Session();
  LogF(9, "KyEndSendFax(%d)\r\n", handle);
  s.status = 0;
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  if (s.pcfax_route)
    FaxCommand("/{PCFE}/");
  else if (s.kind == 8)
    FaxCommand("/{FAXE}/");
  else
    return s.status = paxabi::kBadArgument;
  if (s.status == 0 && Recording() && PreviewFaxSave()) RecordApiCall(std::string(1, '\x1C'));
  return s.status;
}

int SendFaxPress(int handle, const char* text_arg) {
  KySession& s = Session();
  std::string text = text_arg ? text_arg : "";
  LogF(9, "KySendFaxPress(%d,\"%s\")\r\n", handle, text.c_str());
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  FaxCommand("/{SDFP " + text + "}/");
  if (Recording() && text.size() + 2 <= kMaxRecordBytes) {
    std::string rec(text.size() + 2, '\0');
    rec[0] = 55;
    rec.replace(1, text.size(), text);
    RecordApiCall(rec);
  }
  return s.status;
}

// The common end: the status text, the exit line, and the result line with the call's texts
// plain or quoted as [Debug] DoubleQoutation says.
int Finish(const char* name, int handle, std::initializer_list<std::string> texts, int result) {
  LogLastError();
  LogF(9, "%s Exit ... Return=[%d]\r\n", name, result);
  std::string line = std::string(name) + "(" + std::to_string(handle);
  for (const std::string& t : texts) line += DoubleQuotation() ? ", \"" + t + "\"" : "," + t;
  LogF(2, "%s) = [%d]\r\n", line.c_str(), result);
  return result;
}

}  // namespace

// The printer of the PC-FAX driver ([PCFAX] Driver, matched over its length) whose port, or
// else whose name, is name; "" when none. -99 in *result when no printer list is there.
std::string FindPcFaxPrinter(const std::string& name, int* result) {
  std::string driver = ReadSetting("PCFAX", "Driver", 63);
  if (driver.empty()) driver = kDefaultPcFaxDriver;
  LogF(3, "<GetPcFaxPrinter> pSetPort : [%s], DriverName[%s]\r\n", name.c_str(), driver.c_str());
  *result = 0;
  auto matches = [&](const plat::PrinterInfo& p) {
    bool named = plat::SjisEqualNoCase(p.port, name) || plat::SjisEqualNoCase(p.name, name);
    return named && p.driver.size() >= driver.size() &&
           plat::SjisEqualNoCase(p.driver.substr(0, driver.size()), driver);
  };
  for (const plat::PrinterInfo& p : plat::EnumPrinters(plat::PrinterSet::Local)) {
    LogF(3, "<GetPcFaxPrinter> pPortName : [%s], pDriverName : [%s], pPrinterName : [%s]\r\n",
         p.port.c_str(), p.driver.c_str(), p.name.c_str());
    if (matches(p)) return p.name;
  }
  std::vector<plat::PrinterInfo> network = plat::EnumPrinters(plat::PrinterSet::Connections);
  if (network.empty()) {
    *result = -99;
    return "";
  }
  for (const plat::PrinterInfo& p : network) {
    LogF(3,
         "<GetPcFaxPrinter NetWork> pPortName : [%s], pDriverName : [%s], pPrinterName : "
         "[%s]\r\n",
         p.port.c_str(), p.driver.c_str(), p.name.c_str());
    if (matches(p)) return p.name;
  }
  return "";
}

std::string GetPcFaxPrinter(const std::string& port) {
  int result = 0;
  return FindPcFaxPrinter(port, &result);
}

}  // namespace printapi

using printapi::Guard;

extern "C" {

PAXMERE_EXPORT int KyStartSendFax(int handle, const char* first, const char* second) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyStartSendFaxRemote(handle, first, second);
  return Guard([&] {
    int r = printapi::StartSendFax(handle, first, second);
    return printapi::Finish("KyStartSendFax", handle,
                            {printapi::LoggedFaxText(first ? first : ""), second ? second : ""}, r);
  });
}

PAXMERE_EXPORT int KyEndSendFax(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyEndSendFaxRemote(handle);
  return Guard(
      [&] { return printapi::Finish("KyEndSendFax", handle, {}, printapi::EndSendFax(handle)); });
}

PAXMERE_EXPORT int KySendFaxPress(int handle, const char* text) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySendFaxPressRemote(handle, text);
  return Guard([&] {
    return printapi::Finish("KySendFaxPress", handle, {text ? text : ""},
                            printapi::SendFaxPress(handle, text));
  });
}

// out receives the printer name (at most 255 bytes and its zero); left unchanged when no
// printer matched.
PAXMERE_EXPORT int GetPcFaxPrinter(const char* name, char* out) {
  return Guard([&] {
    int result = 0;
    std::string found = printapi::FindPcFaxPrinter(name ? name : "", &result);
    if (!found.empty() && out) {
      size_t n = plat::SjisCutLength(found, 255);
      memcpy(out, found.data(), n);
      out[n] = '\0';
    }
    return found.empty() ? result : 0;
  });
}

}  // extern "C"
