// Spooling: the last step of the printer-byte road. Each Print-buffer record goes, by the
// spool method, to the back-end's own printer (0), to a RAW spooler job this file opens on
// the first record (1), or to a spool file with an index of page offsets (2). Also page and
// document ends, the abort, and the job-start and byte-count notices.
//
// Every failure of the road reaches the caller: a printer that does not open, a write that
// fails and a spool file that cannot be made set status -102, and a job that lost bytes
// reports -102 again at its document end, so a job that never printed never ends with 0. A
// spool file whose writing failed is removed with its index, so no half-written file is left
// behind as if it were complete: the spool file and its index are written under work names
// (exclusive, beside the final names) and get the caller's names only when the job ends whole,
// so a job killed half-way leaves nothing under them and a file or link planted under a name
// is replaced, never written through. A job whose write to its printer failed stays failed:
// its later pages answer the failure instead of starting a new document.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/spool_mode.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/stack.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/tempfile.h"

namespace engine {
namespace {

constexpr int kSpoolWriteError = -102;
constexpr int kNoFile = -1;       // not opened yet
constexpr int kInvalidFile = -2;  // opening or writing failed
// WritePrinter is retried while the spooler reports a full buffer: at most six attempts,
// 5 ms apart.
constexpr int kWriteAttempts = 6;
constexpr uint32_t kWriteRetryMs = 5;
constexpr size_t kNameRoom = 255;
// Spool-file bytes go to the file in pieces that end on a multiple of this many bytes of the
// file: a write() a print-buffer record (4 KB at odd offsets, each splitting a page of the
// file's cache) cost the kernel five times the CPU a byte of such pieces, 64 KB writes at odd
// offsets twice. Gathered bytes also reach the file at every page end, so a failed write
// still fails the page it belongs to.
constexpr size_t kSpoolPiece = 256 * 1024;

struct SpoolState {
  int method = -1;
  std::string printer, port, doc_name;
  std::string spool_file, index_file;
  int handle = 0;
  uint32_t job_id = 0;
  std::string opened_printer;
  uint32_t bytes = 0;
  bool aborted = false;
  int spool_fd = kNoFile;
  int index_fd = kNoFile;
  std::string spool_work, index_work;  // the work files being written ("" when none)
  std::vector<uint8_t> gather;         // spool-file bytes not yet written
  uint64_t file_at = 0;                // the spool file's size without them
  plat::GrowthReserve reserve;          // the spool file's blocks reserved ahead
  int job_mode = -1, error_disp = -1, put_index = -1, no_spool_report = -1;
  JobStartCallback on_job_start = nullptr;
  BytesCallback on_bytes = nullptr;
  int user = 0;
  bool job_failed = false;  // bytes of this job were lost
};

SpoolState& Spool() {
  static SpoolState s;
  return s;
}

std::string Setting(const char* file, const char* section, const char* key, int width,
                    const char* def = "") {
  std::string buf(static_cast<size_t>(width) + 1, '\0');
  int n = plat::GetProfileStr(file, section, key, def, buf.data(), width + 1);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

std::string Cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kNameRoom) s.resize(kNameRoom);
  return s;
}

void Fail(const char* detail) {
  Spool().job_failed = true;
  SetErrStatus(kSpoolWriteError, detail);
}

int CachedInt(int* slot, const char* file, const char* section, const char* key, int def) {
  if (*slot < 0) *slot = plat::GetProfileInt(file, section, key, def);
  return *slot;
}

int JobModeSetting() {
  SpoolState& s = Spool();
  if (s.job_mode < 0) {
    s.job_mode = paxabi::IsJobSpoolMode();
  }
  return s.job_mode;
}

void ClearJob() {
  SpoolState& s = Spool();
  s.handle = 0;
  s.job_id = 0;
  s.bytes = 0;
}

void CloseFiles() {
  SpoolState& s = Spool();
  if (s.spool_fd >= 0) close(s.spool_fd);
  if (s.index_fd >= 0) close(s.index_fd);
}

void RemoveWorkFiles() {
  SpoolState& s = Spool();
  if (!s.spool_work.empty()) unlink(s.spool_work.c_str());
  if (!s.index_work.empty()) unlink(s.index_work.c_str());
  s.spool_work.clear();
  s.index_work.clear();
}

// The gathered spool-file bytes written; false when the write failed.
bool WriteGathered() {
  SpoolState& s = Spool();
  if (!s.gather.empty()) s.reserve.Ahead(s.spool_fd, s.file_at, s.file_at + s.gather.size());
  const bool ok = s.gather.empty() || plat::WriteAll(s.spool_fd, s.gather.data(), s.gather.size());
  s.file_at += s.gather.size();
  s.gather.clear();
  return ok;
}

// A record's bytes gathered; each piece that reaches a multiple of kSpoolPiece of the file is
// written (straight from the record when nothing is gathered before it).
bool GatherSpool(const uint8_t* payload, size_t length) {
  SpoolState& s = Spool();
  if (s.gather.capacity() < kSpoolPiece) s.gather.reserve(kSpoolPiece);
  while (length > 0) {
    const size_t room = kSpoolPiece - (s.file_at + s.gather.size()) % kSpoolPiece;
    const size_t take = length < room ? length : room;
    if (s.gather.empty() && take == room) {
      s.reserve.Ahead(s.spool_fd, s.file_at, s.file_at + take);
      if (!plat::WriteAll(s.spool_fd, payload, take)) return false;
      s.file_at += take;
    } else {
      s.gather.insert(s.gather.end(), payload, payload + take);
      if (take == room && !WriteGathered()) return false;
    }
    payload += take;
    length -= take;
  }
  return true;
}

void LogSpoolDataError() {
  EngineLog(1,
            "\xBD\xCC\xDF\xB0\xD9\xA5\xC3\xDE\xB0\xC0\x82\xCC\x8F\x91\x8D\x9E\x82\xDD\xB4\xD7"
            "\xB0 (Code=%ld)",
            static_cast<long>(plat::ErrnoToWin(errno)));
}

// A failed spool file is not left as if it were a complete job.
void DropFiles() {
  SpoolState& s = Spool();
  s.gather.clear();
  CloseFiles();
  s.spool_fd = kInvalidFile;
  s.index_fd = kInvalidFile;
  RemoveWorkFiles();
}

// The whole job's work files get their final names: the index first, so a spool file is
// never there without the index the job wrote. False (nothing under the names) on failure.
bool CommitFiles() {
  SpoolState& s = Spool();
  auto finish = [](int fd, const std::string& work) {
    return fd < 0 || plat::SyncWorkFile(fd, work) + (close(fd) == 0) == 2;
  };
  bool ok = finish(s.index_fd, s.index_work);
  if (s.spool_fd >= 0 && !WriteGathered()) {
    LogSpoolDataError();
    ok = false;
  }
  if (s.spool_fd >= 0) s.reserve.Trim(s.spool_fd);
  ok = finish(s.spool_fd, s.spool_work) && ok;
  s.spool_fd = s.index_fd = kNoFile;
  if (ok && !s.index_work.empty()) {
    ok = plat::CommitWorkFile(s.index_work, s.index_file, true);
    s.index_work.clear();
  }
  if (ok && !s.spool_work.empty()) {
    ok = s.spool_work == s.spool_file || plat::CommitWorkFile(s.spool_work, s.spool_file, true);
    s.spool_work.clear();
    if (!ok && !s.index_file.empty()) unlink(s.index_file.c_str());
  }
  if (!ok) {
    EngineLog(1,
              "\xBD\xCC\xDF\xB0\xD9\xA5\xCC\xA7\xB2\xD9\x82\xCC\x90\xB6\x90\xAC\x82\xC9\x8E\xB8"
              "\x94s Name=[%s](commit), Error=[%ld]",
              s.spool_file.c_str(), static_cast<long>(plat::ErrnoToWin(errno)));
    RemoveWorkFiles();
  }
  return ok;
}

// A job printed without the print manager is reported to it when QZRPRMNG.INI asks for it.
void PmNoSpoolReport(uint32_t job) {
  SpoolState& s = Spool();
  if (s.no_spool_report < 0) {
    std::string v = Setting("QZRPRMNG.INI", "PrintManage", "NoSpoolReport", 15);
    s.no_spool_report = strcasecmp(v.c_str(), "TRUE") == 0 ? 1 : 0;
  }
  if (!s.no_spool_report) return;
  plat::ModuleHandle lib = plat::LoadModule("ZUDERA32.DLL", reinterpret_cast<const void*>(&Spool));
  if (!lib) {
    EngineLog(1,
              "\xA2ZUDERA32.DLL\xA3\x82\xCC\xDB\xB0\xC4\xDE\xA5\xB4\xD7\xB0\x81"
              "BOrdwell\x82\xAA\x93\xB1\x93\xFC\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x82\xB1"
              "\x82\xF0\x8Am\x94"
              "F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2.");
    return;
  }
  using Init = int (*)();
  using Report = int (*)(const char*, uint32_t, const char*, const char*);
  auto init = reinterpret_cast<Init>(plat::ModuleSymbol(lib, "KyPmInit"));
  auto quit = reinterpret_cast<Init>(plat::ModuleSymbol(lib, "KyPmQuit"));
  auto report = reinterpret_cast<Report>(plat::ModuleSymbol(lib, "KyPmReqNoSpoolReport"));
  if (!init || !quit || !report) {
    EngineLog(1,
              "\xA2ZUDERA32.DLL\xA3\x93\xE0\x82\xCC\x8A\xD6\x90\x94\x82\xAA\x95s\x91\xAB\x82"
              "\xB5\x82\xC4\x82\xDC\x82\xB7\x81"
              "B");
  } else {
    std::string server = Setting("QZRPRMNG.INI", "PrintManage", "ServerName", 255);
    std::string computer = PmClientComputer();
    if (computer.empty()) computer = plat::ComputerName();
    init();
    report(server.c_str(), job, computer.c_str(), s.opened_printer.c_str());
    quit();
  }
  plat::FreeModule(lib);
}

void LogPrinter(const char* head, int handle) {
  plat::PrinterInfo info;
  if (!plat::GetPrinterInfo(handle, &info)) return;
  auto n = [](const std::string& v) { return v.empty() ? "(Null)" : v.c_str(); };
  EngineLog(6, "%s ServerName=[%s], PrnName=[%s], ShareName=[%s], Port=[%s], DriverName=[%s]", head,
            n(info.server), n(info.name), n(info.share), n(info.port), n(info.driver));
}

// The printer and port of the job: PM_SetPrinterName's when it named either, else the
// settings'.
void JobPrinter(std::string* name, std::string* port) {
  const SpoolState& s = Spool();
  *name = s.printer, *port = s.port;
  if (name->empty() && port->empty()) {
    *name = Setting(kIni, "Printer", "PrinterName", 255);
    *port = Setting(kIni, "Printer", "OutPort", 255);
  }
}

// The open sequence of spool method 1: true with a job that has a page started.
bool OpenJob() {
  SpoolState& s = Spool();
  std::string name, port;
  JobPrinter(&name, &port);
  // Direct output of the print manager goes to its output printer.
  bool to_output_printer = PmDirectOutput() && !PmOutputPrinter().empty();
  if (to_output_printer) name = PmOutputPrinter();
  s.opened_printer = name;
  std::string doc = SpoolDocName();
  EngineLog(6, "### PrinterName=[%s], Port=[%s],Doc=[%s]", name.c_str(), port.c_str(), doc.c_str());
  // The access mask has no meaning for this spooler; it is read for the log lines.
  unsigned access = port.empty() ? 0 : 0xF000C;
  std::string da = Setting(kIni, "Printer", "DesiredAccess", 63);
  if (!da.empty()) access = static_cast<unsigned>(strtoul(da.c_str(), nullptr, 16));
  int attempts = plat::GetProfileInt(kIni, "Printer", "OpenRetryCnt", 0) + 1;
  if (attempts < 1) attempts = 1;
  for (int i = 1; i <= attempts; ++i) {
    int h = plat::OpenPrinter(name);
    if (h <= 0) {
      // The printer's name and the spooler's reason go with the code: a CUPS queue's own
      // error is on the "[CUPS]" line the platform writes before this one.
      EngineLog(1, "(%d/%d) [OpenPrinter] Error Code=[%ld], DA=[%X], Printer=[%s] %s", i,
                attempts - 1, static_cast<long>(plat::LastError()), access, name.c_str(),
                plat::ErrorText(plat::LastError()).c_str());
      continue;
    }
    s.aborted = false;
    if (!port.empty() && !to_output_printer) {
      LogPrinter(
          "(\x8F"
          "C\x90\xB3\x91O)",
          h);
      // The job goes to the port; the queue itself is never re-pointed.
      plat::ClosePrinter(h);
      h = plat::OpenPrinterOnPort(name, port);
      if (h <= 0) {
        EngineLog(1, "[SetPrinter] Error Code=[%ld]", static_cast<long>(plat::LastError()));
        continue;
      }
      LogPrinter(
          "(\x8F"
          "C\x90\xB3\x8C\xE3)",
          h);
    }
    uint32_t job = plat::StartDocPrinter(h, doc, "RAW");
    if (job == 0) {
      EngineLog(1, "(%d/%d) [StartDocPrinter] Error Code=[%ld], Printer=[%s] %s", i, attempts - 1,
                static_cast<long>(plat::LastError()), name.c_str(),
                plat::ErrorText(plat::LastError()).c_str());
      plat::ClosePrinter(h);
      continue;
    }
    if (State().pause) {
      if (plat::PauseJob(h))
        EngineLog(6, "[SetJob] dwJob=[%ld]", static_cast<long>(job));
      else
        EngineLog(1, "[SetJob] Error Code=[%ld]", static_cast<long>(plat::LastError()));
    }
    if (s.on_job_start)
      s.on_job_start(job, s.user);
    else if (PmDirectOutput())
      SpoolPrintSetJob(job);
    else
      PmNoSpoolReport(job);
    if (!plat::StartPagePrinter(h)) {
      EngineLog(1, "[StartPagePrinter] Error Code=[%ld]", static_cast<long>(plat::LastError()));
      plat::ClosePrinter(h);
      return false;
    }
    s.handle = h;
    s.job_id = job;
    s.bytes = 0;
    return true;
  }
  return false;
}

void WriteJob(const uint8_t* payload, int length) {
  SpoolState& s = Spool();
  JobModeSetting();
  // A failed job never goes on in a new document: the pages after the failure would reach the
  // port as a job of their own.
  if (s.job_failed) {
    Fail("job failed");
    return;
  }
  if (!s.handle && !OpenJob()) {
    Fail("OpenPrinter");
    return;
  }
  if (length == 0 || EngineStatus() == kSpoolWriteError || s.aborted) return;
  for (int attempt = 1;; ++attempt) {
    size_t written = 0;
    if (plat::WritePrinter(s.handle, payload, static_cast<size_t>(length), &written)) break;
    uint32_t err = plat::LastError();
    EngineLog(1, "[WritePrinter] Err=[%ld], BytCnt=[%d], Printer=[%s] %s", static_cast<long>(err),
              length, s.opened_printer.c_str(), plat::ErrorText(err).c_str());
    if (err == plat::kErrInsufficientBuffer && attempt < kWriteAttempts) {
      plat::SleepMs(kWriteRetryMs);
      continue;
    }
    if (CachedInt(&s.error_disp, kIni, "SpoolMode", "ErrorDisp", 0) != 0)
      ReportSpoolWriteError(static_cast<int>(err), "Super Paxmere");
    Fail("WritePrinter");
    plat::AbortPrinter(s.handle);
    plat::ClosePrinter(s.handle);
    ClearJob();
    return;
  }
  s.bytes += static_cast<uint32_t>(length);
}

// The work file of a spool file or index: its descriptor, and its name in *work.
int CreateSpoolFile(const std::string& path, std::string* work) {
  plat::TempFile t = plat::CreateWorkFile(path, plat::FileFor::kUser);  // the user's file
  *work = t.path;
  return t.fd;
}

void WriteFile(const uint8_t* payload, int length) {
  SpoolState& s = Spool();
  if (EngineStatus() == kSpoolWriteError || s.spool_fd == kInvalidFile) {
    Fail("spool file");
    return;
  }
  int put_index = CachedInt(&s.put_index, kIni, "PrintManage", "PutIndexFile", 0);
  if (s.spool_fd == kNoFile) {
    if (State().terminal_service) {
      // A fresh temporary file of its own, made exclusively: it is the work file itself, and
      // only the client printer library ever takes it.
      plat::TempFile tmp = plat::CreateTempFile("SQZ", ".RAW");
      s.spool_file = s.spool_work = tmp.path;
      s.spool_fd = tmp.fd;
      EngineLog(5, "TS Client Printer\x97p\xBD\xCC\xDF\xB0\xD9\xA5\xCC\xA7\xB2\xD9=[%s]",
                s.spool_file.c_str());
    } else {
      s.spool_fd = s.spool_file.empty() ? -1 : CreateSpoolFile(s.spool_file, &s.spool_work);
    }
    if (s.spool_fd >= 0 && put_index != 0)
      s.index_fd = s.index_file.empty() ? -1 : CreateSpoolFile(s.index_file, &s.index_work);
    if (s.spool_fd < 0 || (put_index != 0 && s.index_fd < 0)) {
      const std::string& bad = s.spool_fd < 0 ? s.spool_file : s.index_file;
      EngineLog(1,
                "\xBD\xCC\xDF\xB0\xD9\xA5\xCC\xA7\xB2\xD9\x82\xCC\x90\xB6\x90\xAC\x82\xC9\x8E\xB8"
                "\x94s Name=[%s](%s), Error=[%ld]",
                bad.c_str(), s.spool_fd < 0 ? "spool" : "index",
                static_cast<long>(plat::ErrnoToWin(errno)));
      DropFiles();
      Fail("spool file");
      return;
    }
    s.bytes = 0;
    s.file_at = 0;
    s.reserve.Reset();
  }
  if (put_index != 0 && s.bytes == 0) {
    off_t pos = lseek(s.spool_fd, 0, SEEK_CUR);
    uint32_t v = static_cast<uint32_t>(pos < 0 ? 0 : pos + static_cast<off_t>(s.gather.size()));
    uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    if (pos < 0 || !plat::WriteAll(s.index_fd, le, sizeof le)) {
      EngineLog(1,
                "\xBD\xCC\xDF\xB0\xD9\xA5\xB2\xDD\xC3\xDE\xAF\xB8\xBD\xA5\xCC\xA7\xB2\xD9\x8F\x91"
                "\x8D\x9E\x82\xDD\xB4\xD7\xB0 Code=[%ld]",
                static_cast<long>(plat::ErrnoToWin(errno)));
      DropFiles();
      Fail("spool index");
      return;
    }
  }
  if (length > 0 && !GatherSpool(payload, static_cast<size_t>(length))) {
    LogSpoolDataError();
    DropFiles();
    Fail("spool data");
    return;
  }
  s.bytes += static_cast<uint32_t>(length);
}

// Method 0: the record goes to the document of the own printer.
void WriteOwnPrinter(const uint8_t* payload, int length) {
  JobState& job = Job();
  if (length == 0) return;
  if (!job.printer_dc || !job.dc_doc_open) {
    EngineLog(1, "[Escape] no printer document, %d bytes dropped", length);
    Fail("Escape");
    return;
  }
  size_t written = 0;
  if (!plat::WritePrinter(job.printer_dc, payload, static_cast<size_t>(length), &written)) {
    EngineLog(1, "[Escape] Err=[%ld], BytCnt=[%d]", static_cast<long>(plat::LastError()), length);
    Fail("Escape");
  }
}

// The terminal-service client printer takes the finished spool file.
void HandToClientPrinter() {
  SpoolState& s = Spool();
  // This road never opens a printer (it is method 2): the client printer is the job's.
  std::string printer, port;
  JobPrinter(&printer, &port);
  if (!HandFileToClientPrinter("TsPrintToClientPrinter", s.spool_file, printer, SpoolDocName()))
    Fail("KY32TSLB.DLL");
  unlink(s.spool_file.c_str());
}

}  // namespace

