// A job killed outright (SIGKILL, no chance to clean up) at a point of its own choosing, for
// the tests of what a killed job leaves behind. The kill points are deterministic: the child
// stops at the point and waits, so the kill always lands there, with no timing involved.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace paxtest {

// Runs job in a child process; the job calls stop(n) at each of its points, and the child is
// killed at stop(point). A child that never reaches the point fails the test.
inline void RunKilledAt(int point, const std::function<void(const std::function<void(int)>&)>& job) {
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(up[0]);
    job([&](int at) {
      if (at != point) return;
      char byte = 1;
      if (write(up[1], &byte, 1) != 1) _exit(2);
      for (;;) pause();  // killed here
    });
    _exit(0);
  }
  close(up[1]);
  char byte = 0;
  ASSERT_EQ(read(up[0], &byte, 1), 1) << "the child ended before point " << point;
  close(up[0]);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace paxtest
