// Printers and RAW jobs. The printer list joins WIN.INI [Devices] and CUPS; a job is written
// to the printer's port directly, or handed to CUPS as a raw job. A file port is written to a
// temporary name and renamed when the document ends, so an aborted job leaves no half file.
#include "platform/spooler.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/cups_calls.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace plat {
namespace {

// Lists printers and carries RAW documents from a handle to a port. An opened handle is an entry
// in one table guarded by g_lock; StartDocPrinter picks a Sink from the port text, WritePrinter
// feeds it, and EndDocPrinter or AbortPrinter drops it, leaving the handle ready for another
// document. Printer lookups go to WIN.INI first and to CUPS second, so a WIN.INI entry hides a
// CUPS printer of the same name. libcups is reached through Cups(), with FollowCupsServer called
// ahead of a listing or a new job so that a changed server takes effect.
constexpr const char* kWinIni = "WIN.INI";

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// "driver,port[,port...]" of a [Devices] entry.
bool ParseDevice(const std::string& value, std::string* driver, std::string* port) {
  size_t comma = value.find(',');
  // Without a comma there is no port, and IniPrinters leaves the entry out. Otherwise "DRV,
  // LPT1:,LPT2:" gives driver "DRV" and port "LPT1:"; later ports are ignored.
  if (comma == std::string::npos) return false;
  *driver = Trim(value.substr(0, comma));
  std::string rest = value.substr(comma + 1);
  *port = Trim(rest.substr(0, rest.find(',')));
  return true;
}

}  // namespace

// libcups keeps the server it first used; follow CUPS_SERVER when it changes (tests start a
// private server), closing the connection to the old one.
void FollowCupsServer() {
  static std::mutex lock;
  // Starts as a text the variable would hardly hold, so the first call sees a change even when
  // CUPS_SERVER is unset, which reads as empty.
  static std::string last = "\x01";
  const char* env = getenv("CUPS_SERVER");
  std::string now = env ? env : "";
  std::lock_guard<std::mutex> guard(lock);
  if (now == last) return;
  last = now;
  Cups().cupsSetServer(nullptr);
}

bool CupsServerAnswers() {
  FollowCupsServer();
  // A local socket refuses at once; a remote server gets a few seconds.
  const CupsCalls& cups = Cups();
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                   cups.cupsEncryption(), 1, 3000, nullptr);
  if (!http) return false;
  cups.httpClose(http);
  return true;
}

std::string CupsJobTitle(const std::string& sjis_name) { return SjisToUtf8(sjis_name); }

namespace {

bool LoopbackTakes(int family, const sockaddr* addr, socklen_t size) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool taken = connect(fd, addr, size) == 0;
  close(fd);
  return taken;
}

// Whether libcups could list a destination at all: a server named (CUPS_SERVER, IPP_PORT, a
// client.conf), saved destinations (lpoptions), the local socket, cupsd on localhost's IPP
// port, or printers found through the Avahi daemon. With none of them libcups lists nothing,
// so a process that only lists printers (every KyInit does) need not load it.
bool CupsMayListPrinters() {
  for (const char* name : {"CUPS_SERVER", "IPP_PORT"})
    if (const char* v = getenv(name); v && *v) return true;
  const char* root = getenv("CUPS_SERVERROOT");
  const std::string etc = root && *root ? root : "/etc/cups";
  const char* home = getenv("HOME");
  const std::string user = home && *home ? std::string(home) + "/.cups" : "";
  for (const std::string& f :
       {etc + "/client.conf", etc + "/lpoptions", user + "/client.conf", user + "/lpoptions",
        std::string("/run/cups/cups.sock"), std::string("/var/run/cups/cups.sock"),
        std::string("/run/avahi-daemon/socket")})
    if (f[0] == '/' && access(f.c_str(), F_OK) == 0) return true;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(631);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(631);
  v6.sin6_addr = in6addr_loopback;
  return LoopbackTakes(AF_INET, reinterpret_cast<sockaddr*>(&v4), sizeof v4) ||
         LoopbackTakes(AF_INET6, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
}

// Asking a CUPS server that is not there must not stall: the local socket refuses at once,
// and a remote CUPS_SERVER gets a short time-out.
std::vector<PrinterInfo> CupsPrinters() {
  std::vector<PrinterInfo> out;
  // Must stay ahead of FollowCupsServer and Cups(), or a mere listing would load libcups.
  if (!CupsMayListPrinters()) return out;
  FollowCupsServer();
  const CupsCalls& cups = Cups();
  cups_dest_t* dests = nullptr;
  int n = cups.cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    // An instance is a second set of options saved for a queue that has the same name, so only the
    // plain destination is taken.
    if (dests[i].instance) continue;
    PrinterInfo p;
    p.name = dests[i].name;
    const char* model =
        cups.cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
    p.driver = model ? model : "CUPS";
    // This prefix is what OpenPort recognises, so a port copied into WIN.INI still leads back to
    // the queue.
    p.port = std::string("CUPS:") + dests[i].name;
    p.cups = true;
    out.push_back(std::move(p));
  }
  cups.cupsFreeDests(n, dests);
  return out;
}

