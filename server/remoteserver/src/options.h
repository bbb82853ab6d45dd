// The command line and the settings of remoteserver.
#pragma once
#include <string>
#include <vector>

#include "stream/peer_rules.h"

namespace rsv {

enum class Role { kLocal, kClient, kManager, kWorker };

struct Options {
  Role role = Role::kLocal;
  std::string server_address, server_port;  // SERVER=address[:port]
  std::string host = "localhost", host_port;  // CLIENT=host text[:port]
  std::string bind_address;                  // BIND=address[:port] (the port is not used)
  std::vector<std::string> groups;           // GROUP=names, upper-cased
  int cache_max = 0, cache_initial = 0;      // CACHE=maximum[:initial], both at most 32
  int worker_fd = -1;                        // WORKER=fd: started by a manager (ours)
};

// Words that begin with "-" or "/" and whose name (without regard to case, compared over the
// name's length) is an option; the value starts after the first "=", the port after the
// first ":" of the value. Of SERVER and CLIENT the later one decides.
Options ParseOptions(int argc, char** argv);
// The first word that begins with - or / and names no option, or null.
const char* UnknownOption(int argc, char** argv);
// The first option whose value cannot be read (CACHE=maximum[:initial] with a part that is
// not a decimal number), or null. Numbers above the limits are not refused: they are cut.
const char* BadOptionValue(int argc, char** argv);

struct Settings {
  bool debug = false;          // [Debug] Debug
  bool show_exception = true;  // [Debug] ShowException
  int auto_shutdown_minutes = 0;
  // [RemoteServer] Managers: the hosts whose status datagrams are believed (";"-separated);
  // empty: a manager believes none but itself, a client the hosts its host text names.
  std::string managers;
  std::string status_port;  // [RemoteServer] StatusPort: the UDP port (default the service's)
  // [RemoteServer] Allow: the peers whose connections and datagrams a manager takes, by the
  // report server's rule (stream/peer_rules.h); default the loopback network.
  std::vector<srv::PeerRule> allow;
};

Settings ReadSettings();
// The group names: the computer name, then the GROUP names, upper-cased.
std::vector<std::string> GroupNames(const Options& o);

}  // namespace rsv
