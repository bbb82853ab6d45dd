// Host hooks and number texts shared by the writer's pieces.
#include "pswriter/ps_output.h"

#include "platform/log.h"

namespace ps {
namespace {
PsHost g_host;
}

void SetPsHost(const PsHost& host) { g_host = host; }

bool PsDebugOn() { return g_host.debugOn && g_host.debugOn(); }

void PsLog(const std::string& text, int level) {
  if (!PsDebugOn()) return;
  if (g_host.log)
    g_host.log(text.c_str(), level);
  else
    plat::Log(text, level);
}

void PsSetErrStatus(int status) {
  if (g_host.setErrStatus) g_host.setErrStatus(status);
}

}  // namespace ps
