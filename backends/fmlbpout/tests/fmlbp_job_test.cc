// libfmlbpout.so through the print API, as an application prints: the sample and test forms
// to a FILE: port in both spool modes, read back by our decoder (testing/pdl) and held against
// pdfout's pages of the same job drawn by pdftoppm at 400 dpi; the barcodes and QR codes read
// back by zbarimg; a socket printer in both spool modes; the repeat offset of a barcode, the
// paper reduction of every part, the Move objects of every part, and a form that is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string Sample(const std::string& rel) { return paxtest::SourcePath("samples/" + rel); }

// "invoice" is a sample form (samples/forms, data in samples/data); "testing/all_items" one of
// the feature-test forms (testing/forms, data beside it).
std::string FormStem(const std::string& form) {
  if (form.rfind("testing/", 0) == 0) return paxtest::SourcePath("testing/forms/" + form.substr(8));
  return Sample("forms/" + form);
}
std::string DataFile(const std::string& form) {
  if (form.rfind("testing/", 0) == 0)
    return paxtest::SourcePath("testing/forms/" + form.substr(8) + ".txt");
  return Sample("data/" + form + ".txt");
}

const char* const kPage =
    "Page 2 0 0 1 0 0 1 1 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\r\n";

// A barcode field (no readable text): type, data length, place, bar length to `end`, height,
// repeats down the page at `pitch` with `ratio` (the repeat percentage, token 61).
std::string BarcodeField(int n, const std::string& name, int type, int keta, int x, int y, int end,
                         int height, int repeats = 0, int pitch = 0, int ratio = 0) {
  std::string s = "Field " + std::to_string(n) + " " + name + " " + std::to_string(type) + " " +
                  std::to_string(keta) + " 1 1 1 1 " + std::to_string(end) + " 0 " +
                  std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(height) +
                  " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 2 0 " + std::to_string(repeats) +
                  " 1 " + std::to_string(pitch) + " \"\" 0 0";
  for (int t = 39; t <= 60; ++t) s += " 0";
  return s + " " + std::to_string(ratio) + " 0 0\r\n";
}

std::string WriteForm(paxtest::TempHome& home, const std::string& name, const std::string& text) {
  const std::string path = home.Path(name);
  std::ofstream f(path, std::ios::binary);
  f << text;
  return path;
}

class FmlbpJob : public paxtest::HomeTest {
 protected:
  printjob::JobResult Run(const std::vector<printjob::Page>& pages, const std::string& kind,
                          bool job_spool, const std::string& output, const std::string& port = "",
                          const std::string& printer_keys = "", const std::string& folder = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(kind + (job_spool ? "-job" : "-page") + std::to_string(++runs_));
    spec.kind = kind;
    spec.jobSpool = job_spool;
    spec.port = port;
    spec.output = output;
    spec.pages = pages;
    spec.printerKeys = printer_keys;
    if (!folder.empty()) spec.moreIni = "[SearchPath]\nPath1=" + folder + "\n";
    return printjob::RunJob(spec);
  }
  std::vector<printjob::Page> FormPages(const std::string& form) {
    return printjob::ReadDataFile(DataFile(form), FormStem(form) + ".frm");
  }
  std::string Folder(const std::string& form) {
    const std::string stem = FormStem(form);
    return stem.substr(0, stem.rfind('/'));
  }
  // The job as FMLBP and as PDF; the decoded pages and pdftoppm's pages of the PDF.
  void BothWays(const std::vector<printjob::Page>& pages, const std::string& folder,
                pdl::Decoded* ours, std::vector<pdl::Page>* ref) {
    const std::string prn = home.Path("job.prn"), pdf = home.Path("job.pdf");
    ASSERT_TRUE(Run(pages, "FMLBP", true, prn, "", "", folder).ok());
    ASSERT_TRUE(Run(pages, "PDF", true, pdf, "", "", folder).ok());
    *ours = pdl::DecodeFmlbp(paxtest::ReadAll(prn));
    ASSERT_TRUE(ours->ok()) << ours->error << " at byte " << ours->offset;
    ASSERT_EQ(
        paxtest::RunTool({"pdftoppm", "-r", "400", "-mono", pdf, home.Path("ref")}).exit_code, 0);
    for (size_t n = 0; n < ours->pages.size(); ++n) {
      pdl::Page p;
      const std::string pbm = paxtest::PdftoppmPage(home.Path("ref"), static_cast<int>(n) + 1);
      ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(pbm), &p)) << pbm;
      ref->push_back(p);
    }
    EXPECT_EQ(static_cast<int>(ours->pages.size()), paxtest::PbmPages(home.Path("ref")));
  }
  std::string Zbar(const pdl::Page& page) {
    const std::string pbm = home.Path("page.pbm");
    std::ofstream(pbm, std::ios::binary) << page.Pbm();
    return paxtest::RunTool({"zbarimg", "-q", pbm}).out;
  }
  int runs_ = 0;
};

