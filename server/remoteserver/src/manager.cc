// The manager of a server host. It holds the one-manager socket, listens for remote clients
// on TCP, exchanges status datagrams with the other managers over UDP, and hands every
// accepted connection to a worker: a pooled one when one takes it, else a new one. Workers
// are this program started with a channel of their own (channel.h); a worker that returns
// goes into the pool while it has room. Everything runs on one thread in one poll loop. Only
// peers of [RemoteServer] Allow are served, on TCP and UDP alike.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "channel.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "platform/tempfile.h"
#include "roles.h"
#include "spool_return.h"

extern char** environ;

namespace rsv {

namespace {

constexpr int kReadyMs = 30000;  // a started worker has this long to report

struct Worker {
  int pid = -1;
  int channel = -1;
  bool busy = false;    // holds a client connection
  bool pooled = false;  // idle, in the pool
};

class Manager {
 public:
  Manager(const Options& o, const Settings& s) : o_(o), s_(s), table_(rlink::StatusRecord{}) {}
  int Run();

 private:
  bool Start();
  void Announce(int value);
  void OnDatagrams();
  void OnAccept();
  void OnChannel(size_t i);
  void Drop(size_t i);
  bool HandOver(Worker& w, int fd);
  bool StartWorker(int fd);
  size_t Pooled() const {
    return static_cast<size_t>(std::count_if(workers_.begin(), workers_.end(),
                                             [](const Worker& w) { return w.pooled; }));
  }
  void Connections(int delta) {
    int& c = table_.own().connections;
    c = std::max(0, c + delta);
    Announce(1);
  }

