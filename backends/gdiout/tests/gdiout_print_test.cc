// gdiout through the print API, as an application prints to a printer: the sample forms go to
// a queue of a private cupsd (its device a socket of this test), one CUPS job per page or per
// job as [SpoolMode] Mode says. What arrives is read back by qpdf, pdfinfo and pdftoppm, and
// compared with pdfout's rendering of the same job; the options CUPS keeps for a job (its
// media and media-source) are read back with ipptool. The error roads: a printer that does not
// exist, a CUPS server that does not answer, a job cancelled in the abort procedure. Then the
// verbs and settings of this back-end: the palette test page, ResetPaperInfo, and ADJT on
// screen output.
#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <tuple>
#include <set>
#include <vector>

#include "log_lines.h"
#include "metafile_builder.h"
#include "page_ink.h"
#include "testing/print_job.h"
#include "testing/weight_fonts.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "platform/sjis.h"
#include "testing/bmp.h"
#include "testing/cupsd.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;
using gditest::BoxOf;
using gditest::Ink;
using gditest::InkBox;
using gditest::ReadInk;
using gditest::ReadPnm;
using gditest::Unmatched;

struct Sample {
  const char* name;
};
const Sample kSamples[] = {{"invoice"}, {"delivery_slip"}, {"address_labels"}};

std::vector<printjob::Page> SamplePages(const std::string& name) {
  return printjob::ReadDataFile(paxtest::SourcePath("samples/data/" + name + ".txt"),
                               paxtest::SourcePath("samples/forms/" + name + ".frm"));
}

int PdfPages(const std::string& path) {
  paxtest::ToolResult r = paxtest::RunTool({"pdfinfo", path});
  size_t at = r.out.find("Pages:");
  return at == std::string::npos ? -1 : atoi(r.out.c_str() + at + 6);
}

// The blank-separated words of a line, one blank between them.
std::string Words(const std::string& line) {
  std::string words;
  for (size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
    size_t end = line.find(' ', at);
    words += (words.empty() ? "" : " ") + line.substr(at, end - at);
    at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
  }
  return words;
}

// crop: x, y, w, h in pixels of the render (all 0: the whole page); ink: grey below it.
struct Crop {
  int x = 0, y = 0, w = 0, h = 0;
};
// A page rendered whole (grey, w x h); empty when pdftoppm failed.
struct Grey {
  int w = 0, h = 0;
  std::string px;
};
// pdftoppm's crop (-x -y -W -H) gives the very pixels of the whole page's render there, so
// one render of a page serves all its crops: kept by the file's bytes, page and resolution
// (each start of pdftoppm reads the file and its fonts again, which costs more than the
// small pages these tests draw).
const Grey& WholePage(const std::string& pdf, int page, int dpi, const std::string& stem) {
  static std::map<std::tuple<std::string, int, int>, Grey> kept;
  auto key = std::make_tuple(paxtest::ReadAll(pdf), page, dpi);
  auto known = kept.find(key);
  if (known != kept.end()) return known->second;
  paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(dpi), "-f", std::to_string(page),
                    "-l", std::to_string(page), "-singlefile", pdf, stem});
  Grey g;
  g.px = ReadPnm(stem + ".pgm", &g.w, &g.h);
  std::remove((stem + ".pgm").c_str());
  if (g.w <= 0 || g.h <= 0 || g.px.size() < static_cast<size_t>(g.w) * g.h) g = Grey();
  return kept.emplace(std::move(key), std::move(g)).first->second;
}
// The page (or its crop, cut to the page as pdftoppm cuts it) as ink; the grey is left in
// stem.pgm, as pdftoppm would write it.
Ink Render(const std::string& pdf, int page, int dpi, const std::string& stem, Crop crop = {},
           int ink_below = 160) {
  const Grey& whole = WholePage(pdf, page, dpi, stem);
  if (whole.w == 0) return Ink();
  Crop c = crop.w > 0 ? crop : Crop{0, 0, whole.w, whole.h};
  if (c.h <= 0) c.h = whole.h;  // as pdftoppm takes -H 0
  c.x = std::clamp(c.x, 0, whole.w), c.y = std::clamp(c.y, 0, whole.h);
  c.w = std::min(c.w, whole.w - c.x), c.h = std::min(c.h, whole.h - c.y);
  std::string grey;
  grey.reserve(static_cast<size_t>(c.w) * c.h);
  for (int y = c.y; y < c.y + c.h; ++y)
    grey.append(whole.px, static_cast<size_t>(y) * whole.w + c.x, static_cast<size_t>(c.w));
  std::ofstream(stem + ".pgm", std::ios::binary)
      << "P5\n" << c.w << " " << c.h << "\n255\n" << grey;
  return ReadInk(stem + ".pgm", ink_below);
}
class GdioutPrint : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    if (!paxtest::HaveTool("cupsd") || geteuid() != 0) {
      if (getenv("CI")) FAIL() << "cupsd (as root) is needed";
      GTEST_SKIP() << "cupsd needs root to drop to the lp user";
    }
    cups_ = std::make_unique<paxtest::PrivateCupsd>(home);
    ASSERT_TRUE(cups_->running());
    std::string err;
    ASSERT_TRUE(cups_->AddQueue("office", device_.Url(), &err)) << err;
  }

  printjob::JobSpec Spec(const std::string& name, int spool_mode, const std::string& extra = "") {
    printjob::JobSpec spec;
    spec.home = home.Path("job");
    spec.kind = "PRINTER";
    // No [Emulate] Fax: only fax output needs a fax program.
    spec.moreIni = "[Emulate]\nPrinterPorts=office\n" + extra + "[SpoolMode]\nMode=" +
                   std::to_string(spool_mode) + "\n" + DebugKeys();
    spec.pages = SamplePages(name);
    return spec;
  }

  // The same job through pdfout; its page count.
  int PdfoutPages(const std::string& name, const std::string& out) {
    printjob::JobSpec spec;
    spec.home = home.Path("pdf-" + name);
    spec.output = out;
    spec.pages = SamplePages(name);
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_TRUE(r.ok()) << name;
    return PdfPages(out);
  }

  // The debug log of the jobs, shown when a check fails.
  std::string DebugKeys() const {
    return "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + home.Path("debug.log") + "\n";
  }
  // The log's level-6 lines too.
  static void LogLevel6(printjob::JobSpec* spec) {
    for (size_t at = spec->moreIni.find("Level=31"); at != std::string::npos;
         at = spec->moreIni.find("Level=31", at + 8))
      spec->moreIni.replace(at, 8, "Level=63");
  }
  std::string DebugLog() const { return plat::SjisToUtf8(paxtest::ReadAll(home.Path("debug.log"))); }
  // The job's resolution line "解像度=[dpi,...]", not the set-up line's ",解像度=[...]".
  bool ResolutionLogged(int dpi) const {
    const std::string log = DebugLog(), want = "解像度=[" + std::to_string(dpi) + ",";
    for (size_t at = log.find(want); at != std::string::npos; at = log.find(want, at + 1))
      if (at == 0 || log[at - 1] != ',') return true;
    return false;
  }

  // One attribute of a job as the server keeps it ("" when the job has none).
  std::string JobAttribute(int job, const char* name, const std::string& queue = "office") {
    ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/printers/" + queue;
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(req, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t* resp = cupsDoRequest(CUPS_HTTP_DEFAULT, req, "/");
    std::string out;
    if (ipp_attribute_t* a = resp ? ippFindAttribute(resp, name, IPP_TAG_ZERO) : nullptr) {
      char buf[256];
      ippAttributeString(a, buf, sizeof buf);
      out = buf;
    }
    ippDelete(resp);
    return out;
  }

  // The same as ipptool reads it from the server (Get-Job-Attributes over the server's socket):
  // the value's text, "" when the job has none.
  std::string IppJobAttribute(int job, const char* name, const std::string& queue = "office") {
    home.WriteFile("get-job.test",
                   "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                   " ATTR charset attributes-charset utf-8\n"
                   " ATTR naturalLanguage attributes-natural-language en\n"
                   " ATTR uri printer-uri $uri\n ATTR integer job-id $job_id\n"
                   " ATTR keyword requested-attributes " +
                       std::string(name) + "\n}\n");
    std::string host;
    for (char c : cups_->socket()) host += c == '/' ? std::string("%2F") : std::string(1, c);
    paxtest::ToolResult r =
        paxtest::RunTool({"ipptool", "-tv", "-d", "job_id=" + std::to_string(job),
                          "ipp://" + host + "/printers/" + queue, home.Path("get-job.test")});
    const std::string head = std::string(" ") + name + " (";
    size_t at = r.out.find(head);
    if (at == std::string::npos) return "";
    size_t eq = r.out.find(" = ", at), nl = r.out.find('\n', at);
    return eq < nl ? r.out.substr(eq + 3, nl - eq - 3) : "";
  }

  std::vector<std::string> Jobs(const char* which) {
    paxtest::ToolResult r =
        paxtest::RunTool({"lpstat", "-h", cups_->socket(), "-W", which, "-o", "office"});
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < r.out.size()) {
      size_t nl = r.out.find('\n', at);
      if (nl == std::string::npos) nl = r.out.size();
      if (nl > at) lines.push_back(r.out.substr(at, nl - at));
      at = nl + 1;
    }
    return lines;
  }

  paxtest::Listener device_;
  std::unique_ptr<paxtest::PrivateCupsd> cups_;
};

// Per-page documents: one CUPS job per page; a job document: all pages in one job. Every
// document passes qpdf --check and has the pages pdfout makes of the same job.
TEST_F(GdioutPrint, SampleFormsOneJobPerPageOrPerJob) {
  PAXTEST_REQUIRE_TOOL("qpdf");
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  size_t docs_before = 0;
  size_t jobs_seen = 0;
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    int pages = PdfoutPages(s.name, home.Path(std::string(s.name) + ".pdf"));
    ASSERT_GT(pages, 0);
    for (int mode : {0, 1}) {
      SCOPED_TRACE(mode);
      printjob::JobResult r = printjob::RunJob(Spec(s.name, mode));
      ASSERT_GT(r.init, 0);
      for (int e : r.endPage) EXPECT_EQ(e, 0) << DebugLog();
      EXPECT_EQ(r.quit, 0);
      size_t want = mode == 0 ? static_cast<size_t>(pages) : 1;
      std::vector<std::string> docs = device_.Docs(docs_before + want);
      ASSERT_EQ(docs.size(), docs_before + want);
      int total = 0;
      for (size_t i = docs_before; i < docs.size(); ++i) {
        std::string path = home.Path("got.pdf");
        home.WriteFile("got.pdf", docs[i]);
        paxtest::ToolResult q = paxtest::RunTool({"qpdf", "--check", path});
        EXPECT_EQ(q.exit_code, 0) << q.out << q.err;
        total += PdfPages(path);
        if (mode == 0) {
          EXPECT_EQ(PdfPages(path), 1);
        }
      }
      EXPECT_EQ(total, pages);
      // Each document's start and each page's end in the log.
      const std::string log = DebugLog();
      EXPECT_NE(log.find("<STD_Init> StartDoc ... lpszDocName=["), std::string::npos);
      EXPECT_NE(log.find("<STD_End> End ...\r\n"), std::string::npos);
      docs_before = docs.size();
      jobs_seen += want;
    }
  }
  // lpstat lists every job, completed.
  EXPECT_EQ(Jobs("completed").size(), jobs_seen);
}

// The pages CUPS received and pdfout's pages of the same job, rendered by pdftoppm, carry
// the same ink: text, lines and boxes within two pixels at 50 dpi.
TEST_F(GdioutPrint, PagesMatchPdfoutRendering) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    std::string ref = home.Path(std::string(s.name) + ".pdf");
    ASSERT_GT(PdfoutPages(s.name, ref), 0);
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(Spec(s.name, 1));
    ASSERT_EQ(r.quit, 0);
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    home.WriteFile("gdi.pdf", docs.back());
    Ink want = Render(ref, 1, 50, home.Path("want"));
    Ink got = Render(home.Path("gdi.pdf"), 1, 50, home.Path("got"));
    if (const char* keep = getenv("GDITEST_KEEP")) {
      fs::copy_file(home.Path("want.pgm"), std::string(keep) + "/" + s.name + "-pdfout.pgm",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(home.Path("got.pgm"), std::string(keep) + "/" + s.name + "-gdiout.pgm",
                    fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(got.w, want.w);
    ASSERT_EQ(got.h, want.h);
    EXPECT_GT(want.Count(), 1000);
    EXPECT_LT(Unmatched(want, got, 2), 0.08) << "pdfout ink missing on the printed page";
    EXPECT_LT(Unmatched(got, want, 2), 0.08) << "printed ink pdfout does not have";
  }
}

// Three pages of the delivery slip, the form set on the first only.
std::vector<printjob::Page> ThreeSlipsFormOnce() {
  std::vector<printjob::Page> pages;
  for (int n = 0; n < 3; ++n) {
    printjob::Page page = SamplePages("delivery_slip")[0];
    if (n > 0) page.form.clear();
    pages.push_back(page);
  }
  return pages;
}

// The form set once and three pages: every page prints, as one CUPS job each in Mode 0 and as
// one job of three pages in Mode 1, to a printer and through the PC-FAX route (whose driver
// names its printer, here a queue of the same device). A page loop that set the writer up for
// a new form only lost pages 2 and 3 in Mode 0, each answering 0.
TEST_F(GdioutPrint, FormSetOncePrintsEveryPage) {
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  std::string err;
  ASSERT_TRUE(cups_->AddQueue("pcfax", device_.Url(), &err)) << err;
  const std::string drivers = home.Path("drivers");
  fs::create_directories(drivers + "/3");
  fs::create_symlink(PCFAX_STANDIN, drivers + "/3/libfaxlnk32.so");
  size_t docs_before = 0;
  for (bool fax : {false, true}) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(fax ? "PC-FAX" : "PRINTER") + " mode " + std::to_string(mode));
      std::vector<int> ends;
      int quit = 0;
      if (!fax) {
        printjob::JobSpec spec = Spec("delivery_slip", mode);
        spec.pages = ThreeSlipsFormOnce();
        printjob::JobResult r = printjob::RunJob(spec);
        ASSERT_GT(r.init, 0);
        ends = r.endPage;
        quit = r.quit;
      } else {
        // The PC-FAX route as an application runs it: the recipients first, then the pages.
        home.WriteIni("WIN.INI", "[Devices]\npcfax=TAVEL  PC FAX,PCFAX1:\n");
        home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PCFAX\nPort=PCFAX1:\n[Emulate]\n"
                                      "Output=OTHER\n[PCFAX]\nDriverDirectory=" + drivers +
                                      "\n[SpoolMode]\nMode=" + std::to_string(mode) + "\n" +
                                      DebugKeys());
        int h = KyInit();
        ASSERT_GT(h, 0) << DebugLog();
        ASSERT_EQ(KyStartSendFax(h, "0311 0322", ""), 0) << DebugLog();
        for (const printjob::Page& page : ThreeSlipsFormOnce()) {
          if (!page.form.empty()) {
            ASSERT_EQ(KySetForm(h, page.form.c_str(), 1), 0);
          }
          for (const printjob::FieldValue& v : page.values)
            v.repeat > 0 ? KysOutn(h, v.field.c_str(), v.repeat, v.text.c_str())
                         : KysOut(h, v.field.c_str(), v.text.c_str());
          ends.push_back(KyEndPage(h));
        }
        EXPECT_EQ(KyEndSendFax(h), 0) << DebugLog();
        quit = KyQuit(h);
      }
      EXPECT_EQ(ends, std::vector<int>(3, 0)) << DebugLog();
      EXPECT_EQ(quit, 0);
      size_t want = mode == 0 ? 3 : 1;
      std::vector<std::string> docs = device_.Docs(docs_before + want);
      ASSERT_EQ(docs.size(), docs_before + want) << DebugLog();
      int total = 0;
      for (size_t i = docs_before; i < docs.size(); ++i) {
        home.WriteFile("got.pdf", docs[i]);
        total += PdfPages(home.Path("got.pdf"));
      }
      EXPECT_EQ(total, 3);
      docs_before = docs.size();
      unlink(home.Path("debug.log").c_str());
    }
  }
}

