// The allow-list's entries: addresses, networks, and what is ignored.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "server.h"

namespace rsvpeers {
namespace {

uint32_t A(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return ntohl(a.s_addr);
}

TEST(PeerRules, AddressesAndNetworks) {
  struct Case {
    const char* rules;
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.0/8", "127.0.0.2", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1, 192.168.10.0/24", "192.168.10.77", true},
      {"192.168.10.0/24", "192.168.11.1", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"10.0.0.0/33 junk 10.0.0.1/x", "10.0.0.1", false},  // every entry ignored
      {"", "127.0.0.1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rsv::PeerAllowed(rsv::ParsePeerRules(c.rules), A(c.peer)), c.allowed)
        << c.rules << " / " << c.peer;
}

}  // namespace
}  // namespace rsvpeers
