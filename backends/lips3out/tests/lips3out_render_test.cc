// lips3out's pages against pdfout's: one form (lines, a filled and an empty box, a form text, a
// field, all within the LIPS2+ restrictions) printed through the print API at emulation levels
// 0, 1 and 2 in both spool modes, each stream decoded (testing/pdl) and compared dot by dot
// with the PDF of the same job rendered by pdftoppm at the level's resolution (300, or 240
// for LIPS2+). Positions count from the printer's home, which lies 59 dots right of the
// paper's left edge and 122 below its top at 300 dpi (47 and 97 at 240): our page is the
// PDF's page moved by that, and [LIPS3] BaseClipArea takes 63 dots a step off the move down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// 9.6 point texts, no rotation, magnification 1: the form meets the LIPS2+ restrictions.
const char* kForm =
    "Page 2 0 0 1 0 0 1 1 \"render\"\r\n"
    "Line 1 3 0 600 300 3000 300 0 \"1\" 0 0\r\n"
    "Line 1 4 0 600 300 600 2200 0 \"1\" 0 0\r\n"
    "Box 1 2 0 1 1 1000 600 1400 1000 0 0 0 0 \"1\" 0 0 0\r\n"
    "Box 1 3 0 0 1 2000 600 2800 1400 0 0 0 0 \"1\" 0 0 0\r\n"
    "Text 0 1 1 1 1 2400 0 1000 1600 96 0 0 0 0 0 0 0 0 0 0 \"FORM\" \"1\"\r\n"
    "Field 1 NAME 0 10 1 1 1 1 2600 0 1000 1900 96 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 0 0 0 \"\" 0\r\n";

// A page's black dots, and every dot within `reach` of one (a square around each), read from
// its packed rows so the white of the page costs next to nothing.
struct Dots {
  int width = 0, height = 0;
  std::vector<std::pair<int, int>> ink;
  std::vector<uint8_t> near;  // width x height
  bool Near(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && near[static_cast<size_t>(y) * width + x];
  }
};

Dots DotsOf(const pdl::Page& page, int reach) {
  Dots d;
  d.width = page.width(), d.height = page.height();
  d.near.assign(static_cast<size_t>(d.width) * d.height, 0);
  const std::string pbm = page.Pbm();
  const size_t head = pbm.find('\n', pbm.find('\n') + 1) + 1;  // "P4\nW H\n"
  const int row = (d.width + 7) / 8;
  for (int y = 0; y < d.height; ++y)
    for (int b = 0; b < row; ++b) {
      const uint8_t byte = static_cast<uint8_t>(pbm[head + static_cast<size_t>(y) * row + b]);
      for (int k = 0; byte && k < 8; ++k) {
        if (!(byte & (0x80 >> k))) continue;
        const int x = b * 8 + k;
        d.ink.push_back({x, y});
        for (int ey = std::max(0, y - reach); ey <= std::min(d.height - 1, y + reach); ++ey)
          for (int ex = std::max(0, x - reach); ex <= std::min(d.width - 1, x + reach); ++ex)
            d.near[static_cast<size_t>(ey) * d.width + ex] = 1;
      }
    }
  return d;
}

// Black dots of a (outside the text cells) with no black dot of b near them, a moved by
// (dx, dy).
long Unmatched(const Dots& a, const Dots& b, int dx, int dy, const std::vector<pdl::Cell>& skip) {
  long missing = 0;
  for (auto [x, y] : a.ink) {
    bool in_text = false;
    for (const pdl::Cell& c : skip)
      in_text |= x >= c.x - 20 && x < c.x + 200 && y >= c.y - 20 && y < c.y + c.height + 20;
    if (!in_text) missing += !b.Near(x + dx, y + dy);
  }
  return missing;
}

class Lips3Render : public paxtest::HomeTest {
 protected:
  printjob::Page FormPage() {
    printjob::Page page;
    page.form = home.Path("RENDER.FRM");
    page.values.push_back({"NAME", 0, "LIPS-3", false});
    return page;
  }
  // The PDF of a one-page job (under name), and that PDF rendered by pdftoppm at dpi.
  std::string PdfOf(const printjob::Page& page, const std::string& name) {
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.output = home.Path(name + ".pdf");
    spec.pages = {page};
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_TRUE(r.ok());
    return r.file;
  }
  pdl::Page Rendered(const std::string& pdf, int dpi) {
    std::string out = pdf + std::to_string(dpi);
    EXPECT_EQ(
        paxtest::RunTool({"pdftoppm", "-r", std::to_string(dpi), "-mono", "-singlefile", pdf, out})
            .exit_code,
        0);
    pdl::Page ref;
    EXPECT_TRUE(pdl::ReadPbm(paxtest::ReadAll(out + ".pbm"), &ref));
    return ref;
  }
  // The form page's PDF rendered at dpi.
  pdl::Page Reference(int dpi) {
    if (pdf_.empty()) pdf_ = PdfOf(FormPage(), "pdf");
    return Rendered(pdf_, dpi);
  }
  // The LIPS III stream of a job of the page (under name), `pages` times, as the printer
  // receives it.
  std::string Lips3Stream(const std::string& name, const printjob::Page& page,
                          const std::string& more_ini, bool job_spool, int pages = 1) {
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "LIPS3";
    spec.jobSpool = job_spool;
    spec.moreIni = more_ini;
    spec.pages = {page};
    if (pages == 3) spec.pages = paxtest::AtLeastThreePages(spec.pages);
    paxtest::Listener printer;
    spec.port = printer.Url();
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::string stream;
    for (const std::string& doc : printer.Docs(job_spool ? 1 : pages + 1)) stream += doc;
    return stream;
  }
  std::string pdf_;
};

