// The two passes over whole forms: sizing, the Box/fBox rule, object numbers, the font
// check, repeated fields and slots, and malformed files (each row names the fault it pins).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/memory_blocks.h"
#include "engine/text_placement.h"
#include "form_fixture.h"
#include "platform/memory.h"

namespace {

using formtest::MakeLine;

class Reader : public formtest::FormTest {};

std::string BoxLine(const char* mask) { return MakeLine("Box", 14, {{14, mask}}); }
std::string FieldLine(const char* name, const char* rpcnt) {
  return MakeLine("Field", 34, {{2, name}, {31, "0"}, {33, rpcnt}});
}

TEST_F(Reader, BoxOrFBoxByMaskAndLayoutLines) {
  ASSERT_EQ(Load(BoxLine("111") + "\n" + BoxLine("101") + "\n" + MakeLine("SubForm", 26) + "\n" +
                 BoxLine("111")),
            0);
  EXPECT_EQ(T().fbox.count, 1);
  EXPECT_EQ(T().box.count, 2);
  EXPECT_EQ(counts.fBox, 1 + 10);
  EXPECT_EQ(counts.Box, 2 + 10);
  ASSERT_EQ(Load(MakeLine("RensyaInf", 13) + "\n" + BoxLine("111")), 0);
  EXPECT_EQ(T().box.count, 1);
}

// Fault pinned: the counting pass took SubRepeat into the Box rule while the reading pass
// does not, so boxes after a SubRepeat line were counted as Boxes and stored as fBoxes; more
// than ten of them ran past the fBox table.
TEST_F(Reader, BoxesAfterSubRepeatAreCountedAsStored) {
  std::string form = "SubRepeat 1 2 3\n";
  for (int i = 0; i < 15; ++i) form += BoxLine("111") + "\n";
  ASSERT_EQ(Load(form), 0);
  EXPECT_EQ(counts.fBox, 15 + 10);
  EXPECT_EQ(counts.Box, 10);
  EXPECT_EQ(T().fbox.count, 15);
  EXPECT_EQ(T().box.count, 0);
}

// The ESC/Page build keeps filled boxes on the page; its counter sizes the tables by the same
// rule, so fifteen filled boxes (more than the ten spares) still fit the Box table. The colour
// ESC/Page build keeps the rule: an overlay box is drawn without its overwrite flag, so a
// filled one's outline would merge with its fill on one page and cover it on the next.
TEST_F(Reader, FilledBoxesStayOnThePageInTheEscPageBuild) {
  engine::BackendDescriptor escpage, colorpage;
  escpage.build = &engine::EscPageBuild();
  colorpage.build = &engine::ColorPageBuild();
  std::string form = MakeLine("Box", 14, {{4, "0"}, {14, "111"}}) + "\n";
  for (int i = 0; i < 15; ++i) form += MakeLine("Box", 14, {{4, "2"}, {14, "111"}}) + "\n";
  struct Row {
    const engine::BackendDescriptor* backend;
    int fbox, box;
  } rows[] = {{nullptr, 16, 0}, {&escpage, 1, 15}, {&colorpage, 1, 15}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.backend ? r.backend->build->family : "reference");
    engine::RegisterBackend(r.backend);
    engine::FreeFormTables();
    ASSERT_EQ(Load(form), 0);
    EXPECT_EQ(T().fbox.count, r.fbox);
    EXPECT_EQ(T().box.count, r.box);
    EXPECT_EQ(counts.fBox, r.fbox + 10);
    EXPECT_EQ(counts.Box, r.box + 10);
  }
  engine::RegisterBackend(nullptr);
}

// The dot build reads no overlay boxes, Moves or QR codes but counts their lines, so the
// counts never fall short of what is stored; its Line table has no spare records. An fBox line
// is passed over while a Box the engine's rule makes an overlay box stays one.
TEST_F(Reader, DotBuildPassesOverFBoxMoveAndQrLinesButCountsThem) {
  const std::string form = MakeLine("fBox", 9) + "\n" + BoxLine("111") + "\n" +
                           MakeLine("Move", 5, {{1, "src"}, {4, "dst"}}) + "\n" +
                           MakeLine("QRCode", 17, {{17, "1,2"}}) + "\n" + MakeLine("Line", 9) +
                           "\n" + MakeLine("Line", 9) + "\n" + MakeLine("Line", 9) + "\n";
  engine::BackendDescriptor dot;
  dot.build = engine::FindBuild("dot");
  ASSERT_NE(dot.build, nullptr);
  struct Row {
    const engine::BackendDescriptor* backend;
    int fbox, move, qr, line_count, fline_count;
  } rows[] = {{nullptr, 2, 1, 1, 13, 13}, {&dot, 1, 0, 0, 3, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.backend ? "dot" : "reference");
    engine::RegisterBackend(r.backend);
    engine::FreeFormTables();
    ASSERT_EQ(Load(form), 0);
    EXPECT_EQ(engine::State().status, 0);
    EXPECT_EQ(T().fbox.count, r.fbox);
    EXPECT_EQ(T().move.count, r.move);
    EXPECT_EQ(T().qrcode.count, r.qr);
    EXPECT_EQ(T().line.count, 3);
    EXPECT_EQ(counts.fBox, 2 + 10);
    EXPECT_EQ(counts.Move, 1 + 10);
    EXPECT_EQ(counts.QRCode, 1);
    EXPECT_EQ(counts.Line, r.line_count);
    EXPECT_EQ(counts.fLine, r.fline_count);
  }
  engine::RegisterBackend(nullptr);
}

