// The data area of a queue server block and of a queue client block while a request is
// exchanged, shared by the Lpc client calls and the queue server. Little-endian int32 fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lpc {

constexpr size_t kKey = 0;
constexpr size_t kResult = 4;
constexpr size_t kArg1 = 8;
constexpr size_t kArg2 = 12;
constexpr size_t kArg3 = 16;
constexpr size_t kQueueName = 20;
constexpr size_t kQueueNameRoom = 256;  // with its NUL
constexpr size_t kMessage = 276;
constexpr size_t kClientNameAt = 16;    // register: the client's name
constexpr size_t kConnectNameAt = 12;   // connect: the name
constexpr size_t kRemoveNameAt = 8;     // remove queue: the queue name
// The server block holds one request with its name; client blocks are sized by the server.
constexpr int kServerBlockSize = 1024;

enum Key : int32_t {
  kRegister = -1,
  kUnregister = -2,
  kDummy = 0,
  kConnect = 1,
  kDisconnect = 2,
  kAddQueue = 3,
  kRemoveQueue = 4,
  kRead = 5,
  kWrite = 6,
  kQueueInfo = 7,
};

inline int32_t Get32(const void* area, size_t at) {
  const auto* p = static_cast<const unsigned char*>(area) + at;
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}
inline void Put32(void* area, size_t at, int32_t v) {
  auto* p = static_cast<unsigned char*>(area) + at;
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = u >> 24;
}
// A text of the area at [at, at + room): up to its NUL, or "" when no NUL lies in the room.
inline const char* Text(const void* area, size_t area_size, size_t at, size_t room,
                        size_t* length) {
  *length = 0;
  if (at >= area_size) return "";
  if (room > area_size - at) room = area_size - at;
  const char* p = static_cast<const char*>(area) + at;
  const void* nul = std::memchr(p, 0, room);
  if (!nul) return "";
  *length = static_cast<size_t>(static_cast<const char*>(nul) - p);
  return p;
}
// Copies a text with its NUL into [at, at + room), cut to fit; false when it had to be cut.
inline bool PutText(void* area, size_t at, size_t room, const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  bool whole = n < room;
  if (!whole) n = room ? room - 1 : 0;
  if (room) {
    std::memcpy(static_cast<char*>(area) + at, text ? text : "", n);
    static_cast<char*>(area)[at + n] = 0;
  }
  return whole;
}

}  // namespace lpc