class FmlbpForms : public FmlbpJob, public ::testing::WithParamInterface<const char*> {};

// Text is a filled cell here and glyphs there, density fills are the printer's patterns here
// and greys there, dashes are solid here: blocks of ink must agree both ways, and the cells of
// 98 % of the characters stand over ink of their glyphs. (The dots
// themselves are held to 0.5 % on the page of codes below, and against Ghostscript's own
// device in testing/pdl.)
TEST_P(FmlbpForms, DecodeWholeAndAgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  pdl::Decoded d;
  std::vector<pdl::Page> ref;
  ASSERT_NO_FATAL_FAILURE(
      BothWays(paxtest::AtLeastThreePages(FormPages(GetParam())), Folder(GetParam()), &d, &ref));
  ASSERT_FALSE(d.pages.empty());
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    const pdl::Page& ours = d.pages[n];
    EXPECT_GT(pdl::BlockAgreement(ref[n], ours), 0.95);
    EXPECT_GT(pdl::BlockAgreement(ours, ref[n]), 0.85);
    // Every character's cell stands over ink of its glyph there.
    size_t inked = 0, cells = 0;
    for (const pdl::Cell& c : ours.cells) {
      if (c.code == " " || c.code == "\x21\x21") continue;
      ++cells;
      bool any = false;
      for (int y = c.y; y < c.y + c.height && !any; ++y)
        for (int x = c.x; x < c.x + c.width && !any; ++x) any = ref[n].Get(x, y);
      inked += any;
    }
    EXPECT_GE(inked * 100, cells * 98) << inked << " of " << cells;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FmlbpForms,
                         ::testing::Values("invoice", "delivery_slip", "address_labels",
                                           "testing/all_items", "testing/field_placement",
                                           "testing/repeat_fields", "testing/rotated_texts"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(n.rfind('/') + 1);
                         });

// A page of barcodes and a QR code, no text: its dots agree with the PDF's within 0.5 % both
// ways and zbarimg reads every code; the repeats of a barcode whose ratio adds 100 a repeat
// stand at pitch x n + 100 x n.
TEST_F(FmlbpJob, BarcodesAndQrCodeReadBackAtTheirPlaces) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::string form = WriteForm(
      home, "codes.frm",
      std::string(kPage) + BarcodeField(1, "c39", 11, 8, 300, 300, 1700, 250) +
          BarcodeField(2, "c128", 16, 12, 300, 800, 1900, 250) +
          BarcodeField(3, "jan", 13, 13, 300, 1300, 1300, 250) +
          BarcodeField(4, "rep", 16, 8, 1800, 1800, 3000, 200, 2, 500, 10000) +
          "QRCode 2200 300 600 600 2 1 0 0 0 0 2C qr 0 0 null null 1\r\n");
  printjob::Page page;
  page.form = form;
  page.values = {{"c39", 0, "PAX-39"}, {"c128", 0, "Paxmere-128"}, {"jan", 0, "490123456789"},
                 {"rep", 1, "REP-1"},  {"rep", 2, "REP-2"},        {"rep", 3, "REP-3"}};
  pdl::Decoded d;
  std::vector<pdl::Page> ref;
  ASSERT_NO_FATAL_FAILURE(BothWays({page}, "", &d, &ref));
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& ours = d.pages[0];
  ASSERT_GT(ours.Count(), 20000);
  // The QR code's modules are whole dots here and exact there (the PDF's code is up to a
  // module's fraction larger per module): it is compared by its reading and its place.
  auto without_qr = [](pdl::Page p) {
    p.FillRect(2150, 250, 2900, 1000, false);
    return p;
  };
  const pdl::Page a = without_qr(ours), b = without_qr(ref[0]);
  EXPECT_LE(pdl::UnmatchedDots(a, b, 1), a.Count() / 200);
  EXPECT_LE(pdl::UnmatchedDots(b, a, 1), b.Count() / 200);
  auto first_ink = [](const pdl::Page& p) {
    for (int y = 250; y < 1000; ++y)
      for (int x = 2150; x < 2900; ++x)
        if (p.Get(x, y)) return std::make_pair(x, y);
    return std::make_pair(0, 0);
  };
  EXPECT_NEAR(first_ink(ours).first, first_ink(ref[0]).first, 8);
  EXPECT_NEAR(first_ink(ours).second, first_ink(ref[0]).second, 8);
  const std::string codes = Zbar(ours);
  for (const char* want : {"CODE-39:PAX-39", "CODE-128:Paxmere-128", "EAN-13:4901234567894",
                           "CODE-128:REP-1", "CODE-128:REP-2", "CODE-128:REP-3", "QR-Code:PAX-39"})
    EXPECT_NE(codes.find(want), std::string::npos) << want << " in\n" << codes;
  // The first black row of each repeat's bars.
  std::vector<int> tops;
  bool inked = false;
  for (int y = 1700; y < 3400; ++y) {
    bool row = false;
    for (int x = 1800; x < 3000 && !row; ++x) row = ours.Get(x, y);
    if (row && !inked) tops.push_back(y);
    inked = row;
  }
  ASSERT_EQ(tops.size(), 3u);
  EXPECT_EQ(tops[1] - tops[0], 500 + 100);
  EXPECT_EQ(tops[2] - tops[0], 500 * 2 + 200);
}

