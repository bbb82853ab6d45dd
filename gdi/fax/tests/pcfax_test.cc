// The PC-FAX route: the PCFD text, and the call order against a stand-in interface library
// loaded from the driver's folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "gdifax/fax.h"
#include "test_hooks.h"
#include "testing/temp_home.h"

#ifndef PCFAX_STANDIN
#error PCFAX_STANDIN names the stand-in library
#endif

namespace {

// Gives n different numbers joined by single spaces: Numbers(3) is "1000 1001 1002".
std::string Numbers(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(1000 + i);
  return s;
}

// The recipient part ends at the first comma and runs of spaces in it shrink to one. 128 numbers
// are the most that pass; one more, none at all, or a letter refuses the text with -40 and leaves
// count 0 and an empty list.
TEST(PcFaxDear, Numbers) {
  struct Case {
    std::string text;
    int status, count;
    std::string list;
  } cases[] = {
      {"/{PCFD 0311   0322 0333}/", 0, 3, "0311 0322 0333"},
      {"/{PCFD 0311 ,1}/", 0, 1, "0311"},
      {"/{PCFD 03-11#2*?/9}/", 0, 1, "03-11#2*?/9"},
      {"/{PCFD " + Numbers(128) + "}/", 0, 128, Numbers(128)},
      {"/{PCFD " + Numbers(129) + "}/", -40, 0, ""},
      {"/{PCFD }/", -40, 0, ""},
      {"/{PCFD ,1}/", -40, 0, ""},
      {"/{PCFD}/", -40, 0, ""},
      {"/{PCFD 03a1}/", -40, 0, ""},
  };
  for (const Case& c : cases) {
    fax::PcFaxRecipients r;
    EXPECT_EQ(fax::ParsePcFaxDear(c.text, &r), c.status) << c.text;
    EXPECT_EQ(r.count, c.count) << c.text;
    EXPECT_EQ(r.numbers, c.list) << c.text;
  }
}

// The time is kept as a plain decimal, so 0930 becomes 930, and -1 means none was given. A bad
// time such as 1260, with 60 minutes, fails the whole text, but a bad password is only left empty
// and the box stays.
TEST(PcFaxDear, Options) {
  struct Case {
    const char* text;
    int status, simultaneous, send_time;
    bool box;
    const char *user, *doc, *password;
  } cases[] = {
      {"/{PCFD 1,1,0930}/", 0, 2, 930, false, "", "", ""},
      {"/{PCFD 1,11,}/", 0, 1, -1, false, "", "", ""},
      {"/{PCFD 1,0,2359,1,Sato,Invoice May,1234}/", 0, 1, 2359, true, "Sato", "Invoice May", "1234"},
      {"/{PCFD 1,,2400}/", -40, 1, -1, false, "", "", ""},
      {"/{PCFD 1,,12:3}/", -40, 1, -1, false, "", "", ""},
      {"/{PCFD 1,,1260}/", -40, 1, -1, false, "", "", ""},
      {"/{PCFD 1,,,1,abcdefghijklmnopqrst,doc,12345}/", 0, 1, -1, true, "abcdefghijklmnop", "doc", ""},
      {"/{PCFD 1,,,1,u,d,12a4}/", 0, 1, -1, true, "u", "d", ""},
      {"/{PCFD 1,,,2,u,d,1234}/", 0, 1, -1, false, "", "", ""},
  };
  for (const Case& c : cases) {
    fax::PcFaxRecipients r;
    EXPECT_EQ(fax::ParsePcFaxDear(c.text, &r), c.status) << c.text;
    EXPECT_EQ(r.simultaneous, c.simultaneous) << c.text;
    EXPECT_EQ(r.send_time, c.send_time) << c.text;
    EXPECT_EQ(r.has_box, c.box) << c.text;
    // The three box texts start 17 bytes apart, which leaves 16 bytes and a null for the user
    // name.
    EXPECT_STREQ(reinterpret_cast<const char*>(r.box), c.user) << c.text;
    EXPECT_STREQ(reinterpret_cast<const char*>(r.box + 17), c.doc) << c.text;
    EXPECT_STREQ(reinterpret_cast<const char*>(r.box + 34), c.password) << c.text;
  }
  // A name cut at 16 bytes loses a lead byte left at its end.
  fax::PcFaxRecipients r;
  // Fifteen letters and the first \x82 fill the 16 bytes. That byte only starts a two-byte
  // character, so it goes too and 15 letters remain.
  ASSERT_EQ(fax::ParsePcFaxDear("/{PCFD 1,,,1,abcdefghijklmno\x82\xA0\x82\xA0,d,}/", &r), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.box), "abcdefghijklmno");
}

