// The EMF container road of gdiout (printer output with spool method 2): a job through the
// print API leaves one container file; a reader of this test splits it by its layout, and
// each page's metafile goes through emf2svg-conv and rsvg-convert to be compared with pdfout's
// rendering of the same page. A job whose disk fills up during a page (a file-size limit of
// the process), or that is killed part-way, leaves no container and no page file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "page_ink.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/print_job.h"
#include "platform/sjis.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;
using gditest::Ink;
using gditest::Unmatched;

int32_t EmfI32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return static_cast<int32_t>(v);
}
double F64(const std::string& b, size_t at) {
  double d;
  memcpy(&d, b.data() + at, 8);
  return d;
}

// The container's layout: optional "#...#" header text, int32 page count, int32 0, then per
// page a 96-byte record, a uint32 size and the page's EMF file.
struct ContainerPage {
  std::string record;
  std::string emf;
};
struct ContainerFile {
  std::string error;  // "" when the file reads whole
  std::string header;
  int count = 0;
  std::vector<ContainerPage> pages;
  size_t end = 0;  // where the last page ends
};
ContainerFile ReadContainer(const std::string& bytes) {
  ContainerFile c;
  size_t at = 0;
  if (!bytes.empty() && bytes[0] == '#') {
    size_t close = bytes.find('#', 1);
    if (close == std::string::npos) return c.error = "header text not closed", c;
    c.header = bytes.substr(0, close + 1);
    at = close + 1;
  }
  if (bytes.size() < at + 8) return c.error = "no page count", c;
  c.count = EmfI32(bytes, at);
  if (EmfI32(bytes, at + 4) != 0) return c.error = "the word after the count is not 0", c;
  at += 8;
  for (int p = 0; p < c.count; ++p) {
    if (bytes.size() < at + 100) return c.error = "page " + std::to_string(p + 1) + " cut", c;
    ContainerPage page;
    page.record = bytes.substr(at, 96);
    uint32_t n = static_cast<uint32_t>(EmfI32(bytes, at + 96));
    if (bytes.size() - (at + 100) < n) return c.error = "metafile " + std::to_string(p + 1) + " cut", c;
    page.emf = bytes.substr(at + 100, n);
    // Every page is a whole EMF: its header's byte count is its size, its last record EOF.
    if (n < 108 || EmfI32(page.emf, 0) != 1 || EmfI32(page.emf, 40) != 0x464D4520 ||
        static_cast<uint32_t>(EmfI32(page.emf, 48)) != n || EmfI32(page.emf, n - 20) != 14)
      return c.error = "page " + std::to_string(p + 1) + " is no whole EMF", c;
    c.pages.push_back(page);
    at += 100 + n;
  }
  c.end = at;
  return c;
}

// Every page of a PDF at dpi, in one pdftoppm run.
std::vector<Ink> RenderPdf(const std::string& pdf, int pages, int dpi, const std::string& stem) {
  paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(dpi), pdf, stem});
  std::vector<Ink> out;
  int digits = pages >= 10 ? 2 : 1;
  for (int p = 1; p <= pages; ++p) {
    std::string n = std::to_string(p);
    while (static_cast<int>(n.size()) < digits) n = "0" + n;
    out.push_back(gditest::ReadInk(stem + "-" + n + ".pgm"));
  }
  return out;
}
const char* const kEmfSamples[] = {"invoice", "delivery_slip", "address_labels"};

// Ten pages, the three sample forms in turn (each page names its form).
std::vector<printjob::Page> TenPages() {
  std::vector<printjob::Page> pages;
  for (int i = 0; i < 10; ++i) {
    std::string name = kEmfSamples[i % 3];
    std::vector<printjob::Page> p =
        printjob::ReadDataFile(paxtest::SourcePath("samples/data/" + name + ".txt"),
                              paxtest::SourcePath("samples/forms/" + name + ".frm"));
    pages.push_back(p.front());
  }
  return pages;
}

class GdioutEmf : public paxtest::HomeTest {
 protected:
  printjob::JobSpec Spec(const std::string& folder, const std::string& extra = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(folder);
    spec.kind = "PRINTER";
    spec.spoolFile = home.Path(folder + ".EMC");
    spec.moreIni = "[PrintManage]\nSpoolMethod=2\n[Emulate]\nPrinterPorts=nosuch\n" + extra;
    spec.pages = TenPages();
    return spec;
  }
};

