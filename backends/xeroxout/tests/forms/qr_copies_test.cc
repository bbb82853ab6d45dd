// QR codes on a sheet of repeated copies: a label sheet of 3 x 8 with a QR code and a field
// per label, 20 labels filled, printed at the job's end through the print API to PostScript
// (Ghostscript) and to PDF (pdftoppm). Every cell of the render is cut out and handed to
// zbarimg on its own, so each label's symbol must decode to that label's data at that
// label's place; a label sent without data and the 4 positions left over hold no symbol and
// no field text. A QR code
// outside the grid, fed by a field outside it, prints once. A grid of one copy keeps its QR
// code on every page.
#include <cstdio>
#include <string>
#include <vector>

#include "forms_fixture.h"
#include "testing/form_lines.h"

namespace xeroxforms {
namespace {

const char* const kA4 = paxtest::form::kA4Page;

// Cells of 1000 x 500 from (100, 200); the template cell is (110, 210)-(1090, 690).
constexpr int kCols = 3, kRows = 8, kPitchX = 1000, kPitchY = 500, kLeft = 100, kTop = 200;
constexpr int kLabels = 20;
// A label sent without data: no symbol, yet the labels after it keep their places.
constexpr int kBlankLabel = 4;

std::string LabelForm(int order, int dropRest) {
  return "RensyaInf " + std::to_string(order) + " " + std::to_string(kPitchX) + " " +
         std::to_string(kPitchY) + " 110 210 1090 690 " + std::to_string(kLeft) + " " +
         std::to_string(kTop) + " " + std::to_string(kLeft + kCols * kPitchX) + " " +
         std::to_string(kTop + kRows * kPitchY) + " " + std::to_string(dropRest) + " 19";
}

// Field "code" (number 1) at (650, 400) inside the template; "foot" (number 2) below the grid.
const char* const kCodeField =
    "Field 1 code 0 20 1 1 1 1 1080 0 650 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
    "\"111\" -1 0 0 0 0 0 0 \"\" 0 0";
const char* const kFootField =
    "Field 2 foot 0 20 1 1 1 1 2400 0 200 4450 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
    "\"111\" -1 0 0 0 0 0 0 \"\" 0 0";
// 400 x 400 symbols: one in the template fed by field 1, one outside the grid fed by field 2.
const char* const kLabelQr = "QRCode 150 250 400 400 2 1 0 0 0 0 0 qr1 0 0 null null 1";
const char* const kFootQr = "QRCode 2700 4240 400 400 2 1 0 0 0 0 0 qr2 0 0 null null 2";

std::string LabelText(int k) {
  char t[24];
  snprintf(t, sizeof t, "LABEL-%02d", k + 1);
  return t;
}

class QrCopiesTest : public FormsTest {
 protected:
  // The rectangle of a render at half its resolution (200 dpi, each pixel the mean of four) as
  // a PGM file of its own, for zbarimg, whose time grows with the pixels: the symbols of 400
  // dots keep modules of about 7 pixels. What lies outside the render is white, as Gray::at
  // gives it; rows inside are read through a pointer (a call a pixel costs seconds a sheet in
  // the unoptimised test code).
  std::string Cut(const Gray& g, int x1, int y1, int x2, int y2, const std::string& name) {
    const int w = (x2 - x1) / 2, h = (y2 - y1) / 2;
    std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<unsigned char> outside(static_cast<size_t>(x2 - x1));
    auto row = [&](int y, std::vector<unsigned char>& keep) -> const unsigned char* {
      if (y >= 0 && y < g.height && x1 >= 0 && x2 <= g.width)
        return g.pixels.data() + static_cast<size_t>(y) * g.width + x1;
      for (int x = x1; x < x2; ++x)
        keep[static_cast<size_t>(x - x1)] = static_cast<unsigned char>(g.at(x, y));
      return keep.data();
    };
    std::vector<unsigned char> second(outside.size());
    for (int y = 0; y < h; ++y) {
      const unsigned char* a = row(y1 + 2 * y, outside);
      const unsigned char* b = row(y1 + 2 * y + 1, second);
      for (int x = 0; x < w; ++x) {
        const int sum = a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1];
        pgm.push_back(static_cast<char>((sum + 2) / 4));
      }
    }
    home.WriteFile(name, pgm);
    return home.Path(name);
  }

  // zbarimg's answer per rectangle (its symbols' data, one per line), all read in one run.
  std::vector<std::string> Decode(const std::vector<std::string>& files) {
    std::vector<std::string> texts;
    for (const auto& symbols : paxtest::ZbarFiles(files)) {
      std::string t;
      for (const paxtest::ZbarSymbol& z : symbols) t += (t.empty() ? "" : "\n") + z.data;
      texts.push_back(t);
    }
    return texts;
  }

