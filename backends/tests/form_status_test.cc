// A form whose values are past their limits loads with the values at the limit and answers
// -30, on every back-end that reads forms: a second read of the same form in the call (the
// colour rows) once cleared the status to 0. A Field repeat count past a table, which the reader
// refuses with -30, answered -10 (the count was counted before the reader refused it), and
// Copies x Parts within their own limits still let one page end print 254,745 pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printapi/form_info.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// The back-ends that read forms, each with settings that send its output into the test's
// folder.
struct FormKind {
  const char* name;
  const char* ini;  // QZREPORT.INI; "@" stands for the test's folder
};
const FormKind kFormKinds[] = {
    {"LIPS4", "[Printer]\nDevice=LIPS4\n[PrintManage]\nSpoolMethod=2\n"},
    {"LIPS3", "[Printer]\nDevice=LIPS3\n[PrintManage]\nSpoolMethod=2\n"},
    {"ESCPAGE", "[Printer]\nDevice=ESCPAGE\n[PrintManage]\nSpoolMethod=2\n"},
    {"XEROX", "[Printer]\nDevice=XEROX\nQZType=DP300\n[PrintManage]\nSpoolMethod=2\n"},
    {"POSTSCRIPT", "[Printer]\nDevice=POSTSCRIPT/ORVEX8000PS\n[PrintManage]\nSpoolMethod=2\n"},
    {"PDF", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=@/pdf\n"},
    {"PRINTER", "[Printer]\nDevice=PRINTER\n[PrintManage]\nSpoolMethod=2\n"},
    {"CSV", "[Printer]\nDevice=CSV\n[CSV]\nFileName=@/pdf/\n"},
};

const std::string kPage = "Page 2 0 0 1 0 0 1 1 \"LIMITS\"";
std::string FieldLine(const std::string& size, const std::string& italic,
                      const std::string& repeat) {
  return "Field 1 F 0 10 1 1 1 1 2600 0 400 1000 " + size + " 0 0 0 0 " + italic +
         " 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 " + repeat + " 1 80 \"\" 0";
}
const std::string kField = FieldLine("105", "0", "0");

struct StatusCase {
  const char* name;
  std::vector<std::string> lines;
  int status;
  int copies;  // the Copies the form loads with; 0: the read is refused, no form loads
};
// More records of one kind than a table holds (kMaxTableRecords, 65,535): a limit, refused
// with -30 and a log line that names it, once answered as memory shortage (-10).
std::vector<std::string> ManyTexts(int count) {
  std::vector<std::string> lines = {kPage};
  for (int i = 0; i < count; ++i)
    lines.push_back("Text 0 1 1 1 1 480 0 230 832 105 0 0 0 0 0 0 0 0 0 0 \"No.\" \"1\"");
  return lines;
}

const StatusCase kStatusCases[] = {
    {"within the limits", {kPage, kField}, 0, 1},
    {"copies", {"Page 2 0 0 1 0 0 3400 1 \"LIMITS\"", kField}, -30, 999},
    {"character size", {kPage, FieldLine("999999", "0", "0")}, -30, 1},
    {"italic", {kPage, FieldLine("105", "7000000", "0")}, -30, 1},
    {"repeat count", {kPage, FieldLine("105", "0", "1048577")}, -30, 0},
    {"more records than a table holds", ManyTexts(100000), -30, 0},
    // 999 copies of 255 parts are cut to the bound on the pages of one page end.
    {"copies x parts", {"Page 2 0 0 1 0 0 999 255 \"LIMITS\"", kField}, -30, 39},
};

class FormStatus : public paxtest::HomeTest, public ::testing::WithParamInterface<FormKind> {};

TEST_P(FormStatus, LimitedValuesAnswerMinus30) {
  const FormKind& kind = GetParam();
  std::string ini = kind.ini;
  for (size_t at; (at = ini.find('@')) != std::string::npos;) ini.replace(at, 1, home.dir());
  home.WriteIni("QZREPORT.INI", ini);
  std::filesystem::create_directories(home.Path("pdf"));
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (const std::string& l : c.lines) text += l + "\n";
    home.WriteIni("F.FRM", text);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(home.Path("JOB.PRN").c_str()), 0);
    EXPECT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), c.status);
    if (c.copies == 0) {
      // No form is loaded: the data has none to go to.
      EXPECT_EQ(KysOut(h, "F", "x"), -23);
      KyQuit(h);
      continue;
    }
    FormInfo info{};
    EXPECT_EQ(KyGetFormInfo(h, &info), 0);
    EXPECT_EQ(info.Copies, c.copies);
    if (info.Parts == 255) {
      // KyCopy keeps to the same bound.
      EXPECT_EQ(KyCopy(h, 40), -40);
      EXPECT_EQ(KyCopy(h, 39), 0);
    }
    EXPECT_EQ(KyQuit(h), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormStatus, ::testing::ValuesIn(kFormKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
