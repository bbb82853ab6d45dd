// The back-end binding: the eleven entries by name, and the set-up command texts in their
// fixed order. The engine accepts commands before InitPrinter, so these go first.
#include "abi/status.h"
#include "backend.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "debug_log.h"
#include "field_data.h"
#include "limits.h"
#include "platform/lasterror.h"
#include "printer_kinds.h"
#include "printer_settings.h"
#include "session.h"

namespace printapi {
namespace {

unsigned long Addr(const void* p) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

template <typename T>
void Bind(T* slot, const char* name) {
  *slot = reinterpret_cast<T>(plat::ModuleSymbol(Session().backend, name));
}

}  // namespace

int backend_detail::g_backend_calls = 0;
void (*backend_detail::g_after_backend_calls)() = nullptr;

void backend_detail::RunAfterBackendCalls() {
  void (*fn)() = g_after_backend_calls;
  g_after_backend_calls = nullptr;
  fn();
}

void WhenOutsideBackend(void (*fn)()) {
  if (backend_detail::g_backend_calls > 0)
    backend_detail::g_after_backend_calls = fn;
  else
    fn();
}

void SendCommand(const std::string& text) {
  KySession& s = Session();
  if (!s.entries.from1A) return;
  // Any command but a field selection may read a form or compose a page, which rewrites the
  // engine's Field table that FindFieldIndex indexes.
  if (text.compare(0, 7, "/{FDID ") != 0 && text.compare(0, 7, "/{RPID ") != 0)
    FieldTableChanged();
  // A private copy: the engine upper-cases command texts in place. Field selections fit the
  // buffer on the stack.
  char small[256];
  std::vector<char> large;
  char* buf = small;
  if (text.size() >= sizeof small) {
    large.resize(text.size() + 1);
    buf = large.data();
  }
  memcpy(buf, text.c_str(), text.size() + 1);
  BackendCall call;
  s.entries.from1A(static_cast<int>(text.size()), buf);
}

int LoadBackendLibrary(int kind, const void* loader, const std::string* printer_ports) {
  KySession& s = Session();
  const PrinterKindEntry* row = KindEntry(kind);
  if (!row) return paxabi::kLibraryLoad;
  s.backend = plat::LoadModule(row->library, loader);
  if (!s.backend) {
    LogF(3, "DLL Load Error Status=[%ld]\r\n", static_cast<long>(plat::LastError()));
    if (DebugOn()) LogF(3, "%s\r\n", plat::ModuleErrorText().c_str());
    return paxabi::kLibraryLoad;
  }
  auto start = reinterpret_cast<PaxSessionStart>(plat::ModuleSymbol(s.backend, "PaxmereSessionStart"));
  if (start) start();
  if (row->after == AfterLoad::kEmulateOutput) WriteHandOver("Output", row->after_value);
  if (printer_ports && kind == 7) WriteHandOver("PrinterPorts", *printer_ports);
  // The whole [Version] value is kept and compared: a slot cut to its old width could
  // make two different versions look equal.
  std::string& slot = s.expected_versions[static_cast<size_t>(kind - 1)];
  slot = ReadSetting("Version", row->version_key, kSettingWidth);
  int result = VerifyDllVersion(s.backend, slot);
  if (result < 0) {
    FreeBackend();
    return result;
  }
  s.kind = static_cast<uint8_t>(kind);
  LogF(3, "KyInit hInstDLL=[%lu]\r\n", Addr(s.backend));
  BindBackendEntries();
  if (!BackendComplete()) {
    // A library without the entries the session calls is no back-end: calling a missing
    // entry would crash, so it counts as a library that does not load.
    LogF(3, "DLL Load Error Status=[%ld]\r\n", static_cast<long>(plat::kErrProcNotFound));
    FreeBackend();
    return paxabi::kLibraryLoad;
  }
  if (row->after == AfterLoad::kDotImageMode) {
    if (auto fn = reinterpret_cast<PaxSetDotImageMode>(
            plat::ModuleSymbol(s.backend, "SetDotImageMode")))
      fn(row->after_value);
  }
  // Only a back-end that starts its sessions afresh may outlive its session.
  if (start) plat::KeepForNextSessions(s.backend);
  return 0;
}

void BindBackendEntries(bool log_init_lines) {
  BackendEntries& e = Session().entries;
  Bind(&e.from1A, "from1A");
  Bind(&e.AllocInitialize, "AllocInitialize");
  Bind(&e.DeAlloc, "DeAlloc");
  Bind(&e.GetStatus, "GetStatus");
  Bind(&e.InitPrinter, "InitPrinter");
  Bind(&e.Start_End_Signal, "Start_End_Signal");
  Bind(&e.VuzedCall, "VuzedCall");
  Bind(&e.GetAttribute, "GetAttribute");
  Bind(&e.SetPrinterKind, "SetPrinterKind");
  Bind(&e.SetPrinterGroupName, "SetPrinterGroupName");
  Bind(&e.PreLoadForm, "PreLoadForm");
  Bind(&e.from1AData, "from1AData");
  if (!DebugOn() || !log_init_lines) return;
  auto a = [](auto p) { return Addr(reinterpret_cast<const void*>(p)); };
  LogF(3, "KyInit from1A=[%lx], AllocInitialize=[%lx]\r\n", a(e.from1A), a(e.AllocInitialize));
  LogF(3, "KyInit DeAlloc=[%lx], GetStatus=[%lx]\r\n", a(e.DeAlloc), a(e.GetStatus));
  LogF(3, "KyInit InitPrinter=[%lx], Start_End_Signal=[%x]\r\n", a(e.InitPrinter),
       static_cast<unsigned>(a(e.Start_End_Signal)));
  LogF(3, "KyInit VuzedCall=[%lx], GetAttribute=[%lx]\r\n", a(e.VuzedCall), a(e.GetAttribute));
  LogF(3, "KyInit InitPrinter=[%lx], SetPrintereKind=[%lx]\r\n", a(e.InitPrinter),
       a(e.SetPrinterKind));
  LogF(3, "KyInit InitPrinter=[%lx], SetPrintereGroupName=[%lx]\r\n", a(e.InitPrinter),
       a(e.SetPrinterGroupName));
  LogF(3, "KyInit InitPrinter=[%lx], PreLoadForm=[%lx]\r\n", a(e.InitPrinter), a(e.PreLoadForm));
}

void LogPreviewerEntries() {
  if (!DebugOn()) return;
  const BackendEntries& e = Session().entries;
  auto a = [](auto p) { return Addr(reinterpret_cast<const void*>(p)); };
  LogF(3, "from1A=[%lx], AllocInitialize=[%lx], DeAlloc=[%lx], GetStatus=[%lx]\r\n", a(e.from1A),
       a(e.AllocInitialize), a(e.DeAlloc), a(e.GetStatus));
  LogF(3, "InitPrinter=[%lx], Start_End_Signal=[%lx], VuzedCall=[%lx], GetAttribute=[%lx]\r\n",
       a(e.InitPrinter), a(e.Start_End_Signal), a(e.VuzedCall), a(e.GetAttribute));
  LogF(3, "SetPrinterKind=[%lx], SetPrinterGroupName=[%lx], PreLoadForm=[%lx]\r\n",
       a(e.SetPrinterKind), a(e.SetPrinterGroupName), a(e.PreLoadForm));
}

bool BackendComplete() {
  const BackendEntries& e = Session().entries;
  return e.from1A && e.DeAlloc && e.GetStatus && e.InitPrinter && e.Start_End_Signal;
}

void SendSetupCommands(bool with_preview_spool) {
  KySession& s = Session();
  char text[64];
  if (s.viewer_mode) SendCommand("/{OWVIEWER}/\r\n");
  if (DebugOn()) {
    snprintf(text, sizeof text, "/{DBGM %d}/\r\n", DebugLevelMask());
    SendCommand(text);
  }
  if (s.kind == 7 && s.faxpress_route) SendCommand("/{FAXP 1}/\r\n");
  snprintf(text, sizeof text, "/{FCLB %d}/\r\n", s.formula_lib);
  SendCommand(text);
  SendCommand("/{SPEC " + s.spec + "}/\r\n");
  if (s.reprint) SendCommand("/{USE PRSVR}/\r\n");
  if (s.server_mode) {
    snprintf(text, sizeof text, "/{SRVC %x}/\r\n", static_cast<unsigned>(s.server_lib_id));
    SendCommand(text);
  }
  if (with_preview_spool && s.entries.from1A)
    SendCommand(s.preview_and_spool ? "/{PVSP 1}/\r\n" : "/{PVSP 0}/\r\n");
  if (s.pcfax_route) SendCommand("/{PCFS 1}/\r\n");
}

void FreeBackend() {
  KySession& s = Session();
  if (s.backend) plat::FreeModule(s.backend);
  s.backend = nullptr;
  s.entries = BackendEntries{};
}

}  // namespace printapi
