// The sample jobs through the print API into RPDL at 400 and 240 dpi, plain and compressed
// images, read back by our decoder (testing/pdl) and held against pdfout's pages of the same
// job drawn by pdftoppm at the same resolution; the codes read back by zbarimg; the socket
// printer in both spool modes gets the pages the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdl/page.h"
#include "printapi/job_calls.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string Sample(const std::string& rel) { return paxtest::SourcePath("samples/" + rel); }

struct JobSetup {
  const char* form;
  int dpi;
  int compress;
};

std::string Ini(int dpi, int compress) {
  return "[TAVEL]\nDensity=" + std::string(dpi == 240 ? "1" : "0") +
         "\nImgCompress=" + std::to_string(compress) + "\n";
}

const paxtest::PagePrinter kRpdl = {"RPDL2", pdl::DecodeRpdl};

class RpdlPages : public paxtest::HomeTest, public ::testing::WithParamInterface<JobSetup> {
 protected:
  printjob::JobResult Run(const std::string& form, const std::string& kind, bool job_spool,
                          const std::string& port, const std::string& output,
                          const std::string& ini = "") {
    return printjob::RunJob(paxtest::FormJob(home, form, kind, job_spool, port, output, ini));
  }
};

TEST_P(RpdlPages, DecodeWholeAndAgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const JobSetup& setup = GetParam();
  paxtest::CheckPagesAgainstPdf(home, kRpdl, setup.form, setup.dpi, Ini(setup.dpi, setup.compress),
                                [](const pdl::Page& ours, const pdl::Page& ref) {
                                  // Text is a filled cell here and glyphs there: blocks of ink must
                                  // agree, both ways (the registered form's lines, boxes and texts
                                  // are expanded on every page). pdftoppm rounds the page's size
                                  // up, the printer's paper to the nearest dot.
                                  EXPECT_NEAR(ours.width(), ref.width(), 1);
                                  EXPECT_GT(ours.Count(), 10000);
                                  EXPECT_GT(pdl::BlockAgreement(ours, ref), 0.85);
                                  EXPECT_GT(pdl::BlockAgreement(ref, ours), 0.85);
                                });
}

INSTANTIATE_TEST_SUITE_P(Samples, RpdlPages,
                         ::testing::Values(JobSetup{"invoice", 400, 0}, JobSetup{"invoice", 240, 1},
                                           JobSetup{"delivery_slip", 400, 1},
                                           JobSetup{"delivery_slip", 240, 0},
                                           JobSetup{"address_labels", 400, 0}),
                         [](const auto& info) {
                           return std::string(info.param.form) + "_" +
                                  std::to_string(info.param.dpi) + "_" +
                                  std::to_string(info.param.compress);
                         });

TEST_F(RpdlPages, TheSocketPrinterGetsThePagesOfTheFileInBothSpoolModes) {
  paxtest::CheckSocketGetsTheFilesPages(home, kRpdl, "delivery_slip");
}