  const Options& o_;
  const Settings& s_;
  rlink::ManagerTable table_;
  int claim_ = -1, tcp_ = -1, udp_ = -1, sfd_ = -1;
  uint16_t udp_port_ = 0;
  std::string program_;
  std::vector<Worker> workers_;
};

bool Manager::Start() {
  claim_ = rlink::ClaimManager();
  if (claim_ < 0) {
    std::fprintf(stderr, "remoteserver: a manager already runs here\n");
    return false;
  }
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  program_.assign(path, static_cast<size_t>(n));
  std::string tcp_port = o_.server_port.empty() ? rlink::ServicePort(false) : o_.server_port;
  std::string udp_port = s_.status_port.empty() ? rlink::ServicePort(true) : s_.status_port;
  udp_port_ = rlink::ResolvePort(udp_port, true);
  udp_ = rlink::MakeSocket(true, o_.server_address, udp_port, false);
  tcp_ = rlink::MakeSocket(false, o_.server_address, tcp_port, true);
  if (udp_ < 0 || tcp_ < 0 || listen(tcp_, 5) != 0) {
    std::fprintf(stderr, "remoteserver: cannot open the ports %s/%s\n", tcp_port.c_str(),
                 udp_port.c_str());
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(tcp_, reinterpret_cast<sockaddr*>(&bound), &length);
  rlink::StatusRecord& own = table_.own();
  own.port = ntohs(bound.sin_port);
  own.address = rlink::OwnAddress(o_.server_address);
  own.pool = o_.cache_max;
  own.groups = GroupNames(o_);
  table_.SetTrusted(rlink::ResolveHostList(s_.managers));
  sigset_t stop = StopSignals();
  sfd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  for (int i = 0; i < std::min(o_.cache_max, o_.cache_initial); ++i) {
    if (!StartWorker(-1)) break;
    workers_.back().pooled = true;
  }
  Announce(1);
  return true;
}

void Manager::Announce(int value) {
  rlink::StatusRecord& own = table_.own();
  own.free_memory = rlink::FreeMemory();
  own.accepting = table_.Accepting() ? 1 : 0;
  unsigned char out[rlink::kDatagramSize];
  rlink::EncodeDatagram({1, value, own}, out);
  rlink::SendDatagram(udp_, out, sizeof out, INADDR_BROADCAST, udp_port_);
}

void Manager::OnDatagrams() {
  for (int n = 0; n < 64; ++n) {
    unsigned char in[rlink::kDatagramSize + 1];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got = recvfrom(udp_, in, sizeof in, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                           &length);
    if (got < 0) return;
    rlink::StatusDatagram d;
    if (!rlink::ParseDatagram(in, static_cast<size_t>(got), &d)) continue;
    uint32_t sender = ntohl(from.sin_addr.s_addr);
    if (!srv::PeerAllowed(s_.allow, sender)) continue;  // neither answered nor believed
    if (d.command == 0) {
      rlink::StatusRecord& own = table_.own();
      own.free_memory = rlink::FreeMemory();
      own.accepting = table_.Accepting() ? 1 : 0;
      unsigned char out[rlink::kDatagramSize];
      rlink::EncodeDatagram({0, table_.count(), own}, out);
      rlink::SendDatagram(udp_, out, sizeof out, sender, ntohs(from.sin_port));
    } else if (d.command == 1 && table_.Announce(d, sender)) {
      Announce(1);  // a new manager learns about this one
    }
  }
}

bool Manager::HandOver(Worker& w, int fd) {
  Message answer;
  return SendMessage(w.channel, {kMsgHandOver, 0}, fd) &&
         ReceiveMessage(w.channel, &answer, nullptr, rlink::kWaitMs) &&
         answer.type == kMsgHandOver && answer.value == 1;
}

bool Manager::StartWorker(int fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // The child's end goes to descriptor 3 (dup2 onto a different number clears close-on-exec).
  int child = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  close(pair[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child, 3);
  std::string option = "/WORKER=3";
  char* argv[] = {program_.data(), option.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(child);
  Worker w;
  w.pid = pid;
  w.channel = pair[0];
  Message ready;
  bool ok = rc == 0 && ReceiveMessage(w.channel, &ready, nullptr, kReadyMs) &&
            ready.type == kMsgReady;
  if (ok && fd >= 0) ok = HandOver(w, fd);
  if (!ok) {
    // Not ready in time, or it refused the connection: told to close.
    SendMessage(w.channel, {kMsgClose, 0});
    close(w.channel);
    if (rc == 0) kill(pid, SIGTERM);
    return false;
  }
  w.busy = fd >= 0;
  workers_.push_back(w);
  return true;
}

void Manager::OnAccept() {
  for (int n = 0; n < 16; ++n) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = accept4(tcp_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!srv::PeerAllowed(s_.allow, ntohl(peer.sin_addr.s_addr))) {
      char text[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      std::fprintf(stderr, "remoteserver: refused [%s:%d]: not in [RemoteServer] Allow\n", text,
                   ntohs(peer.sin_port));
      close(fd);
      continue;
    }
    rlink::SetOptions(fd, false);
    if (!table_.Accepting()) {  // the limit of all known managers: closed without an answer
      close(fd);
      continue;
    }
    bool handed = false;
    for (size_t i = 0; i < workers_.size() && !handed;) {
      Worker& w = workers_[i];
      if (!w.pooled) {
        ++i;
        continue;
      }
      w.pooled = false;
      if (HandOver(w, fd)) {
        w.busy = handed = true;
      } else {
        Drop(i);  // ended meanwhile, or refused
      }
    }
    if (!handed) handed = StartWorker(fd);
    close(fd);
    if (handed) Connections(+1);
  }
}

void Manager::Drop(size_t i) {
  Worker w = workers_[i];
  workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
  SendMessage(w.channel, {kMsgClose, 0});
  close(w.channel);
  if (w.busy) Connections(-1);
}

void Manager::OnChannel(size_t i) {
  Worker& w = workers_[i];
  Message m;
  if (!ReceiveMessage(w.channel, &m, nullptr, 0)) {
    Drop(i);  // the worker has ended (or faulted)
    return;
  }
  if (m.type != kMsgReturn || m.value != 16) return;
  bool room = Pooled() < static_cast<size_t>(o_.cache_max);
  w.busy = false;
  w.pooled = room;
  SendMessage(w.channel, {kMsgReturn, room ? 1 : 0});
  Connections(-1);
}

int Manager::Run() {
  if (!Start()) return -1;
  plat::RemoveStalePrivateFolders(kOutputFolderPrefix);
  for (;;) {
    // A worker killed mid-job cannot remove its private folder: that is done here.
    bool reaped = false;
    while (waitpid(-1, nullptr, WNOHANG) > 0) reaped = true;
    if (reaped) plat::RemoveStalePrivateFolders(kOutputFolderPrefix);
    std::vector<pollfd> p = {
        {sfd_, POLLIN, 0}, {claim_, POLLIN, 0}, {tcp_, POLLIN, 0}, {udp_, POLLIN, 0}};
    for (const Worker& w : workers_) p.push_back({w.channel, POLLIN, 0});
    int r = poll(p.data(), p.size(), 1000);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (p[0].revents) break;
    if (p[1].revents) {
      // The manager present test: connect, and be closed.
      int c = accept4(claim_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) close(c);
    }
    // Channels first, from the back: dropping a worker moves only those behind it.
    for (size_t i = p.size(); i-- > 4;)
      if (p[i].revents) OnChannel(i - 4);
    if (p[3].revents) OnDatagrams();
    if (p[2].revents) OnAccept();
  }
  Announce(0);
  for (const Worker& w : workers_) {
    SendMessage(w.channel, {kMsgClose, 0});
    close(w.channel);
  }
  for (const Worker& w : workers_) {
    // Bounded: a worker told to close has 5 s before it is killed.
    for (int t = 0; t < 500 && waitpid(w.pid, nullptr, WNOHANG) == 0; ++t) usleep(10000);
    if (kill(w.pid, 0) == 0 && waitpid(w.pid, nullptr, WNOHANG) == 0) {
      kill(w.pid, SIGKILL);
      waitpid(w.pid, nullptr, 0);
    }
  }
  return 0;
}

}  // namespace

int RunManager(const Options& o, const Settings& s) {
  Manager m(o, s);
  return m.Run();
}

}  // namespace rsv
