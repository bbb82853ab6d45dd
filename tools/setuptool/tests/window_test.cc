// The settings program under Xvfb, driven by xdotool: it opens on a fresh settings folder and
// refuses a second start; a node dragged in the tree keeps its place after a restart; the page
// groups are shown in turn and render their labels (no text lacks a glyph in the window's
// fonts, and each page shows its title); a page's header strip has the grey of its band in
// every column; a disabled colour button embosses its caption; changing the output page to
// the PDF kind and a folder port, then OK, writes exactly those two keys (crudini). A fresh
// settings folder offers the system's kinds; the version list draws its warning mark; a number
// typed over is replaced; unticking one debug level keeps the levels the page has no box for; a
// driver list edited on the grid keeps the stored drivers not installed here; a drag held below
// the grid scrolls it to its last row; the grid paints its lines, outline and focus rectangle
// from its first show, with rows as tall as a larger desktop font.
//
// One case, one display, two program runs (and the refused one): starting them costs far
// more than any check.
// Every wait is bounded and waits on what the screen or the files show, never on a sleep.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/sjis.h"
#include "setuptool/page_tree.h"
#include "setuptool/printer_lists.h"
#include "setuptool/qzr_comp.h"
#include "setuptool/settings_store.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/xvfb.h"

extern char** environ;

namespace setupwin {

using namespace setuptool;

constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kWinW = 631, kWinH = 459;
constexpr int kRowPitch = 20;  // the tree's fixed row height and its separator
constexpr int kTreeTop = 16;

// Every tool call is bounded: xdotool's --sync waits would otherwise wait for ever.
paxtest::ToolResult X(std::vector<std::string> argv, const char* seconds = "20") {
  argv.insert(argv.begin(), {"timeout", seconds});
  return paxtest::RunTool(argv);
}

std::string First(const std::string& out) { return out.substr(0, out.find('\n')); }

std::string ProgramPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
          "setuptool")
      .string();
}