TEST_F(Lips3Render, PagesAgreeWithThePdfWritersAtEveryLevel) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteIni("RENDER.FRM", kForm);
  const Dots ref300 = DotsOf(Reference(300), 2), ref240 = DotsOf(Reference(240), 2);
  struct Row {
    const char* name;
    int emulate;
    bool job_spool;
    int base_clip;  // [LIPS3] BaseClipArea: steps of 84/400 inch (63 dots) up
  } rows[] = {
      {"lvl0job", 0, true, 0},   {"lvl0page", 0, false, 0}, {"lvl2job", 2, true, 0},
      {"lvl2page", 2, false, 0}, {"lvl1job", 1, true, 0},   {"lvl1page", 1, false, 0},
      {"lvl0clip2", 0, true, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string stream =
        Lips3Stream(row.name, FormPage(),
                    "[LIPS3]\nEmulate=" + std::to_string(row.emulate) +
                        "\nBaseClipArea=" + std::to_string(row.base_clip) + "\n",
                    row.job_spool, 3);

    // The form meets the LIPS2+ restrictions: levels 1 and 2 print LIPS2+, at 240 dpi.
    const bool lips2plus = row.emulate != 0;
    const int dpi = lips2plus ? 240 : 300;
    EXPECT_EQ(stream.find("\x1bP31;300J") == std::string::npos, lips2plus);
    pdl::Decoded d = lips2plus ? pdl::DecodeLips(stream, 1984, 2806, 240) : pdl::DecodeLips(stream);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    // Three pages of the form: each one printed whole, in the same place.
    ASSERT_EQ(d.pages.size(), 3u);
    for (const pdl::Page& ours : d.pages) {
      std::string text;
      for (const pdl::Cell& c : ours.cells) text += c.code;
      EXPECT_EQ(text, "FORMLIPS-3");

      // Every dot we print lies on the PDF's ink moved by the printer's home (59 dots right and
      // 122 down at 300 dpi, less the base clip offset); every dot of the PDF outside the texts
      // lies on ours. Held anywhere else, they do not agree.
      const int dx = 59 * dpi / 300, dy = (122 - 63 * row.base_clip) * dpi / 300;
      const Dots& ref = lips2plus ? ref240 : ref300;
      const Dots dots = DotsOf(ours, 2);
      // The form text starts where the PDF's does (x 1000 / 400 inch), moved as the rest.
      ASSERT_FALSE(ours.cells.empty());
      EXPECT_NEAR(ours.cells[0].x, 1000 * dpi / 400 + dx, 2);
      const long ink = ours.Count();
      ASSERT_GT(ink, 3000);
      EXPECT_LT(Unmatched(dots, ref, -dx, -dy, ours.cells), ink / 100);
      EXPECT_GT(Unmatched(dots, ref, 0, 0, ours.cells), ink / 10);
      std::vector<pdl::Cell> cells;
      for (pdl::Cell c : ours.cells) c.x -= dx, c.y -= dy, cells.push_back(c);
      EXPECT_LT(Unmatched(ref, dots, dx, dy, cells), ink / 100);
    }
  }
}

}  // namespace

// A density box: '}R' carries the box's density, which is its lightness, so density 30
// prints 70 % of the box black, as the PDF writer's grey does; 0 is solid black.
TEST_F(Lips3Render, DensityBoxesCoverWhatThePdfsCover) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  struct Row {
    int density;
    int black_percent;
  } rows[] = {{30, 70}, {70, 30}, {0, 100}};
  // Boxes without a frame, 400 x 400 / 400 inch each, side by side from (600, 600).
  std::string form = "Page 2 0 0 1 0 0 1 1 \"density\"\r\n";
  for (int k = 0; k < 3; ++k)
    form += "Box 1 1 0 17 0 " + std::to_string(600 + 600 * k) + " 600 " +
            std::to_string(1000 + 600 * k) + " 1000 0 0 0 " + std::to_string(rows[k].density) +
            " \"1\" 0 0 0\r\n";
  form += "Field 1 NAME 0 10 1 1 1 1 2600 0 1000 1900 96 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
          "\"1\" -1 0 0 0 0 0 \"\" 0\r\n";
  home.WriteIni("DENSITY.FRM", form);
  printjob::Page page;
  page.form = home.Path("DENSITY.FRM");
  page.values.push_back({"NAME", 0, "DENSITY", false});

  const pdl::Page ref = Rendered(PdfOf(page, "pdf"), 300);
  const std::string stream = Lips3Stream("lips", page, "", true);
  pdl::Decoded d = pdl::DecodeLips(stream);
  ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);

  // The black share inside each box at 300 dpi, ours moved by the printer's home.
  auto percent = [](const pdl::Page& p, int left, int dx, int dy) {
    long black = 0, all = 0;
    for (int y = 460; y < 740; ++y)
      for (int x = left + 10; x < left + 290; ++x) black += p.Get(x + dx, y + dy), ++all;
    return 100.0 * static_cast<double>(black) / static_cast<double>(all);
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(rows[k].density);
    const int left = 450 + 450 * k;
    EXPECT_NEAR(percent(d.pages[0], left, 59, 122), rows[k].black_percent, 3);
    EXPECT_NEAR(percent(ref, left, 0, 0), rows[k].black_percent, 6);
  }
}
