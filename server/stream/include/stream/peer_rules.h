// Which peers a server lets in: the rule both servers apply to their allow-list setting
// ("Allow" of their section in QZREPORT.INI): addresses and networks ("127.0.0.1",
// "192.168.10.0/24", "0.0.0.0/0" for any) separated by commas or blanks. Without the key only
// the loopback network is let in: a server is opened to a network on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace srv {

inline constexpr const char* kDefaultAllow = "127.0.0.0/8";

struct PeerRule {
  uint32_t address;  // host order
  uint32_t mask;
};

// The rules of a setting text; entries that do not parse are skipped and, when ignored is
// given, added to it for the caller's log.
std::vector<PeerRule> ParsePeerRules(const std::string& text,
                                     std::vector<std::string>* ignored = nullptr);
// address in host order.
bool PeerAllowed(const std::vector<PeerRule>& rules, uint32_t address);

}  // namespace srv
