// Byte streams over sockets and file descriptors, big-endian typed readers and writers over
// any of them, and the in-memory packet buffers of the report-server protocol.
//
// Every failure raises through the stream's ErrorContext (error_context.h): -1 out of
// memory, -2 end of stream, -3 any other failure or a time-out; no operation returns an
// error value. Streams never own the descriptor they read (close() closes it, the
// destructor does not), and a data stream never owns the stream it lies on.
//
// Every multi-byte value is big-endian whatever the host; a string is an int32 length n and
// n bytes with no terminator, n = -1 being the null string.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/error_context.h"

namespace srv {

// The process-wide ring that readString(nullptr) places texts in: 262144 bytes, a text stays
// valid until the ring wraps over it.
constexpr size_t kStringRingSize = 262144;

class InputStream {
 public:
  explicit InputStream(ErrorContext& context) : context_(context) {}
  virtual ~InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // One byte as 0..255, or -1 at the end of a buffer.
  virtual int read();
  // Up to length bytes to buffer + offset: the count, -1 at the end of a buffer.
  virtual int read(uint8_t* buffer, size_t offset, size_t length) = 0;
  virtual int64_t skip(int64_t) { return 0; }
  // Bytes readable without blocking; -1 when that cannot be told.
  virtual int64_t available() { return -1; }
  virtual void close() {}
  virtual void reset() {}
  // A request begins (its first byte has come) and ends: a stream with a request deadline
  // counts it from the beginning (see SocketInputStream).
  virtual void beginRequest() {}
  virtual void endRequest() {}

  ErrorContext& context() const { return context_; }

 protected:
  ErrorContext& context_;
};

// beginRequest() now, endRequest() when the scope is left, also by a raised failure.
class RequestScope {
 public:
  explicit RequestScope(InputStream& s) : s_(s) { s_.beginRequest(); }
  ~RequestScope() { s_.endRequest(); }
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

 private:
  InputStream& s_;
};

class OutputStream {
 public:
  explicit OutputStream(ErrorContext& context) : context_(context) {}
  virtual ~OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  virtual void write(uint8_t byte) { write(&byte, 0, 1); }
  virtual void write(const uint8_t* buffer, size_t offset, size_t length) = 0;
  virtual void flush() {}
  virtual void close() {}

  ErrorContext& context() const { return context_; }

 protected:
  ErrorContext& context_;
};

// Reads and writes with a time-out (minutes; 0 means a wait of none), waiting in poll. The
// input stream reads ahead up to kReadAhead bytes: it must be the socket's only reader.
class SocketInputStream : public InputStream {
 public:
  static constexpr size_t kReadAhead = 16384;

  SocketInputStream(int socket, ErrorContext& context, int timeout_minutes);
  int read(uint8_t* buffer, size_t offset, size_t length) override;
  int read() override;
  // The bytes read ahead and those queued on the socket.
  int64_t available() override;
  void close() override;
  int socket() const { return socket_; }
  // True when a whole packet (an int32 length and that many bytes) is read ahead already.
  bool holdsPacket() const;
  // A request must be whole within this many seconds of its first byte (0: no deadline,
  // only the wait of each read): every read of the request waits at most what is left.
  void setRequestDeadline(int seconds) { request_seconds_ = seconds; }
  // The first request (its first byte included) must be whole within this many seconds from
  // now (0: no such deadline): a peer that connects and sends nothing, or trickles, gives its
  // place up that soon rather than after the idle wait.
  void setFirstRequestDeadline(int seconds);
  void beginRequest() override;
  void endRequest() override {
    deadline_ms_ = -1;
    first_deadline_ms_ = -1;
  }

 private:
  int socket_;
  int timeout_seconds_;
  int request_seconds_ = 0;
  int64_t deadline_ms_ = -1;        // steady clock, -1 when no request is being read
  int64_t first_deadline_ms_ = -1;  // steady clock, -1 once the first request is whole
  std::vector<uint8_t> ahead_;  // made at the first small read
  size_t ahead_pos_ = 0;
  size_t ahead_end_ = 0;
};

class SocketOutputStream : public OutputStream {
 public:
  SocketOutputStream(int socket, ErrorContext& context, int timeout_minutes);
  void write(const uint8_t* buffer, size_t offset, size_t length) override;
  void close() override;

 private:
  int socket_;
  int timeout_seconds_;
};

class FileInputStream : public InputStream {
 public:
  FileInputStream(int fd, ErrorContext& context);
  int read(uint8_t* buffer, size_t offset, size_t length) override;
  int read() override;
  int64_t skip(int64_t n) override;
  // A regular file: its size minus the position; a pipe, socket or terminal: the bytes
  // queued; anything else -1.
  int64_t available() override;
  void close() override;
  void reset() override;

 private:
  int fd_;
  int type_;  // st_mode & S_IFMT at creation
};

class FileOutputStream : public OutputStream {
 public:
  FileOutputStream(int fd, ErrorContext& context);
  void write(const uint8_t* buffer, size_t offset, size_t length) override;
  void close() override;

