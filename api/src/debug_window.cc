// The log window channel: a Unix datagram socket whose path the window publishes in
// [Debug] Window (layout in printapi/debug_window.h), and the start of the window program.
// A line waits a bounded time for room in the window's queue, so a burst is not lost to a
// window that is merely busy; a window that is gone loses the line, as a window message sent
// into the void does.
#include "printapi/debug_window.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug_log.h"
#include "limits.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "printapi/printapi.h"

namespace printapi {
namespace {

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  if (path.empty() || path.size() >= sizeof(addr->sun_path)) return false;
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool SendToLogWindow(const std::string& address, const std::string& datagram) {
  // Set when a line found the window's queue full for the whole wait; cleared by the next
  // line that gets through.
  static std::atomic<bool> stalled{false};
  sockaddr_un addr;
  if (!MakeAddress(address, &addr)) return false;
  Fd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  // A full queue of a datagram peer blocks the sender for at most the send time-out.
  timeval wait{kLogWindowSendMs / 1000, static_cast<suseconds_t>(kLogWindowSendMs % 1000) * 1000};
  if (!stalled) setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  int flags = stalled ? MSG_NOSIGNAL | MSG_DONTWAIT : MSG_NOSIGNAL;
  // A signal cuts the wait short: the send is tried again for what is left of the time-out,
  // so a process signalled more often than the time-out still gives up on a stalled window.
  uint32_t start = plat::TickCount();
  ssize_t n;
  for (;;) {
    n = sendto(fd.get(), datagram.data(), datagram.size(), flags,
               reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (n >= 0 || errno != EINTR) break;
    if (stalled) continue;  // a send that does not wait has no time to count
    uint32_t spent = plat::TickCount() - start;
    if (spent >= static_cast<uint32_t>(kLogWindowSendMs)) {
      errno = EAGAIN;
      break;
    }
    uint32_t left = static_cast<uint32_t>(kLogWindowSendMs) - spent;
    timeval rest{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000) * 1000};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &rest, sizeof rest);
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) stalled = true;
  if (n == static_cast<ssize_t>(datagram.size())) stalled = false;
  return n == static_cast<ssize_t>(datagram.size());
}

std::string QueryLogWindowTitle(const std::string& address) {
  sockaddr_un addr;
  if (!MakeAddress(address, &addr)) return "";
  Fd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return "";
  // Autobind: an address of only the family gives the socket a unique abstract name, so
  // the window can answer.
  sockaddr_un self;
  memset(&self, 0, sizeof self);
  self.sun_family = AF_UNIX;
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&self), sizeof(sa_family_t)) != 0) return "";
  paxlog::Datagram query;
  query.kind = paxlog::kTitleQuery;
  std::string out = paxlog::Encode(query);
  if (sendto(fd.get(), out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
             sizeof addr) != static_cast<ssize_t>(out.size()))
    return "";
  uint32_t start = plat::TickCount();
  for (;;) {
    uint32_t spent = plat::TickCount() - start;
    if (spent >= kLogWindowQueryMs) return "";
    pollfd p{fd.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kLogWindowQueryMs - spent)) <= 0) return "";
    std::vector<char> buf(4096);
    ssize_t n = recv(fd.get(), buf.data(), buf.size(), 0);
    if (n <= 0) continue;
    paxlog::Datagram answer;
    if (paxlog::Decode(std::string_view(buf.data(), static_cast<size_t>(n)), &answer) &&
        answer.kind == paxlog::kTitleAnswer)
      return answer.body;
  }
}

int StartLogWindow(int* pid) {
  // Programs are started by absolute path only: the programs folder of the install (or of
  // the build tree) beside lib/paxmere, then the folders of PAXMERE_MODULE_PATH.
  *pid = -1;
  std::string path = plat::FindProgram("logwindow.EXE", reinterpret_cast<const void*>(&KyInit));
  if (path.empty()) return 2;
  *pid = plat::StartProgram(path, {});
  return *pid > 0 ? 33 : 2;
}

}  // namespace printapi