// zbarimg reads the invoice's barcode and QR code off the decoded page.
TEST_F(RpdlPages, BarcodesReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::string prn = home.Path("invoice.prn");
  ASSERT_TRUE(Run("invoice", "RPDL2", true, "", prn, Ini(400, 1)).ok());
  pdl::Decoded d = pdl::DecodeRpdl(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_FALSE(d.pages.empty());
  const std::string pbm = home.Path("page.pbm");
  FILE* f = fopen(pbm.c_str(), "wb");
  ASSERT_TRUE(f);
  const std::string bytes = d.pages[0].Pbm();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", pbm});
  EXPECT_NE(z.out.find("CODE-128:"), std::string::npos) << z.out;
  EXPECT_NE(z.out.find("QR-Code:"), std::string::npos) << z.out;
}

// Rules alone (form boxes square and round, a form line, a page line, a page box and one with
// two round corners, of the
// thinnest widths: the PDF's wider widths are its own, not RPDL's table): our registered form
// and vector pages, decoded, against pdftoppm -mono of pdfout's PDF of the same job, at 400
// and 240 dpi: at most 0.5 % of either image's black dots lack a black dot of the other within
// 1 dot (round corners are where they differ).
TEST_F(RpdlPages, RulesAgreeWithThePdfDotForDot) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("rules.frm",
                 "Page 2 0 0 0 0 0 1 1 \"R\" \"Rules\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
                 "Box 0 1 0 0 1 200 200 3000 1200 0 0 0 0 \"1\" 0 0 0\n"
                 "Box 0 1 0 0 1 400 1400 2800 2400 15 60 0 0 \"1\" 0 0 0\n"
                 "Line 0 1 0 200 2600 3000 2600 0 \"1\" 0 0\n"
                 "Line 0 0 0 300 2800 300 4000 0 \"10\" 0 0\n"
                 "Box 0 1 0 0 1 1000 3800 2000 4400 0 0 0 0 \"10\" 0 0 0\n"
                 "Box 0 1 0 0 1 2200 3800 3000 4400 5 60 0 0 \"10\" 0 0 0\n"
                 "Field 1 a 0 10 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                 "\"111\" -1 0 0 0 0 0 0\n");
  for (const int dpi : {400, 240}) {
    SCOPED_TRACE(dpi);
    const std::string d = std::to_string(dpi);
    auto run = [&](const std::string& kind, const std::string& out, const std::string& ini) {
      printjob::JobSpec spec;
      spec.home = home.Path(kind + d);
      spec.kind = kind;
      spec.output = out;
      // A blank value: the page has data and no ink besides its rules.
      printjob::FieldValue blank;
      blank.field = "a", blank.text = " ";
      spec.pages = {printjob::Page{home.Path("rules.frm"), {blank}}};
      spec.moreIni = ini;
      return printjob::RunJob(spec).ok();
    };
    const std::string prn = home.Path("rules" + d + ".prn"), pdf = home.Path("rules" + d + ".pdf");
    ASSERT_TRUE(run("RPDL2", prn, Ini(dpi, 0)));
    ASSERT_TRUE(run("PDF", pdf, ""));
    const pdl::Decoded ours = pdl::DecodeRpdl(paxtest::ReadAll(prn));
    ASSERT_TRUE(ours.ok()) << ours.error << " at " << ours.offset;
    ASSERT_EQ(ours.pages.size(), 1u);
    ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", d, "-mono", pdf, home.Path("r" + d)}).exit_code, 0);
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("r" + d + "-1.pbm")), &ref));
    const pdl::Page& page = ours.pages[0];
    EXPECT_GT(page.Count(), 1000);
    EXPECT_LE(pdl::UnmatchedDots(page, ref, 1), page.Count() / 200);
    EXPECT_LE(pdl::UnmatchedDots(ref, page, 1), ref.Count() / 200);
  }
}

// Printer-pitch mode from the form: a Field line's kept tokens 72 (the flag) and 73 (the pitch
// value 8) and its HanZen (the half-pitch flag), 10.5 pt at 400 dpi (a half cell 29, a full
// one 58, the baseline 46 below y 1000): the printer is told P = 8, the kanji pitch 58 + 8 =
// 66 and the ANK pitch 29 + 4 = 33 (ESC US and the pitch + 1), and back to 0 after the string;
// the same line with token 72 0 prints as before. Both streams decode whole.
TEST_F(RpdlPages, PrinterPitchFromTheFormLine) {
  auto form = [&](int flag) {
    std::string f = "Page 2 0 0 0 0 0 1 1 \"P\"\n"
                    "Field 1 F 0 10 1 1 1 1 2600 0 400 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                    "\"\" \"1\" -1 0 0 0 0 0 0 \"\" 1 0";
    for (int token = 39; token <= 63; ++token) f += " 0";
    f += " \"\" 0 0 0 \"\" 0 0 0 " + std::to_string(flag) + " 8\n";
    home.WriteIni("P" + std::to_string(flag) + ".FRM", f);
    return home.Path("P" + std::to_string(flag) + ".FRM");
  };
  const std::string on = "\x1b\x1f" "C" "\x1bN" "\x1b\x1f" "\"" "\x1bK";
  const std::string off = "\x1b\x1f\x01\x1bN\x1b\x1f\x01\x1bK";
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    printjob::JobSpec spec;
    spec.home = home.Path("pp" + std::to_string(flag));
    spec.kind = "RPDL2";
    spec.output = home.Path("pp" + std::to_string(flag) + ".prn");
    printjob::Page page;
    page.form = form(flag);
    page.values = {{"F", 0, "AB"}};
    spec.pages = {page};
    ASSERT_TRUE(printjob::RunJob(spec).ok());
    const std::string stream = paxtest::ReadAll(spec.output);
    const pdl::Decoded d = pdl::DecodeRpdl(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u);
    const size_t at = stream.find(on);
    EXPECT_EQ(at != std::string::npos, flag == 1);
    // At x 400: the start offset -p / 4 = -2 with the half-pitch flag, else half / 2 = 14,
    // and the characters' positions between them.
    const std::string field = flag == 1 ? "\x1b\x12H398 \x1b\x12V1046 " + on + "\x1b{AB\x1b}\r" + off
                                        : std::string("\x1b\x12H414 \x1b\x12V1046 \x1b{A\x1b\x12H");
    EXPECT_NE(stream.find(field), std::string::npos);
  }
}

