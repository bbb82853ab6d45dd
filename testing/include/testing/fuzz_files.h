// Files of fuzz targets whose readers take a path: a private folder for the process and the
// input written there whole.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace paxfuzz {

// A folder of its own for this process, made at the first call: in memory where there is
// such a folder (settings writes are synced, which on a disk costs more than the run).
inline std::string Folder(const char* prefix) {
  std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" +
                     prefix + ".XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
}

// The bytes as the whole file at path, written aside and renamed into place: a new file each
// time, so no reading cached for the last input (by inode, size and time) answers for this one.
inline bool PlaceFile(const std::string& path, const void* data, size_t size) {
  std::string work = path + ".new";
  int fd = open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  ok = close(fd) == 0 && ok;
  return ok && rename(work.c_str(), path.c_str()) == 0;
}

}  // namespace paxfuzz
