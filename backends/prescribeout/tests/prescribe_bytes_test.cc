// The PRESCRIBE writer's bytes, operation by operation, on tables made by hand: the job
// set-up (paper, cassette, bin, duplex, staple), the job end, the emitter tables, the text
// command's quote splits and kanji shift codes, boxes, and the text attributes. Each row's
// expected bytes are written out in full.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/gaiji.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "escpage/prescribe_writer.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

const char kSetupTail[] = "UNIT D;STR 300;SRO 1;";

class PrescribeBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::PrescribeBuild(), &prescribe::PrescribeWriterOps());
    prescribe::ResetPrescribeWriter();
    engine::PageRecord p{};
    p.Size = 2;
    p.Duplex = p.OutputBin = p.Staple = p.Punch = -1;
    engine::Tables().page = p;
    engine::Job().overrides = engine::JobOverrides{};
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    prescribe::ResetPrescribeWriter();
  }
  void Init(const std::string& ini, const std::string& sources = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n" + ini);
    home.WriteIni("QZRSRCDV.INI", sources);
    ASSERT_EQ(W().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  const engine::WriterOps& W() { return prescribe::PrescribeWriterOps(); }
  // The job's set-up has switched the printer into PRESCRIBE (its bytes are not looked at).
  void Enter() {
    W().STD_Init();
    Take();
  }
  std::string Take() { return backend_.Take(); }
  // Tables with room for one Box.
  void OneBoxTables() {
    engine::FormCounts c{};
    c.Box = 1, c.Text = 1, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  // The page's one Box, printable, made anew.
  engine::BoxRecord& OnlyBox() {
    auto& t = engine::Tables().box;
    t.count = 1;
    t.rec[0] = engine::BoxRecord{};
    t.rec[0].Printable = 1;
    return t.rec[0];
  }
  // The bytes of the page, in PRESCRIBE.
  std::string Page() {
    Enter();
    W().Page_Out();
    return Take();
  }
  paxtest::CaptureBackend backend_;
};

TEST_F(PrescribeBytes, DefaultJobStartAndItsLeave) {
  Init("");
  W().STD_Init();
  EXPECT_EQ(Take(), std::string("!R!SEM 12;SPSZ 0,0;SPSZ 8,0;SPO P;") + kSetupTail);
  // Once per switch; the eject repeats the set-up without it.
  W().STD_Init();
  EXPECT_EQ(Take().substr(0, 7), "SEM 12;");
  W().D_Eject();
  EXPECT_EQ(Take(), std::string("SEM 12;SPSZ 0,0;SPSZ 8,0;SPO P;") + kSetupTail);
  W().D_JobEnd(0);
  EXPECT_EQ(Take(), "");
  W().D_JobEnd(1);
  EXPECT_EQ(Take(), "RES;DELM ZEV;EXIT;");
  // A job that never switched leaves nothing behind.
  W().D_JobEnd(1);
  EXPECT_EQ(Take(), "");
}

// With debug logging on, the job start, a page line, a picture, the leave and a refused banner
// log their values in Shift-JIS (Python's cp932 codec reads the lines back).
TEST_F(PrescribeBytes, LogLinesInShiftJis) {
  Init("[Banner]\nBannerTray=7\n");
  engine::FormCounts counts{};
  counts.Line = 1;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  auto& lines = engine::Tables().line;
  engine::LineRecord& l = lines.rec[lines.count++];
  l = engine::LineRecord{};
  l.Printable = 1, l.LineType = 1, l.LineWidth = 2, l.X1 = 40, l.Y1 = 80, l.X2 = 400, l.Y2 = 80;
  memset(l.Tsuzuri, '1', 30);
  paxtest::ToolResult py = paxtest::Cp932LogOf([&] {
    W().STD_Init();
    W().Write_Line();
    uint8_t row[2] = {0xFF, 0x00};
    uint8_t* blocks[] = {row};
    W().D_BitmapXXXX(8, 16, 16, 1, blocks, 1, 2, 2);
    W().D_JobEnd(1);
    W().BannerPageOut();
  });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out,
            "[ｴﾐｭﾚｰｼｮﾝ切り替え] 現在のｴﾐｭﾚｰｼｮﾝ->PRESCRIBE2\r\n|"
            "GetPaperSource() enter => idx[0] Ret[-1] \n|"
            "nOutputBin=-1|nDuplexMode=-1|nPunch=-1|nStaple=-1|"
            "SelectOutputDevice(-1,-1,0,-1,-1)|排紙ビン指定(0)|form duplex mode(-1)|"
            "form staple mode(-1)|ステープル指定(-1)|パンチ指定(-1)|"
            "ﾄﾚｲ選択=[0] 用紙ｻｲｽﾞ=[2] 用紙方向=[0] 縮小ﾓｰﾄﾞ[0] 排紙ﾄﾚｲ[0]|"
            "<Line> Idx[0/1] 座標[(40,80)-(400,80)] 幅[0:2] ﾊﾟﾀｰﾝ[1] 線端[0] 描画論理[0]\r\n|"
            "ﾋﾞｯﾄﾏｯﾌﾟ印刷 X,Y=[8,16] W,H=[16,1]\r\n|"
            "[ｴﾐｭﾚｰｼｮﾝ切り替え] PRESCRIBE2->元のｴﾐｭﾚｰｼｮﾝ\r\n|"
            "BannerPageOut Tray=[7] Other=[-1]\r\n|"
            "ﾊﾞﾅｰﾄﾚｲの指定に誤りがある為、ﾊﾞﾅｰ印刷をしない Tray=[7]\r\n|");
}

TEST_F(PrescribeBytes, PaperCassetteAndOutput) {
  const std::string map = "[PRESCRIBE2]\nPaperDev0=1\nPaperDev1=2\n";
  struct Row {
    const char* name;
    std::string ini;
    int size, landscape, reduce, tray, bin, duplex, staple, punch;
    std::string want;  // between "SEM 12;" and the units
  } rows[] = {
      {"TraySelect0", "", 2, 0, 0, 1, -1, -1, -1, -1, "CASS 2;SPSZ 0,0;SPSZ 8,0;SPO P;"},
      {"TraySelect1", "[PRESCRIBE2]\nTraySelect=1\n", 2, 0, 0, 1, -1, -1, -1, -1,
       "SPSZ 0,0;SPSZ 8,0;CASS 2;SPO P;"},
      {"Reduce5NoSize", "", 2, 1, 5, 1, -1, -1, -1, -1, "CASS 2;SPO L;"},
      {"Reduce5TraySelect", "[PRESCRIBE2]\nTraySelect=1\n", 2, 0, 5, 1, -1, -1, -1, -1,
       "CASS 2;SPO P;"},
      {"Reduce1", "", 4, 0, 1, 0, -1, -1, -1, -1, "CASS 1;SPSZ 0,0;SPSZ 24,0;SPO P;"},
      // Past the tables: A4, and a reduce kind above 5 keeps the paper size.
      {"OutOfTables", "", 12, 0, 9, 0, -1, -1, -1, -1, "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;"},
      {"PastTheMapTakesEntry0", "", 3, 0, 0, 40, -1, -1, -1, -1,
       "CASS 1;SPSZ 0,0;SPSZ 10,0;SPO P;"},
      {"NegativeTray", "", 6, 0, 0, -3, -1, -1, -1, -1, "CASS 1;SPSZ 0,0;SPSZ 6,0;SPO P;"},
      {"DuplexLandscape", "", 2, 1, 0, 0, -1, 1, -1, -1, "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO L;DUPX 1;"},
      {"DuplexPortrait", "", 2, 0, 0, 0, -1, 1, -1, -1, "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;DUPX 2;"},
      {"StapleBin2", "", 2, 0, 0, 0, 2, -1, 2, -1, "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;STAK 2;"},
      {"StapleBin3", "", 2, 0, 0, 0, 3, -1, 2, 1,
       "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;STAK 3;STPL 2;PNCH;"},
      {"StackerSetting", "[PRESCRIBE2]\nPaperStacker=1\n", 2, 0, 0, 0, -1, 7, 9, 0,
       "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;STAK 1;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    prescribe::ResetPrescribeWriter();
    Init(r.ini, map);
    engine::PageRecord& p = engine::Tables().page;
    p.Size = r.size, p.Landscape = r.landscape, p.ReduceKind = r.reduce, p.Tray = r.tray;
    engine::JobOverrides& o = engine::Job().overrides;
    o.output_bin = r.bin, o.duplex = r.duplex, o.staple = r.staple, o.punch = r.punch;
    W().STD_Init();
    EXPECT_EQ(Take(), "!R!SEM 12;" + r.want + kSetupTail);
  }
}

TEST_F(PrescribeBytes, CassetteMapDefaultsAndTheForm) {
  Init("");
  struct Row {
    int tray, code;
  } rows[] = {{0, -1}, {1, 1}, {3, 3}, {4, -1}, {31, -1}, {32, -1}, {-1, -1}};
  for (const Row& r : rows) EXPECT_EQ(prescribe::GetPaperSource(r.tray), r.code) << r.tray;
  // The form's bin and duplex when the job asks for none.
  engine::PageRecord& p = engine::Tables().page;
  p.OutputBin = 3, p.Duplex = 2, p.Staple = 1;
  W().STD_Init();
  EXPECT_EQ(Take(),
            std::string("!R!SEM 12;SPSZ 0,0;SPSZ 8,0;SPO P;STAK 3;DUPX 1;STPL 1;") + kSetupTail);
}

TEST_F(PrescribeBytes, BannerPage) {
  const std::string row("RVCD 0;1,\0;ENDR;PAGE;", 21);
  struct Row {
    const char* ini;
    std::string want;
  } rows[] = {
      {"BannerTray=2\n", "CASS 2;SPSZ 0,0;SPSZ 8,0;SPO P;" + row + "SPSZ 0,0;SPSZ 8,0;SPO P;"},
      {"BannerTray=1\nBannerSize=4\nBannerOtherTray=3\n",
       "CASS 1;SPSZ 0,0;SPSZ 9,0;SPO P;" + row + "CASS 3;SPSZ 0,0;SPSZ 8,0;SPO P;"},
      {"BannerTray=1\nBannerSize=40\n",
       "CASS 1;SPSZ 0,0;SPSZ 8,0;SPO P;" + row + "SPSZ 0,0;SPSZ 8,0;SPO P;"},
      {"BannerTray=6\n", ""},
  };
  for (const Row& r : rows) {
    Init(std::string("[Banner]\n") + r.ini);
    Enter();
    W().BannerPageOut();
    EXPECT_EQ(Take(), r.want) << r.ini;
  }
  // The banner after the job outside job spool mode is a document of its own: it enters.
  Init("[Banner]\nBannerTray=2\n");
  W().BannerPageOut();
  EXPECT_EQ(Take(), "!R!" + rows[0].want);
}

TEST_F(PrescribeBytes, TextCommandSplitsAtQuotesAndShiftsKanji) {
  struct Row {
    int mode;
    std::string text, want;
  } rows[] = {
      {12, "A\"B", "TEXT 'A\"',E;TEXT 'B',E;"},
      {12, "ab'c", "TEXT \"ab'\",E;TEXT 'c',E;"},
      {12,
       "\x8a\xbf"
       "A",
       "TEXT '\x8a\xbf"
       "A',E;"},
      // Control bytes never reach the printer raw.
      {12,
       std::string("a\x01\x1b\x7f"
                   "b",
                   5),
       "TEXT 'a   b',E;"},
      {11,
       "\x8a\xbf"
       "A",
       "TEXT '\x1bK"
       "4A\x1bN"
       "A'E;"},
      {13, "A\x8a\xbf", "TEXT 'A\x1c&4A\x1c.'E;"},
      {14, "\x8a\xbf", "TEXT '\x1ap4A\x1aq'E;"},
      {15, std::string("a\x1f", 2), "TEXT 'a 'E;"},
      // An IBM-extension code by the arithmetic rule.
      {15, "\xfa\x40", "TEXT '\x1b$B\x93\x21\x1b(H'E;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Init("[PRESCRIBE2]\nEmulationMode=" + std::to_string(r.mode) + "\n");
    prescribe::PutTextCommandPRESCRIBE(r.text);
    EXPECT_EQ(Take(), r.want);
  }
}

// Mode 15's kanji bytes are what iconv's ISO-2022-JP gives between its shift codes.
TEST_F(PrescribeBytes, Mode15KanjiAgreesWithIconv) {
  PAXTEST_REQUIRE_TOOL("iconv");
  paxtest::ToolResult r =
      paxtest::RunTool({"iconv", "-f", "CP932", "-t", "ISO-2022-JP"}, std::string("\x8a\xbf"
                                                                                  "A"));
  ASSERT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.out.substr(0, 3), "\x1b$B");
  const std::string kanji = r.out.substr(3, r.out.find("\x1b(B") - 3);
  Init("[PRESCRIBE2]\nEmulationMode=15\n");
  prescribe::PutTextCommandPRESCRIBE(
      "\x8a\xbf"
      "A");
  EXPECT_EQ(Take(), "TEXT '\x1b$B" + kanji + "\x1b(HA'E;");
}

TEST_F(PrescribeBytes, BoxesAndLines) {
  Init("");
  engine::FormCounts c{};
  c.Box = 4, c.Line = 4, c.Text = 1, c.Field = 1, c.mField = 1;
  ASSERT_TRUE(engine::AllocFormTables(c));
  auto& boxes = engine::Tables().box;
  auto add = [&](int x1, int y1, int x2, int y2) -> engine::BoxRecord& {
    engine::BoxRecord& b = boxes.rec[boxes.count++];
    b = engine::BoxRecord{};
    b.Printable = 1;
    b.X1 = x1, b.Y1 = y1, b.X2 = x2, b.Y2 = y2;
    return b;
  };
  // 400 units = 300 dots.
  engine::BoxRecord& grey = add(400, 400, 800, 1200);
  grey.Paint = 17, grey.Tint = 25, grey.Frame = 1;
  engine::BoxRecord& round = add(0, 0, 800, 400);
  round.Frame = 1, round.Corners = 15, round.CornerSize = 800, round.LineType = 3;
  engine::BoxRecord& plain = add(0, 0, 400, 400);
  plain.Paint = 8, plain.LineType = 3;
  add(0, 0, 4, 4);   // neither fill nor outline
  W().Write_Line();  // no lines: nothing
  EXPECT_EQ(Take(), "");
  auto& lines = engine::Tables().line;
  auto line = [&](int type, int width) {
    engine::LineRecord& l = lines.rec[lines.count++];
    l = engine::LineRecord{};
    l.Printable = 1;
    l.X1 = 0, l.Y1 = 400, l.X2 = 400, l.Y2 = 400, l.LineType = type, l.LineWidth = width;
  };
  line(3, 2), line(0, 2), line(3, 2), line(9, 40);
  W().Write_Line();
  EXPECT_EQ(Take(),
            "GPAT 0.00;SCAP 2;SLJN 2;"
            "NEWP;DPAT 2;SPD 2;PMZP 0,300;PDZP 300,300;STRK;"
            "MAP 0,300;DRP 300,0;"
            "NEWP;PMZP 0,300;PDZP 300,300;STRK;"
            "SPD 1;MAP 0,300;DRP 300,0;");  // pattern 9 is solid, width code 40 one dot
  Enter();
  W().Page_Out();
  const std::string page = Take();
  const std::string want_boxes =
      "GPAT 0.00;SIMG 3;SCAP 2;"
      "NEWP;DPAT 1;SPD 1;PMZP 300,300;PDRP 300,0,0,600,-300,0;CLSP;"
      "SCG;GPAT 0.25;FILL 1;RPG;STRK;GPAT 0.00;"
      // Four arcs of half the shorter side (150), the radius of 600 limited.
      "NEWP;DPAT 2;PMZP 150,0;PARC 150,150,150,90,180;PARC 150,150,150,180,270;"
      "PARC 450,150,150,270,0;PARC 450,150,150,0,90;CLSP;STRK;"
      "NEWP;PMZP 0,0;PDRP 300,0,0,300,-300,0;CLSP;PAT 5;FILL 1;GPAT 0.00;";
  EXPECT_NE(page.find(want_boxes), std::string::npos) << page;
  EXPECT_EQ(page.substr(0, 12), "AMCR T,ZEV;G");
  EXPECT_EQ(page.substr(page.size() - 5), "PAGE;");
}

// Corner paths of a box 600 x 300 dots with radius 30, and where the fill command goes: cut
// corners walk the cut points, rounded ones turn in arcs and run straight into square ones;
// a filled box with corners takes its fill before the path, one without after it.
TEST_F(PrescribeBytes, CornerPathsAndTheirFills) {
  Init("");
  OneBoxTables();
  struct Row {
    const char* name;
    int paint, frame, corners, cut;
    std::string want;
  } rows[] = {
      {"CutFilled", 2, 0, 15, 1,
       "NEWP;DPAT 1;SPD 1;PAT 13;PMZP 0,30;PDZP 30,0;PDZP 570,0;PDZP 600,30;PDZP 600,270;"
       "PDZP 570,300;PDZP 30,300;PDZP 0,270;CLSP;FILL 1;GPAT 0.00;"},
      {"CutTopRightOutline", 0, 1, 2, 1,
       "NEWP;DPAT 1;SPD 1;PMZP 0,30;PDZP 0,0;PDZP 570,0;PDZP 600,30;PDZP 600,300;PDZP 0,300;"
       "CLSP;STRK;"},
      {"RoundedLeftOutline", 0, 1, 5, 0,
       "NEWP;DPAT 1;SPD 1;PMZP 30,0;PARC 30,30,30,90,180;PARC 30,270,30,180,270;PDZP 600,300;"
       "PDZP 600,0;CLSP;STRK;"},
      {"PlainFilled", 2, 0, 0, 0,
       "NEWP;DPAT 1;SPD 1;PMZP 0,0;PDRP 600,0,0,300,-600,0;CLSP;PAT 13;FILL 1;GPAT 0.00;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    engine::BoxRecord& b = OnlyBox();
    b.X2 = 800, b.Y2 = 400, b.CornerSize = 40;
    b.Paint = r.paint, b.Frame = r.frame, b.Corners = r.corners, b.CornerCut = r.cut;
    EXPECT_NE(Page().find("GPAT 0.00;SIMG 3;SCAP 2;" + r.want), std::string::npos);
  }
}

TEST_F(PrescribeBytes, FillPatternTable) {
  Init("");
  OneBoxTables();
  struct Row {
    int paint;
    std::string fill;
  } rows[] = {{8, "PAT 5;"},  {10, "GPAT 1.0000;"}, {17, "GPAT 0.30;"},
              {23, "PAT 2;"}, {30, "PAT 30;"},      {1, "PAT 1;"}};
  for (const Row& r : rows) {
    engine::BoxRecord& b = OnlyBox();
    b.Paint = r.paint, b.Tint = 30, b.X2 = b.Y2 = 400;
    EXPECT_NE(Page().find("CLSP;" + r.fill + "FILL 1;"), std::string::npos) << r.paint;
  }
}

class PrescribeText : public PrescribeBytes {
 protected:
  void Texts(int n) {
    engine::FormCounts c{};
    c.Text = n, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  engine::TextRecord& Add(const char* text, int size = 120) {
    auto& t = engine::Tables().text;
    engine::TextRecord& r = t.rec[t.count++];
    r = engine::TextRecord{};
    r.Printable = 1;
    r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
    r.Size = size, r.X = 400, r.Y = 400, r.EndPos = 0;
    snprintf(r.Text, sizeof r.Text, "%s", text);
    return r;
  }
  std::string PageTexts() {
    Enter();
    W().Page_Out();
    std::string s = Take();
    return s.substr(std::string("AMCR T,ZEV;").size(),
                    s.size() - std::string("AMCR T,ZEV;PAGE;").size());
  }
};

TEST_F(PrescribeText, FontCommandsOnceAndTheRatioLimited) {
  Init("");
  Texts(3);
  Add("AB");
  Add("C");
  engine::TextRecord& wide = Add("D");
  wide.YokoBaiNum = 4;  // cells 200 dots wide, 50 high
  const std::string s = PageTexts();
  // 12 pt = 50 dots; the first Text sets everything, the second nothing but its place.
  EXPECT_EQ(s.find("GPAT 0.00;SIMG 4;DCT 0;SKFT 'TypeBankM-M',12.00,1.0,0.0;"
                   "AKFT 'TypeBankM-M-Kana';SKCS 50.00,50.00;DELF 1000;"
                   "SFNT 'TypeBankM-M-Hankaku',12.00,1000,277,1.0,0.0;SCS 25.00;"),
            0u)
      << s;
  const size_t second = s.find("TEXT 'AB',E;") + 12;
  EXPECT_EQ(s.substr(second, 4), "MAP ");
  EXPECT_NE(s.find("SKFT 'TypeBankM-M',12.00,3.0,0.0;"), std::string::npos);
  EXPECT_EQ(s.find("SKFT", s.find("SKFT") + 1), s.find("SKFT 'TypeBankM-M',12.00,3.0,0.0;"));
}

// The place of a text in the turned page, by rotation and writing direction: a letter A of
// 50 x 50 dots at 300, 300 dots (baseline 350) on a portrait A4 page (2362 x 3395 dots), its
// available length -300 (end 0), no pitch: the font of 120 (1/720 inch) lowers the baseline
// by 7; emulation mode 12 centres a turned cell by half its side (25), TextAdjust keeps it.
// Turned and vertical texts go in their full-width forms (A is 0x8260).
TEST_F(PrescribeText, TurnedTextsInTheirPlaces) {
  const std::string wide = "TEXT '\x82\x60',E;", plain = "TEXT 'A',E;";
  struct Row {
    const char* ini;
    int rotation, vertical;
    std::string want;  // from the direction commands to their reset
  } rows[] = {
      {"", 0, 0, "MAP 300,343;" + plain},
      {"", 0, 1, "KWM V;PDIR 270;MAP 275,2030;" + wide + "PDIR 0;KWM H;"},
      {"", 90, 1, "PDIR 90;MAP 3395,343;" + wide + "PDIR 0;"},
      {"", 90, 0, "KWM V;MAP 275,318;" + wide + "KWM H;"},
      {"", 180, 1, "KWM V;PDIR 90;MAP 3370,318;" + wide + "PDIR 0;KWM H;"},
      {"", 180, 0, "PDIR 180;MAP 2362,3088;" + plain + "PDIR 0;"},
      {"", 270, 1, "PDIR 270;MAP 300,2055;" + wide + "PDIR 0;"},
      // The length grows by its single-byte share: -300 - 300.
      {"", 270, 0, "KWM V;PDIR 180;MAP 2637,3063;" + wide + "PDIR 0;KWM H;"},
      {"[PRESCRIBE2]\nTextAdjust=1\n", 90, 0, "KWM V;MAP 300,343;" + wide + "KWM H;"},
      {"[PRESCRIBE2]\nTextAdjust=1\n", 180, 1, "KWM V;PDIR 90;MAP 3395,343;" + wide + "PDIR 0;KWM H;"},
      {"[PRESCRIBE2]\nEmulationMode=15\n", 0, 1,
       "KWM V;PDIR 270;MAP 300,2055;TEXT '\x1b$B\x23\x41\x1b(H'E;PDIR 0;KWM H;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.ini) + std::to_string(r.rotation) + "/" + std::to_string(r.vertical));
    Init(r.ini);
    Texts(1);
    engine::TextRecord& t = Add("A");
    t.Rotation = r.rotation, t.Direction = r.vertical;
    const std::string s = PageTexts();
    const size_t at = s.find(r.want);
    EXPECT_NE(at, std::string::npos) << s;
    // Nothing turns the page between the fonts and the place.
    if (at != std::string::npos) {
      const std::string before = s.substr(0, at);
      EXPECT_EQ(before.find("PDIR"), std::string::npos) << s;
      EXPECT_EQ(before.find("KWM"), std::string::npos) << s;
    }
    engine::FreeFormTables();
  }
}

// Glyph images stand along the text in its order, each at the top of its cell: after the
// letter A (25 dots) a user-defined character at 325, 300; an IBM-extension character only
// with UseIbmExt, and 0xFA..0xFC only outside emulation mode 12. Inside TEXT each goes as a
// full-width blank.
TEST_F(PrescribeText, GlyphImagesAlongTheText) {
  engine::ResetGaijiSettings();
  engine::AddGaijiFontMap("/{SFNT 99,81A1,81A1,F040,\"IPAGothic\"}/");
  struct Row {
    const char* ini;
    const char* text;
    bool image;
  } rows[] = {
      {"", "A\xf0\x40", true},
      {"", "A\xed\x40", false},
      {"[PRESCRIBE2]\nUseIbmExt=1\n", "A\xed\x40", true},
      {"[PRESCRIBE2]\nUseIbmExt=1\n", "A\xfa\x40", false},
      {"[PRESCRIBE2]\nUseIbmExt=1\nEmulationMode=13\n", "A\xfa\x40", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.ini) + r.text);
    prescribe::ResetPrescribeWriter();
    Init(r.ini);
    Texts(1);
    Add(r.text);
    const std::string s = PageTexts();
    const size_t image = s.find("MAP 325,300;RVCD 0;");
    EXPECT_EQ(image != std::string::npos, r.image) << s;
    if (image != std::string::npos) EXPECT_NE(s.find("ENDR;", image), std::string::npos);
    // The code itself never goes to the printer when its image is drawn.
    const bool blank = s.find("A\x81\x40") != std::string::npos ||
                       s.find("A\x1c&\x21\x21") != std::string::npos;
    EXPECT_EQ(blank, r.image) << s;
    engine::FreeFormTables();
  }
  engine::FreeGaijiFontMap();
}

// A Field after a Text of the same size is another kind of object: every cache starts again,
// so the image model and all font and spacing commands are sent once more; a second
// occurrence of the field sends none of them.
TEST_F(PrescribeText, AnotherKindOfObjectResendsTheFonts) {
  Init("");
  Texts(1);
  Add("A");
  engine::FieldRecord& f = engine::Tables().field.rec[engine::Tables().field.count++];
  f = engine::FieldRecord{};
  f.Size = 120, f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  f.X = 400, f.Y = 800;
  char data[] = "B";
  engine::FieldSlot slot{};
  slot.str = data;
  engine::FieldSlot* slots[1] = {&slot};
  engine::EngineState& st = engine::State();
  st.pFieldBuff = slots;
  st.slot_total = 1;
  PageTexts();
  W().D_FieldBegin();
  W().D_FieldSubXXXX(0, 0, 0);
  const std::string first = Take();
  W().D_FieldSubXXXX(0, 0, 0);
  const std::string second = Take();
  st.pFieldBuff = nullptr;
  st.slot_total = 0;
  EXPECT_EQ(first.find("GPAT 0.00;SIMG 4;DCT 0;SKFT 'TypeBankM-M',12.00,1.0,0.0;"
                       "AKFT 'TypeBankM-M-Kana';SKCS 50.00,50.00;DELF 1000;"
                       "SFNT 'TypeBankM-M-Hankaku',12.00,1000,277,1.0,0.0;SCS 25.00;MAP "),
            0u)
      << first;
  EXPECT_EQ(second.substr(0, 4), "MAP ") << second;
}

TEST_F(PrescribeText, BoldStrikesFourTimesAndOtherFontsTakeFont0) {
  Init("");
  Texts(2);
  engine::TextRecord& bold = Add("X", 264);  // 110 dots: a step of 2 dots
  bold.Bold = 1;
  bold.ZenFont = 5;
  const std::string s = PageTexts();
  size_t n = 0;
  for (size_t at = s.find("TEXT 'X',E;"); at != std::string::npos;
       at = s.find("TEXT 'X',E;", at + 1))
    ++n;
  EXPECT_EQ(n, 4u) << s;
  EXPECT_NE(s.find("SKFT 'TypeBankM-M',26.40"), std::string::npos);
  // Font 0's faces, but the half-width font is downloaded as number 1001, as for every font
  // but font 0.
  EXPECT_NE(s.find("DELF 1001;SFNT 'TypeBankM-M-Hankaku',26.40,1001,277,"), std::string::npos)
      << s;
  // The strikes step along x from the first place.
  const size_t map = s.find("MAP ");
  const int x = atoi(s.c_str() + map + 4);
  const int y = atoi(s.c_str() + s.find(',', map) + 1);
  EXPECT_NE(s.find("MAP " + std::to_string(x + 2) + "," + std::to_string(y) + ";TEXT"),
            std::string::npos);
  EXPECT_NE(s.find("MAP " + std::to_string(x + 6) + "," + std::to_string(y) + ";TEXT"),
            std::string::npos);
}

}  // namespace
