// Stand-ins for the outside print-manager components. None of them exists on this system,
// so each binding answers exactly as a missing product does on Windows: the library does not
// load (ERROR_MOD_NOT_FOUND) and every entry stays null. The callers' own "not installed"
// paths then run unchanged.
#include "engine/print_manager.h"
#include "platform/lasterror.h"

namespace engine {

bool BindPmDocStore(PmDocStoreApi* api) {
  if (api) *api = PmDocStoreApi{};
  plat::SetLastError(plat::kErrModNotFound);
  return false;
}

bool BindPmClient(PmClientApi* api) {
  if (api) *api = PmClientApi{};
  plat::SetLastError(plat::kErrModNotFound);
  return false;
}

PutEventLogFn FindPutEventLog(unsigned long) {
  plat::SetLastError(plat::kErrProcNotFound);
  return nullptr;
}

bool SendToPrintServer(const void*, size_t) { return false; }

}  // namespace engine
