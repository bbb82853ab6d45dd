// Page stacking end to end: a two-part form stacked page by page and printed part by part
// (all pages of part 1, then all of part 2), read back from the RAW job the test back-end
// spooled; the stack files keep every byte of the data; MaxCount, Print1 and a partial
// range. Two processes stacking in one folder with one settings file keep their pages apart.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/module.h"
#include "platform/profile.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/tools.h"

namespace {

using apitest::SessionTest;
using V = std::vector<std::string>;

std::string FieldLine(int n, const std::string& name) {
  return "Field " + std::to_string(n) + " " + name + " 0 20 1 1 1 1 2000 0 100 " +
         std::to_string(100 + 100 * n) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n";
}

// Two page parts, two fields.
const std::string kPageCallsStackForm = "Page 2 0 0 0 0 0 1 2 \"T\"\n" + FieldLine(1, "A") + FieldLine(2, "B");

class StackTest : public SessionTest {
 protected:
  void Open(const std::string& stack = "") {
    stack_dir_ = home.Path("stack");
    std::filesystem::create_directories(stack_dir_);
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                  "SpoolMethod=1\n[SpoolMode]\nMode=1\n[Stack]\n" +
                      stack);
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
    home.WriteIni("F.FRM", kPageCallsStackForm);
    // A new stack lives in the current folder.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(stack_dir_);
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
    ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
  }
  void TearDown() override {
    if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_);
    SessionTest::TearDown();
  }
  int Page(const std::string& a, const std::string& b) {
    KysOut(handle_, "A", a.c_str());
    KysOut(handle_, "B", b.c_str());
    return KyEndPage(handle_);
  }
  // The pages the writer drew, in order: "part:text of A".
  V Printed() const {
    V out;
    std::string part;
    for (const auto& l : FullTrace()) {
      if (l.entry == "Page_Out") {
        size_t at = l.arg.find("part=");
        part = l.arg.substr(at + 5, l.arg.find(',', at) - at - 5);
      }
      if (l.entry == "D_FieldSubXXXX" && l.arg.rfind("0,", 0) == 0) {
        size_t at = l.arg.find(" text=");
        out.push_back(part + ":" + l.arg.substr(at + 6));
      }
    }
    return out;
  }
  std::string Setting(const char* key) const {
    char buf[64] = {};
    plat::GetProfileStr("QZREPORT.INI", "Stack", key, "", buf, sizeof buf);
    return buf;
  }
  // The stack file of page n: "PAGESTK.nnn" and the job's own tag after it ("" when none).
  std::string StackFilePath(int n) const {
    char head[16];
    snprintf(head, sizeof head, "PAGESTK.%03d.", n);
    if (!std::filesystem::exists(stack_dir_)) return "";
    for (const auto& e : std::filesystem::directory_iterator(stack_dir_))
      if (e.path().filename().string().rfind(head, 0) == 0) return e.path();
    return "";
  }
  bool StackFile(int n) const { return !StackFilePath(n).empty(); }
  int handle_ = 0;
  std::string stack_dir_, old_cwd_;
};

TEST_F(StackTest, TwoPartJobPrintsPartByPart) {
  Open();
  ASSERT_EQ(KyStack(handle_), 0);
  ClearTrace();
  for (const char* a : {"P1", "P2", "P3"}) ASSERT_EQ(Page(a, "x"), 0);
  // Stacked, not printed.
  EXPECT_EQ(Printed(), V{});
  EXPECT_EQ(Setting("StackCount"), "3");
  EXPECT_TRUE(StackFile(3));
  EXPECT_EQ(Setting("NowRecieve"), "False");
  ASSERT_EQ(KyStackOut(handle_), 0);
  EXPECT_EQ(Printed(), (V{"0:P1", "0:P2", "0:P3", "1:P1", "1:P2", "1:P3"}));
  // STKD after the output: files gone, count 0.
  EXPECT_EQ(Setting("StackCount"), "0");
  EXPECT_FALSE(StackFile(1));
  EXPECT_EQ(Setting("NowPrint"), "False");
  // The RAW job holds the same order.
  ASSERT_EQ(KyQuit(handle_), 0);
  std::string job = paxtest::ReadAll(home.Path("out.prn"));
  V heads;
  for (size_t at = job.find("P "); at != std::string::npos; at = job.find("\nP ", at + 1))
    heads.push_back(job.substr(job[at] == '\n' ? at + 1 : at, 7));
  EXPECT_EQ(heads, (V{"P 1 0 0", "P 2 0 0", "P 3 0 0", "P 4 1 0", "P 5 1 0", "P 6 1 0"}));
}

