// A page's print adjustment moves every item of the page by the same offsets, on every
// back-end: boxes and texts moved, but barcodes, Bitmap pictures, picture fields and QR codes
// stayed where they were on the page printers whose writers place each item themselves
// (RPDL, ESC/Page, NPDL, LIPS IV, ...); only the writers that move their whole page origin
// (PDF, PostScript, the GDI pages) moved them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kind_pages.h"
#include "testing/bmp.h"

namespace {

// Items apart from one another by more than the shift, so an item left behind cannot meet
// another's moved ink, all within the labels' 100 mm square (1575) at either adjustment: a
// box, a 1-bit and a 24-bit Bitmap, the QR code of the text field, a picture field and a
// Code 39 field.
std::string AdjustForm(const paxtest::TempHome& home, int adjust_x, int adjust_y) {
  auto field = [](int n, const char* name, int zen, int keta, int x, int y, int end, int size,
                  int style) {
    auto v = [](int i) { return std::to_string(i) + " "; };
    std::string s = "Field " + v(n) + name + " " + v(zen) + v(keta) + "1 1 1 1 " + v(end) +
                    "0 " + v(x) + v(y) + v(size) +
                    "0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 " + v(style) + "0 0 0 0 \"\" 0 0";
    for (int i = 39; i <= 62; ++i) s += " 0";
    return s + " 0\n";
  };
  return "Page 2 0 0 1 " + std::to_string(adjust_x) + " " + std::to_string(adjust_y) +
         " 1 1 \"adj\"\n"
         "Box 0 4 0 0 1 200 200 500 400 0 0 0 0 \"10\" 0 0 0\n"
         "Bitmap 700 200 300 150 \"" + home.Path("PIC.BMP") + "\" \"1\" 0 0\n"
         "Bitmap 1250 1000 150 100 \"" + home.Path("COLOUR.BMP") + "\" \"1\" 0 0\n"
         "QRCode 1100 200 300 300 2 1 0 0 0 0 2C qr 0 0 null null 1\n" +
         field(1, "t", 0, 20, 200, 600, 1000, 105, 0) +
         field(2, "pic", 0, 80, 1100, 700, 1400, 150, 3) +
         field(3, "bc", 11, 10, 200, 900, 1000, 200, 2);
}

printjob::Page AdjustPage(const std::string& form, const paxtest::TempHome& home) {
  printjob::Page page;
  page.form = form;
  page.values = {{"t", 0, "QRDATA1", false},
                 {"bc", 0, "AB12", false},
                 {"pic", 0, home.Path("FIELD.BMP"), false}};
  return page;
}

TEST(AdjustedItems, EveryItemMovesByTheAdjustmentOnEveryKind) {
  paxtest::TempHome home;
  home.WriteFile("PIC.BMP", paxtest::BlackBmp(64, 32));
  home.WriteFile("FIELD.BMP", paxtest::BlackBmp(32, 16));
  home.WriteFile("COLOUR.BMP", paxtest::BlackBmp24(32, 16));  // the colour builds' own road
  home.WriteIni("BASE.FRM", AdjustForm(home, 0, 0));
  home.WriteIni("MOVED.FRM", AdjustForm(home, 120, -60));
  for (const kindpages::Kind& k : kindpages::Kinds()) {
    SCOPED_TRACE(k.backend);
    if (k.reader == kindpages::Reader::kGhostscript) PAXTEST_REQUIRE_TOOL("gs");
    if (k.reader == kindpages::Reader::kPdftoppm) PAXTEST_REQUIRE_TOOL("pdftoppm");
    const std::string name = k.backend;
    kindpages::Printed base =
        kindpages::PrintPage(home, k, name + "-base", AdjustPage(home.Path("BASE.FRM"), home));
    kindpages::Printed moved =
        kindpages::PrintPage(home, k, name + "-moved", AdjustPage(home.Path("MOVED.FRM"), home));
    EXPECT_EQ(base.job.endPage, std::vector<int>{0});
    EXPECT_EQ(moved.job.endPage, std::vector<int>{0});
    if (k.reader == kindpages::Reader::kCsv) {
      // Rows and columns come from the items' places relative to one another.
      EXPECT_FALSE(base.file.empty());
      EXPECT_EQ(moved.file, base.file);
      continue;
    }
    // 120 and -60 in 1/400 inch at the page's resolution; where that is no whole number of
    // dots (the KM708's 8 and 12 dots a millimetre) each item rounds on its own, and the
    // KM708's rules stand on tenths of a millimetre, truncated: up to a dot short besides.
    const double fx = 120 * k.dpi / 400, fy = -60 * k.dpi / 400;
    const int dx = static_cast<int>(std::lround(fx)), dy = static_cast<int>(std::lround(fy));
    const bool tenths = std::string(k.kind).rfind("KM708", 0) == 0;
    const int reach = std::max(k.reach, fx == dx && fy == dy ? 0 : tenths ? 2 : 1);
    ASSERT_GT(base.page.Count(), 0);
    EXPECT_EQ(pdl::UnmatchedDots(base.page, moved.page, reach, dx, dy), 0);
    EXPECT_EQ(pdl::UnmatchedDots(moved.page, base.page, reach, -dx, -dy), 0);
    ASSERT_EQ(moved.page.cells.size(), base.page.cells.size());
    for (size_t i = 0; i < base.page.cells.size(); ++i) {
      EXPECT_NEAR(moved.page.cells[i].x - base.page.cells[i].x, dx, reach) << "cell " << i;
      EXPECT_NEAR(moved.page.cells[i].y - base.page.cells[i].y, dy, reach) << "cell " << i;
    }
  }
}

}  // namespace
