// The colour ESC/Page writer's bytes and arithmetic, on tables made by hand: the gamma tables,
// the CMYK conversion and the threshold matrices recomputed by Python from their rules; the
// colour adjustments; the palette registration; the colour selections of lines, boxes and
// overlay items; the run-length form; colour pictures (bands, planes, the look-up table file
// and the images that are refused).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "escpage/colorpage_writer.h"
#include "escpage/escpage_writer.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// A reference, not a copy, so the clear() calls in SetUp and Init empty the shared capture buffer
// itself.
std::string& g_bytes = paxtest::CapturedBytes();

// "rhE|0;0.24muE" -> GS rhE GS 0;0.24muE.
std::string G(const std::string& commands) { return paxtest::PrefixedCommands('\x1d', commands); }
// A colour frame around C commands.
std::string Frame(const std::string& c) {
  // The length 4 is given because the closing sequence holds a zero byte; built from the bare
  // literal, the string would stop after ESC z.
  return std::string("\x1bz\xd0\x01", 4) + c + std::string("\x1bz\x00\x01", 4);
}

// Reads integers until the first thing that is not one, so an empty line gives an empty vector.
// Callers check the size before they index the result.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> v;
  std::istringstream in(text);
  for (int n; in >> n;) v.push_back(n);
  return v;
}

// The fixture for tests that look at the bytes sent. The engine tables, the colour switch and the
// writer's own state are global, so SetUp starts from a reset writer and a blank page record, and
// TearDown frees and resets what a test has filled in. A test calls Init, then Colours if it needs
// a palette, then the writer, and reads the result with Take.
class ColourBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::ColorPageBuild(), &escpage::ColorPageWriterOps());
    escpage::ResetEscPageWriter();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::FreeColorIndex();
    engine::SetColourSwitch(0);
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    escpage::ResetEscPageWriter();
  }
  // Writes the given lines under [CPN4], then starts the writer so that it runs with them. The
  // clear at the end drops what the start itself sent. A test may call it again to go on with
  // other settings.
  void Init(const std::string& cpn4) {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n[CPN4]\n" + cpn4);
    ASSERT_EQ(escpage::ColorPageWriterOps().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  // Palette entries (the rest white) and one row per palette number 0..17, so row n holds n.
  void Colours(const std::vector<engine::Rgb>& entries) {
    engine::Rgb palette[engine::kPaletteEntries];
    for (size_t i = 0; i < entries.size(); ++i) palette[i] = entries[i];
    std::vector<std::vector<int32_t>> rows;
    // Rows 16 and 17 hold numbers past the sixteen palette entries, 0 to 15. The box and overlay
    // tests use them as colour keys for which no colour is selected.
    for (int n = 0; n < 18; ++n) rows.push_back({n});
    ASSERT_TRUE(engine::RestoreColourRows(palette, 1, rows));
    // Both the form's flag and the switch are set for colour output. Clearing the switch alone is
    // enough to stop it, as the end of PaletteRegistration shows.
    engine::SetFormColourFlag(1);
    engine::SetColourSwitch(1);
  }
  std::string Take() { return backend_.Take(); }
  paxtest::CaptureBackend backend_;
};

TEST(ColourRules, GammaTablesAndCmykAsPythonComputesThem) {
  // The C++ loops below read the output line by line, so their order and steps must stay the same
  // as the script's. The 1e-9 keeps a result that should be whole from being cut to the number
  // below. For (17, 51, 85) the complements are 238, 204 and 170, k is 170 / 4 = 42, and the gamma
  // is applied to 196, 162 and 128. Black is a case of its own: the general rule would give it k =
  // 63 and ink in the other three planes.
  const std::string script = R"(
import math
for g in (2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 16, 18):
    print(" ".join(str(int(255 * (v / 255) ** (g / 10) + 1e-9)) for v in range(256)))
def gl(v): return int(255 * (v / 255) ** 1.4 + 1e-9)
for r in range(0, 256, 17):
    for g in range(0, 256, 51):
        for b in range(0, 256, 85):
            if (r, g, b) == (0, 0, 0):
                print(0, 0, 0, 255)
                continue
            c, m, y = 255 - r, 255 - g, 255 - b
            k = min(c, m, y) // 4
            print(gl(c - k), gl(m - k), gl(y - k), k)
)";
  paxtest::ToolResult py = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  std::istringstream lines(py.out);
  std::string line;
  for (int g : {2, 3, 4, 5, 6, 7, 8, 9, 12, 14, 16, 18}) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<int> want = Numbers(line);
    ASSERT_EQ(want.size(), 256u);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(escpage::GammaLookup(g, v), want[v]) << g << " " << v;
  }
  // The steps 17, 51 and 85 all divide 255, so each channel reaches both 0 and 255; that makes 16
  // x 6 x 4 = 384 colours.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 85) {
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<int> want = Numbers(line);
        escpage::Cmyk4 k = escpage::RgbToCmyk({r, g, b});
        EXPECT_EQ((std::vector<int>{k.c, k.m, k.y, k.k}), want) << r << "," << g << "," << b;
      }
  // The samples of the table, with the three the rule gives one higher.
  struct Sample {
    int g, v, want;
  } const samples[] = {{2, 1, 84},     {2, 16, 146},   {3, 16, 111}, {5, 64, 127},
                       {18, 192, 153}, {12, 254, 253}, {9, 1, 1},    {16, 128, 84}};
  // The tables cut off the fraction and do not round: for gamma 5 and value 64, 255 x sqrt(64 /
  // 255) is 127.75 and the entry is 127.
  for (const Sample& s : samples) EXPECT_EQ(escpage::GammaLookup(s.g, s.v), s.want) << s.g;
  // Odd values over 10 take the even table below; 10, 11 and 20 leave the value.
  EXPECT_EQ(escpage::GammaLookup(13, 128), escpage::GammaLookup(12, 128));
  // 1 and 0 lie below the smallest table, 2, and also give the value back unchanged.
  for (int g : {10, 11, 20, 1, 0}) EXPECT_EQ(escpage::GammaLookup(g, 77), 77) << g;
}

