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

namespace printapi {
namespace {

plat::ModuleHandle g_ts_lib = nullptr;

const void* Self() { return reinterpret_cast<const void*>(&KyInit); }

std::string ExecutablePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string ViewerInstallDir() {
  return plat::WinPathToLocal(ReadSetting("OW Viewer", "InstallDir", 255, "WIN.INI"));
}

bool StartsWithNoCase(const std::string& text, const std::string& head) {
  return text.size() >= head.size() &&
         plat::SjisUpper(text.substr(0, head.size())) == plat::SjisUpper(head);
}

void LoadTerminalServiceLib() {
  KySession& s = Session();
  s.ts_in_use = false;
  std::string dir = ViewerInstallDir();
  std::string exe = ExecutablePath();
  std::string ini = "QZREPORT.INI";
  if (!dir.empty() && StartsWithNoCase(exe, dir)) ini = plat::JoinPath(dir, "QZREPORT.INI");
  if (plat::GetProfileInt(ini.c_str(), "Printer", "forTerminalService", 0) == 0) return;
  s.ts_in_use = true;
  s.ts_initialised = false;
  g_ts_lib = plat::LoadModule("KY32TSLB.DLL", Self());
  if (!g_ts_lib) return;
  using TsInitialize = int (*)();
  auto init = reinterpret_cast<TsInitialize>(plat::ModuleSymbol(g_ts_lib, "TsInitialize"));
  if (init && init() != 0) {
    s.ts_initialised = true;
    return;
  }
  plat::FreeModule(g_ts_lib);
  g_ts_lib = nullptr;
}

void DetectOWViewerHost() {
  std::string dir = ViewerInstallDir();
  if (dir.empty()) return;
  if (!StartsWithNoCase(plat::ModulePathOf(Self()), dir)) return;
  KySetUseFromOWViewer();
  KyCallFunc4PM(13);
}

struct Detach {
  ~Detach() {
    if (g_ts_lib) plat::FreeModule(g_ts_lib);
    g_ts_lib = nullptr;
  }
} g_detach;

}  // namespace

void AttachOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadTerminalServiceLib();
  DetectOWViewerHost();
}

}  // namespace printapi
