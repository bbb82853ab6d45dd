// The colour module and the newer build's form loading: colour sections read into rows of
// the items' keys, page defaults, rows added and trimmed, fixed items of changing colour
// moved onto the page, the colour switch, the base clip offset and merge forms with colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/merge_form.h"
#include "engine/print_adjust.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "form_fixture.h"
#include "testing/temp_home.h"

namespace {

using formtest::MakeLine;

std::string PageLine(int parts, const std::string& token25 = "") {
  // Page Size Landscape Reduce Tray AdjustX AdjustY Copies Parts ... (25 tokens with token 25)
  std::string line = "Page 2 0 0 0 0 100 1 " + std::to_string(parts);
  if (!token25.empty()) {
    for (int i = 9; i < 25; ++i) line += " 0";
    line += " " + token25;
  }
  return line;
}
std::string TextLine() { return MakeLine("Text", 22, {{21, "x"}}); }
std::string FixedBox() { return MakeLine("Box", 14, {{14, "111"}}); }
std::string PageBox() { return MakeLine("Box", 14, {{14, "101"}}); }
std::string FieldOfFont(int font) {
  // DataStyle 2: no font check, so a barcode font number stays.
  return MakeLine("Field", 34, {{2, "f"}, {3, std::to_string(font)}, {31, "2"}, {33, "0"}});
}

class Colour : public formtest::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    desc_.name = "colourtest";
    desc_.build = &engine::NewerBuild();
    engine::RegisterBackend(&desc_);
    engine::SetBaseClipOffset(0);
  }
  void TearDown() override {
    engine::FreeColorIndex();
    engine::SetColourSwitch(0);
    engine::SetBaseClipOffset(0);
    engine::RegisterBackend(nullptr);
    FormTest::TearDown();
  }
  std::vector<int32_t> Row(int32_t key) {
    std::vector<int32_t> r;
    for (int k = 0; k < engine::ColourPageCount(); ++k) r.push_back(engine::ColourOf(key, k));
    return r;
  }
  engine::BackendDescriptor desc_;
};

using V = std::vector<int32_t>;

TEST_F(Colour, RowsFollowTheItemsKeysWithPageDefaults) {
  // Keys in reading order: page Box 0,1; Text 2; Field (font 12) 3.
  ASSERT_EQ(Load(PageLine(2) + "\n" + PageBox() + "\n" + TextLine() + "\n" + FieldOfFont(12) +
                 "\nCBox 1 2 3 4\nCText 17 3\nCField f 17 17\nTextColor 5 6\n"
                 "BarCodeColor 7 8\nColor 255 0 0 0 0 255\n"),
            0);
  EXPECT_EQ(engine::ColourRowCount(), 4);
  EXPECT_EQ(Row(T().box.rec[0].FrameColourKey), (V{1, 3}));
  EXPECT_EQ(Row(T().box.rec[0].FillColourKey), (V{2, 4}));
  EXPECT_EQ(Row(T().text.rec[0].ColourKey), (V{5, 3}));  // 17 on page 1: TextColor's 5
  EXPECT_EQ(Row(T().field.rec[0].ColourKey), (V{7, 8}));  // font 12 is a barcode
  const auto& pal = engine::ColourPalette().palette;
  EXPECT_EQ((V{pal[0].r, pal[0].g, pal[0].b}), (V{255, 0, 0}));
  EXPECT_EQ((V{pal[1].r, pal[1].g, pal[1].b}), (V{0, 0, 255}));
  for (int p = 2; p < engine::kPaletteEntries; ++p)
    EXPECT_EQ((V{pal[p].r, pal[p].g, pal[p].b}), (V{255, 255, 255})) << p;
  EXPECT_EQ(engine::ColourSwitch(), 1);  // no token 25: the form's colour flag
}

