// libreportrt's print API as an application and the report server see it: the ordinal table,
// the frame of every call (trace, ignored errors, recording), two-pass printing with the total
// page count, the attribute queries, and batch files recorded and replayed through printapi
// into the PDF back-end. pdftotext and pdftoppm read the pages; a Python struct decoder reads
// the batch records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/module.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "report/batchexec.h"
#include "report_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

extern "C" int KyEndRecord(int handle);
extern "C" int KyPrint(int handle);
extern "C" int KySetColumn(int h, const char* name, int a, int b, int c, int d);
extern "C" int KyGetColumnInfo(int h, const char* name, void* info);
extern "C" int KySetQuery(int h, int owner, const char* ds, const char* src, int mode);
extern "C" int KyAdjustd2(int h, int x, int y);
extern "C" int KySetClientInfo2(int h, const char* computer, const char* user);

namespace reporttest {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> PdfFiles(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0) out.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  return out;
}

// The words of each page's lines.
std::vector<std::vector<std::string>> PageLines(const std::string& pdf) {
  std::string text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"}).out;
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line[0] == '\f') pages.emplace_back(), line.erase(0, 1);
    std::string t;
    std::istringstream w(line);
    for (std::string x; w >> x;) t += (t.empty() ? "" : " ") + x;
    if (!t.empty()) pages.back().push_back(t);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

class ReportApi : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    for (const char* t : {"pdftotext", "pdftoppm", "python3"}) PAXTEST_REQUIRE_TOOL(t);
  }
  void Settings(const std::string& more = "") {
    mkdir(home.Path("pdf").c_str(), 0755);
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("pdf") + "\n" + more);
  }
  std::string Log() const { return Slurp(home.Path("trace.log")); }
  std::string TraceKeys() const {
    return "[Debug]\nDebug=ON\nLevel=2047\nOutput=File\nFileName=" + home.Path("trace.log") + "\n";
  }
  // A plain form of printapi: a title and three fields on one line.
  std::string PlainForm() {
    std::string f = "Page 2 0 0 1 0 0 1 1 \"plain\"\r\n";
    f += FieldLine(1, {"NAME", 100, 12}, 300) + "\r\n";
    f += FieldLine(2, {"QTY", 600, 6, 1}, 300) + "\r\n";
    f += FieldLine(3, {"NOTE", 900, 20}, 300) + "\r\n";
    WriteFile(home.Path("plain.frm"), f);
    return home.Path("plain.frm");
  }
};

// Every name of the report writer's table resolves through its ordinal to its own export.
TEST_F(ReportApi, OrdinalTableNamesEveryExport) {
  plat::ModuleHandle m = plat::LoadModule("reportrt.DLL", reinterpret_cast<const void*>(&Slurp));
  ASSERT_TRUE(m);
  struct { int ordinal; const char* name; } rows[] = {
      {1, "KyInit"}, {3, "KySetForm"}, {21, "KyGetStatus"}, {25, "KyStack"},
      {37, "KyGetAttribute"}, {45, "KyEndRecord"}, {51, "KyPrint"}, {62, "KyDebugPrint"},
      {82, "KyOutputQuery"}, {93, "KySetColumn"}, {101, "KySetRecordEx"}, {102, "KyCheckSpaceEx"}};
  for (auto& r : rows) {
    EXPECT_EQ(plat::ModuleOrdinalName(m, r.ordinal), r.name);
    EXPECT_EQ(plat::ModuleSymbolByOrdinal(m, r.ordinal), plat::ModuleSymbol(m, r.name)) << r.name;
  }
  for (int n = 1; n <= 102; ++n) EXPECT_TRUE(plat::ModuleSymbolByOrdinal(m, n)) << n;
  EXPECT_EQ(plat::ModuleOrdinalName(m, 103), "");
  plat::FreeModule(m);
}

// The frame: ignored errors are filtered after the trace, report variables never reach
// printapi, the calls printapi lacks answer as the binding does, and a second KyInit is
// refused without touching the open report.
TEST_F(ReportApi, FrameTraceFilterAndSecondSession) {
  Settings("[ReportWriter]\nIgnoreErrors=-1, 5, -32\n" + TraceKeys());
  WriteFile(home.Path("r.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}}},
                        {"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 8, 1}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySetColumn(h, "COL", 1, 2, 3, 4), 0);  // -32 from the binding, ignored
  EXPECT_EQ(KyGetColumnInfo(h, "COL", nullptr), 0);
  EXPECT_EQ(KysOut(h, "$TOTAL$", "12"), 0);
  EXPECT_EQ(KysOutn(h, "$TOTAL$", 2, "12"), -501);
  ASSERT_EQ(KySetForm(h, home.Path("r.frm").c_str(), 4), 0);
  EXPECT_EQ(KyEndPage(h), 0);  // the report makes its own pages
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(KyiOut(h, "SEQ", i), 0);
    EXPECT_EQ(KyEndRecord(h), 0);
  }
  // Deferred until the report is printed, then made in this order.
  EXPECT_EQ(KyEndSendFax(h), 0);
  EXPECT_EQ(KyStackOut(h), 0);
  EXPECT_EQ(KyPreviewEndPage(h), 0);
  EXPECT_EQ(KySetRecord(h, "", 0), 0);  // the report selects its own records
  EXPECT_EQ(KyInit(), -2);  // refused first: the report above is not lost
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<std::string> pdfs = PdfFiles(home.Path("pdf"));
  ASSERT_EQ(pdfs.size(), 1u);
  auto pages = PageLines(pdfs[0]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"#H", "#D 1", "#D 2", "#D 3"}));

  std::string log = Log();
  EXPECT_NE(log.find("KySetColumn(" + std::to_string(h) + ", \"COL\", 1, 2, 3, 4) = [-32]"),
            std::string::npos);
  EXPECT_NE(log.find("KysOutn(" + std::to_string(h) + ", \"$TOTAL$\", 2, \"12\") = [-501]"),
            std::string::npos);
  EXPECT_NE(log.find("Code=[-501], "), std::string::npos);
  EXPECT_NE(log.find("KyInit() = [-2]"), std::string::npos);
  std::string hs = std::to_string(h);
  size_t page_end = log.rfind("/{EOFD}/"), stack = log.find("KyStackOut(" + hs + ")\r\n"),
         fax = log.find("KyEndSendFax(" + hs + ")\r\n");
  ASSERT_NE(stack, std::string::npos);
  ASSERT_NE(fax, std::string::npos);
  EXPECT_LT(page_end, stack);  // printapi saw them only after the report's page
  EXPECT_LT(stack, fax);
  EXPECT_EQ(log.find("KySetRecord(" + hs + ",(Null)"), std::string::npos);  // not passed on
  EXPECT_NE(log.find("(This is libreportrt.so Version 1.0.0.0"), std::string::npos);
}

