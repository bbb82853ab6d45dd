// Whole writes and the opening of regular files for reading (see platform/file_io.h).
#include "platform/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/lasterror.h"

namespace plat {
namespace {

// Takes the result of a write that made no headway and yields false, so a caller can return it
// directly. It reads errno, so no other call may come between the write and this one.
bool Failed(ssize_t n) {
  if (n < 0) {
    SetLastError(ErrnoToWin(errno));
  } else {
    SetLastError(ErrnoToWin(EIO));  // no progress: the device is full or gone
  }
  return false;
}

}  // namespace

int OpenRegularFile(const char* path, struct stat* st, int extra_flags) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer. Once fstat has shown a
  // regular file, the flag is cleared again.
  int fd = ::open(path ? path : "", O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags);
  if (fd < 0) return -1;
  struct stat own;
  struct stat* s = st ? st : &own;
  int err = 0;
  if (fstat(fd, s) != 0)
    err = errno;
  else if (!S_ISREG(s->st_mode))
    err = EACCES;
  else if (int fl = fcntl(fd, F_GETFL); fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0)
    err = errno;
  if (err != 0) {
    ::close(fd);
    // Set after close, which may overwrite errno.
    errno = err;
    return -1;
  }
  return fd;
}

FILE* OpenRegularStream(const char* path) {
  int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

// Reaching max ends the read with true, so a longer file comes back cut to its first max bytes. A
// read error gives false with the bytes so far left in out.
bool ReadRegularFile(const char* path, std::string* out, size_t max) {
  out->clear();
  struct stat st;
  int fd = OpenRegularFile(path, &st);
  if (fd < 0) return false;
  // The size is only a hint for the allocation; the loop reads until end of file or max.
  if (st.st_size > 0) out->reserve(std::min(static_cast<size_t>(st.st_size), max));
  char buf[65536];
  bool ok = true;
  while (out->size() < max) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, max - out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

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

// Reserves disk space past end without changing the file's size. With reserved_ 0, pos 1 MiB, end
// 2 MiB and step_ 1 MiB, it reserves 2 MiB from pos, reserved_ becomes 3 MiB, and calls with end
// up to there return at once.
void GrowthReserve::Ahead(int fd, uint64_t pos, uint64_t end) {
  constexpr uint64_t kFrom = uint64_t{1} << 20, kLargestStep = uint64_t{8} << 20;
  if (off_ || end <= reserved_ || end < kFrom) return;
  const uint64_t from = reserved_ > pos ? reserved_ : pos, length = end - from + step_;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(length)) != 0) {
    // One refusal stops further reservations on this object.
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

// Waits until no other open of the folder holds the lock. flock belongs to the open file
// description, so two of these objects exclude each other even within one process.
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
