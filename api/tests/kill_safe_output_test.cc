// A job killed outright (SIGKILL, no chance to clean up) leaves nothing under the final name
// of its output unless the output was already whole, and the next job writing into the same
// folder removes the work file the dead job left. Both roads a job's bytes take to a file:
// the PDF writer's document and the spooler's port file. The kill points are a fixed list:
// the child stops at each point and waits, so the kill always lands there.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/kill_point.h"
#include "testing/tools.h"

namespace {

using apitest::SessionTest;

// Enough pages that the middle of the job is past the PDF writer's first 256 KB piece (about
// 620 bytes a page: 500 pages are 310 KB), so a kill there finds a work file with bytes in it.
constexpr int kPages = 1000;

const char kKillSafeOutputForm[] =
    "Page 2 0 0 0 0 0 1 1 \"T\"\n"
    "Field 1 A 0 20 1 1 1 1 2000 0 100 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 1 80 \"\" 0\n";

// Where the child stops: after KyInit (-2), after KySetForm (-1), after page n, and
// kPages + 1 for a child that quits and is killed only after the job is complete.
constexpr int kMiddle = kPages / 2;
const int kKillPoints[] = {-2, -1, 1, kMiddle, kPages - 1, kPages};
constexpr int kWholeJob = kPages + 1;

class KillSafeTest : public SessionTest {
 protected:
  // Runs the job in a child, stopped at point and killed there.
  void RunKilledAt(int point) {
    paxtest::RunKilledAt(point, [&](const std::function<void(int)>& stop) {
      int h = KyInit();
      stop(-2);
      if (KySetForm(h, home.Path("F.FRM").c_str(), 1) != 0) _exit(3);
      stop(-1);
      for (int page = 1; page <= kPages; ++page) {
        KysOut(h, "A", ("PAGE" + std::to_string(page)).c_str());
        if (KyEndPage(h) != 0) _exit(4);
        stop(page);
      }
      if (KyQuit(h) != 0) _exit(5);
      stop(kWholeJob);
    });
  }
  // A short job of the same folder, in this process.
  void NextJob() {
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
    KysOut(h, "A", "NEXT");
    ASSERT_EQ(KyEndPage(h), 0);
    ASSERT_EQ(KyQuit(h), 0);
  }
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool IsWork(const std::string& name) {
    return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
  }
  // What a kill at point left in out: only work files, and from the middle of the job on a
  // work file that holds part of the job.
  static void ExpectOnlyWorkFiles(const std::string& out, int point) {
    uintmax_t bytes = 0;
    for (const std::string& name : Names(out)) {
      EXPECT_TRUE(IsWork(name)) << name;
      bytes += std::filesystem::file_size(out + "/" + name);
    }
    if (point >= kMiddle) {
      EXPECT_GT(bytes, 0u) << "the kill came before any byte was written";
    }
  }
};

// The PDF back-end names its document in the output folder; the file appears only whole.
TEST_F(KillSafeTest, PdfDocument) {
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  std::filesystem::remove(modules_ + "/libpdfout.so");  // the real back-end
  const std::string out = home.Path("pdf");
  std::filesystem::create_directories(out);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n");
  home.WriteIni("F.FRM", kKillSafeOutputForm);
  for (int point : kKillPoints) {
    SCOPED_TRACE("killed at " + std::to_string(point));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    RunKilledAt(point);
    ExpectOnlyWorkFiles(out, point);
    NextJob();
    std::vector<std::string> left = Names(out);
    ASSERT_EQ(left.size(), 1u) << "only the next job's document";
    EXPECT_FALSE(IsWork(left[0])) << left[0];
  }
  // Killed after its KyQuit: the whole job is there, beside the next job's document.
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  RunKilledAt(kWholeJob);
  std::vector<std::string> whole = Names(out);
  ASSERT_EQ(whole.size(), 1u);
  auto info = paxtest::RunTool({"pdfinfo", out + "/" + whole[0]});
  size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  EXPECT_EQ(atoi(info.out.c_str() + pages + 6), kPages) << info.out;
}

// The spooler writes a RAW job for a port that is a file under a work name, and renames it
// into place at the job's end.
TEST_F(KillSafeTest, PortFile) {
  const std::string out = home.Path("port");
  const std::string port = out + "/job.prn";
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                "SpoolMethod=1\n[SpoolMode]\nMode=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + port + "\n");
  home.WriteIni("F.FRM", kKillSafeOutputForm);
  setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  for (int point : kKillPoints) {
    SCOPED_TRACE("killed at " + std::to_string(point));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    RunKilledAt(point);
    ExpectOnlyWorkFiles(out, point);
    NextJob();
    EXPECT_EQ(Names(out), std::vector<std::string>{"job.prn"});
    EXPECT_NE(paxtest::ReadAll(port).find(" NEXT\n"), std::string::npos);
  }
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  RunKilledAt(kWholeJob);
  EXPECT_EQ(Names(out), std::vector<std::string>{"job.prn"});
  std::string job = paxtest::ReadAll(port);
  EXPECT_NE(job.find(" PAGE1\n"), std::string::npos);
  EXPECT_NE(job.find(" PAGE" + std::to_string(kPages) + "\n"), std::string::npos);
}

}  // namespace
