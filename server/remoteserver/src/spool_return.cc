// The job's output back to the client: the worker's private file in place of the client's
// name, its return through the file calls of the link, and its delivery on the client.
#include "platform/file_io.h"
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

constexpr int kSetSpoolFileName = 66, kSetSpoolFileName2 = 75, kSetCsvFileName = 91;
constexpr int kOutputQuery = 86, kSetDocumentSaveMode = 58;
constexpr int kQuit = 2, kSetPrinter = 19, kEndDoc = 76;  // the calls that end a document
constexpr size_t kChunk = 1u << 20;  // well inside a frame

// The requests whose name is the job's output file (returned when a document ends).
bool IsSpoolNameRequest(int number) {
  return number == kSetSpoolFileName || number == kSetSpoolFileName2 || number == kSetCsvFileName;
}

// The text argument that names the output file.
int NameArgument(int number) { return number == kSetSpoolFileName ? 0 : 1; }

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
    ok = plat::WriteAll(fd, buffer.data(), static_cast<size_t>(n));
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

bool ServerOutput::MakeFolder() {
  if (folder_.empty()) {
    // Named with our process id: the manager removes it should this worker be killed.
    folder_ = plat::MakePrivateFolder(kOutputFolderPrefix);
    if (!folder_.empty()) {
      file_ = folder_ + "/" + kReturnedOutput;
      query_ = folder_ + "/QUERY.OUT";
    }
  }
  return !folder_.empty();
}

void ServerOutput::Redirect(unsigned char* area, size_t size) {
  // Every path a client names is confined to this worker's private folder: the output file
  // (spool, CSV), the query file, the folder documents are saved in. Without a folder of its
  // own a name is cleared, never a path of the client's choosing.
  kyreq::RequestReader r(area, size);
  if (!r.Parse()) return;
  const int number = r.number();
  if (IsSpoolNameRequest(number)) {
    const char* asked = r.Text(NameArgument(number));
    bool clear = !asked || !*asked;
    std::string name = !clear && MakeFolder() ? file_ : "";
    int32_t handle = number == kSetSpoolFileName ? 0 : r.Int(0);
    int32_t level = number == kSetCsvFileName ? r.Int(2) : 0;
    int32_t mode = number == kSetCsvFileName ? r.Int(3) : 0;
    kyreq::RequestWriter w(area, size, 0);
    w.Begin(number);
    if (number != kSetSpoolFileName) w.Int(handle);
    w.Text(name.c_str());
    if (number == kSetCsvFileName) {
      w.Int(level);
      w.Int(mode);
    }
  } else if (number == kOutputQuery) {
    const char* asked = r.Text(1);
    std::string name = asked && *asked && MakeFolder() ? query_ : "";
    if (!query_.empty()) unlink(query_.c_str());
    int32_t handle = r.Int(0);
    kyreq::RequestWriter w(area, size, 0);
    w.Begin(number);
    w.Int(handle);
    w.Text(name.c_str());
  } else if (number == kSetDocumentSaveMode) {
    const char* asked = r.Text(3);
    std::string name = asked && *asked && MakeFolder() ? folder_ : "";
    int32_t a = r.Int(0), b = r.Int(1), c = r.Int(2), d = r.Int(4);
    kyreq::RequestWriter w(area, size, 0);
    w.Begin(number);
    w.Int(a);
    w.Int(b);
    w.Int(c);
    w.Text(name.c_str());
    w.Int(d);
  }
}

bool ServerOutput::ReturnCompleted(int number) {
  const bool query = number == kOutputQuery;
  if (number != kQuit && number != kSetPrinter && number != kEndDoc && !query) return true;
  const std::string& file = query ? query_ : file_;
  struct stat st {};
  if (file.empty() || stat(file.c_str(), &st) != 0) return true;
  using CreateFn = void* (*)(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, void*);
  using WriteFn = int (*)(void*, const void*, uint32_t, uint32_t*, void*);
  using CloseFn = int (*)(void*);
  void* const* table = ForwardingTable();
  auto create = reinterpret_cast<CreateFn>(table[1022 - kFirstRemoteCall]);
  auto write_file = reinterpret_cast<WriteFn>(table[1024 - kFirstRemoteCall]);
  auto close_handle = reinterpret_cast<CloseFn>(table[1021 - kFirstRemoteCall]);
  bool ok = false;
  int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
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
  unlink(file.c_str());  // taken, or lost with a status: it stays on this host in neither case
  return ok;
}

// ---- the client ----

SpoolNameRequest SpoolNameOf(const unsigned char* area, size_t size) {
  SpoolNameRequest s;
  kyreq::RequestReader r(area, size);
  if (!r.Parse()) return s;
  const bool query = r.number() == kOutputQuery;
  if (!query && !IsSpoolNameRequest(r.number())) return s;
  const char* name = r.Text(query ? 1 : NameArgument(r.number()));
  s.present = true;
  s.immediate = query;
  s.name = name ? name : "";
  return s;
}

bool DeliverOutput(const SpoolNameRequest& request, const unsigned char* area, RemoteJob& job) {
  const bool answered = kyreq::Get32(area + kyreq::kResultAt) == 0;
  std::string target;
  if (request.immediate) {
    // A query file is placed under the name of its own call, at once.
    if (answered && !request.name.empty()) target = plat::WinPathToLocal(request.name);
  } else {
    if (request.present && answered)
      job.spool_name = request.name.empty() ? "" : plat::WinPathToLocal(request.name);
    target = job.spool_name;
  }
  if (job.folder().empty()) return true;
  std::string returned = job.folder() + "/" + kReturnedOutput;
  struct stat st {};
  if (lstat(returned.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode) || target.empty()) {
    unlink(returned.c_str());  // not asked for: dropped
    return true;
  }
  bool ok = rename(returned.c_str(), target.c_str()) == 0;
  if (!ok && errno == EXDEV) {
    // Another file system: written beside the name, then renamed into place.
    plat::TempFile work = plat::CreateWorkFile(target, plat::FileFor::kUser);
    if (work.fd >= 0) {
      bool copied = CopyInto(work.fd, returned);
      copied = close(work.fd) == 0 && copied;
      if (copied)
        ok = plat::CommitWorkFile(work.path, target, true);
      else
        unlink(work.path.c_str());
    }
  }
  unlink(returned.c_str());
  return ok;
}

}  // namespace rsv