// A form read again (a job sets it before every page) gives its colours again, and a file
// rewritten in place to bytes of the same length gives the new ones.
TEST_F(Colour, TheSameFormReadAgainAndRewritten) {
  auto form = [](char key, char red) {
    return PageLine(2) + "\n" + PageBox() + "\n" + TextLine() + "\nCBox 1 2 3 4\nCText " +
           std::string(1, key) + " 3\nColor 25" + std::string(1, red) + " 0 0\n";
  };
  struct Step {
    char key, red;
    V text_row;
    int red_value;
  } const steps[] = {{'5', '5', {5, 3}, 255}, {'5', '5', {5, 3}, 255}, {'6', '1', {6, 3}, 251},
                     {'6', '1', {6, 3}, 251}, {'5', '5', {5, 3}, 255}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.key) + s.red);
    ASSERT_EQ(Load(form(s.key, s.red)), 0);
    EXPECT_EQ(engine::ColourRowCount(), 3);
    EXPECT_EQ(Row(T().box.rec[0].FrameColourKey), (V{1, 3}));
    EXPECT_EQ(Row(T().text.rec[0].ColourKey), s.text_row);
    EXPECT_EQ(engine::ColourPalette().palette[0].r, s.red_value);
  }
}

TEST_F(Colour, SubFormRecordAndShortLines) {
  // A SubForm's second row is 16 where the first has values; a shorter line keeps the
  // row buffer's later entries from the line before.
  ASSERT_EQ(Load(PageLine(3) + "\n" + MakeLine("SubForm", 26) + "\n" + MakeLine("Record", 28) +
                 "\nCSubForm 4 5 6\nCRecord 1 2\n"),
            0);
  EXPECT_EQ(Row(T().subform.rec[0].ColourKey[0]), (V{4, 5, 6}));
  EXPECT_EQ(Row(T().subform.rec[0].ColourKey[1]), (V{16, 16, 16}));
  EXPECT_EQ(Row(T().record.rec[0].ColourKey[0]), (V{1, 16, 16}));
  EXPECT_EQ(Row(T().record.rec[0].ColourKey[1]), (V{2, 16, 16}));
}

TEST_F(Colour, FormWithoutColourAndSwitchSettling) {
  struct Case {
    const char* name;
    std::string token25;
    std::string colour_lines;
    int colour_flag, switch_value;
  } cases[] = {
      {"plain form, no token 25", "", "", 0, 0},
      {"plain form, token 25 is 1", "1", "", 0, 0},
      {"colour form, token 25 is 0", "0", "CText 3\n", 1, 0},
      {"colour form, token 25 is 2", "2", "CText 3\n", 1, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(PageLine(1, c.token25) + "\n" + TextLine() + "\n" + c.colour_lines), 0)
        << c.name;
    EXPECT_EQ(engine::FormColourFlag(), c.colour_flag) << c.name;
    EXPECT_EQ(engine::ColourSwitch(), c.switch_value) << c.name;
    engine::FreeFormTables();
  }
}

// Fault pinned: rows lived in a 30-entry buffer and the page defaults in 30 rows, so a colour
// form of more pages wrote past both; a form of page count 0 made rows of no entries that the
// writers read past.
TEST_F(Colour, ManyPagesAndPageCountZero) {
  std::string values, defaults;
  for (int k = 0; k < 40; ++k) values += " " + std::to_string(k % 2 ? 17 : k % 16);
  for (int k = 0; k < 40; ++k) defaults += " " + std::to_string(k % 16);
  ASSERT_EQ(Load(PageLine(40) + "\n" + TextLine() + "\nCText" + values + "\nTextColor" + defaults +
                 "\n"),
            0);
  ASSERT_EQ(engine::ColourPageCount(), 40);
  EXPECT_EQ(engine::ColourOf(0, 35), 35 % 16);  // 17 resolved from page 36's default
  EXPECT_EQ(engine::ColourOf(0, 38), 38 % 16);
  engine::FreeFormTables();

  ASSERT_EQ(Load(PageLine(0) + "\n" + TextLine() + "\nCText 9\n"), 0);
  EXPECT_EQ(engine::ColourPageCount(), 1);
  EXPECT_EQ(engine::ColourOf(0, 0), 9);
  EXPECT_EQ(engine::ColourOf(0, 5), 9);  // a later page reads the row's last entry
  EXPECT_EQ(engine::ColourOf(7, 0), -1);
}

