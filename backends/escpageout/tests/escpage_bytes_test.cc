// The ESC/Page writer's bytes, operation by operation, on tables made by hand: the job set-up
// (front bytes, duplex, trays, paper), lines and boxes, bit images and texts. Each row's
// expected bytes are written out in full; the comments give the arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/gaiji.h"
#include "engine/memory_blocks.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "escpage/escpage_writer.h"
#include "platform/sjis.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

// "rhE|0;0.24muE" -> GS rhE GS 0;0.24muE: one command per "|" piece.
std::string G(const std::string& commands) { return paxtest::PrefixedCommands('\x1d', commands); }

class Bytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::EscPageBuild(), &escpage::EscPageWriterOps());
    escpage::ResetEscPageWriter();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    engine::Tables().page.Duplex = -1;
    engine::Job().overrides = engine::JobOverrides{};
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    escpage::ResetEscPageWriter();
  }
  // QZREPORT.INI (and QZRSRCDV.INI) for the writer's start.
  void Init(const std::string& ini, const std::string& sources = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n" + ini);
    if (!sources.empty()) home.WriteIni("QZRSRCDV.INI", sources);
    ASSERT_EQ(escpage::EscPageWriterOps().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  void Tables(int boxes, int lines) {
    engine::FormCounts c{};
    c.Box = boxes, c.Line = lines, c.fLine = lines, c.Text = 1, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  engine::BoxRecord& AddBox() {
    auto& t = engine::Tables().box;
    engine::BoxRecord& b = t.rec[t.count++];
    b = engine::BoxRecord{};
    b.Printable = 1;
    return b;
  }
  // A printable Text of size 100 at 400, 400 (1/400 inch) running to 4000.
  engine::TextRecord& AddText(const char* text) {
    auto& t = engine::Tables().text;
    engine::TextRecord& r = t.rec[t.count++];
    r = engine::TextRecord{};
    r.Printable = 1, r.Size = 100, r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
    r.X = 400, r.Y = 400, r.EndPos = 4000;
    snprintf(r.Text, sizeof r.Text, "%s", text);
    return r;
  }
  std::string Take() { return backend_.Take(); }
  paxtest::CaptureBackend backend_;
};

// The set-up after the duplex commands: units, the 13 patterns, the six line patterns.
std::string Tail() {
  std::string s = G("1mmE|0;400;400drE");
  const escpage::FillPattern* p = escpage::FillPatternTable();
  for (int i = 0; i < escpage::kFillPatternCount; ++i)
    s += G("128;" + std::to_string(p[i].number) + ";32;32sp{E") +
         std::string(reinterpret_cast<const char*>(p[i].bits), 128);
  return s + G("0alfP|0affP|6ilG|0;1;0;dlG|1;10;5;dlG|2;8;8;dlG|3;10;8;dlG|4;40;6;6;6;dlG|"
               "5;40;6;6;6;6;6;dlG");
}

TEST_F(Bytes, JobSetUpWithFrontBytesOncePerJob) {
  Init("[ESCPAGE]\nFrontProcess=1b, 01,40\nEndProcess=1b,40\n");
  const engine::WriterOps& w = escpage::EscPageWriterOps();
  w.STD_Init();
  EXPECT_EQ(Take(), std::string("\x1b\x01\x40") + G("rhE|0;0.24muE|0poE|14;0;0psE") + Tail());
  // A second set-up in the same job: no front bytes; the eject never sends them.
  w.STD_Init();
  EXPECT_EQ(Take().substr(0, 4), G("rhE"));
  w.D_Eject();
  EXPECT_EQ(Take(), G("rhE|0;0.24muE|0poE|14;0;0psE") + Tail());
  // The job end leaves ESC/Page; the next job of this load enters it again (the bytes are
  // kept for the back-end's life).
  w.D_JobEnd(1);
  EXPECT_EQ(Take(), std::string("\x1b\x40"));
  w.STD_Init();
  EXPECT_EQ(Take().substr(0, 3), std::string("\x1b\x01\x40"));
}

// With debug logging on, the start (tray map, front and end bytes), the switch in, a page
// line, a field, its text, a picture and the switch out log their values in Shift-JIS
// (Python's cp932 codec reads the lines back).
TEST_F(Bytes, LogLinesInShiftJis) {
  PAXTEST_REQUIRE_TOOL("python3");
  home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n[ESCPAGE]\nFrontProcess=1b,40\nEndProcess=1b\n");
  home.WriteIni("QZRSRCDV.INI", "[ESCPAGE]\nPaperDev0=4\n");
  engine::FormCounts counts{};
  counts.Line = 1, counts.Field = 1, counts.Text = 1, counts.mField = 1;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  auto& lines = engine::Tables().line;
  engine::LineRecord& l = lines.rec[lines.count++];
  l = engine::LineRecord{};
  l.Printable = 1, l.LineType = 1, l.LineWidth = 2, l.X1 = 40, l.Y1 = 80, l.X2 = 400, l.Y2 = 80;
  auto& fields = engine::Tables().field;
  engine::FieldRecord& f = fields.rec[fields.count++];
  f = engine::FieldRecord{};
  snprintf(f.Name, sizeof f.Name, "%s", "NAME");
  f.Size = 100, f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  f.X = 400, f.Y = 400, f.EndPos = 4000;
  engine::EngineState& st = engine::State();
  char data[] = "AB";
  engine::FieldSlot slot{};
  slot.str = data;
  engine::FieldSlot* slots[1] = {&slot};
  st.pFieldBuff = slots;
  st.slot_total = 1;
  engine::Tables().page.Tray = 1;
  const engine::WriterOps& w = escpage::EscPageWriterOps();
  paxtest::ToolResult py = paxtest::Cp932LogOf([&] {
    ASSERT_EQ(w.InitPrinterXXXX(), 1);
    w.STD_Init();
    w.Write_Line();
    w.D_FieldSubXXXX(0, 0, 0);
    uint8_t row[2] = {0xFF, 0x00};
    uint8_t* blocks[] = {row};
    w.D_BitmapXXXX(8, 16, 16, 1, blocks, 1, 2, 2);
    w.D_JobEnd(1);
  });
  st.pFieldBuff = nullptr;
  st.slot_total = 0;
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out,
            "GetPaperSourceInfo() enter|Dev Key[PaperDev0] Result[4] |"
            "InitPrinterESCPAGE() FroPro str[1b,40] \r\n|InitPrinterESCPAEG EndPro str[1b] \r\n|"
            "[ﾌﾟﾘﾝﾀﾓｰﾄﾞ移行] ESC/Page\r\n|GetPaperSource() enter => idx[1] Ret[1] \n|"
            "<Line> 座標[(40,80)-(400,80)] 幅[0:2] ﾊﾟﾀｰﾝ[1] 線端[0] 描画論理[0]\r\n|"
            "ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[NAME] ﾘﾋﾟｰﾄIDX=[0]\r\n|出力文字列=[AB]\r\n|"
            "ﾋﾞｯﾄﾏｯﾌﾟ印刷 x=[8] y=[16] w=[16] h=[1]\r\n|"
            "[ﾌﾟﾘﾝﾀﾓｰﾄﾞ移行] 元のﾓｰﾄﾞ\r\n|");
}

TEST_F(Bytes, DuplexAndBinding) {
  Init("");
  struct Row {
    int duplex, landscape, request;
    std::string want;  // the commands between the tray and the tail
  } rows[] = {
      {-1, 0, -1, ""},
      {1, 0, -1, G("1sdE|1bdE")},
      {1, 1, -1, G("1sdE|0bdE")},
      {2, 0, -1, G("1sdE|0bdE")},
      {2, 1, -1, G("1sdE|1bdE")},
      {0, 0, -1, G("0sdE|0bdE")},
      {0, 1, -1, G("0sdE|1bdE")},
      {-1, 0, 1, G("1sdE|1bdE")},  // "/{DUPL 1}/" stands in for a page without duplex
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.duplex * 10 + r.landscape);
    engine::PageRecord& p = engine::Tables().page;
    p.Duplex = r.duplex, p.Landscape = r.landscape;
    engine::Job().overrides.duplex = r.request;
    escpage::EscPageWriterOps().STD_Init();
    std::string head = G(std::string("rhE|0;0.24muE|") + (r.landscape ? "1" : "0") +
                         "poE|14;0;0psE");
    EXPECT_EQ(Take(), head + r.want + Tail());
  }
}

