// KySetPrinter: replaces the back-end of the open session by the back-end of another printer
// kind and points the output at another port or Windows printer, keeping the session. The
// freshly loaded back-end gets the set-up texts of KyInit (without PVSP) and the job start.
//
// A kind the settings refuse ([Printer] DeviceCheck with no matching kind) is refused before
// the old back-end is unloaded, so a refused switch leaves the session printing as before.
// The old back-end ends its job first, as KyQuit ends it (the page end, the writer's job end,
// the spool document), so the pages printed before the switch are never lost; a job that
// could not be ended is the call's answer once the new back-end is started.
#include <cstdint>
#include <cstdio>
#include <string>

#include "abi/status.h"
#include "backend.h"
#include "call_frame.h"
#include "debug_log.h"
#include "fax_calls.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "pm_bridge.h"
#include "preview_calls.h"
#include "preview_state.h"
#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "printer_kinds.h"
#include "printer_settings.h"
#include "printers_ports.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

constexpr size_t kKindTextRoom = 63;
constexpr size_t kPortTextRoom = 131;
constexpr int kLibraryNotLoaded = -32;
constexpr int kPortCheckFailed = -3;
constexpr int kSatoKind = 29;

const void* Self() { return reinterpret_cast<const void*>(&KySetPrinter); }

std::string Cut(const char* text, size_t room) {
  std::string t = text ? text : "";
  return t.substr(0, plat::SjisCutLength(t, room));
}

// The old back-end's job end status (0 when it ended whole or there was none).
int UnloadBackend() {
  KySession& s = Session();
  if (!s.backend) return 0;
  int ended = 0;
  if (s.entries.Start_End_Signal) {
    // What an earlier call left in the status is no failure of the job end.
    const int before = s.entries.GetStatus ? s.entries.GetStatus() : 0;
    s.entries.Start_End_Signal(1);
    const int after = s.entries.GetStatus ? s.entries.GetStatus() : 0;
    if (after != before) ended = after;
  }
  if (s.entries.DeAlloc) s.entries.DeAlloc();
  s.engine_page = nullptr;
  s.field_table = nullptr;
  s.field_lines = 0;
  if (s.entries.Start_End_Signal) s.entries.Start_End_Signal(2);
  SendCommand("/{ImagePrintEnd}/");
  SendCommand("/{IMGE}/");
  FreeBackend();
  return ended < 0 ? ended : 0;
}

// The switch closes the session: no back-end, no handle, and what the preview kept of the
// session goes as at KyQuit (the application can no longer end it).
void CloseSession() {
  FreeBackend();
  Session().handle = 0;
  PreviewQuitCleanup();
}

bool ClientPrinter() {
  const KySession& s = Session();
  return s.ts_in_use && s.ts_initialised && s.ts_client_printer;
}

int PortCheck(const std::string& kind, const std::string& port, int is_port) {
  KySession& s = Session();
  if (plat::SjisEqualNoCase(kind, "PRINTER"))
    return CheckPrinterAndPort4Win32(port.c_str(), "") < 0 ? kPortCheckFailed : 0;
  if (s.spool_method != 0) {
    int r = is_port ? CheckPrinterAndPort4Win32(s.own_printer.c_str(), port.c_str())
                    : CheckPrinterAndPort4Win32(port.c_str(), "");
    return r < 0 ? kPortCheckFailed : 0;
  }
  if (!is_port) return kPortCheckFailed;
  return CheckOwnPrinterAndPort(s.own_printer, port) < 0 ? kPortCheckFailed : 0;
}

