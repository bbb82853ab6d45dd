// The attribute and calculation calls end to end: application calls in, pages out through the
// test back-end. Every one of the 26 attribute items in ATTR and ATTN form lands on its own
// occurrence only (on the rendered page and in the writer trace), out-of-range values are
// refused, underlines appear where they belong, and a form with calc and edit formulas prints
// what the formula library computes, the same in both number builds.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "printapi/attributes.h"
#include "printapi/printapi.h"
#include "rendered_session.h"

namespace {

using apitest::RenderedSessionTest;

using apitest::Pbm;

struct FieldSpec {
  std::string name;
  int keta = 10, x = 400, end = 780, y = 200, hensyu = 0, ds = 0, rpcnt = 0, pitch = 0;
  std::string edit{}, calc{};
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string FieldLine(int n, const FieldSpec& f) {
  return "Field " + std::to_string(n) + " " + f.name + " 0 " + std::to_string(f.keta) +
         " 1 1 1 1 " + std::to_string(f.end) + " 0 " + std::to_string(f.x) + " " +
         std::to_string(f.y) + " 105 0 0 0 0 0 0 0 0 0 0 " + std::to_string(f.hensyu) + " " +
         Quoted(f.edit) + " " + Quoted(f.calc) + " \"\" \"1\" -1 0 " + std::to_string(f.ds) +
         " 0 " + std::to_string(f.rpcnt) + " 1 " + std::to_string(f.pitch) + " \"\" 0\n";
}

std::string Form(const std::vector<FieldSpec>& fields) {
  std::string form = "Page 2 0 0 0 0 0 1 1 \"T\"\n";
  for (size_t i = 0; i < fields.size(); ++i) form += FieldLine(static_cast<int>(i) + 1, fields[i]);
  return form;
}

class AttributeJobTest : public RenderedSessionTest {
 protected:
  void SetUp() override {
    RenderedSessionTest::SetUp();
    // Both formula libraries keep one evaluator block per load that their unload does not
    // free; holding them loaded for the whole run keeps that block reachable for the leak
    // checker.
    static const bool pinned = [this] {
      for (const char* name : {"libcalclib.so", "libcalcmpl.so"})
        dlopen((libdir_ + "/" + name).c_str(), RTLD_NOW);
      return true;
    }();
    (void)pinned;
  }
  void Open(const std::vector<FieldSpec>& fields, const std::string& extra = "") {
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]"
                  "\nSpoolMethod=1\n" +
                      extra);
    home.WriteIni("WIN.INI", "[Devices]\nTESTPR=zev," + home.Path("out.prn") + "\n");
    home.WriteIni("F.FRM", Form(fields));
    handle_ = KyInit();
    ASSERT_GT(handle_, 0);
    ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
  }
  // The writer's field operations of the last page: "field,repeat" -> its trace text.
  std::map<std::string, std::string> Drawn() const {
    std::map<std::string, std::string> out;
    for (const auto& l : FullTrace()) {
      if (l.entry != "D_FieldSubXXXX") continue;
      int field = 0, slot = 0, repeat = 0;
      sscanf(l.arg.c_str(), "%d,%d,%d", &field, &slot, &repeat);
      out[std::to_string(field) + "," + std::to_string(repeat)] = l.arg.substr(l.arg.find(' '));
    }
    return out;
  }
  int handle_ = 0;
};

// S: single at y 200; R: three occurrences at y 800, 1400, 2000 (pitch 600).
const std::vector<FieldSpec> kAttrForm = {{"S"}, {"R", 10, 400, 780, 800, 0, 0, 2, 600}};
// The bands of the page: S, then each occurrence of R.
const int kBands[4][2] = {{150, 750}, {750, 1350}, {1350, 1950}, {1950, 2550}};

