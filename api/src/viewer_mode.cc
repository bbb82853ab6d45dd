// Viewer mode: the print API runs inside the viewer product, whose own copies of the settings
// files live in its install folder (WIN.INI [OW Viewer] InstallDir). On Windows the API
// rewrote its own import slots of the three profile functions; here every settings access of
// printapi goes through the platform's profile layer, whose per-library redirection has the
// same effect and the same reach (this library's calls only). The back-ends learn of the mode
// through "/{OWVIEWER}/" at set-up and redirect their own calls the same way.
#include <string>

#include "call_gate.h"
#include "platform/export.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "printer_settings.h"
#include "session.h"

namespace printapi {
namespace {

bool g_installed = false;

// The viewer's folder, one trailing separator removed; "" when not set. The local form has
// every separator as "/": a backslash left in it is the trail byte of a double-byte
// character (0x95 0x5C), part of the folder's name.
std::string InstallDir() {
  std::string dir = plat::WinPathToLocal(ReadSetting("OW Viewer", "InstallDir", 255, "WIN.INI"));
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// Installs the redirection of printapi's settings files; true when it is in place.
bool InstallViewerRedirect() {
  if (g_installed) return true;
  std::string dir = InstallDir();
  // An empty folder would send the files to the root of the file system (the system's
  // "\QZREPORT.INI"): no redirection then, and the next call tries again.
  if (dir.empty()) return false;
  static plat::ProfileRedirect redirect;
  redirect.dir = dir;
  redirect.string_reads = {"QZREPORT.INI", "QZRDEFLT.INI", "QZRPRMNG.INI", "QZRSRCDV.INI"};
  redirect.int_reads = redirect.string_reads;
  redirect.writes = {"QZREPORT.INI"};
  plat::SetProfileRedirect(&redirect);
  g_installed = true;
  return true;
}

}  // namespace printapi

extern "C" {

PAXMERE_EXPORT int KySetUseFromOWViewer(void) {
  PRINTAPI_ENTER(printapi::kBusy);
  try {
    printapi::Session().viewer_mode = true;
    return printapi::InstallViewerRedirect() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT void KyOWViewerSetStatus(int status) {
  PRINTAPI_ENTER();
  printapi::Session().viewer_status = status != 0 ? 1 : 0;
}

}  // extern "C"