// The stack file is one line per slot: a text holding LF, CR or the escape byte comes back
// whole, and an ordinary text (Shift-JIS with a 0x5C trail byte) is stored as it is.
TEST_F(StackTest, EveryByteOfTheDataSurvives) {
  Open();
  ASSERT_EQ(KyStack(handle_), 0);
  const std::string tricky =
      "a\nb\rc\x7F"
      "d";
  const std::string sjis = "\x95\x5C\x8E\xA6";  // 表示
  ASSERT_EQ(Page(tricky, sjis), 0);
  const std::string path = StackFilePath(1);
  ASSERT_FALSE(path.empty());
  std::string file = paxtest::ReadAll(path);
  EXPECT_EQ(file,
            "a\x7Fnb\x7Frc\x7F\x7F"
            "d\n" +
                sjis + "\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ClearTrace();
  ASSERT_EQ(KyStackOut(handle_), 0);
  V texts;
  for (const auto& l : FullTrace())
    if (l.entry == "D_FieldSubXXXX") texts.push_back(l.arg.substr(l.arg.find(" text=") + 6));
  // The trace escapes LF and CR; the field shim cuts nothing inside the text.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0],
            "a\\nb\\rc\x7F"
            "d");
  EXPECT_EQ(texts[1], "\x95\\\\\x8E\xA6");  // the trace doubles the 0x5C
}

TEST_F(StackTest, FullStackIsPrintedAndEmptied) {
  Open("MaxCount=3\n");
  ASSERT_EQ(KyStack(handle_), 0);
  ClearTrace();
  ASSERT_EQ(Page("P1", "x"), 0);
  ASSERT_EQ(Page("P2", "x"), 0);
  EXPECT_EQ(Page("P3", "x"), -82);
  EXPECT_EQ(Printed(), (V{"0:P1", "0:P2", "0:P3", "1:P1", "1:P2", "1:P3"}));
  EXPECT_EQ(Setting("StackCount"), "0");
  EXPECT_FALSE(StackFile(3));
}

// No room for the page, or no stack file: what is stacked prints, then this page directly.
TEST_F(StackTest, NoSpaceOrNoFilePrintsAtOnce) {
  struct Case {
    const char* name;
    std::string stack;
    bool folder_gone;  // the current folder, where the stack begins, was removed
    int status;
  };
  const Case cases[] = {
      {"free space below SerftyArea", "SerftyArea=999999999999\n", false, -80},
      {"stack file cannot be created", "", true, -81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.stack);
    if (c.folder_gone) std::filesystem::remove_all(stack_dir_);
    ASSERT_EQ(KyStack(handle_), 0);
    ClearTrace();
    EXPECT_EQ(Page("P1", "x"), c.status);
    EXPECT_EQ(Printed(), (V{"0:P1", "1:P1"}));
    EXPECT_EQ(Setting("StackCount"), "0");
    EXPECT_FALSE(StackFile(1));
    KyQuit(handle_);  // its status is the page's, kept by the engine
    std::filesystem::current_path(old_cwd_);
  }
  old_cwd_.clear();
}

TEST_F(StackTest, PrintOneAtOnceAndARange) {
  Open("Print1=ON\n");
  ASSERT_EQ(KyStack(handle_), 0);
  ClearTrace();
  for (const char* a : {"P1", "P2", "P3"}) ASSERT_EQ(Page(a, "x"), 0);
  // Part 0 of each page printed as it was stacked.
  EXPECT_EQ(Printed(), (V{"0:P1", "0:P2", "0:P3"}));
  ClearTrace();
  ASSERT_EQ(KyComout(handle_, "/{STKP 2 3}/"), 0);
  EXPECT_EQ(Printed(), (V{"1:P2", "1:P3"}));
  ASSERT_EQ(KyComout(handle_, "/{STKD}/"), 0);
  EXPECT_FALSE(StackFile(1));
}

