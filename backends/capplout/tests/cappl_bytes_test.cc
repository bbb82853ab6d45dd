// The CAPPL writer's bytes, operation by operation, on tables made by hand: the page set-up
// for papers, reductions and trays, the paper-source map and its fall-back, the switch in and
// back, the banner, vector rules and boxes with their caches and patterns, texts by each of
// their three roads, character codes, rasters and their limit. Each row's bytes are written
// out in full, from the command tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cappl/cappl_writer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "testing/capture_backend.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
std::string W16(int v) { return B({(v >> 8) & 0xFF, v & 0xFF}); }
const std::string kEsc = "\x1b";
// A parameter command: ESC "[1", the 16-bit length, the name and the data.
std::string Param(const std::string& body) {
  return kEsc + "[1" + W16(static_cast<int>(body.size())) + body;
}
const std::string kSwitchIn = kEsc + "iw0";
const std::string kVectorPatterns = kEsc + "@#i1\n" + "d" + B({6, 0xFC, 0xFC}) + "d" +
                                    B({7, 0xF8, 0xF8}) + "d" + B({8, 0xCC, 0xCC}) + "%";
const std::string kSwitchBack =
    kEsc + "[1" + B({0, 6, 0x3D, 0x33, 0x30, 0x30, 0x30, 0x30}) + kEsc + "c1" + kEsc + "iw=";
// After the paper: ESC "@81", "F4" 0, "D6", "F6" and the line patterns.
const std::string kSetupTail = kEsc + "@81" + Param(std::string("F4") + '\0') +
                               Param("D6\x04\x04") + Param(std::string("F6") + '\0') +
                               kVectorPatterns;
std::string Pos(int x, int y) { return kEsc + "\x5c" + "9" + W16(x | 0x8000) + W16(y); }

class CapplBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::CapplBuild(), &cappl::CapplWriterOps());
    cappl::ResetCapplWriter();
    engine::PageRecord p{};
    p.Size = 2;
    engine::Tables().page = p;
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    cappl::ResetCapplWriter();
  }
  void Init(const std::string& ini, const std::string& sources = "",
            const std::string& spool = "[SpoolMode]\nMode=1\n") {
    home.WriteIni("QZREPORT.INI", spool + ini);
    home.WriteIni("QZRSRCDV.INI", sources);
    ASSERT_EQ(W().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  const engine::WriterOps& W() { return cappl::CapplWriterOps(); }
  std::string Take() { return backend_.Take(); }
  void Tables(int boxes, int lines, int texts) {
    engine::FormCounts c{};
    c.Box = boxes, c.Line = lines, c.Text = texts, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  paxtest::CaptureBackend backend_;
};

// --- Set-up, switch, paper source, banner ------------------------------------------------

TEST_F(CapplBytes, A4PortraitSetUpAfterTheSwitch) {
  Init("", "[CAPPL]\nPaperDev0=-1\nPaperDev1=1\n");
  engine::Tables().page.Tray = 1;
  W().STD_Init();
  EXPECT_EQ(Take(), kSwitchIn + kEsc + "c1" + Param("=30400") + Param(std::string("=5") + '\0') +
                        kEsc + "@2" + Param("@13") + kEsc + "@)1" + kEsc + "@2" + Param("@02") +
                        kSetupTail);
}

TEST_F(CapplBytes, PaperReductionAndTrayRows) {
  struct Row {
    const char* name;
    std::string ini;
    int size, landscape, reduce, tray, width, length;
    std::string want;  // between "=30400" and ESC "@81"
  } rows[] = {
      // Free size 2100 (0.1 mm) by 66 lines in landscape: length first, 5 + 6 digits long.
      {"Reduce1FreeLandscape", "", 7, 1, 1, 0, 2100, 66,
       Param(std::string("=5") + '\0') + kEsc + "@3" + Param("@11") + kEsc + "[1" + B({0, 0x0B}) +
           "=1" + '\0' + "279,210." + kEsc + "@3" + Param("=2\x03?") + kEsc + "@3"},
      {"Reduce2Portrait", "", 4, 0, 2, 0, 2100, 66,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@13") +
           Param(std::string("=1") + '\0' + "210,279.") + kEsc + "@2" +
           Param("=2\x03"
                 "3") +
           kEsc + "@2"},
      // Reduce kind 5: "=5" 1, size index 2, no "=1".
      {"Reduce5", "", 3, 0, 5, 0, 0, 0,
       Param("=5\x01") + kEsc + "@2" + Param("@13") + kEsc + "@2" +
           Param("=2\x03"
                 "0") +
           kEsc + "@2"},
      // The free size without reduction sends no paper code.
      {"FreeSizeNoPaperCode", "", 7, 0, 0, 0, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@1?") + kEsc + "@2"},
      {"PostcardTray3", "", 0, 0, 0, 3, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@1=") + kEsc + "@)=" + kEsc + "@2" +
           Param("@0;")},
      // Tray 0 has no source: nothing, or the source of the paper size with PaperSizeFeed.
      {"NoSource", "", 6, 0, 0, 0, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@18") + kEsc + "@2" + Param("@06")},
      {"PaperSizeFeed", "[CAPPL]\nPaperSizeFeed=true\n", 6, 0, 0, 0, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@18") + kEsc + "@)7" + kEsc + "@2" +
           Param("@06")},
      {"PaperSizeFeedReduced", "[CAPPL]\nPaperSizeFeed=TRUE\n", 5, 0, 1, 0, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@11") + kEsc + "@)4" +
           Param(std::string("=1") + '\0' + "0,0.") + kEsc + "@2" +
           Param("=2\x03"
                 "1") +
           kEsc + "@2"},
      // A paper number past the tables prints on A4; a tray past the keys read takes entry 0.
      {"PastTheTables", "", 12, 0, 0, 9, 0, 0,
       Param(std::string("=5") + '\0') + kEsc + "@2" + Param("@13") + kEsc + "@2" + Param("@02")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    cappl::ResetCapplWriter();
    Init(r.ini, "");
    engine::PageRecord& p = engine::Tables().page;
    p.Size = r.size, p.Landscape = r.landscape, p.ReduceKind = r.reduce, p.Tray = r.tray;
    p.PaperWidth = r.width, p.PaperLength = r.length;
    W().STD_Init();
    EXPECT_EQ(Take(), kSwitchIn + kEsc + "c1" + Param("=30400") + r.want + kSetupTail);
  }
}

TEST_F(CapplBytes, SourceMapDefaultsAndKeys) {
  Init("");
  // No PaperDev keys: -1, 0, 1, 13, and -1 past them.
  struct Row {
    int tray, source;
  } defaults[] = {{0, -1}, {1, 0}, {2, 1}, {3, 13}, {4, -1}, {5, -1}, {31, -1}, {-2, -1}};
  for (const Row& r : defaults) EXPECT_EQ(cappl::GetPaperSource(r.tray), r.source) << r.tray;
  cappl::ResetCapplWriter();
  Init("", "[CAPPL]\nPaperDev0=4\nPaperDev1=9\nPaperDev3=2\n");
  // Reading stops at the first missing key; a tray past the keys read takes entry 0.
  Row keys[] = {{0, 4}, {1, 9}, {2, -1}, {3, 4}, {40, 4}};
  for (const Row& r : keys) EXPECT_EQ(cappl::GetPaperSource(r.tray), r.source) << r.tray;
}

TEST_F(CapplBytes, SwitchOncePerJobAndAgainAfterTheJobEnd) {
  Init("");
  W().STD_Init();
  EXPECT_EQ(Take().substr(0, 4), kSwitchIn);
  W().STD_Init();
  EXPECT_EQ(Take().substr(0, 3), kEsc + "c1");
  // The eject sets up again without the switch.
  W().D_Eject();
  EXPECT_EQ(Take().substr(0, 3), kEsc + "c1");
  W().D_JobEnd(1);
  EXPECT_EQ(Take(), kSwitchBack);
  W().STD_Init();
  EXPECT_EQ(Take().substr(0, 4), kSwitchIn);
  // A printer switch in job spool mode: the switch back into the open document.
  W().D_JobEnd(2);
  EXPECT_EQ(Take(), kSwitchBack);
}

// Outside job spool mode every document ends switched back, so the next document's set-up
// switches in again and no document depends on what an earlier one left.
TEST_F(CapplBytes, EachDocumentSwitchesBackOutsideJobSpoolMode) {
  Init("", "", "[SpoolMode]\nMode=0\n");
  W().STD_Init();
  Take();
  W().DocumentEnd();
  EXPECT_EQ(Take(), kSwitchBack);
  W().DocumentEnd();  // already back: nothing
  EXPECT_EQ(Take(), "");
  W().D_Eject();  // an eject's own document switches in first
  EXPECT_EQ(Take().substr(0, 4), kSwitchIn);
  W().DocumentEnd();
  EXPECT_EQ(Take(), kSwitchBack);
  // In job spool mode the documents leave the switch to the job end.
  cappl::ResetCapplWriter();
  Init("");
  W().STD_Init();
  Take();
  W().DocumentEnd();
  EXPECT_EQ(Take(), "");
}

TEST_F(CapplBytes, BannerPage) {
  const std::string sources = "[CAPPL]\nPaperDev0=0\nPaperDev1=1\nPaperDev2=2\n";
  Init("[Banner]\nBannerTray=2\nBannerSize=1\nBannerOtherTray=1\n", sources);
  W().STD_Init();
  Take();
  W().BannerPageOut();
  // A5 from tray 2, a blank image of one byte, FF; then the job's A4 from tray 1.
  EXPECT_EQ(Take(), Param("@16") + kEsc + "@)2" + Param("@05") + kEsc + "@81" + kEsc + "w" +
                        B({0, 1, 0, 1, 0}) + "\x0c" + kEsc + "@2" + Param("@13") + kEsc + "@)1" +
                        kEsc + "@2" + Param("@02") + kEsc + "@81");
  // BannerSize -1 takes the page's paper, BannerOtherTray -1 the page's tray.
  Init("[Banner]\nBannerTray=0\n", sources);
  engine::Tables().page.Tray = 2;
  W().BannerPageOut();
  EXPECT_EQ(Take(), kSwitchIn + Param("@13") + kEsc + "@)0" + Param("@02") + kEsc + "@81" + kEsc +
                        "w" + B({0, 1, 0, 1, 0}) + "\x0c" + kEsc + "@2" + Param("@13") + kEsc +
                        "@)2" + kEsc + "@2" + Param("@02") + kEsc + "@81");
  // A banner tray above 9 prints no banner.
  Init("[Banner]\nBannerTray=10\n", sources);
  W().BannerPageOut();
  EXPECT_EQ(Take(), "");
}

// --- Vector graphics -------------------------------------------------------------------

const std::string kBoxPass = kEsc + "@#i1\n" + std::string("U\0V\0G\0", 6);
const std::string kLinePass = kEsc + "@#i1\n" + std::string("U\0", 2);
std::string Line(int x1, int y1, int x2, int y2) {
  return "1" + B({2}) + W16(x1) + W16(y1) + W16(x2) + W16(y2) + B({0});
}
std::string Arc(int x, int y, int r, int a1, int a2) {
  return "6" + W16(x) + W16(y) + W16(r) + W16(a1) + W16(a2) + B({0});
}

class CapplVector : public CapplBytes {
 protected:
  engine::BoxRecord& Box(int x1, int y1, int x2, int y2) {
    auto& t = engine::Tables().box;
    engine::BoxRecord& b = t.rec[t.count++];
    b = engine::BoxRecord{};
    b.Printable = 1, b.Frame = 1;
    b.X1 = x1, b.Y1 = y1, b.X2 = x2, b.Y2 = y2;
    return b;
  }
  engine::LineRecord& AddLine(int type, int width, int mode) {
    auto& t = engine::Tables().line;
    engine::LineRecord& l = t.rec[t.count++];
    l = engine::LineRecord{};
    l.Printable = 1;
    l.X1 = 10, l.Y1 = 20, l.X2 = 300, l.Y2 = 20;
    l.LineType = type, l.LineWidth = width, l.WidthDirect = mode;
    return l;
  }
};

TEST_F(CapplVector, LinesSendPatternAndWidthWhenTheyChange) {
  Init("");
  Tables(1, 6, 1);
  W().Write_Line();  // an empty table: nothing at all
  EXPECT_EQ(Take(), "");
  AddLine(0, 6, 0);   // code 6: 9 dots
  AddLine(0, 6, 0);   // the same pen
  AddLine(0, 6, 1);   // 6 dots
  AddLine(3, 6, 1);   // pattern 3 -> 7
  AddLine(9, 40, 0);  // past both tables: 9 as it is, 1 dot
  engine::LineRecord& off = AddLine(0, 1, 0);
  off.X1 = -50, off.X2 = 40000, off.Y1 = off.Y2 = 70000;  // held to 0 .. 32767
  engine::Tables().page.AdjustX = 5;
  W().Write_Line();
  EXPECT_EQ(Take(), kLinePass + "D" + B({0}) + "F" + B({9}) + Line(15, 20, 305, 20) +
                        Line(15, 20, 305, 20) + "F" + B({6}) + Line(15, 20, 305, 20) + "D" +
                        B({7}) + Line(15, 20, 305, 20) + "D" + B({9}) + "F" + B({1}) +
                        Line(15, 20, 305, 20) + "D" + B({0}) + "F" + B({1}) +
                        Line(0, 32767, 32767, 32767) + "%");
}

// A page line's log names its width as mode:value, its line end and its drawing logic (Line
// tokens 3 and 8, which CAPPL has no command for).
TEST_F(CapplVector, LineLogsNameTheLineEndAndDrawingLogic) {
  Init("");
  Tables(1, 1, 1);
  engine::LineRecord& l = AddLine(3, 6, 1);
  l.Spare3 = 2, l.Spare8 = 7;
  paxtest::ToolResult py = paxtest::Cp932LogOf([this] { W().Write_Line(); });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out, "<Line> 座標[(10,20)-(300,20)] 幅[1:6] ﾊﾟﾀｰﾝ[3] 線端[2] 描画論理[7]|");
}

TEST_F(CapplVector, CornersRadiusAndPolygons) {
  Init("");
  Tables(4, 1, 1);
  engine::BoxRecord& round = Box(100, 200, 200, 240);  // 100 x 40, radius 30 -> 20
  round.Corners = 15, round.CornerSize = 30, round.LineWidth = 2;
  W().Write_Box();
  EXPECT_EQ(Take(), kBoxPass + "D" + B({0}) + "F" + B({2}) + Line(120, 200, 180, 200) +
                        Line(200, 220, 200, 220) + Line(180, 240, 120, 240) +
                        Line(100, 220, 100, 220) + Arc(120, 220, 20, 90, 180) +
                        Arc(180, 220, 20, 0, 90) + Arc(180, 220, 20, 270, 360) +
                        Arc(120, 220, 20, 180, 270) + "%");
  // Mask 5 (top-left, bottom-left): arcs there, square corners reaching past by width / 2.5.
  // A reach of a fraction of a dot is added before the truncation: 100 - 1.2 ends at 98.
  const struct {
    int width, below, past;  // the ends before y 100 and past 300
  } reaches[] = {{10, 96, 304}, {3, 98, 301}};
  for (const auto& c : reaches) {
    SCOPED_TRACE(c.width);
    round = engine::BoxRecord{};
    round.Printable = 1, round.Frame = 1, round.X1 = 100, round.Y1 = 100, round.X2 = 300,
    round.Y2 = 300, round.Corners = 5, round.CornerSize = 20, round.LineWidth = c.width,
    round.WidthDirect = 1;
    W().Write_Box();
    EXPECT_EQ(Take(), kBoxPass + "D" + B({0}) + "F" + B({c.width}) + Line(120, 100, 280, 100) +
                          Line(300, 120, 300, 280) + Line(280, 300, 120, 300) +
                          Line(100, 280, 100, 120) + Arc(120, 120, 20, 90, 180) +
                          Line(280, 100, c.past, 100) + Line(300, c.below, 300, 120) +
                          Line(300, 280, 300, c.past) + Line(c.past, 300, 280, 300) +
                          Arc(120, 280, 20, 180, 270) + "%");
  }
  // Cut corners at 15: a polygon of 8 points.
  round.LineWidth = 10;
  round.Corners = 15, round.CornerCut = 1, round.CornerSize = 10;
  W().Write_Box();
  std::string poly = "2" + B({0, 1}) + W16(8);
  for (int v : {100, 110, 110, 100, 290, 100, 300, 110, 300, 290, 290, 300, 110, 300, 100, 290})
    poly += W16(v);
  EXPECT_EQ(Take(), kBoxPass + "D" + B({0}) + "F" + B({10}) + poly + B({6}) + "%");
  // A rounded corner mask without all four corners keeps the radius within the box too.
  round = engine::BoxRecord{};
  round.Printable = 1, round.Frame = 1, round.X1 = 0, round.Y1 = 0, round.X2 = 40, round.Y2 = 400,
  round.Corners = 1, round.CornerSize = 300, round.LineWidth = 5, round.WidthDirect = 1;
  W().Write_Box();
  // The overshoots past x 0 and y 0 are held at 0, never wrapped to 65534.
  EXPECT_EQ(Take(), kBoxPass + "D" + B({0}) + "F" + B({5}) + Line(20, 0, 20, 0) +
                        Line(40, 20, 40, 380) + Line(20, 400, 20, 400) + Line(0, 380, 0, 20) +
                        Arc(20, 20, 20, 90, 180) + Line(20, 0, 42, 0) + Line(40, 0, 40, 20) +
                        Line(40, 380, 40, 402) + Line(42, 400, 20, 400) + Line(20, 400, 0, 400) +
                        Line(0, 402, 0, 380) + "%");
}

// The 128 bytes of a 32 x 32 pattern from a tile of four 32-bit rows.
std::string DensityBytes(std::initializer_list<uint32_t> rows) {
  std::string s;
  for (int rep = 0; rep < 8; ++rep)
    for (uint32_t r : rows) s += W16(static_cast<int>(r >> 16)) + W16(static_cast<int>(r & 0xFFFF));
  return s;
}

TEST_F(CapplVector, FillPatterns) {
  Init("");
  Tables(4, 1, 1);
  // Two boxes of fill 4 select pattern 6 once; not outlined: draw mode 3.
  engine::BoxRecord& a = Box(10, 10, 50, 50);
  a.Paint = 4, a.Frame = 0;
  engine::BoxRecord& b = Box(60, 10, 90, 50);
  b.Paint = 4, b.Frame = 0;
  auto rect = [](int x1, int y1, int x2, int y2, int m) {
    return "c" + W16(x1) + W16(y1) + W16(x2) + W16(y2) + B({m});
  };
  W().Write_Box();
  EXPECT_EQ(Take(),
            kBoxPass + "I" + B({6}) + rect(10, 10, 50, 50, 3) + rect(60, 10, 90, 50, 3) + "%");
  struct Row {
    const char* name;
    int paint, density;
    std::string fill;
  } rows[] = {
      {"Density50", 17, 50,
       "h" + B({0x15}) + DensityBytes({0xAAAAAAAA, 0x55555555, 0xAAAAAAAA, 0x55555555}) + "I" +
           B({0x15})},
      {"Density0", 17, 0, "I" + B({1})},
      {"Density100", 17, 100, "I" + B({0})},
      // A density without a row takes the nearest row: 25 prints as 30.
      {"Density25", 17, 25,
       "h" + B({0x15}) + DensityBytes({0x6DB6DB6D, 0xB6DB6DB6, 0xDB6DB6DB, 0x6DB6DB6D}) + "I" +
           B({0x15})},
      {"Shape8", 8, 0,
       "h" + B({0x14}) + DensityBytes({0xAAAAAAAA, 0x55555555, 0xAAAAAAAA, 0x55555555}) + "I" +
           B({0x14})},
      {"Shape19", 19, 0,
       "h" + B({0x14}) + DensityBytes({0x80808080, 0x80808080, 0x80808080, 0x80808080}) + "I" +
           B({0x14})},
      {"Five", 5, 0, "I" + B({5})},
      {"Six", 6, 0, "I" + B({0x0A})},
      {"Twelve", 12, 0, "I" + B({12})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto& t = engine::Tables().box;
    t.count = 0;
    engine::BoxRecord& box = Box(10, 10, 50, 50);
    box.Paint = r.paint, box.Tint = r.density;  // outlined, no corners: draw mode 2
    W().Write_Box();
    EXPECT_EQ(Take(),
              kBoxPass + "D" + B({0}) + "F" + B({1}) + r.fill + rect(10, 10, 50, 50, 2) + "%");
  }
}

TEST_F(CapplVector, RoundedFillsBySeed) {
  Init("");
  Tables(2, 1, 1);
  engine::BoxRecord& b = Box(100, 100, 300, 200);
  b.Corners = 15, b.CornerSize = 20, b.LineWidth = 4, b.WidthDirect = 1, b.Paint = 17, b.Tint = 0;
  auto outline = [] {
    return Line(120, 100, 280, 100) + Line(300, 120, 300, 180) + Line(280, 200, 120, 200) +
           Line(100, 180, 100, 120) + Arc(120, 120, 20, 90, 180) + Arc(280, 120, 20, 0, 90) +
           Arc(280, 180, 20, 270, 360) + Arc(120, 180, 20, 180, 270);
  };
  const std::string seed = "3" + W16(124) + W16(124);
  // Outlined with a solid line: the outline, then the seed inside it.
  W().Write_Box();
  EXPECT_EQ(Take(), kBoxPass + "D" + B({0}) + "F" + B({4}) + "I" + B({1}) + outline() + seed + "%");
  // Not outlined: a temporary outline of one dot around the seed, drawn again in white, then
  // the box's own pen, which the next box compares with.
  b.Frame = 0, b.LineType = 3;
  engine::BoxRecord& next = Box(10, 10, 20, 20);
  next.LineType = 3, next.LineWidth = 4, next.WidthDirect = 1;
  W().Write_Box();
  EXPECT_EQ(Take(), kBoxPass + "I" + B({1}) + "D" + B({0}) + "F" + B({1}) + outline() + seed + "G" +
                        B({1}) + outline() + "G" + B({0}) + "D" + B({7}) + "F" + B({4}) + "c" +
                        W16(10) + W16(10) + W16(20) + W16(20) + B({6}) + "%");
  // A seed that would lie outside the box: the rounded shape is filled as a polygon.
  auto& t = engine::Tables().box;
  t.count = 0;
  engine::BoxRecord& thin = Box(100, 100, 300, 130);
  thin.Corners = 15, thin.CornerSize = 15, thin.LineWidth = 20, thin.WidthDirect = 1,
  thin.Paint = 17, thin.Tint = 100;
  W().Write_Box();
  const std::string s = Take();
  EXPECT_EQ(s.find(std::string("3") + W16(135)), std::string::npos) << "a seed at y 135";
  const std::string head = kBoxPass + "D" + B({0}) + "F" + B({20}) + "I" + B({0}) + "2" + B({0, 1});
  ASSERT_EQ(s.substr(0, head.size()), head);
  // 4 corners of 9 points each, filled only, then the outline.
  EXPECT_EQ(s.substr(head.size(), 2), W16(36));
  EXPECT_EQ(s[head.size() + 2 + 36 * 4], '\x03');
}

// --- Texts ------------------------------------------------------------------------------

// The five attributes' off commands the first text of a pass sends.
const std::string kAttrsOff =
    kEsc + "u80" + kEsc + "uC0" + kEsc + "\x22" + kEsc + "u60" + kEsc + "uA0";
const std::string kF5Kanji = Param("F5\x09");
const std::string kF5Half = Param("F5\x01");

class CapplText : public CapplBytes {
 protected:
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
  std::string Texts() {
    cappl::CapplWriterOps();
    engine::Tables().page.AdjustX = engine::Tables().page.AdjustY = 0;
    // Page_Out with only texts: "...texts... FF"; the set-up before it is taken first.
    W().STD_Init();
    Take();
    W().Page_Out();
    std::string s = Take();
    return s.substr(0, s.size() - 1);
  }
};

// Size 120 (1/720 inch): Q = P = 66 dots, hw = 33, the baseline at y 400 + 66.
TEST_F(CapplText, AbcWithTheHalfWidthFont) {
  Init("");
  Tables(1, 1, 1);
  Add("ABC");
  EXPECT_EQ(Texts(), kAttrsOff + kEsc + "@C0" + kEsc + "u3" + W16(66) + W16(66) + kEsc + "uH" +
                         W16(0) + kEsc + "K" + kEsc + "u1" + W16(66) + Pos(400, 466) + kF5Half +
                         B({0x00, 0x41, 0x00, 0x42, 0x00, 0x43}));
}

TEST_F(CapplText, AbcAsFullWidthCodesWithoutTheHalfWidthFont) {
  Init("[CAPPL]\nUseHanFont=False\n");
  Tables(1, 1, 1);
  Add("ABC");
  // Y = trunc(33 x 1.3) = 42, W = -trunc((42 - 33) / 2) = -4; pitch Q / 2.
  EXPECT_EQ(Texts(), kF5Kanji + kAttrsOff + kEsc + "@C0" + kEsc + "u3" + W16(42) + W16(66) + kEsc +
                         "uH" + W16(0) + kEsc + "K" + kEsc + "u1" + W16(33) + Pos(396, 466) +
                         B({0x23, 0x41, 0x23, 0x42, 0x23, 0x43}));
}

TEST_F(CapplText, KanjiRunAndMixedText) {
  Init("");
  Tables(1, 1, 2);
  Add("\x8a\xbf\x8e\x9a");  // two kanji: the double-byte road, one position
  engine::TextRecord& mixed = Add("A\x8a\xbf");
  mixed.Y = 800;
  const std::string kanji_cell = kEsc + "u3" + W16(66) + W16(66);
  EXPECT_EQ(Texts(), kAttrsOff + kEsc + "@C0" + kanji_cell + kEsc + "uH" + W16(0) + kEsc + "K" +
                         kEsc + "u1" + W16(66) + Pos(400, 466) + kF5Kanji +
                         B({0x34, 0x41, 0x3B, 0x7A}) +
                         // Mixed: every character placed; "A" in its half-width set.
                         Pos(400, 866) + kF5Half + B({0x00, 0x41}) + Pos(433, 866) + kF5Kanji +
                         B({0x34, 0x41}));
  // On the mixed road a blank and a full-width space send nothing and keep their advances.
  auto& t = engine::Tables().text;
  t.count = 0;
  Add("A \x81\x40\x8a\xbf");
  cappl::ResetCapplWriter();
  Init("");
  EXPECT_EQ(Texts(), kAttrsOff + kEsc + "@C0" + kEsc + "u3" + W16(66) + W16(66) + kEsc + "uH" +
                         W16(0) + kEsc + "K" + Pos(400, 466) + kF5Half + B({0x00, 0x41}) +
                         Pos(532, 466) + kF5Kanji + B({0x34, 0x41}));
}

TEST_F(CapplText, VerticalListsAndCodes) {
  Init("");
  Tables(1, 1, 1);
  // Vertical: 215C in neither list, 2161 in the rotated list, 2152 in the upright one.
  engine::TextRecord& v = Add("\x81\x7b\x81\x81\x81\x71");
  v.Direction = 1;
  const std::string s = Texts();
  // Every double-byte character of a vertical text sends a position; the modes show the lists.
  EXPECT_NE(s.find(kEsc + "t" + Pos(400, 466 - 66)), std::string::npos) << "plus sign upright";
  const size_t second = s.find(B({0x21, 0x5C})) + 2;
  EXPECT_EQ(s.substr(second, 2), kEsc + "K") << "2161 turned, in horizontal mode";
  EXPECT_NE(s.find(kEsc + "t", second), std::string::npos) << "2152 back in vertical mode";
  EXPECT_NE(s.find(B({0x21, 0x61})), std::string::npos);
  EXPECT_NE(s.find(B({0x21, 0x52})), std::string::npos);
}

TEST_F(CapplText, JisCodesControlBytesAndTheIbmRule) {
  Init("");
  Tables(1, 1, 3);
  Add("\xfa\x40\x88\x9f");  // IBM extension by the printer's rule; a kanji by code page 932
  engine::TextRecord& ctl =
      Add("A\x01"
          "B");
  ctl.Y = 800;
  const std::string s = Texts();
  EXPECT_NE(s.find(B({0x93, 0x21, 0x30, 0x21})), std::string::npos);
  // The control byte is a blank: "A" and "B" go out, 0x01 never does.
  EXPECT_NE(s.find(B({0x00, 0x41, 0x00, 0x20, 0x00, 0x42})), std::string::npos);
  EXPECT_EQ(s.find('\x01' + std::string("B")), std::string::npos);
}

// The offsets by angle and writing direction: a kanji and a single-byte character of a text at
// (400, 400), size 120 twice as wide (Q 132, P 66, O 66, hw 66, fw 132; at 90 and 270 P and Q
// exchanged), the pen on the baseline at y 466.
TEST_F(CapplText, OffsetsByAngleAndDirection) {
  Init("");
  Tables(1, 1, 1);
  struct Row {
    int angle, vertical;
    const char* text;
    int x, y, sent_angle, cell_w, cell_h;
  } rows[] = {
      {90, 0, "\x8a\xbf", 532, 466, 90, 66, 132},  {90, 1, "\x8a\xbf", 400, 466, 0, 66, 132},
      {180, 0, "\x8a\xbf", 532, 400, 180, 132, 66}, {180, 1, "\x8a\xbf", 532, 466, 90, 132, 66},
      {270, 0, "\x8a\xbf", 400, 400, 270, 66, 132}, {270, 1, "\x8a\xbf", 532, 400, 180, 66, 132},
      {0, 1, "\x8a\xbf", 400, 400, 270, 132, 66},
      // Single-byte, half-width font: X = Y = 66, the cell 2Y x X.
      {90, 0, "A", 466, 466, 90, 132, 66},            {180, 0, "A", 466, 400, 180, 132, 66},
      {270, 0, "A", 400, 400, 270, 132, 66},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.angle) + (r.vertical ? " vertical " : " ") + r.text);
    auto& t = engine::Tables().text;
    t.count = 0;
    engine::TextRecord& text = Add(r.text);
    text.YokoBaiNum = 2, text.Rotation = r.angle, text.Direction = r.vertical;
    cappl::ResetCapplWriter();
    Init("");
    const std::string s = Texts();
    EXPECT_NE(s.find(kEsc + "u3" + W16(r.cell_w) + W16(r.cell_h)), std::string::npos);
    EXPECT_NE(s.find(kEsc + "uH" + W16(r.sent_angle)), std::string::npos);
    EXPECT_NE(s.find(Pos(r.x, r.y)), std::string::npos);
  }
}

