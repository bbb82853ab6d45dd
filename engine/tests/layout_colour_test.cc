// The colour build's run-time items: Record and SubForm frames, the box over an alternately
// painted Record and the lines cut from a frame box carry their owner's colour rows; the
// separators of repeated copies print in palette 0 on every part, in a row the batch's end
// drops again. The monochrome reference build gives them no row.
#include <set>
#include <tuple>

#include "engine/build.h"
#include "engine/colour.h"
#include "layout_fixture.h"

namespace layouttest {
namespace {

// One printable run-time Line or Box as the page shows it: where it came from and the
// palette numbers of its rows on the first page part (-1: no such row).
struct Coloured {
  bool box = false;
  int added = 0;
  int outline = -1, fill = -1;
  int line_type = 0;
  bool operator<(const Coloured& o) const {
    return std::tie(box, added, outline, fill, line_type) <
           std::tie(o.box, o.added, o.outline, o.fill, o.line_type);
  }
};

std::vector<std::vector<Coloured>>& ColourPages() {
  static std::vector<std::vector<Coloured>> pages;
  return pages;
}
int g_rows_at_page = 0;

void OnColourPage() {
  const engine::EngineTables& t = engine::Tables();
  std::vector<Coloured> items;
  for (int i = 0; i < t.line.count; ++i) {
    const engine::LineRecord& l = t.line.rec[i];
    if (l.Printable && (l.Added != engine::kOwn || l.LineType == 3))
      items.push_back({false, l.Added, engine::ColourOf(l.ColourKey, 0), -1, l.LineType});
  }
  for (int i = 0; i < t.box.count; ++i) {
    const engine::BoxRecord& b = t.box.rec[i];
    if (b.Printable && b.Added != engine::kOwn)
      items.push_back({true, b.Added, engine::ColourOf(b.FrameColourKey, 0),
                       engine::ColourOf(b.FillColourKey, 0), b.LineType});
  }
  ColourPages().push_back(items);
  g_rows_at_page = engine::ColourRowCount();
}

class ColourLayout : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    writer_.Page_Out = OnColourPage;
    ColourPages().clear();
    Use(engine::NewerBuild());
  }
  void TearDown() override {
    engine::FreeColorIndex();
    LayoutTest::TearDown();
  }
  void Use(const engine::EngineBuild& build) {
    descriptor_.build = &build;
    engine::RegisterBackend(&descriptor_);
    engine::RegisterReportLayout();
  }
  static int Count(const std::vector<Coloured>& items, const Coloured& want) {
    int n = 0;
    for (const Coloured& c : items) n += !(c < want) && !(want < c);
    return n;
  }
};

// SubForm S (frame kind 2, palette 4) holds Record FRAMED (kind 1, frame 3, fill 5, painted
// alternately: one covering box per placement) and Record LINED (kind 2, frame 6, fill 7).
std::string FramesForm() {
  std::string f = PageLine();
  SubFormSpec s{"S", 0, 1000, 2000, 1800};
  s.frame = 2;
  s.sides = AllSides(1);
  f += SubFormLine(s);
  RecordSpec framed{"FRAMED", 0, 0, 2000, 100};
  framed.frame = 1;
  framed.sides = AllSides(1);
  framed.alternate = 1;
  framed.pattern = "1";
  f += RecordLine(framed);
  RecordSpec lined{"LINED", 0, 0, 2000, 100};
  lined.frame = 2;
  lined.sides = AllSides(1);
  f += RecordLine(lined);
  f += FieldLine("V", 5, 100, 1010);
  return f + "CSubForm 4\nCRecord 3 5\nCRecord 6 7\n";
}

// In every colour build: the GDI build's frames took no rows (row 0, the form's first).
TEST_F(ColourLayout, FramesTakeTheirOwnersRows) {
  for (const engine::EngineBuild* build : {&engine::NewerBuild(), &engine::GdiBuild()}) {
    SCOPED_TRACE(build->family);
    Use(*build);
    ColourPages().clear();
    ASSERT_EQ(Load(FramesForm()), 0);
    Send("/{SUBF S}/");
    for (const char* name : {"FRAMED", "LINED"}) {
      ASSERT_EQ(Recs(name), 0);
      Field("V", "x");
    }
    Send("/{EOFD}/");
    ASSERT_EQ(ColourPages().size(), 1u);
    const std::vector<Coloured>& p = ColourPages()[0];
    // Frame kind 1: one Box, outline in the frame row, fill in the fill row; the covering box
    // of the alternate paint the same.
    EXPECT_EQ(Count(p, {true, engine::kRecordFrame, 3, 5, 1}), 1);
    EXPECT_EQ(Count(p, {true, engine::kRecordFrame, 3, 5, 0}), 1);
    // Frame kind 2: four Lines in the frame row, never the fill row.
    EXPECT_EQ(Count(p, {false, engine::kRecordFrame, 6, -1, 1}), 4);
    EXPECT_EQ(Count(p, {false, engine::kSubFormFrame, 4, -1, 1}), 4);
    for (const Coloured& c : p) EXPECT_NE(c.outline, 7);
    engine::DeAllocEntry();
  }
}