// A formula the formula library refuses is one warning line of the report writer's trace,
// in the frame of the call that compiled it.
TEST_F(ReportApi, RefusedFormulaIsAWarningLine) {
  Settings(TraceKeys());
  WriteFile(home.Path("r.frm"), ReportForm({{"DETAIL", 2, {{"DM", 100, 6, 1, "(1+"}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  KySetForm(h, home.Path("r.frm").c_str(), 4);
  KyQuit(h);
  std::string log = Log();
  size_t at = log.find("FCLCOMPILE(");
  ASSERT_NE(at, std::string::npos) << log;
  size_t start = log.rfind('\n', at) + 1;
  std::string line = log.substr(start, log.find('\n', at) + 1 - start);
  EXPECT_EQ(line.rfind("Code=[Warning], FCLCOMPILE(\"(1+\")=", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

// No password of a connect string reaches the log, at any level; the binding answers for
// the calls printapi lacks, and an empty record name reaches printapi as a null one.
TEST_F(ReportApi, PassThroughRulesAndMaskedTraces) {
  Settings(TraceKeys());
  int h = KyInit();
  ASSERT_GT(h, 0);
  KySetQuery(h, 0, "DSN=sales;UID=clerk;PWD=s3cret-one", "SELECT 1", 1);
  KySetQuery(h, 0, "DSN=sales;UID=clerk;password={s3cret;two}", "SELECT 1", 1);
  // The runtime trims keys, so these are passwords too.
  KySetQuery(h, 0, "DSN=sales;UID=clerk; PWD = s3cret-four", "SELECT 1", 1);
  KySetQuery(h, 0, "DSN=sales;Passwd=s3cret-five;UID=clerk", "SELECT 1", 1);
  KyComout(h, "/{XATR JOBPASSWORD s3cret-three}/");
  KySetRecord(h, "", 1);  // without a report: an empty name reaches printapi as null
  KyAdjustd2(h, 3, -2);   // printapi lacks it: sent as a command
  KyQuit(h);
  std::string log = Log();
  EXPECT_NE(log.find("KyComout(" + std::to_string(h) + ",/{ADJ2 3 -2}/)"), std::string::npos);
  EXPECT_NE(log.find("KySetRecord(" + std::to_string(h) + ",(Null),1)"), std::string::npos);
  EXPECT_NE(log.find("KySetQuery("), std::string::npos);
  EXPECT_NE(log.find("PWD=********"), std::string::npos);
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

// The calls the report writer adds nothing to (printer lists, the Windows printer helpers, the
// callbacks) answer as printapi's own entries do, traced like every export: a report program
// links libreportrt.so alone and calls every function printapi.h declares.
TEST_F(ReportApi, CallsWithNothingToAddAnswerAsPrintapi) {
  Settings(TraceKeys());
  home.WriteIni("WIN.INI", "[Devices]\ntofile=RAW,FILE:" + home.Path("out.prn") + "\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  char mine[4096] = {}, theirs[4096] = {};
  short n_mine = 0, n_theirs = 0;
  int r = KyEnumPrinters(mine, sizeof mine, &n_mine);
  plat::ModuleHandle m = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&Slurp));
  ASSERT_TRUE(m);
  auto own = reinterpret_cast<decltype(&KyEnumPrinters)>(plat::ModuleSymbol(m, "KyEnumPrinters"));
  ASSERT_TRUE(own);
  ASSERT_GT(r, 0);
  EXPECT_EQ(own(theirs, sizeof theirs, &n_theirs), r);
  EXPECT_EQ(n_mine, n_theirs);
  EXPECT_EQ(std::string(mine, r), std::string(theirs, r));
  EXPECT_NE(std::string(mine, r).find("tofile"), std::string::npos);
  char printer[256] = "unchanged";
  EXPECT_EQ(CheckPrinterAndPort4Win32("no such printer", ""), -1);
  EXPECT_GE(GetDefaultPrinter4Win32(printer), -1);
  EXPECT_EQ(KyGetBmpFileName(-1), nullptr);  // a text result: the list is let go
  plat::FreeModule(m);
  EXPECT_EQ(KyQuit(h), 0);
  std::string log = Log();
  EXPECT_NE(log.find("KyEnumPrinters(*, 4096, *) = [" + std::to_string(r) + "]"),
            std::string::npos) << log;
  EXPECT_NE(log.find("CheckPrinterAndPort4Win32(\"no such printer\", \"\") = [-1]"),
            std::string::npos);
  EXPECT_NE(log.find("KyGetBmpFileName(-1) = [0]"), std::string::npos);
}

// The calls that answer 0 whatever printapi answers: with no session printapi has no
// back-end to take the client's names and refuses them; the caller still gets 0, and
// printapi's answer is traced at the detail level, not as an error.
TEST_F(ReportApi, ZeroCallsAnswerZeroWhateverPrintapiAnswers) {
  Settings(TraceKeys());
  plat::ModuleHandle m = plat::LoadModule("printapi.DLL", reinterpret_cast<const void*>(&Slurp));
  ASSERT_TRUE(m);
  auto own = reinterpret_cast<decltype(&KySetClientInfo)>(plat::ModuleSymbol(m, "KySetClientInfo"));
  ASSERT_TRUE(own);
  const int refused = own("pc", "user");
  ASSERT_LT(refused, 0);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KyQuit(h), 0);  // the settings are read, the back-end is gone
  EXPECT_EQ(KySetClientInfo("pc", "user"), 0);
  EXPECT_EQ(KySetClientInfo2(h, "pc", "user"), 0);
  plat::FreeModule(m);
  std::string log = Log();
  const std::string r = "[" + std::to_string(refused) + "]";
  EXPECT_NE(log.find("KySetClientInfo(\"pc\", \"user\") = [0]"), std::string::npos) << log;
  EXPECT_NE(log.find("KySetClientInfo(\"pc\", \"user\"): printapi answered " + r),
            std::string::npos);
  EXPECT_NE(log.find("KySetClientInfo2(" + std::to_string(h) + ", \"pc\", \"user\") = [0]"),
            std::string::npos);
  EXPECT_EQ(log.find("Code=" + r), std::string::npos);
}

// A program that loads libreportrt.so with RTLD_LOCAL has no KyDebugPrint in its global
// symbol table, nor has a database driver loaded by name in its scope: the driver's debug box
// (a log line without a display) still reaches printapi's trace, its password masked.
TEST_F(ReportApi, LibrariesLoadedByNameLogWhenReportWriterIsLocal) {
  Settings(TraceKeys());
  home.WriteIni("WIN.INI", "[odbcdrv]\nDebugMode=1\n");
  std::string connect = "DRIVER=SQLite3;Database=" + home.Path("local.db") + ";PWD=s3cret-six";
  // Under the sanitizers the child checks memory but not leaks: LeakSanitizer's thread walk
  // dies at this program's exit on the dynamic TLS of the libraries it opened with RTLD_LOCAL
  // (a fault of the walk, "Tracer caught signal 11"); the other tests keep the leak check over
  // the same libraries.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string saved = asan ? asan : "";
  if (asan) setenv("ASAN_OPTIONS", (saved + ":detect_leaks=0").c_str(), 1);
  paxtest::ToolResult run = paxtest::RunTool({LOCAL_LOAD_PROGRAM, REPORTRT_LIBRARY, ODBCDRV_LIBRARY, connect});
  if (asan) setenv("ASAN_OPTIONS", saved.c_str(), 1);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "1\n");
  std::string log = Log();
  EXPECT_NE(log.find("SQL Connect String"), std::string::npos) << log;
  EXPECT_NE(log.find("PWD=********"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

// Data never chooses the clipboard's picture: "CLIPBOARD" sent to a picture field (Typ 3) of
// an ordinary form or of a report form, also from a query row, reaches printapi empty; the
// same text of any other field, and any other text of a picture field, reach it unchanged.
TEST_F(ReportApi, ClipboardIsNeverTakenFromData) {
  Settings(TraceKeys());
  WriteFile(home.Path("pic.frm"), "Page 2 0 0 1 0 0 1 1 \"pic\"\r\n" +
                                      FieldLine(1, {"PIC", 100, 40, 3}, 300) + "\r\n" +
                                      FieldLine(2, {"NOTE", 1200, 20}, 300) + "\r\n");
  WriteFile(home.Path("picrep.frm"),
            ReportForm({{"DETAIL", 2, {{"RPIC", 100, 40, 3}, {"RNOTE", 1200, 20}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("pic.frm").c_str(), 0), 0);
  EXPECT_EQ(KysOut(h, "pic", "ClipBoard"), 0);
  EXPECT_EQ(KysOut(h, "NOTE", "CLIPBOARD"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KysOut(h, "PIC", "logo.bmp"), 0);
  KyEndPage(h);  // the picture file does not exist
  ASSERT_EQ(KySetForm(h, home.Path("picrep.frm").c_str(), 4), 0);
  EXPECT_EQ(KysOut(h, "RPIC", "clipboard"), 0);
  EXPECT_EQ(KysOut(h, "RNOTE", "Clipboard"), 0);
  EXPECT_EQ(KyEndRecord(h), 0);
  EXPECT_EQ(KyPrint(h), 0);
  // The table is the current form's: after a form without picture fields the name is free.
  ASSERT_EQ(KySetForm(h, PlainForm().c_str(), 0), 0);
  EXPECT_EQ(KysOut(h, "NOTE", "CLIPBOARD"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string log = Log();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Data=[ClipBoard]"), 0u) << log;
  EXPECT_EQ(count("Data=[clipboard]"), 0u);
  EXPECT_EQ(count("Data=[CLIPBOARD]"), 2u);  // NOTE of both ordinary forms
  EXPECT_EQ(count("Data=[Clipboard]"), 1u);  // RNOTE
  EXPECT_EQ(count("Data=[logo.bmp]"), 1u);
  EXPECT_EQ(count("CLIPBOARD is not taken from data: [pic]"), 1u);
  EXPECT_EQ(count("CLIPBOARD is not taken from data: [RPIC]"), 1u);
}

// The attribute queries answered by the report writer itself.
TEST_F(ReportApi, AttributeQueries) {
  Settings("[Version]\nQzreport=9.1\n[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n"
           "[Secret]\nPassword=hidden\n" + TraceKeys());
  int h = KyInit();
  ASSERT_GT(h, 0);
  char out[512];
  struct Case {
    const char* name;
    const char* key;
    int status;
    const char* answer;
  } cases[] = {
      {"$PRODUCTNAME$", "", 0, "Super Paxmere, Version 9.1"},
      {"$properties$", "ReportWriter.NullOutputCommand", 0, "/{NULLOUT %d}/"},
      {"$PROPERTIES$", "Printer.Device", 0, ""},    // another component's key
      {"$PROPERTIES$", "Secret.Password", 0, ""},   // never a secret
      {"$PROPERTIES$", "NoDot", 0, ""},
      {"1+2", "=", 0, "3"},
      {"ABC", "=", 0, "ABC"},
      {"   ", "=", 0, ""},
      {"", "PageTotal", -40, ""},
      {"", "TotalPageCount", 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.key);
    EXPECT_EQ(KyGetAttribute(h, c.name, c.key, out), c.status);
    EXPECT_STREQ(out, c.answer);
  }
  // Four pages of a printapi form count as TotalPageCount 4 (TotalPageCountMode 1).
  ASSERT_EQ(KySetForm(h, PlainForm().c_str(), 0), 0);
  for (int i = 0; i < 4; ++i) {
    KysOut(h, "NAME", "x");
    ASSERT_EQ(KyEndPage(h), 0);
  }
  EXPECT_EQ(KyGetAttribute(h, nullptr, "TotalPageCount", out), 0);
  EXPECT_STREQ(out, "4");
  EXPECT_EQ(KyGetAttribute(h, "", "serialpagecount", out), 0);
  EXPECT_STREQ(out, "4");
  // The debug log file the trace writes.
  EXPECT_EQ(KyGetAttribute(h, "$DEBUGLOGFILE$", "", out), 0);
  EXPECT_EQ(std::string(out), home.Path("trace.log"));
  KyQuit(h);
}

// The page counters KyGetAttribute answers, by TotalPageCountMode: the current form's pages
// and page groups, or those of the whole session.
TEST_F(ReportApi, PageCountersFollowTheCountMode) {
  WriteFile(home.Path("pages.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"PN", 200, 6, 0, "PAGE(2)"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                       {}, 300));
  WriteFile(home.Path("groups.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"PN", 200, 6, 0, "PAGE(2)"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}, {"G", 500, 4, 1}}}},
                       {}, 300));
  std::string plain = PlainForm();
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    Settings("[ReportWriter]\nTotalPageCountMode=" + std::to_string(mode) + "\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    char out[64];
    auto counter = [&](const char* key) {
      EXPECT_EQ(KyGetAttribute(h, "", key, out), 0) << key;
      return std::string(out);
    };
    for (int pages : {2, 4}) {
      ASSERT_EQ(KySetForm(h, plain.c_str(), 0), 0);
      for (int i = 0; i < pages; ++i) ASSERT_EQ(KyEndPage(h), 0);
    }
    EXPECT_EQ(counter("TotalPageCount"), mode ? "4" : "6");
    EXPECT_EQ(counter("GroupPageCount"), "0");
    EXPECT_EQ(counter("SerialPageCount"), "6");
    // A report form of three pages, closed by KyPrint.
    ASSERT_EQ(KySetForm(h, home.Path("pages.frm").c_str(), 4), 0);
    for (int i = 1; i <= 12; ++i) {
      ASSERT_EQ(KylOut(h, "SEQ", i), 0);
      ASSERT_EQ(KyEndRecord(h), 0);
    }
    ASSERT_EQ(KyPrint(h), 0);
    EXPECT_EQ(counter("TotalPageCount"), mode ? "3" : "9");
    EXPECT_EQ(counter("GroupPageCount"), mode ? "1" : "3");
    EXPECT_EQ(counter("SerialPageCount"), "9");
    // Six page groups of one page each: FF on a field that changes every second record.
    ASSERT_EQ(KySetForm(h, home.Path("groups.frm").c_str(), 4), 0);
    ASSERT_EQ(KyAttribute(h, "G", "FF=1"), 0);
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(KylOut(h, "SEQ", i), 0);
      ASSERT_EQ(KylOut(h, "G", i / 2), 0);
      ASSERT_EQ(KyEndRecord(h), 0);
    }
    ASSERT_EQ(KyPrint(h), 0);
    EXPECT_EQ(counter("TotalPageCount"), mode ? "6" : "15");
    EXPECT_EQ(counter("GroupPageCount"), mode ? "6" : "9");
    EXPECT_EQ(counter("SerialPageCount"), "15");
    EXPECT_EQ(KyQuit(h), 0);
  }
}

// A report whose page header prints "page N of M": the first pass runs with the output off
// and is recorded; the replay prints every page with the total known.
class TwoPass : public ReportApi, public ::testing::WithParamInterface<int> {};

TEST_P(TwoPass, EveryPageShowsItsNumberAndTheTotal) {
  const int want_pages = GetParam();
  // The trace only for the short job: the long one is about the numbers.
  Settings("[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n" + (want_pages < 10 ? TraceKeys() : ""));
  // Four details under the header per page.
  WriteFile(home.Path("pages.frm"),
            ReportForm({{"PHEAD", 4,
                         {{"HM", 100, 2, 0, "\"#H\""},
                          {"PN", 200, 6, 0, "PAGE(2)"},
                          {"PM", 400, 6, 0, "_TOTAL_PAGE_COUNT"}}},
                        {"DETAIL", 2, {{"DM", 100, 2, 0, "\"#D\""}, {"SEQ", 200, 8, 1}}}},
                       {}, 300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("pages.frm").c_str(), 4), 0);
  int rows = want_pages * 4;
  for (int i = 1; i <= rows; ++i) {
    ASSERT_EQ(KylOut(h, "SEQ", i), 0);
    ASSERT_EQ(KyEndRecord(h), 0);
  }
  EXPECT_EQ(KyPrint(h), 0);
  char out[64];
  EXPECT_EQ(KyGetAttribute(h, "", "TotalPageCount", out), 0);
  EXPECT_EQ(atoi(out), want_pages);
  EXPECT_EQ(KyQuit(h), 0);

  std::vector<std::string> pdfs = PdfFiles(home.Path("pdf"));
  ASSERT_FALSE(pdfs.empty());
  std::vector<std::vector<std::string>> pages;
  for (const std::string& p : pdfs) {  // the first pass may leave an empty document
    auto got = PageLines(p);
    if (!got.empty()) pages = got;
  }
  ASSERT_EQ(static_cast<int>(pages.size()), want_pages);
  int seq = 0;
  for (int p = 0; p < want_pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    ASSERT_FALSE(pages[p].empty());
    EXPECT_EQ(pages[p][0], "#H " + std::to_string(p + 1) + " " + std::to_string(want_pages));
    for (size_t l = 1; l < pages[p].size(); ++l) EXPECT_EQ(pages[p][l], "#D " + std::to_string(++seq));
  }
  EXPECT_EQ(seq, rows);
  // The replay re-enters the exports one level deeper than the application's KyPrint.
  if (want_pages >= 10) return;
  std::string log = Log();
  EXPECT_NE(log.find("start batch print mode"), std::string::npos);
  EXPECT_NE(log.find("+KySetForm(" + std::to_string(h)), std::string::npos);
  EXPECT_NE(log.find("+KyEndRecord(" + std::to_string(h) + ") = [0]"), std::string::npos);
  EXPECT_NE(log.find("\nKyPrint(" + std::to_string(h) + ") = [0]"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Pages, TwoPass, ::testing::Values(3, 250));

// A job started on a form that names _SERIAL_PAGE_COUNT goes on across report forms and is
// replayed only at KyQuit: its total covers every page of the session, the page printed
// before the job included. A form naming only the serial count starts no job.
TEST_F(ReportApi, SerialCountJobCoversEveryFormOfTheSession) {
  Settings("[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n" + TraceKeys());
  auto form = [&](const std::string& name, bool total) {
    std::vector<FieldSpec> head = {{"HM", 100, 2, 0, "\"#H\""},
                                   {"PS", 200, 6, 0, "_SERIAL_PAGE_COUNT"}};
    if (total) head.push_back({"PT", 400, 6, 0, "_TOTAL_PAGE_COUNT"});
    WriteFile(home.Path(name), ReportForm({{"PHEAD", 4, head},
                                           {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                                          {}, 300));
    return home.Path(name);
  };
  std::string a = form("a.frm", true), b = form("b.frm", true), s = form("s.frm", false);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, PlainForm().c_str(), 0), 0);
  ASSERT_EQ(KysOut(h, "NAME", "before"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  auto report = [&](const std::string& path, int pages) {
    ASSERT_EQ(KySetForm(h, path.c_str(), 4), 0);
    for (int i = 1; i <= pages * 4; ++i) {
      ASSERT_EQ(KylOut(h, "SEQ", i), 0);
      ASSERT_EQ(KyEndRecord(h), 0);
    }
    ASSERT_EQ(KyPrint(h), 0);
  };
  report(s, 1);
  EXPECT_EQ(Log().find("start batch print mode"), std::string::npos);
  report(a, 2);
  report(b, 3);
  EXPECT_EQ(Log().find("start batch print job"), std::string::npos);  // not at KyPrint
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_NE(Log().find("end batch print job"), std::string::npos);
  std::vector<std::string> heads;
  for (const std::string& pdf : PdfFiles(home.Path("pdf")))
    for (const auto& page : PageLines(pdf))
      for (const std::string& line : page)
        if (line.rfind("#H", 0) == 0) heads.push_back(line);
  std::sort(heads.begin(), heads.end());
  EXPECT_EQ(heads, (std::vector<std::string>{"#H 2", "#H 3 7", "#H 4 7", "#H 5 7", "#H 6 7",
                                             "#H 7 7"}));
}

// A job that is not a serial-count job ends at the KyPrint that the next KySetForm makes
// first: the form of the job prints with its total, then the next form prints once.
TEST_F(ReportApi, NextFormEndsTheTwoPassJob) {
  Settings("[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n");
  WriteFile(home.Path("a.frm"),
            ReportForm({{"PHEAD", 4,
                         {{"HM", 100, 2, 0, "\"#H\""},
                          {"PN", 200, 6, 0, "PAGE(2)"},
                          {"PM", 400, 6, 0, "_TOTAL_PAGE_COUNT"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                       {}, 300));
  WriteFile(home.Path("b.frm"), ReportForm({{"DETAIL", 2, {{"BM", 100, 2, 0, "\"#B\""}, {"SEQ", 200, 8, 1}}}}));
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("a.frm").c_str(), 4), 0);
  for (int i = 1; i <= 8; ++i) {
    ASSERT_EQ(KylOut(h, "SEQ", i), 0);
    ASSERT_EQ(KyEndRecord(h), 0);
  }
  ASSERT_EQ(KySetForm(h, home.Path("b.frm").c_str(), 4), 0);
  ASSERT_EQ(KylOut(h, "SEQ", 1), 0);
  ASSERT_EQ(KyEndRecord(h), 0);
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::vector<std::string> marked;
  for (const std::string& pdf : PdfFiles(home.Path("pdf")))
    for (const auto& page : PageLines(pdf))
      for (const std::string& line : page)
        if (line[0] == '#') marked.push_back(line);
  EXPECT_EQ(marked, (std::vector<std::string>{"#H 1 2", "#H 2 2", "#B 1"}));
}

// AutoFormQuery, an ON/OFF switch compared without regard to case: a form name with "?"
// then names the form and document columns of a query, and KySetForm loads nothing yet.
TEST_F(ReportApi, AutoFormQuerySwitchIgnoresCase) {
  struct Case {
    const char* value;
    bool query_form;
  } cases[] = {{"ON", true}, {"on", true}, {"Off", false}, {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Settings(c.value ? std::string("[ReportWriter]\nAutoFormQuery=") + c.value + "\n" : "");
    int h = KyInit();
    ASSERT_GT(h, 0);
    int r = KySetForm(h, home.Path("nosuch.frm?KIND").c_str(), 3);
    if (c.query_form) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_LT(r, 0);
    }
    KyQuit(h);
  }
}

// $DEBUGLOGFILE$ of a relative Windows name: the file of that name under the temporary
// folder, when it exists; nothing when the trace is off.
TEST_F(ReportApi, DebugLogFileUnderTheTemporaryFolder) {
  const char* was = getenv("TMPDIR");
  std::string old = was ? was : "";
  setenv("TMPDIR", home.dir().c_str(), 1);
  mkdir(home.Path("DEBUG").c_str(), 0755);
  WriteFile(home.Path("DEBUG/LOG.TXT"), "");
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    Settings(std::string("[Debug]\nDebug=") + (on ? "on" : "off") +
             "\nOutput=File\nFileName=DEBUG\\LOG.TXT\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    char out[512];
    EXPECT_EQ(KyGetAttribute(h, "$DEBUGLOGFILE$", "", out), 0);
    EXPECT_EQ(std::string(out), on ? home.Path("DEBUG/LOG.TXT") : "");
    KyQuit(h);
  }
  if (was) setenv("TMPDIR", old.c_str(), 1);
  else unsetenv("TMPDIR");
}

// A report form needs a print session: without KyInit it is refused with -1.
TEST_F(ReportApi, ReportFormWithoutASession) {
  Settings();
  WriteFile(home.Path("r.frm"), ReportForm({{"DETAIL", 2, {{"SEQ", 200, 8, 1}}}}));
  EXPECT_EQ(KySetForm(0, home.Path("r.frm").c_str(), 4), -1);
  EXPECT_EQ(KyEndRecord(0), 0);  // no report form: nothing to end
}

// KyAbortDoc during a first pass ends the job without a replay; its batch file goes.
TEST_F(ReportApi, AbortDocEndsTheFirstPassWithoutReplay) {
  const char* was = getenv("TMPDIR");
  std::string old = was ? was : "";
  setenv("TMPDIR", home.dir().c_str(), 1);
  Settings("[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n" + TraceKeys());
  WriteFile(home.Path("pages.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"PM", 400, 6, 0, "_TOTAL_PAGE_COUNT"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                       {}, 300));
  auto batch_files = [&] {
    int n = 0;
    if (DIR* d = opendir(home.dir().c_str())) {
      while (dirent* e = readdir(d)) n += strncmp(e->d_name, "bat", 3) == 0;
      closedir(d);
    }
    return n;
  };
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("pages.frm").c_str(), 4), 0);
  EXPECT_EQ(batch_files(), 1);
  for (int i = 1; i <= 5; ++i) KylOut(h, "SEQ", i), KyEndRecord(h);
  EXPECT_EQ(KyAbortDoc(h), 0);
  EXPECT_EQ(batch_files(), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string log = Log();
  EXPECT_NE(log.find("start batch print mode"), std::string::npos);
  EXPECT_EQ(log.find("start batch print job"), std::string::npos);
  if (was) setenv("TMPDIR", old.c_str(), 1);
  else unsetenv("TMPDIR");
}

// An output-off command that the back-end refuses discards the batch it was made for: the
// batch was made, so the start is logged, but no job runs and the form prints once.
TEST_F(ReportApi, RefusedOutputCommandDiscardsTheBatch) {
  Settings("[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n" + TraceKeys());
  WriteFile(home.Path("pages.frm"),
            ReportForm({{"PHEAD", 4, {{"HM", 100, 2, 0, "\"#H\""}, {"PM", 400, 6, 0, "_TOTAL_PAGE_COUNT"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                       {}, 300));
  int h = KyInit();
  ASSERT_GT(h, 0);
  // printapi refuses the command: the handle names no session of it.
  ASSERT_EQ(KySetForm(h + 1, home.Path("pages.frm").c_str(), 4), 0);
  for (int i = 1; i <= 5; ++i) KylOut(h, "SEQ", i), KyEndRecord(h);
  EXPECT_EQ(KyPrint(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  std::string log = Log();
  EXPECT_NE(log.find("KyComout(" + std::to_string(h + 1) + ", \"/{NULLOUT 1}/\") = [-"),
            std::string::npos);
  EXPECT_NE(log.find("start batch print mode"), std::string::npos);
  EXPECT_EQ(log.find("start batch print job"), std::string::npos);
  auto pdfs = PdfFiles(home.Path("pdf"));
  ASSERT_EQ(pdfs.size(), 1u);
  auto pages = PageLines(pdfs[0]);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0][0], "#H 0");
}

// Without NullOutputCommand the same form prints once and the total answers 0.
TEST_F(ReportApi, NoTwoPassWithoutTheOutputCommand) {
  Settings();
  WriteFile(home.Path("pages.frm"),
            ReportForm({{"PHEAD", 4,
                         {{"HM", 100, 2, 0, "\"#H\""},
                          {"PN", 200, 6, 0, "PAGE(2)"},
                          {"PM", 400, 6, 0, "_TOTAL_PAGE_COUNT"}}},
                        {"DETAIL", 2, {{"SEQ", 200, 8, 1}}}},
                       {}, 300));
  int h = KyInit();
  ASSERT_EQ(KySetForm(h, home.Path("pages.frm").c_str(), 4), 0);
  for (int i = 1; i <= 8; ++i) KylOut(h, "SEQ", i), KyEndRecord(h);
  EXPECT_EQ(KyPrint(h), 0);
  KyQuit(h);
  auto pdfs = PdfFiles(home.Path("pdf"));
  ASSERT_EQ(pdfs.size(), 1u);
  auto pages = PageLines(pdfs[0]);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][0], "#H 1 0");
  EXPECT_EQ(pages[1][0], "#H 2 0");
}

// The batch file: the worked example byte for byte, null and empty texts, the two pairs of
// calls that share an operation, all read by a decoder of Python's struct.
TEST_F(ReportApi, BatchRecordsDecodeWithPythonStruct) {
  std::string path = home.Path("calls.bat");
  BatchObject* b = BatchCreate(path.c_str(), 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(BatchKySetForm(b, "A.FRM", 3), 0);
  EXPECT_EQ(BatchKysOut(b, "F", nullptr), 0);
  EXPECT_EQ(BatchKysOut(b, "F", ""), 0);
  EXPECT_EQ(BatchKyiOut(b, "N", -7), 0);
  EXPECT_EQ(BatchKylOut(b, "N", -7), 0);
  EXPECT_EQ(BatchKyrOut(b, "R", -2.5), 0);
  EXPECT_EQ(BatchKyrOutl(b, "R", -2.5), 0);
  EXPECT_EQ(BatchKyGetAttribute(b, "$PRODUCTNAME$", "", nullptr), 0);
  EXPECT_EQ(BatchKyInit(b), 0);
  EXPECT_EQ(BatchClose(b), 0);
  EXPECT_EQ(BatchClose(b), -1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // field data is the user's

  const char* decoder = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:21] == bytes.fromhex('00000011' '00000003' '00000005' '412E46524D' '00000003'), data[:21].hex()
sig = {3: 'TI', 5: 'TT', 6: 'TI', 7: 'TR', 33: 'TT', 1: ''}
at = 0
while at < len(data):
    n, op = struct.unpack_from('>ii', data, at)
    body, at = data[at + 8:at + 4 + n], at + 4 + n
    p, args = 0, []
    for k in sig[op]:
        if k == 'I':
            args.append(struct.unpack_from('>i', body, p)[0]); p += 4
        elif k == 'R':
            args.append(struct.unpack_from('>d', body, p)[0]); p += 8
        else:
            l = struct.unpack_from('>i', body, p)[0]; p += 4
            if l == -1:
                args.append(None)
            else:
                args.append(body[p:p + l].decode('cp932')); p += l
    assert p == len(body), (op, p, len(body))
    print(op, repr(args))
)";
  WriteFile(home.Path("decode.py"), decoder);
  paxtest::ToolResult r = paxtest::RunTool({"python3", home.Path("decode.py"), path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "3 ['A.FRM', 3]\n5 ['F', None]\n5 ['F', '']\n6 ['N', -7]\n6 ['N', -7]\n"
            "7 ['R', -2.5]\n7 ['R', -2.5]\n33 ['$PRODUCTNAME$', '']\n1 []\n");
}

// A print job recorded call by call replays through printapi into the same pages.
TEST_F(ReportApi, ReplayThroughPrintapiEqualsTheDirectJob) {
  Settings();
  std::string form = PlainForm();
  std::string path = home.Path("job.bat");
  BatchObject* b = BatchCreate(path.c_str(), 0);
  ASSERT_TRUE(b);
  int h = KyInit();
  ASSERT_GT(h, 0);
  BatchKyInit(b);
  ASSERT_EQ(KySetForm(h, form.c_str(), 0), 0);
  BatchKySetForm(b, form.c_str(), 0);
  for (int p = 1; p <= 3; ++p) {
    std::string name = "ITEM-" + std::to_string(p), note = "note \x82\xa0 " + std::to_string(p * 7);
    ASSERT_EQ(KysOut(h, "NAME", name.c_str()), 0);
    BatchKysOut(b, "NAME", name.c_str());
    ASSERT_EQ(KyiOut(h, "QTY", p * 11), 0);
    BatchKyiOut(b, "QTY", p * 11);
    ASSERT_EQ(KysOut(h, "NOTE", note.c_str()), 0);
    BatchKysOut(b, "NOTE", note.c_str());
    ASSERT_EQ(KyEndPage(h), 0);
    BatchKyEndPage(b);
  }
  ASSERT_EQ(KyQuit(h), 0);
  BatchKyQuit(b);
  auto direct = PdfFiles(home.Path("pdf"));
  ASSERT_EQ(direct.size(), 1u);
  ASSERT_EQ(rename(direct[0].c_str(), home.Path("direct.pdf").c_str()), 0);

  EXPECT_EQ(BatchExecute(b, 2, -1, 0), 0);
  BatchClose(b);
  auto replayed = PdfFiles(home.Path("pdf"));
  ASSERT_EQ(replayed.size(), 1u);
  auto want = PageLines(home.Path("direct.pdf"));
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(PageLines(replayed[0]), want);
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "24", "-gray", home.Path("direct.pdf"), home.Path("a")}).exit_code, 0);
  ASSERT_EQ(paxtest::RunTool({"pdftoppm", "-r", "24", "-gray", replayed[0], home.Path("b")}).exit_code, 0);
  for (int p = 1; p <= 3; ++p) {
    std::string a = Slurp(home.Path("a-" + std::to_string(p) + ".pgm"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, Slurp(home.Path("b-" + std::to_string(p) + ".pgm"))) << "page " << p;
  }
}

// Damaged and odd batch files end the replay with the documented statuses, never a crash.
TEST_F(ReportApi, DamagedBatchFilesGiveTheirStatus) {
  Settings();
  auto be = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    return s;
  };
  std::string comout = be(4 + 4 + 9) + be(16) + be(9) + "/{NONE}/\n";  // KyComout: a verb nobody has
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  } cases[] = {
      {"empty file", "", 0},
      {"a whole record", comout, 0},
      {"length field cut after 2 bytes", comout + std::string("\0\0", 2), -4971},
      {"body shorter than its length", comout + be(40) + be(16), -4971},
      {"length past the end of the file", be(0x7FFFFFF0) + be(16), -4971},
      {"length below the operation", be(2) + be(16), -4971},
      {"text length past the body", be(8) + be(16) + be(1000), -4971},
      {"text length below -1", be(8) + be(16) + be(-5), -4971},
      {"operation 76", be(4) + be(76), -7474},
      {"operation 0", be(4) + be(0), -7474},
      {"operation past the table", be(4) + be(84), -7474},
      {"negative operation", be(4) + be(-3), -7474},
  };
  int h = KyInit();
  ASSERT_GT(h, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(home.Path("bad.bat"), c.bytes);
    BatchObject* b = BatchCreate(home.Path("bad.bat").c_str(), 1);
    ASSERT_TRUE(b);
    EXPECT_EQ(BatchExecute(b, 2, h, 0), c.status);
    EXPECT_EQ(BatchClose(b), 0);
  }
  // continueOnError: an operation without replay does not stop the file, damage does.
  WriteFile(home.Path("bad.bat"), be(4) + be(76) + comout);
  BatchObject* b = BatchCreate(home.Path("bad.bat").c_str(), 1);
  EXPECT_EQ(BatchExecute(b, 2, h, 1), 0);
  BatchClose(b);
  // A kind whose library is outside the system: every call answers -32.
  WriteFile(home.Path("bad.bat"), comout);
  b = BatchCreate(home.Path("bad.bat").c_str(), 1);
  EXPECT_EQ(BatchExecute(b, 4, h, 0), -32);
  BatchClose(b);
  KyQuit(h);
}

// A replayed call's negative status ends the replay, unless it goes on after errors: then
// the status is the last call's. KyInit's handle serves the calls after it.
TEST_F(ReportApi, ReplayStopsAtAFailedCallUnlessToldToGoOn) {
  Settings();
  std::string path = home.Path("calls.bat");
  BatchObject* b = BatchCreate(path.c_str(), 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(BatchKyEndPage(b), 0);  // no session yet: refused
  EXPECT_EQ(BatchKyInit(b), 0);
  EXPECT_EQ(BatchKySetForm(b, PlainForm().c_str(), 0), 0);
  EXPECT_EQ(BatchKyQuit(b), 0);
  int stop = BatchExecute(b, 2, -1, 0);
  EXPECT_LT(stop, 0);
  EXPECT_NE(stop, -4971);
  EXPECT_NE(stop, -7474);
  EXPECT_EQ(BatchExecute(b, 2, -1, 1), 0);  // KyInit, KySetForm and KyQuit made it
  EXPECT_EQ(BatchClose(b), 0);
}

// The fault: a batch file for writing was truncated at the caller's path through a link
// planted under it. No link is followed.
TEST_F(ReportApi, BatchFileFollowsNoLink) {
  const std::string victim = home.Path("victim"), link = home.Path("planted.bat");
  WriteFile(victim, "keep");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  EXPECT_EQ(BatchCreate(link.c_str(), 0), nullptr);
  EXPECT_EQ(paxtest::ReadAll(victim), "keep");
  BatchObject* b = BatchCreate(home.Path("own.bat").c_str(), 0);
  ASSERT_TRUE(b);
  BatchClose(b);
}

// A temporary batch is created exclusively and gone after BatchClose.
TEST_F(ReportApi, TemporaryBatchFileIsPrivateAndDeleted) {
  const char* was = getenv("TMPDIR");
  std::string old = was ? was : "";
  setenv("TMPDIR", home.dir().c_str(), 1);
  BatchObject* b = BatchCreate(nullptr, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(BatchKyComout(b, "x"), 0);
  std::string found;
  if (DIR* d = opendir(home.dir().c_str())) {
    while (dirent* e = readdir(d))
      if (strncmp(e->d_name, "bat", 3) == 0) found = home.Path(e->d_name);
    closedir(d);
  }
  ASSERT_FALSE(found.empty());
  struct stat st {};
  ASSERT_EQ(stat(found.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(BatchClose(b), 0);
  EXPECT_NE(access(found.c_str(), F_OK), 0);
  if (was) setenv("TMPDIR", old.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace reporttest
