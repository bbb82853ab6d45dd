// What the dot printers' writer files share: the control bytes, the settings section, and the
// one way a command leaves (formatted into the line buffer, sent through the printer's
// PutEscBuff as one write).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/small_copy.h"
#include "writercommon/put_numbers.h"

namespace dotimpact::bytes {

inline constexpr uint8_t ESC = 0x1B, FS = 0x1C, CR = 0x0D, LF = 0x0A, FF = 0x0C, EM = 0x19;
inline constexpr char kIni[] = "QZREPORT.INI";
inline constexpr char kSection[] = "DotPrinter";

// `value` (0 or more) in decimal, zero-padded to `width` digits (printf's "%0*d"), written at
// `out`; the count of characters written. Commands carry a number with every character and
// every move, where printf's format parsing was a tenth of a job.
inline int PutDigits(char* out, int value, int width) {
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  if (width == 4 && v < 10000) {
    // Nearly every command's number: four digits from the table.
    memcpy(out, wc::kFourDigits.d[v], 4);
    return 4;
  }
  int digits = 1;
  for (unsigned t = v; t >= 10; t /= 10) ++digits;
  const int total = digits > width ? digits : width;
  char* p = out + total;
  do *--p = static_cast<char>('0' + v % 10), v /= 10;
  while (v);
  while (p > out) *--p = '0';
  return total;
}

void SendBytes(const void* bytes, size_t n);

namespace detail {
// Gathered writes. 512 bytes stays under the smallest record (1,022 data bytes), so the
// records are cut where single writes would have cut them.
struct Gathered {
  uint8_t bytes[512];
  size_t fill = 0;
  int depth = 0;
};
extern Gathered g_gather;
void OutSlow(const void* bytes, size_t n);
}  // namespace detail

// The bytes as one print-buffer write (EscBuffWrite's), gathered while a Gathering is alive;
// a command of up to 16 bytes is copied without a call.
inline void Out(const void* bytes, size_t n) {
  detail::Gathered& g = detail::g_gather;
  if (g.depth == 0 || n == 0 || n > 16 || n > sizeof g.bytes - g.fill)
    return detail::OutSlow(bytes, n);
  engine::CopySmall(g.bytes + g.fill, static_cast<const uint8_t*>(bytes), n);
  g.fill += n;
}
inline void OutByte(int b) {
  const uint8_t v = static_cast<uint8_t>(b);
  Out(&v, 1);
}
// While one lives, the writes of a field or a band are gathered and reach the print buffer
// as few writes (the same bytes, in order): a page is thousands of commands of a few bytes.
// Nothing the engine writes itself may come between; the last one ending writes them.
struct Gathering {
  Gathering();
  ~Gathering();
  Gathering(const Gathering&) = delete;
  Gathering& operator=(const Gathering&) = delete;
};
// What is gathered so far, written now.
void Flush();
inline void Send(std::initializer_list<uint8_t> b) { SendBytes(b.begin(), b.size()); }
inline void Send(const std::string& b) { SendBytes(b.data(), b.size()); }

}  // namespace dotimpact::bytes
