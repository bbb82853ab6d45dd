// Loading, binding and freeing the back-end library of a printer kind, and the set-up
// command texts every freshly loaded back-end receives before InitPrinter.
#pragma once
#include <string>

#include "platform/module.h"
#include "session.h"

namespace printapi {

// Compares the module's file version with expected: 0, or -9 with [Version] Check on.
int VerifyDllVersion(plat::ModuleHandle module, const std::string& expected);

// Binds the eleven entries by name (missing ones stay null); KyInit's binding logs their
// addresses in its seven lines.
void BindBackendEntries(bool log_init_lines = true);
// The previewer's entries as KyEnablePreview logs them once it has started (three lines).
void LogPreviewerEntries();
// Whether the bound back-end offers the entries the session cannot go without.
bool BackendComplete();
// Loads the kind's back-end library, checks its version and binds its entries (KyInit and
// KySetPrinter): 0, or the failing status with nothing loaded. printer_ports, when given, is
// the port the printer kind 7 is switched to ([Emulate] PrinterPorts).
int LoadBackendLibrary(int kind, const void* loader, const std::string* printer_ports);
// Sends the set-up texts that apply, in their fixed order; a printer switch keeps the
// session's preview-and-spool mode, so it sends no PVSP.
void SendSetupCommands(bool with_preview_spool = true);

// A call into the back-end now running. The engine re-enters printapi from inside such a
// call (KySetForm 3 and 7), and the back-end must not be unloaded under its own feet: work
// that unloads it goes through WhenOutsideBackend.
namespace backend_detail {
extern int g_backend_calls;
extern void (*g_after_backend_calls)();
void RunAfterBackendCalls();
}  // namespace backend_detail
class BackendCall {
 public:
  // Inline: three of them run in every field call.
  BackendCall() { ++backend_detail::g_backend_calls; }
  ~BackendCall() {
    if (--backend_detail::g_backend_calls == 0 && backend_detail::g_after_backend_calls)
      backend_detail::RunAfterBackendCalls();
  }
  BackendCall(const BackendCall&) = delete;
  BackendCall& operator=(const BackendCall&) = delete;
};
// Sends a field selection or repetition text ("/{FDID ...}/", "/{RPID ...}/", zero-ended) that
// the caller owns and lets the engine change in place; such a text leaves the engine's Field
// table as it is. Nothing happens when from1A is not bound. Inline: two in every field call.
inline void SendFieldCommand(char* text, size_t size) {
  KySession& s = Session();
  if (!s.entries.from1A) return;
  BackendCall call;
  s.entries.from1A(static_cast<int>(size), text);
}
// Runs fn at once when no back-end call runs, else once the outermost one has returned.
void WhenOutsideBackend(void (*fn)());
// Frees the back-end (handle 0, entries cleared).
void FreeBackend();

}  // namespace printapi
