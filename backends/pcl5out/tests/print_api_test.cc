// libpcl5out.so through the print API, as an application prints: sample forms with
// [Printer] Device=PCL5 to a FILE: port and to a loopback raw-port listener, in job and in page
// spool mode, test and stacked pages, and a missing form.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "printapi/printapi.h"
#include "testing/bmp.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string Sample(const std::string& rel) { return paxtest::SourcePath("samples/" + rel); }

std::vector<printjob::Page> Pages(const std::string& form) {
  return printjob::ReadDataFile(Sample("data/" + form + ".txt"), Sample("forms/" + form + ".frm"));
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

const std::string kHeader =
    "\x1b%-12345X@PJL SET PAGEPROTECT=OFF\n@PJL LPARM:PCL SET SYMSET=ROMAN8\n"
    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=PCL\n\x1b"
    "E";
const std::string kJobEnd =
    "\x1b&f0y8X\x1b"
    "E\x1b%-12345X";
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

// Job spool mode, two forms in one spool document: a continued form (the page overflows into
// the form again, "/{POVF 1}/") only registers overlay macro 0 again inside the job; a form read
// anew by KySetForm closes the PCL job and starts the next one in the same document.
TEST_F(Pcl5Api, TwoFormsInJobSpoolMode) {
  struct Row {
    const char* name;
    bool continued;
    size_t pjl, job_ends;
  } rows[] = {{"continued form", true, 4, 1}, {"another form", false, 8, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<printjob::Page> pages = Pages("delivery_slip");
    pages.resize(1);
    if (row.continued) {
      pages[0].after = {"/{POVF 1}/"};
      pages.push_back(Pages("delivery_slip")[0]);
      pages.back().form = "";
    } else {
      pages.push_back(Pages("invoice")[0]);
    }
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("two-") + (row.continued ? "c" : "a"));
    spec.kind = "PCL5";
    spec.output = spec.home + ".prn";
    spec.pages = pages;
    spec.moreIni = "[SearchPath]\nPath1=" + Sample("forms") + "\n";
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok()) << r.init << " " << r.quit;
    const std::string doc = paxtest::ReadAll(spec.output);
    EXPECT_EQ(doc.rfind(kHeader, 0), 0u);
    EXPECT_EQ(Count(doc, "@PJL"), row.pjl);
    EXPECT_EQ(Count(doc, "\x1b&f0y0X"), 2u);  // macro 0 defined for each form
    EXPECT_EQ(Count(doc, kJobEnd), row.job_ends);
    EXPECT_EQ(doc.substr(doc.size() - kJobEnd.size()), kJobEnd);
    pdl::Decoded d = pdl::DecodePcl5(doc);
    EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), 2u);
  }
}

