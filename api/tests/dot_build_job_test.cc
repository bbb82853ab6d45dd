// The dot build through the print API, with the test back-end as the KM708A back-end: a spool
// document per page outside job spool mode and one for the job in it (seen at a loopback
// printer), the copies the loop makes, and the statuses of a missing form, of a test page
// without a form and of the verbs the build does nothing for.
#include <string>
#include <vector>

#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/listener.h"

namespace {

using apitest::SessionTest;

// Fields a and b; `copies` copies of `parts` page parts.
std::string DotForm(int copies, int parts) {
  return "Page 2 0 0 0 0 0 " + std::to_string(copies) + " " + std::to_string(parts) +
         " \"Label\"\n"
         "Field 1 a 0 10 1 1 1 1 1800 0 100 300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n"
         "Field 2 b 0 10 1 1 1 1 1800 0 100 500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\""
         " -1 0 0 0 0 0 0\n";
}

class DotJob : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    setenv("PAXMERE_TESTOUT_BUILD", "dot", 1);
  }
  void TearDown() override {
    unsetenv("PAXMERE_TESTOUT_BUILD");
    SessionTest::TearDown();
  }
  void Settings(const std::string& port, int mode) {
    home.WriteIni("WIN.INI", "[Devices]\nLabelPrn=RAW," + port + "\n");
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=KM708A\nOutput=Printer\nPrinter=LabelPrn\n"
                                  "[PrintManage]\nSpoolMethod=1\n[SpoolMode]\nMode=" +
                                      std::to_string(mode) + "\n");
  }
  std::string WriteForm(int copies, int parts) {
    home.WriteIni("LABEL.FRM", DotForm(copies, parts));
    return home.Path("LABEL.FRM");
  }
  int Count(const char* op) const {
    int n = 0;
    for (const auto& l : FullTrace()) n += l.entry == op;
    return n;
  }
};

// Pages of one job: a document each outside job spool mode, one in it; the Page record's
// copies are made by the loop (Page_Out and STD_End for each, FormRegistEnd after each), of
// the first of three page parts only.
TEST_F(DotJob, DocumentsPerPageAndCopiesAtThePrinter) {
  struct Row {
    const char* name;
    int mode;
    size_t documents;
  } rows[] = {{"page spool mode", 0, 2}, {"job spool mode", 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    paxtest::Listener printer;
    Settings(printer.Url(), r.mode);
    ClearTrace();
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, WriteForm(3, 3).c_str(), 1), 0);
    for (const char* label : {"one", "two"}) {
      EXPECT_EQ(KysOut(h, "a", label), 0);
      EXPECT_EQ(KyEndPage(h), 0);
    }
    EXPECT_EQ(KyQuit(h), 0);
    std::vector<std::string> docs = printer.Docs(r.documents);
    EXPECT_EQ(docs.size(), r.documents);
    EXPECT_EQ(Count("Page_Out"), 6);
    EXPECT_EQ(Count("STD_End"), 6);
    EXPECT_EQ(Count("FormRegistEnd"), 6);
    EXPECT_EQ(Count("InitPrinterXXXX"), 0);  // the writer sets up in STD_Init
    for (const auto& l : FullTrace())
      if (l.entry == "Page_Out") EXPECT_NE(l.arg.find("part=0"), std::string::npos) << l.arg;
  }
}

// Each in a session of its own: a session keeps its first failure.
TEST_F(DotJob, BadInputStatuses) {
  Settings("FILE:" + home.Path("out.prn"), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyTest(h), -23);  // no form yet
  KyQuit(h);
  h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySetForm(h, home.Path("MISSING.FRM").c_str(), 1), -30);
  KyQuit(h);
  h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, WriteForm(1, 2).c_str(), 1), 0);
  EXPECT_EQ(KyTest(h), 0);
  EXPECT_EQ(KyQuit(h), 0);
  EXPECT_EQ(Count("Page_Out"), 1);  // the test page prints one part
}

}  // namespace