namespace {

// The client-printer library printapi loaded at KyInit (from its own search path); null, with
// the log line, when it is not loaded.
void* ClientPrinterLibrary() {
  void* module = plat::LoadedModule("KY32TSLB.DLL");
  if (!module)
    EngineLog(1,
              "[KY32TSLB.DLL]\x82\xCC\xD3\xBC\xDE\xAD\xB0\xD9\xCA\xDD\xC4\xDE\xD9\x82\xF0\x8E\xE6"
              "\x93\xBE\x82\xC5\x82\xAB\x82\xB8!! Err=[%d]",
              static_cast<int>(plat::kErrModNotFound));
  return module;
}

// The library's messages after a failed call, each at level 1, then freed.
void LogClientPrinterMessages(void* module) {
  using Get = char** (*)(int*);
  using Free = void (*)();
  auto get = reinterpret_cast<Get>(dlsym(module, "TsGetErrMessages"));
  auto free_msgs = reinterpret_cast<Free>(dlsym(module, "TsFreeErrMessages"));
  int count = 0;
  char** msgs = get ? get(&count) : nullptr;
  for (int i = 0; msgs && i < count; ++i)
    if (msgs[i]) EngineLog(1, "%s", msgs[i]);
  if (free_msgs) free_msgs();
}

}  // namespace