struct ItemRow {
  const char* item;
  const char* good;  // null: refused whatever the value
  const char* bad;   // null: no value is out of range
  bool visible;      // changes the occurrence on this back-end's page
};
const ItemRow kItems[] = {
    {"ZenFont", "1", "2", false},       {"HanFont", "4", "5", false},
    {"Size", "21", "97", true},         {"Keta", "5", "0", true},
    {"TateBai", "2", "5", true},        {"YokoBai", "2", "1.5", true},
    {"Meido", "100", "50", false},      {"Bold", "1", "2", false},
    {"Italic", "1", "2", false},        {"OutLine", "1", "2", false},
    {"Shadow", "1", "2", false},        {"Hensyu", "1", nullptr, true},
    {"DataStyle", "1", "2", true},      {"Direction", "1", "2", true},
    {"Rotation", "90", "45", false},    {"Calc", "1+1", nullptr, false},
    {"Edit", "\"ZZ\"", nullptr, true},  {"Lock", "1", "2", false},
    {"HanZen", "1", "2", false},        {"UnderLine", "(0,4,1)", "(0,4,9)", true},
    {"LinkField", "R", nullptr, false}, {"X", "700", nullptr, true},
    {"Y", "3000", nullptr, true},       {"Tsuzuri", "0", nullptr, true},
    {"Palette", nullptr, "1", false},   {"Paint", nullptr, "1", false},
};
static_assert(sizeof(kItems) / sizeof(kItems[0]) == 26);

TEST_F(AttributeJobTest, EveryItemInBothFormsLandsOnItsOccurrenceOnly) {
  Open(kAttrForm);
  auto send = [&] {
    ASSERT_EQ(KysOut(handle_, "S", "ABCDEFGH"), 0);
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(KysOutn(handle_, "R", k, "ABCDEFGH"), 0);
  };
  send();
  ASSERT_EQ(KyEndPage(handle_), 0);
  Pbm base = Page(1);
  auto base_drawn = Drawn();
  ASSERT_EQ(base_drawn.size(), 4u);
  int page = 1;
  for (int form = 0; form < 2; ++form) {
    for (const ItemRow& c : kItems) {
      SCOPED_TRACE(std::string(form ? "ATTN " : "ATTR ") + c.item);
      ClearTrace();
      send();
      int target = form ? 2 : 0;  // band: S, or R's second occurrence
      std::string key = form ? "1,1" : "0,0";
      auto attr = [&](const char* value) {
        std::string text = std::string(c.item) + "=" + value;
        return form ? KyAttributen(handle_, "R", 2, text.c_str())
                    : KyAttribute(handle_, "S", text.c_str());
      };
      if (c.bad) {
        EXPECT_EQ(attr(c.bad), -122);
      }
      if (c.good) {
        EXPECT_EQ(attr(c.good), 0);
      }
      ASSERT_EQ(KyEndPage(handle_), 0);
      Pbm p = Page(++page);
      auto drawn = Drawn();
      for (int b = 0; b < 4; ++b) {
        bool changed = p.Band(kBands[b][0], kBands[b][1]) != base.Band(kBands[b][0], kBands[b][1]);
        EXPECT_EQ(changed, b == target && c.visible) << "band " << b;
      }
      for (const auto& [k, v] : base_drawn)
        if (k != key) {
          EXPECT_EQ(drawn[k], v) << "occurrence " << k << " as the form has it";
        }
    }
  }
}

TEST_F(AttributeJobTest, GetAttributeAndWrongCalls) {
  Open(kAttrForm);
  char out[256] = {};
  EXPECT_EQ(KyGetAttribute(handle_, "S", "Size", out), 0);
  EXPECT_STREQ(out, "10.5");
  EXPECT_EQ(KyGetAttribute(handle_, "S", "Keta", out), 0);
  EXPECT_STREQ(out, "10");
  EXPECT_EQ(KyGetAttribute(handle_, "NOSUCH", "Size", out), -120);
  EXPECT_EQ(KyGetAttribute(handle_, "S", "Nope", out), -121);
  EXPECT_EQ(KyGetAttribute(handle_, "S", "Size", nullptr), -123);  // no row of its own
  EXPECT_EQ(KyGetAttribute(handle_, "s", "sIZE", out), 0);        // names in any case
  EXPECT_STREQ(out, "10.5");
  EXPECT_EQ(KyGetAttribute(handle_ + 1, "S", "Size", out), -1);
  EXPECT_EQ(KyAttribute(handle_ + 1, "S", "Bold=1"), -1);
  EXPECT_EQ(KyAttributen(handle_, "R", 4, "Bold=1"), -22);  // R has three occurrences
  EXPECT_EQ(KyAttribute(handle_, "S", std::string(600, 'x').c_str()), -40);  // over 511 bytes
  EXPECT_EQ(KyAttribute(handle_, "NOSUCH", "Bold=1"), -120);
}

