// QZRSVRM.DLL of the stand-in print manager: the server's event log, kept as the file
// EVENTLOG.TXT in the document folder (one line per entry, its texts joined by blanks).
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/export.h"
#include "store.h"

PAXMERE_FILE_VERSION("1.0.0.0")

extern "C" PAXMERE_EXPORT int ZevMsg_PutEventLog(int count, const char** texts) {
  try {
    std::string line;
    for (int i = 0; texts && i < count && i < 16; ++i) {
      if (i) line += ' ';
      line += texts[i] ? texts[i] : "";
    }
    line += "\n";
    std::string path = pmstandin::DocumentFolder() + "/EVENTLOG.TXT";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    ssize_t n = write(fd, line.data(), line.size());
    close(fd);
    return n == static_cast<ssize_t>(line.size()) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
