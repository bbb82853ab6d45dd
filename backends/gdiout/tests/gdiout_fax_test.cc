// gdiout's fax routes through the print API, as an application sends a fax: the fax-server
// route (printer kind FAXPRESS) with a fake connector on a loopback port, whose DCX file
// ImageMagick reads back page by page against pdfout's pages of the same job; and the
// statuses of the fax verbs on every route, none of which has its outside program here.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_connector.h"
#include "log_lines.h"
#include "testing/print_job.h"
#include "printapi/page_calls.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"
#include "platform/sjis.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const char kSdfp[] = "03-1234-5678$9600,ACME,Sales,Ms Sato,Ito,Invoice,False,,Hello,";

// The sample pages of the job: invoice, delivery slip, invoice.
std::vector<printjob::Page> ThreePages() {
  std::vector<printjob::Page> pages;
  for (const char* name : {"invoice", "delivery_slip", "invoice"}) {
    std::vector<printjob::Page> one =
        printjob::ReadDataFile(paxtest::SourcePath(std::string("samples/data/") + name + ".txt"),
                              paxtest::SourcePath(std::string("samples/forms/") + name + ".frm"));
    pages.insert(pages.end(), one.begin(), one.end());
  }
  return pages;
}

// What identify tells of one page: "w h xres yres units", the share of white, and the
// bounding box of the ink.
struct Shown {
  std::string size;
  double white = 1;
  int box_w = 0, box_h = 0, box_x = 0, box_y = 0;
};
std::vector<Shown> Identify(const std::vector<std::string>& files) {
  std::vector<std::string> argv = {"identify", "-format", "%w %h %x %y %U|%[fx:mean]|%@\n"};
  argv.insert(argv.end(), files.begin(), files.end());
  paxtest::ToolResult r = paxtest::RunTool(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<Shown> out;
  size_t at = 0;
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = r.out.substr(at, nl - at);
    size_t bar = line.find('|'), bar2 = line.rfind('|');
    if (bar == std::string::npos || bar2 == bar) continue;
    Shown s;
    s.size = line.substr(0, bar);
    s.white = atof(line.c_str() + bar + 1);
    sscanf(line.c_str() + bar2 + 1, "%dx%d+%d+%d", &s.box_w, &s.box_h, &s.box_x, &s.box_y);
    out.push_back(s);
  }
  return out;
}

class GdioutFax : public paxtest::HomeTest {
 protected:
  // The page's form and data; KyEndPage's answer.
  static int EndPage(int h, const printjob::Page& page) {
    if (KySetForm(h, page.form.c_str(), 1) != 0) return -9999;
    for (const printjob::FieldValue& v : page.values)
      v.repeat > 0 ? KysOutn(h, v.field.c_str(), v.repeat, v.text.c_str())
                   : KysOut(h, v.field.c_str(), v.text.c_str());
    return KyEndPage(h);
  }
  static void SendPage(int h, const printjob::Page& page) { ASSERT_EQ(EndPage(h, page), 0); }
  // One page of the delivery slip.
  static const printjob::Page& Slip() {
    static const std::vector<printjob::Page> pages = printjob::ReadDataFile(
        paxtest::SourcePath("samples/data/delivery_slip.txt"),
        paxtest::SourcePath("samples/forms/delivery_slip.frm"));
    return pages[0];
  }
  static void OnePage(int h) { SendPage(h, Slip()); }
  void Ini(const std::string& kind, const std::string& more) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=" + kind + "\n" + more +
                                      "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" +
                                      home.Path("debug.log") + "\n");
  }
  std::string DebugLog() const { return plat::SjisToUtf8(paxtest::ReadAll(home.Path("debug.log"))); }
};

