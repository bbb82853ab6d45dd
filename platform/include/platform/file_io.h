// Whole writes to a file descriptor: a short write is continued and an interrupted one retried,
// so a caller either has every byte written or a failure (with the last error set).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// Writes size bytes at the file position. false: an error (last error set) or a write that
// made no progress.
bool WriteAll(int fd, const void* data, size_t size);
// The same at offset at, leaving the file position alone.
bool PWriteAll(int fd, uint64_t at, const void* data, size_t size);

// Holds an advisory lock (flock) on a folder while a settings file in it is rewritten, so two
// processes changing one file never lose each other's keys. dir "" is the current folder.
class FolderLock {
 public:
  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace plat
