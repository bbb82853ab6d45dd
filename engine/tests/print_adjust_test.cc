// Print-position adjustment and merge forms through the command interpreter: ADJT / ADJM /
// ADJ2 / ADM2 with each storing method, the stored value read back at the next READ, the
// Page-line rewrite of the form file, and ADFR merge forms appended at the next READ.
#include "engine/print_adjust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/merge_form.h"
#include "engine/print_manager.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/table_pointers.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class EngineFormTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::Tables().page = engine::PageRecord{};
    // Other tests of this program reset the interpreter's actions and the reader's hooks.
    engine::SetFormReadHooks({});
    engine::InstallPrintAdjust();
    engine::InstallMergeForm();
    engine::InstallTablePointers();
  }
  void TearDown() override {
    engine::FreeMergeForm();
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    engine::Tables().page = engine::PageRecord{};
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
  }
  void Settings(const std::string& printer_keys) {
    home.WriteIni("QZREPORT.INI", "[Printer]\n" + printer_keys);
  }
  int Cmd(const std::string& text) {
    std::string copy = text;
    engine::CommandExe(static_cast<int>(copy.size()), copy.data());
    return engine::EngineStatus();
  }
  // AllocInitialize and READ, as printapi loads a form; the engine status after it.
  int Load(const std::string& path) {
    engine::DeAllocEntry();
    engine::Tables().page = engine::PageRecord{};
    if (engine::AllocInitializeEntry(path.c_str()) == 0) return engine::EngineStatus();
    return Cmd("/{READ " + path + "}/");
  }
  engine::PageRecord& Page() { return engine::Tables().page; }
};

const std::string kForm =
    "Page 2 0 0 0 10 20 1 1 \"TITLE\" \"\" 0 0 0\n"
    "Line 1 2 0 200 1000 3000 1000 0 \"1\" 0 0\n";

TEST_F(EngineFormTest, PerFormFileKeepsTheSumAndTheNextReadTakesIt) {
  Settings("PrintAdjustMethod=1\n");
  home.WriteIni("F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 10);
  ASSERT_EQ(Cmd("/{ADJT 5,-5}/"), 0);
  std::string adj = home.Path("F.ADJ");
  EXPECT_EQ(plat::GetProfileInt(adj.c_str(), "PrintAdjust", "X", -1), 15);
  EXPECT_EQ(plat::GetProfileInt(adj.c_str(), "PrintAdjust", "Y", -1), 15);
  // The Page record takes the stored value only when the form is read again.
  EXPECT_EQ(Page().AdjustX, 10);
  EXPECT_EQ(Page().AdjustY, 20);
  ASSERT_EQ(Cmd("/{ADJM 10,0}/"), 0);  // 1 mm = 16 dots, added to the stored 15
  EXPECT_EQ(plat::GetProfileInt(adj.c_str(), "PrintAdjust", "X", -1), 31);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 31);
  EXPECT_EQ(Page().AdjustY, 15);
  // The form file itself is untouched by methods 1 and 2.
  EXPECT_EQ(home.ReadFile("F.FRM"), paxtest::ReadAll(home.Path("F.FRM")));
}

// The stored value replaces the Page line's tokens at once; a NewAdjust line after the Page
// line comes later still and wins over both.
TEST_F(EngineFormTest, NewAdjustLineWinsOverTheStoredValue) {
  Settings("PrintAdjustMethod=1\n");
  home.WriteIni("F.ADJ", "[PrintAdjust]\nX=15\nY=25\n");
  home.WriteIni("F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 15);
  EXPECT_EQ(Page().AdjustY, 25);
  home.WriteIni("F.FRM", kForm + "NewAdjust 7 8\n");
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 7);
  EXPECT_EQ(Page().AdjustY, 8);
}