// The document name (Shift-JIS inside) reaches CUPS as the job's title in UTF-8, as the raw
// road sends it.
TEST_F(GdioutPrint, JobTitleInUtf8) {
  printjob::JobSpec spec = Spec("delivery_slip", 1);
  spec.docName = plat::Utf8ToSjis("請求書 第1号");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.quit, 0) << DebugLog();
  ASSERT_EQ(device_.Docs(1).size(), 1u);
  cups_job_t* jobs = nullptr;
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "office", 0, CUPS_WHICHJOBS_ALL);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(jobs[0].title, "請求書 第1号");
  cupsFreeJobs(n, jobs);
}

// A printer that does not exist, a CUPS server that does not answer and a queue that takes no
// jobs fail every page and the job's end with -102 (printer device); nothing reaches the
// device. The dead server is
// named as such in the log, not as a printer that does not exist.
TEST_F(GdioutPrint, MissingPrinterAndDeadServerFailTheDevice) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // [SpoolMode] ErrorDisp 1 (here with Mode 1) adds the spool-error box to the device's
    // (with no display, a level-1 log line).
    printjob::JobSpec spec = Spec("delivery_slip", mode);
    spec.moreIni = "[Emulate]\nPrinterPorts=nosuch\n[SpoolMode]\nMode=" +
                   std::to_string(mode) + "\nErrorDisp=" + std::to_string(mode) + "\n" +
                   DebugKeys();
    spec.pages = ThreeSlipsFormOnce();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_GT(r.init, 0);
    EXPECT_EQ(r.endPage, std::vector<int>(3, -102));
    EXPECT_EQ(r.quit, -102);
    EXPECT_EQ(DebugLog().find("スプールへの書込みエラーが発生しました。(ｴﾗｰｺｰﾄﾞ=[") !=
                  std::string::npos,
              mode == 1)
        << DebugLog();
    unlink(home.Path("debug.log").c_str());

    unlink(home.Path("debug.log").c_str());
    std::string live = cups_->socket();
    setenv("CUPS_SERVER", home.Path("no-server.sock").c_str(), 1);
    spec = Spec("delivery_slip", mode);
    spec.pages = ThreeSlipsFormOnce();
    r = printjob::RunJob(spec);
    setenv("CUPS_SERVER", live.c_str(), 1);
    EXPECT_EQ(r.endPage, std::vector<int>(3, -102));
    EXPECT_EQ(r.quit, -102);
    std::string log = DebugLog();
    EXPECT_NE(log.find("No CUPS server answered"), std::string::npos) << log;
    EXPECT_EQ(log.find("does not exist"), std::string::npos) << log;
    unlink(home.Path("debug.log").c_str());

    // A queue that takes no jobs: the printer opens, no document starts. In Mode 1 the pages
    // after the first have no document either, and say so rather than print nothing with 0.
    paxtest::RunTool({"cupsreject", "-h", cups_->socket(), "office"});
    spec = Spec("delivery_slip", mode);
    spec.pages = ThreeSlipsFormOnce();
    r = printjob::RunJob(spec);
    paxtest::RunTool({"cupsaccept", "-h", cups_->socket(), "office"});
    EXPECT_EQ(r.endPage, std::vector<int>(3, -102)) << DebugLog();
    EXPECT_EQ(r.quit, -102);
    unlink(home.Path("debug.log").c_str());
  }
  EXPECT_TRUE(device_.Docs(0).empty());
}

// Paper, tray and orientation go with the job as PWG options (kept in the job's control file
// of the private server). A tray outside the paper-source map takes entry 0 (no bin in the
// default map) rather than reading beside the map. A fax job whose [Emulate] Fax names no known
// program is refused with message 462, while printer jobs need no fax program at all (every
// test above has none).
TEST_F(GdioutPrint, PaperAndTrayGoWithTheJob) {
  struct Case {
    int size, landscape, tray;
    const char* media;
    const char* source;  // null: none
    const char* duplex = "";  // the DUPL command before the data, "" none
    const char* sides = "one-sided";
  } const cases[] = {
      {2, 0, 2, "iso_a4_210x297mm", "middle"},  // default map: tray 2 is the middle bin
      {3, 1, 4, "iso_a3_297x420mm", "manual"},
      {5, 0, 40, "jis_b4_257x364mm", nullptr},  // past the map
      {4, 0, -3, "jis_b5_182x257mm", nullptr},  // before it
      // Duplex mode 1 turns the back over the page's top edge (the short edge of a portrait
      // sheet, the long edge of a landscape one); modes 2 and 3 over its side.
      {2, 0, 2, "iso_a4_210x297mm", "middle", "/{DUPL 1,0}/", "two-sided-short-edge"},
      {3, 1, 4, "iso_a3_297x420mm", "manual", "/{DUPL 1,0}/", "two-sided-long-edge"},
      {2, 0, 2, "iso_a4_210x297mm", "middle", "/{DUPL 2,0}/", "two-sided-long-edge"},
      {3, 1, 4, "iso_a3_297x420mm", "manual", "/{DUPL 3,0}/", "two-sided-short-edge"},
      {2, 0, 2, "iso_a4_210x297mm", "middle", "/{DUPL 0,0}/", "one-sided"},
      {2, 0, 2, "iso_a4_210x297mm", "middle", "/{DUPL -1,0}/", "one-sided"},  // no override
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tray);
    std::string form = "Page " + std::to_string(c.size) + " " + std::to_string(c.landscape) +
                       " 0 " + std::to_string(c.tray) + " 0 0 1 1 \"T\"\n"
                       "Field 1 name 0 40 1 1 1 1 3000 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 "
                       "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
    home.WriteIni("T.FRM", form);
    printjob::JobSpec spec = Spec("delivery_slip", 0);
    spec.pages.clear();
    printjob::Page page;
    page.form = home.Path("T.FRM");
    page.values.push_back({"name", 0, "TRAY", false});
    if (*c.duplex) page.before.push_back(c.duplex);
    spec.pages.push_back(page);
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0) << DebugLog();
    ++job;
    EXPECT_EQ(JobAttribute(job, "media"), c.media);
    EXPECT_EQ(JobAttribute(job, "media-source"), c.source ? c.source : "");
    EXPECT_EQ(JobAttribute(job, "orientation-requested"), c.landscape ? "landscape" : "portrait");
    EXPECT_EQ(JobAttribute(job, "sides"), c.sides) << c.duplex;
  }
  const size_t jobs = std::size(cases);
  EXPECT_EQ(device_.Docs(jobs).size(), jobs);

  printjob::JobSpec fax = Spec("delivery_slip", 0, "Fax=CoolFax\n");
  fax.kind = "FAX";
  fax.pages.resize(1);
  printjob::RunJob(fax);
  EXPECT_NE(DebugLog().find("ＦＡＸ名称に誤りがあります。(CoolFax)"), std::string::npos);
  EXPECT_EQ(device_.Docs(jobs).size(), jobs);
}

// A sheet of repeated copies (labels) with a QR code in the template: every label's code is
// made, at the printer's resolution (the queue's 600 dpi: a 400 x 400 symbol is 600 dots),
// although the first label is laid out before its page has set the resolution. A form
// without copies makes its code at the page.
TEST_F(GdioutPrint, QrCodesOfRepeatedCopiesAtThePrintersResolution) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  struct Case {
    const char* rensya;
    size_t codes;  // QR codes asked for
  } const cases[] = {
      {"RensyaInf 0 1000 500 110 210 1090 690 100 200 3100 4200 0 19\n", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rensya);
    home.WriteIni("L.FRM",
                  std::string("Page 2 0 0 1 0 0 1 1 \"L\"\n") + c.rensya +
                      "QRCode 150 250 400 400 2 1 0 0 0 0 0 qr1 0 0 null null 1\n"
                      "Field 1 code 0 20 1 1 1 1 1080 0 650 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" "
                      "\"\" \"\" \"111\" -1 0 0 0 0 0 0 \"\" 0 0\n");
    printjob::JobSpec spec = Spec("delivery_slip", 1);
    spec.pages.clear();
    for (const char* label : {"LABEL-1", "LABEL-2"}) {
      printjob::Page page;
      page.form = spec.pages.empty() ? home.Path("L.FRM") : "";
      page.values.push_back({"code", 0, label, false});
      spec.pages.push_back(page);
    }
    printjob::JobResult r = printjob::RunJob(spec);
    for (int e : r.endPage) EXPECT_EQ(e, 0) << DebugLog();
    const std::string log = DebugLog();
    std::vector<std::string> sizes;
    for (size_t at = log.find("CreateQRCode("); at != std::string::npos;
         at = log.find("CreateQRCode(", at + 1)) {
      size_t w = log.find("(Width=", at);
      if (w != std::string::npos) sizes.push_back(log.substr(w + 1, log.find(",ECC", w) - w - 1));
    }
    EXPECT_EQ(sizes, std::vector<std::string>(c.codes, "Width=600,Height=600")) << log;
    // The resolution taken in advance: the queue's, with its WIN.INI entry (none) logged.
    if (*c.rensya)
      for (const char* line :
           {"連写があるので解像度を先行取得!!", "PrinterName=[office], PrinterPorts=[]",
            "PrinterName=[office], 取得できた解像度=[600,600]"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    unlink(home.Path("debug.log").c_str());
    // Both labels' codes are on the sheet, each holding its label.
    if (*c.rensya) {
      std::vector<std::string> docs = device_.Docs(1);
      ASSERT_EQ(docs.size(), 1u);
      home.WriteFile("labels.pdf", docs[0]);
      const Grey& g = WholePage(home.Path("labels.pdf"), 1, 150, home.Path("labels"));
      ASSERT_GT(g.w, 0);
      std::ofstream(home.Path("labels.pgm"), std::ios::binary)
          << "P5\n" << g.w << " " << g.h << "\n255\n" << g.px;
      paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", home.Path("labels.pgm")});
      EXPECT_NE(z.out.find("QR-Code:LABEL-1"), std::string::npos) << z.out;
      EXPECT_NE(z.out.find("QR-Code:LABEL-2"), std::string::npos) << z.out;
    }
  }
}

// The cancel button of the printing dialog, pressed while the first page is drawn (here from
// the start-document callback): the page stops, the status is -101, and the job is cancelled
// in CUPS with nothing sent.
void* g_gdiout = nullptr;
void PressCancel(uint32_t, int) {
  auto dlg = reinterpret_cast<int (*)(void*, unsigned, uintptr_t, intptr_t)>(
      dlsym(g_gdiout, "AbortDlg"));
  if (dlg) dlg(nullptr, 0x0111, 2, 0);  // WM_COMMAND, the cancel button
}

TEST_F(GdioutPrint, CancelInTheAbortProcedureSendsNothing) {
  printjob::JobSpec spec = Spec("delivery_slip", 0, "UseAbortDoc=TRUE\n");
  std::vector<printjob::Page> pages = spec.pages;
  spec.pages.clear();
  printjob::RunJob(spec);  // leaves the settings folder of the job
  setenv("PAXMERE_HOME", spec.home.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  g_gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(g_gdiout, nullptr);
  auto set = reinterpret_cast<void (*)(void (*)(uint32_t, int), void (*)(uint32_t, int), int)>(
      dlsym(g_gdiout, "PM_SetCallbackAdr"));
  ASSERT_NE(set, nullptr);
  set(PressCancel, nullptr, 0);
  // The dialog procedure's answers: WM_INITDIALOG and WM_COMMAND handled, others not.
  auto dlg = reinterpret_cast<int (*)(void*, unsigned, uintptr_t, intptr_t)>(
      dlsym(g_gdiout, "AbortDlg"));
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg(nullptr, 0x0110, 0, 0), 1);
  EXPECT_EQ(dlg(nullptr, 0x0010, 0, 0), 0);  // WM_CLOSE
  ASSERT_EQ(KySetForm(h, pages[0].form.c_str(), 1), 0);
  for (const printjob::FieldValue& v : pages[0].values)
    if (!v.command && v.repeat == 0) KysOut(h, v.field.c_str(), v.text.c_str());
  EXPECT_EQ(KyEndPage(h), -101);
  set(nullptr, nullptr, 0);
  dlclose(g_gdiout);
  KyQuit(h);
  unsetenv("PAXMERE_HOME");
  EXPECT_TRUE(device_.Docs(0).empty());
  EXPECT_EQ(Jobs("completed").size(), 1u);  // the cancelled job, in the job history
  EXPECT_TRUE(Jobs("not-completed").empty());
}

// The print manager's byte-count callback: after every printed page, with the size of the
// job's document so far (growing from page to page, the whole document at most) and its
// user value; the debug log shows the job's state as CUPS has it.
std::vector<std::pair<uint32_t, int>> g_bytes;
void OnBytes(uint32_t bytes, int user) { g_bytes.push_back({bytes, user}); }

TEST_F(GdioutPrint, ByteCountCallbackAfterEveryPage) {
  printjob::JobSpec spec = Spec("delivery_slip", 1);
  spec.pages = ThreeSlipsFormOnce();
  std::vector<printjob::Page> pages = spec.pages;
  spec.pages.clear();
  printjob::RunJob(spec);  // leaves the settings folder of the job
  setenv("PAXMERE_HOME", spec.home.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  void* gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(gdiout, nullptr);
  auto set = reinterpret_cast<void (*)(void (*)(uint32_t, int), void (*)(uint32_t, int), int)>(
      dlsym(gdiout, "PM_SetCallbackAdr"));
  ASSERT_NE(set, nullptr);
  g_bytes.clear();
  set(nullptr, OnBytes, 4711);
  for (const printjob::Page& page : pages) {
    if (!page.form.empty()) {
      ASSERT_EQ(KySetForm(h, page.form.c_str(), 1), 0);
    }
    for (const printjob::FieldValue& v : page.values)
      v.repeat > 0 ? KysOutn(h, v.field.c_str(), v.repeat, v.text.c_str())
                   : KysOut(h, v.field.c_str(), v.text.c_str());
    EXPECT_EQ(KyEndPage(h), 0);
  }
  set(nullptr, nullptr, 0);
  dlclose(gdiout);
  EXPECT_EQ(KyQuit(h), 0);
  unsetenv("PAXMERE_HOME");
  std::vector<std::string> docs = device_.Docs(1);
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_EQ(g_bytes.size(), 3u) << DebugLog();
  for (size_t i = 0; i < g_bytes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_bytes[i].second, 4711);
    EXPECT_GT(g_bytes[i].first, i == 0 ? 0u : g_bytes[i - 1].first);
    EXPECT_LE(g_bytes[i].first, docs[0].size());
  }
  std::string log = DebugLog();
  EXPECT_NE(log.find("GetJob() JobID=["), std::string::npos) << log;
  // The first "Sts=[state]" of letters and parentheses.
  std::string state;
  for (size_t at = log.find("Sts=["); at != std::string::npos && state.empty();
       at = log.find("Sts=[", at + 1)) {
    size_t end = at + 5;
    auto in_state = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '(' || c == ')';
    };
    while (end < log.size() && in_state(log[end])) ++end;
    if (end > at + 5 && end < log.size() && log[end] == ']') state = log.substr(at + 5, end - at - 5);
  }
  ASSERT_FALSE(state.empty()) << log;
  EXPECT_TRUE(state == "pending" || state == "held" || state == "processing") << state;
}

