// librpdlout.so through the print API, as an application prints: the invoice sample with
// [Printer] Device=RPDL2 to a FILE: port, in both spool modes, at 400 and 240 dpi.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pdl/page.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using paxtest::InvoicePages;

class RpdlJob : public paxtest::HomeTest {
 protected:
  std::string Run(const std::vector<printjob::Page>& pages, bool job_spool,
                  const std::string& ini = "") {
    return paxtest::FileJobBytes(home, "RPDL2", pages, job_spool, ini);
  }
};

const std::string kEsc = "\x1b\x12";

const std::string kHead = kEsc + "!1,1@R00\x1b \x1b\rP" + kEsc + "YJ,3 " + kEsc + "YB,1 " + kEsc +
                          "YK,0 " + kEsc + "YL,0 " + kEsc + "YO,1 " + kEsc + "YP,1 " + kEsc + "YQ,2 ";

TEST_F(RpdlJob, TheJobStartsWithItsHeadAndEndsWithTheReset) {
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    for (int dpi : {400, 240}) {
      SCOPED_TRACE(dpi);
      const std::string out =
          Run(InvoicePages(2), job_spool, dpi == 240 ? "[TAVEL]\nDensity=1\n" : "");
      // The job end is the last document.
      const std::string tail = kEsc + "YA06,1 \x1b\x1aI";
      ASSERT_GE(out.size(), tail.size());
      EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
      // Outside job spool mode each page is a document of its own (the port keeps the last).
      if (!job_spool) continue;
      ASSERT_GT(out.size(), kHead.size());
      EXPECT_EQ(out.substr(0, kHead.size()), kHead);
      EXPECT_NE(out.find(dpi == 240 ? kEsc + "YI,6 " + kEsc + "YW,2 " + kEsc + "YA04,2 "
                                    : kEsc + "YI,7 " + kEsc + "YW,1 " + kEsc + "YA04,1 "),
                std::string::npos);
      // No [RPDL] tray map: tray 0 is device 0, the paper chosen by its size.
      EXPECT_NE(out.find(kEsc + "5@A4R\x1b " + kEsc + "5@A4\x1b " + kEsc + "D1 " + kEsc + "#1 "),
                std::string::npos);
      // The page settings stay: one job head.
      EXPECT_EQ(paxtest::Occurrences(out, kHead), 1u);
    }
  }
}

// Control bytes in field data go as blanks: an ESC DC2 "7D" would delete a stored form.
TEST_F(RpdlJob, ControlBytesInFieldDataSendNoCommand) {
  std::vector<printjob::Page> pages = InvoicePages(1);
  const std::string evil = "AB\x1b\x12" "7D \x1b\x1aI\x0c\rCD";
  bool set = false;
  for (printjob::FieldValue& v : pages[0].values)
    if (v.field == "ADDRESS1") v.text = evil, set = true;
  ASSERT_TRUE(set);
  const std::string out = Run(pages, true);
  EXPECT_EQ(out.find("\x1b\x12" "7D"), std::string::npos);
  EXPECT_EQ(paxtest::Occurrences(out, "\x1b\x1aI"), 1u);  // the job end's reset alone
  EXPECT_NE(out.find("A" + kEsc + "H"), std::string::npos);
}

// Pages of a form of one field (a) and `more` lines, whose Page line asks for duplex mode 1
// with a margin of 10 mm.
std::vector<printjob::Page> FormPages(
    const paxtest::TempHome& home, int pages, const std::string& more = "",
    const std::string& page = "Page 2 0 0 0 0 0 1 1 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" 1 10 0") {
  const std::string form = home.Path("t.frm");
  {
    std::ofstream f(form, std::ios::binary);
    f << page << "\r\n"
         "Field 1 a 0 600 1 1 1 1 3000 0 100 300 30 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"111\" -1 0 0 0 0 0 0 \"\" 0 0\r\n"
      << more;
  }
  std::vector<printjob::Page> out;
  for (int n = 0; n < pages; ++n) {
    printjob::Page p;
    if (n == 0) p.form = form;
    printjob::FieldValue v;
    v.field = "a", v.text = "x";
    p.values = {v};
    out.push_back(p);
  }
  return out;
}