pid_t Start() {
  std::string path = ProgramPath();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Exit status of pid within the bound, or -1.
int WaitExit(pid_t pid, int seconds = 30) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

struct Shot {
  std::string rgb;
  // The pixels of a rectangle, to tell one page from the next.
  std::string Crop(int x, int y, int w, int h) const {
    std::string out;
    for (int r = y; r < y + h && r < kWinH; ++r)
      out += rgb.substr(static_cast<size_t>(3 * (r * kWinW + x)), static_cast<size_t>(3 * w));
    return out;
  }
  // Pixels of exactly this colour.
  int Exactly(int x, int y, int w, int h, unsigned char r, unsigned char g, unsigned char b) const {
    int n = 0;
    std::string c = Crop(x, y, w, h);
    for (size_t i = 0; i + 2 < c.size(); i += 3)
      n += static_cast<unsigned char>(c[i]) == r && static_cast<unsigned char>(c[i + 1]) == g &&
           static_cast<unsigned char>(c[i + 2]) == b;
    return n;
  }
  // Pixels dark enough to be text.
  int Dark(int x, int y, int w, int h) const {
    int n = 0;
    std::string c = Crop(x, y, w, h);
    for (size_t i = 0; i + 2 < c.size(); i += 3)
      if (static_cast<unsigned char>(c[i]) < 60 && static_cast<unsigned char>(c[i + 1]) < 60 &&
          static_cast<unsigned char>(c[i + 2]) < 60)
        ++n;
    return n;
  }
};

// The window alone, window-relative pixels.
Shot Screenshot(const std::string& display, const std::string& window) {
  return {paxtest::RunTool({"import", "-display", display, "-window", window, "-depth", "8", "rgb:-"}).out};
}

// A page's header strip (421 pixels wide from x 202, 40 high from y 16) is 256 bands from grey
// (128) to silver (192). Band i is trunc(421 / 255 + 1) = 2 pixels wide from
// trunc(421 / 255 * (i - 1)) (band 0 from 0), each painted over the one before; its grey is
// 128 + i * 64 / 255 truncated (i = 1 to 254). A pixel row without text is compared column by
// column: a fractional grey rounded by the toolkit would be one level too high in 262 columns.
void ExpectHeaderBands(const Shot& s) {
  constexpr int kLeft = 202, kTop = 16, kWidth = 421, kHeight = 40;
  int want[kWidth] = {};
  for (int i = 0; i < 256; ++i) {
    int grey = i == 0 ? 128 : i == 255 ? 192 : 128 + i * 64 / 255;
    int start = i == 0 ? 0 : static_cast<int>(kWidth / 255.0 * (i - 1));
    for (int x = start; x < start + 2 && x < kWidth; ++x) want[x] = grey;
  }
  auto px = [&](int x, int y, int k) {
    return static_cast<unsigned char>(s.rgb[static_cast<size_t>(3 * ((kTop + y) * kWinW + kLeft + x) + k)]);
  };
  ASSERT_EQ(s.rgb.size(), 3u * kWinW * kWinH);
  int row = -1;
  for (int y = kHeight - 1; y >= 0 && row < 0; --y) {
    bool plain = true;
    for (int x = 0; x < kWidth && plain; ++x)
      plain = px(x, y, 0) == px(x, y, 1) && px(x, y, 1) == px(x, y, 2) && px(x, y, 0) >= 128 &&
              px(x, y, 0) <= 192;
    if (plain) row = y;
  }
  ASSERT_GE(row, 0) << "no header row without text";
  int wrong = 0;
  for (int x = 0; x < kWidth; ++x) wrong += px(x, row, 0) != want[x];
  EXPECT_EQ(wrong, 0) << "header columns of another grey in row " << row;
}

class SetupWindowTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("CUPS_SERVER", (home.dir() + "/no-cupsd").c_str(), 1);  // no spooler to ask
  }
  void TearDown() override {
    for (pid_t p : pids_)
      if (p > 0 && kill(p, 0) == 0) {
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
      }
    unsetenv("DISPLAY");
    unsetenv("CUPS_SERVER");
  }
  // The program's window (its first visible one) and its place on the screen.
  std::string Window(pid_t pid) {
    // A start under the sanitizers on a loaded machine takes a while: a longer bound.
    paxtest::ToolResult r =
        X({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, "120");
    return r.exit_code == 0 ? First(r.out) : "";
  }
  // Waits until the page area differs from what it showed; the new shot.
  Shot NextPage(const std::string& before) {
    Shot s;
    for (int tries = 0; tries < 600; ++tries) {  // 30 s at least: only a hang fails
      s = Screenshot(display_, window_);
      if (s.rgb.size() == 3u * kWinW * kWinH && s.Crop(202, 16, 421, 120) != before) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the page did not change";
    return s;
  }
  // Sends keys and waits until the program logs that it painted the node named `caption` (in
  // debug mode each change of page logs its next paint), then until two shots in a row agree.
  Shot ShownAfter(std::vector<std::string> keys, const std::string& caption) {
    const std::string log_path = home.Path("setuptool.Log");
    const size_t from = paxtest::ReadAll(log_path).size();
    keys.insert(keys.begin(), {"xdotool", "key"});
    X(keys);
    const std::string want = "page drawn: " + caption + "\r\n";
    bool drawn = false;
    for (int tries = 0; tries < 600 && !drawn; ++tries) {  // 30 s at least
      std::string log = paxtest::ReadAll(log_path);
      size_t last = log.size() > from ? log.rfind("page drawn: ") : std::string::npos;
      drawn = last != std::string::npos && last >= from && log.compare(last, want.size(), want) == 0 &&
              last + want.size() == log.size();
      if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!drawn) ADD_FAILURE() << "no paint of " << plat::SjisToUtf8(caption);
    Shot s = Screenshot(display_, window_);
    for (int tries = 0; tries < 100; ++tries) {
      Shot again = Screenshot(display_, window_);
      if (again.rgb == s.rgb) return s;
      s = again;
    }
    ADD_FAILURE() << "the page did not settle";
    return s;
  }
  // Starts the program on the default-printer page with the PDF kind's stored drivers
  // `drivers` and puts the focus on the grid's first driver row (through the kind list, where
  // PDF is the second entry, and the check box); the program's pid, or -1.
  pid_t OnDriverGrid(const std::string& drivers) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=PDF\n");
    home.WriteIni("QZRDEFLT.INI", plat::Utf8ToSjis("[PrinterKind]\n0=RPDL,RPDL2\n1=PDF出力,PDF\n"
                                                   "[DriverNameNT]\nPDF=" + drivers + "\n"));
    home.WriteIni("setuptool.INI", "[Application]\nDebugMode=1\nMode=2\n");
    PageTree built_in = PageTree::BuiltIn();
    std::vector<TreeNode*> rows = built_in.Preorder();
    size_t page = 0;
    while (page < rows.size() && rows[page]->page != 17) ++page;
    pid_t a = page < rows.size() ? Start() : -1;
    pids_.push_back(a);
    window_ = a > 0 ? Window(a) : "";
    if (window_.empty() || X({"xdotool", "windowfocus", "--sync", window_}).exit_code != 0) {
      ADD_FAILURE() << "no window";
      return -1;
    }
    ShownAfter({"Home"}, rows[0]->caption);
    ShownAfter(std::vector<std::string>(page, "Down"), rows[page]->caption);
    X({"xdotool", "key", "Tab", "Down", "Tab", "Tab"});
    return a;
  }
  void UseDisplay(const paxtest::XDisplay& d) {
    setenv("DISPLAY", d.name().c_str(), 1);
    display_ = d.name();
  }
  std::vector<pid_t> pids_;
  std::string display_, window_;
};

