// Process and identity services.
#include "platform/process.h"

#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/lasterror.h"
#include "platform/paths.h"

// Wraps POSIX calls for identity, time and child processes behind plain ints and strings. A pid
// from StartProgram can be polled with ProgramRunning, which leaves the exit status in place, then
// passed to WaitProgram, which collects it once. ProcessGone also works for processes that are not
// children.
extern char** environ;

namespace plat {

int ProcessId() { return static_cast<int>(getpid()); }

std::string UserName() {
  passwd pw;
  passwd* res = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &res) == 0 && res) return res->pw_name;
  if (const char* u = getenv("USER")) return u;
  return "";
}

std::string ComputerName() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

uint32_t TickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

void SleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted sleep writes the time left back into ts, so the loop resumes instead of
  // starting over.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool ProcessGone(int pid) {
  if (pid <= 0) return true;
  // Signal 0 only tests for existence; a refusal such as EPERM still means the process exists.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // The state letter follows the last ')' of /proc/<pid>/stat (the name may hold one).
  char path[32];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "re");
  if (!f) return false;
  char line[512];
  size_t n = fread(line, 1, sizeof line - 1, f);
  fclose(f);
  line[n] = '\0';
  const char* paren = strrchr(line, ')');
  // A zombie still answers kill, so its state letter decides.
  return paren && paren[1] == ' ' && (paren[2] == 'Z' || paren[2] == 'X');
}

int StartProgram(const std::string& program, const std::vector<std::string>& args) {
  if (!IsAbsolutePath(program)) {
    SetLastError(kErrFileNotFound);
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    // posix_spawn returns the error number instead of reporting it through errno.
    SetLastError(ErrnoToWin(rc));
    return -1;
  }
  return static_cast<int>(pid);
}

bool ProgramRunning(int pid) {
  siginfo_t info{};
  // WNOWAIT: whoever started the child may still wait for it and read its status.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  // While the child runs, WNOHANG makes waitid succeed with si_pid left 0.
  return info.si_pid == 0;
}

int WaitProgram(int pid, uint32_t timeout_ms) {
  uint32_t start = TickCount();
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. A
    // timeout of 0 still checks the child once.
    if (TickCount() - start >= timeout_ms) {
      SetLastError(kErrTimeout);
      return -1;
    }
    SleepMs(10);
  }
}

}  // namespace plat
