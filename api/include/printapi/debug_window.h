// The channel between printapi's debug log and the log window program.
//
// The log window binds a Unix datagram socket and publishes its absolute path in
// QZREPORT.INI [Debug] Window once it is ready (empty or "0" = no window). Every datagram
// starts with a 16-byte head of four 32-bit little-endian words, then a body:
//
//   kind 1  log line        word1 = level (1..15), word2 = 0, word3 = body length
//                           (text length + 1); body = text (at most 255 bytes) and a zero
//   kind 2  level mask      word1 = the [Debug] Level mask, word2 = 123123, word3 = 0
//   kind 3  title query     word1..3 = 0; sent from a bound socket, answered with kind 4
//   kind 4  title answer    word3 = body length; body = the window title (Shift-JIS)
//
// The layout is written and read byte by byte here, never as a struct.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace paxlog {

enum : uint32_t { kLogLine = 1, kLevelMask = 2, kTitleQuery = 3, kTitleAnswer = 4 };
constexpr uint32_t kLevelMagic = 123123;
constexpr size_t kHeadSize = 16;
constexpr size_t kMaxLineBytes = 255;

struct Datagram {
  uint32_t kind = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  std::string body;
};

inline void PutWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string Encode(const Datagram& d) {
  std::string out;
  PutWord(out, d.kind);
  PutWord(out, d.w1);
  PutWord(out, d.w2);
  PutWord(out, static_cast<uint32_t>(d.body.size()));
  out += d.body;
  return out;
}

// False for a datagram shorter than its head or whose body length disagrees with its size.
inline bool Decode(std::string_view in, Datagram* d) {
  if (in.size() < kHeadSize) return false;
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
  };
  d->kind = word(0);
  d->w1 = word(4);
  d->w2 = word(8);
  uint32_t len = word(12);
  if (len != in.size() - kHeadSize) return false;
  d->body.assign(in.substr(kHeadSize));
  return true;
}

// A log line datagram: the text cut to 255 bytes, then its terminating zero.
inline std::string EncodeLogLine(std::string_view text, int level) {
  Datagram d;
  d.kind = kLogLine;
  d.w1 = static_cast<uint32_t>(level);
  d.body.assign(text.substr(0, kMaxLineBytes));
  d.body.push_back('\0');
  return Encode(d);
}

}  // namespace paxlog
