#include "remote_calls.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/tempfile.h"
#include "requestblock/request_block.h"

namespace rsv {

namespace {
int worker_link = -1;
void* forwarding[kLastRemoteCall - kFirstRemoteCall + 1] = {};
}  // namespace

RemoteJob::~RemoteJob() {
  if (folder_.empty()) return;
  nftw(
      folder_.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

const std::string& RemoteJob::Folder() {
  if (folder_.empty()) {
    std::string t = plat::JoinPath(plat::TempDir(), "paxmere-remote-XXXXXX");
    if (mkdtemp(t.data())) folder_ = t;
  }
  return folder_;
}

void DispatchRemoteCall(std::vector<unsigned char>& body, RemoteJob&) {
  if (body.size() < kyreq::kHeaderSize) return;
  kyreq::Put32(body.data() + kyreq::kAcceptedAt, 1);
}

void SetWorkerLink(int fd) { worker_link = fd; }
void* const* ForwardingTable() { return forwarding; }

}  // namespace rsv