TEST(ColourRules, Adjustments) {
  // Level 30 adds 10 to each channel; 250 would become 260 and is held at 255.
  escpage::Rgb3 b = escpage::AdjustBright(30, {250, 0, 100});
  EXPECT_EQ((std::vector<int>{b.r, b.g, b.b}), (std::vector<int>{255, 10, 110}));
  // Contrast 50 moves each channel half as far again from L: 118 + 82 x 1.5 = 241 and 118 - 18 x
  // 1.5 = 91, while 0 would fall to -59 and is held at 0.
  escpage::Rgb3 c = escpage::AdjustContrast(50, {200, 100, 0});  // L = 118
  EXPECT_EQ((std::vector<int>{c.r, c.g, c.b}), (std::vector<int>{241, 91, 0}));
  escpage::Rgb3 n = escpage::AdjustBright(-30, {5, 100, 0});  // truncated toward zero, clamped
  EXPECT_EQ((std::vector<int>{n.r, n.g, n.b}), (std::vector<int>{0, 90, 0}));
}

TEST(ColourRules, DitherMatricesAsPythonComputesThem) {
  // The 17 x 17 matrix is made of 17 groups, each a lone cell with one of the highest thresholds
  // and a 4 x 4 block, 17 x 17 = 289 cells in all. Cyan is magenta mirrored left to right. Yellow
  // and black are 16 x 16, and yellow is the same in all three sets. Thresholds below the middle
  // are scaled by the set's percentage and those above it are fitted to the rest of the range;
  // max(4, ...) keeps the lowest ones off zero.
  const std::string script = R"(
T17 = [2, 11, 13, 4, 15, 6, 3, 12, 1, 10, 16, 7, 14, 5, 8, 0, 9]
T16 = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5]
PY = [12, 9, 5, 13, 4, 0, 1, 10, 8, 3, 2, 6, 15, 7, 11, 14]
SETS = {1: (144, [0,8,2,10,12,4,14,6,3,11,1,9,15,7,13,5], [0,2,14,12,8,10,5,7,15,13,1,3,4,6,9,11]),
        2: (136, [1,3,14,12,8,10,4,6,15,13,0,2,5,7,9,11], [0,8,2,10,12,4,14,6,3,11,1,9,15,7,13,5]),
        3: (116, [12,9,5,13,4,0,1,10,8,3,2,6,15,7,11,14], [0,2,14,12,8,10,5,7,15,13,1,3,4,6,9,11])}
