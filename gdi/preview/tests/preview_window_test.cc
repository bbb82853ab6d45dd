// The preview window under a private Xvfb, driven by xdotool as a user would: a 20-page job
// recorded through the print API is shown by gdiout; Page Down, End, Home and a jump to page
// 15 show the right pages (screenshots against pdfout's pages of the same job, rendered by
// pdftoppm, with a tolerance of one pixel); print from the preview answers 77 and the print
// API's replay prints the job to PDF, whose text pdftotext reads back.
//
// The job runs in a child process (the window's loop blocks it, as it blocks an
// application); the test process only drives and looks. GDIPREVIEW_KEEP=<folder> keeps the
// screenshots.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/print_job.h"
#include "printapi/attributes.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/cupsd.h"
#include "testing/bmp.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/xvfb.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
constexpr int kPages = 20;
constexpr int kDpi = 100;  // PreviewResol 200 at the first zoom step (factor 0.5)

// A grey picture with its ink (below half grey) and its ink grown by one pixel, made once.
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> px, ink, near;
  bool Ink(int x, int y) const { return ink[static_cast<size_t>(y) * w + x] != 0; }
  bool InkNear(int x, int y) const { return near[static_cast<size_t>(y) * w + x] != 0; }
  void Prepare() {
    ink.assign(px.size(), 0);
    near.assign(px.size(), 0);
    for (size_t i = 0; i < px.size(); ++i) ink[i] = px[i] < 128;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!Ink(x, y)) continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int a = x + dx, b = y + dy;
            if (a >= 0 && b >= 0 && a < w && b < h) near[static_cast<size_t>(b) * w + a] = 1;
          }
      }
  }
};

Grey ReadPgm(const std::string& path) {
  Grey g;
  std::string data = paxtest::ReadAll(path);
  int maxval = 0, n = 0;
  if (sscanf(data.c_str(), "P5 %d %d %d%n", &g.w, &g.h, &maxval, &n) != 3) return {};
  size_t at = static_cast<size_t>(n) + 1;
  if (data.size() < at + static_cast<size_t>(g.w) * g.h) return {};
  g.px.assign(data.begin() + static_cast<long>(at),
              data.begin() + static_cast<long>(at) + static_cast<long>(g.w) * g.h);
  g.Prepare();
  return g;
}

// Pixels of the screen region (ox, oy, w, h) whose ink has no ink within one pixel on the
// page at (sx, sy), and the other way round; every step-th pixel.
int Mismatch(const Grey& screen, const Grey& page, int ox, int oy, int sx, int sy, int w, int h,
             int step) {
  int bad = 0;
  for (int y = 0; y < h; y += step)
    for (int x = 0; x < w; x += step) {
      int px = sx + x, py = sy + y, qx = ox + x, qy = oy + y;
      if (px >= page.w || py >= page.h || qx >= screen.w || qy >= screen.h) continue;
      if (screen.Ink(qx, qy) && !page.InkNear(px, py)) ++bad;
      if (page.Ink(px, py) && !screen.InkNear(qx, qy)) ++bad;
    }
  return bad;
}

class PreviewWindowTest : public paxtest::HomeTest {
 protected:
  // One display for the suite: its tests run one after another and each closes its windows.
  static void SetUpTestSuite() {
    display_ = new paxtest::XDisplay(kScreenW, kScreenH);
    // The window's toolkit: settings in memory, no accessibility bus to wait for.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    // Xvfb, xdotool and ImageMagick are part of the setup: missing, the test fails.
    for (const char* tool : {"Xvfb", "xdotool", "import", "pdftoppm", "pdftotext", "timeout"})
      ASSERT_TRUE(paxtest::HaveTool(tool)) << tool << " is missing";
    ASSERT_TRUE(display_ && display_->ok()) << "Xvfb did not start";
    setenv("DISPLAY", display_->name().c_str(), 1);
    form_ = paxtest::SourcePath("testing/forms/field_placement.frm");
    keep_ = getenv("GDIPREVIEW_KEEP") ? getenv("GDIPREVIEW_KEEP") : "";
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    // The next test starts on an empty screen.
    WaitFor([this] { return Visible("Paxmere").empty(); });
    unsetenv("DISPLAY");
  }

  // Page p's first field: its number and a run of one letter per page, so that two pages
  // differ in every character of it ("P15OOOOOOO").
  static std::string PageText(int p) {
    return "P" + std::to_string(p) + std::string(p < 10 ? 8 : 7, static_cast<char>('A' + p - 1));
  }