// Three pages with printer kind FAXPRESS and KySendFaxPress after the last: the connector is
// asked for the DCX path, the DCX file written there holds the three pages at the fax
// resolution, and the send answers the connector's job number. Every block the fake
// connector received has the layout of its code.
TEST_F(GdioutFax, FaxServerJobSendsItsPagesAsDcx) {
  PAXTEST_REQUIRE_TOOL("identify");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  faxtest::FakeConnector fake;
  fake.dcx_path = home.Path("driver.dcx");
  Ini("FAXPRESS", "[Emulate]\nOutput=OTHER\n[SpoolMode]\nMode=1\n[FaxPress]\nSocketPort=" +
                      std::to_string(fake.port()) + "\nSocketTimeout=5\n");
  std::vector<printjob::Page> pages = ThreePages();
  ASSERT_EQ(pages.size(), 3u);
  int h = KyInit();
  ASSERT_GT(h, 0);
  for (const printjob::Page& page : pages) {
    SendPage(h, page);
    ASSERT_FALSE(HasFatalFailure()) << DebugLog();
  }
  EXPECT_EQ(KySendFaxPress(h, kSdfp), 4711) << DebugLog();
  // The job number stays the job's status.
  EXPECT_EQ(KyQuit(h), 4711);
  EXPECT_TRUE(fake.layout_errors().empty()) << fake.layout_errors()[0];
  std::vector<int> codes = fake.codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 16);  // the left-over file at job start
  EXPECT_NE(std::find(codes.begin(), codes.end(), 47), codes.end());
  // The printer's file is gone, and so is the local copy the connector was handed.
  EXPECT_NE(access(fake.dcx_path.c_str(), F_OK), 0);
  std::string copy;
  for (const faxtest::Request& r : fake.requests())
    if (r.code == 26) copy = r.text;
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(access(copy.c_str(), F_OK), 0);

  ASSERT_FALSE(fake.received.empty());
  home.WriteFile("got.dcx", fake.received);

  // pdfout's pages of the same job at the fax resolution; identify reads them and the DCX
  // file in one run.
  printjob::JobSpec spec;
  spec.home = home.Path("pdf");
  spec.output = home.Path("ref.pdf");
  spec.pages = pages;
  ASSERT_TRUE(printjob::RunJob(spec).ok());
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-mono", "-r", "200", spec.output, home.Path("ref")})
                .exit_code, 0);
  std::vector<Shown> shown = Identify({home.Path("got.dcx"), home.Path("ref-1.pbm"),
                                       home.Path("ref-2.pbm"), home.Path("ref-3.pbm")});
  ASSERT_EQ(shown.size(), 6u);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const Shown& got = shown[n];
    const Shown& want = shown[n + 3];
    // A4 at 200 dpi, the width a whole number of bytes.
    EXPECT_EQ(got.size, "1656 2339 200 200 PixelsPerInch");
    // The page's ink where pdfout puts it, and about as much of it.
    EXPECT_GT(want.box_w * want.box_h, 1000);
    EXPECT_NEAR(got.box_x, want.box_x, 4);
    EXPECT_NEAR(got.box_y, want.box_y, 4);
    EXPECT_NEAR(got.box_x + got.box_w, want.box_x + want.box_w, 4);
    EXPECT_NEAR(got.box_y + got.box_h, want.box_y + want.box_h, 4);
    EXPECT_NEAR((1 - got.white) / (1 - want.white), 1.0, 0.25);
  }
}

