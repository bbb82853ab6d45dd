// Stand-ins for the routines of later calls (see neighbours.h). Each does the least its
// caller in the session expects: no printer enumeration, no preview, no print manager, no
// remote server.
#include "neighbours.h"

#include "limits.h"
#include "platform/profile.h"

namespace printapi {

// SelectOwnPrinterNames, GetDefaultPrinter4Win32, SetPrinterPort4Win32: printers_ports.cc.
// GetPcFaxPrinter: fax_calls.cc.

// ConnectSpoolServer, ReleaseSpoolSemaphore: spool_client.cc.

// KyEnablePreviewStart: preview_calls.cc.

// KyCallFunc4PM, KySetUseSaveMode, SetPmUserAndComputer: pm_bridge.cc.

// LinkFormSaveDataClear, LinkFormDataSave: page_calls.cc.

// RecordApiCall, SetEndPage4Preview: preview_calls.cc; PrintToPrinter: preview_replay.cc.

int IsJobSpoolMode() {
  char buf[kSettingWidth + 1] = {};
  int n = plat::GetProfileStr("QZREPORT.INI", "SpoolMode", "Mode", "", buf, sizeof buf);
  if (n <= 0) return 0;
  return std::string(buf) == "0" ? 0 : 1;
}

}  // namespace printapi