  // pdfout's pages of the same job at the preview's resolution, those the test looks at and
  // their neighbours.
  void ExpectedPages() {
    if (!expected_.empty()) return;  // made by an earlier test of the suite
    printjob::JobSpec spec;
    spec.home = home.Path("direct");
    spec.output = home.Path("direct.pdf");
    for (int p = 1; p <= kPages; ++p) {
      printjob::Page page;
      if (p == 1) page.form = form_;
      page.values = {{"ALIGN0", 0, PageText(p)},
                     {"ALIGN1", 0, std::to_string(p * 7)},
                     {"ALIGN2", 0, std::to_string(p * 1.25)}};
      spec.pages.push_back(page);
    }
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok());
    expected_.assign(kPages, Grey{});
    for (auto [first, last] : {std::pair{1, 2}, std::pair{14, 16}, std::pair{19, 20}}) {
      auto t = paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(kDpi), "-f",
                                 std::to_string(first), "-l", std::to_string(last), r.file,
                                 home.Path("expected")});
      ASSERT_EQ(t.exit_code, 0) << t.err;
      for (int p = first; p <= last; ++p) {
        char name[64];
        snprintf(name, sizeof name, "expected-%02d.pgm", p);
        expected_[static_cast<size_t>(p - 1)] = ReadPgm(home.Path(name));
        ASSERT_GT(expected_[static_cast<size_t>(p - 1)].w, 0) << name;
      }
    }
  }

  // The job of the user: recorded through the print API, shown by the previewer, printed
  // from it to PDF. Runs in a child; its preview answer lands in result.txt.
  void StartJob(const std::string& more_ini = "") {
    StartJobOf([this](int h) {
      if (KySetForm(h, form_.c_str(), 1) != 0) return false;
      for (int p = 1; p <= kPages; ++p) {
        KysOut(h, "ALIGN0", PageText(p).c_str());
        KyiOut(h, "ALIGN1", p * 7);
        KyrOut(h, "ALIGN2", p * 1.25);
        KyEndPage(h);
      }
      return true;
    }, 0, more_ini);
  }
  // collect false: the pages go to the window as the application composes them (with
  // UseNewPreview, the single high-speed window); the first number of result.txt is 0 then.
  void StartJobOf(const std::function<bool(int)>& pages, int data_input = 0,
                  const std::string& more_ini = "", bool collect = true) {
    std::string job = home.Path("job");
    mkdir(job.c_str(), 0700);
    mkdir((job + "/pdf").c_str(), 0700);
    mkdir((job + "/tmp").c_str(), 0700);
    std::string ini = "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + job +
                      "/pdf\n[Emulate]\nPreviewResol=200\n" + more_ini;
    FILE* f = fopen((job + "/QZREPORT.INI").c_str(), "wb");
    ASSERT_TRUE(f);
    fputs(ini.c_str(), f);
    fclose(f);
    job_ = job;
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setenv("PAXMERE_HOME", job.c_str(), 1);
      setenv("TMPDIR", (job + "/tmp").c_str(), 1);
      int h = KyInit();
      int r = -999;
      if (h > 0 && KyEnablePreview(h, 1, data_input) == 0 &&
          (!collect || KyPreviewStartPage(h) == 0) && pages(h))
        r = collect ? KyPreviewEndPage(h) : 0;
      int q = h > 0 ? KyQuit(h) : -999;
      FILE* out = fopen((job + "/result.txt").c_str(), "w");
      if (out) {
        fprintf(out, "%d %d\n", r, q);
        fclose(out);
      }
      _exit(0);
    }
  }

  // The printing window's tests print to a private cupsd, which must run as root to drop to
  // the lp user: false without (a failure where CI should have both).
  static bool CupsdUsable() {
    if (paxtest::HaveTool("cupsd") && geteuid() == 0) return true;
    if (getenv("CI")) ADD_FAILURE() << "cupsd (as root) is needed";
    return false;
  }
  // The place and size of a window as the server has them; false when it does not say.
  static bool WindowGeometry(const std::string& window, int* x, int* y, int* w, int* h) {
    std::string geometry = Xdo({"getwindowgeometry", window}).out;
    size_t at = geometry.find("Position:"), size = geometry.find("Geometry:");
    return at != std::string::npos && size != std::string::npos &&
           sscanf(geometry.c_str() + at, "Position: %d,%d", x, y) == 2 &&
           sscanf(geometry.c_str() + size, "Geometry: %dx%d", w, h) == 2;
  }
  // A printer job of one window (PrintDlgMode 2) and one document (Mode 1) with UseAbortDoc,
  // to the queue "office" of cups whose device is device; its settings folder made.
  void PrinterJob(paxtest::PrivateCupsd* cups, const paxtest::Listener& device,
                  const std::string& more_emulate, printjob::JobSpec* spec) {
    ASSERT_TRUE(cups->running());
    std::string err;
    ASSERT_TRUE(cups->AddQueue("office", device.Url(), &err)) << err;
    spec->home = home.Path("job");
    spec->kind = "PRINTER";
    spec->moreIni = "[Emulate]\nPrinterPorts=office\nUseAbortDoc=TRUE\nPrintDlgMode=2\n" +
                    more_emulate + "[SpoolMode]\nMode=1\n";
    printjob::RunJob(*spec);  // no pages: leaves the job's settings folder
  }

  static bool WaitFor(const std::function<bool()>& done, int limit_ms = 30000) {
    return paxtest::WaitUntil(done, limit_ms, 50);
  }
  // The job's child ended (the replay of 20 pages under load).
  bool WaitJob() {
    return WaitFor(
        [this] {
          int status = 0;
          if (waitpid(child_, &status, WNOHANG) != child_) return false;
          child_ = -1;
          return true;
        },
        90000);
  }

  static paxtest::ToolResult Xdo(const std::vector<std::string>& args) {
    return paxtest::Xdo(args);
  }
  static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }
  static std::string Visible(const std::string& text) { return paxtest::VisibleWindow(text); }
  std::string WaitVisible(const std::string& text) {
    std::string w;
    WaitFor([&] { return !(w = Visible(text)).empty(); });
    return w;
  }
  // The keyboard focus is on window, set and then seen by the server.
  static bool Focus(const std::string& window) {
    Xdo({"windowfocus", window});
    return WaitFor([&] { return FirstLine(Xdo({"getwindowfocus"}).out) == window; });
  }
  // Keys typed as a user types them (XTEST, to the focused window), in one run so the
  // toolkit takes them in order; the focus is made sure of first.
  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    ASSERT_TRUE(Focus(window)) << "no focus on " << window;
    std::vector<std::string> args = {"key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdo(args);
  }
  void Type(const std::string& window, const std::string& text) {
    ASSERT_TRUE(Focus(window)) << "no focus on " << window;
    Xdo({"type", "--delay", "30", text});
  }
  std::string Title() { return FirstLine(Xdo({"getwindowname", window_}).out); }
  // The caption's page part, "[n / 20ﾍﾟｰｼﾞ]", waited for.
  bool WaitPage(int n, int count = kPages) {
    std::string want = "[" + std::to_string(n) + " / " + std::to_string(count);
    return WaitFor([&] { return Title().find(want) != std::string::npos; });
  }
  // A click on the canvas gives it the focus, whatever control or closed dialog had it; the
  // Tab walks of the top row start from it.
  void ClickCanvas() {
    ASSERT_TRUE(Focus(window_)) << "no focus on the preview";
    // XTEST takes the move and the click in order; no --sync, which waits for ever when the
    // pointer is already there.
    Xdo({"mousemove", std::to_string(ox_ + 300), std::to_string(oy_ + 300), "click", "1"});
  }
  // Tab walks from the canvas: n Tabs, then Return on the control reached.
  void Press(int tabs) {
    ASSERT_NO_FATAL_FAILURE(ClickCanvas());
    std::vector<std::string> keys(static_cast<size_t>(tabs), "Tab");
    keys.push_back("Return");
    ASSERT_NO_FATAL_FAILURE(Keys(window_, keys));
  }
  // The print button (Tab from the canvas: exit, zoom, first, before, next, last, jump, print
  // mark, print; 8 Tabs when the print mark is disabled), all pages in the print-range dialog;
  // the job's child ends once the replay has printed.
  void PrintAll(int tabs = 9) {
    ASSERT_NO_FATAL_FAILURE(Press(tabs));
    std::string range = WaitVisible("\xE8\xA4\x87\xE6\x95\xB0");  // 複数ページ印刷選択
    ASSERT_FALSE(range.empty()) << "no print-range dialog";
    ASSERT_NO_FATAL_FAILURE(Keys(range, {"Return"}));  // 印刷 has the focus
    ASSERT_TRUE(WaitJob()) << "the job did not end";
  }
  // The window of a three-page job: the Tab walk of tabs from the canvas reaches the exit
  // button, and the job ends unprinted.
  void ExitAfterTabs(int tabs) {
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, 3)) << Title();
    ASSERT_NO_FATAL_FAILURE(Press(tabs));
    ASSERT_TRUE(WaitJob()) << tabs << " Tabs did not reach the exit button";
    EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
    EXPECT_EQ(OnePdf(job_ + "/pdf"), "");
  }
  static std::string OnePdf(const std::string& dir) {
    auto ls = paxtest::RunTool({"ls", dir});
    std::string name = FirstLine(ls.out);
    return name.empty() ? "" : dir + "/" + name;
  }

  // The text of the PDF the replay printed, its lines without blanks (pdftotext spaces the
  // letters out).
  void PrintedLines(std::string* lines) {
    std::string pdf = OnePdf(job_ + "/pdf");
    ASSERT_FALSE(pdf.empty()) << "the replay printed no PDF";
    auto text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"});
    ASSERT_EQ(text.exit_code, 0);
    for (char c : text.out)
      if (c != ' ') *lines += c;
  }

  Grey Screenshot(const std::string& label) {
    std::string path = home.Path("shot.pgm");
    auto t = paxtest::RunTool({"import", "-window", "root", "-depth", "8", path});
    EXPECT_EQ(t.exit_code, 0) << t.err;
    if (!keep_.empty())
      paxtest::RunTool({"cp", path, keep_ + "/" + label + ".pgm"});
    return ReadPgm(path);
  }

  // The window of the job just started, on its first page of count.
  void WindowOnFirstPage(int count) {
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, count)) << Title();
  }
  // The first page of count of a job with key-in as it is composed, settled on the screen;
  // the job is then ended at the exit button.
  Grey ComposedFirstPage(const std::function<bool(int)>& pages, int count,
                         const std::string& label) {
    Grey shot;
    StartJobOf(pages, 1);
    WindowOnFirstPage(count);
    ClickCanvas();
    shot = Settled(label);
    Press(1);  // the exit button
    EXPECT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
    return shot;
  }
  // The page shown settles as the composed one did, and the exit button ends the job.
  void ExpectSettledAs(const Grey& composed, const std::string& label, const char* fault) {
    ASSERT_NO_FATAL_FAILURE(ClickCanvas());
    EXPECT_TRUE(Settled(label).px == composed.px) << fault;
    ASSERT_NO_FATAL_FAILURE(Press(1));
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
  }
  // The screen once two shots in a row agree.
  Grey Settled(const std::string& label) {
    Grey last, now;
    WaitFor([&] {
      now = Screenshot(label);
      bool same = now.w > 0 && now.px == last.px;
      last = now;
      return same;
    });
    return now;
  }

  // The screen in colour: rows of r, g, b bytes; empty when it cannot be taken.
  struct Rgb {
    int w = 0, h = 0;
    std::string px;
    bool Near(int x, int y, int r, int g, int b, int tolerance) const {
      size_t at = (static_cast<size_t>(y) * w + x) * 3;
      return std::abs(static_cast<unsigned char>(px[at]) - r) <= tolerance &&
             std::abs(static_cast<unsigned char>(px[at + 1]) - g) <= tolerance &&
             std::abs(static_cast<unsigned char>(px[at + 2]) - b) <= tolerance;
    }
  };
  Rgb ColourScreenshot() {
    Rgb shot;
    std::string path = home.Path("shot.ppm");
    if (paxtest::RunTool({"import", "-window", "root", "-depth", "8", path}).exit_code != 0)
      return shot;
    std::string data = paxtest::ReadAll(path);
    int maxval = 0, n = 0;
    if (sscanf(data.c_str(), "P6 %d %d %d%n", &shot.w, &shot.h, &maxval, &n) != 3) return {};
    size_t at = static_cast<size_t>(n) + 1, size = static_cast<size_t>(shot.w) * shot.h * 3;
    if (data.size() < at + size) return {};
    shot.px = data.substr(at, size);
    return shot;
  }

  // The window of a job just started, its first page painted and the canvas found.
  void OpenFirstPage(int count = kPages) {
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, count)) << Title();
    for (int tries = 0; tries < 100; ++tries)  // until the first page is painted
      if (FindCanvas(Screenshot("01-first")) < kTolerance) break;
  }

  // Where the page's top-left lands on the screen at scroll 0 (the canvas's corner).
  int FindCanvas(const Grey& shot) {
    int best = 1 << 30;
    for (int oy = 0; oy < 120; oy += 2)
      for (int ox = 0; ox < 12; ox += 2) {
        int m = Mismatch(shot, expected_[0], ox, oy, 0, 0, kRegionW, kRegionH, 4);
        if (m < best) best = m, ox_ = ox, oy_ = oy;
      }
    int cx = ox_, cy = oy_;
    best = 1 << 30;
    for (int oy = cy - 3; oy <= cy + 3; ++oy)
      for (int ox = std::max(cx - 3, 0); ox <= cx + 3; ++ox) {
        int m = Mismatch(shot, expected_[0], ox, std::max(oy, 0), 0, 0, kRegionW, kRegionH, 1);
        if (m < best) best = m, ox_ = ox, oy_ = std::max(oy, 0);
      }
    return best;
  }

  // The page shown against page p: at the top of the page, or (scrolled) at its best
  // vertical position, and the mismatch there.
  struct Match {
    int scroll = 0, bad = 0;
  };
  Match Against(const Grey& shot, int p, bool scrolled) {
    const Grey& page = expected_[static_cast<size_t>(p - 1)];
    Match m{0, Mismatch(shot, page, ox_, oy_, 0, 0, kRegionW, kRegionH, 1)};
    if (!scrolled) return m;
    int coarse = 0, best = 1 << 30;
    for (int sy = 8; sy + kRegionH <= page.h; sy += 8) {
      int bad = Mismatch(shot, page, ox_, oy_, 0, sy, kRegionW, kRegionH, 4);
      if (bad < best) best = bad, coarse = sy;
    }
    for (int sy = std::max(coarse - 8, 1); sy <= coarse + 8 && sy + kRegionH <= page.h; ++sy) {
      int bad = Mismatch(shot, page, ox_, oy_, 0, sy, kRegionW, kRegionH, 1);
      if (bad < m.bad || m.scroll == 0) m = {sy, bad};
    }
    return m;
  }
  // Page p is on the screen: it matches within the tolerance, and better than its neighbours.
  Match ExpectShown(int p, const std::string& label, bool scrolled = false,
                    bool caption = true) {
    SCOPED_TRACE(label);
    Match m;
    if (caption) {
      EXPECT_TRUE(WaitPage(p)) << Title();
    }
    Grey shot;
    for (int tries = 0; tries < 100; ++tries) {  // until painted: the caption comes first
      shot = Screenshot(label);
      m = Against(shot, p, scrolled);
      if (m.bad < kTolerance && (!scrolled || m.scroll > 0)) break;
    }
    EXPECT_LT(m.bad, kTolerance) << "at scroll " << m.scroll;
    if (scrolled) {
      // Below the fields every page looks the same: the part shown is what is checked.
      EXPECT_GT(m.scroll, 0);
      return m;
    }
    for (int other : {p - 1, p + 1}) {
      if (other < 1 || other > kPages) continue;
      Match o = Against(shot, other, false);
      EXPECT_GT(o.bad, 2 * m.bad + 20) << "page " << other << " looks the same";
    }
    return m;
  }
  // Mismatching pixels allowed (cairo and poppler place glyph edges a pixel apart here and
  // there, and more since the form drawing grew); a shown page must also be more than twice
  // as far from its neighbours.
  static constexpr int kTolerance = 120;
  // The part of the canvas compared: inside the canvas on this screen, the fields in it.
  static constexpr int kRegionW = 500, kRegionH = 400;

  static inline paxtest::XDisplay* display_ = nullptr;
  std::string form_, keep_, job_, window_;
  static inline std::vector<Grey> expected_;
  int ox_ = 0, oy_ = 0;
  pid_t child_ = -1;
};

