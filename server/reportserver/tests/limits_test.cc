// What a peer can take from the report server: memory for the requests it announces, time
// for a request it sends slowly, processes for connections it holds open, and the private
// folders of connection processes killed mid-job; and the command line's answers to bad
// options. A real server process on a loopback port against the stand-in print API.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "server_harness.h"
#include "testing/tools.h"

namespace rsvlimits {
namespace {

using namespace rsvtest;

const std::string kStandIns = std::string("PAXMERE_MODULE_OVERRIDE=") + SERVER_TEST_MODULES;

// Resident memory of a process in KiB; -1 when it cannot be read.
long ResidentKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// The bytes queued unread at the server's end of the connection from client_port to
// server_port (/proc/net/tcp: "local remote st tx_queue:rx_queue", ports in hex); -1 when
// the connection is not listed.
long UnreadAtServer(int server_port, int client_port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues;
    f >> slot >> local >> remote >> state >> queues;
    auto port = [](const std::string& a) { return static_cast<int>(strtol(a.c_str() + a.find(':') + 1, nullptr, 16)); };
    if (port(local) == server_port && port(remote) == client_port)
      return strtol(queues.c_str() + queues.find(':') + 1, nullptr, 16);
  }
  return -1;
}

// Waits (30 s at most: only a hang fails) until done() holds.
template <typename Done>
bool WaitUntil(Done done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    usleep(25000);
  }
  return done();
}

// Waits until the server serves nobody: the connection that found it ready is accepted
// before any later one, so once a later one is answered and closed, no child stays behind.
void Settle(Server& server) {
  {
    Client c(server.port());
    c.Begin(0);
    ASSERT_GT(c.Call(), 0);
  }
  ASSERT_EQ(server.WaitNoChildren(), 0);
}

class Limits : public paxtest::HomeTest {};

// The fault: the server allocated a request's announced length (up to 64 MiB) before any
// byte of it came, so 8 connections that announced and sent nothing cost 535 MB. The block
// now grows with the bytes that arrive.
TEST_F(Limits, AnnouncedRequestsCostWhatWasSent) {
  // The peers' first requests stay unfinished while they are measured: no deadline cuts them.
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nFirstRequestTimeout=0\n");
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Settle(server);
  Client idle(server.port());
  idle.Begin(0);
  ASSERT_GT(idle.Call(), 0);
  std::vector<pid_t> before = ChildPidsOf(server.pid());
  ASSERT_EQ(before.size(), 1u);
  const long baseline = ResidentKib(before[0]);
  ASSERT_GT(baseline, 0);
  constexpr int kPeers = 8;
  std::vector<std::unique_ptr<Client>> peers;
  const std::string announce = std::string("\x04\0\0\0", 4) + std::string(4096, 'x');  // 64 MiB
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(peers.back()->connected());
    peers.back()->SendRaw(announce);
  }
  // Each serving process has read what its peer sent and waits for the rest.
  for (auto& p : peers) {
    int client_port = LocalPort(p->fd());
    EXPECT_TRUE(WaitUntil([&] { return UnreadAtServer(server.port(), client_port) == 0; }));
  }
  std::vector<pid_t> children = ChildPidsOf(server.pid());
  ASSERT_EQ(children.size(), static_cast<size_t>(kPeers + 1));
  for (pid_t child : children) {
    long kib = ResidentKib(child);
    EXPECT_LT(kib, baseline + 4096) << "a serving process holds " << kib << " KiB";
  }
}

// The fault: each receive restarted the wait, so a peer sending a byte a second held its
// process for ever. A request must be whole within RequestTimeout seconds of its first
// byte; other clients are served meanwhile.
TEST_F(Limits, SlowPeerIsCutAtItsDeadline) {
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nRequestTimeout=2\n");
  Server server(home, {"-W1"}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Settle(server);
  Client slow(server.port());
  ASSERT_TRUE(slow.connected());
  std::atomic<bool> cut{false};
  const auto start = std::chrono::steady_clock::now();
  // A 16-byte request, one byte every 300 ms: 4.8 s in all, past the deadline of 2 s.
  std::thread drip([&] {
    for (int i = 0; i < 20 && !cut; ++i) {
      char b = i == 3 ? 16 : 0;
      if (send(slow.fd(), &b, 1, MSG_NOSIGNAL) != 1) break;
      usleep(300000);
    }
  });
  {
    // A whole job of another client is printed while the slow peer drips.
    Client other(server.port(), "127.0.0.2");  // another host: its file comes back
    other.Begin(1);
    ASSERT_GT(other.Call(), 0);
    auto& form = other.Begin(3);
    form.writeString("F.FRM");
    form.writeInt(1);
    EXPECT_EQ(other.Call(), 0);
    auto& size = other.Begin(5);
    size.writeString("SIZE");
    size.writeString("300");
    EXPECT_EQ(other.Call(), 0);
    other.Begin(2).writeInt(0);  // KyQuit, the file inside the reply
    ASSERT_EQ(other.Exchange(), 0);
    int32_t status = -1, bytes = -1;
    other.ctx.Protect([&] {
      status = other.reply.readInt();
      bytes = other.reply.readInt();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bytes, 300);
  }
  EXPECT_TRUE(slow.Closed());
  cut = true;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  drip.join();
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 30.0);  // the idle wait of -W1 would be 60 s per byte
  EXPECT_NE(server.Log().find("TIMEOUT"), std::string::npos) << server.Log();
}

// The accept queue's length of the server's listening socket (/proc/net/tcp lists a LISTEN
// socket, state 0A, with its queue as rx_queue); -1 when it is not listed.
long ListenQueue(int server_port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues;
    f >> slot >> local >> remote >> state >> queues;
    if (state == "0A" && strtol(local.c_str() + local.find(':') + 1, nullptr, 16) == server_port)
      return strtol(queues.c_str() + queues.find(':') + 1, nullptr, 16);
  }
  return -1;
}