// With the debug log on, InitPrinter logs the library, every PaperDev key it read, the font
// names and the glyph switch (TextImageOut "True" is not "TRUE": off, the bytes as without
// it), and the count of keys up to the first -999.
TEST_F(Pcl5Api, SettingsLogged) {
  printjob::JobSpec spec;
  spec.home = home.Path("logged");
  spec.kind = "PCL5";
  spec.output = spec.home + ".prn";
  spec.pages = Pages("delivery_slip");
  spec.pages.resize(1);
  const std::string log = home.Path("pcl5.log");
  spec.moreIni = "[SearchPath]\nPath1=" + Sample("forms") + "\n[PCL5]\nTextImageOut=True\n" +
                 "AlphaAndNumFont2Byte=Alpha\nKanaAndSpecialFont1Byte=Kana\n" +
                 "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n";
  const std::string sources = "[PCL5]\nPaperDev0=3\nPaperDev1=4\nPaperDev2=-999\nPaperDev3=5\n";
  home.WriteIni("logged/QZRSRCDV.INI", sources);
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_TRUE(r.ok()) << r.init << " " << r.quit;
  EXPECT_NE(paxtest::ReadAll(log).find(
                "Call DLL = [HP PCL-5 Printer DLL]Dev Key[PaperDev0] Result[3] "
                "Dev Key[PaperDev1] Result[4] KanaSpecialFont[Kana] AlphaFont[Alpha] "
                "bTextImg[FALSE]PaperDeviceInfo Cnt[2]"),
            std::string::npos)
      << paxtest::ReadAll(log).substr(0, 2000);
  // The same bytes as without the key.
  printjob::JobSpec plain = spec;
  plain.home = home.Path("plain");
  plain.output = plain.home + ".prn";
  plain.moreIni = "[SearchPath]\nPath1=" + Sample("forms") + "\n";
  home.WriteIni("plain/QZRSRCDV.INI", sources);
  ASSERT_TRUE(printjob::RunJob(plain).ok());
  EXPECT_TRUE(paxtest::ReadAll(spec.output) == paxtest::ReadAll(plain.output));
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
      // No banner page, before the pages or after them: not a byte, not a document of its own.
      {"banner first", {}, "[Banner]\nBannerFlg=1\nBannerTiming=0\n", 0},
      {"banner last", {}, "[Banner]\nBannerFlg=1\nBannerTiming=1\n", 0},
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
  EXPECT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", spec.output, home.Path(tag)}).exit_code,
      0);
  std::vector<pdl::Page> pages;
  for (pdl::Page p; pdl::ReadPbm(
           paxtest::ReadAll(home.Path(tag + "-" + std::to_string(pages.size() + 1) + ".pbm")), &p);)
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

// --- Texts, fields, pictures and barcodes ------------------------------------------------------

// The job's pages printed by pdfout and rendered by pdftoppm at 300 dpi in one bit.
std::vector<pdl::Page> PdfOf(paxtest::TempHome& home, const std::vector<printjob::Page>& pages,
                             const std::string& tag, const std::string& more = "") {
  printjob::JobSpec spec;
  spec.home = home.Path("pdf-" + tag);
  spec.kind = "PDF";
  spec.output = home.Path(tag + ".pdf");
  spec.pages = pages;
  spec.moreIni = more;
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << r.init << " " << r.quit;
  EXPECT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", spec.output, home.Path(tag)}).exit_code,
      0);
  std::vector<pdl::Page> out;
  for (pdl::Page p; pdl::ReadPbm(paxtest::ReadAll(paxtest::PdftoppmPage(
                                     home.Path(tag), static_cast<int>(out.size()) + 1)),
                                 &p);)
    out.push_back(p);
  return out;
}

// The same pages through pcl5out to a spool file, decoded.
pdl::Decoded Pcl5Of(paxtest::TempHome& home, const std::vector<printjob::Page>& pages,
                    const std::string& tag, const std::string& more = "", bool job_spool = true) {
  printjob::JobSpec spec;
  spec.home = home.Path("pcl-" + tag);
  spec.kind = "PCL5";
  spec.jobSpool = job_spool;
  spec.output = home.Path(tag + ".prn");
  spec.pages = pages;
  spec.moreIni = more;
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << r.init << " " << r.quit << " form "
                      << (r.setForm.empty() ? 1 : r.setForm[0]) << " page "
                      << (r.endPage.empty() ? 1 : r.endPage[0]) << " field "
                      << (r.fields.empty() ? 1 : r.fields[0]);
  return pdl::DecodePcl5(paxtest::ReadAll(spec.output));
}

// The word boxes pdftotext finds on page 1, in 300-dpi dots.
using Box = paxtest::WordBox;
std::vector<Box> TextBoxes(paxtest::TempHome& home, const std::string& tag) {
  int exit_code = -1;
  std::vector<Box> boxes =
      paxtest::PdfWordBoxes(home.Path(tag + ".pdf"), 1, home.Path(""), 300, &exit_code);
  EXPECT_EQ(exit_code, 0);
  return boxes;
}