// [TAVEL] UseHDD=2 stores forms on the printer's disk: TEST registers the form (the emulation
// switch, the registration and the disk store command of its path) and prints no page.
TEST_F(RpdlPages, TestWithTheDiskStoreRegistersWithoutAPage) {
  printjob::JobSpec spec;
  spec.home = home.Path("store");
  spec.kind = "RPDL2";
  spec.output = home.Path("store.prn");
  printjob::FieldValue test;
  test.command = true, test.text = "/{TEST}/";
  spec.pages = {printjob::Page{Sample("forms/delivery_slip.frm"), {test}}};
  spec.moreIni = "[TAVEL]\nUseHDD=2\nPrinterKind=1\nPreLoadFlg=1\n";
  printjob::RunJob(spec);
  const std::string bytes = paxtest::ReadAll(spec.output);
  EXPECT_EQ(bytes.find("\x1b\x12!1,1@R00\x1b \x1b\x12O0 "), 0u) << bytes.substr(0, 40);
  EXPECT_NE(bytes.find("\x1b\x12O \x1b\x12" "7W,0@"), std::string::npos);
  EXPECT_EQ(bytes.find("\x0c"), std::string::npos);  // no page
  EXPECT_EQ(bytes.find("\x1b\rP"), std::string::npos);  // no job head
}

// A printer group whose store holds the form (KySetPrinterGroup, IKGROUP.MST and IKFRM003.MST
// beside the form): READ finds its number, nothing is registered, every page expands form 17.
// A form the store does not list is registered and expanded as usual.
TEST_F(RpdlPages, AGroupsStoredFormIsExpandedNotRegistered) {
  const std::string dir = home.Path("forms");
  home.WriteFile("forms/delivery_slip.frm", paxtest::ReadAll(Sample("forms/delivery_slip.frm")));
  home.WriteFile("forms/ikgroup.mst", "3 \"SHOP A\" d disk 0 0 0\r\n");
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "not listed");
    home.WriteFile("forms/IKFRM003.MST", listed ? "17 DELIVERY_SLIP.FRM x y 1 SLIP\n" : "");
    printjob::JobSpec spec;
    spec.home = home.Path(listed ? "listed" : "unlisted");
    spec.kind = "RPDL2";
    spec.output = home.Path(listed ? "listed.prn" : "unlisted.prn");
    spec.pages = printjob::ReadDataFile(Sample("data/delivery_slip.txt"), dir + "/delivery_slip.frm");
    spec.moreIni = "[TAVEL]\nNewGetGroup=0\n";
    spec.afterInit = [](int h) { EXPECT_EQ(KySetPrinterGroup(h, "shop a"), 0); };
    ASSERT_TRUE(printjob::RunJob(spec).ok());
    const std::string bytes = paxtest::ReadAll(spec.output);
    const pdl::Decoded d = pdl::DecodeRpdl(bytes);
    size_t expansions = 0;
    for (size_t at = bytes.find("\x1b\x12U17 "); at != std::string::npos;
         at = bytes.find("\x1b\x12U17 ", at + 1))
      ++expansions;
    if (listed) {
      EXPECT_EQ(bytes.find("\x1b\x12O"), std::string::npos);
      EXPECT_EQ(expansions, spec.pages.size());
      EXPECT_FALSE(d.ok());  // the decoder never saw form 17 registered
    } else {
      EXPECT_EQ(expansions, 0u);
      ASSERT_TRUE(d.ok()) << d.error;
      EXPECT_EQ(d.pages.size(), spec.pages.size());
    }
  }
}

