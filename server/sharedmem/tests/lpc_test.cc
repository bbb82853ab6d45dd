// The local message queues between two real processes through our queue server, started by
// the library itself. Each test serves under its own server name (a link to linkhost named
// for the test), so tests running side by side never share a server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/sync.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"
#include "testing/linked_program.h"

namespace {

// A server of the test's own name; its objects are removed at the end whatever happened.
class LpcServerName {
 public:
  explicit LpcServerName(const char* what)
      : name_(std::string("lh") + what + std::to_string(getpid())), link_(LINKHOST_PROGRAM, name_) {
    EXPECT_TRUE(link_.ok());
  }
  ~LpcServerName() {
    clients_.push_back(Upper());
    for (const std::string& block : clients_)
      for (const std::string& n : sml::ObjectNames(block)) plat::UnlinkNamedObjects(n);
  }
  const char* name() const { return name_.c_str(); }
  // Client blocks are named by the client alone, so a client's name carries the server's too:
  // two runs of these tests side by side must not share "MAIN". Upper case, as registered.
  std::string Client(const char* who) {
    clients_.push_back(Up(who + name_));
    return clients_.back();
  }
  std::string Upper() const { return Up(name_); }
  // The running server's pid, from its block's creator.
  int ServerPid() const {
    HSML b = SmlOpen(Upper().c_str(), nullptr);
    int pid = 0;
    if (b) SmlGetInfo(b, nullptr, &pid, nullptr);
    SmlDelete(b);
    return pid;
  }