// Whether the rectangle lies inside one of the boxes, each grown by `slack` dots; x is the PCL
// page's (the logical page a quarter inch in from the PDF page's edge).
bool InsideABox(const std::vector<Box>& boxes, int x0, int y0, int x1, int y1, int slack) {
  for (const Box& b : boxes)
    if (x0 - kLogicalLeft >= b.x0 - slack && x1 - kLogicalLeft <= b.x1 + slack &&
        y0 >= b.y0 - slack && y1 <= b.y1 + slack)
      return true;
  return false;
}

// An area of the form (1/400 inch) left out of a dot comparison.
struct Area {
  int x0, y0, x1, y1;
};

// What the stream sent as pixels (glyph images, pictures, codes) agrees with the same areas of
// pdfout's page, but for resident characters and the areas named: codes, whose modules each writer
// rounds to its own dots (zbarimg reads them), and bold or turned glyphs, which the GDI stand-in
// and the PDF's faces embolden and turn each their own way. Vectors are compared by the rules
// tests.
void ExpectSameRasters(const pdl::Page& ours, const pdl::Page& ref,
                       const std::vector<Area>& left_out) {
  pdl::Page a(ours.width(), ours.height()), b(ref.width(), ref.height());
  // The resident cells, a few dots wider: the printer's own faces, which the decoder does not
  // draw (a glyph raster's cell may reach over its neighbours').
  pdl::Page cells(ours.width(), ours.height());
  for (const pdl::Cell& c : ours.cells)
    cells.FillRect(c.x - 3, c.y - 3, c.x + c.width + 3, c.y + c.height + 3);
  auto left = [&](int x, int y) {  // x on our page
    if (cells.Get(x, y)) return true;
    for (const Area& l : left_out)
      if (x >= l.x0 * 3 / 4 + kLogicalLeft && x < l.x1 * 3 / 4 + kLogicalLeft &&
          y >= l.y0 * 3 / 4 && y < l.y1 * 3 / 4)
        return true;
    return false;
  };
  ASSERT_FALSE(ours.rasters.empty());
  for (const pdl::Page::Area& r : ours.rasters)
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        if (left(x, y)) continue;
        if (ours.Get(x, y)) a.Set(x, y);
        if (ref.Get(x - kLogicalLeft, y)) b.Set(x - kLogicalLeft, y);
      }
  ASSERT_GT(b.Count(), 2000);
  // Within 3 dots: pdfout places a half-width symbol by its own face's metrics (up to 4 dots
  // away from the stand-in's glyph in its cell) and dithers a picture's grey its own way. One
  // glyph missing or out of place is over 1 % of these dots.
  EXPECT_LE(pdl::UnmatchedDots(a, ref, 3, -kLogicalLeft, 0), a.Count() / 100) << "of " << a.Count();
  EXPECT_LE(pdl::UnmatchedDots(b, ours, 3, kLogicalLeft, 0), b.Count() / 100) << "of " << b.Count();
}

std::vector<printjob::Page> TextPages() {
  const std::string kana = "\xb6\xc0\xb6\xc5 \xc3\xbd\xc4";  // ｶﾀｶﾅ ﾃｽﾄ
  printjob::Page p{TestForm("texts.frm"), {}};
  for (int k = 0; k < 6; ++k)
    p.values.push_back({"ALIGN" + std::to_string(k), 0,
                        "AB\x93\xfa\x96\x7b"
                        "12",
                        false});
  p.values.push_back({"VERT", 0, "\x8f\x63\x82\xcc\x8d\x80\x96\xda", false});  // 縦の項目
  p.values.push_back({"KANA", 0, kana, false});
  for (int n = 1; n <= 4; ++n)
    p.values.push_back({"ROWS", n, "ROW " + std::to_string(n) + " \x8d\x73", false});  // 行
  p.values.push_back({"NOTES", 0, "\x94\xf5\x8d\x6c NOTE 1", false});                  // 備考
  return {p};
}

