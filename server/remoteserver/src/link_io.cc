// Sockets of the link. A wait polls in slices of at most kSliceMs so that a stop request is
// seen; a peer's lengths are bounded before anything is allocated.
#include "remotelink/link_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/sjis.h"
#include "remotelink/link_codec.h"

namespace rlink {

// Atomic because another thread sets it: the watcher in RunInstance does so on a stop signal,
// while the main thread may be inside a wait.
std::atomic<bool> stop_requested{false};

namespace {

constexpr int kSliceMs = 500;
constexpr int kBufferBytes = 16384;

// The steady clock keeps deadlines right when the system time is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for events on fd; true when they came, false on time-out, stop or error.
bool WaitFor(int fd, short events, int timeout_ms) {
  // A negative timeout waits without end, and the deadline is then never looked at.
  int64_t end = timeout_ms < 0 ? 0 : NowMs() + timeout_ms;
  for (;;) {
    // The stop request is tested before each poll, so it wins even over a descriptor that is
    // already ready.
    if (stop_requested) return false;
    int slice = kSliceMs;
    if (timeout_ms >= 0) {
      int64_t left = end - NowMs();
      if (left <= 0) return false;
      // The last slice is cut to the time left: 1200 ms is waited as 500, 500 and 200. A timeout
      // of 0 returns false without polling at all.
      if (left < slice) slice = static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, slice);
    // An error or hang-up on the descriptor also ends the wait with true; the caller's next socket
    // call then reports it.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Reads exactly n bytes; false on end, error or a wait past timeout_ms.
bool ReadAll(int fd, unsigned char* p, size_t n, int timeout_ms) {
  while (n > 0) {
    // Reading is tried before waiting, so bytes already there cost no poll. timeout_ms bounds each
    // single wait and not the whole transfer: it starts afresh whenever the socket runs dry.
    ssize_t r = recv(fd, p, n, 0);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    // The peer closed its side before all n bytes came; what was read so far is of no use to the
    // caller.
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLIN, timeout_ms)) return false;
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* p, size_t n, int timeout_ms) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error return; without it SIGPIPE
    // could end the process. A send may take only part of the data, so the loop goes on with the
    // rest.
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLOUT, timeout_ms)) return false;
  }
  return true;
}

}  // namespace

std::string ServicePort(bool udp) {
  servent* s = getservbyname("qzreport", udp ? "udp" : "tcp");
  // A services entry overrides the built-in numbers, 3709 for UDP and 3707 for TCP. Its port is in
  // network order and is turned round before it is printed.
  return std::to_string(s ? ntohs(static_cast<uint16_t>(s->s_port)) : (udp ? 3709 : 3707));
}

uint16_t ResolvePort(const std::string& text, bool udp) {
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  // Base 0 also takes hexadecimal and octal, so "0x0E7B" is 3707 and "010" is 8. The test for a
  // leading digit keeps signs and blanks, which strtoul would accept, from counting as a number.
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (end && *end == 0 && errno == 0 && std::isdigit(static_cast<unsigned char>(text[0])))
    return v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
  if (servent* s = getservbyname(text.c_str(), udp ? "udp" : "tcp"))
    return ntohs(static_cast<uint16_t>(s->s_port));
  // The service's own name works even where the services database lacks it. A result of 0 means no
  // port was found; in a bind it lets the system pick one.
  if (plat::SjisEqualNoCase(text, "qzreport")) return udp ? 3709 : 3707;
  return 0;
}

bool ResolveAddress(const std::string& text, uint32_t* address) {
  *address = INADDR_ANY;
  // Addresses are in host byte order throughout. An empty text means any local address and counts
  // as resolved, so callers that need a real host test for INADDR_ANY as well.
  if (text.empty()) return true;
  if (text == "*") {
    *address = INADDR_BROADCAST;
    return true;
  }
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) == 1) {
    *address = ntohl(a.s_addr);
    return true;
  }
  addrinfo hints{}, *list = nullptr;
  hints.ai_family = AF_INET;
  // The hint limits the answers to IPv4, which is why the first one can be read as a sockaddr_in.
  if (getaddrinfo(text.c_str(), nullptr, &hints, &list) == 0 && list) {
    *address = ntohl(reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return true;
  }
  // Reached only when the lookup failed, so that localhost works without a resolver entry.
  if (plat::SjisEqualNoCase(text, "localhost")) {
    *address = INADDR_LOOPBACK;
    return true;
  }
  return false;
}

