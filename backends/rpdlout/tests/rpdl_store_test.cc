// Forms stored on the printer: the tokens of the store files, the printer groups of
// IKGROUP.MST and each group's forms in IKFRM%03d.MST (fixtures written beside a form, named
// in another case than the lookup), the numbers PreLoadForm gives and GetStoredFormNo answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "rpdl_internal.h"
#include "testing/bounded_child.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(RpdlStoreLine, TokensOfALine) {
  const std::string long_token(300, 'x');
  const struct {
    const char* name;
    std::string line;
    Tokens want;
  } rows[] = {
      {"Plain", "12 GROUP dir hdd 2 1 0", {"12", "GROUP", "dir", "hdd", "2", "1", "0"}},
      {"QuotedBlank", "3 \"A B\" d", {"3", "A B", "d"}},
      {"TwoBlanksGiveAnEmptyToken", "3  d", {"3", "", "d"}},
      {"QuoteInsideAToken", "ab\"c d\"e f", {"abc de", "f"}},
      {"EmptyQuotes", "\"\" x", {"", "x"}},
      {"EndsAtCrLf", "1 a\r\nb", {"1", "a"}},
      {"TrailingBlank", "1 a ", {"1", "a"}},
      {"LongTokenKeeps255", long_token + " y", {std::string(255, 'x'), "y"}},
      {"Empty", "", {}},
  };
  for (const auto& r : rows) EXPECT_EQ(rpdl::SplitStoreLine(r.line), r.want) << r.name;
  EXPECT_EQ(rpdl::StoreNumber("17abc"), 17);
  EXPECT_EQ(rpdl::StoreNumber("-3"), -3);
  EXPECT_EQ(rpdl::StoreNumber("x1"), 0);
  EXPECT_EQ(rpdl::StoreNumber("99999999999"), 2147483647);
}

class RpdlStore : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    rpdl::ResetRpdlWriter();
    engine::PmSetPrinterName("PRN-A", "LPT9:");
    form_ = home.Path("INV.FRM");
    home.WriteFile("inv.frm", "Page 2 0 0 0 0 0 1 1 \"x\"\n");
  }
  void TearDown() override {
    engine::PmSetPrinterName("", "");
    rpdl::ResetRpdlWriter();
  }
  // Group 12 (Type `type`, Flag `flag`) named GRP, reached through port LPT9:; its store
  // lists inv.frm as No 17 with `flg`.
  void Store(int type, int flag, int flg = 1) {
    home.WriteFile("ikgroup.mst",
                   "5 GRP d h5 1 0 0\r\nOTHER-PRINTER\r\n\r\n12 GRP dir HDDIR 2 " +
                       std::to_string(type) + " " + std::to_string(flag) + "\r\nPRN-X\r\nlpt9:\r\n");
    home.WriteFile("IKFRM012.MST", "3 other.frm a b 1 OTHER\n17 INV.FRM a b " +
                                       std::to_string(flg) + " \"INV STORE\"\n");
  }
  std::string form_;
};