// A build whose printer form holds only plain rules (NPDL): each overlay line that is not a
// plain rule is read, and counted, as the page item of its kind. Twelve lines of a row (more
// than the ten spares) must all fit the table the counter sized for them.
TEST_F(Reader, OnlyPlainRulesStayOverlaysWhenTheBuildSaysSo) {
  engine::EngineBuild plain = engine::EscPageBuild();
  plain.form_load.plain_overlays_only = true;
  engine::BackendDescriptor npdl;
  npdl.build = &plain;
  const std::map<int, std::string> box = {{1, "0"},    {2, "3"},  {4, "0"},
                                          {14, "111"}, {16, "0"}, {17, "0"}};
  const std::map<int, std::string> fbox = {{1, "0"}, {2, "3"}, {9, "0"}};
  const std::map<int, std::string> fline = {{1, "0"}, {2, "3"}, {8, "0"}};
  const std::map<int, std::string> ftext = {{7, "0"}, {21, "T"}, {22, "0"}};
  auto with = [](std::map<int, std::string> m, int token, const char* value) {
    m[token] = value;
    return m;
  };
  struct Row {
    const char* name;
    std::string line;
    int engine::FormCounts::*table;  // the table all twelve go to
  } rows[] = {
      {"plain Box", MakeLine("Box", 17, box), &engine::FormCounts::fBox},
      {"Box of line kind 1", MakeLine("Box", 17, with(box, 1, "1")), &engine::FormCounts::Box},
      {"Box of width 1", MakeLine("Box", 17, with(box, 2, "1")), &engine::FormCounts::Box},
      {"filled Box", MakeLine("Box", 17, with(box, 4, "2")), &engine::FormCounts::Box},
      {"Box with cut corners", MakeLine("Box", 17, with(box, 16, "1")), &engine::FormCounts::Box},
      {"Box in a width unit", MakeLine("Box", 17, with(box, 17, "1")), &engine::FormCounts::Box},
      {"plain fBox", MakeLine("fBox", 9, fbox), &engine::FormCounts::fBox},
      {"fBox of line kind 2", MakeLine("fBox", 9, with(fbox, 1, "2")), &engine::FormCounts::Box},
      {"fBox in a width unit", MakeLine("fBox", 9, with(fbox, 9, "1")), &engine::FormCounts::Box},
      // A width of 1 is no reason for an fBox (only for a Box read as one).
      {"fBox of width 1", MakeLine("fBox", 9, with(fbox, 2, "1")), &engine::FormCounts::fBox},
      {"plain fLine", MakeLine("fLine", 8, fline), &engine::FormCounts::fLine},
      {"fLine of line kind 1", MakeLine("fLine", 8, with(fline, 1, "1")),
       &engine::FormCounts::Line},
      {"fLine of width 1", MakeLine("fLine", 8, with(fline, 2, "1")), &engine::FormCounts::Line},
      {"fLine in a width unit", MakeLine("fLine", 8, with(fline, 8, "1")),
       &engine::FormCounts::Line},
      {"upright fText", MakeLine("fText", 25, ftext), &engine::FormCounts::fText},
      {"vertical fText", MakeLine("fText", 25, with(ftext, 7, "1")), &engine::FormCounts::Text},
      {"turned fText", MakeLine("fText", 25, with(ftext, 22, "90")), &engine::FormCounts::Text},
  };
  engine::RegisterBackend(&npdl);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string form;
    for (int i = 0; i < 12; ++i) form += r.line + "\n";
    engine::FreeFormTables();
    ASSERT_EQ(Load(form), 0);
    const int stored[] = {T().box.count,   T().fbox.count, T().line.count,
                          T().fline.count, T().text.count, T().ftext.count};
    int engine::FormCounts::*const tables[] = {
        &engine::FormCounts::Box,   &engine::FormCounts::fBox, &engine::FormCounts::Line,
        &engine::FormCounts::fLine, &engine::FormCounts::Text, &engine::FormCounts::fText};
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(stored[k], tables[k] == r.table ? 12 : 0) << k;
    EXPECT_GE(counts.*r.table, 12);
  }
  // What a moved item carries: the overlay line's values, a frame without fill, every part.
  engine::FreeFormTables();
  ASSERT_EQ(Load("fBox 1 4 10 20 30 40 1 5 0\nfLine 0 1 11 21 31 41 0 0\n"
                 "fText 0 1 1 1 1 0 1 50 60 70 0 0 0 0 0 0 0 0 0 0 \"V\" 0 0 0 1\n"),
            0);
  ASSERT_EQ(T().box.count, 1);
  const engine::BoxRecord& b = T().box.rec[0];
  EXPECT_EQ((std::vector<int>{b.LineType, b.LineWidth, b.X1, b.Y1, b.X2, b.Y2, b.Corners,
                              b.CornerSize, b.Paint, b.Tint, b.CornerCut, b.Frame, b.Printable}),
            (std::vector<int>{1, 4, 10, 20, 30, 40, 1, 5, 0, 0, 0, 1, 1}));
  EXPECT_STREQ(b.Tsuzuri, std::string(30, '1').c_str());
  ASSERT_EQ(T().line.count, 1);
  const engine::LineRecord& l = T().line.rec[0];
  EXPECT_EQ((std::vector<int>{l.LineType, l.LineWidth, l.X1, l.Y1, l.X2, l.Y2, l.Printable}),
            (std::vector<int>{0, 1, 11, 21, 31, 41, 1}));
  EXPECT_STREQ(l.Tsuzuri, std::string(30, '1').c_str());
  ASSERT_EQ(T().text.count, 1);
  const engine::TextRecord& t = T().text.rec[0];
  EXPECT_EQ((std::vector<int>{t.Direction, t.X, t.Y, t.Size, t.Rotation, t.MinusFlg}),
            (std::vector<int>{1, 50, 60, 70, 0, 1}));
  EXPECT_STREQ(t.Text, "V");
  EXPECT_STREQ(t.Tsuzuri, std::string(30, '1').c_str());
  engine::RegisterBackend(nullptr);
}

// A form text of a build whose form texts stay upright turns no character: the long vowel
// mark, which turns in a vertical Text, keeps its place.
TEST_F(Reader, UprightFormTextsTurnNoCharacter) {
  ASSERT_EQ(Load("fText 0 1 1 1 1 0 1 50 60 70 0 0 0 0 0 0 0 0 0 0 \"V\" 0 0 0 0\n"), 0);
  engine::EngineBuild upright = engine::EscPageBuild();
  upright.form_load.upright_form_texts = true;
  engine::BackendDescriptor npdl;
  npdl.build = &upright;
  for (const engine::BackendDescriptor* backend :
       {static_cast<engine::BackendDescriptor*>(nullptr), &npdl}) {
    engine::RegisterBackend(backend);
    int angle = -1, dx = -1, dy = -1, swapped = -1;
    int turned = engine::GetTateCharRotate(engine::kTateFText, 0, &angle, &dx, &dy, &swapped, 40,
                                           40, 0x81, 0x5B);
    EXPECT_EQ(turned, backend ? 0 : 1);
    EXPECT_EQ(angle, backend ? 0 : 90);
  }
  engine::RegisterBackend(nullptr);
}