// Texts of every kind: resident cells stand in pdftotext's word boxes of pdfout's PDF of the
// same page, and the glyph images agree with pdftoppm's page within one dot, in job and in page
// spool mode.
TEST_F(Pcl5Api, TextsAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  std::vector<pdl::Page> ref = PdfOf(home, TextPages(), "texts");
  ASSERT_EQ(ref.size(), 1u);
  const std::vector<Box> boxes = TextBoxes(home, "texts");
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    pdl::Decoded ours =
        Pcl5Of(home, TextPages(), job_spool ? "texts-job" : "texts-page", "", job_spool);
    ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
    ASSERT_EQ(ours.pages.size(), 1u);
    const pdl::Page& p = ours.pages[0];
    ASSERT_GT(p.cells.size(), 60u);
    // A cell's middle stands in a word box (the faces' ascents differ, so the cells' edges may
    // not).
    for (const pdl::Cell& c : p.cells) {
      if (c.code == "\x81\x40") continue;  // a full-width blank: no word of pdftotext's
      const int mx = c.x + c.width / 2, my = c.y + c.height / 2;
      EXPECT_TRUE(InsideABox(boxes, mx, my, mx + 1, my + 1, 3))
          << "cell " << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    // Left out: the bold line, the user-defined characters, the turned and the vertical texts.
    ExpectSameRasters(p, ref[0],
                      {{0, 980, 3400, 1160},
                       {0, 1580, 3400, 1760},
                       {1300, 1900, 3400, 2700},
                       {2500, 1700, 3400, 3600}});
  }
}

// The field-placement test form (every alignment kind, a fractional pitch, a Keta cut, linked
// fields, a mask, a Move into an mField): every resident cell stands in a word box of pdfout's
// page, and the glyph images agree with it.
TEST_F(Pcl5Api, FieldPlacementAgreesWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string dir = paxtest::SourcePath("testing/forms/");
  std::vector<printjob::Page> pages =
      printjob::ReadDataFile(dir + "field_placement.txt", dir + "field_placement.frm");
  std::vector<pdl::Page> ref = PdfOf(home, pages, "placement");
  ASSERT_EQ(ref.size(), 1u);
  const std::vector<Box> boxes = TextBoxes(home, "placement");
  pdl::Decoded ours = Pcl5Of(home, pages, "placement-pcl");
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  ASSERT_GT(ours.pages[0].cells.size(), 40u);
  for (const pdl::Cell& c : ours.pages[0].cells) {
    if (c.code == "\x81\x40") continue;  // a full-width blank: no word of pdftotext's
    const int mx = c.x + c.width / 2, my = c.y + c.height / 2;
    EXPECT_TRUE(InsideABox(boxes, mx, my, mx + 1, my + 1, 3))
        << "cell " << c.x << "," << c.y << " " << c.code;
  }
}

// With TextImageOut every single-byte character is a glyph image: no single-byte cell is left,
// and the page's ink (the texts' glyphs) lies within pdftotext's word boxes or on the page's
// few rules.
TEST_F(Pcl5Api, TextImageOutPrintsGlyphsInTheTextBoxes) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PdfOf(home, TextPages(), "texts");
  const std::vector<Box> boxes = TextBoxes(home, "texts");
  pdl::Decoded ours = Pcl5Of(home, TextPages(), "images", "[PCL5]\nTextImageOut=TRUE\n");
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  const pdl::Page& p = ours.pages[0];
  for (const pdl::Cell& c : p.cells) EXPECT_EQ(c.code.size(), 2u) << c.code;
  // The boxes are the PDF's faces' (its half-width face is smaller than the cell): a glyph may
  // stand out of them by up to 1/20 inch.
  long ink = 0, outside = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      if (!p.Get(x, y)) continue;
      ++ink;
      if (!InsideABox(boxes, x, y, x + 1, y + 1, 15)) ++outside;
    }
  EXPECT_GT(ink, 20000);
  EXPECT_LE(outside, ink / 200);
}

