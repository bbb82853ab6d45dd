// The PCL5 writer's bytes on tables made by hand: the job header (defaults, binding edges,
// paper sources), the page set-up, the overlay macro, the job end, the HP-GL/2 of lines and
// boxes, texts in resident fonts and as glyph images, rasters and the glyph turn. Expected bytes
// are written out in full.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pcl5/pcl5_writer.h"
#include "pdl/page.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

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
    backend_.Register(engine::Pcl5Build(), &pcl5::Pcl5WriterOps());
    pcl5::ResetPcl5Writer();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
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
  std::string Take() { return backend_.Take(); }
  paxtest::CaptureBackend backend_;
};

TEST_F(Pcl5Bytes, JobHeaderOfTheDefaults) {
  Init("");
  pcl5::Pcl5WriterOps().STD_Init();
  EXPECT_EQ(Take(),
            kPjl + E("&l0o0S|&l7H|&l26a8c1E|*p0x0Y|*c0T|*c5952x8416Y|&l1X|*v0N|*v0O") + kScaling);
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
    EXPECT_EQ(Take(), kPjl + E(r.orientation + "|&l7H|" + r.paper + "|&l1X|*v0N|*v0O") + kScaling);
  }
}

TEST_F(Pcl5Bytes, PaperSources) {
  struct Row {
    const char* sources;
    int tray, code;
  } rows[] = {
      {"", 0, 7},
      {"", 3, 7},  // nothing configured: automatic
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 1, 4},
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 2, 7},  // just past the keys: preset
      {"[PCL5]\nPaperDev0=1\nPaperDev1=4\n", 3, 1},  // beyond: entry 0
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
      {7, 1, 0, "LT;PW0.10;"},  // no row past 6: solid
      {-1, 1, 0, "LT;PW0.10;"},
      {0, 0, 0, "LT;PW0.10;"},  // index 0 is the thinnest pen, never
                                // below it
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
      {0, 0, ""},
      {2, 0, "FT3,20,0;"},
      {3, 0, "FT3,20,90;"},
      {4, 0, "FT4,20,0;"},
      {5, 0, "FT3,20,45;"},
      {6, 0, "FT3,20,135;"},
      {7, 0, "FT4,20,45;"},
      {8, 0, "FT10,20;"},
      {17, 30, "FT10,70;"},
      {18, 0, "FT3,10,0;"},
      {19, 0, "FT3,10,90;"},
      {20, 0, "FT4,10,0;"},
      {21, 0, "FT3,10,45;"},
      {22, 0, "FT3,10,135;"},
      {23, 0, "FT4,10,45;"},
      {1, 0, "FT21,3;"},
      {9, 0, "FT21,3;"},
      {16, 0, "FT21,3;"},
      {24, 0, "FT21,3;"},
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
       E("%0B") + "SP1;PA120,200;FT3,20,0;LA;LT;PW0.10;RR260,150;"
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
    pcl5::RectangleHPGL2(100, 200, 300, 150, r.pattern, 30, r.kind, r.corners, r.radius, r.frame, 2,
                         2, 0);
    EXPECT_EQ(Take(), r.want);
    pcl5::LeaveHPGL2();
    Take();
  }
}

// --- Texts ------------------------------------------------------------------------------------

// A Text record at (400, 400) in 1/400 inch: dots (300, 300), the baseline a cell height lower.
engine::TextRecord& OneText(int size, int zen_font, int han_font) {
  auto& t = engine::Tables().text;
  t.count = 1;
  engine::TextRecord& r = t.rec[0];
  r = engine::TextRecord{};
  r.ZenFont = zen_font, r.HanFont = han_font, r.Size = size;
  r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  r.X = 400, r.Y = 400, r.EndPos = 2400;
  return r;
}