TEST_F(SetupWindowTest, OpensOnceShowsEveryPageKeepsTheTreeAndSavesTheOutputPage) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "crudini", "timeout"}) PAXTEST_REQUIRE_TOOL(tool);
  paxtest::XDisplay display(kScreenW, kScreenH);
  ASSERT_TRUE(display.ok());
  setenv("DISPLAY", display.name().c_str(), 1);
  std::string folder = home.Path("pdf-out");
  // Black and white preview: the display colours' group, and so its colour buttons, are
  // disabled; the lines' button is orange (200, 100, 30).
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=RPDL2\nPreview=0\n"
                                "[Emulate]\nScreenColor=Mono\nLineColor=200,100,30\n");
  home.WriteIni("QZRDEFLT.INI", plat::Utf8ToSjis("[PrinterKind]\n0=RPDL,RPDL2\n1=PDF出力,PDF\n"));
  home.WriteIni("WIN.INI", "[ports]\n" + folder + "=\n");
  home.WriteIni("setuptool.INI", "[Application]\nDebugMode=1\nMode=2\n");
  std::string ini = home.Path("QZREPORT.INI");
  std::string before = paxtest::RunTool({"crudini", "--get", "--format=lines", ini}).out;

  display_ = display.name();
  pid_t a = Start();
  pids_.push_back(a);
  std::string window = Window(a);
  ASSERT_FALSE(window.empty()) << "no window";
  window_ = window;

  // A second start shows its refusal and ends; the first window stays.
  pid_t b = Start();
  pids_.push_back(b);
  std::string box = Window(b);
  ASSERT_FALSE(box.empty()) << "the second start showed nothing";
  X({"xdotool", "windowfocus", "--sync", box});
  X({"xdotool", "key", "Return"});
  EXPECT_EQ(WaitExit(b), 1);
  EXPECT_EQ(kill(a, 0), 0);

  // Drag "FAX" (row 14) onto "RPDL" (row 5) of the fresh, fully expanded tree: it lands right
  // after it, and the drop selects it, so its page shows. Escape closes and keeps the tree.
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window}).exit_code, 0);
  std::string shown = Screenshot(display_, window_).Crop(202, 16, 421, 120);
  auto row_y = [](int row) { return std::to_string(kTreeTop + kRowPitch * row + kRowPitch / 2); };
  X({"xdotool", "mousemove", "--window", window, "60", row_y(14), "mousedown", "1", "mousemove",
     "--window", window, "60", row_y(10), "mousemove", "--window", window, "60", row_y(5), "mouseup", "1"});
  std::string fax_page = NextPage(shown).Crop(202, 16, 421, 120);
  X({"xdotool", "key", "Escape"});
  EXPECT_EQ(WaitExit(a), 0) << "Escape did not close the window";
  SetProgramPath(home.Path("setuptool"));
  PageTree saved_tree = PageTree::Load(OwnIniPath());
  std::vector<std::string> saved = saved_tree.ToLines();
  ASSERT_GT(saved.size(), 6u);
  EXPECT_EQ(plat::SjisToUtf8(saved[5]), "RPDL,2,1,0");
  EXPECT_EQ(plat::SjisToUtf8(saved[6]), "FAX,11,1,0");

  // The restart shows the tree as it was left: its seventh row shows the fax page.
  pid_t c = Start();
  pids_.push_back(c);
  window_ = Window(c);
  ASSERT_FALSE(window_.empty());
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window_}).exit_code, 0);
  std::vector<TreeNode*> rows = saved_tree.Preorder();
  ShownAfter({"Home"}, rows[0]->caption);
  EXPECT_EQ(ShownAfter({"Down", "Down", "Down", "Down", "Down", "Down"}, rows[6]->caption).Crop(202, 16, 421, 120),
            fax_page)
      << "the seventh row is not the fax page";

  // The first node of each page group in turn (in tree order a group's first page comes first):
  // each page differs from the one before and shows its title.
  const std::set<int> groups = {1, 12, 14, 16, 19, 18, 20, 4, 11, 3, 5, 2, 9, 10, 30, 6, 7, 8, 25, 26, 27, 28, 29, 17};
  shown = ShownAfter({"Home"}, rows[0]->caption).Crop(202, 16, 421, 120);
  int seen = 0;
  size_t at = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (!groups.count(rows[i]->page)) continue;
    std::vector<std::string> keys;
    for (; at < i; ++at) keys.push_back("Down");
    Shot s = ShownAfter(keys, rows[i]->caption);
    EXPECT_NE(s.Crop(202, 16, 421, 120), shown) << plat::SjisToUtf8(rows[i]->caption);
    shown = s.Crop(202, 16, 421, 120);
    ++seen;
    EXPECT_GT(s.Dark(202, 16, 421, 40), 30) << "no title on " << plat::SjisToUtf8(rows[i]->caption);
    if (rows[i]->page == 12) {
      // A disabled colour button embosses its caption on its face: one pixel right and down
      // in the face + 64 per channel (255, 164, 94), then in place in - 64 (136, 36, 0).
      EXPECT_GE(s.Exactly(202, 56, 421, 400, 255, 164, 94), 3) << "no light shade of the caption";
      EXPECT_GE(s.Exactly(202, 56, 421, 400, 136, 36, 0), 3) << "no dark shade of the caption";
    }
  }
  EXPECT_EQ(seen, 24);
  std::string log = paxtest::ReadAll(home.Path("setuptool.Log"));
  EXPECT_NE(log.find("*** glyphs checked ***"), std::string::npos);
  size_t missing = log.find("glyphs missing");
  EXPECT_EQ(missing, std::string::npos) << plat::SjisToUtf8(log.substr(missing == std::string::npos ? 0 : missing));

  // The output page: its header strip first, then the folder port (the list's last), the PDF
  // kind (after RPDL), then OK.
  ShownAfter({"Home"}, rows[0]->caption);
  ExpectHeaderBands(ShownAfter({"Down"}, rows[1]->caption));
  // The window takes its keys in order; the focus moves inside it (tree, page, buttons).
  X({"xdotool", "key", "Tab", "Tab", "Tab", "End", "Tab", "Down", "Tab", "space"});
  EXPECT_EQ(WaitExit(c), 0) << "OK did not close the window";

  std::string after = paxtest::RunTool({"crudini", "--get", "--format=lines", ini}).out;
  std::istringstream b_in(before), a_in(after);
  std::set<std::string> old_lines, new_lines;
  for (std::string l; std::getline(b_in, l);) old_lines.insert(l);
  for (std::string l; std::getline(a_in, l);) new_lines.insert(l);
  std::set<std::string> want = old_lines;
  want.erase("[ Printer ] Device = RPDL2");
  want.insert("[ Printer ] Device = PDF");
  want.insert("[ Printer ] Port = " + folder);
  EXPECT_EQ(new_lines, want) << after;
  EXPECT_EQ(PageTree::Load(OwnIniPath()).ToLines(), saved);
}

