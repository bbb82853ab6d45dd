// The roles' parts that need no second host: the command line, the one-manager check and
// the manager present test (no rights needed), the channel's socket hand-over, and the
// systemd unit.
#include <arpa/inet.h>
#include <link.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>

#include <string>
#include <vector>

#include "channel.h"
#include "options.h"
#include "remotelink/link_codec.h"
#include "remotelink/link_io.h"
#include "platform/sync.h"
#include "requestblock/request_block.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

extern char** environ;

namespace {

rsv::Options Parse(std::vector<std::string> words) {
  std::vector<char*> argv{const_cast<char*>("remoteserver")};
  for (std::string& w : words) argv.push_back(w.data());
  return rsv::ParseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(RemoteOptions, Words) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    rsv::Role role;
    std::string address, port;  // the manager's, or the client's host and port
    int cache_max, cache_initial;
  } cases[] = {
      {"none: a local server", {}, rsv::Role::kLocal, "", "", 0, 0},
      {"every address, port 4000", {"/SERVER=:4000"}, rsv::Role::kManager, "", "4000", 0, 0},
      {"client of host1:4000", {"-client=host1:4000"}, rsv::Role::kClient, "host1", "4000", 0, 0},
      {"the later of SERVER and CLIENT", {"/CLIENT=*", "/SERVER"}, rsv::Role::kManager, "", "", 0,
       0},
      {"CLIENT without a value", {"/CLIENT"}, rsv::Role::kClient, "localhost", "", 0, 0},
      {"CACHE=40:50 gives 32 and 32", {"/SERVER", "/CACHE=40:50"}, rsv::Role::kManager, "", "",
       32, 32},
      {"CACHE=4 starts none", {"/SERVER", "/CACHE=4"}, rsv::Role::kManager, "", "", 4, 0},
      {"a word without - or / is ignored", {"SERVER"}, rsv::Role::kLocal, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rsv::Options o = Parse(c.words);
    EXPECT_EQ(o.role, c.role);
    if (o.role == rsv::Role::kManager) {
      EXPECT_EQ(o.server_address, c.address);
      EXPECT_EQ(o.server_port, c.port);
    } else if (o.role == rsv::Role::kClient) {
      EXPECT_EQ(o.host, c.address);
      EXPECT_EQ(o.host_port, c.port);
    }
    EXPECT_EQ(o.cache_max, c.cache_max);
    EXPECT_EQ(o.cache_initial, c.cache_initial);
  }
  rsv::Options o = Parse({"/BIND=10.0.0.5:99", "/GROUP=sales;Tokyo"});
  EXPECT_EQ(o.bind_address, "10.0.0.5");  // the port of BIND is not used
  EXPECT_EQ(o.groups, (std::vector<std::string>{"SALES", "TOKYO"}));
}

// A CACHE value that is not a number is refused before anything starts, as an unknown option
// is: the fault was a server that ran with "abc" read as a pool of 0.
TEST(RemoteOptions, UnreadableCacheValueIsRefused) {
  struct Case {
    std::vector<std::string> words;
    bool refused;
  } cases[] = {
      {{"/SERVER", "/CACHE=abc"}, true}, {{"/SERVER", "-cache=4:x"}, true},
      {{"/SERVER", "/CACHE="}, true},    {{"/SERVER", "/CACHE"}, true},
      {{"/SERVER", "/CACHE=-1"}, true},  {{"/SERVER", "/CACHE=4:"}, true},
      {{"/SERVER", "/CACHE=40:50"}, false}, {{"/SERVER", "/CACHE=4"}, false},
      {{"/SERVER"}, false},
  };
  for (Case& c : cases) {
    std::vector<char*> argv{const_cast<char*>("remoteserver")};
    for (std::string& w : c.words) argv.push_back(w.data());
    const char* bad = rsv::BadOptionValue(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(bad != nullptr, c.refused) << c.words.back();
    if (bad) {
      EXPECT_EQ(std::string(bad), c.words.back());
    }
  }
  paxtest::ToolResult r = paxtest::RunTool({REMOTESERVER_PROGRAM, "/SERVER", "/CACHE=abc"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("remoteserver: bad value: /CACHE=abc", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("usage:"), std::string::npos);
}

TEST(RemoteOptions, PortTexts) {
  EXPECT_EQ(rlink::ResolvePort("", false), 0);
  EXPECT_EQ(rlink::ResolvePort("4000", false), 4000);
  EXPECT_EQ(rlink::ResolvePort("0x10", false), 16);
  EXPECT_EQ(rlink::ResolvePort("010", false), 8);
  EXPECT_EQ(rlink::ResolvePort("qzreport", false), 3707);
  EXPECT_EQ(rlink::ResolvePort("qzreport", true), 3709);
  EXPECT_EQ(rlink::ResolvePort("no-such-service", false), 0);
  uint32_t a = 1;
  EXPECT_TRUE(rlink::ResolveAddress("", &a));
  EXPECT_EQ(a, 0u);
  EXPECT_TRUE(rlink::ResolveAddress("*", &a));
  EXPECT_EQ(a, 0xFFFFFFFFu);
  EXPECT_TRUE(rlink::ResolveAddress("10.1.2.3", &a));
  EXPECT_EQ(a, 0x0A010203u);
  // The believed managers: "*" and empty names are nobody.
  EXPECT_EQ(rlink::ResolveHostList("10.1.2.3;*;;127.0.0.1"),
            (std::vector<uint32_t>{0x0A010203u, 0x7F000001u}));
  EXPECT_TRUE(rlink::ResolveHostList("*").empty());
}

class ManagerCheck : public paxtest::HomeTest {};

TEST_F(ManagerCheck, OneManagerPerHostAndSettingsFolder) {
  EXPECT_FALSE(rlink::ManagerPresent());
  int held = rlink::ClaimManager();
  ASSERT_GE(held, 0);
  EXPECT_TRUE(rlink::ManagerPresent());  // asked as anyone: no rights are needed
  EXPECT_LT(rlink::ClaimManager(), 0);
  close(held);
  EXPECT_FALSE(rlink::ManagerPresent());
  // The program itself: a second manager ends with -1.
  held = rlink::ClaimManager();
  paxtest::ToolResult r = paxtest::RunTool({REMOTESERVER_PROGRAM, "/SERVER=127.0.0.1:0"});
  EXPECT_EQ(r.exit_code, 255);
  close(held);
}

// The fault: the manager lock was an abstract socket named from the user id and a hash of
// the home path, which another user could bind first. It is a socket file in the settings
// folder now; one that is not our own is refused, never taken for a manager.
TEST_F(ManagerCheck, LockOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of a second user";
  std::string path = rlink::ManagerSocketName();
  EXPECT_EQ(path.rfind(home.dir(), 0), 0u);
  int squat = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof sa.sun_path);
  memcpy(sa.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(squat, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(squat, 4), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(rlink::ManagerPresent());
  EXPECT_LT(rlink::ClaimManager(), 0);
  close(squat);
  unlink(path.c_str());
  int held = rlink::ClaimManager();
  ASSERT_GE(held, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // the user's alone
  close(held);
}

// A local server whose instance block cannot be made shows the system's box (a log line here,
// through a preloaded log sink) with the program path as caption, and ends with -1. The block
// is taken first, at another size, under the pid the server will have.
// The preload list of the sink: under AddressSanitizer its runtime must come first in it.
std::string SinkPreload() {
  std::string list;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libasan.so") != std::string::npos)
          *static_cast<std::string*>(data) = name + ":";
        return 0;
      },
      &list);
  return list + LOG_SINK_LIBRARY;
}

TEST_F(ManagerCheck, BlockThatCannotBeMadeIsShownAndEndsTheServer) {
  const std::string log = home.Path("sink.log");
  const std::string preload = SinkPreload();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!SmlCreate(kyreq::InstanceName(static_cast<uint32_t>(getpid())).c_str(), 16, nullptr))
      _exit(100);
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv("PAXMERE_TEST_LOG", log.c_str(), 1);
    execl(REMOTESERVER_PROGRAM, REMOTESERVER_PROGRAM, static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (const std::string& n : sml::ObjectNames(kyreq::InstanceName(static_cast<uint32_t>(child))))
    plat::UnlinkNamedObjects(n);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  char path[4096] = {};
  ASSERT_NE(realpath(REMOTESERVER_PROGRAM, path), nullptr);
  // "ﾒﾓﾘ･ﾘｿｰｽ の生成に失敗しました" in Shift-JIS.
  const std::string box = std::string("[MessageBox] ") + path +
                          ": \xD2\xD3\xD8\xA5\xD8\xBF\xB0\xBD \x82\xCC\x90\xB6\x90\xAC\x82\xC9"
                          "\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
  std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find(box), std::string::npos) << text;
}

int UdpFrom(const char* source) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

void SendStatusRequest(int fd, uint16_t port) {
  unsigned char out[rlink::kDatagramSize];
  rlink::EncodeDatagram({0, 0, rlink::StatusRecord{}}, out);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

uint16_t PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// The fault: the manager took connections and status requests from any peer (one at
// 127.0.0.9 ran KyLoadDriver, KyInit and KyQuit). A peer outside [RemoteServer] Allow gets
// nothing, on TCP or UDP. And the folders that workers killed mid-job left are removed.
TEST_F(ManagerCheck, PeersOutsideTheAllowListGetNothing) {
  int tcp_port = 0;
  close(paxtest::ListenLoopback(&tcp_port));
  int probe = UdpFrom("127.0.0.1");
  const uint16_t tcp = static_cast<uint16_t>(tcp_port), udp = PortOf(probe);
  close(probe);
  std::ofstream(home.Path("QZREPORT.INI"))
      << "[RemoteServer]\r\nAllow=127.0.0.1\r\nStatusPort=" << udp << "\r\n";
  std::string server = "/SERVER=127.0.0.1:" + std::to_string(tcp);
  char* argv[] = {const_cast<char*>(REMOTESERVER_PROGRAM), server.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, home.Path("manager.err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Private folders of workers: one of a process that is gone, which the manager removes
  // at its start (before it answers anyone), and one of a live process, which it keeps.
  const std::string tmp = home.Path("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  paxtest::ProcessFolders folders;
  ASSERT_NO_FATAL_FAILURE(
      paxtest::MakeProcessFolders(tmp, "paxmere-output-", "SPOOL.OUT", &folders));
  const std::string &stale = folders.stale, &live = folders.live;
  std::vector<std::string> env_text{"TMPDIR=" + tmp};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env_text.push_back(*e);
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&pid, REMOTESERVER_PROGRAM, &fa, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&fa);
  int allowed = UdpFrom("127.0.0.1"), outsider = UdpFrom("127.0.0.9");
  unsigned char in[rlink::kDatagramSize + 1];
  // The manager answers its allowed peer once it runs (30 s at most).
  bool up = false;
  for (int i = 0; i < 300 && !up; ++i) {
    SendStatusRequest(allowed, udp);
    pollfd p{allowed, POLLIN, 0};
    up = poll(&p, 1, 100) == 1 && recv(allowed, in, sizeof in, 0) == rlink::kDatagramSize;
  }
  ASSERT_TRUE(up);
  struct stat st {};
  EXPECT_NE(stat(stale.c_str(), &st), 0);
  EXPECT_EQ(stat(live.c_str(), &st), 0);
  // Asked by the outsider first, then by the allowed peer: the answers come in order, so
  // once the allowed one has its answer the outsider would have had one already.
  SendStatusRequest(outsider, udp);
  SendStatusRequest(allowed, udp);
  pollfd p{allowed, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30000), 1);
  EXPECT_EQ(recv(allowed, in, sizeof in, 0), rlink::kDatagramSize);
  EXPECT_LT(recv(outsider, in, sizeof in, MSG_DONTWAIT), 0);
  // The outsider's connection is closed unanswered, and no worker is started for it.
  int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.9", &from.sin_addr);
  ASSERT_EQ(bind(c, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(tcp);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  timeval tv{30, 0};
  setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char b;
  EXPECT_EQ(recv(c, &b, 1, 0), 0);
  close(c);
  for (int fd : {allowed, outsider}) close(fd);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("manager.err")).find("refused [127.0.0.9:"),
            std::string::npos);
}

TEST(RemoteChannel, SocketHandOver) {
  int pair[2], link[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, link), 0);
  ASSERT_TRUE(rsv::SendMessage(pair[0], {rsv::kMsgHandOver, 0}, link[1]));
  rsv::Message m;
  int passed = -1;
  ASSERT_TRUE(rsv::ReceiveMessage(pair[1], &m, &passed, 1000));
  EXPECT_EQ(m.type, rsv::kMsgHandOver);
  ASSERT_GE(passed, 0);
  ASSERT_EQ(write(passed, "x", 1), 1);  // the same connection, now in the taker's hands
  char c = 0;
  EXPECT_EQ(read(link[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  // A socket that comes with any other message is not kept.
  ASSERT_TRUE(rsv::SendMessage(pair[0], {rsv::kMsgReturn, 16}, link[1]));
  ASSERT_TRUE(rsv::ReceiveMessage(pair[1], &m, &passed, 1000));
  EXPECT_EQ(passed, -1);
  EXPECT_FALSE(rsv::ReceiveMessage(pair[1], &m, &passed, 10));  // nothing more: time-out
  for (int fd : {pair[0], pair[1], link[0], link[1], passed}) close(fd);
}

// The faults: the unit ran the manager as root with no hardening and named /usr/local/bin
// whatever prefix was installed to.
TEST_F(ManagerCheck, InstalledUnitPassesVerifyAndSecurity) {
  PAXTEST_REQUIRE_TOOL("systemd-analyze");
  paxtest::UnitCheck c = paxtest::InstallAndCheckUnit(
      PAXMERE_CMAKE, REMOTESERVER_INSTALL_SCRIPT, home.Path("prefix"), "remoteserver.service",
      "remoteserver");
  EXPECT_EQ(c.problems, "") << c.exposure;
}

}  // namespace
