// The fax-server connector client: 4096-byte request and reply blocks over TCP to the local
// connector, the SDFP send information, and the send with its log-on choice, retries and
// polling. The peer on the port is checked strictly (any local process could hold it), and
// every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fax_texts.h"
#include "gdifax/fax.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace fax {
namespace {

constexpr const char* kConnector = "SQZ FaxPress Connect";
// A connector that does not answer: SocketTimeout 0 (or absent) still ends the wait.
constexpr int kDefaultTimeoutSeconds = 60;
// Both offsets include the result byte at the front of a reply, so the fields start at bytes 1805
// and 321.
constexpr size_t kJobStateAt = 1 + 1804, kLoginServerAt = 1 + 320;

// RequestBlock puts the code into the single first byte of a request, so a value has to stay
// within 0 to 255.
enum Code : int {
  kGetLoginInfo = 0, kLogin = 1, kLogout = 2, kLastError = 12, kLastErrorText = 13,
  kFaxFileName = 16, kServerName = 20, kUserName = 24, kWaitForFaxFile = 25, kObjFile = 26,
  kObjSubject = 28, kObjCoverName = 30, kObjSendTime = 32, kObjGetSendTime = 33,
  kObjMessage = 34, kObjRetryCount = 36, kObjRetryInterval = 38, kObjSender = 40,
  kObjCover = 42, kObjSend = 47, kDestCompany = 48, kDestNumber = 50, kDestName = 52,
  kDestDepartment = 54, kObjBaud = 56, kOutgoingGetInfo = 58,
};

// At most n bytes, never half a double-byte character.
std::string Cut(const std::string& s, size_t n) { return s.substr(0, plat::SjisCutLength(s, n)); }

// The sizes are compared first because std::equal takes b's length on trust and would read past a
// shorter b.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return tolower(x) == tolower(y); });
}

std::string Setting(const char* key) { return plat::ProfileString(kIni, "FaxPress", key); }

// A value outside lo..hi gives the default, not the nearest limit: RetryCount=120 yields 4, not
// 99.
int IntSetting(const char* key, int def, int lo, int hi) {
  int v = plat::GetProfileInt(kIni, "FaxPress", key, def);
  return v < lo || v > hi ? def : v;
}

// Without a range check, negative values reach the callers; the delete and poll loops take a
// negative count as no limit.
int IntSetting(const char* key, int def) { return plat::GetProfileInt(kIni, "FaxPress", key, def); }

struct Settings {
  // This pair is handed to the connector with the fax; the send_retry pair below paces the submit
  // loop in Run itself.
  int retry_count = IntSetting("RetryCount", 4, 0, 99);
  int retry_interval = IntSetting("RetryInterval", 3, 1, 999);
  int send_retry_count = IntSetting("SendRetryCount", 10, 0, 30);
  int send_retry_interval = IntSetting("SendRetryInterval", 10, 1, 60);
  int dcx_wait = IntSetting("DCXFileWait", 10000);
  bool auto_login = EqualNoCase(Setting("AutoLogin"), "True");
  // The first pair serves the deletes before the submit and after a failure, the second the delete
  // after a finished send. Count 0 means a single attempt.
  int delete_count = IntSetting("DCXFileDeleteCount", 0), delete_interval = IntSetting("DCXFileDeleteInterval", 10);
  int delete_count2 = IntSetting("DCXFileDeleteCount2", 0), delete_interval2 = IntSetting("DCXFileDeleteInterval2", 10);
  int status_count = IntSetting("StatusCheckCount", 0), status_interval = IntSetting("StatusCheckInterval", 10);
  std::vector<uint32_t> not_retry;
  Settings() {
    for (const char* k : {"PrimaryServerName", "PrimaryUserName", "SecondaryServerName", "SecondaryUserName"})
      Log(5, "[FaxPress] %s=[%s]\r\n", k, Setting(k).c_str());
    for (const std::string& item : SplitSendInfoCsv(Setting("NotRetryErrors"))) {
      if (item.empty()) continue;
      // Only a 0x prefix selects base 16. Everything else is read as decimal, so a leading zero
      // does not make a number octal.
      bool hex = item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X');
      not_retry.push_back(static_cast<uint32_t>(strtoul(item.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10)));
    }
  }
};