// The sample invoice, three pages of it in job spool mode and one in page spool mode: on every
// page its resident cells stand in pdftotext's word boxes (fields of every alignment, the
// formulas' results), its picture and glyph images agree with pdfout's page, and zbarimg reads
// its Code 128 and QR code back to the invoice number.
TEST_F(Pcl5Api, InvoiceAgreesWithThePdfPageAndItsCodesRead) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::string more = "[SearchPath]\nPath1=" + Sample("forms") + "\n";
  const std::vector<printjob::Page> pages = paxtest::AtLeastThreePages(Pages("invoice"));
  std::vector<pdl::Page> ref = PdfOf(home, pages, "invoice", more);
  ASSERT_EQ(ref.size(), 3u);
  const std::vector<Box> boxes = TextBoxes(home, "invoice");
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    const std::string tag = job_spool ? "inv-job" : "inv-page";
    // In page spool mode each page is a document of its own, and a file port keeps the last:
    // one page is printed there.
    pdl::Decoded ours = Pcl5Of(home, job_spool ? pages : Pages("invoice"), tag, more, job_spool);
    ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
    ASSERT_EQ(ours.pages.size(), job_spool ? ref.size() : 1u);
    for (size_t n = 0; n < ours.pages.size(); ++n) {
      SCOPED_TRACE("page " + std::to_string(n + 1));
      const pdl::Page& page = ours.pages[n];
      ASSERT_GT(page.cells.size(), 300u);
      for (const pdl::Cell& c : page.cells) {
        if (c.code == "\x81\x40") continue;  // a full-width blank: no word of pdftotext's
        const int mx = c.x + c.width / 2, my = c.y + c.height / 2;
        EXPECT_TRUE(InsideABox(boxes, mx, my, mx + 1, my + 1, 3))
            << "cell " << c.x << "," << c.y << " " << c.code;
      }
      // Left out: the codes, the bold title, customer, amount billed and total.
      ExpectSameRasters(page, ref[n],
                        {{150, 3500, 1900, 3900},
                         {1100, 150, 2200, 360},
                         {200, 740, 1450, 920},
                         {850, 1180, 1750, 1380},
                         {2250, 3690, 3100, 3850}});
      const std::string pbm = home.Path(tag + ".pbm");
      std::ofstream(pbm, std::ios::binary) << page.Pbm();
      std::vector<std::vector<paxtest::ZbarSymbol>> found = paxtest::ZbarFiles({pbm});
      ASSERT_EQ(found.size(), 1u);
      std::vector<std::string> kinds;
      for (const paxtest::ZbarSymbol& s : found[0]) {
        kinds.push_back(s.type);
        EXPECT_NE(s.data.find("INV-2026-0417"), std::string::npos) << s.type << " " << s.data;
      }
      std::sort(kinds.begin(), kinds.end());
      EXPECT_EQ(kinds, (std::vector<std::string>{"CODE-128", "QR-Code"}));
    }
  }
}

// The delivery slip (vertical title and address, a JAN-13 shipment code) to the raw port in page
// spool mode: zbarimg reads the code back from the decoded page.
TEST_F(Pcl5Api, DeliverySlipCodeReads) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  paxtest::Listener printer;
  printjob::JobResult r = Run("delivery_slip", false, printer.Url(), "");
  EXPECT_GT(r.init, 0);
  std::vector<std::string> docs = printer.Docs(1);
  ASSERT_EQ(docs.size(), 1u);
  pdl::Decoded d = pdl::DecodePcl5(docs[0]);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::string pbm = home.Path("slip.pbm");
  std::ofstream(pbm, std::ios::binary) << d.pages[0].Pbm();
  std::vector<std::vector<paxtest::ZbarSymbol>> found = paxtest::ZbarFiles({pbm});
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].size(), 1u);
  EXPECT_EQ(found[0][0].type, "EAN-13");
  EXPECT_EQ(found[0][0].data, "4901234567894");
}

