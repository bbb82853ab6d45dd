// Typed big-endian readers and writers and the packet buffers. Every length that comes from
// a peer is checked before anything is allocated for it: a packet against the buffer's
// packet limit, a string against what is left of its packet (or the stream's string limit).
#include <algorithm>
#include <cstring>

#include "stream/streams.h"

namespace srv {
namespace {

// The first step of a packet's block and the least it grows by.
constexpr size_t kPacketGrowthStep = 65536;

// The block is allocated whole and never resized, so pointers handed out stay inside it; mark is
// the offset where the next text goes.
struct StringRing {
  std::vector<char> block = std::vector<char>(kStringRingSize);
  size_t mark = 0;
};

// Built at the first call, so the ring's memory is taken only once a text is read without a
// caller's buffer.
StringRing& Ring() {
  static StringRing ring;
  return ring;
}

}  // namespace

// Shifts an unsigned copy, so the byte order does not depend on the host: 258 becomes 00 00 01 02
// and -1 becomes FF FF FF FF.
void PutInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u >> 24);
  p[1] = static_cast<uint8_t>(u >> 16);
  p[2] = static_cast<uint8_t>(u >> 8);
  p[3] = static_cast<uint8_t>(u);
}

// Each byte is widened to uint32_t before its shift; as a plain int, a first byte of 128 or more
// would be shifted into the sign bit.
int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                              (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}

DataInputStream::DataInputStream(InputStream& in, ErrorContext& context)
    : InputStream(context), in_(&in) {}
// in_ points at the object itself, so the typed reads land in the derived class's read overrides.
// Such a class must override both reads and skip: the inherited ones forward to in_ and would call
// themselves without end.
DataInputStream::DataInputStream(ErrorContext& context) : InputStream(context), in_(this) {}

// Loops because one read may deliver only part of the length. A -1 from a buffer is raised here as
// kStreamFailure, while a descriptor stream raises kStreamEof itself before returning.
void DataInputStream::readFully(uint8_t* buffer, size_t offset, size_t length) {
  size_t done = 0;
  while (done < length) {
    int n = in_->read(buffer, offset + done, length - done);
    if (n < 0)
      context_.Raise("DataInputStream", __LINE__, kStreamFailure, "readFully() = %s", "EOF");
    done += static_cast<size_t>(n);
  }
}

// Stops at the first skip that makes no progress and returns the shorter count instead of raising,
// so the caller must compare it with n.
int64_t DataInputStream::skipBytes(int64_t n) {
  int64_t done = 0;
  while (done < n) {
    int64_t s = in_->skip(n - done);
    if (s <= 0) break;
    done += s;
  }
  return done;
}

int16_t DataInputStream::readShort() {
  uint8_t b[2];
  readFully(b, 0, 2);
  return static_cast<int16_t>((b[0] << 8) | b[1]);
}

int32_t DataInputStream::readInt() {
  uint8_t b[4];
  readFully(b, 0, 4);
  return GetInt32(b);
}