TEST_F(ColourLayout, LinesCutFromAFrameBoxKeepItsOutlineRow) {
  // Merged CODE cells cut the frame boxes of the rows they cross into lines.
  std::string f = PageLine();
  f += SubFormLine({"T", 100, 1000, 1100, 3000});
  RecordSpec row{"ROW", 0, 0, 1000, 100};
  row.frame = 1;
  row.sides = AllSides(1);
  f += RecordLine(row);
  f += FieldLine("NAME", 8, 150, 1020);
  f += FieldLine("CODE", 6, 450, 1020, 0x02 | 0x40);
  f += "CSubForm 2\nCRecord 9 10\n";
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF T}/");
  for (const char* code : {"A1", "", "", "B2"}) {
    ASSERT_EQ(Recs("ROW"), 0);
    if (*code) Field("CODE", code);
    Field("NAME", "n");
  }
  Send("/{EOFD}/");
  ASSERT_EQ(ColourPages().size(), 1u);
  int cut = 0;
  for (const Coloured& c : ColourPages()[0]) {
    if (c.box || c.added != engine::kRecordFrame) continue;
    ++cut;
    EXPECT_EQ(c.outline, 9);
  }
  EXPECT_GT(cut, 0);
}

// Labels of 600 x 300, 3 columns and 2 rows; the template box in palette 2 / 3.
std::string SheetForm() {
  std::string f = PageLine();
  f += "RensyaInf 0 600 300 100 100 690 390 100 100 1900 700 0 35\n";
  f += BoxLine(110, 110, 680, 380);
  f += FieldLine("NAME", 10, 150, 150);
  return f + "CBox 2 3\n";
}

TEST_F(ColourLayout, SeparatorsPrintInPaletteZeroAndTheirRowIsDropped) {
  ASSERT_EQ(Load(SheetForm()), 0);
  const int rows_of_form = engine::ColourRowCount();
  for (int k = 0; k < 6; ++k) {
    Field("NAME", "label");
    Send("/{EOFD}/");
  }
  ASSERT_EQ(ColourPages().size(), 1u);
  int separators = 0;
  for (const Coloured& c : ColourPages()[0]) {
    if (c.box || c.line_type != 3) continue;
    ++separators;
    EXPECT_EQ(c.outline, 0);
  }
  EXPECT_EQ(separators, 3);  // 2 between the columns, 1 between the rows
  EXPECT_EQ(g_rows_at_page, rows_of_form + 1);
  EXPECT_EQ(engine::ColourRowCount(), rows_of_form);
}

// A field's Palette gives the page a row of its own; the stacked pages printed by STKP and the
// part printed as a page is stacked (Print1) must drop such rows again, as a batch does, in
// every colour build. Fault pinned: the GDI build's stack output kept them, so every stacked
// page grew the colour rows.
TEST_F(ColourLayout, StackedPagesDropTheRowsTheirDataAdded) {
  struct Row {
    const char* name;
    const engine::EngineBuild* build;
    bool print1;
  } rows[] = {{"newer", &engine::NewerBuild(), false},
              {"gdi", &engine::GdiBuild(), false},
              {"gdi first part at once", &engine::GdiBuild(), true}};
  // The fields are drawn, so their Palette entries take effect.
  writer_.Page_Out = [] {
    OnPage();
    OnColourPage();
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    home.WriteIni("QZREPORT.INI", r.print1 ? "[Stack]\nPrint1=ON\n" : "");
    Use(*r.build);
    ASSERT_EQ(Load(PageLine(2) + FieldLine("NAME", 10, 150, 150) + "CField NAME 1 1\n" +
                   "Color 255 128 0 255 0 0\n"),
              0);
    const int rows_of_form = engine::ColourRowCount();
    Send("/{STKD}/");
    Send("/{STKM 1}/");
    Send("/{ATTR NAME,Palette=0}/");
    Field("NAME", "stacked");
    Send("/{EOFD}/");
    EXPECT_EQ(engine::ColourRowCount(), rows_of_form);
    Send("/{ATTR NAME,Palette=0}/");
    Send("/{STKP 1,1}/");
    EXPECT_EQ(engine::ColourRowCount(), rows_of_form);
    EXPECT_EQ(g_rows_at_page, rows_of_form + 1);  // the page had its row
    Send("/{STKD}/");
    engine::DeAllocEntry();
  }
}

TEST_F(ColourLayout, MonochromeBuildGivesNoRows) {
  Use(engine::EscPageBuild());
  ASSERT_EQ(Load(FramesForm()), 0);
  EXPECT_EQ(engine::ColourRowCount(), 0);
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("FRAMED"), 0);
  Field("V", "x");
  Send("/{EOFD}/");
  ASSERT_EQ(ColourPages().size(), 1u);
  for (const Coloured& c : ColourPages()[0]) EXPECT_EQ(c.outline, -1);
}

}  // namespace
}  // namespace layouttest
