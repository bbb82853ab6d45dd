// The save dialog through the print API under a private Xvfb: UseSaveDialog shows it at the
// first page of the session, xdotool answers it (OK with a new file name, Cancel with Escape),
// the pages go out with the settings as they then are, and it never comes back in the session.
// Without a display there is no dialog and the settings stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "printapi/job_calls.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "testing/xvfb.h"

namespace {

const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"d\" \"d\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
    "Field 1 A 0 20 1 1 1 1 850 0 250 520 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 "
    "0 0 0 \"\" 0 0\n";

class CsvDialog : public paxtest::HomeTest {
 protected:
  // Two pages of one session named a.csv; `answer` runs on another thread for every dialog
  // that shows while the pages are printed. The number of dialogs seen.
  int Session(const std::function<void(const std::string& window)>& answer) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=CSV\n[CSV]\nUseSaveDialog=True\n");
    home.WriteFile("d.frm", kForm);
    // The session runs in a child that leaves by _exit: the toolkit keeps blocks for the life
    // of the process (its bus and settings connections), which the sanitizers' leak check at a
    // normal exit would report. Forked before the driver thread starts.
    pid_t child = fork();
    if (child == 0) {
      int h = KyInit();
      bool ok = h > 0 && KySetCSVFileName(h, home.Path("a.csv").c_str(), 0, 1) == 0;
      for (const char* value : {"one", "two"}) {
        ok = ok && KySetForm(h, home.Path("d.frm").c_str(), 1) == 0;
        KysOut(h, "A", value);
        ok = ok && KyEndPage(h) == 0;
      }
      ok = KyQuit(h) == 0 && ok;
      _exit(ok ? 0 : 1);
    }
    EXPECT_GT(child, 0);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    std::thread driver([&] {
      while (!done) {
        std::string w;
        if (!paxtest::WaitUntil([&] { return done || !(w = paxtest::VisibleWindow("^CSV")).empty(); },
                                60000, 50) ||
            done)
          return;
        ++seen;
        paxtest::Xdo({"windowfocus", w});
        paxtest::WaitUntil([&] { return paxtest::Xdo({"getwindowfocus"}).out == w + "\n"; }, 10000,
                           50);
        answer(w);
        paxtest::WaitUntil([&] { return done || paxtest::VisibleWindow("^CSV").empty(); }, 20000,
                           50);
      }
    });
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the session's calls failed";
    done = true;
    driver.join();
    return seen;
  }
};

TEST_F(CsvDialog, OkTakesTheValuesCancelKeepsThem) {
  paxtest::XDisplay display;
  ASSERT_TRUE(display.ok());
  setenv("DISPLAY", display.name().c_str(), 1);
  // No accessibility bus: GTK would start one for the dialog and keep its blocks.
  setenv("NO_AT_BRIDGE", "1", 1);
  // OK: the name typed into the file name box (it has the focus) is the session's.
  EXPECT_EQ(Session([&](const std::string&) {
              paxtest::Xdo({"key", "--delay", "30", "ctrl+a"});
              paxtest::Xdo({"type", "--delay", "10", home.Path("b.csv")});
              paxtest::Xdo({"key", "--delay", "30", "Return"});
            }),
            1);
  EXPECT_EQ(paxtest::ReadAll(home.Path("b.csv")).find("one"), 0u);
  EXPECT_NE(paxtest::ReadAll(home.Path("b.csv")).find("two"), std::string::npos);
  EXPECT_NE(access(home.Path("a.csv").c_str(), F_OK), 0);
  // Cancel (Escape): the settings as they were; both pages in a.csv.
  EXPECT_EQ(Session([&](const std::string&) {
              paxtest::Xdo({"key", "--delay", "30", "ctrl+a"});
              paxtest::Xdo({"type", "--delay", "10", home.Path("c.csv")});
              paxtest::Xdo({"key", "--delay", "30", "Escape"});
            }),
            1);
  EXPECT_NE(paxtest::ReadAll(home.Path("a.csv")).find("two"), std::string::npos);
  EXPECT_NE(access(home.Path("c.csv").c_str(), F_OK), 0);
  unsetenv("DISPLAY");
  unsetenv("NO_AT_BRIDGE");
}

TEST_F(CsvDialog, NoDisplayNoDialog) {
  unsetenv("DISPLAY");
  EXPECT_EQ(Session([](const std::string&) {}), 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("a.csv")).find("two"), std::string::npos);
}

}  // namespace
