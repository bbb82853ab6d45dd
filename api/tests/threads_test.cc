// The print API among the other threads of an application: a thread that loads and unloads
// libraries while KyInit loads its back-end, and calls from a second thread while a call
// runs on the first (turned away with the busy status, nothing changed). Hangs are caught by
// a watchdog with a generous bound, never by timing a step.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "printapi/form_info.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

using apitest::SessionTest;

// Ends the test program when the guarded steps have not finished within the bound: a
// deadlock would otherwise hold the run until CTest's own time-out.
class Watchdog {
 public:
  Watchdog(int seconds, const char* what)
      : thread_([this, seconds, what] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            fprintf(stderr, "hung: %s did not finish within %d s\n", what, seconds);
            fflush(stderr);
            _exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// The loader holds its own locks while KyInit walks the loaded libraries to keep the
// system's resident; walking and loading in the wrong order hung KyInit.
TEST_F(SessionTest, KyInitBesideALoaderThread) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  // A library of ours that nothing else loads: every round adds it to the loader's list and
  // takes it off again.
  const std::string other = libdir_ + "/libnumlib.so";
  ASSERT_EQ(access(other.c_str(), R_OK), 0) << other;
  Watchdog watchdog(240, "KyInit beside a loader thread");
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0};
  std::thread loader([&] {
    while (!stop.load()) {
      const auto start = std::chrono::steady_clock::now();
      if (void* h = dlopen(other.c_str(), RTLD_NOW | RTLD_LOCAL)) dlclose(h);
      loads.fetch_add(1);
      // Loading half the time: KyInit's walks still meet a load in progress, at about half
      // the test's CPU time under the sanitizers.
      std::this_thread::sleep_for(std::chrono::steady_clock::now() - start);
    }
  });
  for (int round = 0; round < 20; ++round) {
    int h = KyInit();
    EXPECT_GT(h, 0) << "round " << round;
    EXPECT_EQ(KyQuit(h), 0) << "round " << round;
  }
  stop = true;
  loader.join();
  EXPECT_GT(loads.load(), 0);
}

// The test back-end waits inside KyEndPage on a FIFO, so the second thread knows for certain
// that a call runs while it makes its own.
class BusyTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    fifo_ = home.Path("pause.fifo");
    setenv("PAXMERE_TESTOUT_PAUSE", fifo_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PAXMERE_TESTOUT_PAUSE");
    SessionTest::TearDown();
  }
  // Opening the FIFO for writing returns once the back-end has opened it inside the call.
  int WaitUntilPaused() {
    int fd = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
    unlink(fifo_.c_str());  // the next page end runs through
    return fd;
  }
  static void Release(int fd) {
    char byte = 1;
    EXPECT_EQ(write(fd, &byte, 1), 1);
    close(fd);
  }
  std::string fifo_;
};

TEST_F(BusyTest, SecondThreadIsTurnedAwayWhileACallRuns) {
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                "SpoolMethod=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  home.WriteIni("F.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n"
                         "Field 1 A 0 20 1 1 1 1 2000 0 100 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" "
                         "\"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n");
  Watchdog watchdog(240, "the paused call");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "A", "FIRST"), 0);
  ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
  int page_status = 99;
  std::thread job([&] { page_status = KyEndPage(h); });
  int fd = WaitUntilPaused();
  ASSERT_GE(fd, 0);
  ClearTrace();
  // Each of these freed or replaced what the paused call was using (the field table, the
  // form, the back-end itself): every one is turned away and reaches nothing.
  EXPECT_EQ(KysOut(h, "A", "SECOND"), -2);
  EXPECT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), -2);
  EXPECT_EQ(KyEndPage(h), -2);
  EXPECT_EQ(KyComout(h, "/{EOFD}/"), -2);
  EXPECT_EQ(KyGetStatus(h), -2);
  EXPECT_EQ(KyQuit(h), -2);
  EXPECT_EQ(KyInit(), -2);
  SubFormInfo sub{};
  EXPECT_EQ(KyGetSubFormName(h, &sub), -2);
  KyDebugPrint("a line from another thread", 1);  // written or not, it changes nothing
  EXPECT_TRUE(Trace().empty()) << paxtest::ReadAll(trace_);
  Release(fd);
  job.join();
  EXPECT_EQ(page_status, 0);
  // The session is whole: the next page and the quit on this thread work.
  EXPECT_EQ(KysOut(h, "A", "THIRD"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<std::string> texts;
  for (const auto& l : FullTrace())
    if (l.entry == "D_FieldSubXXXX") texts.push_back(l.arg.substr(l.arg.find(" text=") + 6));
  EXPECT_EQ(texts, (std::vector<std::string>{"FIRST", "THIRD"}));
}

// The thread whose call runs enters again: the back-end's callbacks into printapi (the log
// line of every engine step, the table pointers at each form) work inside that call, and a
// call from the application's callback on that thread is not turned away either.
TEST_F(BusyTest, TheCallingThreadEntersAgain) {
  std::string log = home.Path("debug.log");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[Debug]\nDebug=ON\nLevel=16\n"
                                "Output=File\nFileName=" + log + "\n");
  home.WriteIni("F.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
  FormInfo info{};
  EXPECT_EQ(KyGetFormInfo(h, &info), 0);  // read through the pointers the back-end handed in
  EXPECT_EQ(KyQuit(h), 0);
  // Level 5 is the engine's own trace, written through KyDebugPrint during the calls.
  EXPECT_NE(paxtest::ReadAll(log).find("from1A("), std::string::npos);
}

}  // namespace