def m16(g, P):
    m = [[0] * 16 for _ in range(16)]
    for i in range(16):
        for j in range(4):
            for k in range(4):
                t = P[4 * j + k] * 16 + T16[i]
                t = t * g // 100 if t < 128 else (t - 128) * (100 - g // 2) // 50 + g * 128 // 100
                t = max(4, t * 255 // 256)
                m[4 * (i // 4) + j][4 * (i % 4) + k] = t
    return m
for p in (1, 2, 3):
    g17, P17, PK = SETS[p]
    mg = [[0] * 17 for _ in range(17)]
    for i in range(17):
        ri, ci = (i + 1) % 17, (10 + 4 * i) % 17
        mg[ri][ci] = (T17[i] + 272) * 255 // 289
        for j in range(4):
            for k in range(4):
                t = P17[4 * j + k] * 17 + T17[i]
                t = t * g17 // 100 if t < 144 else (t - 144) * (100 - g17 // 2) // 50 + g17 * 144 // 100
                t = max(4, t)
                mg[(ri + j + 1) % 17][(ci + k) % 17] = t * 255 // 289
    cy = [[mg[r][16 - c] for c in range(17)] for r in range(17)]
    for m in (cy, mg, m16(120, PY), m16(100, PK)):
        print(" ".join(str(v) for row in m for v in row))
)";
  paxtest::ToolResult py = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  std::istringstream lines(py.out);
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    escpage::DitherMatrices d = escpage::MakeDitherMatrices(p);
    // Each matrix is walked as one flat array, row by row, in the order in which the script prints
    // it: cyan, magenta, yellow, black.
    const uint8_t* mats[4] = {&d.cyan[0][0], &d.magenta[0][0], &d.yellow[0][0], &d.black[0][0]};
    const size_t cells[4] = {289, 289, 256, 256};
    for (int m = 0; m < 4; ++m) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line));
      std::vector<int> want = Numbers(line);
      ASSERT_EQ(want.size(), cells[m]);
      for (size_t i = 0; i < cells[m]; ++i) ASSERT_EQ(mats[m][i], want[i]) << m << " " << i;
    }
  }
  // DizzaPattern 0 (and a value outside 1-3) is set 2; its first rows as listed.
  escpage::DitherMatrices d0 = escpage::MakeDitherMatrices(0);
  // The 247 in column 6 is the lone cell of group i = 16: its row is 17 % 17 = 0, its column (10 +
  // 64) % 17 = 6, and its value (9 + 272) x 255 / 289 = 247, cut to a whole number.
  const int magenta[17] = {90,  131, 20,  60,  225, 205, 247, 118, 158,
                           184, 203, 237, 217, 5,   46,  172, 190};
  const int yellow[16] = {203, 164, 95, 216, 209, 171, 104, 222,
                          204, 166, 97, 217, 211, 172, 107, 224};
  // The first cell would be 0 and is raised to 4. The second has 8 x 16 + 0 = 128, which the black
  // percentage of 100 leaves alone, and 128 x 255 / 256 gives 127.
  const int black[16] = {4, 127, 31, 159, 7, 135, 39, 167, 4, 129, 33, 161, 9, 137, 41, 169};
  for (int c = 0; c < 17; ++c) EXPECT_EQ(d0.magenta[0][c], magenta[c]) << c;
  for (int c = 0; c < 16; ++c) EXPECT_EQ(d0.yellow[0][c], yellow[c]) << c;
  for (int c = 0; c < 16; ++c) EXPECT_EQ(d0.black[0][c], black[c]) << c;
  const escpage::DitherMatrices d7 = escpage::MakeDitherMatrices(7);
  EXPECT_EQ(memcmp(&d7, &d0, sizeof d0), 0);
}

