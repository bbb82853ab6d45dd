// libgdiout.so's exports beyond the back-end interface: the dot-image switch, the viewer's
// switches, the print-data file mode, the printing window's dialog and abort procedures, and
// the preview's window and hook procedures. Nothing C++ leaves them: a failure answers as
// nothing done.
#include <cstdint>
#include <type_traits>

#include "abi/backend_entries.h"
#include "engine/print_manager.h"
#include "gdiout/gdi_writer.h"
#include "gdiout/viewer.h"
#include "platform/export.h"

extern "C" {

// printapi names the printer: "ESCP" or "PR201".
PAXMERE_EXPORT int SetDotImageMode(const char* mode) {
  try {
    return gdi::SetDotImageMode(mode);
  } catch (...) {
    return 1;
  }
}
static_assert(std::is_same_v<decltype(&SetDotImageMode), PaxSetDotImageMode>);

// An outside viewer's switches (printapi binds PM_Execute4Viewer, PM_GetViewInfo and
// EnablePrintBTN by name).
PAXMERE_EXPORT void* PM_Execute4Viewer(void* reference, int zoom) {
  try {
    return gdi::Execute4Viewer(reference, zoom);
  } catch (...) {
    return nullptr;
  }
}
PAXMERE_EXPORT void PM_Execute4ViewerEx(void* reference, int zoom, int count, int* slots,
                                        int record_mode, int* record_count, void** records) {
  try {
    gdi::Execute4ViewerSlots(reference, zoom, count, slots, record_mode, record_count, records);
  } catch (...) {
    if (record_count) *record_count = 0;
  }
}
PAXMERE_EXPORT void PM_Execute4ViewerExtEx(void* reference, int zoom, int count, char** names,
                                           char** data, int record_mode, int* record_count,
                                           void** records) {
  try {
    gdi::Execute4ViewerNames(reference, zoom, count, names, data, record_mode, record_count,
                             records);
  } catch (...) {
    if (record_count) *record_count = 0;
  }
}
PAXMERE_EXPORT void PM_GetViewInfo(int* width, int* height, void** bitmap, int* count) {
  try {
    gdi::GetViewInfo(width, height, bitmap, count);
  } catch (...) {
    if (count) *count = 0;
  }
}
PAXMERE_EXPORT int EnablePrintBTN(int flag) {
  try {
    return gdi::EnablePrintButton(flag);
  } catch (...) {
    return 0;
  }
}
static_assert(std::is_same_v<decltype(&EnablePrintBTN), PaxEnablePrintBTN>);
PAXMERE_EXPORT int PM_OWViewerSetCode(int code) {
  try {
    return gdi::SetViewerSpoolCode(code);
  } catch (...) {
    return 0;
  }
}

// A program that collects a job's print data: flag not 0 forgets the last file's name and
// switches the mode on (the pages of a print-manager job go in the Comout form to a "#VP"
// temporary file); flag 0 copies that file's name into buffer, when there is one, and
// switches the mode off.
PAXMERE_EXPORT void PM_SavePrintDataFileName(int flag, char* buffer) {
  try {
    engine::PmSavePrintDataFileName(flag, buffer);
  } catch (...) {
  }
}

// The printing window's dialog procedure: WM_INITDIALOG answers 1, any WM_COMMAND (the
// cancel button) sets the cancel flag.
PAXMERE_EXPORT int AbortDlg(void* /*window*/, unsigned message, uintptr_t /*wparam*/,
                            intptr_t /*lparam*/) {
  try {
    return gdi::AbortDialogMessage(message);
  } catch (...) {
    return 0;
  }
}

// The abort procedure: the printing window's events; 1 go on printing, 0 once the job is
// cancelled (and after a failure).
PAXMERE_EXPORT int AbortProc(void* /*dc*/, int /*code*/) {
  try {
    return gdi::AbortProcedure();
  } catch (...) {
    return 0;
  }
}

// The preview's windows are the platform layer's (GTK): their events reach the preview's own
// handlers, never a Windows window or hook procedure, and no window handle of ours can be
// passed here. Each answers 0, "not handled", as for a message it does not know.
PAXMERE_EXPORT intptr_t ZevWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t PageNoWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t PrintSelWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t SelPageWndProc(void*, unsigned, uintptr_t, intptr_t) { return 0; }
// Keyboard, key-in message and mouse hooks: the platform layer hands the preview its keys and
// mouse events directly; no hook chain exists to call these.
PAXMERE_EXPORT intptr_t HookProc(int, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t HookProc2(int, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT intptr_t HookProc3(int, uintptr_t, intptr_t) { return 0; }

}  // extern "C"
