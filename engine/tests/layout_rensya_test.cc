// Repeated copies: a label sheet of 3 x 8 filled with 20 labels and ended by
// "/{RENSYA OUTPUT}/", with the remaining positions as empty copies or left bare; the grid
// order; separators; a full sheet printing at once; pitches of 0 refused with a status.
#include "engine/build.h"
#include "engine/work_tables.h"
#include "layout_fixture.h"

namespace layouttest {
namespace {

// Labels of 600 x 300 from (100, 100); the area 1800 x 2400 holds 3 columns and 8 rows.
std::string LabelForm(int order, int drop_rest, int separator, int x_pitch = 600,
                      int y_pitch = 300) {
  std::string f = PageLine();
  f += "RensyaInf " + std::to_string(order) + " " + std::to_string(x_pitch) + " " +
       std::to_string(y_pitch) + " 100 100 690 390 100 100 1900 2500 " + std::to_string(drop_rest) +
       " " + std::to_string(separator) + "\n";
  f += BoxLine(110, 110, 680, 380);  // after RensyaInf: a Box, not an overlay fBox
  f += FieldLine("NAME", 10, 150, 150);
  f += LineLine(50, 2600, 1950, 2600);  // outside the area: printed once
  return f;
}

class Labels : public LayoutTest {
 protected:
  void FillLabels(int n) {
    for (int k = 1; k <= n; ++k) {
      Field("NAME", "label" + std::to_string(k));
      Send("/{EOFD}/");
    }
  }
};

TEST_F(Labels, PartlyFilledSheetPrintsAtRensyaOutput) {
  struct Case {
    const char* name;
    int drop_rest;
    size_t boxes;
  } cases[] = {{"EmptyCopies", 0, 24}, {"DropRest", 1, 20}};
  for (const Case& c : cases) {
    Pages().clear();
    ASSERT_EQ(Load(LabelForm(0, c.drop_rest, 0x23)), 0) << c.name;
    FillLabels(20);
    EXPECT_TRUE(Pages().empty()) << c.name;
    EXPECT_EQ(Send("/{GETV 0}/"), 20) << c.name;
    Send("/{RENSYA OUTPUT}/");
    ASSERT_EQ(Pages().size(), 1u) << c.name;
    const Page& p = Pages()[0];
    std::vector<std::string> want;
    std::vector<std::pair<int, int>> where, got;
    for (int n = 0; n < 20; ++n) {
      want.push_back("label" + std::to_string(n + 1));
      where.push_back({150 + (n % 3) * 600, 150 + (n / 3) * 300});
    }
    for (const FieldOut& f : p.fields) got.push_back({f.x, f.y});
    std::sort(got.begin(), got.end(), [](auto a, auto b) {
      return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    std::vector<std::string> texts = p.Texts("NAME");
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
      return atoi(a.c_str() + 5) < atoi(b.c_str() + 5);
    });
    EXPECT_EQ(texts, want) << c.name;
    EXPECT_EQ(got, where) << c.name;
    EXPECT_EQ(p.boxes.size(), c.boxes) << c.name;
    // Separators: 2 vertical, 7 horizontal, type 3; and the line outside the area once.
    int separators = 0;
    for (const Drawn& l : p.lines) separators += l.kind == 3;
    EXPECT_EQ(separators, 9) << c.name;
    EXPECT_EQ(p.LinesAt(700, 100, 700, 2500), 1) << c.name;
    EXPECT_EQ(p.LinesAt(100, 2200, 1900, 2200), 1) << c.name;
    EXPECT_EQ(p.LinesAt(50, 2600, 1950, 2600), 1) << c.name;
    EXPECT_EQ(Send("/{GETV 0}/"), 0) << c.name;
    EXPECT_TRUE(Geometry() == as_read_) << c.name;
    // The next sheet starts at the first position again.
    Pages().clear();
    FillLabels(1);
    Send("/{RENSYA OUTPUT}/");
    ASSERT_EQ(Pages().size(), 1u) << c.name;
    EXPECT_EQ(Pages()[0].Ys("NAME"), std::vector<int>{150}) << c.name;
    engine::DeAllocEntry();
  }
}

TEST_F(Labels, FullSheetPrintsWithoutRensyaOutput) {
  ASSERT_EQ(Load(LabelForm(1, 0, -1)), 0);
  FillLabels(24);
  ASSERT_EQ(Pages().size(), 1u);
  const Page& p = Pages()[0];
  EXPECT_EQ(p.boxes.size(), 24u);
  EXPECT_EQ(p.lines.size(), 1u);  // separator -1: no lines
  // Down first: label 2 sits below label 1, label 9 tops the second column.
  std::map<std::string, std::pair<int, int>> at;
  for (const FieldOut& f : p.fields) at[f.text] = {f.x, f.y};
  EXPECT_EQ(at["label2"], (std::pair<int, int>{150, 450}));
  EXPECT_EQ(at["label9"], (std::pair<int, int>{750, 150}));
  EXPECT_EQ(at["label24"], (std::pair<int, int>{1350, 2250}));
  Send("/{RENSYA OUTPUT}/");  // nothing pending
  EXPECT_EQ(Pages().size(), 1u);
}

// The null-output command's log line names the copies made of the sheet so far.
std::vector<std::string> g_mode_lines;
TEST_F(Labels, NullOutputCommandLogsTheCopyIndex) {
  home.WriteIni("QZREPORT.INI", "[ReportWriter]\nNullOutputCommand=/{NULLOUT %d}/\n");
  ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
  ASSERT_EQ(Load(LabelForm(0, 0, 0x23)), 0);
  FillLabels(2);
  g_mode_lines.clear();
  engine::SetEngineLogSink([](const char* text, int) {
    if (std::string(text).rfind("TOTAL PAGE MODE", 0) == 0) g_mode_lines.push_back(text);
  });
  engine::State().trace_level = 5;
  Send("/{nullout 1}/");
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  EXPECT_EQ(engine::State().null_output_mode, 1);
  EXPECT_EQ(g_mode_lines, std::vector<std::string>{
                              "TOTAL PAGE MODE (\"/{nullout 1}/\")==(nullout 1)[nFormCopyIdx=2]\r\n"});
  Send("/{NULLOUT 0}/");
}

// A pitch of 0 gives no grid: the read refuses the form, and nothing prints from it.
TEST_F(Labels, ZeroPitchIsAStatusNotACrash) {
  struct Case {
    int x_pitch, y_pitch;
  } cases[] = {{0, 300}, {600, 0}, {0, 0}, {5000, 300}};  // the last: 0 columns, 8 rows
  for (const Case& c : cases) {
    Pages().clear();
    EXPECT_EQ(Load(LabelForm(0, 0, 0x23, c.x_pitch, c.y_pitch)), -30);
    Field("NAME", "one");
    Send("/{EOFD}/");
    Send("/{RENSYA OUTPUT}/");
    EXPECT_EQ(Pages().size(), 0u);
    engine::DeAllocEntry();
  }
}

// The dot build: a sheet of 2 x 3 copies prints its six labels on one page, and after it the
// Field count and the label field count are the form's own again; a growth its work tables
// cannot follow stops the copy with -10 and leaves the counts as they were.
TEST_F(Labels, DotBuildSheetAndItsCounts) {
  const std::string form = PageLine() +
                           "RensyaInf 0 600 300 100 100 690 390 100 100 1300 1000 0 -1\n" +
                           FieldLine("NAME", 10, 150, 150);
  engine::EngineBuild& dot = UseDotBuild();
  ASSERT_EQ(Load(form), 0);
  const int own = engine::Tables().field.count;
  EXPECT_EQ(engine::WorkTables().label_fields, own);
  FillLabels(6);
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].Texts("NAME").size(), 6u);
  // On the sheet the layer works on every field the copies added.
  EXPECT_EQ(LastPageCounts().fields, own + 5);
  EXPECT_EQ(LastPageCounts().label_fields, own + 5);
  EXPECT_EQ(engine::Tables().field.count, own);
  EXPECT_EQ(engine::WorkTables().label_fields, own);
  EXPECT_TRUE(Geometry() == as_read_);
  engine::DeAllocEntry();