// The palette test page: the fields P<n>_R ... P<n>_K of the form get palette entry n as
// decimal texts, CMYK worked out from RGB (black is pure K; otherwise K is a quarter of the
// smallest of C, M, Y and is taken out of each). Read back from the printed page.
TEST_F(GdioutPrint, PaletteTestPagePrintsThePalette) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  std::string form =
      "Page 2 0 0 0 0 0 1 1 \"T\"\nColor 255 0 0 0 0 0 128 128 128\n";
  const char* const kParts[] = {"R", "G", "B", "C", "M", "Y", "K"};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 7; ++k)
      form += "Field 1 P" + std::to_string(i) + "_" + kParts[k] + " 0 4 1 1 1 1 200 0 " +
              std::to_string(200 + 300 * k) + " " + std::to_string(400 + 300 * i) +
              " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  home.WriteIni("PAL.FRM", form);
  printjob::JobSpec spec = Spec("delivery_slip", 0);
  spec.pages.assign(1, printjob::Page{home.Path("PAL.FRM"), {}, {}, {"/{TPAL}/"}});
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], 0) << DebugLog();
  // A page without data prints nothing: the one document is the palette page.
  std::vector<std::string> docs = device_.Docs(1);
  ASSERT_EQ(docs.size(), 1u) << DebugLog();
  home.WriteFile("pal.pdf", docs[0]);
  paxtest::ToolResult t = paxtest::RunTool({"pdftotext", "-layout", home.Path("pal.pdf"), "-"});
  std::vector<std::string> rows;
  std::string row;
  for (char c : t.out + "\n") {
    if (c != '\n') {
      row += c;
      continue;
    }
    std::string words = Words(row);
    if (!words.empty() && words != "\f") rows.push_back(words);
    row.clear();
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"255 0 0 0 255 255 0", "0 0 0 0 0 0 255",
                                            "128 128 128 96 96 96 31"}))
      << t.out;
}

// A field with data on the page (a page without data prints nothing).
const char* const kTrayField =
    "Field 1 name 0 40 1 1 1 1 3000 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
    "0 0 0 0 0 0 \"\" 0 0\n";

// [Emulate] ResetPaperInfo in a job document: CUPS takes the paper per job, so a page whose
// paper differs from the open job's ends it and starts a job of its own (pages of the same
// paper stay together); without the key the job keeps its first paper for every page.
TEST_F(GdioutPrint, ResetPaperInfoStartsAJobPerPaper) {
  PAXTEST_REQUIRE_TOOL("ipptool");
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  const std::string field =
      "Field 1 name 0 8 1 1 1 1 1000 0 200 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
      "0 0 0 0 0 \"\" 0 0\n";
  home.WriteIni("A4.FRM", "Page 2 0 0 0 0 0 1 1 \"A4\"\n" + field);
  home.WriteIni("A3.FRM", "Page 3 1 0 0 0 0 1 1 \"A3\"\n" + field);
  struct Job {
    const char* media;
    const char* papers;  // pdfinfo's paper of each page
  };
  struct Case {
    const char* key;
    std::vector<Job> jobs;
  } const cases[] = {
      {"ResetPaperInfo=True\n", {{"iso_a4_210x297mm", "(A4)"}, {"iso_a3_297x420mm", "(A3)(A3)"}}},
      {"", {{"iso_a4_210x297mm", "(A4)(A4)(A4)"}}},
  };
  size_t seen = 0;
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    printjob::JobSpec spec = Spec("delivery_slip", 1, c.key);
    spec.pages = {printjob::Page{home.Path("A4.FRM"), {{"name", 0, "A4", false}}, {}, {}},
                  printjob::Page{home.Path("A3.FRM"), {{"name", 0, "A3", false}}, {}, {}},
                  printjob::Page{home.Path("A3.FRM"), {{"name", 0, "A3", false}}, {}, {}}};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.quit, 0) << DebugLog();
    EXPECT_EQ(r.endPage, std::vector<int>(3, 0));
    std::vector<std::string> docs = device_.Docs(seen + c.jobs.size());
    ASSERT_EQ(docs.size(), seen + c.jobs.size()) << DebugLog();
    for (size_t k = 0; k < c.jobs.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(IppJobAttribute(++job, "media"), c.jobs[k].media);
      home.WriteFile("paper.pdf", docs[seen + k]);
      paxtest::ToolResult info =
          paxtest::RunTool({"pdfinfo", "-f", "1", "-l", "9", home.Path("paper.pdf")});
      std::string papers;
      // "Page    n size:  w x h pts (A4)" lines: their paper names.
      for (size_t at = 0, nl; at < info.out.size(); at = nl + 1) {
        nl = info.out.find('\n', at);
        if (nl == std::string::npos) nl = info.out.size();
        std::string row = info.out.substr(at, nl - at);
        if (row.rfind("Page ", 0) == 0 && row.find(" size:") != std::string::npos)
          papers += row.substr(row.size() - 4);
      }
      EXPECT_EQ(papers, c.jobs[k].papers) << info.out;
    }
    seen = docs.size();
  }
}

// --- The printer set-up of a page -------------------------------------------------------------

// The size of a PDF's first page in points, from pdfinfo.
std::pair<double, double> PdfPagePoints(const std::string& path) {
  paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", path});
  size_t at = info.out.find("Page size:");
  double w = 0, h = 0;
  if (at != std::string::npos) sscanf(info.out.c_str() + at, "Page size: %lf x %lf", &w, &h);
  return {w, h};
}

// A reduction prints the A3 page on the reduction's paper (the job's media and the PDF's
// page) with everything drawn at its scale: kind 2 A4 at 70 %, kind 1 B4 at 88 %; no
// reduction keeps A3. MagnifyRatio shrinks the drawing but never the paper (the page of a
// job at 70 % was once 70 % of A3 too). The frame from (1, 1) to (10, 15) inches is measured
// on the rendered page.
TEST_F(GdioutPrint, ReductionDrawsTheReducedPageOnItsPaper) {
  PAXTEST_REQUIRE_TOOL("ipptool");
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  struct Case {
    int kind;
    const char* extra;
    const char* media;
    double w_mm, h_mm;  // the PDF's page
    int scale;          // percent
  } const cases[] = {
      {2, "", "iso_a4_210x297mm", 210, 297, 70},
      {1, "", "jis_b4_257x364mm", 257, 364, 88},
      {0, "", "iso_a3_297x420mm", 297, 420, 100},
      {0, "MagnifyRatio=70,70\n", "iso_a3_297x420mm", 297, 420, 70},
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.extra);
    unlink(home.Path("debug.log").c_str());
    home.WriteIni("RED.FRM", "Page 3 0 " + std::to_string(c.kind) + " 0 0 0 1 1 \"R\"\n" +
                                 "Box 0 3 0 0 1 400 400 4000 6000 0 0 0 0 \"10\" 0 0 0\n" +
                                 "Field 1 name 0 8 1 1 1 1 1000 0 800 800 105 0 0 0 0 0 0 0 0 0 0 "
                                 "0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
    printjob::JobSpec spec = Spec("delivery_slip", 0, c.extra);
    LogLevel6(&spec);
    spec.pages.assign(1, printjob::Page{home.Path("RED.FRM"), {{"name", 0, "R", false}}, {}, {}});
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0}) << DebugLog();
    ASSERT_EQ(device_.Docs(job + 1).size(), static_cast<size_t>(job + 1));
    EXPECT_EQ(IppJobAttribute(++job, "media"), c.media);
    home.WriteFile("red.pdf", device_.Docs(job).back());
    auto [w, h] = PdfPagePoints(home.Path("red.pdf"));
    EXPECT_NEAR(w, c.w_mm * 72 / 25.4, 0.5);
    EXPECT_NEAR(h, c.h_mm * 72 / 25.4, 0.5);
    InkBox b = BoxOf(Render(home.Path("red.pdf"), 1, 50, home.Path("red")));
    // 400 units are 50 pixels at 100 %; the frame's line lies within 2 pixels of its place.
    EXPECT_NEAR(b.left, 50 * c.scale / 100, 2);
    EXPECT_NEAR(b.top, 50 * c.scale / 100, 2);
    EXPECT_NEAR(b.right, 500 * c.scale / 100, 2);
    EXPECT_NEAR(b.bottom, 750 * c.scale / 100, 2);
    std::string log = DebugLog();
    if (c.kind != 0)
      EXPECT_NE(log.find("縮小の為の用紙ｻｲｽﾞ入れ替え [3] --> [" +
                         std::string(c.kind == 1 ? "5" : "2") + "]\r\n"),
                std::string::npos)
          << log;
    else
      EXPECT_EQ(log.find("縮小の為の"), std::string::npos);
  }
}

// The tray map of QZRSRCDV.INI [EMULATE]: a tray above the map's count takes entry 0, a tray
// at the count its own (cleared) entry; the default map (no PaperDev key) has count 4. What
// CUPS records as the job's media-source, and the log's lines.
TEST_F(GdioutPrint, TrayAboveTheCountTakesEntryZero) {
  PAXTEST_REQUIRE_TOOL("ipptool");
  struct Case {
    const char* keys;  // QZRSRCDV.INI [EMULATE]
    int tray;
    const char* source;  // "" none
    const char* log;
  } const cases[] = {
      {"PaperDev0=7\nPaperDev1=1\n", 3, "auto", "GetPaperSource() enter => idx[3] Ret[7] \n"},
      {"PaperDev0=7\nPaperDev1=1\n", 1, "top", "GetPaperSource() enter => idx[1] Ret[1] \n"},
      {"PaperDev0=7\nPaperDev1=1\n", 2, "", "GetPaperSource() enter => idx[2] Ret[0] \n"},
      {"PaperDev0=5\n", 2, "envelope", "GetPaperSource() enter => idx[2] Ret[5] \n"},
      {"", 3, "bottom", "Paper Device info is not specify"},
      {"", 4, "manual", "GetPaperSource() enter => idx[4] Ret[4] \n"},
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " tray " + std::to_string(c.tray));
    unlink(home.Path("debug.log").c_str());
    home.WriteIni("TRAY.FRM", "Page 2 0 0 " + std::to_string(c.tray) + " 0 0 1 1 \"T\"\n" +
                                  std::string(kTrayField));
    printjob::JobSpec spec = Spec("delivery_slip", 0);
    fs::create_directories(spec.home);
    std::ofstream(spec.home + "/QZRSRCDV.INI", std::ios::binary) << "[EMULATE]\r\n"
                                                                 << std::string(c.keys);
    spec.pages.assign(1, printjob::Page{home.Path("TRAY.FRM"), {{"name", 0, "T", false}}, {}, {}});
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0}) << DebugLog();
    ASSERT_EQ(device_.Docs(job + 1).size(), static_cast<size_t>(job + 1));
    EXPECT_EQ(IppJobAttribute(++job, "media-source"), c.source);
    std::string log = DebugLog();
    EXPECT_NE(log.find("GetPaperSourceInfo() enter"), std::string::npos) << log;
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// Free-size paper (paper 7) on a queue that names no sizes: the FreeSize code (default the
// user-defined size) with the continuous length x 254 / 6 and the page's free-size width, else
// [Emulate] RenWidth; a FreeSize code of a named paper asks for that paper.
TEST_F(GdioutPrint, FreeSizeTakesItsCodeAndRenWidth) {
  PAXTEST_REQUIRE_TOOL("ipptool");
  struct Case {
    int width;  // the Page line's free-size width, 0.1 mm
    const char* extra;
    const char* media;
  } const cases[] = {
      {2100, "", "custom_210x279.4mm_210x279.4mm"},
      {2100, "RenWidth=2540\n", "custom_210x279.4mm_210x279.4mm"},
      {0, "RenWidth=2540\n", "custom_254x279.4mm_254x279.4mm"},
      {0, "FreeSize=9\n", "iso_a4_210x297mm"},
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.extra);
    // 66 lines of 1/6 inch: 11 inches, 2794 tenths of a millimetre.
    home.WriteIni("FREE.FRM", "Page 7 0 0 0 0 0 1 1 \"F\" \"\" 0 0 66 \"\" 0 0 0 0 " +
                                  std::to_string(c.width) + " 0 0 \"\" -1 0 0\n" +
                                  std::string(kTrayField));
    printjob::JobSpec spec = Spec("delivery_slip", 0, c.extra);
    spec.pages.assign(1, printjob::Page{home.Path("FREE.FRM"), {{"name", 0, "F", false}}, {}, {}});
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0}) << DebugLog();
    ASSERT_EQ(device_.Docs(job + 1).size(), static_cast<size_t>(job + 1));
    EXPECT_EQ(IppJobAttribute(++job, "media"), c.media);
  }
}

