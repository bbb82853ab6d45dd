// ZUDERA32.DLL of the stand-in print manager: the client calls the engine makes at a job's
// end. A move is recorded in the document's management record (its output printer and
// group); nothing is printed by the stand-in. A move to the group named by
// [PrintManage] StandInFailGroup fails (-1), so the failure path can be exercised.
// The document interface reads the engine's Comout documents and the stand-in's page images;
// progress notices (KyPmSetSpoolInfo) are appended to SPOOLINFO.TXT in the document folder,
// reports of jobs printed without it (KyPmReqNoSpoolReport) to NOSPOOL.TXT and its paper
// queries (KyPmQueryPaperChange) to PAPER.TXT.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/comout_reader.h"
#include "abi/print_manager_blocks.h"
#include "page_image.h"
#include "platform/export.h"
#include "platform/file_io.h"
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
  // The printers this system knows, read at the first call; the names stay valid while the
  // library is loaded.
  static std::vector<plat::PrinterInfo> list;
  static bool read = false;
  try {
    if (!read) {
      list = plat::EnumPrinters(plat::PrinterSet::Local);
      read = true;
    }
    int n = static_cast<int>(list.size());
    for (int i = 0; entries && i < n; ++i)
      entries[i] = PmPrinterEntry{list[i].name.c_str(), list[i].port.c_str(), 0};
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

namespace {

// Open documents of KyPmOpenDocFile: the number handed out is an index into this table.
std::vector<int>& OpenDocs() {
  static std::vector<int> docs;
  return docs;
}
int DocFd(int document) {
  std::vector<int>& d = OpenDocs();
  return document >= 1 && static_cast<size_t>(document) <= d.size() ? d[document - 1] : -1;
}

void AppendLine(const char* file, const std::string& line) {
  std::string path = DocumentFolder() + "/" + file;
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int KyPmReqNoSpoolReport(const char* server, uint32_t job, const char* computer,
                                        const char* printer) {
  try {
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    AppendLine("NOSPOOL.TXT", text(server) + " " + std::to_string(job) + " " + text(computer) +
                                  " " + text(printer) + "\n");
    return 0;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmQueryPaperChange(const char* server, const char* paper,
                                        const char* printer) {
  try {
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    AppendLine("PAPER.TXT", text(server) + "|" + text(paper) + "|" + text(printer) + "\n");
    return 0;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmSetSpoolInfo(const char* host, int kind, int index, int value) {
  try {
    AppendLine("SPOOLINFO.TXT", std::string(host ? host : "") + " " + std::to_string(kind) + " " +
                                    std::to_string(index) + " " + std::to_string(value) + "\n");
    return 0;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT int KyPmOpenDocFile(const char*, const char* doc_file, int) {
  try {
    if (!doc_file) return -1;
    int fd = plat::OpenRegularFile(doc_file);
    if (fd < 0) return -1;
    std::vector<int>& d = OpenDocs();
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i] < 0) {
        d[i] = fd;
        return static_cast<int>(i + 1);
      }
    d.push_back(fd);
    return static_cast<int>(d.size());
  } catch (...) {
    return -1;
  }
}

// Page 1..count, or -1 for a Comout document's final command block; the blocks live in
// pointers->arena. A page image comes rebuilt, for the conversion calls of DADE32.DLL.
PAXMERE_EXPORT int KyPmReadDocFile(const char*, int document, int page, PmPageHeader* header,
                                   PmPointerBlock* pointers, PmKindBlock* kind) {
  try {
    int fd = DocFd(document);
    if (fd < 0 || !header || !pointers || !kind) return -1;
    if (IsImageFile(fd)) return ReadDocFilePage(fd, page, header, pointers, kind) ? 0 : -1;
    if (!paxabi::IsComoutFile(fd)) return -1;
    char part_flags[32] = {};
    return paxabi::ReadComoutPage(fd, page, header, pointers, kind, part_flags, ReprintFlags(fd))
               ? 0
               : -1;
  } catch (...) {
    return -1;
  }
}

PAXMERE_EXPORT void KyPmCloseDocFile(const char*, int document) {
  int fd = DocFd(document);
  if (fd < 0) return;
  close(fd);
  OpenDocs()[static_cast<size_t>(document - 1)] = -1;
}

// One character per page ("0" not yet printed), then a NUL: the document's own flags.
PAXMERE_EXPORT int KyPmGetPrintFlag(const char*, const char* doc_file, char* flags) {
  try {
    if (!doc_file || !flags) return -1;
    int fd = plat::OpenRegularFile(doc_file);
    if (fd < 0) return -1;
    std::string f;
    bool ok = IsImageFile(fd) ? ImagePrintFlags(fd, &f)
                              : paxabi::IsComoutFile(fd) && paxabi::ComoutPrintFlags(fd, &f);
    close(fd);
    if (!ok) return -1;
    // Callers give room for 65,535 pages (the most a document record counts) and a NUL.
    if (f.size() > 65535) f.resize(65535);
    memcpy(flags, f.c_str(), f.size() + 1);
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
