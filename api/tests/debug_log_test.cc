// The debug log: the level mask, the file output with and without time stamps, and the
// socket channel to the log window (level message, line cut and line-end strip), plus the
// bounded wait for a window that never answers.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/profile.h"
#include "printapi/debug_window.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

// Whether text holds shape somewhere, each '#' of shape standing for one digit.
bool HoldsShape(const std::string& text, const std::string& shape) {
  for (size_t at = 0; at + shape.size() <= text.size(); ++at) {
    size_t i = 0;
    for (; i < shape.size(); ++i) {
      const char c = text[at + i];
      if (shape[i] == '#' ? !(c >= '0' && c <= '9') : c != shape[i]) break;
    }
    if (i == shape.size()) return true;
  }
  return false;
}

using apitest::SessionTest;

TEST_F(SessionTest, FileOutputFilteredByTheLevelMask) {
  std::string log = home.Path("debug.log");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=4\n"
                "Output=File\nFileName=" +
                    log + "\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  KyDebugPrint("level three\r\n", 3);
  KyDebugPrint("level two\r\n", 2);
  KyDebugPrint("level sixteen\r\n", 16);
  KyDebugPrint("level zero ", 0);  // below 1: always written
  KyDebugPrint("runs on", 0);
  std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("level three\r\n"), std::string::npos);
  EXPECT_NE(text.find("KyInit Set Driver Name=[NPDL2]\r\n"), std::string::npos);  // level 3
  EXPECT_EQ(text.find("level two"), std::string::npos);
  EXPECT_EQ(text.find("KyInit() = ["), std::string::npos);  // level 2
  EXPECT_EQ(text.find("level sixteen"), std::string::npos);
  EXPECT_NE(text.find("level zero runs on"), std::string::npos);  // no line end added
  // The loaded library's handle is written in decimal.
  const std::string head = "KyInit hInstDLL=[";
  size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find("]\r\n", at);
  ASSERT_NE(end, std::string::npos);
  std::string value = text.substr(at + head.size(), end - at - head.size());
  EXPECT_FALSE(value.empty());
  EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
  EXPECT_EQ(KyQuit(handle), 0);
}

// A call that fails ends with its status text at level 1 (KyInit's -32, KyQuit's -1), and
// only when level 1 is in the mask.
TEST_F(SessionTest, FailedCallsLogTheirStatusTextAtLevelOne) {
  std::string log = home.Path("status.log");
  for (const char* level : {"1", "6"}) {
    SCOPED_TRACE(level);
    unlink(log.c_str());
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=M400\n[Debug]\nDebug=ON\nLevel=") +
                                      level + "\nOutput=File\nFileName=" + log + "\n");
    EXPECT_EQ(KyInit(), -32);
    EXPECT_EQ(KyQuit(12345), -1);
    std::string text = paxtest::ReadAll(log);
    const bool level_one = std::string(level) == "1";
    // Message 271 "..., 各機種用のＤＬＬのﾛｰﾄﾞに失敗\r\n" and 257 "..., ハンドルエラー\r\n".
    EXPECT_EQ(text.find("Code=[-32], \x8A\x65\x8B\x40\x8E\xED") != std::string::npos, level_one)
        << text;
    EXPECT_EQ(text.find("Code=[-1], \x83\x6E\x83\x93\x83\x68\x83\x8B") != std::string::npos,
              level_one)
        << text;
    EXPECT_EQ(text.find("KyInit Set Driver Name=[M400]\r\n") != std::string::npos, !level_one);
  }
}