TEST_F(Colour, PageRowsAreTrimmedAfterTheBatch) {
  ASSERT_EQ(Load(PageLine(2) + "\n" + TextLine() + "\nCText 1 2\n"), 0);
  int32_t row[] = {5, 6};
  EXPECT_EQ(engine::AddColorIndex(row), 1);
  EXPECT_EQ(engine::AddUniformColorIndex(3), 2);
  EXPECT_EQ(Row(2), (V{3, 3}));
  EXPECT_EQ(engine::ColourRowCount(), 3);
  engine::NewerBuild().after_batch();
  EXPECT_EQ(engine::ColourRowCount(), 1);
  EXPECT_EQ(Row(0), (V{1, 2}));
}

TEST_F(Colour, FixedItemsOfChangingColourMoveOntoThePage) {
  // fBox 0 (keys 0,1) fill 3 then 4; fBox 1 (keys 2,3) the same on both pages; fText (key 4)
  // changes; fLine (key 5) does not.
  ASSERT_EQ(Load(PageLine(2) + "\n" + FixedBox() + "\n" + FixedBox() + "\n" +
                 MakeLine("fText", 21) + "\n" + MakeLine("fLine", 6) +
                 "\nCBox 1 3 1 4\nCBox 2 5 2 5\nCText 7 8\nCLine 9 9\n"),
            0);
  ASSERT_EQ(T().fbox.count, 1);
  EXPECT_EQ(T().fbox.rec[0].FrameColourKey, 2);
  ASSERT_EQ(T().box.count, 1);
  EXPECT_EQ(T().box.rec[0].FillColourKey, 1);
  EXPECT_EQ(T().box.rec[0].Printable, 1);
  EXPECT_EQ(T().ftext.count, 0);
  ASSERT_EQ(T().text.count, 1);
  EXPECT_EQ(T().text.rec[0].ColourKey, 4);
  EXPECT_EQ(T().fline.count, 1);
  EXPECT_EQ(T().line.count, 0);

  // With the switch off (token 25 is 0) everything stays in the overlay.
  engine::FreeFormTables();
  ASSERT_EQ(Load(PageLine(2, "0") + "\n" + FixedBox() + "\nCBox 1 3 1 4\n"), 0);
  EXPECT_EQ(T().fbox.count, 1);
  EXPECT_EQ(T().box.count, 0);
}

