// Whole writes to a file descriptor: a short write is continued and an interrupted one retried,
// so a caller either has every byte written or a failure (with the last error set). And the one
// way to open a file someone else named for reading.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {

// Opens path for reading when it is a regular file, and never waits: the open does not block
// (a FIFO without a writer, a terminal or a tape would hold it for ever), the file type is
// tested on the descriptor opened (nothing can be swapped in between a test and the open), and
// reads block again as usual. -1 with errno set: the open's own error, or EACCES for anything
// that is not a regular file (a folder or a device does not open as a file on Windows either).
// st, when given, receives the descriptor's stat; extra_flags are added to the open's
// (O_NOFOLLOW; O_RDWR for a file also written in place, O_RDONLY being 0). The descriptor is
// close-on-exec.
int OpenRegularFile(const char* path, struct stat* st = nullptr, int extra_flags = 0);
// The same as a binary stdio stream, or null with errno set.
FILE* OpenRegularStream(const char* path);
// The bytes of a regular file opened so, at most max of them (a caller that refuses a longer
// file asks for one byte more than it takes). false, with errno set, when it cannot be opened
// or a read fails (out then holds what was read).
bool ReadRegularFile(const char* path, std::string* out, size_t max = SIZE_MAX);

// Writes size bytes at the file position. false: an error (last error set) or a write that
// made no progress.
bool WriteAll(int fd, const void* data, size_t size);
// The same at offset at, leaving the file position alone.
bool PWriteAll(int fd, uint64_t at, const void* data, size_t size);

// Blocks reserved ahead of a file written front to back in large pieces: the file system then
// maps a reserved stretch once instead of at every page the writes fill (a quarter of the
// kernel's work on a 45 MB job). The size the file shows is always what was written; Trim
// gives back what was reserved past it. A file that stays small reserves nothing, at most 8 MB
// are reserved past what was written, and where the file system cannot reserve (or is full),
// the writes go on as before.
class GrowthReserve {
 public:
  // Before a write of the file from pos up to end.
  void Ahead(int fd, uint64_t pos, uint64_t end);
  // Before the file is synced and closed.
  void Trim(int fd);
  void Reset() { *this = GrowthReserve(); }

 private:
  uint64_t reserved_ = 0;  // the end of what is reserved
  uint64_t step_ = uint64_t{2} << 20;
  bool off_ = false;
};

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