bool HandFileToClientPrinter(const char* entry, const std::string& file,
                             const std::string& printer, const std::string& doc) {
  void* module = ClientPrinterLibrary();
  // Nothing printed the job: the caller hears of it.
  if (!module) return false;
  using Print = int (*)(const char*, const char*, const char*);
  auto print = reinterpret_cast<Print>(dlsym(module, entry));
  bool ok = print && print(file.c_str(), printer.c_str(), doc.c_str()) != 0;
  if (!ok) LogClientPrinterMessages(module);
  plat::FreeModule(module);
  return ok;
}

bool ClientPrinterResolution(const std::string& printer, int* x, int* y) {
  void* module = ClientPrinterLibrary();
  if (!module) return false;
  using Resolution = int (*)(const char*, int*, int*);
  auto get = reinterpret_cast<Resolution>(dlsym(module, "TsGetResolution"));
  int rx = 0, ry = 0;
  bool ok = get && get(printer.c_str(), &rx, &ry) != 0;
  if (ok) {
    EngineLog(5, "(TsGetResolution) Pr=[%s], X,Y=[%d,%d]", printer.c_str(), rx, ry);
    *x = rx, *y = ry;
  } else {
    LogClientPrinterMessages(module);
  }
  plat::FreeModule(module);
  return ok;
}

