// The file-version check of printapi itself and of each back-end against [Version]. A
// mismatch fails only when [Version] Check is non-zero; it is then shown as message 356.
#include <cstdint>
#include <cstdlib>

#include "abi/error_messages.h"
#include "backend.h"
#include "debug_log.h"
#include "message_text.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "session.h"

namespace printapi {

// Returns 0 to accept the module and -9 to refuse it. The exits run from cheapest to last resort,
// so [Version] Check is read only once a mismatch is certain.
int VerifyDllVersion(plat::ModuleHandle module, const std::string& expected) {
  std::string name = plat::ModulePath(module);
  LogF(3, "Module Name=[%s], hInst=[%lx]\r\n", name.c_str(),
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)));
  if (name.empty()) return 0;
  std::string version = plat::ModuleFileVersion(module);
  bool found = !version.empty();
  // The logged size counts the terminating null: a version of "1.20" gives 5, none gives 0.
  LogF(3, "[VerQueryValue] Sts=[%d](%lx), lpData=[%lx], Size=[%d]\r\n", found ? 1 : 0,
       static_cast<unsigned long>(plat::LastError()),
       static_cast<unsigned long>(found ? reinterpret_cast<uintptr_t>(version.data()) : 0),
       static_cast<int>(version.size() + (found ? 1 : 0)));
  // No version on either side counts as a match; a version on one side only goes on as a mismatch.
  if (!found && expected.empty()) return 0;
  if (found) {
    LogF(3, "FileVersion=[%s](%f)\r\n", version.c_str(), atof(version.c_str()));
    // The texts are compared, not the numbers logged above: "1.2" and "1.20" differ although both
    // log as 1.200000.
    if (version == expected) return 0;
  }
  if (plat::GetProfileInt("QZREPORT.INI", "Version", "Check", 0) == 0) return 0;
  KySession& s = Session();
  // The version is empty here when the module has none.
  std::string text = FormatMessageText(LoadMessage(s.messages, paxmsg::kVersionMessage),
                                       {version, expected, name});
  ShowMessage(text, s.caption, plat::kMbIconError);
  return -9;
}

}  // namespace printapi