// A queue that lists only A4 and letter (a PPD) stands for a driver with those sizes: a page
// of another paper goes out on the nearest one by the summed differences in 0.1 mm (B5 1820 x
// 2570 gets letter, 563 against A4's 680 for 2100 x 2970), one beyond every size on the first
// with a scale; a tray goes only to a source the queue lists (top, manual).
TEST_F(GdioutPrint, NearestSizeFromTheQueuesMediaList) {
  PAXTEST_REQUIRE_TOOL("ipptool");
  std::string err;
  ASSERT_TRUE(cups_->AddQueue("twosizes", device_.Url(), &err,
                              paxtest::SourcePath("backends/gdiout/tests/a4_letter.ppd")))
      << err;
  struct Case {
    const char* page;  // the Page line's words after "Page"
    const char* media;
    const char* source;
    const char* log;
  } const cases[] = {
      {"4 0 0 1", "na_letter_8.5x11in", "top",
       "見つかったｻｲｽﾞ Idx=[1], X,Y=[2159,2794](X0.1mm), Size=[1], 探したｻｲｽﾞ=[1820,2570]"},
      {"2 0 0 2", "iso_a4_210x297mm", "", "Papers=[9,1,]"},
      {"3 0 0 4", "iso_a4_210x297mm", "manual", "探したｻｲｽﾞ=[2970,4200]"},
      {"0 0 0 0", "na_letter_8.5x11in", "", "探したｻｲｽﾞ=[1000,1480]"},
      // Free size without a custom range: the nearest to (free width, continuous length).
      {"7 0 0 0 0 0 1 1 \"F\" \"\" 0 0 66 \"\" 0 0 0 0 2100 0 0 \"\" -1 0 0", "na_letter_8.5x11in",
       "", "探したｻｲｽﾞ=[2100,2794]"},
      // 2 m by 200 lines: every sum is past 19998, so A4 and 2099 x 100 / 20000 = 10 %.
      {"7 0 0 0 0 0 1 1 \"F\" \"\" 0 0 200 \"\" 0 0 0 0 20000 0 0 \"\" -1 0 0", "iso_a4_210x297mm",
       "", "Scale=[10]"},
  };
  int job = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    unlink(home.Path("debug.log").c_str());
    std::string line = std::string("Page ") + c.page;
    if (std::count(line.begin(), line.end(), ' ') < 6) line += " 0 0 1 1 \"N\"";
    home.WriteIni("NEAR.FRM", line + "\n" + kTrayField);
    printjob::JobSpec spec = Spec("delivery_slip", 0);
    spec.moreIni = "[Emulate]\nPrinterPorts=twosizes\n[SpoolMode]\nMode=0\n" + DebugKeys();
    LogLevel6(&spec);
    spec.pages.assign(1, printjob::Page{home.Path("NEAR.FRM"), {{"name", 0, "N", false}}, {}, {}});
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0}) << DebugLog();
    ++job;
    EXPECT_EQ(IppJobAttribute(job, "media", "twosizes"), c.media);
    EXPECT_EQ(IppJobAttribute(job, "media-source", "twosizes"), c.source);
    std::string log = DebugLog();
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
  }
}

// The printing window of a job document: with PrintDlgMode 1 each page gets a window of its
// own (its page label starts again at 1), with 2 one window lasts the job (labels 1, 2, 3).
// IMGE closes the window only with PrintDlgMode 2, and ends the job's document with it (the
// next page opens the printer again: a document and a window of its own); with another mode
// it leaves both as they are. The labels are read from the debug log: no display here.
TEST_F(GdioutPrint, PrintingWindowOfEachPageOrOfTheJob) {
  home.WriteIni("A4.FRM", "Page 2 0 0 0 0 0 1 1 \"A4\"\n"
                         "Field 1 name 0 8 1 1 1 1 1000 0 200 200 105 0 0 0 0 0 0 0 0 0 0 0 "
                         "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  struct Case {
    const char* mode;
    bool imge;  // "/{IMGE}/" before pages 2 and 3
    const char* labels;
    size_t docs;
  } const cases[] = {
      {"1", false, "1 1 1 ", 1},
      {"2", false, "1 2 3 ", 1},
      {"0", true, "1 2 3 ", 1},
      {"2", true, "1 1 1 ", 3},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.imge ? " IMGE" : ""));
    unlink(home.Path("debug.log").c_str());
    printjob::JobSpec spec =
        Spec("delivery_slip", 1, std::string("UseAbortDoc=TRUE\nPrintDlgMode=") + c.mode + "\n");
    LogLevel6(&spec);
    spec.pages.assign(3, printjob::Page{home.Path("A4.FRM"), {{"name", 0, "A4", false}}, {}, {}});
    if (c.imge) spec.pages[1].before = spec.pages[2].before = {"/{IMGE}/"};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.quit, 0) << DebugLog();
    for (int e : r.endPage) EXPECT_EQ(e, 0);
    std::vector<std::string> docs = device_.Docs(seen + c.docs);
    ASSERT_EQ(docs.size(), seen + c.docs) << "the job's documents";
    seen = docs.size();
    std::string log = DebugLog(), labels = gdiouttest::PageLabels(log);
    EXPECT_EQ(labels, c.labels) << log;
    // Each document's start names the printer's context (1 here) and the document.
    const std::string start = "hPrintDC=[1], DocName=[Super Paxmere 印刷] <-- STARTDOC";
    size_t starts = 0;
    for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1))
      ++starts;
    EXPECT_EQ(starts, c.docs) << log;
  }
}

// ADJT and ADJM on screen output change the running job's adjustment only: the form file's
// Page line stays as it was. On a printer the adjustment is saved into it as the engine does.
class GdioutCommands : public paxtest::HomeTest {};

TEST_F(GdioutCommands, AdjustIsSavedOnlyWhenNotOnTheScreen) {
  const std::string page = "Page 2 0 0 0 0 0 1 1 \"ADJ\"\n";
  for (const char* kind : {"SCREEN", "PRINTER"}) {
    SCOPED_TRACE(kind);
    home.WriteIni("ADJ.FRM", page);
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("job-") + kind);
    spec.kind = kind;
    spec.moreIni = "[Emulate]\nPrinterPorts=none\n";
    printjob::RunJob(spec);  // leaves the settings folder of the job
    setenv("PAXMERE_HOME", spec.home.c_str(), 1);
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, home.Path("ADJ.FRM").c_str(), 1), 0);
    EXPECT_EQ(KyAdjust(h, 10, 20), 0);
    KyQuit(h);
    unsetenv("PAXMERE_HOME");
    // The Page line's tokens, as the engine rewrote them (its own spacing).
    std::string line = paxtest::ReadAll(home.Path("ADJ.FRM"));
    line = line.substr(0, line.find('\r'));
    std::string tokens = Words(line);
    EXPECT_EQ(tokens, std::string(kind) == "SCREEN" ? "Page 2 0 0 0 0 0 1 1 \"ADJ\""
                                                    : "Page 2 0 0 0 10 20 1 1 \"ADJ\"");
  }
}

// The printer of a job: [Emulate] PrinterPorts with its WIN.INI [PrinterPorts] entry (driver,
// port, further values), an entry of one value making the device "NEC PC-PR201" and a missing
// one leaving driver and port empty; without a name WIN.INI [windows] device (blanks after the
// commas skipped), and without that the PC-PR201 on LPT1:. The level-6 lines name them, and
// the device open names driver, device and port ("Null" for none).
TEST_F(GdioutCommands, PrinterChoiceFromTheSettings) {
  struct Case {
    const char* emulate;
    const char* win_ini;
    const char* line;
    const char* open;
  } const cases[] = {
      {"PrinterPorts=office\n", "[PrinterPorts]\noffice=pdrv,LPT3:,15,45\n",
       "PrnName=[pdrv], PortName=[LPT3:], PrnPorts=[office]", "CreateDC(pdrv,office,LPT3:,0)"},
      {"PrinterPorts=office\n", "[PrinterPorts]\noffice=pdrv\n",
       "PrnName=[], PortName=[], PrnPorts=[NEC PC-PR201]", "CreateDC(,NEC PC-PR201,Null,0)"},
      {"PrinterPorts=office\n", "[PrinterPorts]\nother=pdrv,LPT3:\n",
       "PrnName=[], PortName=[], PrnPorts=[office]", "CreateDC(,office,Null,0)"},
      {"", "[windows]\ndevice=Dev1, ddrv,  LPT2:\n",
       "PrnName=[ddrv], PortName=[LPT2:], PrnPorts=[Dev1]", "CreateDC(ddrv,Dev1,LPT2:,0)"},
      {"", "", "PrnName=[PR201], PortName=[LPT1:], PrnPorts=[NEC PC-PR201]",
       "CreateDC(PR201,NEC PC-PR201,LPT1:,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.emulate) + c.win_ini);
    const std::string name = "choice" + std::to_string(&c - cases);
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "PRINTER";
    spec.moreIni = std::string("[Emulate]\n") + c.emulate +
                   "[Debug]\nDebug=ON\nLevel=63\nOutput=File\nFileName=" +
                   home.Path(name + ".log") + "\n";
    spec.pages = SamplePages("delivery_slip");
    spec.pages.resize(1);
    mkdir(spec.home.c_str(), 0700);
    home.WriteIni(name + "/WIN.INI", c.win_ini);
    printjob::RunJob(spec);  // no such printer: the page fails after the choice
    const std::string log = paxtest::ReadAll(home.Path(name + ".log"));
    EXPECT_NE(log.find(c.line), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find(std::string(c.open) + " Start ...\r\n"), std::string::npos)
        << log.substr(0, 4000);
  }
}

// A screen page stored without being shown ([Emulate] DispToScreen False) ends before the
// preview's steps, without the page end's last line (a page the preview shows writes it:
// PreviewWindowTest.ScreenPageEndLogsItsLastLineWhenShown).
TEST_F(GdioutCommands, StoredScreenPageEndsBeforeThePreview) {
  printjob::JobSpec spec;
  spec.home = home.Path("stored");
  spec.kind = "SCREEN";
  spec.moreIni = "[Emulate]\nOutput=SCREEN\nDispToScreen=False\n"
                 "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" +
                 home.Path("stored.log") + "\n";
  spec.pages = SamplePages("delivery_slip");
  spec.pages.resize(1);
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.endPage.size(), 1u);
  const std::string log = paxtest::ReadAll(home.Path("stored.log"));
  EXPECT_NE(log.find("<STD_End> Enter ...\r\n"), std::string::npos) << log.substr(0, 3000);
  EXPECT_EQ(log.find("<STD_End> End ...\r\n"), std::string::npos) << log.substr(0, 3000);
}

// --- Lines, boxes and fills ---------------------------------------------------------------
// The drawing form: every line style at widths 1, 3 and 6 and square, rounded and cut box
// frames above y 3000 (form units of 1/400 inch), a box of every fill pattern 1 to 23 below.
std::string LineItem(int style, int width, int x1, int y1, int x2, int y2) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  return "Line " + n(style) + n(width) + "0 " + n(x1) + n(y1) + n(x2) + n(y2) + "0 \"1\" 0 0\n";
}
std::string BoxItem(int paint, int tint, int x1, int y1, int x2, int y2, int corners = 0,
                    int cut = 0) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  return "Box 0 3 0 " + n(paint) + "1 " + n(x1) + n(y1) + n(x2) + n(y2) + n(corners) +
         (corners ? "150 " : "0 ") + "0 " + n(tint) + "\"10\" 0 " + n(cut) + "0\n";
}
const char* const kDataField =
    "Field 1 name 0 8 1 1 1 1 1000 0 3000 4500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\n";
struct Cell {
  int x1, y1, x2, y2;
};
Cell PatternCell(int fill) {
  int x = 300 + (fill - 1) % 6 * 380, y = 3000 + (fill - 1) / 6 * 380;
  return {x, y, x + 300, y + 300};
}
std::string DrawingForm() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"draw\"\n";
  int y = 400;
  for (int style = 0; style <= 5; ++style)
    for (int width : {1, 3, 6}) f += LineItem(style, width, 400, y, 2400, y), y += 100;
  for (int k = 0; k < 3; ++k)
    f += BoxItem(0, 0, 300 + k * 900, 2300, 1000 + k * 900, 2800, k ? 15 : 0, k == 2);
  for (int fill = 1; fill <= 23; ++fill) {
    Cell c = PatternCell(fill);
    f += BoxItem(fill, fill == 17 ? 50 : 0, c.x1, c.y1, c.x2, c.y2);
  }
  return f + kDataField;
}

class GdioutDrawing : public GdioutPrint {
 protected:
  // One page of `form` through gdiout (job document); the PDF CUPS received.
  std::string PrintForm(const std::string& form, const std::string& extra,
                        std::vector<printjob::FieldValue> values = {{"name", 0, ".", false}}) {
    home.WriteIni("DRAW.FRM", form);
    printjob::JobSpec spec = Spec("delivery_slip", 1, "PaintDraw=TRUE\n" + extra);
    spec.pages.assign(1, printjob::Page{home.Path("DRAW.FRM"), std::move(values), {}, {}});
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_EQ(r.quit, 0) << DebugLog();
    std::vector<std::string> docs = device_.Docs(before + 1);
    if (docs.size() != before + 1) return "";
    std::string path = home.Path("draw-" + std::to_string(before) + ".pdf");
    home.WriteFile(fs::path(path).filename().string(), docs.back());
    return path;
  }
};

