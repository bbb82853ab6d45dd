// Form information read from the test back-end's own tables: the Page record, the SubForms,
// the Records and the fields selected by area, with the statuses the calls give.
#include "printapi/form_info.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

std::string Field(int n, const std::string& name, int x, int y, int end) {
  return "Field " + std::to_string(n) + " " + name + " 0 10 1 1 1 1 " + std::to_string(end) +
         " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\n";
}

// One SubForm (1000..2000 both ways) with two Records; fields outside it, inside each
// Record, inside it but in no Record, and one across its right edge.
const std::string kFormInfoForm =
    "Page 2 0 0 0 0 0 1 1 \"INFO\" \"SECOND\" 0 0 0\n"
    "SubForm SF1 1000 1000 2000 2000 1 0 0 \"\" 1 0 0 0 1 1 2 0 1 2 0 -1 0 0 -1 0 0 0\n"
    "Record R1 0 0 1000 200 2 1 17 90 \"10\" 2 0 0 0 0 1 1 0 1 1 0 -1 0 0 -1 0 0 10 6 1\n"
    "Record R2 0 300 1000 500 2 1 17 90 \"10\" 2 0 0 0 0 1 1 0 1 1 0 -1 0 0 -1 0 0 10 6 1\n" +
    Field(1, "OUT", 100, 100, 500) + Field(2, "INR1", 1100, 1050, 1500) +
    Field(3, "INR2", 1100, 1350, 1500) + Field(4, "INSF", 1100, 1700, 1500) +
    Field(5, "EDGE", 1900, 1050, 2100);

class FormInfoTest : public apitest::SessionTest {
 protected:
  void Open() {
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
    home.WriteIni("F.FRM", kFormInfoForm);
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
  }
  void Load() { ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0); }
  std::vector<std::string> Names(const char* sub, const char* rec, int* result) {
    std::vector<FieldInfo> info(16);
    *result = KyGetFieldInfo(handle_, sub, rec, info.data());
    std::vector<std::string> out;
    for (int i = 0; i < *result; ++i) out.push_back(info[static_cast<size_t>(i)].Name);
    return out;
  }
  int handle_ = 0;
};

using V = std::vector<std::string>;

TEST_F(FormInfoTest, PageSubFormsAndRecords) {
  Open();
  Load();
  FormInfo f{};
  EXPECT_EQ(KyGetFormInfo(handle_, &f), 0);
  EXPECT_EQ(f.Size, 2);
  EXPECT_EQ(f.Parts, 1);
  EXPECT_STREQ(f.Title, "INFO");
  EXPECT_STREQ(f.Title2, "SECOND");

  EXPECT_EQ(KyGetSubFormName(handle_, nullptr), 1);
  SubFormInfo sf[2] = {};
  ASSERT_EQ(KyGetSubFormName(handle_, sf), 1);
  EXPECT_STREQ(sf[0].Name, "SF1");
  EXPECT_EQ(sf[0].Width, 1001);
  EXPECT_EQ(sf[0].Height, 1001);

  EXPECT_EQ(KyGetRecordInfo(handle_, "sf1", nullptr), 2);  // names without regard to case
  RecordInfo rec[3] = {};
  ASSERT_EQ(KyGetRecordInfo(handle_, "SF1", rec), 2);
  EXPECT_STREQ(rec[0].Name, "R1");
  EXPECT_STREQ(rec[1].Name, "R2");
  EXPECT_EQ(rec[0].Width, 1001);
  EXPECT_EQ(rec[1].Height, 201);
  EXPECT_EQ(rec[0].Owner, 0);
  EXPECT_EQ(KyGetRecordInfo(handle_, "NOPE", rec), -130);
}

