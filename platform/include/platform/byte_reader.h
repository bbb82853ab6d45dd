// Bounded reads of binary data: every file, record, reply and picture read from outside goes
// through one ByteReader, so a length, count or offset that lies cannot read past the bytes
// there are. A read past the end returns 0 (or copies nothing) and marks the reader damaged;
// the caller checks ok() once after the reads that belong together and refuses the whole
// record. Damage() is the one place every reader's damage passes (a place to break in a
// debugger). Little-endian unless the name says BE: the system's files and wire messages are
// little-endian; a few outside formats (JPEG markers, some replies) are big-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace plat {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : p_(static_cast<const uint8_t*>(data)), n_(data ? size : 0) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t size() const { return n_; }
  const uint8_t* data() const { return p_; }
  bool ok() const { return ok_; }
  // Marks the data damaged (a check of the caller's own failed, e.g. a count out of range).
  void Damage() { ok_ = false; Damaged(); }

  // Whether bytes from at on lie inside the data; false marks the damage.
  bool Has(size_t at, size_t bytes) {
    if (at > n_ || bytes > n_ - at) return Bad();
    return true;
  }
  // Whether count items of item bytes fit from at on (no overflow in count * item).
  bool Fits(size_t at, size_t count, size_t item) {
    if (at > n_ || (item && count > (n_ - at) / item)) return Bad();
    return true;
  }

  uint8_t U8(size_t at) { return Has(at, 1) ? p_[at] : 0; }
  uint16_t U16(size_t at) {
    return Has(at, 2) ? static_cast<uint16_t>(p_[at] | p_[at + 1] << 8) : 0;
  }
  uint32_t U32(size_t at) {
    if (!Has(at, 4)) return 0;
    return p_[at] | p_[at + 1] << 8 | p_[at + 2] << 16 | static_cast<uint32_t>(p_[at + 3]) << 24;
  }
  uint64_t U64(size_t at) {
    if (!Has(at, 8)) return 0;
    return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32;
  }
  int16_t S16(size_t at) { return static_cast<int16_t>(U16(at)); }
  int32_t S32(size_t at) { return static_cast<int32_t>(U32(at)); }
  int64_t S64(size_t at) { return static_cast<int64_t>(U64(at)); }
  double F64(size_t at) {
    uint64_t u = U64(at);
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
  }
  uint16_t U16BE(size_t at) {
    return Has(at, 2) ? static_cast<uint16_t>(p_[at] << 8 | p_[at + 1]) : 0;
  }
  uint32_t U32BE(size_t at) {
    if (!Has(at, 4)) return 0;
    return static_cast<uint32_t>(p_[at]) << 24 | p_[at + 1] << 16 | p_[at + 2] << 8 | p_[at + 3];
  }
  // Copies bytes from at on; past the end nothing is copied and out is zeroed.
  bool Copy(size_t at, void* out, size_t bytes) {
    if (!Has(at, bytes)) {
      if (out) memset(out, 0, bytes);
      return false;
    }
    if (bytes) memcpy(out, p_ + at, bytes);
    return true;
  }
  // The bytes from at on (empty past the end).
  std::string_view View(size_t at, size_t bytes) {
    if (!Has(at, bytes)) return {};
    return {reinterpret_cast<const char*>(p_ + at), bytes};
  }
  // A text field of room bytes: up to its first NUL.
  std::string Text(size_t at, size_t room) {
    std::string_view v = View(at, room);
    return std::string(v.substr(0, v.find('\0')));
  }

 private:
  bool Bad() {
    ok_ = false;
    Damaged();
    return false;
  }
  static void Damaged();  // platform/src/byte_reader.cc: the break point
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  bool ok_ = true;
};

// A cursor over a ByteReader for records read front to back: each read takes its bytes and
// moves on; a read past the end takes nothing, leaves the position and marks the damage.
class ByteCursor {
 public:
  ByteCursor(const void* data, size_t size) : r_(data, size) {}
  bool ok() const { return r_.ok(); }
  size_t left() const { return r_.size() - at_; }
  size_t position() const { return at_; }
  // The next n bytes, or null past the end.
  const uint8_t* Take(size_t n) {
    if (!r_.Has(at_, n)) return nullptr;
    const uint8_t* p = r_.data() + at_;
    at_ += n;
    return p;
  }
  bool U32(uint32_t* v) {
    if (!r_.Has(at_, 4)) return false;
    *v = r_.U32(at_);
    at_ += 4;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    const uint8_t* p = Take(n);
    if (!p) return false;
    if (n) memcpy(out, p, n);
    return true;
  }

 private:
  ByteReader r_;
  size_t at_ = 0;
};

}  // namespace plat
