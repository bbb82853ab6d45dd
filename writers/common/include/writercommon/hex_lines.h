// ASCII hex data lines (upper-case digits, as the ASCIIHexDecode filter reads them): bytes are
// gathered into a line, and a line is handed on once it holds at least `limit` digits at the
// end of a unit (a byte, a pixel, a row), so a unit is never split across lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wc {

class HexLines {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // A limit below 2 is taken as 2 (one byte a line).
  HexLines(size_t limit, Sink sink) : limit_(limit < 2 ? 2 : limit), sink_(std::move(sink)) {}
  ~HexLines() = default;
  HexLines(const HexLines&) = delete;
  HexLines& operator=(const HexLines&) = delete;

  void Byte(uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    line_.push_back(kHex[b >> 4]);
    line_.push_back(kHex[b & 15]);
  }
  // The end of a unit: the line goes when it is full.
  void EndUnit() {
    if (line_.size() >= limit_) Flush();
  }
  // Each byte a unit.
  void Bytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      Byte(p[i]);
      EndUnit();
    }
  }
  // Hands on what the line holds (nothing when it is empty).
  void Flush() {
    if (!line_.empty()) sink_(line_);
    line_.clear();
  }

 private:
  size_t limit_;
  Sink sink_;
  std::string line_;
};

}  // namespace wc
