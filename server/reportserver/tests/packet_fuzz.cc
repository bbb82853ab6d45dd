// The server's packet loop on arbitrary bytes: every operation's argument reading, the
// buffered-output records, bad lengths and half packets, with no print API bound (every call
// answers -32). The bytes arrive on one end of a socket pair whose other end then closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "server.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    rsv::Opt().log_file = "/dev/null";
    rsv::Opt().recv_minutes = 0;  // nothing more will come: no waiting
    rsv::Opt().send_minutes = 0;
    return true;
  }();
  (void)once;
  if (size > 65536) return 0;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  int buf = 1 << 20;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(sv[1], data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  shutdown(sv[1], SHUT_WR);
  rsv::ServeConnection(sv[0], -1);
  close(sv[0]);
  close(sv[1]);
  return 0;
}
