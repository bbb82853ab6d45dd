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

void SendBytes(const void* bytes, size_t n);
inline void Send(std::initializer_list<uint8_t> b) { SendBytes(b.begin(), b.size()); }
inline void Send(const std::string& b) { SendBytes(b.data(), b.size()); }

}  // namespace dotimpact::bytes
