// Forms and calls that carry values past the engine's limits, through the print API against
// the test back-end: a form with a value past its limit is refused with status -30 (no form is
// set), a call that would move the print adjustment past the limit is refused with -40, the
// caller hears of both, and no wrapped number ever reaches the form file or an adjust file.
//
// Pins three mended faults: KySetForm answered 0 when the form could not be read (the CALC
// and MODE after the READ cleared its -30); two KyAdjust(h, 2000000000, 0) wrote
// "AdjustX = -294967296" into the form file; a Page line with Parts 20,000 made every page
// end print 20,000 pages.
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "printapi/form_info.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "session_fixture.h"
#include "testing/temp_home.h"

namespace {

const std::string kPage = "Page 2 0 0 0 0 0 1 1 \"LIMITS\"";
const std::string kField =
    "Field 1 F 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
    "0 0 1 80 \"\" 0";

// Token n (0-based) of the Page line of a form file.
std::string PageToken(const std::string& form, int n) {
  size_t at = form.find("Page");
  if (at == std::string::npos) return "";
  std::string line = form.substr(at, form.find('\n', at) - at);
  size_t from = 0;
  for (int i = 0;; ++i) {
    from = line.find_first_not_of(" \t\r", from);
    if (from == std::string::npos) return "";
    size_t end = line.find_first_of(" \t\r", from);
    if (i == n) return line.substr(from, end - from);
    from = end;
  }
}

class FormLimitsTest : public apitest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Settings("");
  }
  void Settings(const std::string& printer_keys) {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n" +
                                      printer_keys + "[PrintManage]\nSpoolMethod=1\n");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  }
  std::string WriteForm(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    home.WriteIni("F.FRM", text);
    return home.Path("F.FRM");
  }
  FormInfo Info(int h) {
    FormInfo info{};
    EXPECT_EQ(KyGetFormInfo(h, &info), 0);
    return info;
  }
  std::string ErrorText() {
    char text[256] = {};
    KyGetErrorString(text);
    return text;
  }
};

// A form line over 510 bytes cannot be read: KySetForm answers the READ's -30, the message
// names it, and the data that follows meets no form.
TEST_F(FormLimitsTest, AFailedReadIsTheAnswerOfKySetForm) {
  std::string form = WriteForm({kPage, kField, "Text 0 1 1 1 1 2000 0 300 300 105 0 0 0 0 0 0 0 "
                                               "0 0 0 \"" + std::string(600, 'A') + "\" \"1\""});
  for (int mode : {0, 1, 5, 7}) {
    SCOPED_TRACE(mode);
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, form.c_str(), mode), -30);
    EXPECT_NE(ErrorText().find("Code=[-30]"), std::string::npos) << ErrorText();
    EXPECT_EQ(KysOut(h, "F", "X"), -23);
    KyQuit(h);
  }
  // KyAdjustd reads the form and adjusts after it: the READ's failure is its answer too.
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KyAdjustd(h, form.c_str(), 1, 1), -30);
  KyQuit(h);
}

// One value past its limit in a Page or Field line: KySetForm answers -30 and no form is set
// (the values the reader limits them to: engine/tests/form_reader_test.cc), so nothing prints
// from it; a form within the limits loads after it as before.
TEST_F(FormLimitsTest, FormValuesPastTheLimitsAreRefused) {
  const std::string field_keta =
      "Field 1 F 0 99999 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\"";
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"adjust x", {"Page 2 0 0 0 2000000000 0 1 1 \"T\"", kField}},
      {"adjust y", {"Page 2 0 0 0 0 -2147483648 1 1 \"T\"", kField}},
      {"NewAdjust", {kPage, "NewAdjust 0 2000000000", kField}},
      {"copies", {"Page 2 0 0 0 0 0 3400 1 \"T\"", kField}},
      // 20,000 parts wrote 20,000 pages on every KyEndPage.
      {"parts", {"Page 2 0 0 0 0 0 1 20000 \"T\"", kField}},
      {"keta", {kPage, field_keta}},
  };
  for (const auto& [name, lines] : cases) {
    SCOPED_TRACE(name);
    std::string form = WriteForm(lines);
    int h = KyInit();
    ASSERT_GT(h, 0);
    EXPECT_EQ(KySetForm(h, form.c_str(), 1), -30);
    FormInfo info{};
    EXPECT_EQ(KyGetFormInfo(h, &info), -23);
    EXPECT_EQ(KysOut(h, "F", "X"), -23);
    // Values within the limits load as before (39 copies of 255 parts are within the bound
    // on the pages of one page end).
    form = WriteForm({"Page 2 0 0 0 -1048576 1048576 39 255 \"T\"", kField});
    EXPECT_EQ(KySetForm(h, form.c_str(), 1), 0);
    EXPECT_EQ(Info(h).AdjustX, -1048576);
    EXPECT_EQ(Info(h).Parts, 255);
    KyQuit(h);
  }
}