// Lines of every style and width and the three corner kinds at 300, 400 and 600 dpi (the
// queue's resolution) carry the ink pdfout's page carries, within two pixels at 50 dpi.
TEST_F(GdioutDrawing, LinesAndFramesMatchPdfoutAtEachResolution) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteIni("DRAW.FRM", DrawingForm());
  printjob::JobSpec ref;
  ref.home = home.Path("pdf-draw");
  ref.output = home.Path("draw-ref.pdf");
  ref.pages.assign(1, printjob::Page{home.Path("DRAW.FRM"), {{"name", 0, ".", false}}, {}, {}});
  ASSERT_TRUE(printjob::RunJob(ref).ok());
  // Solid lines and the box frames compare pixel by pixel (a thin line may fall on two
  // pixels of the render, so any grey below 200 is ink); the dash rhythm is this writer's own
  // (pdfout has its own dash arrays), so dashed lines compare by where their ink lies.
  auto px = [](int units) { return units * 50 / 400; };
  // The frames: the square and the rounded box (a cut corner is this writer's own size).
  const Crop solid{0, px(350), px(2700), px(300)}, frames{0, px(2250), px(2050), px(600)};
  Ink want = Render(ref.output, 1, 50, home.Path("want"), solid, 200);
  Ink want_frames = Render(ref.output, 1, 50, home.Path("want-frames"), frames, 200);
  Ink want_page = Render(ref.output, 1, 50, home.Path("want-page"));
  ASSERT_GT(want.Count(), 100);
  ASSERT_GT(want_frames.Count(), 100);
  for (int dpi : {300, 400, 600}) {
    SCOPED_TRACE(dpi);
    // The queue's resolution is the one pages are drawn at.
    paxtest::ToolResult set = paxtest::RunTool(
        {"lpadmin", "-h", cups_->socket(), "-p", "office", "-o",
         "printer-resolution-default=" + std::to_string(dpi) + "dpi"});
    ASSERT_EQ(set.exit_code, 0) << set.err;
    std::string pdf = PrintForm(DrawingForm(), "");
    ASSERT_FALSE(pdf.empty());
    EXPECT_TRUE(ResolutionLogged(dpi)) << DebugLog();
    Ink got = Render(pdf, 1, 50, home.Path("got"), solid, 200);
    Ink got_frames = Render(pdf, 1, 50, home.Path("got-frames"), frames, 200);
    Ink got_page = Render(pdf, 1, 50, home.Path("got-page"));
    if (const char* keep = getenv("GDITEST_KEEP")) {
      fs::copy_file(home.Path("want-page.pgm"), std::string(keep) + "/draw-pdfout.pgm",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(home.Path("got-page.pgm"), std::string(keep) + "/draw-" +
                    std::to_string(dpi) + ".pgm", fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(got.w, want.w);
    EXPECT_LT(Unmatched(want, got, 2), 0.08) << "pdfout ink missing";
    EXPECT_LT(Unmatched(got, want, 2), 0.08) << "ink pdfout does not have";
    EXPECT_LT(Unmatched(want_frames, got_frames, 2), 0.08) << "pdfout frame ink missing";
    EXPECT_LT(Unmatched(got_frames, want_frames, 2), 0.08) << "frame ink pdfout does not have";
    // Each dashed line: ink on its row from its start to about its end, none between rows.
    for (int row = 3; row < 18; ++row) {
      SCOPED_TRACE(row);
      int y = px(400 + row * 100);
      auto extent = [&](const Ink& g) {
        int first = -1, last = -1;
        for (int x = 0; x < g.w; ++x)
          if (g.At(x, y) || g.At(x, y + 1)) (first < 0 ? first : last) = x, last = x;
        return std::pair{first, last};
      };
      auto [wf, wl] = extent(want_page);
      auto [gf, gl] = extent(got_page);
      EXPECT_NEAR(gf, wf, 2);
      EXPECT_NEAR(gl, wl, 6);  // a line may end in a gap: 2.7 mm, 5.3 pixels at 50 dpi
      for (int x = px(400); x < px(2400); ++x) EXPECT_FALSE(got_page.At(x, y - 6)) << x;
    }
  }
}

// The Page line's print adjustment (400, 400) moves a printer's page; a fax page is sent as
// designed, whatever the printer's adjustment.
TEST_F(GdioutDrawing, FaxPagesLeaveThePrintAdjustmentOut) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string err;
  ASSERT_TRUE(cups_->AddQueue("WINFAX", device_.Url(), &err)) << err;
  const std::string form =
      "Page 2 0 0 1 400 400 1 1 \"adj\"\n" + BoxItem(0, 0, 400, 400, 1200, 1200) + kDataField;
  auto px = [](int units) { return units * 50 / 400; };
  struct Case {
    const char* kind;
    const char* emulate;
    int left;  // the box's left and top edge, in form units
  } const cases[] = {{"PRINTER", "", 800}, {"FAX", "Output=FAX\nFax=WinFax Pro 3.0\n", 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    home.WriteIni("ADJ.FRM", form);
    printjob::JobSpec spec = Spec("delivery_slip", 1, c.emulate);
    spec.kind = c.kind;
    spec.pages.assign(1, printjob::Page{home.Path("ADJ.FRM"), {{"name", 0, ".", false}}, {}, {}});
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0) << DebugLog();
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1) << DebugLog();
    std::string pdf = home.Path(std::string("adj-") + c.kind + ".pdf");
    home.WriteFile(fs::path(pdf).filename().string(), docs.back());
    Ink page = Render(pdf, 1, 50, home.Path(std::string("adj-") + c.kind));
    InkBox box = BoxOf(page, 0, 0, page.w, px(3000));  // above the data field
    EXPECT_NEAR(box.left, px(c.left), 1);
    EXPECT_NEAR(box.top, px(c.left), 1);
    EXPECT_NEAR(box.right, px(c.left + 800), 1);
  }
}

// A 24-bit BMP of one colour.
std::string SolidBmp24(int w, int h, uint32_t rgb) {
  std::string b = paxtest::BlackBmp24(w, h);
  const size_t bits = static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8;
  for (size_t i = bits; i + 2 < b.size(); i += 3)
    b[i] = static_cast<char>(rgb & 0xFF), b[i + 1] = static_cast<char>(rgb >> 8 & 0xFF),
    b[i + 2] = static_cast<char>(rgb >> 16);
  return b;
}

// A placeable WMF of w x h units, filled red.
std::string RedWmf(int w, int h) {
  mftest::Bytes b = mftest::Wmf(true, w, h)
                        .Brush(0x0000FF)
                        .Select(0)
                        .NullPen()
                        .Select(1)
                        .Rect(0, 0, w, h)
                        .Build();
  return std::string(b.begin(), b.end());
}

std::string PictureField(const char* name, int mode, int x, int y, int width, int height, int type,
                         int style) {
  return "Field 1 " + std::string(name) + " " + std::to_string(type ? type : mode) +
         " 20 1 1 1 1 " + std::to_string(x + width) + " 0 " + std::to_string(x) + " " +
         std::to_string(y) + " " + std::to_string(height) +
         " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" 0 0 " + std::to_string(style) +
         " 0 0 0 0\n";
}

// A PDF page rendered by Ghostscript, as ink. The edges of pictures are measured on
// Ghostscript's render, not pdftoppm's: poppler's own rasteriser also paints the dot whose
// left edge is an image's right edge (and likewise below), so every image of a PDF, pdfout's
// as much as this writer's, comes out there a dot wider and taller than the page places it;
// Ghostscript paints the dots whose centres the image covers.
Ink GhostscriptInk(const std::string& pdf, int dpi, const std::string& stem) {
  paxtest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw",
                    "-r" + std::to_string(dpi), "-o", stem + ".pgm", pdf});
  return ReadInk(stem + ".pgm");
}
// At 400 dpi a form unit is a dot. A picture 400 units square at (940, 800) covers dots 940
// to 1339 and 800 to 1199, 400 by 400, whatever its road: a 1-bit and a 24-bit BMP object, a
// BMP and a metafile in picture fields, on a monochrome and on a colour printer (the
// conversion in floating point once put x = 940 on dot 939). A box and a rule are drawn
// between their corner dots, both included: the box from 940 to 1340 covers 401 dots with its
// fill alone as with its frame, a rule from 940 to 1340 too.
TEST_F(GdioutDrawing, PictureLandsOnItsDotAt400Dpi) {
  PAXTEST_REQUIRE_TOOL("gs");
  paxtest::RunTool({"lpadmin", "-h", cups_->socket(), "-p", "office", "-o",
                    "printer-resolution-default=400dpi"});
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  home.WriteFile("RED.BMP", SolidBmp24(32, 16, 0xFF0000));
  home.WriteFile("PIC.WMF", RedWmf(400, 400));
  auto bitmap = [&](int x, int y, const char* file) {
    return "Bitmap " + std::to_string(x) + " " + std::to_string(y) + " 400 400 \"" +
           home.Path(file) + "\" \"1\" 0 0\n";
  };
  struct Case {
    const char* what;
    int x, y;  // the object's top left, form units
    int w, h;  // the dots it covers
  } cases[] = {{"1-bit BMP", 940, 800, 400, 400},
               {"24-bit BMP", 1940, 800, 400, 400},
               {"box, fill only", 940, 1600, 401, 401},
               {"box, frame only", 1940, 1600, 401, 401},
               {"metafile field", 940, 2400, 400, 400},
               {"BMP field", 1940, 2400, 400, 400},
               {"rule", 940, 3200, 401, 2}};
  const std::string form =
      "Page 2 0 0 1 0 0 1 1 \"dot\"\n" + bitmap(940, 800, "MONO.BMP") +
      bitmap(1940, 800, "RED.BMP") + "Box 0 3 0 1 0 940 1600 1340 2000 0 0 0 0 \"10\" 0 0 0\n" +
      BoxItem(0, 0, 1940, 1600, 2340, 2000) + PictureField("wmf", 0, 940, 2400, 400, 400, 0, 3) +
      PictureField("bmp", 0, 1940, 2400, 400, 400, 0, 3) + LineItem(0, 1, 940, 3200, 1340, 3200) +
      kDataField;
  home.WriteIni("DOT.FRM", form);
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour printer" : "monochrome printer");
    printjob::JobSpec spec =
        Spec("delivery_slip", 1,
             std::string("PaintDraw=TRUE\nOutputColor=") + (colour ? "True\n" : "False\n"));
    spec.pages.assign(1, printjob::Page{home.Path("DOT.FRM"),
                                        {{"name", 0, ".", false},
                                         {"wmf", 0, home.Path("PIC.WMF"), false},
                                         {"bmp", 0, home.Path("MONO.BMP"), false}},
                                        {},
                                        {}});
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.quit, 0) << DebugLog();
    EXPECT_EQ(r.endPage, std::vector<int>{0});
    EXPECT_TRUE(ResolutionLogged(400)) << DebugLog();
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    home.WriteFile("dot.pdf", docs.back());
    Ink g = GhostscriptInk(home.Path("dot.pdf"), 400, home.Path("dot"));
    ASSERT_GT(g.w, 2400);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      InkBox b = BoxOf(g, c.x - 40, c.y - 40, 500, 500);
      EXPECT_EQ(b.left, c.x);
      EXPECT_EQ(b.top, c.y);
      EXPECT_EQ(b.right - b.left + 1, c.w);
      EXPECT_EQ(b.bottom - b.top + 1, c.h);
    }
  }
}

// [Emulate] BitmapReverse=True: the page the queue receives carries the pictures inverted, a
// 64 x 64 picture whose left half is black with its right half black, on a monochrome and on
// a colour printer; without the key as it is.
TEST_F(GdioutDrawing, BitmapReverseInvertsPicturesForTheQueue) {
  PAXTEST_REQUIRE_TOOL("gs");
  paxtest::RunTool({"lpadmin", "-h", cups_->socket(), "-p", "office", "-o",
                    "printer-resolution-default=400dpi"});
  home.WriteFile("HALF.BMP", gditest::LeftHalfBlackBmp());
  home.WriteIni("HALF.FRM", "Page 2 0 0 1 0 0 1 1 \"half\"\nBitmap 400 400 800 800 \"" +
                                home.Path("HALF.BMP") + "\" \"1\" 0 0\n" + kDataField);
  struct Case {
    const char* keys;
    const char* ink;
  } const cases[] = {{"", "left"},
                     {"BitmapReverse=True\n", "right"},
                     {"BitmapReverse=True\nOutputColor=True\n", "right"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    printjob::JobSpec spec = Spec("delivery_slip", 1, c.keys);
    spec.pages.assign(1, printjob::Page{home.Path("HALF.FRM"), {{"name", 0, ".", false}}, {}, {}});
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.quit, 0) << DebugLog();
    EXPECT_EQ(r.endPage, std::vector<int>{0});
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    home.WriteFile("half.pdf", docs.back());
    Ink g = GhostscriptInk(home.Path("half.pdf"), 400, home.Path("half"));
    EXPECT_EQ(gditest::HalfWithInk(g, 400, 400, 800), c.ink);
  }
}

// Every fill pattern paints at 600 dpi, vertical lines included (their tile had no width
// where no multiple of the pitch below 320 is a multiple of 16); the solid pattern fills its
// box, the line patterns part of it.
TEST_F(GdioutDrawing, EveryPatternPaintsAt600Dpi) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string pdf = PrintForm(DrawingForm(), "");
  ASSERT_FALSE(pdf.empty());
  // 150 dpi: 400 form units are 150 pixels; the fills from y 3000.
  auto px = [](int units) { return units * 150 / 400; };
  const Crop fills{0, px(2950), px(2700), px(1600)};
  Ink g = Render(pdf, 1, 150, home.Path("fills"), fills, 250);
  for (int fill = 1; fill <= 23; ++fill) {
    SCOPED_TRACE(fill);
    Cell c = PatternCell(fill);
    int x1 = px(c.x1) + 4, x2 = px(c.x2) - 4, y1 = px(c.y1) - fills.y + 4, y2 = px(c.y2) - fills.y - 4;
    int ink = 0, area = (x2 - x1 + 1) * (y2 - y1 + 1);
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) ink += g.At(x, y);
    EXPECT_GT(ink, 0);
    if (fill == 1) {
      EXPECT_EQ(ink, area);
    } else if (fill != 17) {  // the half shade is an even grey at this render
      EXPECT_LT(ink, area);
    }
  }
}

