// The exports of libprintapi in remote mode: KyInit connects and answers the server's
// handle, each export with a remote counterpart forwards at once (its message's call id and
// the server's result), field calls are batched up to the page end, KyQuit disconnects; a
// server on this machine leaves KyInit local. Each test ends with a local session so remote
// mode never outlives it.
#include <climits>
#include <string>
#include <vector>

#include "printapi/attributes.h"
#include "printapi/form_info.h"
#include "printapi/job_calls.h"
#include "printapi/page_calls.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "printapi/spool_mode.h"
#include "session_fixture.h"
#include "spool_client_peer.h"

extern "C" {
// C linkage carries no parameter types, so a declaration here that differs from the library's
// definition would still link and then pass its arguments wrongly. A change to one of these
// signatures has to be made here too.
int KySetSpoolFileName(const char* name);
int KySetSpoolFileName2(int handle, const char* name);
int KySetDocName(const char* name);
void KySetDocName2(int handle, const char* name);
int KyGetManageNum(int handle);
int KySetOutputPrinter(int handle, const char* name, int n);
int KySetOutputVPrinter(int handle, const char* name);
int KySetOutputVPrinter2(int handle, const char* name);
void KySetDocumentSaveMode(int handle, int a, int b, const char* text, int c);
int KySetUserName(int handle, const char* name);
int KySetComputerName(int handle, const char* name);
}

namespace sctest {
namespace {

// Runs the exports against a SpoolPeer of the test's own. The peer is a member, so it exists
// before SetUp asks for its port and until TearDown has ended the last session.
class SpoolExportsTest : public apitest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n");  // for the local sessions
    // The peer runs on this machine, which would normally mean local printing; AbsUseSocket=True
    // makes KyInit connect all the same.
    Settings("AbsUseSocket=True\nServerName=127.0.0.1\n");
  }
  void TearDown() override {
    // Spooler is left out, so the KyInit below decides for local printing and switches remote mode
    // off. Only a positive answer is a handle that needs a quit.
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\n");
    int h = KyInit();
    if (h > 0) KyQuit(h);
    SessionTest::TearDown();
  }
  void Settings(const std::string& keys) {
    // The client connects to PortNumber + 2, so the peer's port is written less 2: a peer on 5002
    // gives PortNumber=5000. The keys passed in land in the same section and must bring their own
    // line ends.
    home.WriteIni("QZRPRMNG.INI",
                  "[PrintManage]\nSpooler=Yes\nPortNumber=" + std::to_string(peer.port() - 2) +
                      "\nSplReplyTimer=2000\n" + keys);
  }
  SpoolPeer peer;
};

