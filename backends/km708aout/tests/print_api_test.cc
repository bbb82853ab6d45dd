// libkm708aout.so through the print API, as an application prints labels: KyInit of kind
// KM708A, a form, field data, KyEndPage, KyQuit, to a spool file and to a loopback raw-port
// listener. The stream's set-up, label ends, rules and boxes are checked byte for byte where
// they are fixed, and the whole stream is read back by the KM708 decoder: every printed copy
// one page, each Code 39 read back by zbarimg, the rules against pdfout's page of the form
// rendered by pdftoppm, the text cells where pdftotext finds pdfout's words.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

const std::string kSetUp = "\x1b[2J\x1b[3p\x1b[S\x1b[0q\x1b[100;100;5u\x1b[7l\x03\r";
const std::string kLabelEnd = "\x1b[1r\x1b[0i\x03\r";

using km708test::FieldLine;
using km708test::LabelForm;
using km708test::LabelPage;

class Km708aApi : public paxtest::HomeTest {
 protected:
  printjob::JobSpec Spec(const std::string& name, const std::vector<printjob::Page>& pages,
                         const std::string& more = "") {
    return paxtest::KindJob(home, "KM708A", name, pages, more);
  }
  // `count` labels, the first half on one form, the rest on another.
  std::vector<printjob::Page> Labels(int count, int copies = 1) {
    return paxtest::LabelPages(home, LabelForm(copies), count, LabelPage, true);
  }
  // One page of a one-field form with the given lines; the stream it spools.
  std::string OneLabel(const std::string& name, const std::string& lines,
                       const std::string& more = "") {
    home.WriteIni(name + ".FRM", "Page 2 0 0 0 0 0 1 1 \"L\"\n" + lines +
                                     FieldLine(1, "F", 0, 10, 1500, 100, 1400, 100, 0));
    printjob::Page p;
    p.form = home.Path(name + ".FRM");
    p.values = {{"F", 0, "X"}};
    return paxtest::SpooledBytes(home, Spec(name, {p}, more), name + ".prn");
  }
};

std::string Between(const std::string& s, const std::string& from, const std::string& to) {
  const size_t a = s.find(from);
  if (a == std::string::npos) return "";
  const size_t b = s.find(to, a + from.size());
  return b == std::string::npos ? "" : s.substr(a, b - a);
}

using paxtest::Occurrences;

// Whole millimetres and tenths, each truncated toward zero (I = d / 8, F = 10d / 8 - 10I); a
// negative count keeps its sign in front.
TEST(Km708Millimetres, TruncatedTenthsWithTheSignInFront) {
  const std::vector<std::pair<int, const char*>> cases = {
      {0, "0.0"},   {1, "0.1"},   {2, "0.2"},    {4, "0.5"},    {7, "0.8"},
      {8, "1.0"},   {13, "1.6"},  {100, "12.5"}, {499, "62.3"}, {-4, "-0.5"},
      {-1, "-0.1"}, {-7, "-0.8"}, {-8, "-1.0"},  {-13, "-1.6"}, {-100, "-12.5"}};
  for (const auto& [dots, text] : cases) EXPECT_EQ(km708::DotsToMillimetres(dots), text) << dots;
}

