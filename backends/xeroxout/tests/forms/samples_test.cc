// The sample forms with their sample data through the print API into PostScript with the
// default settings, where half-width characters are written as the printer's two-byte codes
// of rows 0x85 and 0x86 (HanCodeType 1): Ghostscript runs every job, ps2pdf + pdftotext give
// back each page's field data, and every page renders as the job with single-byte codes
// (HanCodeType 2) does, so the glyphs drawn are the right ones.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "forms_fixture.h"

namespace xeroxforms {
namespace {

// A data file of "field=value" lines ("field[n]=value" for repetition n); an empty line ends
// a page, "#" starts a comment. Every page names the form.
std::vector<Page> ReadData(const std::string& path, const std::string& form) {
  std::vector<Page> pages(1);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (!pages.back().values.empty()) pages.emplace_back();
      continue;
    }
    size_t eq = line.find('=');
    if (line[0] == '#' || eq == std::string::npos) continue;
    FieldValue v{line.substr(0, eq), line.substr(eq + 1)};
    size_t open = v.field.find('[');
    if (open != std::string::npos) {
      v.repeat = std::stoi(v.field.substr(open + 1));
      v.field.resize(open);
    }
    pages.back().values.push_back(v);
  }
  if (pages.back().values.empty()) pages.pop_back();
  for (Page& p : pages) p.form = form;
  return pages;
}

// s without blanks (and line and page ends when all is set).
std::string NoBlanks(const std::string& s, bool all = false) {
  std::string out;
  for (char c : s)
    if (c != ' ' && (!all || (c != '\n' && c != '\r' && c != '\f'))) out += c;
  return out;
}

// The UTF-8 characters of s, sorted.
std::vector<std::string> Sorted(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(s.substr(i, n));
    i += n;
  }
  std::sort(out.begin(), out.end());
  return out;
}

class SampleFormsTest : public FormsTest {};

TEST_F(SampleFormsTest, DefaultSettingsRenderTheFieldData) {
  PAXTEST_REQUIRE_TOOL("ps2pdf");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  struct Case {
    const char* form;
    std::vector<std::string> cut;  // fields the form prints in part or not as text
  };
  // all_items: a Mask covers the amount, the code is a barcode, and the notes print in
  // neither writer.
  const Case cases[] = {{"all_items", {"amount", "code", "notes"}},
                        {"repeat_fields", {}},
                        {"field_placement", {"KETA", "LINKA", "MASKED", "MOVESRC"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    std::string form = paxtest::SourcePath(std::string("testing/forms/") + c.form + ".frm");
    std::vector<Page> pages =
        ReadData(paxtest::SourcePath(std::string("testing/forms/") + c.form + ".txt"), form);
    ASSERT_FALSE(pages.empty());
    PsJob byDefault = RunPs(pages, true);
    PsJob single = RunPs(pages, true, "[PostScript]\nHanCodeType=2\n");
    ASSERT_TRUE(byDefault.ok()) << byDefault.init << " " << byDefault.quit;
    ASSERT_TRUE(single.ok());
    std::string ps = byDefault.PostScript();
    EXPECT_EQ(CheckPs(ps).exit_code, 0);
    // Every field's data, in the order of the pages (a page may print several parts).
    std::string text = BackToText(ps);
    size_t from = 0;
    for (const Page& page : pages)
      for (const FieldValue& v : page.values) {
        bool cut = false;
        for (const std::string& f : c.cut) cut = cut || f == v.field;
        if (cut) continue;
        size_t at = text.find(NoBlanks(v.text), from);
        EXPECT_NE(at, std::string::npos) << v.field << ": " << text.substr(from);
        if (at != std::string::npos && &v == &page.values.back()) from = at;
      }
    EXPECT_EQ(text, BackToText(single.PostScript()));
    // The PDF back-end prints the same characters (a Move object may come in another order).
    std::string pdf = RunPdf(pages);
    ASSERT_FALSE(pdf.empty());
    paxtest::ToolResult r = paxtest::RunTool({"pdftotext", "-raw", pdf, "-"});
    EXPECT_EQ(Sorted(text), Sorted(NoBlanks(r.out, true)));
    for (int p = 1; p <= 2; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      Gray a = RenderPs(ps, p, "default.ps");
      Gray b = RenderPs(single.PostScript(), p, "single.ps");
      if (a.width == 0 && b.width == 0) break;  // a one-page job
      std::vector<std::string> diff = InkMismatches(a, b, 16, 0.0);
      EXPECT_TRUE(diff.empty()) << diff.size() << " cells, first " << diff[0];
    }
  }
}

// The printer receives the codes the printers were made for: "120" of the repeated-fields
// form as the two-byte codes 8550 8551 854F, one character a show.
TEST_F(SampleFormsTest, HalfWidthCodesReachThePrinter) {
  std::string form = paxtest::SourcePath("testing/forms/repeat_fields.frm");
  PsJob job = RunPs({{form, {{"item", "Banana", 1}, {"price", "120", 1}}}}, true);
  ASSERT_TRUE(job.ok());
  std::string ps = job.PostScript();
  size_t one = ps.find("(\\205P)"), two = ps.find("(\\205Q)", one), zero = ps.find("(\\205O)", two);
  EXPECT_NE(one, std::string::npos);
  EXPECT_NE(two, std::string::npos);
  EXPECT_NE(zero, std::string::npos);
  EXPECT_NE(ps.find("QZRHanCMap"), std::string::npos);
}

}  // namespace
}  // namespace xeroxforms
