// Where the layout meets the link fields and the formulas: a growing field splits at the
// [LinkField] Delimiter entries as a linked field would; the formula of a Record occurrence
// reaches the occurrences of its own stretch of Records (a footer sums the details since the
// previous footer, a detail reads its own Record); the next form that a page's Page line
// names, loaded by printapi in the middle of the page loop (KySetForm mode 7).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/formula_binding.h"
#include "layout_fixture.h"
#include "platform/module.h"
#include "printapi/printapi.h"

namespace layouttest {
namespace {

// A field line with other values in some tokens (index -> token text).
std::string WithTokens(std::string line, const std::map<int, std::string>& tokens) {
  std::istringstream in(line);
  std::vector<std::string> tok;
  for (std::string t; in >> t;) tok.push_back(t);
  for (const auto& [at, text] : tokens) tok[static_cast<size_t>(at)] = text;
  std::string out;
  for (const std::string& t : tok) out += (out.empty() ? "" : " ") + t;
  return out + "\n";
}

class Links : public LayoutTest {};

TEST_F(Links, GrowingFieldSplitsAtTheDelimiters) {
  struct Case {
    const char* name;
    const char* delimiter;
    int keta;
    const char* data;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"plain: dropped", "7C", 10, "AB|CDE|F", {"AB", "CDE", "F"}},
      {"front: ends the line", "/7C", 10, "AB|CDE|F", {"AB|", "CDE|", "F"}},
      {"back: starts the next line", "7C/", 10, "AB|CDE|F", {"AB", "|CDE", "|F"}},
      {"two bytes", "2B2B", 10, "AB++CD", {"AB", "CD"}},
      {"list order at one position", "7C7C,7C", 10, "A||B|C", {"A", "B", "C"}},
      // Past the digit count the field cuts at its Keta first.
      {"beyond Keta", "7C", 4, "ABCDEF|G", {"ABCD", "EF", "G"}},
      // The trail byte 0x7C of a double-byte character is no delimiter.
      {"trail byte",
       "7C",
       10,
       "\x82\x7C"
       "AB|C",
       {"\x82\x7C"
        "AB",
        "C"}},
      // A front delimiter with nothing after it cuts nothing.
      {"front at the end", "/7C", 10, "AB|", {"AB|"}},
      // A back delimiter at the start of the rest starts that line: no empty lines, no loop.
      {"back at the start", "23,7C/", 10, "|AB|CD", {"|AB", "|CD"}},
      {"no delimiter text", "", 4, "AB|CDEFG", {"AB|C", "DEFG"}},
      // An odd number of digits is a bad text: the field splits at its Keta only.
      {"bad text", "7C0", 4, "AB|CDEFG", {"AB|C", "DEFG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteIni("QZREPORT.INI", std::string("[LinkField]\nDelimiter=") + c.delimiter + "\n");
    std::string f = PageLine();
    f += SubFormLine({"S", 0, 1000, 2000, 3000});
    f += RecordLine({"R", 0, 0, 2000, 100});
    f += FieldLine("NOTE", c.keta, 100, 1010, 0, "NOTE");
    ASSERT_EQ(Load(f), 0);
    Send("/{SUBF S}/");
    ASSERT_EQ(Recs("R"), 0);
    Field("NOTE", c.data);
    const int p = 59;  // one field height
    EXPECT_EQ(engine::Layout().pending_growth, static_cast<int>(c.lines.size() - 1) * p);
    Send("/{EOFD}/");
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].Texts("NOTE"), c.lines);
    EXPECT_TRUE(Geometry() == as_read_);
    TearDown();
    SetUp();
  }
}

// --- Occurrences seen from the field computed ------------------------------------------------

// Details D (ITEM, AMOUNT) and a footer F (TOTAL) in one SubForm: D D D F D D F.
std::string LedgerForm(const std::string& total_calc = "", const std::string& total_edit = "") {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 1000, 2000, 3000});
  f += RecordLine({"D", 0, 0, 2000, 100});
  f += FieldLine("ITEM", 6, 100, 1010);
  f += WithTokens(FieldLine("AMOUNT", 6, 600, 1010), {{31, "1"}});
  f += WithTokens(FieldLine("DOUBLE", 6, 1000, 1010),
                  {{31, "1"},
                   {26, Q(total_calc.empty() ? "" : "AMOUNT*2")},
                   {25, Q(total_edit.empty() ? "" : "STR(DOUBLE)")}});
  f += RecordLine({"F", 0, 100, 2000, 200});
  f += WithTokens(FieldLine("TOTAL", 6, 600, 1110),
                  {{31, "1"}, {26, Q(total_calc)}, {25, Q(total_edit)}});
  return f;
}

