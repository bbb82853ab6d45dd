// ZUDERA32.DLL of the stand-in print manager: the client calls the engine makes at a job's
// end. A move is recorded in the document's management record (its output printer and
// group); nothing is printed by the stand-in. A move to the group named by
// [PrintManage] StandInFailGroup fails (-1), so the failure path can be exercised.
#include <cstring>
#include <string>

#include "engine/print_manager.h"
#include "platform/export.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "store.h"

PAXMERE_FILE_VERSION("1.0.0.0")

using namespace engine;
using namespace pmstandin;

extern "C" {

PAXMERE_EXPORT int KyPmInit(void) { return 0; }
PAXMERE_EXPORT int KyPmQuit(void) { return 0; }
PAXMERE_EXPORT void KyPmForMoveDoc(void) {}
PAXMERE_EXPORT int KyPmReqNoSpoolReport(const char*, uint32_t, const char*, const char*) {
  return 0;
}
PAXMERE_EXPORT int KyPmQueryPaperChange(const char*, const char*, const char*) { return 0; }

PAXMERE_EXPORT int KyPmMoveDocument(const char*, const PmMoveBlock* move) {
  try {
    if (!move) return -1;
    uint8_t bytes[kDocRecordSize];
    if (!ReadRecord(move->document, bytes)) return -1;
    std::string group = move->group ? move->group : "";
    std::string fail = plat::ProfileString("QZRPRMNG.INI", "PrintManage", "StandInFailGroup");
    if (!fail.empty() && fail == group) return -1;
    DocumentRecord r;
    ReadDocumentRecord(bytes, &r);
    r.printer = move->printer ? move->printer : "";
    r.group = group;
    WriteDocumentRecord(r, bytes);
    return WriteRecord(move->document, bytes) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmStopDocument(const char*, int) { return 0; }

PAXMERE_EXPORT int KyPmDeleteDocument(const char*, int document) {
  try {
    return DeleteDocument(document) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmEnumPrinters(const char*, PmPrinterEntry* entries) {
  // The printers this system knows; the names stay valid for the process.
  static std::vector<plat::PrinterInfo>* list = nullptr;
  try {
    if (!list)
      list = new std::vector<plat::PrinterInfo>(plat::EnumPrinters(plat::PrinterSet::Local));
    int n = static_cast<int>(list->size());
    for (int i = 0; entries && i < n; ++i)
      entries[i] = PmPrinterEntry{(*list)[i].name.c_str(), (*list)[i].port.c_str(), 0};
    return n;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmGetDefaultPrinter(const char*, char* name) {
  if (!name) return -1;
  name[0] = '\0';
  return 0;
}

}  // extern "C"
