// remoteserver: runs the print API for other processes and hosts. Without options it is the
// local server of one ifacelib client (instance.cc); CLIENT makes it a remote client that
// forwards its client's requests to a server host; SERVER makes it the manager of a server
// host (manager.cc), whose workers are this program again (worker.cc).
#include <signal.h>
#include <sys/prctl.h>

#include <string>

#include "fault_log.h"
#include "options.h"
#include "platform/paths.h"
#include "roles.h"

int main(int argc, char** argv) {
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
