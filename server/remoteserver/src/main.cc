// remoteserver: runs the print API for another process through its instance block. Started
// by ifacelib (hidden, by absolute path), it makes or joins the block named after its main
// thread id, signals event 1 once it is ready, and then serves one request per event 0 on
// its one thread: the call runs through the driver binding and the reply is written into the
// same block before event 1. SIGTERM (ifacelib's close) ends it after the request in hand;
// so does the end of the process that started it.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "dispatch.h"
#include "driverbinding/driver_binding.h"
#include "fault_log.h"
#include "platform/paths.h"
#include "requestblock/request_block.h"
#include "sharedmem/sharedmem.h"

namespace {
std::atomic<bool> stopping{false};
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strncasecmp(argv[i], "/CLIENT=", 8) == 0) {
      // Forwarding to another host is the link's (not in this build).
      std::fprintf(stderr, "remoteserver: %s: the link between hosts is not built\n", argv[i]);
      return 2;
    }
  }
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // the client's end is the window's end
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  rsv::InstallFaultHandlers(plat::JoinPath(plat::HomeDir(), "remoteserver.log"));

  std::string name = kyreq::InstanceName(static_cast<uint32_t>(getpid()));
  void* data = nullptr;
  HSML block = SmlCreate(name.c_str(), static_cast<int>(kyreq::kBlockDataSize), &data);
  if (!block) {
    std::fprintf(stderr, "remoteserver: cannot make the block %s\n", name.c_str());
    return 1;
  }
  auto* area = static_cast<unsigned char*>(data);

  std::thread watcher([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    stopping = true;
    SmlPost(block);
  });
  watcher.detach();

  SmlPost2(block);  // ready
  while (!stopping) {
    if (SmlWait(block, SML_INFINITE) != 0) break;
    if (stopping) break;
    rsv::DispatchRequest(area, kyreq::kBlockDataSize);
    SmlPost2(block);
  }
  kyd::KyFreeDriver();
  SmlDelete(block);
  return 0;
}