float DataInputStream::readFloat() {
  uint32_t u = static_cast<uint32_t>(readInt());
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// Both halves pass through uint32_t before widening; a low half with its top bit set would
// otherwise sign-extend and turn the high half into all ones.
double DataInputStream::readDouble() {
  uint64_t hi = static_cast<uint32_t>(readInt());
  uint64_t lo = static_cast<uint32_t>(readInt());
  uint64_t u = (hi << 32) | lo;
  double d;
  memcpy(&d, &u, 8);
  return d;
}

char* DataInputStream::readString(char* buffer, size_t size) {
  int32_t n = readInt();
  if (n == -1) return nullptr;
  // Checked after the length itself is consumed, so for a packet buffer the limit is exactly the
  // bytes that follow it.
  if (n < -1 || n > maxStringLength())
    context_.Raise("DataInputStream", __LINE__, kStreamFailure, "readString() = length %d", n);
  size_t need = static_cast<size_t>(n) + 1;
  if (!buffer) {
    if (need > kStringRingSize)
      context_.Raise("DataInputStream", __LINE__, kStreamFailure, "readString() = length %d",
                     n);
    StringRing& ring = Ring();
    // A text is never split across the end: with mark at 262000 and need 300, the last 144 bytes
    // are left unused and the text starts at 0, over the oldest ones.
    if (ring.mark + need > kStringRingSize) ring.mark = 0;
    buffer = ring.block.data() + ring.mark;
    ring.mark += need;
  } else if (need > size) {
    context_.Raise("DataInputStream", __LINE__, kStreamFailure, "readString() = length %d", n);
  }
  readFully(reinterpret_cast<uint8_t*>(buffer), 0, static_cast<size_t>(n));
  buffer[n] = '\0';
  return buffer;
}

// Unlike readString, the ring's size sets no limit here, and zero bytes inside the text survive
// because the string carries its own length.
std::optional<std::string> DataInputStream::readText() {
  int32_t n = readInt();
  if (n == -1) return std::nullopt;
  if (n < -1 || n > maxStringLength())
    context_.Raise("DataInputStream", __LINE__, kStreamFailure, "readString() = length %d", n);
  std::string text(static_cast<size_t>(n), '\0');
  readFully(reinterpret_cast<uint8_t*>(text.data()), 0, text.size());
  return text;
}

DataOutputStream::DataOutputStream(OutputStream& out, ErrorContext& context)
    : OutputStream(context), out_(&out) {}
DataOutputStream::DataOutputStream(ErrorContext& context) : OutputStream(context), out_(this) {}

void DataOutputStream::writeShort(int16_t value) {
  uint16_t u = static_cast<uint16_t>(value);
  uint8_t b[2] = {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
  out_->write(b, 0, 2);
}

void DataOutputStream::writeInt(int32_t value) {
  uint8_t b[4];
  PutInt32(b, value);
  out_->write(b, 0, 4);
}

void DataOutputStream::writeFloat(float value) {
  uint32_t u;
  memcpy(&u, &value, 4);
  writeInt(static_cast<int32_t>(u));
}

void DataOutputStream::writeDouble(double value) {
  uint64_t u;
  memcpy(&u, &value, 8);
  uint8_t b[8];
  PutInt32(b, static_cast<int32_t>(u >> 32));
  PutInt32(b + 4, static_cast<int32_t>(u));
  out_->write(b, 0, 8);
}

// Null goes out as length -1 and an empty text as length 0, so the reader can tell them apart.
void DataOutputStream::writeString(const char* text) {
  if (!text) {
    writeInt(-1);
    return;
  }
  size_t n = strlen(text);
  writeInt(static_cast<int32_t>(n));
  out_->write(reinterpret_cast<const uint8_t*>(text), 0, n);
}

void DataOutputStream::writeString(const std::string& text) {
  writeInt(static_cast<int32_t>(text.size()));
  out_->write(reinterpret_cast<const uint8_t*>(text.data()), 0, text.size());
}

DataInputBuffer::DataInputBuffer(ErrorContext& context) : DataInputStream(context) {
  block_.resize(32);
}

int DataInputBuffer::read() {
  if (position_ >= size_) return -1;
  return block_[position_++];
}

int DataInputBuffer::read(uint8_t* buffer, size_t offset, size_t length) {
  if (position_ >= size_) return -1;
  size_t n = std::min(length, size_ - position_);
  if (n) memcpy(buffer + offset, block_.data() + position_, n);
  position_ += n;
  return static_cast<int>(n);
}

int64_t DataInputBuffer::skip(int64_t n) {
  if (n <= 0) return 0;
  int64_t step = std::min<int64_t>(n, static_cast<int64_t>(size_ - position_));
  position_ += static_cast<size_t>(step);
  return step;
}

// The block only grows, so a reused buffer keeps its largest size; size_, not the block's size,
// marks where the valid bytes end.
void DataInputBuffer::ensureCapacity(size_t n) {
  try {
    if (block_.size() < n) block_.resize(n);
  } catch (const std::bad_alloc&) {
    context_.Raise("DataInputBuffer", __LINE__, kStreamNoMemory, "OutOfMemoryError");
  }
  size_ = n;
  position_ = 0;
}

void DataInputBuffer::readPacket(DataInputStream& stream) {
  reset();
  ensureCapacity(4);
  // The idle wait ends at the first byte; from there the whole request has the stream's
  // request deadline (a peer sending a byte at a time cannot hold the connection for ever).
  stream.readFully(block_.data(), 0, 1);
  RequestScope scope(stream);
  stream.readFully(block_.data(), 1, 3);
  int32_t length = GetInt32(block_.data());
  if (length < 0 || length > max_packet_)
    context_.Raise("DataInputBuffer", __LINE__, kStreamFailure,
                   "readPacket() = length %d out of range", length);
  // The block grows with the bytes that arrive, never to the announced length ahead of
  // them: a peer that announces 64 MiB and sends nothing costs no more than it sent.
  const size_t total = static_cast<size_t>(length) + 4;
  size_t have = 4;
  while (have < total) {
    if (have == block_.size()) {
      // For a body of 200000 bytes (total 200004) a fresh 32-byte block grows to 65536, 131072 and
      // then 200004, each step only after the previous room is full.
      size_t grown = std::min(total, std::max(block_.size() * 2, kPacketGrowthStep));
      try {
        block_.resize(grown);
      } catch (const std::bad_alloc&) {
        context_.Raise("DataInputBuffer", __LINE__, kStreamNoMemory, "OutOfMemoryError");
      }
    }
    // The block may be larger than this packet after an earlier one, so the read is capped at
    // total; otherwise it would swallow the start of the next packet. It is at least 1 here, so a
    // result of 0 or less means no progress.
    size_t want = std::min(total, block_.size()) - have;
    int n = stream.read(block_.data(), have, want);
    if (n <= 0)
      context_.Raise("DataInputBuffer", __LINE__, kStreamFailure, "readFully() = %s", "EOF");
    have += static_cast<size_t>(n);
  }
  // The length prefix stays in the block and position_ starts past it, so available() equals
  // length.
  size_ = total;
  position_ = 4;
}

DataOutputBuffer::DataOutputBuffer(ErrorContext& context) : DataOutputStream(context) {
  block_.resize(32);
}

// Takes the larger of n and twice the block: from 32 bytes, a need of 40 gives 64 and a need of
// 100 gives 100. count_ is untouched.
void DataOutputBuffer::ensureCapacity(size_t n) {
  if (block_.size() >= n) return;
  try {
    block_.resize(std::max(n, block_.size() * 2));
  } catch (const std::bad_alloc&) {
    context_.Raise("DataOutputBuffer", __LINE__, kStreamNoMemory, "OutOfMemoryError");
  }
}

void DataOutputBuffer::write(uint8_t byte) {
  ensureCapacity(count_ + 1);
  block_[count_++] = byte;
}

void DataOutputBuffer::write(const uint8_t* buffer, size_t offset, size_t length) {
  ensureCapacity(count_ + length);
  if (length) memcpy(block_.data() + count_, buffer + offset, length);
  count_ += length;
}

// Puts a new length in front of everything held, so it suits a buffer filled without beginPacket,
// whose placeholder would be sent as part of the body.
void DataOutputBuffer::writeTo(DataOutputStream& stream) {
  stream.writeInt(static_cast<int32_t>(count_));
  stream.write(block_.data(), 0, count_);
  stream.flush();
}

void DataOutputBuffer::beginPacket(int32_t value) {
  reset();
  writeInt(value);
}

// With 10 bytes after the placeholder, the prefix becomes 10 and 14 bytes go out in one write. The
// content stays, so beginPacket must come before the next packet is built.
void DataOutputBuffer::sendPacket(OutputStream& stream) {
  if (count_ <= 4) return;
  PutInt32(block_.data(), static_cast<int32_t>(count_ - 4));
  stream.write(block_.data(), 0, count_);
  stream.flush();
}

void DataOutputBuffer::sendPacketWith(DataOutputBuffer& next, OutputStream& stream) {
  if (count_ <= 4) {
    next.sendPacket(stream);
    return;
  }
  PutInt32(block_.data(), static_cast<int32_t>(count_ - 4));
  // This packet's length is already set, so it does not count next's bytes: 24 bytes here and 14
  // in next give prefixes 20 and 10 in one write of 38. Afterwards this buffer holds both packets
  // and must be reset before reuse.
  next.appendPacketTo(*this);
  stream.write(block_.data(), 0, count_);
  stream.flush();
}

// out must be a different buffer, since its growth may move the block being copied from.
void DataOutputBuffer::appendPacketTo(DataOutputBuffer& out) {
  if (count_ <= 4) return;
  PutInt32(block_.data(), static_cast<int32_t>(count_ - 4));
  out.write(block_.data(), 0, count_);
}

}  // namespace srv