// The first n runs, alternating on and off, of row y of a 254-dpi render of a line from x
// 400 to 2400 (form units), from its start.
std::vector<int> DashRuns(const Ink& g, int y, size_t n) {
  std::vector<int> runs;
  bool on = true;
  int len = 0;
  for (int x = 400 * 254 / 400 + 1; x < 2400 * 254 / 400 - 2 && runs.size() < n; ++x) {
    if (g.At(x, y) == on) {
      ++len;
      continue;
    }
    runs.push_back(len);
    on = !on;
    len = 1;
  }
  return runs;
}

// [Emulate] LineLength sets the dash runs (millimetres, on and off) of the styles, groups
// stored one after another from the table's start; more values than the table holds are
// dropped, and the styles whose lists fall past its end draw solid.
TEST_F(GdioutDrawing, LineLengthSetsTheDashRuns) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string many = "1";
  for (int i = 0; i < 30; ++i) many += ",1";
  struct Case {
    std::string value;
    double on1, off1;  // style 1, millimetres
    double on2, off2;  // style 2 (0, 0: solid)
  } const cases[] = {
      {"", 1.5, 1.3, 2.9, 2.7},
      {"1,2,2;", 2, 2, 2.9, 2.7},
      {"1,1,3;2,3,1;", 1, 3, 3, 1},
      {many, 1, 1, 0, 0},
  };
  std::string form = "Page 2 0 0 1 0 0 1 1 \"dash\"\n" + LineItem(1, 3, 400, 400, 2400, 400) +
                     LineItem(2, 3, 400, 600, 2400, 600) + kDataField;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string pdf = PrintForm(form, c.value.empty() ? "" : "LineLength=" + c.value + "\n");
    ASSERT_FALSE(pdf.empty());
    // 254 dpi: ten pixels a millimetre; the two lines' rows.
    Ink g = Render(pdf, 1, 254, home.Path("dash"), {0, 240, 1600, 160});
    for (int style : {1, 2}) {
      int y = (style == 1 ? 400 : 600) * 254 / 400 - 240 + 1;
      std::vector<int> runs = DashRuns(g, y, 2);
      double want_on = style == 1 ? c.on1 : c.on2, want_off = style == 1 ? c.off1 : c.off2;
      if (want_on == 0) {
        EXPECT_TRUE(runs.empty()) << "style " << style << " is solid";
        continue;
      }
      ASSERT_EQ(runs.size(), 2u) << "style " << style;
      EXPECT_NEAR(runs[0], want_on * 10, 2) << "style " << style;
      EXPECT_NEAR(runs[1], want_off * 10, 2) << "style " << style;
    }
  }
}

// A dash pattern is one period cut at 160 pixels: at 600 dpi a style of 4 mm on and 4 mm off
// (94 + 94 pixels) is 94 on and 66 off (2.8 mm), then on again. With [Emulate] DirectPrint a
// printer draws the whole period.
TEST_F(GdioutDrawing, DashPatternIsCutAt160PixelsWithoutDirectPrint) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  paxtest::ToolResult set = paxtest::RunTool({"lpadmin", "-h", cups_->socket(), "-p", "office",
                                              "-o", "printer-resolution-default=600dpi"});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  std::string form = "Page 2 0 0 1 0 0 1 1 \"dash\"\n" + LineItem(1, 3, 400, 400, 2400, 400) +
                     kDataField;
  struct Case {
    const char* keys;
    double runs_mm[4];  // on, off, on, off from the line's start
  } const cases[] = {
      {"LineLength=1,4,4;\n", {4, 2.8, 4, 2.8}},
      {"LineLength=1,4,4;\nDirectPrint=True\n", {4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string pdf = PrintForm(form, c.keys);
    ASSERT_FALSE(pdf.empty());
    Ink g = Render(pdf, 1, 254, home.Path("dash"), {0, 240, 1600, 160});
    const int y = 400 * 254 / 400 - 240 + 1;
    std::vector<int> runs = DashRuns(g, y, 4);
    ASSERT_EQ(runs.size(), 4u);
    // The first run starts a pixel into the line.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(runs[i], c.runs_mm[i] * 10, i == 0 ? 3 : 2) << i;
  }
}

// Palette colours: a colour printer with ReflectPreviewColor "False" draws a line in its
// palette colour (the form's colour row), a printer without OutputColor in black.
TEST_F(GdioutDrawing, LinesTakeTheirPaletteColour) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::string form = "Page 2 0 0 1 0 0 1 1 \"pal\"\n" + LineItem(0, 6, 400, 400, 2400, 400) +
                     kDataField + "CLine 1\nColor 0 0 0 255 0 0\n";
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    std::string pdf = PrintForm(form, colour ? "OutputColor=True\nReflectPreviewColor=False\n"
                                         : "OutputColor=False\nReflectPreviewColor=False\n");
    ASSERT_FALSE(pdf.empty());
    paxtest::RunTool({"pdftoppm", "-r", "50", "-x", "100", "-y", "48", "-W", "1", "-H", "5",
                      "-singlefile", pdf, home.Path("rgb")});
    std::string ppm = paxtest::ReadAll(home.Path("rgb.ppm"));
    ASSERT_GE(ppm.size(), 15u);
    // The darkest of the five pixels across the line.
    std::string px = ppm.substr(ppm.size() - 15);
    int best = 0;
    for (int i = 1; i < 5; ++i)
      if (static_cast<uint8_t>(px[i * 3 + 1]) < static_cast<uint8_t>(px[best * 3 + 1])) best = i;
    int r = static_cast<uint8_t>(px[best * 3]), g = static_cast<uint8_t>(px[best * 3 + 1]);
    EXPECT_LT(g, 100);
    if (colour)
      EXPECT_GT(r, 200);
    else
      EXPECT_LT(r, 100);
  }
}

// Merged cells cut the boxes a Record copies into lines; the lines keep the box's palette
// colour (red), not the colour of the form's first row (the blue line's).
TEST_F(GdioutDrawing, LinesCutFromABoxKeepItsPalette) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  auto field = [](const std::string& name, int keta, int x, int y, int flags) {
    std::vector<std::string> tok(70, "0");
    tok[0] = "Field", tok[1] = "1", tok[2] = name, tok[4] = std::to_string(keta);
    tok[5] = tok[6] = tok[7] = tok[8] = "1";
    tok[9] = std::to_string(x + 29 * keta), tok[11] = std::to_string(x);
    tok[12] = std::to_string(y), tok[13] = "105";
    tok[25] = tok[26] = tok[27] = tok[36] = tok[64] = tok[68] = "\"\"";
    tok[28] = "\"1\"", tok[29] = "-1", tok[66] = std::to_string(flags);
    std::string out = tok[0];
    for (size_t i = 1; i < tok.size(); ++i) out += " " + tok[i];
    return out + "\n";
  };
  const std::string form =
      "Page 2 0 0 1 0 0 1 1 \"cut\"\n" + LineItem(0, 6, 400, 400, 2400, 400) +
      "SubForm \"T\" 100 1000 1100 3000 1 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
      "Record \"ROW\" 0 0 1000 100 0 0 1 50 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 10 0 0\n"
      "Box 0 6 0 0 1 100 1000 1100 1100 0 0 0 0 \"1\" 0 0 0\n" +
      field("NAME", 8, 150, 1020, 0) + field("CODE", 6, 450, 1020, 0x02 | 0x40) +
      "CLine 4\nCSubForm 0\nCRecord 0 0\nCBox 1 0\nColor 0 0 0 255 0 0 0 0 0 0 0 0 0 0 255\n";
  std::vector<printjob::FieldValue> values{{"", 0, "/{SUBF T}/", true}};
  for (const char* code : {"A1", "", "", "B2"}) {
    values.push_back({"", 0, "/{RECS ROW 0}/", true});
    if (*code) values.push_back({"CODE", 0, code, false});
    values.push_back({"NAME", 0, "n", false});
  }
  std::string pdf = PrintForm(form, "OutputColor=True\nReflectPreviewColor=False\n", values);
  ASSERT_FALSE(pdf.empty());
  paxtest::RunTool({"pdftoppm", "-r", "100", "-singlefile", pdf, home.Path("cut")});
  int w = 0, h = 0;
  const std::string px = gditest::ReadPnm(home.Path("cut.ppm"), &w, &h);
  ASSERT_EQ(px.size(), static_cast<size_t>(w) * h * 3);
  // Below the blue line (y 400 of 1/400 inch: pixel 100), red and blue ink apart.
  int red = 0, blue = 0;
  for (int y = 110; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(px.data()) + (y * w + x) * 3;
      red += p[0] - p[2] > 80;
      blue += p[2] - p[0] > 80;
    }
  EXPECT_GT(red, 100);
  EXPECT_EQ(blue, 0);
}

// --- Fonts and text looks -----------------------------------------------------------------
// The face lists: a Text's half-width characters take the half-width face its HanFont names
// (1: "Courier New" unless [Emulate] HanFont says otherwise), its full-width characters the
// full-width face ([Emulate] FontName); pdffonts lists what the page embeds.
TEST_F(GdioutDrawing, FaceListsChooseTheFaces) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  // "ABC" then the two characters of "漢字", Text with ZenFont 0 and HanFont 1.
  std::string text = "Text 0 1 1 1 1 2000 0 400 400 200 0 0 0 0 0 0 0 0 0 0 \"ABC" +
                     plat::Utf8ToSjis("漢字") + "\" \"1\" 0 0 1 0\n";
  std::string form = "Page 2 0 0 1 0 0 1 1 \"fonts\"\n" + text + kDataField;
  struct Case {
    std::string keys;
    const char* half;  // a family pdffonts names for the half-width face
    const char* full;  // and for the full-width face
  } const cases[] = {
      {"", "Mono", "Mincho"},
      {"HanFont=Times New Roman\nFontName=" + plat::Utf8ToSjis("ＭＳ ゴシック") + "\n", "Roman",
       "Gothic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string pdf = PrintForm(form, c.keys);
    ASSERT_FALSE(pdf.empty());
    paxtest::ToolResult f = paxtest::RunTool({"pdffonts", pdf});
    EXPECT_NE(f.out.find(c.half), std::string::npos) << f.out;
    EXPECT_NE(f.out.find(c.full), std::string::npos) << f.out;
  }
}

// Text that is not bold asks for a medium face: the half-width face's family takes its medium
// face where it has one and its regular face otherwise (two families of the tests' own,
// testing/weight_fonts.h); the text reads back either way.
TEST_F(GdioutDrawing, TextThatIsNotBoldTakesAMediumFace) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  paxtest::WeightFonts families(home.dir());
  if (!families.ok()) GTEST_SKIP() << "the DejaVu fonts are not installed";
  std::string form =
      "Page 2 0 0 1 0 0 1 1 \"weight\"\n"
      "Text 0 1 1 1 1 2000 0 400 400 200 0 0 0 0 0 0 0 0 0 0 \"ABC\" \"1\" 0 0 1 0\n" +
      std::string(kDataField);
  struct Case {
    const char* family;
    const char* face;  // as pdffonts names it
  } const cases[] = {{"Paxmere Two Weights", "DejaVuSerif"}, {"Paxmere One Weight", "DejaVuSans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    std::string pdf = PrintForm(form, std::string("HanFont=") + c.family + "\n");
    ASSERT_FALSE(pdf.empty());
    paxtest::ToolResult f = paxtest::RunTool({"pdffonts", pdf});
    EXPECT_NE(f.out.find("+" + std::string(c.face) + " "), std::string::npos) << f.out;
    paxtest::ToolResult t = paxtest::RunTool({"pdftotext", "-raw", pdf, "-"});
    std::string drawn;
    for (char ch : t.out)
      if (ch != ' ' && ch != '\n' && ch != '\f') drawn += ch;
    EXPECT_NE(drawn.find("ABC"), std::string::npos) << t.out;
  }
}

// [Emulate] Optimization 2 on a printer: the page's characters are drawn sorted by font (the
// smaller cell first, whatever the form's order), each text in its own face (the half-width
// face, and the full-width face where the text names none).
TEST_F(GdioutDrawing, SortedTextKeepsEachFace) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PAXTEST_REQUIRE_TOOL("pdffonts");
  auto text = [](int y, int size, int han, const char* s) {
    return "Text 0 1 1 1 1 3000 0 400 " + std::to_string(y) + " " + std::to_string(size) +
           " 0 0 0 0 0 0 0 0 0 0 \"" + s + "\" \"1\" 0 0 " + std::to_string(han) + " 0\n";
  };
  std::string form = "Page 2 0 0 1 0 0 1 1 \"sort\"\n" + text(400, 400, 1, "BIG") +
                     text(1200, 200, 1, "mono") + text(1600, 200, 0, "mincho") + kDataField;
  struct Case {
    const char* keys;
    const char* order;  // the characters in the order drawn
  } const cases[] = {{"", "BIGmonomincho."}, {"Optimization=2\n", ".monominchoBIG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string pdf = PrintForm(form, c.keys);
    ASSERT_FALSE(pdf.empty());
    paxtest::ToolResult t = paxtest::RunTool({"pdftotext", "-raw", pdf, "-"});
    std::string drawn;
    for (char ch : t.out)
      if (ch != ' ' && ch != '\n' && ch != '\f') drawn += ch;
    EXPECT_EQ(drawn, c.order);
    paxtest::ToolResult f = paxtest::RunTool({"pdffonts", pdf});
    EXPECT_NE(f.out.find("Mono"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("Mincho"), std::string::npos) << f.out;
  }
}

// Outlined and shadowed text draw the character several times around its place, the last in
// the background colour: both carry more ink than the plain character, and outlined text
// keeps a white inside.
TEST_F(GdioutDrawing, OutlinedAndShadowedTextLooks) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  auto text = [](int x, int outline, int shadow) {
    return "Text 0 1 1 1 1 " + std::to_string(x + 600) + " 0 " + std::to_string(x) +
           " 400 400 0 0 0 0 0 " + std::to_string(outline) + " " + std::to_string(shadow) +
           " 0 0 0 \"" + plat::Utf8ToSjis("■") + "\" \"1\" 0 0 0 0\n";
  };
  std::string form = "Page 2 0 0 1 0 0 1 1 \"looks\"\n" + text(400, 0, 0) + text(1200, 1, 0) +
                     text(2000, 0, 1) + kDataField;
  std::string pdf = PrintForm(form, "ShadowWidth=1\n");
  ASSERT_FALSE(pdf.empty());
  Ink g = Render(pdf, 1, 100, home.Path("looks"));
  auto ink = [&](int x) {
    int n = 0;
    for (int y = 80; y < 240; ++y)
      for (int xx = x * 100 / 400 - 10; xx < (x + 600) * 100 / 400; ++xx) n += g.At(xx, y);
    return n;
  };
  int plain = ink(400), outlined = ink(1200), shadowed = ink(2000);
  EXPECT_GT(plain, 100);
  EXPECT_GT(outlined, 0);
  EXPECT_LT(outlined, plain) << "an outlined square is white inside";
  EXPECT_GT(shadowed, 0);
}