// These codes make Run wait and submit again to the same server; 0x80041015 also forces a new
// log-on first.
bool Retryable(uint32_t e) { return e == 0x80041015 || e == 0x80041060 || e == 0x80041066 || e == 0x80041081; }

// The DCX path named by the connector: an absolute path of a ".dcx" file, no "..".
bool PlausibleDcxPath(const std::string& p) {
  // The shortest path accepted is six characters, such as "/a.dcx"; a bare "/.dcx" has five and is
  // refused.
  return p.size() > 5 && p[0] == '/' && p.find("/../") == std::string::npos &&
         EqualNoCase(p.substr(p.size() - 4), ".dcx");
}

// Deletes path: 0, or errno (ENOENT when it is not there).
int Unlink(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

// The first attempt is made without waiting. The retry loop is entered only when the file is still
// there and a count is configured.
void DeleteWithRetries(const std::string& path, int count, int interval) {
  int err = Unlink(path);
  if (err != 0 && err != ENOENT && count != 0) DeleteDcxFile2(path, count, interval);
}

// Copies src into a new file created exclusively under a unique name; its path, or "".
std::string CopyExclusive(const std::string& src) {
  int in = plat::OpenRegularFile(src.c_str());
  if (in < 0) return "";
  plat::TempFile t = plat::CreateTempFile("FAX", ".DCX");
  bool ok = t.fd >= 0;
  char buf[65536];
  ssize_t n;
  // ok is tested before the read, so a temporary file that could not be created skips the loop and
  // goes straight to the cleanup.
  while (ok && (n = read(in, buf, sizeof buf)) != 0) {
    if (n < 0 || write(t.fd, buf, static_cast<size_t>(n)) != n) ok = false;
  }
  close(in);
  // A write error may surface only at close, so a failed close spoils the copy as well.
  if (t.fd >= 0 && close(t.fd) != 0) ok = false;
  // A partial copy is removed here, so a non-empty result names a complete file, which the caller
  // has to delete.
  if (!ok && !t.path.empty()) unlink(t.path.c_str());
  return ok ? t.path : "";
}

}  // namespace

// --- Send information -------------------------------------------------------------------

std::vector<std::string> SplitSendInfoCsv(const std::string& text) {
  // Quotes stay in the field while scanning and only switch the meaning of a comma; the outer pair
  // goes after trimming. For example, a, "b,c" , gives three fields: a, then b,c, then an empty
  // one.
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A double-byte character is copied whole, so its second byte is never examined as a quote or
    // comma. i++ steps over the first byte and the loop over the second; a lead byte at the very
    // end is copied as a single byte.
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      cur += text.substr(i++, 2);
    } else if (c == '"') {
      quoted = !quoted;
      cur += '"';
    } else if (c == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  // The last field has no comma after it and is added here even when empty, so "a," counts as two
  // fields.
  out.push_back(cur);
  for (std::string& f : out) {
    for (bool trimmed = true; trimmed;) {
      trimmed = false;
      if (!f.empty() && f[0] == ' ') f.erase(0, 1), trimmed = true;
      else if (f.compare(0, 2, "\x81\x40") == 0) f.erase(0, 2), trimmed = true;
    }
    // The bytes 81 40 are a double-byte space only when 81 starts a character. In 83 81 40 the 81
    // is the second half of a character and 40 is "@", so a lead byte in front of the pair stops
    // the trim.
    for (bool trimmed = true; trimmed;) {
      trimmed = false;
      if (!f.empty() && f.back() == ' ') f.pop_back(), trimmed = true;
      else if (f.size() >= 2 && f.compare(f.size() - 2, 2, "\x81\x40") == 0 &&
               (f.size() == 2 || !plat::IsLeadByte(static_cast<unsigned char>(f[f.size() - 3]))))
        f.erase(f.size() - 2), trimmed = true;
    }
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  }
  return out;
}