// The set-up goes to the printer once a library life, whatever forms follow; every label
// clears the printer, resets its text state before the fields and ends with one copy
// (the page loop prints the copies), its device field names the printer.
TEST_F(Km708aApi, SetUpOnceAndEveryLabelFramed) {
  printjob::JobSpec spec = Spec("frame", Labels(4, 3));
  spec.output = home.Path("frame.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  ASSERT_EQ(stream.rfind(kSetUp, 0), 0u) << stream.substr(0, 60);
  EXPECT_EQ(Occurrences(stream, "\x1b[3p"), 1u);
  // The second form's start: ESC [ 2 J and ETX CR only.
  EXPECT_EQ(Occurrences(stream, "\x1b[2J\x03\r\x1b[2J\x03\r"), 1u);
  EXPECT_EQ(Occurrences(stream, kLabelEnd), 12u);  // 4 labels x 3 copies, each one copy
  EXPECT_EQ(Occurrences(stream, "\x1b[3r"), 0u);
  EXPECT_EQ(Occurrences(stream, "\x1b[3l"), 12u);
  EXPECT_EQ(Occurrences(stream, "ANRITSU KM708A"), 12u);
  EXPECT_EQ(stream.find("replaced"), std::string::npos);
  EXPECT_EQ(stream.find("missing.bmp"), std::string::npos);
}

// Rules and boxes in millimetre texts: a box whose item reaches from (16, 24) over 82 dots
// with line width 3 (its edges centred on the form's), a line from the right to the left,
// one drawn upward, and one of no length (its position only).
TEST_F(Km708aApi, RulesAndBoxesInMillimetres) {
  const std::string box =
      Between(OneLabel("box", "Box 1 3 0 0 1 34 50 194 130 0 0 0 0 \"1\" 0 0 0\n"),
              "\x1b[3.0;2.0;0H", "\x03\r");
  EXPECT_EQ(box,
            "\x1b[3.0;2.0;0H\x1b[0;10.0;3x\x1b[1;5.0;3x\x1b[3.0;2.0;0H\x1b[1;5.0;3x"
            "\x1b[8.0;2.0;0H\x1b[0;10.3;3x");
  const std::string lines = OneLabel("lines",
                                     "Line 1 2 0 240 400 40 400 0 \"1\" 0 0\n"
                                     "Line 1 2 0 600 900 600 500 0 \"1\" 0 0\n"
                                     "Line 1 2 0 800 1000 800 1000 0 \"1\" 0 0\n");
  EXPECT_NE(lines.find("\x1b[25.0;2.5;0H\x1b[0;12.5;2x\x03\r"), std::string::npos);
  EXPECT_NE(lines.find("\x1b[31.2;37.3;0H\x1b[1;25.0;2x\x03\r"), std::string::npos);
  EXPECT_NE(lines.find("\x1b[62.5;50.0;0H\x1b[700;"), std::string::npos);
}

// Twenty labels of two forms with copy count 3, to a spool file and to a printer's port:
// every copy is one page, and each label's Code 39 reads back to its data.
TEST_F(Km708aApi, TwentyLabelsReadBackWhole) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  printjob::JobSpec spec = Spec("twenty", Labels(20, 3));
  spec.output = home.Path("labels.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  pdl::Decoded d = pdl::DecodeKm708(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 60u);
  const auto found = paxtest::ZbarPages(home, d.pages, 20, 3);  // each label's first copy
  ASSERT_EQ(found.size(), 20u);
  for (size_t i = 0; i < found.size(); ++i) {
    char want[16];
    snprintf(want, sizeof want, "CODE%02zu", i + 1);
    ASSERT_EQ(found[i].size(), 1u) << i;
    EXPECT_EQ(found[i][0].type, "CODE-39");
    EXPECT_EQ(found[i][0].data, want);
  }
  // The user-defined character's cell is blank; the characters round it keep their places.
  const pdl::Page& first = d.pages[0];
  std::vector<pdl::Cell> gaiji;
  for (const pdl::Cell& c : first.cells)
    if (c.charset == 1) gaiji.push_back(c);
  ASSERT_EQ(gaiji.size(), 3u);
  EXPECT_EQ(gaiji[0].code, "\x24\x22");
  EXPECT_EQ(gaiji[1].code, "\x21\x21");
  EXPECT_EQ(gaiji[2].code, "\x24\x24");
  EXPECT_EQ(gaiji[1].x - gaiji[0].x, gaiji[2].x - gaiji[1].x);

  paxtest::Listener printer;
  printjob::JobSpec port = Spec("port", Labels(20, 3));
  port.jobSpool = false;
  port.port = printer.Url();
  r = printjob::RunJob(port);
  ASSERT_GT(r.init, 0);
  const std::vector<std::string> docs = printer.Docs(20);
  ASSERT_EQ(docs.size(), 20u);
  std::string all;
  for (const std::string& doc : docs) all += doc;
  d = pdl::DecodeKm708(all);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 60u);
}

