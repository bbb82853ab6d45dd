// liblips3out.so through the print API, as an application prints, with [Printer]
// Device=LIPS3 to a FILE: port: the job framing of each emulation level (the job start, one
// overlay definition per job start, every page over overlay 0, the job end), the spool
// documents of page spool mode each complete, the invoice decoded (testing/pdl) with its codes
// read back by zbarimg, the barcode absent at level 2,
// a 24-bit BMP image field refused with -200, a missing form's status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/bmp.h"
#include "testing/sample_forms.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

const std::string kOverlay = "\x1b[1;0;0&s";  // ESC [1; v(0) ; v(0) &s
const std::string kPageOn = "\x1b[1;0&w";
// A raster of the 5-value header at the given resolution.
std::string RasterAt(int dpi) { return ";" + std::to_string(dpi) + ";0;"; }

class Lips3Job : public paxtest::HomeTest {
 protected:
  printjob::JobResult Run(const std::string& name, const std::string& emulate, bool job_spool,
                         const std::vector<printjob::Page>& pages, const std::string& port = "",
                         const std::string& more = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "LIPS3";
    spec.jobSpool = job_spool;
    spec.output = port.empty() ? home.Path(name + ".prn") : "";
    spec.port = port;
    spec.moreIni = "[LIPS3]\nEmulate=" + emulate + "\n" + more;
    spec.pages = pages;
    printjob::JobResult r = printjob::RunJob(spec);
    out_ = port.empty() ? paxtest::ReadAll(spec.output) : "";
    return r;
  }
  std::vector<printjob::Page> Invoice() {
    return printjob::ReadDataFile(paxtest::SourcePath("samples/data/invoice.txt"),
                                 paxtest::SourcePath("samples/forms/invoice.frm"));
  }
  std::string out_;
};

TEST_F(Lips3Job, FramingByLevel) {
  struct Row {
    const char* emulate;
    std::string start, end;
    bool barcode;
  } rows[] = {
      {"0", "\x1b%@\x1bP31;300J\x1b\\\x1b<\x1b[11h", "\x1bP0J\x1b\\", true},
      {"2", "\x1b<\x1b[11h\x1b[7 I", "\x1b<", false},
      // Outside 0..2: LIPS III; the invoice breaks the LIPS2+ restrictions, so 1 prints it as
      // LIPS III too.
      {"3", "\x1b%@\x1bP31;300J\x1b\\\x1b<\x1b[11h", "\x1bP0J\x1b\\", true},
      {"-1", "\x1b%@\x1bP31;300J\x1b\\\x1b<\x1b[11h", "\x1bP0J\x1b\\", true},
      {"1", "\x1b%@\x1bP31;300J\x1b\\\x1b<\x1b[11h", "\x1bP0J\x1b\\", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.emulate);
    std::vector<printjob::Page> pages = Invoice();
    printjob::JobResult res = Run(std::string("lvl") + r.emulate, r.emulate, true, pages);
    ASSERT_GT(res.init, 0);
    EXPECT_EQ(res.quit, 0);
    ASSERT_FALSE(out_.empty());
    EXPECT_EQ(out_.compare(0, r.start.size(), r.start), 0);
    EXPECT_EQ(out_.substr(out_.size() - r.end.size()), r.end);
    EXPECT_EQ(CountOf(out_, "\x1b%@"), r.barcode ? 1u : 0u);  // the job header only at level 0
    EXPECT_EQ(CountOf(out_, kOverlay), 1u);
    EXPECT_GE(CountOf(out_, kPageOn), 1u);
    // The invoice's barcode is the only raster at 300 dpi of level 0; level 2 has no
    // barcode and its rasters (the QR code) are at 240 dpi.
    if (r.barcode) {
      EXPECT_NE(out_.find(RasterAt(300)), std::string::npos);
    } else {
      EXPECT_EQ(out_.find(RasterAt(300)), std::string::npos);
    }
  }
}

