// The job's output back to the client: the worker's private file in place of the client's
// name, its return through the file calls of the link, and its delivery on the client.
#include "spool_return.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/tempfile.h"
#include "report/kyqutils.h"
#include "requestblock/request_block.h"

namespace rsv {

namespace {

constexpr int kSetSpoolFileName = 66, kSetSpoolFileName2 = 75;
constexpr int kQuit = 2, kSetPrinter = 19, kEndDoc = 76;  // the calls that end a document
constexpr size_t kChunk = 1u << 20;  // well inside a frame

bool IsSpoolNameRequest(int number) {
  return number == kSetSpoolFileName || number == kSetSpoolFileName2;
}

// The file's bytes into fd; false on a read or write failure.
bool CopyInto(int fd, const std::string& from) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::vector<char> buffer(kChunk);
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t at = 0; ok && at < n;) {
      ssize_t w = write(fd, buffer.data() + at, static_cast<size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      at += w > 0 ? w : 0;
    }
    if (!ok) break;
  }
  close(in);
  return ok;
}

}  // namespace

// ---- the worker ----

ServerOutput::~ServerOutput() {
  if (!folder_.empty()) RemoveFolder(folder_);
}

void ServerOutput::Redirect(unsigned char* area, size_t size) {
  kyreq::RequestReader r(area, size);
  if (!r.Parse() || !IsSpoolNameRequest(r.number())) return;
  bool two = r.number() == kSetSpoolFileName2;
  int32_t handle = two ? r.Int(0) : 0;
  const char* asked = r.Text(two ? 1 : 0);
  bool clear = !asked || !*asked;
  if (!clear && folder_.empty()) {
    // Named with our process id: the manager removes it should this worker be killed.
    folder_ = plat::MakePrivateFolder(kOutputFolderPrefix);
    if (!folder_.empty()) file_ = folder_ + "/" + kReturnedOutput;
  }
  // Without a folder of its own the name is cleared: never a path of the client's choosing.
  std::string name = clear ? "" : file_;
  kyreq::RequestWriter w(area, size, 0);
  w.Begin(r.number());
  if (two) w.Int(handle);
  w.Text(name.c_str());
}

bool ServerOutput::ReturnCompleted(int number) {
  if (number != kQuit && number != kSetPrinter && number != kEndDoc) return true;
  struct stat st {};
  if (file_.empty() || stat(file_.c_str(), &st) != 0) return true;
  using CreateFn = void* (*)(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, void*);
  using WriteFn = int (*)(void*, const void*, uint32_t, uint32_t*, void*);
  using CloseFn = int (*)(void*);
  void* const* table = ForwardingTable();
  auto create = reinterpret_cast<CreateFn>(table[1022 - kFirstRemoteCall]);
  auto write_file = reinterpret_cast<WriteFn>(table[1024 - kFirstRemoteCall]);
  auto close_handle = reinterpret_cast<CloseFn>(table[1021 - kFirstRemoteCall]);
  bool ok = false;
  int in = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  void* h = in < 0 ? report::kVtInvalidHandle
                   : create(kReturnedOutput, report::kVtGenericWrite, 0, nullptr,
                            report::kVtCreateAlways, 0, nullptr);
  if (h != report::kVtInvalidHandle) {
    std::vector<char> buffer(kChunk);
    ok = true;
    while (ok) {
      ssize_t n = read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      uint32_t done = 0;
      ok = write_file(h, buffer.data(), static_cast<uint32_t>(n), &done, nullptr) != 0 &&
           done == static_cast<uint32_t>(n);
    }
    ok = close_handle(h) != 0 && ok;
  }
  if (in >= 0) close(in);
  unlink(file_.c_str());  // taken, or lost with a status: it stays on this host in neither case
  return ok;
}

// ---- the client ----

SpoolNameRequest SpoolNameOf(const unsigned char* area, size_t size) {
  SpoolNameRequest s;
  kyreq::RequestReader r(area, size);
  if (!r.Parse() || !IsSpoolNameRequest(r.number())) return s;
  const char* name = r.Text(r.number() == kSetSpoolFileName2 ? 1 : 0);
  s.present = true;
  s.name = name ? name : "";
  return s;
}

bool DeliverOutput(const SpoolNameRequest& request, const unsigned char* area, RemoteJob& job) {
  if (request.present && kyreq::Get32(area + kyreq::kResultAt) == 0)
    job.spool_name = request.name.empty() ? "" : plat::WinPathToLocal(request.name);
  if (job.folder().empty()) return true;
  std::string returned = job.folder() + "/" + kReturnedOutput;
  struct stat st {};
  if (lstat(returned.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode) || job.spool_name.empty()) {
    unlink(returned.c_str());  // not asked for: dropped
    return true;
  }
  bool ok = rename(returned.c_str(), job.spool_name.c_str()) == 0;
  if (!ok && errno == EXDEV) {
    // Another file system: written beside the name, then renamed into place.
    plat::TempFile work = plat::CreateWorkFile(job.spool_name);
    if (work.fd >= 0) {
      bool copied = CopyInto(work.fd, returned);
      copied = close(work.fd) == 0 && copied;
      if (copied)
        ok = plat::CommitWorkFile(work.path, job.spool_name, true);
      else
        unlink(work.path.c_str());
    }
  }
  unlink(returned.c_str());
  return ok;
}

}  // namespace rsv