// A page of rules and boxes, no text: solid lines 1 to 9 dots wide (widths in dots: the width
// codes' dots are the printer's, pdfout's are its own), a plain, a rounded, a cut and a
// half-rounded box and a solid fill agree with the PDF's dots within 0.5 % both ways.
TEST_F(FmlbpJob, RulesAndBoxesAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string lines;
  for (int w = 1; w <= 9; w += 2) {
    const std::string y = std::to_string(300 + w * 100), x = std::to_string(1600 + w * 200);
    const std::string width = std::to_string(w) + " 0 ";
    lines += "Line 0 " + width + "300 " + y + " 1300 " + y + " 0 \"1\" 0 1\r\n";
    lines += "Line 0 " + width + x + " 300 " + x + " 1300 0 \"1\" 0 1\r\n";
  }
  const std::string form = WriteForm(
      home, "rules.frm",
      std::string(kPage) + lines +
          "Box 0 1 0 0 1 300 1600 1300 2200 0 0 0 0 \"1\" 0 0 0\r\n"
          "Box 0 1 0 0 1 1600 1600 2600 2200 15 100 0 0 \"1\" 0 0 0\r\n"
          "Box 0 1 0 0 1 300 2500 1300 3100 15 100 0 0 \"1\" 1 0 0\r\n"
          "Box 0 1 0 0 1 1600 2500 2600 3100 5 150 0 0 \"1\" 0 0 0\r\n"
          "Box 0 1 0 17 1 300 3400 1300 3800 0 0 0 0 \"1\" 0 0 0\r\n"
          "Field 1 a 0 10 1 1 1 1 3000 0 300 4000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
          "0 0 0 0 0 \"\" 0 0\r\n");
  printjob::Page page;
  page.form = form;
  page.values = {{"a", 0, " "}};  // a page needs data to print; a blank has no ink
  pdl::Decoded d;
  std::vector<pdl::Page> ref;
  ASSERT_NO_FATAL_FAILURE(BothWays({page}, "", &d, &ref));
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& ours = d.pages[0];
  ASSERT_GT(ours.Count(), 100000);
  EXPECT_LE(pdl::UnmatchedDots(ours, ref[0], 1), ours.Count() / 200);
  EXPECT_LE(pdl::UnmatchedDots(ref[0], ours, 1), ref[0].Count() / 200);
}

// zbarimg reads the invoice's barcode and QR code off the decoded page.
TEST_F(FmlbpJob, TheInvoicesCodesReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  ASSERT_TRUE(Run(FormPages("invoice"), "FMLBP", true, home.Path("invoice.prn"), "", "",
                  Folder("invoice"))
                  .ok());
  const pdl::Decoded d = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("invoice.prn")));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_FALSE(d.pages.empty());
  const std::string codes = Zbar(d.pages[0]);
  EXPECT_NE(codes.find("CODE-128:"), std::string::npos) << codes;
  EXPECT_NE(codes.find("QR-Code:"), std::string::npos) << codes;
}

// A socket printer gets the pages the file holds, in both spool modes.
TEST_F(FmlbpJob, ASocketPrinterGetsThePagesOfTheFile) {
  const std::vector<printjob::Page> pages = FormPages("delivery_slip");
  const std::string folder = Folder("delivery_slip");
  ASSERT_TRUE(Run(pages, "FMLBP", true, home.Path("file.prn"), "", "", folder).ok());
  const pdl::Decoded file = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("file.prn")));
  ASSERT_TRUE(file.ok()) << file.error;
  ASSERT_FALSE(file.pages.empty());
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobResult r = Run(pages, "FMLBP", job_spool, "", printer.Url(), "", folder);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    ASSERT_NO_FATAL_FAILURE(paxtest::CheckDocumentPages(printer.Docs(1), pdl::DecodeFmlbp, file,
                                                        paxtest::SameDotCount));
  }
}

