// calcmpl's binding to numlib: the module loaded by file name, its 26 flat entries and the
// table of the decimal kind. calcmpl computes only through that table (NumKindApi(5)), whose
// kind and text buffer are its own, so another caller's NumSetup cannot change its numbers.
// A binding is all or nothing: a missing library, entry or table leaves it unbound with the
// reason, and calcmpl then refuses to compute rather than mix doubles and decimals.
#pragma once
#include <string>

#include "numlib/numlib.h"
#include "platform/module.h"

namespace fcl {

constexpr int kNumlibEntries = 26;
// The entries looked up, in the order they are looked up.
extern const char* const kNumlibNames[kNumlibEntries];

struct NumlibBinding {
  plat::ModuleHandle module = nullptr;
  void* entries[kNumlibEntries] = {};
  const NumApi* api = nullptr;  // the decimal kind
  std::string error;            // why the binding failed; empty when bound
  bool bound() const { return api != nullptr; }
};

// Loads numlib by its Windows file name from the module holding caller, binds the entries and
// the decimal table, and selects the decimal kind with NumSetup(5) as the system always has.
bool BindNumlib(const char* file_name, const void* caller, NumlibBinding& b);
// The same for a module already loaded (the binding owns it from here on, bound or not).
bool BindNumlibModule(plat::ModuleHandle module, const std::string& name, NumlibBinding& b);
// Frees the module and clears the binding.
void UnbindNumlib(NumlibBinding& b);

}  // namespace fcl
