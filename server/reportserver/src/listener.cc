// The listener: accepts on one socket, checks the peer against the allow-list, and starts one
// child process of this program per connection (fork, then exec of our own file with
// "-A<socket>:<listener id>"; the child inherits exactly that one socket). The listener
// reaps its children and counts them: at [ReportServer] MaxConnections it stops accepting, so
// idle peers cannot take the host's memory one process at a time and new clients wait in the
// listen queue for a place (as long as their own time-outs let them) instead of being
// refused; a connection's short first-request deadline (connection.cc) frees the places of
// peers that send nothing. A peer address past [ReportServer] MaxConnectionsPerPeer is
// refused with a log line, so one host cannot hold every place. As each child ends (and at the start) the private folders of connection processes
// that are gone are removed: a process killed mid-job cannot remove its own. A stop request
// comes through a control socket in the settings folder, mode 0600 and checked for our own
// user, so only the server's owner can stop it; SIGTERM and SIGINT stop it too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/tempfile.h"
#include "server.h"
#include "stream/error_text.h"

namespace rsv {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }
void OnChildEnded(int) {}  // wakes the poll; the loop reaps

// The connection children alive, each with its peer's address; reaps those that ended (and
// removes what they left).
size_t g_children = 0;
std::map<pid_t, uint32_t> g_child_peers;
void ReapChildren() {
  bool ended = false;
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    if (g_children > 0) --g_children;
    g_child_peers.erase(pid);
    ended = true;
  }
  if (ended) plat::RemoveStalePrivateFolders(kPrivateFolderPrefix);
}

size_t ChildrenOfPeer(uint32_t address) {
  size_t n = 0;
  for (const auto& [pid, peer] : g_child_peers) n += peer == address;
  return n;
}

std::string ControlPath(int port) {
  return plat::JoinPath(plat::HomeDir(), "reportserver-" + std::to_string(port) + ".ctl");
}

bool FillUnixAddress(const std::string& path, sockaddr_un* a) {
  memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  if (path.size() >= sizeof a->sun_path) return false;
  memcpy(a->sun_path, path.data(), path.size());
  return true;
}

// The control socket; -1 (logged) when it cannot be made: the server then runs without it.
int OpenControl(int port) {
  std::string path = ControlPath(port);
  sockaddr_un a;
  if (!FillUnixAddress(path, &a)) {
    LogSystemError("CreateEvent()", "control socket path too long", "ReportServer", __LINE__);
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LogSystemError("CreateEvent()", srv::SystemErrorText(), "ReportServer", __LINE__);
    return -1;
  }
  unlink(path.c_str());  // the TCP port is ours, so a socket file left there is stale
  mode_t old = umask(077);
  int r = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  umask(old);
  if (r != 0 || listen(fd, 4) != 0) {
    LogSystemError("CreateEvent()", srv::SystemErrorText(), "ReportServer", __LINE__);
    close(fd);
    return -1;
  }
  return fd;
}

