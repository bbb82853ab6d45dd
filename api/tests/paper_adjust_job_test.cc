// Whole jobs through the test back-end: a stored print adjustment is taken by the next job,
// a B4 form printed with [Printer] ReduceSize=2 comes out reduced to A4, and a form set before
// every page follows its file (the engine keeps what it read of an unchanged file).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "printapi/form_info.h"
#include "printapi/printapi.h"
#include "rendered_session.h"
#include "testing/temp_home.h"

namespace {

// One text field at x 2000, y 1000 (1/400 inch).
const std::string kPaperAdjustJobForm =
    "Page %S 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\n"
    "Field 1 F 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
    "0 0 1 80 \"\" 0\n";

class JobTest : public apitest::RenderedSessionTest {
 protected:
  struct Printed {
    int x = -1, y = -1;     // where the writer was told to draw the field
    int adjust_x = 0;       // the Page record's adjustment of that job
    std::vector<int> runs;  // black runs on the field's row of the page (100 dpi)
  };
  // One job of one page of the form on paper code size.
  Printed PrintOnce(int size, const std::string& printer_keys) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n" +
                                      printer_keys + "[PrintManage]\nSpoolMethod=1\n");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
    std::string form = kPaperAdjustJobForm;
    form.replace(form.find("%S"), 2, std::to_string(size));
    home.WriteIni("F.FRM", form);
    std::filesystem::remove_all(pages_);
    std::filesystem::create_directories(pages_);
    ClearTrace();
    Printed p;
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
    FormInfo info{};
    EXPECT_EQ(KyGetFormInfo(h, &info), 0);
    p.adjust_x = info.AdjustX;
    EXPECT_EQ(KysOut(h, "F", "HH"), 0);
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    for (const auto& l : FullTrace())
      if (l.entry == "D_FieldSubXXXX") sscanf(l.arg.c_str(), "%*d,%*d,%*d x=%d y=%d", &p.x, &p.y);
    if (p.y >= 0) {
      apitest::Pbm page;
      if (page.Load(PagePath(1))) p.runs = page.RunStarts(p.y / 4 + 5);
    }
    return p;
  }
};

TEST_F(JobTest, StoredAdjustmentIsReadByTheNextJob) {
  Printed plain = PrintOnce(2, "PrintAdjustMethod=1\n");
  EXPECT_EQ(plain.adjust_x, 0);
  // An adjustment kept beside the form, as ADJT under method 1 stores it.
  home.WriteIni("F.ADJ", "[PrintAdjust]\nX=400\nY=0\n");
  Printed next = PrintOnce(2, "PrintAdjustMethod=1\n");
  EXPECT_EQ(next.adjust_x, 400);
}

TEST_F(JobTest, B4FormOnA4IsReduced) {
  Printed plain = PrintOnce(5, "");
  ASSERT_EQ(plain.x, 2000);
  ASSERT_FALSE(plain.runs.empty());
  Printed reduced = PrintOnce(5, "ReduceSize=2\n");
  double ratio = 1872.0 / 2280;  // the width limits: min(1872 / 2280, 2712 / 3264)
  int want_x = static_cast<int>(2000 * ratio);
  want_x += want_x % 4 ? 4 - want_x % 4 : 0;
  EXPECT_EQ(reduced.x, want_x);
  ASSERT_FALSE(reduced.runs.empty());
  // On the page the text starts where the writer was told, a fifth further left.
  EXPECT_NEAR(reduced.runs[0], plain.runs[0] - (2000 - want_x) / 4, 2);
}

// The engine copies an unchanged form instead of reading it again; a file rewritten within
// the same clock tick (same size, same times) must still be read anew, and the print
// adjustment kept beside the form is taken at every load, copied or not.
TEST_F(JobTest, FormSetBeforeEveryPageFollowsItsFile) {
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\nPrintAdjustMethod=1\n"
                "[PrintManage]\nSpoolMethod=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  std::string form = kPaperAdjustJobForm;
  form.replace(form.find("%S"), 2, "2");
  home.WriteIni("F.FRM", form);
  const std::string path = home.Path("F.FRM");
  ClearTrace();
  int h = KyInit();
  ASSERT_GT(h, 0);
  std::vector<int> adjust;
  auto page = [&] {
    EXPECT_EQ(KySetForm(h, path.c_str(), 1), 0);
    FormInfo info{};
    EXPECT_EQ(KyGetFormInfo(h, &info), 0);
    adjust.push_back(info.AdjustX);
    EXPECT_EQ(KysOut(h, "F", "HH"), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  };
  page();
  page();
  std::string moved = form;
  moved.replace(moved.find(" 2000 1000 "), 11, " 3000 1000 ");
  home.WriteIni("F.FRM", moved);  // same size, written at once
  page();
  home.WriteIni("F.ADJ", "[PrintAdjust]\nX=400\nY=0\n");
  page();
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<int> xs;
  for (const auto& l : FullTrace())
    if (l.entry == "D_FieldSubXXXX") {
      int x = -1;
      sscanf(l.arg.c_str(), "%*d,%*d,%*d x=%d", &x);
      xs.push_back(x);
    }
  EXPECT_EQ(xs, (std::vector<int>{2000, 2000, 3000, 3000}));  // the writer adds the adjustment
  EXPECT_EQ(adjust, (std::vector<int>{0, 0, 0, 400}));
}

}  // namespace
