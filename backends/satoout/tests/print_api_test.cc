// libsatoout.so through the print API, as an application prints labels: KyInit of kind M410,
// a form, field data, KyEndPage, KyQuit, to a spool file and to a loopback raw-port listener.
// The stream is read back by the SATO decoder: every label is one page, the barcodes read back
// with zbarimg (JAN and UPC check digits checked with python3-stdnum), the rules agree with
// pdfout's page of the same form rendered by pdftoppm, the text cells stand where pdftotext
// finds pdfout's words.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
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

const char kStx = '\x02', kEtx = '\x03';

// One label (A4, 1/400 inch): the overlay's frame, rule and text; the page's box and rules,
// a horizontal, a vertical (with a prolonged sound mark) and a turned text; text fields in the
// three ways; every barcode kind, one turned; an mField and a QR object, which print nothing.
const std::string kLabelForm =
    "Page 2 0 0 0 0 0 1 1 \"Label\" \"Label\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\n"
    "fBox 1 1 100 100 3200 4500 0 0 0\n"
    "fLine 1 1 100 600 3200 600 0 0\n"
    "fText 0 1 1 1 1 3000 0 200 200 140 0 0 0 0 0 0 0 0 0 0 \"LABEL\" 0 0 0 0 0 0 0\n"
    "Box 1 1 0 0 1 200 700 1600 1000 0 0 0 0 \"1\" 0 0 0\n"
    "Line 1 1 0 200 1100 3000 1100 0 \"1\" 0 0\n"
    "Line 1 1 0 1700 700 1700 1000 0 \"1\" 0 0\n"
    "Text 0 1 1 1 1 1500 0 220 750 105 0 0 0 0 0 0 0 0 0 0 \"Horizontal\" \"1\" 0 0 0 0 0 0 0\n"
    "Text 0 1 1 1 1 1500 1 1800 700 105 0 0 0 0 0 0 0 0 0 0 \"\x8F\x63\x8F\x91\x82\xAB\x81\x5B\" "
    "\"1\" 0 0 0 0 0 0 0\n"
    "Text 0 1 1 1 1 3000 0 2200 700 105 0 0 0 0 0 0 0 0 0 0 \"Turned\" \"1\" 90 0 0 0 0 0 0\n"
    "Field 1 NAME 0 30 1 1 1 1 3000 0 200 1200 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\n"
    "Field 2 VERT 0 10 1 1 1 1 1500 1 2000 700 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\n"
    "Field 3 TURN 0 10 1 1 1 1 3000 0 2600 700 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
    "90 0 0 0 0 0 \"\" 0 0\n"
    "Field 4 NW7 10 20 1 1 1 1 1500 0 200 1500 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
    "2\n"
    "Field 5 C39 11 20 1 1 1 1 1500 0 200 1900 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
    "2\n"
    "Field 6 ITF 15 20 1 1 1 1 1500 0 200 2300 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
    "2\n"
    "Field 7 JAN13 13 20 1 1 1 1 1500 0 200 2700 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 "
    "0 2\n"
    "Field 8 JAN8 14 20 1 1 1 1 1500 0 200 3100 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
    "2\n"
    "Field 9 UPCA 14 20 1 1 1 1 3000 0 1800 2700 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 "
    "0 2\n"
    "Field 10 UPCE 14 20 1 1 1 1 3000 0 1800 3100 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 "
    "0 2\n"
    "Field 11 C128 16 20 1 1 1 1 1500 0 200 3500 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 "
    "0 2\n"
    "Field 12 TURNED 11 20 1 1 1 1 1500 1 2400 1400 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "0 0 2\n"
    "mField 1 NOTES 0 30 1 1 1 1 3000 0 200 4000 105 0 0 0 0 0 0 0 0 0 0 0 \"1\" 0 0 0 0 0 0 0 0 0 "
    "0 0 0 0 0\n"
    "QRCode 2600 3900 400 400 2 1 0 0 0 0 2C qr1 0 22 CRLF null 1\n";

