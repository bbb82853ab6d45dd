// The spool-server client's connection: ConnectSpoolServer (settings of QZRPRMNG.INI, the
// spool semaphore, the socket, the hello), the connection table, the field-call batch,
// Forward (the one road of every remote call) and KyQuitRemote.
//
// Every socket wait has a time-out from the settings ([PrintManage] SplConnectTimer,
// SplSendTimer, SplReplyTimer, in milliseconds), so a server that hangs cannot hang the
// application. The batch goes to the server before any call that is not batched and before
// the quit, so no call overtakes field data sent before it; a batch the server refuses is
// reported by the next call.
#include "spool_client.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "message_text.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "session.h"
#include "spool_client_state.h"

namespace printapi {
namespace spool {
namespace {

constexpr char kPrmng[] = "QZRPRMNG.INI";
constexpr char kSection[] = "PrintManage";

// "ｿｹｯﾄの作成に失敗 Code=[%d]"
constexpr char kTextSocketCreate[] =
    "\xBF\xB9\xAF\xC4\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s Code=[%d]";
// "ﾎｽﾄ名からｻｰﾊﾞｰ情報取得ｴﾗｰ Code=[%d]"
constexpr char kTextResolve[] =
    "\xCE\xBD\xC4\x96\xBC\x82\xA9\x82\xE7\xBB\xB0\xCA\xDE\xB0\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\xB4"
    "\xD7\xB0 Code=[%d]";
// "ｻｰﾊﾞｰとの接続に失敗 * %d Code=[%d]"
constexpr char kTextConnectRetry[] =
    "\xBB\xB0\xCA\xDE\xB0\x82\xC6\x82\xCC\x90\xDA\x91\xB1\x82\xC9\x8E\xB8\x94s * %d Code=[%d]";
// "ｻｰﾊﾞｰとの接続に失敗 Code=[%d]"
constexpr char kTextConnect[] =
    "\xBB\xB0\xCA\xDE\xB0\x82\xC6\x82\xCC\x90\xDA\x91\xB1\x82\xC9\x8E\xB8\x94s Code=[%d]";
// "サーバーへの送信ｴﾗｰ Code=[%d]"
constexpr char kTextSend[] =
    "\x83T\x81[\x83o\x81[\x82\xD6\x82\xCC\x91\x97\x90M\xB4\xD7\xB0 Code=[%d]";
// "サーバーから受信ｴﾗｰ Code=[%d]"
constexpr char kTextReceive[] =
    "\x83T\x81[\x83o\x81[\x82\xA9\x82\xE7\x8E\xF3\x90M\xB4\xD7\xB0 Code=[%d]";
// "ソケット管理情報の最大を越えました"
constexpr char kTextTableFull[] =
    "\x83\\\x83P\x83"
    "b\x83g\x8A\xC7\x97\x9D\x8F\xEE\x95\xF1\x82\xCC\x8D\xC5\x91\xE5\x82\xF0\x89z\x82\xA6\x82\xDC"
    "\x82\xB5\x82\xBD";

// Results of a batch flush.
enum Flush { kFlushed = 0, kFlushSendFailed, kFlushReceiveFailed };

std::string Setting(const char* key) {
  char buf[256] = {};
  plat::GetProfileStr(kPrmng, kSection, key, "", buf, sizeof buf);
  return buf;
}

uint32_t Timer(const char* key, uint32_t def) {
  int v = plat::GetProfileInt(kPrmng, kSection, key, 0);
  return v > 0 ? static_cast<uint32_t>(v) : def;
}

int RowOfHandle(int32_t handle) {
  ClientState& c = Client();
  for (int i = 0; i < kTableRows; ++i)
    if (c.rows[i].used && c.rows[i].handle == handle) return i;
  return -1;
}

void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ResetBatch() {
  ClientState& c = Client();
  c.batch_pos = kHeadSize;
  c.batch_count = 0;
  if (c.batch.empty()) return;
  PutU32(&c.batch, 0, kHeadSize);
  c.batch[4] = 53;
  PutU32(&c.batch, 8, 0);
}

void FreeBatch() {
  ClientState& c = Client();
  std::vector<uint8_t>().swap(c.batch);
  ResetBatch();
}

// Sends the batch when it holds messages. The head is reset whether or not that worked.
Flush BufferingData(int fd) {
  ClientState& c = Client();
  if (c.batch.empty() || c.batch_count == 0) return kFlushed;
  size_t n = c.batch_pos;
  PutU32(&c.batch, 0, static_cast<uint32_t>(n));
  PutU32(&c.batch, 8, c.batch_count);
  int e = SendAll(fd, c.batch.data(), n, c.send_ms);
  ResetBatch();
  if (e) {
    c.link_broken = true;
    ShowSpoolError(WithCode(kTextSend, e), "BufferingData");
    return kFlushSendFailed;
  }
  Reply r;
  e = ReceiveMessage(fd, kPlainReplySize, c.reply_ms, &r);
  if (e) {
    c.link_broken = true;
    ShowSpoolError(WithCode(kTextReceive, e), "BufferingData");
    return kFlushReceiveFailed;
  }
  if (r.Result() < 0 && c.batch_status == 0) c.batch_status = r.Result();
  return kFlushed;
}

// Adds one message (shorter than an empty batch's room) to the batch, sending the batch
// first when the message would bring it to 40960 bytes or more.
Flush AppendToBatch(int fd, const Message& m) {
  ClientState& c = Client();
  if (c.batch_pos + m.size() >= kBatchSize) {
    Flush f = BufferingData(fd);
    if (f != kFlushed) return f;
  }
  std::memcpy(c.batch.data() + c.batch_pos, m.bytes().data(), m.size());
  c.batch_pos += m.size();
  ++c.batch_count;
  return kFlushed;
}

int FlushCode(Flush f, bool group_b) {
  if (f == kFlushSendFailed) return kSendFailed;
  return group_b ? kGroupBFailure : kReceiveFailed;
}

// The call's own result, unless a batch sent on its way was refused.
int TakeBatchStatus(int result) {
  ClientState& c = Client();
  if (c.batch_status < 0) {
    result = c.batch_status;
    c.batch_status = 0;
  }
  return result;
}

struct InCall {
  InCall() : was(Client().in_call) { Client().in_call = true; }
  ~InCall() { Client().in_call = was; }
  bool was;
};

int AcquireSemaphore() {
  ClientState& c = Client();
  int count = plat::GetProfileInt(kPrmng, kSection, "SpoolMultiCnt", -1);
  if (count == -1) return 0;
  int timer = plat::GetProfileInt(kPrmng, kSection, "SplMultiTimer", 1000);
  std::string name = Setting("SpoolSemaphore");
  // A limit below one process, or no name to share it by, limits nothing.
  if (c.semaphore || count < 1 || name.empty()) return 0;
  auto sem = plat::NamedSemaphore::Open(name, count - 1, count);
  if (!sem) return -111111;
  if (!sem->created()) {
    plat::WaitResult w = sem->Wait(timer < 0 ? 0u : static_cast<uint32_t>(timer));
    if (w == plat::WaitResult::Timeout) return -154;
    if (w == plat::WaitResult::Failed) return -111111;
  }
  c.semaphore = std::move(sem);
  return 0;
}

// The first IPv4 address of name: 0, or the resolver's error code.
int Resolve(const std::string& name, uint8_t out[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int e = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (e != 0) return e < 0 ? -e : e;
  if (!list) return EAI_NONAME < 0 ? -EAI_NONAME : EAI_NONAME;
  const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  std::memcpy(out, &sa->sin_addr, 4);
  freeaddrinfo(list);
  return 0;
}

bool IsLocalHost(const std::string& name, bool dotted) {
  std::string host = plat::ComputerName();
  if (!dotted) return plat::SjisEqualNoCase(name, "localhost") || plat::SjisEqualNoCase(name, host);
  uint8_t a[4];
  if (host.empty() || Resolve(host, a) != 0) return false;
  std::string own = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
                    "." + std::to_string(a[3]);
  return name == own;
}

// Socket, address, local test and connect (steps repeated while the address is in use):
// the open socket, or -1 with *result set (-153, -111).
int Dial(const std::string& server, int port, int* result) {
  KySession& s = Session();
  ClientState& c = Client();
  *result = -153;
  if (port < 0 || port > 65535 - 2) {
    ShowSpoolError(WithCode(kTextConnect, EINVAL), "KyInit");
    return -1;
  }
  int waited = 0;
  for (;;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      ShowSpoolError(WithCode(kTextSocketCreate, errno), "KyInit");
      return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t addr[4] = {};
    Dotted d = ParseDottedAddress(server, addr);
    int e = d == Dotted::kInvalid ? EINVAL : d == Dotted::kName ? Resolve(server, addr) : 0;
    if (e) {
      ShowSpoolError(WithCode(kTextResolve, e), "KyInit");
      close(fd);
      return -1;
    }
    if (!s.prsvr_worker && !c.abs_use_socket && IsLocalHost(server, d == Dotted::kAddress)) {
      close(fd);
      *result = -111;
      return -1;
    }
    e = ConnectWithin(fd, addr, port + 2, c.connect_ms);
    if (e == 0) return fd;
    close(fd);
    if (e != EADDRINUSE) {
      ShowSpoolError(WithCode(kTextConnect, e), "KyInit");
      return -1;
    }
    if (waited >= kAddrInUseRetrySeconds) {
      ShowSpoolError(FormatMessageText(kTextConnectRetry, {kAddrInUseRetrySeconds, e}), "KyInit");
      return -1;
    }
    plat::SleepMs(2000);
    waited += 2;
  }
}

// The hello and its answer: the server's result, or -153 after a socket failure.
int Hello(int fd) {
  ClientState& c = Client();
  std::string host = plat::ComputerName();
  std::string user = plat::UserName();
  Message m(1, 0, 33 + host.size() + user.size());
  m.U32(8, static_cast<uint32_t>(host.size()));
  m.U32(12, static_cast<uint32_t>(user.size()));
  m.Text(28, host);
  m.Text(28 + host.size() + 1, user);
  if (int e = SendAll(fd, m.bytes().data(), m.size(), c.send_ms)) {
    ShowSpoolError(WithCode(kTextSend, e), "KyInit");
    return -153;
  }
  Reply r;
  if (int e = ReceiveMessage(fd, kPlainReplySize, c.reply_ms, &r)) {
    ShowSpoolError(WithCode(kTextReceive, e), "KyInit");
    return -153;
  }
  int32_t result = r.Result();
  if (result == 0 || result > kMaxServerHandle || result < kMinServerStatus) {
    // Neither a handle nor a status: as good as a garbled reply.
    ShowSpoolError(WithCode(kTextReceive, EPROTO), "KyInit");
    return -153;
  }
  return result;
}

int Connect() {
  KySession& s = Session();
  ClientState& c = Client();
  c.link_broken = false;
  std::string spooler = Setting("Spooler");
  bool wanted = plat::SjisEqualNoCase(spooler, "Yes") || s.prsvr_worker || s.use_ordwell == 1;
  if (!wanted || s.use_ordwell == 0) {
    s.remote = false;
    return -1;
  }
  s.remote = true;
  if (spooler.empty()) return -152;
  if (!s.preview_and_spool) {
    std::string pas = Setting("PreviewAndSpool");
    if (plat::SjisEqualNoCase(pas, "True")) s.preview_and_spool = true;
    if (plat::SjisEqualNoCase(pas, "False")) s.preview_and_spool = false;
  }
  if (s.preview_and_spool && !c.preview_replay) {
    s.remote = false;
    return -1;
  }
  if (int sem = AcquireSemaphore()) return sem;
  std::string abs = Setting("AbsUseSocket");
  if (plat::SjisEqualNoCase(abs, "True")) c.abs_use_socket = true;
  if (plat::SjisEqualNoCase(abs, "False")) c.abs_use_socket = false;
  c.connect_ms = Timer("SplConnectTimer", kDefaultConnectMs);
  c.send_ms = Timer("SplSendTimer", kDefaultSendMs);
  c.reply_ms = Timer("SplReplyTimer", kDefaultReplyMs);
  int port = plat::GetProfileInt(kPrmng, kSection, "PortNumber", 0);
  std::string server = Setting("ServerName");
  if (!s.server_name_override.empty()) server = s.server_name_override;

  // Every way out without a connection also gives back the semaphore's slot: the session
  // it was taken for does not exist, and nothing else would release it.
  int result = 0;
  int fd = Dial(server, port, &result);
  if (fd >= 0) {
    result = Hello(fd);
    int row = -1;
    for (int i = 0; i < kTableRows && row < 0 && result >= 0; ++i)
      if (!c.rows[i].used) row = i;
    if (result >= 0 && row < 0) {
      ShowSpoolError(kTextTableFull, "KyInit");
      result = -153;
    }
    if (result >= 0) {
      c.rows[row] = Row{fd, result, true};
      if (!s.prsvr_worker) {
        c.batch.assign(kBatchSize, 0);
        ResetBatch();
      }
      c.batch_status = 0;
      c.no_batch = false;
      c.form_mode = -1;
      c.has_session = true;
      c.session_handle = result;
      return result;
    }
    close(fd);
  }
  s.remote = false;
  ReleaseSpoolSemaphore();
  return result;
}

}  // namespace

ClientState& Client() {
  static ClientState state;
  return state;
}

std::string WithCode(const char* format, int code) { return FormatMessageText(format, {code}); }

void ShowSpoolError(const std::string& text, const char* call_name) {
  ClientState& c = Client();
  if (c.disp_error < 0) c.disp_error = plat::GetProfileInt(kPrmng, kSection, "DispError", 0) != 0;
  if (!c.disp_error) return;
  InCall quiet;  // the box's log line stays local
  ShowMessage("[" + std::string(call_name) + "] : " + text, Session().caption, plat::kMbIconError);
}

char* AllocReplyText(size_t n) {
  ClientState& c = Client();
  c.reply_texts.push_back(std::make_unique<char[]>(n + 1));
  return c.reply_texts.back().get();
}

void FreeReplyTexts() { Client().reply_texts.clear(); }

namespace {

int ForwardCall(const CallSpec& call, int handle, const Builder& build, const Unpacker& unpack) {
  ClientState& c = Client();
  bool group_b = call.id >= 52;
  if (c.link_broken) return group_b ? kGroupBFailure : kLinkBroken;
  int32_t h = handle;
  if (!call.uses_handle) h = c.session_handle;
  if (call.uses_handle && c.preview_replay && c.rows[0].used) h = c.rows[0].handle;
  int row = c.has_session || call.uses_handle ? RowOfHandle(h) : -1;
  if (row < 0) return group_b ? kGroupBFailure : kNoConnection;
  int fd = c.rows[row].fd;
  InCall in_call;

  Message m;
  try {
    if (int status = build(h, &m)) return status;
  } catch (const std::bad_alloc&) {
    return group_b ? kGroupBFailure : kNoMemory;
  }
  bool batchable = call.id >= 6 && call.id <= 15;
  if (batchable && !c.no_batch && (c.form_mode == 0 || c.form_mode == 1) && !c.batch.empty() &&
      m.size() < kBatchSize - kHeadSize) {
    Flush f = AppendToBatch(fd, m);
    return f == kFlushed ? TakeBatchStatus(0) : FlushCode(f, group_b);
  }
  // Field data collected before this call goes first.
  Flush f = BufferingData(fd);
  if (f != kFlushed) return FlushCode(f, group_b);
  if (int e = SendAll(fd, m.bytes().data(), m.size(), c.send_ms)) {
    c.link_broken = true;
    ShowSpoolError(WithCode(kTextSend, e), call.name);
    return kSendFailed;
  }
  Reply r;
  try {
    r.bytes.reserve(call.reply_size);
  } catch (const std::bad_alloc&) {
    return group_b ? kGroupBFailure : kNoReplyMemory;
  }
  if (int e = ReceiveMessage(fd, call.reply_size, c.reply_ms, &r)) {
    c.link_broken = true;
    ShowSpoolError(WithCode(kTextReceive, e), call.name);
    return group_b ? kGroupBFailure : kReceiveFailed;
  }
  return TakeBatchStatus(unpack ? unpack(r) : r.Result());
}

}  // namespace

int Forward(const CallSpec& call, int handle, const Builder& build, const Unpacker& unpack) {
  try {
    return ForwardCall(call, handle, build, unpack);
  } catch (...) {
    return call.id >= 52 ? kGroupBFailure : kNoMemory;
  }
}

}  // namespace spool

int ConnectSpoolServer() {
  try {
    return spool::Connect();
  } catch (const std::bad_alloc&) {
    Session().remote = false;
    ReleaseSpoolSemaphore();
    return spool::kNoMemory;
  }
}

void ReleaseSpoolSemaphore() {
  spool::ClientState& c = spool::Client();
  if (!c.semaphore) return;
  c.semaphore->Release(1);
  c.semaphore.reset();
}

void SetSpoolPreviewReplay(bool on) { spool::Client().preview_replay = on; }

// The connection is closed and its row freed on every way out, a broken link included:
// the session is over either way, and a row kept would be lost to the process (after 32
// such sessions no connect could succeed).
int KyQuitRemote(int handle) {
  using namespace spool;
  try {
    ReleaseSpoolSemaphore();
    KySession& s = Session();
    ClientState& c = Client();
    int32_t h = handle;
    if (c.preview_replay && c.rows[0].used) h = c.rows[0].handle;
    int row = RowOfHandle(h);
    int result;
    if (c.link_broken) {
      result = kLinkBroken;
    } else if (row < 0) {
      return kNoConnection;
    } else {
      InCall in_call;
      int fd = c.rows[row].fd;
      Flush f = BufferingData(fd);
      if (f != kFlushed) {
        result = FlushCode(f, false);
      } else {
        Message m(2, h, kHeadSize);
        Reply r;
        if (int e = SendAll(fd, m.bytes().data(), m.size(), c.send_ms)) {
          ShowSpoolError(WithCode(kTextSend, e), "KyQuit");
          result = kSendFailed;
        } else if (int e2 = ReceiveMessage(fd, kPlainReplySize, c.reply_ms, &r)) {
          ShowSpoolError(WithCode(kTextReceive, e2), "KyQuit");
          result = kReceiveFailed;
        } else {
          result = TakeBatchStatus(r.Result());
        }
      }
    }
    FreeReplyTexts();
    // The handle may be handed out again: its array counts go with it.
    std::string prefix = std::to_string(handle) + ':';
    std::erase_if(c.info_counts, [&](const auto& e) { return e.first.starts_with(prefix); });
    if (row >= 0) {
      close(c.rows[row].fd);
      c.rows[row] = Row{};
    }
    if (!s.prsvr_worker) FreeBatch();
    c.batch_status = 0;
    if (h == c.session_handle) c.has_session = false;
    if (s.handle == handle || s.handle == h) s.handle = 0;
    s.server_name_override.clear();
    c.preview_replay = false;
    return result;
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace printapi