// The page's copies given by KyCopy are bounded as the form's are.
TEST_F(FormLimitsTest, CopiesPastTheLimitAreRefused) {
  std::string form = WriteForm({kPage, kField});
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(KyCopy(h, 999), 0);
  EXPECT_EQ(KyCopy(h, 4300), -40);
  EXPECT_EQ(Info(h).Copies, 999);
  KyQuit(h);
}

// Under method 0 every adjustment goes into the form file's Page line. An adjustment that
// would leave the limit is refused and the file keeps what it had; twice 2,000,000,000 once
// wrapped to -294,967,296 there.
TEST_F(FormLimitsTest, AdjustmentsNeverWrapIntoTheFormFile) {
  struct Case {
    const char* name;
    int (*call)(int h, const std::string& form, int x);
  };
  const std::vector<Case> cases = {
      {"KyAdjust", [](int h, const std::string&, int x) { return KyAdjust(h, x, 0); }},
      {"KyAdjustd",
       [](int h, const std::string& form, int x) { return KyAdjustd(h, form.c_str(), x, 0); }},
      {"KyComout ADJT",
       [](int h, const std::string&, int x) {
         return KyComout(h, ("/{ADJT " + std::to_string(x) + " 0}/").c_str());
       }},
      {"KyComout ADJM",  // 0.1 mm: 1,000,000,000 is 1.57 x 10^9 dots
       [](int h, const std::string&, int x) {
         return KyComout(h, ("/{ADJM " + std::to_string(x / 2) + " 0}/").c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string form = WriteForm({kPage, kField});
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
    EXPECT_EQ(c.call(h, form, 2000000000), -40);
    EXPECT_EQ(c.call(h, form, 2000000000), -40);
    EXPECT_EQ(PageToken(paxtest::ReadAll(form), 5), "0");
    EXPECT_EQ(Info(h).AdjustX, 0);
    // Up to the limit the adjustment adds up as always, and one dot more is refused.
    EXPECT_EQ(c.call(h, form, 1000000), 0);
    int reached = Info(h).AdjustX;
    EXPECT_GT(reached, 0);
    EXPECT_EQ(PageToken(paxtest::ReadAll(form), 5), std::to_string(reached));
    EXPECT_EQ(c.call(h, form, 1000000), -40);
    EXPECT_EQ(PageToken(paxtest::ReadAll(form), 5), std::to_string(reached));
    KyQuit(h);
  }
}

// ADJ2 and ADM2 change the page only, with the same bound: the two lines that made the
// fuzzer's overflow.
TEST_F(FormLimitsTest, PageAdjustmentStaysWithinTheLimit) {
  std::string form = WriteForm({kPage, kField});
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  for (const char* text : {"/{ADJ2 2000000000 0}/", "/{ADJ2 2000000000 0}/",
                           "/{ADM2 0 -2000000000}/", "/{ADJ2 99999999999 0}/"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(KyComout(h, text), -40);
    EXPECT_EQ(Info(h).AdjustX, 0);
    EXPECT_EQ(Info(h).AdjustY, 0);
  }
  EXPECT_EQ(KyComout(h, "/{ADJ2 1048576 -1048576}/"), 0);
  EXPECT_EQ(KyComout(h, "/{ADJ2 1 0}/"), -40);
  EXPECT_EQ(Info(h).AdjustX, 1048576);
  EXPECT_EQ(Info(h).AdjustY, -1048576);
  EXPECT_EQ(PageToken(paxtest::ReadAll(form), 5), "0");  // ADJ2 stores nothing
  KyQuit(h);
}

// Method 1 keeps the adjustment in F.ADJ. A stored value past the limit refuses the form when
// it is read (-30: no form is set, nothing prints from it) and nothing is written back; an
// adjustment that would carry the sum past the limit writes nothing.
TEST_F(FormLimitsTest, AdjustFilesNeverReceiveAWrappedSum) {
  Settings("PrintAdjustMethod=1\n");
  std::string form = WriteForm({kPage, kField});
  home.WriteIni("F.ADJ", "[PrintAdjust]\nX=2147483000\nY=0\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(KySetForm(h, form.c_str(), 1), -30);
  FormInfo refused{};
  EXPECT_EQ(KyGetFormInfo(h, &refused), -23);
  EXPECT_LT(KyAdjust(h, 1000, 0), 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("F.ADJ")).find("X=2147483000"), std::string::npos);

  home.WriteIni("F.ADJ", "[PrintAdjust]\nX=1000000\nY=0\n");
  EXPECT_EQ(KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(KyAdjust(h, 48576, 0), 0);
  EXPECT_NE(paxtest::ReadAll(home.Path("F.ADJ")).find("X=1048576"), std::string::npos);
  EXPECT_EQ(KyAdjust(h, 1, 0), -40);
  EXPECT_EQ(KyAdjust(h, 2000000000, 0), -40);
  EXPECT_NE(paxtest::ReadAll(home.Path("F.ADJ")).find("X=1048576"), std::string::npos);
  KyQuit(h);
}

}  // namespace