int SpoolMethod() {
  SpoolState& s = Spool();
  if (s.method < 0) s.method = plat::GetProfileInt(kIni, "PrintManage", "SpoolMethod", 0);
  return s.method;
}

int SpoolMethodIfRead() { return Spool().method; }

void SetSpoolMethod(int method) { Spool().method = method; }

// The record's count and payload taken apart (the print buffer calls this directly).
namespace {
RecordTap g_tap = nullptr;
}
void SetRecordTap(RecordTap tap) { g_tap = tap; }

int DeliverRecord(const uint8_t* payload, int length) {
  SpoolState& s = Spool();
  if (g_tap) g_tap(payload, length);
  int method = SpoolMethod();
  if (State().terminal_service && method != 2) {
    s.method = method = 2;
    std::string printer, port;
    JobPrinter(&printer, &port);
    EngineLog(5, "[%s]\x82\xCDTerminal Service Client \x82\xCC\xCC\xDF\xD8\xDD\xC0\xB0!",
              printer.c_str());
  }
  if (method == 0)
    WriteOwnPrinter(payload, length);
  else if (method == 1)
    WriteJob(payload, length);
  else if (method == 2)
    WriteFile(payload, length);
  return 1;
}

int Put2Spool(const uint8_t* record) {
  if (!record) return 0;
  int n = record[0] | (record[1] << 8);
  return DeliverRecord(record + kRecordHead, n);
}

