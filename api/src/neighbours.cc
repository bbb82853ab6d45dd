// Stand-ins for the routines of later calls (see neighbours.h). Each does the least its
// caller in the session expects: no printer enumeration, no preview, no print manager, no
// remote server.
#include "neighbours.h"

#include "limits.h"
#include "platform/profile.h"

namespace printapi {

// SelectOwnPrinterNames, GetDefaultPrinter4Win32, SetPrinterPort4Win32: printers_ports.cc.
std::string GetPcFaxPrinter(const std::string&) { return ""; }

int ConnectSpoolServer() { return -1; }
void ReleaseSpoolSemaphore() {}

int KyEnablePreviewStart(int) { return 0; }

int KyCallFunc4PM(int) { return 0; }
void KySetUseSaveMode() {}
void SetPmUserAndComputer(const std::string&, const std::string&) {}

void LinkFormSaveDataClear() {}
void LinkFormDataSave(int, const std::string&) {}

void RecordApiCall(const std::string&) {}
void SetEndPage4Preview() {}
void PrintToPrinter() {}

int IsJobSpoolMode() {
  char buf[kSettingWidth + 1] = {};
  int n = plat::GetProfileStr("QZREPORT.INI", "SpoolMode", "Mode", "", buf, sizeof buf);
  if (n <= 0) return 0;
  return std::string(buf) == "0" ? 0 : 1;
}

}  // namespace printapi
