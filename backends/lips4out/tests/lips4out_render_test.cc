// A job through the print API into lips4out, its spool file read back by the test decoder,
// against the same job through pdfout rendered by pdftoppm: the lines and boxes lie on the
// same dots (the LIPS page starts at the printer's home, 63 dots lower), and the field's
// characters stand where the PDF has its text. A colour form of two page parts, whose fixed
// items change colour from part to part (so they print per page), agrees part by part with
// the PDF's pages, every colour counted as ink (printed in job spool mode and as CPCA documents
// per page alike). The sample and feature-test forms, one job of them all, agree page by page
// with the PDF's pages by 10 x 10 blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const char* kForm =
    "Page 2 0 0 1 0 0 1 1 \"render\"\r\n"
    "Line 1 3 0 400 400 2400 400 0 \"1\" 0 0\r\n"
    "Line 1 2 0 400 400 400 1600 0 \"1\" 0 0\r\n"
    "Box 1 2 0 1 1 800 800 1600 1200 0 0 0 0 \"1\" 0 0 0\r\n"
    "Box 1 2 0 0 1 1800 800 2400 1600 0 0 0 0 \"1\" 0 0 0\r\n"
    "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 0 0 0 \"\" 0\r\n";

struct Shift {
  int dx, dy;
  long unmatched;
};

// Black dots of a without a black dot of b, shifted by (dx, dy), within `reach`.
long Unmatched(const pdl::Page& a, const pdl::Page& b, int dx, int dy, int reach,
               const std::vector<pdl::Cell>& skip = {}) {
  long missing = 0;
  // The black dots of a from its packed rows: the white of the page costs next to nothing.
  const std::string pbm = a.Pbm();
  const size_t head = pbm.find('\n', pbm.find('\n') + 1) + 1;  // "P4\nW H\n"
  const int row_bytes = (a.width() + 7) / 8;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (x % 8 == 0 && !pbm[head + static_cast<size_t>(y) * row_bytes + x / 8]) {
        x += 7;
        continue;
      }
      if (!a.Get(x, y)) continue;
      bool in_text = false;
      for (const pdl::Cell& c : skip)
        in_text |= x >= c.x - 40 && x < c.x + 80 && y >= c.y - 40 && y < c.y + c.height + 40;
      if (in_text) continue;
      bool near = false;
      for (int ey = -reach; ey <= reach && !near; ++ey)
        for (int ex = -reach; ex <= reach && !near; ++ex) near = b.Get(x + dx + ex, y + dy + ey);
      missing += !near;
    }
  return missing;
}

class Lips4Render : public paxtest::HomeTest {};

