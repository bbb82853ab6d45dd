// The streams over descriptors: sockets with a time-out (poll, never a busy wait) and C
// run-time file descriptors. A socket read meeting the peer's close raises -2, a time-out -3
// "TIMEOUT".
//
// A socket input stream reads ahead: a packet's length and body, and a packet that follows
// it, usually arrive together, and one recv then serves all the small reads the typed reads
// make of them (a request used to cost three waits and three receives). It waits only when
// nothing is buffered, so its time-outs and deadlines hold as before. A write is tried first
// and waits only when the socket's buffer is full.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "stream/error_text.h"
#include "stream/streams.h"

namespace srv {
namespace {

// poll's time-out in ms; minutes x 60 x 1000 stays within an int for any 16-bit minute count.
int PollMs(int seconds) {
  long long ms = static_cast<long long>(seconds) * 1000;
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms < 0 ? 0 : ms);
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// 1 ready, 0 timed out, -1 failed (errno set). An interrupted wait goes on for what is left.
int WaitForMs(int fd, short events, int ms) {
  const int64_t end = NowMs() + ms;
  pollfd p{fd, events, 0};
  for (;;) {
    int64_t left = end - NowMs();
    int r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
  }
}

int WaitFor(int fd, short events, int seconds) { return WaitForMs(fd, events, PollMs(seconds)); }

int Clamp(size_t length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

}  // namespace

int InputStream::read() {
  uint8_t b;
  int n = read(&b, 0, 1);
  return n <= 0 ? -1 : b;
}

SocketInputStream::SocketInputStream(int socket, ErrorContext& context, int timeout_minutes)
    : InputStream(context), socket_(socket), timeout_seconds_(timeout_minutes * 60) {}

void SocketInputStream::beginRequest() {
  deadline_ms_ = request_seconds_ > 0 ? NowMs() + int64_t{request_seconds_} * 1000 : -1;
}

void SocketInputStream::setFirstRequestDeadline(int seconds) {
  first_deadline_ms_ = seconds > 0 ? NowMs() + int64_t{seconds} * 1000 : -1;
}

int SocketInputStream::read(uint8_t* buffer, size_t offset, size_t length) {
  if (length == 0) return 0;
  if (ahead_pos_ < ahead_end_) {
    size_t n = std::min(length, ahead_end_ - ahead_pos_);
    memcpy(buffer + offset, ahead_.data() + ahead_pos_, n);
    ahead_pos_ += n;
    return static_cast<int>(n);
  }
  int w;
  int64_t deadline = deadline_ms_;
  if (first_deadline_ms_ >= 0 && (deadline < 0 || first_deadline_ms_ < deadline))
    deadline = first_deadline_ms_;
  if (deadline >= 0) {
    int64_t left = deadline - NowMs();
    int64_t idle = int64_t{timeout_seconds_} * 1000;
    if (left > idle) left = idle;
    w = left <= 0 ? 0 : WaitForMs(socket_, POLLIN, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
  } else {
    w = WaitFor(socket_, POLLIN, timeout_seconds_);
  }
  if (w < 0)
    context_.Raise("SocketInputStream", __LINE__, kStreamFailure, "select() = %s",
                   SocketErrorText().c_str());
  if (w == 0)
    context_.Raise("SocketInputStream", __LINE__, kStreamFailure, "select() = %s", "TIMEOUT");
  // A read as large as the read-ahead block goes straight to the caller's buffer.
  const bool direct = length >= kReadAhead;
  if (!direct && ahead_.empty()) ahead_.resize(kReadAhead);
  uint8_t* to = direct ? buffer + offset : ahead_.data();
  const size_t want = direct ? static_cast<size_t>(Clamp(length)) : kReadAhead;
  ssize_t n;
  do {
    n = recv(socket_, to, want, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    context_.Raise("SocketInputStream", __LINE__, kStreamFailure, "recv() = %s",
                   SocketErrorText().c_str());
  if (n == 0) context_.Raise("SocketInputStream", __LINE__, kStreamEof, "recv() = %s", "EOF");
  if (direct) return static_cast<int>(n);
  ahead_pos_ = 0;
  ahead_end_ = static_cast<size_t>(n);
  return read(buffer, offset, length);
}

int SocketInputStream::read() {
  uint8_t b;
  read(&b, 0, 1);
  return b;
}

int64_t SocketInputStream::available() {
  int n = 0;
  if (ioctl(socket_, FIONREAD, &n) < 0) return -1;
  return static_cast<int64_t>(ahead_end_ - ahead_pos_) + n;
}

bool SocketInputStream::holdsPacket() const {
  const size_t have = ahead_end_ - ahead_pos_;
  if (have < 4) return false;
  const int32_t length = GetInt32(ahead_.data() + ahead_pos_);
  return length >= 0 && have - 4 >= static_cast<size_t>(length);
}

void SocketInputStream::close() { ::close(socket_); }

SocketOutputStream::SocketOutputStream(int socket, ErrorContext& context, int timeout_minutes)
    : OutputStream(context), socket_(socket), timeout_seconds_(timeout_minutes * 60) {}

void SocketOutputStream::write(const uint8_t* buffer, size_t offset, size_t length) {
  size_t done = 0;
  while (done < length) {
    // MSG_NOSIGNAL: a peer gone away is a send failure of this connection, not a signal
    // that ends the serving process.
    ssize_t n = send(socket_, buffer + offset + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int w = WaitFor(socket_, POLLOUT, timeout_seconds_);
      if (w < 0)
        context_.Raise("SocketOutputStream", __LINE__, kStreamFailure, "select() = %s",
                       SocketErrorText().c_str());
      if (w == 0)
        context_.Raise("SocketOutputStream", __LINE__, kStreamFailure, "select() = %s",
                       "TIMEOUT");
      continue;
    }
    if (n < 0)
      context_.Raise("SocketOutputStream", __LINE__, kStreamFailure, "send() = %s",
                     SocketErrorText().c_str());
    done += static_cast<size_t>(n);
  }
}

void SocketOutputStream::close() { ::close(socket_); }

FileInputStream::FileInputStream(int fd, ErrorContext& context) : InputStream(context), fd_(fd) {
  struct stat st{};
  type_ = fstat(fd, &st) == 0 ? static_cast<int>(st.st_mode & S_IFMT) : 0;
}

int FileInputStream::read(uint8_t* buffer, size_t offset, size_t length) {
  ssize_t n;
  do {
    n = ::read(fd_, buffer + offset, static_cast<size_t>(Clamp(length)));
  } while (n < 0 && errno == EINTR);
  if (n < 0)
    context_.Raise("FileInputStream", __LINE__, kStreamFailure, "read() = %s",
                   RuntimeErrorText().c_str());
  if (n == 0) context_.Raise("FileInputStream", __LINE__, kStreamEof, "read() = %s", "EOF");
  return static_cast<int>(n);
}

int FileInputStream::read() {
  uint8_t b;
  read(&b, 0, 1);
  return b;
}

int64_t FileInputStream::skip(int64_t n) {
  off_t from = lseek(fd_, 0, SEEK_CUR);
  if (from < 0) return 0;
  off_t to = lseek(fd_, n, SEEK_CUR);
  return to < 0 ? 0 : to - from;
}

int64_t FileInputStream::available() {
  if (type_ == S_IFREG) {
    struct stat st{};
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &st) != 0 || pos < 0) return -1;
    return st.st_size > pos ? st.st_size - pos : 0;
  }
  if (type_ == S_IFIFO || type_ == S_IFSOCK || type_ == S_IFCHR) {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) < 0 ? -1 : n;
  }
  return -1;
}

void FileInputStream::close() { ::close(fd_); }
void FileInputStream::reset() { lseek(fd_, 0, SEEK_SET); }

FileOutputStream::FileOutputStream(int fd, ErrorContext& context)
    : OutputStream(context), fd_(fd) {}

void FileOutputStream::write(const uint8_t* buffer, size_t offset, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd_, buffer + offset + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      context_.Raise("FileOutputStream", __LINE__, kStreamFailure, "write() = %s",
                     RuntimeErrorText().c_str());
    done += static_cast<size_t>(n);
  }
}

void FileOutputStream::close() { ::close(fd_); }

}  // namespace srv
