// Byte level of the spool-server client: message writing, reply reading and the socket
// waits. Every wait is bounded by a deadline taken once per message, so a peer that trickles
// bytes cannot stretch a reply past its time-out.
#include "spool_client_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/byte_reader.h"

namespace printapi::spool {

Message::Message(uint8_t id, int32_t word8, size_t total)
    : bytes_(total < kHeadSize ? kHeadSize : total, 0) {
  U32(0, static_cast<uint32_t>(bytes_.size()));
  bytes_[4] = id;
  I32(8, word8);
}

Message Message::Short(uint8_t id, size_t total) {
  Message m;
  m.bytes_.assign(total < kShortHeadSize ? kShortHeadSize : total, 0);
  m.U32(0, static_cast<uint32_t>(m.bytes_.size()));
  m.bytes_[4] = id;
  return m;
}

// The builders compute every offset from the protocol's layout; a write past the end would
// be a builder fault, so it is dropped rather than made.
void Message::Put(size_t at, const void* data, size_t n) {
  if (at > bytes_.size() || n > bytes_.size() - at) return;
  if (n) std::memcpy(bytes_.data() + at, data, n);
}

void Message::U32(size_t at, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Put(at, b, 4);
}

void Message::F64(size_t at, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
  Put(at, b, 8);
}

void Message::Text(size_t at, std::string_view text) { Put(at, text.data(), text.size()); }
void Message::Bytes(size_t at, const void* data, size_t n) { Put(at, data, n); }

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Reply::U32(size_t at) const {
  return plat::ByteReader(bytes.data(), bytes.size()).U32(at);
}

Dotted ParseDottedAddress(std::string_view text, uint8_t out[4]) {
  int parts = 1, digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (++parts > 4) return Dotted::kName;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 3) return Dotted::kName;
    } else {
      return Dotted::kName;
    }
  }
  if (text.empty()) return Dotted::kName;
  // Written as a dotted address: now every part must be a byte.
  if (parts != 4) return Dotted::kInvalid;
  uint8_t bytes[4];
  int part = 0, value = 0;
  bool any = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      if (!any || value > 255) return Dotted::kInvalid;
      bytes[part++] = static_cast<uint8_t>(value);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (text[i] - '0');
      any = true;
    }
  }
  std::memcpy(out, bytes, 4);
  return Dotted::kAddress;
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Deadline(uint32_t timeout_ms) {
  return Clock::now() + std::chrono::milliseconds(timeout_ms);
}

// Waits for events on fd until the deadline: 0 ready, else an error code.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, static_cast<int>(left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : left.count()));
    if (r > 0) return 0;  // ready, or an error the next call reports
    if (r == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

// Reads exactly n bytes into dst (null: read and drop them).
int ReadExact(int fd, uint8_t* dst, size_t n, Clock::time_point deadline) {
  uint8_t sink[4096];
  while (n > 0) {
    if (int e = WaitFor(fd, POLLIN, deadline)) return e;
    size_t want = dst ? n : (n < sizeof sink ? n : sizeof sink);
    ssize_t r = recv(fd, dst ? dst : sink, want, MSG_DONTWAIT);
    if (r == 0) return ECONNRESET;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno;
    }
    if (dst) dst += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

}  // namespace

int SendAll(int fd, const uint8_t* data, size_t n, uint32_t timeout_ms) {
  auto deadline = Deadline(timeout_ms);
  while (n > 0) {
    if (int e = WaitFor(fd, POLLOUT, deadline)) return e;
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not a signal that ends the
    // application.
    ssize_t r = send(fd, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return errno;
    }
    data += r;
    n -= static_cast<size_t>(r);
  }
  return 0;
}

int ReceiveMessage(int fd, size_t capacity, uint32_t timeout_ms, Reply* reply) {
  auto deadline = Deadline(timeout_ms);
  reply->bytes.clear();
  reply->claimed = 0;
  uint8_t head[4];
  if (int e = ReadExact(fd, head, 4, deadline)) return e;
  uint32_t total = ReadU32(head);
  reply->claimed = total;
  if (total < 8 || (total > capacity && total - capacity > kMaxReplyExcess)) return EPROTO;
  size_t keep = total < capacity ? total : capacity;
  reply->bytes.assign(keep, 0);
  // keep >= 8: the claimed length was checked above and every buffer holds 16.
  std::memcpy(reply->bytes.data(), head, 4);
  if (int e = ReadExact(fd, reply->bytes.data() + 4, keep - 4, deadline)) return e;
  if (total > keep) {
    if (int e = ReadExact(fd, nullptr, total - keep, deadline)) return e;
  }
  return 0;
}

int ConnectWithin(int fd, const uint8_t addr[4], int port, uint32_t timeout_ms) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  std::memcpy(&sa.sin_addr, addr, 4);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  if (int e = WaitFor(fd, POLLOUT, Deadline(timeout_ms))) return e;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
  return err;
}

}  // namespace printapi::spool
