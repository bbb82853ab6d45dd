// The print-manager bridge and the job end of a stored document: the setting calls reach the
// back-end's PM_ entries, a held document is moved to its group (a refused move deletes it or
// marks it failed, as MoveErrorMode says), and the print server hears of a first printing.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/process.h"
#include "pm_fixture.h"
#include "printapi/job_calls.h"
#include "printapi/pm_calls.h"

namespace apitest {

extern "C" {
int KySetOutputPrinter(int handle, const char* name, int n);
int KySetOutputVPrinter(int handle, const char* name);
int KyGetManageNum(int handle);
}

namespace {

TEST_F(PmTest, CallFunc4PMWithoutABackEnd) {
  EXPECT_EQ(KyCallFunc4PM(99, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(KyCallFunc4PM(14, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(KyCallFunc4PM(6, 0, nullptr, nullptr, 0), -1);
  EXPECT_EQ(KyCallFunc4PM(1, 0, nullptr, nullptr, 0), -1);
  EXPECT_EQ(KySetSpoolFileName("x.prn"), -1);
}

// One stored page with the calls of set made after KyInit.
template <typename F>
int StoreOnePage(const std::string& out, const std::string& form, F&& set) {
  int h = KyInit();
  EXPECT_GT(h, 0);
  EXPECT_EQ(KySetSpoolFileName(out.c_str()), 0);
  set(h);
  EXPECT_EQ(KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KyGetManageNum(h), 1);
  return KyQuit(h);
}

// What the application set for the job and what the form's Page line says reach the
// document's record at their offsets.
TEST_F(PmTest, TheRecordCarriesTheJobsSettingsAndThePageLine) {
  Settings("[PrnLanguage]\nCount=2\n1=ESC/P\n2=LIPS\n");
  std::string form = paxtest::ReadAll(form_);
  form.replace(0, form.find('\n'),
               "Page 5 1 0 0 0 0 2 3 \"T\" \"\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"B4PAPER\" 1 2");
  home.WriteFile("B4.FRM", form);
  ASSERT_EQ(StoreOnePage(home.Path("out.prn"), home.Path("B4.FRM"),
                         [](int h) {
                           KySetDocName2(h, "MYDOC");
                           KySetUserName(h, "USERX");
                           KySetComputerName(h, "COMPX");
                           KySetDocumentSaveMode(h, 7, 8, "SAVE", 9);
                           EXPECT_EQ(KySetOutputPrinter(h, "PRN1", 5), 0);
                           KyComout(h, "/{PLNG lips}/");
                         }),
            0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.U16(14), 3);  // Parts
  EXPECT_GT(rec.U16(16), 2000);  // the year of creation
  EXPECT_GT(rec.U16(32), 2000);  // and of the job end
  EXPECT_EQ(rec.Text(356, 81), "MYDOC");
  EXPECT_EQ(rec.Text(437, 81), "USERX");
  EXPECT_EQ(rec.Text(518, 81), "COMPX");
  EXPECT_EQ(rec.Text(855, 256), "PRN1");
  EXPECT_EQ(rec.I32(1388), 5);  // look-ahead
  EXPECT_EQ(rec.I32(1392), 5);  // Size
  EXPECT_EQ(rec.I32(1396), 1);  // Landscape
  EXPECT_EQ(rec.I32(1704), 7);  // save mode, values and text
  EXPECT_EQ(rec.I32(1708), 8);
  EXPECT_EQ(rec.I32(1712), 9);
  EXPECT_EQ(rec.Text(1716, 256), "SAVE");
  EXPECT_EQ(rec.Text(1972, 21), "B4PAPER");
  EXPECT_EQ(rec.b[1993], 1);      // Duplex
  EXPECT_EQ(rec.I32(1996), 2);    // Binding
  EXPECT_EQ(rec.I32(2011), 2);    // Copies
  EXPECT_EQ(rec.b[2021], 2);      // the printer language's number in [PrnLanguage]
  EXPECT_EQ(rec.b[2022], 0);      // no group
}

// The document's name: the application's (KySetDocName2), else with ForSqzSpooler "True" the
// DocName template, else the default document name ([Printer] DefaultDocName).
TEST_F(PmTest, DocumentNameFromTheApplicationTheTemplateOrTheDefault) {
  const std::string kDefault = "SQZ\x88\xF3\x8D\xFC";  // SQZ印刷
  const struct {
    const char* name;
    const char* pm_settings;
    const char* given;  // null: none
    std::string want;
  } rows[] = {
      {"TemplateWithoutAName", "ForSqzSpooler=True\nDocName=%y-X\n", nullptr, "PLACEMENT-X"},
      {"GivenNameOverTheTemplate", "ForSqzSpooler=True\nDocName=%y-X\n", "MYDOC", "MYDOC"},
      // Fault mended: a given name equal to the default counted as none and the template won.
      {"GivenDefaultName", "ForSqzSpooler=True\nDocName=%y-X\n", kDefault.c_str(), kDefault},
      {"EmptyTemplate", "ForSqzSpooler=True\n", nullptr, kDefault},
      {"TemplateOnlyWithForSqzSpooler", "DocName=%y-X\n", nullptr, kDefault},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove_all(pm_dir_);
    Settings(r.pm_settings);
    const char* given = r.given;
    ASSERT_EQ(StoreOnePage(home.Path("out.prn"), form_,
                           [given](int h) {
                             if (given) KySetDocName2(h, given);
                           }),
              0);
    Rec rec;
    ASSERT_TRUE(Record(1, &rec));
    EXPECT_EQ(rec.Text(356, 81), r.want);
  }
}

TEST_F(PmTest, AGroupEqualToLocalPortGroupMovesToLpt1) {
  Settings("LocalPortGroup=grp\n");
  EXPECT_EQ(StoreOnePage(home.Path("out.prn"), form_,
                         [](int h) { EXPECT_EQ(KySetOutputVPrinter(h, "GRP"), 0); }),
            0);
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.Text(855, 256), "LPT1:");
  EXPECT_EQ(rec.Text(1111, 256), "GRP");
  EXPECT_EQ(rec.U16(4), 3);
}

// In Varnby mode the target of "/{LQTP" takes every document of the session, not only the
// first: each job end moves its document to it.
TEST_F(PmTest, VarnbyTargetTakesEveryDocument) {
  Settings("Varnby=True\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("out.prn").c_str()), 0);
  ASSERT_EQ(KyComout(h, "/{LQTP VPRN}/"), 0);
  for (const char* page : {"PAGE1", "PAGE2"}) {
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "ALIGN0", page), 0);
    ASSERT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyEndDoc(h), 0);
  }
  EXPECT_EQ(KyQuit(h), 0);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    Rec rec;
    ASSERT_TRUE(Record(number, &rec));
    EXPECT_EQ(rec.Text(855, 256), "VPRN");
  }
}

// A move the print manager refuses: MoveErrorMode 0 (or absent) keeps the document, marked
// failed (state 7); not 0 deletes it, record and document file. Both end the job with -103.
TEST_F(PmTest, AFailedMoveDeletesOrMarksTheDocumentByMoveErrorMode) {
  for (const char* mode : {"", "MoveErrorMode=0\n", "MoveErrorMode=1\n"}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(pm_dir_);
    Settings(std::string("StandInFailGroup=GRP\n") + mode);
    EXPECT_EQ(StoreOnePage(home.Path("out.prn"), form_,
                           [](int h) { EXPECT_EQ(KySetOutputVPrinter(h, "GRP"), 0); }),
              -103);
    const bool deletes = std::string(mode) == "MoveErrorMode=1\n";
    Rec rec;
    if (deletes) {
      EXPECT_FALSE(Record(1, &rec));
      EXPECT_EQ(DocumentCount(), 0);
      EXPECT_TRUE(std::filesystem::is_empty(pm_dir_ + "/Documents"));
    } else {
      ASSERT_TRUE(Record(1, &rec));
      EXPECT_EQ(rec.U16(4), 7);
      EXPECT_EQ(access(rec.file().c_str(), R_OK), 0);
      // The record as the engine wrote it names no group: the bytes after the output printer
      // up to the look-ahead count are none of its fields and stay 0.
      EXPECT_EQ(std::count(rec.b.begin() + 1111, rec.b.begin() + 1388, 0), 1388 - 1111);
    }
  }
}

// The print server's "window": a datagram socket at path; -1 when it cannot be made.
int BindPrintServer(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(PmTest, FirstPrintingTellsThePrintServer) {
  std::string path = home.Path("prsvr.sock");
  int fd = BindPrintServer(path);
  ASSERT_GE(fd, 0);
  Settings("hWndPrSvr=" + path + "\n");
  EXPECT_EQ(StoreOnePage(home.Path("out.prn"), form_,
                         [](int h) { EXPECT_EQ(KySetOutputPrinter(h, "PRN1", 5), 0); }),
            0);
  uint8_t msg[400] = {};
  ssize_t n = recv(fd, msg, sizeof msg, MSG_DONTWAIT);
  close(fd);
  ASSERT_EQ(n, 268);
  EXPECT_EQ(msg[0], 3);  // spool and print first
  EXPECT_STREQ(reinterpret_cast<char*>(msg + 4), "PRN1");
  EXPECT_EQ(msg[260], 5);  // the look-ahead count
  Rec rec;
  ASSERT_TRUE(Record(1, &rec));
  EXPECT_EQ(rec.Text(855, 256), "PRN1");
  EXPECT_EQ(rec.I32(1388), 5);
  // Printed at once: the page is in the spool file as well as in the document.
  EXPECT_NE(paxtest::ReadAll(home.Path("out.prn")).find("PAGE1"), std::string::npos);
}

// A one-page job printed first on PRN1 (a file) through the spooler (method 1) in the given
// spool mode, with the print server listening: the codes it heard in order, and the last
// message.
class PmServerTest : public PmTest {
 protected:
  template <typename F>
  std::string DirectOutputJob(const char* mode, F&& after_init, std::vector<uint8_t>* last) {
    std::string path = home.Path("prsvr.sock");
    int fd = BindPrintServer(path);
    EXPECT_GE(fd, 0);
    Settings("hWndPrSvr=" + path + "\n");
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=PDF\nPrinterName=Other\n[PrintManage]\n"
                  "SpoolMethod=1\n[SpoolMode]\nMode=" + std::string(mode) + "\n");
    home.WriteIni("WIN.INI", "[Devices]\nOther=Raw,FILE:" + home.Path("other.prn") +
                                 "\nPRN1=Raw,FILE:" + home.Path("prn1.prn") + "\n");
    int h = KyInit();
    EXPECT_GT(h, 0);
    after_init(h);
    EXPECT_EQ(KySetOutputPrinter(h, "PRN1", 5), 0);
    EXPECT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    EXPECT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string seen;
    uint8_t msg[400];
    for (ssize_t n; (n = recv(fd, msg, sizeof msg, MSG_DONTWAIT)) > 0;) {
      seen += std::to_string(msg[0]);
      last->assign(msg, msg + n);
    }
    close(fd);
    // The job went to the output printer, not to the settings' printer.
    EXPECT_NE(paxtest::ReadAll(home.Path("prn1.prn")).find("PAGE1"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.Path("other.prn")));
    return seen;
  }
};

// One job: the print server hears the first printing (3), the job start (4), the page end (6)
// and the byte count (5).
TEST_F(PmServerTest, DirectOutputJobTellsThePrintServer) {
  std::vector<uint8_t> last;
  // First printing, job start, page end, its bytes, and the bytes again at the job end.
  EXPECT_EQ(DirectOutputJob("1", [](int) {}, &last).substr(0, 4), "3465");
}

std::vector<uint32_t> g_job_starts, g_byte_counts;
void OnJobStart(uint32_t job, int) { g_job_starts.push_back(job); }
void OnBytes(uint32_t bytes, int) { g_byte_counts.push_back(bytes); }

// The application's callbacks (KyCallFunc4PM 4) take the job start and each page's bytes from
// the print server. In page mode each page's document end hands its count to them, so the job's
// own end has none for them: the print server is told that count, 0.
TEST_F(PmServerTest, CallbacksTakeTheNoticesButAnEmptyDocumentEndTellsThePrintServer) {
  g_job_starts.clear();
  g_byte_counts.clear();
  std::vector<uint8_t> last;
  const std::string seen = DirectOutputJob(
      "0",
      [](int) {
        EXPECT_EQ(KyCallFunc4PM(4, 0, reinterpret_cast<void*>(&OnJobStart),
                                reinterpret_cast<char*>(&OnBytes), 9),
                  0);
      },
      &last);
  // First printing, and the job end's count.
  EXPECT_EQ(seen, "35");
  ASSERT_EQ(last.size(), 268u);
  EXPECT_EQ(last[264] | last[265] | last[266] | last[267], 0);
  EXPECT_EQ(g_job_starts.size(), 1u);
  ASSERT_EQ(g_byte_counts.size(), 1u);
  EXPECT_EQ(g_byte_counts[0], paxtest::ReadAll(home.Path("prn1.prn")).size());
}

// A job printed past the print manager is reported to it under the computer name the
// application gave (KySetComputerName), else under this computer's.
TEST_F(PmTest, NoSpoolReportCarriesTheClientsComputerName) {
  const struct {
    const char* given;
    std::string reported;
  } cases[] = {{"CLIENT1", "CLIENT1"}, {nullptr, plat::ComputerName()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given ? c.given : "none");
    home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nNoSpoolReport=true\nServerName=PMSERVER\n"
                                  "InstallDir=" + pm_dir_ + "\n");
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=PDF\nOutput=Printer\nPrinter=Other\n[PrintManage]\nSpoolMethod=1\n");
    home.WriteIni("WIN.INI", "[Devices]\nOther=zev," + home.Path("other.prn") + "\n");
    const std::string log = pm_dir_ + "/Documents/NOSPOOL.TXT";
    unlink(log.c_str());
    int h = KyInit();
    ASSERT_GT(h, 0);
    if (c.given) {
      ASSERT_EQ(KySetComputerName(h, c.given), 0);
    }
    ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
    ASSERT_EQ(KyEndPage(h), 0);
    ASSERT_EQ(KyQuit(h), 0);
    std::istringstream in(paxtest::ReadAll(log));
    std::string server, job, computer, printer;
    in >> server >> job >> computer >> printer;
    EXPECT_EQ(server, "PMSERVER");
    EXPECT_GT(atoi(job.c_str()), 0);
    EXPECT_EQ(computer, c.reported);
    EXPECT_EQ(printer, "Other");
  }
}

// Without print-manager spooling, every form read asks the print manager about the paper for
// the printer the job prints on.
TEST_F(PmTest, PaperChangeQueryNamesTheJobsPrinter) {
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=No\nPaperChangeMsg=True\n"
                                "NoSpoolReport=TRUE\nServerName=PMSERVER\nInstallDir=" +
                                    pm_dir_ + "\n");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=PDF\nOutput=Printer\nPrinter=Other\n[PrintManage]\n"
                "SpoolMethod=1\n");
  home.WriteIni("WIN.INI", "[Devices]\nOther=zev," + home.Path("other.prn") + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  std::string queries = paxtest::ReadAll(pm_dir_ + "/Documents/PAPER.TXT");
  ASSERT_EQ(std::count(queries.begin(), queries.end(), '\n'), 1) << queries;
  EXPECT_EQ(queries.rfind("PMSERVER|", 0), 0u) << queries;
  EXPECT_EQ(queries.substr(queries.rfind('|')), "|Other\n");
}

