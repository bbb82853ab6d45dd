// remoteserver across hosts. Each test builds its own hosts: network namespaces with unique
// names, joined by veth pairs to a bridge in a namespace of their own (10.77.0.n/24, no real
// address anywhere), and removes them at the end. Every process is started by the test and
// every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_home.h"
#include "testing/tools.h"

extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;  // its standard input and output (pipes), when asked for
};

// The exit code of pid within ms (bounded), or -1 (then killed).
int WaitExit(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A line of a child's output within ms, or "".
std::string ReadLine(int fd, int ms) {
  std::string line;
  for (int waited = 0; waited < ms;) {
    char c;
    ssize_t r = read(fd, &c, 1);
    if (r == 1) {
      if (c == '\n') return line;
      line += c;
      continue;
    }
    if (r == 0) return line;
    usleep(10000);
    waited += 10;
  }
  return line;
}

// The live child processes of pid.
std::vector<int> Children(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<int> out;
  for (int child; in >> child;) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    if (text.find(") Z") == std::string::npos) out.push_back(child);
  }
  return out;
}

// Children(pid) once it has n entries (at most 30 s: only a hang fails).
std::vector<int> ChildrenWhenThereAre(pid_t pid, size_t n) {
  std::vector<int> c = Children(pid);
  for (int i = 0; i < 3000 && c.size() != n; ++i) {
    usleep(10000);
    c = Children(pid);
  }
  return c;
}

