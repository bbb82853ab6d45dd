// Kill points for the tests of this program: once armed, the file-system calls a job makes
// (write, fsync, close, rename, link, unlink) are counted, and the process is killed with
// SIGKILL before call number N, so a test stops a job at every point in turn, the same points
// on every run, without depending on timing. The calls go to the kernel directly, so unarmed
// they do what libc's would. (Compiled on its own: no libc header declares these here.)
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cstddef>

extern "C" long syscall(long number, ...) noexcept;

namespace killpoints {

long g_kill_at = 0;  // 0: unarmed
long g_calls = 0;

void Arm(long n) {
  g_kill_at = n;
  g_calls = 0;
}

}  // namespace killpoints

namespace {

void Point() {
  if (killpoints::g_kill_at > 0 && ++killpoints::g_calls >= killpoints::g_kill_at)
    syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
}

}  // namespace

// Seen by the libraries the program loads, whatever visibility the tests are built with.
#define KILL_POINT __attribute__((visibility("default")))

extern "C" {

KILL_POINT ssize_t write(int fd, const void* data, size_t n) {
  Point();
  return syscall(SYS_write, fd, data, n);
}
KILL_POINT int close(int fd) {
  Point();
  return static_cast<int>(syscall(SYS_close, fd));
}
KILL_POINT int fsync(int fd) {
  Point();
  return static_cast<int>(syscall(SYS_fsync, fd));
}
KILL_POINT int rename(const char* from, const char* to) noexcept {
  Point();
  return static_cast<int>(syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}
KILL_POINT int renameat2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned int flags) noexcept {
  Point();
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}
KILL_POINT int link(const char* from, const char* to) noexcept {
  Point();
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}
KILL_POINT int unlink(const char* path) noexcept {
  Point();
  return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}

}  // extern "C"