TEST_F(Reader, TableSizesAndSlots) {
  ASSERT_EQ(Load(FieldLine("a", "0") + "\n" + FieldLine("b", "2") + "\n" + FieldLine("c", "0")), 0);
  EXPECT_EQ(counts.Field, 3 + 2 + 10);
  EXPECT_EQ(T().field.cap, 15);
  EXPECT_EQ(T().slot_count, 5);
  EXPECT_EQ(T().field_slot_start[0], 0);
  EXPECT_EQ(T().field_slot_start[1], 2);
  EXPECT_EQ(T().field_slot_start[2], 0);
  // No Line or Box lines: room for what the layout adds.
  EXPECT_EQ(T().line.cap, 10);
  EXPECT_EQ(T().box.cap, 20);
  EXPECT_EQ(T().fline.cap, 10);
  EXPECT_EQ(T().subform.rec, nullptr);
  EXPECT_EQ(T().qrcode.rec, nullptr);
}

TEST_F(Reader, RepeatCountNeedsThirtyFourTokens) {
  // MakeLine(kind, n) makes n + 1 tokens: 33 tokens end before token 33.
  ASSERT_EQ(Load(MakeLine("Field", 32, {{2, "a"}})), 0);
  EXPECT_EQ(counts.Field, 1 + 10);
  EXPECT_FALSE(T().repeated_fields);
  EXPECT_EQ(T().field.rec[0].RpCnt, 0);
  ASSERT_EQ(Load(MakeLine("Field", 33, {{2, "a"}, {33, "3"}})), 0);
  EXPECT_EQ(counts.Field, 4 + 10);
  EXPECT_TRUE(T().repeated_fields);
}

TEST_F(Reader, FLineAtLeastLine) {
  ASSERT_EQ(Load(MakeLine("Line", 9) + "\n" + MakeLine("Line", 9) + "\n" + MakeLine("fLine", 6)),
            0);
  EXPECT_EQ(counts.Line, 12);
  EXPECT_EQ(counts.fLine, 12);
}

TEST_F(Reader, ObjectNumbersInFileOrder) {
  ASSERT_EQ(
      Load(BoxLine("101") + "\n" + MakeLine("Line", 9) + "\n" + MakeLine("Text", 22, {{21, "x"}}) +
           "\n" + BoxLine("111") + "\n" + MakeLine("SubForm", 26) + "\n" + MakeLine("Record", 28) +
           "\n" + FieldLine("f", "0") + "\n" + MakeLine("mField", 33) + "\n" +
           MakeLine("Bitmap", 6) + "\n" + MakeLine("fText", 21) + "\n" + MakeLine("fLine", 6) +
           "\n" + MakeLine("Mask", 6) + "\n" + MakeLine("fBox", 8)),
      0);
  EXPECT_EQ(T().box.rec[0].FrameColourKey, 0);
  EXPECT_EQ(T().line.rec[0].ColourKey, 2);
  EXPECT_EQ(T().text.rec[0].ColourKey, 3);
  EXPECT_EQ(T().fbox.rec[0].FrameColourKey, 4);  // mask 111 before any SubForm
  EXPECT_EQ(T().subform.rec[0].ColourKey[0], 6);
  EXPECT_EQ(T().record.rec[0].ColourKey[0], 8);
  EXPECT_EQ(T().field.rec[0].ColourKey, 10);
  EXPECT_EQ(T().mfield.rec[0].ColourKey, 11);
  EXPECT_EQ(T().bitmap.rec[0].ColourKey, 12);
  EXPECT_EQ(T().ftext.rec[0].ColourKey, 13);
  EXPECT_EQ(T().fline.rec[0].ColourKey, 14);
  EXPECT_EQ(T().fbox.rec[1].FrameColourKey, 15);  // Mask takes no number
}

TEST_F(Reader, FontCheck) {
  std::string form =
      MakeLine("Text", 25, {{1, "3"}, {21, "x"}, {25, "2"}}) + "\n" +
      MakeLine("Field", 63, {{2, "num"}, {3, "5"}, {31, "1"}, {33, "0"}, {38, "0"}, {63, "4"}}) +
      "\n" +
      MakeLine("Field", 63, {{2, "bar"}, {3, "5"}, {31, "2"}, {33, "0"}, {38, "0"}, {63, "4"}}) +
      "\n" + MakeLine("fField", 27, {{3, "9"}});
  ASSERT_EQ(Load(form), 0);  // CheckFontKind defaults to 1
  EXPECT_EQ(T().text.rec[0].ZenFont, 0);
  EXPECT_EQ(T().text.rec[0].HanFont, 0);
  EXPECT_EQ(T().field.rec[0].ZenFont, 0);
  EXPECT_EQ(T().field.rec[0].HanFont, 0);
  EXPECT_EQ(T().field.rec[1].ZenFont, 5);  // a barcode field keeps its barcode kind
  EXPECT_EQ(T().field.rec[1].HanFont, 4);
  EXPECT_EQ(T().ffield.rec[0].ZenFont, 0);
  home.WriteIni("QZREPORT.INI", "[Printer]\nCheckFontKind=0\n");
  ASSERT_EQ(Load(form), 0);
  EXPECT_EQ(T().text.rec[0].ZenFont, 3);
  EXPECT_EQ(T().field.rec[0].ZenFont, 5);
}

