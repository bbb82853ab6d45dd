// libescpageout.so through the print API, as an application prints: the sample forms with
// [Printer] Device=ESCPAGE to a FILE: port and to a loopback raw-port listener, in job and in
// page spool mode. Every document decodes (testing/pdl) with no byte left over; the pages agree
// with pdfout's pages of the same job rendered by pdftoppm at 300 dpi (graphics by 10 x 10
// blocks, every character cell inside a word box of pdftotext -bbox); zbarimg reads the
// barcode and the QR code off the decoded page; the character codes read back through
// Python's codecs are the data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "pdl/qr_labels.h"
#include "printapi/printapi.h"
#include "testing/bmp.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using paxtest::FormPages;

class EscPageApi : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Pictures named by the forms are found beside them.
  printjob::JobResult Run(const std::string& form, const std::string& kind, bool job_spool,
                          const std::string& port, const std::string& output) {
    return printjob::RunJob(paxtest::FormJob(home, form, kind, job_spool, port, output));
  }
};

// Each sample to a file in job spool mode, against pdfout's rendering of the same job.
TEST_P(EscPageApi, SampleAgreesWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string form = GetParam();
  const std::string pdf = home.Path(form.substr(form.rfind('/') + 1) + ".pdf");
  int pages = 0;
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckPagesAgainstPdf(
      home, {"ESCPAGE", pdl::DecodeEscPage}, form, 300, "",
      [&](const pdl::Page& ours, const pdl::Page& pdf_page, int n) {
        ++pages;
        // Cells are filled where glyphs have strokes: both ways the blocks of ink agree.
        EXPECT_GT(BlockAgreement(pdf_page, ours), 0.97);
        EXPECT_GT(BlockAgreement(ours, pdf_page), 0.90);
        const int inside = paxtest::CellsInPdfWords(home, ours, pdf, n, 300);
        EXPECT_GE(inside, static_cast<int>(ours.cells.size() * 95 / 100))
            << inside << " of " << ours.cells.size();
      }));
  const int pdf_pages = paxtest::PbmPages(home.Path("ref"));
  EXPECT_EQ(pages, pdf_pages);
}

INSTANTIATE_TEST_SUITE_P(Samples, EscPageApi,
                         ::testing::Values("invoice", "delivery_slip", "address_labels"));
INSTANTIATE_TEST_SUITE_P(TestForms, EscPageApi,
                         ::testing::Values("testing/all_items", "testing/field_placement",
                                           "testing/repeat_fields", "testing/rotated_texts"));

class EscPageRoads : public EscPageApi {
 protected:
  // A one-page job of form <name>.FRM (the text given) with field V holding value: its bytes.
  std::string OneFieldJob(const std::string& name, const std::string& form,
                          const std::string& value) {
    home.WriteIni(name + ".FRM", form);
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "ESCPAGE";
    spec.output = home.Path(name + ".prn");
    printjob::Page page;
    page.form = home.Path(name + ".FRM");
    page.values = {{"V", 0, value, false}};
    spec.pages.push_back(page);
    EXPECT_TRUE(printjob::RunJob(spec).ok());
    return paxtest::ReadAll(spec.output);
  }
};

// To the raw port in both spool modes: job mode is one document, page mode one per page plus
// the job end; each document decodes alone, and the pages are those of the file.
TEST_F(EscPageRoads, SocketInBothSpoolModes) {
  std::string prn = home.Path("file.prn");
  ASSERT_TRUE(Run("delivery_slip", "ESCPAGE", true, "", prn).ok());
  pdl::Decoded file = pdl::DecodeEscPage(paxtest::ReadAll(prn));
  ASSERT_TRUE(file.ok()) << file.error;
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobResult r = Run("delivery_slip", "ESCPAGE", job_spool, printer.Url(), "");
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = printer.Docs(1);
    ASSERT_GE(docs.size(), 1u);
    if (job_spool) {
      EXPECT_EQ(docs.size(), 1u);
    }
    ASSERT_NO_FATAL_FAILURE(paxtest::CheckDocumentPages(
        docs, pdl::DecodeEscPage, file,
        [](const pdl::Page& got, const pdl::Page& filed) { EXPECT_EQ(got.Pbm(), filed.Pbm()); }));
  }
}