  dot.field_tables_grown = [](int, int) { return false; };
  Pages().clear();
  ASSERT_EQ(Load(form), 0);
  FillLabels(6);
  EXPECT_EQ(engine::EngineStatus(), -10);
  EXPECT_EQ(engine::Tables().field.count, own);
  EXPECT_EQ(engine::WorkTables().label_fields, own);
}


// One copy (the area is the template): every page prints at once. A picture-free form with a
// Text outside the area: it prints once per sheet. A SubForm lying in the template moves with
// it, so each label's Records are placed in that label's copy of the SubForm.
TEST_F(Labels, OneCopySheetsAndSubFormsInTheTemplate) {
  std::string one = PageLine() + "RensyaInf 0 600 300 100 100 690 390 100 100 700 400 0 -1\n" +
                    FieldLine("NAME", 10, 150, 150);
  ASSERT_EQ(Load(one), 0);
  FillLabels(2);
  ASSERT_EQ(Pages().size(), 2u);
  EXPECT_EQ(Pages()[1].Texts("NAME"), std::vector<std::string>{"label2"});
  EXPECT_EQ(Pages()[1].Ys("NAME"), std::vector<int>{150});
  engine::DeAllocEntry();

  Pages().clear();
  std::string sub = PageLine() + "RensyaInf 0 600 300 100 100 690 390 100 100 1300 400 0 -1\n" +
                    SubFormLine({"S", 100, 200, 690, 390}) +
                    RecordLine({"R", 0, 0, 590, 50}) + FieldLine("ITEM", 10, 120, 200);
  ASSERT_EQ(Load(sub), 0);
  for (int k = 1; k <= 2; ++k) {
    Send("/{SUBF S}/");
    for (int r = 0; r < 2; ++r) {
      EXPECT_EQ(Recs("R"), 0) << k;
      Field("ITEM", "i" + std::to_string(k) + std::to_string(r));
    }
    Send("/{SUBX}/");
    Send("/{EOFD}/");
  }
  ASSERT_EQ(Pages().size(), 1u);
  std::map<std::string, std::pair<int, int>> at;
  for (const FieldOut& f : Pages()[0].fields) at[f.text] = {f.x, f.y};
  EXPECT_EQ(at["i10"], (std::pair<int, int>{120, 200}));
  EXPECT_EQ(at["i11"], (std::pair<int, int>{120, 250}));
  EXPECT_EQ(at["i20"], (std::pair<int, int>{720, 200}));
  EXPECT_EQ(at["i21"], (std::pair<int, int>{720, 250}));
}

// A partly filled sheet also prints at "/{EJCT}/"; GETV 1 counts the Fields saved so far.
TEST_F(Labels, EjectPrintsAPartlyFilledSheet) {
  ASSERT_EQ(Load(LabelForm(0, 1, -1)), 0);
  FillLabels(4);
  EXPECT_EQ(Send("/{GETV 1}/"), 4);
  EXPECT_TRUE(Pages().empty());
  Send("/{EJCT}/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].Texts("NAME").size(), 4u);
  EXPECT_EQ(Pages()[0].boxes.size(), 4u);
  EXPECT_EQ(Send("/{GETV 1}/"), 0);
}

}  // namespace
}  // namespace layouttest