TEST_F(Reader, TrayOutOfRangeBecomesZero) {
  static std::string logged;
  logged.clear();
  engine::SetEngineLogSink(
      [](const char* text, int level) { logged += std::to_string(level) + ":" + text + "|"; });
  engine::State().trace_level = 1;
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "7"}, {8, "1"}})), 0);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  EXPECT_EQ(T().page.Tray, 0);
  EXPECT_EQ(engine::EngineStatus(), 0);
  // "この機種では、ﾄﾚｲ=[7]をサポートしていません。" at level 1.
  EXPECT_NE(logged.find("1:\x82\xB1\x82\xCC\x8B@\x8E\xED\x82\xC5\x82\xCD\x81"
                        "A\xC4\xDA\xB2=[7]\x82\xF0\x83T\x83|\x81[\x83g\x82\xB5\x82\xC4"
                        "\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81"
                        "B|"),
            std::string::npos)
      << logged;
}

// A build may take more ANK typefaces and keep every tray (RPDL's writer has seven typefaces
// and maps any tray); the kanji typeface keeps the reference limit in both.
TEST_F(Reader, AnkTypefaceLimitAndTrayAreTheBuildsData) {
  engine::EngineBuild seven = engine::EscPageBuild();
  seven.form_load.ank_typeface_limit = 7;
  seven.form_load.page_tray_kept = true;
  engine::BackendDescriptor d;
  d.build = &seven;
  engine::BackendDescriptor rpdl;
  rpdl.build = &engine::RpdlBuild();
  const std::string form =
      MakeLine("Page", 9, {{4, "9"}, {8, "1"}}) + "\n" +
      MakeLine("Text", 25, {{1, "3"}, {21, "x"}, {25, "5"}}) + "\n" +
      MakeLine("fText", 24, {{21, "y"}, {24, "7"}}) + "\n" +
      MakeLine("Field", 63, {{2, "num"}, {31, "1"}, {33, "0"}, {38, "0"}, {63, "6"}}) + "\n" +
      MakeLine("mField", 36, {{2, "memo"}, {30, "0"}, {35, "6"}});
  struct Row {
    const char* name;
    const engine::BackendDescriptor* backend;
    int tray, text_ank, ftext_ank, field_ank, mfield_ank;
  } rows[] = {{"Reference", nullptr, 0, 0, 0, 0, 0},
              {"SevenTypefaces", &d, 9, 5, 0, 6, 6},
              {"RpdlBuild", &rpdl, 9, 5, 0, 6, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    engine::RegisterBackend(r.backend);
    engine::FreeFormTables();
    ASSERT_EQ(Load(form), 0);
    EXPECT_EQ(T().page.Tray, r.tray);
    EXPECT_EQ(T().text.rec[0].ZenFont, 0);
    EXPECT_EQ(T().text.rec[0].HanFont, r.text_ank);
    EXPECT_EQ(T().ftext.rec[0].HanFont, r.ftext_ank);
    EXPECT_EQ(T().field.rec[0].HanFont, r.field_ank);
    EXPECT_EQ(T().mfield.rec[0].HanFont, r.mfield_ank);
  }
  engine::RegisterBackend(nullptr);
}

TEST_F(Reader, AdjtFAndPageAcrossReads) {
  ASSERT_EQ(Load("AdjtF 5 6\n" + MakeLine("Page", 9, {{1, "2"}, {4, "1"}})), 0);
  EXPECT_EQ(T().adjust_x, 5);
  // Neither AdjtF nor Page: adjustment back to 0, the Page record kept.
  ASSERT_EQ(Load(MakeLine("Line", 9)), 0);
  EXPECT_EQ(T().adjust_x, 0);
  EXPECT_EQ(T().adjust_y, 0);
  EXPECT_EQ(T().page.Size, 2);
  EXPECT_EQ(T().page.Tray, 1);
}

TEST_F(Reader, EmptyFileReadsWithoutObjects) {
  ASSERT_EQ(Load(""), 0);
  EXPECT_TRUE(T().loaded);
  EXPECT_EQ(T().field.count, 0);
  EXPECT_EQ(counts.Field, 10);
}

TEST_F(Reader, MissingFileIsStatus30) {
  engine::FormCounts c{};
  EXPECT_EQ(engine::GetShosikiInfo(home.Path("NONE.FRM").c_str(), &c), 0);
  EXPECT_EQ(engine::EngineStatus(), -30);
  // The resolved name and the system's error number (2: no such file).
  EXPECT_STREQ(engine::EngineStatusDetail(-30),
               ("File=[" + home.Path("NONE.FRM") + "], Error=[2]").c_str());
  EXPECT_EQ(engine::ReadFormDefinition(home.Path("NONE.FRM").c_str()), -1);
}

TEST_F(Reader, EarlierMemoryOrFileErrorStopsTheRead) {
  ASSERT_EQ(Load(MakeLine("Line", 9)), 0);
  engine::SetErrStatus(-10, nullptr);
  EXPECT_EQ(engine::ReadFormDefinition(path_.c_str()), -1);
  EXPECT_EQ(T().line.count, 1);  // nothing was read over
}

TEST_F(Reader, ReReadOverTheSameTables) {
  std::string form = MakeLine("Field", 75, {{2, "a"}, {33, "0"}, {38, "0"}, {64, ","}, {74, "h"}}) +
                     "\n" + MakeLine("QRCode", 17, {{17, "1,2"}});
  ASSERT_EQ(Load(form), 0);
  // A second READ without DeAlloc starts from count 0 and frees what records owned (the
  // sanitizer run checks that nothing leaks).
  ASSERT_EQ(engine::ReadFormDefinition(path_.c_str()), 0);
  EXPECT_EQ(T().field.count, 1);
  EXPECT_EQ(T().qrcode.count, 1);
  EXPECT_STREQ(T().hdr[0], "h");
  EXPECT_EQ(T().slot_count, 1);
}

TEST_F(Reader, HooksRunAfterARead) {
  static int merged, layout;
  merged = layout = 0;
  engine::FormReadHooks hooks;
  hooks.merge_form = [](const char*) { return ++merged, 1; };
  hooks.init_report_layout = [] { ++layout; };
  engine::SetFormReadHooks(hooks);
  EXPECT_EQ(Load(MakeLine("Line", 9)), 0);
  EXPECT_EQ(merged, 1);
  EXPECT_EQ(layout, 1);
  EXPECT_EQ(T().own1.Line, 1);
  hooks.merge_form = [](const char*) { return 0; };
  engine::SetFormReadHooks(hooks);
  EXPECT_EQ(Load(MakeLine("Line", 9)), -1);
  engine::SetFormReadHooks({});
}

// --- Malformed files: a status, the tables consistent, the read failed -----------------

TEST_F(Reader, LineOverLimitIsSkippedAndReported) {
  std::string long_text(600, 'x');
  ASSERT_EQ(Load(MakeLine("Line", 9) + "\n" + MakeLine("Text", 22, {{21, long_text}}) + "\n" +
                 MakeLine("Line", 9)),
            -1);
  EXPECT_EQ(engine::EngineStatus(), -30);
  EXPECT_EQ(T().line.count, 2);
  EXPECT_EQ(T().text.count, 0);
  EXPECT_FALSE(T().loaded);
}

TEST_F(Reader, NegativeRepeatCountIsRefused) {
  ASSERT_EQ(Load(FieldLine("a", "-5") + "\n" + FieldLine("b", "0")), -1);
  EXPECT_EQ(engine::EngineStatus(), -30);
  EXPECT_EQ(counts.Field, 2 + 10);  // the count did not shrink below the lines
  ASSERT_EQ(T().field.count, 2);
  EXPECT_EQ(T().field.rec[0].RpCnt, 0);
  EXPECT_EQ(T().slot_count, 2);
  ASSERT_EQ(Load(MakeLine("mField", 33, {{30, "-1"}})), -1);
  EXPECT_EQ(T().mfield.rec[0].RpCnt, 0);
}

TEST_F(Reader, MaskReferenceCountOverLimit) {
  ASSERT_EQ(Load(MakeLine("Field", 70, {{2, "a"}, {33, "0"}, {38, "60"}})), -1);
  EXPECT_EQ(engine::EngineStatus(), -30);
  const auto& f = T().field.rec[0];
  EXPECT_EQ(f.MaskRefCount, 20);
  EXPECT_EQ(f.MaskRefs[19], formtest::V(58));
  EXPECT_EQ(f.RepeatPitchFrac, formtest::V(61));  // the fields behind MaskRefs are intact
}

TEST_F(Reader, MoreLinesThanTheTablesHold) {
  path_ = Write(MakeLine("Mask", 6));
  ASSERT_EQ(engine::GetShosikiInfo(path_.c_str(), &counts), 1);
  ASSERT_TRUE(engine::AllocFormTables(counts));
  // The file grows between the passes (or a merge reads into the same tables).
  std::string form;
  for (int i = 0; i < 14; ++i) form += MakeLine("Mask", 6) + "\n";
  Write(form);
  EXPECT_EQ(engine::ReadFormDefinition(path_.c_str()), -1);
  EXPECT_EQ(engine::EngineStatus(), -30);  // a form error: memory is not short
  EXPECT_EQ(T().mask.count, T().mask.cap);
  EXPECT_EQ(T().mask.cap, 11);
}

TEST_F(Reader, CountsBeyondTheLimitFailTheCount) {
  // 80,002 Field records: past the tables' limit, a form error (once -10, as if memory ran out).
  EXPECT_EQ(Load(FieldLine("a", "40000") + "\n" + FieldLine("b", "40000")), -99);
  EXPECT_EQ(engine::EngineStatus(), -30);
  EXPECT_EQ(counts.Field, 0);
  // A count the reader refuses (past a table) is not counted: the read answers its -30 with
  // the count as 0.
  EXPECT_EQ(Load(FieldLine("a", "2000000000") + "\n" + FieldLine("b", "1")), -1);
  EXPECT_EQ(engine::EngineStatus(), -30);
}

// A value past the engine's limits is brought to the limit with -30 (READ then leaves the form
// unloaded: the print API tests that nothing prints from it).
TEST_F(Reader, ValuesPastTheLimitsAreLimited) {
  const std::string field =
      "Field 1 F 0 10 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\"";
  const std::string field_keta =
      "Field 1 F 0 99999 1 1 1 1 2600 0 2000 1000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\"";
  struct Case {
    const char* name;
    std::string text;
    int (*value)();
    int want;
  };
  const Case cases[] = {
      {"adjust x", "Page 2 0 0 0 2000000000 0 1 1 \"T\"\n" + field,
       [] { return static_cast<int>(engine::Tables().page.AdjustX); }, 1 << 20},
      {"adjust y", "Page 2 0 0 0 0 -2147483648 1 1 \"T\"\n" + field,
       [] { return static_cast<int>(engine::Tables().page.AdjustY); }, -(1 << 20)},
      {"copies", "Page 2 0 0 0 0 0 3400 1 \"T\"\n" + field,
       [] { return static_cast<int>(engine::Tables().page.Copies); }, 999},
      // 20,000 parts wrote 20,000 pages on every page end.
      {"parts", "Page 2 0 0 0 0 0 1 20000 \"T\"\n" + field,
       [] { return static_cast<int>(engine::Tables().page.Parts); }, 255},
      {"keta", "Page 2 0 0 0 0 0 1 1 \"T\"\n" + field_keta,
       [] { return static_cast<int>(engine::Tables().field.rec[0].Keta); }, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(c.text), 0);
    EXPECT_EQ(engine::EngineStatus(), -30);
    EXPECT_EQ(c.value(), c.want);
  }
}

TEST_F(Reader, ReadWithoutTablesFails) {
  path_ = Write(MakeLine("Line", 9));
  EXPECT_EQ(engine::ReadFormDefinition(path_.c_str()), -1);
  EXPECT_EQ(engine::EngineStatus(), -10);
}

}  // namespace

