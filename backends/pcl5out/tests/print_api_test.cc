// libpcl5out.so through the print API, as an application prints: sample forms with
// [Printer] Device=PCL5 to a FILE: port and to a loopback raw-port listener, in job and in page
// spool mode, test and stacked pages, and a missing form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string Sample(const std::string& rel) { return paxtest::SourcePath("samples/" + rel); }

std::vector<printjob::Page> Pages(const std::string& form) {
  return printjob::ReadDataFile(Sample("data/" + form + ".txt"), Sample("forms/" + form + ".frm"));
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
    ++n;
  return n;
}

const std::string kHeader =
    "\x1b%-12345X@PJL SET PAGEPROTECT=OFF\n@PJL LPARM:PCL SET SYMSET=ROMAN8\n"
    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=PCL\n\x1b"
    "E";
const std::string kJobEnd = "\x1b&f0y8X\x1b" "E\x1b%-12345X";
const std::string kMacroOn = "\x1b&f0y1X\x1b&f0y10X\x1b&f0y4X";

// A document that is one whole PCL job: the header first, macro 0 registered, the job end
// last, and back in PCL before every form feed.
void ExpectWholeJob(const std::string& doc) {
  EXPECT_EQ(doc.rfind(kHeader, 0), 0u);
  EXPECT_EQ(Count(doc, "@PJL ENTER LANGUAGE=PCL\n"), 1u);
  EXPECT_EQ(Count(doc, "@PJL"), 4u);
  EXPECT_GE(Count(doc, kMacroOn), 1u);
  ASSERT_GE(doc.size(), kJobEnd.size());
  EXPECT_EQ(doc.substr(doc.size() - kJobEnd.size()), kJobEnd);
  EXPECT_EQ(Count(doc, "\x0c"), Count(doc, "\x1b%0A\x0c"));
}

class Pcl5Api : public paxtest::HomeTest {
 protected:
  printjob::JobResult Run(const std::string& form, bool job_spool, const std::string& port,
                          const std::string& output, const std::vector<std::string>& at_end = {},
                          const std::string& more = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(std::string(job_spool ? "job-" : "page-") + form + std::to_string(n_++));
    spec.kind = "PCL5";
    spec.jobSpool = job_spool;
    spec.port = port;
    spec.output = output;
    spec.pages = Pages(form);
    spec.atEnd = at_end;
    spec.moreIni = "[SearchPath]\nPath1=" + Sample("forms") + "\n" + more;
    return printjob::RunJob(spec);
  }
  int n_ = 0;
};

// Job spool mode: one document, one job header, pages ejected in PCL, one job end.
TEST_F(Pcl5Api, JobSpoolIsOneJob) {
  std::string prn = home.Path("slip.prn");
  printjob::JobResult r = Run("delivery_slip", true, "", prn);
  ASSERT_TRUE(r.ok()) << r.init << " " << r.quit;
  std::string doc = paxtest::ReadAll(prn);
  ExpectWholeJob(doc);
  EXPECT_EQ(Count(doc, "\x0c"), r.endPage.size());
  EXPECT_EQ(Count(doc, kJobEnd), 1u);
}

// Page spool mode to the raw port: every page a document that is a whole job; the job end
// sends no document of its own. A test page and stacked pages outside job spool mode are whole
// jobs too.
TEST_F(Pcl5Api, PageSpoolEveryDocumentIsAJob) {
  struct Row {
    const char* name;
    std::vector<std::string> at_end;
    std::string more;
    size_t extra_docs;
  } rows[] = {
      {"pages", {}, "", 0},
      {"test page", {"/{TEST}/"}, "", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    paxtest::Listener printer;
    printjob::JobResult r = Run("delivery_slip", false, printer.Url(), "", row.at_end, row.more);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = printer.Docs(1);
    EXPECT_EQ(docs.size(), r.endPage.size() + row.extra_docs);
    for (const std::string& doc : docs) ExpectWholeJob(doc);
  }
}

TEST_F(Pcl5Api, StackedPagesOutsideJobSpoolModeAreAJob) {
  paxtest::Listener printer;
  printjob::JobSpec spec;
  spec.home = home.Path("stack");
  spec.kind = "PCL5";
  spec.jobSpool = false;
  spec.port = printer.Url();
  spec.pages = Pages("delivery_slip");
  spec.pages.resize(1);
  spec.pages[0].before = {"/{STKD}/", "/{STKM 1}/"};
  spec.atEnd = {"/{STKP 1,1}/", "/{STKD}/"};
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  std::vector<std::string> docs = printer.Docs(1);
  ASSERT_EQ(docs.size(), 1u);
  ExpectWholeJob(docs[0]);
  EXPECT_EQ(Count(docs[0], "\x0c"), 1u);
}

// A form that is not there: -30 and not a byte for the printer.
TEST_F(Pcl5Api, MissingFormSendsNothing) {
  printjob::JobSpec spec;
  spec.home = home.Path("missing");
  spec.kind = "PCL5";
  spec.output = home.Path("missing.prn");
  spec.pages = Pages("delivery_slip");
  spec.pages[0].form = home.Path("NOFORM.FRM");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_FALSE(r.setForm.empty());
  EXPECT_EQ(r.setForm[0], -30);
  EXPECT_TRUE(paxtest::ReadAll(spec.output).empty());
}

}  // namespace
