// A job through the print API into lips4out, its spool file read back by the test decoder,
// against the same job through pdfout rendered by pdftoppm: the lines and boxes lie on the
// same dots (the LIPS page starts at the printer's home, 63 dots lower), and the field's
// characters stand where the PDF has its text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "pdl/page.h"
#include "print_job.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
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
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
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
  EXPECT_NEAR(ours.cells[0].x, 600, 2);                    // 800 / 400 x 300
  // Its baseline: home + 2000 / 400 x 300 + the height of 10.5 points (43 dots) less a tenth;
  // a cell stands above its baseline.
  EXPECT_EQ(ours.cells[0].y + ours.cells[0].height, 63 + 1500 + 43 - 4);

  // The same job into PDF, rendered at 300 dpi.
  pdfdemo::JobSpec spec;
  spec.home = home.Path("pdf");
  spec.output = home.Path("render.pdf");
  pdfdemo::Page page;
  page.form = form;
  pdfdemo::FieldValue value;
  value.field = "NAME";
  value.text = "LIPS-4";
  page.values.push_back(value);
  spec.pages.push_back(page);
  pdfdemo::JobResult r = pdfdemo::RunJob(spec);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "300", "-mono", "-singlefile", r.file,
                              home.Path("ref")})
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
