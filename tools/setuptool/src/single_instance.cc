// The settings program's one-copy lock (single_instance.h).
#include "setuptool/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace setuptool {

SingleInstance::SingleInstance(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  fd_ = fd;
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

}  // namespace setuptool
