// The private PostgreSQL server of the database tests (see testing/postgres.h).
#include "testing/postgres.h"

#include <glob.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace paxtest {

namespace {

// A loopback port nobody listens on now.
int FreePort() {
  // The port in the address stays 0, so bind lets the kernel choose one and getsockname reads it
  // back. Closing the socket frees it for the server; 0 means failure.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// The newest installed server's program folder.
std::string ServerBin() {
  glob_t g{};
  std::string best;
  if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    std::vector<std::string> found(g.gl_pathv, g.gl_pathv + g.gl_pathc);
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      // The path before the version is 20 characters long, so atoi starts at the version.
      // Comparing numbers puts 9 before 16, which comparing text would not.
      return atoi(a.c_str() + 20) < atoi(b.c_str() + 20);
    });
    // Cuts the 6 characters of "initdb".
    best = found.back().substr(0, found.back().size() - 6);  // ends in "/"
  }
  globfree(&g);
  return best;
}

}  // namespace

// As root the tool is started through runuser, because initdb and pg_ctl refuse to run as root.
// as_postgres_ must therefore be set before the first call.
ToolResult PrivatePostgres::Run(const std::string& tool,
                                const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (as_postgres_) argv = {"runuser", "-u", "postgres", "--"};
  argv.push_back(bin_ + tool);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(argv);
}

// A failed step leaves its reason in error_ and returns without throwing. The destructor still
// runs then, and dir_ and running_ tell it what there is to undo.
PrivatePostgres::PrivatePostgres() {
  namespace fs = std::filesystem;
  bin_ = ServerBin();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server installed";
    return;
  }
  char tmpl[] = "/tmp/paxpg-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  std::mt19937_64 rng(std::random_device{}());
  password_ = "pw" + std::to_string(rng() % 1000000000000ULL);
  { std::ofstream(dir_ + "/pwfile") << password_ << "\n"; }
  as_postgres_ = geteuid() == 0;
  // mkdtemp makes the folder for its owner alone, so postgres must own it, and the password file
  // already in it, before initdb runs.
  if (as_postgres_) RunTool({"chown", "-R", "postgres", dir_});
  ToolResult r =
      Run("initdb", {"-D", dir_ + "/data", "-U", user_, "--auth=scram-sha-256",
                     "--pwfile=" + dir_ + "/pwfile", "-E", "UTF8", "--locale=C", "--no-sync"});
  if (r.exit_code != 0) {
    error_ = "initdb: " + r.err;
    return;
  }
  port_ = FreePort();
  // -w waits until the server is up, and -k puts its socket in the private folder. fsync is off
  // because the data is thrown away.
  r = Run("pg_ctl", {"-D", dir_ + "/data", "-l", dir_ + "/log", "-w", "-o",
                     "-p " + std::to_string(port_) + " -k " + dir_ +
                         " -c listen_addresses=127.0.0.1 -c fsync=off",
                     "start"});
  if (r.exit_code != 0) {
    // The log is copied into the error because the destructor deletes it with the folder.
    std::ifstream log(dir_ + "/log");
    error_ = "pg_ctl start: " + r.err + std::string(std::istreambuf_iterator<char>(log), {});
    return;
  }
  running_ = true;
}

PrivatePostgres::~PrivatePostgres() {
  // The server must stop before its files are removed. An immediate stop skips the clean shutdown,
  // which data about to be deleted does not need.
  if (running_) Run("pg_ctl", {"-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
  if (!dir_.empty()) {
    // With an error code remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// Holds no user or password; the caller has to supply them.
std::string PrivatePostgres::OdbcConnect() const {
  return "DRIVER={PostgreSQL ANSI};SERVER=127.0.0.1;PORT=" + std::to_string(port_) +
         ";DATABASE=postgres";
}

// Prints bare rows without headers, columns split by "|", so select 1,2 gives 1|2. ON_ERROR_STOP
// makes a failed statement show in the exit code. The two variables are unset afterwards, not
// restored to earlier values.
ToolResult PrivatePostgres::Psql(const std::string& sql, const std::string& encoding) const {
  setenv("PGPASSWORD", password_.c_str(), 1);
  setenv("PGCLIENTENCODING", encoding.c_str(), 1);
  ToolResult r =
      RunTool({"psql", "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
               std::to_string(port_), "-U", user_, "-d", "postgres", "-c", sql});
  unsetenv("PGPASSWORD");
  unsetenv("PGCLIENTENCODING");
  return r;
}

}  // namespace paxtest