TEST_F(RpdlStore, GroupsByNameAndByOutput) {
  Store(0, 0);
  rpdl::GroupRecord g;
  const std::string file = rpdl::GroupFileName(form_);
  EXPECT_EQ(file, home.Path("IKGROUP.MST"));
  EXPECT_EQ(rpdl::FormStoreFileName(form_, 7), home.Path("IKFRM007.MST"));
  // Name only: the first group of the name.
  rpdl::S().new_get_group = 0;
  ASSERT_EQ(rpdl::FindPrinterGroup(file, "grp", &g), 0);
  EXPECT_EQ(g.no, 5);
  // With the output test the first GRP names another printer: passed over.
  rpdl::S().new_get_group = 1;
  ASSERT_EQ(rpdl::FindPrinterGroup(file, "GRP", &g), 0);
  EXPECT_EQ(g.no, 12);
  EXPECT_EQ(g.hdd_dir, "HDDIR");
  // No group of the name: any group whose lines name the output.
  ASSERT_EQ(rpdl::FindPrinterGroup(file, "NONE", &g), 0);
  EXPECT_EQ(g.no, 12);
  rpdl::S().new_get_group = 0;
  EXPECT_EQ(rpdl::FindPrinterGroup(file, "NONE", &g), -1);
  engine::PmSetPrinterName("ELSEWHERE", "LPT1:");
  rpdl::S().new_get_group = 1;
  EXPECT_EQ(rpdl::FindPrinterGroup(file, "NONE", &g), -1);
  EXPECT_EQ(rpdl::FindPrinterGroup(home.Path("MISSING.MST"), "GRP", &g), -1);
  // A FIFO is no store, at once (its open waited for a writer for ever).
  ASSERT_EQ(mkfifo(home.Path("PIPE.MST").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild(
      [&] { return rpdl::FindPrinterGroup(home.Path("PIPE.MST"), "GRP", &g) == -1 ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the read hung";
}

TEST_F(RpdlStore, FormsOfAGroupsStore) {
  rpdl::FormRecord r;
  const std::string store = home.Path("IKFRM012.MST");
  EXPECT_EQ(rpdl::FindStoredForm(form_, store, &r), -1);  // no file
  Store(0, 0, 1);
  ASSERT_EQ(rpdl::FindStoredForm(home.Path("inv.frm"), store, &r), 0);
  EXPECT_EQ(r.no, 17);
  EXPECT_EQ(r.store_name, "INV STORE");
  Store(0, 0, 0);  // Flg 0: the line is ignored
  EXPECT_EQ(rpdl::FindStoredForm(form_, store, &r), -1);
}

// A quoted piece of the name is found whether the log is on or not: the quick look at a line
// before it is split must take the quotes out as the split does.
TEST_F(RpdlStore, QuotedNameFoundWithAndWithoutTheLog) {
  home.WriteFile("ikgroup.mst", "7 GRP d h 0 0 0\r\n");
  home.WriteFile("IKFRM007.MST", "3 \"f.f\"rx x x 1 G.STO\r\n23 \"f.f\"rm x x 1 F.STO\r\n");
  home.WriteFile("f.frm", "Page 2 0 0 0 0 0 1 1 \"x\"\n");
  rpdl::S().new_get_group = 0;
  for (const int mask : {0, 1}) {
    SCOPED_TRACE(mask);
    engine::State().trace_level = mask;
    rpdl::S().group_name = "GRP";
    rpdl::S().preload.clear();
    EXPECT_EQ(rpdl::GetStoredFormNo(home.Path("F.FRM")), 23);
    rpdl::FormRecord r;
    ASSERT_EQ(rpdl::FindStoredForm(home.Path("F.FRM"), home.Path("IKFRM007.MST"), &r), 0);
    EXPECT_EQ(r.store_name, "F.STO");
    // The back-end's PreLoadForm: the printer holds it under its number.
    rpdl::PreLoadFormEntry(home.Path("F.FRM").c_str(), 4);
    ASSERT_EQ(rpdl::S().preload.size(), 1u);
    EXPECT_EQ(rpdl::S().preload[0].number, 23);
    EXPECT_EQ(rpdl::S().preload[0].mode, 1);
  }
  engine::State().trace_level = 0;
}

TEST_F(RpdlStore, PreloadNumbersAndModes) {
  struct Want {
    int number, mode;
  };
  const struct {
    const char* name;
    int type, flag;
    bool listed;
    int count_before;
    std::vector<Want> want;  // the entries added by this PreLoadForm
  } rows[] = {
      {"MemoryListed", 0, 0, true, 0, {{17, 1}}},
      {"MemoryNotListedFlag0", 0, 0, false, 2, {{3, 0}}},
      {"MemoryNotListedFlag1", 0, 1, false, 0, {}},
      {"DiskListed", 1, 0, true, 4, {{5, 1}}},
      {"DiskFull", 1, 0, true, 99, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    rpdl::ResetRpdlWriter();
    Store(r.type, r.flag, r.listed ? 1 : 0);
    rpdl::S().group_name = "GRP";
    for (int i = 0; i < r.count_before; ++i) rpdl::AddPreloadEntry(200 + i, 0, "x", "", 0);
    rpdl::PreLoadForm(form_.c_str(), 3);
    ASSERT_EQ(rpdl::S().preload.size(), r.count_before + r.want.size());
    if (r.want.empty()) continue;
    const rpdl::PreloadEntry& e = rpdl::S().preload.back();
    EXPECT_EQ(e.number, r.want[0].number);
    EXPECT_EQ(e.mode, r.want[0].mode);
    EXPECT_EQ(e.cache, 3);
    EXPECT_EQ(e.store_name, r.listed ? "INV STORE" : "");
    EXPECT_EQ(rpdl::S().printer_kind, r.type);
    if (r.type != 0) {
      EXPECT_EQ(rpdl::S().mkdir_name, "HDDIR");
    }
  }
  // No group and no store: numbered in order, without any file.
  rpdl::ResetRpdlWriter();
  for (const char* f : {"/nowhere/A.FRM", "/nowhere/B.FRM", "/nowhere/C.FRM"})
    rpdl::PreLoadForm(f, 0);
  ASSERT_EQ(rpdl::S().preload.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rpdl::S().preload[i].number, i + 1);
    EXPECT_EQ(rpdl::S().preload[i].mode, 0);
  }
}

TEST_F(RpdlStore, StoredFormNumbers) {
  Store(1, 0);
  // No group name: 0 without a file read.
  EXPECT_EQ(rpdl::GetStoredFormNo(form_), 0);
  // On the disk: the kind becomes 1, the path HddDir\StoreName, the number count + 1.
  rpdl::S().group_name = "GRP";
  EXPECT_EQ(rpdl::GetStoredFormNo(form_), 1);
  EXPECT_EQ(rpdl::S().printer_kind, 1);
  EXPECT_TRUE(rpdl::S().found_on_disk);
  EXPECT_EQ(rpdl::S().hdd_path, "HDDIR\\INV STORE");
  EXPECT_EQ(rpdl::S().cache, -1);
  // Listed for preloading: the entry answers, the files are not read again.
  rpdl::AddPreloadEntry(8, 1, form_, "", 4);
  home.WriteFile("ikgroup.mst", "");
  EXPECT_EQ(rpdl::GetStoredFormNo(home.Path("inv.FRM")), 8);
  EXPECT_EQ(rpdl::S().cache, 4);
  EXPECT_FALSE(rpdl::S().found_on_disk);
  // PreLoadFlg: the form is listed and looked up again; a list that refuses it (99 forms on
  // the disk already) answers 0 once, never looking again without end.
  for (const int before : {0, 99}) {
    SCOPED_TRACE(before);
    rpdl::ResetRpdlWriter();
    Store(1, 0);
    rpdl::S().group_name = "GRP", rpdl::S().preload_flg = 1;
    for (int i = 0; i < before; ++i) rpdl::AddPreloadEntry(i + 1, 0, "x" + std::to_string(i), "", 0);
    EXPECT_EQ(rpdl::GetStoredFormNo(form_), before == 0 ? 1 : 0);
    EXPECT_EQ(rpdl::S().preload.size(), before == 0 ? 1u : 99u);
  }
}


// The lookup's log: the number it answers ends every lookup that had a group name, a form
// found in the preload list included; the search by output names writes the group line of
// the group it took, after its found line, and no line of the groups it passed over.
TEST_F(RpdlStore, LookupLogLines) {
  Store(0, 0);
  rpdl::AddPreloadEntry(8, 1, form_, "", 4);
  paxtest::ToolResult log = paxtest::Cp932LogOf([&] { EXPECT_EQ(rpdl::GetStoredFormNo(form_), 8); });
  ASSERT_EQ(log.exit_code, 0);
  EXPECT_NE(log.out.find("ﾌﾟﾘﾛｰﾄﾞされていた。\r\n|ﾀﾍﾞﾙ HDD No=[8]\r\n|"), std::string::npos)
      << log.out;

  rpdl::GroupRecord g;
  log = paxtest::Cp932LogOf(
      [&] { EXPECT_EQ(rpdl::FindPrinterGroupByOutput(rpdl::GroupFileName(form_), &g), 0); });
  ASSERT_EQ(log.exit_code, 0);
  EXPECT_EQ(g.no, 12);
  EXPECT_NE(log.out.find("出力先からｸﾞﾙｰﾌﾟ名を見つけた。\r\n|ｸﾞﾙｰﾌﾟ管理ﾌｧｲﾙ情報 No=[12] "
                         "Group=[GRP] Dir=[dir] HddDir=[HDDIR] Port=[2] Type=[0]\r\n|"),
            std::string::npos)
      << log.out;
  EXPECT_EQ(log.out.find("No=[5]"), std::string::npos) << log.out;

  // PreLoadFlg: the form listed is looked up once more, as a lookup of its own.
  rpdl::ResetRpdlWriter();
  Store(1, 0);
  rpdl::S().group_name = "GRP", rpdl::S().preload_flg = 1;
  log = paxtest::Cp932LogOf([&] { EXPECT_EQ(rpdl::GetStoredFormNo(form_), 1); });
  ASSERT_EQ(log.exit_code, 0);
  EXPECT_NE(log.out.find("ﾌﾟﾘﾛｰﾄﾞ件数=[1]\r\n|ﾌﾟﾘﾛｰﾄﾞされていた。\r\n|ﾀﾍﾞﾙ HDD No=[1]\r\n|"
                         "HDDよりﾌｫｰﾑの保存 (No=[1] Path=[HDDIR\\INV STORE] Type=[1])\r\n|"
                         "ﾀﾍﾞﾙ HDD No=[1]\r\n|"),
            std::string::npos)
      << log.out;
}

}  // namespace