// A user-defined character is an image at the top of its cell; the next character is placed
// again after it.
TEST_F(CapplText, UserDefinedCharacterAsAnImage) {
  Init("");
  Tables(1, 1, 1);
  Add("\xf0\x40\x8a\xbf");
  const std::string s = Texts();
  const std::string image = Pos(400, 400) + kEsc + "w";
  const size_t at = s.find(image);
  ASSERT_NE(at, std::string::npos) << "the glyph drawn at the cell's top";
  const int rows = (static_cast<unsigned char>(s[at + 11]) << 8) | static_cast<unsigned char>(s[at + 12]);
  const int row_bytes =
      (static_cast<unsigned char>(s[at + 9]) << 8) | static_cast<unsigned char>(s[at + 10]);
  EXPECT_GT(rows * row_bytes, 0);
  EXPECT_EQ(s.substr(at + 13 + static_cast<size_t>(rows * row_bytes)),
            Pos(466, 466) + B({0x34, 0x41}));
}

TEST_F(CapplText, AttributesSetUpOnce) {
  Init("");
  Tables(1, 1, 3);
  engine::TextRecord& a = Add("A");
  a.Bold = 1, a.Meido = 1;
  engine::TextRecord& b = Add("B");
  b.Bold = 1, b.Meido = 1;
  engine::TextRecord& c = Add("C");
  c.Bold = 0;
  const std::string s = Texts();
  const std::string bold_setup = kEsc + "uE" + B({0, 0, 0x80, 0x05});
  const std::string white_setup = kEsc + "[1" + B({0, 3}) + "D8" + B({2, 0}) + kEsc + "u9\xB8";
  EXPECT_EQ(s.substr(0, white_setup.size() + 4), white_setup + kEsc + "u81");
  EXPECT_EQ(s.find(bold_setup), s.rfind(bold_setup));
  EXPECT_EQ(s.find(kEsc + "!"), s.rfind(kEsc + "!"));
  EXPECT_NE(s.find(kEsc + "u80" + kEsc + "\x22"), std::string::npos) << "both off for C";
  // TextBright off: no "D8" before the white set-up.
  cappl::ResetCapplWriter();
  Init("[CAPPL]\nTextBright=false\n");
  EXPECT_EQ(Texts().substr(0, 8), kEsc + "u9\xB8" + kEsc + "u81");
}

