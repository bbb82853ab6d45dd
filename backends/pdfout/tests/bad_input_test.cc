// Jobs that cannot give a file: each answers with a status and leaves nothing in the output
// folder (no file, no half-written working file). One of them pins a mended fault: the job
// end used to reset the status after the document's end had failed, so a lost file was
// reported as success.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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
  printjob::JobResult r = Run({{home.Path("missing.frm"), {Value("NAME", "x")}}});
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.setForm.size(), 1u);
  EXPECT_NE(r.setForm[0], 0);
  EXPECT_TRUE(r.file.empty());
  EXPECT_TRUE(r.stray.empty());
}

// An output folder that does not exist, or cannot be written (a path under a regular file:
// no one can create anything there, root included): every page answers the file status
// (-33, the file cannot be created), the job end too, no file is left, and the debug log
// names the file and errno.
TEST_F(BadInputTest, OutputFolderThatCannotBeWritten) {
  std::string form = Form("a.frm", kLineForm);
  home.WriteFile("plainfile", "x");
  const struct {
    const char* name;
    std::string dir;
    int err;
  } cases[] = {{"missing", home.Path("nosuch") + "/out", ENOENT},
               {"under a file", home.Path("plainfile") + "/out", ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log = home.Path(std::string("debug-") + c.name + ".log");
    printjob::JobResult r =
        Run({{form, {Value("NAME", "x")}}, {form, {Value("NAME", "y")}},
             {form, {Value("NAME", "z")}}},
            "Directory=" + c.dir + "\n",
            "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log + "\n");
    ASSERT_GT(r.init, 0);
    EXPECT_EQ(r.endPage, (std::vector<int>{-33, -33, -33}));
    EXPECT_EQ(r.quit, -33);
    EXPECT_TRUE(r.file.empty());
    EXPECT_TRUE(r.stray.empty());
    std::string text = paxtest::ReadAll(log);
    std::string line = "PDF Create Error: errno=[" + std::to_string(c.err) + "] " +
                       strerror(c.err) + ", Name=[" + c.dir + "/PDF????.PDF]";
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
}

// The disk fills up in the middle of the job (the file size limit stands in for a full disk:
// a write past it fails with EFBIG): the page whose write fails answers -34, and so does
// every later page and the job end; no file and no working file are left.
TEST_F(BadInputTest, DiskFullMidJob) {
  std::string form = Form("a.frm", kLineForm);
  std::vector<printjob::Page> pages;
  for (int i = 0; i < 400; ++i)
    pages.push_back({form, {Value("NAME", "page " + std::to_string(i))}});
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  small.rlim_cur = 200 * 1024;  // a few buffer flushes into the job
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  printjob::JobResult r = Run(pages);
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, old_handler);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), pages.size());
  size_t failed = 0;
  while (failed < r.endPage.size() && r.endPage[failed] == 0) ++failed;
  ASSERT_GT(failed, 0u);
  ASSERT_LT(failed, r.endPage.size());
  for (size_t i = failed; i < r.endPage.size(); ++i) EXPECT_EQ(r.endPage[i], -34) << i;
  EXPECT_EQ(r.quit, -34);
  EXPECT_TRUE(r.file.empty());
  EXPECT_TRUE(r.stray.empty());
}

// A linearizer that cannot write its copy (the file size limit lies between the document and
// its larger linearized form) leaves the document as written: the job keeps its complete,
// unoptimized file and succeeds.
TEST_F(BadInputTest, OptimizeThatCannotWriteKeepsTheFileAndTheJob) {
  std::string form = Form("a.frm", kLineForm);
  std::vector<printjob::Page> pages;
  for (int i = 0; i < 2; ++i)
    pages.push_back({form, {Value("NAME", "page " + std::to_string(i))}});
  printjob::JobResult plain = Run(pages);
  ASSERT_TRUE(plain.ok()) << plain.quit;
  struct stat st {};
  ASSERT_EQ(stat(plain.file.c_str(), &st), 0);
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  small.rlim_cur = static_cast<rlim_t>(st.st_size) + 64;  // the linearization dictionary is 157
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  printjob::JobResult r = Run(pages, "UseOptimize=True\n");
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.quit, 0);
  ASSERT_FALSE(r.file.empty());
  EXPECT_TRUE(r.stray.empty());
  EXPECT_TRUE(QpdfOk(r.file));
  EXPECT_EQ(Slurp(r.file).find("/Linearized"), std::string::npos);
  EXPECT_EQ(TextOf(r.file, 2), TextOf(plain.file, 2));
}

// Pages with nothing to print: without a loaded form, and with a form but no data (the
// engine prints a page only once it received data). Neither leaves a file or a working file:
// a document that ends without a page is discarded.
TEST_F(BadInputTest, PagesWithoutObjects) {
  std::string empty = Form("empty.frm", {kA4});
  for (const printjob::Page& page : {printjob::Page{"", {}}, printjob::Page{empty, {}}}) {
    SCOPED_TRACE(page.form);
    printjob::JobResult r = Run({page});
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
  std::vector<printjob::FieldValue> v;
  for (int k = 1; k <= 3; ++k) v.push_back(Value("ROW", "R" + std::to_string(k), k));

  // The next form exists: the overflow prints the first page and goes on on the second.
  std::string second = Form("second.frm", {kA4, field});
  printjob::JobResult ok = Run({{first(second), v}});
  ASSERT_GT(ok.init, 0);
  EXPECT_EQ(ok.fields, (std::vector<int>{0, 0, 0}));
  ASSERT_FALSE(ok.file.empty());
  EXPECT_EQ(PageContents(ok.file).size(), 2u);

  printjob::JobResult r = Run({{first(home.Path("missing.frm")), v}});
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
