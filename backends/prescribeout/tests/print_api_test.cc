// libprescribeout.so through the print API, as an application prints: the sample and test
// forms with [Printer] Device=PRESCRIBE2 to a FILE: port and to a loopback raw-port listener,
// in job and page spool mode and in every emulation mode. Every stream decodes (testing/pdl)
// with no byte left over; the pages agree with pdfout's pages of the same job rendered by
// pdftoppm at 300 dpi, the character cells stand inside pdftotext's word boxes, and zbarimg
// reads the codes off the decoded page.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "pdl/qr_labels.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class PrescribeApi : public paxtest::HomeTest,
                     public ::testing::WithParamInterface<std::tuple<const char*, int>> {
 protected:
  printjob::JobResult Run(const std::string& form, const std::string& kind, bool job_spool,
                          const std::string& port, const std::string& output, int mode = 12,
                          const std::string& ini = "") {
    printjob::JobSpec spec =
        paxtest::FormJob(home, form, kind, job_spool, port, output,
                         "[PRESCRIBE2]\nEmulationMode=" + std::to_string(mode) + "\n" + ini);
    spec.home = home.Path(kind + (job_spool ? "-job" : "-page") + std::to_string(mode));
    return printjob::RunJob(spec);
  }
};

// Each form to a file in job spool mode, in an emulation mode, against pdfout's rendering.
TEST_P(PrescribeApi, FormAgreesWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string form = std::get<0>(GetParam());
  const int mode = std::get<1>(GetParam());
  const std::string pdf = home.Path(form.substr(form.rfind('/') + 1) + ".pdf");
  int pages = 0;
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckPagesAgainstPdf(
      home, {"PRESCRIBE2", pdl::DecodePrescribe}, form, 300,
      "[PRESCRIBE2]\nEmulationMode=" + std::to_string(mode) + "\n",
      [&](const pdl::Page& ours, const pdl::Page& pdf_page, int n) {
        ++pages;
        WriteFile(home.Path("ours-" + std::to_string(n) + ".pbm"), ours.Pbm());
        EXPECT_GT(BlockAgreement(pdf_page, ours), 0.97);
        EXPECT_GT(BlockAgreement(ours, pdf_page), 0.90);
        const int inside = paxtest::CellsInPdfWords(home, ours, pdf, n, 300);
        EXPECT_GE(inside, static_cast<int>(ours.cells.size() * 95 / 100))
            << inside << " of " << ours.cells.size();
      }));
  EXPECT_EQ(pages, paxtest::PbmPages(home.Path("ref")));
}

INSTANTIATE_TEST_SUITE_P(Samples, PrescribeApi,
                         ::testing::Combine(::testing::Values("invoice", "address_labels"),
                                            ::testing::Values(12)));
// Vertical texts: "KWM V" in the frame "PDIR 270" turned; mode 12 centres the turned
// characters, mode 15 turns them in their cells.
INSTANTIATE_TEST_SUITE_P(VerticalTexts, PrescribeApi,
                         ::testing::Combine(::testing::Values("delivery_slip",
                                                              "testing/field_placement"),
                                            ::testing::Values(12, 15)));
INSTANTIATE_TEST_SUITE_P(EmulationModes, PrescribeApi,
                         ::testing::Combine(::testing::Values("invoice"),
                                            ::testing::Values(11, 13, 14, 15)));
INSTANTIATE_TEST_SUITE_P(TestForms, PrescribeApi,
                         ::testing::Combine(::testing::Values("testing/all_items",
                                                              "testing/repeat_fields",
                                                              "testing/rotated_texts"),
                                            ::testing::Values(12)));

class PrescribeRoads : public PrescribeApi {};

// Three invoice pages to the raw port. In job spool mode one document, the file's bytes. In
// page spool mode each page is a document the printer prints as a job of its own: each enters
// PRESCRIBE, sets the page up, records the overlay macro it applies and leaves; each decodes
// alone, whole, into the page job spool mode prints; no document is left for the job end.
TEST_F(PrescribeRoads, EachPageSpoolDocumentPrintsAlone) {
  const std::string prn = home.Path("file.prn");
  printjob::JobSpec spec = paxtest::FormJob(home, "invoice", "PRESCRIBE2", true, "", prn);
  spec.pages = paxtest::InvoicePages(3);
  ASSERT_TRUE(printjob::RunJob(spec).ok());
  const std::string stream = paxtest::ReadAll(prn);
  pdl::Decoded file = pdl::DecodePrescribe(stream);
  ASSERT_TRUE(file.ok()) << file.error;
  ASSERT_EQ(file.pages.size(), 3u);
  EXPECT_EQ(stream.substr(0, 3), "!R!");
  EXPECT_EQ(stream.substr(stream.size() - 18), "RES;DELM ZEV;EXIT;");
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobSpec to_port = paxtest::FormJob(home, "invoice", "PRESCRIBE2", job_spool,
                                                 printer.Url(), "");
    to_port.pages = spec.pages;
    printjob::JobResult r = printjob::RunJob(to_port);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    const std::vector<std::string> docs = printer.Docs(job_spool ? 1 : 3);
    if (job_spool) {
      ASSERT_EQ(docs.size(), 1u);
      EXPECT_EQ(docs[0], stream);
      continue;
    }
    ASSERT_EQ(docs.size(), 3u);
    for (size_t n = 0; n < docs.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(docs[n].substr(0, 7), "!R!SEM ");
      EXPECT_NE(docs[n].find("MCRO ZEV;"), std::string::npos);
      EXPECT_EQ(docs[n].substr(docs[n].size() - 25), "AMCR D;RES;DELM ZEV;EXIT;");
      pdl::Decoded alone = pdl::DecodePrescribe(docs[n]);
      ASSERT_TRUE(alone.ok()) << alone.error << " at byte " << alone.offset;
      ASSERT_EQ(alone.pages.size(), 1u);
      EXPECT_EQ(alone.pages[0].Pbm(), file.pages[n].Pbm());
    }
  }
}