// Ten pages to a container: the count, the zero word and ten entries; each record names its
// paper and resolution; no page metafile is left. Every page converts with
// emf2svg-conv, and rsvg-convert's rendering carries pdfout's ink of the same page.
TEST_F(GdioutEmf, TenPageContainerSplitsAndMatchesPdfout) {
  PAXTEST_REQUIRE_TOOL("emf2svg-conv");
  PAXTEST_REQUIRE_TOOL("rsvg-convert");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  printjob::JobSpec spec = Spec("emf");
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_GT(r.init, 0);
  for (int e : r.endPage) EXPECT_EQ(e, 0);
  EXPECT_EQ(r.quit, 0);
  std::string bytes = paxtest::ReadAll(*spec.spoolFile);
  ContainerFile c = ReadContainer(bytes);
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.header, "");
  EXPECT_EQ(c.count, 10);
  ASSERT_EQ(c.pages.size(), 10u);
  EXPECT_EQ(c.end, bytes.size());
  for (int p = 1; p <= 10; ++p) EXPECT_FALSE(fs::exists(*spec.spoolFile + "." + std::to_string(p)));

  std::vector<std::string> svgs;
  for (size_t p = 0; p < c.pages.size(); ++p) {
    SCOPED_TRACE(p + 1);
    const std::string& rec = c.pages[p].record;
    EXPECT_EQ(EmfI32(rec, 0), 1);
    EXPECT_EQ(EmfI32(rec, 4), 400) << "every sample form has dashed lines or boxes";
    EXPECT_EQ(EmfI32(rec, 8), 2) << "A4";
    EXPECT_EQ(EmfI32(rec, 12), 0);
    EXPECT_DOUBLE_EQ(F64(rec, 56), 210.0);
    EXPECT_DOUBLE_EQ(F64(rec, 64), 297.0);
    EXPECT_EQ(rec.substr(72), std::string(24, '\0'));
    // The text colour and background mode are written when they change, not before every
    // text (the sample pages print black text only).
    const std::string& page = c.pages[p].emf;
    int texts = 0, colours = 0, modes = 0;
    for (size_t at = 0; at + 8 <= page.size();) {
      int32_t type = EmfI32(page, at), size = EmfI32(page, at + 4);
      if (size < 8) break;
      texts += type == 84, colours += type == 24, modes += type == 18;
      at += static_cast<size_t>(size);
    }
    EXPECT_GT(texts, 3);
    EXPECT_LT(colours, texts);
    EXPECT_LT(modes, texts);
    std::string emf = home.Path("page" + std::to_string(p + 1) + ".emf");
    std::string svg = home.Path("page" + std::to_string(p + 1) + ".svg");
    home.WriteFile(fs::path(emf).filename().string(), c.pages[p].emf);
    paxtest::ToolResult t = paxtest::RunTool({"emf2svg-conv", "-i", emf, "-o", svg});
    EXPECT_EQ(t.exit_code, 0) << t.err;
    svgs.push_back(svg);
    if (const char* keep = getenv("GDITEST_KEEP"))
      for (const std::string& f : {emf, svg})
        fs::copy_file(f, std::string(keep) + "/" + fs::path(f).filename().string(),
                      fs::copy_options::overwrite_existing);
  }
  // All pages into one PDF (the SVG's pixels are the drawing's dots, 400 an inch), then one
  // pdftoppm run each side.
  std::vector<std::string> args = {"rsvg-convert", "-f", "pdf", "-d", "400", "-p", "400",
                                   "-o", home.Path("emf.pdf")};
  args.insert(args.end(), svgs.begin(), svgs.end());
  paxtest::ToolResult t = paxtest::RunTool(args);
  ASSERT_EQ(t.exit_code, 0) << t.err;

  printjob::JobSpec pdf;
  pdf.home = home.Path("pdf");
  pdf.output = home.Path("ref.pdf");
  pdf.pages = TenPages();
  ASSERT_TRUE(printjob::RunJob(pdf).ok());
  std::vector<Ink> want = RenderPdf(pdf.output, 10, 50, home.Path("want"));
  std::vector<Ink> got = RenderPdf(home.Path("emf.pdf"), 10, 50, home.Path("got"));
  for (int p = 0; p < 10; ++p) {
    SCOPED_TRACE(p + 1);
    ASSERT_EQ(got[p].w, want[p].w);
    ASSERT_EQ(got[p].h, want[p].h);
    EXPECT_GT(want[p].Count(), 1000);
    EXPECT_LT(Unmatched(want[p], got[p], 2), 0.1) << "pdfout ink missing on the EMF page";
    EXPECT_LT(Unmatched(got[p], want[p], 2), 0.1) << "EMF ink pdfout does not have";
  }
}

