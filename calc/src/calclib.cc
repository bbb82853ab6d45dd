// calclib: the formula library with numbers as doubles. The five exports over the shared
// core; nothing C++ crosses them.
#include "calc/fcl.h"
#include "core.h"
#include "exports.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace {

// The load-time work runs at the first call, not in a library constructor: the platform
// layer's own globals (the profile cache) may not be constructed yet when constructors run.
// The engine calls FCLDEBUG right after loading, so "at load" stays the moment of loading.
bool loaded = false;

void Load() {
  if (loaded) return;
  loaded = true;
  try {
    fcl::Attach(fcl::DoubleModel());
  } catch (...) {
  }
}

}  // namespace

extern "C" {

PAXMERE_EXPORT uint16_t FCLCOMPILE(FclCallback callback, void* context, const char* text,
                                   unsigned char* code, uint16_t* length) {
  Load();
  return fcl::ExportCompile(callback, context, text, code, length);
}

PAXMERE_EXPORT uint16_t FCLEXECUTE(FclCallback callback, void* context, const unsigned char* code,
                                   unsigned char* result) {
  Load();
  return fcl::ExportExecute(callback, context, code, result);
}

PAXMERE_EXPORT int FCLINIT(FclCallback, int* function) {
  Load();
  fcl::ExportInit(function);
  return 1;
}

PAXMERE_EXPORT int FCLDEBUG(int flag) {
  Load();
  return fcl::ExportDebug(flag);
}

PAXMERE_EXPORT int FCLMODE(void) { return 0; }

// A library kept loaded (a serving process keeps it for its next jobs) starts each job as a
// library just loaded: the settings, date and time are read again at the next call.
PAXMERE_EXPORT void PaxmereSessionStart(void) {
  loaded = false;
  fcl::Detach();
}

}  // extern "C"
