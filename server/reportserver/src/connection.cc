// One connection of the report server, from its first packet to its end, in a process of its
// own: each packet names a print API call, made through the driver binding, and its reply
// goes back on the connection.
//
// Files: a client never makes the server write a path of its choosing. A spool, CSV or query
// file that a client names goes into the connection's private folder (0700, unpredictable
// name, removed at the end) and comes back in the reply of the call that ends the job, where
// the client writes it under its own name. For a client on another host every job's output
// goes there from KySetForm on, as it always has.
//
// Replies: a client may send requests ahead of their answers (several packets in one write).
// While a whole next request has already arrived, the reply waits for the next one's and they
// go out in one write, so such a client wakes once for all of them; a reply goes out at once
// when no whole request is waiting, before a streamed file, and at the end.
//
// Failures: a packet that cannot be read ends the connection without a reply; an argument
// that cannot be read answers the stream code - 4000 and ends it; a fault inside a call
// (SIGSEGV and the like) answers -4971 and ends it; a reply that cannot be sent ends it. In
// every case an open print session is closed with KyQuit and the private folder removed.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <optional>

#include "driverbinding/driver_binding.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/tempfile.h"
#include "server.h"
#include "stream/error_text.h"
#include "stream/protocol.h"
#include "stream/streams.h"

