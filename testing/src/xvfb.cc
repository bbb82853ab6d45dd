// Xvfb for one test (testing/xvfb.h).
#include "testing/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace paxtest {

// Returns once the server accepts clients or has failed to start; in the latter case name_ is not
// set here.
XDisplay::XDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::string fd = std::to_string(fds[1]);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
           "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, an Xvfb that dies early shows up as end of file instead of
  // a full wait.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  // Gives up after about ten seconds of silence, 100 polls of 100 ms; each character received
  // starts the count again.
  for (int waited = 0; waited < 100; ++waited) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') {
      name_ = ":" + number;
      break;
    }
    number.push_back(c);
    waited = 0;
  }
  close(fds[0]);
}

XDisplay::~XDisplay() {
  // A failed fork leaves -1, and kill with -1 would signal every process the user may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  waitpid(pid_, &status, 0);
}

ToolResult Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"timeout", "20", "xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

// Takes the first line when several windows match; no match gives an empty string.
std::string VisibleWindow(const std::string& text) {
  std::string out = Xdo({"search", "--onlyvisible", "--name", text}).out;
  return out.substr(0, out.find('\n'));
}

// The condition is tested before the clock, so it runs at least once even with a limit of 0. The
// scale is read once per process: 3 turns 2000 ms into 6000, and values below 1 or without a
// number count as 1.
bool WaitUntil(const std::function<bool()>& done, int limit_ms, int poll_ms) {
  static const int scale = [] {
    const char* s = getenv("PAXMERE_TEST_WAIT_SCALE");
    return std::max(1, s ? atoi(s) : 1);
  }();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms) * scale;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return true;
}

}  // namespace paxtest
