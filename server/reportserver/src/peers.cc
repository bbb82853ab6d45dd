// Which peers may connect, how many at once (in all and per peer address), and how long a
// request may take (the first one, and any). Which peers:
// [ReportServer] Allow of QZREPORT.INI lists addresses and networks ("127.0.0.1",
// "192.168.10.0/24", "0.0.0.0/0" for any), separated by commas or blanks. Without the key
// only the loopback network is let in: a server must be opened to a network on purpose,
// since any peer can run command texts that rewrite files.
#include "platform/profile.h"
#include "server.h"
#include "stream/peer_rules.h"

namespace rsv {

std::vector<PeerRule> ParsePeerRules(const std::string& text) {
  std::vector<std::string> ignored;
  std::vector<PeerRule> rules = srv::ParsePeerRules(text, &ignored);
  for (const std::string& entry : ignored) WriteLog("Allow: ignored [%s]", entry.c_str());
  return rules;
}

std::vector<PeerRule> AllowedPeers() {
  return ParsePeerRules(plat::ProfileString("QZREPORT.INI", "ReportServer", "Allow", srv::kDefaultAllow));
}

int MaxConnections() {
  int n = plat::GetProfileInt("QZREPORT.INI", "ReportServer", "MaxConnections",
                              kDefaultMaxConnections);
  return n < 1 ? 1 : n;
}

int MaxConnectionsPerPeer() {
  int n = plat::GetProfileInt("QZREPORT.INI", "ReportServer", "MaxConnectionsPerPeer",
                              MaxConnections());
  return n < 1 ? 1 : n;
}

int FirstRequestTimeoutSeconds() {
  int n = plat::GetProfileInt("QZREPORT.INI", "ReportServer", "FirstRequestTimeout",
                              kDefaultFirstRequestSeconds);
  return n < 0 ? 0 : n;
}

int RequestTimeoutSeconds() {
  int n = plat::GetProfileInt("QZREPORT.INI", "ReportServer", "RequestTimeout",
                              Opt().recv_minutes * 60);
  return n < 0 ? 0 : n;
}

}  // namespace rsv