// A fixed item moved onto the page is the record its page line would have been read as: the
// reader's defaults (no saved end to put back after a report layout), and every token it
// carries. Fault pinned: the saved ends were 0, so a layout's reset pulled the moved line's
// and box's end to 0; an fText lost tokens 11, 12 and 18 to 20 (18 is outline with shadow).
TEST_F(Colour, MovedItemsAreReadAsTheirPageLines) {
  std::string ftext_tokens, text_tokens;
  for (int i = 1; i <= 28; ++i) {
    std::string v = i == 21 ? "x" : i == 22 ? "90" : std::to_string(formtest::V(i));
    ftext_tokens += " " + v;
    text_tokens += i == 22 ? " 1111111111111111111111111111111 " + v : " " + v;
  }
  // The page items first (keys 0, 1-2, 3), then the fixed ones (keys 4, 5-6, 7).
  ASSERT_EQ(Load(PageLine(2) + "\n" + "Line 101 102 0 103 104 105 106 0 11 0 108" +
                 "\n" + MakeLine("Box", 17, {{3, "0"}, {4, "0"}, {12, "0"}, {14, "10"}}) + "\nText" +
                 text_tokens + "\n" + "fLine 101 102 103 104 105 106 0 108" + "\n" +
                 MakeLine("Box", 17, {{4, "0"}, {14, "111"}}) + "\nfText" + ftext_tokens +
                 "\nCLine 1 1\nCBox 1 1 1 1\nCText 1 1\nCLine 1 2\nCBox 1 2 3 4\nCText 1 2\n"),
            0);
  ASSERT_EQ(T().line.count, 2);
  ASSERT_EQ(T().box.count, 2);
  ASSERT_EQ(T().text.count, 2);
#define SAME(a, b, m) EXPECT_EQ(a.m, b.m) << #m
  const engine::LineRecord &rl = T().line.rec[0], &ml = T().line.rec[1];
  SAME(rl, ml, LineType); SAME(rl, ml, LineWidth); SAME(rl, ml, Spare3); SAME(rl, ml, X1);
  SAME(rl, ml, Y1); SAME(rl, ml, X2); SAME(rl, ml, Y2); SAME(rl, ml, Spare8);
  SAME(rl, ml, WidthDirect); SAME(rl, ml, Added); SAME(rl, ml, Printable);
  SAME(rl, ml, IsSubFormEdge); SAME(rl, ml, FrameRecord); SAME(rl, ml, OwnerSubForm);
  SAME(rl, ml, SavedEnd1); SAME(rl, ml, SavedEnd2);
  EXPECT_EQ(ml.ColourKey, 4);
  const engine::BoxRecord &rb = T().box.rec[0], &mb = T().box.rec[1];
  SAME(rb, mb, LineType); SAME(rb, mb, LineWidth); SAME(rb, mb, Spare3); SAME(rb, mb, Paint);
  SAME(rb, mb, Frame); SAME(rb, mb, X1); SAME(rb, mb, Y1); SAME(rb, mb, X2); SAME(rb, mb, Y2);
  SAME(rb, mb, Corners); SAME(rb, mb, CornerSize); SAME(rb, mb, Spare12); SAME(rb, mb, Tint);
  SAME(rb, mb, CornerCut); SAME(rb, mb, WidthDirect); SAME(rb, mb, Added);
  SAME(rb, mb, Printable); SAME(rb, mb, IsSubFormEdge); SAME(rb, mb, OwnerSubForm);
  SAME(rb, mb, FrameRecord); SAME(rb, mb, SavedEnd1); SAME(rb, mb, SavedEnd2);
  EXPECT_EQ(mb.FrameColourKey, 5);
  EXPECT_EQ(mb.FillColourKey, 6);
  const engine::TextRecord &rt = T().text.rec[0], &mt = T().text.rec[1];
  SAME(rt, mt, ZenFont); SAME(rt, mt, TateBaiNum); SAME(rt, mt, TateBaiDen);
  SAME(rt, mt, YokoBaiNum); SAME(rt, mt, YokoBaiDen); SAME(rt, mt, EndPos);
  SAME(rt, mt, Direction); SAME(rt, mt, X); SAME(rt, mt, Y); SAME(rt, mt, Size);
  SAME(rt, mt, Spare11); SAME(rt, mt, Spare12); SAME(rt, mt, Meido); SAME(rt, mt, Bold);
  SAME(rt, mt, Italic); SAME(rt, mt, OutLine); SAME(rt, mt, Shadow); SAME(rt, mt, Spare18);
  SAME(rt, mt, Spare19); SAME(rt, mt, Spare20); SAME(rt, mt, Rotation); SAME(rt, mt, Spare24);
  SAME(rt, mt, HanFont); SAME(rt, mt, MinusFlg); SAME(rt, mt, Added); SAME(rt, mt, Printable);
  SAME(rt, mt, Spare28); SAME(rt, mt, Spare29);
#undef SAME
  EXPECT_STREQ(mt.Text, rt.Text);
  EXPECT_EQ(mt.ColourKey, 7);
  EXPECT_EQ(std::string(mt.Tsuzuri), std::string(sizeof mt.Tsuzuri - 1, '1'));
}

TEST_F(Colour, BaseClipOffsetLeavesTheVerticalAdjustment) {
  engine::SetBaseClipOffset(84);  // BaseClipArea 1
  ASSERT_EQ(Load(PageLine(1) + "\n"), 0);
  EXPECT_EQ(T().page.AdjustY, 16);
  engine::FreeFormTables();
  ASSERT_EQ(Load(PageLine(1) + "\nNewAdjust 0 100\n"), 0);
  EXPECT_EQ(T().page.AdjustY, 16);
  // The reference build keeps the form's value.
  engine::RegisterBackend(nullptr);
  engine::FreeFormTables();
  ASSERT_EQ(Load(PageLine(1) + "\n"), 0);
  EXPECT_EQ(T().page.AdjustY, 100);
}