TEST(ColourRules, RunLengthForms) {
  struct Row {
    std::vector<uint8_t> band;
    // Chooses how the count byte after a doubled byte is written: mode 1 gives the length of the
    // run, mode 2 the length less one, mode 3 the length less two.
    int mode;
    std::vector<uint8_t> want;
  };
  const std::vector<uint8_t> six(6, 0);
  const std::vector<uint8_t> run256(256, 7), run300(300, 9), run510(510, 1), run511(511, 1);
  // A byte that stands alone is copied as it is; two or more equal bytes become the byte twice and
  // a count. One count covers at most 255 bytes, and a longer run starts again: 300 bytes in mode
  // 2 are 255 (count 254) and 45 (count 44). A single byte left over, as from 256 or 511, goes out
  // without a count.
  const Row rows[] = {
      {six, 1, {0, 0, 6}},
      {six, 3, {0, 0, 4}},
      {{1, 2}, 1, {1, 2}},
      {run256, 1, {7, 7, 255, 7}},
      {run300, 2, {9, 9, 254, 9, 9, 44}},
      {run510, 3, {1, 1, 253, 1, 1, 253}},
      {run511, 1, {1, 1, 255, 1, 1, 255, 1}},
      {{5, 5, 6}, 2, {5, 5, 1, 6}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(escpage::CompressRunLength(r.band.data(), r.band.size(), r.mode), r.want)
        << r.band.size() << " mode " << r.mode;
}

TEST_F(ColourBytes, PaletteRegistration) {
  Init("");
  Colours({{255, 0, 0}, {0, 0, 0}, {255, 255, 255}});
  escpage::ColorPageWriterOps().D_Eject();
  std::string s = Take();
  std::string entries = "Cf,0,0,255,255,0*Cf,1,0,0,0,255*";
  // White converts to no ink, so entry 2 and the unset entries 3 to 15 are all zeros. The whole
  // palette goes out in one colour frame.
  for (int i = 2; i < 16; ++i) entries += "Cf," + std::to_string(i) + ",0,0,0,0*";
  EXPECT_NE(s.find(Frame(entries)), std::string::npos);
  // In RGB as they are, and the adjustments applied to a copy: every eject registers the
  // same values.
  Init("ConvertRGBtoCMYK=false\n");
  Colours({{10, 20, 30}});
  escpage::ColorPageWriterOps().D_Eject();
  EXPECT_NE(Take().find("Ce,0,10,20,30*Ce,1,255,255,255*"), std::string::npos);
  Init("ConvertRGBtoCMYK=false\nBright=30\n");
  Colours({{10, 20, 30}});
  // One eject would not show an adjustment made in place: the second would then send 30,40,50
  // instead of 20,30,40. White stays at 255 because the channels are clamped.
  for (int n = 0; n < 3; ++n) {
    escpage::ColorPageWriterOps().D_Eject();
    EXPECT_NE(Take().find("Ce,0,20,30,40*Ce,1,255,255,255*"), std::string::npos) << n;
  }
  // Colour output off: no palette.
  engine::SetColourSwitch(0);
  escpage::ColorPageWriterOps().D_Eject();
  // ESC z opens every colour frame, so its absence shows that no palette command was sent.
  EXPECT_EQ(Take().find("\x1bz"), std::string::npos);
}

TEST_F(ColourBytes, LinesAndBoxesSelectTheirColours) {
  Init("");
  Colours({{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}});
  engine::FormCounts counts{};
  // The counts are the room in each table. Records are added below with count++, so a test must
  // ask for at least as many as it adds; the two overlay lines need fLine = 2.
  counts.Box = 2, counts.Line = 1, counts.fLine = 2;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  engine::EngineTables& t = engine::Tables();
  engine::LineRecord& l = t.line.rec[t.line.count++];
  l = engine::LineRecord{};
  l.Printable = 1, l.ColourKey = 1, l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400;
  escpage::ColorPageWriterOps().Write_Line();
  // Positions come out at three quarters of the form's units: 400 becomes 300 and 800 becomes 600.
  EXPECT_EQ(Take(), Frame("Cd,0,1*") + G("1owE|0;0lpG|1;0;3lwG|300;300;600;300lG"));

  // Fill pattern 2 with fill palette 16: only the outline, in palette 3.
  engine::BoxRecord& b = t.box.rec[t.box.count++];
  b = engine::BoxRecord{};
  // 16 is the first number past the palette. The pattern command 0;1;2spE is still sent for Paint
  // 2, but the filling pass, 1dmG with its rectangle, is left out.
  b.Printable = 1, b.Paint = 2, b.Frame = 1, b.FrameColourKey = 3, b.FillColourKey = 16;
  b.X1 = 400, b.Y1 = 400, b.X2 = 800, b.Y2 = 800;
  escpage::ColorPageWriterOps().Write_Box();
  EXPECT_EQ(Take(), G("1tsE|1;0;100spE|0owE|0;0lpG|1;0;3lwG|0;1;2spE|0dmG") + Frame("Cd,0,3*") +
                        G("300;300;600;600;0rG|0tsE"));
  // The fill first, in its palette, then the outline.
  b.FillColourKey = 1;
  // The record is still in the table, so the same box is drawn again with its new key. Both passes
  // use the same rectangle, and the outline has to come second to lie on top of the fill.
  escpage::ColorPageWriterOps().Write_Box();
  EXPECT_EQ(Take(), G("1tsE|1;0;100spE|0owE|0;0lpG|1;0;3lwG|0;1;2spE|1dmG") + Frame("Cd,0,1*") +
                        G("300;300;600;600;0rG|0dmG") + Frame("Cd,0,3*") +
                        G("300;300;600;600;0rG|0tsE"));

  // Overlay lines set their colour by value; a number past the palette sets none.
  for (int32_t key : {2, 17}) {
    engine::FLineRecord& f = t.fline.rec[t.fline.count++];
    f = engine::FLineRecord{};
    f.ColourKey = key, f.X1 = 400, f.Y1 = 400, f.X2 = 800, f.Y2 = 400;
  }
  escpage::ColorPageWriterOps().D_Eject();  // registers the palette
  // Drops the eject's bytes, so that s below holds what the overlay sends and nothing from the
  // palette.
  Take();
  escpage::ColorPageWriterOps().FormRegistStart();
  std::string s = Take();
  const engine::Cmyk green = engine::ColourPalette().cmyk[2];
  EXPECT_EQ((std::vector<int>{green.c, green.m, green.y, green.k}),
            (std::vector<int>{255, 0, 255, 0}));
  const std::string lines = G("0;0lpG|1;0;3lwG|300;300;600;300lG");
  // The search is for one unbroken string, so it also proves that nothing, and no colour frame,
  // stands between the first line and the second, whose key is 17.
  EXPECT_NE(s.find(Frame("Cc," + std::to_string(green.c) + "," + std::to_string(green.m) + "," +
                         std::to_string(green.y) + "," + std::to_string(green.k) + "*") +
                   G("1owE") + lines + G("1owE") + lines),
            std::string::npos);
}

// The set-up sends no duplex commands and leaves the page's duplex mode alone, a DUPL
// request too; with colour output on it registers the palette. With colour on, boxes are
// drawn before lines, on the page and in the overlay; with it off lines come first.
TEST_F(ColourBytes, SetUpWithoutDuplexAndTheDrawingOrder) {
  Init("");
  Colours({{255, 0, 0}});
  engine::FormCounts counts{};
  counts.Box = 1, counts.Line = 1, counts.fBox = 1, counts.fLine = 1;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  engine::EngineTables& t = engine::Tables();
  engine::LineRecord& l = t.line.rec[t.line.count++];
  l = engine::LineRecord{};
  l.Printable = 1, l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400;
  engine::BoxRecord& b = t.box.rec[t.box.count++];
  b = engine::BoxRecord{};
  b.Printable = 1, b.Frame = 1, b.X1 = 400, b.Y1 = 400, b.X2 = 800, b.Y2 = 800;
  engine::FLineRecord& fl = t.fline.rec[t.fline.count++];
  fl = engine::FLineRecord{};
  fl.X1 = 400, fl.Y1 = 400, fl.X2 = 800, fl.Y2 = 400;
  engine::FBoxRecord& fb = t.fbox.rec[t.fbox.count++];
  fb = engine::FBoxRecord{};
  fb.Frame = 1, fb.X1 = 400, fb.Y1 = 400, fb.X2 = 800, fb.Y2 = 800;
  // -1 serves as a marker: if the set-up wrote any duplex mode into the page record, the check
  // after STD_Init would see it change.
  t.page.Duplex = -1;
  engine::Job().overrides.duplex = 1;
  const engine::WriterOps& w = escpage::ColorPageWriterOps();
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour);
    engine::SetColourSwitch(colour);
    engine::SetFormColourFlag(colour);
    w.STD_Init();
    std::string setup = Take();
    EXPECT_EQ(setup.find("sdE"), std::string::npos);
    EXPECT_EQ(setup.find("bdE"), std::string::npos);
    EXPECT_EQ(t.page.Duplex, -1);
    EXPECT_EQ(setup.find("Cf,0,0,255,255,0*") != std::string::npos, colour == 1);
    // The page and overlay records have the same corners, so one pair of strings serves both. The
    // endings lG and 0rG tell a line from a box, although both start at 300;300.
    const std::string line = "300;300;600;300lG", box = "300;300;600;600;0rG";
    for (int page : {1, 0}) {
      SCOPED_TRACE(page ? "page" : "overlay");
      page ? w.Page_Out() : w.FormRegistStart();
      const std::string s = Take();
      ASSERT_NE(s.find(line), std::string::npos) << s;
      ASSERT_NE(s.find(box), std::string::npos) << s;
      // Comparing the two truth values tests both orders at once: the box must come first with
      // colour on and must not with it off.
      EXPECT_EQ(s.find(box) < s.find(line), colour == 1) << s;
    }
  }
  // TearDown does not touch the job's overrides, so the duplex request is taken back here, before
  // it can reach another test.
  engine::Job().overrides = engine::JobOverrides{};
}