TEST_F(Bytes, TrayMapAndPapers) {
  Init("", "[ESCPAGE]\nPaperDev0=4\nPaperDev1=7\n");
  struct Row {
    int tray, code;
  } rows[] = {{1, 7}, {3, 4}, {2, 1}, {40, 4}, {-1, 4}};  // past the keys, and outside the map
  for (const Row& r : rows) EXPECT_EQ(escpage::GetPaperSource(r.tray), r.code) << r.tray;
  engine::PageRecord& p = engine::Tables().page;
  p.Tray = 3;
  p.Size = 7;
  escpage::EscPageWriterOps().STD_Init();
  EXPECT_EQ(Take().substr(0, 40), G("rhE|0;0.24muE|0poE|-1;2550;4200psE|4;1iuE").substr(0, 40));
  // Tray 0 sends no tray command; a paper size past the table prints A4.
  p.Tray = 0;
  p.Size = 12;
  escpage::EscPageWriterOps().STD_Init();
  EXPECT_EQ(Take(), G("rhE|0;0.24muE|0poE|14;0;0psE") + Tail());
}

// The banner page: its tray and size, a one-dot white image and the form feed, then the
// page's tray (or the other tray) and paper again; a banner tray of 10 or more prints none.
TEST_F(Bytes, BannerPage) {
  engine::PageRecord& p = engine::Tables().page;
  p.Tray = 1;
  p.Size = 2;  // A4: 14;0;0
  const std::string image = G("1;1;1;0bi{I") + std::string("\0\x0c", 2);
  struct Row {
    const char* banner;
    std::string want;
  } rows[] = {
      {"BannerTray=2\n", G("9;1iuE|14;0;0psE") + image + G("7;1iuE|14;0;0psE")},
      // Its own size and other tray; a size outside the table prints A4.
      {"BannerTray=0\nBannerSize=7\nBannerOtherTray=3\n",
       G("-1;2550;4200psE") + image + G("1;1iuE|14;0;0psE")},  // tray 3: an unread entry
      {"BannerTray=1\nBannerSize=40\n", G("7;1iuE|14;0;0psE") + image + G("7;1iuE|14;0;0psE")},
      {"BannerTray=10\n", ""},
  };
  for (const Row& r : rows) {
    Init(std::string("[Banner]\n") + r.banner, "[ESCPAGE]\nPaperDev0=4\nPaperDev1=7\nPaperDev2=9\n");
    escpage::EscPageWriterOps().BannerPageOut();
    EXPECT_EQ(Take(), r.want) << r.banner;
  }
}