// The files of a folder, by name.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills up during the fourth page's append (the process's file-size limit): the
// pages before it answer 0, that page and every later one -102, and so does the job's end;
// the job leaves no container under its name (an earlier job's file there stays as it was)
// and no page metafile or work file. With the limit in the first page, the same.
TEST_F(GdioutEmf, FailedAppendLeavesNoContainer) {
  printjob::JobSpec spec = Spec("full", "EmfHeaderText=#HEAD#\n");
  printjob::JobResult whole = printjob::RunJob(spec);
  ASSERT_EQ(whole.quit, 0);
  const std::string earlier = paxtest::ReadAll(*spec.spoolFile);
  ContainerFile c = ReadContainer(earlier);
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.pages.size(), 10u);
  EXPECT_EQ(c.header, "#HEAD#");
  const std::vector<std::string> before = Files(home.Path(""));
  // Room for three pages and half the fourth.
  size_t three = 6 + 8;
  for (int p = 0; p < 3; ++p) three += 100 + c.pages[p].emf.size();
  struct Case {
    rlim_t limit;
    int good;  // pages that answer 0
  } const cases[] = {{three + (100 + c.pages[3].emf.size()) / 2, 3},
                     {c.pages[0].emf.size() / 2, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.good);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = k.limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    printjob::JobResult r = printjob::RunJob(spec);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);

    ASSERT_EQ(r.endPage.size(), 10u);
    // An address-label page is output with the next page's calls, which answer for it: its
    // own KyEndPage outputs nothing.
    for (int p = 0; p < 10; ++p)
      EXPECT_EQ(r.endPage[p], p < k.good || p % 3 == 2 ? 0 : -102) << p + 1;
    EXPECT_EQ(r.quit, -102);
    EXPECT_EQ(paxtest::ReadAll(*spec.spoolFile), earlier);
    EXPECT_EQ(Files(home.Path("")), before);
  }
}

// A job killed part-way (the file-size limit's signal, at a byte of the container's work
// file: in the fourth page, in the last page's last byte): nothing under the container's name
// and no page metafile; the next job in the folder removes the dead job's work file and
// leaves its own whole container.
TEST_F(GdioutEmf, KilledJobLeavesNoContainer) {
  printjob::JobSpec spec = Spec("killed");
  printjob::JobResult whole = printjob::RunJob(spec);
  ASSERT_EQ(whole.quit, 0);
  const std::string bytes = paxtest::ReadAll(*spec.spoolFile);
  ContainerFile c = ReadContainer(bytes);
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.pages.size(), 10u);
  size_t three = 8;
  for (int p = 0; p < 3; ++p) three += 100 + c.pages[p].emf.size();
  for (rlim_t limit : {static_cast<rlim_t>(three + 150), static_cast<rlim_t>(bytes.size() - 1)}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(unlink(spec.spoolFile->c_str()), 0);
    const std::vector<std::string> before = Files(home.Path(""));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit small = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &small);
      printjob::RunJob(spec);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_FALSE(fs::exists(*spec.spoolFile));
    for (const std::string& name : Files(home.Path(""))) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      EXPECT_NE(name.rfind("killed.EMC.", 0), 0u) << "page metafile " << name;
      EXPECT_EQ(name.rfind(".killed.EMC.", 0), 0u) << name;  // the dead job's work file
    }
    printjob::JobResult again = printjob::RunJob(spec);
    EXPECT_EQ(again.quit, 0);
    EXPECT_EQ(paxtest::ReadAll(*spec.spoolFile), bytes);
    std::vector<std::string> now = before;
    now.push_back("killed.EMC");
    std::sort(now.begin(), now.end());
    EXPECT_EQ(Files(home.Path("")), now);
  }
}

// Pages that keep the form of the page before (no KySetForm of their own) are pages of the
// container too.
TEST_F(GdioutEmf, PagesThatKeepTheFormAreAppended) {
  printjob::JobSpec spec = Spec("kept");
  spec.pages = printjob::ReadDataFile(paxtest::SourcePath("samples/data/invoice.txt"),
                                     paxtest::SourcePath("samples/forms/invoice.frm"));
  spec.pages.resize(1);
  for (int p = 1; p < 3; ++p) {
    printjob::Page next = spec.pages.front();
    next.form.clear();
    spec.pages.push_back(next);
  }
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.quit, 0);
  ASSERT_EQ(r.endPage.size(), 3u);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(r.endPage[p], 0) << p + 1;
  ContainerFile c = ReadContainer(paxtest::ReadAll(*spec.spoolFile));
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.count, 3);
  ASSERT_EQ(c.pages.size(), 3u);
  EXPECT_EQ(c.pages[1].emf, c.pages[2].emf) << "the same data on the same form";
}