std::vector<PrinterInfo> IniPrinters() {
  std::vector<PrinterInfo> out;
  for (const std::string& name : ProfileKeys(kWinIni, "Devices")) {
    PrinterInfo p;
    p.name = name;
    if (!ParseDevice(ProfileString(kWinIni, "Devices", name), &p.driver, &p.port)) continue;
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<PrinterInfo> AllPrinters() {
  std::vector<PrinterInfo> out = IniPrinters();
  for (PrinterInfo& c : CupsPrinters()) {
    bool shadowed = false;
    for (const PrinterInfo& p : out) shadowed |= SjisEqualNoCase(p.name, c.name);
    if (!shadowed) out.push_back(std::move(c));
  }
  return out;
}

// Where a job's bytes go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool Finish() = 0;  // false when the document could not be delivered
  // Must be harmless after Finish or a second Abort, since the sinks here call it from their
  // destructors.
  virtual void Abort() = 0;
  // Only CupsSink has a queue that can hold a job; for the others a pause succeeds without doing
  // anything.
  virtual bool Pause() { return true; }
};

class FileSink : public Sink {
 public:
  static std::unique_ptr<Sink> Open(const std::string& path) {
    TempFile t = CreateWorkFile(path, FileFor::kUser);
    if (t.fd < 0) return nullptr;
    auto s = std::make_unique<FileSink>();
    s->fd_ = t.fd;
    s->tmp_ = t.path;
    s->path_ = path;
    return s;
  }
  // A sink dropped without Finish leaves nothing at the target path: the destructor closes and
  // removes the work file.
  ~FileSink() override { Abort(); }
  bool Write(const void* d, size_t n) override { return fd_ >= 0 && WriteAll(fd_, d, n); }
  bool Finish() override {
    if (fd_ < 0) return false;
    // The data is forced to disk before the rename, so that after a crash the target name does not
    // stand for a file whose bytes were never written out.
    bool ok = fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok) {
      ok = CommitWorkFile(tmp_, path_, true);  // the port's file, named by the user
    } else {
      SetLastError(ErrnoToWin(errno));
      unlink(tmp_.c_str());
    }
    tmp_.clear();
    return ok;
  }
  void Abort() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) unlink(tmp_.c_str());
    tmp_.clear();
  }

 private:
  int fd_ = -1;
  std::string tmp_, path_;
};

// Sends straight to a device or socket. Bytes already written cannot be called back, so Abort
// merely closes and the printer keeps what it received.
class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  ~FdSink() override { Abort(); }
  bool Write(const void* d, size_t n) override { return fd_ >= 0 && WriteAll(fd_, d, n); }
  bool Finish() override {
    bool ok = fd_ >= 0 && close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  void Abort() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::unique_ptr<Sink> OpenSocket(const std::string& hostport) {
  // The last colon parts host and port: "prn1:9101" gives "prn1" and "9101". With no colon, substr
  // takes the whole text as host and the port is 9100.
  size_t colon = hostport.rfind(':');
  std::string host = hostport.substr(0, colon);
  std::string port = colon == std::string::npos ? "9100" : hostport.substr(colon + 1);
  while (!host.empty() && host.back() == '/') host.pop_back();
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) {
    SetLastError(kErrPathNotFound);
    return nullptr;
  }
  int fd = -1;
  // Addresses are tried in the order given until one connects. A failed one is closed and fd set
  // back to -1, which is what keeps the loop going.
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      SetLastError(ErrnoToWin(errno));
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  return fd < 0 ? nullptr : std::make_unique<FdSink>(fd);
}