// n connections, each answered once, so each holds a place of the server.
void Hold(Server& server, int n, std::vector<std::unique_ptr<Client>>* held) {
  for (int i = 0; i < n; ++i) {
    held->push_back(std::make_unique<Client>(server.port()));
    held->back()->Begin(0);
    ASSERT_GT(held->back()->Call(), 0);
  }
}

// The fault: connections were unbounded (1,000 idle ones cost 1.05 GB), and then each one past
// MaxConnections was refused (-4971 at the client). At the bound the server now stops
// accepting: a new client waits in the listen queue, no process more, and is served as soon
// as a connection ends.
TEST_F(Limits, ConnectionsPastTheBoundWaitTheirTurn) {
  // A waiting client sends its first request only when its turn in the loop below comes,
  // however slow the machine: no first-request deadline here.
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nMaxConnections=3\nFirstRequestTimeout=0\n");
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Settle(server);
  std::vector<std::unique_ptr<Client>> held;
  ASSERT_NO_FATAL_FAILURE(Hold(server, 3, &held));
  constexpr int kWaiting = 20;
  std::vector<std::unique_ptr<Client>> waiting;
  for (int i = 0; i < kWaiting; ++i) {
    waiting.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(waiting.back()->connected());
    waiting.back()->Begin(0);
  }
  EXPECT_TRUE(WaitUntil([&] { return ListenQueue(server.port()) == kWaiting; }))
      << ListenQueue(server.port());
  EXPECT_EQ(ChildrenOf(server.pid()), 3);
  held.clear();  // places free up: every waiting client is served in turn, and leaves
  for (auto& w : waiting) {
    EXPECT_GT(w->Call(), 0);
    w.reset();
  }
  EXPECT_EQ(server.Log().find("Refuse  Socket"), std::string::npos) << server.Log();
}