// A fresh settings folder (no QZRDEFLT.INI): the output page offers the system's kinds, the
// fourth of which is PDF, and OK saves it. Then, with version entries one of which does not
// match, the version page draws its warning mark (the mark's yellow); a number selected by
// the focus and typed over is replaced: 256 typed over with 150 saves 150. Last, Level=32767
// with box 1 unticked saves 32766.
TEST_F(SetupWindowTest, FreshKindsVersionMarkTypingOverANumberAndHiddenLevels) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "crudini", "timeout"}) PAXTEST_REQUIRE_TOOL(tool);
  paxtest::XDisplay display(kScreenW, kScreenH);
  ASSERT_TRUE(display.ok());
  UseDisplay(display);
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=LIPS3\nPreview=0\n[Memory]\nMaxFieldLen=256\n");
  home.WriteIni("setuptool.INI", "[Application]\nDebugMode=1\nMode=2\n");
  std::string ini = home.Path("QZREPORT.INI");
  auto get = [&](const char* section, const char* key) {
    std::string v = paxtest::RunTool({"crudini", "--get", ini, section, key}).out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
  };
  PageTree built_in = PageTree::BuiltIn();
  std::vector<TreeNode*> rows = built_in.Preorder();
  auto row_of = [&](int page) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i]->page == page) return i;
    return rows.size();
  };

  pid_t a = Start();
  pids_.push_back(a);
  window_ = Window(a);
  ASSERT_FALSE(window_.empty()) << "no window";
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window_}).exit_code, 0);
  ShownAfter({"Home"}, rows[0]->caption);
  ShownAfter({"Down"}, rows[1]->caption);
  // Into the page: the port combo is the third stop, the kind combo the fourth; three down
  // from LIPS III is PDF; then OK.
  X({"xdotool", "key", "Tab", "Tab", "Tab", "Tab", "Down", "Down", "Down", "Tab", "space"});
  EXPECT_EQ(WaitExit(a), 0) << "OK did not close the window";
  EXPECT_EQ(get("Printer", "Device"), "PDF");
  EXPECT_TRUE(std::filesystem::exists(home.Path("QZRDEFLT.INI")));

  home.WriteIni("QZRDEFLT.INI", "[PrinterKind]\n0=PDF,PDF\n[Version32]\n0=printapi.DLL,PrintApi\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=PDF\n[Memory]\nMaxFieldLen=256\n[Version]\nPrintApi=9.9\n");
  pid_t b = Start();
  pids_.push_back(b);
  window_ = Window(b);
  ASSERT_FALSE(window_.empty());
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window_}).exit_code, 0);
  ShownAfter({"Home"}, rows[0]->caption);
  size_t version = row_of(21), memory = row_of(19);
  ASSERT_LT(version, rows.size());
  ASSERT_LT(memory, rows.size());
  std::vector<std::string> keys(version, "Down");
  Shot s = ShownAfter(keys, rows[version]->caption);
  int yellow = 0;
  std::string page = s.Crop(202, 56, 421, 300);
  for (size_t i = 0; i + 2 < page.size(); i += 3)
    yellow += static_cast<unsigned char>(page[i]) > 230 && static_cast<unsigned char>(page[i + 1]) > 190 &&
              static_cast<unsigned char>(page[i + 1]) < 235 && static_cast<unsigned char>(page[i + 2]) < 40;
  EXPECT_GT(yellow, 20) << "no warning mark on the version list";
  // The memory page; Shift+Tab from the tree goes round the three buttons to the page's last
  // control, the field buffer's edit, whose text the focus selects.
  keys.assign(version > memory ? version - memory : memory - version, version > memory ? "Up" : "Down");
  ShownAfter(keys, rows[memory]->caption);
  X({"xdotool", "key", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"});
  X({"xdotool", "type", "150"});
  X({"xdotool", "key", "Return"});
  EXPECT_EQ(WaitExit(b), 0) << "OK did not close the window (the typed number was refused?)";
  EXPECT_EQ(get("Memory", "MaxFieldLen"), "150");

  // The debug page with every level on: level 1 unticked, OK; levels 13 to 15 stay.
  home.WriteIni("QZREPORT.INI", "[Printer]\nOutput=Port\nDevice=PDF\n[Debug]\nDebug=ON\nOutput=File\n"
                                "FileName=" + home.Path("debug.log") + "\nLevel=32767\n");
  pid_t c = Start();
  pids_.push_back(c);
  window_ = Window(c);
  ASSERT_FALSE(window_.empty());
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window_}).exit_code, 0);
  ShownAfter({"Home"}, rows[0]->caption);
  size_t debug = row_of(16);
  ASSERT_LT(debug, rows.size());
  ShownAfter(std::vector<std::string>(debug, "Down"), rows[debug]->caption);
  // Backwards from the tree: the three buttons, the file button and edit, boxes 12 to 1.
  keys.assign(17, "shift+Tab");
  keys.insert(keys.begin(), {"xdotool", "key"});
  X(keys);
  keys.assign(14, "Tab");  // from box 1 forwards to OK
  keys.insert(keys.begin(), {"xdotool", "key", "space"});
  keys.push_back("space");
  X(keys);
  EXPECT_EQ(WaitExit(c), 0) << "OK did not close the window";
  EXPECT_EQ(get("Debug", "Level"), "32766");
}

