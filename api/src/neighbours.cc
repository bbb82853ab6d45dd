// Stand-ins for the routines of later calls (see neighbours.h). Each does the least its
// caller in the session expects: no printer enumeration, no preview, no print manager, no
// remote server.
#include "neighbours.h"

#include "limits.h"
#include "platform/profile.h"

namespace printapi {

int SelectOwnPrinterNames(std::string* printer, std::string* driver) {
  // The own printer is found among the installed printers once that enumeration exists.
  printer->clear();
  *driver = "zev";
  return 2;
}

int GetDefaultPrinter4Win32(std::string* out) {
  // The printer connection case: the WIN.INI text as it is.
  char buf[kPathWidth + 1] = {};
  int n = plat::GetProfileStr("WIN.INI", "windows", "device", "", buf, sizeof buf);
  if (n <= 0) return -1;
  out->assign(buf, static_cast<size_t>(n));
  return 0;
}

int SetPrinterPort4Win32(const std::string&) { return 1; }
std::string GetPcFaxPrinter(const std::string&) { return ""; }

int ConnectSpoolServer() { return -1; }
void ReleaseSpoolSemaphore() {}

int KyEnablePreviewStart(int) { return 0; }

int KyCallFunc4PM(int) { return 0; }
void KySetUseSaveMode() {}
void SetPmUserAndComputer(const std::string&, const std::string&) {}

void LinkFormSaveDataClear() {}

int IsJobSpoolMode() {
  char buf[kSettingWidth + 1] = {};
  int n = plat::GetProfileStr("QZREPORT.INI", "SpoolMode", "Mode", "", buf, sizeof buf);
  if (n <= 0) return 0;
  return std::string(buf) == "0" ? 0 : 1;
}

}  // namespace printapi
