// Runs a call that might hang in a child process, so a test can tell "answered" from "hung"
// without waiting on the clock in the good case: the child is killed only when its bound,
// generous enough that only a hang reaches it, runs out.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

namespace paxtest {

// The child's exit code (body's result, 0 to 255), or -1 when the child was killed (the bound
// ran out: the call hung) or could not be made.
inline int RunBoundedChild(const std::function<int()>& body, unsigned seconds = 60) {
  fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
    _exit(body() & 0xFF);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace paxtest