class Hosts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_FAIL() << "network namespaces need root (CI runs as root)";
    PAXTEST_REQUIRE_TOOL("ip");
    static int counter = 0;
    prefix_ = "pxrs" + std::to_string(getpid()) + "x" + std::to_string(++counter);
    Ip({"netns", "add", prefix_ + "-sw"});
    spaces_.push_back(prefix_ + "-sw");
    Ip({"-n", prefix_ + "-sw", "link", "add", "br0", "type", "bridge"});
    Ip({"-n", prefix_ + "-sw", "link", "set", "br0", "up"});
  }
  void TearDown() override {
    for (Child& c : children_) {
      if (c.pid > 0 && waitpid(c.pid, nullptr, WNOHANG) == 0) {
        kill(c.pid, SIGTERM);
        WaitExit(c.pid, 5000);
      }
      if (c.in >= 0) close(c.in);
      if (c.out >= 0) close(c.out);
    }
    // What our processes started inside our namespaces (workers) ends with them.
    for (const std::string& ns : spaces_) {
      std::istringstream pids(paxtest::RunTool({"ip", "netns", "pids", ns}).out);
      for (int pid; pids >> pid;) kill(pid, SIGKILL);
    }
    for (const std::string& ns : spaces_) paxtest::RunTool({"ip", "netns", "del", ns});
  }

  void Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    paxtest::ToolResult r = paxtest::RunTool(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // Host n (10.77.0.n) named name; its namespace.
  std::string AddHost(const std::string& name, int n) {
    std::string ns = prefix_ + "-" + name, port = "p" + std::to_string(n);
    Ip({"netns", "add", ns});
    spaces_.push_back(ns);
    Ip({"-n", prefix_ + "-sw", "link", "add", port, "type", "veth", "peer", "name", "e0", "netns",
        ns});
    Ip({"-n", prefix_ + "-sw", "link", "set", port, "master", "br0", "up"});
    Ip({"-n", ns, "addr", "add", "10.77.0." + std::to_string(n) + "/24", "dev", "e0"});
    Ip({"-n", ns, "link", "set", "e0", "up"});
    Ip({"-n", ns, "link", "set", "lo", "up"});
    Ip({"-n", ns, "route", "add", "default", "dev", "e0"});  // the broadcasts' way out
    return ns;
  }

  // Starts argv inside ns with PAXMERE_HOME home; pipes for its input and output when asked;
  // in the folder cwd when given.
  Child& Start(const std::string& ns, const std::string& home, std::vector<std::string> argv,
               bool pipes = false, const std::string& cwd = "") {
    std::vector<std::string> all{"/usr/sbin/ip", "netns", "exec", ns, "/usr/bin/env"};
    if (!cwd.empty()) all.push_back("--chdir=" + cwd);
    all.push_back("PAXMERE_HOME=" + home);
    if (const char* m = getenv("PAXMERE_MODULE_PATH"))
      all.push_back(std::string("PAXMERE_MODULE_PATH=") + m);
    all.insert(all.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& a : all) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    Child c;
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (pipes && pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, in[0], 0);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    }
    posix_spawn(&c.pid, all[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipes) {
      close(in[0]);
      close(out[1]);
      c.in = in[1];
      c.out = out[0];
      fcntl(c.out, F_SETFL, O_NONBLOCK);
    }
    children_.push_back(c);
    return children_.back();
  }

  // A settings folder of its own with a QZREPORT.INI.
  std::string Home(const std::string& name, const std::string& ini) {
    std::string dir = home_.Path(name);
    mkdir(dir.c_str(), 0700);
    std::string text;
    for (char ch : ini) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    std::ofstream(dir + "/QZREPORT.INI") << text;
    return dir;
  }

  // A manager on ns with the settings folder home; waits until its port is open.
  // env: more "NAME=value" settings of its environment.
  Child& StartManager(const std::string& ns, const std::string& home,
                      std::vector<std::string> options, std::vector<std::string> env = {}) {
    options.insert(options.begin(), REMOTESERVER_PROGRAM);
    options.insert(options.begin(), env.begin(), env.end());
    Child& c = Start(ns, home, options);
    for (int i = 0; i < 3000 && !Listening(ns, c.pid); ++i) usleep(10000);  // at most 30 s
    return c;
  }

  // Whether pid, inside ns, listens on the manager's port 3707: its own view of the sockets
  // (/proc/<pid>/net), read without starting a process (a start of "ip netns exec ... ss"
  // every 10 ms cost seconds a test under the sanitizers). ip netns exec and env exec in
  // place, so the child's pid is the manager's; until it has joined ns it sees the test's
  // own network, where another test's manager may listen.
  static bool Listening(const std::string& ns, pid_t pid) {
    struct stat joined {}, wanted {};
    const std::string proc = "/proc/" + std::to_string(pid);
    if (stat((proc + "/ns/net").c_str(), &joined) != 0 ||
        stat(("/run/netns/" + ns).c_str(), &wanted) != 0 || joined.st_ino != wanted.st_ino ||
        joined.st_dev != wanted.st_dev)
      return false;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
      // "sl local_address rem_address st ...": local port 3707 is hex 0E7B, 0A is LISTEN.
      std::ifstream in(proc + table);
      std::string line;
      std::getline(in, line);
      while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, state;
        fields >> sl >> local >> remote >> state;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, ":0E7B") == 0 && state == "0A")
          return true;
      }
    }
    return false;
  }

  std::vector<std::string> Job(const std::string& library, const std::string& name, int pause) {
    return {REMOTE_JOB_PROGRAM, std::string(PAXMERE_LIBDIR_TEST) + "/" + library, name,
            std::to_string(pause), paxtest::SourcePath("samples/forms/delivery_slip.frm"),
            paxtest::SourcePath("samples/data/delivery_slip.txt")};
  }

  // The PDF written into folder ("" when none).
  static std::string Pdf(const std::string& folder) {
    paxtest::ToolResult ls = paxtest::RunTool({"ls", folder});
    std::istringstream names(ls.out);
    for (std::string n; names >> n;)
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".pdf" || n.substr(n.size() - 4) == ".PDF"))
        return folder + "/" + n;
    return "";
  }
  static std::string Probe(const std::string& pdf) {
    paxtest::ToolResult text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"});
    paxtest::ToolResult pages = paxtest::RunTool({"pdftoppm", "-r", "30", "-gray", pdf});
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(pages.exit_code, 0);
    return text.out + "\n--\n" + pages.out;
  }

  // The direct job's pages, printed by printapi itself in this namespace.
  std::string Reference() {
    std::string out = home_.Path("reference-out");
    mkdir(out.c_str(), 0700);
    std::string home = Home("reference", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n");
    std::vector<std::string> argv = Job("libprintapi.so", "-", 0);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::string env_home = "PAXMERE_HOME=" + home;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "PAXMERE_HOME=", 13) != 0) env.push_back(*e);
    env.push_back(env_home.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data());
    EXPECT_EQ(WaitExit(pid, 60000), 0);
    std::string pdf = Pdf(out);
    EXPECT_FALSE(pdf.empty());
    return pdf.empty() ? "" : Probe(pdf);
  }

  std::string prefix_;
  std::vector<std::string> spaces_;
  std::deque<Child> children_;  // references stay valid
  paxtest::TempHome home_;
};

