// Stacked output of a multi-part form through the print API: pages stored in stack mode and
// printed by "/{STKP from to}/" come out part by part, in the order the stack holds them;
// [Stack] Print1 ("ON" exactly) prints the first part at once; on screen output nothing is
// stacked. One test pins a mended fault: a stacked page file that cannot be read used to end
// the output without a word; the caller now hears -81.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pdfout_fixture.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"

namespace pdfouttest {
namespace {

// Two page parts (stack mode from the Page line); a text per part and a field on both.
std::vector<std::string> StackForm(int stackMode = 1) {
  auto text = [](const char* t, const char* mask, int y) {
    return std::string("Text 0 1 1 1 1 3000 0 400 ") + std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 \"" + t + "\" \"" + mask + "\" 0 0 0 0";
  };
  return {"Page 2 0 0 1 0 0 1 2 \"stk\" \"\" " + std::to_string(stackMode),
          text("PARTA", "10", 400), text("PARTB", "01", 400),
          "Field 1 NO 0 4 1 1 1 1 3000 0 400 800 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"11\" "
          "-1 0 0 0 0 0 0 \"\" 0 0"};
}

class StackTest : public PdfOutTest {
 protected:
  void SetUp() override {
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext"})
      if (!paxtest::HaveTool(t)) {
        if (getenv("CI")) FAIL() << "required tool missing: " << t;
        GTEST_SKIP() << "tool not installed: " << t;
      }
    // A new stack is made in the current folder.
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    cwd = buf;
    std::filesystem::create_directories(home.Path("stackdir"));
    ASSERT_EQ(chdir(home.Path("stackdir").c_str()), 0);
  }
  void TearDown() override {
    if (!cwd.empty()) (void)chdir(cwd.c_str());
  }
  // Pages "N1".."Nn" of the stack form, each stacked; then the commands at the end.
  // stkm: the form's stack mode is 0 and the first page sends "/{STKM 1}/".
  printjob::JobResult Stacked(int n, const std::vector<std::string>& atEnd,
                             const std::string& moreIni = "", bool stkm = false) {
    printjob::JobSpec spec;
    spec.home = jobHome();
    spec.moreIni = moreIni;
    std::string form = Form("stk.frm", StackForm(stkm ? 0 : 1));
    for (int i = 1; i <= n; ++i) {
      std::vector<std::string> before;
      if (i == 1 && stkm) before.push_back("/{STKM 1}/");
      spec.pages.push_back(
          {i == 1 ? form : "", {Value("NO", "N" + std::to_string(i))}, before, {}});
    }
    spec.atEnd = atEnd;
    return printjob::RunJob(spec);
  }
  // The stack file of page n: "PAGESTK.nnn" and the job's own tag after it ("" when none).
  std::string StackFileOf(int n) {
    char head[16];
    snprintf(head, sizeof head, "PAGESTK.%03d.", n);
    for (const auto& e : std::filesystem::directory_iterator(home.Path("stackdir")))
      if (e.path().filename().string().rfind(head, 0) == 0) return e.path();
    return "";
  }
  std::vector<std::string> PageTexts(const std::string& pdf) {
    std::vector<std::string> texts;
    for (int p = 1, n = PageCount(pdf); p <= n; ++p) texts.push_back(TextOf(pdf, p));
    return texts;
  }
  std::string cwd;
};

// Without stacking a multi-part form prints every enabled part of a page in part order, once
// per copy round; "/{SLSP 01 }/" leaves part 0 out.
TEST_F(StackTest, MultiPartPagesWithoutStacking) {
  struct Case {
    int copies;
    const char* mask;
    std::vector<std::string> pages;
  };
  for (const Case& c : {Case{1, "", {"PARTAN1", "PARTBN1", "PARTAN2", "PARTBN2"}},
                        Case{2,
                             "",
                             {"PARTAN1", "PARTBN1", "PARTAN1", "PARTBN1", "PARTAN2", "PARTBN2",
                              "PARTAN2", "PARTBN2"}},
                        Case{1, "/{SLSP 01 }/", {"PARTBN1", "PARTBN2"}}}) {
    SCOPED_TRACE(std::to_string(c.copies) + c.mask);
    std::vector<std::string> lines = StackForm(0);
    lines[0] = "Page 2 0 0 1 0 0 " + std::to_string(c.copies) + " 2 \"stk\" \"\" 0";
    std::string form = Form("mp.frm", lines);
    std::vector<std::string> before;
    if (*c.mask) before.push_back(c.mask);
    printjob::JobResult r =
        Run({{form, {Value("NO", "N1")}, before, {}}, {form, {Value("NO", "N2")}, before, {}}});
    ASSERT_TRUE(r.ok()) << r.quit;
    ASSERT_TRUE(QpdfOk(r.file));
    EXPECT_EQ(PageTexts(r.file), c.pages);
  }
}

// Three pages stacked, STKP 1 3: six pages, part 0 of pages 1 to 3, then part 1 of them.
// Print1 "on" in lower case is not "ON": no part is printed at stacking time.
TEST_F(StackTest, PagesComePartByPart) {
  for (const char* print1 : {"", "[Stack]\nPrint1=on\n"}) {
    SCOPED_TRACE(print1);
    printjob::JobResult r = Stacked(3, {"/{STKP 1 3}/", "/{STKD}/"}, print1);
    ASSERT_TRUE(r.ok()) << r.quit;
    EXPECT_EQ(r.commands, (std::vector<int>{0, 0}));
    ASSERT_TRUE(QpdfOk(r.file));
    EXPECT_EQ(PageTexts(r.file), (std::vector<std::string>{"PARTAN1", "PARTAN2", "PARTAN3",
                                                           "PARTBN1", "PARTBN2", "PARTBN3"}));
    EXPECT_EQ(StackFileOf(1), "");
  }
}

// Print1 "ON": part 0 of every page prints when it is stacked, and STKP prints only part 1.
// No printer is opened for it (the debug log would name the failed CreateDC).
TEST_F(StackTest, PrintFirstPartAtOnce) {
  std::string log = home.Path("debug.log");
  printjob::JobResult r = Stacked(
      2, {"/{STKP 1 2}/", "/{STKD}/"},
      "[Stack]\nPrint1=ON\n[Debug]\nDebug=ON\nLevel=127\nOutput=File\nFileName=" + log + "\n");
  ASSERT_TRUE(r.ok()) << r.quit;
  EXPECT_EQ(PageTexts(r.file),
            (std::vector<std::string>{"PARTAN1", "PARTAN2", "PARTBN1", "PARTBN2"}));
  std::string text = pdftest::Slurp(log);
  EXPECT_NE(text.find("/{EOFD}/"), std::string::npos);  // the log was written
  EXPECT_EQ(text.find("CreateDC"), std::string::npos);
}

// A page file missing in the middle: page 1 is printed, then the output ends, and the
// command reports it.
TEST_F(StackTest, MissingPageFileIsReported) {
  std::string form = Form("stk.frm", StackForm());
  setenv("PAXMERE_HOME", jobHome().c_str(), 1);
  std::filesystem::create_directories(jobHome() + "/pdf");
  home.WriteIni("job/QZREPORT.INI",
                "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + jobHome() + "/pdf\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(KysOut(h, "NO", ("N" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  }
  ASSERT_NE(StackFileOf(2), "");
  ASSERT_TRUE(std::filesystem::remove(StackFileOf(2)));
  EXPECT_EQ(KyComout(h, "/{STKP 1 3}/"), -81);
  EXPECT_EQ(KyComout(h, "/{STKD}/"), 0);
  EXPECT_EQ(KyQuit(h), 0);
  setenv("PAXMERE_HOME", home.dir().c_str(), 1);
  std::string pdf;
  for (const auto& e : std::filesystem::directory_iterator(jobHome() + "/pdf"))
    if (e.path().extension() == ".pdf" || e.path().extension() == ".PDF") pdf = e.path();
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PageTexts(pdf), (std::vector<std::string>{"PARTAN1"}));
}

// STKM 1 stacks the pages of a form whose Page line does not; on screen output (any case)
// stack mode is put back to 0, so every page prints at once, both parts, and STKP and STKD
// do nothing.
TEST_F(StackTest, ScreenOutputStacksNothing) {
  struct Case {
    const char* ini;
    std::vector<std::string> pages;
  };
  for (const Case& c :
       {Case{"[Emulate]\nOutput=Other\n", {"PARTAN1", "PARTAN2", "PARTBN1", "PARTBN2"}},
        Case{"[Emulate]\nOutput=screen\n", {"PARTAN1", "PARTBN1", "PARTAN2", "PARTBN2"}}}) {
    SCOPED_TRACE(c.ini);
    printjob::JobResult r = Stacked(2, {"/{STKP 1 2}/", "/{STKD}/"}, c.ini, true);
    ASSERT_TRUE(r.ok()) << r.quit;
    EXPECT_EQ(PageTexts(r.file), c.pages);
    EXPECT_EQ(StackFileOf(1), "");
  }
}

}  // namespace
}  // namespace pdfouttest