 private:
  static std::string Up(std::string u) {
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }
  std::string name_;
  std::vector<std::string> clients_;
  paxtest::LinkedProgram link_;
};

// Reads one message of queue into out; waits for it at most 30 s.
int LpcTestRead(HLPC h, const char* queue, std::string* out) {
  for (int tries = 0; tries < 1000; ++tries) {
    char name[256];
    std::snprintf(name, sizeof name, "%s", queue);
    void* data = nullptr;
    int length = 0, tag = 0;
    int r = LpcReadQueue(h, name, &data, &length, 0, &tag);
    if (r > 0) {
      out->assign(static_cast<char*>(data), static_cast<size_t>(r));
      return r;
    }
    if (r < 0 || LpcMsgWaitFor(h, 30000, 1) != 0) return -1;
  }
  return -1;
}

TEST(LocalQueues, HundredThousandMessagesBetweenTwoProcesses) {
  LpcServerName server("x");
  HLPC h = LpcCreate(server.name(), server.Client("M").c_str(), 64);  // starts the server
  const std::string peer_in = server.Client("P") + ".IN";
  ASSERT_NE(h, nullptr);
  int server_pid = server.ServerPid();
  ASSERT_GT(server_pid, 0);
  ASSERT_EQ(LpcAddQueue(h, "ACK", 16, 4, 9), 1);
  // 100,000 messages; a tenth under the sanitizers, whose locks cost ten times as much (the
  // volume is the plain build's to show, the memory checks need only the paths).
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kWindow = 1000, kWindows = 10;
#else
  constexpr int kWindow = 1000, kWindows = 100;
#endif
  int peer = plat::StartProgram(SHAREDMEM_PEER, {"echo", server.name(), std::to_string(kWindow)});
  ASSERT_GT(peer, 0);
  std::string msg;
  ASSERT_EQ(LpcTestRead(h, "ACK", &msg), 5);
  EXPECT_EQ(msg, "ready");

  uint64_t sum = 0;
  uint32_t seq = 0;
  for (int w = 0; w < kWindows; ++w) {
    for (int i = 0; i < kWindow; ++i, ++seq) {
      unsigned char m[16] = {};
      std::memcpy(m, &seq, 4);
      ASSERT_EQ(LpcWriteQueue(h, peer_in.c_str(), m, 16, 0, static_cast<int>(seq)), 1) << seq;
      sum += seq;
    }
    ASSERT_EQ(LpcTestRead(h, "ACK", &msg), 12);
    uint32_t count;
    uint64_t peer_sum;
    std::memcpy(&count, msg.data(), 4);
    std::memcpy(&peer_sum, msg.data() + 4, 8);
    ASSERT_EQ(count, seq);
    ASSERT_EQ(peer_sum, sum);
  }
  ASSERT_EQ(LpcWriteQueue(h, peer_in.c_str(), "STOP", 4, 0, 0), 1);
  EXPECT_EQ(plat::WaitProgram(peer, 30000), 0);
  EXPECT_EQ(LpcDelete(h), 1);
  // The last client gone, the server ends.
  EXPECT_EQ(plat::WaitProgram(server_pid, 30000), 0);
}

TEST(LocalQueues, OneProcessCallsAndBounds) {
  LpcServerName server("o");
  const std::string solo = server.Client("SOLO");
  HLPC h = LpcCreate(server.name(), solo.c_str(), 32);
  ASSERT_NE(h, nullptr);
  std::string lower = solo;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(LpcCreate(server.name(), lower.c_str(), 32), h);  // names are upper-cased
  EXPECT_EQ(LpcDummy(h), 1);
  EXPECT_EQ(LpcAddQueue(h, "Q", 8, 2, 42), 1);
  EXPECT_EQ(LpcAddQueue(h, "Q", 8, 2, 42), 0);  // exists
  EXPECT_EQ(LpcAddQueue(h, "", 8, 2, 42), 0);
  EXPECT_EQ(LpcAddQueue(h, "R", 0, 2, 42), 0);

  char name[256] = "Q";
  void* data = nullptr;
  int a3 = -7, a1 = -7;
  EXPECT_EQ(LpcReadQueue(h, name, &data, &a3, 0, &a1), 0);  // nothing yet, at once
  EXPECT_EQ(a3, -7);
  EXPECT_EQ(LpcWriteQueue(h, "Q", "12345678", 8, 0, 1), 1);
  EXPECT_EQ(LpcWriteQueue(h, "Q", "123456789", 9, 0, 1), 0);  // above the queue's size
  EXPECT_EQ(LpcWriteQueue(h, "Q", "abc", 3, 0, 2), 1);
  EXPECT_EQ(LpcWriteQueue(h, "Q", "x", 1, 0, 3), 0);          // full: two messages
  // The client's buffer bounds what the library writes into the block.
  std::string big(33, 'b');
  EXPECT_EQ(LpcWriteQueue(h, "Q", big.data(), 33, 0, 0), -1);
  EXPECT_EQ(LpcWriteQueue(h, "Q", big.data(), -1, 0, 0), -1);
  EXPECT_EQ(LpcWriteQueue(h, std::string(300, 'q').c_str(), "a", 1, 0, 0), -1);
  EXPECT_EQ(LpcWriteQueue(h, nullptr, "a", 1, 0, 0), -1);

  int a2 = 0;
  EXPECT_EQ(LpcQueueInfo(h, "Q", &a3, &a2, &a1), 1);
  EXPECT_EQ(a1, 42);
  EXPECT_EQ(a2, 2);
  EXPECT_EQ(a3, 8);
  EXPECT_EQ(LpcQueueInfo(h, "NONE", &a3, &a2, &a1), 0);

  name[0] = 0;  // any queue of the client with a message
  EXPECT_EQ(LpcReadQueue(h, name, &data, &a3, 0, &a1), 8);
  EXPECT_STREQ(name, "Q");
  EXPECT_EQ(std::memcmp(data, "12345678", 8), 0);
  EXPECT_EQ(a1, 42);
  EXPECT_EQ(LpcRemoveQueue(h, "Q"), 1);
  EXPECT_EQ(LpcRemoveQueue(h, "Q"), 0);

  int server_pid = server.ServerPid();
  EXPECT_EQ(LpcDelete(h), 1);  // one of two users
  EXPECT_EQ(LpcDummy(h), 1);
  EXPECT_EQ(LpcDelete(h), 1);  // unregisters
  EXPECT_EQ(LpcDummy(h), 0);   // no longer a queue client
  EXPECT_EQ(LpcDelete(h), 0);
  EXPECT_EQ(plat::WaitProgram(server_pid, 30000), 0);
}

// A client is one name whatever its case: "client.QUEUE" as the client gave its own name
// reaches its queue (the queue part is matched as written). A client block is named by the
// client alone, so the same name at a second server is refused rather than served by both.
TEST(LocalQueues, ClientNamesInAnyCaseAndAtOneServerOnly) {
  LpcServerName server("n"), second("s");
  const std::string self = server.Client("N");
  std::string lower = self;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  HLPC h = LpcCreate(server.name(), lower.c_str(), 64);  // the peer's size: blocks that join
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(LpcAddQueue(h, "In", 8, 4, 5), 1);
  EXPECT_EQ(LpcWriteQueue(h, (lower + ".In").c_str(), "abc", 3, 0, 1), 1);
  EXPECT_EQ(LpcWriteQueue(h, (self + ".IN").c_str(), "abc", 3, 0, 1), 0);
  int a1 = 0, a2 = 0, a3 = 0;
  EXPECT_EQ(LpcQueueInfo(h, (lower + ".In").c_str(), &a3, &a2, &a1), 1);
  EXPECT_EQ(a2, 1);
  char name[256];
  std::snprintf(name, sizeof name, "%s.In", lower.c_str());
  void* data = nullptr;
  EXPECT_EQ(LpcReadQueue(h, name, &data, &a3, 0, &a1), 3);
  EXPECT_STREQ(name, "In");

  HLPC other = LpcCreate(second.name(), second.Client("O").c_str(), 32);  // starts the second
  ASSERT_NE(other, nullptr);
  int peer = plat::StartProgram(SHAREDMEM_PEER, {"client", second.name(), self});
  ASSERT_GT(peer, 0);
  EXPECT_EQ(plat::WaitProgram(peer, 30000), 3) << "a second server served the client's block";
  EXPECT_EQ(LpcWriteQueue(h, "In", "def", 3, 0, 2), 1);  // the first server still serves it
  EXPECT_EQ(LpcQueueInfo(h, "In", &a3, &a2, &a1), 1);
  EXPECT_EQ(a2, 1);

  int first_pid = server.ServerPid(), second_pid = second.ServerPid();
  EXPECT_EQ(LpcDelete(other), 1);
  EXPECT_EQ(LpcDelete(h), 1);
  EXPECT_EQ(plat::WaitProgram(first_pid, 30000), 0);
  EXPECT_EQ(plat::WaitProgram(second_pid, 30000), 0);
}

TEST(LocalQueues, ServerThatEndedIsSeen) {
  LpcServerName server("k");
  HLPC h = LpcCreate(server.name(), server.Client("W").c_str(), 16);
  ASSERT_NE(h, nullptr);
  int server_pid = server.ServerPid();
  ASSERT_GT(server_pid, 0);
  ASSERT_EQ(kill(server_pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(server_pid, &status, 0), server_pid);
  EXPECT_EQ(LpcMsgWaitFor(h, 30000, 1), -1);
  EXPECT_EQ(LpcDummy(h), 0);  // the request finds nobody to take it
  EXPECT_EQ(LpcDelete(h), 1);
  // The dead server never gave back its opens of the client block.
  for (const std::string& n : sml::ObjectNames("WAITER")) plat::UnlinkNamedObjects(n);
  // No server program of that name: no client.
  EXPECT_EQ(LpcCreate("no-such-server", "X", 16), nullptr);
}

}  // namespace