using faxtest::Sleeps;
using faxtest::RecordSleep;
using faxtest::Logged;
using faxtest::Capture;

// The route and the test open the same library file, which the loader maps once, so the route's
// calls land in the log that the test reads. The test's own handle also keeps that log in memory
// whatever the route does with its handle.
class PcFaxTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    Logged().clear();
    Sleeps().clear();
    fax::SetLog(Capture);
    // Recording the waits in place of sleeping lets the retry tests run without delay.
    fax::SetSleep(RecordSleep);
    drivers = home.Path("drivers");
    mkdir(drivers.c_str(), 0700);
    mkdir((drivers + "/3").c_str(), 0700);
    Install(PCFAX_STANDIN, drivers + "/3");
    home.WriteIni("QZREPORT.INI", "[PCFAX]\nPrinterName=PC-FAX 1\nDriverDirectory=" + drivers + "\n");
    lib = dlopen((drivers + "/3/" + fax::PcFaxRoute::LibraryFile()).c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    // The loader may have kept the library mapped since an earlier test, old log and script
    // included, so each test starts with a reset.
    reinterpret_cast<void (*)()>(dlsym(lib, "StandInReset"))();
  }
  void TearDown() override {
    fax::SetLog(nullptr);
    fax::SetSleep(nullptr);
    // TearDown also runs after a SetUp that stopped early, when lib can still be null.
    if (lib) dlclose(lib);
  }
  static void Install(const std::string& from, const std::string& dir) {
    std::string to = dir + "/" + fax::PcFaxRoute::LibraryFile();
    ASSERT_EQ(symlink(from.c_str(), to.c_str()), 0);
  }
  std::string Calls() { return reinterpret_cast<const char* (*)()>(dlsym(lib, "StandInLog"))(); }
  void Script(const char* op, const char* results) {
    reinterpret_cast<void (*)(const char*, const char*)>(dlsym(lib, "StandInScript"))(op, results);
  }
  // PCFS 1 and PCFD text on a fresh route.
  static void Prepare(fax::PcFaxRoute* route, const char* text, int* status) {
    route->SetMode(1);
    *status = 0;
    route->SetDear(text, status);
  }
  std::string drivers;
  void* lib = nullptr;
};