// The codes of the invoice: zbarimg reads both off the decoded page, and the customer's name
// comes back from the character cells through Python's ISO-2022-JP codec.
TEST_F(EscPageRoads, CodesAndTextReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("python3");
  std::string prn = home.Path("invoice.prn");
  ASSERT_TRUE(Run("invoice", "ESCPAGE", true, "", prn).ok());
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok());
  ASSERT_FALSE(d.pages.empty());
  std::string text;
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckInvoiceCodesAndName(home, d.pages[0], &text));
  // The invoice number's letters and digits in their full-width forms.
  EXPECT_NE(text.find("ＩＮＶ"), std::string::npos) << text;
  EXPECT_NE(text.find("２０２６"), std::string::npos) << text;
}

// Total-page mode lays the pages out and spools nothing; a missing form gives its status and
// no file is left.
TEST_F(EscPageRoads, TotalPageModeAndMissingForm) {
  std::string prn = home.Path("null.prn");
  printjob::JobSpec spec;
  spec.home = home.Path("null");
  spec.kind = "ESCPAGE";
  spec.output = prn;
  spec.pages = FormPages("delivery_slip");
  spec.moreIni = "[ReportWriter]\nNullOutputCommand=/{NULLOUT n}/\n";
  spec.pages[0].before.push_back("/{NULLOUT 1}/");
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.quit, 0);
  EXPECT_TRUE(paxtest::ReadAll(prn).empty());

  spec.home = home.Path("missing");
  spec.output = home.Path("missing.prn");
  spec.moreIni = "";
  spec.pages = FormPages("delivery_slip");
  spec.pages[0].form = home.Path("NOFORM.FRM");
  r = printjob::RunJob(spec);
  ASSERT_FALSE(r.setForm.empty());
  EXPECT_LT(r.setForm[0], 0);
  EXPECT_TRUE(paxtest::ReadAll(spec.output).empty());
}

// The PostScript-only commands XATR and DEJT are answered 0 and change no byte of the job.
TEST_F(EscPageRoads, PostScriptOnlyCommandsChangeNothing) {
  std::string plain;
  for (bool with : {false, true}) {
    printjob::JobSpec spec;
    spec.home = home.Path(with ? "with" : "plain");
    spec.kind = "ESCPAGE";
    spec.output = spec.home + ".prn";
    spec.pages = FormPages("delivery_slip");
    if (with) spec.pages[0].before = {"/{XATR 1,2}/", "/{DEJT 1}/", "/{DEJT}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.commands, std::vector<int>(with ? 3 : 0, 0));
    std::string out = paxtest::ReadAll(spec.output);
    ASSERT_FALSE(out.empty());
    if (!with) plain = out;
    else EXPECT_EQ(out, plain);
  }
}

// A 24-bit BMP in an image field: -200 with the stretch's "Stretch Format Error(01)" in the
// log and nothing of it on the page; a 1-bit BMP prints.
TEST_F(EscPageRoads, ImageFieldsTakeOneBitPicturesOnly) {
  home.WriteFile("DEEP.BMP", paxtest::BlackBmp24(32, 8));
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 8));
  const std::string deep = home.Path("DEEP.BMP"), mono = home.Path("MONO.BMP");
  struct Row {
    std::string picture;
    int status;
    bool inked;
  } rows[] = {{deep, -200, false}, {mono, 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.picture);
    printjob::JobSpec spec;
    spec.home = home.Path(r.status ? "deep" : "mono");
    spec.kind = "ESCPAGE";
    spec.output = spec.home + ".prn";
    spec.pages = {paxtest::ImageFieldPage(home, r.picture)};
    const std::string log = spec.home + ".log";
    spec.moreIni = "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n";
    printjob::JobResult res = printjob::RunJob(spec);
    ASSERT_EQ(res.endPage.size(), 1u);
    EXPECT_EQ(res.endPage[0], r.status);
    EXPECT_EQ(paxtest::ReadAll(log).find("Stretch Format Error(01)") != std::string::npos,
              r.status != 0);
    pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].Count() > 0, r.inked);
  }
}

// A vertical field's single-byte characters sit A x d / 4 right of the column, A the field's
// half-width alignment, d the full-width cell: size 120 is 25 dots half-width, d = 50, so
// 12 and 25 dots right of x = 300 (400 / 400 inch). The alignment was never read: every
// letter stood at 300.
TEST_F(EscPageRoads, VerticalFieldShiftsSingleByteCharactersByItsHalfWidthAlignment) {
  const struct Row {
    int alignment, x;
  } rows[] = {{0, 300}, {1, 312}, {2, 325}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.alignment);
    const std::string name = "V" + std::to_string(r.alignment);
    pdl::Decoded d = pdl::DecodeEscPage(OneFieldJob(
        name,
        "Page 2 0 0 0 0 0 1 1 \"v\"\n"
        "Field 1 V 0 10 1 1 1 1 3000 1 400 400 120 0 0 0 0 0 0 0 0 0 0 "
        "0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" " +
            std::to_string(r.alignment) + "\n",
        "A"));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    ASSERT_EQ(d.pages[0].cells.size(), 1u);
    EXPECT_EQ(d.pages[0].cells[0].x, r.x);
  }
}