// A group of Type 1 keeps its forms on the printer's hard disk (KySetPrinterKind 1, and the
// group's Type): every page sets the form's path (HddDir\StoreName, upper-cased) and expands
// it; nothing is registered. To a loopback printer in page spool mode too: each page's
// document carries the path and the expansion.
TEST_F(RpdlPages, AFormOnThePrintersDiskIsExpandedByItsPath) {
  const std::string dir = home.Path("forms");
  home.WriteFile("forms/delivery_slip.frm", paxtest::ReadAll(Sample("forms/delivery_slip.frm")));
  home.WriteFile("forms/IKGROUP.MST", "4 DISKS d forms\\shop 0 1 0\n");
  home.WriteFile("forms/IKFRM004.MST", "9 delivery_slip.frm x y 1 slip.frm\n");
  for (const bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket, page spool" : "file, job spool");
    paxtest::Listener printer;
    printjob::JobSpec spec;
    spec.home = home.Path(socket ? "sock" : "file");
    spec.kind = "RPDL2";
    spec.jobSpool = !socket;
    spec.port = socket ? printer.Url() : "";
    spec.output = socket ? "" : home.Path("disk.prn");
    spec.pages = printjob::ReadDataFile(Sample("data/delivery_slip.txt"), dir + "/delivery_slip.frm");
    spec.moreIni = "[TAVEL]\nNewGetGroup=0\n";
    spec.afterInit = [](int h) {
      EXPECT_EQ(KySetPrinterKind(h, 1), 0);
      EXPECT_EQ(KySetPrinterGroup(h, "disks"), 0);
    };
    const printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    std::vector<std::string> docs;
    if (socket)
      docs = printer.Docs(1);
    else
      docs.push_back(paxtest::ReadAll(spec.output));
    std::string all;
    for (const std::string& d : docs) all += d;
    const std::string expand = "\x1b\x12" "7L,1,0@FORMS\\SHOP\\SLIP.FRM\x1b \x1b\x12U1 ";
    size_t n = 0;
    for (size_t at = all.find(expand); at != std::string::npos; at = all.find(expand, at + 1)) ++n;
    EXPECT_EQ(n, spec.pages.size());
    EXPECT_EQ(all.find("\x1b\x12O"), std::string::npos);
  }
}