namespace rsv {
namespace {

using srv::DataInputBuffer;
using srv::DataOutputBuffer;

constexpr size_t kAttributeBuffer = 4096;
constexpr size_t kPrintFlagBuffer = 32768;
// The temporary output path keeps to the 260 bytes its buffer always had.
constexpr size_t kMaxTempPath = 259;
// Replies held for requests already read ahead go out once they pass this: a client that
// sends many requests at once is not answered only at the end.
constexpr size_t kHeldReplyBytes = 65536;

// An argument text: null stays null on its way to the print API.
struct Text {
  std::optional<std::string> value;
  const char* p() const { return value ? value->c_str() : nullptr; }
  std::string shown() const { return value ? *value : ""; }
};

struct Connection {
  int socket = -1;
  int handle = -1;  // the print session; -1 while none is open
  bool remote = false;
  // Set once a client's file name was redirected into the private folder: that job's output
  // goes back to the client.
  bool redirected = false;
  std::string temp_dir;
  std::string temp_output;
  std::string peer;
  int peer_port = 0;
  srv::ErrorContext ctx;
  std::unique_ptr<srv::SocketInputStream> sin;
  std::unique_ptr<srv::SocketOutputStream> sout;
  std::unique_ptr<srv::DataInputStream> din;
  std::unique_ptr<srv::DataOutputStream> dout;
  std::unique_ptr<DataInputBuffer> req;
  std::unique_ptr<DataOutputBuffer> reply;
  std::unique_ptr<DataOutputBuffer> held;  // whole replies not yet sent
  std::vector<char> attribute = std::vector<char>(kAttributeBuffer);
  std::vector<char> print_flag = std::vector<char>(kPrintFlagBuffer);
};

// ---- faults inside a call ----------------------------------------------------------------

sigjmp_buf g_fault_jump;
volatile sig_atomic_t g_fault_armed = 0;

void OnFault(int sig) {
  if (g_fault_armed) {
    g_fault_armed = 0;
    siglongjmp(g_fault_jump, 1);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallFaultHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnFault;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_NODEFER;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
}

// ---- replies ------------------------------------------------------------------------------

void SendHeld(Connection& c) {
  if (c.held->size() == 0) return;
  c.dout->write(c.held->data(), 0, c.held->size());
  c.dout->flush();
  c.held->reset();
}

// The reply of the request just handled; last: the connection ends after it.
void SendReply(Connection& c, bool last) {
  if (!last && c.sin->holdsPacket() && c.held->size() + c.reply->size() <= kHeldReplyBytes) {
    c.reply->appendPacketTo(*c.held);
    return;
  }
  if (c.held->size() == 0) {
    c.reply->sendPacket(*c.dout);
    return;
  }
  c.reply->appendPacketTo(*c.held);
  SendHeld(c);
}

// ---- temporary files ----------------------------------------------------------------------

// The connection's private folder, made at the first need; "" when it cannot be made.
const std::string& TempDir(Connection& c) {
  if (c.temp_dir.empty()) {
    // The name carries our process id: the listener removes it should we be killed.
    c.temp_dir = plat::MakePrivateFolder(kPrivateFolderPrefix);
    if (c.temp_dir.empty())
      LogSystemError("mkdtemp()", srv::RuntimeErrorText(), "ServeConnection", __LINE__);
    else
      plat::SkipSyncIn(c.temp_dir);  // what the jobs write here goes to the client
  }
  return c.temp_dir;
}

// The file of that suffix in the private folder; "" when the folder cannot be made or the
// name would not fit the path buffer.
std::string MakeTempName(Connection& c, const char* suffix) {
  const std::string& dir = TempDir(c);
  if (dir.empty()) return "";
  std::string path = dir + "/" + suffix;
  return path.size() > kMaxTempPath ? "" : path;
}

void TruncateTempOutput(Connection& c) {
  if (c.temp_output.empty()) return;
  int fd = open(c.temp_output.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      LogSystemError("open()", srv::RuntimeErrorText(), "ServeConnection", __LINE__);
    return;
  }
  close(fd);
}

void DeleteTempFiles(Connection& c) {
  if (!c.temp_dir.empty()) {
    if (DIR* d = opendir(c.temp_dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        unlinkat(dirfd(d), e->d_name, 0);
      }
      closedir(d);
    }
    rmdir(c.temp_dir.c_str());
  }
  c.temp_dir.clear();
  c.temp_output.clear();
  c.redirected = false;
}

// Points the job's spool and CSV output at the temporary output file.
int ApplyTempOutputAlways(Connection& c, int level, int mode) {
  if (c.temp_output.empty()) c.temp_output = MakeTempName(c, "default");
  if (c.temp_output.empty()) return -1;
  kyd::KySetSpoolFileName2(c.handle, c.temp_output.c_str());
  return kyd::KySetCSVFileName(c.handle, c.temp_output.c_str(), level, mode);
}

int ApplyTempOutput(Connection& c, int level, int mode) {
  return c.remote ? ApplyTempOutputAlways(c, level, mode) : 0;
}

int CsvSetting(const char* key, int def) {
  return plat::GetProfileInt("qzreport.ini", "CSV", key, def);
}

// The file part of a reply: size fields, then the bytes inside the reply, or, streamed,
// after it (fileMode above 0 and more than one piece, or a file too large to go inline).
void SendFileInReply(Connection& c, int file_mode, const std::string& path) {
  DataOutputBuffer& r = *c.reply;
  struct stat st {};
  int fd = path.empty() ? -1 : plat::OpenRegularFile(path.c_str(), &st, O_NOFOLLOW);
  if (fd < 0) {
    r.writeInt(0);
    if (!path.empty() && errno != ENOENT)
      LogSystemError("open()", srv::RuntimeErrorText(), "ServeConnection", __LINE__);
    return;
  }
  int64_t size = st.st_size;
  if (size <= INT32_MAX) {
    r.writeInt(static_cast<int32_t>(size));
  } else {
    r.writeInt(-1);
    r.writeInt(static_cast<int32_t>(static_cast<uint64_t>(size) >> 32));
    r.writeInt(static_cast<int32_t>(static_cast<uint64_t>(size) & 0xFFFFFFFFu));
  }
  const bool stream = (file_mode != 0 && size > srv::kFilePiece) || size > srv::kMaxInlineFile;
  std::vector<uint8_t> piece(srv::kFilePiece);
  int64_t left = size;
  auto next = [&](size_t want) -> size_t {
    ssize_t n;
    do {
      n = read(fd, piece.data(), want);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
  };
  if (stream) {
    // The reply so far is a packet of its own; the file follows it, and nothing more is
    // sent for this request.
    SendHeld(c);
    r.sendPacket(*c.dout);
    r.reset();
    while (left > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(left, srv::kFilePiece));
      size_t n = next(want);
      // A file that shrank under us still sends the size it announced: the client counts.
      if (n == 0) {
        std::fill(piece.begin(), piece.begin() + want, 0);
        n = want;
      }
      c.dout->write(piece.data(), 0, n);
      left -= static_cast<int64_t>(n);
    }
    c.dout->flush();
  } else {
    while (left > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(left, srv::kFilePiece));
      size_t n = next(want);
      if (n == 0) {
        std::fill(piece.begin(), piece.begin() + want, 0);
        n = want;
      }
      r.write(piece.data(), 0, n);
      left -= static_cast<int64_t>(n);
    }
  }
  close(fd);
}

// After a call that ends a job: the file part, when the job's output went to the temporary
// file; for a client on the same host only when one of its file names was redirected (the
// client then always gets its file, whatever its fileMode).
void FilePartAfterJob(Connection& c, int status, int file_mode, bool needs_mode) {
  if (c.remote) {
    if (status >= 0 && !c.temp_output.empty() && (!needs_mode || file_mode > 0))
      SendFileInReply(c, file_mode, c.temp_output);
    else
      c.reply->writeInt(0);
  } else if (c.redirected) {
    if (status >= 0 && !c.temp_output.empty())
      SendFileInReply(c, file_mode, c.temp_output);
    else
      c.reply->writeInt(0);
  }
  TruncateTempOutput(c);
}

void ClientPathLine(Connection& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ClientPathLine(Connection& c, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  line[255] = '\0';  // lines quoting a client's file name are cut to 255 characters
  kyd::KyDebugPrint2(c.handle, line, 10);
}

// ---- the handlers ------------------------------------------------------------------------

struct Args {
  Connection& c;
  int32_t Int() { return c.req->readInt(); }
  double Real() { return c.req->readDouble(); }
  Text Str() { return Text{c.req->readText()}; }
  // An optional int32: read only when 4 bytes remain.
  int32_t Optional() { return c.req->available() >= 4 ? c.req->readInt() : 0; }
};

int Status(Connection& c, int status) {
  c.reply->writeInt(status);
  return status;
}

// Runs one operation: reads its arguments, calls, writes the reply content; answers the
// call's status. in_batch: a record of a buffered-output packet, where the calls that return
// files (and packets within packets) have no meaning.
int Dispatch(Connection& c, int op, bool in_batch) {
  Args a{c};
  const int h = c.handle;
  if (in_batch && (op == srv::kOpQuit || op == srv::kOpSetPrinter || op == srv::kOpEndDoc ||
                   op == srv::kOpOutputQuery || op == srv::kOpBufferedOutput))
    return Status(c, srv::kStatusNotBound);
  switch (op) {
    case srv::kOpGetPid: return Status(c, static_cast<int>(getpid()));
    case 1: {
      int s = Status(c, kyd::KyInit());
      TruncateTempOutput(c);
      c.handle = s;
      return s;
    }
    case 2: {
      int mode = a.Optional();
      int s = Status(c, kyd::KyQuit(h));
      c.handle = -1;
      FilePartAfterJob(c, s, mode, false);
      return s;
    }
    case 3: {
      Text form = a.Str();
      int mode = a.Int();
      int s = Status(c, kyd::KySetForm(h, form.p(), mode));
      if (s == 0) ApplyTempOutput(c, CsvSetting("Level", 2), CsvSetting("Mode", 1));
      return s;
    }
    case 4: return Status(c, kyd::KyEndPage(h));
    case 5: { Text f = a.Str(); Text d = a.Str(); return Status(c, kyd::KysOut(h, f.p(), d.p())); }
    case 6: { Text f = a.Str(); int v = a.Int(); return Status(c, kyd::KyiOut(h, f.p(), v)); }
    case 7: { Text f = a.Str(); double v = a.Real(); return Status(c, kyd::KyrOut(h, f.p(), v)); }
    case 8: { Text f = a.Str(); int n = a.Int(); Text d = a.Str(); return Status(c, kyd::KysOutn(h, f.p(), n, d.p())); }
    case 9: { Text f = a.Str(); int n = a.Int(); int v = a.Int(); return Status(c, kyd::KyiOutn(h, f.p(), n, v)); }
    case 10: { Text f = a.Str(); int n = a.Int(); double v = a.Real(); return Status(c, kyd::KyrOutn(h, f.p(), n, v)); }
    case 11: return Status(c, kyd::KyTest(h));
    case 12: { int n = a.Int(); return Status(c, kyd::KyCopy(h, n)); }
    case 13: { int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyAdjust(h, x, y)); }
    case 14: { Text t = a.Str(); return Status(c, kyd::KyPage(h, t.p())); }
    case 15: {
      Text kind = a.Str();
      Text port = a.Str();
      int mode = a.Optional();
      int s = Status(c, kyd::KySetPrinter(h, kind.p(), port.p()));
      FilePartAfterJob(c, s, mode, true);
      ApplyTempOutput(c, CsvSetting("Level", 2), CsvSetting("Mode", 1));
      return s;
    }
    case 16: { Text t = a.Str(); return Status(c, kyd::KyComout(h, t.p())); }
    case 17: return Status(c, kyd::KyGetStatus(h));
    case 18: { Text f = a.Str(); int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyAdjustd(h, f.p(), x, y)); }
    case 19: { Text f = a.Str(); int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyAdjustm(h, f.p(), x, y)); }
    case 20: { Text t = a.Str(); return Status(c, kyd::KySeqOut(h, t.p())); }
    case 21: return Status(c, kyd::KyStack(h));
    case 22: return Status(c, kyd::KyStackOut(h));
    case 23: { Text n = a.Str(); Text num = a.Str(); return Status(c, kyd::KyStartSendFax(h, n.p(), num.p())); }
    case 24: return Status(c, kyd::KyEndSendFax(h));
    case 25: { int on = a.Int(); int d = a.Int(); return Status(c, kyd::KyEnablePreview(h, on, d)); }
    case 26: return Status(c, kyd::KyPreviewStartPage(h));
    case 27: return Status(c, kyd::KyPreviewEndPage(h));
    case 28: { int m = a.Int(); return Status(c, kyd::KySetSpoolMode(m)); }
    case 29: { int p = a.Int(); int n = a.Int(); return Status(c, kyd::KySetPageCount(h, p, n)); }
    case 30: return Status(c, kyd::KyPaperEject(h));
    case 31: { Text f = a.Str(); Text t = a.Str(); return Status(c, kyd::KyAttribute(h, f.p(), t.p())); }
    case 32: { Text f = a.Str(); int n = a.Int(); Text t = a.Str(); return Status(c, kyd::KyAttributen(h, f.p(), n, t.p())); }
    case srv::kOpGetAttribute: {
      Text f = a.Str();
      Text item = a.Str();
      std::fill(c.attribute.begin(), c.attribute.end(), 0);
      int s = Status(c, kyd::KyGetAttribute(h, f.p(), item.p(), c.attribute.data()));
      c.attribute.back() = '\0';
      c.reply->writeString(c.attribute.data());
      return s;
    }
    case srv::kOpGetPrintFlag: {
      // One flag per recorded page, which may be more than the usual buffer holds: the
      // number first, then room for every flag and the zero.
      int pages = kyd::KyGetPrintFlag(h, nullptr);
      if (pages >= 0 && static_cast<size_t>(pages) >= c.print_flag.size())
        c.print_flag.resize(static_cast<size_t>(pages) + 1);
      std::fill(c.print_flag.begin(), c.print_flag.end(), 0);
      int s = Status(c, kyd::KyGetPrintFlag(h, c.print_flag.data()));
      c.print_flag.back() = '\0';
      c.reply->writeString(c.print_flag.data());
      return s;
    }
    case 35: return Status(c, kyd::KyAbortDoc(h));
    case 36: return Status(c, kyd::KyEndRecord(h));
    case 37: {
      Text ds = a.Str();
      Text src = a.Str();
      int mode = a.Int();
      int s = Status(c, kyd::KySetQuery(h, 0, ds.p(), src.p(), mode));
      if (s == 0) ApplyTempOutput(c, CsvSetting("Level", 2), CsvSetting("Mode", 1));
      return s;
    }
    case 38: { Text t = a.Str(); int m = a.Int(); return Status(c, kyd::KyCondition(h, t.p(), m)); }
    case 39: return Status(c, kyd::KyExecQuery(h));
    case 40: return Status(c, kyd::KyPrint(h));
    case 41: { Text n = a.Str(); return Status(c, kyd::KySetDocName2(h, n.p())); }
    case 42: return Status(c, kyd::KyGetManageNum(h));
    case 43: return Status(c, kyd::KyTestPalette(h));
    case 44: { int e = a.Int(); return Status(c, kyd::KyEnablePrintBTN(h, e)); }
    case 45: { int n = a.Int(); return Status(c, kyd::KySetUseOrdwell(n)); }
    case 46: {
      int x = a.Int();
      int y = a.Int();
      Text t = a.Str();
      int z = a.Int();
      return Status(c, kyd::KySetDocumentSaveMode(h, x, y, t.p(), z));
    }
    case 47: { Text n = a.Str(); return Status(c, kyd::KySetServerName(n.p())); }
    case 48: { Text n = a.Str(); return Status(c, kyd::KySetOutputVPrinter(h, n.p())); }
    case 49: { Text n = a.Str(); return Status(c, kyd::KySetOutputVPrinter2(h, n.p())); }
    case 50: { Text n = a.Str(); int x = a.Int(); return Status(c, kyd::KySetOutputPrinter(h, n.p(), x)); }
    case srv::kOpSetSpoolFileName2: {
      Text name = a.Str();
      ClientPathLine(c, "KySetSpoolFileName2(%d, \"%s\") = [0] (Client File Path)", h,
                     name.shown().c_str());
      if (c.remote) return Status(c, 0);
      // A client on this host gets its file back as well, never a server path of its choice.
      c.redirected = true;
      if (c.temp_output.empty()) c.temp_output = MakeTempName(c, "default");
      if (c.temp_output.empty()) return Status(c, -1);
      return Status(c, kyd::KySetSpoolFileName2(h, c.temp_output.c_str()));
    }
    case 52: { Text f = a.Str(); int n = a.Int(); return Status(c, kyd::KyPreLoadForm(h, f.p(), n)); }
    case 53: { Text g = a.Str(); return Status(c, kyd::KySetPrinterGroup(h, g.p())); }
    case 54: { int k = a.Int(); return Status(c, kyd::KySetPrinterKind(h, k)); }
    case 55: { Text n = a.Str(); return Status(c, kyd::KySetUserName(h, n.p())); }
    case 56: { Text n = a.Str(); return Status(c, kyd::KySetComputerName(h, n.p())); }
    case 57: {
      int mode = a.Optional();
      int s = Status(c, kyd::KyEndDoc(h));
      FilePartAfterJob(c, s, mode, true);
      return s;
    }
    case 58: { int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyAdjustd2(h, x, y)); }
    case 59: { int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyAdjustm2(h, x, y)); }
    case 60: { int x = a.Int(); int y = a.Int(); return Status(c, kyd::KyFeed(h, x, y)); }
    case 61: return Status(c, kyd::KyNotUseServer());
    case 62: { Text x = a.Str(); Text y = a.Str(); return Status(c, kyd::KySetClientInfo2(h, x.p(), y.p())); }
    case 63: return Status(c, kyd::KySetUseSaveMode2(h));
    case 64: { int m = a.Int(); return Status(c, kyd::KySetCalcMode(h, m)); }
    case 65: { Text t = a.Str(); int l = a.Int(); return Status(c, kyd::KyDebugPrint2(h, t.p(), l)); }
    case 66: {
      Text name = a.Str();
      int mode = a.Optional();
      ClientPathLine(c, "KyOutputQuery(%d, \"%s\") = [0] (Client File Path)", h,
                     name.shown().c_str());
      std::string file = MakeTempName(c, "KyOutputQuery");
      int s = Status(c, file.empty() ? -1 : kyd::KyOutputQuery(h, file.c_str()));
      // A client on this host always gets its file back: it named one.
      if (s < 0 || (c.remote && mode < 1))
        c.reply->writeInt(0);
      else
        SendFileInReply(c, mode, file);
      if (!file.empty()) unlink(file.c_str());
      return s;
    }
    case 67: { int x = a.Int(); int y = a.Int(); return Status(c, kyd::KySetDuplex(h, x, y)); }
    case 68: { int t = a.Int(); return Status(c, kyd::KySetTray(h, t)); }
    case 69: { int k = a.Int(); return Status(c, kyd::KySetMachineKind(h, k)); }
    case srv::kOpSetCsvFileName: {
      Text name = a.Str();
      int level = a.Int();
      int mode = a.Int();
      ClientPathLine(c, "KySetCSVFileName(%d, \"%s\", %d, %d) = [0] (Client File Path)", h,
                     name.shown().c_str(), level, mode);
      if (!c.remote) c.redirected = true;
      return Status(c, ApplyTempOutputAlways(c, level, mode));
    }
    case 71: { int f = a.Int(); return Status(c, kyd::KySetPreviewAndSpool(f)); }
    case 72: { int b = a.Int(); return Status(c, kyd::KySetOutputBin(h, b)); }
    case 73: { int s = a.Int(); return Status(c, kyd::KySetStaple(h, s)); }
    case 74: { int s = a.Int(); return Status(c, kyd::KySetSort(h, s)); }
    case 75: { int p = a.Int(); return Status(c, kyd::KySetPunch(h, p)); }
    case 76: {
      int last = 0;
      while (c.req->available() > 0) {
        int record = c.req->readInt();
        // A record outside the table has no known length: the rest cannot be read.
        if (record < 0 || record > srv::kOpLast) {
          last = srv::kStatusNotBound;
          break;
        }
        int s = Dispatch(c, record, true);
        if (s != 0) last = s;
        c.reply->beginPacket(0);
        if (s == srv::kStatusNotBound && (record == srv::kOpQuit || record == srv::kOpSetPrinter ||
                                          record == srv::kOpEndDoc ||
                                          record == srv::kOpOutputQuery ||
                                          record == srv::kOpBufferedOutput))
          break;
      }
      return Status(c, last);
    }
    case 77: {
      Text x = a.Str();
      Text y = a.Str();
      c.reply->writeString(kyd::KySetLang(h, x.p(), y.p()));
      return 0;
    }
    case 78: { Text t = a.Str(); return Status(c, kyd::KySendFaxPress(h, t.p())); }
    default: return Status(c, srv::kStatusNotBound);
  }
}

