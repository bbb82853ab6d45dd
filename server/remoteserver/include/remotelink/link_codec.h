// What travels between remote servers on different hosts: the RemoteLinkFrame header around
// every request block, the REL1 run-length format of page images, and the 128-byte
// ServerStatusDatagram with its status record; the manager table and the client's choice of
// a host. Explicit byte readers and writers; every length and count read from a peer is
// bounded before use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rlink {

// ---- frames ----
constexpr size_t kFrameHeader = 16;
constexpr uint32_t kFrameFlag = 0x80000000u;
// A body is a request block (at most 0x3FFF0 bytes) and at most one raw piece (a page image):
// 64 MiB bounds both, so a peer's length never makes us allocate more.
constexpr uint32_t kMaxFrameBody = 64u << 20;

void FrameHeader(uint32_t body_length, unsigned char out[kFrameHeader]);
enum class FrameCheck { kOk, kDrop, kBad };
// kBad: wrong magic, unequal lengths, or a length past kMaxFrameBody; kDrop: flag bit 31
// clear (read the body and drop it).
FrameCheck ParseFrameHeader(const unsigned char* header, uint32_t* body_length);

// ---- REL1 ----
// The encoded block of input; always succeeds.
std::vector<unsigned char> Rel1Encode(const unsigned char* input, size_t length);
// The unpacked length of a block, or -1 when it is not REL1 or claims more than limit.
int64_t Rel1Length(const unsigned char* block, size_t size, size_t limit = kMaxFrameBody);
// Decodes into out (which must hold Rel1Length bytes); the unpacked length, or -1 for a
// block that is not REL1, claims more than out_size, or whose tokens leave the block or
// overrun the unpacked length.
int64_t Rel1Decode(const unsigned char* block, size_t size, unsigned char* out, size_t out_size);

// ---- status datagrams ----
constexpr size_t kDatagramSize = 128;
constexpr size_t kRecordSize = 120;
constexpr size_t kGroupRoom = 100;
// The record follows the command and value; its group list fills what its numbers leave.
static_assert(8 + kRecordSize == kDatagramSize && 20 + kGroupRoom == kRecordSize);
constexpr int kMaxManagers = 128;
constexpr int kAcceptLimit = 10;    // connections of all known managers together
constexpr int kMaxConnections = 1024;  // a peer claiming more is not believed
constexpr int kMaxPool = 32;

struct StatusRecord {
  uint16_t accepting = 0;
  uint16_t port = 0;     // host order here; network order on the wire
  uint32_t address = 0;  // IPv4, host order here; network order on the wire
  int32_t connections = 0;
  int32_t pool = 0;
  uint64_t free_memory = 0;  // bytes; 32 bits on the wire (EncodeMemory)
  std::vector<std::string> groups;  // computer name first, upper-cased
};

struct StatusDatagram {
  int32_t command = 0;  // 0 status request or answer, 1 announcement
  int32_t value = 0;
  StatusRecord record;
};

void EncodeDatagram(const StatusDatagram& d, unsigned char out[kDatagramSize]);
// false for a datagram that is not exactly 128 bytes, or whose counts or names are out of
// bounds (connections, pool, value, a name list that does not end within its 100 bytes).
bool ParseDatagram(const unsigned char* data, size_t size, StatusDatagram* out);
// The free-memory field keeps its 32 bits on the wire without saturating at 4 GiB (where
// every larger host tied): below 2^31 it is bytes, as a peer of the byte field reads it;
// from there it is 0x80000000 | MiB (up to 2 PiB), which such a peer still reads as "more
// than 2 GiB". Decoded values are compared in bytes.
uint32_t EncodeMemory(uint64_t bytes);
uint64_t DecodeMemory(uint32_t field);

// The manager's table of known managers, its own record first.
class ManagerTable {
 public:
  explicit ManagerTable(StatusRecord own) { records_.push_back(std::move(own)); }
  // Announcements are taken only from these addresses (the configured managers); an empty
  // list takes none but our own.
  void SetTrusted(std::vector<uint32_t> addresses) { trusted_ = std::move(addresses); }
  // An announcement received from sender: true when it was new (answer with our own).
  bool Announce(const StatusDatagram& d, uint32_t sender);
  int count() const { return static_cast<int>(records_.size()); }
  const std::vector<StatusRecord>& records() const { return records_; }
  StatusRecord& own() { return records_[0]; }
  // Accepting while the connections of all records together stay below kAcceptLimit.
  bool Accepting() const;

 private:
  bool Trusted(uint32_t address) const;
  std::vector<StatusRecord> records_;
  std::vector<uint32_t> trusted_;
};

// The client's choice among answers: names (upper-cased; empty: any manager) must meet one
// of a record's group names; the fewest connections, then the larger pool, then more free
// memory, then the first. -1 when none qualifies.
int ChooseHost(const std::vector<StatusRecord>& answers, const std::vector<std::string>& names);
// The host text of a CLIENT option split into names ("*" or empty: any); "localhost"
// becomes computer.
std::vector<std::string> HostNames(const std::string& text, const std::string& computer);

}  // namespace rlink
