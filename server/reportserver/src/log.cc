// The access log: one line per event, appended to the -L file (opened and closed for each
// line, so that several serving processes can share it) or written to standard error, which
// under systemd is the journal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "server.h"

namespace rsv {

const char* const kDescription = "Super Paxmere for Report, Native Report Server";
const char* const kVersion = "6.3.0";
const char* const kCopyright = "Copyright (C) Paxmere for Report developers";

Options& Opt() {
  static Options o;
  return o;
}

void WriteLog(const char* format, ...) {
  char line[1026];
  va_list args;
  va_start(args, format);
  vsnprintf(line, 1025, format, args);
  va_end(args);
  size_t n = strnlen(line, 1024);
  line[n++] = '\n';
  int fd = 2;
  if (!Opt().log_file.empty()) {
    // Never through a link planted under the name; the log is the owner's alone.
    fd = open(Opt().log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;  // a log that cannot be opened loses the line
  }
  // One write per line: lines of several processes never interleave.
  ssize_t ignored = write(fd, line, n);
  (void)ignored;
  if (fd != 2) close(fd);
}

void LogSystemError(const char* call, const std::string& text, const char* module, int line) {
  WriteLog("Error: %s = %s at [%s:%d]", call, text.c_str(), module, line);
}

}  // namespace rsv