TEST_F(Bytes, LinesWidthsAndPatterns) {
  Init("[ESCPAGE]\nLinePattern=5\n");
  Tables(0, 5);
  auto& t = engine::Tables().line;
  struct Row {
    int type, width, direct;
  } rows[] = {{0, 6, 0}, {1, 0, 0}, {2, 1, 0}, {0, 20, 0}, {0, 9, 1}};
  for (const Row& r : rows) {
    engine::LineRecord& l = t.rec[t.count++];
    l = engine::LineRecord{};
    l.Printable = 1, l.LineType = r.type, l.LineWidth = r.width, l.WidthDirect = r.direct;
    l.X1 = 400, l.Y1 = 800, l.X2 = 4000, l.Y2 = 800;
  }
  escpage::EscPageWriterOps().Write_Line();
  // Width code 6 is 7 dots, codes 0 and 1 are 1, a code past 16 draws 1; pattern bits 0 and 2.
  std::string seg = "|300;600;3000;600lG";
  EXPECT_EQ(Take(), G("0;0lpG|7;0;3lwG" + seg + "|1;1lpG|1;0;3lwG" + seg + "|0;2lpG|1;0;3lwG" +
                      seg + "|0;0lpG|1;0;3lwG" + seg + "|0;0lpG|9;0;3lwG" + seg));
}

