// The log window's model through the real channel: the print API of this process
// (KyDebugPrint) sends to our receiver; the line store, shown list, find, copy, save and the
// settings are checked through the calls the window makes. The saved file is read back by
// iconv as CP932.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "logwindow/channel.h"
#include "logwindow/list_extent.h"
#include "logwindow/log_model.h"
#include "logwindow/options.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "printapi/debug_window.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testout_session.h"

namespace {

using logwin::LogChannel;
using logwin::LogModel;
using logwin::Rgb;

// The window's receiving side on a thread of its own, as the GTK main loop would run it.
class ReceiverThread {
 public:
  explicit ReceiverThread(uint32_t mask) : model_(mask) {
    EXPECT_TRUE(channel_.Open());
    EXPECT_TRUE(channel_.Publish());
    thread_ = std::thread([this] {
      while (!stop_) {
        if (paused_) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        channel_.Wait(20, [this](int level, std::string_view text) { Take(level, text); },
                      logwin::kDefaultCaption);
      }
    });
  }
  ~ReceiverThread() {
    stop_ = true;
    thread_.join();
  }
  // Waits until pred holds over the model, at most a generous bound.
  template <typename Pred>
  bool WaitFor(Pred pred) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> hold(mu_);
        if (pred(model_)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  LogModel& model() { return model_; }  // only once the sender has stopped
  LogChannel& channel() { return channel_; }
  void Pause(bool on) { paused_ = on; }

 private:
  void Take(int level, std::string_view text) {
    std::lock_guard<std::mutex> hold(mu_);
    model_.Receive(level, text);
  }
  LogChannel channel_;
  LogModel model_;
  std::mutex mu_;
  std::atomic<bool> stop_{false}, paused_{false};
  std::thread thread_;
};

// A print session on the test back-end with the log going to the window.
class LogWindowTest : public logwindowtest::TestoutSession {
 protected:
  void WriteSettings(int level) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=" +
                                      std::to_string(level) + "\nOutput=Window\n");
  }
  static long CountWith(const LogModel& m, const std::string& head) {
    long n = 0;
    for (size_t i = 0; i < m.shown(); ++i)
      if (m.ShownLine(i).rfind(head, 0) == 0) ++n;
    return n;
  }
};

// The handshake (published path, title answer), the receive mask, captions, the line format,
// and a burst far deeper than the socket's queue arriving whole and in order.
TEST_F(LogWindowTest, PrintApiLinesArriveThroughTheChannel) {
  WriteSettings(5);  // levels 1 and 3
  ReceiverThread window(5);
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  KyDebugPrint("abc  \r\n", 1);
  KyDebugPrint("level two", 2);
  KyDebugPrint("level three", 3);
  KyDebugPrint("job 1", 0);
  constexpr int kBurst = 2000;
  for (int i = 0; i < kBurst; ++i) KyDebugPrint(("burst " + std::to_string(i)).c_str(), 1);
  KyDebugPrint("last", 3);
  ASSERT_TRUE(window.WaitFor([](const LogModel& m) {
    return m.shown() > 0 && m.ShownLine(m.shown() - 1) == "[ 3] last";
  }));
  EXPECT_EQ(KyQuit(handle), 0);
  LogModel& m = window.model();
  EXPECT_EQ(m.caption(), "Paxmere for Report - [job 1]");
  EXPECT_EQ(CountWith(m, "[ 2]"), 0);
  EXPECT_EQ(CountWith(m, "[ 1] abc"), 1);
  long burst = 0, first = -1;
  for (size_t i = 0; i < m.shown(); ++i) {
    if (m.ShownLine(i) == "[ 1] abc") {
      EXPECT_EQ(m.ShownLevel(i), 1);
    }
    if (m.ShownLine(i).rfind("[ 1] burst ", 0) != 0) continue;
    if (first < 0) first = static_cast<long>(i);
    EXPECT_EQ(m.ShownLine(i), "[ 1] burst " + std::to_string(burst)) << "line lost or reordered";
    ++burst;
  }
  EXPECT_EQ(burst, kBurst);
  EXPECT_EQ(window.channel().refused(), 0u);
}