TEST_F(PreviewWindowTest, PagesMoveJumpAndPrintFromThePreview) {
  ASSERT_NO_FATAL_FAILURE(ExpectedPages());
  StartJob();
  ASSERT_NO_FATAL_FAILURE(OpenFirstPage());
  ExpectShown(1, "page 1");
  {
    // The page bitmap is a whole number of bytes wide: A4 at 100 dpi (827 pixels) shows 832
    // pixels of page before the grey outside it, on a row below the fields.
    const Grey shot = Screenshot("page-width");
    const int row = std::min(oy_ + 600, shot.h - 1);
    int x = ox_;
    auto grey = [&](int at) { return shot.px[static_cast<size_t>(row) * shot.w + at] == 128; };
    while (x + 3 < shot.w && !(grey(x) && grey(x + 1) && grey(x + 2) && grey(x + 3))) ++x;
    EXPECT_EQ(x - ox_, 832);
  }

  // The page keys reach the window whatever control has the focus.
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Page_Down"}));
  ExpectShown(1, "page 1 after Page Down", true);
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Page_Up"}));
  ExpectShown(1, "page 1 after Page Up");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"End"}));
  ExpectShown(kPages, "End");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ExpectShown(1, "Home");
  // A character typed on the canvas (its list box hands it to the window) shows its code in
  // the caption, until the next page is shown.
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  ASSERT_NO_FATAL_FAILURE(Type(window_, "a"));
  EXPECT_TRUE(WaitFor([&] { return Title() == "<WM_CHARTOITEM> wParam=[61](Hexa)"; }))
      << Title();

  // The jump button (Tab from the canvas: exit, zoom, first, before, next, last, jump) opens
  // the page-number dialog with 15 pages or more; its entry has the focus.
  ASSERT_NO_FATAL_FAILURE(Press(7));
  const std::string kJumpCaption = "\xE9\xA3\x9B\xE3\x81\xB3\xE5\x85\x88";  // 飛び先
  std::string dialog = WaitVisible(kJumpCaption);
  ASSERT_FALSE(dialog.empty()) << "no page-number dialog";
  ASSERT_NO_FATAL_FAILURE(Type(dialog, "15"));
  ASSERT_NO_FATAL_FAILURE(Keys(dialog, {"Return"}));
  ASSERT_TRUE(WaitFor([&] { return Visible(kJumpCaption).empty(); })) << "the dialog stayed";
  ExpectShown(15, "jump to 15");

  // Print, all pages.
  ASSERT_NO_FATAL_FAILURE(PrintAll());
  std::string result = paxtest::ReadAll(job_ + "/result.txt");
  EXPECT_EQ(result, "0 0\n");  // KyPreviewEndPage printed, KyQuit
  std::string pdf = OnePdf(job_ + "/pdf");
  ASSERT_FALSE(pdf.empty()) << "the replay printed no PDF";
  auto text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.exit_code, 0);
  for (int p : {1, 15, 20}) EXPECT_NE(text.out.find(PageText(p)), std::string::npos) << p;
}

// Printing the selected pages asks for them with the check boxes of the page selection, or,
// with UseNewPrint (a key of the new preview, read only with UseNewPreview), as a typed page
// list. Cancelling either goes back to the preview.
TEST_F(PreviewWindowTest, SelectedPagesDialogFollowsUseNewPrint) {
  const std::string kSelect = "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\xE9\x81\xB8"
                              "\xE6\x8A\x9E";  // ページ選択
  const std::string kList = "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\xE3\x81\xAE"
                            "\xE6\x8C\x87\xE5\xAE\x9A";  // ページの指定
  struct Case {
    const char* ini;
    bool list;
  } const cases[] = {{"UseNewPrint=True\n", false},
                     {"UseNewPreview=True\nUseNewPrint=True\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    StartJob(c.ini);
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, kPages)) << Title();
    ASSERT_NO_FATAL_FAILURE(Press(9));
    std::string range = WaitVisible("\xE8\xA4\x87\xE6\x95\xB0");  // 複数ページ印刷選択
    ASSERT_FALSE(range.empty()) << "no print-range dialog";
    ASSERT_NO_FATAL_FAILURE(Keys(range, {"shift+Tab", "Down", "Tab", "Return"}));
    std::string asked = WaitVisible(c.list ? kList : kSelect);
    ASSERT_FALSE(asked.empty()) << (c.list ? "no page-list dialog" : "no page-selection dialog");
    EXPECT_TRUE(Visible(c.list ? kSelect : kList).empty()) << "the other dialog";
    ASSERT_NO_FATAL_FAILURE(Keys(asked, {"Escape"}));
    ASSERT_TRUE(WaitFor([&] { return Visible(c.list ? kList : kSelect).empty(); }))
        << "the dialog stayed";
    ASSERT_EQ(Visible("Paxmere Report"), window_) << "cancel closed the preview";
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
  }
}

// A tick in the page selection shows its page; after the dialog the print mark check box is
// that page's. Page 1's mark cleared, page 2 ticked twice (shown, its mark as before) and the
// dialog cancelled: printing the selection then prints pages 2 and 3. The fault: the check
// box kept page 1's cleared mark, and the print took it as page 2's.
TEST_F(PreviewWindowTest, PageSelectionLeavesTheMarkOfThePageShown) {
  StartJobOf([this](int h) {
    if (KySetForm(h, form_.c_str(), 1) != 0) return false;
    for (int p = 1; p <= 3; ++p) {
      KysOut(h, "ALIGN0", PageText(p).c_str());
      KyEndPage(h);
    }
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(3));
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  std::vector<std::string> to_mark(8, "Tab");  // exit, zoom, four moves, jump, print mark
  to_mark.push_back("space");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, to_mark));
  const std::string kSelect = "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\xE9\x81\xB8"
                              "\xE6\x8A\x9E";  // ページ選択
  auto select = [&] {
    ASSERT_NO_FATAL_FAILURE(Press(9));
    std::string range = WaitVisible("\xE8\xA4\x87\xE6\x95\xB0");  // 複数ページ印刷選択
    ASSERT_FALSE(range.empty()) << "no print-range dialog";
    ASSERT_NO_FATAL_FAILURE(Keys(range, {"shift+Tab", "Down", "Tab", "Return"}));
  };
  ASSERT_NO_FATAL_FAILURE(select());
  std::string asked = WaitVisible(kSelect);
  ASSERT_FALSE(asked.empty()) << "no page-selection dialog";
  // From 実 行 back past 全て解除 and 全て選択 (the group buttons are off) to box 2.
  ASSERT_NO_FATAL_FAILURE(
      Keys(asked, {"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space"}));
  ASSERT_TRUE(WaitPage(2, 3)) << Title();
  ASSERT_NO_FATAL_FAILURE(Keys(asked, {"space", "Escape"}));
  ASSERT_TRUE(WaitFor([&] { return Visible(kSelect).empty(); })) << "the dialog stayed";
  ASSERT_NO_FATAL_FAILURE(select());
  asked = WaitVisible(kSelect);
  ASSERT_FALSE(asked.empty()) << "no page-selection dialog";
  ASSERT_NO_FATAL_FAILURE(Keys(asked, {"Return"}));
  ASSERT_TRUE(WaitJob()) << "the job did not end";
  EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
  std::string lines;
  ASSERT_NO_FATAL_FAILURE(PrintedLines(&lines));
  EXPECT_EQ(lines.find(PageText(1)), std::string::npos) << lines;
  EXPECT_NE(lines.find(PageText(2)), std::string::npos) << lines;
  EXPECT_NE(lines.find(PageText(3)), std::string::npos) << lines;
}

// The mouse: a drag on the canvas moves the page with the pointer; with DumpCood the pointer's
// place relative to the canvas is in the caption; holding the next button pages on by itself
// until the last page.
TEST_F(PreviewWindowTest, MouseDragsThePageAndHoldingNextRepeats) {
  ASSERT_NO_FATAL_FAILURE(ExpectedPages());
  StartJob("DumpCood=2\n");
  ASSERT_NO_FATAL_FAILURE(OpenFirstPage());
  ASSERT_TRUE(Focus(window_));
  auto at = [this](int x, int y) { return std::vector<std::string>{std::to_string(ox_ + x), std::to_string(oy_ + y)}; };
  auto move = [&](int x, int y) {
    std::vector<std::string> args = {"mousemove"};
    for (const std::string& a : at(x, y)) args.push_back(a);
    return args;
  };
  // Up by 150 pixels in three moves: the page's origin goes down by as much.
  std::vector<std::string> drag = move(300, 400);
  for (const char* step : {"mousedown", "1"}) drag.push_back(step);
  Xdo(drag);
  for (int y : {350, 300, 250}) Xdo(move(300, y));
  // The pointer at (300, 250) of the canvas, doubled; the canvas's corner is found on the
  // screenshot to a pixel.
  int cx = 0, cy = 0;
  ASSERT_TRUE(WaitFor([&] {
    return sscanf(Title().c_str(), "Mouse X,Y=[%d,%d]", &cx, &cy) == 2 && cy < 560;
  })) << Title();
  EXPECT_NEAR(cx, 600, 2);
  EXPECT_NEAR(cy, 500, 2);
  Xdo({"mouseup", "1"});
  // The page scrolled by 150 pixels: it matches there, and no longer at the top.
  const Grey& page = expected_[0];
  Grey shot;
  int bad = 1 << 30;
  for (int tries = 0; tries < 100 && bad >= kTolerance; ++tries) {  // until painted
    shot = Screenshot("dragged");
    bad = Mismatch(shot, page, ox_, oy_, 0, 150, kRegionW, kRegionH, 1);
  }
  EXPECT_LT(bad, kTolerance);
  EXPECT_GT(Mismatch(shot, page, ox_, oy_, 0, 0, kRegionW, kRegionH, 1), 2 * bad + 20);

  // The next button: where the focus ring appears when Tab puts the focus on it (canvas,
  // exit, zoom, first, before, next).
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  Grey before = Screenshot("02-canvas-focus");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Tab", "Tab", "Tab", "Tab", "Tab"}));
  // A pointer move after the Tabs: once its place is in the caption, every Tab was taken.
  Xdo(move(320, 320));
  const std::string moved =
      "Mouse X,Y=[" + std::to_string(cx + 40) + "," + std::to_string(cy + 140) + "]";
  ASSERT_TRUE(WaitFor([&] { return Title() == moved; })) << Title() << " for " << moved;
  // The changed part of the top row, the same in two screenshots running (painted since).
  int left = kScreenW, right = -1, top = kScreenH, bottom = -1;
  std::string last;
  WaitFor([&] {
    Grey now = Screenshot("03-next-focus");
    left = kScreenW, right = -1, top = kScreenH, bottom = -1;
    for (int y = 0; y < oy_; ++y)
      for (int x = 0; x < now.w && x < before.w; ++x)
        if (now.px[static_cast<size_t>(y) * now.w + x] != before.px[static_cast<size_t>(y) * before.w + x])
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
    std::string box = std::to_string(left) + "," + std::to_string(right) + "," +
                      std::to_string(top) + "," + std::to_string(bottom);
    bool same = right >= 0 && box == last;
    last = box;
    return same;
  });
  ASSERT_GE(right, 0) << "no focus ring in the top row";
  Xdo({"mousemove", std::to_string((left + right) / 2), std::to_string((top + bottom) / 2),
       "mousedown", "1"});
  EXPECT_TRUE(WaitPage(kPages)) << Title();
  Xdo({"mouseup", "1"});
  // The release is a mouse message too; the click it makes after the run is swallowed.
  ASSERT_TRUE(WaitFor([&] { return Title().rfind("Mouse X,Y=[", 0) == 0; })) << Title();
}

