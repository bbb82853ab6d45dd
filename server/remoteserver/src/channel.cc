// The message layer between a manager and its workers: one 8-byte message (type, value) a
// SOCK_SEQPACKET packet, a socket passed beside it with SCM_RIGHTS. A wait is cut into
// half-second polls so a stop request ends it; a short packet or a cut-off control part is
// refused, and a socket that came with it is closed rather than leaked.
#include "channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "remotelink/link_io.h"

namespace rsv {

bool SendMessage(int channel, Message m, int pass_fd) {
  unsigned char data[8];
  std::memcpy(data, &m.type, 4);
  std::memcpy(data + 4, &m.value, 4);
  iovec io{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (pass_fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pass_fd, sizeof(int));
  }
  for (;;) {
    ssize_t r = sendmsg(channel, &msg, MSG_NOSIGNAL);
    if (r == static_cast<ssize_t>(sizeof data)) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

bool ReceiveMessage(int channel, Message* m, int* passed, int timeout_ms) {
  if (passed) *passed = -1;
  int waited = 0;
  for (;;) {
    if (rlink::stop_requested) return false;
    int slice = timeout_ms < 0 ? 500 : std::min(500, timeout_ms - waited);
    pollfd p{channel, POLLIN, 0};
    int r = poll(&p, 1, slice < 0 ? 0 : slice);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) return false;
    waited += slice;
    if (timeout_ms >= 0 && waited >= timeout_ms) return false;
  }
  unsigned char data[8];
  iovec io{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t r = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  int fd = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
        c->cmsg_len >= CMSG_LEN(sizeof(int)))
      std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
  if (r != static_cast<ssize_t>(sizeof data) || (msg.msg_flags & MSG_CTRUNC)) {
    if (fd >= 0) close(fd);
    return false;
  }
  std::memcpy(&m->type, data, 4);
  std::memcpy(&m->value, data + 4, 4);
  if (fd >= 0 && (!passed || m->type != kMsgHandOver)) {
    close(fd);
    fd = -1;
  }
  if (passed) *passed = fd;
  return true;
}

}  // namespace rsv
