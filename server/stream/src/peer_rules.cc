// The allow-list rule of the servers (see peer_rules.h).
#include "stream/peer_rules.h"

#include <arpa/inet.h>

#include <cstdlib>

namespace srv {

// A malformed entry is skipped and the rest still count; ignored may be null when the caller
// doesn't want the skipped entries. Empty text gives no rules, and PeerAllowed then refuses each
// address.
std::vector<PeerRule> ParsePeerRules(const std::string& text, std::vector<std::string>* ignored) {
  std::vector<PeerRule> rules;
  size_t pos = 0;
  auto skip = [&](const std::string& entry) {
    if (ignored) ignored->push_back(entry);
  };
  while (pos < text.size()) {
    size_t end = text.find_first_of(", \t", pos);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(pos, end - pos);
    pos = end + 1;
    // Two separators in a row, as in "a, b", produce an empty entry that is no error.
    if (entry.empty()) continue;
    std::string addr = entry;
    int bits = 32;
    if (size_t slash = entry.find('/'); slash != std::string::npos) {
      addr = entry.substr(0, slash);
      std::string b = entry.substr(slash + 1);
      char* stop = nullptr;
      long v = strtol(b.c_str(), &stop, 10);
      if (b.empty() || *stop || v < 0 || v > 32) {
        skip(entry);
        continue;
      }
      bits = static_cast<int>(v);
    }
    in_addr a{};
    if (inet_pton(AF_INET, addr.c_str(), &a) != 1) {
      skip(entry);
      continue;
    }
    // Shifting a 32-bit value by 32 is undefined, so /0 gets its mask of 0 separately and matches
    // any address. For /24 the shift is 8 and the mask 0xFFFFFF00.
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    rules.push_back({ntohl(a.s_addr) & mask, mask});
  }
  return rules;
}

// The address must be in host byte order, as the stored rules are. The first match decides, and an
// empty list allows nobody.
bool PeerAllowed(const std::vector<PeerRule>& rules, uint32_t address) {
  for (const PeerRule& r : rules)
    if ((address & r.mask) == r.address) return true;
  return false;
}

}  // namespace srv