// The rules alone, for the comparison with pdfout's page.
const std::string kRulesForm =
    "Page 2 0 0 0 0 0 1 1 \"Rules\" \"Rules\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\n"
    "fLine 0 1 100 600 3200 600 0 0\n"
    "Box 0 1 0 0 1 200 700 1600 1000 0 0 0 0 \"1\" 0 0 0\n"
    "Box 0 1 0 0 1 400 2000 2400 3000 0 0 0 0 \"1\" 0 0 0\n"
    "Line 0 1 0 200 1100 3000 1100 0 \"1\" 0 0\n"
    "Line 0 1 0 3000 1200 200 1200 0 \"1\" 0 0\n"
    "Line 0 1 0 1700 1000 1700 700 0 \"1\" 0 0\n"
    "Field 1 NAME 0 30 1 1 1 1 3000 0 200 1300 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\n";

size_t Count(const std::string& s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

// Label n's data: every barcode's data differs from label to label.
printjob::Page LabelPage(const std::string& form, int n) {
  char nn[8];
  snprintf(nn, sizeof nn, "%02d", n);
  printjob::Page p;
  p.form = form;
  const std::string s = nn;
  p.values = {
      {"NAME", 0, "HELLO " + s},       {"VERT", 0, "V" + s},      {"TURN", 0, "T" + s},
      {"NW7", 0, "1234" + s},          {"C39", 0, "CODE" + s},    {"ITF", 0, "12345" + s},
      {"JAN13", 0, "4901234567" + s},  // 12 digits: the writer adds the check digit
      {"JAN8", 0, "49123" + s},        // 7 digits
      {"UPCA", 0, "012345678" + s},    // 11 digits
      {"UPCE", 0, "1" + s + "345"},    // 6 digits
      {"C128", 0, "Ab-" + s + "1234"}, {"TURNED", 0, "TURN" + s}, {"NOTES", 0, "not printed"},
  };
  return p;
}

class SatoApi : public paxtest::HomeTest {
 protected:
  printjob::JobSpec Spec(const std::string& name, const std::vector<printjob::Page>& pages,
                         const std::string& more = "") {
    return paxtest::KindJob(home, "M410", name, pages, more);
  }
  // The first half of the labels on one form, the rest on the other.
  std::vector<printjob::Page> Labels(int count) {
    return paxtest::LabelPages(home, kLabelForm, count, LabelPage, true);
  }
};

// Twenty labels of two forms in one framed job: the second form sends its job start block
// (a second STX, the job not closed before it), the job end one ETX; every label is one page;
// nothing of the mField or the QR object reaches the printer.
TEST_F(SatoApi, FramedJobOfTwentyLabelsReadsBackWhole) {
  printjob::JobSpec spec = Spec("framed", Labels(20), "[MR410]\nESC_STX_ETX=1\n");
  spec.output = home.Path("labels.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(Count(stream, kStx), 2u);
  EXPECT_EQ(Count(stream, kEtx), 1u);
  EXPECT_EQ(stream.back(), kEtx);
  EXPECT_EQ(stream.find("not printed"), std::string::npos);
  pdl::Decoded d = pdl::DecodeSato(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 20u);
}

// Page spool mode to the raw port, unframed: a document per label, each block in its own
// STX .. ETX, every document read back whole; every barcode reads back to its data.
TEST_F(SatoApi, PageSpoolLabelsAndTheirBarcodes) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  paxtest::Listener printer;
  printjob::JobSpec spec = Spec("page", Labels(4));
  spec.jobSpool = false;
  spec.port = printer.Url();
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  std::vector<std::string> docs = printer.Docs(4);
  ASSERT_EQ(docs.size(), 4u);
  std::vector<pdl::Page> labels;
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(Count(docs[i], kStx), Count(docs[i], kEtx));
    pdl::Decoded d = pdl::DecodeSato(docs[i]);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    labels.push_back(d.pages[0]);
  }
  const auto found = paxtest::ZbarPages(home, labels, labels.size());
  ASSERT_EQ(found.size(), labels.size());
  std::vector<std::string> eans;
  for (size_t i = 0; i < found.size(); ++i) {
    char nn[8];
    snprintf(nn, sizeof nn, "%02zu", i + 1);
    const std::string s = nn;
    std::multimap<std::string, std::string> got;
    for (const paxtest::ZbarSymbol& z : found[i]) got.insert({z.type, z.data});
    // zbarimg reads UPC-A and UPC-E as the EAN-13 numbers they stand for.
    const std::multimap<std::string, std::string> want = {
        {"Codabar", "A1234" + s + "A"}, {"CODE-39", "CODE" + s},          {"CODE-39", "TURN" + s},
        {"I2/5", "012345" + s},         {"CODE-128", "Ab-" + s + "1234"},
    };
    for (const auto& w : want) {
      bool hit = false;
      for (auto [a, b] = got.equal_range(w.first); a != b; ++a) hit = hit || a->second == w.second;
      EXPECT_TRUE(hit) << i << ": " << w.first << " " << w.second;
    }
    size_t ean = 0;
    for (auto [a, b] = got.equal_range("EAN-13"); a != b; ++a, ++ean) eans.push_back(a->second);
    for (auto [a, b] = got.equal_range("EAN-8"); a != b; ++a, ++ean) eans.push_back(a->second);
    EXPECT_EQ(ean, 4u) << i;  // JAN-13, JAN-8, UPC-A, UPC-E
    EXPECT_EQ(got.count("EAN-8"), 1u) << i;
    bool jan13 = false, upca = false;
    for (auto [a, b] = got.equal_range("EAN-13"); a != b; ++a) {
      jan13 = jan13 || a->second.rfind("4901234567" + s, 0) == 0;
      upca = upca || a->second.rfind("0012345678" + s, 0) == 0;
    }
    EXPECT_TRUE(jan13 && upca) << i;
  }
  // The check digits the writer added (JAN-13, JAN-8) and the printer's (UPC) pass an
  // independent check.
  std::string program =
      "from stdnum import ean\nimport sys\nbad=[n for n in sys.argv[1:] if not "
      "ean.is_valid(n)]\nprint(len(sys.argv)-1, bad)\n";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", program};
  argv.insert(argv.end(), eans.begin(), eans.end());
  paxtest::ToolResult py = paxtest::RunTool(argv);
  EXPECT_EQ(py.out, std::to_string(eans.size()) + " []\n") << py.err;
}

