// The log window's socket. The print API writes one datagram per line and waits a bounded
// time when our queue is full, so Drain empties the whole queue on every wake-up.
#include "logwindow/channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"
#include "platform/tempfile.h"
#include "printapi/debug_window.h"

namespace logwin {
namespace {

// A head and 255 bytes of text is what the print API sends; room for a little more so that
// a longer datagram is seen as too long, not silently cut.
constexpr size_t kReceiveBytes = 4096;

}  // namespace

LogChannel::~LogChannel() {
  if (fd_ >= 0) close(fd_);
  if (!path_.empty()) unlink(path_.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());
}

bool LogChannel::Open() {
  std::string pattern = plat::TempDir() + "/paxlogwin-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;  // mkdtemp makes it 0700
  dir_ = pattern;
  std::string path = dir_ + "/window";
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.data(), path.size());
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  path_ = path;
  // The kernel then attaches each sender's real credentials to its datagram.
  int on = 1;
  if (setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return false;
  return true;
}

bool LogChannel::Publish() const {
  return !path_.empty() &&
         plat::WriteProfileStr("QZREPORT.INI", "Debug", "Window", path_.c_str());
}

size_t LogChannel::Drain(const Take& take, const std::string& title) {
  size_t taken = 0;
  if (fd_ < 0) return 0;
  char buf[kReceiveBytes];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  for (;;) {
    sockaddr_un from{};
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
      if (errno == EINTR) continue;
      return taken;  // EAGAIN: the queue is empty
    }
    bool same_user = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
          c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred;
        memcpy(&cred, CMSG_DATA(c), sizeof cred);
        same_user = cred.uid == getuid();
      }
    }
    paxlog::Datagram d;
    if (!same_user || (msg.msg_flags & MSG_TRUNC) ||
        !paxlog::Decode(std::string_view(buf, static_cast<size_t>(n)), &d)) {
      ++refused_;
      continue;
    }
    if (d.kind == paxlog::kLogLine) {
      take(static_cast<int>(d.w1), d.body);
      ++taken;
    } else if (d.kind == paxlog::kTitleQuery && msg.msg_namelen > sizeof(sa_family_t)) {
      paxlog::Datagram answer;
      answer.kind = paxlog::kTitleAnswer;
      answer.body = title;
      std::string out = paxlog::Encode(answer);
      sendto(fd_, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
             reinterpret_cast<sockaddr*>(&from), msg.msg_namelen);
    }
    // The level message is the print API's own notice; the window reads its mask at start.
  }
}

size_t LogChannel::Wait(int timeout_ms, const Take& take, const std::string& title) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return 0;
  return Drain(take, title);
}

}  // namespace logwin
