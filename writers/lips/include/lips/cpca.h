// The CPCA packet writer: a whole LIPS job wrapped in packets of a 20-byte big-endian header
// and its parameters. A few control packets open the job, every LIPS byte travels in data
// packets of at most 63,999 bytes (the more flag set on every packet but the last), and three
// control packets close it. The packets leave through the sink the writer gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace lips {

// Data bytes one packet carries (the parameter length field holds them plus the lead byte).
constexpr size_t kCpcaDataRoom = 63999;

// The 20 header bytes of a packet with `param_length` parameter bytes.
std::string CpcaHeader(int operation, int param_length, bool more);

class CpcaWriter {
 public:
  using Sink = void (*)(const void* bytes, size_t length);
  explicit CpcaWriter(Sink sink) : sink_(sink) {}

  // Operations 17, 20, (21), 23, (24, 24): a binding edge of 0 sends none of the bracketed.
  void JobStart(int binding_edge, int medium_criterion_type, int image_shift);
  // Cuts bytes into pieces of at most kCpcaDataRoom and buffers them; a full buffer leaves
  // only when more bytes follow it (with the more flag).
  void PutData(const void* bytes, size_t length);
  // The buffered bytes as the last data packet (more flag clear); nothing when empty.
  void Flush();
  // Flush, then operations 25, 22, 19.
  void JobEnd();
  size_t buffered() const { return fill_; }

 private:
  void Packet(int operation, const std::string& params, bool more = false);
  void SendData(const uint8_t* bytes, size_t length, bool more);
  void Buffer(const uint8_t* bytes, size_t length);
  Sink sink_;
  uint8_t buffer_[kCpcaDataRoom];
  size_t fill_ = 0;
};

}  // namespace lips
