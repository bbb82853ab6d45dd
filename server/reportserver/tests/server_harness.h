// Starting and stopping a report server for a test: a private settings folder (the fixture's
// home), a free loopback port, the server's log in that folder; and a client built on the
// stream library, as an application's would be.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "stream/protocol.h"
#include "stream/streams.h"
#include "testing/temp_home.h"

extern char** environ;

namespace rsvtest {

// The system's Python when there is one: a version manager's shim costs seconds per start.
inline std::string Python() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A connected socket from source (an address of the loopback network), -1 on failure.
inline int Connect(int port, const char* source = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    inet_pton(AF_INET, source, &s.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// The processes whose parent is parent (zombies included).
inline std::vector<pid_t> ChildPidsOf(pid_t parent) {
  std::vector<pid_t> pids;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      size_t close_paren = line.rfind(')');
      if (close_paren == std::string::npos) continue;
      std::istringstream rest(line.substr(close_paren + 2));
      std::string state;
      long ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent) pids.push_back(static_cast<pid_t>(atol(e->d_name)));
    }
    closedir(d);
  }
  return pids;
}

// The server's children still alive.
inline int ChildrenOf(pid_t parent) { return static_cast<int>(ChildPidsOf(parent).size()); }

// A private install folder (bin/reportserver beside lib/paxmere/) holding every library of the
// build but libreportrt.so: a machine without the report writer, whose server binds printapi.
// Answers the program's path.
inline std::string InstallWithoutReportWriter(const paxtest::TempHome& home, const char* program,
                                              const char* library_dir) {
  std::string root = home.Path("install");
  for (const char* d : {"", "/bin", "/lib", "/lib/paxmere"}) mkdir((root + d).c_str(), 0700);
  std::string copy = root + "/bin/reportserver";
  {
    std::ifstream in(program, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  chmod(copy.c_str(), 0700);
  if (DIR* d = opendir(library_dir)) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == ".." || n == "libreportrt.so") continue;
      int r = symlink((std::string(library_dir) + "/" + n).c_str(), (root + "/lib/paxmere/" + n).c_str());
      (void)r;
    }
    closedir(d);
  }
  return copy;
}

class Server {
 public:
  // env: "NAME=value" entries added to (or, as "NAME=", removed from) the environment.
  Server(const paxtest::TempHome& home, std::vector<std::string> args,
         std::vector<std::string> env = {}, const std::string& program = REPORTSERVER_PROGRAM,
         int port = 0)
      : home_(home), port_(port ? port : FreePort()), program_(program) {
    log_ = home.Path("access.log");
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const std::string& o : env)
        if (entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0) replaced = true;
      if (!replaced) envs.push_back(entry);
    }
    for (const std::string& o : env)
      if (o.back() != '=') envs.push_back(o);
    // A free port can be taken by another process before the server binds it (tests of
    // several people run side by side): the server then exits, and a port of our own
    // choosing is chosen again.
    for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
      if (attempt > 0) {
        if (port) break;
        port_ = FreePort();
      }
      Spawn(args, envs);
    }
  }
  ~Server() { Stop(); }

  // Stops the server with -K (as its owner) and answers its exit status.
  int Stop() {
    if (pid_ <= 0) return status_;
    std::string cmd = program_ + " -K -P" + std::to_string(port_) + " >/dev/null 2>&1";
    int r = system(cmd.c_str());
    (void)r;
    for (int i = 0; i < 1200; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return status_;
      }
      usleep(25000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return status_ = -1;
  }

  // Waits (30 s at most: only a hang fails) until no child of the server is left; answers
  // how many are.
  int WaitNoChildren() const {
    int n = 0;
    for (int i = 0; i < 1200; ++i) {
      if ((n = ChildrenOf(pid_)) == 0) break;
      usleep(25000);
    }
    return n;
  }

  bool ready() const { return ready_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string Log() const { return paxtest::ReadAll(log_); }

 private:
  // Starts the server and waits until it takes connections (bounded generously, a loaded
  // machine can take seconds) or exits.
  void Spawn(const std::vector<std::string>& args, std::vector<std::string>& envs) {
    std::vector<std::string> argv = {program_, "-P" + std::to_string(port_), "-L" + log_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> av, ev;
    for (auto& a : argv) av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : envs) ev.push_back(e.data());
    ev.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (posix_spawn(&pid_, program_.c_str(), &fa, nullptr, av.data(), ev.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 1200 && pid_ > 0; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        pid_ = -1;
        return;
      }
      int fd = Connect(port_);
      if (fd >= 0) {
        close(fd);
        ready_ = true;
        return;
      }
      usleep(25000);
    }
  }

  const paxtest::TempHome& home_;
  int port_;
  std::string program_;
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
  bool ready_ = false;
};

// One connection, driven packet by packet with the stream library.
class Client {
 public:
  explicit Client(int port, const char* source = nullptr) : fd_(Connect(port, source)) {
    in_ = std::make_unique<srv::SocketInputStream>(fd_, ctx, 1);
    out_ = std::make_unique<srv::SocketOutputStream>(fd_, ctx, 1);
    din_ = std::make_unique<srv::DataInputStream>(*in_, ctx);
    dout_ = std::make_unique<srv::DataOutputStream>(*out_, ctx);
    reply.setMaxPacketLength(srv::kMaxReplyLength);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  srv::DataOutputBuffer& Begin(int op) {
    req.beginPacket(0);
    req.writeInt(op);
    return req;
  }
  // Sends the request and reads the reply packet: 0, or the stream code of the failure.
  int Exchange() {
    return ctx.Protect([&] {
      req.sendPacket(*dout_);
      reply.readPacket(*din_);
    });
  }
  // The status of a call answered by a status alone; kNoReply when the server closed.
  static constexpr int kNoReply = -99999;
  int Call() {
    int32_t s = kNoReply;
    if (Exchange() != 0) return kNoReply;
    ctx.Protect([&] { s = reply.readInt(); });
    return s;
  }
  // Raw bytes to the socket.
  void SendRaw(const std::string& bytes) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)n;
  }
  // True when the server closed the connection (read answers end of stream).
  bool Closed() {
    char b;
    ssize_t n;
    do {
      n = recv(fd_, &b, 1, 0);
    } while (n < 0 && errno == EINTR);  // a stopped and resumed process (the time-out is set)
    return n == 0;
  }
  srv::DataInputStream& din() { return *din_; }

  srv::ErrorContext ctx;
  srv::DataOutputBuffer req{ctx};
  srv::DataInputBuffer reply{ctx};

 private:
  int fd_;
  std::unique_ptr<srv::SocketInputStream> in_;
  std::unique_ptr<srv::SocketOutputStream> out_;
  std::unique_ptr<srv::DataInputStream> din_;
  std::unique_ptr<srv::DataOutputStream> dout_;
};

}  // namespace rsvtest
