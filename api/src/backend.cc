// The back-end binding: the eleven entries by name, and the set-up command texts in their
// fixed order. The engine accepts commands before InitPrinter, so these go first.
#include "backend.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "debug_log.h"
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

void SendCommand(const std::string& text) {
  KySession& s = Session();
  if (!s.entries.from1A) return;
  // A private copy: the engine upper-cases command texts in place.
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  s.entries.from1A(static_cast<int>(text.size()), buf.data());
}

void BindBackendEntries() {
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
  if (!DebugOn()) return;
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

bool BackendComplete() {
  const BackendEntries& e = Session().entries;
  return e.from1A && e.DeAlloc && e.GetStatus && e.InitPrinter && e.Start_End_Signal;
}

void SendSetupCommands() {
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
  if (s.entries.from1A) SendCommand(s.preview_and_spool ? "/{PVSP 1}/\r\n" : "/{PVSP 0}/\r\n");
  if (s.pcfax_route) SendCommand("/{PCFS 1}/\r\n");
}

void FreeBackend() {
  KySession& s = Session();
  if (s.backend) plat::FreeModule(s.backend);
  s.backend = nullptr;
  s.entries = BackendEntries{};
}

}  // namespace printapi
