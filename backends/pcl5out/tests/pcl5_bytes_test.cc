// The PCL5 writer's bytes on tables made by hand: the job header (defaults, binding edges,
// paper sources), the page set-up, the overlay macro, the job end, and the HP-GL/2 of lines and
// boxes. Expected bytes are written out in full.
#include <gtest/gtest.h>

#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pcl5/pcl5_writer.h"
#include "testing/byte_capture.h"
#include "testing/temp_home.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();
constexpr auto Capture = &paxtest::CaptureBytes;

// "&l1X|*v0N" -> ESC &l1X ESC *v0N.
std::string E(const std::string& commands) { return paxtest::PrefixedCommands('\x1b', commands); }

const std::string kPjl =
    "\x1b%-12345X@PJL SET PAGEPROTECT=OFF\n@PJL LPARM:PCL SET SYMSET=ROMAN8\n"
    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=PCL\n" +
    E("E|*t300R|&u300D|*r0F|&t0P");
const std::string kScaling =
    E("%0B") + "IN;SP1;SC0,3.3867,0,-3.3867,2;IR0,100,0,100;IW;" + E("%0A");

class Pcl5Bytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    build_ = engine::Pcl5Build();
    build_.route_print_buffer = Capture;
    descriptor_.build = &build_;
    descriptor_.writer = &pcl5::Pcl5WriterOps();
    engine::RegisterBackend(&descriptor_);
    engine::State().PrintBuff = line_;
    pcl5::ResetPcl5Writer();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    engine::State().PrintBuff = nullptr;
    engine::RegisterBackend(nullptr);
    pcl5::ResetPcl5Writer();
  }
  void Init(const std::string& ini, const std::string& sources = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n" + ini);
    if (!sources.empty()) home.WriteIni("QZRSRCDV.INI", sources);
    ASSERT_EQ(pcl5::Pcl5WriterOps().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  void Tables(int boxes, int lines) {
    engine::FormCounts c{};
    c.Box = boxes, c.fBox = boxes, c.Line = lines, c.fLine = lines, c.Text = 1, c.Field = 1,
    c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  std::string Take() {
    std::string s = g_bytes;
    g_bytes.clear();
    return s;
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
  char line_[256] = {};
};

TEST_F(Pcl5Bytes, JobHeaderOfTheDefaults) {
  Init("");
  pcl5::Pcl5WriterOps().STD_Init();
  EXPECT_EQ(Take(), kPjl + E("&l0o0S|&l7H|&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y|&l1X|*v0N|*v0O") +
                        kScaling);
  EXPECT_FALSE(pcl5::InHPGL2());
}

// Orientation, registration and paper size in the header, by binding edge, shift and paper.
TEST_F(Pcl5Bytes, BindingEdgeAndPaper) {
  struct Row {
    int edge, shift, size, landscape;
    std::string orientation, paper;
  } rows[] = {
      {2, 5, 2, 0, "&l142z2o0S", "&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y"},
      {4, 5, 2, 0, "&l-141z0o0S", "&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y"},
      {4, 5, 4, 0, "&l0o0S", "&l45a8c1E|*p0x0Y|*c0T|*c5155x7286Y"},       // B5: no offset
      {1, 5, 3, 1, "&l142z3o0S", "&l27a8c1E|*p0x0Y|*c0T|*c11904x8416Y"},  // A3 landscape turned
      {3, 5, 2, 1, "&l-141u3o0S", "&l26a8c1E|*p0x0Y|*c0T|*c8416x5952Y"},
      {1, 5, 2, 0, "&l142u0o0S", "&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y"},
      {7, 5, 2, 1, "&l1o0S", "&l26a8c1E|*p0x0Y|*c0T|*c8416x5952Y"},  // no such edge
      // A5 is the A5 code, not the envelope's; paper numbers past the table print A4.
      {0, 0, 1, 0, "&l0o0S", "&l25a8c1E|*p0x0Y|*c0T|*c4591x6489Y"},
      {0, 0, 7, 0, "&l0o0S", "&l72a8c1E|*p0x0Y|*c0T|*c5952x8416Y"},
      {0, 0, 12, 0, "&l0o0S", "&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orientation);
    Init("[PCL5]\nBindingEdge=" + std::to_string(r.edge) +
         "\nBindingEdgeImageShift=" + std::to_string(r.shift) + "\n");
    engine::Tables().page.Size = r.size;
    engine::Tables().page.Landscape = r.landscape;
    pcl5::Pcl5WriterOps().STD_Init();
    EXPECT_EQ(Take(), kPjl + E(r.orientation + "|&l7H|" + r.paper + "|&l1X|*v0N|*v0O") +
                          kScaling);
  }
}

TEST_F(Pcl5Bytes, PaperSources) {
  struct Row {
    const char* sources;
    int tray, code;
  } rows[] = {
      {"", 0, 7}, {"", 3, 7},                                  // nothing configured: automatic
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 1, 4},
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 2, 7},            // just past the keys: preset
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 3, 1},            // beyond: entry 0
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", -1, 1},
      {"[PCL5]\nPaperDev0=1\nPaperDev1=-999\nPaperDev2=5\n", 2, 1},  // -999 ends the table
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 45, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.sources) + std::to_string(r.tray));
    home.WriteIni("QZRSRCDV.INI", r.sources);
    Init("");
    EXPECT_EQ(pcl5::GetPaperSourcePCL5(r.tray), r.code);
    engine::Tables().page.Tray = r.tray;
    pcl5::Pcl5WriterOps().STD_Init();
    EXPECT_NE(Take().find(E("&l" + std::to_string(r.code) + "H")), std::string::npos);
  }
}