// [Emulate] BitmapReverse=True: the page's metafile carries the pictures inverted, a 64 x 64
// picture whose left half is black with its right half black as emf2svg-conv and
// rsvg-convert draw it; without the key as it is.
TEST_F(GdioutEmf, BitmapReverseInvertsThePicturesOfThePage) {
  PAXTEST_REQUIRE_TOOL("emf2svg-conv");
  PAXTEST_REQUIRE_TOOL("rsvg-convert");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  home.WriteFile("HALF.BMP", gditest::LeftHalfBlackBmp());
  home.WriteIni("HALF.FRM", "Page 2 0 0 1 0 0 1 1 \"half\"\nBitmap 400 400 800 800 \"" +
                                home.Path("HALF.BMP") +
                                "\" \"1\" 0 0\n"
                                "Field 1 name 0 40 1 1 1 1 300 0 200 2000 210 0 0 0 0 0 0 0 0 0 "
                                "0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  struct Case {
    const char* key;
    const char* ink;
  } const cases[] = {{"", "left"}, {"BitmapReverse=True\n", "right"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string n = std::to_string(&c - cases);
    printjob::JobSpec spec = Spec("rev" + n, c.key);
    printjob::Page page;
    page.form = home.Path("HALF.FRM");
    page.before.push_back("/{RESO 400}/");
    page.values.push_back({"name", 0, "REV", false});
    spec.pages = {page};
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0});
    ContainerFile f = ReadContainer(paxtest::ReadAll(*spec.spoolFile));
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.pages.size(), 1u);
    home.WriteFile("rev" + n + ".emf", f.pages[0].emf);
    const std::string svg = home.Path("rev" + n + ".svg"), pdf = home.Path("rev" + n + ".pdf");
    paxtest::ToolResult t =
        paxtest::RunTool({"emf2svg-conv", "-i", home.Path("rev" + n + ".emf"), "-o", svg});
    ASSERT_EQ(t.exit_code, 0) << t.err;
    t = paxtest::RunTool({"rsvg-convert", "-f", "pdf", "-d", "400", "-p", "400", "-o", pdf, svg});
    ASSERT_EQ(t.exit_code, 0) << t.err;
    // At 100 dpi the picture covers pixels 100 to 299.
    std::vector<Ink> g = RenderPdf(pdf, 1, 100, home.Path("rev" + n));
    EXPECT_EQ(gditest::HalfWithInk(g[0], 100, 100, 200), c.ink);
  }
}

// The drawing resolution: [Emulate] EmfResolution (2540 by default) for a form of solid
// lines, 400 for a form with a styled line, RESO over both; the record gives the paper as
// drawn (a landscape A3 is 420 x 297). EmfHeaderText goes before the count.
TEST_F(GdioutEmf, ResolutionAndPaperOfThePageRecord) {
  struct Case {
    const char* ini;
    const char* command;  // before the data, "" none
    int style;            // of the form's line
    int paper, landscape, resolution;
    double w, h;
    const char* header;
  } const cases[] = {
      {"", "", 0, 2, 0, 2540, 210, 297, ""},
      {"EmfResolution=1200\n", "", 0, 3, 1, 1200, 420, 297, ""},
      {"EmfResolution=1200\n", "/{RESO 300}/", 0, 4, 0, 300, 182, 257, ""},
      {"EmfResolution=1200\nEmfHeaderText=#HEAD#\n", "", 2, 2, 0, 400, 210, 297, "#HEAD#"},
      {"", "/{RESO 300}/", 2, 2, 0, 300, 210, 297, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    std::string form = "Page " + std::to_string(c.paper) + " " + std::to_string(c.landscape) +
                       " 0 0 0 0 1 1 \"T\"\n"
                       "Line " + std::to_string(c.style) + " 1 0 200 200 1000 200 0 \"1\" 0 0\n"
                       "Field 1 name 0 40 1 1 1 1 300 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 "
                       "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
    home.WriteIni("R.FRM", form);
    printjob::JobSpec spec = Spec("res" + std::to_string(++n), c.ini);
    spec.pages.clear();
    printjob::Page page;
    page.form = home.Path("R.FRM");
    if (*c.command) page.before.push_back(c.command);
    page.values.push_back({"name", 0, "RES", false});
    spec.pages.push_back(page);
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0);
    ContainerFile f = ReadContainer(paxtest::ReadAll(*spec.spoolFile));
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.header, c.header);
    ASSERT_EQ(f.pages.size(), 1u);
    const std::string& rec = f.pages[0].record;
    EXPECT_EQ(EmfI32(rec, 4), c.resolution);
    EXPECT_EQ(EmfI32(rec, 8), c.paper);
    EXPECT_EQ(EmfI32(rec, 12), c.landscape);
    EXPECT_DOUBLE_EQ(F64(rec, 56), c.w);
    EXPECT_DOUBLE_EQ(F64(rec, 64), c.h);
    // The metafile's frame is the page in 0.01 mm.
    EXPECT_EQ(EmfI32(f.pages[0].emf, 32), static_cast<int>(c.w * 100));
    EXPECT_EQ(EmfI32(f.pages[0].emf, 36), static_cast<int>(c.h * 100));
    // The description: the system's text (its last four characters a backslash, a zero, a
    // backslash and a zero), then the zeros that end the application and the picture name.
    const int chars = EmfI32(f.pages[0].emf, 60), at = EmfI32(f.pages[0].emf, 64);
    std::string description;
    for (int i = 0; i < chars && at + 2 * i + 1 < static_cast<int>(f.pages[0].emf.size()); ++i)
      description += f.pages[0].emf[static_cast<size_t>(at + 2 * i)];
    EXPECT_EQ(description, std::string("SQZ Image Print\\0\\0\0\0", 21));
  }
}

