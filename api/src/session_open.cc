// KyInit opens the print session (settings, printer kind, back-end load, version check,
// binding, set-up commands, InitPrinter, job start), KyQuit ends it.
//
// A KyInit that fails leaves no session behind: the handle is set only while a back-end (or
// the previewer) is really there, so the next KyInit can try again.
#include "abi/status.h"
#include "session.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/spool_mode.h"
#include "attach.h"
#include "backend.h"
#include "call_gate.h"
#include "debug_log.h"
#include "fax_calls.h"
#include "field_data.h"
#include "limits.h"
#include "linked_forms.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "pm_bridge.h"
#include "preview_calls.h"
#include "preview_state.h"
#include "printapi/printapi.h"
#include "printer_kinds.h"
#include "printer_settings.h"
#include "printers_ports.h"
#include "spool_client.h"
#include "terminal_service.h"

namespace printapi {

namespace {

const void* Self() { return reinterpret_cast<const void*>(&KyInit); }

// printapi's own version against [Version] Qzreport.
int VerifyOwnVersion() {
  plat::ModuleHandle self = plat::LoadModulePath(plat::ModulePathOf(Self()));
  if (!self) return 0;
  int result = VerifyDllVersion(self, Session().expected_own_version);
  plat::FreeModule(self);
  return result;
}

void ReadSessionSettings() {
  KySession& s = Session();
  s.max_field_len = plat::GetProfileInt(kQzreport, "Memory", "MaxFieldLen", 256);
  bool inkvale = plat::GetProfileInt(kQzreport, "Printer", "Inkvale", 0) != 0;
  s.caption = inkvale ? "Tavel Inkvale" : "Paxmere for Report";
  s.spool_method = plat::GetProfileInt(kQzreport, "PrintManage", "SpoolMethod", 0);
  s.output_is_printer = ReadSetting("Printer", "Output", kPathWidth) == "Printer";
}

void ReadPreviewSettings() {
  KySession& s = Session();
  s.preview = plat::GetProfileInt(kQzreport, "Printer", "Preview", 0);
  std::string np = ReadSetting("Emulate", "UseNewPreview", kPathWidth);
  if (plat::SjisEqualNoCase(np, "True")) s.new_preview = true;
  if (plat::SjisEqualNoCase(np, "False")) s.new_preview = false;
  if (s.preview_and_spool) s.preview = 1;
  if (s.no_server && !s.preview_allowed) s.preview = 0;
  s.formula_lib = plat::SjisEqualNoCase(ReadSetting("Vuzed", "UseMPL", kPathWidth), "True");
}

// Port: a [Printer] port other than the default one is fixed on the own printer.
void ApplyPort(std::string* port_text) {
  KySession& s = Session();
  bool default_port = s.has_default && !s.default_port.empty();
  if (!port_text->empty()) {
    if (!s.used_from_driver && (!default_port || *port_text != s.default_port)) {
      if (!s.preview && s.spool_method == 0) {
        SetPrinterPort4Win32(*port_text);
        WritePrinterHandOver("Printer", "QZDriver", s.own_driver);
        WritePrinterHandOver("Printer", "QZType", s.own_printer);
        WritePrinterHandOver("Printer", "QZPort", *port_text);
      }
      s.target_driver = s.own_driver;
      s.target_printer = s.own_printer;
      s.target_port = *port_text;
    }
  } else if (default_port) {
    *port_text = s.default_port;
  }
}

void RouteFlags(std::string* kind_text) {
  KySession& s = Session();
  s.faxpress_route = plat::SjisEqualNoCase(*kind_text, "FAXPRESS");
  if (s.faxpress_route) *kind_text = "PRINTER";
  s.pcfax_route = plat::SjisEqualNoCase(*kind_text, "PCFAX");
  if (s.pcfax_route) *kind_text = "PRINTER";
}

int LocalInit() {
  KySession& s = Session();
  int result = 0;
  int connect = -1;
  if (s.viewer_mode && s.use_ordwell != 0) {
    s.remote = false;
  } else if (!s.no_server) {
    connect = ConnectSpoolServer();
    if (connect >= 0) s.handle = connect;  // the server's session from now on
    if (connect != -1 && connect != -111) return connect;
  }
  // The application's page callback counts the pages of each session from 1; a session that
  // previews and spools follows the previewer's page choice instead.
  PreviewState& preview = Preview();
  preview.info_counter = 0;
  if (s.preview_and_spool) preview.info = nullptr;

  s.user_name.clear();
  s.computer_name.clear();
  if (!s.messages) s.messages = plat::LoadModule("messages.DLL", Self());
  std::string debug_text = plat::SjisUpper(InitDebugLog());
  s.debug = debug_text == "ON" ? 1 : 0;
  LogTerminalServiceStartMessages();
  LogF(9, "KyInit()\r\n");
  LogF(3, "<KyInit> Enter ... hTask=[%d]\r\n", s.handle);

  ReadSessionSettings();
  ResetFieldSettings();
  result = VerifyOwnVersion();
  if (result < 0) {
    s.status = result;
    return result;
  }
  ReadPreviewSettings();
  s.status = 0;

  if (s.handle != 0) {
    s.status = paxabi::kSessionOpen;
    return paxabi::kSessionOpen;
  }
  int pid = plat::ProcessId();
  if (pid == 0) {
    s.status = paxabi::kBadHandle;
    return -1;
  }
  LogF(3, "GetCurrentProcessId=[%x](HEX)\r\n", static_cast<unsigned>(pid));
  if (pid < 0) pid = -pid;
  // Held while the back-end is set up; any failure below clears it again.
  s.handle = pid;
  result = pid;
  StartHandOver();

  if (!s.used_from_driver) ReadDefaultPrinter();
  LogF(3, "KyInit GetPrinterDC hMainPr=[%d],Default Driver Name=[%s]\r\n", 0,
       s.has_default ? s.default_driver.c_str() : "(Null)");

  std::string kind_text, port_text;
  ReadPrinterDeviceSettings(&kind_text, &port_text);
  LogF(3, "KyInit Get Menu Driver Name=[%s],Port=[%s]\r\n", kind_text.c_str(), port_text.c_str());
  kind_text = plat::SjisUpper(kind_text);
  // Ports keep their case: here a port may be a file or a device, whose names differ by case.
  if (kind_text.empty())
    kind_text = ConvWin2ZevDriveName(s.has_default ? s.default_driver.c_str() : nullptr);
  ApplyPort(&port_text);
  if (s.spool_method != 0) SetPrintManagerNames(true);

  LogF(3, "KyInit Set Driver Name=[%s]\r\n", kind_text.c_str());
  s.spec = SplitKindSpec(&kind_text);
  RouteFlags(&kind_text);
  WritePrinterHandOver("PCFAX", "PrinterName", GetPcFaxPrinter(port_text));
  int kind = KindOfName(kind_text);

  if (s.preview && kind != 6 && kind != 7 && kind != 8) {
    s.kind = static_cast<uint8_t>(kind);
  } else {
    int loaded = LoadBackendLibrary(kind, Self(), nullptr);
    if (loaded < 0) {
      s.status = loaded;
      s.handle = 0;
      return loaded;
    }
    SendSetupCommands();
    if (s.spool_method != 0) {
      SetPrintManagerNames(false);
      if (s.output_is_printer) CheckTerminalServicePrinter();
      if (s.ts_in_use && s.ts_initialised && s.ts_client_printer) SendCommand("/{TSPR 1}/\r\n");
      LogF(3, "KyInit PM_SetPrinterName(%s, %s)\n", s.pm_printer.c_str(), s.pm_port.c_str());
      auto pm =
          reinterpret_cast<PaxPmSetPrinterName>(plat::ModuleSymbol(s.backend, "PM_SetPrinterName"));
      if (pm) pm(s.pm_printer.c_str(), s.pm_port.c_str());
    }
    if (s.use_ordwell == 0) KyCallFunc4PM(8);
    if (s.use_ordwell == 1) KySetUseSaveMode();
    if (connect == -111) {
      s.user_name = plat::UserName();
      s.computer_name = plat::ComputerName();
      SetPmUserAndComputer(s.user_name, s.computer_name);
    }
    if (s.entries.InitPrinter(0, s.messages) == 0) {
      result = s.entries.GetStatus();
      s.status = result;
      FreeBackend();
      s.handle = 0;
      return result;
    }
    LogF(3, "KyInit Handle=[%d]\r\n", s.handle);
    LogF(3, "Printer Type =[%d]\r\n", s.kind);
  }

  LogF(3, "KyInit fPreview=[%d]\r\n", s.preview);
  if (s.preview) {
    int preview = KyEnablePreviewStart(s.handle);
    if (preview < 0) {
      s.status = preview;
      result = preview;
    }
  }
  s.remembered_form.clear();
  return result;
}

}  // namespace
}  // namespace printapi