// The fault: 64 peers that connect and send nothing held every place for the whole receive
// time-out (15 minutes), and every other client was refused. A connection's first request has
// a short deadline: the idle peers are cut off (and see the end of the stream), and a good
// client's 30 jobs, each a connection of its own that waits its turn, all come back.
TEST_F(Limits, IdlePeersGiveTheirPlacesUp) {
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nMaxConnections=64\nFirstRequestTimeout=1\n");
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Settle(server);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Client>(server.port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  for (int job = 0; job < 30; ++job) {
    Client c(server.port());
    c.Begin(1);  // KyInit
    int handle = c.Call();
    ASSERT_GT(handle, 0) << "job " << job;
    c.Begin(2);  // KyQuit
    EXPECT_EQ(c.Call(), 0) << "job " << job;
  }
  for (auto& peer : idle) EXPECT_TRUE(peer->Closed());
  EXPECT_NE(server.Log().find("TIMEOUT"), std::string::npos) << server.Log();
}

// One peer address holds at most MaxConnectionsPerPeer places; the one past them is refused
// at once and logged, the others' places stay theirs.
TEST_F(Limits, OnePeerHoldsAtMostItsShare) {
  home.WriteIni("QZREPORT.INI", "[ReportServer]\nMaxConnectionsPerPeer=2\n");
  Server server(home, {}, {kStandIns});
  ASSERT_TRUE(server.ready());
  Settle(server);
  std::vector<std::unique_ptr<Client>> held;
  ASSERT_NO_FATAL_FAILURE(Hold(server, 2, &held));
  Client extra(server.port());
  ASSERT_TRUE(extra.connected());
  EXPECT_TRUE(extra.Closed());
  EXPECT_NE(server.Log().find("(2 connections of the peer)"), std::string::npos) << server.Log();
  for (auto& h : held) {
    h->Begin(0);
    EXPECT_GT(h->Call(), 0);
  }
  held.pop_back();
  EXPECT_TRUE(WaitUntil([&] { return ChildrenOf(server.pid()) == 1; }));
  Client again(server.port());
  again.Begin(0);
  EXPECT_GT(again.Call(), 0);
}

// The fault: a connection process killed mid-job left its private folder for ever. The
// listener removes the folders of processes that are gone as connections end, only those.
TEST_F(Limits, FoldersOfKilledConnectionsAreRemoved) {
  const std::string tmp = home.Path("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  paxtest::ProcessFolders folders;
  ASSERT_NO_FATAL_FAILURE(paxtest::MakeProcessFolders(tmp, "sqz_", "default", &folders));
  const std::string &stale = folders.stale, &live = folders.live;
  char name[64];
  Server server(home, {}, {kStandIns, "TMPDIR=" + tmp});
  ASSERT_TRUE(server.ready());
  Settle(server);
  Client c(server.port());
  c.Begin(1);
  int handle = c.Call();
  ASSERT_GT(handle, 0);
  auto& r = c.Begin(51);  // a spool file name: the private folder is made
  r.writeString("job.prn");
  ASSERT_EQ(c.Call(), 0);
  std::vector<pid_t> children = ChildPidsOf(server.pid());
  ASSERT_EQ(children.size(), 1u);
  snprintf(name, sizeof name, "sqz_%x_", static_cast<unsigned>(children[0]));
  auto folders_of = [&](const char* prefix) {
    int n = 0;
    if (DIR* d = opendir(tmp.c_str())) {
      while (dirent* e = readdir(d)) n += strncmp(e->d_name, prefix, strlen(prefix)) == 0;
      closedir(d);
    }
    return n;
  };
  ASSERT_EQ(folders_of(name), 1);
  ASSERT_EQ(kill(children[0], SIGKILL), 0);
  EXPECT_TRUE(WaitUntil([&] { return folders_of(name) == 0; }));
  struct stat st {};
  EXPECT_NE(stat(stale.c_str(), &st), 0);  // its process is gone too
  EXPECT_EQ(stat(live.c_str(), &st), 0);   // this test's process is not
}

// The fault: bad options were taken silently (-Z exited 0, -P99999 listened on 34463, -Pabc
// on 4141, --help said "invalid option" and exited 0).
TEST_F(Limits, BadOptionsExitWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* error;  // the line before the usage on stderr; null: the usage on stdout
  };
  const Case cases[] = {
      {{"-Z"}, 2, "reportserver: invalid option: -Z\n"},
      {{"-x"}, 2, "reportserver: invalid option: -x\n"},
      {{"-P99999"}, 2, "reportserver: invalid port number: -P99999\n"},
      {{"-Pabc"}, 2, "reportserver: invalid port number: -Pabc\n"},
      {{"-P0"}, 2, "reportserver: invalid port number: -P0\n"},
      {{"-W"}, 2, "reportserver: invalid time-out: -W\n"},
      {{"-T5m"}, 2, "reportserver: invalid time-out: -T5m\n"},
      {{"-L"}, 2, "reportserver: missing log file name: -L\n"},
      {{"stray"}, 2, "reportserver: invalid option: stray\n"},
      {{"-Sx"}, 2, "reportserver: invalid option: -Sx\n"},
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"-H"}, 0, nullptr},
      {{"-P4000", "-?"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{REPORTSERVER_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    paxtest::ToolResult r = paxtest::RunTool(argv);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
    const std::string& usage = c.error ? r.err : r.out;
    if (c.error) {
      EXPECT_EQ(usage.rfind(c.error, 0), 0u) << usage;
      EXPECT_EQ(r.out, "") << c.args[0];
    }
    EXPECT_NE(usage.find("  usage: reportserver [options]\n"), std::string::npos) << c.args[0];
    // Every option the units use is listed.
    EXPECT_NE(usage.find("    -S    ... run as a service (systemd), in the foreground\n"),
              std::string::npos);
  }
}

// The fault: the -L log followed a link planted under its name.
TEST_F(Limits, LogFollowsNoLink) {
  const std::string target = home.Path("target");
  std::ofstream(target) << "";
  ASSERT_EQ(symlink(target.c_str(), home.Path("link.log").c_str()), 0);
  std::string cmd = std::string(REPORTSERVER_PROGRAM) + " -K -P" + std::to_string(FreePort()) +
                    " -L" + home.Path("link.log") + " 2>/dev/null";
  int st = system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(st), 1);  // no server to stop: an error line was to be logged
  EXPECT_EQ(paxtest::ReadAll(target), "");
  std::string log = home.Path("own.log");
  cmd = std::string(REPORTSERVER_PROGRAM) + " -K -P" + std::to_string(FreePort()) + " -L" + log;
  st = system(cmd.c_str());
  struct stat sb {};
  ASSERT_EQ(stat(log.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace rsvlimits