bool GetFaxPressSendInfo(const std::string& command_text, FaxPressSendInfo* info) {
  std::string t = command_text;
  // The second form drops only six characters and leaves the brace for the suffix check.
  // "/{SDFP}/" thus becomes "}/" and then empty, which yields no fields and fails below.
  if (t.size() >= 7 && EqualNoCase(t.substr(0, 7), "/{SDFP ")) t.erase(0, 7);
  else if (t.size() >= 7 && EqualNoCase(t.substr(0, 7), "/{SDFP}")) t.erase(0, 6);
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "}/") == 0) t.erase(t.size() - 2);
  std::vector<std::string> f = SplitSendInfoCsv(t);
  // Too few fields fail before info is touched; fields after the tenth are ignored.
  if (f.size() < 10) return false;
  *info = FaxPressSendInfo();
  // The cut comes before the split, so number and baud share these 50 bytes. "123$9600" gives
  // number 123 and baud 9600; without a dollar sign the whole text is the number.
  std::string first = Cut(f[0], 50);
  size_t dollar = first.find('$');
  info->number = first.substr(0, dollar);
  if (dollar != std::string::npos) info->baud = Cut(first.substr(dollar + 1), 63);
  // The limits here stay below the room each field has in Record, so a record built from this
  // result loses no text and keeps its closing zeros. Raise a limit only together with the layout
  // there.
  info->company = Cut(f[1], 50);
  info->department = Cut(f[2], 50);
  info->person = Cut(f[3], 50);
  info->sender = Cut(f[4], 46);
  info->subject = Cut(f[5], 46);
  if (EqualNoCase(f[6], "True")) info->cover = 1;
  info->cover_name = Cut(f[7], 8);
  info->message = Cut(f[8], 960);
  info->send_time = Cut(f[9], 14);
  Log(5, "DstFaxNumber=[%s], DstCompany=[%s], DstSection=[%s], DstName=[%s]\r\n", info->number.c_str(),
      info->company.c_str(), info->department.c_str(), info->person.c_str());
  Log(5, "SenderName=[%s], Subject=[%s], Cover=[%d], CoverName=[%s]\r\n", info->sender.c_str(),
      info->subject.c_str(), info->cover, info->cover_name.c_str());
  Log(5, "Message=[%s], SendTime=[%s], Baud=[%s]\r\n", info->message.c_str(), info->send_time.c_str(),
      info->baud.c_str());
  return true;
}

std::vector<uint8_t> FaxPressSendInfo::Record() const {
  // The block starts zeroed and put copies at most room - 1 bytes, so each text ends in a zero.
  // The offsets are a fixed layout whose last field ends at 1508; the record size must not fall
  // below that.
  std::vector<uint8_t> r(kFaxPressSendInfoSize);
  auto put = [&r](size_t at, size_t room, const std::string& s) {
    memcpy(r.data() + at, s.data(), std::min(s.size(), room - 1));
  };
  put(0, 64, number), put(64, 64, company), put(128, 64, department), put(192, 64, person);
  put(256, 64, sender), put(320, 64, subject);
  // The number is stored low byte first whatever the host's byte order: cover 1 becomes 01 00 00
  // 00.
  for (int i = 0; i < 4; ++i) r[384 + i] = static_cast<uint8_t>((static_cast<uint32_t>(cover) >> (8 * i)) & 0xFF);
  put(388, 16, cover_name), put(404, 1024, message), put(1428, 16, send_time), put(1444, 64, baud);
  return r;
}

// Spaces and letters make a number invalid, as does an empty one. The single "*" that Send falls
// back to passes.
bool FaxNumberValid(const std::string& number) {
  return !number.empty() && number.find_first_not_of("0123456789(),-#*") == std::string::npos;
}

// --- Blocks ---------------------------------------------------------------------------------

std::vector<uint8_t> RequestBlock(int code) {
  std::vector<uint8_t> b(kPacketSize);
  b[0] = static_cast<uint8_t>(code);
  return b;
}

