// The local server and the remote client: both serve one ifacelib client through their
// instance block, named after the process id (the main thread id of the Windows form). The
// local server runs each request through the driver binding; the remote client sends it to
// a worker on the server host and waits for the reply, running the worker's remote calls
// meanwhile. SIGTERM (ifacelib's close) ends either after the request in hand; the remote
// client also ends when the server host closes the connection.
#include <signal.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "dispatch.h"
#include "driverbinding/driver_binding.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "remote_calls.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "report/kyqutils.h"
#include "requestblock/request_block.h"
#include "roles.h"
#include "spool_return.h"
#include "sharedmem/sharedmem.h"

namespace rsv {

namespace {

// "ﾒﾓﾘ･ﾘｿｰｽ の生成に失敗しました", the box of a block that cannot be made, captioned with the
// program's path.
constexpr const char* kBlockFailed =
    "\xD2\xD3\xD8\xA5\xD8\xBF\xB0\xBD \x82\xCC\x90\xB6\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5"
    "\x82\xDC\x82\xB5\x82\xBD";

// The host choice by status datagrams (every wait bounded: 3 s of silence, 256 datagrams).
bool ChooseByStatus(const Options& o, const Settings& s, uint32_t* address, uint16_t* port) {
  std::vector<std::string> names = rlink::HostNames(o.host, GroupNames(o)[0]);
  // Answers are believed only from the configured managers, or from the hosts named.
  std::vector<uint32_t> trusted = rlink::ResolveHostList(s.managers.empty() ? o.host : s.managers);
  std::string udp_port = s.status_port.empty() ? rlink::ServicePort(true) : s.status_port;
  int udp = rlink::MakeSocket(true, o.bind_address, "", false);
  if (udp < 0) return false;
  rlink::StatusDatagram request;
  unsigned char out[rlink::kDatagramSize];
  rlink::EncodeDatagram(request, out);
  rlink::SendDatagram(udp, out, sizeof out, INADDR_BROADCAST, rlink::ResolvePort(udp_port, true));
  std::vector<rlink::StatusRecord> kept;
  int highest = 0, counted = 0;
  for (int n = 0; n < 256 && kept.size() < static_cast<size_t>(rlink::kMaxManagers); ++n) {
    pollfd p{udp, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    unsigned char in[rlink::kDatagramSize + 1];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got = recvfrom(udp, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
    rlink::StatusDatagram d;
    if (got < 0 || !rlink::ParseDatagram(in, static_cast<size_t>(got), &d)) continue;
    if (d.value == 0 || d.record.accepting == 0) continue;
    uint32_t sender = ntohl(from.sin_addr.s_addr);
    // A record only about its sender, and only from a believed sender.
    if (d.record.address != sender) continue;
    if (!trusted.empty() && std::find(trusted.begin(), trusted.end(), sender) == trusted.end())
      continue;
    bool named = names.empty();
    for (const std::string& name : names)
      for (const std::string& g : d.record.groups) named = named || name == g;
    if (named) kept.push_back(d.record);
    highest = std::max(highest, d.value);
    if (++counted >= highest) break;
  }
  close(udp);
  int best = rlink::ChooseHost(kept, {});
  if (best < 0) return false;
  *address = kept[static_cast<size_t>(best)].address;
  *port = kept[static_cast<size_t>(best)].port;
  return true;
}

int ConnectClient(const Options& o, const Settings& s) {
  std::string port_text = o.host_port.empty() ? rlink::ServicePort(false) : o.host_port;
  uint32_t address = 0;
  uint16_t port = rlink::ResolvePort(port_text, false);
  if (o.host != "*" && o.host.find(';') == std::string::npos) {
    if (!rlink::ResolveAddress(o.host, &address)) return -1;
  } else if (!ChooseByStatus(o, s, &address, &port)) {
    std::fprintf(stderr, "remoteserver: no server host answers for %s\n", o.host.c_str());
    return -1;
  }
  int fd = rlink::MakeSocket(false, o.bind_address, "", false);
  if (fd < 0) return -1;
  if (!rlink::Connect(fd, address, port, rlink::kWaitMs)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the request in area and waits for its reply, running remote calls meanwhile. false
// when the link failed (the request then answers with the result the client preset).
bool Forward(int link, unsigned char* area, RemoteJob& job) {
  int32_t count = kyreq::Get32(area + kyreq::kCountAt);
  if (count < 0 || static_cast<size_t>(count) > kyreq::kArgAreaSize) {
    kyreq::Put32(area + kyreq::kAcceptedAt, 1);
    return true;
  }
  bool sent = rlink::SendFrame(link, {{area, kyreq::kHeaderSize + static_cast<size_t>(count)}});
  kyreq::Put32(area + kyreq::kAcceptedAt, 1);
  if (!sent) return false;
  std::vector<unsigned char> body;
  for (;;) {
    rlink::Received r = rlink::ReceiveFrame(link, &body, rlink::kMaxFrameBody, rlink::kEndless);
    if (r == rlink::Received::kDropped) continue;
    if (r != rlink::Received::kFrame || body.size() < kyreq::kHeaderSize) return false;
    if (kyreq::Get32(body.data() + kyreq::kAcceptedAt) != 0) {
      // The reply. One longer than the block cannot be handed on: the request fails.
      if (body.size() > kyreq::kBlockDataSize) {
        kyreq::Put32(area + kyreq::kResultAt, kyreq::kNotCompleted);
        kyreq::Put32(area + kyreq::kCountAt, 0);
      } else {
        std::memcpy(area, body.data(), body.size());
      }
      return true;
    }
    DispatchRemoteCall(body, job);
    if (!rlink::SendFrame(link, {{body.data(), body.size()}})) return false;
  }
}

}  // namespace

int RunInstance(const Options& o, const Settings& s) {
  int link = -1;
  if (o.role == Role::kClient) {
    link = ConnectClient(o, s);
    if (link < 0) return -1;
  }
  std::string name = kyreq::InstanceName(static_cast<uint32_t>(getpid()));
  void* data = nullptr;
  HSML block = SmlCreate(name.c_str(), static_cast<int>(kyreq::kBlockDataSize), &data);
  if (!block) {
    std::fprintf(stderr, "remoteserver: cannot make the block %s\n", name.c_str());
    plat::MessageBox(kBlockFailed, plat::ModulePathOf(nullptr), plat::kMbOk);
    if (link >= 0) close(link);
    return -1;
  }
  auto* area = static_cast<unsigned char*>(data);
  sigset_t stop_signals = StopSignals();
  std::thread watcher([block, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    rlink::stop_requested = true;
    SmlPost(block);
  });
  watcher.detach();

  report::LoadKyqUtils();  // outside the system: without it every wrapper takes its fallback
  RemoteJob job;
  const int64_t idle_ms = int64_t{s.auto_shutdown_minutes} * 60000;
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  int64_t last = now();
  SmlPost2(block);  // ready
  while (!rlink::stop_requested) {
    // Slices: the client watches its link, and the idle time-out is counted.
    uint32_t w = SmlWait(block, (link >= 0 || idle_ms > 0) ? 1000 : SML_INFINITE);
    if (rlink::stop_requested) break;
    if (w == SML_WAIT_TIMEOUT) {
      if (link >= 0 && rlink::PeerClosed(link)) break;
      if (idle_ms > 0 && now() - last >= idle_ms) break;
      continue;
    }
    if (w != SML_WAIT_OBJECT_0) break;
    last = now();
    if (link >= 0) {
      SpoolNameRequest spool = SpoolNameOf(area, kyreq::kBlockDataSize);
      bool ok = Forward(link, area, job);
      // The worker's returned output takes the name the client set.
      if (ok && !DeliverOutput(spool, area, job) && kyreq::Get32(area + kyreq::kResultAt) >= 0)
        kyreq::Put32(area + kyreq::kResultAt, kyreq::kNotCompleted);
      SmlPost2(block);
      if (!ok) break;  // the server host is gone: so is this client
      continue;
    }
    DispatchRequest(area, kyreq::kBlockDataSize, false);
    SmlPost2(block);
  }
  if (link >= 0) close(link);
  kyd::KyFreeDriver();
  report::FreeKyqUtils();
  SmlDelete(block);
  return 0;
}

}  // namespace rsv