// "/{ENDDOC}/" before the first page and after the last, and a job with no page: no document
// of its own, in either spool mode (the page's own document is the only one).
TEST_F(PrescribeRoads, NothingLeftToLeaveSpoolsNoDocument) {
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobSpec spec = paxtest::FormJob(home, "invoice", "PRESCRIBE2", job_spool,
                                              printer.Url(), "");
    spec.pages = paxtest::InvoicePages(1, "/{ENDDOC}/");
    spec.pages[0].after.push_back("/{ENDDOC}/");
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = printer.Docs(1);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].substr(0, 3), "!R!");
    pdl::Decoded d = pdl::DecodePrescribe(docs[0]);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u);

    paxtest::Listener idle;
    printjob::JobSpec none = paxtest::FormJob(home, "invoice", "PRESCRIBE2", job_spool,
                                              idle.Url(), "");
    none.pages.clear();
    none.atEnd = {"/{ENDDOC}/"};
    EXPECT_EQ(printjob::RunJob(none).quit, 0);
    EXPECT_TRUE(idle.Docs(0).empty());
  }
}

// Outside job spool mode the banner after the job and an eject are documents of their own
// too: each enters PRESCRIBE, leaves it, and decodes alone (the banner as its one page).
TEST_F(PrescribeRoads, BannerAndEjectDocumentsPrintAlone) {
  paxtest::Listener printer;
  printjob::JobSpec spec = paxtest::FormJob(home, "invoice", "PRESCRIBE2", false, printer.Url(),
                                            "", "[Banner]\nBannerFlg=1\nBannerTiming=1\n");
  spec.pages = paxtest::InvoicePages(1);
  spec.pages[0].after.push_back("/{EJCT}/");
  const printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  const std::vector<std::string> docs = printer.Docs(3);
  ASSERT_EQ(docs.size(), 3u);  // the page, the eject, the banner
  const size_t pages[] = {1, 0, 1};
  for (size_t n = 0; n < docs.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(docs[n].substr(0, 3), "!R!");
    EXPECT_EQ(docs[n].substr(docs[n].size() - 18), "RES;DELM ZEV;EXIT;");
    pdl::Decoded d = pdl::DecodePrescribe(docs[n]);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), pages[n]);
  }
}

// The invoice's codes: zbarimg reads both off the decoded page; the name comes back from the
// character cells through Python's ISO-2022-JP codec.
TEST_F(PrescribeRoads, CodesAndTextReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("python3");
  std::string prn = home.Path("invoice.prn");
  ASSERT_TRUE(Run("invoice", "PRESCRIBE2", true, "", prn, 15).ok());
  pdl::Decoded d = pdl::DecodePrescribe(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_FALSE(d.pages.empty());
  std::string text;
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckInvoiceCodesAndName(home, d.pages[0], &text));
}

// Bad field data in mode 12: a field of 600 bytes (cut as every field is) goes out as one
// TEXT longer than the line buffer, control bytes as blanks; quotes split the text. The
// stream decodes whole.
TEST_F(PrescribeRoads, LongQuotedAndControlFieldData) {
  home.WriteIni("BAD.FRM",
                "Page 2 0 0 0 0 0 1 1 \"Bad\"\n"
                "Field 1 a 0 600 1 1 1 1 9000 0 100 300 60 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"111\" -1 0 0 0 0 0 0\n"
                "Field 2 b 0 40 1 1 1 1 9000 0 100 600 60 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"111\" -1 0 0 0 0 0 0\n");
  std::string data(600, 'x');
  data[5] = '\x01', data[9] = '\x1b', data[13] = '\x7f';
  printjob::JobSpec spec;
  spec.home = home.Path("bad");
  spec.kind = "PRESCRIBE2";
  spec.output = home.Path("bad.prn");
  printjob::Page page;
  page.form = home.Path("BAD.FRM");
  page.values.push_back({"a", 0, data, false});
  page.values.push_back({"b", 0, "it's \"q\"'", false});
  spec.pages.push_back(page);
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.quit, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  pdl::Decoded d = pdl::DecodePrescribe(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  std::string text = "xxxxx xxx x" + std::string(" ") + std::string(242, 'x');
  text[13] = ' ';
  const size_t at = stream.find("TEXT 'xxxxx");
  ASSERT_NE(at, std::string::npos);
  const size_t end = stream.find("',E;", at);
  EXPECT_GT(end - at, 256u);
  EXPECT_EQ(stream.substr(at + 6, 14), "xxxxx xxx xxx ");
  EXPECT_NE(stream.find("TEXT \"it'\",E;TEXT 's \"',E;TEXT 'q\"',E;TEXT \"'\",E;"),
            std::string::npos);
  EXPECT_EQ(stream.find('\x01'), std::string::npos);
  EXPECT_EQ(stream.find('\x7f'), std::string::npos);
}

}  // namespace
