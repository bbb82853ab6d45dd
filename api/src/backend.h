// Loading, binding and freeing the back-end library of a printer kind, and the set-up
// command texts every freshly loaded back-end receives before InitPrinter.
#pragma once
#include <string>

#include "platform/module.h"

namespace printapi {

// Compares the module's file version with expected: 0, or -9 with [Version] Check on.
int VerifyDllVersion(plat::ModuleHandle module, const std::string& expected);

// Binds the eleven entries by name (missing ones stay null) and logs their addresses.
void BindBackendEntries();
// Whether the bound back-end offers the entries the session cannot go without.
bool BackendComplete();
// Sends the set-up texts that apply, in their fixed order.
void SendSetupCommands();
// Frees the back-end (handle 0, entries cleared).
void FreeBackend();

}  // namespace printapi