const std::string kTwoParts =
    "Page 3 0 0 1 0 0 1 2 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A3\" -1 0 0\r\n"
    "Line 0 3 0 800 1000 4000 1000 0 \"11\" 0 0\r\n"
    "Field 1 a 0 10 1 1 1 1 3000 0 800 1400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"11\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\r\n";

// With [Printer] ReduceSize an A3 form prints every part of every page scaled to A4 alike:
// each page starts again from the form's own sizes.
TEST_F(FmlbpJob, EveryPartOfEveryPageIsScaledOnce) {
  const std::string form = WriteForm(home, "a3.frm", kTwoParts);
  std::vector<printjob::Page> pages(2);
  pages[0].form = form;
  pages[0].values = {{"a", 0, "X"}};
  pages[1].values = {{"a", 0, "Y"}};
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    ASSERT_TRUE(Run(pages, "FMLBP", job_spool, home.Path("plain.prn")).ok());
    ASSERT_TRUE(Run(pages, "FMLBP", job_spool, home.Path("scaled.prn"), "", "ReduceSize=2\n").ok());
    const pdl::Decoded plain = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("plain.prn")));
    const pdl::Decoded scaled = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("scaled.prn")));
    ASSERT_TRUE(plain.ok() && scaled.ok()) << plain.error << scaled.error;
    // Page spool mode leaves the last document in the file, complete with its set-up: A3 or,
    // scaled, A4; job spool mode has all four parts.
    ASSERT_EQ(plain.pages.size(), job_spool ? 4u : 2u);
    ASSERT_EQ(scaled.pages.size(), plain.pages.size());
    EXPECT_EQ(plain.pages.back().width(), 4678);
    EXPECT_EQ(scaled.pages.back().width(), 3306);
    auto rule = [](const pdl::Page& p) {
      long n = 0;
      for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) n += p.Get(x, y) && y < 1300 ? 1 : 0;
      return n;
    };
    const long full = rule(plain.pages[0]);
    ASSERT_GT(full, 3 * 3000);
    for (size_t n = 0; n < scaled.pages.size(); ++n) {
      SCOPED_TRACE("part " + std::to_string(n));
      EXPECT_EQ(rule(plain.pages[n]), full);
      const long s = rule(scaled.pages[n]);
      EXPECT_GT(s, full * 6 / 10);
      EXPECT_LT(s, full * 8 / 10);
      EXPECT_EQ(s, rule(scaled.pages[0]));
    }
  }
}

// The Move objects apply on every part of a page that got no preview data: the moved
// characters print in the mField, their place in the field is blank.
TEST_F(FmlbpJob, MoveObjectsOnEveryPart) {
  const std::string form = WriteForm(
      home, "move.frm",
      "Page 2 0 0 1 0 0 1 2 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\r\n"
      "Field 1 a 0 10 1 1 1 1 3000 0 400 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"11\" -1 0 "
      "0 0 0 0 0 \"\" 0 0\r\n"
      "mField 1 m 0 10 1 1 1 1 3000 0 400 800 105 0 0 0 0 0 0 0 0 0 0 0 \"11\" 0 0 0 0 0 1 120 "
      "0 0 0 0 0 0 0\r\n"
      "Move a 1 3 m \"11\"\r\n");
  printjob::Page page;
  page.form = form;
  page.values = {{"a", 0, "ABCDEF"}};
  ASSERT_TRUE(Run({page}, "FMLBP", true, home.Path("move.prn")).ok());
  const pdl::Decoded d = pdl::DecodeFmlbp(paxtest::ReadAll(home.Path("move.prn")));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 2u);
  for (const pdl::Page& p : d.pages) {
    std::string field, mfield;
    for (const pdl::Cell& c : p.cells) (c.y < 600 ? field : mfield) += c.code;
    EXPECT_EQ(mfield, "ABC");
    EXPECT_EQ(field, "   DEF");
  }
}

TEST_F(FmlbpJob, AFormThatIsNotThereIsRefused) {
  printjob::Page page;
  page.form = home.Path("missing.frm");
  page.values = {{"a", 0, "A"}};
  const printjob::JobResult r = Run({page}, "FMLBP", true, home.Path("none.prn"));
  ASSERT_EQ(r.setForm.size(), 1u);
  EXPECT_EQ(r.setForm[0], -30);
}

}  // namespace