// A 1-bit raster selects the palette of the item colour row set before it; a QR code (no
// row) selects none.
TEST_F(ColourBytes, BitImagesSelectTheirRowsPalette) {
  Init("");
  Colours({{255, 0, 0}, {0, 0, 255}});
  uint8_t bits[2] = {0xFF, 0x00};
  uint8_t* blocks[1] = {bits};
  const engine::WriterOps& w = escpage::ColorPageWriterOps();
  w.SetRasterColourRow(1);
  w.D_BitmapXXXX(400, 400, 16, 1, blocks, 1, 2, 2);
  // The command names 2 bytes, 16 dots wide and 1 row high. The raster holds a zero byte, so the
  // expected string is built with its length.
  EXPECT_EQ(Take(), G("0;300;300drE|300X|300Y") + Frame("Cd,0,1*") + G("2;16;1;0bi{I") +
                        std::string("\xff\x00", 2));
  w.SetRasterColourRow(-1);
  w.D_BitmapXXXX(400, 400, 16, 1, blocks, 1, 2, 2);
  EXPECT_EQ(Take(), G("0;300;300drE|300X|300Y|2;16;1;0bi{I") + std::string("\xff\x00", 2));
}

// Gathers all log text across calls. The tests that use it clear it when done, since a later one
// compares from the first character.
std::string g_log;
void CaptureLog(const char* text, int) { g_log += text; }

