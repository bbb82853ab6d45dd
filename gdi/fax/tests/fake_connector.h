// A fake fax-server connector for the tests: a loopback listener on an ephemeral port that
// checks the layout of every 4096-byte request block (known code, argument of the code's
// kind, zero bytes after it) and answers from a small scriptable state.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/listener.h"

namespace faxtest {

// Plays the server side of the block protocol on a thread of its own. Serve takes one connection
// at a time, reads a block, has Check decode it by ArgKind and note layout faults, records the
// request, and sends what Answer builds from a handler or the scripted state. lock_ covers check,
// record and answer together, so a request is on record before its reply goes out. Tests set the
// public script fields without that lock, so they should do it before the client sends.
enum class Arg { kNone, kInt, kText };

// Returns false for codes outside 0 to 58 and for 3 to 9, leaving *kind unset. Known codes in
// neither table take no argument: 47 is kInt, 50 is kText, 16 is kNone.
inline bool ArgKind(int code, Arg* kind) {
  static const int ints[] = {1, 21, 25, 36, 38, 42, 46, 47, 58};
  static const int texts[] = {17, 19, 23, 26, 28, 30, 32, 34, 40, 48, 50, 52, 54, 56};
  if (code < 0 || code > 58 || (code >= 3 && code <= 9)) return false;
  *kind = Arg::kNone;
  for (int c : ints) if (c == code) *kind = Arg::kInt;
  for (int c : texts) if (c == code) *kind = Arg::kText;
  return true;
}

// num is filled only for kInt codes and text only for kText codes; otherwise they keep these
// defaults.
struct Request {
  int code = -1;
  int32_t num = 0;
  std::string text;
};

// Handlers run on the server thread with lock_ held, so one that calls requests(), codes() or
// layout_errors() would deadlock.
class FakeConnector {
 public:
  using Block = std::vector<uint8_t>;
  // A handler answers a request; an empty block means "close the connection".
  std::map<int, std::function<Block(const Request&)>> handlers;
  std::string dcx_path;             // answered to 16
  int32_t login_server = 0;         // LoginInfo's LoginServer
  std::deque<bool> login_results;   // 1: pops, default success
  std::deque<std::pair<uint32_t, int32_t>> submits;  // 47: (error, job), default (0, 4711)
  std::deque<std::pair<uint32_t, int16_t>> polls;    // 58: (error, state), default (0, 2)
  uint32_t last_error = 0;
  std::string send_time;            // as held (33 answers it)
  std::string received;             // bytes of the file named by 26, read when named
  bool silent = false;              // never answer

