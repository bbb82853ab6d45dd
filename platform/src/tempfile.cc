// Temporary files created exclusively, and whole-file writes that rename into place.
#include "platform/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/lasterror.h"
#include "platform/paths.h"

namespace plat {

std::string TempDir() {
  const char* t = getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

int CreateExclusive(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) SetLastError(ErrnoToWin(errno));
  return fd;
}

namespace {
uint32_t NextUnique() {
  // Start from a random point so two processes seldom race for the same name; a clash only
  // costs another try because creation is exclusive.
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(std::random_device{}())};
  return counter.fetch_add(1);
}
}  // namespace

TempFile CreateTempFile(const std::string& prefix, const std::string& ext,
                        const std::string& dir) {
  std::string folder = dir.empty() ? TempDir() : WinPathToLocal(dir);
  // 65536 names per prefix, as Windows has; try them all before giving up.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", NextUnique() & 0xFFFF);
    std::string path = JoinPath(folder, prefix + hex + ext);
    int fd = CreateExclusive(path);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST) break;
  }
  return {};
}

bool WriteFileAtomic(const std::string& path, const std::string& data, int mode) {
  std::string dir = DirName(path);
  TempFile tmp = CreateTempFile("." + BaseName(path) + ".", ".tmp", dir.empty() ? "." : dir);
  if (tmp.fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(tmp.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrnoToWin(errno));
      close(tmp.fd);
      unlink(tmp.path.c_str());
      return false;
    }
    done += n;
  }
  fchmod(tmp.fd, mode);
  bool ok = fsync(tmp.fd) == 0;
  ok = close(tmp.fd) == 0 && ok;
  if (!ok || rename(tmp.path.c_str(), path.c_str()) != 0) {
    SetLastError(ErrnoToWin(errno));
    unlink(tmp.path.c_str());
    return false;
  }
  return true;
}

}  // namespace plat