// The log lines name the palette numbers ("ﾊﾟﾚｯﾄ" in Shift-JIS), -1 with colour output off.
TEST_F(ColourBytes, LogLinesNameThePalette) {
  Init("");
  Colours({{255, 0, 0}, {0, 0, 255}});
  engine::FormCounts counts{};
  counts.Line = 1;
  ASSERT_TRUE(engine::AllocFormTables(counts));
  engine::EngineTables& t = engine::Tables();
  engine::LineRecord& l = t.line.rec[t.line.count++];
  l = engine::LineRecord{};
  l.Printable = 1, l.ColourKey = 1, l.X2 = 400;
  engine::SetEngineLogSink(CaptureLog);
  engine::State().trace_level = 5;
  const std::string palette = "\xca\xdf\xda\xaf\xc4";
  escpage::ColorPageWriterOps().Write_Line();
  EXPECT_NE(g_log.find(palette + "[1]\r\n"), std::string::npos) << g_log;
  g_log.clear();
  engine::SetColourSwitch(0);
  escpage::ColorPageWriterOps().Write_Line();
  EXPECT_NE(g_log.find(palette + "[-1]\r\n"), std::string::npos) << g_log;
  // The trace level and the log sink are global and TearDown leaves them alone, so each test that
  // sets them puts them back.
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  g_log.clear();
}

// A BMP file image: 40-byte head, the colour table, rows bottom-up.
std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<uint8_t>& table,
                         const std::vector<uint8_t>& rows) {
  // 54 is the 14-byte file header plus the 40-byte info header. Fields not set here stay 0, which
  // means no compression and, for the number of colours used, the full table for the depth.
  std::vector<uint8_t> b(54);
  b[0] = 'B', b[1] = 'M';
  auto put32 = [&](size_t at, uint32_t v) {
    // BMP numbers are stored with the low byte first. A negative height passes through the
    // unsigned cast as two's complement, which is how the top-down picture is made.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(10, static_cast<uint32_t>(54 + table.size()));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1, b[28] = static_cast<uint8_t>(bits);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), rows.begin(), rows.end());
  // The file size is written last because it needs the table and the rows in place: the 1000 x 140
  // picture gives 54 + 420,000 = 420,054, the bfSize in the log test.
  put32(2, static_cast<uint32_t>(b.size()));
  return b;
}

TEST_F(ColourBytes, WhitePicturesSendEmptyPlanesByBands) {
  Init("");
  // 10 x 3 at 24 bits: rows of 32 bytes (30 padded), all white.
  std::vector<uint8_t> bmp = Bmp(10, 3, 24, {}, std::vector<uint8_t>(3 * 32, 255));
  escpage::D_Bitmap2CPN4(400, 800, 10, 3, bmp.data(), bmp.size(), "white.bmp");
  std::string want = G("0owE|0;300;300drE|300X|600Y");
  const char* const planes[4] = {"Cc,255,0,0,0*", "Cc,0,255,0,0*", "Cc,0,0,255,0*",
                                 "Cc,0,0,0,255*"};
  // Ten pixels take two whole bytes, so the width sent is 16 and each plane is 3 x 2 = 6 bytes.
  // White leaves every bit clear, yet all four planes are sent, each under its own colour.
  for (const char* p : planes) want += Frame(p) + G("6;16;3;0bi{I") + std::string(6, '\0');
  EXPECT_EQ(Take(), want);
  // 1,000 pixels wide: 125 row bytes, bands of 131 rows (16,375 bytes), the rest below.
  bmp = Bmp(1000, 140, 24, {}, std::vector<uint8_t>(3000 * 140, 255));
  escpage::D_Bitmap2CPN4(0, 0, 1000, 140, bmp.data(), bmp.size(), "wide.bmp");
  want = G("0owE|0;300;300drE|0X|0Y");
  for (const char* p : planes)
    want += Frame(p) + G("16375;1000;131;0bi{I") + std::string(16375, '\0');
  // The second band starts 131 dots down, the number of rows already sent; unlike the picture's
  // position, this step is not scaled by three quarters. The 9 rows left make 9 x 125 = 1,125
  // bytes.
  want += G("0X|131Y");
  for (const char* p : planes) want += Frame(p) + G("1125;1000;9;0bi{I") + std::string(1125, '\0');
  // Compared as a truth value, so a failure does not print the 70,000 bytes of plane data.
  EXPECT_TRUE(Take() == want);
}

// With debug logging at level 5 a picture logs its head, and its progress band by band.
TEST_F(ColourBytes, PictureLogsItsHeadAndProgress) {
  Init("");
  std::vector<uint8_t> bmp = Bmp(1000, 140, 24, {}, std::vector<uint8_t>(3000 * 140, 255));
  engine::SetEngineLogSink(CaptureLog);
  engine::State().trace_level = 5;
  escpage::D_Bitmap2CPN4(0, 0, 1000, 140, bmp.data(), bmp.size(), "wide.bmp");
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  const std::string progress =
      "\xb6\xd7\xb0\xcb\xde\xaf\xc4\xcf\xaf\xcc\xdf\x95\x60\x89\xe6\x92\x86...[";
  const std::string percent = "\x81\x93]\r\n";
  const std::string want =
      "[\xb6\xd7\xb0\xcb\xde\xaf\xc4\xcf\xaf\xcc\xdf\x95\x60\x89\xe6] Bitmap=[wide.bmp]"
      "BITMAPFILEHEADER bfType[BM] bfSize[420054] bfOffBits[54]\r\n"
      "BITMAPINFOHEADER biSize[40] biWidth[1000] biHeight[140] biPlanes[1] biBitCount[24]\n"
      "                 biCompress[0] biSizeImage[0] biXPxl/m[0] biYPxl/m[0] biClrUsed[0] "
      "biClrImportant[0]\r\n";
  EXPECT_EQ(g_log.substr(0, want.size()), want);
  EXPECT_NE(g_log.find("pFileHeader["), std::string::npos);
  // Bands of 131 and 9 rows: 93 % (131 x 100 / 140, truncated), then 100 %.
  EXPECT_NE(g_log.find(progress + "93" + percent + progress + "100" + percent), std::string::npos)
      << g_log;
  g_log.clear();
}

// The four planes of a picture's one band (uncompressed, plane colours on).
std::vector<std::string> Planes(const std::string& s) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = s.find("bi{I", at)) != std::string::npos;) {
    // The byte count is the first number after the GS that opens the command, and atoi stops at
    // the semicolon. Stepping over that many data bytes keeps raster bytes from being read as
    // another command.
    size_t start = s.rfind('\x1d', at) + 1;
    int n = atoi(s.c_str() + start);
    out.push_back(s.substr(at + 4, static_cast<size_t>(n)));
    at += 4 + static_cast<size_t>(n);
  }
  return out;
}