// Streams one document into a new CUPS job. A job_ above zero means the document is open; it goes
// back to 0 as soon as the document ends, which makes later writes fail and a later Abort do
// nothing.
class CupsSink : public Sink {
 public:
  static std::unique_ptr<Sink> Open(const std::string& dest, const std::string& title,
                                    uint32_t* job) {
    FollowCupsServer();
    const CupsCalls& cups = Cups();
    int id = cups.cupsCreateJob(CUPS_HTTP_DEFAULT, dest.c_str(), title.c_str(), 0, nullptr);
    if (id <= 0) {
      Log("[CUPS] cupsCreateJob " + dest + ": " + cups.cupsLastErrorString() + "\r\n", 1);
      SetLastError(kErrAccessDenied);
      return nullptr;
    }
    if (cups.cupsStartDocument(CUPS_HTTP_DEFAULT, dest.c_str(), id, title.c_str(), CUPS_FORMAT_RAW,
                               1) != HTTP_STATUS_CONTINUE) {
      Log("[CUPS] cupsStartDocument " + dest + ": " + cups.cupsLastErrorString() + "\r\n", 1);
      // The job already exists on the server by now; without the cancel it would stay in the queue
      // with no document.
      cups.cupsCancelJob2(CUPS_HTTP_DEFAULT, dest.c_str(), id, 0);
      SetLastError(kErrAccessDenied);
      return nullptr;
    }
    auto s = std::make_unique<CupsSink>();
    s->dest_ = dest;
    s->job_ = id;
    *job = static_cast<uint32_t>(id);
    return s;
  }
  ~CupsSink() override { Abort(); }
  bool Write(const void* d, size_t n) override {
    if (job_ <= 0) return false;
    const CupsCalls& cups = Cups();
    if (cups.cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(d), n) ==
        HTTP_STATUS_CONTINUE)
      return true;
    Log("[CUPS] cupsWriteRequestData " + dest_ + ": " + cups.cupsLastErrorString() + "\r\n", 1);
    return false;
  }
  bool Finish() override {
    if (job_ <= 0) return false;
    const CupsCalls& cups = Cups();
    bool ok = cups.cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str()) == IPP_STATUS_OK;
    // Cleared whatever the outcome, or the destructor's Abort would finish the document twice and
    // cancel a job that was just handed over.
    job_ = 0;
    if (!ok) {
      Log("[CUPS] cupsFinishDocument " + dest_ + ": " + cups.cupsLastErrorString() + "\r\n", 1);
      SetLastError(kErrAccessDenied);
    }
    return ok;
  }
  void Abort() override {
    if (job_ <= 0) return;
    // The document's request is still open on the connection and has to be ended before the cancel
    // can be sent over it.
    Cups().cupsFinishDocument(CUPS_HTTP_DEFAULT, dest_.c_str());
    Cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, dest_.c_str(), job_, 0);
    job_ = 0;
  }
  bool Pause() override {
    const CupsCalls& cups = Cups();
    ipp_t* req = cups.ippNewRequest(IPP_OP_HOLD_JOB);
    char uri[1024];
    snprintf(uri, sizeof uri, "ipp://localhost/jobs/%d", job_);
    cups.ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    cups.ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups.cupsUser());
    cups.ippDelete(cups.cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/jobs/"));
    return cups.cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  }

 private:
  std::string dest_;
  int job_ = 0;
};

// The sink for a port text, or null with LastError.
std::unique_ptr<Sink> OpenPort(const PrinterInfo& p, const std::string& title, uint32_t* job) {
  // Numbers the jobs that CUPS does not number. It starts at 1 because StartDocPrinter returns 0
  // for failure.
  static std::atomic<uint32_t> next_job{1};
  std::string port = p.port;
  std::unique_ptr<Sink> sink;
  if (p.cups || SjisEqualNoCase(port.substr(0, 5), "CUPS:")) {
    // A printer found in CUPS is addressed by its own name; a "CUPS:queue" port from WIN.INI or
    // from the handle gives the part after the five-byte prefix.
    std::string dest = p.cups ? p.name : port.substr(5);
    return CupsSink::Open(dest, title, job);
  }
  std::string local;
  if (SjisEqualNoCase(port.substr(0, 9), "socket://")) {
    sink = OpenSocket(port.substr(9));
  } else if (SjisEqualNoCase(port.substr(0, 5), "FILE:")) {
    local = WinPathToLocal(port.substr(5));
    if (local.empty()) {
      // Windows would ask for a file name here; with nobody to ask, the job cannot start.
      SetLastError(kErrInvalidParameter);
      return nullptr;
    }
    sink = FileSink::Open(local);
  } else if (port.size() == 5 && SjisEqualNoCase(port.substr(0, 3), "LPT") && port[4] == ':' &&
             port[3] >= '1' && port[3] <= '9') {
    // Windows counts these ports from 1 and Linux from 0: "LPT1:" becomes /dev/lp0 and "LPT9:"
    // becomes /dev/lp8. The device is opened further down.
    local = std::string("/dev/lp") + static_cast<char>(port[3] - 1);
  } else {
    local = WinPathToLocal(port);
    if (!IsAbsolutePath(local)) {
      SetLastError(kErrPathNotFound);
      return nullptr;
    }
    // A device is left for the open below, since renaming a work file over it would replace the
    // device node by a plain file.
    if (local.compare(0, 5, "/dev/") != 0) sink = FileSink::Open(local);
  }
  if (!sink && !local.empty() && local.compare(0, 5, "/dev/") == 0) {
    // O_NOCTTY keeps a serial port from becoming the controlling terminal of the process.
    int fd = open(local.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      SetLastError(ErrnoToWin(errno));
      return nullptr;
    }
    sink = std::make_unique<FdSink>(fd);
  }
  if (sink) *job = next_job.fetch_add(1);
  return sink;
}