TEST_F(PcFaxTest, CallOrderAndBusyRetries) {
  fax::PcFaxRoute route;
  route.SetMode(1);
  int status = 0;
  route.SetDear("/{PCFD 0311 0322,1,0930,1,Sato,Invoice,4321}/", &status);
  ASSERT_EQ(status, 0);
  // Result 10 means busy: two of them make the route repeat the same call twice, and the 0 lets it
  // go on.
  Script("PcFaxSetRecipients", "10,10,0");
  EXPECT_EQ(route.Start(2, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(route.End(&status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Calls(),
            "PcFaxApiStatus 0 0\n"
            "PcFaxCheckPrinterDriver PC-FAX 1\n"
            "PcFaxOpen PC-FAX 1\n"
            "PcFaxSetRecipients 77 2 [0311 0322]\n"
            "PcFaxSetRecipients 77 2 [0311 0322]\n"
            "PcFaxSetRecipients 77 2 [0311 0322]\n"
            "PcFaxSetSimultaneousPrint 77 2\n"
            "PcFaxSetStartTime 77 1 930\n"
            "PcFaxSetDocumentBox 77 [Sato] [Invoice] [4321]\n"
            "PcFaxLock 77\n"
            "PcFaxUnlock 77\n"
            "PcFaxClose 77\n");
  // One wait follows each busy answer and none follows the success.
  EXPECT_EQ(Sleeps(), (std::vector<int>{1000, 1000}));
  EXPECT_EQ(route.mode(), 0);
  // The password must reach the driver, as the call log above shows, but must not appear in the
  // route's own log.
  for (const std::string& line : Logged()) EXPECT_EQ(line.find("4321"), std::string::npos) << line;
}

TEST_F(PcFaxTest, Statuses) {
  struct Case {
    const char* name;
    const char* op;
    const char* results;
    int platform;
    int status;
  } cases[] = {
      {"printer without the interface", "PcFaxCheckPrinterDriver", "0", 2, -3103},
      {"open fails", "PcFaxOpen", "0", 2, -3104},
      {"busy to the last", "PcFaxSetSimultaneousPrint", "10,10,10,10,10", 2, -3106},
      {"other failure", "PcFaxSetStartTime", "3,3,3,3,3", 2, -3106},
      {"lock fails", "PcFaxLock", "1,1,1,1,1", 2, -3105},
      {"no library in the 95 folder", "", "", 1, -3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops answers the previous row left unused, and its log, which the PcFaxUnlock check below
    // would otherwise search as well.
    reinterpret_cast<void (*)()>(dlsym(lib, "StandInReset"))();
    if (*c.op) Script(c.op, c.results);
    fax::PcFaxRoute route;
    int status;
    Prepare(&route, "/{PCFD 0311}/", &status);
    EXPECT_EQ(route.Start(c.platform, &status), 0);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(route.stopped());
    // PCFE after a failed PCFL does nothing.
    EXPECT_EQ(route.End(&status), 1);
    // A start that fails, even at the lock itself, leaves nothing to unlock.
    EXPECT_EQ(Calls().find("PcFaxUnlock"), std::string::npos);
  }
  // PCFL after a failed PCFD keeps the PCFD status and calls nothing.
  reinterpret_cast<void (*)()>(dlsym(lib, "StandInReset"))();
  fax::PcFaxRoute route;
  int status;
  Prepare(&route, "/{PCFD 1,,2400}/", &status);
  EXPECT_EQ(route.Start(2, &status), 0);
  EXPECT_EQ(status, -40);
  EXPECT_EQ(Calls(), "");
}

// The library in the NT family's "2" folder when "3" has none; one without PcFaxLock is -3101,
// one without PcFaxSetDocumentBox only logs it.
TEST_F(PcFaxTest, FoldersAndMissingOperations) {
  std::string two = drivers + "/2", os95 = home.Path("os95/");
  mkdir(two.c_str(), 0700);
  mkdir(os95.c_str(), 0700);
  Install(PCFAX_STANDIN_PARTIAL, two);
  Install(PCFAX_STANDIN, os95);
  // Removes only the link; the library behind it stays, and the handle in lib remains valid.
  unlink((drivers + "/3/" + fax::PcFaxRoute::LibraryFile()).c_str());
  fax::PcFaxRoute route;
  int status;
  Prepare(&route, "/{PCFD 0311,,,1,u,d,1234}/", &status);
  EXPECT_EQ(route.Start(2, &status), 0);
  EXPECT_EQ(status, -3101);

  home.WriteIni("QZREPORT.INI", "[PCFAX]\nPrinterName=P\nOs95=" + os95 + "\nDriverDirectory=" + drivers + "\n");
  Prepare(&route, "/{PCFD 0311}/", &status);
  // The same route succeeds after its failed start once mode and text are set again. Platform 1
  // must take the library from the Os95 folder, since the partial one under drivers would give
  // -3101 again.
  EXPECT_EQ(route.Start(1, &status), 1);
  EXPECT_EQ(route.End(&status), 1);
  EXPECT_EQ(status, 0);
}

}  // namespace
