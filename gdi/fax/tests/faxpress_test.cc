// The fax-server connector client against a fake connector on a loopback port: the SDFP text,
// the blocks, the whole send with its DCX pages (read back by ImageMagick), and every status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fake_connector.h"
#include "gdifax/fax.h"
#include "test_hooks.h"
#include "platform/gdi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using faxtest::FakeConnector;

using faxtest::Sleeps;
using faxtest::RecordSleep;

const std::string kText = "/{SDFP 03-1234-5678$9600,ACME, Sales ,\"Ms Sato\",Ito,Invoice,true,CV1,Hello,}/";

// Three pages drawn through the drawing layer: page n has a black bar n tenths of the width.
std::vector<fax::MonoPage> DrawPages() {
  std::vector<fax::MonoPage> pages;
  for (int n = 1; n <= 3; ++n) {
    auto dc = plat::DeviceContext::CreateImage(plat::SurfaceKind::kMono, 400, 300, 200, 200);
    dc->FillRect(0, 0, 40 * n, 300, plat::kBlack);
    fax::MonoPage p;
    p.width = 400, p.height = 300, p.dpi = 200;
    p.rows = dc->MonoRows(&p.stride);
    pages.push_back(p);
  }
  return pages;
}

class FaxPressTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    Sleeps().clear();
    fax::SetSleep(RecordSleep);
    fake.dcx_path = home.Path("spool.dcx");
    printer.end_print_job = [this](const std::string& path) {
      ++ended;
      std::ofstream(path, std::ios::binary) << fax::EncodeDcx(DrawPages());
      return true;
    };
    printer.abort_doc = [this] { ++aborted; };
  }
  void TearDown() override { fax::SetSleep(nullptr); }
  void Ini(const std::string& extra = "") {
    home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(fake.port()) +
                                      "\nSocketTimeout=5\nSendRetryInterval=2\n" + extra);
  }
  int Send(const std::string& text = kText) {
    fax::FaxPressConnector c;
    if (!c.Connect()) return c.error_code();
    int status = 0;
    c.Send(text, printer, &status);
    EXPECT_TRUE(fake.layout_errors().empty()) << fake.layout_errors()[0];
    return status;
  }
  int Count(int code) {
    std::vector<int> codes = fake.codes();
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  FakeConnector fake;
  fax::FaxPressPrinter printer;
  int ended = 0, aborted = 0;
};

TEST(FaxPressText, SplitsTrimsAndFillsTheRecord) {
  fax::FaxPressSendInfo info;
  ASSERT_TRUE(fax::GetFaxPressSendInfo(kText, &info));
  EXPECT_EQ(info.number, "03-1234-5678");
  EXPECT_EQ(info.baud, "9600");
  EXPECT_EQ(info.department, "Sales");
  EXPECT_EQ(info.person, "Ms Sato");
  EXPECT_EQ(info.cover, 1);
  EXPECT_EQ(info.send_time, "");
  std::vector<uint8_t> r = info.Record();
  ASSERT_EQ(r.size(), 1508u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[0])), "03-1234-5678");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[128])), "Sales");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[320])), "Invoice");
  EXPECT_EQ(r[384], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[388])), "CV1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[404])), "Hello");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[1444])), "9600");
  // Nine commas give ten fields, eight too few; a quoted comma is no separator; full-width
  // blanks are trimmed and a double-byte character keeps a comma-like second byte.
  EXPECT_TRUE(fax::GetFaxPressSendInfo("/{SDFP 1,2,3,4,5,6,7,8,9,}/", &info));
  EXPECT_FALSE(fax::GetFaxPressSendInfo("/{SDFP 1,2,3,4,5,6,7,8,9}/", &info));
  EXPECT_FALSE(fax::GetFaxPressSendInfo("/{SDFP \"1,2\",3,4,5,6,7,8,9,10}/", &info));
  EXPECT_FALSE(fax::GetFaxPressSendInfo("", &info));
  std::vector<std::string> f = fax::SplitSendInfoCsv("\x81\x40" "a\x81\x40,\x82\x2C");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], "a");
  EXPECT_EQ(f[1], "\x82\x2C");
  // Cuts keep double-byte characters whole: 25 of them fill 50 bytes, a 51st byte is dropped.
  std::string zen;
  for (int i = 0; i < 26; ++i) zen += "\x82\xA0";
  ASSERT_TRUE(fax::GetFaxPressSendInfo("1," + zen + ",,,,,,,,", &info));
  EXPECT_EQ(info.company.size(), 50u);
}

