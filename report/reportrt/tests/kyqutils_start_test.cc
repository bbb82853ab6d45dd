// The report writer and the query runtime load the query-utilities library when they start
// and read their settings through it. A stand-in library of ours stands on the module path
// (tests/modules/kyqutils.cc: it answers a remote client's settings), so what the local
// QZREPORT.INI says gives way to what the library answers. The program is one process for
// both libraries: each starts (and loads the library) at its first call here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "printapi/attributes.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"
#include "testing/temp_home.h"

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

}  // namespace