// EnablePrintBTN 0 or [Emulate] UsePrintBTN 0: no print button and no print mark; the Tab
// walk that reaches print with them (nine from the canvas) goes round to the exit button, and
// the job ends unprinted. UsePrintBTN is read as the job starts: an EnablePrintBTN 1 after it
// brings the button back (eleven Tabs then).
TEST_F(PreviewWindowTest, PrintButtonSwitchedOffLeavesItOut) {
  struct Case {
    const char* ini;
    int enable;  // -1: no KyEnablePrintBTN
    int tabs;
  } const cases[] = {
      {"", 0, 9},
      {"UsePrintBTN=0\n", -1, 9},
      {"UsePrintBTN=0\n", 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + " enable " + std::to_string(c.enable));
    StartJobOf(
        [this, &c](int h) {
          if (KySetForm(h, form_.c_str(), 1) != 0) return false;
          if (c.enable >= 0) KyEnablePrintBTN(h, c.enable);
          for (int p = 1; p <= 3; ++p) {
            KysOut(h, "ALIGN0", PageText(p).c_str());
            KyEndPage(h);
          }
          return true;
        },
        0, c.ini);
    ASSERT_NO_FATAL_FAILURE(ExitAfterTabs(c.tabs));
    WaitFor([this] { return Visible("Paxmere").empty(); });
  }
}

// A screen page's end runs to its last line once the preview has shown it (a page stored
// without being shown ends before it: GdioutCommands.StoredScreenPageEndsBeforeThePreview).
TEST_F(PreviewWindowTest, ScreenPageEndLogsItsLastLineWhenShown) {
  const std::string log = home.Path("shown.log");
  StartJobOf(
      [this](int h) {
        return KySetForm(h, form_.c_str(), 1) == 0 &&
               KysOut(h, "ALIGN0", PageText(1).c_str()) == 0 && KyEndPage(h) >= 0;
      },
      0, "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n", false);
  window_ = WaitVisible("Paxmere Report");
  ASSERT_FALSE(window_.empty()) << "the preview window did not open";
  ASSERT_TRUE(WaitPage(1, 1)) << Title();
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob());
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("<STD_End> End ...\r\n"), std::string::npos) << text.substr(0, 3000);
}

// The window's switches are flags of two words: "True" sets one, "False" clears it, and any
// other word keeps its default. UseDataInput "Yes" (the print API told to leave key-in as the
// settings have it) offers no key-in button: eleven Tabs from the canvas come round to the
// exit button, which ends the job unprinted.
TEST_F(PreviewWindowTest, SwitchesTakeOnlyTrueAndFalse) {
  StartJobOf([this](int h) {
    bool ok = KySetForm(h, form_.c_str(), 1) == 0;
    for (int p = 1; ok && p <= 3; ++p)
      ok = KysOut(h, "ALIGN0", PageText(p).c_str()) == 0 && KyEndPage(h) == 0;
    return ok;
  }, -1, "UseDataInput=Yes\n");
  ASSERT_NO_FATAL_FAILURE(ExitAfterTabs(11));
}

// UseMultiThread with a form of sub-forms: the pages are drawn on the front and back drawing
// threads and handed to the window. Page moves faster than the drawing stop it half-way;
// page 1 shown again is page 1 as first shown. (scripts/tsan runs this under
// ThreadSanitizer.)
TEST_F(PreviewWindowTest, ThreadedPagesDrawnOnTheDrawingThreads) {
  form_ = paxtest::SourcePath("samples/reports/sales_report.frm");
  StartJobOf(
      [this](int h) {
        if (KySetForm(h, form_.c_str(), 1) != 0) return false;
        for (int p = 1; p <= 4; ++p) {
          KysOut(h, "CUSTOMER", PageText(p).c_str());
          KyEndPage(h);
        }
        return true;
      },
      0, "UseMultiThread=True\n");
  window_ = WaitVisible("Paxmere Report");
  ASSERT_FALSE(window_.empty()) << "the preview window did not open";
  ASSERT_TRUE(WaitPage(1, 4)) << Title();
  // The screen once two shots in a row agree and show ink (the drawing handed over).
  auto settled = [&](Grey* out) {
    Grey last;
    return WaitFor([&] {
      Grey now = Screenshot("threaded");
      bool same = now.w > 0 && now.px == last.px &&
                  std::count_if(now.px.begin(), now.px.end(), [](uint8_t v) { return v < 128; }) > 0;
      last = std::move(now);
      if (same) *out = last;
      return same;
    });
  };
  Grey first, again;
  ASSERT_TRUE(settled(&first)) << "page 1 was never drawn";
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"End", "Home", "End", "Home", "End"}));
  ASSERT_TRUE(WaitPage(4, 4)) << Title();
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ASSERT_TRUE(WaitPage(1, 4)) << Title();
  ASSERT_TRUE(WaitFor([&] { return settled(&again) && again.px == first.px; }))
      << "page 1 is not drawn as before";
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
  EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
}

// A report page keeps the record rows it was composed with: page 1 places one row of a
// SubForm, page 2 fifteen. Shown again, each page has its own rows (the form tables stored
// with every report page, the tables grown for the larger one), not those of the page shown
// before it: page 2 has far more ink than page 1, and page 1 shown again is page 1 as first
// shown.
TEST_F(PreviewWindowTest, ReportPagesKeepTheirOwnRows) {
  std::vector<std::string> tok(70, "0");
  tok[0] = "Field", tok[1] = "1", tok[2] = "NAME", tok[4] = "8";
  tok[5] = tok[6] = tok[7] = tok[8] = "1";
  tok[9] = "382", tok[11] = "150", tok[12] = "1020", tok[13] = "105";
  tok[25] = tok[26] = tok[27] = tok[36] = tok[64] = tok[68] = "\"\"";
  tok[28] = "\"1\"", tok[29] = "-1";
  std::string field = tok[0];
  for (size_t i = 1; i < tok.size(); ++i) field += " " + tok[i];
  home.WriteFile("rows.frm",
                 "Page 2 0 0 1 0 0 1 1 \"rows\"\n"
                 "SubForm \"T\" 100 1000 1100 3000 1 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                 "0 0\n"
                 "Record \"ROW\" 0 0 1000 100 0 0 1 50 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                 "10 0 0\n"
                 "Box 0 6 0 0 1 100 1000 1100 1100 0 0 0 0 \"1\" 0 0 0\n" +
                     field + "\n");
  form_ = home.Path("rows.frm");
  StartJobOf([this](int h) {
    if (KySetForm(h, form_.c_str(), 1) != 0) return false;
    for (int rows : {1, 15}) {
      KyComout(h, "/{SUBF T}/");
      for (int r = 0; r < rows; ++r) {
        KyComout(h, "/{RECS ROW 0}/");
        KysOut(h, "NAME", "n");
      }
      KyEndPage(h);
    }
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(2));
  auto ink = [](const Grey& g) { return std::count(g.ink.begin(), g.ink.end(), 1); };
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  const Grey first = Settled("rows-1");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"End"}));
  ASSERT_TRUE(WaitPage(2, 2)) << Title();
  const Grey second = Settled("rows-2");
  // Fourteen boxes of 250 x 25 pixels more, each at least its long side of ink.
  EXPECT_GT(ink(second) - ink(first), 14 * 250) << ink(second) << " against " << ink(first);
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ASSERT_TRUE(WaitPage(1, 2)) << Title();
  EXPECT_TRUE(Settled("rows-1-again").px == first.px) << "page 1 is not drawn as before";
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
  EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
}

// A report job (a form of SubForms) with its calculation off (CALC 0: the form set in mode
// 5) computes nothing when its last page is shown again with UseDataInput: the amount "1,234"
// stays as composed, so the two pages of the same data look the same. The fault: the last
// page's number texts were stripped ("1234").
TEST_F(PreviewWindowTest, ReportLastPageKeepsItsTextsWithCalculationOff) {
  home.WriteFile("report_amount.frm",
                 "Page 2 0 0 1 0 0 1 1 \"amount\"\n"
                 "SubForm \"T\" 100 1000 1100 3000 1 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                 "0 0\n"
                 "Field 1 amount 0 10 1 1 1 1 1300 0 600 300 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n");
  form_ = home.Path("report_amount.frm");
  StartJobOf(
      [this](int h) {
        if (KySetForm(h, form_.c_str(), 5) != 0) return false;
        for (int p = 1; p <= 2; ++p) {
          KyComout(h, "/{SUBF T}/");
          KysOut(h, "amount", "1,234");
          KyEndPage(h);
        }
        return true;
      },
      1);
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(2));
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  const Grey first = Settled("amount-1");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"End"}));
  ASSERT_TRUE(WaitPage(2, 2)) << Title();
  EXPECT_TRUE(Settled("amount-2").px == first.px) << "the last page's amount changed";
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
}

