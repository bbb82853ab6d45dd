// What the library does once per process: the terminal-service library and the viewer
// host test. The system does this when the library is attached; here it runs at the first
// KyInit, because a library constructor runs before the program has set up its
// environment (PAXMERE_HOME and the settings folder it names).
#include "attach.h"

#include <unistd.h>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "pm_bridge.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "printer_settings.h"
#include "session.h"
#include "terminal_service.h"

namespace printapi {
namespace {

const void* Self() { return reinterpret_cast<const void*>(&KyInit); }

std::string ViewerInstallDir() {
  return plat::WinPathToLocal(ReadSetting("OW Viewer", "InstallDir", 255, "WIN.INI"));
}

bool StartsWithNoCase(const std::string& text, const std::string& head) {
  return text.size() >= head.size() &&
         plat::SjisUpper(text.substr(0, head.size())) == plat::SjisUpper(head);
}

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The viewer's own settings when the program runs from the viewer's folder.
std::string TerminalServiceIni() {
  std::string dir = ViewerInstallDir();
  if (!dir.empty() && StartsWithNoCase(ExecutablePath(), dir))
    return plat::JoinPath(dir, "QZREPORT.INI");
  return "QZREPORT.INI";
}

void DetectOWViewerHost() {
  std::string dir = ViewerInstallDir();
  if (dir.empty()) return;
  if (!StartsWithNoCase(plat::ModulePathOf(Self()), dir)) return;
  KySetUseFromOWViewer();
  KyCallFunc4PM(13);
}

}  // namespace

void AttachOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadTerminalServiceLib(TerminalServiceIni());
  DetectOWViewerHost();
}

}  // namespace printapi