// The fax verbs through the print API on every route, as on this system, where no fax program,
// mail layer or PC-FAX driver library is installed; each step's status is the call's answer.
TEST_F(GdioutFax, FaxVerbsAnswerTheirStatuses) {
  std::string numbers;
  for (int i = 0; i < 129; ++i) numbers += (i ? " " : "") + std::to_string(1000 + i);
  const std::string n128 = numbers.substr(0, numbers.rfind(' '));
  struct Step {
    const char* what;
    std::function<int(int)> call;
    int want;
  };
  struct Case {
    const char* name;
    const char* kind;
    std::string ini;
    std::vector<Step> steps;
    int quit;
    bool connector = false;
    std::vector<int> codes{};  // the requests the connector saw, when it runs
  };
  auto faxs = [](const char* from, const char* to) {
    return [from, to](int h) { return KyStartSendFax(h, from, to); };
  };
  auto end = [](int h) { return KyEndSendFax(h); };
  auto comout = [](const char* text) { return [text](int h) { return KyComout(h, text); }; };
  auto sdfp = [](const char* text) { return [text](int h) { return KySendFaxPress(h, text); }; };
  auto page = [](int h) {
    OnePage(h);
    return 0;
  };
  // The temporary folder of the job's files is the test's own.
  const std::string tmp = home.Path("tmp");
  mkdir(tmp.c_str(), 0700);
  struct TmpDir {
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    explicit TmpDir(const std::string& dir) { setenv("TMPDIR", dir.c_str(), 1); }
    ~TmpDir() { old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
  } tmp_dir(tmp);
  // The mail route's page: a 1-bit BMP of A4 at 200 dpi, 32 dots cut off to a whole number of
  // words, in a folder of the job's own.
  auto mail_page = [page, tmp](int h) {
    page(h);
    std::vector<std::string> found;
    for (const auto& d : std::filesystem::directory_iterator(tmp))
      for (const auto& f : std::filesystem::directory_iterator(d.path()))
        found.push_back(f.path().string());
    if (found.size() != 1 || found[0].substr(found[0].rfind('/')) != "/V#FAX001.BMP") return -1;
    std::string head = paxtest::ReadAll(found[0]).substr(0, 30);
    auto at = [&head](size_t i, int n) {
      int v = 0;
      for (int k = n - 1; k >= 0; --k) v = v * 256 + static_cast<uint8_t>(head[i + k]);
      return v;
    };
    return head.size() == 30 && head.compare(0, 2, "BM") == 0 && at(18, 4) == 1632 &&
                   at(22, 4) == 2339 && at(28, 2) == 1
               ? 0
               : -2;
  };
  // A loopback port where nothing listens.
  int closed_port = 0;
  close(paxtest::ListenLoopback(&closed_port));
  const std::vector<Case> cases = {
      {"fax program",
       "FAX",
       "[Emulate]\nOutput=FAX\nFax=WinFax Pro 3.0\n",
       {{"no program", faxs("S1,Sender", "0311,Mr Sato"), -91},
        {"FAXD of one field", faxs("S1,Sender", "0311"), -40},
        {"FAXF of one field", faxs("S1", "0311,Mr Sato"), -40},
        {"FAXE without a conversation", end, 0},
        {"FSTS without MyTalk", comout("/{FSTS 1}/"), -40},
        {"ENDFAX without MyTalk", comout("/{ENDFAX}/"), -40}},
       -40},
      {"mail",
       "FAX",
       "[Emulate]\nOutput=FAX\nFax=Microsoft Fax\n",
       {{"no page", end, -98},
        {"no mail layer", faxs("S1,Sender", "0311,Mr Sato"), -91},
        {"page bitmap", mail_page, 0},
        {"no recipient", end, -99}},
       -99},
      {"PC-FAX",
       "PCFAX",
       "[Emulate]\nOutput=OTHER\n",
       {{"no driver library", faxs(n128.c_str(), ""), -3100},
        {"129 numbers", faxs(numbers.c_str(), ""), -40}},
       -40},
      {"PC-FAX on the screen", "SCREEN", "",
       {{"PCFS", comout("/{PCFS 1}/"), 0},
        {"PCFD", comout("/{PCFD 0311,,,}/"), 0},
        {"PCFL", comout("/{PCFL 2}/"), 0},
        {"PCFE", comout("/{PCFE}/"), 0}},
       0},
      {"fax server on the screen", "SCREEN", "",
       {{"FAXP", comout("/{FAXP 1}/"), 0}, {"nothing", sdfp(kSdfp), 0}}, 0, true, {}},
      {"fax server not there", "FAXPRESS",
       "[Emulate]\nOutput=OTHER\n[FaxPress]\nSocketPort=" + std::to_string(closed_port) + "\n",
       {{"page", page, 0}, {"connector not present", sdfp(kSdfp), -3003}}, -3003},
      // A job that ends without SDFP is sent at its end, without a text.
      {"no SDFP", "FAXPRESS", "[Emulate]\nOutput=OTHER\n", {{"page", page, 0}}, -3000, true, {16}},
      // A left-over DCX file that cannot be removed at the job start fails the job: SDFP
      // drops its pages and sends nothing.
      {"left-over file", "FAXPRESS", "[Emulate]\nOutput=OTHER\n",
       {{"page", page, 0}, {"not sent", sdfp(kSdfp), -3005}}, -3005, true, {16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing of the job's files stays behind.
    struct Clean {
      std::string dir;
      ~Clean() { EXPECT_TRUE(std::filesystem::is_empty(dir)) << dir; }
    } clean{tmp};
    std::unique_ptr<faxtest::FakeConnector> fake;
    std::string ini = c.ini;
    if (c.connector) {
      fake = std::make_unique<faxtest::FakeConnector>();
      fake->dcx_path = home.Path("driver.dcx");
      // A folder in the file's place cannot be deleted.
      if (std::string(c.name) == "left-over file") mkdir(fake->dcx_path.c_str(), 0700);
      ini += "[FaxPress]\nSocketPort=" + std::to_string(fake->port()) + "\nSocketTimeout=5\n";
    }
    Ini(c.kind, ini);
    int h = KyInit();
    ASSERT_GT(h, 0);
    for (const Step& s : c.steps) EXPECT_EQ(s.call(h), s.want) << s.what << "\n" << DebugLog();
    EXPECT_EQ(KyQuit(h), c.quit);
    if (fake) {
      EXPECT_TRUE(fake->layout_errors().empty());
      EXPECT_EQ(fake->codes(), c.codes);
      struct stat st;
      EXPECT_FALSE(stat(fake->dcx_path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
      rmdir(fake->dcx_path.c_str());
    }
  }
}

// The sender, recipient and PC-FAX texts reach their handlers with their ASCII letters in
// capitals; a double-byte character keeps its bytes (0x83 0x61, whose second byte is an "a").
// Neither route has its outside program here: the handlers' log lines show what they took.
TEST_F(GdioutFax, FaxTextsArriveInCapitals) {
  const struct {
    const char* name;
    const char* kind;
    const char* ini;
    const char *from, *to;
    int status;
    std::vector<std::string> logged;
  } rows[] = {
      {"fax program", "FAX", "[Emulate]\nOutput=FAX\nFax=WinFax Pro 3.0\n", "s1,Sato \x83\x61",
       "0311,mr ito,,subject line", -91,
       {"<FAX_SetFromInfo> pStr=[/{FAXF S1,SATO \x83\x61}/]",
        "<FAX_SetDearInfo> pStr=[/{FAXD 0311,MR ITO,,SUBJECT LINE}/]"}},
      {"PC-FAX", "PCFAX", "[Emulate]\nOutput=OTHER\n", "0311,0,,1,sato,invoice,pw", "", -3100,
       {"UserName=[SATO], DocName=[INVOICE]"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    unlink(home.Path("debug.log").c_str());
    Ini(r.kind, r.ini);
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KyStartSendFax(h, r.from, r.to), r.status) << DebugLog();
    KyQuit(h);
    const std::string log = paxtest::ReadAll(home.Path("debug.log"));
    for (const std::string& want : r.logged) EXPECT_NE(log.find(want), std::string::npos) << want;
  }
}

// The fax-server route draws its pages in place of the fax printer's driver, and with
// UseAbortDoc shows the printing window as printing does: with PrintDlgMode 1 one window a
// page (its page label starts again at 1), with 2 one for the job. The labels are read from
// the debug log (no display here). The window's cancel, pressed while the job's first page is
// set up (here from the connector's answer at the document start), stops the job: that page
// and every later one answer -101 (the first used to be dropped with 0, the later ones to
// print).
TEST_F(GdioutFax, FaxServerPagesShowThePrintingWindow) {
  for (const char* mode : {"1", "2", "cancel"}) {
    SCOPED_TRACE(mode);
    faxtest::FakeConnector fake;
    fake.dcx_path = home.Path("driver.dcx");
    const bool cancel = mode[0] == 'c';
    if (cancel)
      fake.handlers[16] = [&](const faxtest::Request&) {
        void* gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
        auto dlg = reinterpret_cast<int (*)(void*, unsigned, uintptr_t, intptr_t)>(
            gdiout ? dlsym(gdiout, "AbortDlg") : nullptr);
        if (dlg) dlg(nullptr, 0x0111, 2, 0);  // WM_COMMAND, the cancel button
        if (gdiout) dlclose(gdiout);
        return faxtest::FakeConnector::TextReply(fake.dcx_path);
      };
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=FAXPRESS\n[Emulate]\nOutput=OTHER\nUseAbortDoc=TRUE\n"
                  "PrintDlgMode=" + std::string(cancel ? "1" : mode) +
                      "\n[SpoolMode]\nMode=1\n[FaxPress]\nSocketPort=" +
                      std::to_string(fake.port()) +
                      "\nSocketTimeout=5\n[Debug]\nDebug=ON\nLevel=63\nOutput=File\nFileName=" +
                      home.Path("debug.log") + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    std::vector<int> statuses;
    for (int p = 0; p < 3; ++p) statuses.push_back(EndPage(h, Slip()));
    KyQuit(h);
    std::string log = DebugLog(), labels = gdiouttest::PageLabels(log);
    if (cancel) {
      EXPECT_EQ(statuses, (std::vector<int>{-101, -101, -101})) << log;
    } else {
      EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0})) << log;
      EXPECT_EQ(labels, mode[0] == '1' ? "1 1 1 " : "1 2 3 ") << log;
    }
    // Every page's end runs to its last line, the cancelled ones' too.
    size_t ends = 0;
    for (size_t at = log.find("<STD_End> End ...\r\n"); at != std::string::npos;
         at = log.find("<STD_End> End ...\r\n", at + 1))
      ++ends;
    EXPECT_EQ(ends, 3u) << log;
    unlink(home.Path("debug.log").c_str());
  }
}

// IMGE with PrintDlgMode 2 ends the job's document only while the printing window is open:
// without one (no UseAbortDoc) an IMGE between pages leaves the fax-server route's document
// as it is, and the DCX file sent holds all three pages of one document (it used to start a
// second document, which dropped the first page). With the window open it ends the document,
// and the next page starts another.
TEST_F(GdioutFax, ImgeEndsTheDocumentOnlyWithThePrintingWindowOpen) {
  for (bool window : {false, true}) {
    SCOPED_TRACE(window);
    faxtest::FakeConnector fake;
    fake.dcx_path = home.Path("driver.dcx");
    Ini("FAXPRESS", std::string("[Emulate]\nOutput=OTHER\nPrintDlgMode=2\n") +
                        (window ? "UseAbortDoc=TRUE\n" : "") +
                        "[SpoolMode]\nMode=1\n[FaxPress]\nSocketPort=" +
                        std::to_string(fake.port()) + "\nSocketTimeout=5\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    OnePage(h);
    void* gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gdiout, nullptr);
    auto from1a = reinterpret_cast<int (*)(int, char*)>(dlsym(gdiout, "from1A"));
    ASSERT_NE(from1a, nullptr);
    char imge[] = "/{IMGE}/";
    from1a(8, imge);
    dlclose(gdiout);
    OnePage(h);
    OnePage(h);
    EXPECT_EQ(KySendFaxPress(h, kSdfp), 4711) << DebugLog();
    KyQuit(h);
    // The DCX path is asked for at each document start and once by the send.
    std::vector<int> codes = fake.codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 16), window ? 3 : 2);
    if (!window) {
      // The DCX head: its mark, then one offset a page up to a 0.
      const std::string& dcx = fake.received;
      int pages = 0;
      for (size_t at = 4;
           at + 4 <= dcx.size() && (dcx[at] | dcx[at + 1] | dcx[at + 2] | dcx[at + 3]); at += 4)
        ++pages;
      EXPECT_EQ(pages, 3);
    }
    unlink(home.Path("debug.log").c_str());
  }
}

// The printer each route prints to: the fax program's fax printer by its kind (StarFax under
// its other name when WIN.INI knows only that one, EasyFax as [Emulate] EasyFaxPrn names it,
// WinFax Pro when [Emulate] Fax names none),
// and the PC-FAX driver's printer once the driver's library has taken the numbers. None of
// them is a queue here, so the page fails opening it, naming it in the log.
TEST_F(GdioutFax, EachRoutePrintsToItsPrinter) {
  const std::string drivers = home.Path("drivers");
  std::filesystem::create_directories(drivers + "/3");
  std::filesystem::create_symlink(PCFAX_STANDIN, drivers + "/3/libfaxlnk32.so");
  // The print API finds the PC-FAX printer among the printers by its driver and port.
  home.WriteIni("WIN.INI", "[PrinterPorts]\nMEGASOFT STARFAX=SFDRV,SF1:\n[Devices]\n"
                           "pc-fax 1=TAVEL  PC FAX,PCFAX1:\n");
  struct Case {
    const char* kind;
    std::string ini;
    const char* printer;
  } const cases[] = {
      {"FAX", "[Emulate]\nOutput=FAX\nFax=WinFax Pro 3.0\n", "WINFAX"},
      {"FAX", "[Emulate]\nOutput=FAX\n", "WINFAX"},  // no fax program named: WinFax Pro
      {"FAX", "[Emulate]\nOutput=FAX\nFax=StarFax for Win\n", "MEGASOFT STARFAX"},
      {"FAX", "[Emulate]\nOutput=FAX\nFax=EasyFax\nEasyFaxPrn=Office EasyFax\n", "Office EasyFax"},
      {"PCFAX\nPort=PCFAX1:",
       "[Emulate]\nOutput=OTHER\nPrinterPorts=office\n[PCFAX]\nDriverDirectory=" + drivers + "\n",
       "pc-fax 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    Ini(c.kind, c.ini);
    int h = KyInit();
    ASSERT_GT(h, 0);
    if (std::string(c.kind).rfind("PCFAX", 0) == 0) {
      ASSERT_EQ(KyStartSendFax(h, "0311 0322", ""), 0) << DebugLog();
    }
    EXPECT_EQ(EndPage(h, Slip()), -102);
    KyQuit(h);
    std::string log = DebugLog();
    EXPECT_NE(log.find(std::string("CreateDC(") + c.printer + ") Error"), std::string::npos) << log;
    unlink(home.Path("debug.log").c_str());
  }
}

// The fax programs' message-filter hook and DDE callback leave the library by their names and
// answer 0.
TEST_F(GdioutFax, ConversationProceduresAreExported) {
  Ini("FAX", "[Emulate]\nOutput=FAX\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  void* gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(gdiout, nullptr);
  auto filter = reinterpret_cast<intptr_t (*)(int, uintptr_t, intptr_t)>(dlsym(gdiout, "MyMsgFilterProc"));
  auto callback = reinterpret_cast<uintptr_t (*)(unsigned, unsigned, uintptr_t, uintptr_t, uintptr_t,
                                                 uintptr_t, uintptr_t, uintptr_t)>(dlsym(gdiout, "DDECallback"));
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(callback, nullptr);
  EXPECT_EQ(filter(0, 0, 0), 0);
  EXPECT_EQ(callback(0x4090, 1, 0, 0, 0, 0, 0, 0), 0u);  // XTYP_POKE
  dlclose(gdiout);
  KyQuit(h);
}

// The PC-FAX password (the seventh field of the recipient text) reaches no log line: not the
// print API's call lines, not the engine's trace of the PCFD command; the fields around it
// are logged as they were.
TEST_F(GdioutFax, PcFaxPasswordIsNeverLogged) {
  const std::string drivers = home.Path("drivers");
  std::filesystem::create_directories(drivers + "/3");
  std::filesystem::create_symlink(PCFAX_STANDIN, drivers + "/3/libfaxlnk32.so");
  home.WriteIni("WIN.INI", "[Devices]\npc-fax 1=TAVEL  PC FAX,PCFAX1:\n");
  Ini("PCFAX\nPort=PCFAX1:",
      "[Emulate]\nOutput=OTHER\nPrinterPorts=office\n[PCFAX]\nDriverDirectory=" + drivers + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyStartSendFax(h, "0311 0322,0,,1,SATO,INVOICE,4711", ""), 0) << DebugLog();
  KyQuit(h);
  std::string log = DebugLog();
  EXPECT_EQ(log.find("4711"), std::string::npos) << log;
  EXPECT_NE(
      log.find("KyStartSendFax(" + std::to_string(h) + ", \"0311 0322,0,,1,SATO,INVOICE,****\""),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("/{PCFD 0311 0322,0,,1,SATO,INVOICE,****}/"), std::string::npos) << log;
}

}  // namespace