// The outline of a box 300..600 dots with radius 30 whose top-left corner alone is rounded.
constexpr const char* kRoundedOutline =
    "330;300;570;300lG|600;330;600;570lG|570;600;330;600lG|300;570;300;330lG|"
    "330;330;30;90;180aG|570;300;601;300lG|600;298;600;330lG|600;570;600;601lG|"
    "601;600;570;600lG|330;600;298;600lG|300;601;300;570lG";

TEST_F(Bytes, Boxes) {
  Init("");
  struct Row {
    const char* name;
    int x1, y1, x2, y2, paint, frame, corners, size, cut, tint;
    std::string want;
    int width = 0;  // the width code (3 draws 3 dots; closing lines reach 3 / 2.5 past)
  } rows[] = {
      {"NeitherFillNorOutline", 0, 0, 400, 400, 0, 0, 0, 0, 0, 0, G("0owE|0;0lpG|1;0;3lwG")},
      // 400,400 (1/400 inch) is 300,300 dots.
      {"Square", 400, 400, 800, 800, 0, 1, 0, 0, 0, 0,
       G("0owE|0;0lpG|1;0;3lwG|0dmG|0;1;0spE|300;300;600;600;0rG")},
      // 40 x 20 dots with radius 30: the radius sent is 20 / 2.
      {"RadiusLimited", 0, 0, 53, 27, 0, 1, 15, 40, 0, 0,
       G("0owE|0;0lpG|1;0;3lwG|0dmG|0;1;0spE|0;0;40;20;10rG")},
      // Grey 30 fills with 70.
      {"Grey", 0, 0, 400, 400, 17, 0, 0, 0, 0, 30,
       G("0owE|0;0lpG|1;0;3lwG|1dmG|0;0;70spE|0;0;300;300;0rG")},
      // Four cut corners: an eight-point polygon, the last point without ";".
      {"CutCorners", 0, 0, 400, 400, 0, 1, 15, 40, 1, 0,
       G("0owE|0;0lpG|1;0;3lwG|0dmG|0;1;0spE|0dmG|"
         "1;8;0;30;30;0;270;0;300;30;300;270;270;300;30;300;0;270pG")},
      // 300..600 dots, radius 30, only the top-left corner rounded: the shortened sides, the
      // arc, and two closing lines at each square corner reaching 1.2 dots past it, the
      // coordinate truncated after the sum (300 - 1.2 is 298, 600 + 1.2 is 601).
      {"RoundedOutline", 400, 400, 800, 800, 0, 1, 1, 40, 0, 0,
       G("0owE|0;0lpG|3;0;3lwG|0dmG|0;1;0spE|" + std::string(kRoundedOutline)), 3},
      // Filled: the rounded rectangle, a square of side 30 filling each square corner back,
      // then the same outline.
      {"RoundedFill", 400, 400, 800, 800, 2, 1, 1, 40, 0, 0,
       G("0owE|0;0lpG|3;0;3lwG|2dmG|0;1;2spE|1dmG|300;300;600;600;30rG|600;300;570;330;0rG|"
         "300;600;330;570;0rG|600;600;570;570;0rG|0dmG|1;0;100spE|" +
         std::string(kRoundedOutline)),
       3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Tables(2, 0);
    engine::BoxRecord& b = AddBox();
    b.X1 = r.x1, b.Y1 = r.y1, b.X2 = r.x2, b.Y2 = r.y2, b.Paint = r.paint, b.Frame = r.frame;
    b.Corners = r.corners, b.CornerSize = r.size, b.CornerCut = r.cut, b.Tint = r.tint;
    b.LineWidth = r.width;
    g_bytes.clear();
    // Write_Box is reached through the page; the page's other steps draw nothing here.
    escpage::EscPageWriterOps().Page_Out();
    std::string out = Take();
    std::string want = G("1tsE|1;0;100spE") + r.want + G("0tsE");
    EXPECT_NE(out.find(want), std::string::npos) << out;
    engine::FreeFormTables();
  }
}

TEST_F(Bytes, BitImages) {
  Init("");
  uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  uint8_t* one[1] = {six};
  escpage::EscPageWriterOps().D_BitmapXXXX(400, 800, 16, 3, one, 1, 6, 6);
  EXPECT_EQ(Take(), G("0;300;300drE|300X|600Y|6;16;3;0bi{I") + std::string("\x01\x02\x03\x04\x05\x06", 6));
  // Three blocks of 32,760 bytes, the last holding 1,200: every byte goes out after the head.
  std::vector<uint8_t> block(32760, 0xAA);
  uint8_t* three[3] = {block.data(), block.data(), block.data()};
  escpage::EscPageWriterOps().D_BitmapXXXX(0, 0, 1024, 1 + 66720 / 128, three, 3, 1200, 32760);
  std::string out = Take();
  size_t head = out.find("bi{I") + 4;
  EXPECT_EQ(out.size() - head, 32760u + 32760u + 1200u);
}

// Texts: single-byte letters become full-width JIS characters, each with its character set
// and typeface, the size and rotation sent once; a blank only advances. In half-width-font
// mode the letter goes out as itself and a control byte never does.
TEST_F(Bytes, TextsCharacterByCharacter) {
  Init("");
  Tables(0, 0);
  engine::TextRecord& r = AddText("A C");
  r.YokoBaiDen = 0;  // a denominator of 0 counts as 1
  const int S = engine::ConvFormTo300(100, 1), half = engine::ConvFormTo300(100, 0);
  escpage::EscPageWriterOps().Page_Out();
  std::string out = Take();
  // x = 300, baseline y = 300 + S; the blank sends nothing (the text is spread to EndPos, so
  // the engine's pitch places C).
  std::string x1 = std::to_string(300);
  std::string y = std::to_string(300 + S);
  (void)half;
  std::string want = G("1pmP|1tsE|0slF|0weF|0roF|1;0;100spE|0owE|" + std::to_string(S / 2) +
                       "wmF|" + std::to_string(S) + "hmF|0roF|" + x1 + "X|" + y +
                       "Y|1;2ssF|10tfF") +
                     "\x23\x41";
  EXPECT_NE(out.find(want), std::string::npos) << out;
  EXPECT_NE(out.find("Y" + G("1;2ssF|10tfF") + "\x23\x43" + G("0tsE")), std::string::npos) << out;
  EXPECT_EQ(out.find("wmF", out.find("\x23\x41")), std::string::npos);  // the size once

  r.HanFont = 1;
  strcpy(r.Text, "\x01" "A");
  escpage::EscPageWriterOps().Page_Out();
  out = Take();
  EXPECT_EQ(out.find('\x01'), std::string::npos);
  EXPECT_NE(out.find(G("8;1ssF|2tfF") + "A"), std::string::npos);
}

// The numbers of every GS "%dX" of a stream, in order.
std::vector<int> Xs(const std::string& out) {
  std::vector<int> xs;
  for (size_t at = out.find('\x1d'); at != std::string::npos; at = out.find('\x1d', at + 1)) {
    size_t end = at + 1;
    while (end < out.size() && (isdigit(static_cast<unsigned char>(out[end])) || out[end] == '-'))
      ++end;
    if (end > at + 1 && end < out.size() && out[end] == 'X')
      xs.push_back(std::stoi(out.substr(at + 1, end - at - 1)));
  }
  return xs;
}

// The spacing fraction carries whole dots into the next advance: with pitch 0 and 50,000
// (1/100000 dot) a double-byte character adds twice the fraction, so every advance after the
// first is a dot longer than the cell; single-byte characters add it once, so every second
// advance gains a dot.
TEST_F(Bytes, SpacingFractionCarriesDots) {
  Init("");
  Tables(0, 0);
  AddText("");
  const int half = 20, full = 40;
  struct Row {
    const char* text;
    std::vector<int> xs;
  } rows[] = {
      {"\x82\xa0\x82\xa0\x82\xa0", {300, 300 + full, 300 + 2 * full + 1}},
      {"AAAA", {300, 300 + half, 300 + 2 * half, 300 + 3 * half + 1}},
  };
  for (const Row& row : rows) {
    escpage::PutTextESCPAGE(0, 0, half, full, 0, 50000, row.text, 0, 0, 41, 41);
    EXPECT_EQ(Xs(Take()), row.xs) << row.text;
  }
}

// Sizes and places by rotation, a Text of size 100 three times as wide (cells of 123 x 41
// dots, half 60, full 120) at 300, baseline 341: a double-byte character takes the cell
// turned (width and height exchanged at 90 and 270) and stands a full cell right at 90 and
// 180 and a cell high up at 180 and 270; a half-width-font letter takes half the width,
// stands half a cell right at 90 and 180, and moves a fifth of the cell against the baseline.
TEST_F(Bytes, RotatedCharactersSizesAndPlaces) {
  Init("");
  Tables(0, 0);
  engine::TextRecord& r = AddText("");
  r.YokoBaiNum = 3;
  struct Row {
    int rotation, half_font;
    const char* text;
    std::string want;
  } rows[] = {
      {0, 0, "\x82\xa0", G("1;2ssF|123wmF|41hmF|0roF|300X|341Y|10tfF") + "\x24\x22"},
      {90, 0, "\x82\xa0", G("1;2ssF|41wmF|123hmF|90roF|420X|341Y|10tfF") + "\x24\x22"},
      {180, 0, "\x82\xa0", G("1;2ssF|123wmF|41hmF|180roF|420X|300Y|10tfF") + "\x24\x22"},
      {270, 0, "\x82\xa0", G("1;2ssF|41wmF|123hmF|270roF|300X|300Y|10tfF") + "\x24\x22"},
      {0, 1, "A", G("61wmF|41hmF|0roF|300X|333Y|8;1ssF|2tfF") + "A"},
      {90, 1, "A", G("41wmF|61hmF|90roF|348X|341Y|8;1ssF|2tfF") + "A"},
      {180, 1, "A", G("61wmF|41hmF|180roF|360X|308Y|8;1ssF|2tfF") + "A"},
      {270, 1, "A", G("41wmF|61hmF|270roF|312X|300Y|8;1ssF|2tfF") + "A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.rotation) + (row.half_font ? " half-width font" : ""));
    r.Rotation = row.rotation, r.HanFont = row.half_font;
    escpage::PutTextESCPAGE(0, 0, 60, 120, 0, 0, row.text, 0, 0, 41, 123);
    EXPECT_EQ(Take(), row.want);
  }
}

// A user-defined character (lead byte 0xF0..0xF9) is a glyph image at the top of its cell in
// font 0, not bold, whatever the object's font and weight; an IBM-extension character is an
// image in the object's own font and weight only with UseIbmExt, else its JIS bytes.
TEST_F(Bytes, UserDefinedAndIbmExtensionCharactersAsGlyphImages) {
  engine::ResetGaijiSettings();
  engine::AddGaijiFontMap("/{SFNT 99,81A1,81A1,F040,\"IPAGothic\"}/");
  const int S = engine::ConvFormTo300(100, 1);
  // The glyph RenderGaijiGlyph draws for a cell S x S.
  auto glyph = [&](int code, int font, int bold) {
    uint8_t* bits = nullptr;
    int row_bytes = 0, rows = 0, bytes = 0, rc = -9;
    void* block =
        engine::RenderGaijiGlyph(S, S, code, &bits, &row_bytes, &rows, &bytes, &rc, font, bold);
    EXPECT_EQ(rc, 0) << std::hex << code;
    std::string image = G("0;300;300drE|300X|300Y|" + std::to_string(row_bytes * rows) + ";" +
                          std::to_string(row_bytes * 8) + ";" + std::to_string(rows) + ";0bi{I") +
                        std::string(reinterpret_cast<const char*>(bits), static_cast<size_t>(bytes));
    engine::GMemFree(block);
    return image;
  };
  struct Row {
    const char* ini;
    const char* text;
    int code, font, bold;  // the glyph drawn; code 0: none, the JIS bytes instead
  } rows[] = {
      {"", "\xf0\x40", 0xF040, 0, 0},
      {"[ESCPAGE]\nUseIbmExt=1\n", "\xf0\x40", 0xF040, 0, 0},
      {"[ESCPAGE]\nUseIbmExt=1\n", "\xfa\x40", 0xFA40, 1, 1},
      {"", "\xfa\x40", 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.ini) + std::to_string(row.code));
    escpage::ResetEscPageWriter();
    Init(row.ini);
    Tables(0, 0);
    engine::TextRecord& r = AddText(row.text);
    r.ZenFont = 1, r.Bold = 1;
    escpage::EscPageWriterOps().Page_Out();
    std::string out = Take();
    // The character's place and typeface (Gothic, 9), then the image or the JIS bytes.
    const std::string head = G("300X|" + std::to_string(300 + S) + "Y|9tfF");
    size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string after = out.substr(at + head.size());
    if (row.code) {
      EXPECT_EQ(after.substr(0, after.find(G("0tsE"))), glyph(row.code, row.font, row.bold));
    } else {
      EXPECT_EQ(after.find("bi{I"), std::string::npos);
      const int jis = plat::SjisToJis(0xFA, 0x40);
      EXPECT_EQ(after.substr(0, 2), std::string({static_cast<char>(jis >> 8),
                                                 static_cast<char>(jis & 0xFF)}));
    }
    engine::FreeFormTables();
  }
  engine::FreeGaijiFontMap();
}

TEST_F(Bytes, FillPatternsAreTheirShapes) {
  PAXTEST_REQUIRE_TOOL("python3");
  // The shapes recomputed in Python from their descriptions, as 32 x 32 PBM each.
  std::string script = R"(
import sys
def pbm(rule):
    rows = []
    for r in range(32):
        v = 0
        for c in range(32):
            v = v << 1 | (1 if rule(r, c) else 0)
        rows.append(v.to_bytes(4, 'big'))
    return b'P4\n32 32\n' + b''.join(rows)
fall = lambda r, c: c % 16 in (r % 16, (r + 1) % 16)
rise = lambda r, c: c % 16 in ((15 - r) % 16, (16 - r) % 16)
shapes = [
 (2, lambda r, c: r in (1, 2, 17, 18)),
 (3, lambda r, c: c in (0, 1, 16, 17)),
 (4, lambda r, c: r in (0, 1, 16, 17) or c in (0, 1, 16, 17)),
 (6, fall), (5, rise), (7, lambda r, c: fall(r, c) or rise(r, c)),
 (8, lambda r, c: (c % 8 in (2, 3)) if r % 4 < 2 else (c % 8 in (6, 7))),
 (18, lambda r, c: r % 8 == 1), (19, lambda r, c: c % 8 == 0),
 (20, lambda r, c: r % 8 == 1 or c % 8 == 1),
 (21, lambda r, c: c % 8 == 7 - r % 8), (22, lambda r, c: c % 8 == r % 8),
 (23, lambda r, c: (c % 8 >= 4) if r % 8 < 4 else (c % 8 < 4)),
]
for n, rule in shapes:
    sys.stdout.write('%d %s\n' % (n, pbm(rule).hex()))
)";
  paxtest::ToolResult r = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const escpage::FillPattern* table = escpage::FillPatternTable();
  std::string want;
  for (int i = 0; i < escpage::kFillPatternCount; ++i) {
    std::string pbm = "P4\n32 32\n" + std::string(reinterpret_cast<const char*>(table[i].bits), 128);
    char hex[3];
    std::string h;
    for (unsigned char c : pbm) snprintf(hex, sizeof hex, "%02x", c), h += hex;
    want += std::to_string(table[i].number) + " " + h + "\n";
  }
  EXPECT_EQ(r.out, want);
}

}  // namespace