// In a vertical field the long-vowel mark takes the printer's vertical form (character set
// 2;2), and the next character is back in set 1;2; in a horizontal field it stays in 1;2.
TEST_F(EscPageRoads, LongVowelMarkOfAVerticalField) {
  for (int vertical : {1, 0}) {
    SCOPED_TRACE(vertical);
    const std::string out = OneFieldJob(
        "L" + std::to_string(vertical),
        "Page 2 0 0 0 0 0 1 1 \"v\"\n"
        "Field 1 V 0 10 1 1 1 1 3000 " + std::to_string(vertical) +
            " 400 400 120 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0\n",
        "\x83\x41\x81\x5b\x83\x41");  // katakana A, the mark, A
    size_t mark = out.find("\x21\x3c");
    ASSERT_NE(mark, std::string::npos);
    const std::string set22 = "\x1d" "2;2ssF", set12 = "\x1d" "1;2ssF";
    EXPECT_EQ(out.rfind(set22, mark) != std::string::npos, vertical == 1);
    if (vertical) {
      EXPECT_LT(out.rfind(set12, mark), out.rfind(set22, mark)) << "the mark in 2;2";
      size_t after = out.find(set12, mark);
      ASSERT_NE(after, std::string::npos);
      EXPECT_LT(after, out.find("\x25\x22", mark)) << "1;2 again before the next character";
    }
    pdl::Decoded d = pdl::DecodeEscPage(out);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].cells.size(), 3u);
  }
}

// QR codes inside repeated copies: a sheet of two labels, each with its own code, fills at the
// second page; both codes print at their labels' places and zbarimg reads both.
TEST_F(EscPageRoads, QrCodesOfRepeatedCopies) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  home.WriteIni("LABEL.FRM", pdl::QrLabelForm());
  printjob::JobSpec spec;
  spec.home = home.Path("labels");
  spec.kind = "ESCPAGE";
  spec.output = home.Path("labels.prn");
  pdl::AddQrLabelPages(&spec, home.Path("LABEL.FRM"));
  printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.quit, 0);
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  // Each label's half of the sheet holds its own code.
  pdl::ExpectQrLabels(pdl::ReadQrLabels(d.pages[0], 1200 * 3 / 4, home.Path("")));
}

// A stacked page file that cannot be read ends the stack output with -81 (it used to end it
// without a word); the pages before it are printed.
TEST_F(EscPageRoads, MissingStackedPageIsReported) {
  home.WriteIni("STK.FRM",
                "Page 2 0 0 1 0 0 1 2 \"stk\" \"\" 1\n"
                "Field 1 NO 0 4 1 1 1 1 3000 0 400 800 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"11\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  std::string job = home.Path("stkjob");
  std::filesystem::create_directories(job);
  std::filesystem::create_directories(home.Path("stackdir"));
  std::string prn = home.Path("stk.prn");
  home.WriteIni("stkjob/QZREPORT.INI",
                "[Printer]\nDevice=ESCPAGE\nOutput=Printer\nPrinter=StkFile\n"
                "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n");
  home.WriteIni("stkjob/WIN.INI", "[Devices]\nStkFile=RAW,FILE:" + prn + "\n");
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(home.Path("stackdir"));  // a new stack is made here
  setenv("PAXMERE_HOME", job.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  std::string form = home.Path("STK.FRM");
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(KysOut(h, "NO", ("N" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(KyEndPage(h), 0);
  }
  std::string second;
  for (const auto& e : std::filesystem::directory_iterator(home.Path("stackdir")))
    if (e.path().filename().string().rfind("PAGESTK.002.", 0) == 0) second = e.path();
  ASSERT_NE(second, "");
  std::filesystem::remove(second);
  EXPECT_EQ(KyComout(h, "/{STKP 1 3}/"), -81);
  EXPECT_EQ(KyComout(h, "/{STKD}/"), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::filesystem::current_path(cwd);
  setenv("PAXMERE_HOME", home.dir().c_str(), 1);
  pdl::Decoded d = pdl::DecodeEscPage(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error;
  EXPECT_EQ(d.pages.size(), 1u);  // the first page's first part
}

}  // namespace