  FakeConnector() {
    fd_ = paxtest::ListenLoopback(&port_, 4);
    // Started in the body, when all members exist: thread_ is declared before the lock and vectors
    // that Serve uses.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeConnector() {
    // Shutdown makes the waiting accept fail, which ends Serve. A client that is still connected
    // keeps the thread in read, so it must close first or join waits.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }
  std::vector<int> codes() {
    std::vector<int> out;
    // requests() takes the lock and returns a copy; locking here as well would deadlock.
    for (const Request& r : requests()) out.push_back(r.code);
    return out;
  }
  std::vector<std::string> layout_errors() {
    std::lock_guard<std::mutex> g(lock_);
    return errors_;
  }

  static Block Reply(int8_t result = 1) {
    Block b(4096);
    b[0] = static_cast<uint8_t>(result);
    return b;
  }
  static Block IntReply(int32_t v) {
    Block b = Reply();
    // The number fills bytes 1 to 4 in host byte order, right after the result byte.
    memcpy(b.data() + 1, &v, 4);
    return b;
  }
  static Block TextReply(const std::string& t) {
    Block b = Reply();
    // Text starts at byte 1, so 4094 bytes end at byte 4094 and the last byte stays zero as
    // terminator.
    memcpy(b.data() + 1, t.data(), std::min<size_t>(t.size(), 4094));
    return b;
  }

 private:
  bool ReadBlock(int c, Block* b) {
    b->assign(4096, 0);
    size_t got = 0;
    while (got < b->size()) {
      // A stream read may return part of a block, so reading goes on until 4096 bytes are in; a
      // close or error midway drops the partial block.
      ssize_t n = read(c, b->data() + got, b->size() - got);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }
  // Stops at the first fault in a block. The request is recorded and answered all the same.
  void Check(const Block& b, Request* r) {
    Arg kind;
    r->code = b[0];
    if (!ArgKind(r->code, &kind)) return errors_.push_back("unknown code " + std::to_string(r->code));
    size_t rest = 1;
    if (kind == Arg::kInt) {
      memcpy(&r->num, b.data() + 1, 4);
      rest = 5;
    } else if (kind == Arg::kText) {
      const void* z = memchr(b.data() + 1, 0, 4095);
      if (!z) return errors_.push_back("text without end, code " + std::to_string(r->code));
      r->text.assign(reinterpret_cast<const char*>(b.data() + 1));
      // rest stands on the terminator: for "abc" it is 4, and every byte from there on must be
      // zero.
      rest = 1 + r->text.size();
    }
    for (size_t i = rest; i < b.size(); ++i)
      if (b[i]) return errors_.push_back("stray byte after argument, code " + std::to_string(r->code));
  }
  Block Answer(const Request& r) {
    auto h = handlers.find(r.code);
    // A handler replaces the built-in answer together with its state changes.
    if (h != handlers.end()) return h->second(r);
    switch (r.code) {
      case 0: {
        Block b = Reply();
        memcpy(b.data() + 1 + 320, &login_server, 4);
        return b;
      }
      case 1: {
        bool ok = true;
        if (!login_results.empty()) ok = login_results.front(), login_results.pop_front();
        // A log-on takes the server number from the request; a failed one sets the error that 12
        // and 13 report.
        if (ok) login_server = r.num; else last_error = 0x80040001;
        return IntReply(ok ? 1 : 0);
      }
      case 2: login_server = -1; return Reply();
      case 12: return IntReply(static_cast<int32_t>(last_error));
      case 13: return TextReply(last_error ? "connector error" : "");
      case 16: return TextReply(dcx_path);
      case 20: return TextReply("faxserver1");
      case 24: return TextReply("faxuser");
      case 25: {
        struct stat st;
        return IntReply(stat(dcx_path.c_str(), &st) == 0 ? 1 : 0);
      }
      case 26: {
        // Read at once, because the client removes its copy after the send. A file that cannot be
        // opened leaves received empty.
        FILE* f = fopen(r.text.c_str(), "rb");
        received.clear();
        if (f) {
          char buf[65536];
          size_t n;
          while ((n = fread(buf, 1, sizeof buf, f)) > 0) received.append(buf, n);
          fclose(f);
        }
        return Reply();
      }
      case 32: send_time = r.text; return Reply();
      case 33: return TextReply(send_time);
      case 47: {
        std::pair<uint32_t, int32_t> s{0, 4711};
        if (!submits.empty()) s = submits.front(), submits.pop_front();
        last_error = s.first;
        // Byte 1 holds 1 or 0 for success and byte 5 the job number; the error code itself is
        // fetched with 12.
        Block b = IntReply(s.first ? 0 : 1);
        memcpy(b.data() + 5, &s.second, 4);
        return b;
      }
      case 58: {
        std::pair<uint32_t, int16_t> p{0, 2};
        if (!polls.empty()) p = polls.front(), polls.pop_front();
        last_error = p.first;
        Block b = Reply();
        // The state is 16 bits at offset 1804 after the result byte. That byte stays 1 even for a
        // scripted error, which shows only through last_error.
        memcpy(b.data() + 1 + 1804, &p.second, 2);
        return b;
      }
      // Plain success, which also clears an error left by an earlier request.
      default: last_error = 0; return Reply();
    }
  }
  void Serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      Block b;
      while (ReadBlock(c, &b)) {
        Request r;
        Block out;
        {
          std::lock_guard<std::mutex> g(lock_);
          Check(b, &r);
          requests_.push_back(r);
          // The request is on record, but the client gets no reply and the connection stays open.
          if (silent) continue;
          out = Answer(r);
        }
        // An empty block or a short write closes this connection, and Serve goes back to accept
        // the next.
        if (out.empty() || write(c, out.data(), out.size()) != static_cast<ssize_t>(out.size())) break;
      }
      close(c);
    }
  }
  int fd_ = -1, port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::vector<Request> requests_;
  std::vector<std::string> errors_;
};

}  // namespace faxtest
