// The formula binding with the real formula libraries: loading by FCLB, the calc and edit
// passes over a small form (totals over repeats, FORMAT, IF, dates, page numbers) in both
// number builds, the callback's answers, overrides, attribute markers and every failure that
// must give a status rather than a crash or silence.
#include "engine/formula_binding.h"

#include <cstring>

#include "attr_fixture.h"
#include "engine/field_output.h"
#include "engine/status.h"
#include "platform/module.h"

namespace {

using attrtest::AttrTest;

// Both formula libraries keep one evaluator block per load that their unload does not free.
// Holding them loaded for the whole run keeps that block reachable, so the leak checker sees
// only what the binding itself might lose.
void PinFormulaLibraries() {
  static const bool pinned = [] {
    for (const char* name : {"calclib", "calcmpl"})
      plat::LoadModule(name, reinterpret_cast<const void*>(&engine::LoadVuzedDLL));
    return true;
  }();
  (void)pinned;
}

class FormulaTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    PinFormulaLibraries();
    engine::ResetFormulaState();
  }
  void TearDown() override {
    engine::ResetFormulaState();
    engine::SetFormulaLayoutHooks(nullptr);
    AttrTest::TearDown();
  }
  void Name(int f, const char* name) { snprintf(F(f).Name, sizeof F(f).Name, "%s", name); }
  void Calc(int f, const char* formula) { snprintf(F(f).Calc, sizeof F(f).Calc, "%s", formula); }
  void Edit(int f, const char* formula) { snprintf(F(f).Edit, sizeof F(f).Edit, "%s", formula); }
  void Pages() {
    engine::CalcFieldFormulas();
    engine::EditFieldFormulas();
  }
  // A: RpCnt 3 numeric (slots 0-3); TOTAL, BIG numeric; D a date text; PG; NOTE plain.
  void Invoice() {
    Make({3, 0, 0, 0, 0, 0});
    const char* names[] = {"A", "TOTAL", "BIG", "D", "PG", "NOTE"};
    for (int i = 0; i < 6; ++i) Name(i, names[i]);
    F(0).DataStyle = F(1).DataStyle = F(2).DataStyle = 1;
    SetSlot(0, "1.5");
    SetSlot(1, "2");
    SetSlot(3, "4.25");  // slot 2 (the third repeat) stays empty: PSUM skips it
    Calc(1, "PSUM(A)");
    Edit(1, "FORMAT(TOTAL, \"ZZ9.99\")");
    Calc(2, "TOTAL * 2");
    Edit(2, "IF(BIG > 10, \"LARGE\", \"SMALL\")");
    SetSlot(6, "20261216");
    Edit(3, "ADATE(CTOD(D), 16)");
    Edit(4, "PAGE()");
    SetSlot(8, "as sent");
  }
  // V: RpCnt 2 numeric 1, 2, 3 (slots 0-2); S (RpCnt repeats) computes SUM(V).
  void SumOfRepeats(int repeats) {
    Make({2, repeats});
    Name(0, "V");
    Name(1, "S");
    F(0).DataStyle = F(1).DataStyle = 1;
    SetSlot(0, "1");
    SetSlot(1, "2");
    SetSlot(2, "3");
    Calc(1, "SUM(V)");
    ASSERT_EQ(Run("/{FCLB 0}/"), 0);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (int s = 0; s < 9; ++s) out.push_back(Slot(s));
    return out;
  }
};

TEST_F(FormulaTest, FclbLoadsEitherLibraryByItsChoice) {
  EXPECT_EQ(Run("/{FCLB -1}/"), 0);  // no earlier choice: nothing to load
  EXPECT_FALSE(engine::FormulaLibraryBound());
  EXPECT_EQ(Run("/{FCLB 0}/"), 0);
  EXPECT_TRUE(engine::FormulaLibraryBound());
  EXPECT_EQ(engine::FormulaNumberMode(), 0);
  EXPECT_EQ(Run("/{FCLB 1}/"), 0);
  EXPECT_EQ(engine::FormulaNumberMode(), 1);
  EXPECT_EQ(Run("/{FCLB -1}/"), 0);  // the last choice again
  EXPECT_EQ(engine::FormulaNumberMode(), 1);
  EXPECT_EQ(Run("/{FCLB 7}/"), 0);  // outside 0..1: nothing happens
  EXPECT_TRUE(engine::FormulaLibraryBound());
  EXPECT_EQ(Run("/{FCLB }/"), 0);  // no argument: calclib
  EXPECT_EQ(engine::FormulaNumberMode(), 0);
}