// The rules agree with pdfout's page of the same form: at most 0.5 % of the black dots of
// either lack one of the other within 2 dots (widths given in 1/400 inch, as pdfout draws
// them; a plain width is the printer's dots): a truncated millimetre text stands up to 0.8 of
// a dot short, and pdftoppm -mono draws the thick box of line kind 1 as a one-dot line on its
// centre. A field's cells stand where pdftotext finds pdfout's characters.
TEST_F(Km708aApi, RulesAndTextAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  const std::string rules = km708test::RulesForm(2, 6, 4);
  home.WriteIni("RULES.FRM", rules);
  printjob::Page page;
  page.form = home.Path("RULES.FRM");
  page.values = {{"NAME", 0, " "}};  // a page prints once it has data
  ASSERT_NO_FATAL_FAILURE(paxtest::CheckRulesAgainstPdfPage(
      home, pdl::DecodeKm708, Spec("rules", {page}), Spec("pdf", {page}), 200, 2));

  printjob::Page named = page;
  named.values = {{"NAME", 0, "WORD"}};
  paxtest::CheckCellsAtPdfWords(home, pdl::DecodeKm708, Spec("text", {named}),
                                Spec("textpdf", {named}), 200, 4, 4);
}

// A box drawn from each of its four corners prints the frame pdfout draws, within a dot (3
// dots wide: 6/400 inch).
TEST_F(Km708aApi, BoxesFromEachCornerAgreeWithThePdfPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const printjob::Page page = km708test::CornerBoxesPage(home, 6);
  paxtest::CheckRulesAgainstPdfPage(home, pdl::DecodeKm708, Spec("corners", {page}),
                                    Spec("pdf", {page}), 200, 1, {"-gray", "-aaVector", "no"});
}

// Bad input: a Code 39 of characters it cannot hold is reported once with its status and
// the labels go on; a barcode kind the printer has no command for is refused (-73) and its
// label prints without it; an ESC inside a text reaches the printer as a blank, inside
// barcode data it is refused.
TEST_F(Km708aApi, BadFieldsAreReportedAndTheLabelsGoOn) {
  std::vector<printjob::Page> pages = Labels(4);
  home.WriteIni("JAN.FRM", LabelForm(1) + FieldLine(6, "JAN", 13, 13, 1500, 800, 1300, 100, 2));
  pages[0].values[1].text = "code01";  // lower case: not Code 39
  pages[1].form = home.Path("JAN.FRM");
  pages[1].values.push_back({"JAN", 0, "490123456789"});
  pages[2].values[0].text = "HE\x1bLLO";
  pages[3].values[1].text =
      "CO\x1b"
      "DE";
  printjob::JobSpec spec = Spec("bad", pages, "[Barcode]\nCheck=1\n");
  spec.output = home.Path("bad.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  ASSERT_EQ(r.endPage.size(), 4u);
  EXPECT_EQ(r.endPage[0], -73);
  EXPECT_EQ(r.endPage[1], -73);
  EXPECT_EQ(r.endPage[2], 0);
  EXPECT_EQ(r.endPage[3], -73);
  const std::string stream = paxtest::ReadAll(spec.output);
  EXPECT_EQ(stream.find("code01"), std::string::npos);
  EXPECT_EQ(stream.find("490123456789"), std::string::npos);
  EXPECT_NE(stream.find("HE LLO"), std::string::npos);
  EXPECT_EQ(stream.find("CO\x1b"), std::string::npos);
  EXPECT_EQ(Occurrences(stream, "\x1b[36;1;"), 2u);  // labels 2 and 3
  pdl::Decoded d = pdl::DecodeKm708(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 4u);
}

// The device string goes into its field cut to the slot's room: with MaxFieldLen 4 the field
// prints "ANRI", and the next field's slot keeps its own data.
TEST_F(Km708aApi, DeviceStringCutToTheSlot) {
  home.WriteIni("DEV.FRM", "Page 2 0 0 0 0 0 1 1 \"L\"\n" +
                               FieldLine(1, "DEVICENAME", 0, 4, 1500, 100, 100, 100, 0) +
                               FieldLine(2, "NEXT", 0, 4, 1500, 100, 400, 100, 0));
  printjob::Page p;
  p.form = home.Path("DEV.FRM");
  p.values = {{"DEVICENAME", 0, "x"}, {"NEXT", 0, "WXYZ"}};
  const std::string stream =
      paxtest::SpooledBytes(home, Spec("dev", {p}, "[Memory]\nMaxFieldLen=4\n"), "dev.prn");
  EXPECT_NE(stream.find("ANRI"), std::string::npos) << stream;
  EXPECT_EQ(stream.find("ANRIT"), std::string::npos) << stream;
  EXPECT_NE(stream.find("WXYZ"), std::string::npos) << stream;
}

// A user-defined character is drawn as every dot writer draws it (GaijiDebug writes its
// glyph) but nothing of it is sent: its cell is the full-width blank.
TEST_F(Km708aApi, UserDefinedCharacterDrawnNotSent) {
  const std::string tmp = home.Path("tmp");
  std::filesystem::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  home.WriteIni("UDC.FRM", "Page 2 0 0 0 0 0 1 1 \"L\"\n" +
                               FieldLine(1, "F", 0, 6, 1500, 100, 100, 100, 0, 1));
  printjob::Page p;
  p.form = home.Path("UDC.FRM");
  p.values = {{"F", 0, "\x82\xA0\xF0\x40\x82\xA2"}};
  const std::string stream =
      paxtest::SpooledBytes(home, Spec("udc", {p}, "[DotPrinter]\nGaijiDebug=1\n"), "udc.prn");
  unsetenv("TMPDIR");
  EXPECT_NE(stream.find("\x24\x22\x21\x21\x24\x24"), std::string::npos);
  EXPECT_EQ(stream.find("\xF0\x40"), std::string::npos);
  std::vector<std::string> glyphs;
  for (const auto& dir : std::filesystem::directory_iterator(tmp))
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      glyphs.push_back(e.path().filename().string());
  EXPECT_EQ(glyphs, std::vector<std::string>{"F040[24 x 24].bmp"});
}

// A Mask hides what lies strictly inside it, a barcode as well as a text: the barcode stands
// in dots like every field, so the mask is asked in dots too (its ends in 1/400 inch, 100 and
// 1500, lie outside the mask's 25 to 800 dots; 50 and 750 inside). The text beside it prints.
TEST_F(Km708aApi, MaskHidesABarcodeInside) {
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked);
    const std::string name = masked ? "masked" : "open";
    home.WriteIni(name + ".FRM",
                  "Page 2 0 0 0 0 0 1 1 \"L\"\n" +
                      std::string(masked ? "Mask 0 50 300 1600 700 \"1\"\n" : "") +
                      FieldLine(1, "C", 11, 7, 1500, 100, 400, 200, 2) +
                      FieldLine(2, "T", 0, 4, 1500, 100, 1000, 100, 0));
    printjob::Page p;
    p.form = home.Path(name + ".FRM");
    p.values = {{"C", 0, "*AB*"}, {"T", 0, "TEXT"}};
    const std::string stream = paxtest::SpooledBytes(home, Spec(name, {p}), name + ".prn");
    EXPECT_NE(stream.find("TEXT"), std::string::npos);
    EXPECT_EQ(stream.find("\x1b[36;1;") == std::string::npos, masked) << stream;
  }
}

