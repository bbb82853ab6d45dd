// libkm708bout.so through the print API: the KM708A's label forms on the KM708B, 12 dots a
// millimetre (1/300 inch). Its own millimetre texts, fonts, double-byte command, line widths
// and device string byte for byte; labels to a spool file and to a loopback listener read
// back by the KM708B decoder, each Code 39 by zbarimg, the rules against pdftoppm -r300 of
// pdfout's page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dotimpact/km708.h"
#include "label_forms.h"
#include "pdl/page.h"
#include "testing/decoded_pages.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using km708test::FieldLine;

class Km708bApi : public paxtest::HomeTest {
 protected:
  printjob::JobSpec Spec(const std::string& name, const std::vector<printjob::Page>& pages) {
    return paxtest::KindJob(home, "KM708B", name, pages);
  }
  std::vector<printjob::Page> Labels(int count, int copies = 1) {
    return paxtest::LabelPages(home, km708test::LabelForm(copies), count, km708test::LabelPage,
                               false);
  }
};

using paxtest::Occurrences;

// Truncated as on the KM708A: 7 dots are 0.58 mm, "0.5".
TEST(Km708bMillimetres, TwelveDotsAMillimetre) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "0.0"}, {7, "0.5"}, {12, "1.0"}, {18, "1.5"}, {100, "8.3"}, {180, "15.0"}, {-6, "-0.5"}};
  for (const auto& [dots, text] : cases)
    EXPECT_EQ(km708::DotsToMillimetres(dots, 12), text) << dots;
}

// Size 60 with HanZen 0 takes font 1 on the KM708B; a double-byte run's command carries the
// spacing 0; a line of width 1 is drawn 2 dots wide; a rule of 180 dots is 15.0 mm; the
// device field names the KM708B.
TEST_F(Km708bApi, ItsFontsCommandsAndUnits) {
  home.WriteIni("B.FRM",
                "Page 2 0 0 0 0 0 1 1 \"B\"\n"
                "Line 1 1 0 400 400 640 400 0 \"1\" 0 0\n" +
                    FieldLine(1, "SMALL", 0, 10, 1500, 100, 800, 60, 0) +
                    FieldLine(2, "KANJI", 0, 10, 1500, 100, 1000, 100, 0, 1) +
                    FieldLine(3, "DEVICENAME", 0, 20, 1500, 100, 1200, 100, 0));
  printjob::Page p;
  p.form = home.Path("B.FRM");
  p.values = {{"SMALL", 0, "AB"}, {"KANJI", 0, "\x82\xA0"}, {"DEVICENAME", 0, "x"}};
  printjob::JobSpec spec = Spec("b", {p});
  spec.output = home.Path("b.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_EQ(r.endPage[0], 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_NE(stream.find("\x1b[25.0;25.0;0H\x1b[0;15.0;2x\x03\r"), std::string::npos);
  EXPECT_NE(stream.find("\x1b[600;75;1H\x1b[7l\x1b[0E\x1b[01;1;1;"), std::string::npos);
  EXPECT_NE(stream.find("\x1b[12;1;1;0;0D\x24\x22"), std::string::npos);
  EXPECT_NE(stream.find("ANRITSU KM708B"), std::string::npos);
  pdl::Decoded d = pdl::DecodeKm708b(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(d.pages[0].width(), 1200);  // 100 mm at 12 dots
}

// Labels with copies to a spool file and to a printer's port decode at 12 dots a millimetre
// and each Code 39 reads back; the rules agree with pdfout's page at 300 dpi.
TEST_F(Km708bApi, LabelsReadBackAndAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  printjob::JobSpec spec = Spec("labels", Labels(6, 2));
  spec.output = home.Path("labels.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(Occurrences(stream, "\x1b[3p"), 1u);
  pdl::Decoded d = pdl::DecodeKm708b(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 12u);
  const auto found = paxtest::ZbarPages(home, d.pages, 6, 2);  // each label's first copy
  ASSERT_EQ(found.size(), 6u);
  for (size_t i = 0; i < found.size(); ++i) {
    char want[16];
    snprintf(want, sizeof want, "CODE%02zu", i + 1);
    ASSERT_EQ(found[i].size(), 1u) << i;
    EXPECT_EQ(found[i][0].data, want);
  }

  paxtest::Listener printer;
  printjob::JobSpec port = Spec("port", Labels(3));
  port.jobSpool = false;
  port.port = printer.Url();
  ASSERT_GT(printjob::RunJob(port).init, 0);
  const std::vector<std::string> docs = printer.Docs(3);
  ASSERT_EQ(docs.size(), 3u);
  for (const std::string& doc : docs) {
    pdl::Decoded one = pdl::DecodeKm708b(doc);
    ASSERT_TRUE(one.ok()) << one.error << " at byte " << one.offset;
    EXPECT_EQ(one.pages.size(), 1u);
  }

  home.WriteIni("RULES.FRM", km708test::RulesForm(4, 4, 4));
  printjob::Page page;
  page.form = home.Path("RULES.FRM");
  page.values = {{"NAME", 0, " "}};
  // Within 2 dots: a millimetre text's tenth is 1.2 of these dots, and a horizontal rule runs
  // down from its y where pdfout's is centred on it.
  paxtest::CheckRulesAgainstPdfPage(home, pdl::DecodeKm708b, Spec("rules", {page}),
                                    Spec("pdf", {page}), 300, 2, {"-aaVector", "no"});
}

// A box drawn from each of its four corners prints the frame pdfout draws, within a dot (3
// dots wide: 4/400 inch).
TEST_F(Km708bApi, BoxesFromEachCornerAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const printjob::Page page = km708test::CornerBoxesPage(home, 4);
  paxtest::CheckRulesAgainstPdfPage(home, pdl::DecodeKm708b, Spec("corners", {page}),
                                    Spec("pdf", {page}), 300, 1, {"-gray", "-aaVector", "no"});
}

}  // namespace
