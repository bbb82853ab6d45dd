// Connections to a report server: opened with retries (a new socket for every attempt: a
// socket whose connect failed cannot connect again), kept in a table of checked handles, and
// the exchanges every call makes. An exchange that fails half-way leaves the byte stream out
// of step (a late reply would answer the next call), so the connection is broken for good:
// its socket is closed and every later call answers -4971 at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "client.h"
#include "platform/log.h"
#include "platform/password_mask.h"
#include "stream/error_text.h"
#include "stream/protocol.h"

namespace ncl {
namespace {

struct Table {
  std::mutex lock;
  std::vector<std::unique_ptr<Connection>> slots;  // handle = index + 1
};

Table& Connections() {
  static Table t;
  return t;
}

void StdErr(const char* call, const std::string& text, int line) {
  fprintf(stderr, "Error: %s = %s at [%s:%d]\n", call, text.c_str(), "netclient", line);
}

// The first IPv4 address of host (a dotted address or a name); false when there is none.
bool ResolveAddress(const std::string& host, in_addr* out) {
  if (host.empty()) {
    out->s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (inet_pton(AF_INET, host.c_str(), out) == 1) return true;
  std::lock_guard<std::mutex> g(ProcessLock());
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    StdErr("gethostbyname()", srv::SocketErrorText(11001), __LINE__);
    return false;
  }
  *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

// A connected socket, or -1 with the context's message set.
int ConnectWithRetries(Connection& c, const in_addr& addr, int port) {
  const ClientSettings& s = Settings();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr = addr;
  for (int failures = 0;;) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "socket() = %s", srv::SocketErrorText().c_str());
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    int err = errno;
    close(fd);
    if (++failures > s.retry_count)
      c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "connect() = %s",
                  srv::SocketErrorText(srv::WsaCodeOfErrno(err)).c_str());
    if (s.retry_wait > 0) {
      timespec ts{s.retry_wait, 0};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
    }
  }
}

void DestroyStreams(Connection& c) {
  c.buffered.reset();
  c.request.reset();
  c.reply.reset();
  c.dout.reset();
  c.din.reset();
  c.sout.reset();
  c.sin.reset();
  if (c.socket >= 0) close(c.socket);
  c.socket = -1;
}

std::string TraceFolder() {
  struct stat st {};
  const std::string& dir = Settings().log_dir;
  if (!dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  const char* tmp = getenv("TMPDIR");
  std::string t = tmp && *tmp ? tmp : "/tmp";
  if (stat(t.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return t;
  return ".";
}

bool CreateTraceFile(Connection& c) {
  std::string folder = TraceFolder();
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  unsigned n = static_cast<unsigned>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
  for (int tries = 0; tries < 65536; ++tries, ++n) {
    char name[64];
    snprintf(name, sizeof name, "netclient_debug_%x.txt", n & 0xFFFF);
    std::string path = folder + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      c.trace_file = path;
      return true;
    }
    if (errno != EEXIST) {
      StdErr("open()", srv::RuntimeErrorText(), __LINE__);
      return false;
    }
  }
  return false;
}

}  // namespace

std::string MaskSecrets(const std::string& text) {
  // The system's own routines: a connect string's password items (any key naming a password,
  // braced values) and a job ticket's password in a command text.
  return plat::MaskSecrets(plat::MaskConnectPasswords(text));
}

void WriteTrace(Connection& c, const std::string& call, const std::string& result) {
  // A call that failed is traced whatever Debug.Mode says: its exception lines are the only
  // account of what went wrong.
  if (!c.trace && !c.ctx.failed()) return;
  if (c.trace_file.empty() && !CreateTraceFile(c)) return;
  FILE* f = fopen(c.trace_file.c_str(), "a");
  if (!f) return;
  fprintf(f, "[%2d] %s", 11, MaskSecrets(call).c_str());
  if (c.ctx.failed()) {
    fprintf(f, " = [ Exception ]\n[%2d] %s\n", 10, c.ctx.message().c_str());
    c.ctx.clearFailed();
  } else {
    fprintf(f, " = [%s]\n", result.c_str());
  }
  fclose(f);
}

int OpenConnection(const std::string& host_in, int port, bool from_list) {
  ReadClientSettings();
  ClientSettings& s = Settings();
  std::string host = host_in;
  if (from_list) {
    std::string entry;
    {
      std::lock_guard<std::mutex> g(ProcessLock());
      entry = s.hosts[s.next_host];
      s.next_host = (s.next_host + 1) % s.hosts.size();
    }
    size_t colon = entry.find(':');
    host = colon == std::string::npos ? entry : entry.substr(0, colon);
    port = colon == std::string::npos ? s.port : atoi(entry.c_str() + colon + 1);
  }
  if (port <= 0) port = s.port;
  auto conn = std::make_unique<Connection>();
  Connection& c = *conn;
  c.trace = s.trace;
  char call[512];
  snprintf(call, sizeof call, "KyConnectEx(\"%s\", %d)", host.c_str(), port);
  int code = c.ctx.Protect([&] {
    in_addr addr{};
    if (!ResolveAddress(host, &addr))
      c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "[%s] Invalid Host Address", host.c_str());
    c.socket = ConnectWithRetries(c, addr, port);
    c.sin = std::make_unique<srv::SocketInputStream>(c.socket, c.ctx, s.recv_timeout);
    c.sout = std::make_unique<srv::SocketOutputStream>(c.socket, c.ctx, s.send_timeout);
    c.din = std::make_unique<srv::DataInputStream>(*c.sin, c.ctx);
    c.dout = std::make_unique<srv::DataOutputStream>(*c.sout, c.ctx);
    c.reply = std::make_unique<srv::DataInputBuffer>(c.ctx);
    c.reply->setMaxPacketLength(srv::kMaxReplyLength);
    c.request = std::make_unique<srv::DataOutputBuffer>(c.ctx);
    c.buffered = std::make_unique<srv::DataOutputBuffer>(c.ctx);
  });
  if (code != 0) {
    WriteTrace(c, call, "0");
    DestroyStreams(c);
    return 0;
  }
  Table& t = Connections();
  std::lock_guard<std::mutex> g(t.lock);
  size_t slot = 0;
  while (slot < t.slots.size() && t.slots[slot]) ++slot;
  if (slot == t.slots.size()) t.slots.emplace_back();
  c.handle = static_cast<int>(slot + 1);
  t.slots[slot] = std::move(conn);
  WriteTrace(c, call, std::to_string(c.handle));
  return c.handle;
}

