// The viewer window under a private Xvfb, driven by xdotool as a user would, through a small
// host program that calls the exports: the caption shows page 1 of 3, pages move, Escape
// does not close it, the jump dialog refuses page 4 and stays open, and printing pages "1,3"
// from the print dialog gives one job of two pages (pdfinfo) on a private cupsd's queue. With
// a parent window, PRINT sends the parent its message and opens no dialog. A compressed page
// file without pages shows a message, not a crash.
//
// One case, one display: starting them costs far more than any check. Every wait is bounded
// and waits on the windows' state, never on a sleep.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/process.h"
#include "testing/cupsd.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/xvfb.h"
#include "viewer_window.h"

namespace {

namespace fs = std::filesystem;

using paxtest::Xdo;

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

bool WaitFor(const std::function<bool()>& done, int limit_ms = 30000) {
  return paxtest::WaitUntil(done, limit_ms, 50);
}

// The first mapped window whose name matches, once there is one ("" after the bound). A
// window found before it is mapped would lose the keys sent to it.
std::string WaitWindow(const std::string& name_regex) {
  std::string w;
  WaitFor([&] {
    std::vector<std::string> l = Lines(Xdo({"search", "--onlyvisible", "--name", name_regex}).out);
    w = l.empty() ? "" : l.front();
    return !w.empty();
  });
  return w;
}

// The keyboard focus is on the window, set and then seen by the server.
bool Focus(const std::string& window) {
  Xdo({"windowfocus", window});
  return WaitFor([&] {
    std::vector<std::string> l = Lines(Xdo({"getwindowfocus"}).out);
    return !l.empty() && l.front() == window;
  });
}

std::string Program(const std::string& name) {
  return fs::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
}

class ViewerWindow : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "timeout", "pdfinfo", "python3"})
      PAXTEST_REQUIRE_TOOL(tool);
    if (!paxtest::HaveTool("cupsd") || geteuid() != 0) {
      if (getenv("CI")) FAIL() << "cupsd (as root) is needed";
      GTEST_SKIP() << "cupsd needs root to drop to the lp user";
    }
    std::string err;
    ASSERT_FALSE(emfvtest::Fixtures(&err).empty()) << err;
    display_ = std::make_unique<paxtest::XDisplay>();
    ASSERT_TRUE(display_->ok()) << "Xvfb gave no display";
    setenv("DISPLAY", display_->name().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("LANG", "C.UTF-8", 1);
    // The viewer's own folder goes here, so the test sees it made and removed.
    fs::create_directory(home.Path("tmp"));
    setenv("TMPDIR", home.Path("tmp").c_str(), 1);
    cups_ = std::make_unique<paxtest::PrivateCupsd>(home);
    ASSERT_TRUE(cups_->running());
    ASSERT_TRUE(cups_->AddQueue("office", device_.Url(), &err)) << err;
  }
  void TearDown() override {
    if (host_ > 0) {
      kill(host_, SIGTERM);
      plat::WaitProgram(host_, 10000);
    }
    unsetenv("DISPLAY");
    unsetenv("TMPDIR");
  }
  void StartHost(const std::vector<std::string>& args) {
    host_ = plat::StartProgram(Program("emfviewer_host"), args);
    ASSERT_GT(host_, 0);
  }
  // Ends the viewer with its exit button; its exit code.
  int Exit(const std::string& window) {
    Focus(window);
    Xdo({"key", "alt+x"});
    int code = plat::WaitProgram(host_, 20000);
    host_ = -1;
    return code;
  }
  // Keys typed as a user types them (XTEST, to the focused window), once the focus is there.
  void Key(const std::string& window, const std::string& key) {
    ASSERT_TRUE(Focus(window)) << "no focus on " << window;
    Xdo({"key", "--delay", "30", key});
  }

  std::unique_ptr<paxtest::XDisplay> display_;
  paxtest::Listener device_;
  std::unique_ptr<paxtest::PrivateCupsd> cups_;
  int host_ = -1;
};