// Printing with UseAbortDoc: the printing-in-progress window comes centred on the screen
// while the job's document is open (PrintDlgMode 2); its cancel button, pressed between two
// pages, is taken while the next page is drawn: that page gives -101 and nothing is printed.
TEST_F(PreviewWindowTest, PrintingWindowCancelsThePrint) {
  if (!CupsdUsable()) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::Listener device;
  paxtest::PrivateCupsd cups(home);
  printjob::JobSpec spec;
  ASSERT_NO_FATAL_FAILURE(PrinterJob(&cups, device, "", &spec));
  std::string go = home.Path("go");
  child_ = fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    setenv("PAXMERE_HOME", spec.home.c_str(), 1);
    int h = KyInit();
    std::string results;
    if (h > 0 && KySetForm(h, form_.c_str(), 1) == 0) {
      KysOut(h, "ALIGN0", PageText(1).c_str());
      results += std::to_string(KyEndPage(h));
      // The application waits for the test, then prints until a page is cancelled.
      while (access(go.c_str(), F_OK) != 0) usleep(20000);
      for (int p = 2; p <= 20; ++p) {
        KysOut(h, "ALIGN0", PageText(p).c_str());
        int r = KyEndPage(h);
        if (r != 0) {
          results += " " + std::to_string(r);
          break;
        }
      }
    }
    KyQuit(h);
    FILE* out = fopen(home.Path("result.txt").c_str(), "w");
    if (out) fputs(results.c_str(), out), fclose(out);
    _exit(0);
  }
  const std::string kCaption = "\xE5\x8D\xB0 \xE5\x88\xB7";  // 印 刷
  std::string dialog = WaitVisible(kCaption);
  ASSERT_FALSE(dialog.empty()) << "no printing window";
  // x = (1024 - width + 1) / 2, y = (768 - height + 1) / 2.
  int x = -1, y = -1, w = 0, h = 0;
  ASSERT_TRUE(WindowGeometry(dialog, &x, &y, &w, &h));
  EXPECT_EQ(x, (kScreenW - w + 1) / 2) << w;
  EXPECT_EQ(y, (kScreenH - h + 1) / 2) << h;
  ASSERT_NO_FATAL_FAILURE(Keys(dialog, {"Return"}));  // the cancel button has the focus
  FILE* f = fopen(go.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  ASSERT_TRUE(WaitJob());
  EXPECT_EQ(paxtest::ReadAll(home.Path("result.txt")), "0 -101");
  EXPECT_TRUE(Visible(kCaption).empty()) << "the printing window stayed";
  EXPECT_TRUE(device.Docs(0).empty());
}

// The printing window's page label is on the screen as soon as its page is sent: the
// application waits after each page without taking any of the window's events, and the
// screen then shows "1 ﾍﾟｰｼﾞ目", then "2 ﾍﾟｰｼﾞ目", in the same rows of ink. The fault: the label
// was painted only with the next page's events, one page behind (empty after page 1).
TEST_F(PreviewWindowTest, PrintingWindowLabelShowsThePageSent) {
  if (!CupsdUsable()) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::Listener device;
  paxtest::PrivateCupsd cups(home);
  printjob::JobSpec spec;
  ASSERT_NO_FATAL_FAILURE(PrinterJob(&cups, device, "PrintDlgName=DIALOG_3\n", &spec));
  // The pointer away from the window: nothing hovered changes between the two shots.
  Xdo({"mousemove", "0", "0"});
  auto marker = [&](const char* what, int p) { return home.Path(what + std::to_string(p)); };
  child_ = fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    setenv("PAXMERE_HOME", spec.home.c_str(), 1);
    int h = KyInit();
    if (h > 0 && KySetForm(h, form_.c_str(), 1) == 0) {
      for (int p = 1; p <= 2; ++p) {
        KysOut(h, "ALIGN0", PageText(p).c_str());
        if (KyEndPage(h) != 0) break;
        FILE* f = fopen(marker("sent", p).c_str(), "w");
        if (f) fclose(f);
        while (access(marker("go", p).c_str(), F_OK) != 0) usleep(20000);
      }
    }
    KyQuit(h);
    _exit(0);
  }
  const std::string kCaption = "\xE5\x8D\xB0 \xE5\x88\xB7";  // 印 刷
  // The rows of the window that hold ink (text), and the window's pixels.
  std::vector<std::vector<int>> bands;
  std::vector<std::vector<uint8_t>> shots;
  for (int p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    ASSERT_TRUE(WaitFor([&] { return access(marker("sent", p).c_str(), F_OK) == 0; }))
        << "page " << p << " was not sent";
    std::string dialog = WaitVisible(kCaption);
    ASSERT_FALSE(dialog.empty()) << "no printing window";
    int x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(WindowGeometry(dialog, &x, &y, &w, &h));
    Grey shot = Screenshot("label-" + std::to_string(p));
    ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= shot.w && y + h <= shot.h)
        << x << "," << y << " " << w << "x" << h;
    std::vector<int> rows;
    std::vector<uint8_t> px;
    for (int r = y; r < y + h; ++r) {
      bool ink = false;
      for (int c = x; c < x + w; ++c) {
        ink = ink || shot.Ink(c, r);
        px.push_back(shot.px[static_cast<size_t>(r) * shot.w + c]);
      }
      if (ink) rows.push_back(r - y);
    }
    bands.push_back(rows);
    shots.push_back(px);
    FILE* f = fopen(marker("go", p).c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
  }
  ASSERT_TRUE(WaitJob());
  EXPECT_FALSE(bands[0].empty());
  EXPECT_EQ(bands[0], bands[1]) << "the label's rows came only with the next page";
  EXPECT_NE(shots[0], shots[1]) << "the label did not change with the page";
}

// A printing window of a template the module does not have: the log says so with the text of
// the default template's failure, and the job prints without a window.
TEST_F(PreviewWindowTest, PrintingWindowOfAnUnknownTemplate) {
  if (!CupsdUsable()) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::Listener device;
  paxtest::PrivateCupsd cups(home);
  printjob::JobSpec spec;
  const std::string log = home.Path("debug.log");
  ASSERT_NO_FATAL_FAILURE(PrinterJob(&cups, device,
                                     "PrintDlgName=DIALOG_9\n[Debug]\nDebug=ON\nLevel=1\n"
                                     "Output=File\nFileName=" + log + "\n[Emulate]\n",
                                     &spec));
  child_ = fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    setenv("PAXMERE_HOME", spec.home.c_str(), 1);
    int h = KyInit();
    int r = -999;
    if (h > 0 && KySetForm(h, form_.c_str(), 1) == 0) {
      KysOut(h, "ALIGN0", PageText(1).c_str());
      r = KyEndPage(h);
    }
    int q = KyQuit(h);
    FILE* out = fopen(home.Path("result.txt").c_str(), "w");
    if (out) fprintf(out, "%d %d", r, q), fclose(out);
    _exit(0);
  }
  ASSERT_TRUE(WaitJob());
  EXPECT_EQ(paxtest::ReadAll(home.Path("result.txt")), "0 0");
  EXPECT_NE(paxtest::ReadAll(log).find("DIALOG_2 Create Error hWnd=[0],Err=[1814]"),
            std::string::npos)
      << paxtest::ReadAll(log);
  EXPECT_TRUE(Visible("\xE5\x8D\xB0 \xE5\x88\xB7").empty()) << "a printing window showed";
  EXPECT_EQ(device.Docs(1).size(), 1u) << "the page did not print";
}

// The cancel button stops the job, not a page. A 1,500-page job (Mode 1, one printing window
// for the job, a new CUPS job every 500 pages) is cancelled when the application reaches page
// `at`: the application then lets the window take its events through the exported abort
// procedure until it answers the cancel, so the press lands on that page whatever the load.
// From that page on every page and KyQuit answer -101, the window closes, and the queue's
// device gets the documents ended before the cancel and nothing after it. The fault: the
// next page started a new document and the other pages printed with 0.
TEST_F(PreviewWindowTest, CancelStopsTheWholeJob) {
  if (!CupsdUsable()) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  constexpr int kJobPages = 1500, kDocPages = 500;
  paxtest::Listener device;
  paxtest::PrivateCupsd cups(home);
  printjob::JobSpec spec;
  ASSERT_NO_FATAL_FAILURE(
      PrinterJob(&cups, device, "SpoolPageMax=" + std::to_string(kDocPages) + "\n", &spec));
  const std::string kCaption = "\xE5\x8D\xB0 \xE5\x88\xB7";  // 印 刷
  size_t docs_before = 0;
  for (int at : {2, 700, 1499}) {
    SCOPED_TRACE("cancelled at page " + std::to_string(at));
    std::string reached = home.Path("reached"), result = home.Path("result.txt");
    unlink(reached.c_str());
    unlink(result.c_str());
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setenv("PAXMERE_HOME", spec.home.c_str(), 1);
      int h = KyInit();
      int printed = 0, aborted = 0, other = 0;
      bool taken = false;
      if (h > 0 && KySetForm(h, form_.c_str(), 1) == 0) {
        void* gdiout = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
        auto abort_proc = reinterpret_cast<int (*)(void*, int)>(
            gdiout ? dlsym(gdiout, "AbortProc") : nullptr);
        for (int p = 1; p <= kJobPages; ++p) {
          if (p == at && abort_proc) {
            FILE* f = fopen(reached.c_str(), "w");
            if (f) fclose(f);
            // The window's events until the press is taken (bounded: a lost press fails).
            for (int i = 0; i < 6000 && !taken; ++i) {
              taken = abort_proc(nullptr, 0) == 0;
              if (!taken) usleep(10000);
            }
          }
          KysOut(h, "ALIGN0", PageText(p % 20 + 1).c_str());
          int r = KyEndPage(h);
          if (p < at && r == 0) ++printed;
          else if (p >= at && r == -101) ++aborted;
          else ++other;
        }
        if (gdiout) dlclose(gdiout);
      }
      int q = KyQuit(h);
      FILE* out = fopen(result.c_str(), "w");
      if (out) fprintf(out, "%d %d %d %d %d", taken, printed, aborted, other, q), fclose(out);
      _exit(0);
    }
    ASSERT_TRUE(WaitFor([&] { return access(reached.c_str(), F_OK) == 0; }, 120000))
        << "page " << at << " was never reached";
    std::string dialog = WaitVisible(kCaption);
    ASSERT_FALSE(dialog.empty()) << "no printing window";
    ASSERT_NO_FATAL_FAILURE(Keys(dialog, {"Return"}));  // the cancel button has the focus
    ASSERT_TRUE(WaitJob()) << "the job did not end";
    char want[64];
    snprintf(want, sizeof want, "1 %d %d 0 -101", at - 1, kJobPages - at + 1);
    EXPECT_EQ(paxtest::ReadAll(result), want);
    EXPECT_TRUE(Visible(kCaption).empty()) << "the printing window stayed";
    // Only the documents that SpoolPageMax ended before the cancel, each whole.
    size_t whole_docs = static_cast<size_t>((at - 1) / kDocPages);
    std::vector<std::string> docs = device.Docs(docs_before + whole_docs);
    ASSERT_EQ(docs.size(), docs_before + whole_docs);
    for (size_t d = docs_before; d < docs.size(); ++d) {
      std::string pdf = home.Path("doc.pdf");
      FILE* f = fopen(pdf.c_str(), "wb");
      ASSERT_TRUE(f);
      fwrite(docs[d].data(), 1, docs[d].size(), f);
      fclose(f);
      auto info = paxtest::RunTool({"pdfinfo", pdf});
      size_t pages = info.out.find("Pages:");
      ASSERT_NE(pages, std::string::npos) << info.out << info.err;
      EXPECT_EQ(atoi(info.out.c_str() + pages + 6), kDocPages) << info.out;
    }
    docs_before = docs.size();
  }
}

