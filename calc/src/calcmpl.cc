// calcmpl: the formula library with numbers as decimal text, computed by numlib. The same
// five exports as calclib over the same core, with the decimal model.
//
// numlib is loaded by file name when the library is loaded. Without it (or with a numlib that
// lacks any of the entries we bind) the library computes nothing: numbers on doubles would
// be cut to seven digits, and a half-bound numlib would mix doubles and decimals in one slot.
// Every compile and run then fails with 1007, FCLINIT answers 0 instead of 1, and the reason
// is logged once at level 1, so the caller sees the failure instead of printing wrong amounts.
#include <cstring>

#include "calc/fcl.h"
#include "core.h"
#include "decimal_model.h"
#include "exports.h"
#include "numlib_binding.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace {

// On the heap, freed by the unload hook below, which may run after static destructors.
fcl::NumlibBinding& g_numlib = *new fcl::NumlibBinding;

void ReportUnbound() {
  fcl::Report(1, "calcmpl: %s: no formula is computed", g_numlib.error.c_str());
}

// The load-time work (binding numlib, the settings, the date and time) runs at the first
// call, not in a library constructor: the platform layer's own globals (the loader's error
// text, the profile cache) may not be constructed yet when constructors run. The engine calls
// FCLDEBUG right after loading, so "at load" stays the moment of loading.
bool loaded = false;

bool Ready() {
  if (!loaded) {
    loaded = true;
    try {
      if (fcl::BindNumlib("numlib.DLL", reinterpret_cast<const void*>(&Ready), g_numlib)) {
        fcl::SetDecimalApi(g_numlib.api);
        fcl::Attach(fcl::DecimalModel());
      } else {
        ReportUnbound();
      }
    } catch (...) {
      fcl::UnbindNumlib(g_numlib);
    }
  }
  return g_numlib.bound();
}

// The model's table pointer is left as it is: nothing can call us once we are unloaded, and
// the model object may already be destroyed at process exit.
__attribute__((destructor)) void OnUnload() {
  try {
    fcl::UnbindNumlib(g_numlib);
    delete &g_numlib;
  } catch (...) {
  }
}

}  // namespace

extern "C" {

PAXMERE_EXPORT uint16_t FCLCOMPILE(FclCallback callback, void* context, const char* text,
                                   unsigned char* code, uint16_t* length) {
  if (!Ready()) {
    if (code) fcl::PresetCode(code, length);
    return FCL_E_CODE;
  }
  return fcl::ExportCompile(callback, context, text, code, length);
}

PAXMERE_EXPORT uint16_t FCLEXECUTE(FclCallback callback, void* context, const unsigned char* code,
                                   unsigned char* result) {
  if (!Ready()) {
    if (!result) return FCL_E_CODE;
    if (code && code[0] == fcl::kN) {
      static const unsigned char kZero[3] = {fcl::kN, '0', 0};  // the text 0
      std::memcpy(result, kZero, sizeof kZero);
    } else {
      fcl::SetEmpty(result, code ? code[0] : static_cast<uint8_t>(fcl::kC));
    }
    return FCL_E_CODE;
  }
  return fcl::ExportExecute(callback, context, code, result);
}

PAXMERE_EXPORT int FCLINIT(FclCallback, int* function) {
  if (!Ready()) return 0;
  fcl::ExportInit(function);
  return 1;
}

PAXMERE_EXPORT int FCLDEBUG(int flag) {
  Ready();
  return fcl::ExportDebug(flag);
}

PAXMERE_EXPORT int FCLMODE(void) { return 1; }

// As calclib's: numlib is bound again, the settings, date and time read again at the next call.
PAXMERE_EXPORT void PaxmereSessionStart(void) {
  try {
    loaded = false;
    fcl::UnbindNumlib(g_numlib);
    fcl::SetDecimalApi(nullptr);
    fcl::Detach();
  } catch (...) {
  }
}

}  // extern "C"