TEST(FaxPressText, NumberTest) {
  for (const char* ok : {"0312345678", "(03)1234-5678", "#31*2,"}) EXPECT_TRUE(fax::FaxNumberValid(ok)) << ok;
  for (const char* bad : {"", "03-1234-567A", "03 1234", "\x82\x4F"}) EXPECT_FALSE(fax::FaxNumberValid(bad)) << bad;
}

TEST(FaxPressBlocks, RepliesAreCheckedStrictly) {
  std::vector<uint8_t> b = FakeConnector::TextReply("x");
  std::string t;
  EXPECT_TRUE(fax::ReplyText(b, &t));
  std::fill(b.begin() + 1, b.end(), 'x');
  EXPECT_FALSE(fax::ReplyText(b, &t));  // no terminator inside the block
  EXPECT_FALSE(fax::ReplyText(std::vector<uint8_t>(100), &t));
  std::vector<int32_t> jobs;
  b = FakeConnector::IntReply(1022);
  EXPECT_TRUE(fax::ReplyJobNumbers(b, &jobs));
  b = FakeConnector::IntReply(1023);
  EXPECT_FALSE(fax::ReplyJobNumbers(b, &jobs));
  b = FakeConnector::IntReply(-1);
  EXPECT_FALSE(fax::ReplyJobNumbers(b, &jobs));
}

// The whole send: the pages reach the connector as a DCX copy that ImageMagick reads as three
// pages of the drawn sizes, the requests come in the connector's order, and the status is the
// job number.
TEST_F(FaxPressTest, SendsThreePagesAndAnswersTheJobNumber) {
  Ini();
  EXPECT_EQ(Send(), 4711);
  EXPECT_EQ(ended, 1);
  std::vector<int> want = {16, 25, 50, 48, 54, 52, 26, 40, 28, 42, 30, 34, 32, 56, 36, 38,
                           0, 20, 24, 47, 12, 13};
  EXPECT_EQ(fake.codes(), want);
  std::vector<faxtest::Request> r = fake.requests();
  EXPECT_EQ(r[2].text, "03-1234-5678");
  EXPECT_EQ(r[5].text, "Ms Sato");
  EXPECT_EQ(r[13].text, "9600");
  EXPECT_EQ(r[14].num, 4);  // RetryCount default
  EXPECT_EQ(r[15].num, 3);
  std::string copy = r[6].text;
  EXPECT_NE(copy, fake.dcx_path);
  struct stat st;
  EXPECT_NE(stat(copy.c_str(), &st), 0) << "the local copy is removed after the send";
  EXPECT_NE(stat(fake.dcx_path.c_str(), &st), 0) << "the printer's file is removed";

  if (!paxtest::HaveTool("identify")) GTEST_SKIP() << "no ImageMagick";
  std::string dcx = home.Path("received.dcx");
  std::ofstream(dcx, std::ios::binary) << fake.received;
  paxtest::ToolResult id = paxtest::RunTool({"identify", "-format", "%m %w %h %[fx:mean]\n", dcx});
  ASSERT_EQ(id.exit_code, 0) << id.err;
  std::istringstream lines(id.out);
  std::string kind;
  int w, h, n = 0;
  double mean;
  while (lines >> kind >> w >> h >> mean) {
    ++n;
    EXPECT_EQ(kind, "DCX");
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_NEAR(mean, 1.0 - 0.1 * n, 0.01) << "page " << n;  // white 1, the black bar n/10
  }
  EXPECT_EQ(n, 3);
}

TEST_F(FaxPressTest, SendTimeThatTheConnectorDoesNotHoldFallsBack) {
  Ini();
  fake.handlers[33] = [](const faxtest::Request&) { return FakeConnector::TextReply("20261217"); };
  EXPECT_EQ(Send("/{SDFP 0311,,,,,,,,,202612171200}/"), 4711);
  EXPECT_EQ(fake.send_time, "19000101000000");
}