// State behind one handle. sink is non-null exactly while a document is open, and the document
// calls test it for that.
struct Printer {
  PrinterInfo info;
  std::string job_port;        // where this handle's jobs go instead of the printer's port
  std::unique_ptr<Sink> sink;  // the open document
  uint32_t job = 0;
};

// Re-reads the printer's settings (a port change made through another handle shows), keeping
// the port this handle was opened on.
void Refresh(Printer* p) {
  PrinterInfo fresh;
  // A printer that has vanished since the open keeps its last known settings, so the handle can
  // still be used.
  if (!FindPrinter(p->info.name, &fresh)) return;
  p->info = fresh;
  if (!p->job_port.empty()) {
    p->info.port = p->job_port;
    // Without this, OpenPort would go by the printer's name into CUPS and never look at the
    // handle's own port.
    p->info.cups = false;
  }
}

// Guards the handle table and also covers the sinks' I/O, so a Printer pointer stays valid through
// a call and two threads cannot mix their writes. FindPrinter is called with it held and must not
// take it, as std::mutex is not recursive.
std::mutex g_lock;  // constant-initialised
int g_next_handle = 1;
std::map<int, Printer>& Printers() {
  static std::map<int, Printer> printers;  // made on first use, even from a constructor
  return printers;
}

// Call with g_lock held. The pointer is good until ClosePrinter erases the entry; adding other
// handles does not move it, as std::map keeps its elements in place.
Printer* Find(int handle) {
  auto it = Printers().find(handle);
  if (it == Printers().end()) {
    SetLastError(kErrInvalidHandle);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

std::vector<PrinterInfo> EnumPrinters(PrinterSet set) {
  // Every printer here is reached from this machine; there are no connections of another kind.
  if (set == PrinterSet::Connections) return {};
  return AllPrinters();
}

std::vector<std::string> EnumPorts() {
  std::vector<std::string> out{"FILE:"};
  auto add = [&out](const std::string& p) {
    if (p.empty()) return;
    for (const std::string& o : out)
      if (o == p) return;
    out.push_back(p);
  };
  for (const std::string& k : ProfileKeys(kWinIni, "Ports")) add(k);
  for (const PrinterInfo& p : AllPrinters()) add(p.port);
  return out;
}

std::vector<std::string> EnumDrivers() {
  std::vector<std::string> out;
  for (const PrinterInfo& p : AllPrinters()) {
    bool seen = false;
    for (const std::string& d : out) seen |= d == p.driver;
    if (!seen) out.push_back(p.driver);
  }
  return out;
}

bool FindPrinter(const std::string& name, PrinterInfo* info) {
  auto find = [&](std::vector<PrinterInfo> list) {
    for (PrinterInfo& p : list) {
      if (SjisEqualNoCase(p.name, name)) {
        if (info) *info = std::move(p);
        return true;
      }
    }
    return false;
  };
  // A WIN.INI printer shadows the CUPS one of its name, so CUPS is asked only for the others:
  // a job to a WIN.INI port never loads libcups.
  if (find(IniPrinters()) || find(CupsPrinters())) return true;
  SetLastError(1801);  // ERROR_INVALID_PRINTER_NAME
  return false;
}

std::string DefaultPrinter() {
  std::string device = ProfileString(kWinIni, "windows", "device");
  if (!device.empty()) return Trim(device.substr(0, device.find(',')));
  if (!CupsMayListPrinters()) return "";
  FollowCupsServer();
  const CupsCalls& cups = Cups();
  cups_dest_t* dests = nullptr;
  int n = cups.cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string name;
  // A null name and instance ask for the default destination; with none there is no match and the
  // result stays empty.
  if (cups_dest_t* d = cups.cupsGetDest(nullptr, nullptr, n, dests)) name = d->name;
  cups.cupsFreeDests(n, dests);
  return name;
}

bool SetDefaultPrinter(const std::string& name) {
  PrinterInfo p;
  if (!FindPrinter(name, &p)) return false;
  std::string value = p.name + "," + p.driver + "," + p.port;
  return WriteProfileStr(kWinIni, "windows", "device", value.c_str());
}

// For a printer known only from CUPS this creates a [Devices] entry, which from then on hides the
// CUPS one, so its jobs go to the new port.
bool SetPrinterPort(const std::string& name, const std::string& port) {
  PrinterInfo p;
  if (!FindPrinter(name, &p)) return false;
  std::string value = p.driver + "," + port;
  return WriteProfileStr(kWinIni, "Devices", p.name.c_str(), value.c_str());
}

// 0 stands for an unknown printer, which is why handles start at 1. An empty port leaves jobs on
// the printer's own port; another text overrides it for this handle alone.
int OpenPrinterOnPort(const std::string& name, const std::string& port) {
  PrinterInfo info;
  if (!FindPrinter(name, &info)) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  int handle = g_next_handle++;
  if (g_next_handle <= 0) g_next_handle = 1;
  Printer& p = Printers()[handle];
  p.info = std::move(info);
  p.job_port = port;
  Refresh(&p);
  return handle;
}

int OpenPrinter(const std::string& name) { return OpenPrinterOnPort(name, ""); }

bool GetPrinterInfo(int printer, PrinterInfo* info) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (!p) return false;
  Refresh(p);
  if (info) *info = p->info;
  return true;
}

uint32_t StartDocPrinter(int printer, const std::string& doc_name, const std::string& type) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (!p) return 0;
  if (p->sink || (!type.empty() && !SjisEqualNoCase(type, "RAW"))) {
    SetLastError(kErrInvalidParameter);  // one document at a time, RAW data only
    return 0;
  }
  // Must come before OpenPort, so that a port changed since the handle was opened is the one used.
  Refresh(p);
  uint32_t job = 0;
  p->sink = OpenPort(p->info, CupsJobTitle(doc_name), &job);
  if (!p->sink) return 0;
  p->job = job;
  return job;
}