TEST_F(ColourBytes, PictureDepthsAndTables) {
  // 16 x 2 pictures: black left half, white right half, at 4, 8 and 24 bits.
  std::vector<uint8_t> table4 = {0, 0, 0, 0, 255, 255, 255, 0};
  // Table entries are four bytes each: 16 entries make 64 bytes, 256 make 1,024. Entry 0 is black,
  // entry 1 white, and the ones added by resize are not used by any pixel.
  table4.resize(64);
  std::vector<uint8_t> table8 = table4;
  table8.resize(1024);
  std::vector<uint8_t> rows4, rows8, rows24;
  for (int r = 0; r < 2; ++r) {
    // At 4 bits a byte holds two pixels, so 0x11 is two white ones. The rows are 8, 16 and 48
    // bytes long, multiples of four, and need no padding. Both rows are alike, so the bottom-up
    // order does not affect the result.
    for (int x = 0; x < 8; ++x) rows4.push_back(x < 4 ? 0x00 : 0x11);
    for (int x = 0; x < 16; ++x) rows8.push_back(x < 8 ? 0 : 1);
    for (int x = 0; x < 16; ++x) rows24.insert(rows24.end(), 3, x < 8 ? 0 : 255);
  }
  const std::vector<uint8_t> images[] = {Bmp(16, 2, 4, table4, rows4), Bmp(16, 2, 8, table8, rows8),
                                         Bmp(16, 2, 24, {}, rows24)};
  // A look-up table file from Python: every colour maps to pure yellow except black.
  const std::string dir = home.Path("runtime");
  ASSERT_EQ(
      paxtest::RunTool({"python3", "-c",
                        "import os, sys; os.makedirs(sys.argv[1], exist_ok=True); "
                        "open(sys.argv[1] + '/rgb001.lut', 'wb').write(bytes([0, 0, 255, 0]) "
                        "* 32768); open(sys.argv[1] + '/rgb002.lut', 'wb').write(bytes(1000))",
                        dir})
          .exit_code,
      0);
  // Points the Runtime entry at the directory just written, where rgb001.lut is complete and
  // rgb002.lut has 1,000 bytes instead of 4 x 32,768.
  home.WriteIni("WIN.INI", "[Paxmere Report]\nRuntime=" + dir + "\\\n");
  for (const char* settings : {"", "ColorMatching=1\n", "MatchingSpeed=1\nBitmapCompression=2\n"}) {
    for (const std::vector<uint8_t>& bmp : images) {
      SCOPED_TRACE(std::string(settings) + " bits " + std::to_string(bmp[28]));
      Init(settings);
      escpage::D_Bitmap2CPN4(0, 0, 16, 2, bmp.data(), bmp.size(), "p.bmp");
      std::string s = Take();
      // Compressed planes no longer have the raw length and layout that the checks below index, so
      // here the test looks just for compression being switched on and off again.
      if (std::string(settings).find("Compression") != std::string::npos) {
        EXPECT_NE(s.find(G("2bcI")), std::string::npos);
        EXPECT_NE(s.find(G("0bcI")), std::string::npos);
        continue;
      }
      std::vector<std::string> p = Planes(s);
      ASSERT_EQ(p.size(), 4u);
      // Black sets only black bits, whatever the conversion.
      for (int n = 0; n < 3; ++n) EXPECT_EQ(p[n][0], '\0') << n;
      EXPECT_EQ(p[3], std::string("\xff\x00\xff\x00", 4));
      // White prints nothing with the formula; the table's yellow prints fully.
      const bool table = std::string(settings).find("ColorMatching=1") != std::string::npos;
      // Byte 1 is the right, white half of the first row.
      EXPECT_EQ(p[2][1], table ? '\xff' : '\0');
    }
  }
  // A table file shorter than the table is refused as a missing one: nothing after the head,
  // and the table failure in the log.
  const std::string no_table =
      "\xd9\xaf\xb8\xb1\xaf\xcc\xdf\xc3\xb0\xcc\xde\xd9\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94"
      "\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  // Leaving ColorMatching out gives the formula, as the first settings above show; 0 is a file
  // number like the others, and its file does not exist.
  for (const char* settings : {"ColorMatching=2\n", "ColorMatching=0\n" /* no such file */}) {
    SCOPED_TRACE(settings);
    Init(settings);
    engine::SetEngineLogSink(CaptureLog);
    engine::State().trace_level = 5;
    engine::ResetEngineStatus();
    escpage::D_Bitmap2CPN4(0, 0, 16, 2, images[2].data(), images[2].size(), "p.bmp");
    EXPECT_EQ(Take(), G("0owE|0;300;300drE"));
    EXPECT_NE(g_log.find(no_table), std::string::npos) << g_log;
    // The refusal shows in the log and in the missing planes, not in the engine status.
    EXPECT_EQ(engine::EngineStatus(), 0);
    engine::State().trace_level = 0;
    engine::SetEngineLogSink(nullptr);
    g_log.clear();
  }
}