// A refused item costs only itself: the data already sent, the other items of the command and
// the fields sent after it all print, and the page ends cleanly.
TEST_F(AttributeJobTest, RefusedItemKeepsTheRecordsOtherData) {
  Open(kAttrForm);
  const struct {
    const char* text;
    int status;
    bool moved;  // an accepted X item follows the refused one
  } cases[] = {{"FUNC=F(A,B)", -121, false},
               {"FUNC=F(A,B),X=700", -121, true},
               {"TateBai=5", -122, false},
               {"Palette=1,X=700", -122, true}};
  ASSERT_EQ(KysOut(handle_, "S", "ABCDEFGH"), 0);
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(KysOutn(handle_, "R", k, "ABCDEFGH"), 0);
  ASSERT_EQ(KyEndPage(handle_), 0);
  auto base = Drawn();
  ASSERT_EQ(base.size(), 4u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ClearTrace();
    ASSERT_EQ(KysOut(handle_, "S", "ABCDEFGH"), 0);
    ASSERT_EQ(KysOutn(handle_, "R", 1, "ABCDEFGH"), 0);
    EXPECT_EQ(KyAttribute(handle_, "S", c.text), c.status);
    EXPECT_EQ(KyAttributen(handle_, "R", 2, c.text), c.status);
    // The repeat forms keep an earlier status in place.
    EXPECT_EQ(KysOutn(handle_, "R", 2, "ABCDEFGH"), c.status);
    EXPECT_EQ(KysOutn(handle_, "R", 3, "ABCDEFGH"), c.status);
    EXPECT_EQ(KyEndPage(handle_), 0);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 4u) << "every occurrence sent is drawn";
    for (const auto& [k, v] : base)
      EXPECT_EQ(drawn[k].substr(drawn[k].find(" text=")), v.substr(v.find(" text="))) << k;
    // The accepted items of the same command still apply.
    EXPECT_EQ(drawn["0,0"] != base["0,0"], c.moved);
    EXPECT_EQ(drawn["1,1"] != base["1,1"], c.moved);
  }
}

// An attribute that an edit formula's result carries between markers is refused the same
// way: the marked run leaves the text and the rest of the field and the page print.
TEST_F(AttributeJobTest, RefusedItemInAnEditResultKeepsTheText) {
  FieldSpec marked{"M"};
  marked.edit = "M + \"<<FUNC=1,X=700>>\"";
  Open({{"S"}, marked}, "[ReportWriter]\nAttributeMarker=<< >>\n");
  ASSERT_EQ(KysOut(handle_, "S", "ABC"), 0);
  ASSERT_EQ(KysOut(handle_, "M", "DEF"), 0);
  ClearTrace();
  ASSERT_EQ(KyEndPage(handle_), 0);
  auto drawn = Drawn();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn["0,0"].find("text=ABC"), std::string::npos) << drawn["0,0"];
  EXPECT_NE(drawn["1,0"].find("x=700 "), std::string::npos) << drawn["1,0"];
  EXPECT_EQ(drawn["1,0"].substr(drawn["1,0"].find(" text=")), " text=DEF");
}

TEST_F(AttributeJobTest, UnderlinesOfEveryKindAndBothExtents) {
  for (int area = 0; area < 2; ++area) {
    SCOPED_TRACE(area ? "characters" : "whole field");
    Open(kAttrForm, "[Attribute]\nUnderLineArea=" + std::to_string(area) + "\n");
    // Kinds 1..5 on S and R's three occurrences (kind 5 on S of a second page).
    for (int kind = 1; kind <= 5; ++kind) {
      SCOPED_TRACE(kind);
      ASSERT_EQ(KysOut(handle_, "S", "  AB"), 0);
      std::string spec = "UnderLine=(0,8," + std::to_string(kind) + ")";
      ASSERT_EQ(KyAttribute(handle_, "S", spec.c_str()), 0);
      ASSERT_EQ(KyEndPage(handle_), 0);
      Pbm p = Page(kind);  // the page count starts again with each load
      // Size 105: h 58, w 29, q 7, c 8. The whole field runs x 400..780; the characters
      // from A (400 + 2 x 39 = 478) to the end of B (478 + 29 + 10 + 29 = 546).
      int x0 = area ? 478 : 400, x1 = area ? 546 : 780;
      std::vector<int> ys;
      if (kind == 1) ys = {200 + 58 + 8};
      if (kind == 2) ys = {200 - 8};
      if (kind == 3) ys = {266, 200 + 58 + 7 + 11};
      if (kind == 4) ys = {192, 200 - 7 - 11};
      if (kind == 5) ys = {200 + 29 - 3 - 4, 200 + 29 + 3 + 4};
      for (int y : ys) {
        EXPECT_GT(p.BlackIn(x0 + 8, y, x1 - 8, y + 8), (x1 - x0 - 16) / 4) << "line at y " << y;
        EXPECT_EQ(p.BlackIn(x0 - 40, y, x0 - 8, y + 8), 0) << "nothing before the line " << y;
        EXPECT_EQ(p.BlackIn(x1 + 8, y, x1 + 40, y + 8), 0) << "nothing after the line " << y;
      }
    }
    KyQuit(handle_);
  }
}