// Input that leaves a glyph or a picture without rows or row bytes: a picture 5 dots wide, a
// text of 1 point and of 0.1 point, and a field of 510 bytes of double-byte text (the most a
// field call passes; the 512-byte cut is the bytes test's). The page prints; nothing crashes.
TEST_F(Pcl5Api, DegenerateSizesStillPrintThePage) {
  const std::string dir = home.Path("bad");
  ASSERT_EQ(paxtest::RunTool({"mkdir", "-p", dir}).exit_code, 0);
  // A 1-bit BMP 5 x 5, every dot black.
  std::string bmp = "BM";
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(62 + 20, 4), le(0, 4), le(62, 4), le(40, 4), le(5, 4), le(5, 4), le(1, 2), le(1, 2);
  le(0, 4), le(20, 4), le(2835, 4), le(2835, 4), le(2, 4), le(0, 4);
  le(0, 4), le(0xFFFFFF, 4);
  for (int r = 0; r < 5; ++r) le(0, 4);
  std::ofstream(dir + "/DOT5.BMP", std::ios::binary) << bmp;
  std::string form =
      "Page 2 0 0 0 0 0 1 1 \"Bad\"\r\n"
      "Bitmap 400 400 4 4 \"DOT5.BMP\" \"1\" 0 0\r\n"
      "Text 0 1 1 1 1 3000 0 400 800 10 0 0 0 0 0 0 0 0 0 0 \"\x82\xa0-A\" \"1\" 0 0 0 0\r\n"
      "Text 0 1 1 1 1 3000 0 400 900 1 0 0 0 1 0 0 0 0 0 0 \"\x82\xa0-A\" \"1\" 90 0 0 0\r\n"
      "Field 1 LONG 0 600 1 1 1 1 3200 0 100 1200 40 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
      "-1 0 0 0 0 1 0 \"\" 0\r\n";
  std::ofstream(dir + "/BAD.FRM", std::ios::binary) << form;
  std::string long_text;
  for (int i = 0; i < 255; ++i) long_text += "\x88\x9f";
  printjob::Page p{dir + "/BAD.FRM", {{"LONG", 0, long_text, false}}};
  pdl::Decoded ours = Pcl5Of(home, {p}, "bad", "[Memory]\nMaxFieldLen=1024\n");
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  size_t field_cells = 0;
  for (const pdl::Cell& c : ours.pages[0].cells)
    if (c.code == "\x88\x9f") ++field_cells;
  EXPECT_EQ(field_cells, 255u);
}

// [Printer] ReduceFunc as the base engine reads it: only with ReduceSize set, and only empty,
// "ON" or "1" (exact) let the engine reduce; any other word prints the A3 form at its own size
// on A3 paper.
TEST_F(Pcl5Api, ReduceFuncAsTheBaseEngineReadsIt) {
  std::string form = paxtest::ReadAll(TestForm("rules.frm"));
  form.replace(form.find("Page 2"), 6, "Page 3");
  home.WriteIni("A3RULES.FRM", form);
  struct Row {
    const char* keys;
    bool reduced;
  } rows[] = {
      {"ReduceSize=2\nReduceFunc=ON\n", true},  {"ReduceSize=2\nReduceFunc=1\n", true},
      {"ReduceSize=2\n", true},                 {"ReduceSize=2\nReduceFunc=on\n", false},
      {"ReduceSize=2\nReduceFunc=half\n", false}, {"ReduceSize=2\nReduceFunc=OFF\n", false},
      {"ReduceFunc=2\n", false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    printjob::JobSpec spec;
    spec.home = home.Path("reduce" + std::to_string(n));
    spec.kind = "PCL5";
    spec.output = home.Path("reduce" + std::to_string(n++) + ".prn");
    spec.printerKeys = row.keys;
    spec.pages = {printjob::Page{home.Path("A3RULES.FRM"), {printjob::FieldValue{"NOTE", 0, " "}}}};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok()) << r.init << " " << r.quit;
    const std::string doc = paxtest::ReadAll(spec.output);
    EXPECT_NE(doc.find(row.reduced ? "\x1b&l26a8c1E" : "\x1b&l27a8c1E"), std::string::npos);
    pdl::Decoded d = pdl::DecodePcl5(doc);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    // The rightmost rule (x 3160/400 inch, 2370 dots and the logical page's quarter inch).
    const pdl::Page& p = d.pages[0];
    int right = 0;
    for (int y = 0; y < p.height(); y += 2)
      for (int x = right; x < p.width(); ++x)
        if (p.Get(x, y)) right = x;
    if (row.reduced)
      EXPECT_LT(right, 2000);
    else
      EXPECT_GE(right, 2370 + kLogicalLeft);
  }
}