int SetPrinter(int handle, const char* kind_arg, const char* port_arg) {
  KySession& s = Session();
  LogF(9, "KySetPrinter(%d,%s,%s)\r\n", handle, Shown(kind_arg).c_str(), Shown(port_arg).c_str());
  s.status = 0;
  int job_end = 0;  // the old back-end's job end, when it failed
  std::string kind, port;
  do {
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      break;
    }
    LogF(3, "KySet Printer Handle=[%d],Driver=[%s],Port=[%s]\r\n", handle, Shown(kind_arg).c_str(),
         Shown(port_arg).c_str());
    int device_check = plat::GetProfileInt(kQzreport, "Printer", "DeviceCheck", 0);
    int port_check = plat::GetProfileInt(kQzreport, "Printer", "PortCheck", 0);
    kind = Cut(kind_arg, kKindTextRoom);
    port = Cut(port_arg, kPortTextRoom);
    if (port == "\\DEFAULT\\") port.clear();
    if (plat::SjisEqualNoCase(kind, "POSTSCRIPT/LBP-1060PS")) kind = "POSTSCRIPT/LBP-1060";
    if (plat::SjisEqualNoCase(kind, "POSTSCRIPT/ORVEX8000PS")) kind = "POSTSCRIPT/ORVEX8000";
    kind = plat::SjisUpper(kind);
    if (plat::GetProfileInt(kQzreport, "Printer", "ToBeCapitalLetter", 0) != 0)
      port = plat::SjisUpper(port);

    if (kind.empty()) kind = plat::SjisUpper(ReadSetting("Printer", "Device", kSettingWidth));
    if (kind.empty())
      kind = ConvWin2ZevDriveName(s.has_default ? s.default_driver.c_str() : nullptr);

    bool port_named = !port.empty();
    if (!port_named) {
      port = ReadSetting("Printer", s.output_is_printer ? "Printer" : "Port", kSettingWidth);
      if (port.empty()) {
        port = s.output_is_printer ? s.default_printer : s.default_port;
        port_named = !port.empty();
      }
    }

    int is_port = 0;
    if (port_named) {
      is_port = s.no_server ? 0 : CheckPortNameByEnumPorts4Win32(port.c_str());
      if (s.spool_method != 0) {
        if (is_port) {
          WritePrinterHandOver("Printer", "PrinterName", s.own_printer);
          WritePrinterHandOver("Printer", "OutPort", port);
        } else {
          WritePrinterHandOver("Printer", "PrinterName", port);
          DeletePrinterHandOver("Printer", "OutPort");
        }
      } else if (is_port) {
        SetPrinterPort4Win32(port);
        WritePrinterHandOver("Printer", "QZDriver", s.own_driver);
        WritePrinterHandOver("Printer", "QZType", s.own_printer);
        WritePrinterHandOver("Printer", "QZPort", port);
        s.target_driver = s.own_driver;
        s.target_printer = s.own_printer;
        s.target_port = port;
      }
    }
    LogF(3, "KySet Printer New Drive=[%s],Port=[%s]\r\n", kind.c_str(), port.c_str());

    s.spec = SplitKindSpec(&kind);
    s.faxpress_route = plat::SjisEqualNoCase(kind, "FAXPRESS");
    if (s.faxpress_route) kind = "PRINTER";
    if (plat::SjisEqualNoCase(kind, "PCFAX")) {
      kind = "PRINTER";
      s.pcfax_route = true;
    } else if (s.pcfax_route) {
      s.pcfax_route = false;
      if (s.backend) SendCommand("/{PCFS 0}/\r\n");
    }
    if (port_named && s.pcfax_route) {
      std::string name = GetPcFaxPrinter(port);
      WritePrinterHandOver("PCFAX", "PrinterName", name);
      if (!name.empty()) port = name;
    }
    int k = KindOfName(kind);
    // Refused before anything is unloaded: the session keeps printing on its back-end.
    if (device_check != 0 && k == 2) {
      s.status = kLibraryNotLoaded;
      break;
    }

    job_end = UnloadBackend();
    const std::string printer_ports = port_arg ? port_arg : "";
    int loaded = LoadBackendLibrary(k, Self(), &printer_ports);
    if (loaded == kLibraryNotLoaded) {
      s.status = loaded;
      break;
    }
    if (loaded < 0) {
      s.status = loaded;
      CloseSession();
      break;
    }
    s.remembered_form.clear();
    if (s.reprint) KyCallFunc4PM(5);
    SendSetupCommands(false);
    if (s.use_ordwell == 0) KyCallFunc4PM(8);
    if (s.use_ordwell == 1) KySetUseSaveMode();
    if (s.entries.InitPrinter(0, s.messages) == 0) {
      s.status = s.entries.GetStatus();
      CloseSession();
      break;
    }
    s.preview = plat::GetProfileInt(kQzreport, "Printer", "Preview", 0);
    if (s.preview_and_spool) s.preview = 1;
    if (s.no_server && !s.preview_allowed) s.preview = 0;
    if (s.preview) {
      int preview = KyEnablePreviewStart(handle);
      if (preview < 0) s.status = preview;
    } else if (s.previewer_active) {
      // The previewer went with the old back-end: the new one prints, and what was recorded
      // for the previewer goes as at a job end.
      PreviewQuitCleanup();
    }

    if (port_named && s.spool_method != 0) {
      auto pm =
          reinterpret_cast<PaxPmSetPrinterName>(plat::ModuleSymbol(s.backend, "PM_SetPrinterName"));
      if (pm && !is_port) {
        pm(port.c_str(), "");
        if (ClientPrinter()) SendCommand("/{TSPR 1}/\r\n");
        s.pm_printer = port;
      } else if (pm) {
        pm(s.own_printer.c_str(), port.c_str());
      }
    }
    if (port_arg && *port_arg) SendCommand("/{LQTP " + port + "}/");
    if (port_check != 0 && port_named && !plat::SjisEqualNoCase(kind, "CSV") &&
        !plat::SjisEqualNoCase(kind, "PDF") && !plat::SjisEqualNoCase(kind, "FAX") &&
        !ClientPrinter() && s.status == 0)
      s.status = PortCheck(kind, port, is_port);
  } while (false);

  LogLastError();
  if ((s.status == 0 || s.status == kPortCheckFailed) && s.backend && s.entries.Start_End_Signal) {
    s.entries.Start_End_Signal(0);
    if (s.status == 0 && s.kind == kSatoKind) {
      s.status = BackStatus();
      LogLastError();
    }
  }
  if (job_end < 0 && (s.status == 0 || s.status == kPortCheckFailed)) s.status = job_end;
  LogF(9, "KySetPrinter Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetPrinter(%d, \"%s\", \"%s\") = [%d]\r\n", handle, Shown(kind_arg).c_str(),
         Shown(port_arg).c_str(), s.status);
  else
    LogF(2, "KySetPrinter(%d,%s,%s) = [%d]\r\n", handle, Shown(kind_arg).c_str(),
         Shown(port_arg).c_str(), s.status);
  return s.status;
}

}  // namespace
}  // namespace printapi

extern "C" PAXMERE_EXPORT int KySetPrinter(int handle, const char* kind, const char* port) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetPrinterRemote(handle, kind, port);
  try {
    return printapi::SetPrinter(handle, kind, port);
  } catch (...) {
    printapi::Session().status = paxabi::kNoMemory;
    return paxabi::kNoMemory;
  }
}