class Ledger : public Links {
 protected:
  void Fill() {
    Send("/{SUBF S}/");
    int n = 0;
    for (int amount : {1, 2, 3, 0, 10, 20, 0}) {
      if (amount == 0) {
        ASSERT_EQ(Recs("F"), 0);
        continue;
      }
      ASSERT_EQ(Recs("D"), 0);
      Field("ITEM", "I" + std::to_string(++n));
      Field("AMOUNT", std::to_string(amount));
    }
  }
  // The copies of a name on the page, in table order.
  std::vector<int> Copies(const char* name) {
    std::vector<int> out;
    const engine::EngineTables& t = engine::Tables();
    for (int i = 0; i < t.field.count; ++i)
      if (!t.field.rec[i].CopiedAway && t.field.rec[i].CopyNumber > 0 &&
          strcmp(t.field.rec[i].Name, name) == 0)
        out.push_back(i);
    return out;
  }
};

TEST_F(Ledger, FooterCountsTheDetailsSinceThePreviousFooter) {
  ASSERT_EQ(Load(LedgerForm()), 0);
  Fill();
  const std::vector<int> totals = Copies("TOTAL"), amounts = Copies("AMOUNT"),
                         items = Copies("ITEM");
  ASSERT_EQ(totals.size(), 2u);
  ASSERT_EQ(amounts.size(), 5u);
  int out = -1;
  EXPECT_EQ(engine::GetRefRecord("AMOUNT", totals[0], -1, &out), 3);
  EXPECT_EQ(out, amounts[2]);  // the last one counted
  EXPECT_EQ(engine::GetRefRecord("AMOUNT", totals[1], -1, &out), 2);
  EXPECT_EQ(out, amounts[4]);
  EXPECT_EQ(engine::GetRefRecord("AMOUNT", totals[1], 0, &out), 1);  // counted up to it
  EXPECT_EQ(out, amounts[3]);  // the first detail after the first footer
  // A detail reads the field of its own Record.
  EXPECT_EQ(engine::GetRefRecord("AMOUNT", items[1], -1, &out), 1);
  EXPECT_EQ(out, amounts[1]);
  // Nobody computing: every occurrence of the page.
  EXPECT_EQ(engine::GetRefRecord("AMOUNT", -1, -1, &out), 5);
  EXPECT_EQ(engine::GetRefRecord("NOSUCH", totals[1], -1, &out), 0);
}

void PinCalcLibrary() {
  static const bool pinned = [] {
    plat::LoadModule("calclib", reinterpret_cast<const void*>(&engine::LoadVuzedDLL));
    return true;
  }();
  (void)pinned;
}

// Through the formula library: each footer sums its own details, each detail doubles its own
// amount.
TEST_F(Ledger, FormulasOfRecordOccurrences) {
  PinCalcLibrary();
  engine::ResetFormulaState();
  ASSERT_EQ(Load(LedgerForm("PSUM(AMOUNT)", "STR(TOTAL)")), 0);
  ASSERT_EQ(Send("/{FCLB 0}/"), 0);
  Send("/{CALC 1}/");
  Fill();
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].Texts("TOTAL"), (std::vector<std::string>{"6", "30"}));
  EXPECT_EQ(Pages()[0].Texts("DOUBLE"), (std::vector<std::string>{"2", "4", "6", "20", "40"}));
  engine::ResetFormulaState();
}

// --- The next form after a page ---------------------------------------------------------------

std::string LibDir() { return plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Per page (Page_Out of the trace): the placed fields as "text@x,y".
std::vector<std::vector<std::string>> PlacedFields(const std::string& trace) {
  std::vector<std::vector<std::string>> pages;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Page_Out", 0) == 0) pages.emplace_back();
    if (line.rfind("D_FieldSubXXXX", 0) != 0 || pages.empty()) continue;
    size_t x = line.find(" x="), y = line.find(" y="), text = line.find("text=");
    if (x == std::string::npos || y == std::string::npos || text == std::string::npos) continue;
    pages.back().push_back(line.substr(text + 5) + "@" + std::to_string(atoi(&line[x + 3])) + "," +
                           std::to_string(atoi(&line[y + 3])));
  }
  return pages;
}

