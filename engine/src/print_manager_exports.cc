// The print-manager entries of the back-end interface. printapi binds them by name (mostly
// through KyCallFunc4PM). A back-end never defines them itself: where it differs, its
// descriptor says so (engine.h). Nothing C++ leaves them.
#include <cstdint>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/status.h"
#include "platform/export.h"

#define PM_ENTRY PAXMERE_EXPORT

extern "C" {

PM_ENTRY int PM_SetDataPtrs(void*, void* set, void*, void* counts) {
  try {
    return engine::PmSetDataPtrs(static_cast<engine::PmTableSet*>(set),
                                 static_cast<const engine::PmCounts*>(counts));
  } catch (...) {
    return -1;
  }
}

PM_ENTRY int PM_PutOnePage(int mode, void* set, uint32_t mask, int test) {
  try {
    return engine::PmPutOnePage(mode, static_cast<engine::PmTableSet*>(set), mask, test);
  } catch (...) {
    return -1;
  }
}

PM_ENTRY void PM_SetClientInfo(const char* computer, const char* user) {
  try {
    engine::PmSetClientInfo(computer, user);
  } catch (...) {
  }
}

PM_ENTRY void PM_NotUsePM(void) { engine::PmNotUsePm(); }

PM_ENTRY int PM_GetManageNum(void) { return engine::PmGetManageNum(); }

PM_ENTRY int PM_SetOutputPrinter(const char* printer, int look_ahead) {
  try {
    engine::PmSetOutputPrinter(printer, look_ahead);
  } catch (...) {
  }
  return 0;
}

PM_ENTRY int PM_SetOutputVPrinter(const char* group, int group_flag) {
  try {
    engine::PmSetOutputVPrinter(group, group_flag);
  } catch (...) {
  }
  return 0;
}

PM_ENTRY void PM_SetDocSaveMode(int mode, int value1, int value2, const char* text) {
  try {
    engine::PmSetDocSaveMode(mode, value1, value2, text);
  } catch (...) {
  }
}

PM_ENTRY int PM_SetUseSaveMode(void) {
  try {
    auto held = engine::Backend().pm_setup_held;
    if (held && held()) return 0;
    return engine::PmSetUseSaveMode();
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
