// The dot build under the print manager: a page of three page parts goes to it whole, every
// part, though without it only the first prints.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pm_fixture.h"

namespace apitest {
namespace {

TEST_F(PmTest, DotBuildStoresEveryPagePart) {
  setenv("PAXMERE_TESTOUT_BUILD", "dot", 1);
  Settings("", "[SpoolMode]\nMode=1\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=KM708A\n[PrintManage]\nSpoolMethod=2\n"
                                "[SpoolMode]\nMode=1\n");
  home.WriteIni("PARTS.FRM",
                "Page 2 0 0 0 0 0 1 3 \"Parts\"\n"
                "Field 1 a 0 10 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"111\" -1 0 0 0 0 0 0\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("JOB.PRN").c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("PARTS.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "a", "x"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  unsetenv("PAXMERE_TESTOUT_BUILD");
  std::set<std::string> parts;
  for (const auto& l : FullTrace())
    if (l.entry == "Page_Out") parts.insert(l.arg.substr(l.arg.find("part=")));
  EXPECT_EQ(parts, (std::set<std::string>{"part=0,copy=0", "part=1,copy=0", "part=2,copy=0"}));
  EXPECT_EQ(DocumentCount(), 1);
}

}  // namespace
}  // namespace apitest
