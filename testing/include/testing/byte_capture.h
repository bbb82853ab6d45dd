// What a writer's byte tests read back: every byte the print buffer sends (the build's
// route_print_buffer hook), and the expected commands written as a list "a|b|c" with the
// language's prefix byte (ESC, GS) before each piece.
#pragma once

#include <cstddef>
#include <string>

namespace paxtest {

inline std::string& CapturedBytes() {
  static std::string bytes;
  return bytes;
}

inline bool CaptureBytes(int length, const void* bytes) {
  CapturedBytes().append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

// "rhE|0;0.24muE" with prefix GS -> GS rhE GS 0;0.24muE: one command per "|" piece.
inline std::string PrefixedCommands(char prefix, const std::string& commands) {
  std::string out;
  size_t start = 0;
  while (start <= commands.size()) {
    size_t bar = commands.find('|', start);
    if (bar == std::string::npos) bar = commands.size();
    out += prefix + commands.substr(start, bar - start);
    start = bar + 1;
  }
  return out;
}

}  // namespace paxtest
