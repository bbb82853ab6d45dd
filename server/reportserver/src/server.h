// The report server's pieces: one connection served per process (connection.cc), the
// listener, options and children (listener.cc, main.cc), the peer allow-list (peers.cc) and
// the access log (log.cc).
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stream/peer_rules.h"

namespace rsv {

// Time-outs of -W and -T are minutes up to a year; poll's wait is clamped beyond an int of ms.
constexpr int kMaxMinutes = 525600;
// Connections served at once without [ReportServer] MaxConnections: each is a process of
// about 1 MB when idle, so 64 cost some 70 MB. At the bound the listener stops accepting:
// new connections wait in the listen queue (kListenBacklog) until a connection ends.
constexpr int kDefaultMaxConnections = 64;
// The listen queue: every client of a busy server waits there for its turn, bounded by its
// own time-outs. The kernel cuts it to net.core.somaxconn (4096 by default).
constexpr int kListenBacklog = 4096;
// A connection's first request must be whole within this many seconds of its start (the
// [ReportServer] FirstRequestTimeout default): a client sends its first call as it connects,
// and a peer that sends nothing, or trickles, must not keep a place that others wait for.
constexpr int kDefaultFirstRequestSeconds = 10;
// Private folders of the connections: "<TMPDIR>/sqz_<pid in hex>_XXXXXX".
inline constexpr const char* kPrivateFolderPrefix = "sqz_";

// Process-wide settings from the command line.
struct Options {
  int port = 4141;
  std::string bind;  // empty: every local address
  int recv_minutes = 15;
  int send_minutes = 15;
  std::string log_file;  // empty: standard error
  int check_mode = 0;
  char action = 0;  // 'K', 'A', 'R', 'S', 'U', or 0 for the listener
  std::string child_arg;  // "-A" text: socket and listener id
  std::vector<std::string> service_args;  // accepted -P -B -W -T -L as typed, for -R
};

Options& Opt();

// One log line (cut to 1024 characters) with a line end, to the log file or stderr.
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Error: <call> = <text> at [<module>:<line>]".
void LogSystemError(const char* call, const std::string& text, const char* module, int line);

// Peers let in (stream/peer_rules.h); entries that do not parse are logged and skipped.
using srv::PeerRule;
using srv::PeerAllowed;
std::vector<PeerRule> ParsePeerRules(const std::string& text);
// [ReportServer] Allow of QZREPORT.INI, default the loopback network.
std::vector<PeerRule> AllowedPeers();
// [ReportServer] MaxConnections (at least 1) and RequestTimeout in seconds (default the -W
// time; 0 none).
int MaxConnections();
int RequestTimeoutSeconds();
// [ReportServer] MaxConnectionsPerPeer: connections of one peer address at once (at least 1,
// default MaxConnections); one past it is refused and logged. FirstRequestTimeout: seconds
// (kDefaultFirstRequestSeconds; 0 none).
int MaxConnectionsPerPeer();
int FirstRequestTimeoutSeconds();

// Serves one connection to its end: 0, or the stream code that ended it. driver_kind is the
// binding's kind (1: reportrt, else printapi); the packet fuzz target passes one that binds
// nothing.
int ServeConnection(int socket, int driver_kind = 1);

// The first address of this host when the socket's own is 0.0.0.0 or 127.0.0.1; false on
// failure.
bool GetLocalAddress(int socket, in_addr* out);

// Asks the listener of this process to stop (check mode).
void RequestStop();
// The listener: binds, accepts, starts one child per connection; its exit status.
int RunServer();
// Asks the listener of the port to stop (-K); 0, or -1 when none runs.
int StopRunningServer(int port);
// The child for one accepted connection ("-A<socket>:<listener id>").
int RunChild(const std::string& arg);

// Texts of the version block.
extern const char* const kDescription;
extern const char* const kVersion;
extern const char* const kCopyright;

}  // namespace rsv
