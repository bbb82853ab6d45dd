// A loopback TCP listener for tests of raw-port printing: it collects every connection's
// bytes, one document each.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace paxtest {

// A listening loopback socket on a port the system chooses; its port in *port.
inline int ListenLoopback(int* port, int backlog = 16) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  listen(fd, backlog);
  return fd;
}

class Listener {
 public:
  Listener() {
    fd_ = ListenLoopback(&port_);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string data;
        char buf[8192];
        ssize_t n;
        while ((n = read(c, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        close(c);
        std::lock_guard<std::mutex> g(lock_);
        docs_.push_back(data);
      }
    });
  }
  ~Listener() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string Url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  // The documents received once `count` have arrived (or after 60 s: only a hang fails).
  std::vector<std::string> Docs(size_t count) {
    for (int i = 0; i < 1200; ++i) {
      {
        std::lock_guard<std::mutex> g(lock_);
        if (docs_.size() >= count) break;
      }
      usleep(50000);
    }
    usleep(100000);  // a late extra document would show
    std::lock_guard<std::mutex> g(lock_);
    return docs_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> docs_;
};

}  // namespace paxtest