TEST_F(Pcl5Bytes, MacroPageAndJobEnd) {
  Init("");
  const engine::WriterOps& w = pcl5::Pcl5WriterOps();
  w.FormRegistStart();
  EXPECT_EQ(Take(), E("&f0y0X|*t300R|&u300D|&l8c1E|*p0x0Y|*c0t5594x8177Y|&l1X|%0B") +
                        "INPASC0,3.3867,0.-3.3867,2IR0,100,0,100" + E("%0A|&f0y1X|&f0y10X|&f0y4X"));
  // A page of one line: the set-up, the line in HP-GL/2, back to PCL before the form feed.
  Tables(0, 1);
  auto& t = engine::Tables().line;
  engine::LineRecord& l = t.rec[t.count++];
  l = engine::LineRecord{};
  l.Printable = 1;
  l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400, l.LineWidth = 2;
  w.Page_Out();
  EXPECT_EQ(Take(), E("%0A|&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y") + kScaling + E("%0B") +
                        "SP1;LA;LT;PW0.25;PU300,300;PD600,300;PU;" + E("%0A") + "\x0c");
  w.BatchEnd();
  EXPECT_EQ(Take(), E("&f0y8X|E|%-12345X"));
}

// One line each, from (400,400) to (800,400) in 1/400 inch with an adjustment of (40,-40).
TEST_F(Pcl5Bytes, LinesPatternsAndWidths) {
  Init("");
  struct Row {
    int pattern, width, unit;
    const char* want;
  } rows[] = {
      {0, 2, 0, "LT;PW0.25;"},
      {0, 3, 1, "LT;PW0.45"},  // the unit width has no semicolon
      {1, 1, 0, "LT2,1,1;PW0.10;"},
      {3, 1, 0, "LT2,4,1;PW0.10;"},
      {4, 1, 0, "LT5,8,1;PW0.10;"},
      {6, 1, 0, "LT6,12,1;PW0.10;"},
      {7, 1, 0, "LT;PW0.10;"},   // no row past 6: solid
      {-1, 1, 0, "LT;PW0.10;"},
      {0, 0, 0, "LT;PW0.10;"},   // index 0 is the thinnest pen, never below it
      {0, -3, 0, "LT;PW0.10;"},
  };
  Tables(0, 2);
  engine::Tables().page.AdjustX = 40;
  engine::Tables().page.AdjustY = -40;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    auto& t = engine::Tables().line;
    t.count = 0;
    engine::LineRecord& l = t.rec[t.count++];
    l = engine::LineRecord{};
    l.Printable = 1;
    l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400;
    l.LineType = r.pattern, l.LineWidth = r.width, l.WidthDirect = r.unit;
    // A line masked off at this page part draws nothing.
    engine::LineRecord& off = t.rec[t.count++];
    off = l;
    off.Tsuzuri[0] = '0';
    pcl5::Pcl5WriterOps().Write_Line();
    EXPECT_EQ(Take(), E("%0B") + "SP1;LA;" + r.want + "PU330,270;PD630,270;PU;");
    pcl5::LeaveHPGL2();
    Take();
  }
}