TEST_F(StackTest, OnePartFormIgnoresStackMode) {
  Open();
  home.WriteIni("ONE.FRM", "Page 2 0 0 0 0 0 1 1 \"T\"\n" + FieldLine(1, "A"));
  ASSERT_EQ(KySetForm(handle_, home.Path("ONE.FRM").c_str(), 1), 0);
  ASSERT_EQ(KyStack(handle_), 0);
  ClearTrace();
  ASSERT_EQ(Page("P1", ""), 0);
  EXPECT_EQ(Printed(), V{"0:P1"});
  EXPECT_FALSE(StackFile(1));
}

// The same job into a PDF through the PDF back-end: six pages, read back page by page.
TEST_F(StackTest, PdfPagesInPartOrder) {
  PAXTEST_REQUIRE_TOOL("pdfinfo");
  PAXTEST_REQUIRE_TOOL("pdftotext");
  // The real back-end of the PDF kind, not the test back-end under its name.
  std::filesystem::remove(modules_ + "/libpdfout.so");
  ASSERT_TRUE(std::filesystem::exists(libdir_ + "/libpdfout.so"));
  const std::string out = home.Path("pdf");
  std::filesystem::create_directories(out);
  stack_dir_ = home.Path("stack");
  std::filesystem::create_directories(stack_dir_);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n");
  home.WriteIni("F.FRM", kPageCallsStackForm);
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(stack_dir_);
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
  ASSERT_EQ(KyStack(handle_), 0);
  for (const char* a : {"PAGEONE", "PAGETWO", "PAGETHREE"}) ASSERT_EQ(Page(a, ""), 0);
  ASSERT_EQ(KyStackOut(handle_), 0);
  ASSERT_EQ(KyQuit(handle_), 0);
  std::string pdf;
  for (const auto& e : std::filesystem::directory_iterator(out))
    if (e.path().extension() == ".PDF" || e.path().extension() == ".pdf") pdf = e.path();
  ASSERT_FALSE(pdf.empty());
  auto info = paxtest::RunTool({"pdfinfo", pdf});
  size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  EXPECT_EQ(atoi(info.out.c_str() + pages + 6), 6) << info.out;
  V texts;
  for (int p = 1; p <= 6; ++p) {
    auto r =
        paxtest::RunTool({"pdftotext", "-f", std::to_string(p), "-l", std::to_string(p), pdf, "-"});
    std::string t;
    for (char c : r.out)
      if (isalpha(static_cast<unsigned char>(c))) t.push_back(c);
    texts.push_back(t);
  }
  EXPECT_EQ(texts, (V{"PAGEONE", "PAGETWO", "PAGETHREE", "PAGEONE", "PAGETWO", "PAGETHREE"}));
}