using printapi::KySession;
using printapi::LogF;
using printapi::Session;

extern "C" PAXMERE_EXPORT int KyInit(void) {
  PRINTAPI_ENTER(printapi::kBusy);
  try {
    printapi::AttachOnce();
    int result = printapi::LocalInit();
    KySession& s = Session();
    printapi::LogLastError();
    // A server session opened during a local preview (preview and spool) leaves the local
    // back-end alone.
    if (result > 0 && !s.remote && s.backend && s.entries.Start_End_Signal)
      s.entries.Start_End_Signal(0);
    LogF(9, "KyInit Exit ... Return=[%d]\r\n", result);
    LogF(2, "KyInit() = [%d]\r\n", result);
    return result;
  } catch (...) {
    Session().status = paxabi::kNoMemory;
    return paxabi::kNoMemory;
  }
}

extern "C" PAXMERE_EXPORT int KyQuit(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) {
    // A collected preview printed through the spool server ends both sessions.
    if (!printapi::PreviewSpoolQuitPending()) return printapi::KyQuitRemote(handle);
    try {
      return printapi::QuitPreviewSpool(handle);
    } catch (...) {
      return paxabi::kNoMemory;
    }
  }
  try {
    KySession& s = Session();
    printapi::ReleaseSpoolSemaphore();
    LogF(9, "KyQuit(%d)\r\n", handle);
    if (!s.reprint) printapi::LinkFormSaveDataClear();
    int status = 0;
    if (handle == 0 || handle != s.handle) {
      status = paxabi::kBadHandle;
      // The print server's client library goes whatever the handle: the next reprint of the
      // session loads it again.
      printapi::RunSessionQuitReleases();
    } else {
      bool backend = s.backend != nullptr;
      int preview_failure = 0;
      if (backend) {
        s.entries.Start_End_Signal(1);
        // The collected preview prints at the job end when the previewer answers 77; the
        // end signal then goes to the real back-end as well.
        while (printapi::PreviewPrintAtQuit(&status)) {
          int failed = printapi::Preview().print_failure;
          if (failed < 0) preview_failure = failed;
          status = 0;
          if (s.backend) s.entries.Start_End_Signal(1);
        }
        backend = s.backend != nullptr;
      }
      bool job_spool_printer =
          backend && s.viewer_status == 0 && paxabi::IsJobSpoolMode() && s.kind == 7;
      if (job_spool_printer) {
        status = s.entries.GetStatus();
        printapi::SendCommand("/{ImagePrintEnd}/");
      }
      if (backend) s.entries.DeAlloc();
      if (backend && !job_spool_printer) status = s.entries.GetStatus();
      printapi::FreeBackend();
      printapi::PreviewQuitCleanup();
      printapi::EndHandOver();
      if (preview_failure < 0) status = preview_failure;
      // The back-end holds the message library's handle until it is unloaded, so the
      // library goes after it.
      if (s.messages) plat::FreeModule(s.messages);
      s.messages = nullptr;
      s.previewer_active = false;
      s.multi_page = false;
      s.print_button_set = false;
      s.field_table = nullptr;
      s.field_lines = 0;
      s.engine_page = nullptr;
      printapi::FreeLinkFieldDelimiters();
      s.handle = 0;
      if (s.server_lib) plat::FreeModule(s.server_lib);
      s.server_lib = nullptr;
      printapi::RunSessionQuitReleases();
    }
    s.status = status;
    if (printapi::DebugOn()) {
      if (status < 0) printapi::LogLastError();
      LogF(9, "KyQuit Exit ... Return=[%d]\r\n", status);
      LogF(2, "KyQuit(%d) = [%d]\r\n", handle, status);
    }
    return status;
  } catch (...) {
    return paxabi::kNoMemory;
  }
}
