// The byte level of the spool-server client: messages built by explicit little-endian writes
// at fixed offsets (never a struct), replies read through bounds-checked readers, the dotted
// address parser, and socket sends and receives that each end within a time-out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printapi::spool {

// Wire limits the protocol fixes.
constexpr size_t kHeadSize = 12;        // length, call id, padding, handle word
constexpr size_t kShortHeadSize = 5;    // calls 48 and 49: length and call id only
constexpr size_t kPlainReplySize = 16;  // the fixed answer of every plain call
constexpr size_t kBatchSize = 40960;    // the one batch buffer of a process
// A reply may claim more than its buffer holds; the excess is read and dropped so the
// stream stays in step, but only up to this much: a larger claim is garbage, not a reply.
constexpr size_t kMaxReplyExcess = 1 << 20;

// One message of exactly its total length, zero-filled, head written at construction.
class Message {
 public:
  Message() = default;  // empty: no message yet
  // The 12-byte head: total length, call id, padding, then word8 (the session handle, or
  // the value a few calls put there instead).
  Message(uint8_t id, int32_t word8, size_t total);
  // The 5-byte head of calls 48 and 49.
  static Message Short(uint8_t id, size_t total);

  void I32(size_t at, int32_t v) { U32(at, static_cast<uint32_t>(v)); }
  void U32(size_t at, uint32_t v);
  void F64(size_t at, double v);
  // The text's bytes at `at`; the NUL after it is already there (the block is zero-filled).
  void Text(size_t at, std::string_view text);
  void Bytes(size_t at, const void* data, size_t n);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  uint8_t id() const { return bytes_.size() > 4 ? bytes_[4] : 0; }

 private:
  void Put(size_t at, const void* data, size_t n);
  std::vector<uint8_t> bytes_;
};

// A reply as received: at most its buffer's capacity of bytes, and the total length the
// server claimed. Every read is checked against what arrived.
struct Reply {
  std::vector<uint8_t> bytes;
  uint32_t claimed = 0;

  bool Has(size_t at, size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  // 0 for a word that did not arrive.
  uint32_t U32(size_t at) const;
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  int32_t Result() const { return I32(4); }
  uint32_t Flag() const { return U32(8); }
};

// Little-endian reads from a byte span (callers check the bounds first).
uint32_t ReadU32(const uint8_t* p);

// The dotted IPv4 address in text. kName: not written as a dotted address (a character
// other than digits and dots, more than four parts, or a part of more than three digits),
// so the text is resolved as a host name. kInvalid: written as one but no valid address
// (fewer than four parts, an empty part, a part above 255): refused, never cut to bytes.
enum class Dotted { kAddress, kName, kInvalid };
Dotted ParseDottedAddress(std::string_view text, uint8_t out[4]);

// Socket I/O with a deadline: each call ends by its time-out whatever the peer does.
// Results: 0 done; otherwise the error code (errno; ETIMEDOUT for the time-out,
// ECONNRESET for a peer that closed in the middle).
int SendAll(int fd, const uint8_t* data, size_t n, uint32_t timeout_ms);
// Reads one reply: its 4-byte total length, then the rest. At most `capacity` bytes are
// kept; an excess up to kMaxReplyExcess is read and dropped. A claimed length below 8 (no
// result) or past the limit is EPROTO.
int ReceiveMessage(int fd, size_t capacity, uint32_t timeout_ms, Reply* reply);
// Connects fd (made non-blocking) to the IPv4 address and port within the time-out.
int ConnectWithin(int fd, const uint8_t addr[4], int port, uint32_t timeout_ms);

}  // namespace printapi::spool
