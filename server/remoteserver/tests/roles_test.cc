// The roles' parts that need no second host: the command line, the one-manager check and
// the manager present test (no rights needed), the channel's socket hand-over, and the
// systemd unit.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channel.h"
#include "options.h"
#include "remotelink/link_io.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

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

TEST_F(ManagerCheck, SystemdAcceptsTheUnit) {
  PAXTEST_REQUIRE_TOOL("systemd-analyze");
  paxtest::ToolResult r = paxtest::VerifyUnit(REMOTESERVER_UNIT, REMOTESERVER_PROGRAM, home.dir());
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