// --- Rasters ------------------------------------------------------------------------------

TEST_F(CapplBytes, RastersAndTheirLimit) {
  Init("[Debug]\nLevel=1\n");
  uint8_t rows[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 0, 0}};
  uint8_t* blocks[3] = {rows[0], rows[1], rows[2]};
  // 16 dots wide, 5 rows in blocks of two rows: two full blocks, then the last one's 2 bytes.
  W().D_BitmapXXXX(40, 50, 16, 5, blocks, 3, 2, 4);
  EXPECT_EQ(Take(),
            Pos(40, 50) + kEsc + "w" + W16(2) + W16(5) + B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // The largest image goes out; one dot wider or one row higher sends nothing.
  std::vector<uint8_t> big(2047u * 16383u, 0);
  uint8_t* one[1] = {big.data()};
  W().D_BitmapXXXX(0, 0, 16376, 16383, one, 1, static_cast<int>(big.size()), 0);
  EXPECT_EQ(Take().size(), 7 + 6 + big.size());
  W().D_BitmapXXXX(0, 0, 16377, 16383, one, 1, static_cast<int>(big.size()), 0);
  W().D_BitmapXXXX(0, 0, 16376, 16384, one, 1, static_cast<int>(big.size()), 0);
  EXPECT_EQ(Take(), "");
  // A place the engine's 16-bit road wrapped (a negative x) draws nothing.
  W().D_BitmapXXXX(static_cast<uint16_t>(-20), 50, 16, 5, blocks, 3, 2, 4);
  EXPECT_EQ(Take(), "");
}

}  // namespace
