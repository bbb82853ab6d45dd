// The sample jobs through the print API into NPDL, read back by our decoder (testing/pdl) and
// held against pdfout's pages of the same job drawn by pdftoppm at 400 dpi; the codes read
// back by zbarimg; the socket printer in both spool modes gets the pages the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const paxtest::PagePrinter kNpdl = {"NPDL2", pdl::DecodeNpdl};

class NpdlPages : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  printjob::JobResult Run(const std::string& form, const std::string& kind, bool job_spool,
                          const std::string& port, const std::string& output,
                          const std::string& before = "") {
    return printjob::RunJob(
        paxtest::FormJob(home, form, kind, job_spool, port, output, "", before));
  }
};

TEST_P(NpdlPages, DecodeWholeAndAgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  paxtest::CheckPagesAgainstPdf(home, kNpdl, GetParam(), 400, "",
                                [](const pdl::Page& ours, const pdl::Page& ref) {
                                  // Text is a filled cell here and glyphs there: blocks of ink
                                  // must agree both ways.
                                  EXPECT_GT(pdl::BlockAgreement(ref, ours), 0.95);
                                  EXPECT_GT(pdl::BlockAgreement(ours, ref), 0.85);
                                });
}

INSTANTIATE_TEST_SUITE_P(Samples, NpdlPages,
                         ::testing::Values("invoice", "delivery_slip", "address_labels",
                                           "testing/all_items", "testing/field_placement",
                                           "testing/repeat_fields", "testing/rotated_texts"),
                         [](const auto& info) {
                           std::string f = info.param;
                           f = f.substr(f.rfind('/') + 1);
                           f.erase(std::remove(f.begin(), f.end(), '_'), f.end());
                           return f;
                         });

TEST_F(NpdlPages, TheSocketPrinterGetsThePagesOfTheFileInBothSpoolModes) {
  paxtest::CheckSocketGetsTheFilesPages(home, kNpdl, "delivery_slip");
}

// Single-byte texts turned by 90, 180 and 270 degrees and one of ratio 2/1 at 90 (the
// half-width scaling: full-width characters at half their size) take the places of pdfout's
// glyphs.
TEST_F(NpdlPages, TurnedSingleByteTextsAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string form = home.Path("turned.frm");
  {
    std::string text = "Page 2 0 0 1 0 0 1 1 \"T\" \"\" 0 0 0\r\n";
    const char* const rows[] = {"1 1 1 1 844 0 400 400 160", "1 1 1 1 844 0 400 1000 160",
                                "1 1 1 1 844 0 400 1600 160", "2 1 1 1 844 0 400 2200 160"};
    const int angles[] = {90, 270, 180, 90};
    for (int i = 0; i < 4; ++i)
      text += std::string("Text 0 ") + rows[i] + " 0 0 0 0 0 0 0 0 0 0 \"AbcXyz12\" \"1\" " +
              std::to_string(angles[i]) + "\r\n";
    text += "Field 1 F0 0 8 1 1 1 1 800 0 400 2800 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
            "0 0 0 0 0 \"\" 0\r\n";
    home.WriteFile("turned.frm", text);
  }
  auto run = [&](const std::string& kind, const std::string& output) {
    printjob::JobSpec spec;
    spec.home = home.Path("turned-" + kind);
    spec.kind = kind;
    spec.output = output;
    printjob::Page page;
    page.form = form;
    page.values.push_back({"F0", 0, "x"});
    spec.pages.push_back(page);
    return printjob::RunJob(spec).ok();
  };
  const std::string prn = home.Path("turned.prn"), pdf = home.Path("turned.pdf");
  ASSERT_TRUE(run("NPDL2", prn));
  ASSERT_TRUE(run("PDF", pdf));
  pdl::Decoded d = pdl::DecodeNpdl(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "400", "-mono", pdf, home.Path("ref")}).exit_code,
            0);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-1.pbm")), &ref));
  // Every glyph lies in a cell. The cells are whole character boxes and the turned Latin
  // glyphs small in them, so on a page of text alone about 40 % of the cells' blocks hold no
  // glyph ink (a cell off its glyph loses the first measure).
  EXPECT_GT(pdl::BlockAgreement(ref, d.pages[0]), 0.95);
  EXPECT_GT(pdl::BlockAgreement(d.pages[0], ref), 0.5);
}