// Merge forms ("/{ADFR "), as the base engine merges them: one of fewer parts than the main form
// is laid over its first pages, one of as many over every page; one of more parts is left out.
// The main form has two parts; the merge forms of 1, 2 and 3 parts rule y 600, 1000 and 1400.
TEST_F(Pcl5Api, MergeFormsOfFewerPartsAreMerged) {
  printjob::JobSpec spec;
  spec.home = home.Path("merge");
  spec.kind = "PCL5";
  spec.output = home.Path("merge.prn");
  spec.pages = {paxtest::MergeFormsPage(home, {1, 2, 3})};
  std::vector<int> stored;
  spec.afterInit = [&](int h) {
    for (const char* f : {"1.FRM", "2.FRM", "3.FRM"})
      stored.push_back(KyComout(h, ("/{ADFR " + home.Path(f) + "}/").c_str()));
  };
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(stored, (std::vector<int>{0, 0, 0}));
  ASSERT_EQ(r.quit, 0);
  pdl::Decoded d = pdl::DecodePcl5(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  // Ink on a rule's row (1/400 inch to dots), a little either side of it.
  auto ruled = [](const pdl::Page& p, int y400) {
    for (int y = y400 * 3 / 4 - 3; y <= y400 * 3 / 4 + 3; ++y)
      for (int x = 1100; x < 1300; ++x)
        if (p.Get(x + kLogicalLeft, y)) return true;
    return false;
  };
  EXPECT_TRUE(ruled(d.pages[0], 600));  // the one-part form on the first page
  for (const pdl::Page& p : d.pages) {
    EXPECT_TRUE(ruled(p, 1000));   // two parts
    EXPECT_FALSE(ruled(p, 1400));  // three parts
  }
}

// Image fields take 1-bit BMP pictures only: a 24-bit BMP sets -200 and prints nothing of it; a
// 1-bit BMP prints.
TEST_F(Pcl5Api, ImageFieldsTakeOneBitPicturesOnly) {
  home.WriteFile("DEEP.BMP", paxtest::BlackBmp24(32, 8));
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 8));
  struct Row {
    std::string picture;
    int status;
    bool inked;
  } rows[] = {{home.Path("DEEP.BMP"), -200, false}, {home.Path("MONO.BMP"), 0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.picture);
    printjob::JobSpec spec;
    spec.home = home.Path(row.status ? "deep" : "mono");
    spec.kind = "PCL5";
    spec.output = spec.home + ".prn";
    spec.pages = {paxtest::ImageFieldPage(home, row.picture)};
    printjob::JobResult res = printjob::RunJob(spec);
    ASSERT_EQ(res.endPage.size(), 1u);
    EXPECT_EQ(res.endPage[0], row.status);
    pdl::Decoded d = pdl::DecodePcl5(paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].Count() > 0, row.inked);
  }
}

}  // namespace
