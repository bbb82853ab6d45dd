// Rules through the print API on both dot printers: a form's solid and dashed lines
// (LinePrint 1) come out as the printer's cells or bit images, read back by its decoder at the
// rule's row with the rule's length and dash pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace dotrulesjob {
namespace {

class DotRulesJob : public paxtest::HomeTest {
 protected:
  // One page of `form` (a file in the home) with field A blank, decoded.
  pdl::Decoded PrintForm(const char* kind, const std::string& form, const std::string& ini) {
    printjob::JobSpec spec;
    spec.home = home.Path("job");
    spec.kind = kind;
    spec.output = home.Path("rules.prn");
    spec.moreIni = "[DotPrinter]\nLinePrint=1\n" + ini;
    printjob::Page page;
    page.form = home.Path(form);
    page.values = {{"A", 0, " "}};
    spec.pages.push_back(page);
    const printjob::JobResult res = printjob::RunJob(spec);
    for (int v : res.endPage) EXPECT_EQ(v, 0);
    const std::string bytes = paxtest::ReadAll(spec.output);
    return std::string(kind) == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
  }
  // `pages` pages of `form` with field A holding "AB" underlined (unit 1, width 2), decoded.
  pdl::Decoded PrintUnderlined(const char* kind, const std::string& form, int pages) {
    printjob::JobSpec spec;
    spec.home = home.Path("job");
    spec.kind = kind;
    spec.output = home.Path("ul.prn");
    spec.moreIni = "[DotPrinter]\nLinePrint=1\n";
    for (int n = 0; n < pages; ++n) {
      printjob::Page page;
      page.form = n == 0 ? home.Path(form) : "";
      page.before = {"/{ATTR A,UnderLine=(0,2,1)}/"};
      page.values = {{"A", 0, "AB"}};
      spec.pages.push_back(page);
    }
    const printjob::JobResult res = printjob::RunJob(spec);
    for (int v : res.endPage) EXPECT_EQ(v, 0);
    const std::string bytes = paxtest::ReadAll(spec.output);
    return std::string(kind) == "PR201" ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
  }
};

TEST_F(DotRulesJob, SolidAndDashedLines) {
  struct Row {
    const char* kind;
    const char* ini;
    int dpi;
  } rows[] = {{"PR201", "", 160}, {"ESCP", "LineByGaiji=0\n", 180}, {"ESCP", "LineByGaiji=1\n", 180}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.kind) + " " + r.ini);
    // Solid (kind 0) from x 400 to 2400 at y 800, dashed (kind 1) at y 1600, width 1 dot.
    home.WriteFile("RULES.FRM",
                   "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                   "Line 0 1 0 400 800 2400 800 0 \"1\" 0 0\r\n"
                   "Line 1 1 0 400 1600 2400 1600 0 \"1\" 0 0\r\n"
                   "Field 1 A 0 10 1 1 1 1 900 0 100 100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                   "\"1\" -1 0 0 0 0 0 0\r\n");
    const pdl::Decoded d = PrintForm(r.kind, "RULES.FRM", r.ini);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& p = d.pages[0];
    // Each rule is one row of dots near its place; find the row with the most ink there.
    auto best_row = [&](int y400) {
      const int y = y400 * r.dpi / 400;
      int row = -1, most = 0;
      for (int yy = y - 12; yy <= y + 12; ++yy) {
        int n = 0;
        for (int x = 0; x < p.width(); ++x) n += p.Get(x, yy);
        if (n > most) most = n, row = yy;
      }
      return std::pair<int, int>(row, most);
    };
    const int length = 2000 * r.dpi / 400;
    const auto solid = best_row(800);
    EXPECT_NEAR(solid.second, length, 3) << "solid rule row " << solid.first;
    const auto dashed = best_row(1600);
    EXPECT_NEAR(dashed.second, length * 9 / 12, 12) << "dashed rule row " << dashed.first;
  }
}