// The server host's settings: PDF into out, and the managers it believes.
std::string ServerIni(const std::string& out) {
  return "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out +
         "\n[RemoteServer]\nManagers=10.77.0.2\nAllow=10.77.0.0/24\n";
}
const char* kClientIni = "[ReportWriter]\nServerIO=ON\n[RemoteServer]\nManagers=10.77.0.2\n";

TEST_F(Hosts, JobForwardedToTheServerHostPrintsTheSamePages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string expected = Reference();
  ASSERT_FALSE(expected.empty());
  std::string client = AddHost("cli", 1), server = AddHost("srv", 2);
  std::string out = home_.Path("server-out"), server_tmp = home_.Path("server-tmp");
  mkdir(out.c_str(), 0700);
  mkdir(server_tmp.c_str(), 0700);
  std::string server_home = Home("server", ServerIni(out));
  Child& manager =
      StartManager(server, server_home, {"/SERVER", "/GROUP=PRINTHOST"}, {"TMPDIR=" + server_tmp});

  // A second manager on the same host ends at once with -1, and the first stays.
  Child& second = Start(server, server_home, {REMOTESERVER_PROGRAM, "/SERVER"});
  EXPECT_EQ(WaitExit(second.pid, 60000), 255);
  EXPECT_EQ(waitpid(manager.pid, nullptr, WNOHANG), 0);

  // By group name through the status datagrams, and by the host's address. A client that
  // names a spool file gets the PDF back under that name; one that names none leaves it in
  // the server host's [PDF] Directory. The name is relative to the client's folder, where
  // the server host's processes are not: a worker that wrote it itself would fail.
  struct Case {
    const char* what;
    const char* host;
    bool named;
  } cases[] = {{"a group, chosen by status", "PRINTHOST;NOSUCH", true},
               {"the address", "10.77.0.2", false}};
  std::string client_home = Home("client", kClientIni);
  std::string named = client_home + "/returned/job.pdf";
  mkdir((client_home + "/returned").c_str(), 0700);
  // The form's field names, read on the server host, arrive as texts of the client's.
  std::string fields;
  int nfields = 0;
  std::ifstream form(paxtest::SourcePath("samples/forms/delivery_slip.frm"));
  for (std::string line; std::getline(form, line);) {
    std::istringstream words(line);
    std::string word, number, name;
    if (words >> word >> number >> name && word == "Field") {
      fields += " " + name;
      ++nfields;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = Job("libifacelib.so", c.host, c.named ? 0 : -1);
    if (c.named) argv.push_back("returned/job.pdf");
    Child& job = Start(client, client_home, argv, true, client_home);
    if (!c.named) {
      EXPECT_EQ(ReadLine(job.out, 60000), "fields " + std::to_string(nfields) + fields);
    }
    EXPECT_EQ(WaitExit(job.pid, 60000), 0) << ReadLine(job.out, 100);
    std::string pdf = c.named ? named : Pdf(out);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(Probe(pdf), expected);
    if (c.named) {
      EXPECT_EQ(Pdf(out), "");
    }
    unlink(pdf.c_str());
    // Without a pool (CACHE 0) the job's worker ends with it, and its output folder too.
    EXPECT_EQ(ChildrenWhenThereAre(manager.pid, 0).size(), 0u);
    EXPECT_EQ(paxtest::RunTool({"ls", "-A", server_tmp}).out, "");
  }
}

TEST_F(Hosts, ForgedDatagramsNeitherDivertNorRefuseClients) {
  PAXTEST_REQUIRE_TOOL("python3");
  std::string client = AddHost("cli", 1), server = AddHost("srv", 2), forger = AddHost("bad", 3);
  std::string out = home_.Path("server-out");
  mkdir(out.c_str(), 0700);
  std::string server_home = Home("server", ServerIni(out));
  StartManager(server, server_home, {"/SERVER"});
  // The forger answers every status request with a better offer of its own and one in the
  // real manager's name, and keeps announcing the real manager's end and inflated counts.
  std::string log = home_.Path("forger.log");
  Start(forger, home_.dir(),
        {"/usr/bin/python3", paxtest::SourcePath("server/remoteserver/tests/forge_status.py"),
         log, "10.77.0.2"});
  for (int i = 0; i < 1000 && paxtest::ReadAll(log).empty(); ++i) usleep(10000);  // 10 s
  Child& job = Start(client, Home("client", kClientIni), Job("libifacelib.so", "*", 0), true);
  EXPECT_EQ(WaitExit(job.pid, 60000), 0) << ReadLine(job.out, 100);
  EXPECT_FALSE(Pdf(out).empty());  // printed by the real manager's worker
  std::string seen = paxtest::ReadAll(log);
  EXPECT_NE(seen.find("answered 10.77.0.1"), std::string::npos) << seen;  // it was in play
}

TEST_F(Hosts, ConnectionsOfBelievedManagersCountTowardsTheLimit) {
  PAXTEST_REQUIRE_TOOL("python3");
  std::string client = AddHost("cli", 1), server = AddHost("srv", 2), peer = AddHost("peer", 3);
  std::string out = home_.Path("server-out");
  mkdir(out.c_str(), 0700);
  std::string server_home = Home("server", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out +
                                               "\n[RemoteServer]\nManagers=10.77.0.2;10.77.0.3\nAllow=10.77.0.0/24\n");
  StartManager(server, server_home, {"/SERVER"});
  // A believed peer with 10 connections: together that is the limit, and a job is refused.
  std::string log = home_.Path("peer.log"), trigger = home_.Path("peer.idle");
  Start(peer, home_.dir(),
        {"/usr/bin/python3", paxtest::SourcePath("server/remoteserver/tests/peer_manager.py"),
         log, "10.77.0.2", trigger, "10.77.0.3"});
  auto logged = [&](const char* word) {
    for (int i = 0; i < 1000; ++i) {  // 10 s
      if (paxtest::ReadAll(log).find(word) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  };
  ASSERT_TRUE(logged("refusing"));
  std::string client_home = Home("client", kClientIni);
  Child& refused = Start(client, client_home, Job("libifacelib.so", "10.77.0.2", 0), true);
  EXPECT_EQ(WaitExit(refused.pid, 60000), 1);
  EXPECT_TRUE(Pdf(out).empty());
  // The peer's connections end: the manager accepts again.
  std::ofstream(trigger) << "";
  ASSERT_TRUE(logged("accepting"));
  Child& accepted = Start(client, client_home, Job("libifacelib.so", "10.77.0.2", 0), true);
  EXPECT_EQ(WaitExit(accepted.pid, 60000), 0) << ReadLine(accepted.out, 100);
  EXPECT_FALSE(Pdf(out).empty());
}

TEST_F(Hosts, WorkerKilledMidJobIsReplaced) {
  std::string client = AddHost("cli", 1), server = AddHost("srv", 2);
  std::string out = home_.Path("server-out");
  mkdir(out.c_str(), 0700);
  std::string server_home = Home("server", ServerIni(out));
  Child& manager = StartManager(server, server_home, {"/SERVER", "/CACHE=2"});
  std::string client_home = Home("client", kClientIni);
  Child& job = Start(client, client_home, Job("libifacelib.so", "10.77.0.2", 1), true);
  ASSERT_EQ(ReadLine(job.out, 60000), "paused");
  // The worker faults (a segmentation fault signal): it logs and ends, the job gets a status.
  std::vector<int> workers = Children(manager.pid);
  ASSERT_EQ(workers.size(), 1u);
  kill(workers[0], SIGSEGV);
  ASSERT_EQ(write(job.in, "\n", 1), 1);
  EXPECT_EQ(WaitExit(job.pid, 60000), 1);
  EXPECT_EQ(ReadLine(job.out, 1000).substr(0, 10), "fail KySet");
  std::string log = paxtest::ReadAll(server_home + "/remoteserver.log");
  EXPECT_NE(log.find(": Exception (ACCESS VIOLATION) occured in "), std::string::npos) << log;
  // The next client gets a new worker, and its job prints; the worker then waits in the
  // pool (CACHE=2), and the job after takes that same worker.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Child& next = Start(client, client_home, Job("libifacelib.so", "10.77.0.2", 0), true);
    EXPECT_EQ(WaitExit(next.pid, 60000), 0) << ReadLine(next.out, 100);
    std::vector<int> pooled = ChildrenWhenThereAre(manager.pid, 1);
    ASSERT_EQ(pooled.size(), 1u);
    EXPECT_NE(pooled[0], workers[0]);
    if (round == 0) workers.push_back(pooled[0]);
    else EXPECT_EQ(pooled[0], workers[1]);
  }
  EXPECT_FALSE(Pdf(out).empty());
}

}  // namespace
