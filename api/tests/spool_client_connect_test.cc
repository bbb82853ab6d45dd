// ConnectSpoolServer's rules: when the settings ask for the server, the local-host test, the
// dotted address (an invalid one is refused, never cut to bytes), the server's refusal, the
// 32-row table, the spool semaphore (held by the session, given back on every failure),
// the quit, and the first connection's handle during a preview replay.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/sync.h"
#include "spool_client_fixture.h"

namespace sctest {
namespace {

using namespace printapi;

TEST(SpoolDottedAddress, PartsAreBytesOrTheTextIsNoAddress) {
  using spool::Dotted;
  struct Row {
    const char* text;
    Dotted kind;
    uint8_t bytes[4];
  };
  const Row rows[] = {
      {"127.0.0.1", Dotted::kAddress, {127, 0, 0, 1}},
      {"192.168.010.255", Dotted::kAddress, {192, 168, 10, 255}},
      {"0.0.0.0", Dotted::kAddress, {0, 0, 0, 0}},
      // Each part must be a byte: once cut to its low byte, 256.1.1.1 was 0.1.1.1.
      {"256.1.1.1", Dotted::kInvalid, {}},
      {"1.2.3.999", Dotted::kInvalid, {}},
      {"1.2.3", Dotted::kInvalid, {}},
      {"1..2.3", Dotted::kInvalid, {}},
      {"1.2.3.4.", Dotted::kName, {}},  // a fifth part, even empty
      {".1.2.3", Dotted::kInvalid, {}},
      // Not written as a dotted address: resolved as a host name.
      {"1.2.3.4.5", Dotted::kName, {}},
      {"1234.1.1.1", Dotted::kName, {}},
      {"print-server", Dotted::kName, {}},
      {"10.0.0.1a", Dotted::kName, {}},
      {"", Dotted::kName, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(spool::ParseDottedAddress(r.text, out), r.kind);
    if (r.kind == Dotted::kAddress) {
      EXPECT_EQ(0, std::memcmp(out, r.bytes, 4));
    }
  }
}

// Spooler and the Ordwell use decide whether the server is wanted at all.
TEST_F(SpoolClientTest, WhenTheServerIsWanted) {
  struct Row {
    const char* spooler;
    int ordwell;
    int expected;  // 0: connects
    bool remote_after;
  };
  const Row rows[] = {
      {"yes", -1, 0, true},
      {"YES", -1, 0, true},
      {"No", -1, -1, false},
      {"", -1, -1, false},
      {"No", 1, 0, true},
      {"Yes", 0, -1, false},
      // Asked for by the Ordwell use while the print manager is not installed.
      {"", 1, -152, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.spooler) + " " + std::to_string(r.ordwell));
    ResetClient();
    WriteSettings("", r.spooler);
    Session().use_ordwell = r.ordwell;
    int result = ConnectSpoolServer();
    if (r.expected == 0)
      EXPECT_GE(result, 100);
    else
      EXPECT_EQ(result, r.expected);
    EXPECT_EQ(RemoteMode(), r.remote_after);
  }
}

// This machine by name (any case) or by its own address means local printing; AbsUseSocket
// "True" connects all the same.
TEST_F(SpoolClientTest, TheServerOnThisMachineMeansLocalPrinting) {
  std::string host = plat::ComputerName();
  std::vector<std::string> names = {"localhost", "LocalHost", plat::SjisUpper(host)};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ResetClient();
    WriteSettings("AbsUseSocket=False\nServerName=" + name + "\n");
    EXPECT_EQ(ConnectSpoolServer(), -111);
    EXPECT_FALSE(RemoteMode());
  }
  EXPECT_EQ(peer.connections(), 0);
  ResetClient();
  WriteSettings("AbsUseSocket=True\nServerName=localhost\n");
  EXPECT_GE(ConnectSpoolServer(), 0);
  EXPECT_EQ(peer.connections(), 1);
}

TEST_F(SpoolClientTest, AnInvalidDottedAddressIsRefused) {
  WriteSettings("ServerName=256.0.0.1\n");
  EXPECT_EQ(ConnectSpoolServer(), -153);
  EXPECT_FALSE(RemoteMode());
}

TEST_F(SpoolClientTest, ConnectFailuresEndInTime) {
  // Nothing listens on the peer's port + 1 (closed at once); a port past 65535 is refused.
  for (const std::string& extra :
       {"PortNumber=" + std::to_string(peer.port() - 1) + "\n", std::string("PortNumber=65534\n"),
        std::string("PortNumber=-5\n")}) {
    SCOPED_TRACE(extra);
    ResetClient();
    WriteSettings(extra);
    int result = 0;
    EXPECT_LT(Millis([&] { result = ConnectSpoolServer(); }), 5000);
    EXPECT_EQ(result, -153);
  }
}

TEST_F(SpoolClientTest, TheServersRefusalIsTheResult) {
  SpoolPeer::Script s;
  s.result = -5;
  peer.Set(1, s);
  EXPECT_EQ(ConnectSpoolServer(), -5);
  EXPECT_FALSE(RemoteMode());
  EXPECT_EQ(peer.WaitClosed(1), 1);
}

TEST_F(SpoolClientTest, ThirtyTwoConnectionsAtMost) {
  std::vector<int> handles;
  for (int i = 0; i < 32; ++i) handles.push_back(ConnectSpoolServer());
  for (int h : handles) EXPECT_GE(h, 100);
  EXPECT_EQ(ConnectSpoolServer(), -153);
  // A quit frees its row for the next connect.
  EXPECT_EQ(KyQuitRemote(handles[5]), 0);
  EXPECT_GE(ConnectSpoolServer(), 100);
}

TEST_F(SpoolClientTest, TheQuitClosesTheConnectionAndForgetsTheServerName) {
  Session().server_name_override = "127.0.0.1";
  int h = Connect();
  ASSERT_GE(h, 0);
  EXPECT_EQ(KyQuitRemote(h), 0);
  EXPECT_EQ(peer.WaitClosed(1), 1);
  EXPECT_TRUE(Session().server_name_override.empty());
  EXPECT_EQ(KyTestRemote(h), -778);
  EXPECT_EQ(KyQuitRemote(h), -778);
  // Remote mode stays until the next KyInit decides again.
  EXPECT_TRUE(RemoteMode());
}

// Calls with a handle use the first connection's handle while a preview is replayed.
TEST_F(SpoolClientTest, PreviewReplayUsesTheFirstConnection) {
  int first = Connect();
  int second = Connect();
  ASSERT_NE(first, second);
  SetSpoolPreviewReplay(true);
  EXPECT_EQ(KyCopyRemote(second, 2), 0);
  auto m = Sent(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], Bytes::Head(21, first).I32(2).Total(16));
}