// A vertical rule and a box taller than a band print band by band: the rule's column and
// the box's sides are inked their whole height, the box's top and bottom edges its width.
TEST_F(DotRulesJob, VerticalRulesAndBoxes) {
  struct Row {
    const char* kind;
    int dpi;
  } rows[] = {{"PR201", 160}, {"ESCP", 180}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    home.WriteFile("TALL.FRM",
                   "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                   "Line 0 1 0 400 400 400 1600 0 \"1\" 0 0\r\n"
                   "Box 0 3 0 0 1 800 400 2000 1200 0 0 0 0 \"10\" 0 0 0\r\n"
                   "Field 1 A 0 10 1 1 1 1 900 0 100 100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                   "\"1\" -1 0 0 0 0 0 0\r\n");
    const pdl::Decoded d = PrintForm(r.kind, "TALL.FRM", "");
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& p = d.pages[0];
    auto dots = [&](int v400) { return v400 * r.dpi / 400; };
    // The column (near x) with the most ink between y0 and y1, and the row likewise.
    auto column = [&](int x, int y0, int y1) {
      int most = 0;
      for (int xx = x - 3; xx <= x + 3; ++xx) {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += p.Get(xx, y);
        most = std::max(most, n);
      }
      return most;
    };
    auto row = [&](int y, int x0, int x1) {
      int most = 0;
      for (int yy = y - 3; yy <= y + 3; ++yy) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += p.Get(x, yy);
        most = std::max(most, n);
      }
      return most;
    };
    const int line_h = dots(1600) - dots(400);
    EXPECT_NEAR(column(dots(400), dots(400) - 4, dots(1600) + 4), line_h, 3);
    const int box_h = dots(1200) - dots(400), box_w = dots(2000) - dots(800);
    for (int x : {800, 2000})
      EXPECT_NEAR(column(dots(x), dots(400) - 4, dots(1200) + 4), box_h, 4) << "side at " << x;
    for (int y : {400, 1200})
      EXPECT_NEAR(row(dots(y), dots(800) - 4, dots(2000) + 4), box_w, 4) << "edge at " << y;
  }
}

// A thin box's edges run from its left side's column to its right side's, the bottom edge
// as the top one (x 250 to 330: columns 100 to 132 on the PC-PR201).
TEST_F(DotRulesJob, BoxEdgesEndAtTheSides) {
  for (const char* kind : {"PR201", "ESCP"}) {
    SCOPED_TRACE(kind);
    home.WriteFile("THIN.FRM",
                   "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                   "Box 0 1 0 0 1 250 400 330 800 0 0 0 0 \"1\" 0 0 0\r\n"
                   "Field 1 A 0 10 1 1 1 1 900 0 100 100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                   "\"1\" -1 0 0 0 0 0 0\r\n");
    const pdl::Decoded d = PrintForm(kind, "THIN.FRM", "");
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    const pdl::Page& p = d.pages[0];
    // Rows inked across more than a few columns are edges; columns inked down most rows sides.
    std::vector<std::pair<int, int>> edges;  // first and last column of each edge row
    for (int y = 0; y < p.height(); ++y) {
      int first = -1, last = -1, n = 0;
      for (int x = 0; x < p.width(); ++x)
        if (p.Get(x, y)) first = first < 0 ? x : first, last = x, ++n;
      if (n > 8) edges.push_back({first, last});
    }
    std::vector<int> sides;
    for (int x = 0; x < p.width(); ++x) {
      int n = 0;
      for (int y = 0; y < p.height(); ++y) n += p.Get(x, y);
      if (n > 20) sides.push_back(x);
    }
    ASSERT_EQ(sides.size(), 2u);
    ASSERT_EQ(edges.size(), 2u);
    for (const auto& e : edges) {
      EXPECT_EQ(e.first, sides[0]);
      EXPECT_EQ(e.second, sides[1]);
    }
  }
}