TEST_F(ViewerWindow, PagesJumpAndPrint) {
  StartHost({emfvtest::Fixture("print3.bin")});
  std::string w = WaitWindow("\\(1/3\\)");
  ASSERT_FALSE(w.empty()) << "no window shows page 1 of 3";
  EXPECT_EQ(fs::is_empty(home.Path("tmp")), false) << "the viewer made no folder of its own";

  // Next, last, first; Escape leaves the window open.
  Key(w, "alt+n");
  EXPECT_FALSE(WaitWindow("\\(2/3\\)").empty());
  Key(w, "alt+e");
  EXPECT_FALSE(WaitWindow("\\(3/3\\)").empty());
  Key(w, "Escape");
  Key(w, "alt+t");  // Top Page
  EXPECT_FALSE(WaitWindow("\\(1/3\\)").empty());

  // The jump dialog refuses page 4 with a message box and stays open; then page 2.
  Key(w, "alt+j");
  std::string jump = WaitWindow("^\xE3\x82\xB8\xE3\x83\xA3\xE3\x83\xB3\xE3\x83\x97 ");  // ジャンプ
  ASSERT_FALSE(jump.empty());
  Key(jump, "ctrl+a");
  Xdo({"type", "--delay", "30", "4"});
  Xdo({"key", "Return"});
  std::string box;
  WaitFor([&] {
    for (const std::string& id :
         Lines(Xdo({"search", "--onlyvisible", "--pid", std::to_string(host_)}).out))
      if (id != w && id != jump) box = id;
    return !box.empty();
  });
  ASSERT_FALSE(box.empty()) << "no message box for page 4";
  Key(box, "Return");
  // The box goes; the dialog stays.
  EXPECT_TRUE(WaitFor([&] {
    return Lines(Xdo({"search", "--onlyvisible", "--pid", std::to_string(host_)}).out).size() == 2;
  }));
  EXPECT_FALSE(WaitWindow("^\xE3\x82\xB8\xE3\x83\xA3\xE3\x83\xB3\xE3\x83\x97 ").empty())
      << "the jump dialog closed on page 4";
  Key(jump, "ctrl+a");
  Xdo({"type", "--delay", "30", "2"});
  Xdo({"key", "Return"});
  EXPECT_FALSE(WaitWindow("\\(2/3\\)").empty());

  // Print pages 1 and 3: the page-list radio button, then the list in its field.
  Key(w, "alt+p");
  std::string print = WaitWindow("^\xE5\x8D\xB0\xE5\x88\xB7$");  // 印刷
  ASSERT_FALSE(print.empty());
  Key(print, "alt+g");
  Xdo({"key", "--delay", "30", "Tab"});
  Xdo({"type", "--delay", "30", "1,3"});
  Xdo({"key", "Return"});
  std::vector<std::string> docs = device_.Docs(1);
  ASSERT_EQ(docs.size(), 1u);
  home.WriteFile("printed.pdf", docs[0]);
  EXPECT_EQ(emfvtest::PdfPageSizes(home.Path("printed.pdf")),
            (std::vector<std::string>{"595x842", "842x595"}));

  EXPECT_EQ(Exit(w), 0);
  EXPECT_TRUE(fs::is_empty(home.Path("tmp"))) << "the viewer's folder was left";

  // With a parent window PRINT tells the parent and prints nothing.
  std::string messages = home.Path("messages.txt");
  StartHost({emfvtest::Fixture("print3.bin"), messages});
  w = WaitWindow("\\(1/3\\)");
  ASSERT_FALSE(w.empty());
  Key(w, "alt+p");
  WaitFor([&] { return !paxtest::ReadAll(messages).empty(); });
  EXPECT_EQ(paxtest::ReadAll(messages), "0x4187 0 0\n");
  EXPECT_EQ(Exit(w), 0);
  EXPECT_EQ(paxtest::ReadAll(messages), "0x4187 0 0\nsensitive 1\n");
  EXPECT_EQ(device_.Docs(1).size(), 1u) << "a job was printed with a parent window";

  // A compressed page file without pages opens, and its missing first page is a message.
  StartHost({emfvtest::Fixture("empty.sqz")});
  w = WaitWindow("^EMF Viewer$");
  ASSERT_FALSE(w.empty());
  box.clear();
  EXPECT_TRUE(WaitFor([&] {
    for (const std::string& id :
         Lines(Xdo({"search", "--onlyvisible", "--pid", std::to_string(host_)}).out))
      if (id != w) box = id;
    return !box.empty();
  })) << "no message for the page that cannot be had";
  Key(box, "Return");
  EXPECT_EQ(Exit(w), 0);
}

