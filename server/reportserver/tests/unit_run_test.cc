// The report server as its systemd unit runs it, where no systemd can start the unit (no
// systemd as process 1 in CI): the programs installed with cmake --install into a private
// prefix, the unit read from there, and its ExecStart run as a user of its own (not root)
// with the unit's environment, state and working folder and umask. A client on another
// host prints a job with a form found in the state folder and gets its PDF back.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <sstream>

#include "server_harness.h"
#include "testing/tools.h"

namespace rsvunit {
namespace {

using rsvtest::Python;

constexpr uid_t kServiceUser = 65534;  // stands in for the user systemd makes

const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\r\n"
    "Field 1 TITLE 0 30 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 1 80 \"\" 0\r\n"
    "Field 2 PAGENO 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 1 80 \"\" 0\r\n";

// The [Service] lines of a unit: key to its values in order.
std::multimap<std::string, std::string> ServiceLines(const std::string& path) {
  std::multimap<std::string, std::string> lines;
  std::ifstream in(path);
  std::string line;
  bool service = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') service = line == "[Service]";
    size_t eq = line.find('=');
    if (service && eq != std::string::npos && line[0] != '#')
      lines.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

class ServiceUnit : public paxtest::HomeTest {};

TEST_F(ServiceUnit, ServerRunAsItsUnitPrintsAJobForAClient) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the server as a user of its own";
#ifdef REPORTSERVER_SANITIZED
  GTEST_SKIP() << "the plain build installs and runs it (as the install test)";
#endif
  for (const char* t : {"python3", "pdftotext"}) PAXTEST_REQUIRE_TOOL(t);
  const std::string prefix = home.Path("prefix");
  paxtest::ToolResult r =
      paxtest::RunTool({PAXMERE_CMAKE, "--install", PAXMERE_BUILD_DIR, "--prefix", prefix});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto unit = ServiceLines(prefix + "/lib/systemd/system/reportserver.service");
  ASSERT_EQ(unit.count("ExecStart"), 1u);
  ASSERT_EQ(unit.count("StateDirectory"), 1u);
  EXPECT_EQ(unit.find("User"), unit.end());  // no fixed user: systemd makes one
  EXPECT_EQ(unit.find("DynamicUser")->second, "yes");

  // %S, the state root; the service's own /tmp.
  chmod(home.dir().c_str(), 0755);
  const std::string root = home.Path("state"), tmp = home.Path("private-tmp");
  const std::string state = root + "/" + unit.find("StateDirectory")->second;
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  for (const std::string& d : {state, tmp, state + "/out"}) {
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    ASSERT_EQ(chown(d.c_str(), kServiceUser, kServiceUser), 0);
  }
  std::ofstream(state + "/QZREPORT.INI")
      << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << state << "/out\r\n";
  std::ofstream(state + "/JOB.FRM") << kForm;
  for (const char* f : {"/QZREPORT.INI", "/JOB.FRM"})
    ASSERT_EQ(chown((state + f).c_str(), kServiceUser, kServiceUser), 0);

  std::vector<std::string> argv;
  std::istringstream exec(unit.find("ExecStart")->second);
  for (std::string w; exec >> w;) argv.push_back(w);
  ASSERT_EQ(argv[0], prefix + "/bin/reportserver");
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TMPDIR=" + tmp};
  for (auto [it, end] = unit.equal_range("Environment"); it != end; ++it)
    env.push_back(Replace(it->second, "%S", root));
  for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})  // sanitizer builds
    if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  const std::string cwd = Replace(unit.find("WorkingDirectory")->second, "%S", root);
  const std::string log = home.Path("service.log");

  // A free port can be taken by another test before the server binds it: the server then
  // exits, and another port is chosen (as the test harness's servers do).
  int port = 0;
  pid_t pid = -1;
  bool up = false;
  for (int attempt = 0; attempt < 3 && !up; ++attempt) {
    port = rsvtest::FreePort();
    std::vector<std::string> args = argv;
    args.push_back("-P" + std::to_string(port));
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> av, ev;
      for (auto& a : args) av.push_back(a.data());
      av.push_back(nullptr);
      for (auto& e : env) ev.push_back(e.data());
      ev.push_back(nullptr);
      dup2(out, 1);
      dup2(out, 2);
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      if (setgroups(0, nullptr) != 0 || setgid(kServiceUser) != 0 || setuid(kServiceUser) != 0 ||
          chdir(cwd.c_str()) != 0)
        _exit(126);
      umask(077);
      execve(av[0], av.data(), ev.data());
      _exit(127);
    }
    close(out);
    bool exited = false;
    for (int i = 0; i < 1200 && !up && !exited; ++i) {
      exited = waitpid(pid, nullptr, WNOHANG) == pid;  // it could not bind: another port
      int fd = exited ? -1 : rsvtest::Connect(port);
      if (fd >= 0) {
        close(fd);
        up = true;
      } else if (!exited) {
        usleep(25000);
      }
    }
    if (!exited) break;  // up, or hung: no second server
  }
  ASSERT_TRUE(up) << paxtest::ReadAll(log);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, uid;
  while (std::getline(status, line))
    if (line.rfind("Uid:", 0) == 0) uid = line;
  EXPECT_NE(uid.find("\t65534\t"), std::string::npos) << uid;

  // The form by its bare name: found in the working folder, the state folder.
  const std::string returned = home.Path("returned.pdf");
  r = paxtest::RunTool({Python(), std::string(REPORTSERVER_TEST_DIR) + "/reference_client.py",
                        "job", "--port", std::to_string(port), "--form", "JOB.FRM", "--pages", "2",
                        "--source", "127.0.0.2", "--out", returned});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << paxtest::ReadAll(log);
  EXPECT_NE(r.out.find("\"quit\": 0"), std::string::npos) << r.out;
  paxtest::ToolResult text = paxtest::RunTool({"pdftotext", "-layout", returned, "-"});
  for (const char* n : {"1 / 2", "2 / 2", "Report server page"})
    EXPECT_NE(text.out.find(n), std::string::npos) << n << "\n" << text.out;
  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << paxtest::ReadAll(log);
}

}  // namespace
}  // namespace rsvunit