void PmEndPage() {
  SpoolState& s = Spool();
  int method = SpoolMethod();
  if (method == 0) return;
  bool use_pm = Services().pm_is_use_pm && Services().pm_is_use_pm();
  if (use_pm) SpoolPrintSetEndPage();
  if (method == 1 && s.handle && s.bytes != 0) {
    if (!plat::EndPagePrinter(s.handle)) {
      EngineLog(1, "[EndPagePrinter] Error=[%ld]", static_cast<long>(plat::LastError()));
      return;
    }
    if (s.on_bytes)
      s.on_bytes(s.bytes, s.user);
    else if (use_pm && PmDirectOutput())
      SpoolPrintSetSpoolSize(s.bytes);
    if (JobModeSetting() == 0) {
      if (!plat::EndDocPrinter(s.handle)) {
        EngineLog(1, "[EndDocPrinter] Error Code=[%ld]", static_cast<long>(plat::LastError()));
        Fail("EndDocPrinter");
      }
      plat::ClosePrinter(s.handle);
      ClearJob();
    }
  } else if (method == 2) {
    if (s.spool_fd >= 0 && !WriteGathered()) {
      LogSpoolDataError();
      DropFiles();
      Fail("spool data");
    }
    s.bytes = 0;
  }
}

int PmEndDoc() {
  SpoolState& s = Spool();
  int method = SpoolMethod();
  // A count of 0 is no notice for the application's callback; the print server hears it.
  if (s.on_bytes && s.bytes != 0)
    s.on_bytes(s.bytes, s.user);
  else if (PmDirectOutput())
    SpoolPrintSetSpoolSize(s.bytes);
  if (method == 1 && s.handle) {
    if (s.bytes != 0 && !plat::EndPagePrinter(s.handle)) {
      EngineLog(1, "[EndPagePrinter] Error=[%ld]", static_cast<long>(plat::LastError()));
      return 0;
    }
    if (PmDirectOutput() && PmHold()) {
      // Held for the print manager: the local job is cancelled, nothing reaches the port.
      plat::AbortPrinter(s.handle);
    } else if (!s.aborted && !plat::EndDocPrinter(s.handle)) {
      EngineLog(1, "[EndDocPrinter] Error=[%ld]", static_cast<long>(plat::LastError()));
      Fail("EndDocPrinter");
    }
    plat::ClosePrinter(s.handle);
    ClearJob();
  } else if (method == 2 && s.spool_fd >= 0) {
    if (s.job_failed) {
      DropFiles();
    } else if (!CommitFiles()) {
      Fail("spool file");
    } else if (State().terminal_service) {
      HandToClientPrinter();
    }
  }
  if (method == 2 && s.spool_fd == kInvalidFile) {
    // The next job makes the files afresh.
    s.spool_fd = kNoFile;
    s.index_fd = kNoFile;
  }
  s.bytes = 0;
  if (s.job_failed) {
    SetErrStatus(kSpoolWriteError, "job incomplete");
    return 0;
  }
  return 1;
}

