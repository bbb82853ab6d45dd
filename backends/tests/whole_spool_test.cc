// A spool file appears under the caller's name only whole, on every printer language that
// spools: LIPS IV, LIPS III, ESC/Page and PostScript. A job killed outright at a fixed page
// (the child stops there and waits, so the kill always lands there) leaves only its work file,
// which the next job of the folder removes; a job under a file-size limit fails every page
// from the failed write on and leaves nothing; a file or link planted under the spool name is
// replaced, never written through. The same for a FILE: port, whose failed job once went on in
// a new document and committed its last pages under the port's name. A printer switch after a
// page ends the old back-end's job first, so the page is not lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/kill_point.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;

struct SpoolKind {
  const char* name;
  const char* printer;  // the [Printer] lines of the kind
};
const SpoolKind kSpoolKinds[] = {
    {"LIPS4", "Device=LIPS4\n"},
    {"LIPS3", "Device=LIPS3\n"},
    {"ESCPAGE", "Device=ESCPAGE\n"},
    {"XEROX", "Device=XEROX\nQZType=DP300\n"},
    {"POSTSCRIPT", "Device=POSTSCRIPT/ORVEX8000PS\n"},
};

// Enough pages that a kill in the middle finds bytes in the work file.
constexpr int kPages = 12;
const char kForm[] =
    "Page 2 0 0 1 0 0 1 1 \"T\"\n"
    "Line 0 2 0 400 400 2400 400 0 \"1\" 0 0\n"
    "Field 1 A 0 20 1 1 1 1 2400 0 400 800 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 1 80 \"\" 0\n";

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
bool IsWork(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".part") == 0;
}

class WholeSpool : public paxtest::HomeTest, public ::testing::WithParamInterface<SpoolKind> {
 protected:
  void SetUp() override {
    out_ = home.Path("out");
    fs::create_directories(out_);
    spool_ = out_ + "/JOB.PRN";
    home.WriteIni("F.FRM", kForm);
    Settings("[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=1\n");
  }
  void Settings(const std::string& more) {
    home.WriteIni("QZREPORT.INI", "[Printer]\n" + std::string(GetParam().printer) + more);
  }
  // One job of pages into the spool name (method 2) or the settings' printer; the status of
  // each page, then KyQuit's. stop(n) is called after page n (0: after KySetForm).
  template <typename Stop>
  std::vector<int> Job(int pages, bool spool_name, Stop stop) {
    std::vector<int> status;
    int h = KyInit();
    EXPECT_GT(h, 0);
    if (spool_name) EXPECT_EQ(KySetSpoolFileName(spool_.c_str()), 0);
    EXPECT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
    stop(0);
    for (int page = 1; page <= pages; ++page) {
      KysOut(h, "A", ("PAGE" + std::to_string(page)).c_str());
      status.push_back(KyEndPage(h));
      stop(page);
    }
    status.push_back(KyQuit(h));
    return status;
  }
  std::vector<int> Job(int pages, bool spool_name = true) {
    return Job(pages, spool_name, [](int) {});
  }
  // The job in a child, killed after page point (kPages + 1: after its KyQuit).
  void KilledAt(int point) {
    paxtest::RunKilledAt(point, [&](const std::function<void(int)>& stop) {
      Job(kPages, true, stop);
      stop(kPages + 1);
    });
  }
  std::string out_, spool_;
};

TEST_P(WholeSpool, KilledJobLeavesNothingUnderTheName) {
  ASSERT_EQ(Job(kPages), std::vector<int>(kPages + 1, 0));
  const std::string whole = paxtest::ReadAll(spool_);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(Names(out_), std::vector<std::string>{"JOB.PRN"});
  for (int point : {0, 1, kPages / 2, kPages}) {
    SCOPED_TRACE("killed after page " + std::to_string(point));
    fs::remove_all(out_);
    fs::create_directories(out_);
    KilledAt(point);
    for (const std::string& name : Names(out_)) EXPECT_TRUE(IsWork(name)) << name;
    // The next job of the folder removes the dead job's work file.
    ASSERT_EQ(Job(1), std::vector<int>(2, 0));
    EXPECT_EQ(Names(out_), std::vector<std::string>{"JOB.PRN"});
  }
  // Killed after its KyQuit: the whole job is there.
  fs::remove_all(out_);
  fs::create_directories(out_);
  KilledAt(kPages + 1);
  EXPECT_EQ(Names(out_), std::vector<std::string>{"JOB.PRN"});
  EXPECT_EQ(paxtest::ReadAll(spool_).size(), whole.size());
}

