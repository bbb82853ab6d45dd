// The job and device setting calls through the test back-end: the command text or back-end
// entry each reaches, and the results (a table), plus the calls that must leave the
// session's status alone.
#include "printapi/job_calls.h"

#include <unistd.h>

#include <functional>

#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;
using V = std::vector<std::string>;

class JobCallsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
  }
  V Sent() const {
    V out;
    for (const auto& l : Trace())
      if (l.entry != "GetStatus") out.push_back(l.entry + " " + l.arg);
    return out;
  }
  int handle_ = 0;
};

struct JobCase {
  const char* name;
  std::function<int(int)> call;
  int result;
  V sent;
};

TEST_F(JobCallsTest, WhatReachesTheBackEnd) {
  const JobCase cases[] = {
      {"duplex: comma, no blank",
       [](int h) { return KySetDuplex(h, 1, 0); },
       0,
       {"from1A /{DUPL 1,0}/"}},
      {"tray", [](int h) { return KySetTray(h, 3); }, 0, {"from1A /{TRAY 3}/"}},
      {"machine kind, negative",
       [](int h) { return KySetMachineKind(h, -2); },
       0,
       {"from1A /{MCKD -2}/"}},
      {"output bin", [](int h) { return KySetOutputBin(h, 4); }, 0, {"from1A /{OBIN 4}/"}},
      {"staple", [](int h) { return KySetStaple(h, 5); }, 0, {"from1A /{STAP 5}/"}},
      {"sort", [](int h) { return KySetSort(h, 6); }, 0, {"from1A /{SORT 6}/"}},
      {"punch", [](int h) { return KySetPunch(h, 7); }, 0, {"from1A /{PNCH 7}/"}},
      {"document end", [](int h) { return KyEndDoc(h); }, 0, {"from1A /{ENDDOC}/"}},
      {"printer kind: the bound entry",
       [](int h) { return KySetPrinterKind(h, 12); },
       0,
       {"SetPrinterKind 12"}},
      {"printer group",
       [](int h) { return KySetPrinterGroup(h, "G1"); },
       0,
       {"SetPrinterGroupName G1"}},
      {"preload a form",
       [](int h) { return KyPreLoadForm(h, "X.FRM", 2); },
       0,
       {"PreLoadForm X.FRM"}},
      {"a back-end without SetCSVFileName",
       [](int h) { return KySetCSVFileName(h, "a.csv", 1, 2); },
       0,
       {}},
      {"wrong handle: command form", [](int h) { return KySetTray(h + 1, 3); }, -1, {}},
      {"wrong handle: printer kind", [](int h) { return KySetPrinterKind(h + 1, 3); }, -1, {}},
      {"wrong handle: CSV name gives 0",
       [](int h) { return KySetCSVFileName(h + 1, "a", 1, 1); },
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    EXPECT_EQ(c.call(handle_), c.result);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(JobCallsTest, StatusKeptOrReset) {
  // A failed call leaves -1 as the status.
  ASSERT_EQ(KyCopy(handle_ + 1, 1), -1);
  // The CSV name does not touch the status.
  EXPECT_EQ(KySetCSVFileName(handle_, "a.csv", 0, 0), 0);
  EXPECT_EQ(KyGetStatus(handle_), -1);
  // The printer kind sets it to 0 whatever the back-end does.
  EXPECT_EQ(KySetPrinterKind(handle_, 99), 0);
  EXPECT_EQ(KyGetStatus(handle_), 0);
  // A command form takes the back-end's status: TRAY without a form is refused there.
  EXPECT_EQ(KySetTray(handle_, 1), KyGetStatus(handle_));
}

}  // namespace
