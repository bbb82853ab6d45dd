// Page aggregates, running totals over continued pages with their slot tables, PAGE, and the
// reserved aggregate names, through a callback that answers the scan modes.
#include <gtest/gtest.h>

#include "core.h"
#include "core_fixture.h"
#include "func_table.h"

namespace calctest {
namespace {

class AggregatesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    cb.fields["f"] = Double(0);
    cb.fields["t"] = Text("abc");
    fcl::InitTables(2);
    for (auto& t : fcl::G().tables) {
      t.index = 0;
      t.remembered_page = 1;
    }
  }
  void Init(int function) { fcl::InitTables(function); }
};

TEST_F(AggregatesTest, PageAggregates) {
  cb.repeats = {1, 2, std::nullopt};
  EXPECT_EQ(Value("PCOUNT(f)"), "N:2");
  EXPECT_EQ(Value("PSUM(f)"), "N:3");
  EXPECT_EQ(Value("PAVG(f)"), "N:1.5");
  EXPECT_EQ(Value("PMIN(f)"), "N:1");
  EXPECT_EQ(Value("PMAX(f)"), "N:2");
  EXPECT_EQ(Value("PSUM(f, 1 < 2)"), "N:0");  // the name is read from the item before the call
  cb.repeats = {};
  EXPECT_EQ(Value("PAVG(f)"), "N:0");  // no values: as a division by zero, not NaN
  EXPECT_EQ(Value("PMIN(f)"), "N:0");
  EXPECT_EQ(Value("PCOUNT(t)"), "N:0");
  // A computed argument gives the value of the argument.
  EXPECT_EQ(Value("PSUM(2 + 3)"), "N:5");
  EXPECT_EQ(Value("PCOUNT(\"x\")"), "N:0");
  // A scan that never ends is cut off.
  cb.never_end = true;
  EXPECT_EQ(Value("PCOUNT(f)"), "N:1e+05");
}

TEST_F(AggregatesTest, RunningTotalsOverPages) {
  Init(1);
  cb.question = -1;
  cb.page = {1, {4, 6}, false};
  EXPECT_EQ(Value("SUM(f)"), "N:10");
  EXPECT_EQ(Value("AVG(f)"), "N:5");
  cb.page = {2, {20}, false};
  EXPECT_EQ(Value("SUM(f)"), "N:30");
  EXPECT_EQ(Value("AVG(f)"), "N:10");
  cb.page = {3, {5, std::nullopt}, true};
  EXPECT_EQ(Value("SUM(f)"), "N:35");
  EXPECT_EQ(fcl::G().tables[fcl::kSum].slots()[0].value.bytes[7], 0);  // cleared after the run
  EXPECT_EQ(Value("AVG(f)"), "N:8.75");
  cb.page = {4, {}, true};
  EXPECT_EQ(Value("AVG(f)"), "N:0");  // an average of no values is 0, not NaN
  // Minima and maxima carry over the run too.
  cb.page = {5, {3, 9}, false};
  EXPECT_EQ(Value("MIN(f)"), "N:3");
  EXPECT_EQ(Value("MAX(f)"), "N:9");
  cb.page = {6, {1}, true};
  EXPECT_EQ(Value("MIN(f)"), "N:1");
  EXPECT_EQ(Value("MAX(f)"), "N:9");
  cb.page = {7, {}, true};
  EXPECT_EQ(Value("MAX(f)"), "N:0");
}