std::vector<uint8_t> RequestBlock(int code, int32_t arg) {
  std::vector<uint8_t> b = RequestBlock(code);
  // The argument follows the code byte, low byte first: 10000 is 0x2710 and goes out as 10 27 00
  // 00.
  for (int i = 0; i < 4; ++i) b[1 + i] = static_cast<uint8_t>((static_cast<uint32_t>(arg) >> (8 * i)) & 0xFF);
  return b;
}

std::vector<uint8_t> RequestBlock(int code, const std::string& arg) {
  std::vector<uint8_t> b = RequestBlock(code);
  // Two bytes are held back, one for the code and one for the closing zero, so a text longer than
  // 4094 bytes is cut.
  memcpy(b.data() + 1, arg.data(), std::min(arg.size(), kPacketSize - 2));
  return b;
}

// Nothing is checked here: the caller must have made sure that four bytes exist from at onwards.
static int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

bool ReplyInt(const std::vector<uint8_t>& reply, int32_t* value) {
  if (reply.size() != kPacketSize) return false;
  *value = Int32At(reply, 1);
  return true;
}

bool ReplyText(const std::vector<uint8_t>& reply, std::string* text) {
  if (reply.size() != kPacketSize) return false;
  // The search stays inside the block, so a text without its closing zero is refused instead of
  // being read past the end.
  const uint8_t* end = static_cast<const uint8_t*>(memchr(reply.data() + 1, 0, kPacketSize - 1));
  if (!end) return false;
  text->assign(reinterpret_cast<const char*>(reply.data() + 1), end - reply.data() - 1);
  return true;
}

bool ReplyJobNumbers(const std::vector<uint8_t>& reply, std::vector<int32_t>* jobs) {
  if (reply.size() != kPacketSize) return false;
  int32_t n = Int32At(reply, 1);
  // The count comes from the peer and is bounded before it drives the loop. (4096 - 5) / 4 allows
  // 1022 numbers, the last of which ends at byte 4092.
  if (n < 0 || static_cast<size_t>(n) > (kPacketSize - 5) / 4) return false;
  jobs->clear();
  for (int32_t i = 0; i < n; ++i) jobs->push_back(Int32At(reply, 5 + 4 * i));
  return true;
}

bool ReplyLoginServer(const std::vector<uint8_t>& reply, int32_t* server) {
  if (reply.size() != kPacketSize) return false;
  *server = Int32At(reply, kLoginServerAt);
  return true;
}

bool ReplyJobState(const std::vector<uint8_t>& reply, int16_t* state) {
  if (reply.size() != kPacketSize) return false;
  *state = static_cast<int16_t>(reply[kJobStateAt] | (reply[kJobStateAt + 1] << 8));
  return true;
}

// --- Connection ---------------------------------------------------------------------------

int FaxPressConnector::Connect() {
  Log(5, "ConnectZIVAVORA() Start...\r\n");
  // An earlier connection is closed first; otherwise its descriptor would be lost when fd_ is
  // overwritten.
  Disconnect();
  // The code set from here on outlives this call: Send reads it later and answers it as the job's
  // status.
  error_code_ = 0;
  int port = plat::GetProfileInt(kIni, "FaxPress", "SocketPort", kDefaultSocketPort);
  timeout_ = plat::GetProfileInt(kIni, "FaxPress", "SocketTimeout", 0);
  // Left as it is, 0 would make poll return at once and a negative value would make it wait
  // without end.
  if (timeout_ <= 0) timeout_ = kDefaultTimeoutSeconds;
  int fd = port > 0 && port < 65536 ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (fd < 0) {
    Log(1, text::kFpSocketFail, errno);
    error_code_ = -3004;
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      // errno is saved at once, because the log call and close may change it before it is examined
      // below.
      int err = errno;
      Log(1, text::kFpConnectFail, kConnector, err);
      close(fd);
      // Nobody listening on the port: the connector is not running.
      error_code_ = err == ECONNREFUSED ? -3003 : -3004;
    } else {
      fd_ = fd;
    }
  }
  Log(5, "ConnectZIVAVORA() End... (error = %d)\r\n", error_code_);
  return fd_ >= 0 ? 1 : 0;
}