#ifdef PAXTEST_TS_LIBRARY
// A terminal-service client printer (TSPR 1) turns a job of spool method 0 into the EMF
// container road: its pages go to a new temporary "SQZ....EMF" container, which the
// client-printer library takes whole at the job's end with the printer and the document name,
// and which is then removed, also when the library refuses it (-102, its message logged). The
// pages are drawn at the resolution the library names for the client printer.
TEST_F(GdioutEmf, ClientPrinterTakesATemporaryContainer) {
  fs::create_directories(home.Path("tmp"));
  setenv("TMPDIR", home.Path("tmp").c_str(), 1);
  setenv("PAXTEST_TS_COPY", home.Path("client.emc").c_str(), 1);
  setenv("PAXTEST_TS_DOC", home.Path("doc.txt").c_str(), 1);
  void* ts = plat::LoadModulePath(PAXTEST_TS_LIBRARY);
  ASSERT_NE(ts, nullptr) << plat::ModuleErrorText();
  const struct {
    const char* printer;
    int quit;
  } rows[] = {{"Client Laser/7", 0}, {"Office", -102}};
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.printer);
    fs::remove(home.Path("client.emc"));
    printjob::JobSpec spec = Spec("ts" + std::to_string(++n));
    spec.spoolFile.reset();
    spec.docName = "TSDOC";
    spec.moreIni = std::string("[PrintManage]\nSpoolMethod=0\n[Emulate]\nPrinterPorts=") +
                   row.printer + "\n[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" +
                   home.Path("debug.log") + "\n";
    spec.pages.resize(2);
    spec.afterInit = [](int h) { KyComout(h, "/{TSPR 1}/"); };
    printjob::JobResult r = printjob::RunJob(spec);
    const std::string log = paxtest::ReadAll(home.Path("debug.log"));
    EXPECT_EQ(r.endPage, (std::vector<int>{0, 0})) << log;
    EXPECT_EQ(r.quit, row.quit) << log;
    EXPECT_NE(log.find("Terminal Service Client"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(home.Path("tmp"))) << "the container was left";
    if (row.quit == 0) {
      ContainerFile f = ReadContainer(paxtest::ReadAll(home.Path("client.emc")));
      EXPECT_EQ(f.error, "");
      EXPECT_EQ(f.count, 2);
      EXPECT_EQ(paxtest::ReadAll(home.Path("doc.txt")), "TSDOC");
      // The client printer's own resolution (its height's dots) is the drawing's.
      EXPECT_NE(log.find("(TsGetResolution) Pr=[Client Laser/7], X,Y=[300,600]"),
                std::string::npos)
          << log;
      for (const ContainerPage& p : f.pages) EXPECT_EQ(EmfI32(p.record, 4), 600);
    } else {
      EXPECT_FALSE(fs::exists(home.Path("client.emc")));
      EXPECT_NE(log.find("no such client printer"), std::string::npos) << log;
      EXPECT_NE(log.find("no resolution for this printer"), std::string::npos) << log;
    }
  }
  plat::FreeModule(ts);
  unsetenv("PAXTEST_TS_DOC");
  unsetenv("PAXTEST_TS_COPY");
  unsetenv("TMPDIR");
}
#endif

}  // namespace