// The handler in a region that also catches faults: 0, a stream code, or 1 for a fault. The
// signal mask is not saved (a system call every request): the fault handlers block nothing
// (SA_NODEFER, an empty mask), so the jump out of one leaves the mask as it was.
int RunHandler(Connection& c, int op) {
  g_fault_armed = 0;
  if (sigsetjmp(g_fault_jump, 0) != 0) return 1;
  g_fault_armed = 1;
  int code = c.ctx.Protect([&] { Dispatch(c, op, false); });
  g_fault_armed = 0;
  return code;
}

void DecideRemote(Connection& c) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (getpeername(c.socket, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
    LogSystemError("getpeername()", srv::SocketErrorText(), "ServeConnection", __LINE__);
    c.remote = true;
    c.peer = "0.0.0.0";
    return;
  }
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  c.peer = text;
  c.peer_port = ntohs(peer.sin_port);
  in_addr local{};
  if (!GetLocalAddress(c.socket, &local)) {
    c.remote = true;
    return;
  }
  c.remote = peer.sin_addr.s_addr != local.s_addr && peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK);
}

}  // namespace

int ServeConnection(int socket, int driver_kind) {
  Connection c;
  c.socket = socket;
  InstallFaultHandlers();
  DecideRemote(c);
  WriteLog("Connect Socket: [%s:%d] %s", c.peer.c_str(), c.peer_port, srv::TimeText().c_str());
  kyd::KyLoadDriver(driver_kind);
  c.sin = std::make_unique<srv::SocketInputStream>(socket, c.ctx, Opt().recv_minutes);
  c.sin->setRequestDeadline(RequestTimeoutSeconds());
  c.sin->setFirstRequestDeadline(FirstRequestTimeoutSeconds());
  c.sout = std::make_unique<srv::SocketOutputStream>(socket, c.ctx, Opt().send_minutes);
  c.din = std::make_unique<srv::DataInputStream>(*c.sin, c.ctx);
  c.dout = std::make_unique<srv::DataOutputStream>(*c.sout, c.ctx);
  c.req = std::make_unique<DataInputBuffer>(c.ctx);
  c.req->setMaxPacketLength(srv::kMaxRequestLength);
  c.reply = std::make_unique<DataOutputBuffer>(c.ctx);
  c.held = std::make_unique<DataOutputBuffer>(c.ctx);
  int result = 0;
  for (;;) {
    c.reply->beginPacket(0);
    int op = -1;
    int code = c.ctx.Protect([&] {
      c.req->readPacket(*c.din);
      if (c.req->available() < 4)
        WriteLog("Operation Number Read Error");
      else
        op = c.req->readInt();
    });
    if (code != 0) {
      WriteLog("%s", c.ctx.message().c_str());
      result = code;
    }
    if (op < 0) break;
    bool leave = false;
    if (op > srv::kOpLast) {
      WriteLog("Invalid Operation Number: %d", op);
      c.reply->writeInt(srv::kStatusNotBound);
    } else {
      int r = RunHandler(c, op);
      if (r == 1) {
        WriteLog("????? OS EXCEPTION OCCURED (op_num = %d) ?????", op);
        c.reply->beginPacket(0);
        c.reply->writeInt(srv::kStatusFault);
        leave = true;
      } else if (r != 0) {
        WriteLog("Parameter Read Error (op_num = %d)\n%s", op, c.ctx.message().c_str());
        c.reply->beginPacket(0);
        c.reply->writeInt(srv::kArgumentErrorBase + r);
        result = r;
        leave = true;
      }
    }
    // A reply that cannot be sent ends the connection like a read failure, so the session
    // is still closed and the files removed.
    int sent = c.ctx.Protect([&] { SendReply(c, leave); });
    if (sent != 0) {
      WriteLog("%s", c.ctx.message().c_str());
      result = sent;
      break;
    }
    if (leave) break;
  }
  // Replies still held (the next request could not be read after all) go out first.
  if (c.held->size() != 0 && c.ctx.Protect([&] { SendHeld(c); }) != 0)
    WriteLog("%s", c.ctx.message().c_str());
  if (c.handle >= 0) kyd::KyQuit(c.handle);
  DeleteTempFiles(c);
  c.held.reset();
  c.reply.reset();
  c.req.reset();
  c.dout.reset();
  c.din.reset();
  c.sout.reset();
  c.sin.reset();
  kyd::KyFreeDriver();
  WriteLog("Close   Socket: [%s:%d] %s", c.peer.c_str(), c.peer_port, srv::TimeText().c_str());
  return result;
}

}  // namespace rsv
