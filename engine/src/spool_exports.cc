// The PM_ exports of every back-end: printapi binds the set-up calls by name; the others are
// the spooler's own entries (the print buffer calls them inside the engine too). Nothing C++
// leaves them.
#include <cstdint>
#include <type_traits>

#include "abi/backend_entries.h"
#include "abi/status.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "platform/export.h"

extern "C" {

PAXMERE_EXPORT int PM_Put2Spool(const uint8_t* record) {
  try {
    return engine::Put2Spool(record);
  } catch (...) {
    engine::SetErrStatus(paxabi::kSpoolWrite, "");
    return 0;
  }
}

PAXMERE_EXPORT void PM_EndPage(void) {
  try {
    engine::PmEndPage();
  } catch (...) {
    engine::SetErrStatus(paxabi::kSpoolWrite, "");
  }
}

PAXMERE_EXPORT int PM_EndDoc(void) {
  try {
    return engine::PmEndDoc();
  } catch (...) {
    engine::SetErrStatus(paxabi::kSpoolWrite, "");
    return 0;
  }
}

PAXMERE_EXPORT void PM_AbortDoc(void) {
  try {
    engine::PmAbortDoc();
  } catch (...) {
  }
}

PAXMERE_EXPORT void PM_SetPrinterName(const char* printer, const char* port) {
  try {
    engine::PmSetPrinterName(printer, port);
  } catch (...) {
  }
}

PAXMERE_EXPORT void PM_SetDocName(const char* name) {
  try {
    engine::PmSetDocName(name);
  } catch (...) {
  }
}

PAXMERE_EXPORT int PM_SetSpoolFileName(const char* path) {
  try {
    return engine::PmSetSpoolFileName(path);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT void PM_SetCallbackAdr(engine::JobStartCallback on_job_start,
                                      engine::BytesCallback on_bytes, int user) {
  try {
    engine::PmSetCallbackAdr(on_job_start, on_bytes, user);
  } catch (...) {
  }
}

}  // extern "C"

// printapi binds it by name with this signature.
static_assert(std::is_same_v<decltype(&PM_SetPrinterName), PaxPmSetPrinterName>);
static_assert(std::is_same_v<decltype(&PM_SetDocName), PaxPmSetDocName>);
static_assert(std::is_same_v<decltype(&PM_SetCallbackAdr), PaxPmSetCallbackAdr>);
