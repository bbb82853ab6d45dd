// The private CUPS server of the spooler tests.
#include "testing/cupsd.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/process.h"
#include "testing/tools.h"

namespace paxtest {
namespace {

bool Accepts(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

PrivateCupsd::PrivateCupsd(const TempHome& home) {
  namespace fs = std::filesystem;
  fs::path root = home.dir() + "/cups";
  for (const char* d : {"etc", "cache", "state", "spool", "log", "run", "tmp"})
    fs::create_directories(root / d);
  socket_ = (root / "run/cups.sock").string();
  home.WriteFile("cups/etc/cupsd.conf",
                 "Listen " + socket_ + "\nLogLevel warn\nWebInterface No\n"
                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  // The log lines belong here, not in cupsd.conf; cupsd refuses to run as root.
  home.WriteFile("cups/etc/cups-files.conf",
                 "ServerRoot " + (root / "etc").string() + "\nCacheDir " +
                     (root / "cache").string() + "\nStateDir " + (root / "state").string() +
                     "\nRequestRoot " + (root / "spool").string() + "\nTempDir " +
                     (root / "tmp").string() +
                     "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nUser lp\nGroup lp\n"
                     "ErrorLog " + (root / "log/error_log").string() + "\nAccessLog " +
                     (root / "log/access_log").string() + "\nPageLog " +
                     (root / "log/page_log").string() + "\n");
  chmod(home.dir().c_str(), 0755);
  RunTool({"chown", "-R", "lp:lp", root.string()});
  pid_ = plat::StartProgram("/usr/sbin/cupsd", {"-c", (root / "etc/cupsd.conf").string(), "-s",
                                                (root / "etc/cups-files.conf").string(), "-f"});
  if (pid_ <= 0) return;
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  // Ready once the socket takes a connection: on a loaded machine cupsd can need seconds to
  // get there, and a client that comes too early fails at once. Bounded, so a cupsd that never
  // listens fails the test instead of hanging it.
  for (int i = 0; i < 600 && !Accepts(socket_); ++i) plat::SleepMs(50);
}

PrivateCupsd::~PrivateCupsd() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  unsetenv("CUPS_SERVER");
}

bool PrivateCupsd::AddQueue(const std::string& name, const std::string& device, std::string* err,
                            const std::string& ppd) {
  std::vector<std::string> args = {"lpadmin", "-h", socket_, "-p", name, "-E", "-v", device};
  if (!ppd.empty()) args.insert(args.end(), {"-P", ppd});
  ToolResult r = RunTool(args);
  if (err) *err = r.err;
  return r.exit_code == 0;
}

bool PrivateCupsd::SetDefault(const std::string& name, std::string* err) {
  ToolResult r = RunTool({"lpadmin", "-h", socket_, "-d", name});
  if (err) *err = r.err;
  return r.exit_code == 0;
}

}  // namespace paxtest