// Key-in on the first of three pages of one run of continued pages: a price keyed over and
// the page written back when key-in ends; on the last page the grand total (SUM over the run)
// is computed again from the page store. Printed from the last page (after a 取消 of the
// print-range dialog) as a page list of pages 1 and 3, the PDF carries the edit and the new
// total, and not page 2.
TEST_F(PreviewWindowTest, KeyInChangesAFieldAndTheGrandTotal) {
  // The grand-total form with a field computed from the total: the last page computes it
  // again once its total is computed over the pages.
  home.WriteFile("grand_plus.frm",
                 paxtest::ReadAll(paxtest::SourcePath("testing/forms/grand_total.frm")) +
                     "Field 4 plus 0 12 1 1 1 1 2600 0 1900 800 105 0 0 0 0 0 0 0 0 0 0 1 "
                     "\"FORMAT(plus, \"\"ZZZ,ZZ9\"\")\" \"total + 1\" \"\" \"1\" -1 0 1\n");
  form_ = home.Path("grand_plus.frm");
  StartJobOf(
      [this](int h) {
        if (KySetForm(h, form_.c_str(), 1) != 0) return false;
        KyComout(h, "/{POVF 1}/");  // pages that continue: totals run over the pages
        // Six rows in one run: two a page, the third row starts page 2.
        for (int n = 1; n <= 6; ++n) {
          int p = (n + 1) / 2;
          KysOutn(h, "item", n, ((n % 2 ? "ITEM" : "NEXT") + std::to_string(p)).c_str());
          KyiOutn(h, "price", n, n % 2 ? 100 * p : 10 * p);
        }
        KyEndPage(h);
        return true;
      },
      1, "UseNewPreview=True\nUseNewPrint=True\n");
  window_ = WaitVisible("Paxmere Report");
  ASSERT_FALSE(window_.empty()) << "the preview window did not open";
  ASSERT_TRUE(WaitPage(1, 3)) << Title();
  // The key-in button (Tab from the canvas past the print button) starts key-in on the first
  // input field (item); Return moves right to the price, typed over; Escape ends key-in and
  // writes the page back; End shows the last page, its totals computed again.
  ASSERT_NO_FATAL_FAILURE(Press(10));
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Return", "9", "9", "9", "Escape", "End"}));
  ASSERT_TRUE(WaitPage(3, 3)) << Title();
  // Print: 取消 of the print-range dialog goes back to the preview, printing nothing.
  const std::string kRange = "\xE8\xA4\x87\xE6\x95\xB0";  // 複数ページ印刷選択
  ASSERT_NO_FATAL_FAILURE(Press(9));
  std::string range = WaitVisible(kRange);
  ASSERT_FALSE(range.empty()) << "no print-range dialog";
  ASSERT_NO_FATAL_FAILURE(Keys(range, {"Tab", "Return"}));  // from 印刷 on to 取消
  ASSERT_TRUE(WaitFor([&] { return Visible(kRange).empty(); })) << "the dialog stayed";
  ASSERT_EQ(Visible("Paxmere Report"), window_) << "取消 closed the preview";
  // The selected pages (the radio group's second button, then 印刷), typed as a page list
  // with UseNewPrint: pages 1 and 3.
  ASSERT_NO_FATAL_FAILURE(Press(9));
  range = WaitVisible(kRange);
  ASSERT_FALSE(range.empty()) << "no print-range dialog";
  ASSERT_NO_FATAL_FAILURE(Keys(range, {"shift+Tab", "Down", "Tab", "Return"}));
  std::string list = WaitVisible("\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\xE3\x81\xAE"
                                 "\xE6\x8C\x87\xE5\xAE\x9A");  // 印刷ページの指定
  ASSERT_FALSE(list.empty()) << "no page-list dialog";
  ASSERT_NO_FATAL_FAILURE(Type(list, "1,3"));
  ASSERT_NO_FATAL_FAILURE(Keys(list, {"Return"}));
  ASSERT_TRUE(WaitJob()) << "the job did not end";
  EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
  std::string lines;
  ASSERT_NO_FATAL_FAILURE(PrintedLines(&lines));
  EXPECT_NE(lines.find("ITEM1999\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("100"), std::string::npos) << "the keyed-over price is printed";
  EXPECT_EQ(lines.find("ITEM2200\n"), std::string::npos) << "page 2 was not selected";
  // The last page's total over every page: 999 + 10 + 200 + 20 + 300 + 30, no longer 660.
  EXPECT_NE(lines.find("\n1,559\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n1,560\n"), std::string::npos) << "the total + 1 of the last page\n"
                                                        << lines;
  EXPECT_EQ(lines.find("660"), std::string::npos) << lines;
}

// A page shown again with UseDataInput is computed again from its texts: an amount typed
// over on page 1 and key-in ended at once (Escape, before any move computed the page) leaves
// the amount's double as it was; shown again after page 2, page 1 carries the double of the
// new amount, as a job that composed that amount shows it.
TEST_F(PreviewWindowTest, PageShownAgainIsComputedAgain) {
  home.WriteFile("twice.frm",
                 "Page 2 0 0 0 0 0 1 1 \"Twice\"\n"
                 "Field 1 item 0 20 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0\n"
                 "Field 2 amount 0 10 1 1 1 1 2600 0 1900 300 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n"
                 "Field 3 twice 0 12 1 1 1 1 2600 0 1900 600 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"FORMAT(twice, \"\"ZZZ,ZZ9\"\")\" \"amount * 2\" \"\" \"1\" -1 0 1\n");
  form_ = home.Path("twice.frm");
  auto job = [this](int first_amount) {
    return [this, first_amount](int h) {
      if (KySetForm(h, form_.c_str(), 1) != 0) return false;
      for (int p = 1; p <= 2; ++p) {
        KysOut(h, "item", ("ITEM" + std::to_string(p)).c_str());
        KyiOut(h, "amount", p == 1 ? first_amount : 300);
        KyEndPage(h);
      }
      return true;
    };
  };
  const Grey composed = ComposedFirstPage(job(999), 2, "composed-999");

  StartJobOf(job(100), 1);
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(2));
  // Key-in (Tab from the canvas past the print button) on the item; Return to the amount.
  ASSERT_NO_FATAL_FAILURE(Press(10));
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Return", "9", "9", "9", "Escape", "End"}));
  ASSERT_TRUE(WaitPage(2, 2)) << Title();
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ASSERT_TRUE(WaitPage(1, 2)) << Title();
  ExpectSettledAs(composed, "keyed-999", "page 1 is not computed again");
}

// Right (Return) from the last input field finds no field to go to: the field stays current
// and is committed, so the page is computed again. An amount typed over in the last field
// and Return: its double follows, as a job that composed that amount shows it.
TEST_F(PreviewWindowTest, ReturnOnTheLastFieldComputesThePage) {
  home.WriteFile("last.frm",
                 "Page 2 0 0 0 0 0 1 1 \"Last\"\n"
                 "Field 1 item 0 20 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0\n"
                 "Field 2 twice 0 12 1 1 1 1 2600 0 1900 300 105 0 0 0 0 0 0 0 0 0 0 1 "
                 "\"FORMAT(twice, \"\"ZZZ,ZZ9\"\")\" \"amount * 2\" \"\" \"1\" -1 0 1\n"
                 "Field 3 amount 0 10 1 1 1 1 2600 0 1900 600 105 0 0 0 0 0 0 0 0 0 0 1 \"\" \"\" "
                 "\"\" \"1\" -1 0 1\n");
  form_ = home.Path("last.frm");
  auto job = [this](int amount) {
    return [this, amount](int h) {
      return KySetForm(h, form_.c_str(), 1) == 0 && KysOut(h, "item", "ITEM") == 0 &&
             KyiOut(h, "amount", amount) == 0 && KyEndPage(h) == 0;
    };
  };
  const Grey composed = ComposedFirstPage(job(999), 1, "last-composed");

  StartJobOf(job(100), 1);
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(1));
  // Key-in (no print mark for one page) on the item; Return to the double, Return down to
  // the amount, typed over, Return.
  ASSERT_NO_FATAL_FAILURE(Press(9));
  ASSERT_NO_FATAL_FAILURE(
      Keys(window_, {"Return", "Return", "9", "9", "9", "Return", "Escape"}));
  ExpectSettledAs(composed, "last-keyed", "the page is not computed again");
}

// The collected preview's single high-speed window (UseNewPreview, key-in asked for): each page
// is shown as the application composes it, and the print replays the recorded calls. It
// offers no key-in, so what it shows is what prints: the Tab walk to the key-in button comes
// round to the canvas and the typing changes nothing on the screen. The last page's total over
// the run (660) stays after paging back and forth, on the screen and in the print.
TEST_F(PreviewWindowTest, HighSpeedWindowShowsWhatItPrints) {
  form_ = paxtest::SourcePath("testing/forms/grand_total.frm");
  StartJobOf(
      [this](int h) {
        if (KySetForm(h, form_.c_str(), 1) != 0) return false;
        KyComout(h, "/{POVF 1}/");
        for (int n = 1; n <= 6; ++n) {
          int p = (n + 1) / 2;
          KysOutn(h, "item", n, ((n % 2 ? "ITEM" : "NEXT") + std::to_string(p)).c_str());
          KyiOutn(h, "price", n, n % 2 ? 100 * p : 10 * p);
        }
        return KyEndPage(h) == 0;
      },
      1, "UseNewPreview=True\n", false);
  window_ = WaitVisible("Paxmere Report");
  ASSERT_FALSE(window_.empty()) << "the preview window did not open";
  ASSERT_TRUE(WaitPage(1, 1)) << Title();
  // The next button on the last page shown lets the application compose the next page.
  for (int p = 2; p <= 3; ++p) {
    ASSERT_NO_FATAL_FAILURE(Press(5));
    ASSERT_TRUE(WaitPage(p, p)) << Title();
  }
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  const Grey last_page = Settled("high-speed-3");
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ASSERT_TRUE(WaitPage(1, 3)) << Title();
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  const Grey first_page = Settled("high-speed-1");
  // Where the key-in button would be (the print mark, disabled in a window opened on one
  // page, is passed by): the price typed over, key-in ended.
  ASSERT_NO_FATAL_FAILURE(Press(9));
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Return", "9", "9", "9", "Escape", "End"}));
  ASSERT_TRUE(WaitPage(3, 3)) << Title();
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  EXPECT_TRUE(Settled("high-speed-3-again").px == last_page.px)
      << "the last page changed after paging back and forth";
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Home"}));
  ASSERT_TRUE(WaitPage(1, 3)) << Title();
  ASSERT_NO_FATAL_FAILURE(ClickCanvas());
  EXPECT_TRUE(Settled("high-speed-1-again").px == first_page.px)
      << "the first page shows a change that does not print";
  ASSERT_NO_FATAL_FAILURE(PrintAll(8));
  EXPECT_EQ(paxtest::ReadAll(job_ + "/result.txt"), "0 0\n");
  std::string lines;
  ASSERT_NO_FATAL_FAILURE(PrintedLines(&lines));
  EXPECT_NE(lines.find("ITEM1100\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n660\n"), std::string::npos) << lines;
}

// The invoice in the preview (PreviewResol 200: 100 dpi at 100 %) carries the Code 128 and
// the QR code that the printer prints: zbarimg reads both from a screenshot of the page's
// foot. (At the default PreviewResol 100 the 100 % step is 50 dpi: the 2.75-inch Code 128
// field has 137 dots for the 178 modules of its data, so it is the crossed box of a barcode
// that cannot be made, as on any road of that resolution.)
TEST_F(PreviewWindowTest, InvoiceBarcodesReadFromTheScreen) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  const std::vector<printjob::Page> pages = printjob::ReadDataFile(
      paxtest::SourcePath("samples/data/invoice.txt"),
      paxtest::SourcePath("samples/forms/invoice.frm"));
  ASSERT_FALSE(pages.empty());
  StartJobOf([&](int h) {
    const printjob::Page& p = pages[0];
    if (KySetForm(h, p.form.c_str(), 1) != 0) return false;
    for (const printjob::FieldValue& v : p.values) {
      if (v.command) KyComout(h, v.text.c_str());
      else if (v.repeat) KysOutn(h, v.field.c_str(), v.repeat, v.text.c_str());
      else KysOut(h, v.field.c_str(), v.text.c_str());
    }
    return KyEndPage(h) == 0;
  });
  window_ = WaitVisible("Paxmere Report");
  ASSERT_FALSE(window_.empty()) << "the preview window did not open";
  ASSERT_TRUE(WaitPage(1, 1)) << Title();
  // Scrolled down to the foot of the page, where the codes are.
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Page_Down", "Page_Down", "Page_Down"}));
  std::set<std::string> got;
  WaitFor([&] {
    Screenshot("invoice-foot");
    got.clear();
    for (const auto& symbols : paxtest::ZbarFiles({home.Path("shot.pgm")}))
      for (const paxtest::ZbarSymbol& sym : symbols) got.insert(sym.type + ":" + sym.data);
    return got.count("CODE-128:INV-2026-0417") > 0;
  });
  EXPECT_TRUE(got.count("CODE-128:INV-2026-0417")) << ::testing::PrintToString(got);
  EXPECT_TRUE(std::any_of(got.begin(), got.end(),
                          [](const std::string& s) { return s.rfind("QR-Code:INV-2026-0417,", 0) == 0; }))
      << ::testing::PrintToString(got);
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
}