// --- Pictures and codes ---------------------------------------------------------------------

// A page rendered by pdftoppm in colour: 0x00RRGGBB pixels.
struct Colours {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};
Colours RenderColours(const std::string& pdf, int dpi, const std::string& stem) {
  paxtest::RunTool({"pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile",
                    pdf, stem});
  Colours c;
  std::string d = ReadPnm(stem + ".ppm", &c.w, &c.h);
  for (size_t i = 0; i + 2 < d.size(); i += 3)
    c.px.push_back(static_cast<uint8_t>(d[i]) << 16 | static_cast<uint8_t>(d[i + 1]) << 8 |
                   static_cast<uint8_t>(d[i + 2]));
  return c;
}
// The colour most pixels of the rectangle have, as a name.
std::string ColourName(uint32_t c) {
  int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
  if (r > 200 && g > 200 && b > 200) return "white";
  if (r < 60 && g < 60 && b < 60) return "black";
  if (r > 180 && g < 80 && b < 80) return "red";
  if (b > 180 && r < 80 && g < 80) return "blue";
  return "other";
}
std::string Dominant(const Colours& c, int x1, int y1, int x2, int y2) {
  std::map<std::string, int> n;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) ++n[ColourName(c.At(x, y))];
  std::string best;
  for (auto& [name, count] : n)
    if (best.empty() || count > n[best]) best = name;
  return best;
}

class GdioutPictures : public GdioutDrawing {};

// The invoice's Code 128 and QR code, printed at 300, 400 and 600 dpi, are read by zbarimg
// from each rendered page (one zbarimg run for the three).
TEST_F(GdioutPictures, CodesReadBackAtEachResolution) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  std::vector<std::string> images;
  for (int dpi : {300, 400, 600}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(paxtest::RunTool({"lpadmin", "-h", cups_->socket(), "-p", "office", "-o",
                                "printer-resolution-default=" + std::to_string(dpi) + "dpi"})
                  .exit_code,
              0);
    size_t before = device_.Docs(0).size();
    printjob::JobResult r = printjob::RunJob(Spec("invoice", 1));
    ASSERT_EQ(r.quit, 0) << DebugLog();
    for (int st : r.endPage) EXPECT_EQ(st, 0);
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    std::string pdf = home.Path("codes-" + std::to_string(dpi) + ".pdf");
    home.WriteFile(fs::path(pdf).filename().string(), docs.back());
    // The codes' strip of the page (y 3450 to 3950 in form units).
    Render(pdf, 1, 300, home.Path("codes-" + std::to_string(dpi)), {0, 2587, 2480, 375});
    images.push_back(home.Path("codes-" + std::to_string(dpi) + ".pgm"));
  }
  std::vector<std::vector<paxtest::ZbarSymbol>> found = paxtest::ZbarFiles(images);
  ASSERT_EQ(found.size(), images.size());
  for (const auto& symbols : found) {
    std::set<std::string> got;
    for (const paxtest::ZbarSymbol& s : symbols) got.insert(s.type + ":" + s.data);
    EXPECT_TRUE(got.count("CODE-128:INV-2026-0417")) << ::testing::PrintToString(got);
    // The QR code's data: the invoice number, then the fields of its list.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& s) {
                              return s.rfind("QR-Code:INV-2026-0417,", 0) == 0;
                            }),
              1)
        << ::testing::PrintToString(got);
  }
}

// Pictures of every kind on one page: a 24-bit BMP, a TIFF (through libtiff) and a 1-bit BMP
// as Bitmap objects, a metafile in a picture field of sizing mode 2 (its aspect kept) and one
// named "P.WMF" (five characters, found in the form's folder), and a
// Code 39 field whose data Code 39 cannot hold (a crossed box of the field's size, status 0).
// On a colour printer the pictures keep their colours; on a monochrome one they are ink. No
// temporary BMP of the TIFF is left behind. The traced job (DBGM) logs the TIFF's BMP and the
// metafile's aspect: the 1600 x 400 field is 2400 x 600 dots at the queue's 600 dpi.
TEST_F(GdioutPictures, PicturesOfEveryKind) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PAXTEST_REQUIRE_TOOL("convert");
  home.WriteFile("RED.BMP", SolidBmp24(32, 16, 0xFF0000));
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  ASSERT_EQ(paxtest::RunTool({"convert", "-size", "32x16", "xc:blue", home.Path("BLUE.TIF")})
                .exit_code,
            0);
  home.WriteFile("PIC.WMF", RedWmf(400, 200));
  home.WriteFile("P.WMF", paxtest::ReadAll(home.Path("PIC.WMF")));
  std::string form = "Page 2 0 0 1 0 0 1 1 \"pic\"\n"
                     "Bitmap 400 400 400 400 \"" + home.Path("RED.BMP") + "\" \"111\" 0 0\n"
                     "Bitmap 1200 400 400 400 \"" + home.Path("BLUE.TIF") + "\" \"111\" 0 0\n"
                     "Bitmap 2000 400 400 400 \"" + home.Path("MONO.BMP") + "\" \"111\" 0 0\n" +
                     PictureField("wmf", 2, 400, 1200, 1600, 400, 0, 3) +
                     PictureField("short", 0, 2400, 1200, 400, 400, 0, 3) +
                     PictureField("bc", 0, 400, 2000, 1600, 300, 11, 2);
  std::string tmp = home.Path("tmp");
  fs::create_directories(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string spool = home.Path("tmp");
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    home.WriteIni("PIC.FRM", form);
    printjob::JobSpec spec =
        Spec("delivery_slip", 1, colour ? "OutputColor=True\n" : "OutputColor=False\n");
    spec.pages.assign(2, printjob::Page{home.Path("PIC.FRM"),
                                       {{"wmf", 0, home.Path("PIC.WMF"), false},
                                        {"short", 0, "P.WMF", false},
                                        {"bc", 0, "abc", false}},
                                       {},
                                       {}});
    spec.pages[1].form.clear();
    spec.pages[0].before = {"/{DBGM 1}/"};
    for (size_t at = spec.moreIni.find("Level=31"); at != std::string::npos;
         at = spec.moreIni.find("Level=31", at))
      spec.moreIni.replace(at, 8, "Level=127");
    size_t before = device_.Docs(0).size();
    std::remove(home.Path("debug.log").c_str());
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.quit, 0);
    ASSERT_EQ(r.endPage.size(), 2u);
    EXPECT_EQ(r.endPage[0], 0) << DebugLog();
    EXPECT_EQ(r.endPage[1], 0);
    const std::string log = DebugLog();
    for (const char* line : {"TIFFの印刷の為に作ったビットマップファイル名 = [",
                             "EMF ｱｽﾍﾟｸﾄ比計算 W,H=[2400,600], 最終W.H=["})
      EXPECT_NE(log.find(line), std::string::npos) << line;
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    home.WriteFile("pic.pdf", docs.back());
    // 50 dpi: 8 form units a pixel.
    Colours c = RenderColours(home.Path("pic.pdf"), 50, home.Path("pic"));
    auto at = [&](int x1, int y1, int x2, int y2) {
      return Dominant(c, x1 / 8 + 2, y1 / 8 + 2, x2 / 8 - 2, y2 / 8 - 2);
    };
    EXPECT_EQ(at(400, 400, 800, 800), colour ? "red" : "black");
    EXPECT_EQ(at(1200, 400, 1600, 800), colour ? "blue" : "black");
    EXPECT_EQ(at(2000, 400, 2400, 800), "black");
    // The metafile: 800 x 400 of the 1600 x 400 field, the rest paper.
    EXPECT_EQ(at(400, 1200, 1200, 1600), colour ? "red" : "black");
    EXPECT_EQ(at(1200, 1200, 2000, 1600), "white");
    // A name of five characters is a metafile too: played in its colours.
    EXPECT_EQ(at(2400, 1200, 2800, 1600), colour ? "red" : "black");
    // The crossed box: its frame and the crossing of its diagonals at the centre; the rest
    // of it paper.
    Ink ink = Render(home.Path("pic.pdf"), 1, 50, home.Path("bc"), {}, 200);
    int x1 = 400 / 8, y1 = 2000 / 8, x2 = 2000 / 8, y2 = 2300 / 8;
    auto near = [&](int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (ink.At(x + dx, y + dy)) return true;
      return false;
    };
    EXPECT_TRUE(near((x1 + x2) / 2, (y1 + y2) / 2));
    EXPECT_TRUE(near((x1 + x2) / 2, y1));
    EXPECT_TRUE(near((x1 + x2) / 2, y2));
    EXPECT_TRUE(near(x1, (y1 + y2) / 2));
    EXPECT_FALSE(near((x1 + x2) / 2, (y1 + y2) / 2 + 12));
  }
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

// BitmapReverse on a colour printer: the inverted picture's paper takes the context's own
// text colour (black), not [Emulate] TextColor, which is the colour of the form's texts only.
TEST_F(GdioutPictures, ReversedPictureIgnoresTextColor) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("HALF.BMP", gditest::LeftHalfBlackBmp());
  home.WriteIni("HALF.FRM", "Page 2 0 0 1 0 0 1 1 \"half\"\nBitmap 400 400 800 800 \"" +
                                home.Path("HALF.BMP") + "\" \"1\" 0 0\n" + kDataField);
  for (const char* text : {"", "TextColor=255,0,0\n"}) {
    SCOPED_TRACE(text);
    printjob::JobSpec spec = Spec("delivery_slip", 1,
                                  std::string("BitmapReverse=True\nOutputColor=True\n") + text);
    spec.pages.assign(1, printjob::Page{home.Path("HALF.FRM"), {{"name", 0, ".", false}}, {}, {}});
    size_t before = device_.Docs(0).size();
    ASSERT_EQ(printjob::RunJob(spec).quit, 0) << DebugLog();
    std::vector<std::string> docs = device_.Docs(before + 1);
    ASSERT_EQ(docs.size(), before + 1);
    home.WriteFile("rev.pdf", docs.back());
    // 100 dpi: 4 form units a pixel; the picture covers 400..1200 both ways.
    Colours c = RenderColours(home.Path("rev.pdf"), 100, home.Path("rev"));
    EXPECT_EQ(Dominant(c, 102, 102, 198, 298), "white") << "the picture's ink half";
    EXPECT_EQ(Dominant(c, 202, 102, 298, 298), "black") << "its paper half";
  }
}

// In palette mode (a colour printer, ReflectPreviewColor "False") a 1-bit picture, a barcode
// and the crossed box of a barcode that could not be made take their items' palette colour
// (red) in place of BmpColor and BarColor (black).
TEST_F(GdioutPictures, PicturesAndBarcodesTakeTheirPaletteColour) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  std::string form = "Page 2 0 0 1 0 0 1 1 \"pal\"\n"
                     "Bitmap 400 400 400 400 \"" + home.Path("MONO.BMP") + "\" \"111\" 0 0\n" +
                     PictureField("good", 0, 400, 1200, 1600, 300, 11, 2) +
                     PictureField("bad", 0, 400, 2000, 1600, 300, 11, 2) +
                     "CBitmap 1\nCField 0 1\nCField 0 1\nColor 0 0 0 255 0 0\n";
  home.WriteIni("PAL.FRM", form);
  printjob::JobSpec spec =
      Spec("delivery_slip", 1, "OutputColor=True\nReflectPreviewColor=False\n");
  spec.pages.assign(1, printjob::Page{home.Path("PAL.FRM"),
                                     {{"good", 0, "ABC", false}, {"bad", 0, "abc", false}},
                                     {},
                                     {}});
  size_t before = device_.Docs(0).size();
  ASSERT_EQ(printjob::RunJob(spec).quit, 0);
  std::vector<std::string> docs = device_.Docs(before + 1);
  ASSERT_EQ(docs.size(), before + 1) << DebugLog();
  home.WriteFile("pal.pdf", docs.back());
  // 100 dpi: 4 form units a pixel. The ink of each item's area by colour.
  Colours c = RenderColours(home.Path("pal.pdf"), 100, home.Path("pal"));
  auto count = [&](int x1, int y1, int x2, int y2) {
    std::map<std::string, int> n;
    for (int y = y1 / 4; y < y2 / 4; ++y)
      for (int x = x1 / 4; x < x2 / 4; ++x) ++n[ColourName(c.At(x, y))];
    return n;
  };
  for (auto [y1, y2] : {std::pair{400, 800}, {1200, 1500}, {2000, 2300}}) {
    SCOPED_TRACE(y1);
    std::map<std::string, int> n = count(380, y1 - 20, 2020, y2 + 20);
    EXPECT_GT(n["red"], 20);
    EXPECT_EQ(n["black"], 0);
  }
}

// --- Text in every direction ---------------------------------------------------------------

// A Text item (Shift-JIS text) at (x, y) running to `end`, vertical or not, turned by angle.
std::string TextAt(int x, int y, int end, bool vertical, int angle, const std::string& sjis,
                   int size = 210) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  return "Text 0 1 1 1 1 " + n(end) + (vertical ? "1 " : "0 ") + n(x) + n(y) + n(size) +
         "0 0 0 0 0 0 0 0 0 0 \"" + sjis + "\" \"1\" " + n(angle) + "0 0 0\n";
}