namespace {

// The test form testing/forms/all_items.frm uses every item kind; all of them land in their tables.
TEST(SampleForms, AllItemsReads) {
  paxtest::TempHome home;
  ASSERT_EQ(engine::AllocSepaBuff(), 0);
  std::string path = paxtest::SourcePath("testing/forms/all_items.frm");
  engine::FormCounts counts{};
  engine::ResetEngineStatus();
  ASSERT_EQ(engine::GetShosikiInfo(path.c_str(), &counts), 1);
  ASSERT_TRUE(engine::AllocFormTables(counts));
  ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
  const auto& t = engine::Tables();
  EXPECT_EQ(t.box.count, 2);
  EXPECT_EQ(t.fbox.count, 2);
  EXPECT_EQ(t.field.count, 4);
  EXPECT_EQ(t.slot_count, 4 + 4 + 1);
  for (int n : {t.line.count, t.fline.count, t.text.count, t.ftext.count, t.ffield.count,
                t.mfield.count, t.bitmap.count, t.mask.count, t.move.count, t.paintptn.count,
                t.subform.count, t.record.count, t.rensya.count, t.qrcode.count})
    EXPECT_EQ(n, 1);
  EXPECT_EQ(t.page.AdjustX, 4);  // NewAdjust after the Page line
  EXPECT_EQ(t.adjust_x, 2);
  EXPECT_EQ(t.bar_code128[3], 4);
  // "請求書 (見本)" in Shift-JIS.
  EXPECT_STREQ(t.page.Title, "\x90\xbf\x8b\x81\x8f\x91 (\x8c\xa9\x96\x7b)");
  engine::FreeFormTables();
  engine::FreeSepaBuff();
  engine::Tables().page = engine::PageRecord{};
}

}  // namespace

