// A form is loaded by the name the program gives, on a file system where names differ by the
// case of their letters: the name as given first, a match of another case only when exactly
// one entry matches, and the log names the file taken.
//
// Pins two mended faults: READ upper-cased the form's path, so "bad.frm" beside "BAD.FRM"
// loaded BAD.FRM (and the log named BAD.FRM); and the case-insensitive match took the first
// folder entry, so a stray "Testing/" beside "testing/" made every form under it fail.
#include <string>

#include "printapi/form_info.h"
#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/temp_home.h"

namespace {

std::string Form(const std::string& title) {
  return "Page 2 0 0 0 0 0 1 1 \"" + title +
         "\"\nField 1 F 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"1\"\n";
}
// A Field of 99999 cells (the limit is 65535): -30, logged with the file's name and line 2.
std::string BrokenForm() {
  return "Page 2 0 0 0 0 0 1 1 \"BROKEN\"\nField 1 F 0 99999 1 1 1 1 2600 0 2000 1000 105 0 0 0 "
         "0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\"\n";
}

class FormNameCaseTest : public apitest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    log_ = home.Path("debug.log");
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                  "SpoolMethod=1\n[Debug]\nDebug=ON\nLevel=1\nOutput=File\nFileName=" +
                      log_ + "\n");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  }
  void TearDown() override {
    if (h_ > 0) KyQuit(h_);
    SessionTest::TearDown();
  }
  // KySetForm's answer, and the title of the form it loaded.
  std::pair<int, std::string> Load(const std::string& name) {
    if (h_ <= 0) h_ = KyInit();
    EXPECT_GT(h_, 0);
    std::string path = home.Path(name);
    int status = KySetForm(h_, path.c_str(), 1);
    FormInfo info{};
    std::string title = KyGetFormInfo(h_, &info) == 0 ? info.Title : "";
    return {status, title};
  }
  std::string log_;
  int h_ = 0;
};

TEST_F(FormNameCaseTest, TheNamedFileLoads) {
  home.WriteIni("forms/bad.frm", Form("LOWER"));
  home.WriteIni("forms/BAD.FRM", Form("UPPER"));
  home.WriteIni("testing/x.frm", Form("TESTING"));
  home.WriteIni("Testing/x.frm", Form("STRAY"));
  home.WriteIni("one/Only.Frm", Form("ONLY"));
  struct Case {
    const char* name;
    const char* title;  // null: no form loads
  } cases[] = {
      {"forms/bad.frm", "LOWER"},
      {"forms/BAD.FRM", "UPPER"},
      {"testing/x.frm", "TESTING"},
      {"Testing/x.frm", "STRAY"},
      {"ONE/ONLY.FRM", "ONLY"},  // one match of another case: taken
      {"forms/Bad.Frm", nullptr},  // two matches: neither
      {"TESTING/x.frm", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [status, title] = Load(c.name);
    if (c.title) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(title, c.title);
    } else {
      EXPECT_LT(status, 0);
    }
  }
  std::string log = paxtest::ReadAll(log_);
  EXPECT_NE(log.find("[bad.frm]"), std::string::npos) << log;  // the two it did not take
  EXPECT_NE(log.find("[BAD.FRM]"), std::string::npos) << log;
}

// A refusal's log line names the file as found: the name given, or the one entry of another
// case that was taken.
TEST_F(FormNameCaseTest, TheLogNamesTheFileFound) {
  home.WriteIni("forms/bad.frm", BrokenForm());
  home.WriteIni("forms/Other.frm", BrokenForm());
  EXPECT_EQ(Load("forms/bad.frm").first, -30);
  EXPECT_EQ(Load("forms/OTHER.FRM").first, -30);
  std::string log = paxtest::ReadAll(log_);
  EXPECT_NE(log.find("File=[" + home.Path("forms/bad.frm") + "], Line=[2]"), std::string::npos)
      << log;
  EXPECT_NE(log.find("File=[" + home.Path("forms/Other.frm") + "], Line=[2]"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("BAD.FRM"), std::string::npos) << log;
}

}  // namespace