TEST_F(PmTest, SpoolerNoStoresNothing) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PrintManage]\nSpoolMethod=2\n");
  home.WriteIni("QZRPRMNG.INI", "[PrintManage]\nSpooler=No\nInstallDir=" + pm_dir_ + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(home.Path("out.prn").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form_.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "ALIGN0", "PAGE1"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KyGetManageNum(h), -1);
  ASSERT_EQ(KyQuit(h), 0);
  EXPECT_EQ(DocumentCount(), 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("out.prn")).find("PAGE1"), std::string::npos);
}

}  // namespace
}  // namespace apitest

namespace apitest {
namespace {

// In a print-server process (KyCallFunc4PM 7) the engine's messages and the print API's boxes
// (here the version mismatch's message 356) go to the server's event log. The server flag
// lasts for the process: the case runs in a process of its own.
TEST_F(PmTest, PrintServerMessagesGoToTheEventLog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Settings("StandInFailGroup=GRP\n");
  auto run = [&]() -> bool {
    if (KyCallFunc4PM(7, 0, nullptr, nullptr, 0) != 0) return false;
    int r = StoreOnePage(home.Path("out.prn"), form_, [](int h) { KySetOutputVPrinter(h, "GRP"); });
    std::string log = paxtest::ReadAll(pm_dir_ + "/Documents/EVENTLOG.TXT");
    // "KyPmMoveDocumentのｴﾗｰ･ｺｰﾄﾞ=[-1], Grp=[GRP], Pr=[]"
    bool engine = r == -103 && log.find("KyPmMoveDocument\x82\xCC\xB4\xD7\xB0\xA5\xBA\xB0\xC4"
                                        "\xDE=[-1], Grp=[GRP]") != std::string::npos;
    Settings("", "[Version]\nCheck=1\nQzreport=0.9\n");
    if (KyInit() != -9) return false;
    log = paxtest::ReadAll(pm_dir_ + "/Documents/EVENTLOG.TXT");
    // "Ordwell ZEVｻｰﾊﾞでｴﾗｰが発生  Caption=[Paxmere for Report]  内容=[ﾊﾞｰｼﾞｮﾝが異なります。..."
    bool api = log.find("Ordwell ZEV\xBB\xB0\xCA\xDE\x82\xC5\xB4\xD7\xB0\x82\xAA\x94\xAD\x90"
                        "\xB6  Caption=[Paxmere for Report]  \x93\xE0\x97"
                        "e=[\x83o\x81[\x83W\x83\x87\x83\x93") != std::string::npos;
    if (!api) fprintf(stderr, "%s\n", log.c_str());
    return engine && api;
  };
  EXPECT_EXIT({ exit(run() ? 0 : 1); }, ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace apitest