// The invoice decodes with no byte left over; zbarimg reads its barcode and QR code off the
// decoded page at levels 0 and 1 (the invoice prints as LIPS III there), and only the QR code
// at level 2.
TEST_F(Lips3Job, CodesReadBackFromTheDecodedPage) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  for (const char* emulate : {"0", "1", "2"}) {
    SCOPED_TRACE(emulate);
    ASSERT_GT(Run(std::string("codes") + emulate, emulate, true, Invoice()).init, 0);
    pdl::Decoded d = pdl::DecodeLips(out_);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_FALSE(d.pages.empty());
    std::string pbm = home.Path(std::string("codes") + emulate + ".pbm");
    FILE* f = fopen(pbm.c_str(), "wb");
    std::string bytes = d.pages[0].Pbm();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", pbm});
    EXPECT_NE(z.out.find("QR-Code:INV-2026-0417"), std::string::npos) << z.out;
    EXPECT_EQ(z.out.find("CODE-128:INV-2026-0417") != std::string::npos,
              std::string(emulate) != "2")
        << z.out;
  }
}

TEST_F(Lips3Job, PageSpoolDocumentsAreComplete) {
  std::vector<printjob::Page> pages = Invoice();
  pages.push_back(pages[0]);
  pages.back().form.clear();
  paxtest::Listener printer;
  printjob::JobResult res = Run("page", "0", false, pages, printer.Url());
  ASSERT_GT(res.init, 0);
  EXPECT_EQ(res.quit, 0);
  // Each batch's document holds the job start, the overlay and its page; the job end is a
  // last document of its own.
  std::vector<std::string> docs = printer.Docs(1);
  ASSERT_EQ(docs.size(), pages.size() + 1);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(docs[i].rfind("\x1b%@\x1bP31;300J", 0), 0u) << i;
    EXPECT_EQ(CountOf(docs[i], kOverlay), 1u) << i;
    EXPECT_EQ(CountOf(docs[i], kPageOn), 1u) << i;
  }
  EXPECT_EQ(docs.back().find("\x1bP0J\x1b\\"), docs.back().size() - 6);
}

