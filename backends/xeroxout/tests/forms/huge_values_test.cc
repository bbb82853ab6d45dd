// Forms with positions, sizes and magnifications far past any paper, printed to PostScript
// and to PDF through the print API. Such values once overflowed the writers' int arithmetic
// (undefined behaviour, caught by UBSan in the sanitizer build): the form reader now limits
// them with status -30, and nothing prints from a form it refused; the text advances of the
// writers are summed in 64 bits, so a form with every value at its limit prints: Ghostscript
// reads the PostScript and the PDF has its page.
#include <string>
#include <vector>

#include "forms_fixture.h"

namespace xeroxforms {
namespace {

const std::string kPage = "Page 2 0 0 1 0 0 1 1 \"T\"";
// A field of 60 cells at (300, 1200) with its magnification, size and place as given.
std::string FieldLine(const std::string& name, const std::string& mag, const std::string& place,
                      const std::string& size, int rotation = 0) {
  return "Field 1 " + name + " 0 60 " + mag + " " + place + " " + size +
         " 0 0 0 1 1 1 1 0 0 0 4 \"\" \"\" \"\" \"1\" -1 " + std::to_string(rotation) + " 0 0 0 0 0";
}

struct Case {
  const char* name;
  std::vector<std::string> lines;  // after the Page line
  int setForm;                     // KySetForm's answer
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The reduced one-line forms: one value past the limits.
      {"line", {"Line 0 1 0 2147483647 100 -2147483648 100 0 \"1\" 0 0"}, -30},
      {"box", {"Box 0 1 0 17 1 -2147483648 100 2147483647 2000000000 15 2000000000 0 50 \"10\""},
       -30},
      {"overlay box", {"fBox 0 2000000000 100 100 2147483647 1000 15 20 1"}, -30},
      {"text size", {"Text 0 1 1 1 1 2000 0 300 300 2147483647 0 0 0 0 0 0 0 0 0 0 \"AB\" \"1\""},
       -30},
      {"text place", {"Text 0 1 1 1 1 2147483647 1 2147483647 -2147483648 105 0 0 0 0 0 0 0 0 "
                      "0 0 \"AB\" \"1\" 90"},
       -30},
      {"field magnified", {FieldLine("F", "2147483647 1 2147483647 1", "3000 0 300 1200", "105")},
       -30},
      {"field place", {FieldLine("F", "1 1 1 1", "2147483647 1 -2147483648 2147483647", "105")},
       -30},
      {"page adjust", {"NewAdjust 2147483647 -2147483648"}, -30},
      {"form adjust", {"AdjtF 2147483647 2147483647"}, -30},
      {"qr code", {"QRCode 2147483647 100 2147483647 400 2 1 0 0 0 0 2C QR 0 22 CRLF null 1"}, -30},
      // Every value at its limit at once, with the longest text: the writers' sums over the
      // characters of a text leave an int (the advances of 60 cells of 3.6 x 10^7 dots).
      {"all at the limits",
       {FieldLine("F", "1000 1 1000 1", "1048576 0 -1048576 -1048576", "65535"),
        FieldLine("G", "1000 1 1000 1", "1048576 1 1048576 1048576", "65535", 90),
        "AdjtF 1048576 1048576", "NewAdjust -1048576 1048576"},
       0},
  };
  return cases;
}

using HugeValuesTest = FormsTest;

TEST_F(HugeValuesTest, FormsPastThePaperPrintWithoutOverflow) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  const std::string text(60, 'W');
  const std::string kanji = "ＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷＷ";
  int n = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {kPage};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back(FieldLine("D", "1 1 1 1", "3000 0 300 3000", "105"));
    std::string form = Form("h" + std::to_string(++n) + ".frm", lines);
    // D always takes data, so every page prints.
    std::vector<Page> pages = {{form, {{"F", text}, {"G", kanji}, {"D", "DATA"}}}};

    PsJob ps = RunPs(pages, true);
    ASSERT_GT(ps.init, 0);
    ASSERT_FALSE(ps.calls.empty());
    EXPECT_EQ(ps.calls.front(), c.setForm);
    if (c.setForm != 0) {
      // A refused form prints nothing: no page of it reaches a writer.
      EXPECT_EQ(ps.quit, 0);
      EXPECT_EQ(ps.PostScript().find("%%Page:"), std::string::npos);
      std::vector<int> calls;
      EXPECT_EQ(RunPdf(pages, "", &calls), "");
      continue;
    }
    EXPECT_EQ(ps.calls.back(), 0);  // KyEndPage
    EXPECT_EQ(ps.quit, 0);
    ASSERT_EQ(ps.files.size(), 1u);
    paxtest::ToolResult gs = CheckPs(ps.PostScript());
    EXPECT_EQ(gs.exit_code, 0) << gs.out << gs.err;

    std::vector<int> calls;
    std::string pdf = RunPdf(pages, "", &calls);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), c.setForm);
    EXPECT_EQ(calls.back(), 0);
    ASSERT_FALSE(pdf.empty());
    paxtest::ToolResult q = paxtest::RunTool({"qpdf", "--check", pdf});
    EXPECT_EQ(q.exit_code, 0) << q.out << q.err;
  }
}

}  // namespace
}  // namespace xeroxforms