TEST_F(Lips4Render, SampleAndTestFormsAgreeWithThePdfPages) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::vector<printjob::Page> pages;
  for (const char* f : {"samples/forms/invoice", "samples/forms/delivery_slip",
                        "samples/forms/address_labels", "testing/forms/all_items",
                        "testing/forms/field_placement", "testing/forms/repeat_fields"}) {
    std::string form = f;
    std::string data = form.rfind("samples/", 0) == 0
                           ? "samples/data/" + form.substr(form.rfind('/') + 1) + ".txt"
                           : form + ".txt";
    for (const printjob::Page& p :
         printjob::ReadDataFile(paxtest::SourcePath(data), paxtest::SourcePath(form + ".frm")))
      pages.push_back(p);
  }
  // Pictures named by the forms are found beside them.
  const std::string search = "[SearchPath]\nPath1=" + paxtest::SourcePath("samples/forms") +
                             "\nPath2=" + paxtest::SourcePath("testing/forms") + "\n";
  printjob::JobSpec lips;
  lips.home = home.Path("lips");
  lips.kind = "LIPS4";
  lips.output = home.Path("forms.prn");
  lips.moreIni = search;
  lips.pages = pages;
  printjob::JobResult ours_job = printjob::RunJob(lips);
  ASSERT_GT(ours_job.init, 0);
  ASSERT_EQ(ours_job.quit, 0);
  printjob::JobSpec pdf = lips;
  pdf.home = home.Path("pdf");
  pdf.kind = "PDF";
  pdf.output = home.Path("forms.pdf");
  printjob::JobResult r = printjob::RunJob(pdf);
  ASSERT_TRUE(r.ok());
  pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(lips.output));
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", r.file, home.Path("ref")}).exit_code, 0);
  ASSERT_GE(d.pages.size(), 9u);
  for (size_t n = 0; n < d.pages.size(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    // pdftoppm numbers the pages with as many digits as the last needs.
    const int digits = static_cast<int>(std::to_string(d.pages.size()).size());
    char name[32];
    snprintf(name, sizeof name, "ref-%0*zu.pbm", digits, n + 1);
    pdl::Page ref;
    ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path(name)), &ref)) << name;
    // Our page starts at the printer's home, 63 dots lower. Our lines, boxes and rasters lie
    // on the PDF's ink; the PDF's ink lies on them or on our character cells; and the cells
    // hold the PDF's glyphs.
    const pdl::Page& drawn = d.pages[n];
    EXPECT_GT(BlockAgreement(drawn, ref, -63), 0.95);
    pdl::Page ours = drawn;
    int inked_cells = 0, glyphs = 0;
    for (const pdl::Cell& c : drawn.cells) {
      ours.FillRect(c.x, c.y, c.x + c.width, c.y + c.height);
      if (c.code == " " || c.code == "\x81\x40") continue;  // spaces have no glyph
      ++glyphs;
      bool ink = false;
      for (int y = c.y - 63 - 2; y < c.y - 63 + c.height + 2 && !ink; ++y)
        for (int x = c.x - 2; x < c.x + c.width + 2 && !ink; ++x) ink = ref.Get(x, y);
      inked_cells += ink;
    }
    EXPECT_GT(BlockAgreement(ref, ours, 63), 0.95);
    EXPECT_GE(inked_cells * 100, glyphs * 95) << inked_cells << " of " << glyphs;
  }
}

// The ink of a PGM page (P5, maxval 255): every dot that is not white.
bool InkOfPgm(const std::string& pgm, pdl::Page* page) {
  int w = 0, h = 0, maxval = 0, used = 0;
  if (sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255)
    return false;
  const size_t at = static_cast<size_t>(used) + 1;
  if (pgm.size() < at + static_cast<size_t>(w) * h) return false;
  *page = pdl::Page(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (static_cast<uint8_t>(pgm[at + static_cast<size_t>(y) * w + x]) < 250) page->Set(x, y);
  return true;
}

TEST_F(Lips4Render, ColourFormAgreesPartByPart) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  // Two page parts. The first fLine and the filled box change colour (red, blue) from part to
  // part and print per page; the second fLine and the empty box keep green and stay in the
  // overlay. Palette 0 red, 1 blue, 2 green.
  home.WriteIni("COLOUR.FRM",
                "Page 2 0 0 1 0 0 1 2 \"colour\"\r\n"
                "fLine 1 3 400 400 2400 400 0 0\r\n"
                "fLine 1 2 400 400 400 1600 0 0\r\n"
                "Box 1 2 0 1 1 800 800 1600 1200 0 0 0 0 \"11\" 0 0 0\r\n"
                "Box 1 2 0 0 1 1800 800 2400 1600 0 0 0 0 \"11\" 0 0 0\r\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"11\" -1 0 0 0 0 0 \"\" 0\r\n"
                "CLine 0 1\r\nCLine 2 2\r\nCBox 0 1 1 0\r\nCBox 2 2 2 2\r\nCField NAME 1 0\r\n"
                "Color 255 0 0 0 0 255 0 128 0\r\n");
  printjob::Page page;
  page.form = home.Path("COLOUR.FRM");
  page.values.push_back({"NAME", 0, "COLOUR", false});
  // Job spool mode, plain, and a document per page in CPCA packets: the same pages.
  pdl::Decoded d;
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // A document per page goes to a raw port (a file port keeps the last document only).
    paxtest::Listener printer;
    printjob::JobSpec lips;
    lips.home = home.Path("lips" + std::to_string(mode));
    lips.kind = "LIPS4";
    lips.jobSpool = mode == 0;
    if (lips.jobSpool)
      lips.output = home.Path("colour" + std::to_string(mode) + ".prn");
    else
      lips.port = printer.Url();
    if (mode == 1) lips.moreIni = "[LIPS4]\nPeripheralControl=CPCA-LBP\n";
    lips.pages = {page};
    ASSERT_EQ(printjob::RunJob(lips).quit, 0);
    std::string stream;
    if (lips.jobSpool)
      stream = paxtest::ReadAll(lips.output);
    else
      for (const std::string& doc : printer.Docs(1)) stream += doc;
    pdl::Decoded m = pdl::DecodeLips4(stream);
    ASSERT_TRUE(m.error.empty()) << m.error << " at " << m.offset;
    ASSERT_EQ(m.pages.size(), 2u);
    if (mode == 0) d = m;
    for (size_t n = 0; n < 2; ++n) EXPECT_TRUE(m.pages[n].Pbm() == d.pages[n].Pbm()) << n;
  }

  printjob::JobSpec pdf;
  pdf.home = home.Path("pdf");
  pdf.output = home.Path("colour.pdf");
  pdf.pages = {page};
  printjob::JobResult r = printjob::RunJob(pdf);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-gray", r.file, home.Path("ref")}).exit_code, 0);
  for (int part = 0; part < 2; ++part) {
    SCOPED_TRACE("part " + std::to_string(part + 1));
    pdl::Page ref;
    ASSERT_TRUE(
        InkOfPgm(paxtest::ReadAll(home.Path("ref-" + std::to_string(part + 1) + ".pgm")), &ref));
    const pdl::Page& ours = d.pages[static_cast<size_t>(part)];
    long ink = ours.Count();
    ASSERT_GT(ink, 5000);
    EXPECT_LT(Unmatched(ours, ref, 0, -63, 2), ink / 100);
    std::vector<pdl::Cell> cells;
    for (pdl::Cell c : ours.cells) c.y -= 63, cells.push_back(c);
    EXPECT_LT(Unmatched(ref, ours, 0, 63, 2, cells), ink / 100);
  }
}