TEST_F(FormulaTest, InvoiceInBothNumberBuildsGivesTheSameTexts) {
  const std::vector<std::string> expected = {"1.5",   "2",        "",  "4.25",   "  7.75",
                                             "LARGE", "20270101", "5", "as sent"};
  for (int choice = 0; choice < 2; ++choice) {
    SCOPED_TRACE(choice ? "calcmpl" : "calclib");
    Invoice();
    ASSERT_EQ(Run("/{FCLB " + std::to_string(choice) + "}/"), 0);
    char result[256] = {};
    EXPECT_EQ(engine::VuzedCallEntry("Page(5,1)", result), 0);
    EXPECT_STREQ(result, "5");
    engine::ResetEngineStatus();
    Pages();
    EXPECT_EQ(engine::EngineStatus(), 0);
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(slots_[5].ResultExist, 1);  // BIG's calc result is kept for the page
    TearDown();
    SetUp();
  }
}

TEST_F(FormulaTest, CalcSwitchGatesTheFormulasInSubFormModeOnly) {
  static bool subform = false;
  engine::FormulaLayoutHooks hooks;
  hooks.subform_used = [] { return subform; };
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    Invoice();
    engine::SetFormulaLayoutHooks(&hooks);
    ASSERT_EQ(Run("/{FCLB 0}/"), 0);
    subform = mode > 0;
    Run(mode == 2 ? "/{CALC 1}/" : "/{CALC 0}/");
    Pages();
    bool computed = mode != 1;
    EXPECT_EQ(Slot(6), computed ? "20270101" : "20261216") << "D";
    EXPECT_EQ(Slot(8), "as sent");
    TearDown();
    SetUp();
  }
}

// A field without repeats answers from its one slot also in SubForm mode while a repeat of
// another field is computed: repeat k of R never reads the k-th slot after K's (here NEXT's).
TEST_F(FormulaTest, PlainFieldAnswersItsOwnSlotWhileARepeatIsComputed) {
  static bool subform = false;
  engine::FormulaLayoutHooks hooks;
  hooks.subform_used = [] { return subform; };
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "SubForm mode" : "plain");
    Make({2, 0, 0});  // R: slots 0-2; K: slot 3; NEXT: slot 4
    Name(0, "R");
    Name(1, "K");
    Name(2, "NEXT");
    F(0).DataStyle = F(1).DataStyle = F(2).DataStyle = 1;
    Calc(0, "K * 2");
    SetSlot(3, "5");
    SetSlot(4, "100");
    engine::SetFormulaLayoutHooks(&hooks);
    ASSERT_EQ(Run("/{FCLB 0}/"), 0);
    subform = mode == 1;
    Run("/{CALC 1}/");
    engine::CalcFieldFormulas();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(slots_[k].ResultExist, 1) << k;
      EXPECT_EQ(slots_[k].Value, 10.0) << k;
    }
    subform = false;
    TearDown();
    SetUp();
  }
}

TEST_F(FormulaTest, OverridesReplaceTheFormulaOfTheirOccurrence) {
  Invoice();
  ASSERT_EQ(Run("/{FCLB 0}/"), 0);
  ASSERT_EQ(Run("/{ATTR BIG,Calc=TOTAL+1}/"), 0);
  ASSERT_EQ(Run("/{ATTR NOTE,Edit=\"OVER\"}/"), 0);
  engine::FieldRecord before = F(2);
  Pages();
  EXPECT_EQ(Slot(5), "SMALL");  // 8.75
  EXPECT_EQ(Slot(8), "OVER");
  EXPECT_EQ(memcmp(&before, &F(2), sizeof before), 0);
}