  std::string Decode(const Gray& g, int x1, int y1, int x2, int y2, const std::string& name) {
    return Decode({Cut(g, x1, y1, x2, y2, name)})[0];
  }

  // Every cell: copy n sits in column n mod 3, row n div 3 across first, else column n div 8,
  // row n mod 8.
  void CheckSheet(const Gray& g, int order) {
    ASSERT_GT(g.width, kLeft + kCols * kPitchX);
    ASSERT_GT(g.height, 4650);
    std::vector<std::string> cells;
    for (int n = 0; n < kCols * kRows; ++n) {
      const int col = order == 0 ? n % kCols : n / kRows, row = order == 0 ? n / kCols : n % kRows;
      const int x = kLeft + col * kPitchX, y = kTop + row * kPitchY;
      cells.push_back(Cut(g, x + 5, y + 5, x + kPitchX - 5, y + kPitchY - 5,
                          "cell" + std::to_string(n) + ".pgm"));
    }
    cells.push_back(Cut(g, 2550, 4200, 3250, 4670, "foot.pgm"));
    const std::vector<std::string> texts = Decode(cells);
    ASSERT_EQ(texts.size(), cells.size());
    for (int n = 0; n < kCols * kRows; ++n) {
      const int col = order == 0 ? n % kCols : n / kRows, row = order == 0 ? n / kCols : n % kRows;
      const int x = kLeft + col * kPitchX, y = kTop + row * kPitchY;
      SCOPED_TRACE("copy " + std::to_string(n) + " at column " + std::to_string(col) + ", row " +
                   std::to_string(row));
      const bool filled = n < kLabels && n != kBlankLabel;
      EXPECT_EQ(texts[n], filled ? LabelText(n) : "");
      // The field's text beside the symbol.
      const int ink = g.InkCount(x + 550, y + 200, x + 990, y + 320);
      if (filled)
        EXPECT_GT(ink, 0);
      else
        EXPECT_EQ(ink, 0);
    }
    EXPECT_EQ(texts.back(), "FOOT-QR");
  }
};

TEST_F(QrCopiesTest, EveryLabelsQrCodeDecodesInItsCell) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Case {
    const char* name;
    int order, dropRest;
  } cases[] = {{"AcrossFirstEmptyCopies", 0, 0}, {"DownFirstDropRest", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Page> pages;
    const std::string form =
        Form(std::string(c.name) + ".frm",
             {kA4, LabelForm(c.order, c.dropRest), kLabelQr, kCodeField, kFootQr, kFootField});
    for (int k = 0; k < kLabels; ++k)
      pages.push_back({k == 0 ? form : "",
                       {{"code", k == kBlankLabel ? "" : LabelText(k)}, {"foot", "FOOT-QR"}}});
    PsJob job = RunPs(pages, true);
    ASSERT_TRUE(job.ok()) << "init " << job.init << " quit " << job.quit;
    const std::string ps = job.PostScript();
    // One sheet: the labels wait for the job's end.
    size_t sheets = 0;
    for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1))
      ++sheets;
    EXPECT_EQ(sheets, 1u);
    EXPECT_EQ(CheckPs(ps).exit_code, 0);
    {
      SCOPED_TRACE("PostScript");
      CheckSheet(RenderPs(ps, 1, "labels.ps"), c.order);
    }
    const std::string pdf = RunPdf(pages);
    ASSERT_FALSE(pdf.empty());
    {
      SCOPED_TRACE("PDF");
      CheckSheet(RenderPdf(pdf, 1), c.order);
    }
  }
}

// An area no larger than the template holds one copy: every page prints at once, and the
// template's QR code is the page's own (no copy is laid out to make it).
TEST_F(QrCopiesTest, GridOfOneCopyPrintsItsQrCodeOnEveryPage) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::string grid = "RensyaInf 0 1000 500 110 210 1090 690 100 200 1100 700 0 -1";
  const std::string form = Form("one.frm", {kA4, grid, kLabelQr, kCodeField});
  std::vector<Page> pages = {{form, {{"code", "ONE-1"}}}, {"", {{"code", "ONE-2"}}}};
  PsJob job = RunPs(pages, true);
  ASSERT_TRUE(job.ok());
  const std::string pdf = RunPdf(pages);
  ASSERT_FALSE(pdf.empty());
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string want = "ONE-" + std::to_string(page);
    EXPECT_EQ(Decode(RenderPs(job.PostScript(), page, "one.ps"), 100, 200, 1100, 700, "p.pgm"),
              want);
    EXPECT_EQ(Decode(RenderPdf(pdf, page), 100, 200, 1100, 700, "q.pgm"), want);
  }
}

}  // namespace
}  // namespace xeroxforms