// A report form whose Page line names a next form: after its first page the engine has
// printapi load that form inside the running job (KySetForm mode 7), and the next page is
// laid out on it. Through the print API and the test back-end (standing in for a page printer's).
class NextForm : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    const char* old = getenv("PAXMERE_MODULE_PATH");
    old_path_ = old ? old : "";
    std::string modules = home.Path("modules");
    std::filesystem::create_directories(modules);
    ASSERT_TRUE(std::filesystem::exists(LibDir() + "/libtestout.so"));
    std::filesystem::create_symlink(LibDir() + "/libtestout.so", modules + "/libnpdlout.so");
    setenv("PAXMERE_MODULE_PATH", (modules + ":" + LibDir() + ":" + old_path_).c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", home.Path("trace.txt").c_str(), 1);
    setenv("PAXMERE_DETERMINISTIC", "1", 1);
    // The pages go as a RAW job to a printer whose port is a file.
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                  "SpoolMethod=1\n");
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
  }
  void TearDown() override {
    KyQuit(getpid());
    setenv("PAXMERE_MODULE_PATH", old_path_.c_str(), 1);
    for (const char* v :
         {"PAXMERE_MODULE_OVERRIDE", "PAXMERE_TESTOUT_TRACE", "PAXMERE_DETERMINISTIC"})
      unsetenv(v);
  }
  std::string old_path_;
};

TEST_F(NextForm, APageOfTheFirstFormLoadsTheNextForTheNextPage) {
  // FIRST: a header SubForm and a detail Record; its Page line names SECOND.
  std::string first = PageLine(1, home.Path("SECOND.FRM"));
  first += SubFormLine({"HEAD", 100, 100, 3000, 300});
  first += FieldLine("TITLE", 10, 200, 150);
  first += SubFormLine({"BODY", 100, 400, 3000, 1000});
  first += RecordLine({"DETAIL", 0, 0, 2900, 100});
  first += FieldLine("ITEM", 10, 150, 420);
  // SECOND: its own layout, no next form.
  std::string second = PageLine();
  second += SubFormLine({"LIST", 100, 2000, 3000, 3000});
  second += RecordLine({"ROW", 0, 0, 2900, 100});
  second += FieldLine("ITEM", 10, 500, 2020);
  second += FieldLine("NOTE", 10, 200, 1500);
  home.WriteIni("FIRST.FRM", first);
  home.WriteIni("SECOND.FRM", second);

  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("FIRST.FRM").c_str(), 1), 0);
  EXPECT_EQ(KySetSubForm(h, "HEAD"), 0);
  EXPECT_EQ(KysOut(h, "TITLE", "FIRSTPAGE"), 0);
  EXPECT_EQ(KySetSubForm(h, "BODY"), 0);
  for (const char* item : {"A1", "A2"}) {
    EXPECT_EQ(KySetRecord(h, "DETAIL", 0), 0);
    EXPECT_EQ(KysOut(h, "ITEM", item), 0);
  }
  EXPECT_EQ(KyEndPage(h), 0);
  // No KySetForm here: the page end loaded SECOND.
  EXPECT_EQ(KysOut(h, "NOTE", "SECONDPAGE"), 0);
  EXPECT_EQ(KySetSubForm(h, "LIST"), 0);
  for (const char* item : {"B1", "B2", "B3"}) {
    EXPECT_EQ(KySetRecord(h, "ROW", 0), 0);
    EXPECT_EQ(KysOut(h, "ITEM", item), 0);
  }
  EXPECT_EQ(KyEndPage(h), 0);
  // SECOND names no next form: it stays.
  EXPECT_EQ(KysOut(h, "NOTE", "THIRDPAGE"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_GE(KyQuit(h), 0);

  std::string trace = ReadAll(home.Path("trace.txt"));
  std::vector<std::vector<std::string>> pages = PlacedFields(trace);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"FIRSTPAGE@200,150", "A1@150,420", "A2@150,520"}));
  EXPECT_EQ(pages[1], (std::vector<std::string>{"SECONDPAGE@200,1500", "B1@500,2020", "B2@500,2120",
                                                "B3@500,2220"}));
  EXPECT_EQ(pages[2], (std::vector<std::string>{"THIRDPAGE@200,1500"}));
}

// A next form that cannot be read leaves the job without a form: the next page's data and page
// end get a status, and nothing is printed from freed tables.
TEST_F(NextForm, AMissingNextFormIsAStatusNotACrash) {
  std::string first = PageLine(1, home.Path("GONE.FRM"));
  first += SubFormLine({"BODY", 100, 400, 3000, 1000});
  first += RecordLine({"DETAIL", 0, 0, 2900, 100});
  first += FieldLine("ITEM", 10, 150, 420);
  home.WriteIni("FIRST.FRM", first);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("FIRST.FRM").c_str(), 1), 0);
  EXPECT_EQ(KySetSubForm(h, "BODY"), 0);
  EXPECT_EQ(KySetRecord(h, "DETAIL", 0), 0);
  EXPECT_EQ(KysOut(h, "ITEM", "A1"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  EXPECT_LT(KysOut(h, "ITEM", "B1"), 0);
  KyEndPage(h);
  KyQuit(h);
  std::vector<std::vector<std::string>> pages = PlacedFields(ReadAll(home.Path("trace.txt")));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"A1@150,420"}));
}