void EndSpoolJob() { Spool().job_failed = false; }

void CancelSpoolJob(uint32_t* job, uint32_t* bytes) {
  SpoolState& s = Spool();
  *job = s.handle ? s.job_id : 0;
  *bytes = s.handle ? s.bytes : 0;
  if (!s.handle) return;
  plat::AbortPrinter(s.handle);
  plat::ClosePrinter(s.handle);
  ClearJob();
}

void PmAbortDoc() {
  SpoolState& s = Spool();
  int method = SpoolMethod();
  if (method == 0) {
    JobState& job = Job();
    if (job.printer_dc) plat::AbortPrinter(job.printer_dc);
    job.dc_doc_open = false;
  } else if (method == 1 && s.handle) {
    plat::AbortPrinter(s.handle);
  }
  s.aborted = true;
}

void PmSetPrinterName(const char* printer, const char* port) {
  Spool().printer = Cut(printer);
  Spool().port = Cut(port);
}

void PmSetDocName(const char* name) { Spool().doc_name = Cut(name); }
const std::string& PmDocName() { return Spool().doc_name; }

const std::string& PmPrinterName() { return Spool().printer; }
const std::string& PmPortName() { return Spool().port; }

int PmSetSpoolFileName(const char* path) {
  SpoolState& s = Spool();
  std::string text = path ? path : "";
  std::string drive, folder, name;
  SplitPath(text.c_str(), &drive, &folder, &name, nullptr);
  s.spool_file = plat::WinPathToLocal(text);
  s.index_file = plat::WinPathToLocal(drive + folder + name + ".#IX");
  return 0;
}