TEST_F(ColourBytes, RefusedPictures) {
  Init("");
  const std::vector<uint8_t> good = Bmp(16, 2, 24, {}, std::vector<uint8_t>(96, 0));
  struct Row {
    const char* what;
    std::vector<uint8_t> bmp;
    // The status expected after the reset: -200 for a width or height of zero, 0 for the other
    // refusals, which can be told just by the missing raster commands.
    int status;
  };
  std::vector<Row> rows;
  rows.push_back({"truncated rows", std::vector<uint8_t>(good.begin(), good.end() - 1), 0});
  rows.push_back({"head only", std::vector<uint8_t>(good.begin(), good.begin() + 30), 0});
  rows.push_back({"width 0", Bmp(0, 2, 24, {}, std::vector<uint8_t>(96, 0)), -200});
  rows.push_back({"height 0", Bmp(16, 0, 24, {}, {}), -200});
  // 4,097 pixels take 12,291 bytes, padded to 12,292, so the rows are complete and the width is
  // the reason for the refusal.
  rows.push_back({"4097 wide", Bmp(4097, 1, 24, {}, std::vector<uint8_t>(12292, 0)), 0});
  // 65,552 wide is too wide, not 16 (its low half).
  rows.push_back({"65552 wide", Bmp(65552, 1, 24, {}, std::vector<uint8_t>(196656, 0)), 0});
  rows.push_back({"top-down rows", Bmp(16, -2, 24, {}, std::vector<uint8_t>(96, 0)), 0});
  // At 8 bits the table should have 256 entries, but these 16 bytes are just four.
  rows.push_back({"short table", Bmp(2, 1, 8, std::vector<uint8_t>(16, 0), {0, 0, 0, 0}), 0});
  rows.push_back(
      {"1 bit", Bmp(16, 2, 1, std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0)), 0});
  std::vector<uint8_t> compressed = good;
  // Byte 30 is the low byte of the compression field; the rest of the picture is the same as the
  // good one.
  compressed[30] = 1;
  rows.push_back({"compressed", compressed, 0});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    engine::ResetEngineStatus();
    // The size asked for is 16 x 2 for each row, so the refusal has to come from the picture's own
    // header or length.
    escpage::D_Bitmap2CPN4(0, 0, 16, 2, r.bmp.data(), r.bmp.size(), "bad.bmp");
    EXPECT_EQ(Take().find("bi{I"), std::string::npos);
    EXPECT_EQ(engine::EngineStatus(), r.status);
  }
}

}  // namespace