Connection* Find(int handle) {
  Table& t = Connections();
  std::lock_guard<std::mutex> g(t.lock);
  if (handle <= 0 || static_cast<size_t>(handle) > t.slots.size()) return nullptr;
  return t.slots[static_cast<size_t>(handle - 1)].get();
}

int CloseAndFree(int handle) {
  std::unique_ptr<Connection> conn;
  {
    Table& t = Connections();
    std::lock_guard<std::mutex> g(t.lock);
    if (handle <= 0 || static_cast<size_t>(handle) > t.slots.size()) return 0;
    conn = std::move(t.slots[static_cast<size_t>(handle - 1)]);
  }
  if (!conn) return 0;
  Connection& c = *conn;
  if (c.dout && !c.broken) {
    c.ctx.Protect([&] {
      BeginRequest(c, -1);
      c.request->sendPacket(*c.dout);
    });
  }
  DestroyStreams(c);
  WriteTrace(c, "KyDisconnect(" + std::to_string(handle) + ")", "0");
  return 0;
}

srv::DataOutputBuffer& BeginRequest(Connection& c, int op) {
  c.request->beginPacket(0);
  c.request->writeInt(op);
  return *c.request;
}

void Break(Connection& c, int code) {
  c.last_code = code;
  c.broken = true;
  c.pending = false;
  if (c.socket >= 0) shutdown(c.socket, SHUT_RDWR);
}

bool FlushBufferedOutput(Connection& c) {
  if (!c.pending) return true;
  c.pending = false;
  int status = 0;
  int code = c.ctx.Protect([&] {
    c.buffered->sendPacket(*c.dout);
    c.reply->readPacket(*c.din);
    status = c.reply->readInt();
  });
  if (code != 0) {
    Break(c, code);
    return false;
  }
  if (status != 0 && c.buffered_failure == 0) c.buffered_failure = status;
  return true;
}

void AppendBufferedOutput(Connection& c) {
  if (!c.pending) {
    c.pending = true;
    c.buffered->beginPacket(0);
    c.buffered->writeInt(srv::kOpBufferedOutput);
  }
  c.buffered->write(c.request->data(), 4, c.request->size() - 4);
}

int CallForStatus(Connection& c, bool flush) {
  if (c.broken || !c.dout) return kExchangeFailed;
  // The pending buffered-output packet and this call go out in one write, and their replies
  // are read in turn: the server sees them in the order they were made, as when the packet
  // was sent and answered first, and the client waits once instead of twice.
  const bool ahead = flush && c.pending;
  if (ahead) c.pending = false;
  int buffered_status = 0;
  int status = kExchangeFailed;
  int code = c.ctx.Protect([&] {
    if (ahead) {
      c.buffered->sendPacketWith(*c.request, *c.dout);
      c.reply->readPacket(*c.din);
      buffered_status = c.reply->readInt();
    } else {
      c.request->sendPacket(*c.dout);
    }
    c.reply->readPacket(*c.din);
    status = c.reply->readInt();
  });
  if (buffered_status != 0 && c.buffered_failure == 0) c.buffered_failure = buffered_status;
  if (code != 0) {
    Break(c, code);
    return kExchangeFailed;
  }
  return status;
}

}  // namespace ncl
