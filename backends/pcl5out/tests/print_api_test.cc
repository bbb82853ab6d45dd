// libpcl5out.so through the print API, as an application prints: sample forms with
// [Printer] Device=PCL5 to a FILE: port and to a loopback raw-port listener, in job and in page
// spool mode, test and stacked pages, and a missing form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdl/page.h"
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

// Pages of a document, as the decoder reads them (raster rows may hold any byte, 0x0C too).
size_t PageCount(const std::string& doc) { return pdl::DecodePcl5(doc).pages.size(); }

// A document that is one whole PCL job: the header first, macro 0 registered, the job end
// last, and back in PCL before every form feed (the decoder refuses one inside HP-GL/2).
void ExpectWholeJob(const std::string& doc) {
  EXPECT_EQ(doc.rfind(kHeader, 0), 0u);
  EXPECT_EQ(Count(doc, "@PJL ENTER LANGUAGE=PCL\n"), 1u);
  EXPECT_EQ(Count(doc, "@PJL"), 4u);
  EXPECT_GE(Count(doc, kMacroOn), 1u);
  ASSERT_GE(doc.size(), kJobEnd.size());
  EXPECT_EQ(doc.substr(doc.size() - kJobEnd.size()), kJobEnd);
  pdl::Decoded d = pdl::DecodePcl5(doc);
  EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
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
  EXPECT_EQ(PageCount(doc), r.endPage.size());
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
  EXPECT_EQ(PageCount(docs[0]), 1u);
}

// The form's pages as PDF from pdfout, rendered by pdftoppm at 300 dpi in one bit.
std::vector<pdl::Page> PdfPages(paxtest::TempHome& home, const std::string& form,
                                const std::string& tag) {
  printjob::JobSpec spec;
  spec.home = home.Path("pdf-" + tag);
  spec.kind = "PDF";
  spec.output = home.Path(tag + ".pdf");
  // A page prints once data came: one blank value.
  spec.pages = {printjob::Page{form, {printjob::FieldValue{"NOTE", 0, " "}}}};
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << r.init << " " << (r.setForm.empty() ? 0 : r.setForm[0]) << " "
                      << (r.endPage.empty() ? 0 : r.endPage[0]) << " " << r.quit;
  EXPECT_EQ(paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", spec.output, home.Path(tag)})
                .exit_code,
            0);
  std::vector<pdl::Page> pages;
  for (pdl::Page p; pdl::ReadPbm(paxtest::ReadAll(home.Path(tag + "-" +
                                                            std::to_string(pages.size() + 1) +
                                                            ".pbm")),
                                 &p);)
    pages.push_back(p);
  return pages;
}

pdl::Decoded Pcl5Pages(paxtest::TempHome& home, const std::string& form, const std::string& tag) {
  printjob::JobSpec spec;
  spec.home = home.Path("pcl-" + tag);
  spec.kind = "PCL5";
  spec.output = home.Path(tag + ".prn");
  // A page prints once data came: one blank value.
  spec.pages = {printjob::Page{form, {printjob::FieldValue{"NOTE", 0, " "}}}};
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << r.init << " " << (r.setForm.empty() ? 0 : r.setForm[0]) << " "
                      << (r.endPage.empty() ? 0 : r.endPage[0]) << " " << r.quit;
  return pdl::DecodePcl5(paxtest::ReadAll(spec.output));
}

std::string TestForm(const std::string& name) {
  return paxtest::SourcePath("backends/pcl5out/tests/forms/" + name);
}

// The logical page of PCL starts a quarter inch in from the paper's left edge; the PDF page at
// the edge itself.
constexpr int kLogicalLeft = 75;

// Solid rules of every width, square and rounded boxes framed and filled black (fill 17 at grey
// 0: fill 1 is a cross-hatch here), through the print API: the decoded page and pdfout's page
// agree dot for dot within one dot. Cut corners are left out: pdfout cuts them larger.
TEST_F(Pcl5Api, RulesAndBoxesAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::vector<pdl::Page> ref = PdfPages(home, TestForm("rules.frm"), "rules");
  pdl::Decoded ours = Pcl5Pages(home, TestForm("rules.frm"), "rules");
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  ASSERT_EQ(ref.size(), 1u);
  const pdl::Page& p = ours.pages[0];
  ASSERT_GT(ref[0].Count(), 50000);
  EXPECT_LE(pdl::UnmatchedDots(p, ref[0], 1, -kLogicalLeft, 0), p.Count() / 200);
  EXPECT_LE(pdl::UnmatchedDots(ref[0], p, 1, kLogicalLeft, 0), ref[0].Count() / 200);
}

// Every line type and width unit, every fill pattern number and grey level with rounded and cut
// corners: the page decodes whole, and every filled box holds ink.
TEST_F(Pcl5Api, EveryPatternDecodes) {
  pdl::Decoded ours = Pcl5Pages(home, TestForm("patterns.frm"), "patterns");
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  const pdl::Page& p = ours.pages[0];
  for (int n = 1; n < 25; ++n) {
    // The box's inside, a frame's width in from its edges (1/400 inch to dots).
    const int x = (300 + (n % 5) * 560) * 3 / 4 + kLogicalLeft, y = (1200 + (n / 5) * 560) * 3 / 4;
    long ink = 0;
    for (int yy = y + 20; yy < y + 340; ++yy)
      for (int xx = x + 20; xx < x + 340; ++xx) ink += p.Get(xx, yy);
    EXPECT_GT(ink, 320 * 320 / 50) << "fill " << n;
  }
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
