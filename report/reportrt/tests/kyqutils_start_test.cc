// The report writer and the query runtime load the query-utilities library when they start
// and read their settings through it. A stand-in library of ours stands on the module path
// (tests/modules/kyqutils.cc: it answers a remote client's settings), so what the local
// QZREPORT.INI says gives way to what the library answers. The program is one process for
// both libraries: each starts (and loads the library) at its first call here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "printapi/attributes.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"
#include "report_forms.h"
#include "testing/temp_home.h"

extern "C" int KyEndRecord(int handle);
extern "C" int KyPrint(int handle);

namespace {

class KyqUtilsStart : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    setenv("PAXMERE_MODULE_OVERRIDE", KYQUTILS_STANDIN_DIR, 1);
    setenv("PAXMERE_KYQUTILS_STANDIN", home.dir().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_KYQUTILS_STANDIN");
  }
};

TEST_F(KyqUtilsStart, ReportWriterReadsItsSettingsThroughTheLibrary) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.dir() +
                                    "\n[Version]\nProductName=Local Paxmere\nQzreport=1.0\n");
  home.WriteFile("remote.ini", "Version|ProductName|Remote Paxmere\nVersion|Qzreport|7.0\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  char out[512] = "";
  EXPECT_EQ(KyGetAttribute(h, "$PRODUCTNAME$", "", out), 0);
  EXPECT_STREQ(out, "Remote Paxmere, Version 7.0");
  EXPECT_EQ(KyQuit(h), 0);
  // The settings of KyInit went the same way.
  EXPECT_NE(home.ReadFile("calls").find("profile ReportWriter|"), std::string::npos);
}

TEST_F(KyqUtilsStart, QueryRuntimeReadsItsSettingsThroughTheLibrary) {
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nDBDriver=NOSUCH\n");
  home.WriteFile("remote.ini", "ReportWriter|DBDriver|ODBC\n");
  KyqDriver* d = KyqLoadDriver("");
  ASSERT_NE(d, nullptr);
  char name[64] = "";
  KyqGetDriverName(d, name, sizeof name);
  EXPECT_STREQ(name, "ODBC");
  EXPECT_EQ(KyqFreeDriver(d), 1);
}

// The progress box of [Debug] Progress: while records are ended its range grows by half each
// time the count reaches its end; the printing pass runs over 0 to count - 1; a cancel in the
// box ends KyEndRecord (the record already kept), the group pre-pass or the printing with -508.
TEST_F(KyqUtilsStart, ProgressBoxRangeAndCancel) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.dir() + "\n");
  home.WriteFile("remote.ini", "Debug|Progress|ON\n");  // the library answers the settings
  std::string form = home.Path("report.frm");
  reporttest::WriteFile(form, reporttest::ReportForm(
                                  {{"DETAIL", 2, {{"G", 200, 4, 0, "", "", 0, 1, "FOOT"}}},
                                   {"FOOT", 0, {{"FC", 200, 4, 1, "", "COUNT(G)"}}}}));
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(home.ReadFile("progress"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    unlink(home.Path("progress").c_str());
    return out;
  };
  // The position from which the box answers "cancelled", while ending and while printing.
  struct Case {
    int end_cancel, print_cancel;
    int end_status, print_status;
  } cases[] = {{1000, 1000, 0, 0}, {4, 1000, -508, 0}, {1000, 5, 0, -508}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.end_cancel) + " " + std::to_string(c.print_cancel));
    home.WriteFile("cancel", std::to_string(c.end_cancel));
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, form.c_str(), 5), 0);
    lines();
    int status = 0, ended = 0;
    for (int i = 0; i < 12 && status == 0; ++i, ++ended) {
      ASSERT_EQ(KysOut(h, "G", i < 6 ? "A" : "B"), 0);
      status = KyEndRecord(h);
    }
    EXPECT_EQ(status, c.end_status);
    std::vector<std::string> ranges;
    for (const std::string& l : lines())
      if (l.rfind("range", 0) == 0) ranges.push_back(l);
    if (status == 0) {
      // 1 reaches 0, 2 reaches 1, 3 reaches 3, 4 reaches 4, 6 reaches 6, 9 reaches 9.
      EXPECT_EQ(ranges, (std::vector<std::string>{"range 0 1", "range 0 3", "range 0 4",
                                                  "range 0 6", "range 0 9", "range 0 13"}));
      home.WriteFile("cancel", std::to_string(c.print_cancel));
      EXPECT_EQ(KyPrint(h), c.print_status);
      std::vector<std::string> printed = lines();
      EXPECT_EQ(std::find(printed.begin(), printed.end(), "range 0 11") != printed.end(),
                c.print_status == 0);
    } else {
      EXPECT_EQ(ended, 4);
      // The record whose end was cancelled is kept all the same: the printing runs over four.
      home.WriteFile("cancel", "1000");
      EXPECT_EQ(KyPrint(h), 0);
      std::vector<std::string> printed = lines();
      EXPECT_NE(std::find(printed.begin(), printed.end(), "range 0 3"), printed.end());
    }
    EXPECT_EQ(KyQuit(h), 0);
  }
}

}  // namespace