// KyPreLoadForm: the listed forms are registered once, on the job's first page, from tables
// of their own; a page of a listed form expands it under its number and it is never
// registered again; a form that does not load is dropped. The first page has a SubForm, a
// Record, repeated copies and three parts (testing/forms/all_items.frm), then labels.
// Under paper reduction (A5) nothing is preloaded (a form registered unscaled would not fit
// its reduced pages) and the entries go. Either way the page in hand keeps its tables, and
// every page decodes as the same job's pages without preload.
TEST_F(RpdlPages, PreloadedFormsRegisterOnceAndPagesStayTheSame) {
  const std::string dir = home.Path("forms");
  for (const char* f : {"address_labels.frm", "delivery_slip.frm", "LOGO.BMP"})
    home.WriteFile(std::string("forms/") + f, paxtest::ReadAll(Sample(std::string("forms/") + f)));
  // Every item kind: a SubForm, a Record, repeated copies, three page parts, an overlay.
  home.WriteFile("forms/all_items.frm",
                 paxtest::ReadAll(paxtest::SourcePath("testing/forms/all_items.frm")));
  // To a file in job spool mode, or to a loopback printer in page spool mode (a document per
  // page, the preloaded form registered in the first).
  auto run = [&](bool preload, bool reduce, bool socket = false) {
    printjob::JobSpec spec;
    const std::string name =
        std::string(preload ? "pre" : "plain") + (reduce ? "-a5" : "") + (socket ? "-sock" : "");
    paxtest::Listener printer;
    spec.home = home.Path(name);
    spec.kind = "RPDL2";
    spec.jobSpool = !socket;
    spec.port = socket ? printer.Url() : "";
    spec.output = socket ? "" : home.Path(name + ".prn");
    // Reduced, the slip comes first: its READ takes number 1 from the list, and when the
    // entry is dropped the slip must still be registered with its page.
    for (const char* form : {reduce ? "delivery_slip" : "all_items",
                             reduce ? "address_labels" : "address_labels",
                             reduce ? "all_items" : "delivery_slip"}) {
      const std::string data = std::string(form) == "all_items"
                                   ? paxtest::SourcePath("testing/forms/all_items.txt")
                                   : Sample(std::string("data/") + form + ".txt");
      for (const printjob::Page& p : printjob::ReadDataFile(data, dir + "/" + form + ".frm"))
        spec.pages.push_back(p);
    }
    if (reduce) spec.printerKeys = "ReduceSize=1\n";
    if (preload)
      spec.afterInit = [&](int h) {
        for (const char* f :
             {"/delivery_slip.frm", "/address_labels.frm", "/missing.frm", "/all_items.frm"})
          EXPECT_EQ(KyPreLoadForm(h, (dir + f).c_str(), 0), 0);
      };
    const printjob::JobResult r = printjob::RunJob(spec);
    if (!socket) {
      EXPECT_TRUE(r.ok());
      return paxtest::ReadAll(spec.output);
    }
    EXPECT_GT(r.init, 0);
    std::string all;
    for (const std::string& doc : printer.Docs(1)) all += doc;
    return all;
  };
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "full size");
    const std::string plain = run(false, reduce), pre = run(true, reduce);
    const pdl::Decoded a = pdl::DecodeRpdl(plain), b = pdl::DecodeRpdl(pre);
    ASSERT_TRUE(a.ok()) << a.error;
    ASSERT_TRUE(b.ok()) << b.error << " at " << b.offset;
    ASSERT_EQ(a.pages.size(), b.pages.size());
    ASSERT_GE(a.pages.size(), 2u);
    for (size_t n = 0; n < a.pages.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_GT(a.pages[n].Count(), 10000);
      EXPECT_EQ(pdl::UnmatchedDots(a.pages[n], b.pages[n], 0), 0);
      EXPECT_EQ(pdl::UnmatchedDots(b.pages[n], a.pages[n], 0), 0);
    }
    EXPECT_NE(plain.find("\x1b\x12U0 "), std::string::npos);
    if (reduce) {
      EXPECT_EQ(pre.find("\x1b\x12O1 "), std::string::npos);
      EXPECT_NE(pre.find("\x1b\x12U0 "), std::string::npos);
      continue;
    }
    // The slip (form 1) registered once, before the first page; the labels have no overlay
    // to register (their box repeats with the copies); the missing form is dropped. The
    // slip's page expands form 1.
    const size_t first = pre.find("\x1b\x12O1 ");
    EXPECT_EQ(first, pre.rfind("\x1b\x12O1 "));
    EXPECT_LT(first, pre.find("\x0c"));
    for (const char* none : {"\x1b\x12O0 ", "\x1b\x12O2 ", "\x1b\x12O3 ", "\x1b\x12U0 "})
      EXPECT_EQ(pre.find(none), std::string::npos) << none + 2;
    EXPECT_NE(pre.find("\x1b\x12U1 "), std::string::npos);
    // The first page's form (number 4), preloaded from its own tables, expanded on its pages.
    EXPECT_LT(pre.find("\x1b\x12O4 "), pre.find("\x0c"));
    EXPECT_NE(pre.find("\x1b\x12U4 "), std::string::npos);
    // The same job to the loopback printer, a document per page: the same pages.
    const pdl::Decoded c = pdl::DecodeRpdl(run(true, reduce, true));
    ASSERT_TRUE(c.ok()) << c.error << " at " << c.offset;
    ASSERT_EQ(c.pages.size(), b.pages.size());
    for (size_t n = 0; n < c.pages.size(); ++n)
      EXPECT_EQ(pdl::UnmatchedDots(b.pages[n], c.pages[n], 0), 0) << n;
  }
}

// The QR codes of repeated copies: each label's code prints at its copy's place (400 dpi: the
// half sheet is 1200 dots) with its copy's data.
TEST_F(RpdlPages, QrCodesOfRepeatedCopies) {
  paxtest::CheckQrLabelSheet(home, {"RPDL2", pdl::DecodeRpdl}, 1200);
}

}  // namespace