// The form's background picture on the screen page (DispBackBmp True; the form's name with
// ".BMP"): a monochrome picture, each of its dots a hundredth of an inch whatever its head
// states (here 200 dpi: it once came out at half size), so at 100 dpi 256 x 128 dots of the
// screen, in [Emulate] BackBmpColor, here red; a colour picture (here all red) is not drawn
// at all. The screenshot is taken in colour; red counts every dot that is. The paper form
// lies over the painted fields (a painted cell inside the picture leaves it all red but for
// the cell's rules and its text), under everything else.
TEST_F(PreviewWindowTest, BackgroundPictureIsAMonochromeHundredthsOfAnInch) {
  const std::string field =
      "Field 1 item 0 40 1 1 1 1 300 0 200 2000 2010 0 0 0 0 0 0 0 0 0 0 0 "
      "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  auto rule = [](int x1, int y1, int x2, int y2) {
    return "Line 0 1 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " +
           std::to_string(x2) + " " + std::to_string(y2) + " 0 \"1\" 0 0\n";
  };
  // The cell 500 x 200 units (125 x 50 dots) inside the picture's 1024 x 512.
  const std::string cell_form =
      rule(400, 200, 900, 200) + rule(400, 400, 900, 400) + rule(400, 200, 400, 400) +
      rule(900, 200, 900, 400) +
      "Field 2 cell 0 10 1 1 1 1 850 0 450 250 105 0 0 0 0 0 0 0 0 0 0 0 "
      "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  std::string mono = paxtest::BlackBmp(256, 128);
  for (int at : {38, 42}) {  // 7874 pixels a metre: 200 dpi
    mono[at] = static_cast<char>(7874 & 0xFF);
    mono[at + 1] = static_cast<char>(7874 >> 8);
  }
  std::string colour = paxtest::BlackBmp24(256, 128);  // made red: B 0, G 0, R 255
  for (size_t at = 54 + 2; at < colour.size(); at += 3) colour[at] = '\xFF';
  struct Case {
    const char* name;
    std::string picture;
    bool painted_cell;
    long red_min, red_max;
  } const cases[] = {
      {"mono", mono, false, 256 * 128 * 9 / 10, 256 * 128 * 11 / 10},
      {"colour", colour, false, 0, 0},
      {"over a painted cell", mono, true, 256 * 128 * 95 / 100, 256 * 128 * 11 / 10},
  };
  std::string form = home.Path("BG.FRM");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("BG.FRM", "Page 2 0 0 0 0 0 1 1 \"BG\"\n" + (c.painted_cell ? cell_form : "") +
                                field);
    home.WriteFile("BG.BMP", c.picture);
    StartJobOf([&](int h) {
      return KySetForm(h, form.c_str(), 1) == 0 && KysOut(h, "item", "X") == 0 &&
             (!c.painted_cell || (KysOut(h, "cell", "AB") == 0 &&
                                  KyComout(h, "/{ATTR cell,Paint=(3,0,2)}/") == 0)) &&
             KyEndPage(h) == 0;
    }, 0, "DispBackBmp=True\nBackBmpColor=255,0,0\nPaintDraw=TRUE\n");
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open: "
                                  << paxtest::ReadAll(job_ + "/result.txt");
    ASSERT_TRUE(WaitPage(1, 1)) << Title();
    long red = 0;
    WaitFor([&] {
      Rgb shot = ColourScreenshot();
      red = 0;
      for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) red += shot.Near(x, y, 255, 0, 0, 55);
      return red >= c.red_min && red <= c.red_max;
    });
    EXPECT_GE(red, c.red_min) << "red dots of the background picture";
    EXPECT_LE(red, c.red_max) << "red dots of the background picture";
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
  }
}

// [Emulate] AutoResolCalc: the page's objects, here a box 1601 units (4 inches) on a side,
// fill the screen's room (1024 x 768 less the frame, caption and top row: 984 x 676), so
// the resolution is min(984, 676) x 400 / 1601 - 1 = 167 dpi and the box 1600 x 167 / 400 =
// 668 pixels wide; the drawing starts 40 units (1/10 inch, 16 pixels) before the box. A box
// 20 units from the page's edge starts the drawing at the page's edge: 8 pixels in, so the
// first box lies 8 pixels further right and down than the second.
TEST_F(PreviewWindowTest, AutoResolCalcFitsTheObjectsOnTheScreen) {
  auto form = [](int at) {
    auto n = [](int v) { return std::to_string(v) + " "; };
    return "Page 2 0 0 0 0 0 1 1 \"AUTO\"\n"
           "Box 0 3 0 0 1 " + n(at) + n(at) + n(at + 1600) + n(at + 1600) +
           "0 0 0 0 \"10\" 0 0 0\n"
           "Field 1 item 0 20 1 1 1 1 " + n(at + 1000) + "0 " + n(at + 400) + n(at + 400) +
           "105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  };
  // The box's left and top edges and width on the screen: the first columns and rows with
  // 300 dark pixels or more (no button is that long).
  struct Edges {
    int left = -1, top = -1, right = -1;
  };
  Edges got[2];
  const int places[2] = {2000, 20};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(places[k]);
    home.WriteIni("AUTO.FRM", form(places[k]));
    std::string path = home.Path("AUTO.FRM");
    StartJobOf([&](int h) {
      return KySetForm(h, path.c_str(), 1) == 0 && KysOut(h, "item", "X") == 0 &&
             KyEndPage(h) == 0;
    }, 0, "AutoResolCalc=True\n");
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, 1)) << Title();
    Edges& e = got[k];
    WaitFor([&] {
      Grey shot = Screenshot("auto");
      e = Edges();
      int dark_columns = 0;  // the box's two sides: a few; a window not yet painted: all
      for (int x = 0; x < shot.w; ++x) {
        int dark = 0;
        for (int y = 0; y < shot.h; ++y) dark += shot.px[static_cast<size_t>(y) * shot.w + x] < 100;
        if (dark >= 300) (e.left < 0 ? e.left : e.right) = x, e.right = x, ++dark_columns;
      }
      if (dark_columns > 20) return false;
      for (int y = 0; y < shot.h && e.top < 0; ++y) {
        int dark = 0;
        for (int x = 0; x < shot.w; ++x) dark += shot.px[static_cast<size_t>(y) * shot.w + x] < 100;
        if (dark >= 300) e.top = y;
      }
      return e.left >= 0 && e.top >= 0 && e.right - e.left > 600;
    });
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
    ASSERT_GE(e.left, 0) << "no box edge on the screen";
    EXPECT_NEAR(e.right - e.left, 668, 3);
  }
  EXPECT_NEAR(got[0].left - got[1].left, 8, 2);
  EXPECT_NEAR(got[0].top - got[1].top, 8, 2);
}