// The time-stamp switch is read once per process: the case runs in a fresh child process.
TEST_F(SessionTest, FileOutputWithTimeStamps) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string log = home.Path("dt.log");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=1\n"
                "Output=File\nWithDT=1\nFileName=" +
                    log + "\n");
  EXPECT_EXIT(
      {
        int handle = KyInit();
        KyDebugPrint("with end\r\n", 1);
        KyDebugPrint("without end", 1);
        KyQuit(handle);
        std::string text = paxtest::ReadAll(log);
        const bool found = HoldsShape(text,
                                      "####/##/## ##:##:## [1] with end\r\n"
                                      "####/##/## ##:##:## [1] without end\r\n");
        if (!found) fprintf(stderr, "log: [%s]\n", text.c_str());
        exit(found ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The print API's message boxes (here the version mismatch's message 356) are shown unless
// [Printer] DispMessage is 0; the setting is read once per process, so each case runs in a
// fresh child process. A box shown leaves its "[MessageBox]" line in the log.
TEST_F(SessionTest, MessageBoxesFollowDispMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string log = home.Path("box.log");
  for (const char* disp : {"", "DispMessage=1\n", "DispMessage=0\n"}) {
    SCOPED_TRACE(disp);
    unlink(log.c_str());
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=NPDL2\n") + disp +
                                      "[Version]\nCheck=1\nQzreport=0.9\n[Debug]\nDebug=ON\n"
                                      "Level=1\nOutput=File\nFileName=" +
                                      log + "\n");
    const bool shown = std::string(disp) != "DispMessage=0\n";
    EXPECT_EXIT(
        {
          int handle = KyInit();
          std::string text = paxtest::ReadAll(log);
          bool boxed = text.find("[MessageBox] Paxmere for Report: ") != std::string::npos;
          if (boxed != shown) fprintf(stderr, "log: [%s]\n", text.c_str());
          exit(handle == -9 && boxed == shown ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A log window stand-in: a datagram socket that answers title queries and keeps the rest.
class FakeWindow {
 public:
  explicit FakeWindow(const std::string& path, std::string title) : title_(std::move(title)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeWindow() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  // Everything sent so far: the senders' sendto calls have queued their datagrams, so once
  // the socket is empty with the lock held (the reader holds it from read to keep), all are
  // kept. Bounded, so a reader that stops fails the test instead of hanging it.
  std::vector<paxlog::Datagram> Received() {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) return got_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      char buf[4096];
      sockaddr_un from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      paxlog::Datagram d;
      if (n <= 0 || !paxlog::Decode(std::string_view(buf, n), &d)) continue;
      if (d.kind == paxlog::kTitleQuery) {
        paxlog::Datagram answer;
        answer.kind = paxlog::kTitleAnswer;
        answer.body = title_;
        std::string out = paxlog::Encode(answer);
        sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        continue;
      }
      got_.push_back(d);
    }
  }
  int fd_;
  std::string title_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<paxlog::Datagram> got_;
};

// The window's address is a socket path, which may be longer than the 63 characters a
// window handle's number was read with: a running window at such a path was taken for none,
// its address emptied and a second window started.
TEST_F(SessionTest, WindowOutputThroughTheSocketChannel) {
  std::filesystem::create_directories(home.Path("a-log-window-folder-with-a-longer-name"));
  for (const std::string& sock :
       {home.Path("logwindow.sock"),
        home.Path("a-log-window-folder-with-a-longer-name/logwindow.sock")}) {
    SCOPED_TRACE(sock);
    FakeWindow window(sock, "Paxmere for Report - Debug Window (32) test");
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=1\n"
                  "Output=Window\nWindow=" +
                      sock + "\n");
    int handle = KyInit();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Debug", "Window"), sock);
    KyDebugPrint((std::string(300, 'x') + "\r\n").c_str(), 1);
    KyDebugPrint("ends in crlf\r\n", 1);
    KyDebugPrint("filtered", 2);
    auto got = window.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, paxlog::kLevelMask);
    EXPECT_EQ(got[0].w1, 1u);
    EXPECT_EQ(got[0].w2, paxlog::kLevelMagic);
    EXPECT_EQ(got[1].kind, paxlog::kLogLine);
    EXPECT_EQ(got[1].body, std::string(255, 'x') + '\0');
    EXPECT_EQ(got[2].body, std::string("ends in crlf") + '\0');
    EXPECT_EQ(KyQuit(handle), 0);
  }
}

// The log window program is found beside the print API's library folder (<lib>/../../bin),
// where the build puts the real one. To stand for an install without it, these cases run in a
// child process that loads printapi from a folder of the test's own (LD_LIBRARY_PATH comes
// before the test program's run path), so the print API searches there and in
// PAXMERE_MODULE_PATH only. The print API itself is the same library, unchanged.
class PrintApiFromOwnFolder {
 public:
  PrintApiFromOwnFolder(const paxtest::TempHome& home, const std::string& libdir) {
    namespace fs = std::filesystem;
    const char* now = getenv("LD_LIBRARY_PATH");
    old_ = now ? now : "";
    if (getenv("PAXTEST_OWN_PRINTAPI")) return;  // the child: its parent set the path
    fs::path dir = home.Path("lib/paxmere");
    fs::create_directories(dir);
    std::error_code ec;
    // A hard link, not a symbolic one: the library's folder is taken from its resolved path.
    fs::create_hard_link(libdir + "/libprintapi.so", dir / "libprintapi.so", ec);
    if (ec) fs::copy_file(libdir + "/libprintapi.so", dir / "libprintapi.so");
    // The rest of the library folder as it is (the fixture finds the test back-end there).
    for (const auto& entry : fs::directory_iterator(libdir))
      if (entry.path().filename() != "libprintapi.so")
        fs::create_symlink(entry.path(), dir / entry.path().filename(), ec);
    setenv("LD_LIBRARY_PATH", (dir.string() + (old_.empty() ? "" : ":" + old_)).c_str(), 1);
    setenv("PAXTEST_OWN_PRINTAPI", "1", 1);
  }
  ~PrintApiFromOwnFolder() {
    unsetenv("PAXTEST_OWN_PRINTAPI");
    if (old_.empty())
      unsetenv("LD_LIBRARY_PATH");
    else
      setenv("LD_LIBRARY_PATH", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// No log window program answers: the wait gives up within its bound and the session opens.
TEST_F(SessionTest, WindowThatNeverAnswersDoesNotHangKyInit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string bin = home.Path("bin");
  std::filesystem::create_directories(bin);
  home.WriteFile("bin/logwindow", "#!/bin/sh\nexit 0\n");
  chmod((bin + "/logwindow").c_str(), 0700);
  setenv("PAXMERE_MODULE_PATH", (bin + ":" + modules_ + ":" + old_path_).c_str(), 1);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nOutput=Window\nWindow=\n");
  PrintApiFromOwnFolder own(home, libdir_);
  EXPECT_EXIT(
      {
        auto start = std::chrono::steady_clock::now();
        int handle = KyInit();
        auto spent = std::chrono::steady_clock::now() - start;
        bool ok = handle > 0 && spent < std::chrono::seconds(30) && KyQuit(handle) == 0;
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// No log window program at all: message 362, the log is off, KyInit goes on.
TEST_F(SessionTest, MissingLogWindowTurnsTheLogOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nOutput=Window\nWindow=\n");
  PrintApiFromOwnFolder own(home, libdir_);
  EXPECT_EXIT(
      {
        int handle = KyInit();
        bool ok = handle > 0;
        std::vector<std::string> commands = Commands();
        if (ok && (commands.empty() || commands.front() != "/{FCLB 0}/\\r\\n")) {
          fprintf(stderr, "first command: %s\n", commands.empty() ? "" : commands[0].c_str());
          ok = false;  // a DBGM first: the log stayed on
        }
        ok = ok && KyQuit(handle) == 0;
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The job ticket's password never reaches the log: not in the print API's own lines of
// KyComout (levels 9, 3 and 2), not in the engine's trace, not in a line another library
// hands to KyDebugPrint, whatever separates the item from the verb and the value.
TEST_F(SessionTest, PasswordIsMaskedInEveryLogLine) {
  std::string log = home.Path("debug.log");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=65535\nOutput=File\n"
                "FileName=" + log + "\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  const char* const texts[] = {
      "/{XATR JobPassword Secret1}/",   "/{XATR\tJobPassword\tSecret2}/",
      "/{xatr jobpassword,Secret3}/",   "/{XATR  JOBPASSWORD \t Secret4 with blanks}/",
      "/{XATR JobPassword Secret5}/\r\n",
      // Malformed texts that still carried the password into the log: quoted, "=", full-width
      // blanks, a blank inside the verb's brace, a vertical tab.
      "/{XATR \"JobPassword\" Secret8}/", "/{XATR JobPassword=Secret9}/",
      "/{XATR\x81\x40JobPassword\x81\x40Secret10}/", "/{ XATR JobPassword Secret11}/",
      "/{XATR\vJobPassword\vSecret12}/",
  };
  for (const char* t : texts) KyComout(handle, t);
  KyDebugPrint("<SomeLibrary> sent /{XATR\tJobPassword\tSecret6}/ to the writer\r\n", 3);
  KyDebugPrint("<SomeLibrary> /{XATR JobPassword Secret7", 3);  // cut before its end
  EXPECT_EQ(KyQuit(handle), 0);
  std::string text = paxtest::ReadAll(log);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  // The lines are there, with the value masked.
  EXPECT_NE(text.find("KyComout(" + std::to_string(handle)), std::string::npos);
  EXPECT_NE(text.find("JobPassword ********}/"), std::string::npos) << text;
  EXPECT_NE(text.find("/{XATR\tJobPassword ********}/ to the writer"), std::string::npos);
  // Other XATR items are logged as they are.
  EXPECT_EQ(text.find("JobName ********"), std::string::npos);
}

// A symbolic link planted under the log's name is not followed (the line is lost), and a
// new log is the user's alone.
TEST_F(SessionTest, LogFileIsNeverALinkAndOnlyTheUsers) {
  std::string log = home.Path("debug.log");
  std::string target = home.Path("elsewhere.txt");
  ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=1\n"
                                "Output=File\nFileName=" + log + "\n");
  int handle = KyInit();
  ASSERT_GT(handle, 0);
  KyDebugPrint("through the link\r\n", 1);
  struct stat sb;
  EXPECT_NE(lstat(target.c_str(), &sb), 0) << "the link was followed";
  unlink(log.c_str());
  KyDebugPrint("into the log\r\n", 1);
  ASSERT_EQ(lstat(log.c_str(), &sb), 0);
  EXPECT_TRUE(S_ISREG(sb.st_mode));
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_EQ(paxtest::ReadAll(log), "into the log\r\n");
  EXPECT_EQ(KyQuit(handle), 0);
}

}  // namespace
