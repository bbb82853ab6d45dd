// The CPCA packets (lips/cpca.h). Every number is big-endian; reserved fields are 0.
#include "lips/cpca.h"

#include <cstring>

namespace lips {
namespace {

// Only the low 16 bits are kept. The largest length ever passed by this writer is 64,000 (63,999
// data bytes and the lead byte), which still fits.
void Be16(std::string* s, unsigned v) {
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
  s->push_back(static_cast<char>(v & 0xFF));
}
void Be32(std::string* s, uint32_t v) {
  Be16(s, v >> 16);
  Be16(s, v & 0xFFFF);
}
void B8(std::string* s, unsigned v) { s->push_back(static_cast<char>(v & 0xFF)); }

}  // namespace

std::string CpcaHeader(int operation, int param_length, bool more) {
  std::string h;
  Be16(&h, 0xCDCA);
  B8(&h, 0x10);
  B8(&h, more ? 0x02 : 0x00);
  Be16(&h, static_cast<unsigned>(operation));
  Be16(&h, 0);
  Be16(&h, static_cast<unsigned>(param_length));
  // The ten zero bytes bring the ten written so far to the fixed 20.
  h.append(10, '\0');
  return h;
}

void CpcaWriter::Packet(int operation, const std::string& params, bool more) {
  std::string p = CpcaHeader(operation, static_cast<int>(params.size()), more) + params;
  sink_(p.data(), p.size());
}

void CpcaWriter::JobStart(int binding_edge, int medium_criterion_type, int image_shift) {
  std::string p;
  Be32(&p, 0), B8(&p, 1), Be32(&p, 0);
  Packet(17, p);
  p.clear();
  Be32(&p, 0);
  Packet(20, p);
  // A criterion other than 0 or 1 drops only this packet; both packets 24 below can still go out.
  if (binding_edge != 0 && (medium_criterion_type == 0 || medium_criterion_type == 1)) {
    p.clear();
    Be16(&p, 0x08A5);
    B8(&p, medium_criterion_type == 1 ? 0xFF : 0xFE);
    B8(&p, 0xFE);
    Be16(&p, 1), Be32(&p, 0), Be32(&p, 0), B8(&p, 1);
    Packet(21, p);
  }
  p.clear();
  Be32(&p, 0);
  Packet(23, p);
  if (binding_edge == 0) return;
  // Slot 0 is never read, and edges 2 and 4 trade codes: edge 2 sends 4, edge 4 sends 2.
  static const int kEdgeCode[] = {0, 1, 4, 3, 2};
  // An edge outside 1 to 4 has no code, but its image shift is still sent below.
  if (binding_edge >= 1 && binding_edge <= 4) {
    p.clear();
    Be16(&p, 0x07E0);
    B8(&p, static_cast<unsigned>(kEdgeCode[binding_edge]));
    Packet(24, p);
  }
  p.clear();
  Be16(&p, 0x07E1);
  // A negative shift travels as two's complement: -5 becomes -50, sent as FF FF FF CE.
  Be32(&p, static_cast<uint32_t>(image_shift * 10));
  Packet(24, p);
}

// The length counts the zero lead byte pushed after the header. Header and data reach the sink in
// two calls, so the sink must keep their order.
void CpcaWriter::SendData(const uint8_t* bytes, size_t length, bool more) {
  std::string head = CpcaHeader(26, static_cast<int>(length + 1), more);
  head.push_back('\0');
  sink_(head.data(), head.size());
  sink_(bytes, length);
}

void CpcaWriter::Buffer(const uint8_t* bytes, size_t length) {
  // The test is strict so that an exactly full buffer waits, leaving Flush a last packet with the
  // more flag clear. With 60,000 bytes held and 10,000 arriving, 3,999 complete a packet and 6,001
  // stay. PutData's cutting ensures that one send makes enough room.
  if (fill_ + length > kCpcaDataRoom) {
    size_t take = kCpcaDataRoom - fill_;
    memcpy(buffer_ + fill_, bytes, take);
    SendData(buffer_, kCpcaDataRoom, true);
    fill_ = 0;
    bytes += take;
    length -= take;
  }
  memcpy(buffer_ + fill_, bytes, length);
  fill_ += length;
}

void CpcaWriter::PutData(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    size_t piece = length < kCpcaDataRoom ? length : kCpcaDataRoom;
    Buffer(p, piece);
    p += piece;
    length -= piece;
  }
}

void CpcaWriter::Flush() {
  if (fill_ == 0) return;
  SendData(buffer_, fill_, false);
  fill_ = 0;
}

void CpcaWriter::JobEnd() {
  Flush();
  Packet(25, "");
  Packet(22, "");
  std::string p;
  B8(&p, 0);
  Packet(19, p);
}

}  // namespace lips