// An underlined field (unit 1, width 2) on ESC/P: its line is a rule at Y + H + 2 - 6 (1/400
// inch) from the field's X to its end.
TEST_F(DotRulesJob, UnderlinedField) {
  home.WriteFile("UL.FRM",
                 "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                 "Field 1 A 0 10 1 1 1 1 900 0 100 1000 100 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                 "\"1\" -1 0 0 0 0 0 0\r\n");
  {
    const int pages = 1;
    const pdl::Decoded d = PrintUnderlined("ESCP", "UL.FRM", pages);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), static_cast<size_t>(pages));
    for (const pdl::Page& p : d.pages) {
      const int y = 1051 * 180 / 400, from = 100 * 180 / 400, to = 900 * 180 / 400;
      int ink = 0, row = -1;
      for (int yy = y - 3; yy <= y + 3; ++yy) {
        int n = 0;
        for (int x = from; x <= to; ++x) n += p.Get(x, yy);
        if (n > ink) ink = n, row = yy;
      }
      EXPECT_NEAR(ink, to - from + 1, 2) << "row " << row;
    }
  }
}

// A field that does not print leaves no underline either: one kept off the sheet by its mask
// or one whose flags say it never prints, beside the same field printed.
TEST_F(DotRulesJob, UnderlineOnlyWithItsField) {
  struct Row {
    const char* kind;
    const char* mask;
    int flg;
    bool ink;
  } rows[] = {
      {"ESCP", "1", 0, true},   {"ESCP", "1", 1, false},  {"ESCP", "0", 0, false},
      {"PR201", "1", 0, true},  {"PR201", "1", 1, false}, {"PR201", "0", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " mask " + row.mask + " Flg " + std::to_string(row.flg));
    std::string field = "Field 1 A 0 10 1 1 1 1 900 0 100 1000 100";
    for (int t = 14; t <= 24; ++t) field += " 0";
    field += " \"\" \"\" \"\" \"" + std::string(row.mask) + "\" -1";
    for (int t = 30; t <= 65; ++t) field += " 0";
    field += " " + std::to_string(row.flg) + "\r\n";
    home.WriteFile("ULF.FRM", "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n" + field);
    const pdl::Decoded d = PrintUnderlined(row.kind, "ULF.FRM", 1);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    // A sheet with nothing on it may not be decoded as a page at all.
    ASSERT_LE(d.pages.size(), 1u);
    int ink = 0;
    size_t cells = 0;
    for (const pdl::Page& p : d.pages) {
      cells += p.cells.size();
      for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) ink += p.Get(x, y);
    }
    EXPECT_EQ(cells, row.ink ? 2u : 0u);
    if (row.ink)
      EXPECT_GT(ink, 250);
    else
      EXPECT_EQ(ink, 0);
  }
}

}  // namespace
}  // namespace dotrulesjob

namespace dotrulesjob {
namespace {

// PrintDir 0 prints a rule's band in one direction: ESC U 1 (ESC/P) or ESC '>' (PC-PR201)
// before it; the default prints both ways and sends neither.
TEST_F(DotRulesJob, PrintDirZeroPrintsRulesOneWay) {
  home.WriteFile("ONE.FRM",
                 "Page 2 0 0 0 0 0 1 1 \"Dot\" \"\" 0 0 0\r\n"
                 "Line 0 1 0 400 800 2400 800 0 \"1\" 0 0\r\n"
                 "Field 1 A 0 10 1 1 1 1 900 0 100 100 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                 "\"1\" -1 0 0 0 0 0 0\r\n");
  for (const std::string kind : {"PR201", "ESCP"}) {
    const std::string one_way = kind == "ESCP" ? std::string("\x1bU\x01", 3) : "\x1b>";
    for (int dir : {0, 1}) {
      SCOPED_TRACE(kind + " PrintDir=" + std::to_string(dir));
      const pdl::Decoded d =
          PrintForm(kind.c_str(), "ONE.FRM", "PrintDir=" + std::to_string(dir) + "\n");
      EXPECT_TRUE(d.ok()) << d.error;
      const std::string bytes = paxtest::ReadAll(home.Path("rules.prn"));
      EXPECT_EQ(bytes.find(one_way) != std::string::npos, dir == 0);
    }
  }
}

}  // namespace
}  // namespace dotrulesjob