TEST_F(FormInfoTest, FieldsSelectedByArea) {
  Open();
  Load();
  struct Case {
    const char* sub;
    const char* rec;
    int result;
    V names;
  } cases[] = {
      // Outside every SubForm; a field across the SubForm's edge lies in none.
      {nullptr, nullptr, 2, {"OUT", "EDGE"}},
      {nullptr, "R1", 2, {"OUT", "EDGE"}},
      {"SF1", "r1", 1, {"INR1"}},
      {"SF1", "R2", 1, {"INR2"}},
      {"SF1", nullptr, 1, {"INSF"}},  // inside the SubForm, in none of its Records
      {"SF1", "NONE", 0, {}},
      {"NOPE", nullptr, -130, {}},
  };
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(Names(c.sub, c.rec, &result), c.names)
        << (c.sub ? c.sub : "-") << "/" << (c.rec ? c.rec : "-");
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(KyGetFieldInfo(handle_, "SF1", nullptr, nullptr), 1);
  std::vector<FieldInfo> info(4);
  ASSERT_EQ(KyGetFieldInfo(handle_, nullptr, nullptr, info.data()), 2);
  EXPECT_EQ(info[0].Keta, 10);
  EXPECT_STREQ(info[0].Hdr, "");
  EXPECT_STREQ(info[0].LinkField, "");
  // A count is an answer, not a status: the session's last status (KyQuit's result) is 0.
  EXPECT_EQ(KyQuit(handle_), 0);
}

// The engine tells printapi its Field table and count: the form's Field lines when the tables
// are made, and before each page output the Fields the page holds, a Record's placed copies
// among them, so the page's own fields are in the table printapi looks names up in.
TEST_F(FormInfoTest, PageOutputHandsOverTheFieldsOfThePage) {
  const std::string log = home.Path("fields.log");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                "SpoolMethod=1\n[Debug]\nDebug=ON\nLevel=4\nOutput=File\nFileName=" + log + "\n");
  home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  home.WriteIni("F.FRM", kFormInfoForm);
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  Load();
  ASSERT_EQ(KySetSubForm(handle_, "SF1"), 0);
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_EQ(KySetRecord(handle_, "R1", 0), 0);
    ASSERT_EQ(KysOut(handle_, "INR1", text), 0);
  }
  ASSERT_EQ(KyEndPage(handle_), 0);
  EXPECT_EQ(KyQuit(handle_), 0);
  // The count of each "KySetFieldBufPtr(table,count)" line, in order.
  std::vector<int> counts;
  const std::string text = paxtest::ReadAll(log);
  const std::string head = "KySetFieldBufPtr(";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    size_t comma = text.find(',', at), close = text.find(')', at);
    ASSERT_LT(comma, close);
    counts.push_back(atoi(text.substr(comma + 1, close - comma - 1).c_str()));
  }
  ASSERT_GE(counts.size(), 2u) << text;
  EXPECT_EQ(counts.front(), 5);  // the form's five Field lines
  EXPECT_EQ(counts.back(), 8);   // and the three copies the page placed of R1's field
}

TEST_F(FormInfoTest, FieldRecordValuesAndSideTexts) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  // Tokens 38-65 zero, Flg 5 and Flg2 2 (66, 67), then the Hdr and Com texts (74, 75).
  std::string field = Field(1, "SIDE", 100, 100, 500);
  field.resize(field.size() - 1);
  for (int t = 38; t <= 65; ++t) field += " 0";
  field += " 5 2 0 0 0 0 0 0 \"Head text\" \"Comment\"\n";
  home.WriteIni("S.FRM", "Page 2 0 0 0 0 0 1 1 \"S\"\n" + field + Field(2, "PLAIN", 100, 300, 500));
  handle_ = KyInit();
  ASSERT_GT(handle_, 0);
  ASSERT_EQ(KySetForm(handle_, home.Path("S.FRM").c_str(), 1), 0);
  FieldInfo info[2] = {};
  ASSERT_EQ(KyGetFieldInfo(handle_, nullptr, nullptr, info), 2);
  EXPECT_STREQ(info[0].Name, "SIDE");
  EXPECT_EQ(info[0].Flg2, 2);
  EXPECT_EQ(info[0].Flg | 1, 5);  // bit 0 is cleared only with [ReportWriter] MaskFlagMask
  EXPECT_STREQ(info[0].Hdr, "Head text");
  EXPECT_STREQ(info[0].Com, "Comment");
  EXPECT_STREQ(info[1].Hdr, "");  // a field without the texts gets empty ones
  EXPECT_STREQ(info[1].Com, "");
}