// The default-printer page against a private spooler with one queue: of a kind's stored
// drivers "drvA,<the queue's>,drvB" the grid shows the installed one; Delete on it and OK
// write "drvA,drvB" (the lists are shared between machines: what is not installed here stays).
TEST_F(SetupWindowTest, ADriverListEditKeepsTheDriversNotInstalledHere) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "timeout", "cupsd"}) PAXTEST_REQUIRE_TOOL(tool);
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  std::string err;
  ASSERT_TRUE(cups.AddQueue("paxkeep", "socket://127.0.0.1:9", &err)) << err;
  std::string here;
  {
    QzrComp api;
    api.Load("printapi.DLL");
    ASSERT_TRUE(api.loaded());
    StringList drivers;
    Get_PrinterDriver(api, kPortBuffer, drivers);
    for (const ListEntry& e : drivers)
      if (e.text == "paxkeep") here = e.attached.value_or("");
  }
  ASSERT_FALSE(here.empty());
  paxtest::XDisplay display(kScreenW, kScreenH);
  ASSERT_TRUE(display.ok());
  UseDisplay(display);
  pid_t a = OnDriverGrid("drvA," + here + ",drvB");
  ASSERT_GT(a, 0);
  // Delete on the first driver row, then Return for OK.
  X({"xdotool", "key", "Delete", "Return"});
  EXPECT_EQ(WaitExit(a), 0) << "OK did not close the window";
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "PDF", ""), "drvA,drvB");
}