// The banner page, printed before the job, takes its tray through the [LIPS3] tray table of
// QZRSRCDV.INI, as the job's own start does (it read the LIPS IV table, never filled here, and
// always went to tray 0).
TEST_F(Lips3Job, BannerTrayGoesThroughTheTrayTable) {
  struct Row {
    const char* name;
    int tray;
    const char* sources;
    const char* source_command;
  } rows[] = {
      {"keyed", 1, "[LIPS3]\nPaperDev0=0\nPaperDev1=7\n", "\x1b[7q"},
      {"no keys", 2, "", "\x1b[2q"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string name = std::string("banner") + std::to_string(r.tray);
    std::filesystem::create_directories(home.Path(name));
    home.WriteIni(name + "/QZRSRCDV.INI", r.sources);
    printjob::JobResult res =
        Run(name, "0", true, Invoice(), "",
            "[Banner]\nBannerFlg=1\nBannerTiming=0\nBannerTray=" + std::to_string(r.tray) + "\n");
    EXPECT_EQ(res.quit, 0);
    const std::string banner = std::string("\x1b%@\x1bP31;300J\x1b\\\x1b<\x1b[11h") + r.source_command;
    EXPECT_EQ(out_.rfind(banner, 0), 0u) << out_.substr(0, 40);
    pdl::Decoded d = pdl::DecodeLips(out_);
    EXPECT_TRUE(d.ok()) << d.error << " at " << d.offset;
  }
}

TEST_F(Lips3Job, DeepPictureAndMissingForm) {
  home.WriteFile("DEEP.BMP", paxtest::BlackBmp24(8, 8));
  printjob::Page page = paxtest::ImageFieldPage(home, home.Path("DEEP.BMP"));
  printjob::JobResult res = Run("deep", "0", true, {page});
  ASSERT_EQ(res.endPage.size(), 1u);
  EXPECT_EQ(res.endPage[0], -200);
  EXPECT_EQ(out_.find(RasterAt(300)), std::string::npos);

  page.form = home.Path("NOFORM.FRM");
  res = Run("missing", "0", true, {page});
  ASSERT_EQ(res.setForm.size(), 1u);
  EXPECT_LT(res.setForm[0], 0);
  EXPECT_TRUE(out_.empty());
}

// At level 1 every form is judged on its own: a form with a 10-point field prints as LIPS III
// (with its log line), the next, which meets the LIPS2+ restrictions, as LIPS2+ again. Each job
// ends as it started, though the level changes with the READ before the batch that ends it.
TEST_F(Lips3Job, LevelOneJudgesEveryForm) {
  const std::string field =
      "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 %d 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
      "\"1\" -1 0 0 0 0 0 \"\" 0\r\n";
  for (int size : {100, 96}) {
    char line[256];
    snprintf(line, sizeof line, field.c_str(), size);
    home.WriteIni("F" + std::to_string(size) + ".FRM",
                  std::string("Page 2 0 0 1 0 0 1 1 \"lvl\"\r\n") + line);
  }
  std::vector<printjob::Page> pages(2);
  pages[0].form = home.Path("F100.FRM");
  pages[1].form = home.Path("F96.FRM");
  for (printjob::Page& p : pages) p.values.push_back({"NAME", 0, "LIPS", false});
  const std::string log = home.Path("judge") + "/debug.log";
  printjob::JobSpec spec;
  spec.home = home.Path("judge");
  spec.kind = "LIPS3";
  spec.output = home.Path("judge.prn");
  spec.moreIni =
      "[LIPS3]\nEmulate=1\n[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n";
  spec.pages = pages;
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  EXPECT_EQ(r.quit, 0);
  const std::string out = paxtest::ReadAll(spec.output);
  // The LIPS III job, its page and its end, then the LIPS2+ job.
  const std::string lips3_end = "\f\x1b[0;0&w\x1bP0J\x1b\\";
  size_t end3 = out.find(lips3_end);
  ASSERT_NE(end3, std::string::npos);
  EXPECT_EQ(out.rfind("\x1bP31;300J", end3), 3u);  // after ESC %@
  EXPECT_EQ(out.find("\x1b<\x1b[11h\x1b[7 I", end3), end3 + lips3_end.size());
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b<");
  EXPECT_EQ(CountOf(out, kOverlay), 2u);
  const std::string text = paxtest::ReadAll(log);
  // <<< LIPSｴﾐｭﾚｰｼｮﾝ Lvl[1] Mode[LIPS3] >>>, then Mode[LIPS2+]
  size_t fell = text.find("\xB4\xD0\xAD\xDA\xB0\xBC\xAE\xDD Lvl[1] Mode[LIPS3] >>>");
  ASSERT_NE(fell, std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("\xB4\xD0\xAD\xDA\xB0\xBC\xAE\xDD Lvl[1] Mode[LIPS2+] >>>", fell),
            std::string::npos);
}

// Stacked pages ("/{STKP}/"): one job start, one overlay, every page over it, the page end and
// the job end after the last, in job spool mode (the job end closes them) and in page spool
// mode (their own document, and no other after it).
TEST_F(Lips3Job, StackedPagesAreOneFramedJob) {
  home.WriteIni("STACK.FRM",
                "Page 2 0 0 1 0 0 1 2 \"stk\"\r\n"
                "Line 1 2 0 400 400 2400 400 0 \"11\" 0 0\r\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"11\" -1 0 0 0 0 0 \"\" 0\r\n");
  printjob::Page page;
  page.form = home.Path("STACK.FRM");
  page.before = {"/{STKD}/", "/{STKM 1}/"};
  page.values.push_back({"NAME", 0, "STACKED", false});
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    paxtest::Listener printer;
    printjob::JobSpec spec;
    spec.home = home.Path(job_spool ? "stackjob" : "stackpage");
    spec.kind = "LIPS3";
    spec.jobSpool = job_spool;
    spec.port = printer.Url();
    spec.pages = {page};
    spec.atEnd = {"/{STKP 1,1}/", "/{STKD}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    EXPECT_EQ(r.quit, 0);
    std::vector<std::string> docs = printer.Docs(1);
    ASSERT_EQ(docs.size(), 1u);
    const std::string& out = docs[0];
    EXPECT_EQ(out.rfind("\x1b%@\x1bP31;300J", 0), 0u);
    EXPECT_EQ(CountOf(out, kOverlay), 1u);
    EXPECT_EQ(CountOf(out, kPageOn), 1u);
    const std::string end = "\f\x1b[0;0&w\x1bP0J\x1b\\";  // the last page, then the ends
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    pdl::Decoded d = pdl::DecodeLips(out);
    ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    ASSERT_EQ(d.pages.size(), 2u);  // the page's two parts
    for (const pdl::Page& p : d.pages) {
      std::string text;
      for (const pdl::Cell& c : p.cells) text += c.code;
      EXPECT_EQ(text, "STACKED");
    }
  }
}

}  // namespace