// A Record without room in a SubForm whose link leads nowhere answers as one without a link:
// the caller's page break waits for -133, whatever the link names. Mode -1 only asks.
TEST_F(NextForm, ARecordWithoutRoomAndNoContinuationAnswersNoRoom) {
  struct Case {
    const char* link;
    int mode;
    std::vector<int> statuses;  // the fourth Record of pitch 100 in a SubForm 300 high
  } cases[] = {
      {"", 0, {0, 0, 0, -133}},
      {"NOWHERE", 0, {0, 0, 0, -133}},
      {"NOWHERE", -1, {0, 0, 0, -133}},
      {"BODY2", -1, {0, 0, 0, 0}},  // a continuation exists: nothing placed, nothing switched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " mode " + std::to_string(c.mode));
    SubFormSpec body{"BODY", 100, 400, 3000, 700};
    body.link = c.link;
    std::string f = PageLine() + SubFormLine(body);
    f += RecordLine({"DETAIL", 0, 0, 2900, 100});
    f += FieldLine("ITEM", 10, 150, 420);
    f += SubFormLine({"BODY2", 100, 800, 3000, 1100});
    home.WriteIni("FORM.FRM", f);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetForm(h, home.Path("FORM.FRM").c_str(), 1), 0);
    EXPECT_EQ(KySetSubForm(h, "BODY"), 0);
    std::vector<int> got;
    for (int n = 0; n < 3; ++n) {
      got.push_back(KySetRecord(h, "DETAIL", 0));
      KysOut(h, "ITEM", ("I" + std::to_string(n)).c_str());
    }
    got.push_back(KySetRecord(h, "DETAIL", c.mode));
    EXPECT_EQ(got, c.statuses);
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_GE(KyQuit(h), 0);
    std::vector<std::vector<std::string>> pages = PlacedFields(ReadAll(home.Path("trace.txt")));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (std::vector<std::string>{"I0@150,420", "I1@150,520", "I2@150,620"}));
    unlink(home.Path("trace.txt").c_str());
  }
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// With [ReportWriter] FigToForm the figures of the one Record go into the form overlay and are
// repeated down the SubForm at the form read; with [Debug] Debug ON every repeated overlay
// line, box and text is logged, as the copies RECS makes are.
TEST_F(NextForm, FigureToFormLogsEachOverlayCopy) {
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
                "SpoolMethod=1\n[ReportWriter]\nFigToForm=1\n[Debug]\nDebug=ON\nOutput=File\n"
                "Level=255\nFileName=" +
                    home.Path("debug.log") + "\n");
  SubFormSpec s{"S", 100, 1000, 2100, 1500};
  s.edge = 1;
  std::string f = PageLine() + SubFormLine(s) + RecordLine({"R", 0, 0, 2000, 100});
  f += FieldLine("V", 5, 200, 1010);
  f += LineLine(100, 1050, 2100, 1050);
  f += BoxLine(1200, 1010, 1600, 1090);
  f += "Text 0 1 1 1 1 2000 0 1700 1010 105 0 0 0 0 0 0 0 0 0 0 \"CAP\" \"1\" 0 0 1 0 0 0 0\n";
  home.WriteIni("FORM.FRM", f);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetForm(h, home.Path("FORM.FRM").c_str(), 1), 0);
  EXPECT_GE(KyQuit(h), 0);
  std::istringstream log(ReadAll(home.Path("debug.log")));
  std::map<std::string, std::vector<std::string>> copies;  // by the line's head
  for (std::string line; std::getline(log, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    for (const char* head : {"fLINE copy ", "fBOX copy ", "fTEXT copy "}) {
      size_t at = line.find(head);
      if (at != std::string::npos) copies[head].push_back(line.substr(at));
    }
  }
  // Four copies below the Record (pitch 100 in a SubForm 500 high), each from the one
  // converted object 0.
  ASSERT_EQ(copies["fLINE copy "].size(), 4u);
  ASSERT_EQ(copies["fBOX copy "].size(), 4u);
  ASSERT_EQ(copies["fTEXT copy "].size(), 4u);
  EXPECT_EQ(copies["fLINE copy "][0],
            "fLINE copy Idx=[0]<--[1], Coord=[100,1150,2100,1150] <-- [100,1050,2100,1050]");
  EXPECT_EQ(copies["fBOX copy "][3],
            "fBOX copy Idx=[0]<--[4], Coord=[1200,1410,1600,1490] <-- [1200,1010,1600,1090]");
  EXPECT_EQ(copies["fTEXT copy "][1], "fTEXT copy Str=[CAP], Idx=[0]<--[2]");
}

}  // namespace
}  // namespace layouttest