namespace {

// What we ship must read cleanly: every sample form and every example of the guide reads with
// status 0 (a line the reader refuses would leave an object off the page).
TEST(SampleForms, ShippedFormsReadWithoutAnyRefusal) {
  paxtest::TempHome home;
  int read = 0;
  for (const char* folder : {"samples/forms", "doc/examples/forms"}) {
    for (const auto& e : std::filesystem::directory_iterator(paxtest::SourcePath(folder))) {
      if (e.path().extension() != ".frm") continue;
      std::string path = e.path().string();
      SCOPED_TRACE(path);
      ASSERT_EQ(engine::AllocSepaBuff(), 0);
      engine::FormCounts counts{};
      engine::ResetEngineStatus();
      ASSERT_EQ(engine::GetShosikiInfo(path.c_str(), &counts), 1);
      ASSERT_TRUE(engine::AllocFormTables(counts));
      EXPECT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
      EXPECT_EQ(engine::EngineStatus(), 0);
      engine::FreeFormTables();
      engine::FreeSepaBuff();
      engine::Tables().page = engine::PageRecord{};
      ++read;
    }
  }
  EXPECT_GE(read, 12);
}

}  // namespace

namespace {

// Owned blocks by their contents, so that a copy with blocks of its own compares equal.
template <typename R>
void ScrubRecord(R*, std::string*) {}
void ScrubRecord(engine::FieldRecord* f, std::string* out) {
  out->append(f->LinkDelimiters ? f->LinkDelimiters : "(none)");
  out->push_back('\0');
  f->LinkDelimiters = nullptr;
  f->LayoutBuffer1 = f->LayoutBuffer2 = nullptr;
}
void ScrubRecord(engine::QRCodeRecord* q, std::string* out) {
  for (int i = 0; q->FieldList && i < q->FieldCount; ++i)
    out->append(std::to_string(q->FieldList[i]) + ",");
  out->push_back('\0');
  q->FieldList = nullptr;
  q->CopyPictures = nullptr;
}

// Everything a read leaves in the tables and the status.
std::string DumpAfterRead() {
  const engine::EngineTables& t = engine::Tables();
  std::string out;
  auto bytes = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  auto table = [&](const auto& tab) {
    bytes(&tab.count, sizeof tab.count);
    bytes(&tab.cap, sizeof tab.cap);
    for (int i = 0; i < tab.count; ++i) {
      auto r = tab.rec[i];
      ScrubRecord(&r, &out);
      bytes(&r, sizeof r);
    }
  };
  table(t.line), table(t.text), table(t.box), table(t.bitmap), table(t.mask), table(t.move);
  table(t.mfield), table(t.fline), table(t.fline2), table(t.ftext), table(t.fbox);
  table(t.fbox2), table(t.qrcode), table(t.ffield), table(t.field), table(t.paintptn);
  table(t.subform), table(t.record), table(t.rensya);
  for (int i = 0; i < t.field.count; ++i) {
    out += "hdr=" + std::string(t.hdr && t.hdr[i] ? t.hdr[i] : "(none)");
    out += "com=" + std::string(t.com && t.com[i] ? t.com[i] : "(none)");
    out += "start=" + std::to_string(t.field_slot_start[i]);
  }
  for (int i = 0; i < t.mfield.count; ++i) out += "m=" + std::to_string(t.mfield_slot_start[i]);
  bytes(&t.page, sizeof t.page);
  bytes(t.bar_code39, sizeof t.bar_code39);
  bytes(t.bar_nw7, sizeof t.bar_nw7);
  bytes(t.bar_itf, sizeof t.bar_itf);
  bytes(t.bar_jan, sizeof t.bar_jan);
  bytes(t.bar_code128, sizeof t.bar_code128);
  out += std::to_string(t.slot_count) + "," + std::to_string(t.merge_fields) + "," +
         std::to_string(t.repeated_fields) + "," + std::to_string(t.adjust_x) + "," +
         std::to_string(t.adjust_y) + "," + std::to_string(t.loaded) + "," +
         std::to_string(engine::EngineStatus());
  bytes(&t.own1, sizeof t.own1);
  bytes(&t.own2, sizeof t.own2);
  bytes(&t.counts, sizeof t.counts);
  return out;
}

// Counts, makes the tables and reads, as AllocInitialize and READ do; the read's result.
int LoadPath(const std::string& path) {
  engine::FreeFormTables();
  engine::ResetEngineStatus();
  engine::FormCounts counts{};
  if (engine::GetShosikiInfo(path.c_str(), &counts) != 1) return -99;
  if (!engine::AllocFormTables(counts)) return -99;
  return engine::ReadFormDefinition(path.c_str());
}

// A form loaded again unchanged is copied from what the first load read, and the copy is
// the same, down to owned blocks, the Page record and the status; every shipped and test
// form is tried (between them they use every item kind and both side lines).
TEST(FormCache, CopyOfAnUnchangedFormIsWhatAReadGives) {
  paxtest::TempHome home;
  ASSERT_EQ(engine::AllocSepaBuff(), 0);
  int copied = 0;
  for (const char* folder : {"testing/forms", "samples/forms", "doc/examples/forms"}) {
    for (const auto& e : std::filesystem::directory_iterator(paxtest::SourcePath(folder))) {
      if (e.path().extension() != ".frm") continue;
      const std::string path = e.path().string();
      SCOPED_TRACE(path);
      engine::DropFormCache();
      engine::Tables().page = engine::PageRecord{};
      int first = LoadPath(path);
      const std::string fresh = DumpAfterRead();
      const bool clean = first == 0 && engine::EngineStatus() == 0;
      const uint64_t copies = engine::FormCacheCopies();
      engine::Tables().page = engine::PageRecord{};
      EXPECT_EQ(LoadPath(path), first);
      EXPECT_EQ(DumpAfterRead(), fresh);
      EXPECT_EQ(engine::FormCacheCopies(), copies + (clean ? 1 : 0));
      copied += clean;
    }
  }
  EXPECT_GE(copied, 12);
  engine::FreeFormTables();
  engine::FreeSepaBuff();
  engine::DropFormCache();
  engine::Tables().page = engine::PageRecord{};
}

class FormCacheTest : public formtest::FormTest {
 protected:
  void TearDown() override {
    formtest::FormTest::TearDown();
    engine::DropFormCache();
  }
  // The form at path_ set as KySetForm sets it: AllocInitialize, then READ.
  void SetForm() {
    ASSERT_EQ(engine::AllocInitializeEntry(path_.c_str()), 1);
    std::string read = "/{READ " + path_ + "}/";
    engine::From1A(static_cast<int>(read.size()), read.data());
    ASSERT_EQ(engine::EngineStatus(), 0);
  }
};

// What a form's contents or the reading settings change is never taken from an earlier read.
TEST_F(FormCacheTest, ChangedFileOrSettingIsReadAnew) {
  const std::string a = MakeLine("Text", 21, {{1, "2"}, {21, "AAAA"}});
  ASSERT_EQ(Load(a), 0);
  EXPECT_EQ(T().text.rec[0].ZenFont, 0);  // font 2 fails the font check
  uint64_t copies = engine::FormCacheCopies();
  // Rewritten at once with the same size: the file's times may not have moved.
  const std::string b = MakeLine("Text", 21, {{1, "2"}, {21, "BBBB"}});
  ASSERT_EQ(Load(b), 0);
  EXPECT_STREQ(T().text.rec[0].Text, "BBBB");
  EXPECT_EQ(engine::FormCacheCopies(), copies);
  // The font check off: the font is kept, so the earlier read cannot serve.
  home.WriteIni("QZREPORT.INI", "[Printer]\nCheckFontKind=0\n");
  engine::FreeFormTables();
  ASSERT_EQ(engine::GetShosikiInfo(path_.c_str(), &counts), 1);
  ASSERT_TRUE(engine::AllocFormTables(counts));
  ASSERT_EQ(engine::ReadFormDefinition(path_.c_str()), 0);
  EXPECT_EQ(T().text.rec[0].ZenFont, 2);
  EXPECT_EQ(engine::FormCacheCopies(), copies);
  // Tables sized for another form: read the long way, so a full table reports as before.
  engine::FreeFormTables();
  ASSERT_EQ(engine::GetShosikiInfo(path_.c_str(), &counts), 1);
  ASSERT_TRUE(engine::AllocFormTables(counts));
  ASSERT_EQ(engine::ReadFormDefinition(path_.c_str()), 0);
  EXPECT_EQ(engine::FormCacheCopies(), copies + 1);
  engine::FormCounts other = counts;
  other.Text += 5;
  ASSERT_TRUE(engine::AllocFormTables(other));
  ASSERT_EQ(engine::ReadFormDefinition(path_.c_str()), 0);
  EXPECT_EQ(engine::FormCacheCopies(), copies + 1);
  EXPECT_EQ(T().text.count, 1);
}

// A form set again before the next page reuses the last form's tables and slots where they
// have the same sizes: nothing the page left in them (texts longer than the next page's,
// results, attributes, a layout copy past a table's count sharing a record's blocks) is seen,
// and a MaxFieldLen changed in between lays the slots out anew.
TEST_F(FormCacheTest, FormSetAgainIsAFreshLoad) {
  path_ = Write(MakeLine("Field", 64, {{2, "A"}, {31, "0"}, {33, "2"}, {38, "0"}, {64, "AB"}}) +
                "\n" + FieldLine("B", "0") + "\n" + MakeLine("mField", 33, {{2, "M"}, {30, "1"}}));
  engine::EngineState& st = engine::State();
  auto load = [&] { SetForm(); };
  auto slots = [&] {
    std::string out;
    for (int i = 0; i < st.slot_total; ++i) {
      const engine::FieldSlot& o = *st.pFieldBuff[i];
      const engine::FieldSlot& n = *st.in_slots[i];
      out += std::string(o.str) + "|" + n.str + "|" + std::to_string(n.str - o.str) + "," +
             std::to_string(o.ResultExist) + "," + std::to_string(o.Value) + "," +
             std::to_string(n.NextInput) + "," + std::to_string(o.AttrCount) + "," +
             std::to_string(o.Attrs != nullptr) + "," + std::to_string(o.Replay) + ";";
    }
    for (int i = 0; i < st.mfield_total; ++i)
      out += std::string(st.mfield_buffers[i].str) + std::to_string(st.mfield_buffers[i].Count);
    return out;
  };
  load();
  ASSERT_NE(T().field.rec[0].LinkDelimiters, nullptr);
  const std::string fresh = DumpAfterRead(), fresh_slots = slots();
  for (int i = 0; i < st.slot_total; ++i) {
    engine::FieldSlot& o = st.out_records[i];
    memset(o.str, 'x', static_cast<size_t>(st.slot_len));
    memset(st.in_records[i].str, 'y', static_cast<size_t>(st.slot_len));
    o.ResultExist = 1, o.Value = 2.5, o.Replay = 3, st.in_records[i].NextInput = 4;
    o.Attrs = static_cast<char(*)[256]>(engine::GMemAlloc(256));
    o.AttrCount = 1;
  }
  for (int i = 0; i < st.mfield_total; ++i)
    st.mfield_buffers[i].Count = 2, memset(st.mfield_buffers[i].str, 'z', 5);
  T().field.rec[T().field.count] = T().field.rec[0];
  engine::DeAllocEntry();
  load();
  EXPECT_EQ(DumpAfterRead(), fresh);
  EXPECT_EQ(slots(), fresh_slots);
  home.WriteIni("QZREPORT.INI", "[Memory]\nMaxFieldLen=10\n");
  engine::DeAllocEntry();
  load();
  EXPECT_EQ(st.slot_len, 10);
  EXPECT_EQ(st.in_slots[1]->str - st.pFieldBuff[1]->str, 11);
  EXPECT_EQ(st.pFieldBuff[1]->str - st.pFieldBuff[0]->str, 22);
  engine::DeAllocEntry();
  engine::FreeAtDetach();  // the print buffer and the kept blocks, as an unload frees them
}

// Tables that shared one block when they were freed (one lent the other its records) get a
// block each when they are made again, never the same one twice.
TEST_F(FormCacheTest, TablesThatSharedABlockAreMadeWithOneEach) {
  ASSERT_EQ(Load("Line 0 1 0 150 500 3160 500 0 \"1\" 0 0"), 0);
  ASSERT_NE(T().fline2.rec, nullptr);
  engine::GMemFree(T().fline2.rec);
  T().fline2.rec = T().fline.rec;
  engine::FreeFormTables();
  ASSERT_TRUE(engine::AllocFormTables(counts));
  EXPECT_NE(T().fline.rec, nullptr);
  EXPECT_NE(T().fline2.rec, nullptr);
  EXPECT_NE(T().fline.rec, T().fline2.rec);
}

// A form set again frees the blocks a page left in any slot or Field record: the first and
// last, beside each other and alone (the free passes over slots and records without blocks
// several at a time).
TEST_F(FormCacheTest, FormSetAgainFreesEveryBlockAPageLeft) {
  path_ = Write(FieldLine("A", "2") + "\n" + FieldLine("B", "0"));
  engine::EngineState& st = engine::State();
  auto load = [&] { SetForm(); };
  // A first load after another test frees what that test left too: measure a second one.
  load();
  engine::DeAllocEntry();
  load();
  size_t before = plat::MemBlockCount();
  engine::DeAllocEntry();
  const size_t freed_plain = before - plat::MemBlockCount();  // what a reload frees anyway
  load();
  const int last_slot = st.slot_total - 1, last_record = T().field.cap - 1;
  ASSERT_GT(last_slot, 8);
  ASSERT_GT(last_record, 8);
  ASSERT_NE(last_slot % 4, 3);  // a tail after the last whole group of four
  ASSERT_NE(last_record % 4, 3);
  for (int i : {0, 1, 5, last_slot}) {
    st.out_records[i].Attrs = static_cast<char(*)[256]>(engine::GMemAlloc(256));
    st.out_records[i].AttrCount = 1;
  }
  // As the report layout's buffers would be: records past the count are looked at too.
  for (int i : {1, 6, last_record}) T().field.rec[i].LayoutBuffer2 = engine::GMemAlloc(16);
  before = plat::MemBlockCount();
  engine::DeAllocEntry();
  EXPECT_EQ(before - plat::MemBlockCount(), freed_plain + 4 + 3);
  engine::FreeAtDetach();
}

// A form's set-up (AllocInitialize, READ, CALC, MODE) takes AllocInitialize's clean slots and
// its look at the file as they are; any other command in between ends that: slots written
// meanwhile are cleared by the READ, and a file rewritten meanwhile is read anew.
TEST_F(FormCacheTest, AnotherCommandEndsTheSetUpsShortCuts) {
  engine::EngineState& st = engine::State();
  auto run = [](std::string text) { engine::From1A(static_cast<int>(text.size()), text.data()); };
  const std::string form = FieldLine("A", "0") + "\n" + MakeLine("Text", 21, {{21, "AAAA"}});
  ASSERT_EQ(Load(form), 0);  // this file's read is kept
  engine::FreeFormTables();
  // Old enough for its times alone to prove it (see the next test): a stale look would be
  // answered from the kept read.
  usleep(200 * 1000);
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "another command" : "the set-up alone");
    ASSERT_EQ(engine::AllocInitializeEntry(path_.c_str()), 1);
    if (other) {
      strcpy(st.out_records[0].str, "left");  // as a command could leave it
      Write(FieldLine("A", "0") + "\n" + MakeLine("Text", 21, {{21, "BBBBB"}}));
      run("/{COPY 1}/");
    }
    run("/{READ " + path_ + "}/");
    run("/{MODE R}/");
    ASSERT_EQ(engine::EngineStatus(), 0);
    EXPECT_STREQ(st.out_records[0].str, "");
    EXPECT_STREQ(T().text.rec[0].Text, other ? "BBBBB" : "AAAA");
    engine::DeAllocEntry();
  }
  engine::FreeAtDetach();
}