// The text cache: the first character sends parsing, symbol set, font and style; the next only
// what changed. Size 240 is h 100, w1 50, w2 100 dots; a double-byte character's font command
// leaves the cache at the same typeface and size, so a single-byte character after it sends no
// font.
TEST_F(Pcl5Bytes, ResidentFontsAndTheTextCache) {
  Init("");
  Tables(0, 0);
  struct Row {
    const char* name;
    int han_font;
    std::string text, want;
  } rows[] = {
      {"mincho", 0, "AB",
       E("*p300x380Y|&t31P|(19K|(s28752t24.00v0P|(s0b0S") + "A" + E("*p350x380Y|(s0b0S") + "B"},
      // The half-width face: a fifth of the height up, then a tenth more for its cursor.
      {"half-width font", 1, "AB",
       E("*p300x370Y|&t1P|(19U|(s4099t6.00h0P|(s0b0S") + "A" + E("*p350x370Y|(s0b0S") + "B"},
      {"a blank advances only", 0, "A B",
       E("*p300x380Y|&t31P|(19K|(s28752t24.00v0P|(s0b0S") + "A" + E("*p400x380Y|(s0b0S") + "B"},
      {"double-byte, then single", 0,
       "\x82\xa0\x82\xa2"
       "A",
       E("&t31P|(19K|(s28752t0b0s24.0v0P|*p300x380Y") + "\x82\xa0" +
           E("(s28752t0b0s24.0v0P|*p400x380Y") + "\x82\xa2" + E("*p500x380Y|(s0b0S") + "A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    OneText(240, 0, r.han_font);
    pcl5::ResetTextCachePCL5();
    pcl5::PutStrProc(0, 0, 50, 100, 0, 0, r.text, 0, 0, 100, 100);
    EXPECT_EQ(Take(), r.want);
  }
}

// Characters a resident font does not print as they are go out as 600-dpi glyph rasters:
// symbols and half-width katakana, bold or turned double-byte characters, and every character
// of a text twice as wide as its height.
TEST_F(Pcl5Bytes, GlyphImagesInPlaceOfResidentFonts) {
  Init("");
  Tables(0, 0);
  struct Row {
    const char* name;
    std::string text;
    int bold, rotation, width_ratio;
    int glyphs, resident;
  } rows[] = {
      {"a minus", "-", 0, 0, 1, 1, 0},
      {"half-width katakana", "\xb1", 0, 0, 1, 1, 0},
      {"bold double-byte", "\x88\x9f", 1, 0, 1, 1, 0},
      {"plain double-byte", "\x88\x9f", 0, 0, 1, 0, 1},
      {"turned letter", "A", 0, 90, 1, 1, 0},
      {"wide characters", "A\x88\x9f", 0, 0, 2, 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    engine::TextRecord& t = OneText(240, 0, 0);
    t.Bold = r.bold, t.Rotation = r.rotation, t.YokoBaiNum = r.width_ratio;
    pcl5::ResetTextCachePCL5();
    pcl5::PutStrProc(0, 0, 50 * r.width_ratio, 100 * r.width_ratio, 0, 0, r.text, 0, 0, 100, 100);
    const std::string out = Take();
    size_t glyphs = 0;
    for (size_t at = out.find(E("*t600R")); at != std::string::npos;
         at = out.find(E("*t600R"), at + 1))
      ++glyphs;
    EXPECT_EQ(glyphs, static_cast<size_t>(r.glyphs));
    EXPECT_EQ(out.find(E("&t31P")) != std::string::npos, r.resident != 0);
  }
}

// A minus of size 240 at the baseline (300, 400): a 200-row raster of 26-byte rows (the cell
// 2h = 200 pixels, rows of 2 x ceil(200 / 16) bytes), its top a cell height above the baseline.
TEST_F(Pcl5Bytes, GlyphRasterBytes) {
  Init("");
  pcl5::PutSbcsCharPCL5(300, 400, 100, 50, 0, 0, 0, 0, 0, '-');
  const std::string out = Take();
  const std::string head = E("*t600R|*r0F|*p300x300Y|*r208S|*r1A|*b0M");
  ASSERT_EQ(out.rfind(head, 0), 0u);
  ASSERT_EQ(out.size(), head.size() + 200 * (6 + 26) + 4);
  for (int r = 0; r < 200; ++r)
    ASSERT_EQ(out.compare(head.size() + r * 32, 6, "\x1b*b26W"), 0) << r;
  EXPECT_EQ(out.substr(out.size() - 4), E("*rC"));
  // The minus has ink, in the middle rows only.
  int inked_rows = 0;
  for (int r = 0; r < 200; ++r) {
    const std::string row = out.substr(head.size() + r * 32 + 6, 26);
    if (row.find_first_not_of('\0') != std::string::npos) ++inked_rows;
  }
  EXPECT_GT(inked_rows, 3);
  EXPECT_LT(inked_rows, 60);
}

// A vertical double-byte character (h = w = 100) is rendered 200 x 200 in the vertical face and
// turned by 270 degrees; a single-byte one of a vertical text is rendered in a 4w x 2h cell and
// scaled, unturned, to 2w x 2h.
TEST_F(Pcl5Bytes, VerticalGlyphs) {
  Init("");
  pcl5::PutDbcsCharPCL5(300, 400, 100, 100, 0, 0, 0, 0, 1, 0x88, 0x9f);
  std::string out = Take();
  EXPECT_EQ(out.rfind(E("*t600R|*r0F|*p300x300Y|*r200S|*r1A|*b0M|*b25W"), 0), 0u);
  EXPECT_EQ(out.size(), E("*t600R|*r0F|*p300x300Y|*r200S|*r1A|*b0M").size() + 200 * (6 + 25) + 4);
  pcl5::PutSbcsCharPCL5(300, 400, 100, 50, 0, 0, 0, 0, 1, 'A');
  out = Take();
  EXPECT_EQ(out.rfind(E("*t600R|*r0F|*p300x300Y|*r100S|*r1A|*b0M|*b13W"), 0), 0u);
  EXPECT_EQ(out.size(), E("*t600R|*r0F|*p300x300Y|*r100S|*r1A|*b0M").size() + 200 * (6 + 13) + 4);
}

// The pitch fraction is carried: 60000 a step of a double-byte text adds 120000 to the sum, and
// the carry of each character goes into the next step: w2 + 2p plus 0, 1, 1, 1, 1 and 2.
TEST_F(Pcl5Bytes, PitchFractionCarry) {
  Init("");
  Tables(0, 0);
  OneText(240, 0, 0);
  std::string text;
  for (int i = 0; i < 7; ++i) text += "\x88\x9f";
  pcl5::PutStrProc(0, 0, 50, 100, 3, 60000, text, 0, 0, 100, 100);
  const std::string out = Take();
  std::vector<int> xs;
  for (size_t at = out.find("\x1b*p"); at != std::string::npos; at = out.find("\x1b*p", at + 1))
    xs.push_back(atoi(out.c_str() + at + 3));
  ASSERT_EQ(xs.size(), 7u);
  const int steps[] = {0, 1, 1, 1, 1, 2};
  for (size_t i = 1; i < xs.size(); ++i) EXPECT_EQ(xs[i] - xs[i - 1], 106 + steps[i - 1]) << i;
}

// --- Rasters ----------------------------------------------------------------------------------

// Pictures through the writer's raster slot: 300 dpi at the cursor of the 1/400-inch position,
// one ESC *b#W row command per row, the block's rows by its byte count. A picture narrower
// than a row byte is left out (a row count divided by no bytes).
TEST_F(Pcl5Bytes, PictureRasters) {
  Init("");
  struct Row {
    const char* name;
    uint16_t x, y, width;
    std::vector<int> blocks;  // bytes of each block
    int block_bytes, last_bytes;
    std::string head;
    std::vector<int> rows;
  } rows[] = {
      {"one block",
       400,
       800,
       112,
       {420},
       420,
       420,
       E("*t300R|*r0F|*p300x600Y|*r112S|*r1A|*b0M"),
       {30}},
      {"two blocks",
       0,
       0,
       112,
       {32760, 1400},
       32760,
       1400,
       E("*t300R|*r0F|*p0x0Y|*r112S|*r1A|*b0M"),
       {2340, 100}},
      {"five dots wide", 400, 800, 5, {30}, 30, 30, "", {}},
  };
  const engine::WriterOps& w = pcl5::Pcl5WriterOps();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint8_t*> blocks;
    for (size_t b = 0; b < r.blocks.size(); ++b) {
      data.emplace_back(static_cast<size_t>(r.blocks[b]), static_cast<uint8_t>(0x11 * (b + 1)));
      blocks.push_back(data.back().data());
    }
    w.D_BitmapXXXX(r.x, r.y, r.width, 30, blocks.data(), static_cast<int>(blocks.size()),
                   r.last_bytes, r.block_bytes);
    std::string want = r.head;
    for (size_t b = 0; b < r.rows.size(); ++b)
      for (int k = 0; k < r.rows[b]; ++k)
        want += E("*b14W") + std::string(14, static_cast<char>(0x11 * (b + 1)));
    if (!r.head.empty()) want += E("*rC");
    const std::string got = Take();
    EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
  }
}

// The glyph turn: a 16 x 2 bitmap whose top row is black turned by each right angle, scaled, and
// refused at any other angle or past the 16-bit sizes.
TEST(Pcl5Glyphs, AffineTransfer) {
  const uint8_t top_row[4] = {0xFF, 0xFF, 0x00, 0x00};  // 16 x 2, 2 bytes a row
  struct Row {
    int angle, dw, dh;
    std::vector<uint8_t> want;  // rows of (dw + 7) / 8 bytes
  } rows[] = {
      {0, 16, 2, {0xFF, 0xFF, 0x00, 0x00}},         {180, 16, 2, {0x00, 0x00, 0xFF, 0xFF}},
      {90, 2, 16, std::vector<uint8_t>(16, 0x80)},   // anticlockwise: the top row goes left
      {270, 2, 16, std::vector<uint8_t>(16, 0x40)},  // clockwise: it goes right
      {0, 8, 4, {0xFF, 0xFF, 0x00, 0x00}},           // scaled: half as wide, twice as high
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    long bytes = 4;
    int dw = r.dw, dh = r.dh;
    std::vector<uint8_t> out;
    ASSERT_TRUE(pcl5::AffineTransfer(top_row, 16, 2, &bytes, &dw, &dh, r.angle, &out));
    EXPECT_EQ(bytes, static_cast<long>(r.want.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + bytes), r.want);
  }
  long bytes = 4;
  int dw = 16, dh = 2;
  std::vector<uint8_t> out;
  EXPECT_FALSE(pcl5::AffineTransfer(top_row, 16, 2, &bytes, &dw, &dh, 45, &out));
  dw = 70000;
  EXPECT_FALSE(pcl5::AffineTransfer(top_row, 16, 2, &bytes, &dw, &dh, 0, &out));
  // A glyph of 256 x 256 pixels turned into 8,192 bytes fits; one of 800 x 800 (80,000 bytes)
  // does not.
  std::vector<uint8_t> big(800 * 100, 0xFF);
  bytes = 800 * 100, dw = 800, dh = 800;
  EXPECT_FALSE(pcl5::AffineTransfer(big.data(), 800, 800, &bytes, &dw, &dh, 90, &out));
  bytes = 256 * 32, dw = 256, dh = 256;
  EXPECT_TRUE(pcl5::AffineTransfer(big.data(), 256, 256, &bytes, &dw, &dh, 90, &out));
}

// The rightmost ink column of each row, -1 for a blank row.
std::vector<int> RightEdges(const pcl5::GlyphBits& g) {
  std::vector<int> edges;
  const int rb = g.width / 8;
  for (int r = 0; r < g.height; ++r) {
    int e = -1;
    for (int x = 0; x < g.width; ++x)
      if (g.bits[static_cast<size_t>(r) * rb + x / 8] & (0x80 >> (x % 8))) e = x;
    edges.push_back(e);
  }
  return edges;
}

// A bold character of an "ＭＳ " face is drawn four times, 0 to 3 pixels apart; of another face
// once. Bold 2 keeps the regular weight (only 1 is 700), so the strokes alone differ; bold 1 in
// another face is the heavier weight. The glyph cache gives the same bits for the same request.
TEST_F(Pcl5Bytes, BoldStrokesAndTheGlyphCache) {
  const char* ms = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
  int status = 0;
  auto Glyph = [&](const char* face, int bold) {
    auto g = pcl5::GetFontimage(200, 200, bold, 0, 0, face, 'I', 0, &status);
    EXPECT_TRUE(g) << status;
    return g ? *g : pcl5::GlyphBits{};
  };
  auto Ink = [](const pcl5::GlyphBits& g) {
    long n = 0;
    for (uint8_t v : g.bits) n += __builtin_popcount(v);
    return n;
  };
  const std::vector<int> a = RightEdges(Glyph(ms, 2)), b = RightEdges(Glyph(ms, 0));
  ASSERT_EQ(a.size(), b.size());
  int rows = 0;
  for (size_t r = 0; r < a.size(); ++r) {
    if (b[r] < 0) continue;
    ++rows;
    EXPECT_EQ(a[r], b[r] + 3) << r;
  }
  EXPECT_GT(rows, 50);
  EXPECT_EQ(Glyph("Courier New", 2).bits, Glyph("Courier New", 0).bits);
  EXPECT_GT(Ink(Glyph("Courier New", 1)), Ink(Glyph("Courier New", 0)) * 11 / 10);
  auto ms_bold = pcl5::GetFontimage(200, 200, 1, 0, 0, ms, 'I', 0, &status);
  const pcl5::GlyphCacheCounts before = pcl5::GlyphCacheStats();
  auto again = pcl5::GetFontimage(200, 200, 1, 0, 0, ms, 'I', 0, &status);
  EXPECT_EQ(again.get(), ms_bold.get());
  EXPECT_EQ(pcl5::GlyphCacheStats().hits, before.hits + 1);
  // Sizes that render nothing: status -3, no bits.
  EXPECT_FALSE(pcl5::GetFontimage(0, 200, 0, 0, 0, ms, 'I', 0, &status));
  EXPECT_EQ(status, -3);
}

// A field text of 600 bytes prints its first 512 (256 double-byte characters), cut on a copy:
// the data slot keeps all 600 bytes.
TEST_F(Pcl5Bytes, LongFieldTextIsCutOnACopy) {
  Init("");
  Tables(0, 0);
  auto& t = engine::Tables().field;
  t.count = 1;
  engine::FieldRecord& f = t.rec[0];
  f = engine::FieldRecord{};
  f.Printable = 1, f.Size = 40, f.Keta = 600, f.X = 100, f.Y = 400, f.EndPos = 3200;
  f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  std::string data;
  for (int i = 0; i < 300; ++i) data += "\x88\x9f";
  std::vector<char> text(data.begin(), data.end());
  text.push_back('\0');
  engine::FieldSlot slot{};
  slot.str = text.data();
  engine::FieldSlot* slots[1] = {&slot};
  engine::EngineState& st = engine::State();
  engine::FieldSlot** saved = st.pFieldBuff;
  st.pFieldBuff = slots;
  pcl5::Pcl5WriterOps().D_FieldSubXXXX(0, 0, 0);
  st.pFieldBuff = saved;
  const std::string out = Take();
  size_t chars = 0;
  for (size_t at = out.find("\x88\x9f"); at != std::string::npos; at = out.find("\x88\x9f", at + 2))
    ++chars;
  EXPECT_EQ(chars, 256u);
  EXPECT_EQ(strlen(text.data()), 600u);
}

// --- HP-GL/2 against hp2xx ---------------------------------------------------------------------

// The writer's HP-GL/2 in plotter units for hp2xx, which does not apply SC's point factors: every
// coordinate pair x, y (user units, dots with y down from the frame's top) becomes
// x * 3.3867, top - y * 3.3867; relative moves and radii are scaled, y negated, and the sweeps
// and start angles of arcs and wedges change sign with the y axis.
std::string ToPlotterUnits(const std::string& hpgl, double top) {
  constexpr double k = 3.3867;
  std::string out;
  size_t at = 0;
  auto number = [](const std::string& s) { return std::stod(s); };
  while (at < hpgl.size()) {
    const size_t end = hpgl.find(';', at);
    const std::string cmd =
        hpgl.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? hpgl.size() : end + 1;
    if (cmd.size() < 2) continue;
    const std::string mn = cmd.substr(0, 2);
    std::vector<double> a;
    std::stringstream args(cmd.substr(2));
    for (std::string v; std::getline(args, v, ',');)
      if (!v.empty()) a.push_back(number(v));
    auto f = [](double v) {
      char b[32];
      snprintf(b, sizeof b, "%.0f", v);
      return std::string(b);
    };
    std::string o = mn;
    if (mn == "PA" || mn == "PU" || mn == "PD" || mn == "EA" || mn == "RA") {
      for (size_t i = 0; i + 1 < a.size(); i += 2)
        o += (i ? "," : "") + f(a[i] * k) + "," + f(top - a[i + 1] * k);
    } else if (mn == "RR" || mn == "ER") {
      o += f(a[0] * k) + "," + f(-a[1] * k);
    } else if (mn == "WG") {
      o += f(a[0] * k) + "," + f(-a[1]) + "," + f(-a[2]);
    } else if (mn == "AA") {
      o += f(a[0] * k) + "," + f(top - a[1] * k) + "," + f(-a[2]);
    } else if (mn == "SC" || mn == "IR" || mn == "IW") {
      continue;
    } else {
      o = cmd;  // pens, widths, line and fill types as written
    }
    out += o + ";";
  }
  return out;
}

// Lines of every pattern and the frames of boxes with square, cut and rounded corners, as the
// writer draws them: our decoder's rendering of its stream and hp2xx's rendering of the same
// segments in plotter units agree within 2 dots (hp2xx's pens are a dot or two wider). Dashes
// and cut corners, which pdfout draws by other rules, are held here to a renderer of the
// language itself. Fills are not: hp2xx 3.4.4 draws WG wedges as arcs of another size and
// hatches at its own spacing and angles.
TEST_F(Pcl5Bytes, Hpgl2AgreesWithHp2xx) {
  PAXTEST_REQUIRE_TOOL("hp2xx");
  Init("");
  // A 4 x 4 inch frame: 1200 dots, 4064 plotter units.
  std::string body;
  for (int n = 0; n <= 6; ++n) {
    pcl5::DrawLineHPGL2(100, 100 + n * 60, 1100, 100 + n * 60, n, 2, 0);
    pcl5::LeaveHPGL2();
  }
  const struct {
    int x, y, pattern, kind, corners;
  } boxes[] = {{100, 560, 0, 0, 0},  {450, 560, 0, 1, 15}, {800, 560, 0, 1, 6},
               {100, 860, 0, 0, 15}, {450, 860, 0, 0, 9},  {800, 860, 0, 1, 1}};
  for (const auto& b : boxes) {
    pcl5::RectangleHPGL2(b.x, b.y, 300, 250, b.pattern, 0, b.kind, b.corners, 40, 1, 0, 2, 0);
    pcl5::LeaveHPGL2();
  }
  const std::string bytes = Take();
  // The HP-GL/2 between each ESC %0B and ESC %0A.
  for (size_t at = bytes.find("\x1b%0B"); at != std::string::npos; at = bytes.find("\x1b%0B", at)) {
    const size_t end = bytes.find("\x1b%0A", at);
    ASSERT_NE(end, std::string::npos);
    body += bytes.substr(at + 4, end - at - 4);
    at = end;
  }
  ASSERT_GT(body.size(), 500u);
  // Ours: the page set-up of the writer around the segments.
  const std::string pcl =
      "\x1b"
      "E\x1b&u300D\x1b*p0x0Y\x1b*c0T\x1b*c2880x2880Y\x1b%0B"
      "IN;SP1;SC0,3.3867,0,-3.3867,2;IR0,100,0,100;" +
      body + "\x1b%0A\x0c";
  pdl::Decoded ours = pdl::DecodePcl5(pcl);
  ASSERT_TRUE(ours.ok()) << ours.error << " at byte " << ours.offset;
  ASSERT_EQ(ours.pages.size(), 1u);
  // hp2xx: the frame's two corners marked, so that its picture is the frame at 300 dpi.
  const double top = 4064;
  const std::string plu =
      "IN;SP1;PU0,0;PD0,0;PU4064,4064;PD4064,4064;PU;" + ToPlotterUnits(body, top);
  const std::string in = home.Path("shapes.hpgl"), pbm = home.Path("shapes.pbm");
  std::ofstream(in, std::ios::binary) << plu;
  ASSERT_EQ(paxtest::RunTool({"hp2xx", "-q", "-m", "pbm", "-d", "300", "-w", "101.6", "-h", "101.6",
                              "-f", pbm, in})
                .exit_code,
            0);
  pdl::Page ref;
  ASSERT_TRUE(pdl::ReadPbm(paxtest::ReadAll(pbm), &ref));
  // Our frame's corner is the logical page's, 75 dots in from the paper's edge.
  pdl::Page a(1210, 1210);
  for (int y = 0; y < 1210; ++y)
    for (int x = 0; x < 1210; ++x)
      if (ours.pages[0].Get(x + 75, y)) a.Set(x, y);
  ASSERT_GT(a.Count(), 15000);
  // hp2xx's picture starts 2 dots further on each way (the corner marks' pen).
  const long ab = pdl::UnmatchedDots(a, ref, 2, 2, 2), ba = pdl::UnmatchedDots(ref, a, 2, -2, -2);
  EXPECT_LE(ab, a.Count() / 200);
  EXPECT_LE(ba, ref.Count() / 200);
}

// Texts of odd records (sizes of none or many inches, zero denominators, angles off the right
// ones, directions and fonts outside the tables, any bytes): nothing crashes, and what the writer
// sends is a stream the decoder reads whole. A fixed seed: the same records every run.
TEST_F(Pcl5Bytes, OddTextRecordsGiveWholeStreams) {
  Init("");
  Tables(0, 0);
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  static const int kAngles[] = {0, 90, 180, 270, 45, -90};
  std::string page;
  for (int k = 0; k < 120; ++k) {
    engine::TextRecord& r =
        OneText(next(2) ? next(300) - 10 : 9000 + next(9000), next(8) - 1, next(2));
    r.TateBaiNum = next(5), r.TateBaiDen = next(4), r.YokoBaiNum = next(5), r.YokoBaiDen = next(4);
    r.Rotation = kAngles[next(6)], r.Direction = next(3), r.Bold = next(3), r.Italic = next(2);
    if (next(4) == 0) r.ZenFont = 100 + next(10);
    r.X = next(3000), r.Y = next(4000);
    std::string text;
    for (int n = next(12); n > 0; --n) text += static_cast<char>(1 + next(255));
    pcl5::ResetTextCachePCL5();
    pcl5::PutStrProc(0, 0, next(60), next(120), next(20) - 5, next(100000), text, 0, 0, 0, 0);
    page += Take();
  }
  const std::string job =
      "\x1b"
      "E\x1b&u300D" +
      page + "\x0c";
  pdl::Decoded d = pdl::DecodePcl5(job);
  EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
}

}  // namespace