TEST_F(SpoolExportsTest, AJobGoesToTheServer) {
  // The script for id 1 answers the hello, so it must be in place before KyInit connects.
  SpoolPeer::Script hello;
  hello.result = 4242;
  peer.Set(1, hello);
  int h = KyInit();
  ASSERT_EQ(h, 4242);
  EXPECT_EQ(KySetForm(h, "a.frm", 0), 0);
  // Both field calls answer 0 without a message of their own; KyEndPage sends them as one batch,
  // id 53, ahead of its own id 5. The form above was set with mode 0; the table test below passes
  // 2 and expects each field call under its own id.
  EXPECT_EQ(KysOut(h, "A", "1"), 0);
  EXPECT_EQ(KyiOutn(h, "B", 2, 7), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  KyDebugPrint("line", 3);
  EXPECT_EQ(KyQuit(h), 0);
  // Seven calls make six messages, since the two field calls share one. The size is asserted
  // because fixed indexes follow.
  auto m = peer.WaitMessages(6);
  ASSERT_EQ(m.size(), 6u);
  std::vector<int> ids;
  for (const auto& x : m) ids.push_back(static_cast<uint8_t>(x[4]));
  EXPECT_EQ(ids, (std::vector<int>{1, 4, 53, 5, 68, 2}));
  // What offset 8 holds depends on the message: the number of calls in a batch, but the session
  // handle in the page end, here the 4242 the hello answered.
  EXPECT_EQ(ReadLe32(m[2], 8), 2u);  // two field calls in the batch
  EXPECT_EQ(ReadLe32(m[3], 8), 4242u);
}

// Every export that has a remote counterpart forwards as its first step.
TEST_F(SpoolExportsTest, EveryExportWithACounterpartForwards) {
  struct Row {
    const char* name;
    uint8_t id;
    // Gives exports with different parameters, some without a handle, one signature so that a
    // single loop can run them.
    std::function<int(int)> call;
  };
  // Static, so the lambdas in the table can use them without a capture.
  static FormInfo fi;
  static char buf[300];
  // The rows run in this order within one session. Where an export does not hand back the server's
  // result, the row supplies the expected number itself: KySetDocName gives 1049 for an answer
  // that is not negative, and the void exports give theirs through the comma operator. For those
  // rows the message id is the real check. An id listed twice belongs to two exports that send the
  // same call.
  const std::vector<Row> rows = {
      {"KySetPrinter", 3, [](int h) { return KySetPrinter(h, "LIPS4", ""); }},
      {"KySetForm", 4, [](int h) { return KySetForm(h, "a.frm", 2); }},
      {"KyEndPage", 5, [](int h) { return KyEndPage(h); }},
      {"KysOut", 6, [](int h) { return KysOut(h, "A", "x"); }},
      {"KyiOut", 7, [](int h) { return KyiOut(h, "A", 1); }},
      {"KylOut", 8, [](int h) { return KylOut(h, "A", 1); }},
      {"KyrOut", 9, [](int h) { return KyrOut(h, "A", 1.0); }},
      {"KyrOutl", 10, [](int h) { return KyrOutl(h, "A", 1.0); }},
      {"KysOutn", 11, [](int h) { return KysOutn(h, "A", 1, "x"); }},
      {"KyiOutn", 12, [](int h) { return KyiOutn(h, "A", 1, 1); }},
      {"KylOutn", 13, [](int h) { return KylOutn(h, "A", 1, 1); }},
      {"KyrOutn", 14, [](int h) { return KyrOutn(h, "A", 1, 1.0); }},
      {"KyrOutnl", 15, [](int h) { return KyrOutnl(h, "A", 1, 1.0); }},
      {"KyTest", 16, [](int h) { return KyTest(h); }},
      {"KyAdjust", 17, [](int h) { return KyAdjust(h, 1, 2); }},
      {"KyAdjustd", 18, [](int h) { return KyAdjustd(h, "a.frm", 1, 2); }},
      {"KyAdjustm", 19, [](int h) { return KyAdjustm(h, "a.frm", 1, 2); }},
      {"KyComout", 20, [](int h) { return KyComout(h, "x"); }},
      {"KyCopy", 21, [](int h) { return KyCopy(h, 2); }},
      {"KyPage", 22, [](int h) { return KyPage(h, "1"); }},
      {"KyGetStatus", 23, [](int h) { return KyGetStatus(h); }},
      {"KySeqOut", 24, [](int h) { return KySeqOut(h, "x"); }},
      {"KyStack", 25, [](int h) { return KyStack(h); }},
      {"KyStackOut", 26, [](int h) { return KyStackOut(h); }},
      {"KyStartSendFax", 27, [](int h) { return KyStartSendFax(h, "a", "1"); }},
      {"KyEndSendFax", 28, [](int h) { return KyEndSendFax(h); }},
      {"KyEnablePreview", 29, [](int h) { return KyEnablePreview(h, 1, 0); }},
      {"KyPreviewStartPage", 30, [](int h) { return KyPreviewStartPage(h); }},
      {"KyPreviewEndPage", 31, [](int h) { return KyPreviewEndPage(h); }},
      {"KySetSpoolMode", 32, [](int) { return KySetSpoolMode(1); }},
      {"KySetPageCount", 33, [](int h) { return KySetPageCount(h, 1, 2); }},
      {"KyPaperEject", 34, [](int h) { return KyPaperEject(h); }},
      {"KyAttribute", 35, [](int h) { return KyAttribute(h, "A", "Bold=1"); }},
      {"KyAttributen", 36, [](int h) { return KyAttributen(h, "A", 1, "Bold=1"); }},
      {"KyGetAttribute", 37, [](int h) { return KyGetAttribute(h, "A", "Size", buf); }},
      {"KyGetPrintFlag", 39, [](int h) { return KyGetPrintFlag(h, nullptr); }},
      {"KySetSubForm", 40, [](int h) { return KySetSubForm(h, "S"); }},
      {"KySetRecord", 41, [](int h) { return KySetRecord(h, "R", 1); }},
      {"KyGetFormInfo", 42, [](int h) { return KyGetFormInfo(h, &fi); }},
      {"KyGetSubFormName", 43, [](int h) { return KyGetSubFormName(h, nullptr); }},
      {"KyGetRecordInfo", 44, [](int h) { return KyGetRecordInfo(h, "S", nullptr); }},
      {"KyCheckSpace", 45, [](int h) { return KyCheckSpace(h, "R"); }},
      {"KyGetFieldInfo", 46, [](int h) { return KyGetFieldInfo(h, nullptr, nullptr, nullptr); }},
      {"KyAbortDoc", 47, [](int h) { return KyAbortDoc(h); }},
      {"KySetSpoolFileName", 48, [](int) { return KySetSpoolFileName("a"); }},
      {"KySetSpoolFileName2", 48, [](int h) { return KySetSpoolFileName2(h, "a"); }},
      {"KySetDocName", 49, [](int) { return KySetDocName("a") < 0 ? -1 : 1049; }},
      {"KySetDocName2", 49, [](int h) { return KySetDocName2(h, "a"), 1049; }},
      {"KyGetManageNum", 52, [](int h) { return KyGetManageNum(h); }},
      {"KySetOutputPrinter", 54, [](int h) { return KySetOutputPrinter(h, "P", 1); }},
      {"KySetDocumentSaveMode", 55,
       [](int h) { return KySetDocumentSaveMode(h, 1, 2, "t", 3), 1055; }},
      {"KySetOutputVPrinter", 56, [](int h) { return KySetOutputVPrinter(h, "V"); }},
      {"KySetOutputVPrinter2", 56, [](int h) { return KySetOutputVPrinter2(h, "V"); }},
      {"KySetUserName", 57, [](int h) { return KySetUserName(h, "u"); }},
      {"KySetComputerName", 58, [](int h) { return KySetComputerName(h, "c"); }},
      {"KyEndDoc", 59, [](int h) { return KyEndDoc(h); }},
      {"KySetCalcMode", 67, [](int h) { return KySetCalcMode(h, 1); }},
      {"KySetDuplex", 69, [](int h) { return KySetDuplex(h, 1, 2); }},
      {"KySetTray", 70, [](int h) { return KySetTray(h, 1); }},
      {"KySetMachineKind", 71, [](int h) { return KySetMachineKind(h, 1); }},
      {"KySetOutputBin", 73, [](int h) { return KySetOutputBin(h, 1); }},
      {"KySetStaple", 74, [](int h) { return KySetStaple(h, 1); }},
      {"KySetSort", 75, [](int h) { return KySetSort(h, 1); }},
      {"KySetPunch", 76, [](int h) { return KySetPunch(h, 1); }},
      {"KySendFaxPress", 77, [](int h) { return KySendFaxPress(h, "x"); }},
  };
  for (const Row& r : rows) {
    SpoolPeer::Script s;
    // Each id answers a number of its own, so KyEndPage must return 1005 and KyCopy 1021; a call
    // sent under the wrong id would show in its result too.
    s.result = 1000 + r.id;
    peer.Set(r.id, s);
  }
  int h = KyInit();
  ASSERT_GE(h, 100);
  // The hello must be recorded before the first Clear, or it could be counted as the first row's
  // message.
  peer.WaitMessages(1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    peer.Clear();
    EXPECT_EQ(r.call(h), 1000 + r.id);
    auto m = peer.WaitMessages(1);
    // Exactly one message: a field call held back for a batch would leave none.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(m[0][4]), r.id);
  }
  peer.Clear();
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(static_cast<uint8_t>(peer.WaitMessages(1).at(0)[4]), 2);
}

// This machine as the server: KyInit prints locally, nothing connects.
TEST_F(SpoolExportsTest, AServerOnThisMachineMeansALocalSession) {
  Settings("AbsUseSocket=False\nServerName=localhost\n");
  int h = KyInit();
  // A local session's handle is the process id.
  EXPECT_EQ(h, static_cast<int>(getpid()));
  EXPECT_EQ(peer.connections(), 0);
  EXPECT_EQ(KyQuit(h), 0);
}

TEST_F(SpoolExportsTest, TheServersRefusalIsKyInitsResult) {
  SpoolPeer::Script s;
  s.result = -5;
  peer.Set(1, s);
  EXPECT_EQ(KyInit(), -5);
  // Remote mode is off again: the next call is local (no session: -1).
  EXPECT_EQ(KyTest(1), -1);
  // The one message is the hello; the KyTest above never reached the peer.
  EXPECT_EQ(peer.Messages().size(), 1u);
}

// The hello's answer is a session handle or a status; anything else (no session 0, values
// no process id or status reaches) once became the caller's handle. Now it is a connection
// error, and the session stays closed.
TEST_F(SpoolExportsTest, AHelloAnswerThatIsNeitherHandleNorStatusIsAConnectionError) {
  struct Row {
    int32_t answer;
    int expected;
  };
  // The rows sit on both sides of each limit: 1073741823, which is (1 << 30) - 1, is still a
  // handle and 1 << 30 is not; -999999 is still a status and -1000000 is not.
  const Row rows[] = {
      {0, -153},          {INT32_MIN, -153}, {INT32_MAX, -153}, {1 << 30, -153},
      {-1000000, -153},   {1, 1},            {(1 << 30) - 1, (1 << 30) - 1},
      {-999999, -999999}, {-5, -5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer);
    SpoolPeer::Script s;
    s.result = r.answer;
    peer.Set(1, s);
    int h = KyInit();
    EXPECT_EQ(h, r.expected);
    if (h > 0) {
      // Ends the accepted session so that the next row's KyInit starts without one.
      EXPECT_EQ(KyQuit(h), 0);
    } else {
      // Remote mode is off again: the next call is local (no session: -1).
      EXPECT_EQ(KyTest(1), -1);
    }
  }
}

// A line forwarded to the spool server is masked like a line written here.
TEST_F(SpoolExportsTest, ForwardedLogLinesAreMasked) {
  SpoolPeer::Script hello;
  hello.result = 4242;
  peer.Set(1, hello);
  int h = KyInit();
  ASSERT_EQ(h, 4242);
  KyDebugPrint("sent /{XATR\tJobPassword\tSecret9}/", 3);
  EXPECT_EQ(KyQuit(h), 0);
  auto m = peer.WaitMessages(3);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(static_cast<uint8_t>(m[1][4]), 68);
  // Both checks are needed: the missing value alone would also pass if the line had been cut
  // short. The mask is eight asterisks for a value of seven characters, and the tab before it
  // arrives as a space.
  EXPECT_EQ(m[1].find("Secret9"), std::string::npos);
  EXPECT_NE(m[1].find("JobPassword ********}/"), std::string::npos);
}

}  // namespace
}  // namespace sctest