void CallJobStartCallback(uint32_t job) {
  SpoolState& s = Spool();
  if (s.on_job_start) s.on_job_start(job, s.user);
}

void CallBytesCallback(uint32_t bytes) {
  SpoolState& s = Spool();
  if (s.on_bytes) s.on_bytes(bytes, s.user);
}

bool BytesCallbackSet() { return Spool().on_bytes != nullptr; }

void PmSetCallbackAdr(JobStartCallback on_job_start, BytesCallback on_bytes, int user) {
  Spool().on_job_start = on_job_start;
  Spool().on_bytes = on_bytes;
  Spool().user = user;
}

std::string SpoolDocName() {
  const std::string& name = Spool().doc_name;
  return name.empty() ? State().doc_name : name;
}

const std::string& SpoolFileName() { return Spool().spool_file; }
const std::string& SpoolIndexName() { return Spool().index_file; }

void ResetJobState() {
  CloseFiles();
  RemoveWorkFiles();  // a job that never ended is not whole
  SpoolState& s = Spool();
  if (s.handle) plat::ClosePrinter(s.handle);
  if (Job().printer_dc) plat::ClosePrinter(Job().printer_dc);
  s = SpoolState{};
  Job() = JobState{};
}

void ResetSessionState() {
  ResetJobState();
  ResetPrintManager();
  ResetPageLoop();
  DropStack();
  ResetEngineState();
  if (auto fn = Writer().ResetState) fn();
}

}  // namespace engine
