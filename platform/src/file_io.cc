// Whole writes (see platform/file_io.h).
#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lasterror.h"

namespace plat {
namespace {

bool Failed(ssize_t n) {
  if (n < 0) {
    SetLastError(ErrnoToWin(errno));
  } else {
    SetLastError(ErrnoToWin(EIO));  // no progress: the device is full or gone
  }
  return false;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool PWriteAll(int fd, uint64_t at, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n);
    p += n;
    at += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

void GrowthReserve::Ahead(int fd, uint64_t pos, uint64_t end) {
  constexpr uint64_t kFrom = uint64_t{1} << 20, kLargestStep = uint64_t{8} << 20;
  if (off_ || end <= reserved_ || end < kFrom) return;
  const uint64_t from = reserved_ > pos ? reserved_ : pos, length = end - from + step_;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(length)) != 0) {
    off_ = true;
    return;
  }
  reserved_ = from + length;
  if (step_ < kLargestStep) step_ *= 2;
}

void GrowthReserve::Trim(int fd) {
  // To the size the file has, so its bytes stay whatever was written; only space is at stake.
  struct stat st {};
  if (reserved_ == 0 || fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) >= reserved_) return;
  if (ftruncate(fd, st.st_size) != 0) off_ = true;
}

FolderLock::FolderLock(const std::string& dir) {
  fd_ = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
}

}  // namespace plat
