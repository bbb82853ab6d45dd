// Fuzz target for what the client library reads from a server: the input is the whole byte
// stream a peer of this target's own sends on a loopback connection, whatever the client asks
// (status replies, text answers, returned files inline and streamed, to a file and to a
// stream callback). The peer then closes its side, so every call the stream does not answer
// fails at once. Nothing may crash, leak, hang or read outside the data, and no answer may
// pass its documented buffer size.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "netclient/netclient.h"
#include "testing/fuzz.h"
#include "testing/fuzz_files.h"

namespace {

struct Listener {
  int fd = -1;
  int port = 0;
  std::string dir;
};

std::string TraceDir(const std::string& dir) { return dir + "/trace"; }

void RemoveTraces(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
}

const Listener& Server() {
  static Listener l = [] {
    Listener s;
    s.dir = paxfuzz::Folder("netclientfuzz");
    // The defaults, no trace; the trace files of failed calls go to a folder emptied after
    // every input.
    mkdir(TraceDir(s.dir).c_str(), 0700);
    const std::string props = "Debug.LogDir=" + TraceDir(s.dir) + "\n";
    paxfuzz::PlaceFile(s.dir + "/netclient.properties", props.data(), props.size());
    setenv("QZRDIR", s.dir.c_str(), 1);
    signal(SIGPIPE, SIG_IGN);
    s.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s.fd, 4) != 0 ||
        getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      abort();
    s.port = ntohs(a.sin_port);
    return s;
  }();
  return l;
}

// The peer: sends the input while it drains what the client sends, closes its sending side
// when the input is out, and ends when the client closes.
void Peer(const uint8_t* data, size_t size) {
  int fd = accept4(Server().fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  bool shut = false;
  char sink[65536];
  for (;;) {
    if (sent == size && !shut) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, 10000) <= 0) break;  // a client that neither reads nor closes: give up
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = recv(fd, sink, sizeof sink, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    if (!shut && (p.revents & POLLOUT)) {
      ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) shut = true;
    }
  }
  close(fd);
}

size_t g_streamed = 0;
int Take(int arg, const void* data, int size) {
  if (arg != 7 || size < 0 || (size > 0 && !data)) abort();
  // Every byte handed over is readable.
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < size; ++i) g_streamed += p[i];
  return size;
}

void CheckAnswer(const char* buf, size_t max) {
  if (strnlen(buf, max) >= max) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Listener& s = Server();
  std::thread peer(Peer, data, size);
  int h = KyConnectEx("127.0.0.1", s.port);
  if (h > 0) {
    char attr[256 + 16], flags[1024 + 16];
    KyInitEx(h, nullptr);
    KyGetAttribute(h, "F1", "COLOR", attr);
    CheckAnswer(attr, 256);
    KyGetPrintFlag(h, flags);
    CheckAnswer(flags, 1024);
    KysOut(h, "F1", "one");  // answered: the field's status is kept
    KysOut(h, "F1", "two");  // buffered when the kept status is 0
    KyiOutn(h, "F2", 3, 4);
    KyGetStatus(h);
    KySetLang(h, "ap", "euc");
    KyGetAttribute(h, "F1", "COLOR", attr);
    CheckAnswer(attr, 256);
    KySetLang(h, "ap", "sjis");
    KySetSpoolFileStream(h, Take, 7);
    KyEndDoc(h);
    std::string file = s.dir + "/query.csv";
    KyOutputQuery(h, file.c_str());
    unlink(file.c_str());
    KyDisconnect(h);
  }
  peer.join();
  RemoveTraces(TraceDir(s.dir));
  return 0;
}