// Without an open connection this does nothing, so it may be called repeatedly. fd_ is cleared
// even when close reports an error, since Linux has released the descriptor by then.
void FaxPressConnector::Disconnect() {
  if (fd_ < 0) return;
  if (shutdown(fd_, SHUT_RDWR) != 0) Log(1, text::kFpShutdownFail, errno);
  if (close(fd_) != 0) Log(1, text::kFpCloseFail, errno);
  fd_ = -1;
}

// Sends one whole block and reads one whole block back. A failure closes the connection, because a
// half-transferred block would put later replies out of step; further calls then fail with EBADF
// until Connect succeeds again.
std::vector<uint8_t> FaxPressConnector::Exchange(const std::vector<uint8_t>& request) {
  auto fail = [this](const char* fmt, int code) {
    Log(1, fmt, kConnector, code);
    last_result_ = -1;
    Disconnect();
    throw TransportError{};
  };
  if (fd_ < 0) fail(text::kFpSendFail, EBADF);
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the block, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) fail(text::kFpSendFail, errno);
    sent += static_cast<size_t>(n);
  }
  std::vector<uint8_t> reply(kPacketSize);
  size_t got = 0;
  while (got < reply.size()) {
    pollfd p{fd_, POLLIN, 0};
    // The limit covers each wait for more data and starts anew after every piece received; 60
    // seconds becomes 60000 ms.
    int r = poll(&p, 1, timeout_ * 1000);
    if (r == 0) fail(text::kFpRecvTimeout, ETIMEDOUT);
    // A hang-up is let through to recv, which can still deliver data already queued and otherwise
    // reports the end.
    if (r < 0 || !(p.revents & (POLLIN | POLLHUP))) fail(text::kFpRecvFail, errno);
    ssize_t n = recv(fd_, reply.data() + got, reply.size() - got, 0);
    if (n <= 0) fail(text::kFpRecvFail, n == 0 ? ECONNRESET : errno);
    got += static_cast<size_t>(n);
  }
  // The result byte is signed: 0xFF is kept as -1.
  last_result_ = static_cast<int8_t>(reply[0]);
  return reply;
}

int32_t FaxPressConnector::Int(int code) {
  int32_t v = 0;
  if (!ReplyInt(Exchange(RequestBlock(code)), &v)) throw TransportError{};
  return v;
}

int32_t FaxPressConnector::Int(int code, int32_t arg) {
  int32_t v = 0;
  if (!ReplyInt(Exchange(RequestBlock(code, arg)), &v)) throw TransportError{};
  return v;
}

std::string FaxPressConnector::Text(int code) {
  std::string t;
  if (!ReplyText(Exchange(RequestBlock(code)), &t)) {
    Log(1, "%s: reply %d without its text\r\n", kConnector, code);
    last_result_ = -1;
    throw TransportError{};
  }
  return t;
}

// The reply's content is not used, but a broken connection still ends the run through
// TransportError.
void FaxPressConnector::SetText(int code, const std::string& value) { Exchange(RequestBlock(code, value)); }
void FaxPressConnector::SetInt(int code, int32_t value) { Exchange(RequestBlock(code, value)); }

// Callers delete or write the file under this name, so an implausible one is treated like a broken
// connection before any file is touched.
std::string FaxPressConnector::DcxPath() {
  std::string p = Text(kFaxFileName);
  Log(5, "FAPIFaxFileName() = [%s]\r\n", p.c_str());
  if (!PlausibleDcxPath(p)) {
    Log(1, "%s: not a fax file path [%s]\r\n", kConnector, p.c_str());
    last_result_ = -1;
    throw TransportError{};
  }
  return p;
}

// Failures are recorded in error_code_ rather than thrown, since this runs at document start; Send
// answers them later. A file that does not exist counts as deleted.
int FaxPressConnector::DeleteDcxFile() {
  Log(5, "DeleteDCXFile() Start...\r\n");
  try {
    std::string path = DcxPath();
    int err = Unlink(path);
    if (err != 0 && err != ENOENT) error_code_ = -3005;
  } catch (const TransportError&) {
    error_code_ = -3004;
  }
  Log(5, "DeleteDCXFile() End... (error = %d)\r\n", error_code_);
  return error_code_ == 0 ? 1 : 0;
}