TEST_F(FormulaTest, CallbackAnswers) {
  Make({0, 1});
  Name(0, "N");
  Name(1, "R");
  F(0).DataStyle = 1;
  SetSlot(0, "12");
  ASSERT_EQ(Run("/{FCLB 0}/"), 0);
  char value[520] = {};
  uint16_t type = 0;
  EXPECT_EQ(engine::AppCallBackEntry(nullptr, "n", value, &type), 0);
  EXPECT_EQ(type, 2);
  EXPECT_STREQ(value, "12");
  slots_[0].ResultExist = 1;
  slots_[0].Value = 3.5;
  EXPECT_EQ(engine::AppCallBackEntry(nullptr, "N", value, &type), 0);
  EXPECT_EQ(type, 0x8002);
  double d = 0;
  memcpy(&d, value, 8);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(engine::AppCallBackEntry(nullptr, "N", nullptr, &type), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(engine::AppCallBackEntry(nullptr, "R", nullptr, &type), 0);
  EXPECT_EQ(type, 1);

  engine::ResetEngineStatus();
  EXPECT_EQ(engine::AppCallBackEntry(nullptr, "NOSUCH", value, &type), 0xFFFF);
  EXPECT_EQ(engine::EngineStatus(), -50);

  int question = 3;
  EXPECT_EQ(engine::AppCallBackEntry(&question, "", nullptr, &type), 0xFFFE);
  engine::State().overflow_p = 1;
  EXPECT_EQ(engine::AppCallBackEntry(&question, "", nullptr, &type), 0xFFFF);

  struct Paging {
    const char* name;
    int p;
    bool end_page;
    double value;
    uint16_t result;
  };
  for (const Paging& c : {Paging{"_PAGE_CNT", 0, true, 1, 0}, Paging{"_page_cnt", 3, true, 3, 0},
                          Paging{"_PREV_P", 2, true, 1, 0}, Paging{"_PREV_P", 1, true, 0, 0},
                          Paging{"_NEXT_P", 1, false, 1, 0}, Paging{"_NEXT_P", 1, true, 0, 0},
                          Paging{"_OTHER", 1, true, 0, 0xFFFF}}) {
    SCOPED_TRACE(c.name);
    engine::State().overflow_p = c.p;
    engine::State().fEndPage = c.end_page;
    EXPECT_EQ(engine::AppCallBackEntry(nullptr, c.name, value, &type), c.result);
    memcpy(&d, value, 8);
    EXPECT_EQ(d, c.value);
  }
}

TEST_F(FormulaTest, EmptyFieldsAnswerByFuncExecute) {
  for (int fe = 0; fe < 3; ++fe) {
    SCOPED_TRACE(fe);
    home.WriteIni("QZREPORT.INI", "[Vuzed]\r\nFuncExecute=" + std::to_string(fe) + "\r\n");
    Make({0, 0});
    Name(0, "E");
    Name(1, "OUT");
    Edit(1, "E + \"!\"");
    ASSERT_EQ(Run("/{FCLB 0}/"), 0);
    engine::ResetEngineStatus();
    SetSlot(1, "kept");
    Pages();
    // FuncExecute 2: the empty field fails the formula, which leaves the slot as it was and
    // is no error of the page.
    EXPECT_EQ(Slot(1), fe == 2 ? "kept" : "!");
    EXPECT_EQ(engine::EngineStatus(), 0);
    TearDown();
    SetUp();
  }
}

struct FailCase {
  const char* name;
  const char* calc;
  const char* edit;
  bool load;
  int status;
  const char* text;  // the field's text after the page
};
const FailCase kFailures[] = {
    {"calc does not compile", "1 +", "", true, -51, "9"},
    {"edit does not compile", "", "STR(", true, -60, "9"},
    {"edit that does not run keeps the text, no status", "", "REP(\"x\", 600)", true, 0,
     "9"},  // 1004 at run time
    {"unknown field", "", "NOSUCH + 1", true, -50, "9"},
    {"no formula library", "1 + 1", "", false, -32, "9"},
    {"no formula library, edit", "", "STR(1)", false, -32, "9"},
};

TEST_F(FormulaTest, FailuresGiveAStatus) {
  for (const FailCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    Make({0});
    Name(0, "X");
    F(0).DataStyle = 1;
    Calc(0, c.calc);
    Edit(0, c.edit);
    SetSlot(0, "9");
    if (c.load) {
      ASSERT_EQ(Run("/{FCLB 0}/"), 0);
    }
    engine::ResetEngineStatus();
    Pages();
    EXPECT_EQ(engine::EngineStatus(), c.status);
    EXPECT_EQ(Slot(0), c.text);
    TearDown();
    SetUp();
  }
}

TEST_F(FormulaTest, VuzedCallWithoutLibraryOrWithABadFormula) {
  char result[256] = "x";
  EXPECT_EQ(engine::VuzedCallEntry("Page(1,1)", result), -1);
  EXPECT_STREQ(result, "x");
  ASSERT_EQ(Run("/{FCLB 0}/"), 0);
  engine::ResetEngineStatus();
  EXPECT_EQ(engine::VuzedCallEntry("Page(1,", result), -1);
  EXPECT_EQ(engine::EngineStatus(), -60);
  EXPECT_EQ(engine::VuzedCallEntry("1 + 2", result), 0);  // a number: result untouched
  EXPECT_STREQ(result, "x");
}

// A formula compiled again is not compiled again only while nothing its code depends on could
// differ: the two libraries' codes differ (doubles against decimal texts), and a formula that
// names a field depends on the field's type.
TEST_F(FormulaTest, ACompileIsReusedOnlyForTheSameLibraryAndNoFieldNamed) {
  Make({0});
  Name(0, "N");
  F(0).DataStyle = 1;
  SetSlot(0, "12");
  char result[256] = {};
  for (const char* choice : {"/{FCLB 0}/", "/{FCLB 1}/", "/{FCLB 0}/"}) {
    SCOPED_TRACE(choice);
    ASSERT_EQ(Run(choice), 0);
    for (int twice = 0; twice < 2; ++twice) {
      result[0] = '\0';
      EXPECT_EQ(engine::VuzedCallEntry("Page(5,1)", result), 0);
      EXPECT_STREQ(result, "5");
    }
  }
  engine::ResetEngineStatus();
  EXPECT_EQ(engine::VuzedCallEntry("N + 1", result), 0);
  F(0).DataStyle = 0;  // now a text: adding a number to it is refused
  EXPECT_EQ(engine::VuzedCallEntry("N + 1", result), -1);
  EXPECT_EQ(engine::EngineStatus(), -60);
}

TEST_F(FormulaTest, KetaOverrideOfAFieldWithoutKetaIsRefused) {
  Make({0});
  Name(0, "K");
  F(0).Keta = 0;
  F(0).X = 100;
  F(0).EndPos = 100;
  Edit(0, "\"AB\"");
  ASSERT_EQ(Run("/{FCLB 0}/"), 0);
  ASSERT_EQ(Run("/{ATTR K,Keta=5}/"), 0);
  engine::ResetEngineStatus();
  engine::CalcFieldFormulas();
  engine::EditFieldFormulas();  // divided by the old Keta 0 before
  EXPECT_EQ(engine::EngineStatus(), -122);
  EXPECT_EQ(Slot(0), "AB");
}

TEST_F(FormulaTest, AttributeMarkersBecomeEntries) {
  struct MarkerCase {
    const char* marker;
    const char* edit;
    const char* text;
    std::vector<std::string> entries;
  };
  const MarkerCase cases[] = {
      {"<< >>", "\"ABC<<Bold=1>>\"", "ABC", {"7=1\n"}},
      {"<< >>", "\"A<<Bold=1>>B<<Italic=1,Size=12>>C\"", "ABC", {"7=1\n", "8=1\n", "2=12\n"}},
      {"<< >>", "\"A<<Calc=1>>\"", "A", {}},  // Calc and Edit are refused (-121)
      {"<< >>", "\"A<<Bold=7>>\"", "A", {}},  // a bad value is refused (-122)
      {"##", "\"AB##Bold=1\"", "AB", {"7=1\n"}},
      {"", "\"AB<<Bold=1>>\"", "AB<<Bold=1>>", {}},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.edit);
    home.WriteIni("QZREPORT.INI",
                  std::string("[ReportWriter]\r\nAttributeMarker=") + c.marker + "\r\n");
    Make({0});
    Name(0, "M");
    Edit(0, c.edit);
    ASSERT_EQ(Run("/{FCLB 0}/"), 0);
    engine::ResetEngineStatus();
    Pages();
    EXPECT_EQ(Slot(0), c.text);
    EXPECT_EQ(EntriesOf(0), c.entries);
    TearDown();
    SetUp();
  }
}

TEST_F(FormulaTest, GrandTotalRunsOverTheRepeatsOfEachPage) {
  // SUM is the running total: without overflow it answers the page's own sum.
  SumOfRepeats(0);
  Edit(1, "STR(S)");
  Pages();
  EXPECT_EQ(Slot(3), "6");
}

// On a page of an overflow run that is not the last, a single field's running total is not final and keeps no
// result; each repeat of a repeated field keeps its own.
TEST_F(FormulaTest, RunningTotalBeforeTheLastPage) {
  for (int repeats : {0, 1}) {
    SCOPED_TRACE(repeats);
    SumOfRepeats(repeats);
    engine::State().overflow_p = 1;  // an overflow run: SUM is the running total
    engine::State().fEndPage = false;
    engine::CalcFieldFormulas();
    for (int k = 0; k <= repeats; ++k) EXPECT_EQ(slots_[3 + k].ResultExist, repeats) << k;
    TearDown();
    SetUp();
  }
}

}  // namespace