std::vector<uint32_t> ResolveHostList(const std::string& text) {
  std::vector<uint32_t> out;
  size_t from = 0;
  while (from <= text.size()) {
    // When no further separator is found, min turns npos into the text's end; from then passes the
    // size and the loop stops.
    size_t to = std::min(text.find(';', from), text.size());
    std::string name = text.substr(from, to - from);
    uint32_t a = 0;
    // Empty entries, "*" and names that do not resolve are left out without an error, so the list
    // can be shorter than the text or empty.
    if (!name.empty() && name != "*" && ResolveAddress(name, &a) && a != INADDR_ANY)
      out.push_back(a);
    from = to + 1;
  }
  return out;
}

void SetOptions(int fd, bool udp) {
  int size = kBufferBytes, on = 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // Without SO_BROADCAST the status request to the broadcast address would be refused. TCP_NODELAY
  // matters because SendFrame writes header and body separately, and small pieces should not be
  // held back.
  if (udp) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  else setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int MakeSocket(bool udp, const std::string& address, const std::string& port, bool plain) {
  uint32_t a = 0;
  ResolveAddress(address, &a);
  // The socket is non-blocking so that every wait goes through WaitFor, where time-outs and stop
  // requests are handled. The caller owns the descriptor returned.
  int fd = socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!plain) SetOptions(fd, udp);
  int on = 1;
  // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(a);
  sa.sin_port = htons(ResolvePort(port, udp));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint32_t OwnAddress(const std::string& bind_address) {
  uint32_t a = 0;
  // A specific bind address is the answer itself. Otherwise the first IPv4 interface that is up
  // and not loopback is taken, and loopback only if there is none.
  if (ResolveAddress(bind_address, &a) && a != INADDR_ANY) return a;
  ifaddrs* list = nullptr;
  uint32_t found = INADDR_LOOPBACK;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      // An interface can be listed without an address, so the pointer is tested before its family
      // is read.
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
      found = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
      break;
    }
    freeifaddrs(list);
  }
  return found;
}

bool Connect(int fd, uint32_t address, uint16_t port, int timeout_ms) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return true;
  // On a non-blocking socket EINPROGRESS is the normal case: the connection is still being made.
  if (errno != EINPROGRESS) return false;
  if (!WaitFor(fd, POLLOUT, timeout_ms)) return false;
  // The socket becomes writable when the attempt fails too, so only SO_ERROR tells the outcome. On
  // false the descriptor is still open and the caller's to close.
  int err = 0;
  socklen_t len = sizeof err;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

bool SendFrame(int fd, const std::vector<Piece>& pieces, int timeout_ms) {
  size_t total = 0;
  for (const Piece& p : pieces) total += p.size;
  // The size is checked before the first byte goes out, so an oversized message leaves the stream
  // intact. A write that fails later may leave half a frame behind, and the connection cannot be
  // used for another.
  if (total > kMaxFrameBody) return false;
  unsigned char header[kFrameHeader];
  FrameHeader(static_cast<uint32_t>(total), header);
  if (!WriteAll(fd, header, sizeof header, timeout_ms)) return false;
  for (const Piece& p : pieces)
    if (!WriteAll(fd, static_cast<const unsigned char*>(p.data), p.size, timeout_ms)) return false;
  return true;
}

Received ReceiveFrame(int fd, std::vector<unsigned char>* body, size_t limit, int header_ms) {
  unsigned char header[kFrameHeader];
  // The first byte may wait without limit; the rest of the header is a send in progress.
  if (!WaitFor(fd, POLLIN, header_ms) || !ReadAll(fd, header, 1, kWaitMs))
    return Received::kClosed;
  // A frame once begun must keep arriving within kWaitMs per wait, whatever header_ms allowed for
  // its start.
  if (!ReadAll(fd, header + 1, sizeof header - 1, kWaitMs)) return Received::kClosed;
  uint32_t length = 0;
  FrameCheck check = ParseFrameHeader(header, &length);
  // The body is left unread here, so the stream no longer stands at a frame's start and the caller
  // has to give up the connection, as Forward does.
  if (check == FrameCheck::kBad || length > limit) return Received::kBad;
  body->resize(length);
  if (!ReadAll(fd, body->data(), length, kWaitMs)) return Received::kClosed;
  // A dropped frame's body has been read all the same, so the next call starts at the next header.
  return check == FrameCheck::kDrop ? Received::kDropped : Received::kFrame;
}

bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLNVAL)) return true;
  char c;
  // Peeking leaves the byte for the next ReceiveFrame. A result of 0 is the peer's close; waiting
  // data means the link still counts as open.
  ssize_t r = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool SendDatagram(int fd, const unsigned char* data, size_t size, uint32_t address,
                  uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  // A full send buffer or an interruption gets one more try. True says that the system took the
  // whole datagram, not that it arrived.
  for (int tries = 0; tries < 2; ++tries) {
    ssize_t r = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (r == static_cast<ssize_t>(size)) return true;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    WaitFor(fd, POLLOUT, 1);  // the writable wait of a datagram is 1 ms
  }
  return false;
}

uint64_t FreeMemory() {
  struct sysinfo si{};
  if (sysinfo(&si) != 0) return 0;
  // The counts are in units of mem_unit bytes; a unit of 0 is read as 1.
  uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  return (static_cast<uint64_t>(si.freeram) + si.bufferram + si.freeswap) * unit;
}

}  // namespace rlink

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "platform/paths.h"

namespace rlink {

namespace {

// The socket's address. A path longer than sun_path goes through the folder's descriptor
// (/proc/self/fd/<n>/name), which *dir_fd then holds open until the call is made.
bool ManagerAddress(sockaddr_un* sa, socklen_t* length, int* dir_fd) {
  *dir_fd = -1;
  // The zeroed structure supplies the NUL behind the path, and the size tests keep room for it.
  // After a false return *dir_fd may still be open, so both callers close it in either case.
  std::memset(sa, 0, sizeof *sa);
  sa->sun_family = AF_UNIX;
  std::string path = ManagerSocketName();
  if (path.size() >= sizeof sa->sun_path) {
    *dir_fd = open(plat::HomeDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(*dir_fd) + "/remoteserver.manager";
    if (path.size() >= sizeof sa->sun_path) return false;
  }
  std::memcpy(sa->sun_path, path.data(), path.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// 1: a manager of ours answers there; 0: nobody (no socket, or one left by a manager that
// ended); -1: the name is held by something that is not our own socket (another user's).
int ProbeManager() {
  // lstat looks at the entry itself, so a symbolic link fails the socket test instead of being
  // followed.
  struct stat st {};
  if (lstat(ManagerSocketName().c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un sa;
  socklen_t length = 0;
  int dir_fd = -1;
  // A socket file outlives its process, so only a connection that succeeds proves a manager is
  // there.
  bool present = ManagerAddress(&sa, &length, &dir_fd) &&
                 connect(fd, reinterpret_cast<sockaddr*>(&sa), length) == 0;
  if (dir_fd >= 0) close(dir_fd);
  close(fd);
  return present ? 1 : 0;
}

}  // namespace

std::string ManagerSocketName() {
  // In the settings folder, which is the user's own: another user can neither bind the name
  // first nor answer under it (an abstract name could be taken by anyone).
  return plat::JoinPath(plat::HomeDir(), "remoteserver.manager");
}

int ClaimManager() {
  // The check and the bind are one step for managers starting at once: under a lock file.
  std::string lock_path = ManagerSocketName() + ".lock";
  // The descriptor is closed on exec so that a started program does not keep the lock held.
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (lock < 0 || fstat(lock, &st) != 0 || st.st_uid != geteuid() || flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) close(lock);
    return -1;
  }
  int fd = -1;
  // Only 0 allows the unlink below; with -1 the name belongs to something else and must stay. The
  // result is then -1, just as when a manager is already running.
  if (ProbeManager() == 0) {
    unlink(ManagerSocketName().c_str());  // left by a manager that ended
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un sa;
    socklen_t length = 0;
    int dir_fd = -1;
    // The mask makes the socket file accessible to its owner alone from the moment bind creates
    // it. It applies to the whole process, so it is put back at once.
    mode_t old = umask(077);
    if (fd >= 0 && (!ManagerAddress(&sa, &length, &dir_fd) ||
                    bind(fd, reinterpret_cast<sockaddr*>(&sa), length) != 0 ||
                    listen(fd, 4) != 0)) {
      close(fd);
      fd = -1;
    }
    umask(old);
    if (dir_fd >= 0) close(dir_fd);
  }
  // Closing releases the lock. The socket is already listening by then, so the next starter's
  // probe connects and finds this manager.
  close(lock);
  return fd;
}

bool ManagerPresent() { return ProbeManager() == 1; }

}  // namespace rlink
