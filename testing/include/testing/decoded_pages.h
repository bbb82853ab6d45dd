// What the page printers' print-API tests share that reads their streams back with the
// decoders of testing/pdl (a test program that includes it links pdldecode): a form's decoded
// pages against pdfout's pages of the same job, the pages a socket printer gets against those
// of the file, and a label printer's rules and character cells against pdfout's page.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "pdl/qr_labels.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace paxtest {

using Decoder = pdl::Decoded (*)(const std::string& stream);

// A page printer's kind and the decoder of its language.
struct PagePrinter {
  const char* kind;
  Decoder decode;
};

// Every document a printer got decodes whole, and their pages in order are the file's: as
// many, each same(page, the file's page).
inline void CheckDocumentPages(
    const std::vector<std::string>& docs, Decoder decode, const pdl::Decoded& file,
    const std::function<void(const pdl::Page& got, const pdl::Page& filed)>& same) {
  size_t pages = 0;
  for (const std::string& doc : docs) {
    pdl::Decoded d = decode(doc);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    for (const pdl::Page& p : d.pages) {
      ASSERT_LT(pages, file.pages.size());
      same(p, file.pages[pages]);
      ++pages;
    }
  }
  EXPECT_EQ(pages, file.pages.size());
}

// As many black dots on both.
inline void SameDotCount(const pdl::Page& got, const pdl::Page& filed) {
  EXPECT_EQ(got.Count(), filed.Count());
}

inline printjob::JobSpec AtLeastThreePages(printjob::JobSpec spec) {
  spec.pages = AtLeastThreePages(spec.pages);
  return spec;
}

// The form's job (at least three pages of it) through the printer to a file (more_ini added),
// decoded whole, and pdfout's pages of the same job (home/<form's name>.pdf) drawn by
// pdftoppm -mono at dpi: as many pages, and agree(ours, ref, n) on every decoded page n (from 1).
using PageAgreement = std::function<void(const pdl::Page& ours, const pdl::Page& ref, int n)>;
inline void CheckPagesAgainstPdf(const TempHome& home, const PagePrinter& printer,
                                 const std::string& form, int dpi, const std::string& more_ini,
                                 const PageAgreement& agree) {
  const std::string name = form.substr(form.rfind('/') + 1);
  const std::string prn = home.Path(name + ".prn"), pdf = home.Path(name + ".pdf");
  const printjob::JobResult ours = printjob::RunJob(
      AtLeastThreePages(FormJob(home, form, printer.kind, true, "", prn, more_ini)));
  ASSERT_TRUE(ours.ok()) << ours.init << " " << ours.quit;
  ASSERT_TRUE(
      printjob::RunJob(AtLeastThreePages(FormJob(home, form, "PDF", true, "", pdf))).ok());
  pdl::Decoded d = printer.decode(ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(
      RunTool({"pdftoppm", "-r", std::to_string(dpi), "-mono", pdf, home.Path("ref")}).exit_code,
      0);
  ASSERT_FALSE(d.pages.empty());
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    pdl::Page ref;
    const std::string pbm = PdftoppmPage(home.Path("ref"), static_cast<int>(n) + 1);
    ASSERT_TRUE(pdl::ReadPbm(ReadAll(pbm), &ref)) << pbm;
    agree(d.pages[n], ref, static_cast<int>(n) + 1);
  }
  EXPECT_EQ(static_cast<int>(d.pages.size()), PbmPages(home.Path("ref")));
}
// The same where the agreement does not need the page's number.
inline void CheckPagesAgainstPdf(
    const TempHome& home, const PagePrinter& printer, const std::string& form, int dpi,
    const std::string& more_ini,
    const std::function<void(const pdl::Page& ours, const pdl::Page& ref)>& agree) {
  CheckPagesAgainstPdf(home, printer, form, dpi, more_ini,
                       PageAgreement([&agree](const pdl::Page& ours, const pdl::Page& ref, int) {
                         agree(ours, ref);
                       }));
}

// The form's job through the printer to a file, then to a socket printer in both spool modes:
// every document the printer gets decodes whole, and its pages are the file's, as many and
// each with as many black dots.
inline void CheckSocketGetsTheFilesPages(const TempHome& home, const PagePrinter& printer,
                                         const std::string& form) {
  const std::string prn = home.Path(form.substr(form.rfind('/') + 1) + ".prn");
  ASSERT_TRUE(printjob::RunJob(FormJob(home, form, printer.kind, true, "", prn)).ok());
  pdl::Decoded file = printer.decode(ReadAll(prn));
  ASSERT_TRUE(file.ok()) << file.error;
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    Listener socket;
    printjob::JobResult r =
        printjob::RunJob(FormJob(home, form, printer.kind, job_spool, socket.Url(), ""));
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = socket.Docs(1);
    ASSERT_GE(docs.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(CheckDocumentPages(docs, printer.decode, file, SameDotCount));
  }
}

// How many of the page's cells have their middle inside a word of page n of the PDF as
// pdftotext finds them (in dots at dpi), `slack` dots round each word.
inline int CellsInPdfWords(const TempHome& home, const pdl::Page& page, const std::string& pdf,
                           int n, double dpi, double slack = 4) {
  const std::vector<WordBox> words = PdfWordBoxes(pdf, n, home.Path(""), dpi);
  int inside = 0;
  for (const pdl::Cell& c : page.cells) {
    const double cx = c.x + c.width / 2.0, cy = c.y + c.height / 2.0;
    for (const WordBox& w : words)
      if (cx >= w.x0 - slack && cx <= w.x1 + slack && cy >= w.y0 - slack && cy <= w.y1 + slack) {
        ++inside;
        break;
      }
  }
  return inside;
}

