// The log window program under Xvfb, started by the print API of this process as a job with
// [Debug] Output=Window starts it: lines arrive in order and coloured by level (read from a
// screenshot), find and copy reach the clipboard (xclip), save writes Shift-JIS with CR LF
// (iconv, od), the options dialog's OK stores and applies the level colours, its font size
// edit drops letters, steps with the arrow keys and falls back to its default, and a window
// closed mid-job leaves the job to finish without a hang. Started by hand on a settings file
// it cannot write, the window says so and still takes its saved place.
//
// One case, one display and one window for all the checks of a job: starting them costs far
// more than any check. Every wait is bounded by a condition, not by a sleep.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/module.h"
#include "platform/profile.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/xvfb.h"
#include "testout_session.h"

extern char** environ;

namespace lwx {

paxtest::ToolResult X(std::vector<std::string> argv) {
  // Every tool call is bounded: xdotool's --sync waits would otherwise wait for ever.
  argv.insert(argv.begin(), {"timeout", "20"});
  return paxtest::RunTool(argv);
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Waits for the dialog with the caption and gives it the focus: keys sent before it holds the
// focus go to the window under it (on a loaded machine the dialog maps late). "" for none.
std::string FocusDialog(const std::string& caption) {
  paxtest::ToolResult found = X({"xdotool", "search", "--sync", "--onlyvisible", "--name", caption});
  if (found.exit_code != 0) return "";
  std::string id = Trim(found.out.substr(0, found.out.find('\n')));
  if (X({"xdotool", "windowfocus", "--sync", id}).exit_code != 0) return "";
  return id;
}

// Polls until the window with the caption is gone (the dialog took its keys).
bool Gone(const std::string& caption) {
  for (int tries = 0; tries < 300; ++tries) {
    if (X({"xdotool", "search", "--onlyvisible", "--name", caption}).exit_code != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The first row (from y0 down) holding a pixel of the colour, or -1. Text is antialiased, so
// a pixel counts when its channel is strong and the other two are weak.
struct Shot {
  std::string rgb;
  int width = 1024, height = 768;
  int FirstRow(int y0, bool r, bool g, bool b) const {
    for (int y = y0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned char* p =
            reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
        auto on = [](unsigned char c, bool want) { return want ? c > 200 : c < 80; };
        if (on(p[0], r) && on(p[1], g) && on(p[2], b)) return y;
      }
    return -1;
  }
};

Shot Screenshot(const std::string& display) {
  Shot s;
  s.rgb = paxtest::RunTool({"import", "-display", display, "-window", "root", "-depth", "8",
                            "rgb:-"})
              .out;
  return s;
}

class LogWindowScreenTest : public logwindowtest::TestoutSession {
 protected:
  void SetUp() override {
    TestoutSession::SetUp();
    // The window's toolkit: settings in memory, no accessibility bus.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
  }
  void TearDown() override {
    KyQuit(getpid());  // a failed check must not leave the session open
    if (window_pid_ > 0) {
      kill(window_pid_, SIGTERM);
      waitpid(window_pid_, nullptr, 0);
    }
    unsetenv("DISPLAY");
    if (!old_cwd_.empty()) {
      std::error_code ignored;
      std::filesystem::current_path(old_cwd_, ignored);
    }
    TestoutSession::TearDown();
  }
  pid_t window_pid_ = -1;
  std::filesystem::path old_cwd_;
};

TEST_F(LogWindowScreenTest, JobLinesInTheWindowFindCopySaveAndClose) {
  for (const char* tool : {"Xvfb", "xdotool", "xclip", "import", "iconv", "od", "timeout"})
    PAXTEST_REQUIRE_TOOL(tool);
  paxtest::XDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb gave no display";
  setenv("DISPLAY", display.name().c_str(), 1);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=7\nOutput=Window\nWindow=\n");

  // The window starts in the home folder, so its save dialog opens there and takes a bare
  // name: a typed path through a busy /tmp would race the dialog's completion.
  std::error_code ignored;
  old_cwd_ = std::filesystem::current_path(ignored);
  std::filesystem::current_path(home.dir());
  // The print API starts the window (by absolute path, from the build's bin folder) and
  // waits for its address.
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  ASSERT_FALSE(plat::ProfileString("QZREPORT.INI", "Debug", "Window").empty());
  // The session's own lines came first: wait for the window, then Clear ("c") and wait
  // until the list is empty. A caption tells when the window takes lines; it is sent again until it shows, since a
  // line sent while the sender's bounded wait had given up may be lost.
  std::string window;
  for (int tries = 0; tries < 10 && window.empty(); ++tries) {
    KyDebugPrint("ready", 0);
    paxtest::ToolResult found = paxtest::RunTool({"timeout", "3", "xdotool", "search", "--sync",
                                                  "--onlyvisible", "--name",
                                                  "Paxmere for Report - \\[ready\\]"});
    if (found.exit_code == 0) window = Trim(found.out.substr(0, found.out.find('\n')));
  }
  ASSERT_FALSE(window.empty()) << "no window with the caption";
  window_pid_ = std::stoi(Trim(X({"xdotool", "getwindowpid", window}).out));
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window}).exit_code, 0);
  X({"xdotool", "key", "c"});
  bool empty = false;
  for (int tries = 0; tries < 300 && !empty; ++tries) {
    Shot shot = Screenshot(display.name());
    empty = shot.FirstRow(60, false, true, false) < 0 && shot.FirstRow(60, true, false, false) < 0;
  }
  ASSERT_TRUE(empty) << "Clear left lines in the list";

  KyDebugPrint("first line\r\n", 1);
  KyDebugPrint("second line", 2);
  KyDebugPrint("third \x93\xfa\x96\x7b\x8c\xea line", 3);  // 日本語
  KyDebugPrint("job 1", 0);                                // the caption, after the lines
  ASSERT_EQ(X({"xdotool", "search", "--sync", "--onlyvisible", "--name",
               "Paxmere for Report - \\[job 1\\]"})
                .exit_code,
            0);

  // In order and coloured: red (level 1) above blue (2) above lime (3), below the tool strip.
  int red = -1, blue = -1, lime = -1;
  for (int tries = 0; tries < 300 && (red < 0 || blue < 0 || lime < 0); ++tries) {
    Shot shot = Screenshot(display.name());
    ASSERT_EQ(shot.rgb.size(), 1024u * 768u * 3u);
    red = shot.FirstRow(60, true, false, false);
    blue = shot.FirstRow(60, false, false, true);
    lime = shot.FirstRow(60, false, true, false);
    if (red < 0 || blue < 0 || lime < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_GE(red, 0);
  EXPECT_LT(red, blue);
  EXPECT_LT(blue, lime);

  // Find "THIRD" without match case, copy it, and read the clipboard.
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window}).exit_code, 0);
  X({"xdotool", "key", "alt+f"});
  ASSERT_FALSE(FocusDialog("検索").empty()) << "no find dialog";
  X({"xdotool", "type", "THIRD"});
  X({"xdotool", "key", "Return"});
  X({"xdotool", "key", "Escape"});
  // The dialog takes its keys in order: once Escape has hidden it, Return has found.
  ASSERT_TRUE(Gone("検索")) << "Escape left the find dialog open";
  ASSERT_EQ(X({"xdotool", "windowfocus", "--sync", window}).exit_code, 0);
  X({"xdotool", "key", "ctrl+c"});
  std::string clip;
  for (int tries = 0; tries < 300 && clip.empty(); ++tries) {
    clip = X({"xclip", "-o", "-selection", "clipboard"}).out;
    if (clip.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(clip, "[ 3] third 日本語 line\r\n");

  // Save ("s"): the dialog takes a typed name; the default extension is added.
  X({"xdotool", "key", "s"});
  ASSERT_FALSE(FocusDialog("ﾃﾞﾊﾞｯｸﾞ文字列の保存").empty()) << "no save dialog";
  // The whole name field is replaced, whatever part of the offered name is selected.
  X({"xdotool", "key", "ctrl+a"});
  X({"xdotool", "type", "saved"});
  X({"xdotool", "key", "Return"});
  ASSERT_TRUE(Gone("ﾃﾞﾊﾞｯｸﾞ文字列の保存")) << "Return left the save dialog open";
  std::string saved = home.Path("saved.txt");
  for (int tries = 0; tries < 300 && !std::filesystem::exists(saved); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  paxtest::ToolResult text = paxtest::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", saved});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out,
            "[ 1] first line\r\n[ 2] second line\r\n[ 3] third 日本語 line\r\n");
  paxtest::ToolResult od = paxtest::RunTool({"od", "-An", "-c", saved});
  EXPECT_NE(od.out.find("\\r  \\n"), std::string::npos) << od.out;

  // Options on a first run, OK at once: every level's stored colour is black, and written.
  X({"xdotool", "windowfocus", "--sync", window});
  X({"xdotool", "key", "alt+o"});
  ASSERT_FALSE(FocusDialog("ｵﾌﾟｼｮﾝ").empty()) << "no options dialog";
  X({"xdotool", "key", "alt+o"});
  bool black = false;
  for (int tries = 0; tries < 300 && !black; ++tries) {
    Shot shot = Screenshot(display.name());
    black = shot.FirstRow(60, true, false, false) < 0 && shot.FirstRow(60, false, true, false) < 0;
  }
  EXPECT_TRUE(black) << "the level colours did not turn black";
  for (int n = 1; n <= 12; ++n)
    EXPECT_EQ(plat::ProfileString("ZevDbg.Ini", "Color", std::to_string(n)), "0,0,0") << n;

  // The font size edit (Alt+S) is the settings program's numeric edit: a typed letter is
  // dropped, the Up key steps, and an emptied edit shows its default 1 once the focus leaves.
  // Its text is read through the clipboard; Escape then cancels.
  ASSERT_TRUE(Gone("ｵﾌﾟｼｮﾝ")) << "OK left the options dialog open";
  X({"xdotool", "windowfocus", "--sync", window});
  X({"xdotool", "key", "alt+o"});
  ASSERT_FALSE(FocusDialog("ｵﾌﾟｼｮﾝ").empty()) << "no options dialog";
  auto size_text = [&](std::vector<std::string> keys, const std::string& want) {
    keys.insert(keys.begin(), {"xdotool", "key"});
    for (const char* k : {"alt+s", "ctrl+a", "ctrl+c"}) keys.push_back(k);
    X(keys);
    std::string got;
    for (int tries = 0; tries < 300 && got != want; ++tries) {
      got = X({"xclip", "-o", "-selection", "clipboard"}).out;
      if (got != want) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return got;
  };
  EXPECT_EQ(size_text({"alt+s", "ctrl+a", "9", "a"}, "9"), "9") << "the letter was not dropped";
  EXPECT_EQ(size_text({"alt+s", "End", "Up"}, "10"), "10") << "Up did not step";
  EXPECT_EQ(size_text({"alt+s", "ctrl+a", "BackSpace", "Tab"}, "1"), "1")
      << "the emptied edit did not fall back";
  X({"xdotool", "key", "Escape"});
  ASSERT_TRUE(Gone("ｵﾌﾟｼｮﾝ")) << "Escape left the options dialog open";

  // The window goes away mid-job: the rest of the job's lines find no window and the job
  // finishes at once.
  X({"xdotool", "windowkill", window});
  ASSERT_EQ(waitpid(window_pid_, nullptr, 0), window_pid_);
  window_pid_ = -1;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) KyDebugPrint("after the window", 1);
  EXPECT_EQ(KyQuit(handle), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The start-up that cannot publish the window's address (QZREPORT.INI is a folder here) shows
// the write error and skips the rest of its steps, but the window is shown all the same, and
// its place keeper restores the saved place when it is: the [Default] switch that could turn
// that off is among the skipped steps.
TEST(LogWindowAloneScreenTest, AnUnwritableSettingsFileStillRestoresThePlace) {
  for (const char* tool : {"Xvfb", "xdotool", "timeout"}) PAXTEST_REQUIRE_TOOL(tool);
  paxtest::TempHome home;
  std::filesystem::create_directory(home.Path("QZREPORT.INI"));
  home.WriteIni("qzrdbg.INI",
                "[logwindowPaxmere for Report - Debug Window (32)ZevDebugForm]\n"
                "Left=120\nTop=90\nWidth=500\nHeight=300\n");
  paxtest::XDisplay display;
  ASSERT_TRUE(display.ok()) << "Xvfb gave no display";
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" /
       "logwindow")
          .string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The error box is captioned with the bare product name.
  std::string box = FocusDialog("^Paxmere for Report$");
  EXPECT_FALSE(box.empty()) << "no error box";
  X({"xdotool", "key", "Return"});
  EXPECT_TRUE(Gone("^Paxmere for Report$")) << "Return left the error box open";
  std::string geometry;
  bool placed = paxtest::WaitUntil(
      [&] {
        paxtest::ToolResult r = X({"xdotool", "search", "--onlyvisible", "--name", "Debug Window",
                                   "getwindowgeometry", "%1"});
        geometry = r.out;
        return geometry.find("Position: 120,90") != std::string::npos &&
               geometry.find("Geometry: 500x300") != std::string::npos;
      },
      30000, 100);
  EXPECT_TRUE(placed) << geometry;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  unsetenv("DISPLAY");
}

}  // namespace lwx
