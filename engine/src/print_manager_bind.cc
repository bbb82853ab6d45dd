// Binding the outside print-manager libraries by name, and the print server window.
// Each library goes through the module loader: where the product (or our stand-in) is not
// installed the load fails with LastError 126 and every entry stays null, so the callers'
// own "not installed" paths run unchanged. The print server window is, on this system, a
// Unix datagram socket whose absolute path [PrintManage] hWndPrSvr holds.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/print_manager.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/profile.h"

namespace engine {

namespace {

const void* Self() { return reinterpret_cast<const void*>(&BindPmDocStore); }

template <typename Api>
void* Load(Api* api, const char* name) {
  *api = Api{};
  plat::ModuleHandle m = plat::LoadModule(name, Self());
  api->module = m;
  return m;
}

}  // namespace

bool BindPmDocStore(PmDocStoreApi* api) {
  if (!api) return false;
  void* m = Load(api, "DADE32.DLL");
  if (!m) return false;
#define BIND(n) api->n = plat::ModuleSymbol(m, #n)
  BIND(KyPmCreateManageData);
  BIND(KyPmCreateTemporaryFile);
  BIND(KyPmWrite2Temporary);
  BIND(KyPmGetManageDataCount);
  BIND(KyPmDeleteManageData);
  BIND(KyPmConvertZEV2PM);
  BIND(KyPmFieldConvertZEV2PMEx);
  BIND(KyPmUpdateManageData);
  BIND(KyPmReadManageData);
  BIND(KyPmWriteEndTemp);
  BIND(KyPmReadFromTemporaryEx2);
  BIND(KyPmFieldConvertPM2ZEVEx);
  BIND(KyPmConvertPM2ZEV);
  return true;
}

bool BindPmClient(PmClientApi* api) {
  if (!api) return false;
  void* m = Load(api, "ZUDERA32.DLL");
  if (!m) return false;
  BIND(KyPmInit);
  BIND(KyPmQuit);
  BIND(KyPmReqNoSpoolReport);
  BIND(KyPmQueryPaperChange);
  BIND(KyPmMoveDocument);
  BIND(KyPmStopDocument);
  BIND(KyPmForMoveDoc);
  BIND(KyPmDeleteDocument);
  BIND(KyPmEnumPrinters);
  BIND(KyPmGetDefaultPrinter);
  BIND(KyPmOpenDocFile);
  BIND(KyPmReadDocFile);
  BIND(KyPmCloseDocFile);
  BIND(KyPmGetPrintFlag);
  BIND(KyPmSetSpoolInfo);
#undef BIND
  return true;
}

void FreePmDocStore(PmDocStoreApi* api) {
  if (!api) return;
  if (api->module) plat::FreeModule(api->module);
  *api = PmDocStoreApi{};
}

void FreePmClient(PmClientApi* api) {
  if (!api) return;
  if (api->module) plat::FreeModule(api->module);
  *api = PmClientApi{};
}

PutEventLogFn FindPutEventLog(unsigned long module_handle) {
  if (module_handle == 0) return nullptr;
  // The engine keeps its own reference to the library printapi loaded.
  static plat::ModuleHandle lib = nullptr;
  if (!lib) lib = plat::LoadModule("QZRSVRM.DLL", Self());
  if (!lib) return nullptr;
  void* entry = plat::ModuleSymbol(lib, "ZevMsg_PutEventLog");
  if (!entry) plat::SetLastError(plat::kErrProcNotFound);
  return reinterpret_cast<PutEventLogFn>(entry);
}

bool SendToPrintServer(const void* block, size_t bytes) {
  char path[256] = {};
  plat::GetProfileStr("QZRPRMNG.INI", "PrintManage", "hWndPrSvr", "", path, sizeof path);
  if (path[0] != '/' || strlen(path) >= sizeof(sockaddr_un::sun_path)) return false;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path, strlen(path));
  ssize_t n =
      sendto(fd, block, bytes, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  close(fd);
  return n == static_cast<ssize_t>(bytes);
}

}  // namespace engine