// Two processes, one settings folder, one current folder, their pages stacked in turns: each
// prints its own pages and nothing of the other's (the stack files once had fixed names and
// the count was read back from the shared settings file).
TEST_F(StackTest, TwoProcessesKeepTheirStacksApart) {
  stack_dir_ = home.Path("stack");
  std::filesystem::create_directories(stack_dir_);
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                "SpoolMethod=1\n[SpoolMode]\nMode=1\n[Stack]\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  home.WriteIni("F.FRM", kPageCallsStackForm);
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(stack_dir_);

  // A child runs one job, a step per byte from the parent ('p' stacks the next page, 'o'
  // prints the stack and ends the job), and answers each with its status.
  struct Child {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string trace;
  };
  auto start = [&](const std::string& name) {
    int down[2], up[2];
    EXPECT_EQ(pipe(down), 0);
    EXPECT_EQ(pipe(up), 0);
    Child c;
    c.trace = home.Path("trace-" + name + ".txt");
    c.pid = fork();
    if (c.pid == 0) {
      close(down[1]);
      close(up[0]);
      setenv("PAXMERE_TESTOUT_TRACE", c.trace.c_str(), 1);
      int h = KyInit();
      int pages = 0;
      char step;
      while (read(down[0], &step, 1) == 1) {
        int status = -100;
        bool ready = h > 0 && (pages > 0 || (KySetForm(h, home.Path("F.FRM").c_str(), 1) == 0 &&
                                              KyStack(h) == 0));
        if (ready && step == 'p') {
          std::string a = name + std::to_string(++pages);
          KysOut(h, "A", a.c_str());
          KysOut(h, "B", "x");
          status = KyEndPage(h);
        } else if (h > 0 && step == 'o') {
          status = KyStackOut(h);
          int quit = KyQuit(h);
          if (status == 0) status = quit;
        }
        signed char answer = static_cast<signed char>(status < -127 ? -127 : status);
        if (write(up[1], &answer, 1) != 1 || step == 'o') break;
      }
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    c.to = down[1];
    c.from = up[0];
    return c;
  };
  auto step = [](const Child& c, char what) {
    signed char answer = -128;
    EXPECT_EQ(write(c.to, &what, 1), 1);
    EXPECT_EQ(read(c.from, &answer, 1), 1);
    return static_cast<int>(answer);
  };
  Child a = start("A"), b = start("B");
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(step(a, 'p'), 0) << "A page " << page;
    EXPECT_EQ(step(b, 'p'), 0) << "B page " << page;
  }
  EXPECT_EQ(step(a, 'o'), 0);
  EXPECT_EQ(step(b, 'o'), 0);
  for (const Child& c : {a, b}) {
    int status = -1;
    EXPECT_EQ(waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(c.to);
    close(c.from);
  }
  trace_ = a.trace;
  EXPECT_EQ(Printed(), (V{"0:A1", "0:A2", "0:A3", "1:A1", "1:A2", "1:A3"}));
  trace_ = b.trace;
  EXPECT_EQ(Printed(), (V{"0:B1", "0:B2", "0:B3", "1:B1", "1:B2", "1:B3"}));
  // Both stacks were printed and deleted.
  EXPECT_TRUE(std::filesystem::is_empty(stack_dir_));
}

// A job killed while it stacked leaves its stack files (the field data of its pages): the next
// job that begins a stack in the folder removes those whose process is gone, and keeps those
// of a live process and files of other names.
TEST_F(StackTest, NextStackRemovesTheStacksOfDeadJobs) {
  stack_dir_ = home.Path("stack");
  std::filesystem::create_directories(stack_dir_);
  // A process that is gone, and one that lives while the job runs.
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    for (;;) pause();
  }
  const std::string gone1 = "PAGESTK.001." + std::to_string(dead) + "-0badf00d";
  const std::string gone2 = "PAGESTK.002." + std::to_string(dead) + "-0badf00d";
  const std::string alive = "PAGESTK.001." + std::to_string(live) + "-12345678";
  const std::string other = "PAGESTK.001." + std::to_string(dead) + "-notatag";
  for (const std::string& name : {gone1, gone2, alive, other})
    home.WriteFile("stack/" + name, "secret field data\n");
  Open();
  ASSERT_EQ(KyStack(handle_), 0);
  ASSERT_EQ(Page("P1", "x"), 0);
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(stack_dir_))
    left.insert(e.path().filename());
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  EXPECT_EQ(left.count(gone1) + left.count(gone2), 0u);
  EXPECT_EQ(left.count(alive), 1u);
  EXPECT_EQ(left.count(other), 1u);
  EXPECT_TRUE(StackFile(1));
  ASSERT_EQ(KyStackOut(handle_), 0);
}

// A back-end another part of the process keeps loaded is not unloaded at KyQuit, so the
// stack nobody printed stays; the next session starts as after a fresh load and removes it.
TEST_F(StackTest, AStackOfAKeptBackEndGoesAtTheNextSession) {
  Open();
  ASSERT_EQ(KyStack(handle_), 0);
  ASSERT_EQ(Page("P1", "x"), 0);
  ASSERT_TRUE(StackFile(1));
  plat::ModuleHandle held = plat::LoadedModule("npdlout.DLL");
  ASSERT_NE(held, nullptr);
  KyQuit(handle_);
  EXPECT_TRUE(StackFile(1));
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  EXPECT_FALSE(StackFile(1));
  KyQuit(handle_);
  plat::FreeModule(held);
}

}  // namespace
