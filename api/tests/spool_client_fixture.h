// Fixture of the spool-client tests: a settings folder whose QZRPRMNG.INI points the client
// at the loopback peer, short time-outs, and expected messages written from the protocol
// tables with a builder of their own (independent of the client's writer).
//
// The client's routines are internal to printapi (hidden), so spool_client_harness_test.cc
// compiles the client's sources into the test program over a session of its own; these
// tests call the counterparts directly, and the export tests go through libprintapi.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../src/session.h"
#include "../src/spool_client.h"
#include "../src/spool_client_state.h"
#include "spool_client_peer.h"
#include "testing/temp_home.h"

namespace printapi {
// The texts the client showed (the harness's message box).
std::vector<std::string>& ShownTexts();
}  // namespace printapi

namespace sctest {

// Bytes of one expected message, written field by field.
class Bytes {
 public:
  // The 12-byte head; the total length is filled by Total().
  static Bytes Head(uint8_t id, int32_t word) {
    Bytes b;
    b.s_ = Le32(0) + std::string(1, static_cast<char>(id)) + std::string(3, '\0') +
           Le32(static_cast<uint32_t>(word));
    return b;
  }
  static Bytes ShortHead(uint8_t id) {
    Bytes b;
    b.s_ = Le32(0) + std::string(1, static_cast<char>(id));
    return b;
  }
  Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Bytes& U32(uint32_t v) {
    s_ += Le32(v);
    return *this;
  }
  Bytes& F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) s_ += static_cast<char>(u >> (8 * i));
    return *this;
  }
  // A text in a fixed field of width bytes (zero-padded).
  Bytes& Field(const std::string& t, size_t width) {
    s_ += t + std::string(width - t.size(), '\0');
    return *this;
  }
  // A text with its NUL.
  Bytes& Z(const std::string& t) {
    s_ += t + std::string(1, '\0');
    return *this;
  }
  Bytes& Zeros(size_t n) {
    s_ += std::string(n, '\0');
    return *this;
  }
  Bytes& Raw(const std::string& t) {
    s_ += t;
    return *this;
  }
  // Pads with zeros to the table's total length and writes it at bytes 0-3.
  std::string Total(size_t n) const {
    std::string out = s_;
    EXPECT_LE(out.size(), n) << "expected message longer than its table length";
    out.resize(n, '\0');
    std::string len = Le32(static_cast<uint32_t>(n));
    out.replace(0, 4, len);
    return out;
  }

 private:
  std::string s_;
};

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i && i % 16 == 0) out += "\n";
    out += d[static_cast<uint8_t>(s[i]) >> 4];
    out += d[static_cast<uint8_t>(s[i]) & 15];
    out += ' ';
  }
  return out;
}

// The messages inside one batch (id 53): its count and the messages back to back.
inline std::vector<std::string> SplitBatch(const std::string& batch) {
  std::vector<std::string> out;
  size_t at = 12;
  while (at + 4 <= batch.size()) {
    uint32_t n = ReadLe32(batch, at);
    if (n < 12 || at + n > batch.size()) break;
    out.push_back(batch.substr(at, n));
    at += n;
  }
  return out;
}

// Resets the client and the harness's own session between tests.
void ResetClient();

class SpoolClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClient();
    WriteSettings("");
  }
  void TearDown() override { ResetClient(); }

  // QZRPRMNG.INI for the peer; the "key=value" lines of extra replace or add keys of
  // [PrintManage].
  void WriteSettings(const std::string& extra, const std::string& spooler = "Yes") {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Spooler", spooler},
        {"ServerName", "127.0.0.1"},
        {"PortNumber", std::to_string(peer.port() - 2)},
        {"AbsUseSocket", "True"},
        {"SplConnectTimer", "2000"},
        {"SplSendTimer", "500"},
        {"SplReplyTimer", "2000"}};
    size_t at = 0;
    while (at < extra.size()) {
      size_t end = extra.find('\n', at);
      if (end == std::string::npos) end = extra.size();
      std::string line = extra.substr(at, end - at);
      at = end + 1;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      bool found = false;
      for (auto& k : keys)
        if (k.first == key) k.second = value, found = true;
      if (!found) keys.emplace_back(key, value);
    }
    std::string text = "[PrintManage]\n";
    for (const auto& k : keys) text += k.first + "=" + k.second + "\n";
    home.WriteIni("QZRPRMNG.INI", text);
  }
  // Connects and forgets the hello, so the next message is the call's.
  int Connect() {
    int h = printapi::ConnectSpoolServer();
    peer.WaitMessages(1);
    peer.Clear();
    return h;
  }
  // The messages once `n` have arrived, and none more a moment later.
  std::vector<std::string> Sent(size_t n) {
    auto m = peer.WaitMessages(n);
    usleep(20000);
    return peer.Messages();
  }

  paxtest::TempHome home;
  SpoolPeer peer;
};

// Runs call and returns how long it took, in milliseconds.
template <typename F>
long Millis(F&& call) {
  auto t0 = std::chrono::steady_clock::now();
  call();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count());
}

}  // namespace sctest