// A number that fails the character test goes to the connector as DefaultFaxNumber ("*" when
// the key is absent or empty); only CheckSendInfo on ends the send with -3000 instead.
TEST_F(FaxPressTest, BadNumberGivesWayToDefaultFaxNumber) {
  struct Case {
    const char* name;
    std::string ini, text;
    int status;
    const char* number;  // what request 50 carries; null: nothing is sent
  } cases[] = {
      {"letter, no key", "", "/{SDFP 03-ABC,,,,,,,,,}/", 4711, "*"},
      {"empty key", "DefaultFaxNumber=\n", "/{SDFP 03-ABC,,,,,,,,,}/", 4711, "*"},
      {"double-byte digit", "DefaultFaxNumber=0120-000\n", "/{SDFP \x82\x4F3,,,,,,,,,}/", 4711,
       "0120-000"},
      {"good number kept", "DefaultFaxNumber=0120-000\n", "/{SDFP 03-1,,,,,,,,,}/", 4711, "03-1"},
      {"CheckSendInfo on", "DefaultFaxNumber=0120-000\nCheckSendInfo=True\n",
       "/{SDFP 03 1,,,,,,,,,}/", -3000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConnector f;
    f.dcx_path = home.Path("spool.dcx");
    home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(f.port()) +
                                      "\nSocketTimeout=5\n" + c.ini);
    fax::FaxPressConnector conn;
    ASSERT_EQ(conn.Connect(), 1);
    int status = 0;
    conn.Send(c.text, printer, &status);
    EXPECT_EQ(status, c.status);
    std::vector<faxtest::Request> r = f.requests();
    auto dest = std::find_if(r.begin(), r.end(), [](const faxtest::Request& q) { return q.code == 50; });
    if (!c.number) {
      EXPECT_TRUE(r.empty());
    } else {
      ASSERT_NE(dest, r.end());
      EXPECT_EQ(dest->text, c.number);
    }
  }
}

// Statuses from scripted replies and settings.
TEST_F(FaxPressTest, ScriptedStatuses) {
  struct Case {
    const char* name;
    std::string ini;
    std::function<void(FakeConnector&, fax::FaxPressPrinter&)> script;
    std::string text;
    int status;
  };
  const std::string bad_text = "/{SDFP 1,2,3,4,5,6,7,8,9}/";
  Case cases[] = {
      {"eight commas", "", nullptr, bad_text, -3000},
      {"bad number, CheckSendInfo on", "CheckSendInfo=true\n", nullptr, "/{SDFP 03 1,,,,,,,,,}/", -3000},
      {"file never written", "", [](FakeConnector&, fax::FaxPressPrinter& p) {
         p.end_print_job = [](const std::string&) { return true; }; }, kText, -3002},
      {"file cannot be copied", "", [](FakeConnector& f, fax::FaxPressPrinter& p) {
         p.end_print_job = [&f](const std::string&) { return mkdir(f.dcx_path.c_str(), 0700) == 0; };
       }, kText, -3006},
      {"closed mid-send", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.handlers[40] = [](const faxtest::Request&) { return FakeConnector::Block(); }; }, kText, -3004},
      {"text reply without end", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.handlers[16] = [](const faxtest::Request&) {
           FakeConnector::Block b = FakeConnector::Reply();
           std::fill(b.begin() + 1, b.end(), 'a');
           return b;
         }; }, kText, -3004},
      {"not a fax file path", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.dcx_path = "/etc/passwd"; }, kText, -3004},
      {"not logged on, no AutoLogin", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.login_server = -1; }, kText, -3007},
      {"AutoLogin, both log-ons fail", "AutoLogin=TRUE\n", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.login_server = -1;
         f.login_results = {false, false}; }, kText, -3007},
      {"AutoLogin, the secondary answers", "AutoLogin=TRUE\n", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.login_server = -1;
         f.login_results = {false, true}; }, kText, 4711},
      {"job number 0", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.submits = {{0, 0}}; }, kText, -3008},
      {"poll error", "StatusCheckCount=3\n", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.polls = {{0, 1}, {0x80049999, 0}}; }, kText, -3009},
      {"polls run out", "StatusCheckCount=2\n", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.polls = {{0, 1}, {0, 14}, {0, 2}}; }, kText, -3009},
      {"job done while polling", "StatusCheckCount=-1\n", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.polls = {{0, 1}, {0, 14}, {0, 3}}; }, kText, 4711},
      {"other error on both servers", "", [](FakeConnector& f, fax::FaxPressPrinter&) {
         f.submits = {{0x80040777, 0}, {0x80040777, 0}}; }, kText, static_cast<int>(0x80040777)},
      {"a NotRetryErrors code ends at once", "NotRetryErrors=0x80040777,12\n",
       [](FakeConnector& f, fax::FaxPressPrinter&) { f.submits = {{0x80040777, 0}}; }, kText,
       static_cast<int>(0x80040777)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConnector f;
    // Cleaned up by this name, never by what a case made the connector answer (one case
    // answers a system file's path, which the run as root must not delete).
    const std::string spool = home.Path("spool.dcx");
    f.dcx_path = spool;
    fax::FaxPressPrinter p = printer;
    if (c.script) c.script(f, p);
    home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(f.port()) + "\n" + c.ini);
    fax::FaxPressConnector conn;
    ASSERT_EQ(conn.Connect(), 1);
    int status = 0;
    conn.Send(c.text, p, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(f.layout_errors().empty());
    if (c.status == -3000) {
      EXPECT_TRUE(f.requests().empty());
    }
    rmdir(spool.c_str());
    unlink(spool.c_str());
  }
}