TEST_F(Lips4Render, AgreesWithThePdfWritersPage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string form = home.Path("RENDER.FRM");
  home.WriteIni("RENDER.FRM", kForm);

  // The LIPS job.
  std::string job = home.Path("lips");
  mkdir(job.c_str(), 0700);
  std::string spool = job + "/JOB.PRN";
  {
    FILE* f = fopen((job + "/QZREPORT.INI").c_str(), "wb");
    std::string ini =
        "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=1\r\n";
    fwrite(ini.data(), 1, ini.size(), f);
    fclose(f);
  }
  setenv("PAXMERE_HOME", job.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "NAME", "LIPS-4"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(spool));
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& ours = d.pages[0];

  // The field's characters, in order, at its position.
  std::string text;
  for (const pdl::Cell& c : ours.cells) text += c.code;
  EXPECT_EQ(text, "LIPS-4");
  ASSERT_FALSE(ours.cells.empty());
  EXPECT_NEAR(ours.cells[0].x, 600, 2);  // 800 / 400 x 300
  // Its baseline: home + 2000 / 400 x 300 + the height of 10.5 points (43 dots) less a tenth;
  // a cell stands above its baseline.
  EXPECT_EQ(ours.cells[0].y + ours.cells[0].height, 63 + 1500 + 43 - 4);

  // The same job into PDF, rendered at 300 dpi.
  printjob::JobSpec spec;
  spec.home = home.Path("pdf");
  spec.output = home.Path("render.pdf");
  printjob::Page page;
  page.form = form;
  printjob::FieldValue value;
  value.field = "NAME";
  value.text = "LIPS-4";
  page.values.push_back(value);
  spec.pages.push_back(page);
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(
      paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", "-singlefile", r.file, home.Path("ref")})
          .exit_code,
      0);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(home.Path("ref.pbm")), &ref));

  // Every dot we print lies on the PDF's ink 63 dots higher; every dot of the PDF outside the
  // text lies on ours.
  long ink = ours.Count();
  ASSERT_GT(ink, 5000);
  EXPECT_LT(Unmatched(ours, ref, 0, -63, 2), ink / 100);
  // Held at any other offset the pages do not agree.
  EXPECT_GT(Unmatched(ours, ref, 0, 0, 2), ink / 10);
  std::vector<pdl::Cell> cells;
  for (pdl::Cell c : ours.cells) c.y -= 63, cells.push_back(c);
  EXPECT_LT(Unmatched(ref, ours, 0, 63, 2, cells), ink / 100);
}

}  // namespace