TEST_F(Pcl5Bytes, FillPatterns) {
  struct Row {
    int pattern, grey;
    const char* want;
  } rows[] = {
      {0, 0, ""},           {2, 0, "FT3,20,0;"},   {3, 0, "FT3,20,90;"},  {4, 0, "FT4,20,0;"},
      {5, 0, "FT3,20,45;"}, {6, 0, "FT3,20,135;"}, {7, 0, "FT4,20,45;"},  {8, 0, "FT10,20;"},
      {17, 30, "FT10,70;"}, {18, 0, "FT3,10,0;"},  {19, 0, "FT3,10,90;"}, {20, 0, "FT4,10,0;"},
      {21, 0, "FT3,10,45;"}, {22, 0, "FT3,10,135;"}, {23, 0, "FT4,10,45;"},
      {1, 0, "FT21,3;"},    {9, 0, "FT21,3;"},     {16, 0, "FT21,3;"},    {24, 0, "FT21,3;"},
      {-2, 0, "FT21,3;"},
  };
  for (const Row& r : rows) {
    pcl5::ChoicePattern(r.pattern, r.grey);
    EXPECT_EQ(Take(), r.want) << r.pattern;
  }
  pcl5::FillTypeHPGL2(1, 5, 5);
  pcl5::FillTypeHPGL2(7, 5, 5);
  EXPECT_EQ(Take(), "FT1;FT;");
}

// The rectangles at (100,200), 300 x 150, radius 20.
TEST_F(Pcl5Bytes, Rectangles) {
  struct Row {
    const char* name;
    int pattern, kind, corners, radius, frame;
    std::string want;
  } rows[] = {
      {"nothing", 0, 0, 15, 20, 0, E("%0B")},
      {"square frame", 0, 0, 0, 20, 1, E("%0B") + "SP1;PA100,200;LA;LT2,2,1;PW0.25;EA400,350;"},
      {"flags but no radius", 17, 0, 15, 0, 0,
       E("%0B") + "SP1;PA100,200;FT10,70;LA;LT;PW0.10;RR300,150;"},
      {"rounded top left, filled and framed", 2, 0, 1, 20, 1,
       E("%0B") +
           "SP1;PA120,200;FT3,20,0;LA;LT;PW0.10;RR260,150;"
           "SP1;PA100,220;FT3,20,0;LA;LT;PW0.10;RR20,110;"
           "SP1;PA380,220;FT3,20,0;LA;LT;PW0.10;RR20,110;"
           "FT3,20,0;PU120,220;WG20,180,90;"
           "SP1;PA380,200;FT3,20,0;LA;LT;PW0.10;RR20,20;"
           "SP1;PA380,330;FT3,20,0;LA;LT;PW0.10;RR20,20;"
           "SP1;PA100,330;FT3,20,0;LA;LT;PW0.10;RR20,20;"
           "LA;LT2,2,1;PW0.25;SP0;PU100,220;SP1;PD;AA120,220,90;PD380,200;PD400,200;"
           "PD400,330;PD400,350;PD120,350;PD100,350;PD100,220;PU;"},
      {"cut bottom right", 9, 1, 8, 20, 1,
       E("%0B") +
           "LA;LT;PW0.10;FT21,3;PU100,220;PM0;"
           "PD100,200;PD380,200;PD400,200;PD400,330;PD380,350;PD120,350;PD100,350;PD100,220;PU;"
           "PM2;FP;"
           "LA;LT2,2,1;PW0.25;PU100,220;SP1;PU100,220;"
           "PD100,200;PD380,200;PD400,200;PD400,330;PD380,350;PD120,350;PD100,350;PD100,220;PU;"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    pcl5::RectangleHPGL2(100, 200, 300, 150, r.pattern, 30, r.kind, r.corners, r.radius, r.frame,
                         2, 2, 0);
    EXPECT_EQ(Take(), r.want);
    pcl5::LeaveHPGL2();
    Take();
  }
}

}  // namespace