// A user-defined character through the print API, drawn from the font the job maps it to
// ("一" for F040): its raster lands in its cell as one horizontal stroke. The cell: field F0 of
// testing/rotated_texts, after "Def仮名" (7 of its 11 cells of 38.9 dots from x 1200), 2 cells
// wide, one em (77 dots) below y 2600. (pdfout draws user-defined characters from its own
// [GaijiFontName] faces, not from the job's map, so its page is no reference here.)
TEST_F(NpdlPages, UserDefinedCharactersAreDrawnInTheirCells) {
  const std::string prn = home.Path("gaiji.prn");
  ASSERT_TRUE(Run("testing/rotated_texts", "NPDL2", true, "", prn,
                  "/{SFNT 99,88EA,88EA,F040,\"IPAMincho\"}/")
                  .ok());
  pdl::Decoded d = pdl::DecodeNpdl(paxtest::ReadAll(prn));
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  int ink = 0, top = 9999, bottom = -1, left = 9999, right = -1;
  for (int y = 2590; y < 2690; ++y)
    for (int x = 1472; x < 1560; ++x)
      if (d.pages[0].Get(x, y)) {
        ++ink;
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  EXPECT_GT(ink, 60);
  EXPECT_GE(top, 2600);
  EXPECT_LT(bottom, 2680);
  EXPECT_LE(bottom - top, 12);  // one stroke across
  EXPECT_GE(right - left, 50);  // most of the cell's 78 dots
  EXPECT_LT(left, 1490);  // from the cell's left
  EXPECT_LT(right, 1550);
}

// Duplex on, to the socket printer in both spool modes: every document decodes whole and the
// page agrees with pdfout's; the odd last page of the job is followed by a blank back (its
// form feed goes in a document of its own outside job spool mode).
TEST_F(NpdlPages, DuplexPagesAgreeWithThePdfPagesInBothSpoolModes) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string pdf = home.Path("slip.pdf");
  ASSERT_TRUE(Run("delivery_slip", "PDF", true, "", pdf, "/{DUPL 1,5}/").ok());
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "400", "-mono", pdf, home.Path("ref")}).exit_code,
            0);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref-1.pbm")), &ref));
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobResult r =
        Run("delivery_slip", "NPDL2", job_spool, printer.Url(), "", "/{DUPL 1,5}/");
    EXPECT_EQ(r.quit, 0);
    std::vector<pdl::Page> pages;
    const std::vector<std::string> docs = printer.Docs(1);
    ASSERT_FALSE(docs.empty());
    EXPECT_NE(docs[0].find("\x1c'B,F,2,5."), std::string::npos);
    for (const std::string& doc : docs) {
      pdl::Decoded d = pdl::DecodeNpdl(doc);
      ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
      pages.insert(pages.end(), d.pages.begin(), d.pages.end());
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GT(pdl::BlockAgreement(ref, pages[0]), 0.95);
    EXPECT_GT(pdl::BlockAgreement(pages[0], ref), 0.85);
    EXPECT_EQ(pages[1].Count(), 0);
  }
}

// zbarimg reads every barcode and QR code of the forms off the decoded pages.
TEST_F(NpdlPages, BarcodesReadBack) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Row {
    const char* form;
    std::vector<std::string> codes;
  } rows[] = {
      {"invoice", {"CODE-128:INV-2026-0417", "QR-Code:INV-2026-0417"}},
      {"delivery_slip", {"EAN-13:"}},
      {"testing/all_items", {"QR-Code:"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.form);
    const std::string prn = home.Path("codes.prn");
    ASSERT_TRUE(Run(r.form, "NPDL2", true, "", prn).ok());
    pdl::Decoded d = pdl::DecodeNpdl(paxtest::ReadAll(prn));
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_FALSE(d.pages.empty());
    std::string found;
    auto all_found = [&] {
      for (const std::string& code : r.codes)
        if (found.find(code) == std::string::npos) return false;
      return true;
    };
    for (const pdl::Page& page : d.pages) {
      if (all_found()) break;  // zbarimg takes most of a second a page
      const std::string pbm = home.Path("page.pbm");
      FILE* f = fopen(pbm.c_str(), "wb");
      ASSERT_TRUE(f);
      const std::string bytes = page.Pbm();
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
      found += paxtest::RunTool({"zbarimg", "-q", pbm}).out;
    }
    EXPECT_TRUE(all_found()) << found;
  }
}

// The QR codes of repeated copies: each label's code prints at its copy's place (400 dpi: the
// half sheet is 1200 dots) with its copy's data.
TEST_F(NpdlPages, QrCodesOfRepeatedCopies) {
  paxtest::CheckQrLabelSheet(home, {"NPDL2", pdl::DecodeNpdl}, 1200);
}

}  // namespace
