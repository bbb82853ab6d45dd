// The roles of remoteserver, each with its own loop.
#pragma once
#include <signal.h>

#include "options.h"

namespace rsv {

// The signals that ask the process to end (blocked in every thread, taken by sigwait or a
// signalfd).
sigset_t StopSignals();
// The local server and the remote client (an instance block for one ifacelib client).
int RunInstance(const Options& o, const Settings& s);
// The manager of a server host: the listening socket, the status datagrams, the pool.
int RunManager(const Options& o, const Settings& s);
// A worker started by a manager: takes handed-over connections and serves their requests.
int RunWorker(const Options& o, const Settings& s);

}  // namespace rsv
