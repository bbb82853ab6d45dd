// What the dot printers' writer files share: the control bytes, the settings section, and the
// one way a command leaves (formatted into the line buffer, sent through the printer's
// PutEscBuff as one write).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace dotimpact::bytes {

inline constexpr uint8_t ESC = 0x1B, FS = 0x1C, CR = 0x0D, LF = 0x0A, FF = 0x0C, EM = 0x19;
inline constexpr char kIni[] = "QZREPORT.INI";
inline constexpr char kSection[] = "DotPrinter";

// `value` (0 or more) in decimal, zero-padded to `width` digits (printf's "%0*d"), written at
// `out`; the count of characters written. Commands carry a number with every character and
// every move, where printf's format parsing was a tenth of a job.
inline int PutDigits(char* out, int value, int width) {
  char rev[12];
  int n = 0;
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do rev[n++] = static_cast<char>('0' + v % 10), v /= 10;
  while (v);
  int k = 0;
  for (; k < width - n; ++k) out[k] = '0';
  while (n) out[k++] = rev[--n];
  return k;
}

void SendBytes(const void* bytes, size_t n);
inline void Send(std::initializer_list<uint8_t> b) { SendBytes(b.begin(), b.size()); }
inline void Send(const std::string& b) { SendBytes(b.data(), b.size()); }

}  // namespace dotimpact::bytes
