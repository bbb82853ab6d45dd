// remoteserver: runs the print API for other processes and hosts. Without options it is the
// local server of one ifacelib client (instance.cc); CLIENT makes it a remote client that
// forwards its client's requests to a server host; SERVER makes it the manager of a server
// host (manager.cc), whose workers are this program again (worker.cc).
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fault_log.h"
#include "options.h"
#include "platform/paths.h"
#include "roles.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
      "usage: remoteserver [/SERVER[=address][:port]] [/CLIENT[=host][:port]] [/BIND=address]\n"
      "                    [/GROUP=name;...] [/CACHE=maximum[:initial]]\n"
      "\n"
      "Runs the print API for other processes and hosts. Without options it is the local\n"
      "server of one ifacelib client (started by ifacelib); options begin with - or /, in\n"
      "any case.\n"
      "\n"
      "options\n"
      "  /SERVER[=address][:port]  the manager of a server host: takes remote clients on the\n"
      "                            TCP port (default the qzreport service, 3707) and status\n"
      "                            datagrams on UDP ([RemoteServer] StatusPort, 3709) from the\n"
      "                            peers of [RemoteServer] Allow (default 127.0.0.0/8)\n"
      "  /CLIENT[=host][:port]     a remote client forwarding to a server host (localhost)\n"
      "  /BIND=address             the local address of a remote client's connection\n"
      "  /GROUP=name;...           group names the manager answers to, besides the host's\n"
      "  /CACHE=maximum[:initial]  workers kept in the pool (at most 32) and started at once\n"
      "  -h, --help                this help\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") ||
        !std::strcmp(argv[i], "/?")) {
      Usage(stdout);
      return 0;
    }
  }
  if (const char* unknown = rsv::UnknownOption(argc, argv)) {
    std::fprintf(stderr, "remoteserver: unknown option: %s\n\n", unknown);
    Usage(stderr);
    return 2;
  }
  if (const char* bad = rsv::BadOptionValue(argc, argv)) {
    std::fprintf(stderr, "remoteserver: bad value: %s (CACHE=maximum[:initial], decimal numbers)\n\n",
                 bad);
    Usage(stderr);
    return 2;
  }
  rsv::Options o = rsv::ParseOptions(argc, argv);
  rsv::Settings s = rsv::ReadSettings();
  // A local server or remote client ends with the client that started it (the end of its
  // window); a worker ends when its manager's channel closes.
  if (o.role == rsv::Role::kLocal || o.role == rsv::Role::kClient)
    prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t stop = rsv::StopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  rsv::InstallFaultHandlers(plat::JoinPath(plat::HomeDir(), "remoteserver.log"));
  switch (o.role) {
    case rsv::Role::kManager: return rsv::RunManager(o, s);
    case rsv::Role::kWorker: return rsv::RunWorker(o, s);
    default: return rsv::RunInstance(o, s);
  }
}
