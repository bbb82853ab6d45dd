// One copy of the settings program per settings folder: an exclusive lock on a file there,
// held for the whole run. The kernel drops the lock with the process, so a copy that crashed
// leaves nothing that refuses the next start.
#pragma once
#include <string>

namespace setuptool {

class SingleInstance {
 public:
  // Takes the lock on path (created 0600 when absent; a symbolic link is refused).
  explicit SingleInstance(const std::string& path);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // False when another process holds the lock, or the file cannot be opened.
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace setuptool