// The grid's drag: pressed on the first of twelve drivers and held below the grid, the grid
// scrolls row by row (its 60 ms timer) to the empty row after the last driver; released
// there, Up and Delete remove the last driver, and OK saves the eleven others. The wait is
// on the screen: the selected row's blue at the grid's bottom, without the white of a name.
TEST_F(SetupWindowTest, ADragBelowTheGridScrollsToItsLastRow) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"}) PAXTEST_REQUIRE_TOOL(tool);
  paxtest::XDisplay display(kScreenW, kScreenH);
  ASSERT_TRUE(display.ok());
  UseDisplay(display);
  std::string devices, drivers;
  for (int i = 1; i <= 12; ++i) {
    char name[8];
    snprintf(name, sizeof name, "drv%02d", i);
    devices += std::string("Printer ") + name + "=" + name + ",FILE:\n";
    drivers += (i > 1 ? "," : "") + std::string(name);
  }
  home.WriteIni("WIN.INI", "[Devices]\n" + devices);
  pid_t a = OnDriverGrid(drivers);
  ASSERT_GT(a, 0);
  // The selected row: its blue band, and whether a name is written on it.
  struct Band {
    int left = kWinW, top = kWinH, right = -1, bottom = -1;
    bool named = false;
  };
  auto band = [](const Shot& s) {
    Band b;
    auto px = [&](int x, int y, int k) {
      return static_cast<unsigned char>(s.rgb[static_cast<size_t>(3 * (y * kWinW + x) + k)]);
    };
    for (int y = 0; y < kWinH; ++y)
      for (int x = 0; x < kWinW; ++x)
        if (px(x, y, 0) < 30 && px(x, y, 1) > 20 && px(x, y, 1) < 55 && px(x, y, 2) > 90 &&
            px(x, y, 2) < 125)
          b.left = std::min(b.left, x), b.right = std::max(b.right, x),
          b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x)
        if (px(x, y, 0) > 240 && px(x, y, 1) > 240 && px(x, y, 2) > 240) b.named = true;
    return b;
  };
  auto wait_band = [&](auto ok) {
    Band b;
    for (int tries = 0; tries < 600; ++tries) {  // 30 s at least: only a hang fails
      Shot s = Screenshot(display_, window_);
      if (s.rgb.size() == 3u * kWinW * kWinH && ok(b = band(s))) return b;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the grid did not get there";
    return b;
  };
  Band first = wait_band([](const Band& b) { return b.right > b.left && b.named; });
  ASSERT_GT(first.right, first.left);
  const std::string x = std::to_string((first.left + first.right) / 2);
  // Six rows show under the header: the grid ends a few rows below the first.
  const std::string below = std::to_string(first.bottom + 6 * 17 + 30);
  X({"xdotool", "mousemove", "--window", window_, x, std::to_string((first.top + first.bottom) / 2),
     "mousedown", "1", "mousemove", "--window", window_, x, below});
  Band last = wait_band([&](const Band& b) { return b.top > first.top + 17 && !b.named; });
  X({"xdotool", "mouseup", "1", "key", "Up", "Delete", "Return"});
  EXPECT_GT(last.top, first.top + 3 * 17) << "the grid did not scroll to its end";
  EXPECT_EQ(WaitExit(a), 0) << "OK did not close the window";
  EXPECT_EQ(ReadString(kDefaultsIni, "DriverNameNT", "PDF", ""), drivers.substr(0, drivers.rfind(',')));
}