// Every label carries the form's text once, with its own data: the labels after a test label
// (which drops the pseudo-fields it added; the next label left them out) and the labels STKP
// prints of two stacked pages of two parts (each added them again, piling them up).
TEST_F(Km708aApi, FormTextOncePerLabel) {
  struct Case {
    const char* name;
    const char* page;
    const char* mask;
    int pages;
    bool test_first;
    std::vector<std::string> at_end;
    std::vector<std::string> data;  // of each label ("" the test label's)
  };
  const Case cases[] = {
      {"test", "Page 2 0 0 0 0 0 1 1 \"L\"", "1", 3, true, {}, {"", "Q0", "Q1", "Q2"}},
      {"stack", "Page 2 0 0 0 0 0 1 2 \"L\" \"\" 1", "11", 2, false, {"/{STKP 1,2}/"},
       {"Q0", "Q1", "Q0", "Q1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string form = std::string(c.name) + ".FRM";
    home.WriteIni(form, std::string(c.page) +
                            "\nText 0 1 1 1 1 1500 0 100 200 100 0 0 0 0 0 0 0 0 0 0 \"ZZ\" \"" +
                            c.mask + "\" 0 0 0 0\n" +
                            FieldLine(1, "F", 0, 4, 1500, 100, 1000, 100, 0));
    std::vector<printjob::Page> pages;
    for (int k = 0; k < c.pages; ++k) {
      printjob::Page p;
      if (k == 0) p.form = home.Path(form);
      if (k == 0 && c.test_first) p.before = {"/{TEST}/"};
      p.values = {{"F", 0, "Q" + std::to_string(k)}};
      pages.push_back(p);
    }
    printjob::JobSpec spec = Spec(c.name, pages);
    spec.atEnd = c.at_end;
    const std::string stream = paxtest::SpooledBytes(home, spec, std::string(c.name) + ".prn");
    std::vector<std::string> labels;
    for (size_t at = 0, end; (end = stream.find(kLabelEnd, at)) != std::string::npos;
         at = end + kLabelEnd.size())
      labels.push_back(stream.substr(at, end - at));
    ASSERT_EQ(labels.size(), c.data.size()) << stream;
    for (size_t n = 0; n < labels.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(Occurrences(labels[n], "ZZ"), 1u) << labels[n];
      if (!c.data[n].empty()) EXPECT_EQ(Occurrences(labels[n], c.data[n]), 1u) << labels[n];
    }
  }
}

// FormOverlay 1: the printer keeps the label image; only the first label after the form is
// read, and the first after an eject, prints the form's fixed parts, and a text field first
// wipes its cells with blanks. The decoded labels all show the fixed rule and each its own
// name.
TEST_F(Km708aApi, FormOverlayPrintsTheFixedPartsOnce) {
  std::vector<printjob::Page> pages = Labels(4);
  pages[1].after = {"/{EJCT}/"};
  printjob::JobSpec spec = Spec("overlay", pages, "[KM708]\nFormOverlay=1\n");
  spec.output = home.Path("overlay.prn");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  const std::string fixed_rule = "\x1b[18.7;2.5;0H\x1b[0;95.0;1x";
  // Labels 1 and 3 (after the form's read and after the eject; label 3 is the second form's
  // first too).
  EXPECT_EQ(Occurrences(stream, fixed_rule), 2u);
  EXPECT_EQ(Occurrences(stream, "LABEL"), 2u);
  // Only the set-up clears the printer (labels 1 and 3), no label of its own.
  std::vector<std::string> labels;
  for (size_t from = 0, at; (at = stream.find(kLabelEnd, from)) != std::string::npos;
       from = at + kLabelEnd.size())
    labels.push_back(stream.substr(from, at - from));
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].rfind(kSetUp + "\x1b[3l", 0), 0u);
  EXPECT_EQ(labels[1].find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(labels[2].rfind("\x1b[2J\x03\r\x1b[3l", 0), 0u);
  EXPECT_EQ(labels[3].find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(Occurrences(stream, "                    HELLO"), 0u);
  EXPECT_NE(stream.find("\x1b[02;1;1;21;0D" + std::string(20, ' ')), std::string::npos);
  pdl::Decoded d = pdl::DecodeKm708(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 4u);
  for (size_t i = 0; i < d.pages.size(); ++i) {
    const pdl::Page& p = d.pages[i];
    EXPECT_TRUE(p.Get(100, 150)) << i;  // the fixed rule at y 150
    std::string name;
    for (const pdl::Cell& c : p.cells)
      if (c.y == 200 && c.code != " ") name += c.code;
    char want[16];
    snprintf(want, sizeof want, "HELLO%02zu", i + 1);
    EXPECT_EQ(name, want) << i;
  }
}

// The verbs the label printer takes no action on leave the label as it was and answer 0; a
// form of three page parts prints its first part once, without the fields and rules masked
// off it.
TEST_F(Km708aApi, IdleVerbsAndTheFirstPagePart) {
  auto label = [&](const std::string& name, int parts, const std::vector<std::string>& before) {
    std::string second = FieldLine(2, "G", 0, 10, 1500, 100, 1200, 100, 0);
    second.replace(second.find("\"1\""), 3, "\"01\"");  // not on the first part
    home.WriteIni(name + ".FRM", "Page 2 0 0 0 0 0 1 " + std::to_string(parts) + " \"L\"\n" +
                                     "Line 1 2 0 240 400 40 400 0 \"011\" 0 0\n"
                                     "Line 1 2 0 600 900 600 500 0 \"1\" 0 0\n" +
                                     FieldLine(1, "F", 0, 10, 1500, 100, 1400, 100, 0) + second);
    printjob::Page p;
    p.form = home.Path(name + ".FRM");
    p.before = before;
    p.values = {{"F", 0, "X"}, {"G", 0, "Y"}};
    printjob::JobSpec spec = Spec(name, {p});
    spec.output = home.Path(name + ".prn");
    const printjob::JobResult r = printjob::RunJob(spec);
    for (int c : r.commands) EXPECT_EQ(c, 0);
    for (int s : r.endPage) EXPECT_EQ(s, 0);
    return paxtest::ReadAll(spec.output);
  };
  const std::string plain = label("plain", 1, {});
  ASSERT_NE(plain.find("X"), std::string::npos);
  EXPECT_EQ(plain.find("Y"), std::string::npos);
  EXPECT_EQ(plain.find("\x1b[25.0;2.5;0H"), std::string::npos);
  EXPECT_NE(plain.find("\x1b[31.2;37.3;0H"), std::string::npos);
  EXPECT_EQ(Occurrences(plain, kLabelEnd), 1u);
  EXPECT_EQ(label("three", 3, {}), plain);
  EXPECT_EQ(label("idle", 1,
                  {"/{STKD}/", "/{STKM 2}/", "/{XATR FONT,1}/", "/{DEJT}/", "/{DEJT 1}/",
                   "/{FEED 2}/", "/{FEED 2 10}/"}),
            plain);
}

// A continuous form (page size 7) ends its label by moving to line 33 and sends no label end;
// the form's texts print whatever TextPrint says; a form field named with an asterisk prints.
TEST_F(Km708aApi, ContinuousFormsAndTheTextSwitch) {
  const std::string text = "Text 0 1 1 1 1 1500 0 100 200 100 0 0 0 0 0 0 0 0 0 0 \"TXT\" \"1\" 0 0 0 0\n";
  auto label = [&](const std::string& name, int size, const std::string& ini) {
    home.WriteIni(name + ".FRM", "Page " + std::to_string(size) + " 0 0 0 0 0 1 1 \"L\"\n" + text +
                                     FieldLine(1, "*F", 0, 10, 1500, 100, 1400, 100, 0));
    printjob::Page p;
    p.form = home.Path(name + ".FRM");
    p.values = {{"*F", 0, "X"}};
    printjob::JobSpec spec = Spec(name, {p}, ini);
    spec.output = home.Path(name + ".prn");
    const printjob::JobResult r = printjob::RunJob(spec);
    for (int s : r.endPage) EXPECT_EQ(s, 0);
    return paxtest::ReadAll(spec.output);
  };
  const std::string cut = label("cut", 2, "[DotPrinter]\nTextPrint=0\n");
  EXPECT_NE(cut.find("TXT"), std::string::npos);
  EXPECT_NE(cut.find("X"), std::string::npos);
  EXPECT_EQ(Occurrences(cut, kLabelEnd), 1u);
  const std::string log = home.Path("fanfold.log");
  const std::string fanfold =
      label("fanfold", 7, "[Debug]\nDebug=ON\nLevel=65535\nOutput=File\nFileName=" + log + "\n");
  EXPECT_NE(fanfold.find("TXT"), std::string::npos);
  EXPECT_EQ(Occurrences(fanfold, kLabelEnd), 0u);
  EXPECT_NE(fanfold.find("\x1b[33;0;1H"), std::string::npos) << ::testing::PrintToString(fanfold);
  // The label's end in the log: its page size, then the continuous form's last y (the field's,
  // 700 dots) and its length; the asterisk name warned of on the first label.
  const std::string text_log = paxtest::ReadAll(log);
  for (const char* line :
       {"Check at End of Page Page.Size=7\r\n",
        "\x98\x41\x91\xB1\x92\xA0\x95\x5B \x8C\xBB\x8D\xDD\x82\x78=700, "
        "Y\xBB\xB2\xBD\xDE=33\r\n",
        "\x81\x49\x81\x49\x81\x49\x81\x49\x83\x74\x83\x43\x81\x5B\x83\x8B\x83\x68\x96\xBC\x82\xCC"
        "\x91\xE6\x88\xEA\x95\xB6\x8E\x9A\x82\xAA\x81\x6D\x81\x96\x81\x6E\x82\xC5\x82\xA0\x82\xE9 *F"})
    EXPECT_NE(text_log.find(line), std::string::npos) << ::testing::PrintToString(line);
  // The job set-up's and the label end's lines end without a line break.
  for (const char* line : {"<STD_Init> ...", "<STD_End> ..."}) {
    EXPECT_NE(text_log.find(line), std::string::npos) << line;
    EXPECT_EQ(text_log.find(std::string(line) + "\r\n"), std::string::npos) << line;
  }
}

// The printer's Code 39 code and length check from the settings: BarTypeC39 names the code (0
// reads as 36; a code the printer lacks prints no barcode), CheckBarLength 0 lets a Code 39
// longer than Keta - 2 through, and with [Barcode] Check the stars around the data are dropped.
TEST_F(Km708aApi, Code39SettingsAndItsStars) {
  struct Case {
    const char* ini;
    const char* data;
    int status;
    const char* sent;  // the barcode command and data, or "" for none
  };
  const Case cases[] = {
      {"", "*AB*", 0, "\x1b[36;1;100;0;1D*AB*\x03\r"},
      {"[Barcode]\nCheck=1\n", "*AB*", 0, "\x1b[36;1;100;0;1DAB\x03\r"},
      {"[Barcode]\nCheck=1\n", "ABCDEFG", -75, ""},
      {"[Barcode]\nCheck=1\n[KM708]\nCheckBarLength=0\n", "ABCDEFG", 0,
       "\x1b[36;1;100;0;1DABCDEFG\x03\r"},
      {"[KM708]\nBarTypeC39=24\n", "AB", 0, "\x1b[24;1;100;0;1DAB\x03\r"},
      {"[KM708]\nBarTypeC39=0\n", "AB", 0, "\x1b[36;1;100;0;1DAB\x03\r"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "c39_" + std::to_string(n++);
    home.WriteIni(name + ".FRM", "Page 2 0 0 0 0 0 1 1 \"L\"\n" +
                                     FieldLine(1, "C", 11, 7, 1500, 100, 400, 200, 2));
    printjob::Page p;
    p.form = home.Path(name + ".FRM");
    p.values = {{"C", 0, c.data}};
    printjob::JobSpec spec = Spec(name, {p}, c.ini);
    spec.output = home.Path(name + ".prn");
    const printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0) << c.ini;
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], c.status) << c.ini << c.data;
    const std::string stream = paxtest::ReadAll(spec.output);
    if (*c.sent)
      EXPECT_NE(stream.find(c.sent), std::string::npos) << c.ini << c.data << "\n" << stream;
    else
      EXPECT_EQ(stream.find("1D"), std::string::npos) << c.ini << c.data;
  }
}

