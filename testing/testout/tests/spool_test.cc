// The spooler's three methods carry the same bytes: a spool file with its page index (read
// back with od), a RAW job to a FILE: port, a socket printer and a private CUPS server, and the
// back-end's own printer. Job spool mode is one document per job, page mode one per page.
// Failures of the road reach the caller as -102 and leave no half-written spool file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <cups/cups.h>

#include "engine/print_manager.h"
#include "job_fixture.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/spooler.h"
#include "testing/cupsd.h"
#include "testing/tools.h"

extern "C" void PaxmereSessionStart(void);

namespace {

using jobtest::g_seen;
using jobtest::JobTest;
using jobtest::Listener;

class Spool : public JobTest {
 protected:
  // Three pages and the job end; the status of the job end.
  int ThreePages() {
    for (const char* v : {"one", "two", "three"}) EXPECT_EQ(Page(v), 0) << v;
    return End();
  }
  // The page starts in the writer's bytes.
  std::vector<uint32_t> PageOffsets() const {
    std::vector<uint32_t> at;
    for (size_t pos = 0; (pos = g_seen.bytes.find("PAGE ", pos)) != std::string::npos; ++pos)
      at.push_back(static_cast<uint32_t>(pos));
    return at;
  }
};

TEST_F(Spool, FileWithIndexOfPageStarts) {
  PAXTEST_REQUIRE_TOOL("od");
  Settings("[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n[SpoolMode]\nMode=1\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("JOB1.PRN").c_str());
  EXPECT_EQ(engine::SpoolIndexName(), home.Path("JOB1.#IX"));
  EXPECT_EQ(ThreePages(), 0);
  EXPECT_EQ(paxtest::ReadAll(home.Path("JOB1.PRN")), g_seen.bytes);
  auto r = paxtest::RunTool({"od", "-An", "-v", "-t", "u4", home.Path("JOB1.#IX")});
  ASSERT_EQ(r.exit_code, 0);
  std::istringstream in(r.out);
  std::vector<uint32_t> index;
  for (uint32_t v; in >> v;) index.push_back(v);
  EXPECT_EQ(index, PageOffsets());
  EXPECT_EQ(index.size(), 3u);
}

// 400 pages of about 1.5 KB: the file is written in pieces that end inside pages, and each
// page's start in the index is still where the page's bytes begin.
TEST_F(Spool, FileOfManyPiecesKeepsEveryByteAndPageStart) {
  Settings("[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n[SpoolMode]\nMode=1\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("JOB1.PRN").c_str());
  for (int i = 0; i < 400; ++i) ASSERT_EQ(Page("p" + std::to_string(i)), 0) << i;
  EXPECT_EQ(End(), 0);
  ASSERT_GT(g_seen.bytes.size(), 2u * 256 * 1024);
  EXPECT_TRUE(paxtest::ReadAll(home.Path("JOB1.PRN")) == g_seen.bytes);
  const std::string index = paxtest::ReadAll(home.Path("JOB1.#IX"));
  std::vector<uint32_t> at(index.size() / 4);
  memcpy(at.data(), index.data(), at.size() * 4);  // little-endian, as this machine
  EXPECT_EQ(at, PageOffsets());
}

// A page-mode document of the spool file is a page of it: the pages do not truncate each
// other and each still gets its index entry.
TEST_F(Spool, PageModeKeepsEveryPageOfTheSpoolFile) {
  Settings("[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("JOB1.PRN").c_str());
  EXPECT_EQ(ThreePages(), 0);
  EXPECT_EQ(paxtest::ReadAll(home.Path("JOB1.PRN")), g_seen.bytes);
  EXPECT_EQ(paxtest::ReadAll(home.Path("JOB1.#IX")).size(), 12u);
}

TEST_F(Spool, SpoolFileThatCannotBeMadeFailsTheJob) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("no/such/folder/JOB.PRN").c_str());
  EXPECT_EQ(Page("one"), -102);
  EXPECT_EQ(Page("two"), -102);
  EXPECT_EQ(End(), -102);
}

TEST_F(Spool, FailedWriteRemovesTheHalfWrittenFile) {
  Settings("[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n[SpoolMode]\nMode=1\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("JOB1.PRN").c_str());
  EXPECT_EQ(Page("one"), 0);
  // The file may not grow past what is already written: the next write fails.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = static_cast<rlim_t>(g_seen.bytes.size() + 100);
  setrlimit(RLIMIT_FSIZE, &small);
  int page2 = Page("two");
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(page2, -102);
  EXPECT_FALSE(std::filesystem::exists(home.Path("JOB1.PRN")));
  EXPECT_FALSE(std::filesystem::exists(home.Path("JOB1.#IX")));
  EXPECT_EQ(End(), -102);
}

TEST_F(Spool, RawJobToFilePortAndSocketGiveTheSameBytes) {
  Listener printer;
  std::string file = home.Path("out.prn");
  home.WriteIni("WIN.INI",
                "[Devices]\nFilePrn=RAW,FILE:" + file + "\nNetPrn=RAW," + printer.Url() + "\n");
  std::string spooled;
  for (const char* name : {"FilePrn", "NetPrn"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    Settings("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[Printer]\nPrinterName=" +
             std::string(name) + "\n");
    Start();
    EXPECT_EQ(ThreePages(), 0);
    if (spooled.empty()) spooled = g_seen.bytes;
    EXPECT_EQ(g_seen.bytes, spooled);
  }
  EXPECT_EQ(paxtest::ReadAll(file), spooled);
  std::vector<std::string> docs = printer.Docs(1);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0], spooled);
}

std::vector<uint32_t> g_jobs;
void OnJobStart(uint32_t job, int user) {
  EXPECT_EQ(user, 77);
  g_jobs.push_back(job);
}
std::vector<uint32_t> g_bytes;
void OnBytes(uint32_t bytes, int) { g_bytes.push_back(bytes); }

struct ModeCase {
  const char* name;
  const char* mode;
  size_t documents;
};

class SpoolModes : public Spool, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SpoolModes, DocumentsPerJobOrPage) {
  Listener printer;
  home.WriteIni("WIN.INI", "[Devices]\nNetPrn=RAW," + printer.Url() + "\n");
  Settings(std::string("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=") + GetParam().mode +
           "\n[Printer]\nPrinterName=NetPrn\n");
  g_jobs.clear();
  g_bytes.clear();
  engine::PmSetCallbackAdr(OnJobStart, OnBytes, 77);
  Start();
  EXPECT_EQ(ThreePages(), 0);
  std::vector<std::string> docs = printer.Docs(GetParam().documents);
  EXPECT_EQ(docs.size(), GetParam().documents);
  EXPECT_EQ(g_jobs.size(), GetParam().documents);
  std::string all;
  for (const std::string& d : docs) all += d;
  EXPECT_EQ(all, g_seen.bytes);
  ASSERT_FALSE(g_bytes.empty());
  if (GetParam().documents == 1) {
    // Job spool mode: the running total of the job at every page end.
    EXPECT_EQ(g_bytes.size(), 4u);  // three page ends and the document end
    EXPECT_LT(g_bytes[0], g_bytes[1]);
    EXPECT_EQ(g_bytes.back(), g_seen.bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(All, SpoolModes,
                         ::testing::Values(ModeCase{"JobSpool", "1", 1},
                                           ModeCase{"PageMode", "0", 3},
                                           ModeCase{"ModeMissing", "", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// OpenRetryCnt 2: three openings in a row, each failure logged with its attempt and the 2.
TEST_F(Spool, PrinterThatDoesNotOpenFailsTheJob) {
  static std::string log;
  log.clear();
  Settings("[PrintManage]\nSpoolMethod=1\n[Printer]\nPrinterName=NoSuchPrinter\nOpenRetryCnt=2\n");
  Start();
  engine::SetEngineLogSink([](const char* text, int level) {
    if (level == 1) log += text;
  });
  engine::State().trace_level = 1;
  EXPECT_EQ(Page("one"), -102);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  std::vector<std::string> tries;
  for (size_t at = 0; (at = log.find("[OpenPrinter]", at)) != std::string::npos; ++at)
    tries.push_back(log.substr(log.rfind('(', at), 6));
  EXPECT_EQ(tries, (std::vector<std::string>{"(1/2) ", "(2/2) ", "(3/2) "})) << log;
  EXPECT_EQ(End(), -102);
}

TEST_F(Spool, RefusingSocketFailsTheJob) {
  home.WriteIni("WIN.INI", "[Devices]\nDead=RAW,socket://127.0.0.1:1\n");
  Settings("[PrintManage]\nSpoolMethod=1\n[Printer]\nPrinterName=Dead\n");
  Start();
  EXPECT_EQ(Page("one"), -102);
  EXPECT_EQ(End(), -102);
}

TEST_F(Spool, AbortDropsTheJob) {
  std::string file = home.Path("out.prn");
  home.WriteIni("WIN.INI", "[Devices]\nFilePrn=RAW,FILE:" + file + "\n");
  Settings("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[Printer]\nPrinterName=FilePrn\n");
  Start();
  EXPECT_EQ(Page("one"), 0);
  EXPECT_EQ(Send("/{ABORT}/\r\n"), 0);
  EXPECT_EQ(Page("two"), 0);
  EXPECT_EQ(End(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A document the print manager did not queue (its record came back without an output
// printer) is not printed first: the spooler job open for it is cancelled, with the job and
// its bytes in the log line, and the next page starts a job of its own.
TEST_F(Spool, UnqueuedDocumentCancelsTheOpenJob) {
  static std::string log;
  log.clear();
  std::string file = home.Path("out.prn");
  home.WriteIni("WIN.INI", "[Devices]\nFilePrn=RAW,FILE:" + file + "\n");
  Settings("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[Printer]\nPrinterName=FilePrn\n");
  Start();
  ASSERT_EQ(Page("one"), 0);
  const size_t sent = g_seen.bytes.size();
  engine::SetEngineLogSink([](const char* text, int level) {
    if (level == 1) log += text;
  });
  engine::State().trace_level = 1;
  EXPECT_EQ(engine::SpoolAndPrn1st(engine::DocumentRecord{}), 0);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  EXPECT_NE(log.find("Size=[" + std::to_string(sent) + "]"), std::string::npos) << log;
  EXPECT_EQ(log.find("JOB=[0]"), std::string::npos) << log;
  EXPECT_EQ(Page("two"), 0);
  EXPECT_EQ(End(), 0);
  const std::string printed = paxtest::ReadAll(file);
  EXPECT_EQ(printed.find("one"), std::string::npos);
  EXPECT_NE(printed.find("two"), std::string::npos);
}

TEST_F(Spool, SplmSwitchesToTheSpoolFile) {
  Settings("[PrintManage]\nSpoolMethod=0\n[SpoolMode]\nMode=1\n");
  Start();
  Send("/{SPLM 2}/\r\n");
  engine::PmSetSpoolFileName(home.Path("J.PRN").c_str());
  EXPECT_EQ(ThreePages(), 0);
  EXPECT_EQ(paxtest::ReadAll(home.Path("J.PRN")), g_seen.bytes);
}

// Print-manager spooling asked for ([PrintManage] Spooler=Yes) where its document store is not
// installed: it does not start, and the pages print as without it. They were dropped, and
// the job ended with 0.
TEST_F(Spool, PrintManagerNotInstalledPrintsThePages) {
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=Yes\n");
  Settings("[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=1\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("JOB1.PRN").c_str());
  EXPECT_EQ(ThreePages(), 0);
  EXPECT_EQ(g_seen.pages, 3);
  EXPECT_EQ(paxtest::ReadAll(home.Path("JOB1.PRN")), g_seen.bytes);
  EXPECT_EQ(engine::PmGetManageNum(), -1);
  engine::ResetPrintManager();  // the decision would stay for the tests after this one
}

// A back-end kept loaded for the next session starts it as a fresh load would: what the last
// session told the print-manager client (not to use it, an output printer and group, a
// document) is gone. Print-data file mode stays: the program holding the library set it.
TEST_F(Spool, SessionStartForgetsThePrintManagersSettings) {
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=Yes\n");
  engine::PmNotUsePm();
  engine::PmSetOutputPrinter("PRN1", 5);
  engine::PmSetOutputVPrinter("GROUP", 1);
  ASSERT_FALSE(engine::PmIsUsePm());
  engine::PmSavePrintDataFileName(1, nullptr);  // the holding program's, before its session
  PaxmereSessionStart();
  EXPECT_TRUE(engine::PmPrintDataFileMode());
  engine::PmSavePrintDataFileName(0, nullptr);
  EXPECT_FALSE(engine::PmDirectOutput());
  EXPECT_EQ(engine::PmOutputPrinter(), "");
  EXPECT_EQ(engine::PmGetManageNum(), -1);
  EXPECT_TRUE(engine::PmIsUsePm());  // decided afresh from the settings
  engine::ResetPrintManager();
}

// A terminal-service client printer: the job goes to a fresh SQZ*.RAW file, which the
// client-printer library would take at the document end. Without that library the job did
// not print: -102, and the file is removed.
TEST_F(Spool, TerminalServiceSpoolsToATemporaryFile) {
  namespace fs = std::filesystem;
  fs::create_directories(home.Path("tmp"));
  setenv("TMPDIR", home.Path("tmp").c_str(), 1);
  Settings("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n");
  Start();
  Send("/{TSPR 1}/\r\n");
  EXPECT_EQ(Page("one"), 0);
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(home.Path("tmp")))
    made.push_back(e.path().filename().string());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("SQZ", 0), 0u);
  EXPECT_EQ(made[0].substr(made[0].size() - 4), ".RAW");
  EXPECT_EQ(paxtest::ReadAll(home.Path("tmp/" + made[0])), g_seen.bytes);
  EXPECT_EQ(End(), -102);
  EXPECT_TRUE(fs::is_empty(home.Path("tmp")));
  unsetenv("TMPDIR");
}

// With the client-printer library loaded (printapi loads it at KyInit), the finished file is
// handed to it whole, for the printer PM_SetPrinterName named ([Printer] PrinterName when it
// named none), and then removed. The stand-in refuses a printer that is not its own.
TEST_F(Spool, TerminalServiceHandsTheFileToTheClientLibrary) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* set_printer;  // PM_SetPrinterName's printer, port ""
    const char* ini_printer;  // [Printer] PrinterName
    int status;
  } rows[] = {
      {"SetByTheApplication", "Client Laser/7", "Office", 0},
      {"FromTheSettings", "", "client label/7", 0},
      {"NotAClientPrinter", "Office", "Client Laser/7", -102},
  };
  fs::create_directories(home.Path("tmp"));
  setenv("TMPDIR", home.Path("tmp").c_str(), 1);
  setenv("PAXTEST_TS_COPY", home.Path("client.raw").c_str(), 1);
  void* ts = plat::LoadModulePath(PAXTEST_TS_LIBRARY);
  ASSERT_NE(ts, nullptr) << plat::ModuleErrorText();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove(home.Path("client.raw"));
    g_seen = jobtest::Seen{};
    Settings(std::string("[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=1\n[Printer]\n") +
             "PrinterName=" + r.ini_printer + "\n");
    Start();
    engine::PmSetPrinterName(r.set_printer, "");
    Send("/{TSPR 1}/\r\n");
    EXPECT_EQ(Page("one"), 0);
    EXPECT_EQ(End(), r.status);
    EXPECT_FALSE(g_seen.bytes.empty());
    if (r.status == 0) {
      EXPECT_EQ(paxtest::ReadAll(home.Path("client.raw")), g_seen.bytes);
    } else {
      EXPECT_FALSE(fs::exists(home.Path("client.raw")));
    }
    EXPECT_TRUE(fs::is_empty(home.Path("tmp")));
  }
  engine::PmSetPrinterName("", "");
  plat::FreeModule(ts);
  unsetenv("PAXTEST_TS_COPY");
  unsetenv("TMPDIR");
}

// "/{EJCT}/" in page mode is a document of its own around the writer's eject.
TEST_F(Spool, EjectIsADocumentInPageMode) {
  Listener printer;
  home.WriteIni("WIN.INI", "[Devices]\nNetPrn=RAW," + printer.Url() + "\n");
  Settings("[PrintManage]\nSpoolMethod=1\n[Printer]\nPrinterName=NetPrn\n");
  Start();
  EXPECT_EQ(Page("one"), 0);
  EXPECT_EQ(Send("/{EJCT}/\r\n"), 0);
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(g_seen.ops.back(), "D_JobEnd 1");
  EXPECT_NE(std::find(g_seen.ops.begin(), g_seen.ops.end(), "D_Eject"), g_seen.ops.end());
  EXPECT_EQ(printer.Docs(1).size(), 1u);  // the eject wrote no bytes: no empty document
}

// Method 0: the own printer ([Printer] QZType) gets one RAW document per page.
TEST_F(Spool, OwnPrinterGetsTheSameBytes) {
  Listener printer;
  home.WriteIni("WIN.INI", "[Devices]\nOwn=RAW," + printer.Url() + "\n");
  Settings("[PrintManage]\nSpoolMethod=0\n[Printer]\nQZDriver=zev\nQZType=Own\nQZPort=\n");
  Start();
  EXPECT_EQ(ThreePages(), 0);
  std::vector<std::string> docs = printer.Docs(3);
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0] + docs[1] + docs[2], g_seen.bytes);
}

TEST_F(Spool, OwnPrinterMissingFailsThePage) {
  Settings("[PrintManage]\nSpoolMethod=0\n[Printer]\nQZType=Missing\n");
  Start();
  EXPECT_EQ(Page("one"), -3);
  EXPECT_EQ(End(), -102);
}

// A private CUPS server with one raw queue whose device is a socket of this test: the job
// arrives byte for byte, under the document name when one was given; else the own printer's
// document (method 0) is "QZReport" and a spooler job (method 1) takes [Printer]
// DefaultDocName's default.
TEST_F(Spool, CupsServerGetsTheJobByteForByteUnderItsTitle) {
  PAXTEST_REQUIRE_TOOL("cupsd");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());
  Listener device;
  std::string err;
  EXPECT_TRUE(cups.AddQueue("paxjob", device.Url(), &err)) << err;
  const struct {
    int method;
    const char* doc_name;  // PM_SetDocName's, or none
    const char* title;
  } cases[] = {
      {1, nullptr, "SQZ\xE5\x8D\xB0\xE5\x88\xB7"},
      {1, "Invoice 7", "Invoice 7"},
      {0, nullptr, "QZReport"},
      {0, "Invoice 7", "Invoice 7"},
  };
  size_t done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + (c.doc_name ? c.doc_name : ""));
    engine::ResetSessionState();
    Settings("[PrintManage]\nSpoolMethod=" + std::to_string(c.method) +
             "\n[SpoolMode]\nMode=1\n[Printer]\nPrinterName=paxjob\nQZType=paxjob\n");
    const size_t from = g_seen.bytes.size();  // the writer's bytes of the jobs before
    Start();
    engine::PmSetDocName(c.doc_name ? c.doc_name : "");
    EXPECT_EQ(ThreePages(), 0);
    std::vector<std::string> docs = device.Docs(++done);
    ASSERT_EQ(docs.size(), done);
    EXPECT_TRUE(docs.back() == g_seen.bytes.substr(from));
    cups_job_t* jobs = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "paxjob", 0, CUPS_WHICHJOBS_ALL);
    ASSERT_GT(n, 0);
    int last = 0;
    for (int i = 1; i < n; ++i)
      if (jobs[i].id > jobs[last].id) last = i;
    EXPECT_STREQ(jobs[last].title, c.title);
    cupsFreeJobs(n, jobs);
    // Each case is a session of its own: what this one's start took goes before the next.
    engine::DeAllocEntry();
    engine::FreeAtDetach();
  }
}

}  // namespace