// Calc and edit formulas: totals over repeats, FORMAT, IF, dates and page numbers.
const std::vector<FieldSpec> kFormulaForm = {
    {"A", 10, 400, 780, 200, 0, 1, 3, 100},
    {"TOTAL", 10, 400, 780, 700, 0, 1, 0, 0, "FORMAT(TOTAL, \"ZZ9.99\")", "PSUM(A)"},
    {"BIG", 10, 400, 780, 850, 0, 1, 0, 0, "IF(BIG > 10, \"LARGE\", \"SMALL\")", "TOTAL * 2"},
    {"D", 10, 400, 780, 1000, 0, 0, 0, 0, "ADATE(CTOD(D), 16)"},
    {"PG", 10, 400, 780, 1150, 0, 0, 0, 0, "PAGE()"},
    {"NOTE", 10, 400, 780, 1300},
};

std::map<int, std::string> Texts(const std::map<std::string, std::string>& drawn) {
  std::map<int, std::string> out;
  for (const auto& [k, v] : drawn) {
    int field = atoi(k.c_str());
    if (field == 0) continue;
    out[field] = v.substr(v.find(" text=") + 6);
  }
  return out;
}

TEST_F(AttributeJobTest, FormulasPrintWhatTheLibraryComputesInBothNumberBuilds) {
  const std::map<int, std::string> expected = {
      // TOTAL and BIG are numeric fields: their texts are placed to the right of Keta 10.
      {1, "      7.75"},
      {2, "     LARGE"},
      {3, "20270101"},
      {4, "5"},
      {5, "as sent"}};
  std::vector<std::string> pages;
  for (const char* mpl : {"False", "True"}) {
    SCOPED_TRACE(mpl);
    Open(kFormulaForm, std::string("[Vuzed]\nUseMPL=") + mpl + "\n");
    ASSERT_EQ(KySetPageCount(handle_, 5, 1), 0);
    ASSERT_EQ(KysOutn(handle_, "A", 1, "1.5"), 0);
    ASSERT_EQ(KysOutn(handle_, "A", 2, "2"), 0);
    ASSERT_EQ(KysOutn(handle_, "A", 4, "4.25"), 0);  // the third repeat stays empty
    ASSERT_EQ(KysOut(handle_, "D", "20261216"), 0);
    ASSERT_EQ(KysOut(handle_, "NOTE", "as sent"), 0);
    ClearTrace();
    ASSERT_EQ(KyEndPage(handle_), 0);
    EXPECT_EQ(Texts(Drawn()), expected);
    pages.push_back(Page(1).Band(0, 1500));
    KyQuit(handle_);
    std::filesystem::remove_all(pages_);
    std::filesystem::create_directories(pages_);
  }
  EXPECT_EQ(pages[0], pages[1]) << "calclib and calcmpl print the same page";
}

TEST_F(AttributeJobTest, CalcModeSwitchesTheLibraryWithinTheSession) {
  Open(kFormulaForm);
  for (int choice : {1, 0}) {
    SCOPED_TRACE(choice);
    ASSERT_EQ(KySetCalcMode(handle_, choice), 0);
    ASSERT_EQ(KySetForm(handle_, home.Path("F.FRM").c_str(), 1), 0);
    ASSERT_EQ(KysOutn(handle_, "A", 1, "0.1"), 0);
    ASSERT_EQ(KysOutn(handle_, "A", 2, "0.2"), 0);
    ClearTrace();
    ASSERT_EQ(KyEndPage(handle_), 0);
    EXPECT_EQ(Texts(Drawn())[1], "      0.30");
  }
  EXPECT_EQ(KySetCalcMode(handle_ + 1, 1), -1);
  EXPECT_EQ(KySetPageCount(handle_ + 1, 1, 1), -1);
}

}  // namespace