// Repeated copies: a region of 2 x 3 cells, eight labels' data. The first sheet holds six
// labels, each with its own text and frame; the second holds the last two and four empty cells
// with their frames only, so the form's own counts came back after the first sheet (a count
// left at its grown size would print the first sheet's copies again).
TEST_F(Km708aApi, RepeatedCopiesFillOneSheetThenTheNext) {
  home.WriteIni("R.FRM", "Page 2 0 0 0 0 0 1 1 \"L\"\n"
                         "RensyaInf 0 600 300 100 100 690 390 100 100 1300 1000 0 -1\n"
                         "Box 1 1 0 0 1 110 110 680 380 0 0 0 0 \"1\" 0 0 0\n" +
                             FieldLine(1, "NAME", 0, 10, 690, 150, 150, 100, 0));
  std::vector<printjob::Page> pages;
  for (int k = 1; k <= 8; ++k) {
    printjob::Page p;
    // Opening a form prints a partly filled sheet, so only the first page names it.
    if (k == 1) p.form = home.Path("R.FRM");
    p.values = {{"NAME", 0, "LBL" + std::to_string(k)}};
    pages.push_back(p);
  }
  printjob::JobSpec spec = Spec("rep", pages);
  spec.output = home.Path("rep.prn");
  const printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  for (int s : r.endPage) EXPECT_EQ(s, 0);
  EXPECT_EQ(r.quit, 0);
  const std::string stream = paxtest::ReadAll(spec.output);
  ASSERT_EQ(Occurrences(stream, kLabelEnd), 2u) << stream;
  const size_t cut = stream.find(kLabelEnd);
  const std::string first = stream.substr(0, cut), second = stream.substr(cut);
  for (int k = 1; k <= 8; ++k)
    EXPECT_EQ(Occurrences(k <= 6 ? first : second, "LBL" + std::to_string(k)), 1u) << k;
  // Every cell's frame on both sheets: the box commands of the two sheets agree in number.
  EXPECT_GT(Occurrences(first, "1x"), 0u);
  EXPECT_EQ(Occurrences(first, "1x"), Occurrences(second, "1x")) << stream;
  pdl::Decoded d = pdl::DecodeKm708(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  EXPECT_EQ(d.pages.size(), 2u);
}
}  // namespace
