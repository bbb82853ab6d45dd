// Jobs that cannot give a file: each answers with a status and leaves nothing in the output
// folder (no file, no half-written working file). One of them pins a mended fault: the job
// end used to reset the status after the document's end had failed, so a lost file was
// reported as success.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pdfout_fixture.h"
#include "printapi/printapi.h"

namespace pdfouttest {
namespace {

// A line and one field: a page is printed once the field has data.
const std::vector<std::string> kLineForm = {
    kA4, "Line 0 1 0 100 100 1000 100 0 \"1\" 0 0",
    "Field 1 NAME 0 10 1 1 1 1 3000 0 300 1200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0"};

using BadInputTest = PdfOutTest;

TEST_F(BadInputTest, FormThatDoesNotExist) {
  pdfdemo::JobResult r = Run({{home.Path("missing.frm"), {Value("NAME", "x")}}});
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.setForm.size(), 1u);
  EXPECT_NE(r.setForm[0], 0);
  EXPECT_TRUE(r.file.empty());
  EXPECT_TRUE(r.stray.empty());
}

TEST_F(BadInputTest, OutputFolderThatCannotBeWritten) {
  std::string form = Form("a.frm", kLineForm);
  // A path under a regular file: no one can create anything there, root included.
  home.WriteFile("plainfile", "x");
  std::string dir = home.Path("plainfile") + "/out";
  pdfdemo::JobResult r =
      Run({{form, {Value("NAME", "x")}}, {form, {Value("NAME", "y")}}}, "Directory=" + dir + "\n");
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), 2u);
  EXPECT_EQ(r.endPage[0], -10);
  EXPECT_TRUE(r.file.empty());
  EXPECT_TRUE(r.stray.empty());
}

// The output folder disappears while the job runs: the file cannot be put into place at the
// job end, and KyQuit reports it instead of 0.
TEST_F(BadInputTest, FailedDocumentEndReachesTheCaller) {
  std::string form = Form("a.frm", kLineForm);
  std::string dir = home.Path("vanishing");
  mkdir(dir.c_str(), 0700);
  setenv("PAXMERE_HOME", jobHome().c_str(), 1);
  mkdir(jobHome().c_str(), 0700);
  home.WriteIni("job/QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + dir + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "NAME", "x"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(KyQuit(h), -10);
  EXPECT_FALSE(std::filesystem::exists(dir));
  setenv("PAXMERE_HOME", home.dir().c_str(), 1);
}

// Pages with nothing to print: without a loaded form, and with a form but no data (the
// engine prints a page only once it received data). Neither leaves a file or a working file:
// a document that ends without a page is discarded.
TEST_F(BadInputTest, PagesWithoutObjects) {
  std::string empty = Form("empty.frm", {kA4});
  for (const pdfdemo::Page& page : {pdfdemo::Page{"", {}}, pdfdemo::Page{empty, {}}}) {
    SCOPED_TRACE(page.form);
    pdfdemo::JobResult r = Run({page});
    ASSERT_GT(r.init, 0);
    EXPECT_TRUE(r.file.empty());
    EXPECT_TRUE(r.stray.empty());
    // The page end and the job end answer 0: a page without data is not printed, which is
    // not an error (a job may end a page it had nothing for); the caller learns that no
    // file was written from the "$SPOOLFILENAME$" attribute, which stays empty.
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0);
    EXPECT_EQ(r.quit, 0);
  }
}

// A report whose repeated field overflows onto its next form. The form's Page record names
// the next form and is flagged to continue (NextFormMode 1), which alone puts the engine in
// page overflow: the third repetition of a field with two no longer fits and asks for the
// next form. When that form does not exist, the failed form change must reach the caller.
TEST_F(BadInputTest, MissingNextFormIsReported) {
  const std::string field =
      "Field 1 ROW 0 10 1 1 1 1 2000 0 400 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 0 1 1 1 300 \"\" 0 0";
  auto first = [&](const std::string& next) {
    return Form("first.frm",
                {"Page 2 0 0 1 0 0 1 1 \"first\" \"\" 0 0 0 \"" + next + "\" 1", field});
  };
  std::vector<pdfdemo::FieldValue> v;
  for (int k = 1; k <= 3; ++k) v.push_back(Value("ROW", "R" + std::to_string(k), k));

  // The next form exists: the overflow prints the first page and goes on on the second.
  std::string second = Form("second.frm", {kA4, field});
  pdfdemo::JobResult ok = Run({{first(second), v}});
  ASSERT_GT(ok.init, 0);
  EXPECT_EQ(ok.fields, (std::vector<int>{0, 0, 0}));
  ASSERT_FALSE(ok.file.empty());
  EXPECT_EQ(PageContents(ok.file).size(), 2u);

  pdfdemo::JobResult r = Run({{first(home.Path("missing.frm")), v}});
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[0], 0);
  EXPECT_EQ(r.fields[1], 0);
  // The form change inside the third call could not open the next form.
  EXPECT_EQ(r.fields[2], -30);
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_TRUE(r.stray.empty());
}

}  // namespace
}  // namespace pdfouttest