// Retryable codes: SendRetryCount + 1 attempts per server, SendRetryInterval apart; the
// log-on code logs off and on again between attempts.
TEST_F(FaxPressTest, SubmissionRetries) {
  Ini("SendRetryCount=2\n");
  for (int i = 0; i < 6; ++i) fake.submits.push_back({0x80041060, 0});
  EXPECT_EQ(Send(), static_cast<int>(0x80041060));
  EXPECT_EQ(Count(47), 6);
  EXPECT_EQ(Sleeps(), std::vector<int>(6, 2000));

  FakeConnector relog;
  relog.dcx_path = fake.dcx_path;
  home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(relog.port()) + "\nSendRetryCount=0\n");
  relog.submits = {{0x80041015, 0}, {0, 99}};
  fax::FaxPressConnector c;
  ASSERT_EQ(c.Connect(), 1);
  int status = 0;
  c.Send(kText, printer, &status);
  // No re-log-on attempt is left with SendRetryCount 0: the secondary takes the job.
  EXPECT_EQ(status, 99);
  std::vector<faxtest::Request> r = relog.requests();
  std::vector<int> logins;
  for (const auto& q : r) if (q.code == 1) logins.push_back(q.num);
  EXPECT_EQ(logins, std::vector<int>{1});
}

TEST_F(FaxPressTest, JobStartAndTransportFailures) {
  // Nobody on the port: the connector is not there.
  int port;
  {
    FakeConnector gone;
    port = gone.port();
  }
  home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(port) + "\n");
  fax::FaxPressConnector c;
  EXPECT_EQ(c.Connect(), 0);
  EXPECT_EQ(c.error_code(), -3003);
  int status = 0;
  c.Send(kText, printer, &status);
  EXPECT_EQ(status, -3003);
  EXPECT_EQ(aborted, 1);

  // A job that failed already aborts the document and sends nothing.
  status = -5;
  c.set_error_code(0);
  c.Send(kText, printer, &status);
  EXPECT_EQ(status, -5);
  EXPECT_EQ(aborted, 2);

  // A left-over DCX file is deleted at job start; one that cannot be deleted gives -3005.
  Ini();
  ASSERT_EQ(c.Connect(), 1);
  home.WriteFile("spool.dcx", "old");
  EXPECT_EQ(c.DeleteDcxFile(), 1);
  EXPECT_NE(access(fake.dcx_path.c_str(), F_OK), 0);
  mkdir(fake.dcx_path.c_str(), 0700);
  home.WriteFile("spool.dcx/x", "");
  EXPECT_EQ(c.DeleteDcxFile(), 0);
  EXPECT_EQ(c.error_code(), -3005);

  // A connector that never answers: the bounded wait ends the send with -3004.
  fake.silent = true;
  home.WriteIni("QZREPORT.INI", "[FaxPress]\nSocketPort=" + std::to_string(fake.port()) + "\nSocketTimeout=1\n");
  ASSERT_EQ(c.Connect(), 1);
  EXPECT_EQ(c.DeleteDcxFile(), 0);
  EXPECT_EQ(c.error_code(), -3004);
  EXPECT_EQ(c.last_result(), -1);
}

TEST(FaxPressDelete, RetriesAreBounded) {
  paxtest::TempHome home;
  Sleeps().clear();
  fax::SetSleep(RecordSleep);
  std::string dir = home.Path("busy.dcx");
  mkdir(dir.c_str(), 0700);
  home.WriteFile("busy.dcx/x", "");
  EXPECT_FALSE(fax::DeleteDcxFile2(dir, 3, 4));
  EXPECT_EQ(Sleeps(), (std::vector<int>{4000, 4000}));
  EXPECT_TRUE(fax::DeleteDcxFile2(home.Path("none.dcx"), 3, 4));
  fax::SetSleep(nullptr);
}

}  // namespace
