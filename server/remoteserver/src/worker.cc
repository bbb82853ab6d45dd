// A worker: a local server started by a manager, with the manager's channel on a descriptor
// instead of an instance block. It waits for a handed-over connection, serves the requests
// that come over it (each through DispatchRequest with the remote flag), and when the client
// closes offers itself back to the manager's pool: taken back, it frees the print API library
// and waits again; refused, it ends. A fault during a call ends the process (the fault log
// line is written by the handler); the manager sees its channel close.
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "channel.h"
#include "dispatch.h"
#include "driverbinding/driver_binding.h"
#include "remote_calls.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "report/kyqutils.h"
#include "requestblock/request_block.h"
#include "roles.h"
#include "spool_return.h"

namespace rsv {

namespace {

// One frame from the link, run and answered; false when the link has ended or is out of step.
bool Serve(int link, std::vector<unsigned char>& area, ServerOutput& output) {
  std::vector<unsigned char> body;
  rlink::Received r = rlink::ReceiveFrame(link, &body, kyreq::kBlockDataSize, rlink::kWaitMs);
  if (r == rlink::Received::kDropped) return true;
  if (r != rlink::Received::kFrame || body.size() < kyreq::kHeaderSize) return false;
  if (kyreq::Get32(body.data() + kyreq::kAcceptedAt) != 0) return true;  // a stray reply
  std::memcpy(area.data(), body.data(), body.size());
  std::memset(area.data() + body.size(), 0, area.size() - body.size());
  int32_t number = kyreq::Get32(area.data() + kyreq::kNumberAt);
  if (number >= kFirstRemoteCall) {
    // Remote calls run on the client machine only: a client gets no file or profile
    // service of the server host.
    kyreq::Put32(area.data() + kyreq::kAcceptedAt, 1);
    kyreq::Put32(area.data() + kyreq::kResultAt, kyreq::kUnknownRequest);
    kyreq::Put32(area.data() + kyreq::kCountAt, 0);
  } else {
    output.Redirect(area.data(), area.size());
    SetWorkerLink(link);
    DispatchRequest(area.data(), area.size(), true);
    // A document the call ended goes back while the client still waits for the answer.
    if (!output.ReturnCompleted(number) && kyreq::Get32(area.data() + kyreq::kResultAt) >= 0)
      kyreq::Put32(area.data() + kyreq::kResultAt, kyreq::kNotCompleted);
    SetWorkerLink(-1);
  }
  int32_t count = kyreq::Get32(area.data() + kyreq::kCountAt);
  if (count < 0 || static_cast<size_t>(count) > kyreq::kArgAreaSize) count = 0;
  return rlink::SendFrame(link, {{area.data(), kyreq::kHeaderSize + static_cast<size_t>(count)}});
}

}  // namespace

int RunWorker(const Options& o, const Settings& s) {
  struct stat st{};
  int channel = o.worker_fd;
  if (channel < 0 || fstat(channel, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
  sigset_t stop = StopSignals();
  int sfd = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (!SendMessage(channel, {kMsgReady, static_cast<int32_t>(getpid())})) return -1;

  std::vector<unsigned char> area(kyreq::kBlockDataSize);
  int link = -1;
  std::optional<ServerOutput> output;  // the output file of the link's client
  // Minutes in milliseconds overflow an int past about 35,791 minutes: the idle time is
  // waited in slices a poll can take.
  const int64_t idle_ms =
      s.auto_shutdown_minutes > 0 ? int64_t{s.auto_shutdown_minutes} * 60000 : -1;
  int64_t idle_left = idle_ms;
  for (;;) {
    pollfd p[3] = {{channel, POLLIN, 0}, {sfd, POLLIN, 0}, {link, POLLIN, 0}};
    const int slice = idle_left < 0 ? -1 : static_cast<int>(std::min<int64_t>(idle_left, INT_MAX));
    int r = poll(p, link >= 0 ? 3 : 2, slice);
    if (r == 0) {
      idle_left -= slice;
      if (idle_left <= 0) break;  // idle time-out: a non-manager closes itself
      continue;
    }
    idle_left = idle_ms;
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents) break;
    if (p[0].revents) {
      Message m;
      int passed = -1;
      if (!ReceiveMessage(channel, &m, &passed, 0)) break;  // the manager is gone
      if (m.type == kMsgClose) break;
      if (m.type == kMsgHandOver) {
        bool taken = passed >= 0 && link < 0;
        if (taken) {
          link = passed;
          output.emplace();
          // The waits of the link are polls with time-outs: the socket must not block.
          fcntl(link, F_SETFL, fcntl(link, F_GETFL) | O_NONBLOCK);
          rlink::SetOptions(link, false);
          report::LoadKyqUtils();
        } else if (passed >= 0) {
          close(passed);
        }
        if (!SendMessage(channel, {kMsgHandOver, taken ? 1 : 0})) break;
      }
      continue;
    }
    if (link >= 0 && p[2].revents && !Serve(link, area, *output)) {
      // The client has gone: offer this worker back to the pool.
      close(link);
      link = -1;
      output.reset();
      Message answer;
      bool back = SendMessage(channel, {kMsgReturn, 16}) &&
                  ReceiveMessage(channel, &answer, nullptr, rlink::kWaitMs) &&
                  answer.type == kMsgReturn && answer.value == 1;
      kyd::KyFreeDriver();
      report::FreeKyqUtils();
      if (!back) break;
    }
  }
  if (link >= 0) close(link);
  kyd::KyFreeDriver();
  return 0;
}

}  // namespace rsv