// Runs a job under a file-size limit of limit bytes; the statuses.
std::vector<int> UnderFileSizeLimit(const std::function<std::vector<int>()>& job, rlim_t limit) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  std::vector<int> status = job();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  return status;
}

// Every page from the failed write on answers it, and the job end too.
void ExpectFailedFromSomePageOn(const std::vector<int>& status) {
  ASSERT_FALSE(status.empty());
  size_t first = 0;
  while (first < status.size() && status[first] == 0) ++first;
  ASSERT_LT(first, status.size() - 1) << "no page failed";
  for (size_t i = first; i < status.size(); ++i) EXPECT_EQ(status[i], -102) << "call " << i;
}

TEST_P(WholeSpool, FullDiskLeavesNothing) {
  ASSERT_EQ(Job(kPages), std::vector<int>(kPages + 1, 0));
  const size_t whole = paxtest::ReadAll(spool_).size();
  fs::remove(spool_);
  std::vector<int> status = UnderFileSizeLimit([&] { return Job(kPages); }, whole / 2);
  ExpectFailedFromSomePageOn(status);
  EXPECT_EQ(Names(out_), std::vector<std::string>{});
}

TEST_P(WholeSpool, FullDiskOnAFilePortLeavesNothing) {
  const std::string port = out_ + "/PORT.PRN";
  home.WriteIni("WIN.INI", "[Devices]\nFILEPRN=RAW,FILE:" + port + "\n");
  Settings("Output=Printer\nPrinter=FILEPRN\n[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n");
  ASSERT_EQ(Job(kPages, false), std::vector<int>(kPages + 1, 0));
  const size_t whole = paxtest::ReadAll(port).size();
  ASSERT_GT(whole, 0u);
  fs::remove(port);
  std::vector<int> status = UnderFileSizeLimit([&] { return Job(kPages, false); }, whole / 2);
  ExpectFailedFromSomePageOn(status);
  EXPECT_EQ(Names(out_), std::vector<std::string>{});
}

// A file of another owner's making (mode 0666 in a shared folder) or a link under the spool
// name: the job takes the name for a file of its own and writes nothing into theirs.
TEST_P(WholeSpool, PlantedFileOrLinkIsNeverWrittenThrough) {
  const std::string target = home.Path("precious.txt");
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "link" : "file");
    home.WriteFile("precious.txt", "precious");
    fs::remove(spool_);
    if (link) {
      ASSERT_EQ(symlink(target.c_str(), spool_.c_str()), 0);
    } else {
      home.WriteFile("out/JOB.PRN", "planted");
      chmod(spool_.c_str(), 0666);
      fs::remove(target);
      ASSERT_EQ(::link(spool_.c_str(), target.c_str()), 0);  // the planted file's own inode
    }
    ASSERT_EQ(Job(2), std::vector<int>(3, 0));
    EXPECT_EQ(paxtest::ReadAll(target), link ? "precious" : "planted");
    struct stat sb {};
    ASSERT_EQ(lstat(spool_.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    // The user's file: the umask decides its mode, as open(2) would.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(sb.st_mode & 07777, 0666u & ~mask);
    EXPECT_GT(sb.st_size, 100);
    fs::remove(target);
  }
}

// KySetPrinter after a printed page: the old back-end ends its job (page end and job end)
// before it is unloaded, so the spool file holds the page whole and the port file exists.
TEST_P(WholeSpool, PrinterSwitchEndsTheJobFirst) {
  ASSERT_EQ(Job(1), std::vector<int>(2, 0));
  const size_t one_page = paxtest::ReadAll(spool_).size();
  fs::remove(spool_);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool_.c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
  KysOut(h, "A", "PAGE1");
  ASSERT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KySetPrinter(h, GetParam().name, ""), 0);
  EXPECT_EQ(Names(out_), std::vector<std::string>{"JOB.PRN"});
  EXPECT_EQ(paxtest::ReadAll(spool_).size(), one_page);
  EXPECT_EQ(KyQuit(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WholeSpool, ::testing::ValuesIn(kSpoolKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