// A file rewritten in place with the same size and its modification time put back is still
// read anew, however old its times: the change time cannot be put back.
TEST_F(FormCacheTest, RewriteWithItsTimePutBackIsReadAnew) {
  ASSERT_EQ(Load(MakeLine("Text", 21, {{21, "AAAA"}})), 0);
  auto reload = [&] {
    engine::FreeFormTables();
    EXPECT_EQ(engine::GetShosikiInfo(path_.c_str(), &counts), 1);
    EXPECT_TRUE(engine::AllocFormTables(counts));
    return engine::ReadFormDefinition(path_.c_str());
  };
  // Once the file's times are older than the last comparison by more than a clock tick,
  // they alone prove its contents.
  usleep(200 * 1000);
  uint64_t copies = engine::FormCacheCopies();
  ASSERT_EQ(reload(), 0);
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(engine::FormCacheCopies(), copies + 2);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  std::fstream(path_, std::ios::binary | std::ios::in | std::ios::out)
      << MakeLine("Text", 21, {{21, "BBBB"}});
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  copies = engine::FormCacheCopies();
  ASSERT_EQ(reload(), 0);
  EXPECT_STREQ(T().text.rec[0].Text, "BBBB");
  EXPECT_EQ(engine::FormCacheCopies(), copies);
}

}  // namespace
