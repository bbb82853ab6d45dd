// gdiout's windows come from the window module (libpaxwindow.so), loaded the first time one
// is shown: a job that shows none loads neither it nor GTK, and a screen job whose module
// cannot be loaded is told so in the log and goes on as without a display. Each job runs in a
// fresh process of its own (a death-test child), so no earlier test has loaded GTK there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sjis.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace {

class GdioutWindowModule : public paxtest::HomeTest {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  printjob::JobSpec InvoiceJob(const std::string& emulate) {
    printjob::JobSpec spec;
    spec.home = home.Path("job");
    spec.kind = "PRINTER";
    spec.moreIni = "[Emulate]\n" + emulate + "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" +
                   home.Path("debug.log") + "\n";
    spec.pages = printjob::ReadDataFile(paxtest::SourcePath("samples/data/invoice.txt"),
                                        paxtest::SourcePath("samples/forms/invoice.frm"));
    return spec;
  }
};

bool Mapped(const char* library) {
  return paxtest::ReadAll("/proc/self/maps").find(library) != std::string::npos;
}

// Image output with a display named: no window is asked for, so nothing of the window layer
// is mapped after the job.
TEST_F(GdioutWindowModule, JobWithoutWindowLoadsNoGtk) {
  printjob::JobSpec spec = InvoiceJob("OutputToBitmap=True\nPrinterPorts=nosuch\n");
  spec.home = home.Path("img");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":97", 1);
        printjob::JobResult r = printjob::RunJob(spec);
        bool pages = r.endPage == std::vector<int>{0} && r.quit == 0;
        fprintf(stderr, "pages %d gtk %d module %d\n", pages, Mapped("libgtk-3"),
                Mapped("libpaxwindow"));
        _exit(pages && !Mapped("libgtk-3") && !Mapped("libpaxwindow") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "pages 1 gtk 0 module 0");
}

// A screen job with a display named and a module that is no library (a broken install): the
// log names the module, the job ends as it does without a display, nothing crashes.
TEST_F(GdioutWindowModule, ScreenJobWithBrokenModuleStaysHeadless) {
  home.WriteFile("mods/libpaxwindow.so", "not a library");
  printjob::JobSpec spec = InvoiceJob("PrinterPorts=none\n");
  spec.kind = "SCREEN";
  const std::string log = home.Path("debug.log"), mods = home.Path("mods");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":97", 1);
        setenv("PAXMERE_MODULE_OVERRIDE", mods.c_str(), 1);
        printjob::JobResult r = printjob::RunJob(spec);
        std::string text = plat::SjisToUtf8(paxtest::ReadAll(log));
        bool told = text.find("window module libpaxwindow.so not loaded") != std::string::npos &&
                    text.find("no display: the preview is not shown") != std::string::npos;
        fprintf(stderr, "init %d quit %d told %d\n", r.init > 0, r.quit, told);
        _exit(r.init > 0 && told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "init 1 quit 0 told 1");
}

}  // namespace