// The rules agree with pdfout's page of the same form: at most 0.5 % of the black dots of
// either lack one of the other within a dot. The field's first cell stands where pdftotext
// finds pdfout's word.
TEST_F(SatoApi, RulesAndTextAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  home.WriteIni("RULES.FRM", kRulesForm);
  printjob::Page page;
  page.form = home.Path("RULES.FRM");
  page.values = {{"NAME", 0, " "}};  // a page prints once it has data
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckRulesAgainstPdfPage(
      home, pdl::DecodeSato, Spec("rules", {page}), Spec("pdf", {page}), 300, 1));

  // A field of data: its first cell at the word's left edge and between its top and bottom
  // (pdftotext gives each spread character as a word of its own).
  printjob::Page named = page;
  named.values = {{"NAME", 0, "WORD"}};
  paxtest::CheckCellsAtPdfWords(home, pdl::DecodeSato, Spec("text", {named}),
                                Spec("textpdf", {named}), 300, 4, 3);
}

// Rules and boxes left of and above the label (a print adjustment of (-300, -200) / 400 inch):
// no position carries a sign; the part off the label is cut and the rest agrees with pdfout's
// page, whose page edge cuts them the same way. A frame across the corner prints the two sides
// still on the label; a rule wholly off the label prints nothing.
TEST_F(SatoApi, RulesPastTheTopLeftAreCutNotSigned) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteIni(
      "EDGE.FRM",
      "Page 2 0 0 0 -300 -200 1 1 \"Edge\" \"Edge\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\n"
      "fLine 0 1 100 450 1200 450 0 0\n"
      "Box 0 1 0 0 1 200 150 1600 1000 0 0 0 0 \"1\" 0 0 0\n"
      "Box 0 1 0 0 1 400 2000 2400 3000 0 0 0 0 \"1\" 0 0 0\n"
      "Line 0 1 0 100 600 3000 600 0 \"1\" 0 0\n"
      "Line 0 1 0 1700 1000 1700 100 0 \"1\" 0 0\n"
      "Line 0 1 0 100 100 250 100 0 \"1\" 0 0\n"
      "Field 1 NAME 0 30 1 1 1 1 3000 0 600 1300 140 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  printjob::Page page;
  page.form = home.Path("EDGE.FRM");
  page.values = {{"NAME", 0, " "}};
  printjob::JobSpec spec = Spec("edge", {page});
  spec.output = home.Path("edge.prn");
  ASSERT_TRUE(printjob::RunJob(spec).ok());
  const std::string stream = paxtest::ReadAll(spec.output);
  for (const char* signed_number : {"\x1bV-", "\x1bH-", "V-", "H-"})
    EXPECT_EQ(stream.find(signed_number), std::string::npos) << signed_number;
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckRulesAgainstPdfPage(
      home, pdl::DecodeSato, Spec("rules", {page}), Spec("pdf", {page}), 300, 1));
}