// A stop request from a process of our own user.
void HandleControl(int control) {
  int c = accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  char cmd[8] = "";
  if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid()) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 1000) == 1 && read(c, cmd, 4) == 4 && memcmp(cmd, "STOP", 4) == 0) g_stop = 1;
  }
  close(c);
}

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Starts the child for one connection; the listener's copy of the socket is closed after.
void SpawnConnectionChild(int conn, const std::string& self, uint32_t peer) {
  char a_arg[64];
  snprintf(a_arg, sizeof a_arg, "-A%08X:%08X", static_cast<unsigned>(conn),
           static_cast<unsigned>(getpid()));
  std::string w = "-W" + std::to_string(Opt().recv_minutes);
  std::string t = "-T" + std::to_string(Opt().send_minutes);
  std::string l = "-L" + Opt().log_file;
  const char* argv[] = {self.c_str(), a_arg, w.c_str(), t.c_str(),
                        Opt().log_file.empty() ? nullptr : l.c_str(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    signal(SIGCHLD, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    int flags = fcntl(conn, F_GETFD);
    fcntl(conn, F_SETFD, flags & ~FD_CLOEXEC);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  if (pid < 0) {
    LogSystemError("CreateProcess()", srv::SystemErrorText(), "ReportServer", __LINE__);
  } else {
    ++g_children;
    g_child_peers[pid] = peer;
  }
  close(conn);
}

int ListenForConnections() {
  const Options& o = Opt();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.port));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!o.bind.empty()) {
    if (inet_pton(AF_INET, o.bind.c_str(), &addr.sin_addr) != 1) {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      addrinfo* res = nullptr;
      if (getaddrinfo(o.bind.c_str(), nullptr, &hints, &res) != 0 || !res) {
        LogSystemError("gethostbyname()", srv::SocketErrorText(11001), "ReportServer", __LINE__);
        return -1;
      }
      addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
      freeaddrinfo(res);
    }
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LogSystemError("socket()", srv::SocketErrorText(), "ReportServer", __LINE__);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    LogSystemError("bind()", srv::SocketErrorText(), "ReportServer", __LINE__);
    close(fd);
    return -1;
  }
  if (listen(fd, kListenBacklog) != 0) {
    LogSystemError("listen()", srv::SocketErrorText(), "ReportServer", __LINE__);
    close(fd);
    return -1;
  }
  int control = OpenControl(o.port);
  char shown[INET_ADDRSTRLEN] = "0.0.0.0";
  in_addr local{};
  if (GetLocalAddress(fd, &local)) inet_ntop(AF_INET, &local, shown, sizeof shown);
  printf("%s\n", kDescription);
  printf("%s, Version %s\n", kCopyright, kVersion);
  printf("host address is [%s]\n", shown);
  printf("port number is [%d]\n", o.port);
  printf("\n");
  fflush(stdout);
  char bound[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &addr.sin_addr, bound, sizeof bound);
  WriteLog("Start   Listen: [%s:%d] %s", bound, o.port, srv::TimeText().c_str());

  const std::vector<PeerRule> allowed = AllowedPeers();
  const size_t bound_count = static_cast<size_t>(MaxConnections());
  const size_t per_peer = static_cast<size_t>(MaxConnectionsPerPeer());
  const std::string self = SelfPath();
  plat::RemoveStalePrivateFolders(kPrivateFolderPrefix);
  while (!g_stop) {
    ReapChildren();
    // At the bound only the control socket is watched: the connections that come meanwhile
    // wait in the listen queue, and a child that ends (SIGCHLD ends the poll) makes room.
    const bool full = g_children >= bound_count;
    pollfd p[2] = {{control, POLLIN, 0}, {full ? -1 : fd, POLLIN, 0}};  // poll skips -1
    int r = poll(p, 2, 1000);
    if (r < 0) {
      if (errno == EINTR) continue;
      LogSystemError("select()", srv::SocketErrorText(), "ReportServer", __LINE__);
      break;
    }
    if (r == 0) continue;
    if (control >= 0 && (p[0].revents & POLLIN)) HandleControl(control);
    if (g_stop) break;
    if (full || !(p[1].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int conn = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      // A peer that gave up before the accept, or a short lack of descriptors, is no reason
      // to stop serving everyone else.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EMFILE ||
          errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        continue;
      LogSystemError("accept()", srv::SocketErrorText(), "ReportServer", __LINE__);
      break;
    }
    char peer_text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, peer_text, sizeof peer_text);
    if (!PeerAllowed(allowed, ntohl(peer.sin_addr.s_addr))) {
      WriteLog("Refuse  Socket: [%s:%d] %s", peer_text, ntohs(peer.sin_port),
               srv::TimeText().c_str());
      close(conn);
      continue;
    }
    ReapChildren();
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    if (size_t held = ChildrenOfPeer(address); held >= per_peer) {
      WriteLog("Refuse  Socket: [%s:%d] %s (%zu connections of the peer)", peer_text,
               ntohs(peer.sin_port), srv::TimeText().c_str(), held);
      close(conn);
      continue;
    }
    if (setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
      LogSystemError("setsockopt(TCP_NODELAY)", srv::SocketErrorText(), "ReportServer", __LINE__);
    SpawnConnectionChild(conn, self, address);
  }
  WriteLog("Abort   Listen: [%s:%d] %s", bound, o.port, srv::TimeText().c_str());
  if (close(fd) != 0) LogSystemError("closesocket()", srv::SocketErrorText(), "ReportServer", __LINE__);
  if (control >= 0) {
    close(control);
    unlink(ControlPath(o.port).c_str());
  }
  return 0;
}

}  // namespace

bool GetLocalAddress(int socket, in_addr* out) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    LogSystemError("getsockname()", srv::SocketErrorText(), "ReportServer", __LINE__);
    return false;
  }
  if (a.sin_addr.s_addr != htonl(INADDR_ANY) && a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
    *out = a.sin_addr;
    return true;
  }
  char host[128] = "";
  if (gethostname(host, sizeof host - 1) != 0) {
    LogSystemError("gethostname()", srv::SocketErrorText(), "ReportServer", __LINE__);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) {
    LogSystemError("gethostbyname()", srv::SocketErrorText(11001), "ReportServer", __LINE__);
    return false;
  }
  *out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

int RunServer() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGHUP, SIG_IGN);  // a log-off (the terminal going away) does not stop the listener
  signal(SIGPIPE, SIG_IGN);
  struct sigaction child {};
  child.sa_handler = OnChildEnded;
  sigemptyset(&child.sa_mask);
  child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &child, nullptr);
  g_children = 0;
  g_child_peers.clear();
  return ListenForConnections();
}

void RequestStop() { g_stop = 1; }

int StopRunningServer(int port) {
  std::string path = ControlPath(port);
  sockaddr_un a;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !FillUnixAddress(path, &a) ||
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    LogSystemError("OpenEvent()", srv::SystemErrorText(), "ReportServer", __LINE__);
    if (fd >= 0) close(fd);
    return -1;
  }
  ssize_t w = write(fd, "STOP", 4);
  (void)w;
  // Wait (at most 3 s, in steps of 100 ms) until the listener has closed its control socket.
  for (int i = 0; i < 30; ++i) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) break;
    usleep(100000);
  }
  close(fd);
  return 0;
}

int RunChild(const std::string& arg) {
  unsigned sock = 0, listener = 0;
  if (sscanf(arg.c_str(), "%x:%x", &sock, &listener) != 2) return -1;
  int fd = static_cast<int>(sock);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    LogSystemError("DuplicateHandle()", srv::SystemErrorText(), "ReportServer", __LINE__);
    return -1;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // printapi's own programs must not inherit the connection
  signal(SIGPIPE, SIG_IGN);
  // One connection's jobs follow each other in this process: the back-ends stay loaded.
  plat::KeepBackendsLoaded();
  int result = ServeConnection(fd);
  if (close(fd) != 0) LogSystemError("closesocket()", srv::SocketErrorText(), "ReportServer", __LINE__);
  return result;
}

}  // namespace rsv