// A form with a SubForm and no Records: a Record name selects every field inside the SubForm.
// A Record the form lacks has no room to check. With [ReportWriter] MaskFlagMask (read once
// a process: a child process) an odd Flg is told one lower.
TEST_F(FormInfoTest, SubFormWithoutRecordsAndTheFlagMask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n[ReportWriter]\nMaskFlagMask=1\n");
  std::string field = Field(3, "FLAGGED", 100, 100, 500);
  field.resize(field.size() - 1);
  for (int t = 38; t <= 65; ++t) field += " 0";
  field += " 5 2 0 0 0 0 0 0 \"\" \"\"\n";
  home.WriteIni("N.FRM", "Page 2 0 0 0 0 0 1 1 \"N\"\n"
                         "SubForm SF1 1000 1000 2000 2000 1 0 0 \"\" 1 0 0 0 1 1 2 0 1 2 0 -1 0 0 -1 0 0 0\n" +
                             Field(1, "IN1", 1100, 1050, 1500) + Field(2, "IN2", 1100, 1700, 1500) +
                             field);
  auto run = [&] {
    handle_ = KyInit();
    bool ok = handle_ > 0 && KySetForm(handle_, home.Path("N.FRM").c_str(), 1) == 0;
    int n = 0;
    ok = ok && Names("SF1", "ANY", &n) == V{"IN1", "IN2"} && n == 2;
    FieldInfo info[3] = {};
    ok = ok && KyGetFieldInfo(handle_, nullptr, nullptr, info) == 1 && info[0].Flg == 4;
    return ok && KyCheckSpace(handle_, "NOREC") == -132;
  };
  EXPECT_EXIT(exit(run() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(FormInfoTest, TablesAreAskedForAgainAfterEachFormLoad) {
  Open();
  // No form loaded: the back-end answers "/{GETP}/" with -23.
  FormInfo f{};
  EXPECT_EQ(KyGetFormInfo(handle_, &f), -23);
  EXPECT_EQ(KyGetSubFormName(handle_, nullptr), -23);
  Load();
  ClearTrace();
  EXPECT_EQ(KyGetSubFormName(handle_, nullptr), 1);
  EXPECT_EQ(KyGetSubFormName(handle_, nullptr), 1);
  EXPECT_EQ(Commands(), V{"/{GETP}/"});  // asked once while the tables stay
  Load();
  ClearTrace();
  EXPECT_EQ(KyGetSubFormName(handle_, nullptr), 1);
  EXPECT_EQ(Commands(), V{"/{GETP}/"});
}

TEST_F(FormInfoTest, CommandCallsAndWrongHandles) {
  Open();
  Load();
  ClearTrace();
  KyCheckSpace(handle_, "R1");
  EXPECT_EQ(KyTestPalette(handle_), 0);
  EXPECT_EQ(Commands(), (V{"/{CHKS R1}/", "/{TPAL}/"}));
  char flags[8] = "x";
  EXPECT_EQ(KyGetPrintFlag(handle_, flags), 0);  // no preview: no recorded pages
  EXPECT_STREQ(flags, "");
  EXPECT_EQ(KyGetBmpFileName(0), nullptr);
  EXPECT_EQ(KyGetBmpFileName(-1), nullptr);
  int wrong = handle_ + 1;
  FormInfo f{};
  EXPECT_EQ(KyGetFormInfo(wrong, &f), -1);
  EXPECT_EQ(KyGetSubFormName(wrong, nullptr), -1);
  EXPECT_EQ(KyGetRecordInfo(wrong, "SF1", nullptr), -1);
  EXPECT_EQ(KyGetFieldInfo(wrong, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(KyCheckSpace(wrong, "R1"), -1);
  EXPECT_EQ(KyTestPalette(wrong), -1);
  EXPECT_EQ(KyGetPrintFlag(wrong, flags), -1);
}

}  // namespace