// Succeeds only once the file is seen to be absent; one that reappears after a successful unlink
// is tried again. Count 3 with interval 10 makes three attempts with two waits of 10 seconds, and
// a negative count goes on until the file is gone.
bool DeleteDcxFile2(const std::string& path, int count, int interval_seconds) {
  for (int tries = 0;;) {
    int err = Unlink(path);
    if (err == 0) {
      int fd = plat::OpenRegularFile(path.c_str());
      err = fd >= 0 ? EEXIST : errno;
      if (fd >= 0) close(fd);
    }
    if (err == ENOENT) return true;
    if (count >= 0 && ++tries >= count) return false;
    Sleep(interval_seconds * 1000);
  }
}

// --- The send -------------------------------------------------------------------------------

void FaxPressConnector::Send(const std::string& text, FaxPressPrinter& printer, int* status) {
  Log(5, "SendFaxPress() Start...\r\n");
  auto abort_doc = [&printer] {
    if (printer.abort_doc) printer.abort_doc();
  };
  // A job that has already failed keeps its own status, and its document is ended through
  // abort_doc without contacting the connector.
  if (*status < 0) {
    Log(5, "GlobalReturnCode = [%d]\r\n", *status);
    abort_doc();
  } else if (error_code_ < 0) {
    Log(5, "FaxPressErrorCode = [%d]\r\n", error_code_);
    *status = error_code_;
    abort_doc();
  } else {
    FaxPressSendInfo info;
    std::string local_copy;
    if (text.empty() || !GetFaxPressSendInfo(text, &info)) {
      *status = -3000;
    } else {
      // A bad number always gives way to DefaultFaxNumber ("*", the server's own choice of
      // destination); only CheckSendInfo makes it fail the send.
      bool bad = !FaxNumberValid(info.number);
      if (bad) {
        std::string fallback = Setting("DefaultFaxNumber");
        if (fallback.empty()) fallback = "*";
        Log(1, text::kFpBadNumber, info.number.c_str(), fallback.c_str());
        info.number = fallback;
      }
      // bad still refers to the number as given, so the replacement above does not hide it from
      // this check.
      if (bad && EqualNoCase(Setting("CheckSendInfo"), "True")) {
        *status = -3000;
      } else {
        Run(info, printer, status, &local_copy);
      }
    }
    // The connector is given this file's path during Run, so the copy may be removed only after
    // Run has returned. Run reports its failures through status, so this line is reached after
    // them too.
    if (!local_copy.empty()) unlink(local_copy.c_str());
  }
  Log(5, "SendFaxPress() End... (error = %d)\r\n", *status);
}