// zbarimg's symbols on pages[0], pages[step], ... (count of them), each written to
// home/label<i>.pbm.
inline std::vector<std::vector<ZbarSymbol>> ZbarPages(const TempHome& home,
                                                      const std::vector<pdl::Page>& pages,
                                                      size_t count, size_t step = 1) {
  std::vector<std::string> files;
  for (size_t i = 0; i < count && i * step < pages.size(); ++i) {
    const std::string name = "label" + std::to_string(i) + ".pbm";
    home.WriteFile(name, pages[i * step].Pbm());
    files.push_back(home.Path(name));
  }
  return ZbarFiles(files);
}

// The sample invoice's decoded first page: zbarimg reads its Code 128 and its QR code
// ("INV-2026-0417") off it (written to home/page.pbm), and its double-byte cells, read back
// through Python's ISO-2022-JP codec, hold the customer's name. *text: those cells in UTF-8.
inline void CheckInvoiceCodesAndName(const TempHome& home, const pdl::Page& page,
                                     std::string* text) {
  home.WriteFile("page.pbm", page.Pbm());
  ToolResult z = RunTool({"zbarimg", "-q", home.Path("page.pbm")});
  EXPECT_NE(z.out.find("CODE-128:INV-2026-0417"), std::string::npos) << z.out;
  EXPECT_NE(z.out.find("QR-Code:INV-2026-0417"), std::string::npos) << z.out;
  std::string jis;
  for (const pdl::Cell& c : page.cells)
    if (c.code.size() == 2) jis += c.code;
  ToolResult py = RunTool(
      {"python3", "-c",
       "import sys; d=sys.stdin.buffer.read(); "
       "sys.stdout.buffer.write((b'\\x1b$B'+d+b'\\x1b(B').decode('iso2022_jp').encode('utf-8'))"},
      jis);
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_NE(py.out.find("株式会社サンプル商事"), std::string::npos) << py.out;
  *text = py.out;
}

// The job's one page (spooled to home/rules.prn) against pdfout's page of the pdf job drawn at
// dpi (`more` pdftoppm options): at most 0.5 % of the black dots of either lack one of the
// other within `reach` dots.
inline void CheckRulesAgainstPdfPage(const TempHome& home, Decoder decode,
                                     const printjob::JobSpec& ours, const printjob::JobSpec& pdf,
                                     int dpi, int reach,
                                     const std::vector<std::string>& more = {}) {
  pdl::Decoded d = decode(SpooledBytes(home, ours, "rules.prn"));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(PdfPagePbm(home, pdf, "rules", dpi, more), &ref));
  const pdl::Page& page = d.pages[0];
  ASSERT_GT(page.Count(), 0);
  EXPECT_LE(pdl::UnmatchedDots(page, ref, reach), page.Count() / 200);
  EXPECT_LE(pdl::UnmatchedDots(ref, page, reach), ref.Count() / 200);
}

// The job's one page of `cells` character cells (spooled to home/text.prn) where pdftotext
// finds the words of pdfout's page of the pdf job, in dots at dpi, one word a character: the
// n-th cell's left edge within `slack` dots of the n-th word's, its middle between the word's
// top and bottom.
inline void CheckCellsAtPdfWords(const TempHome& home, Decoder decode,
                                 const printjob::JobSpec& ours, const printjob::JobSpec& pdf,
                                 double dpi, size_t cells, double slack) {
  pdl::Decoded d = decode(SpooledBytes(home, ours, "text.prn"));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  ASSERT_EQ(d.pages[0].cells.size(), cells);
  const std::vector<WordBox> words = PdfPageWords(home, pdf, "text", dpi);
  ASSERT_EQ(words.size(), cells);
  for (size_t i = 0; i < cells; ++i) {
    const pdl::Cell& c = d.pages[0].cells[i];
    EXPECT_NEAR(c.x, words[i].x0, slack) << i;
    const int middle = c.y + c.height / 2;
    EXPECT_GE(middle, words[i].y0) << i;
    EXPECT_LE(middle, words[i].y1) << i;
  }
}

// The sheet of QR labels of repeated copies (pdl/qr_labels.h) through the printer to a file:
// one page, whose halves (half_width dots each) zbarimg reads as each label's own code.
inline void CheckQrLabelSheet(const TempHome& home, const PagePrinter& printer, int half_width) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  home.WriteIni("LABEL.FRM", pdl::QrLabelForm());
  printjob::JobSpec spec;
  spec.home = home.Path("labels");
  spec.kind = printer.kind;
  spec.output = home.Path("labels.prn");
  pdl::AddQrLabelPages(&spec, home.Path("LABEL.FRM"));
  EXPECT_EQ(printjob::RunJob(spec).quit, 0);
  pdl::Decoded d = printer.decode(ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  pdl::ExpectQrLabels(pdl::ReadQrLabels(d.pages[0], half_width, home.Path("")));
}

}  // namespace paxtest