// The job end turns duplex off, so every job sends its duplex command again, the form's
// ([TAVEL] DuplexMode -1) as well as a DUPL override's, even from a back-end that stays loaded
// (held here as a host that preloads the back-ends holds it) and with the mode of the last job.
TEST_F(RpdlJob, EveryJobSendsItsDuplexAgainAfterTheLastJobsEnd) {
  plat::ModuleHandle held = plat::LoadModule("rpdlout.DLL", reinterpret_cast<const void*>(&KyInit));
  ASSERT_NE(held, nullptr) << plat::ModuleErrorText();
  const std::string on = kEsc + "YA06,2 " + kEsc + "YA03,1 ";
  const std::string off = kEsc + "YA06,1 ";
  for (bool dupl : {false, true}) {
    for (int job = 0; job < 2; ++job) {
      SCOPED_TRACE(std::string(dupl ? "DUPL" : "form") + " job " + std::to_string(job));
      std::vector<printjob::Page> pages = FormPages(home, 2);
      if (dupl)
        for (printjob::Page& p : pages) p.before.push_back("/{DUPL 1,10}/");
      const std::string out = Run(pages, true, "[TAVEL]\nDuplexMode=-1\n");
      const size_t at = out.find(on);
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(paxtest::Occurrences(out, on), 1u);
      // Duplex stays on for both pages: it goes off at the job end only.
      EXPECT_EQ(out.find(off, at), out.rfind(off));
      EXPECT_EQ(paxtest::Occurrences(out, "\f"), 2u);
    }
  }
  plat::FreeModule(held);
}

// A custom paper size (paper 8) goes out as the form gives it; one the form leaves empty is
// fanfold paper, 381 mm by 11 inches, never a page of no size.
TEST_F(RpdlJob, ACustomPaperSizeWithoutItsMeasuresIsFanfoldPaper) {
  const struct {
    const char* measures;
    std::string sent;
  } cases[] = {{"2100 2970", "?52100,2970"}, {"0 0", "?53810,2794"}, {"0 3000", "?53810,3000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measures);
    const std::string page = std::string("Page 8 0 0 2 0 0 1 1 \"T\" \"T\" 0 0 0 \"\" 0 0 ") +
                             c.measures + " 0 0 0 \"\" 1 10 0";
    const std::string out = Run(FormPages(home, 1, "", page), true);
    EXPECT_NE(out.find("\x1b\x19" "3" + kEsc + c.sent + "\x1b "), std::string::npos);
  }
}

// The paint keys read at each form: empty is the default, a value with no number 0 (the
// direction of the hatch, pattern 23's code).
TEST_F(RpdlJob, PaintKeysWithoutANumberReadZero) {
  const std::string boxes =
      "Box 0 1 0 2 1 200 1200 3000 2200 0 0 0 0 \"1\" 0 0 0\r\n"
      "Box 0 1 0 23 1 200 2400 3000 3400 0 0 0 0 \"1\" 0 0 0\r\n";
  const struct Row {
    const char* ini;
    std::string hatch, pattern23;
  } rows[] = {
      {"", "PS1,8,1;", "PS1,56,1;"},
      {"PaintDir=\nPaintPattern23=\n", "PS1,8,1;", "PS1,56,1;"},
      {"PaintDir=x\nPaintPattern23=none\n", "PS1,8,0;", "PS1,13,0;"},
      {"PaintDir=2mm\n", "PS1,8,2;", "PS1,56,2;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ini);
    const std::string out = Run(FormPages(home, 1, boxes), true, std::string("[TAVEL]\n") + r.ini);
    EXPECT_NE(out.find(r.hatch), std::string::npos);
    EXPECT_NE(out.find(r.pattern23), std::string::npos);
  }
}

// The banner page: a blank sheet from the banner tray (an RPDL tray number, not mapped), then
// the job's own paper again; before the first page with BannerTiming 0, after the last with 1;
// none from a banner tray above 7. With BannerOtherTray every paper selection takes that tray.
TEST_F(RpdlJob, TheBannerPageComesFromItsTrayBeforeOrAfterTheJob) {
  const std::string blank = kEsc + "G3,8,8,1,1,1,1@" + std::string(8, '\0') + "\f";
  const std::string own_paper = kEsc + "5@A4R\x1b " + kEsc + "5@A4\x1b " + kEsc + "D1 ";
  const struct Row {
    const char* ini;
    int banners;
    std::string tray;  // what selects the banner's paper
    bool after;
  } rows[] = {
      {"BannerTray=3\n", 1, "\x1b\x19" "3", false},
      {"BannerTray=7\nBannerTiming=1\n", 1, "\x1b\x19T", true},
      {"BannerTray=8\n", 0, "", false},
      {"BannerTray=6\nBannerSize=5\n", 1,
       "\x1b\x19M" + kEsc + "52@B4R\x1b " + kEsc + "52@B4\x1b \x1b\x19M", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ini);
    const std::string out =
        Run(InvoicePages(2), true, std::string("[Banner]\nBannerFlg=1\n") + r.ini);
    EXPECT_EQ(paxtest::Occurrences(out, blank), static_cast<size_t>(r.banners));
    const pdl::Decoded d = pdl::DecodeRpdl(out);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 2u + r.banners);
    if (r.banners == 0) continue;
    const size_t at = out.find(r.tray + blank);
    ASSERT_NE(at, std::string::npos);
    // The pages print on their own paper after it.
    EXPECT_EQ(out.compare(at + r.tray.size() + blank.size(), own_paper.size(), own_paper), 0);
    const size_t banner_page = r.after ? 2 : 0;
    EXPECT_EQ(d.pages[banner_page].Count(), 0);
    EXPECT_GT(d.pages[r.after ? 0 : 1].Count(), 0);
  }
  // Another tray for the whole job: the pages' paper comes from it too, by the paper size.
  const std::string out =
      Run(InvoicePages(2), true, "[Banner]\nBannerFlg=1\nBannerTray=1\nBannerOtherTray=2\n");
  EXPECT_EQ(out.find(kEsc + "5@A4"), std::string::npos);
  EXPECT_EQ(paxtest::Occurrences(out, "\x1b\x19" "2" + kEsc + "D1 "), 2u);
  // A job without output still prints the banner after the job, and nothing else: no job
  // end, no emulation switch.
  std::vector<printjob::Page> no_page = FormPages(home, 1);
  no_page[0].values.clear();
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "empty job, job spool" : "empty job, page spool");
    std::remove(home.Path("out.prn").c_str());
    const std::string empty =
        Run(no_page, job_spool,
            "[Banner]\nBannerFlg=1\nBannerTiming=1\nBannerTray=3\n[TAVEL]\nEmulationMode=3\n");
    EXPECT_EQ(empty.substr(0, 3 + blank.size()), "\x1b\x19" "3" + blank);
    EXPECT_EQ(empty.find("\x1b\x1aI"), std::string::npos);
    EXPECT_EQ(empty.find(kEsc + "!1"), std::string::npos);
  }
}