// Has the pages written under the connector's path, takes a private copy, describes the fax, logs
// on, submits and optionally polls. On success status is the job number; otherwise it is a
// negative -300x code or the connector's own error.
void FaxPressConnector::Run(const FaxPressSendInfo& info, FaxPressPrinter& printer, int* status,
                            std::string* local_copy) {
  Settings cfg;
  // Declared outside the try so that the handler can delete the file; empty means that no path was
  // obtained.
  std::string dcx;
  try {
    last_result_ = 1;
    dcx = DcxPath();
    // The path has to be known before the document ends, because ending it writes the pages to
    // that path.
    bool written = printer.end_print_job ? printer.end_print_job(dcx) : false;
    Log(5, "ImagePrintSpoolEnd()\r\n");
    Log(5, "FAPIWaitForFaxFile(%d)\r\n", cfg.dcx_wait);
    // When nothing was written, the connector is not asked to wait for a file that will not come.
    if (!written || Int(kWaitForFaxFile, cfg.dcx_wait) == 0) {
      *status = -3002;
      DeleteWithRetries(dcx, cfg.delete_count, cfg.delete_interval);
      return;
    }
    *local_copy = CopyExclusive(dcx);
    // The fax goes out from the copy, so the connector's file is cleared before the submit. If it
    // cannot be deleted, the send stops here with -3006.
    int err = Unlink(dcx);
    bool deleted = err == 0 || err == ENOENT ||
                   (cfg.delete_count != 0 && DeleteDcxFile2(dcx, cfg.delete_count, cfg.delete_interval));
    if (local_copy->empty() || !deleted) {
      *status = -3006;
      return;
    }
    Log(5, "FAPISendObjDestinationObjSet...\r\n");
    SetText(kDestNumber, info.number);
    SetText(kDestCompany, info.company);
    SetText(kDestDepartment, info.department);
    SetText(kDestName, info.person);
    Log(5, "FAPISendObjSet...\r\n");
    SetText(kObjFile, *local_copy);
    SetText(kObjSender, info.sender);
    SetText(kObjSubject, info.subject);
    SetInt(kObjCover, info.cover);
    SetText(kObjCoverName, info.cover_name);
    SetText(kObjMessage, info.message);
    SetText(kObjSendTime, info.send_time);
    // The time is read back, and if the connector reports a different one the fixed time below
    // replaces it. An empty time skips the check.
    if (!info.send_time.empty() && !EqualNoCase(Text(kObjGetSendTime), info.send_time))
      SetText(kObjSendTime, "19000101000000");
    if (!info.baud.empty()) SetText(kObjBaud, info.baud);
    SetInt(kObjRetryCount, cfg.retry_count);
    SetInt(kObjRetryInterval, cfg.retry_interval);

    uint32_t e = 0;
    std::string etext;
    int32_t job = -1;
    bool relogon_ran_out = false, submitted = false;
    // Stores the connector's code and text for its latest error. Each call overwrites e and etext,
    // which later decide the final status.
    auto last_error = [&] {
      e = static_cast<uint32_t>(Int(kLastError));
      etext = Text(kLastErrorText);
    };
    // Only a failed log-on changes e and etext; a successful one leaves the earlier error in
    // place.
    auto login = [&](int s) {
      if (Int(kLogin, s) != 0) return true;
      last_error();
      return false;
    };
    // s is the server in use, 0 for the primary and 1 for the secondary. The loop ends after a
    // submit, a break, or when s reaches 2.
    for (int s = 0; s <= 1 && !submitted;) {
      int32_t ls = -1;
      if (!ReplyLoginServer(Exchange(RequestBlock(kGetLoginInfo)), &ls)) throw TransportError{};
      Log(5, "ZIVAVORA_GetLoginInfo() LoginServer=[%d]\r\n", ls);
      if (ls == 0) {
        // Still logged on to the primary although the secondary's turn has come: log out first,
        // then log on there.
        if (s == 1) {
          Exchange(RequestBlock(kLogout));
          Log(5, "ZIVAVORA_Logout()\r\n");
          if (!login(1)) {
            Log(1, text::kFpSecondaryLogin, e, etext.c_str());
            *status = -3007;
            break;
          }
        }
      } else if (ls == 1) {
        // An existing log-on to the secondary is used as it is; moving s to 1 also means the
        // primary is not tried afterwards.
        s = 1;
      } else {
        // Without AutoLogin a missing log-on is an error, except when the retry below did the
        // log-out itself and could not get back on.
        if (!cfg.auto_login && !relogon_ran_out) {
          *status = -3007;
          break;
        }
        if (!login(s)) {
          Log(1, s == 0 ? text::kFpPrimaryLogin : text::kFpSecondaryLogin, e, etext.c_str());
          if (s == 0) {
            // continue skips the ++s at the bottom of the loop, so the secondary is selected here.
            s = 1;
            continue;
          }
          *status = -3007;
          break;
        }
        Log(5, "ZIVAVORA_Login(%d)\r\n", s);
      }
      Log(5, "ZIVAVORA_FAPIGetServerName() = [%s]\r\n", Text(kServerName).c_str());
      Log(5, "ZIVAVORA_FAPIGetUserName() = [%s]\r\n", Text(kUserName).c_str());
      bool next_server = false;
      // k counts resubmits and failed re-logons together. A send_retry_count of 10 allows at most
      // 11 submits to one server.
      for (int k = 0; k <= cfg.send_retry_count && !next_server && !submitted; ++k) {
        job = -1;
        std::vector<int32_t> jobs;
        if (!ReplyJobNumbers(Exchange(RequestBlock(kObjSend, 1)), &jobs)) throw TransportError{};
        if (!jobs.empty()) job = jobs[0];
        Log(5, "FAPISendObjSend() = [%d]\r\n", job);
        // Success is judged by the error code, not by the job list; an empty list with no error
        // ends as -3008 below.
        last_error();
        if (e == 0) {
          submitted = true;
          break;
        }
        Log(5, "FAPISendObjSend() Exception=[0x%x][%s]\r\n", e, etext.c_str());
        if (Retryable(e)) {
          Sleep(cfg.send_retry_interval * 1000);
          if (e == 0x80041015) {
            // The failed log-ons below overwrite e and etext, so the send's own error is saved and
            // put back for the final status.
            uint32_t send_error = e;
            std::string send_text = etext;
            Exchange(RequestBlock(kLogout));
            bool back = false;
            // Re-logons draw on the same k: three failures at k = 0 leave it at 3, and the next
            // submit runs with k = 4.
            while (k < cfg.send_retry_count) {
              if (login(s)) {
                Log(5, "ZIVAVORA_Login(%d)\r\n", s);
                back = true;
                break;
              }
              Log(5, s == 0 ? text::kFpPrimaryRelogin : text::kFpSecondaryRelogin, e, etext.c_str());
              Sleep(cfg.send_retry_interval * 1000);
              ++k;
            }
            e = send_error, etext = send_text;
            if (!back) {
              // Lets the next server be logged on to even without AutoLogin, because the user's
              // original log-on was given up here.
              relogon_ran_out = true;
              next_server = true;
            }
          }
        } else if (std::find(cfg.not_retry.begin(), cfg.not_retry.end(), e) != cfg.not_retry.end()) {
          submitted = true;  // the send ends here with the connector's code
        } else {
          // An error in neither list is not repeated on this server; the next one is tried at
          // once.
          next_server = true;
        }
      }
      if (!submitted) ++s;
    }
    if (*status != -3007) {
      // The code is kept as a signed number, so 0x80041015 becomes -2147217387 and callers testing
      // for a negative status see a failure.
      if (e == 0) {
        *status = job > 0 ? job : -3008;
      } else {
        *status = static_cast<int32_t>(e);
        Log(1, "FAPISendObjSend() Exception=[0x%x][%s]\r\n", e, etext.c_str());
      }
      // Polling needs an accepted job and a StatusCheckCount other than 0; otherwise the job
      // number is answered straight away.
      if (e == 0 && job > 0 && cfg.status_count != 0) {
        for (int polls = 0;;) {
          int16_t state = 0;
          if (!ReplyJobState(Exchange(RequestBlock(kOutgoingGetInfo, job)), &state)) throw TransportError{};
          last_error();
          if (e != 0) {
            Log(5, "FAPIOutgoingGetInfo(%d) Exception=[0x%x][%s]\r\n", job, e, etext.c_str());
            *status = -3009;
            break;
          }
          Log(5, "FAPIOutgoingGetInfo(%d) (status = %d)\r\n", job, state);
          // Only states 1 and 14 keep the loop going; with other states it ends and status remains
          // the job number.
          if (state != 1 && state != 14) break;
          // With a count of 5 the job is queried five times with four waits, then -3009 is
          // answered. A negative count sets no limit.
          if (cfg.status_count > 0 && ++polls >= cfg.status_count) {
            *status = -3009;
            break;
          }
          Sleep(cfg.status_interval * 1000);
        }
      }
    }
    // The file was already removed before the submit, so this usually finds nothing; it catches
    // one that has appeared again since.
    DeleteWithRetries(dcx, cfg.delete_count2, cfg.delete_interval2);
  } catch (const TransportError&) {
    *status = -3004;
    // dcx is empty when the failure came while asking for the path, and then there is nothing to
    // delete.
    if (!dcx.empty()) DeleteWithRetries(dcx, cfg.delete_count, cfg.delete_interval);
  }
}

}  // namespace fax