// Bad data: JAN-8 data of five digits prints no barcode and its label's page answers -75; an
// ESC in a text field sends no ESC (a blank in its place), in barcode data it is refused
// (-73); each label prints without that barcode, and the labels go on.
TEST_F(SatoApi, BadDataIsRefusedAndTheLabelsGoOn) {
  std::vector<printjob::Page> pages = Labels(3);
  pages[0].values[7].text = "49123";      // JAN8: five digits
  pages[1].values[0].text = "HE\x1bLLO";  // NAME
  pages[1].values[4].text =
      "CO\x1b"
      "DE";  // C39
  printjob::JobSpec spec = Spec("bad", pages);
  spec.output = home.Path("bad.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), 3u);
  EXPECT_EQ(r.endPage[0], -75);  // a short JAN-8 goes without its barcode
  EXPECT_EQ(r.endPage[1], -73);
  EXPECT_EQ(r.endPage[2], 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(stream.find("HE\x1bLLO"), std::string::npos);
  EXPECT_EQ(stream.find("CO\x1b"), std::string::npos);
  pdl::Decoded d = pdl::DecodeSato(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 3u);
}

// A barcode field that prints on the part makes its label whatever its data: one with no
// data, a JAN-8 too short for a symbol (-75, named with its data in the log) or a kind the
// printer has no command for (-73) is a label (blank but counted) with the field's place
// sent, and no barcode command.
TEST_F(SatoApi, BarcodeFieldsWithoutASymbolStillMakeTheirLabels) {
  const std::string form =
      "Page 2 0 0 0 0 0 1 1 \"Bars\" \"Bars\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\n"
      "Field 1 JAN8 14 20 1 1 1 1 1500 0 200 400 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 "
      "0 "
      "2\n"
      "Field 2 OTHER 17 20 1 1 1 1 1500 0 1000 800 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
      "0 "
      "0 2\n";
  home.WriteIni("BARS.FRM", form);
  std::vector<printjob::Page> pages(3);
  pages[0].form = home.Path("BARS.FRM");
  pages[0].values = {{"JAN8", 0, "49123"}};
  pages[1].values = {{"OTHER", 0, "123"}};
  pages[2].values = {{"JAN8", 0, "4912345"}};
  const std::string log = home.Path("nosymbol.log");
  printjob::JobSpec spec = Spec("nosymbol", pages,
                                "[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" + log + "\n");
  spec.output = home.Path("nosymbol.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), 3u);
  EXPECT_EQ(r.endPage[0], -75);
  EXPECT_EQ(r.endPage[1], -73);
  EXPECT_EQ(r.endPage[2], 0);
  EXPECT_NE(paxtest::ReadAll(log).find("49123"), std::string::npos);
  const std::string stream = paxtest::ReadAll(spec.output);
  pdl::Decoded d = pdl::DecodeSato(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 3u);
  EXPECT_EQ(paxtest::Occurrences(stream, "\x1bQ1\x1b~0"), 3u);
  // The short JAN-8's place (200, 400 at 1/400 inch) and the other kind's (1000, 800).
  EXPECT_NE(stream.find("\x1bV300\x1bH150\x1bQ1"), std::string::npos);
  EXPECT_NE(stream.find("\x1bV600\x1bH750\x1bQ1"), std::string::npos);
  EXPECT_EQ(stream.find("123\x1b"), std::string::npos);
  EXPECT_EQ(paxtest::Occurrences(stream,
                                 "\x1b"
                                 "B4"),
            1u);
}

// "/{SATOCUT}/" reaches the writer through the print API: with Cutter 1 the label it was sent
// for ends with a cut, the next without; with Cutter 2 every label is cut. "/{EJCT}/" sends
// the reset block.
TEST_F(SatoApi, CutCommandCutsTheNextLabel) {
  for (int cutter : {1, 2}) {
    SCOPED_TRACE(cutter);
    std::vector<printjob::Page> pages = Labels(3);
    pages[1].before = {"/{SATOCUT}/"};
    printjob::JobSpec spec = Spec("cut" + std::to_string(cutter), pages,
                                  "[MR410]\nCutter=" + std::to_string(cutter) + "\n");
    spec.output = home.Path("cut" + std::to_string(cutter) + ".prn");
    spec.atEnd = {"/{EJCT}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    const std::string stream = paxtest::ReadAll(spec.output);
    EXPECT_NE(stream.find("\x02\x1b"
                          "A\x1b*&\x1b"
                          "A3V1H1\x1bP0\x1bZ\x03"),
              std::string::npos);
    std::string cuts;
    for (size_t at = stream.find("\x1b~"); at != std::string::npos;
         at = stream.find("\x1b~", at + 1))
      cuts += stream[at + 2];
    EXPECT_EQ(cuts, cutter == 1 ? "010" : "111");
  }
}

// A framed job in page spool mode: the ETX of the job end reaches the printer too.
TEST_F(SatoApi, FramedJobInPageSpoolModeIsClosed) {
  paxtest::Listener printer;
  printjob::JobSpec spec = Spec("framedpage", Labels(2), "[MR410]\nESC_STX_ETX=1\n");
  spec.jobSpool = false;
  spec.port = printer.Url();
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  std::vector<std::string> docs = printer.Docs(2);
  std::string all;
  for (const std::string& d : docs) all += d;
  EXPECT_EQ(Count(all, kStx), 2u);  // the job start block of each form
  EXPECT_EQ(Count(all, kEtx), 1u);
  pdl::Decoded d = pdl::DecodeSato(all);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 2u);
}

// A field mixing kanji and one-byte characters spreads over its Keta cells as pdfout's page
// does: a kanji takes two cells' pitch, a one-byte character one. The resident font's cells
// differ from pdfout's glyphs, so the positions drift by a dot or two a character.
TEST_F(SatoApi, KanjiFieldCellsStandAtThePdfWords) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  home.WriteIni("RULES.FRM", kRulesForm);
  printjob::Page named;
  named.form = home.Path("RULES.FRM");
  named.values = {{"NAME", 0,
                   "\x88\x9f\x88\x9f"
                   "AB\x88\x9f"}};
  pdl::Decoded d =
      pdl::DecodeSato(paxtest::SpooledBytes(home, Spec("kanji", {named}), "kanji.prn"));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::vector<pdl::Cell>& cells = d.pages[0].cells;
  ASSERT_EQ(cells.size(), 5u);
  const std::vector<paxtest::WordBox> words =
      paxtest::PdfPageWords(home, Spec("kanjipdf", {named}), "kanji", 300);
  ASSERT_EQ(words.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(cells[i].x, words[i].x0, 5) << i;
}

// A vertical field (kanji and one-byte characters) and a field turned by 90 degrees: every
// cell holds the corner of a word of pdfout's page, within a few dots.
TEST_F(SatoApi, VerticalAndTurnedFieldsStandAtThePdfWords) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  home.WriteIni("V.FRM",
                "Page 2 0 0 0 0 0 1 1 \"V\" \"V\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0 0\n"
                "Field 1 NAME 0 20 1 1 1 1 3000 1 400 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 0 0 0 0 0 0 \"\" 0 0\n"
                "Field 2 H 0 20 1 1 1 1 3000 0 1000 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"1\" -1 90 0 0 0 0 0 \"\" 0 0\n");
  printjob::Page named;
  named.form = home.Path("V.FRM");
  named.values = {{"NAME", 0,
                   "\x88\x9f\x88\x9f"
                   "AB\x88\x9f"},
                  {"H", 0, "XY"}};
  pdl::Decoded d = pdl::DecodeSato(paxtest::SpooledBytes(home, Spec("v", {named}), "v.prn"));
  ASSERT_TRUE(d.ok()) << d.error;
  ASSERT_EQ(d.pages.size(), 1u);
  const std::vector<paxtest::WordBox> corners =
      paxtest::PdfPageWords(home, Spec("vpdf", {named}), "v", 300);
  const std::vector<pdl::Cell>& cells = d.pages[0].cells;
  ASSERT_EQ(cells.size(), 7u);
  ASSERT_EQ(corners.size(), 7u);
  for (const pdl::Cell& c : cells) {
    bool near = false;
    for (const paxtest::WordBox& w : corners)
      near = near || (w.x0 >= c.x - 5 && w.x0 <= c.x + c.width + 5 && w.y0 >= c.y - 5 &&
                      w.y0 <= c.y + c.height + 5);
    EXPECT_TRUE(near) << c.x << "," << c.y;
  }
}

// A form whose Page line selects its BarcodeElement table (token 21): NW-7 and Code 39 print
// with that table's widths, each clamped to 1 to 99, in ESC BT's order (narrow space, wide
// space, narrow bar, wide bar); the NW-7's three repeats stand a repeat pitch apart on both
// labels, the Code 39 (mask "01") only on the second; both move with the page's adjustment.
TEST_F(SatoApi, ElementTableRepeatsAndPartMasks) {
  home.WriteIni("ELEM.FRM",
                "Page 2 0 0 0 40 -40 1 2 \"E\" \"E\" 0 0 0 \"\" 0 0 0 0 0 0 1 \"A4\" -1 0 0\n"
                // Code 39, NW-7, ITF, JAN, Code 128: 5, 5, 4, 8 and 8 values.
                "BarcodeElement 2 5 2 120 0 0 8 3 7 0 1 3 1 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                "Field 1 NW7 10 20 1 1 1 1 1500 0 200 1500 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"11\" 0 0 2 1 2 1 400\n"
                "Field 2 C39 11 20 1 1 1 1 1500 0 200 400 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"01\" 0 0 2\n");
  printjob::Page page;
  page.form = home.Path("ELEM.FRM");
  page.values = {{"NW7", 1, "11"}, {"NW7", 2, "22"}, {"NW7", 3, "33"}, {"C39", 0, "AB"}};
  const std::string stream = paxtest::SpooledBytes(home, Spec("elements", {page}), "elements.prn");
  auto esc = [](std::string s) {
    for (char& c : s) c = c == '|' ? '\x1b' : c;
    return s;
  };
  // (200, 1500) at 1/400 inch with the adjustment (40, -40): H180, V1095; pitch 400: 300 dots.
  const std::string nw7 = esc(
      "|V1095|H180|BT003070108|BW01150A11A|V1395|H180|BT003070108|BW01150A22A"
      "|V1695|H180|BT003070108|BW01150A33A");
  const std::string label_end = esc("|Q1|~0|Z");
  EXPECT_EQ(stream,
            esc("\x02|A|A3V1H1|#E2|P0|Z\x03") + "\x02" + esc("|A") + nw7 + label_end + "\x03" +
                "\x02" + esc("|A") + nw7 + esc("|V270|H180|BT102990205|BW01150*AB*") + label_end +
                "\x03");
}

}  // namespace