// With [PrintManage] DispError set, failures show "[call] : text" with the system's texts.
TEST_F(SpoolClientTest, FailureTextsWhenDispErrorAsks) {
  // "ｻｰﾊﾞｰとの接続に失敗 Code=[%d]" with ECONNREFUSED.
  WriteSettings("DispError=1\nPortNumber=" + std::to_string(peer.port() - 1) + "\n");
  EXPECT_EQ(ConnectSpoolServer(), -153);
  EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                              "[KyInit] : \xBB\xB0\xCA\xDE\xB0\x82\xC6\x82\xCC\x90\xDA\x91\xB1"
                              "\x82\xC9\x8E\xB8\x94s Code=[111]"});
  // "サーバーから受信ｴﾗｰ Code=[%d]" with the call's name, for a reply cut short.
  ResetClient();
  WriteSettings("DispError=1\n");
  SpoolPeer::Script s;
  s.answer = Answer::kCloseMidReply;
  peer.Set(5, s);
  int h = Connect();
  EXPECT_EQ(KyEndPageRemote(h), -999);
  EXPECT_EQ(ShownTexts(), std::vector<std::string>{
                              "[KyEndPage] : \x83T\x81[\x83o\x81[\x82\xA9\x82\xE7\x8E\xF3\x90M"
                              "\xB4\xD7\xB0 Code=[104]"});
  // Without DispError nothing is shown.
  ResetClient();
  WriteSettings("PortNumber=" + std::to_string(peer.port() - 1) + "\n");
  EXPECT_EQ(ConnectSpoolServer(), -153);
  EXPECT_TRUE(ShownTexts().empty());
}

class SpoolSemaphoreTest : public SpoolClientTest {
 protected:
  void SetUp() override {
    SpoolClientTest::SetUp();
    name_ = "spooltest" + std::to_string(getpid());
    plat::UnlinkNamedObjects(name_);
    WriteSettings("SpoolMultiCnt=1\nSplMultiTimer=100\nSpoolSemaphore=" + name_ + "\n");
  }
  void TearDown() override {
    SpoolClientTest::TearDown();
    plat::UnlinkNamedObjects(name_);
  }
  std::string name_;
};

TEST_F(SpoolSemaphoreTest, OneSlotIsHeldFromConnectToQuit) {
  // Another process holds the only slot: busy after SplMultiTimer.
  auto other = plat::NamedSemaphore::Open(name_, 0, 1);
  ASSERT_TRUE(other && other->created());
  int result = 0;
  EXPECT_LT(Millis([&] { result = ConnectSpoolServer(); }), 5000);
  EXPECT_EQ(result, -154);
  EXPECT_EQ(peer.connections(), 0);
  ASSERT_TRUE(other->Release(1));
  int h = ConnectSpoolServer();
  ASSERT_GE(h, 0);
  EXPECT_EQ(other->Wait(0), plat::WaitResult::Timeout);
  EXPECT_EQ(KyQuitRemote(h), 0);
  EXPECT_EQ(other->Wait(0), plat::WaitResult::Signaled);
  ASSERT_TRUE(other->Release(1));
}

// A connect that fails after taking the slot gives it back: no session would.
TEST_F(SpoolSemaphoreTest, AFailedConnectGivesTheSlotBack) {
  SpoolPeer::Script s;
  s.result = -5;
  peer.Set(1, s);
  EXPECT_EQ(ConnectSpoolServer(), -5);
  auto other = plat::NamedSemaphore::Open(name_, 0, 1);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Wait(0), plat::WaitResult::Signaled);
  other->Release(1);
}

}  // namespace
}  // namespace sctest
