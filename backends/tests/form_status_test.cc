// A form whose values are past their limits answers -30, on every back-end that reads forms,
// and nothing prints from it until a form reads cleanly: it once loaded with the values at the
// limit and printed (a copy count of 99999 printed 999 labels). A second read of the same form
// in the call (the colour rows) once cleared the status to 0; a Field repeat count past a
// table answered -10 (the count was counted before the reader refused it); Copies x Parts
// within their own limits still let one page end print 254,745 pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "printapi/form_info.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "kind_pages.h"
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
  int copies;  // the Copies the form loads with; 0: the form is refused, none loads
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
    {"copies", {"Page 2 0 0 1 0 0 3400 1 \"LIMITS\"", kField}, -30, 0},
    {"character size", {kPage, FieldLine("999999", "0", "0")}, -30, 0},
    {"italic", {kPage, FieldLine("105", "7000000", "0")}, -30, 0},
    {"repeat count", {kPage, FieldLine("105", "0", "1048577")}, -30, 0},
    {"more records than a table holds", ManyTexts(100000), -30, 0},
    // 999 copies of 255 parts would pass the bound of one page end's pages.
    {"copies x parts", {"Page 2 0 0 1 0 0 999 255 \"LIMITS\"", kField}, -30, 0},
    // 39 copies of 255 parts are within it.
    {"parts at the bound", {"Page 2 0 0 1 0 0 39 255 \"LIMITS\"", kField}, 0, 39},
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
      FormInfo info{};
      EXPECT_EQ(KyGetFormInfo(h, &info), -23);  // no form is set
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

// A form refused with -30, then a good one, on every back-end: the refused form's data calls
// answer -23 (no form is set) and its page end prints nothing; the good form's page is the
// job's only page.
class RefusedForm : public paxtest::HomeTest,
                    public ::testing::WithParamInterface<kindpages::Kind> {};

TEST_P(RefusedForm, NothingPrintsFromItUntilAGoodForm) {
  const kindpages::Kind& kind = GetParam();
  home.WriteIni("BAD.FRM", kPage + "\n" + FieldLine("999999", "0", "0") + "\n");
  home.WriteIni("GOOD.FRM", kPage + "\n" + kField + "\n");
  printjob::Page bad, good;
  bad.form = home.Path("BAD.FRM");
  bad.values = {{"F", 0, "REFUSED"}};
  good.form = home.Path("GOOD.FRM");
  good.values = {{"F", 0, "GOOD"}};
  printjob::JobSpec spec;
  spec.home = home.Path("job");
  spec.kind = kind.kind;
  spec.printerKeys = kind.printer_keys;
  if (kind.reader == kindpages::Reader::kCsv) spec.moreIni = "[CSV]\nFileName=" + spec.home + "/pdf/\n";
  spec.output = home.Path("job.out");
  spec.pages = {bad, good};
  const printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.setForm, (std::vector<int>{-30, 0}));
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0], -23);
  EXPECT_EQ(r.fields[1], 0);
  EXPECT_EQ(r.endPage[1], 0);
  std::string out = paxtest::ReadAll(spec.output);
  int pages = 0;
  switch (kind.reader) {
    case kindpages::Reader::kCsv:
      for (const auto& e : std::filesystem::directory_iterator(spec.home + "/pdf"))
        out += paxtest::ReadAll(e.path());
      EXPECT_EQ(out.find("REFUSED"), std::string::npos) << out;
      EXPECT_NE(out.find("GOOD"), std::string::npos) << out;
      return;
    case kindpages::Reader::kDecoder: {
      pdl::Decoded d = kind.decode(out);
      ASSERT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
      pages = static_cast<int>(d.pages.size());
      break;
    }
    case kindpages::Reader::kGhostscript: {
      home.WriteFile("job.ps", kindpages::PostScriptOf(out));
      paxtest::ToolResult gs = paxtest::RunTool(
          {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", home.Path("job.ps")});
      ASSERT_EQ(gs.exit_code, 0) << gs.err;
      for (size_t at = 0; (at = gs.err.find("%%BoundingBox", at)) != std::string::npos; ++at)
        ++pages;
      break;
    }
    case kindpages::Reader::kPdftoppm: {
      paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", spec.output});
      ASSERT_EQ(info.exit_code, 0) << info.err;
      const size_t at = info.out.find("Pages:");
      ASSERT_NE(at, std::string::npos);
      pages = atoi(info.out.c_str() + at + 6);
      break;
    }
  }
  EXPECT_EQ(pages, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedForm, ::testing::ValuesIn(kindpages::Kinds()),
                         [](const auto& info) { return std::string(info.param.backend); });

// A field of 301 occurrences (RpCnt 300): RPID names occurrences 0 to 255 only, so 256 to 301
// could never be filled, yet were dropped with 0 under the default [Debug] BackStatus. Now
// they, and 302 past the field, answer -22 and print nothing; 255 prints. A plain KysOut on
// the field after them is dropped as before, with 0 (it names no occurrence). pdftotext reads
// the page.
TEST(RepeatedField, OccurrencesPast255Answer22AndPrintNothing) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  paxtest::TempHome home;
  home.WriteIni("REP.FRM", kPage + "\n" +
                               "Field 1 F 0 10 1 1 1 1 2600 0 400 100 60 0 0 0 0 0 0 0 0 0 0 0 "
                               "\"\" \"\" \"\" \"1\" -1 0 0 0 300 1 10 \"\" 0\n");
  printjob::Page page;
  page.form = home.Path("REP.FRM");
  page.values = {{"F", 255, "Y255"}, {"F", 256, "X256"}, {"F", 301, "X301"},
                 {"F", 302, "X302"}, {"F", 0, "PLAIN"}};
  printjob::JobSpec spec;
  spec.home = home.Path("job");
  spec.output = home.Path("rep.pdf");
  spec.pages = {page};
  const printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_EQ(r.setForm, (std::vector<int>{0}));
  EXPECT_EQ(r.fields, (std::vector<int>{0, -22, -22, -22, 0}));
  ASSERT_EQ(r.endPage, (std::vector<int>{0}));
  paxtest::ToolResult text = paxtest::RunTool({"pdftotext", spec.output, "-"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  // The characters are spread over the field's width: the words, their blanks left out.
  std::string words;
  for (char c : text.out)
    if (!isspace(static_cast<unsigned char>(c))) words += c;
  EXPECT_EQ(words, "Y255");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormStatus, ::testing::ValuesIn(kFormKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