// SUM's debug lines: the page change, every value added, an occurrence without value, the
// slot cleared on the last page and the advanced index, in that order.
TEST_F(AggregatesTest, SumDebugLines) {
  static std::vector<std::string> lines;
  lines.clear();
  fcl::G().sink = [](const char* text, int level) {
    lines.push_back(std::to_string(level) + " " + text);
  };
  Init(1);
  cb.question = -1;
  cb.page = {2, {4, std::nullopt, 6}, true};
  fcl::G().debug = true;
  EXPECT_EQ(Value("SUM(f)"), "N:10");
  fcl::G().debug = false;
  fcl::G().sink = nullptr;
  std::vector<std::string> want = {
      "4 wErr=[2], iPage=[1]\n",
      "4 _sum() abResult=[4.000000], Sum_Result[0]=[4.000000]",
      "4 CallBack Error (idx=[0], Sum_Result=[4.000000])\n",
      "4 _sum() abResult=[6.000000], Sum_Result[0]=[10.000000]",
      "4 Sum_Result[0] <== 0\n",
      "4 Last (idx=[1])\n",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(AggregatesTest, SlotsPerPosition) {
  Init(1);
  cb.question = -1;
  cb.page = {1, {1}, false};
  EXPECT_EQ(Value("SUM(f)"), "N:1");  // slot 0
  EXPECT_EQ(Value("SUM(f)"), "N:1");  // slot 1
  cb.page = {2, {2}, false};
  EXPECT_EQ(Value("SUM(f)"), "N:3");  // slot 0 again on the new page
  EXPECT_EQ(Value("SUM(f)"), "N:3");
  EXPECT_EQ(Value("SUM(f)"), "N:2");  // slot 2 starts here
  // COUNT asks no question and counts in its own 64 slots.
  cb.question = -2;
  cb.page = {9, {1, std::nullopt, 1}, false};
  EXPECT_EQ(Value("COUNT(f)"), "N:2");
  EXPECT_EQ(Value("COUNT(t)"), "N:2");
  for (int i = 0; i < 62; ++i) Value("COUNT(f)");
  EXPECT_EQ(Value("COUNT(f)"), "N:0");  // the 65th on a page has no slot
}

TEST_F(AggregatesTest, QuestionAnsweredNo) {
  cb.question = -2;
  cb.repeats = {1, 2, 3};
  EXPECT_EQ(Value("SUM(f)"), Value("PSUM(f)"));
  cb.question = 7;  // anything but -1 counts as no
  EXPECT_EQ(Value("SUM(f)"), "N:6");
}

// The settings reserve the tables; a page with more running totals grows them, so no total
// prints a 0 for want of a slot.
TEST_F(AggregatesTest, TableSizes) {
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nSumSize=1\nAvgSize=0\n");
  Init(1);
  cb.question = -1;
  cb.page = {1, {5}, false};
  EXPECT_EQ(Value("SUM(f)"), "N:5");
  EXPECT_EQ(Value("SUM(f)"), "N:5");  // a second slot past SumSize 1
  EXPECT_EQ(Value("AVG(f)"), "N:5");  // AvgSize 0 reserves none
  EXPECT_EQ(fcl::G().tables[fcl::kSum].size(), 2);
  EXPECT_EQ(fcl::G().tables[fcl::kMin].size(), 10);
  Init(3);
  EXPECT_EQ(fcl::G().tables[fcl::kSum].size(), 2);
  Init(4);  // back to the built-in tables, the heap ones kept
  EXPECT_EQ(fcl::G().tables[fcl::kSum].size(), 10);
  EXPECT_EQ(fcl::G().tables[fcl::kSum].heap.size(), 2u);
  Init(2);
  EXPECT_EQ(fcl::G().tables[fcl::kSum].heap.size(), 0u);
  // A setting past what a table may grow to reserves no more than that.
  home.WriteIni("QZREPORT.INI", "[Vuzed]\nMaxSize=2000000000\n");
  Init(1);
  EXPECT_EQ(fcl::G().tables[fcl::kMax].size(), fcl::kMaxRunningSlots);
  Init(2);
}

// Only a caller that never reports a new page passes the growth limit: the run fails with
// 1006 and a line naming the total, its field and its setting, never a silent 0.
TEST_F(AggregatesTest, GrowthLimit) {
  static std::vector<std::string> lines;
  lines.clear();
  fcl::G().sink = [](const char* text, int) { lines.push_back(text); };
  Init(1);
  cb.question = -1;
  cb.page = {1, {5}, false};
  fcl::G().tables[fcl::kAvg].index = fcl::kMaxRunningSlots;
  EXPECT_EQ(Value("AVG(f)"), "run 1006 N:0");
  fcl::G().sink = nullptr;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "AVG(f): running total 65537 of a page passes the 65536 slots it may grow to "
            "([Vuzed] AvgSize)");
}

TEST_F(AggregatesTest, Page) {
  EXPECT_EQ(Value("PAGE(5, 2)"), "C:5");
  EXPECT_EQ(Value("PAGE()"), "C:5");
  EXPECT_EQ(Value("PAGE()"), "C:7");
  EXPECT_EQ(Value("PAGE()"), "C:9");
  EXPECT_EQ(Value("PAGE(-3, 1)"), "C:0");
  EXPECT_EQ(Value("PAGE(2.9, 1)"), "C:2");
  EXPECT_EQ(Value("PAGE(1, 1)"), "C:1");
}

TEST_F(AggregatesTest, ReservedNamesYieldZero) {
  cb.fields["b"] = Text("", FCL_TYPE_B);
  int checked = 0;
  for (int i = 94; i < fcl::kFunctions; ++i) {
    if (i + 1 >= 109 && i + 1 <= 118) continue;  // the two-argument page and running totals
    const fcl::FuncEntry& e = fcl::kFuncTable[i];
    std::string f = std::string(e.name) + "(" + (e.accepted[0] == FCL_TYPE_C ? "t" : "f") +
                    (e.count == 2 ? (e.accepted[1] == FCL_TYPE_B ? ", b" : ", f") : "") + ")";
    std::string want = std::string(e.name) == "NUMSTR" ? "C:" : "N:0";
    cb.fields["f"] = Double(42);
    EXPECT_EQ(Value(f), want) << f;
    ++checked;
  }
  EXPECT_EQ(checked, 44);
  EXPECT_EQ(cb.scan_calls, 0);  // they ask the callback nothing
}

}  // namespace
}  // namespace calctest
