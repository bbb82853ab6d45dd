// A spool server of our own on loopback, written from the protocol tables: it frames each
// message by its leading u32 length, keeps every message it receives (in arrival order,
// over all connections), and answers the hello with a session handle, the other calls with
// the 16-byte reply or an information reply set per call id. Per call id it can also answer
// garbage, close in the middle of a reply, or never answer.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sctest {

enum class Answer { kReply, kGarbage, kCloseMidReply, kSilent };

inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline uint32_t ReadLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

class SpoolPeer {
 public:
  struct Script {
    Answer answer = Answer::kReply;
    int32_t result = 0;
    uint32_t flag = 0;
    std::string payload;   // bytes from 12 of an information reply
    int64_t claimed = -1;  // a total length other than the real one
  };

  SpoolPeer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 64);
    accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~SpoolPeer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    accept_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (int c : conns_) shutdown(c, SHUT_RDWR);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }

  int port() const { return port_; }
  // What the peer does with call id (1 is the hello: its result is the session handle;
  // without a script the hello answers 100 + the connection's number).
  void Set(uint8_t id, const Script& s) {
    std::lock_guard<std::mutex> g(lock_);
    scripts_[id] = s;
  }
  void SetAll(Answer a) {
    std::lock_guard<std::mutex> g(lock_);
    all_ = a;
    all_set_ = true;
  }
  // Counts messages without keeping them (long runs).
  void KeepMessages(bool keep) { keep_ = keep; }
  size_t count() const { return count_.load(); }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> g(lock_);
    return messages_;
  }
  // Waits until n messages have arrived (at most 30 s: only a hang fails).
  std::vector<std::string> WaitMessages(size_t n) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> g(lock_);
        if (messages_.size() >= n) break;
      }
      usleep(10000);
    }
    return Messages();
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    messages_.clear();
  }
  int connections() {
    std::lock_guard<std::mutex> g(lock_);
    return accepted_;
  }
  // Connections the client has closed.
  int closed() { return closed_.load(); }
  // Waits (at most 30 s) until n connections are closed: the peer's thread sees the close
  // some time after the client's call returns.
  int WaitClosed(int n) {
    for (int i = 0; i < 3000 && closed_.load() < n; ++i) usleep(10000);
    return closed_.load();
  }

 private:
  void AcceptLoop() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard<std::mutex> g(lock_);
      if (stop_) {
        close(c);
        return;
      }
      int number = accepted_++;
      conns_.push_back(c);
      workers_.emplace_back([this, c, number] { Serve(c, number); });
    }
  }

  static bool ReadN(int c, std::string* out, size_t n) {
    out->resize(n);
    size_t got = 0;
    while (got < n) {
      ssize_t r = read(c, &(*out)[got], n - got);
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }
  static void WriteAll(int c, const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
      ssize_t r = send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (r <= 0) return;
      at += static_cast<size_t>(r);
    }
  }

  void Serve(int c, int number) {
    for (;;) {
      std::string head, rest;
      if (!ReadN(c, &head, 4)) break;
      uint32_t total = ReadLe32(head, 0);
      if (total < 5 || total > (1u << 24) || !ReadN(c, &rest, total - 4)) break;
      std::string msg = head + rest;
      uint8_t id = static_cast<uint8_t>(msg[4]);
      Script s;
      bool scripted;
      {
        std::lock_guard<std::mutex> g(lock_);
        ++count_;
        if (keep_) messages_.push_back(msg);
        auto it = scripts_.find(id);
        scripted = it != scripts_.end();
        if (scripted) s = it->second;
        if (all_set_ && id != 1) s.answer = all_;
      }
      if (id == 1 && !scripted) s.result = 100 + number;
      if (s.answer == Answer::kSilent) continue;
      if (s.answer == Answer::kGarbage) {
        WriteAll(c, Le32(0xFFFFFFF0u) + "garbage!garbage!");
        continue;
      }
      uint32_t real = static_cast<uint32_t>(12 + (s.payload.empty() ? 4 : s.payload.size()));
      uint32_t claim = s.claimed >= 0 ? static_cast<uint32_t>(s.claimed) : real;
      std::string reply = Le32(claim) + Le32(static_cast<uint32_t>(s.result)) + Le32(s.flag) +
                          (s.payload.empty() ? Le32(0) : s.payload);
      // A shorter claim is honest about what is sent; a longer one is a lie the client
      // has to survive.
      if (claim < reply.size()) reply.resize(claim);
      if (s.answer == Answer::kCloseMidReply) {
        WriteAll(c, reply.substr(0, 6));
        break;
      }
      WriteAll(c, reply);
    }
    {
      // Forgotten before it is closed, so the destructor never shuts a reused number.
      std::lock_guard<std::mutex> g(lock_);
      for (auto it = conns_.begin(); it != conns_.end(); ++it)
        if (*it == c) {
          conns_.erase(it);
          break;
        }
    }
    ++closed_;
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> closed_{0};
  std::atomic<size_t> count_{0};
  std::atomic<bool> keep_{true};
  std::thread accept_;
  std::mutex lock_;
  std::vector<int> conns_;
  std::vector<std::thread> workers_;
  std::map<uint8_t, Script> scripts_;
  Answer all_ = Answer::kReply;
  bool all_set_ = false;
  std::vector<std::string> messages_;
  int accepted_ = 0;
};

}  // namespace sctest