// A staple or punch set to 0 (no finishing command of its own) still opens the job
// definition, which the job end closes.
TEST_F(RpdlJob, AStapleOrPunchOfZeroOpensTheJobDefinition) {
  for (const char* cmd : {"/{STAP 0}/", "/{PNCH 0}/"}) {
    SCOPED_TRACE(cmd);
    std::vector<printjob::Page> pages = InvoicePages(1, cmd);
    const std::string out = Run(pages, true);
    const size_t start = out.find(kEsc + "?JS@");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(out.find(kEsc + "?JE@" + out.substr(start + 6, 8), start), std::string::npos);
    EXPECT_EQ(out.find(kEsc + "?O"), std::string::npos);
  }
}


// Barcodes go out as plain images even when pictures are compressed: one uncompressed image
// command and its rows, decoded to bars.
TEST_F(RpdlJob, BarcodesArePlainImagesUnderImgCompress) {
  const std::string form = home.Path("b.frm");
  {
    std::ofstream f(form, std::ios::binary);
    f << "Page 2 0 0 0 0 0 1 1 \"T\" \"T\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" 1 10 0\r\n"
         "Field 1 code 16 40 1 1 1 1 1300 0 200 3540 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"1\" -1 0 2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1\r\n";
  }
  printjob::Page p;
  p.form = form;
  printjob::FieldValue v;
  v.field = "code", v.text = "INV-2024-0042";
  p.values = {v};
  for (const char* ini : {"", "Density=1\n"}) {
    SCOPED_TRACE(ini);
    const std::string out = Run({p}, true, std::string("[TAVEL]\nImgCompress=1\n") + ini);
    size_t images = 0;
    for (size_t at = out.find(kEsc + "G3,"); at != std::string::npos;
         at = out.find(kEsc + "G3,", at + 1), ++images) {
      int w = 0, h = 0, one = 0, form = 0;
      ASSERT_EQ(sscanf(out.c_str() + at + 5, "%d,%d,%d,%d", &w, &h, &one, &form), 4);
      EXPECT_EQ(form, 1) << "image " << images << " is " << w << " x " << h;
    }
    EXPECT_GT(images, 0u);
    const pdl::Decoded d = pdl::DecodeRpdl(out);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_GT(d.pages[0].Count(), 1000);
  }
}

}  // namespace

// The writer's command traces (level 5) follow bit 4 of the last DBGM value, whatever level
// mask the log was opened with: the engine's own lines stay.
TEST_F(RpdlJob, CommandTracesFollowTheWriterBitOfDbgm) {
  const std::pair<const char*, bool> rows[] = {
      {"", true}, {"/{DBGM 15}/", false}, {"/{DBGM 16}/", true}};
  for (const auto& [dbgm, traced] : rows) {
    SCOPED_TRACE(dbgm);
    const std::string lines = paxtest::InvoiceJobLog(home, "RPDL2", dbgm);
    EXPECT_NE(lines.find("KyEndPage"), std::string::npos);
    EXPECT_EQ(lines.find("(Pctl_POS) X=[") != std::string::npos, traced);
  }
}