// Merge forms through ADFR and READ in the newer build: their colour rows follow their items;
// a form without rows prints in palette 0; a form of page count 0 passes and its rows are
// widened; a form of another page count is skipped.
class ColourMerge : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::Tables().page = engine::PageRecord{};
    engine::SetFormReadHooks({});
    engine::InstallPrintAdjust();
    engine::InstallMergeForm();
    desc_.name = "colourtest";
    desc_.build = &engine::NewerBuild();
    engine::RegisterBackend(&desc_);
  }
  void TearDown() override {
    engine::FreeMergeForm();
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    engine::RegisterBackend(nullptr);
    engine::Tables().page = engine::PageRecord{};
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
  }
  void Cmd(std::string text) { engine::CommandExe(static_cast<int>(text.size()), text.data()); }
  int Load(const std::string& path) {
    engine::DeAllocEntry();
    engine::Tables().page = engine::PageRecord{};
    if (engine::AllocInitializeEntry(path.c_str()) == 0) return engine::EngineStatus();
    Cmd("/{READ " + path + "}/");
    return engine::EngineStatus();
  }
  engine::BackendDescriptor desc_;
};

TEST_F(ColourMerge, RowsComeWithTheirItems) {
  const std::string line = "Line 1 2 0 100 100 200 100 0 \"11\" 0 0\n";
  home.WriteIni("M.FRM", "Page 2 0 0 0 0 0 1 2\n" + line + "CLine 3 4\n");
  home.WriteIni("A.FRM", "Page 2 0 0 0 0 0 1 2\n" + line + line + "CLine 5 6\nCLine 7 8\n");
  home.WriteIni("B.FRM", "Page 2 0 0 0 0 0 1 2\n" + line);            // no colour rows
  home.WriteIni("Z.FRM", "Page 2 0 0 0 0 0 1 0\n" + line + "CLine 9\n");  // page count 0
  home.WriteIni("T.FRM", "Page 2 0 0 0 0 0 1 3\n" + line + "CLine 1 1 1\n");  // 3 pages
  for (const char* f : {"A.FRM", "B.FRM", "Z.FRM", "T.FRM"}) Cmd("/{ADFR " + home.Path(f) + "}/");
  ASSERT_EQ(Load(home.Path("M.FRM")), 0);
  const engine::EngineTables& t = engine::Tables();
  ASSERT_EQ(t.line.count, 5);  // main, A x2, B, Z; T skipped
  auto row = [&](int i) {
    int32_t key = t.line.rec[i].ColourKey;
    return V{engine::ColourOf(key, 0), engine::ColourOf(key, 1)};
  };
  EXPECT_EQ(row(0), (V{3, 4}));
  EXPECT_EQ(row(1), (V{5, 6}));
  EXPECT_EQ(row(2), (V{7, 8}));
  EXPECT_EQ(row(3), (V{0, 0}));
  EXPECT_EQ(row(4), (V{9, 9}));
  // Merged rows are rows of the form: the batch's trim keeps them.
  engine::TrimColorIndex();
  EXPECT_EQ(row(4), (V{9, 9}));
  EXPECT_EQ(engine::ColourLoadCount(), engine::ColourRowCount());
}

// A merge form of one part on a form of two: the newer build's merge, which gdiout's form
// loading follows, skips a form of another page count; the older build merges one of fewer
// parts, its masks padded. Fault pinned: the GDI build merged it.
TEST_F(ColourMerge, FormOfFewerPartsSkippedUnlessTheOlderBuild) {
  const std::string line = "Line 1 2 0 100 100 200 100 0 \"11\" 0 0\n";
  home.WriteIni("M.FRM", "Page 2 0 0 0 0 0 1 2\n" + line);
  home.WriteIni("ONE.FRM", "Page 2 0 0 0 0 0 1 1\n" + line);
  const struct {
    const char* name;
    const engine::EngineBuild* build;
    int lines;
  } rows[] = {{"newer", &engine::NewerBuild(), 1},
              {"gdi", &engine::GdiBuild(), 1},
              {"reference", &engine::ReferenceBuild(), 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    desc_.build = r.build;
    engine::RegisterBackend(&desc_);
    Cmd("/{ADFR " + home.Path("ONE.FRM") + "}/");
    ASSERT_EQ(Load(home.Path("M.FRM")), 0);
    EXPECT_EQ(engine::Tables().line.count, r.lines);
  }
}

}  // namespace