// The field being keyed: drawn in [Emulate] FieldActiveColor (here red) where its text was
// black; with FieldInputStyle 1 its area is inverted too (black under the red text: 10,000
// pixels and more of the 1,000 x 42-pixel area on the canvas). Leaving key-in draws it as
// before. The active colour is a drawing colour: a monochrome screen (ScreenColor absent,
// "MONO") keys the field in black, so its inverted area shows no red at all.
TEST_F(PreviewWindowTest, KeyInFieldInFieldActiveColorAndFieldInputStyle) {
  home.WriteIni("ACT.FRM", "Page 2 0 0 0 0 0 1 1 \"ACT\"\n"
                           "Field 1 item 0 20 1 1 1 1 1800 0 100 400 300 0 0 0 0 0 0 0 0 0 0 0 "
                           "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  std::string form = home.Path("ACT.FRM");
  struct Case {
    const char* keys;
    long red_min, black_min;  // while keyed; black: more than before key-in (the text goes red)
    long red_max;
  } const cases[] = {
      {"ScreenColor=COLOR\nFieldActiveColor=255,0,0\n", 100, -1000000, 1000000},
      {"ScreenColor=COLOR\nFieldActiveColor=255,0,0\nFieldInputStyle=1\n", 100, 10000, 1000000},
      {"FieldActiveColor=255,0,0\nFieldInputStyle=1\n", 0, 10000, 0},
  };
  auto count = [this](long* red, long* black) {
    Rgb shot = ColourScreenshot();
    *red = *black = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x)
        *red += shot.Near(x, y, 255, 0, 0, 60), *black += shot.Near(x, y, 0, 0, 0, 12);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StartJobOf([&](int h) {
      return KySetForm(h, form.c_str(), 1) == 0 && KysOut(h, "item", "WWWWWWWW") == 0 &&
             KyEndPage(h) == 0;
    }, 1, c.keys);
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, 1)) << Title();
    long red = 0, black_before = 0, black = 0;
    // The page drawn: some black, but not a window still black before its first paint (seen
    // under load: 770,000 pixels and more; the page itself has under a thousand).
    WaitFor([&] {
      count(&red, &black_before);
      return black_before > 0 && black_before < 100000;
    });
    EXPECT_EQ(red, 0) << "red before key-in";
    ASSERT_NO_FATAL_FAILURE(Press(9));  // the key-in button (no print mark for one page)
    WaitFor([&] {
      count(&red, &black);
      return red >= c.red_min && black - black_before >= c.black_min;
    });
    EXPECT_GE(red, c.red_min) << "the keyed field's text in FieldActiveColor";
    EXPECT_LE(red, c.red_max) << "FieldActiveColor on a monochrome screen";
    EXPECT_GE(black - black_before, c.black_min) << "the keyed field's area inverted";
    ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Escape"}));
    WaitFor([&] {
      count(&red, &black);
      return red == 0;
    });
    EXPECT_EQ(red, 0) << "red after key-in";
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
  }
}

// The field being keyed where its occurrence's attribute entries put it: an "X" entry moves
// the item's first occurrence 2,000 units (500 pixels) right, and its highlight
// (FieldInputStyle 1: the area inverted under the red text) goes with it, so the red text lies
// on black. The fault: the key-in box stayed at the form's X, the inverted area beside the
// text.
TEST_F(PreviewWindowTest, KeyInFieldWhereItsAttributesPutIt) {
  home.WriteIni("MOVED.FRM", "Page 2 0 0 0 0 0 1 1 \"MOVED\"\n"
                             "Field 1 item 0 20 1 1 1 1 1800 0 100 400 300 0 0 0 0 0 0 0 0 0 0 "
                             "0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  std::string form = home.Path("MOVED.FRM");
  StartJobOf([&](int h) {
    return KySetForm(h, form.c_str(), 1) == 0 && KysOut(h, "item", "WWWWWWWW") == 0 &&
           KyAttributen(h, "item", 1, "X=2100") == 0 && KyEndPage(h) == 0;
  }, 1, "ScreenColor=COLOR\nFieldActiveColor=255,0,0\nFieldInputStyle=1\n");
  ASSERT_NO_FATAL_FAILURE(WindowOnFirstPage(1));
  ASSERT_NO_FATAL_FAILURE(Press(9));  // the key-in button (no print mark for one page)
  // Red pixels, and those with black two pixels to their left or right (on the inverted area).
  long red = 0, on_black = 0;
  WaitFor([&] {
    Rgb shot = ColourScreenshot();
    red = on_black = 0;
    for (int y = 0; y < shot.h; ++y)
      for (int x = 2; x + 2 < shot.w; ++x) {
        if (!shot.Near(x, y, 255, 0, 0, 60)) continue;
        ++red;
        on_black += shot.Near(x - 2, y, 0, 0, 0, 12) || shot.Near(x + 2, y, 0, 0, 0, 12);
      }
    return red >= 100 && on_black * 2 > red;
  });
  EXPECT_GE(red, 100) << "the keyed field's text in FieldActiveColor";
  EXPECT_GT(on_black * 2, red) << "the inverted area is not under the text";
  ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
  ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
}

// The screen's colour mode: the drawing colours (here FieldColor, red) show only with
// ScreenColor "COLOR" or "PCOLOR"; absent it is "MONO", which the Draft zoom forces too, and
// the field is drawn in black. The background picture (BackBmpColor, blue, which the mode
// leaves alone) shows that the page is on the screen; the field lies on it, near the top, where
// the Draft zoom's larger page still shows it.
TEST_F(PreviewWindowTest, ScreenColourModeGivesTheDrawingColours) {
  home.WriteIni("CM.FRM", "Page 2 0 0 0 0 0 1 1 \"CM\"\n"
                          "Field 1 item 0 40 1 1 1 1 300 0 200 200 210 0 0 0 0 0 0 0 0 0 0 0 "
                          "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  home.WriteFile("CM.BMP", paxtest::BlackBmp(256, 128));
  std::string form = home.Path("CM.FRM");
  struct Case {
    const char* ini;
    bool red;
  };
  for (const Case& c : {Case{"", false}, Case{"ScreenColor=MONO\n", false},
                        Case{"ScreenColor=COLOR\n", true}, Case{"ScreenColor=PCOLOR\n", true},
                        Case{"ScreenColor=COLOR\nScreenMagnify=Draft\n", false}}) {
    SCOPED_TRACE(c.ini);
    StartJobOf([&](int h) {
      return KySetForm(h, form.c_str(), 1) == 0 && KysOut(h, "item", "WWWWWWWWWWWW") == 0 &&
             KyEndPage(h) == 0;
    }, 0, std::string("DispBackBmp=True\nBackBmpColor=0,0,255\nFieldColor=255,0,0\n") + c.ini);
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, 1)) << Title();
    long red = 0, blue = 0, dark = 0;
    WaitFor([&] {
      Rgb shot = ColourScreenshot();
      red = blue = dark = 0;
      for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
          red += shot.Near(x, y, 255, 0, 0, 55);
          blue += shot.Near(x, y, 0, 0, 255, 55);
          dark += shot.Near(x, y, 0, 0, 0, 55);
        }
      return blue > 256 * 128 / 4 && (c.red ? red > 300 : dark > 300);
    });
    EXPECT_GT(blue, 256 * 128 / 4) << "the background picture";
    if (c.red) EXPECT_GT(red, 300) << "the field in FieldColor";
    else EXPECT_EQ(red, 0) << "the field in black";
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
  }
}

// Key-in scrolls the view to the field it starts on, here one near the foot of the page
// (10 inches down, below the canvas), so that the field is inside the canvas with
// [Emulate] InputScrollMargin pixels to spare: with a margin of 120 the field's highlight
// (FieldInputStyle 1: its area inverted, black over white) ends 120 pixels higher on the
// screen than with none.
TEST_F(PreviewWindowTest, KeyInScrollsToTheFieldWithTheMargin) {
  home.WriteIni("LOW.FRM", "Page 2 0 0 0 0 0 1 1 \"LOW\"\n"
                           "Field 1 item 0 20 1 1 1 1 1800 0 100 4000 105 0 0 0 0 0 0 0 0 0 0 0 "
                           "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  std::string form = home.Path("LOW.FRM");
  int bottoms[2] = {-1, -1};
  for (int margin : {0, 120}) {
    SCOPED_TRACE(margin);
    StartJobOf([&](int h) {
      return KySetForm(h, form.c_str(), 1) == 0 && KysOut(h, "item", "X") == 0 &&
             KyEndPage(h) == 0;
    }, 1, "InputScrollMargin=" + std::to_string(margin) + "\nFieldInputStyle=1\n");
    window_ = WaitVisible("Paxmere Report");
    ASSERT_FALSE(window_.empty()) << "the preview window did not open";
    ASSERT_TRUE(WaitPage(1, 1)) << Title();
    ASSERT_NO_FATAL_FAILURE(Press(9));  // the key-in button (no print mark for one page)
    // The lowest screen row with a run of the highlight's colour.
    int& bottom = bottoms[margin ? 1 : 0];
    WaitFor([&] {
      Rgb shot = ColourScreenshot();
      bottom = -1;
      for (int y = 0; y < shot.h; ++y) {
        int run = 0;
        for (int x = 0; x < shot.w; ++x) run += shot.Near(x, y, 0, 0, 0, 12);
        // The highlight is narrower than the screen; a row black across it is a window not
        // yet painted (seen under load), not the field.
        if (run >= 40 && run < shot.w * 3 / 4) bottom = y;
      }
      return bottom >= 0;
    });
    ASSERT_GE(bottom, 0) << "no field highlighted on the screen";
    ASSERT_NO_FATAL_FAILURE(Keys(window_, {"Escape"}));
    ASSERT_NO_FATAL_FAILURE(Press(1));  // the exit button
    ASSERT_TRUE(WaitJob()) << "the exit button did not end the job";
    WaitFor([this] { return Visible("Paxmere").empty(); });
  }
  EXPECT_NEAR(bottoms[0] - bottoms[1], 120, 2) << bottoms[0] << " " << bottoms[1];
}

}  // namespace