 private:
  int fd_;
};

// Typed reads over any input stream.
class DataInputStream : public InputStream {
 public:
  DataInputStream(InputStream& in, ErrorContext& context);
  int read() override { return in_->read(); }
  int read(uint8_t* buffer, size_t offset, size_t length) override {
    return in_->read(buffer, offset, length);
  }
  int64_t skip(int64_t n) override { return in_->skip(n); }
  int64_t available() override { return in_->available(); }
  void close() override { in_->close(); }
  void reset() override { in_->reset(); }
  void beginRequest() override {
    if (in_ != this) in_->beginRequest();
  }
  void endRequest() override {
    if (in_ != this) in_->endRequest();
  }

  void readFully(uint8_t* buffer, size_t offset, size_t length);
  int64_t skipBytes(int64_t n);
  int16_t readShort();
  int32_t readInt();
  float readFloat();
  double readDouble();
  // The text into buffer (size bytes, NUL added) or, with no buffer, into the string ring;
  // null for the null string. A length below -1, or one that does not fit, raises -3.
  char* readString(char* buffer, size_t size);
  char* readString() { return readString(nullptr, 0); }
  // The text as an owned string (nullopt for the null string): texts of one call never
  // share room. Its length is bounded by maxStringLength().
  std::optional<std::string> readText();

  // The longest string length accepted: what is left of a buffer, else the stream's limit.
  virtual int64_t maxStringLength() { return max_string_; }
  void setMaxStringLength(int64_t n) { max_string_ = n; }

 protected:
  // For a buffer that reads from itself (in_ == this after construction).
  explicit DataInputStream(ErrorContext& context);
  InputStream* in_;
  int64_t max_string_ = 16 * 1024 * 1024;
};

class DataOutputStream : public OutputStream {
 public:
  DataOutputStream(OutputStream& out, ErrorContext& context);
  void write(uint8_t byte) override { out_->write(byte); }
  void write(const uint8_t* buffer, size_t offset, size_t length) override {
    out_->write(buffer, offset, length);
  }
  void flush() override { out_->flush(); }
  void close() override { out_->close(); }

  void writeShort(int16_t value);
  void writeInt(int32_t value);
  void writeFloat(float value);
  void writeDouble(double value);
  // null writes the int32 -1.
  void writeString(const char* text);
  void writeString(const std::string& text);
  virtual size_t size() { return 0; }

 protected:
  explicit DataOutputStream(ErrorContext& context);
  OutputStream* out_;
};

// One packet in memory: an int32 length L and L bytes, read with two readFully calls.
class DataInputBuffer : public DataInputStream {
 public:
  explicit DataInputBuffer(ErrorContext& context);
  int read() override;
  int read(uint8_t* buffer, size_t offset, size_t length) override;
  int64_t skip(int64_t n) override;
  int64_t available() override { return static_cast<int64_t>(size_ - position_); }
  void close() override {}
  void reset() override { position_ = 0; }
  int64_t maxStringLength() override { return available(); }

  // Reads one packet from the stream. A length below 0 or above maxPacketLength() raises -3
  // before anything is allocated; afterwards available() is the length and the typed reads
  // walk the body.
  void readPacket(DataInputStream& stream);
  // Capacity at least n; size becomes n and the position 0.
  void ensureCapacity(size_t n);

  void setMaxPacketLength(int64_t n) { max_packet_ = n; }
  int64_t maxPacketLength() const { return max_packet_; }
  const uint8_t* data() const { return block_.data(); }
  size_t size() const { return size_; }
  size_t position() const { return position_; }

 private:
  std::vector<uint8_t> block_;
  size_t size_ = 0;
  size_t position_ = 0;
  int64_t max_packet_ = 16 * 1024 * 1024;
};

// A packet being built. Growth doubles the block: a client appends many small records to
// one buffer, and exact growth would copy the whole buffer at every append.
class DataOutputBuffer : public DataOutputStream {
 public:
  explicit DataOutputBuffer(ErrorContext& context);
  void write(uint8_t byte) override;
  void write(const uint8_t* buffer, size_t offset, size_t length) override;
  void flush() override {}
  void close() override {}
  size_t size() override { return count_; }

  // The stream's writeInt of the count, the count bytes, then its flush.
  void writeTo(DataOutputStream& stream);
  void ensureCapacity(size_t n);
  void reset() { count_ = 0; }
  // reset() then writeInt(value): a 4-byte placeholder for a packet's length.
  void beginPacket(int32_t value);
  // Replaces the placeholder by count - 4 and writes the whole buffer to the stream as one
  // packet, then flushes it; nothing is written when the buffer holds 4 bytes or fewer.
  void sendPacket(OutputStream& stream);
  // The packet as sendPacket writes it, appended to out instead (packets that go out in one
  // write); nothing when the buffer holds 4 bytes or fewer.
  void appendPacketTo(DataOutputBuffer& out);
  // This packet, then next's, in one write to the stream (next's bytes are appended to this
  // buffer); only next's when this buffer holds 4 bytes or fewer.
  void sendPacketWith(DataOutputBuffer& next, OutputStream& stream);

  const uint8_t* data() const { return block_.data(); }
  size_t capacity() const { return block_.size(); }

 private:
  std::vector<uint8_t> block_;
  size_t count_ = 0;
};

// Big-endian helpers for code that builds or reads bytes outside the streams.
void PutInt32(uint8_t* p, int32_t v);
int32_t GetInt32(const uint8_t* p);

}  // namespace srv
