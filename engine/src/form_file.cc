// Loading a form definition file: the name goes through the search path, the file is read
// whole into one block (with a terminating zero so no scan can run past it), and split into
// lines of at most 510 bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "platform/lasterror.h"

namespace engine {

namespace {

std::string& CurrentPath() {
  static std::string path;
  return path;
}

void FileError(const char* fmt, const std::string& path, long err) {
  char detail[600];
  snprintf(detail, sizeof detail, fmt, path.c_str(), err);
  SetErrStatus(-30, detail);
}
}  // namespace

const std::string& CurrentFormFile() { return CurrentPath(); }

int LoadFormFile(const char* name, char** image, size_t* size) {
  if (image) *image = nullptr;
  if (size) *size = 0;
  int code = 0;
  const char* resolved = GetSearchPath(name ? name : "", &code);
  std::string path = resolved ? resolved : "";
  std::string local = LocalFilePath(path.c_str());

  int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
    errno = EACCES;  // a folder does not open as a file on Windows either
  }
  if (fd < 0) {
    FileError("File=[%s], Error=[%ld]", path, static_cast<long>(plat::ErrnoToWin(errno)));
    return 0;
  }
  CurrentPath() = path;
  ResetEngineStatus();

  if (st.st_size > kMaxFormFile) {
    close(fd);
    SetErrStatus(-10, nullptr);
    return 0;
  }
  size_t bytes = static_cast<size_t>(st.st_size);
  char* block = static_cast<char*>(GMemAlloc2(bytes + 1));
  if (!block) {
    close(fd);
    SetErrStatus(-10, nullptr);
    return 0;
  }
  size_t got = 0;
  int err = 0;
  while (got < bytes) {
    ssize_t n = read(fd, block + got, bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got < bytes) {
    GMemFree(block);
    FileError("Read Error File=[%s], Error=[%ld]", path,
              static_cast<long>(err ? plat::ErrnoToWin(err) : 0));
    return 0;
  }
  block[bytes] = 0;
  if (image)
    *image = block;
  else
    GMemFree(block);
  if (size) *size = bytes;
  return 1;
}

void FreeFormFile(char* image) { GMemFree(image); }

size_t GetFormLine(const char* image, size_t size, size_t pos, char* line, bool* too_long) {
  size_t end = pos;
  while (end < size && image[end] != '\n') ++end;
  size_t next = end < size ? end + 1 : end;
  size_t len = end - pos;
  if (len > 0 && image[pos + len - 1] == '\r') --len;
  bool over = len > static_cast<size_t>(kMaxFormLine);
  if (over) len = kMaxFormLine;
  memcpy(line, image + pos, len);
  line[len] = 0;
  if (too_long) *too_long = over;
  return next;
}

}  // namespace engine