// Pages mean nothing to a RAW stream, so no byte is sent; the call only confirms that a document
// is open.
bool StartPagePrinter(int printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (p && !p->sink) SetLastError(kErrInvalidParameter);
  return p && p->sink;
}

bool EndPagePrinter(int printer) { return StartPagePrinter(printer); }

bool WritePrinter(int printer, const void* data, size_t size, size_t* written) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Zeroed before the checks, so the caller reads 0 after a failure; a write is reported whole or
  // not at all.
  if (written) *written = 0;
  Printer* p = Find(printer);
  if (!p) return false;
  if (!p->sink) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  if (!p->sink->Write(data, size)) return false;
  if (written) *written = size;
  return true;
}

bool EndDocPrinter(int printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (!p) return false;
  if (!p->sink) {
    SetLastError(kErrInvalidParameter);
    return false;
  }
  // The sink goes even when Finish fails, so a document cannot be ended twice and the handle is
  // free for the next StartDocPrinter.
  bool ok = p->sink->Finish();
  p->sink.reset();
  p->job = 0;
  return ok;
}

// Succeeds with no document open too, so it can be called as plain clean-up after an error.
bool AbortPrinter(int printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (!p) return false;
  if (p->sink) p->sink->Abort();
  p->sink.reset();
  p->job = 0;
  return true;
}

bool PauseJob(int printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  Printer* p = Find(printer);
  if (!p || !p->sink) return false;
  return p->sink->Pause();
}

bool ClosePrinter(int printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Printers().find(printer);
  if (it == Printers().end()) {
    SetLastError(kErrInvalidHandle);
    return false;
  }
  // Closing does not complete a document: one still open is aborted, so EndDocPrinter has to come
  // first for the output to be delivered.
  if (it->second.sink) it->second.sink->Abort();
  Printers().erase(it);
  return true;
}

}  // namespace plat