// The grid as first shown, under a desktop font larger than the rows' 16 pixels: the selected
// row is as tall as the font needs (no text cut), the column fills the grid (its last pixel
// column is the vertical line: black over the header, silver (192) in the rows, no strip of the
// border colour beside it), the focused cell has its focus rectangle (every other pixel of its
// edge inverted), and below the last row the black outline and the border colour.
TEST_F(SetupWindowTest, TheGridPaintsItsLinesOutlineAndFocusFromTheFirstShow) {
  for (const char* tool : {"Xvfb", "xdotool", "import", "timeout"}) PAXTEST_REQUIRE_TOOL(tool);
  paxtest::XDisplay display(kScreenW, kScreenH);
  ASSERT_TRUE(display.ok());
  UseDisplay(display);
  // A user style sheet outranks the program's 12-pixel font, as a desktop's larger font does.
  std::filesystem::create_directories(home.Path("config/gtk-3.0"));
  home.WriteIni("config/gtk-3.0/gtk.css", "* { font-size: 17px; }\n");
  setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1);
  home.WriteIni("WIN.INI", "[Devices]\nPrinter drv01=drv01,FILE:\nPrinter drv02=drv02,FILE:\n");
  pid_t a = OnDriverGrid("drv01,drv02");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_GT(a, 0);
  auto px = [](const Shot& s, int x, int y) {
    size_t at = static_cast<size_t>(3 * (y * kWinW + x));
    return std::array<int, 3>{static_cast<unsigned char>(s.rgb[at]), static_cast<unsigned char>(s.rgb[at + 1]),
                              static_cast<unsigned char>(s.rgb[at + 2])};
  };
  const std::array<int, 3> caption{10, 36, 106}, inverted{245, 219, 149};
  const std::array<int, 3> black{0, 0, 0}, silver{192, 192, 192}, grey{128, 128, 128};
  // The selected row: the widest run of the active-caption colour on a screen row, and its rows.
  struct Band { int left = 0, right = -1, top = -1, bottom = -1; } b;
  Shot s;
  for (int tries = 0; tries < 600 && b.right < b.left + 100; ++tries) {  // 30 s at least
    s = Screenshot(display_, window_);
    b = {};
    if (s.rgb.size() == 3u * kWinW * kWinH)
      for (int y = 0; y < kWinH; ++y) {
        int run = 0;
        for (int x = 0; x < kWinW; ++x) {
          run = px(s, x, y) == caption ? run + 1 : 0;
          if (run > 100 && (b.top < 0 || y <= b.bottom + 1)) {
            if (b.top < 0) b.top = y, b.left = x - run + 1;
            b.bottom = y;
            b.right = std::max(b.right, x);
          }
        }
      }
    if (b.right < b.left + 100) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(b.right, b.left + 100) << "no selected row";
  // The runs of the caption colour stop short of the cell's first and last pixel rows, where
  // the focus rectangle inverts every other pixel.
  const int top = b.top - 1, bottom = b.bottom + 1;
  int top_dots = 0, bottom_dots = 0;
  for (int x = b.left; x <= b.right; ++x) {
    top_dots += px(s, x, top) == inverted;
    bottom_dots += px(s, x, bottom) == inverted;
  }
  EXPECT_GT(top_dots, 20) << "no focus rectangle on the cell's top edge";
  EXPECT_GT(bottom_dots, 20) << "no focus rectangle on the cell's bottom edge";
  EXPECT_GE(bottom - top + 1, 21) << "rows of 16 pixels cut a 17-pixel font";
  // Two drivers and the empty row, then the outline and the border colour below the rows,
  // across the whole grid: its right end is the grid's last pixel column.
  const int pitch = bottom - top + 2;
  const int outline = top + 3 * pitch - 1;
  EXPECT_EQ(px(s, b.left + 20, outline), black) << "the outline below the last row";
  EXPECT_EQ(px(s, b.left + 20, outline + 2), grey) << "the border colour below it";
  EXPECT_EQ(px(s, b.left + 20, top + pitch - 1), silver) << "the line between two rows";
  int last = b.left;
  while (last + 1 < kWinW && px(s, last + 1, outline + 2) == grey) ++last;
  const int mid = (top + bottom) / 2;
  EXPECT_EQ(px(s, last, mid), silver) << "the last pixel column in a data row, x " << last;
  EXPECT_EQ(px(s, last, top + pitch + 3), silver) << "the last pixel column in the next row";
  EXPECT_EQ(px(s, last, top - 3), black) << "the last pixel column over the header";
  EXPECT_EQ(px(s, last, top - 1), black) << "the header's bottom line";
  EXPECT_EQ(px(s, last, outline), black) << "the outline's corner";
  int strip = 0;
  for (int x = b.right; x < last; ++x) strip += px(s, x, top + pitch + 3) == grey;
  EXPECT_EQ(strip, 0) << "a strip of the border colour right of the column";
  if (const char* dump = getenv("PAXTEST_GRID_SHOT")) {
    FILE* f = fopen(dump, "wb");
    if (f) {
      fprintf(f, "P6 %d %d 255\n", kWinW, kWinH);
      fwrite(s.rgb.data(), 1, s.rgb.size(), f);
      fclose(f);
    }
  }
  X({"xdotool", "key", "Escape"});
  EXPECT_EQ(WaitExit(a), 0);
}

}  // namespace setupwin
