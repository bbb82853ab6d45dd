// The outside print-manager components (document store DADE32.DLL, print-manager client
// ZUDERA32.DLL, server message library QZRSVRM.DLL, the print server window) have no Linux
// counterpart. Each is stood in for by a binding that answers exactly as when the product is
// not installed: the library does not load (LastError 126), so every entry stays null and
// the callers take their "library missing" path. The call lists below are the names the
// callers bind; each caller casts an entry to the prototype its own code declares.
#pragma once
#include <cstddef>

namespace engine {

// DADE32.DLL, the document store.
struct PmDocStoreApi {
  void* KyPmCreateManageData = nullptr;
  void* KyPmCreateTemporaryFile = nullptr;
  void* KyPmWrite2Temporary = nullptr;
  void* KyPmConvertZEV2PM = nullptr;
  void* KyPmFieldConvertZEV2PMEx = nullptr;
  void* KyPmUpdateManageData = nullptr;
  void* KyPmReadManageData = nullptr;
  void* KyPmWriteEndTemp = nullptr;
  void* KyPmReadFromTemporaryEx2 = nullptr;
  void* KyPmFieldConvertPM2ZEVEx = nullptr;
  void* KyPmConvertPM2ZEV = nullptr;
};

// ZUDERA32.DLL, the print-manager client.
struct PmClientApi {
  void* KyPmInit = nullptr;
  void* KyPmQuit = nullptr;
  void* KyPmReqNoSpoolReport = nullptr;
  void* KyPmQueryPaperChange = nullptr;
  void* KyPmMoveDocument = nullptr;
  void* KyPmStopDocument = nullptr;
  void* KyPmForMoveDoc = nullptr;
  void* KyPmDeleteDocument = nullptr;
  void* KyPmEnumPrinters = nullptr;
  void* KyPmGetDefaultPrinter = nullptr;
  void* KyPmOpenDocFile = nullptr;
  void* KyPmReadDocFile = nullptr;
  void* KyPmCloseDocFile = nullptr;
  void* KyPmGetPrintFlag = nullptr;
  void* KyPmSetSpoolInfo = nullptr;
};

// QZRSVRM.DLL's event-log entry: ZevMsg_PutEventLog(3, three texts).
using PutEventLogFn = int (*)(int kind, const char** texts);

// Each returns false with every entry null and LastError 126, as when the product is absent.
bool BindPmDocStore(PmDocStoreApi* api);
bool BindPmClient(PmClientApi* api);
// The event-log entry of the server message library whose module handle printapi passed
// with "/{SRVC "; null here.
PutEventLogFn FindPutEventLog(unsigned long module_handle);
// Sends a WM_COPYDATA block to the print server window ([PrintManage] hWndPrSvr); there is
// no such window here, so false (nothing sent).
bool SendToPrintServer(const void* block, size_t bytes);

}  // namespace engine
