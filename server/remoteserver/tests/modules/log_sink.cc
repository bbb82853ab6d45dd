// A log sink for tests of the program, preloaded: the platform's log lines (message boxes of
// a process without a display among them) go to the one KyDebugPrint found, and this one
// appends each to the file $PAXMERE_TEST_LOG, a line each.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) void KyDebugPrint(const char* text, int) {
  const char* path = std::getenv("PAXMERE_TEST_LOG");
  if (!path || !text) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = std::string(text) + "\n";
  (void)!write(fd, line.data(), line.size());
  close(fd);
}