// A window that stops taking lines mid-job: the job goes on (each line's wait is bounded,
// and only the first stalled line waits), and lines flow again once the window reads.
TEST_F(LogWindowTest, StalledWindowDoesNotHangTheJob) {
  WriteSettings(1);
  ReceiverThread window(1);
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  window.Pause(true);
  for (int i = 0; i < 300; ++i) KyDebugPrint("while stalled", 1);
  window.Pause(false);
  // Once the window has emptied its queue there is room again.
  for (int i = 0; i < 1000; ++i) {
    pollfd p{window.channel().fd(), POLLIN, 0};
    if (poll(&p, 1, 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  KyDebugPrint("after", 1);
  ASSERT_TRUE(window.WaitFor([](const LogModel& m) {
    return m.shown() > 0 && m.ShownLine(m.shown() - 1) == "[ 1] after";
  }));
  EXPECT_EQ(KyQuit(handle), 0);
}

// A job that gets signals more often than the send time-out (a timer, a profiler) still gives
// up on a stalled window: an interrupted send waits only for what is left of the time-out.
TEST_F(LogWindowTest, StalledWindowDoesNotHangASignalledJob) {
  WriteSettings(1);
  ReceiverThread window(1);
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  struct sigaction quiet {}, old {};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);  // no SA_RESTART: every signal cuts the send short
  ASSERT_EQ(sigaction(SIGUSR2, &quiet, &old), 0);
  window.Pause(true);
  std::atomic<bool> done{false}, ran_out{false};
  pthread_t job = pthread_self();
  // Signals every 20 ms for at most 30 s: only a send that restarts its whole wait on each
  // signal is still running when they stop.
  std::thread signaller([&] {
    for (int i = 0; i < 1500 && !done; ++i) {
      pthread_kill(job, SIGUSR2);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) ran_out = true;
  });
  for (int i = 0; i < 300; ++i) KyDebugPrint("while stalled", 1);
  done = true;
  signaller.join();
  sigaction(SIGUSR2, &old, nullptr);
  window.Pause(false);
  EXPECT_FALSE(ran_out) << "the lines were still being sent when the signals stopped";
  EXPECT_EQ(KyQuit(handle), 0);
}

// Datagrams of another user are refused: the private folder keeps them from the socket, and
// with the folder opened up the kernel's credentials still name the sender.
TEST_F(LogWindowTest, LinesOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  LogChannel channel;
  ASSERT_TRUE(channel.Open());
  auto send_as_nobody = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      strncpy(addr.sun_path, channel.path().c_str(), sizeof addr.sun_path - 1);
      std::string line = paxlog::EncodeLogLine("intruder", 1);
      ssize_t n = sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                         sizeof addr);
      _exit(n < 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(send_as_nobody(), 1);  // the folder is the owner's only
  std::string dir = channel.path().substr(0, channel.path().rfind('/'));
  chmod(dir.c_str(), 0755);
  chmod(channel.path().c_str(), 0777);
  EXPECT_EQ(send_as_nobody(), 0);
  LogModel model(1);
  channel.Wait(1000, [&](int level, std::string_view text) { model.Receive(level, text); }, "");
  EXPECT_EQ(model.stored(), 0u);
  EXPECT_EQ(channel.refused(), 1u);
}

// Display mask, status text, line numbers, find, copy, save and clear on a small store.
TEST(LogModelTest, ShownListFollowsTheLevelBoxes) {
  LogModel m(5);
  EXPECT_TRUE(m.LevelBoxEnabled(0));
  EXPECT_FALSE(m.LevelBoxEnabled(1));
  EXPECT_EQ(m.Receive(1, "one"), LogModel::Took::kStored);
  EXPECT_EQ(m.Receive(2, "two"), LogModel::Took::kDropped);
  EXPECT_EQ(m.Receive(3, std::string_view("three\0tail", 10)), LogModel::Took::kStored);
  EXPECT_EQ(m.Receive(33, "wraps to level one's bit"), LogModel::Took::kStored);
  EXPECT_EQ(m.Receive(0, ""), LogModel::Took::kCaption);
  EXPECT_EQ(m.caption(), "Paxmere for Report");
  m.SetLevelShown(2, false);  // LV3 off
  EXPECT_EQ(m.StatusText(), "Lines: 2/3");
  m.Receive(3, "hidden on arrival");
  m.Receive(1, "four");
  m.SetLevelShown(2, true);
  ASSERT_EQ(m.shown(), 5u);
  EXPECT_EQ(m.ShownLine(1), "[ 3] three");
  EXPECT_EQ(m.ShownLine(3), "[ 3] hidden on arrival");
  EXPECT_EQ(m.DisplayText(0, true), "00001: [ 1] one");
  EXPECT_FALSE(m.LevelColor(16).has_value());
  EXPECT_EQ(*m.LevelColor(3), (Rgb{0, 255, 0}));

  EXPECT_EQ(m.CopyText(-1), "");
  EXPECT_EQ(m.CopyText(4), "[ 1] four\r\n");
  EXPECT_EQ(m.SaveText(),
            "[ 1] one\r\n[ 3] three\r\n[33] wraps to level one's bit\r\n[ 3] hidden on "
            "arrival\r\n[ 1] four\r\n");
  m.Clear();
  EXPECT_EQ(m.StatusText(), "Lines: 0/0");
  EXPECT_FALSE(m.HasLines());
}

TEST(LogModelTest, FindCases) {
  LogModel m(1);
  for (const char* t : {"alpha", "xabcx", "beta", "ABC", "\x82\x60 full-width A", "\x83\x41\x83\x43 \x83\x61"})
    m.Receive(1, t);  // the last: katakana whose trail bytes are the codes of "A", "C" and "a"
  struct Case {
    const char* what;
    long selected;
    bool down, match_case;
    long want;
  } cases[] = {
      {"ABC", -1, true, false, 1},   // case folded: xabcx
      {"ABC", -1, true, true, 3},    // exact only
      {"ABC", 3, true, false, -1},   // from after the selection, no wrap
      {"abc", 4, false, false, 3},   // upwards from the selection
      {"abc", -1, false, false, -1}, // upwards with no selection starts at 0
      {"\x82\x60", -1, true, false, 4},
      {"\x82\x81", -1, true, false, -1},  // full-width letters are not folded
      {"A", 4, true, true, -1},            // a trail byte is no letter
      {"a", 4, true, false, -1},
      {"C", 4, true, false, -1},
      {"\x41\x83", 4, true, true, -1},      // nor half of two characters
      {"\x83\x43", 4, true, true, 5},       // whole characters match
      {"\x43 ", 4, true, false, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.Find(c.what, c.selected, c.down, c.match_case), c.want) << c.what;
}

// A million lines keep the newest of the cap: the oldest go first, the shown list follows,
// and the status bar says that lines were dropped.
TEST(LogModelTest, TheStoreKeepsTheNewestLinesUpToItsCap) {
  LogModel m(3);
  m.SetLevelShown(1, false);  // level 2 stored, not shown
  for (int i = 0; i < 1000000; ++i) m.Receive(1 + i % 2, "line " + std::to_string(i));
  EXPECT_EQ(m.stored(), logwin::kMaxStoredLines);
  EXPECT_EQ(m.shown(), logwin::kMaxStoredLines / 2);
  EXPECT_EQ(m.dropped(), 1000000 - logwin::kMaxStoredLines);
  EXPECT_EQ(m.ShownLine(0), "[ 1] line " + std::to_string(1000000 - logwin::kMaxStoredLines));
  EXPECT_EQ(m.ShownLine(m.shown() - 1), "[ 1] line 999998");
  EXPECT_EQ(m.StatusText(), "Lines: 50000/100000 (newest 100000 kept)");
  m.SetLevelShown(1, true);
  EXPECT_EQ(m.shown(), logwin::kMaxStoredLines);
  EXPECT_EQ(m.ShownLine(m.shown() - 1), "[ 2] line 999999");
  EXPECT_EQ(m.Find("line 999999", 0, true, true), static_cast<long>(logwin::kMaxStoredLines - 1));
  m.Clear();
  m.Receive(1, "again");
  EXPECT_EQ(m.StatusText(), "Lines: 1/1");
}

// The saved file is Shift-JIS with CR LF, as iconv reads it.
TEST_F(LogWindowTest, SavedFileIsShiftJisWithCrLf) {
  ASSERT_TRUE(paxtest::HaveTool("iconv"));
  LogModel m(1);
  m.Receive(1, "\x93\xfa\x96\x7b");  // 日本
  m.Receive(1, "two");
  std::string path = home.Path("qzrdebug.txt");
  ASSERT_TRUE(m.SaveTo(path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  paxtest::ToolResult r = paxtest::RunTool({"iconv", "-f", "CP932", "-t", "UTF-8", path});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[ 1] 日本\r\n[ 1] two\r\n");
  EXPECT_FALSE(m.SaveTo(home.Path("no/such/folder/x.txt")));
}

TEST_F(LogWindowTest, StoredColoursAndSettings) {
  home.WriteIni("ZEVDBG.INI",
                "[Color]\n1=0, 0,255\n2=0,0,254\n3=0,0\n4=\"255\", 0,0\n5=x,0,0\n"
                "[Default]\nDispStatusBar=0\nDispLineNumber=0x1\nSavePosition=yes\n");
  struct {
    int level;
    Rgb want;
  } cases[] = {{1, {0, 0, 255}},  // blank after the comma
               {2, {0, 0, 0}},    // not a named colour
               {3, {0, 0, 0}},    // two fields
               {4, {255, 0, 0}},  // quoted fields
               {5, {0, 0, 0}},    // no number
               {6, {0, 0, 0}}};   // absent
  for (const auto& c : cases) EXPECT_EQ(logwin::StoredLevelColor(c.level), c.want) << c.level;
  logwin::DisplaySettings s = logwin::ReadDisplaySettings();
  EXPECT_FALSE(s.status_bar);
  EXPECT_TRUE(s.line_numbers);   // hexadecimal
  EXPECT_TRUE(s.save_position);  // no number: the default
  EXPECT_EQ(logwin::SplitFields(" a , \"b,c\",d"), (std::vector<std::string>{"a", "b,c", "d"}));

  Rgb black[logwin::kLevelBoxes] = {};
  ASSERT_TRUE(logwin::WriteLevelColors(black));
  for (int n = 1; n <= logwin::kLevelBoxes; ++n)
    EXPECT_EQ(plat::ProfileString(logwin::kOwnIni, "Color", std::to_string(n)), "0,0,0");
  EXPECT_EQ(logwin::ColorListIndex({0, 255, 255}), 14);
  EXPECT_EQ(logwin::ColorListIndex({1, 2, 3}), -1);
}

TEST(FontListTest, SelectionMovesOnlyToAnExactName) {
  logwin::FontList list;
  list.Fill({{"Sans", true}, {"System", false}, {"IPAGothic", true}});
  EXPECT_EQ(list.faces()[0].name, "IPAGothic");  // sorted
  EXPECT_EQ(list.font_name(), "System");
  EXPECT_FALSE(list.SelectFont("sans"));  // case matters
  EXPECT_EQ(list.font_name(), "System");
  EXPECT_TRUE(list.SelectFont("Sans"));
  EXPECT_FALSE(list.SelectFont("Sans"));  // already selected: no change event
  list.Pick(0);
  EXPECT_EQ(list.font_name(), "IPAGothic");
}

TEST_F(LogWindowTest, WindowPlaceIsKeptInTheProgramFolder) {
  std::string program = home.Path("bin/logwindow");
  std::filesystem::create_directories(home.Path("bin"));
  logwin::WinPosi posi(program, logwin::kAppTitle, "ZevDebugForm");
  EXPECT_EQ(posi.file(), home.Path("bin/qzrdbg.INI"));
  EXPECT_EQ(posi.section(), "logwindowPaxmere for Report - Debug Window (32)ZevDebugForm");
  logwin::Place first = posi.Restore({10, 20, 671, 342, false}, 1024, 768);
  EXPECT_EQ(first.left, 10);
  EXPECT_EQ(first.width, 671);
  // Off the bottom edge: moved up onto it; maximised comes back with its normal rectangle.
  ASSERT_TRUE(posi.Save({100, 600, 400, 300, false}, true));
  logwin::Place p = posi.Restore({0, 0, 1, 1, false}, 1024, 768);
  EXPECT_EQ(p.top, 468);
  EXPECT_EQ(p.left, 100);
  EXPECT_TRUE(p.maximised);
  // Without the position only the size and state are written.
  logwin::WinPosi size_only(home.Path("bin2/logwindow"), logwin::kAppTitle, "ZevDebugForm");
  std::filesystem::create_directories(home.Path("bin2"));
  size_only.save_position = false;
  ASSERT_TRUE(size_only.Save({5, 6, 7, 8, false}, false));
  EXPECT_EQ(plat::ProfileKeys(size_only.file(), size_only.section()),
            (std::vector<std::string>{"Width", "Height", "Status"}));
}

// Widths come from the character table (here every character 7 pixels, "x" 5, tab stop 10);
// the range follows the widest line and is only given up by Reset.
TEST(ListExtentTest, RangeFollowsTheWidestLine) {
  int asked = 0;
  logwin::CharWidths widths(
      [&](std::string_view c) {
        ++asked;
        return c == "x" ? 5 : 7;
      },
      10);
  EXPECT_EQ(widths.Measure("ab"), 7 + 7 + 5);
  EXPECT_EQ(widths.Measure("a\tb"), 7 + 3 + 7 + 5);  // the tab moves on to 10
  EXPECT_EQ(widths.Measure("\x93\xfa"), 7 + 5);      // one double-byte character
  EXPECT_EQ(asked, 4);                               // a, x, b, 0x93fa: each asked once
  EXPECT_EQ(widths.Measure(std::string(10000, 'a')), static_cast<uint16_t>(70005));  // 16 bits

  logwin::ListExtent extent;
  std::vector<std::string> lines = {"aaaa", "aaaaaaaa", "aa"};
  for (const auto& l : lines) extent.Added(widths.Measure(l), l.size());
  EXPECT_EQ(extent.range(), 8 * 7 + 5);
  // Deleting a narrower line changes nothing; deleting the widest line: recalculated over the
  // rest, the range shrinks to the next one.
  EXPECT_FALSE(extent.Deleted(widths.Measure(lines[2]), lines[2].size()));
  lines.pop_back();
  EXPECT_TRUE(extent.Deleted(widths.Measure(lines[1]), lines[1].size()));
  lines.pop_back();
  auto at = [&](size_t i) -> std::string_view { return lines[i]; };
  extent.Recalc(lines.size(), at, widths);
  EXPECT_EQ(extent.range(), 4 * 7 + 5);
  // A line of exactly 255 bytes is measured without its last byte.
  lines = {std::string(255, 'a')};
  extent.Recalc(lines.size(), at, widths);
  EXPECT_EQ(extent.range(), 254 * 7 + 5);
  lines.clear();
  extent.Recalc(0, at, widths);  // no lines: left as it is
  EXPECT_EQ(extent.range(), 254 * 7 + 5);
  extent.Reset();
  EXPECT_EQ(extent.range(), 0);
}

// The full store drops its oldest line for every line it takes: the widest line going makes
// the range follow the widest line left, and while another line of that width is left the
// range stays. Every character 7 pixels, "x" 5: "[ 1] " and 50 letters is 55 * 7 + 5 = 390,
// with 30 letters 250, "[ 1] n" 47.
TEST(ListExtentTest, AFullStoreDroppingItsWidestLineMeasuresAgain) {
  logwin::CharWidths widths([](std::string_view c) { return c == "x" ? 5 : 7; }, 10);
  logwin::ListExtent extent;
  LogModel m(1);
  auto receive = [&](const std::string& text) {
    return logwin::ReceiveMeasured(m, extent, widths, 1, text);
  };
  receive(std::string(50, 'a'));
  receive(std::string(50, 'a'));
  receive(std::string(30, 'b'));
  for (size_t i = 3; i < logwin::kMaxStoredLines; ++i) receive("n");
  EXPECT_EQ(extent.range(), 390);
  const struct {
    const char* what;
    int range;
  } steps[] = {{"one of the two widest gone", 390}, {"the last widest gone", 250}, {"the 30 letters gone", 47}};
  for (const auto& step : steps) {
    EXPECT_EQ(receive("n"), LogModel::Took::kStored);
    EXPECT_EQ(extent.range(), step.range) << step.what;
  }
  EXPECT_EQ(m.stored(), logwin::kMaxStoredLines);
  EXPECT_EQ(m.dropped(), 3u);
  // A line not received (level 2 is not in the mask) drops nothing.
  EXPECT_EQ(receive("n"), LogModel::Took::kStored);
  EXPECT_EQ(logwin::ReceiveMeasured(m, extent, widths, 2, std::string(80, 'c')), LogModel::Took::kDropped);
  EXPECT_EQ(extent.range(), 47);
}

// [Debug] Level is a 32-bit mask: in hexadecimal its top bit may be set.
TEST_F(LogWindowTest, MaskNumbersReadInDecimalOrHexadecimal) {
  home.WriteIni("QZREPORT.INI",
                "[Debug]\na=0xFFFFFFFF\nb=0X80000005\nc=0x5\nd=-1\ne=0x\nf=0x1G\n"
                "g=0x100000000\nh=5x\n");
  struct {
    const char* key;
    uint32_t want;
  } cases[] = {{"a", 0xFFFFFFFFu}, {"b", 0x80000005u}, {"c", 5u},  {"d", 0xFFFFFFFFu},
               {"e", 9u},          {"f", 9u},          {"g", 9u},  {"h", 9u}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(logwin::ReadNumber("QZREPORT.INI", "Debug", c.key, 9)), c.want)
        << c.key;
}

TEST(OptionsTest, FontSizeIsAWholeNumber) {
  EXPECT_EQ(logwin::WholeNumber("12"), 12);
  EXPECT_EQ(logwin::WholeNumber("-3"), -3);
  EXPECT_EQ(logwin::WholeNumber("12.5"), std::nullopt);
  EXPECT_EQ(logwin::WholeNumber(""), std::nullopt);
  EXPECT_EQ(logwin::WholeNumber("0x10"), std::nullopt);
}

}  // namespace