// A colour printer on a page without palette colours: ReflectPreviewColor "False" prints the
// line, the Text item, the field and the barcode in black; absent or any other word they keep
// the preview's colours (LineColor, TextColor, FieldColor, BarColor, all red here). The fault:
// "False" kept the red.
TEST_F(GdioutPictures, ReflectPreviewColorFalsePrintsBlackWithoutPalette) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string form =
      "Page 2 0 0 1 0 0 1 1 \"mono\"\n" + LineItem(0, 6, 400, 400, 2400, 400) +
      TextAt(400, 800, 2400, false, 0, "WWWWWW", 300) +
      "Field 1 big 0 8 1 1 1 1 2400 0 400 1600 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 "
      "0 0 0 0 0 0 \"\" 0 0\n" +
      PictureField("bc", 0, 400, 2400, 1600, 300, 11, 2);
  const std::string red =
      "LineColor=255,0,0\nTextColor=255,0,0\nFieldColor=255,0,0\nBarColor=255,0,0\n";
  const struct {
    const char* key;
    const char* ink;
  } cases[] = {{"", "red"}, {"ReflectPreviewColor=True\n", "red"},
               {"ReflectPreviewColor=false\n", "black"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string pdf = PrintForm(form, "OutputColor=True\n" + red + c.key,
                                {{"big", 0, "WWWWWW", false}, {"bc", 0, "ABC", false}});
    ASSERT_FALSE(pdf.empty());
    // 100 dpi: 4 form units a pixel. The ink of each item's area by colour.
    Colours shot = RenderColours(pdf, 100, home.Path("mono"));
    const char* other = std::string(c.ink) == "red" ? "black" : "red";
    for (auto [what, y1, y2] : {std::tuple{"line", 380, 420}, {"text", 800, 1100},
                                {"field", 1600, 1900}, {"barcode", 2400, 2700}}) {
      SCOPED_TRACE(what);
      std::map<std::string, int> n;
      for (int y = y1 / 4; y < y2 / 4; ++y)
        for (int x = 380 / 4; x < 2420 / 4; ++x) ++n[ColourName(shot.At(x, y))];
      EXPECT_GT(n[c.ink], 20);
      EXPECT_EQ(n[other], 0);
    }
  }
}

class GdioutText : public GdioutDrawing {};

// Horizontal, vertical and turned texts of full- and half-width characters carry the ink
// pdfout's page carries, within three pixels at 50 dpi, at 300 and 600 dpi.
TEST_F(GdioutText, TextInEveryDirectionMatchesPdfout) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string kanji = plat::Utf8ToSjis("漢字かなABC"), tate = plat::Utf8ToSjis("縦書き（試験）です");
  std::string form = "Page 2 0 0 1 0 0 1 1 \"text\"\n" + TextAt(400, 400, 3000, false, 0, kanji) +
                     TextAt(400, 800, 3000, false, 0, "Half width 123") +
                     TextAt(600, 1200, 3600, true, 0, tate) +
                     TextAt(1200, 1200, 3600, true, 0, plat::Utf8ToSjis("縦ABC横")) +
                     TextAt(2000, 2400, 3800, false, 90, kanji) +
                     TextAt(2400, 2400, 3800, false, 180, kanji) +
                     TextAt(2800, 2400, 3800, false, 270, kanji) + kDataField;
  home.WriteIni("TEXT.FRM", form);
  printjob::JobSpec ref;
  ref.home = home.Path("pdf-text");
  ref.output = home.Path("text-ref.pdf");
  ref.pages.assign(1, printjob::Page{home.Path("TEXT.FRM"), {{"name", 0, ".", false}}, {}, {}});
  ASSERT_TRUE(printjob::RunJob(ref).ok());
  Ink want = Render(ref.output, 1, 50, home.Path("want-text"));
  ASSERT_GT(want.Count(), 300);
  for (int dpi : {300, 600}) {
    SCOPED_TRACE(dpi);
    ASSERT_EQ(paxtest::RunTool({"lpadmin", "-h", cups_->socket(), "-p", "office", "-o",
                                "printer-resolution-default=" + std::to_string(dpi) + "dpi"})
                  .exit_code,
              0);
    std::string pdf = PrintForm(form, "");
    ASSERT_FALSE(pdf.empty());
    Ink got = Render(pdf, 1, 50, home.Path("got-text"));
    if (const char* keep = getenv("GDITEST_KEEP")) {
      fs::copy_file(home.Path("want-text.pgm"), std::string(keep) + "/text-pdfout.pgm",
                    fs::copy_options::overwrite_existing);
      fs::copy_file(home.Path("got-text.pgm"),
                    std::string(keep) + "/text-" + std::to_string(dpi) + ".pgm",
                    fs::copy_options::overwrite_existing);
    }
    EXPECT_LT(Unmatched(want, got, 3), 0.1) << "pdfout ink missing";
    EXPECT_LT(Unmatched(got, want, 3), 0.1) << "ink pdfout does not have";
  }
}

// The fax-server printer ([FaxPress] Printer) at unequal resolutions takes its cells' width
// from the vertical resolution, as a fax does: at MagnifyRatio 100,50 a full-width square is
// drawn half as wide there as on another printer; at equal resolutions the key changes nothing.
TEST_F(GdioutText, FaxServerPrinterTakesTheCellWidthVertically) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string form = "Page 2 0 0 1 0 0 1 1 \"fax\"\n" +
                           TextAt(400, 400, 3000, false, 0, plat::Utf8ToSjis("■"), 720) +
                           kDataField;
  struct Case {
    const char* keys;
    int percent;  // the square's width, as a share of its width on an ordinary printer
  } const cases[] = {{"MagnifyRatio=100,50\n[FaxPress]\nPrinter=office\n", 50},
                     {"MagnifyRatio=100,50\n[FaxPress]\nPrinter=another\n", 100},
                     {"[FaxPress]\nPrinter=office\n", 100}};
  auto width = [&](const std::string& keys) {
    std::string pdf = PrintForm(form, keys);
    if (pdf.empty()) return -1;
    // Left of the data field (x 3000, 750 pixels at 100 dpi).
    Ink g = Render(pdf, 1, 100, home.Path("fax-cell"));
    InkBox b = BoxOf(g, 0, 0, 600, g.h);
    return b.right - b.left + 1;
  };
  const int ordinary = width("");
  ASSERT_GT(ordinary, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_NEAR(width(c.keys) * 100.0 / ordinary, c.percent, 10);
  }
}

// In vertical writing "、" keeps its horizontal form and place (bottom left of its cell) while
// TateRotate is on, and takes the vertical form's place (top right) with TateRotate=0.
TEST_F(GdioutText, VerticalCommaFollowsTateRotate) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  // A cell of 0.4 inch (size 288 of 1/720 inch, 160 form units), three cells to the end: the
  // comma's cell is (400, 560)-(560, 720).
  std::string form = "Page 2 0 0 1 0 0 1 1 \"tate\"\n" +
                     TextAt(400, 400, 880, true, 0, plat::Utf8ToSjis("あ、い"), 288) + kDataField;
  struct Case {
    const char* keys;
    bool right, top;
  } const cases[] = {{"", false, false}, {"TateRotate=0\n", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string pdf = PrintForm(form, c.keys);
    ASSERT_FALSE(pdf.empty());
    // 100 dpi: a form unit is a quarter pixel.
    Ink g = Render(pdf, 1, 100, home.Path("tate"), {100, 140, 40, 40});
    if (const char* keep = getenv("GDITEST_KEEP")) {
      Render(pdf, 1, 100, home.Path("tate-page"), {0, 0, 300, 300});
      fs::copy_file(home.Path("tate-page.pgm"),
                    std::string(keep) + "/tate" + (*c.keys ? "-off" : "") + ".pgm",
                    fs::copy_options::overwrite_existing);
    }
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (g.At(x, y)) sx += x, sy += y, ++n;
    ASSERT_GT(n, 5);
    EXPECT_EQ(sx / n > g.w / 2, c.right) << sx / n;
    EXPECT_EQ(sy / n < g.h / 2, c.top) << sy / n;
  }
}

// A user-defined character that the font map (an SFNT command) draws from "漢" of the mincho
// face carries that character's ink; without a map entry it draws nothing (no face has it),
// and pdfout's page leaves it blank as well.
TEST_F(GdioutText, UserDefinedCharacterThroughTheFontMap) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  const std::string user = "\xF0\x40", other = "\xF0\x41";
  std::string form = "Page 2 0 0 1 0 0 1 1 \"gaiji\"\n" +
                     TextAt(400, 400, 800, false, 0, plat::Utf8ToSjis("漢"), 288) +
                     TextAt(1200, 400, 1600, false, 0, user, 288) +
                     TextAt(2000, 400, 2400, false, 0, other, 288) + kDataField;
  home.WriteIni("GAIJI.FRM", form);
  printjob::JobSpec spec = Spec("delivery_slip", 1);
  spec.pages.assign(1, printjob::Page{home.Path("GAIJI.FRM"),
                                     {{"name", 0, ".", false}},
                                     {"/{SFNT 0,8ABF,8ABF,F040," + plat::Utf8ToSjis("ＭＳ 明朝") + "}/"},
                                     {}});
  size_t before = device_.Docs(0).size();
  ASSERT_EQ(printjob::RunJob(spec).quit, 0);
  std::vector<std::string> docs = device_.Docs(before + 1);
  ASSERT_EQ(docs.size(), before + 1) << DebugLog();
  home.WriteFile("gaiji.pdf", docs.back());
  // 100 dpi: a quarter pixel a form unit; each cell 40 pixels from its x.
  auto cell = [&](int x) { return Render(home.Path("gaiji.pdf"), 1, 100, home.Path("g"), {x / 4, 100, 40, 40}); };
  Ink kan = cell(400), mapped = cell(1200), unmapped = cell(2000);
  ASSERT_GT(kan.Count(), 50);
  EXPECT_LT(Unmatched(kan, mapped, 1), 0.1);
  EXPECT_LT(Unmatched(mapped, kan, 1), 0.1);
  EXPECT_EQ(unmapped.Count(), 0);
}

// --- Field attributes -----------------------------------------------------------------------

// A Paint attribute fills the ruled cell around its field (kind 2) under the page's lines;
// a field with no ruling around it is not painted and the page reports -124.
TEST_F(GdioutDrawing, PaintFillsTheRuledCell) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  auto field = [](int n, const char* name, int end, int x, int y) {
    return "Field " + std::to_string(n) + " " + name + " 0 10 1 1 1 1 " + std::to_string(end) +
           " 0 " + std::to_string(x) + " " + std::to_string(y) +
           " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  };
  home.WriteIni("PAINT.FRM", "Page 2 0 0 1 0 0 1 1 \"paint\"\n" + LineItem(0, 2, 400, 400, 2400, 400) +
                                 LineItem(0, 2, 400, 800, 2400, 800) +
                                 LineItem(0, 2, 400, 400, 400, 800) +
                                 LineItem(0, 2, 1600, 400, 1600, 800) +
                                 field(1, "CELL", 1400, 800, 500) + field(2, "LOOSE", 1400, 400, 1600));
  printjob::JobSpec spec = Spec("delivery_slip", 1, "PaintDraw=TRUE\n");
  spec.pages.assign(1, printjob::Page{home.Path("PAINT.FRM"),
                                     {{"CELL", 0, "AB", false},
                                      {"", 0, "/{ATTR CELL,Paint=(3,0,2)}/", true},
                                      {"LOOSE", 0, "X", false},
                                      {"", 0, "/{ATTR LOOSE,Paint=(3,0,2)}/", true}},
                                     {},
                                     {}});
  size_t before = device_.Docs(0).size();
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.endPage.size(), 1u);
  EXPECT_EQ(r.endPage[0], -124) << DebugLog();
  std::vector<std::string> docs = device_.Docs(before + 1);
  ASSERT_EQ(docs.size(), before + 1);
  home.WriteFile("paint.pdf", docs.back());
  // 50 dpi: 8 form units a pixel.
  Ink g = Render(home.Path("paint.pdf"), 1, 50, home.Path("paint"));
  auto ink = [&](int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1 / 8; y < y2 / 8; ++y)
      for (int x = x1 / 8; x < x2 / 8; ++x) n += g.At(x, y);
    return n;
  };
  EXPECT_EQ(ink(440, 440, 1560, 760), (1560 / 8 - 440 / 8) * (760 / 8 - 440 / 8));
  EXPECT_EQ(ink(1640, 440, 2360, 760), 0);
  EXPECT_LT(ink(400, 1560, 1400, 1700), 60);  // LOOSE: its character only
}

// The print adjustment of the Page line moves the whole page, its lines, texts and pictures,
// as pdfout moves it.
TEST_F(GdioutDrawing, PrintAdjustmentMovesThePage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  std::string form = "Page 2 0 0 1 400 -200 1 1 \"adj\"\n" + LineItem(0, 6, 400, 400, 2400, 400) +
                     BoxItem(1, 0, 400, 800, 1200, 1200) +
                     "Bitmap 1600 800 400 400 \"" + home.Path("MONO.BMP") + "\" \"1\" 0 0\n" +
                     TextAt(400, 1600, 2000, false, 0, "ADJUSTED") + kDataField;
  home.WriteIni("ADJ.FRM", form);
  printjob::JobSpec ref;
  ref.home = home.Path("pdf-adj");
  ref.output = home.Path("adj-ref.pdf");
  ref.pages.assign(1, printjob::Page{home.Path("ADJ.FRM"), {{"name", 0, ".", false}}, {}, {}});
  ASSERT_TRUE(printjob::RunJob(ref).ok());
  std::string pdf = PrintForm(form, "");
  ASSERT_FALSE(pdf.empty());
  Ink want = Render(ref.output, 1, 50, home.Path("want-adj"));
  Ink got = Render(pdf, 1, 50, home.Path("got-adj"));
  ASSERT_GT(want.Count(), 500);
  EXPECT_LT(Unmatched(want, got, 2), 0.05) << "pdfout ink missing";
  EXPECT_LT(Unmatched(got, want, 2), 0.05) << "ink pdfout does not have";
  // The line's row: 400 + 200 units down would be wrong; it lies 200 units up, at 200.
  EXPECT_TRUE(got.At(1200 / 8, 200 / 8));
}

}  // namespace