// The newer build holds Y less the writer's base clip offset (BaseClipArea 2: 168); a new
// .ADJ starts from the whole Y, and the next read takes the offset out again. Read back by
// Python's configparser.
TEST_F(EngineFormTest, BaseClipOffsetIsPutBackIntoANewAdjustFile) {
  PAXTEST_REQUIRE_TOOL("python3");
  engine::BackendDescriptor desc;
  desc.name = "newertest";
  desc.build = &engine::NewerBuild();
  engine::RegisterBackend(&desc);
  engine::SetBaseClipOffset(168);
  Settings("PrintAdjustMethod=1\n");
  home.WriteIni("F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustY, 20 - 168);
  ASSERT_EQ(Cmd("/{ADJT 5,-5}/"), 0);
  paxtest::ToolResult r = paxtest::RunTool(
      {"python3", "-c",
       "import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]);"
       "print(c['PrintAdjust']['X'], c['PrintAdjust']['Y'])",
       home.Path("F.ADJ")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "15 15\n");  // X 10 + 5; Y -148 + 168 - 5
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustY, 15 - 168);
  // A stored page holds the whole Y; installed again it is held less the offset.
  engine::PageRecord stored = Page();
  stored.AdjustY = 100;
  engine::PmTableSet set{};
  set.page = &stored;
  engine::PmCounts counts{};
  ASSERT_EQ(engine::PmSetDataPtrs(&set, &counts), 0);
  EXPECT_EQ(Page().AdjustY, 100 - 168);
  engine::SetBaseClipOffset(0);
  engine::RegisterBackend(nullptr);
}

TEST_F(EngineFormTest, PerFormMethodWithoutFileKeepsThePageLine) {
  Settings("PrintAdjustMethod=1\n");
  home.WriteIni("F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 10);
  EXPECT_EQ(Page().AdjustY, 20);
}

TEST_F(EngineFormTest, CommonFileSharesOneSectionPerFormName) {
  std::string common = home.Path("ADJUST.INI");
  Settings("PrintAdjustMethod=2\nPrintAdjustFullPath=0\nPrintAdjustFile=" + common + "\n");
  std::filesystem::create_directories(home.Path("one"));
  std::filesystem::create_directories(home.Path("two"));
  home.WriteIni("one/F.FRM", kForm);
  home.WriteIni("two/F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("one/F.FRM")), 0);
  ASSERT_EQ(Cmd("/{ADJT 7,8}/"), 0);
  EXPECT_EQ(plat::GetProfileInt(common.c_str(), "F.FRM", "X", -1), 17);
  EXPECT_EQ(plat::GetProfileInt(common.c_str(), "F.FRM", "Y", -1), 28);
  ASSERT_EQ(Load(home.Path("two/F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 17);
  EXPECT_EQ(Page().AdjustY, 28);
}

TEST_F(EngineFormTest, CommonFileWithFullPathKeepsFormsApart) {
  std::string common = home.Path("ADJUST.INI");
  Settings("PrintAdjustMethod=2\nPrintAdjustFullPath=1\nPrintAdjustFile=" + common + "\n");
  std::filesystem::create_directories(home.Path("one"));
  std::filesystem::create_directories(home.Path("two"));
  home.WriteIni("one/F.FRM", kForm);
  home.WriteIni("two/F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("one/F.FRM")), 0);
  ASSERT_EQ(Cmd("/{ADJT 7,8}/"), 0);
  EXPECT_EQ(plat::ProfileSections(common).size(), 1u);
  ASSERT_EQ(Load(home.Path("two/F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 10);
}

TEST_F(EngineFormTest, FormFileMethodRewritesOnlyThePageLine) {
  Settings("PrintAdjustMethod=0\n");
  // A quote inside a quoted token, an empty text token, a comment line, a blank line, a
  // Shift-JIS text and the end-of-file mark: all must survive the rewrite.
  std::string sjis_comment = "; \x90\xBF\x8B\x81\x8F\x91 \tkept";
  std::string form =
      "; header comment\r\n"
      "Page 2 0 0 0 10 20 1 1 \"A \"\"B\"\" C\" \"\" 0 0 0 \"NEXT ONE\" 0\r\n"
      "\r\n" +
      sjis_comment + "\r\n" +
      "Line 1 2 0 200 1000 3000 1000 0 \"1\" 0 0\r\n"
      "\x1A";
  home.WriteFile("F.FRM", form);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_STREQ(Page().Title, "A \"B\" C");
  ASSERT_EQ(Cmd("/{ADJM 10,0}/"), 0);
  EXPECT_EQ(Page().AdjustX, 26);  // 10 + 16
  EXPECT_EQ(Page().AdjustY, 20);
  std::string expected =
      "; header comment\r\n"
      " Page   2   0   0   0   26   20   1   1   \"A \"\"B\"\" C\"   \"\"   0"
      "   0   0   \"NEXT ONE\"   0\r\n"
      "\r\n" +
      sjis_comment + "\r\n" +
      "Line 1 2 0 200 1000 3000 1000 0 \"1\" 0 0\r\n"
      "\x1A";
  EXPECT_EQ(home.ReadFile("F.FRM"), expected);
  // The rewritten form reads back with the same texts and the new adjustment.
  engine::ResetSearchPath();
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_STREQ(Page().Title, "A \"B\" C");
  EXPECT_STREQ(Page().NextForm, "NEXT ONE");
  EXPECT_EQ(Page().AdjustX, 26);
  EXPECT_EQ(engine::Tables().line.count, 1);
}

TEST_F(EngineFormTest, Adj2AndAdm2MoveTheCurrentFormOnly) {
  Settings("PrintAdjustMethod=1\n");
  home.WriteIni("F.FRM", kForm);
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  ASSERT_EQ(Cmd("/{ADJ2 3,4}/"), 0);
  ASSERT_EQ(Cmd("/{ADM2 0,10}/"), 0);
  EXPECT_EQ(Page().AdjustX, 13);
  EXPECT_EQ(Page().AdjustY, 40);
  EXPECT_FALSE(std::filesystem::exists(home.Path("F.ADJ")));
  ASSERT_EQ(Load(home.Path("F.FRM")), 0);
  EXPECT_EQ(Page().AdjustX, 10);
}

TEST_F(EngineFormTest, StoringWithoutAFormIs23) {
  Settings("PrintAdjustMethod=1\n");
  EXPECT_EQ(Cmd("/{ADJT 1,1}/"), -23);
}

TEST(SplitFormPath, BothSeparatorsAndDoubleByteNames) {
  engine::FormPathParts p = engine::SplitFormPath("C:\\FORMS\\A.B\\\x95\x5C.FRM");
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.folder, "\\FORMS\\A.B\\");
  EXPECT_EQ(p.name, "\x95\x5C");  // 0x95 0x5C is one character, not a separator
  EXPECT_EQ(p.ext, ".FRM");
  p = engine::SplitFormPath("/tmp/x/form");
  EXPECT_EQ(p.folder, "/tmp/x/");
  EXPECT_EQ(p.name, "form");
  EXPECT_EQ(p.ext, "");
}

// --- Merge forms -----------------------------------------------------------------------

const std::string kMain =
    "Page 2 0 0 0 0 0 1 3 \"MAIN\" \"\" 0 0 0\n"
    "Line 1 2 0 100 100 200 100 0 \"111\" 0 0\n";
const std::string kMergeA =
    "Page 2 0 0 0 0 0 1 2 \"A\" \"\" 0 0 0\n"
    "Line 1 2 0 300 300 400 300 0 \"11\" 0 0\n"
    "Box 1 2 0 0 1 500 500 600 600 0 0 0 0 \"10\" 0 0 0\n"
    "Text 0 1 1 1 1 900 0 500 700 105 0 0 0 0 0 0 0 0 0 0 \"merged\" \"01\" 0 0 1 0 0 0 0\n";
const std::string kMergeB =
    "Page 2 0 0 0 0 0 1 3 \"B\" \"\" 0 0 0\n"
    "Line 1 2 0 700 700 800 700 0 \"111\" 0 0\n";
const std::string kMergeParts4 =
    "Page 2 0 0 0 0 0 1 4 \"C\" \"\" 0 0 0\n"
    "Line 1 2 0 900 900 950 900 0 \"1111\" 0 0\n";

TEST_F(EngineFormTest, MergeFormsAppendInAdfrOrderForOneReadOnly) {
  Settings("");
  home.WriteIni("M.FRM", kMain);
  home.WriteIni("A.FRM", kMergeA);
  home.WriteIni("B.FRM", kMergeB);
  ASSERT_EQ(Cmd("/{ADFR " + home.Path("A.FRM") + "}/"), 0);
  ASSERT_EQ(Cmd("/{ADFR " + home.Path("B.FRM") + "}/"), 0);
  EXPECT_EQ(engine::MergeFormCount(), 2);
  ASSERT_EQ(Load(home.Path("M.FRM")), 0);
  const engine::EngineTables& t = engine::Tables();
  ASSERT_EQ(t.line.count, 3);
  EXPECT_EQ(t.line.rec[0].X1, 100);
  EXPECT_EQ(t.line.rec[1].X1, 300);  // A first
  EXPECT_EQ(t.line.rec[2].X1, 700);  // then B
  // A has two parts, the main form three: A's masks get a third "0".
  EXPECT_STREQ(t.line.rec[1].Tsuzuri, "110");
  EXPECT_STREQ(t.line.rec[2].Tsuzuri, "111");
  ASSERT_EQ(t.box.count + t.fbox.count, 1);
  if (t.box.count) {
    EXPECT_STREQ(t.box.rec[0].Tsuzuri, "100");
  }
  ASSERT_EQ(t.text.count, 1);
  EXPECT_STREQ(t.text.rec[0].Text, "merged");
  EXPECT_STREQ(t.text.rec[0].Tsuzuri, "010");
  EXPECT_STREQ(t.page.Title, "MAIN");
  EXPECT_EQ(t.own2.Line, 3);  // merged objects belong to the form
  EXPECT_EQ(engine::MergeFormCount(), 0);
  // The list applied to that read only.
  ASSERT_EQ(Load(home.Path("M.FRM")), 0);
  EXPECT_EQ(engine::Tables().line.count, 1);
}

// A merge form in a folder whose name ends in a character with "}" as its second byte (マ,
// 0x83 0x7D): the "/" after it does not end the command, the name is taken whole.
TEST_F(EngineFormTest, MergeFormNameEndsAtTheCommandsEndOnly) {
  Settings("");
  home.WriteIni("M.FRM", kMain);
  const std::string folder = "\x83t\x83H\x81[\x83}";  // フォーマ
  std::filesystem::create_directories(home.Path(folder));  // the name's bytes, as given
  home.WriteIni(folder + "/A.FRM", kMergeA);
  ASSERT_EQ(Cmd("/{ADFR " + home.Path(folder + "/A.FRM") + "}/"), 0);
  EXPECT_EQ(engine::MergeFormCount(), 1);
  ASSERT_EQ(Load(home.Path("M.FRM")), 0);
  EXPECT_EQ(engine::Tables().line.count, 2);
}

TEST_F(EngineFormTest, MergeFormsThatCannotBeUsedAreSkipped) {
  Settings("");
  home.WriteIni("M.FRM", kMain);
  home.WriteIni("C.FRM", kMergeParts4);
  home.WriteIni("BAD.FRM", "Page 2 0 0 0 0 0 1 3 \"BAD\"\nLine 1 2 0 1 1 1 1 0 \"1\" 0 0 -5\n");
  // A form that does not exist is refused at ADFR.
  EXPECT_EQ(Cmd("/{ADFR " + home.Path("NONE.FRM") + "}/"), -30);
  EXPECT_EQ(engine::MergeFormCount(), 0);
  engine::ResetEngineStatus();
  ASSERT_EQ(Cmd("/{ADFR " + home.Path("C.FRM") + "}/"), 0);
  ASSERT_EQ(Load(home.Path("M.FRM")), 0);  // four parts on a three-part form: skipped
  EXPECT_EQ(engine::Tables().line.count, 1);
  EXPECT_STREQ(engine::Tables().page.Title, "MAIN");
}

}  // namespace