// The tooltips of the controls, on a Japanese system and on another: the texts of the
// buttons' table, without the access keys the buttons' captions carry. On the first page of a
// document given by path, FILE is hidden and START and BEFORE are disabled.
TEST_F(ViewerWindow, TooltipsInTheSystemsLanguage) {
  struct {
    const char* lang;
    const char* want;
  } const cases[] = {
      {"ja_JP.UTF-8",
       "開く +h\n終了 +v\n印刷 +v\nｽｹｰﾙ +v\n先頭 -v\n前頁 -v\n頁指定 +v\n次頁 +v\n最終頁 +v\n"
       "幅合せ +v\n高さ合せ +v\n"},
      {"C.UTF-8",
       "File +h\nExit +v\nPrint +v\nScale +v\nTop Page -v\nBefore Page -v\nPage Jump +v\n"
       "Next Page +v\nLast Page +v\nWith Width +v\nWith Height +v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    const std::string file = home.Path("tooltips.txt");
    unlink(file.c_str());
    StartHost({emfvtest::Fixture("print3.bin"), "--tooltips", file});
    EXPECT_EQ(plat::WaitProgram(host_, 30000), 0);
    host_ = -1;
    EXPECT_EQ(paxtest::ReadAll(file), c.want);
  }
  setenv("LANG", "C.UTF-8", 1);
}

// The folder's first number counts milliseconds: 10:20:30.456 is 3723456 (38D0C0).
TEST(ViewerFolder, NumberFromTheTimeOfDay) {
  EXPECT_EQ(emfv::ViewerFolderNumber(10, 20, 30, 456), 0x38D0C0u);
  EXPECT_EQ(emfv::ViewerFolderNumber(23, 59, 59, 999), 0x83D983u);
  EXPECT_EQ(emfv::ViewerFolderNumber(0, 0, 0, 0), 0u);
}

// A viewer killed before it removed its folder leaves it in $TMPDIR: the next viewer removes
// the folders whose lock nobody holds, and leaves a running viewer's folder (its lock held,
// here by the test), a folder without a lock file (one being made) and what a link names.
TEST_F(ViewerWindow, StaleFoldersOfViewersThatAreGoneAreRemoved) {
  const std::string tmp = home.Path("tmp");
  for (const char* dir : {"emfv1A", "emfv2B", "emfv3C", "other"}) fs::create_directory(tmp + "/" + dir);
  for (const char* file : {"emfv1A/.lock", "emfv1A/~tmpEMF0001.tmp", "emfv2B/.lock",
                           "emfv3C/~tmpEMF0001.tmp", "other/kept"})
    home.WriteFile(std::string("tmp/") + file, "x");
  fs::create_directory_symlink(tmp + "/other", tmp + "/emfvLINK");
  int held = open((tmp + "/emfv2B/.lock").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  StartHost({emfvtest::Fixture("print3.bin")});
  std::string w = WaitWindow("\\(1/3\\)");
  ASSERT_FALSE(w.empty()) << "no window shows page 1 of 3";
  EXPECT_FALSE(fs::exists(tmp + "/emfv1A")) << "the dead viewer's folder stayed";
  EXPECT_TRUE(fs::exists(tmp + "/emfv2B/.lock"));
  EXPECT_TRUE(fs::exists(tmp + "/emfv3C/~tmpEMF0001.tmp"));
  EXPECT_TRUE(fs::exists(tmp + "/other/kept"));
  EXPECT_EQ(Exit(w), 0);
  close(held);
  // The viewer's own folder went with it.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"emfv2B", "emfv3C", "emfvLINK", "other"}));
}

}  // namespace
