// The FM-LBP writer's bytes on tables made by hand: the FS numbers, the job set-up with its
// paper, reduction and tray cases and the ten fill patterns, the form frame and the page, lines
// and boxes (line types, widths, fills, rounded and cut corners), texts and fields (the set-up
// cache, designations, vertical writing, cuts, control bytes), rasters and user-defined
// characters. Each row's bytes are written out in full where they are short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/gaiji.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "fmlbp/fmlbp_writer.h"
#include "pdl/page.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/temp_home.h"

namespace fmlbp {
void Write_LineFMLBP();
void Write_BoxFMLBP();
void TextsOut();
void D_FieldSubFMLBP(int field, int slot, int repeat);
void D_MFieldSubFMLBP(int mfield, int slot, int repeat);
}  // namespace fmlbp

namespace {

std::string& g_bytes = paxtest::CapturedBytes();
const std::string kE = "\x1b", kF = "\x1c";

// ESC "Q" commands written as "a!b|c!d": ESC "Q" before every piece.
std::string Q(const std::string& list) {
  std::string out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    out += "\x1bQ" + list.substr(start, bar - start);
    start = bar + 1;
  }
  return out;
}

// The ten patterns of the set-up, rows of four hex digits as the language lists them.
std::string PatternBytes() {
  const std::vector<std::string> rows[10] = {
      {"8000"},
      {"8000", "0000", "0000", "0000", "0000", "0000", "0000", "0000", "0080"},
      {"8080", "0000", "0000", "0000", "0808", "0000", "0000", "0000"},
      {"8080", "0000", "0000", "0000", "0C0C", "0000", "0000", "0000"},
      {"8888", "0000", "0000", "0000"},
      {"8888", "4444", "0000", "0000"},
      {"8C8C", "CCCC", "0000", "0000", "C8C8", "CCCC", "0000", "0000"},
      {"CECE", "CECE", "C0C0", "0000", "ECEC", "ECEC", "0C0C", "0000"},
      {"8A8A", "5555", "A8A8", "5555"},
      {"FFFF"},
  };
  std::string out;
  for (int n = 0; n < 10; ++n) {
    out += kE + "Q" + std::to_string(31 + n) + "!p";
    std::vector<std::string> r = rows[n];
    // Patterns 31 and 32 end in blank rows; the others repeat their rows to 16.
    const bool pad = n < 2;
    for (size_t k = 0; r.size() < 16; ++k) r.push_back(pad ? "0000" : r[k]);
    for (const std::string& h : r) {
      out += static_cast<char>(std::stoi(h.substr(0, 2), nullptr, 16));
      out += static_cast<char>(std::stoi(h.substr(2, 2), nullptr, 16));
    }
  }
  return out;
}

class FmlbpBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::FmlbpBuild(), &fmlbp::FmlbpWriterOps());
    fmlbp::ResetFmlbpWriter();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n");
    g_bytes.clear();
  }
  void TearDown() override {
    engine::EngineState& st = engine::State();
    st.pFieldBuff = nullptr, st.slot_total = 0, st.mfield_buffers = nullptr, st.mfield_total = 0;
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    fmlbp::ResetFmlbpWriter();
  }
  std::string Take() {
    engine::FlushEscBuff();
    return backend_.Take();
  }
  void Tables() {
    engine::FormCounts c{};
    c.Box = 2, c.Line = 2, c.Text = 2, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  // One field and one mField of text `data` (10.5 pt, 1/1), slots set up.
  void FieldWith(const std::string& data) {
    Tables();
    text_.assign(data.begin(), data.end());
    text_.push_back('\0');
    slot_.str = text_.data();
    slots_[0] = &slot_;
    line_buf_ = {text_.data(), 1};
    engine::EngineState& st = engine::State();
    st.pFieldBuff = slots_, st.slot_total = 1;
    st.mfield_buffers = &line_buf_, st.mfield_total = 1;
    auto& f = engine::Tables().field;
    auto& m = engine::Tables().mfield;
    f.rec[0] = engine::FieldRecord{}, m.rec[0] = engine::MFieldRecord{};
    f.count = m.count = 1;
    auto set = [&](auto& r) {
      r.Printable = 1, r.Keta = 0, r.Size = 21, r.X = 100, r.Y = 200, r.EndPos = 100;
      r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
    };
    set(f.rec[0]), set(m.rec[0]);
  }
  engine::FieldRecord& F() { return engine::Tables().field.rec[0]; }

  paxtest::CaptureBackend backend_;
  std::vector<char> text_;
  engine::FieldSlot slot_{};
  engine::FieldSlot* slots_[1] = {};
  engine::MFieldBuffer line_buf_{};
};

TEST(FmlbpNumbers, DigitsWithTheOperandMark) {
  EXPECT_EQ(fmlbp::FsNumber(48, false), "\x24\x68");
  EXPECT_EQ(fmlbp::FsNumber(48, true), "\x24\x78");
  EXPECT_EQ(fmlbp::FsNumber(0, false), "\x60");
  EXPECT_EQ(fmlbp::FsNumber(1205, true), "\x21\x22\x20\x75");
}

// The set-up in full: reset, the paper by reduce kind and tray, units, the fill frame, the ten
// patterns.
TEST_F(FmlbpBytes, SetUpByReduceKindAndTray) {
  const struct {
    const char* name;
    int size, landscape, reduce, tray;
    std::string setup;
  } cases[] = {
      {"A4 portrait, no tray", 2, 0, 0, 0, Q("4!J|0!I|0;4;0!F")},
      {"B4 landscape, reduce 3 prints A3, tray 2", 5, 1, 3, 2, Q("4!J|2!I|0;3;1;1!@")},
      {"reduce 4 keeps B5, tray 4", 4, 0, 4, 4, Q("4!J|1!I|1;5;3;0!@")},
      {"tray 7 counts as none", 2, 0, 0, 7, Q("4!J|0!I|0;4;0!F")},
      {"paper 12 counts as A4", 12, 0, 0, 1, Q("4!J|0!I|0;4;0;0!@")},
      {"postcard", 0, 0, 0, 0, Q("4!J|0!I|4;0;0!F")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::PageRecord& p = engine::Tables().page;
    p.Size = c.size, p.Landscape = c.landscape, p.ReduceKind = c.reduce, p.Tray = c.tray;
    fmlbp::FmlbpWriterOps().STD_Init();
    EXPECT_EQ(Take(), kE + "c" + c.setup + Q("400!A|1;1;0;0;0!Q") + PatternBytes());
  }
}

TEST_F(FmlbpBytes, FormFrameFormFeedAndNothingForTheEject) {
  Tables();
  fmlbp::FmlbpWriterOps().FormRegistStart();
  EXPECT_EQ(Take(), Q("1;1!j|0;1!j"));
  fmlbp::FmlbpWriterOps().STD_End();
  EXPECT_EQ(Take(), "\x0c");
  EXPECT_EQ(fmlbp::FmlbpWriterOps().D_Eject, nullptr);
  EXPECT_EQ(fmlbp::FmlbpWriterOps().D_JobEnd, nullptr);
  int x = 0, y = 0;
  fmlbp::FmlbpWriterOps().D_GetResolution(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 400);
}

// Density fills select the patterns 40 down to 31; density 100 (and past it) the lightest
// defined one, 31, never the undefined 30.
TEST(FmlbpFills, EveryCodeAndDensitySelectsADefinedPattern) {
  const struct {
    int code, density, pattern;
  } cases[] = {{0, 0, 0},    {1, 0, 0},    {2, 0, 4},    {7, 0, 8},    {8, 0, 0},
               {16, 0, 0},   {17, 0, 40},  {17, 30, 37}, {17, 95, 31}, {17, 100, 31},
               {17, 250, 31}, {17, -20, 40}, {18, 0, 4},  {23, 0, 8},   {24, 0, 0},
               {-1, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(fmlbp::FillPattern(c.code, c.density), c.pattern) << c.code << " " << c.density;
}

TEST_F(FmlbpBytes, LinesByTypeAndWidth) {
  Tables();
  engine::Tables().page.AdjustX = 10, engine::Tables().page.AdjustY = 20;
  const struct {
    const char* name;
    int type, width, direct;
    std::string bytes;
  } cases[] = {
      {"solid, width code 2", 0, 2, 0, Q("3;0!s|1;110;220;510;220!x")},
      {"dashed pattern 1", 1, 0, 0, Q("10;10!u|1;0!s|2;110;220;510;220!x")},
      {"pattern 4: dash-dot, t 3", 4, 6, 0, Q("10;10;60;10!v|11;0!s|3;110;220;510;220!x")},
      {"4 dots direct round to 3", 0, 4, 1, Q("3;0!s|1;110;220;510;220!x")},
      {"20 dots direct are 11", 5, 20, 1, Q("20;20;80;20!v|11;0!s|3;110;220;510;220!x")},
      {"unknown code is 1 dot", 0, 9, 0, Q("1;0!s|1;110;220;510;220!x")},
  };
  auto& t = engine::Tables().line;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    t.count = 1;
    t.rec[0] = engine::LineRecord{};
    engine::LineRecord& l = t.rec[0];
    l.Printable = 1, l.X1 = 100, l.Y1 = 200, l.X2 = 500, l.Y2 = 200;
    l.LineType = c.type, l.LineWidth = c.width, l.WidthDirect = c.direct;
    fmlbp::Write_LineFMLBP();
    EXPECT_EQ(Take(), c.bytes);
  }
  // Masked off this page part: nothing.
  snprintf(t.rec[0].Tsuzuri, sizeof t.rec[0].Tsuzuri, "0");
  fmlbp::Write_LineFMLBP();
  EXPECT_EQ(Take(), "");
}

// The command of each kind in a box's bytes, counted.
int Count(const std::string& bytes, char final) {
  int n = 0;
  for (size_t at = bytes.find(kE + "Q"); at != std::string::npos; at = bytes.find(kE + "Q", at + 1)) {
    const size_t bang = bytes.find('!', at);
    if (bang != std::string::npos && bang + 1 < bytes.size() && bytes[bang + 1] == final) ++n;
  }
  return n;
}

TEST_F(FmlbpBytes, BoxesPlainRoundedAndCut) {
  Tables();
  auto& t = engine::Tables().box;
  t.count = 1;
  auto box = [&](int corners, int cut, int frame, int paint, int tint, int radius) {
    t.rec[0] = engine::BoxRecord{};
    engine::BoxRecord& b = t.rec[0];
    b.Printable = 1, b.X1 = 100, b.Y1 = 200, b.X2 = 300, b.Y2 = 260, b.LineWidth = 2;
    b.Corners = corners, b.CornerCut = cut, b.Frame = frame, b.Paint = paint, b.Tint = tint;
    b.CornerSize = radius;
    fmlbp::Write_BoxFMLBP();
    return Take();
  };
  EXPECT_EQ(box(0, 0, 1, 17, 30, 0), Q("3;0!s|37!q|1;1;100;200;300;260!z"));
  EXPECT_EQ(box(0, 0, 0, 0, 0, 0), Q("3;0!s|0!q|0;0;100;200;300;260!z"));
  // Four rounded corners, outlined: three inner rectangles, four sectors, four edges, arcs.
  const std::string round = box(15, 0, 1, 2, 0, 20);
  EXPECT_EQ(Count(round, 'z'), 3);
  EXPECT_EQ(Count(round, '|'), 4);
  EXPECT_EQ(Count(round, 'x'), 4);
  EXPECT_EQ(Count(round, '{'), 4);
  EXPECT_EQ(round.find(Q("1;0!s|4!q|0;1;120;200;280;260!z|1;0!s")), 0u);
  // (The sector's final byte is 0x7C, the list separator of Q: written out.)
  EXPECT_NE(round.find(kE + "Q0;1;120;220;20;90;180!|"), std::string::npos);
  EXPECT_NE(round.find(Q("1;0!s|4!q") + kE + "Q0;1;280;240;20;270;360!|"), std::string::npos);
  EXPECT_NE(round.find(Q("3;0!s|4!q|1;1;280;240;20;270;360!{")), std::string::npos);
  // Top-left cut only, not outlined: a triangle there and three corner rectangles.
  const std::string cut = box(1, 1, 0, 0, 0, 20);
  EXPECT_EQ(Count(cut, '}'), 1);
  EXPECT_EQ(Count(cut, 'z'), 6);
  EXPECT_EQ(Count(cut, 'x'), 0);
  EXPECT_NE(cut.find(Q("0;1;120;220;120;200;100;220!}")), std::string::npos);
  // Outlined, cut top-left: its diagonal and the square corners' two lines each.
  const std::string cut_lines = box(1, 1, 1, 0, 0, 20);
  EXPECT_EQ(Count(cut_lines, 'x'), 4 + 1 + 3 * 2);
  EXPECT_NE(cut_lines.find(Q("1;120;200;100;220!x")), std::string::npos);
  // A radius past half the shorter side (60 / 2) is kept at 30 for any corners.
  for (int corners : {1, 6, 15}) {
    SCOPED_TRACE(corners);
    const std::string big = box(corners, 0, 1, 0, 0, 500);
    EXPECT_NE(big.find(Q("0;0;130;200;270;260!z")), std::string::npos);
    EXPECT_EQ(big.find(";500;"), std::string::npos);
  }
}

struct TextCase {
  const char* name;
  std::string text;
  int ank;
  std::string body;  // what follows the set-up and the position
};

// The set-up of a first object in full: font size 21 (10.5 pt), Mincho, the attribute reset,
// sizes 100 / 100, rotation 0; then the pen at (100, 200).
const std::string kSetUp = kF + "&" + "\x22\x61\x22\x71" + kF + "(ap" + kE + "Q1 |" + kF + "*p" +
                           kE + "[0m" + kF + "'" + "\x21\x20\x60\x21\x20\x70" + kE + "[100;100 B" +
                           kF + "K";
const std::string kPen = "\r" + kE + "[200d" + kE + "[100`";

// The page: the page-start command, then boxes, lines, the texts; each page forgets the text
// values sent, so its first text sends its whole set-up again.
TEST_F(FmlbpBytes, ThePageInItsOrder) {
  Tables();
  engine::EngineTables& t = engine::Tables();
  t.box.count = t.line.count = t.text.count = 1;
  t.box.rec[0] = engine::BoxRecord{}, t.line.rec[0] = engine::LineRecord{};
  t.text.rec[0] = engine::TextRecord{};
  t.box.rec[0].Printable = t.line.rec[0].Printable = t.text.rec[0].Printable = 1;
  t.box.rec[0].X2 = t.box.rec[0].Y2 = 50;
  t.line.rec[0].X2 = 90;
  engine::TextRecord& text = t.text.rec[0];
  text.Size = 21, text.X = 100, text.Y = 200, text.EndPos = 100;
  text.TateBaiNum = text.TateBaiDen = text.YokoBaiNum = text.YokoBaiDen = 1;
  strcpy(text.Text, "A");
  const std::string page = Q("1;1!l|1;0!s|0!q|0;0;0;0;50;50!z|1;0!s|1;0;0;90;0!x") + kSetUp +
                           kPen + kE + "Q d" + kE + "(HA" + kE + "(H\r";
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    fmlbp::FmlbpWriterOps().Page_Out();
    EXPECT_EQ(Take(), page);
  }
}

TEST_F(FmlbpBytes, HorizontalTextsSwitchTheirSets) {
  // hw = 21 x 400 / 1440 = 5 dots, fw 10.
  const TextCase cases[] = {
      {"AB", "AB", 0, kE + "(HA" + kE + "[105`B" + kE + "(H\r"},
      {"AB, ANK face 1", "AB", 1, kE + "(HA" + kE + "[105`B" + kE + "$@\r"},
      {"two kanji", "\x88\x9f\x88\xa0", 0,
       kE + "$@" + "\x30\x21" + kE + "[110`" + kE + "$@" + "\x30\x22" + "\r"},
      {"A then a kanji", "A\x88\x9f", 0, kE + "(HA" + kE + "(H" + kE + "[105`" + kE + "$@\x30\x21\r"},
      {"control bytes are blanks", "A\x1b\x1c" "B", 0,
       kE + "(HA" + kE + "[105` " + kE + "[110` " + kE + "[115`B" + kE + "(H\r"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    FieldWith(c.text);
    F().HanFont = c.ank;
    fmlbp::ResetFmlbpWriter();
    fmlbp::D_FieldSubFMLBP(0, 0, 0);
    EXPECT_EQ(Take(), kSetUp + kPen + kE + "Q d" + c.body);
    engine::FreeFormTables();
  }
}

TEST_F(FmlbpBytes, VerticalTextStartsAndEndsItsMode) {
  FieldWith("AB");
  F().Direction = 1;
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  const std::string out = Take();
  // Height 21 x 400 / 720 = 11 dots a cell down the page.
  EXPECT_EQ(out, kSetUp + kPen + kE + "Q0 q" + kE + "Q d" + kE + "(HA" + kE + "[211d" + kE +
                     "[100`" + "B" + kE + "(H\r" + kF + "K");
  // A turned object after it sends its rotation again: the closing FS "K" turned it off.
  F().Rotation = 90;
  for (int n = 0; n < 2; ++n) {
    fmlbp::D_FieldSubFMLBP(0, 0, 0);
    EXPECT_EQ(Take().substr(0, 2), kF + "J") << n;
  }
}

// Only what changed is sent again: a new size ratio, a bold that goes off (the reset, no bold,
// the sizes and rotation again), a page start that forgets everything.
TEST_F(FmlbpBytes, TheSetUpCacheSendsWhatChanged) {
  FieldWith("A");
  const std::string text = kPen + kE + "Q d" + kE + "(HA" + kE + "(H\r";
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  EXPECT_EQ(Take(), kSetUp + text);
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  EXPECT_EQ(Take(), text);
  F().TateBaiNum = 3, F().TateBaiDen = 2;
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  const std::string out = Take();
  EXPECT_EQ(out.substr(0, 10), kF + "'" + "\x21\x25\x60\x21\x20\x70" + kE + "[");
  F().TateBaiNum = F().TateBaiDen = 1;
  F().Bold = 1;
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  EXPECT_EQ(Take().substr(0, 10), kF + "*p" + kE + "[0m" + kF + "*q");
  F().Bold = 0;
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  const std::string off = Take();
  EXPECT_EQ(off.substr(0, 7), kF + "*p" + kE + "[0m");
  EXPECT_EQ(off.find(kF + "*q"), std::string::npos);
  EXPECT_NE(off.find(kF + "'"), std::string::npos);
  EXPECT_NE(off.find(kF + "K"), std::string::npos);
}

// Texts past 512 bytes are cut on a copy before a character they would split; the slot keeps
// its text.
TEST_F(FmlbpBytes, LongTextsAreCutOnACopy) {
  std::string data(511, 'x');
  while (data.size() < 600) data += "\x88\x9f";
  FieldWith(data);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "mField" : "Field");
    if (multi)
      fmlbp::D_MFieldSubFMLBP(0, 0, 0);
    else
      fmlbp::D_FieldSubFMLBP(0, 0, 0);
    const std::string out = Take();
    size_t xs = 0;
    for (char c : out) xs += c == 'x';
    EXPECT_EQ(xs, 511u);
    EXPECT_EQ(out.find("\x30\x21"), std::string::npos);
    EXPECT_EQ(std::string(text_.data()), data);
  }
}

TEST_F(FmlbpBytes, RastersDeclareTheBytesTheySend) {
  const struct {
    const char* name;
    int width, height, blocks;
    std::string head;
    size_t bytes;
  } cases[] = {
      {"64 x 16", 64, 16, 1, kF + "\"" + "\x21\x20\x60\x22\x20\x70" + kE + "Q128;64;0!a", 128},
      {"5 wide: rows of 2 bytes", 5, 3, 1, kF + "\"" + "\x21\x20\x60\x22\x20\x70" + kE + "Q6;16;0!a", 6},
      {"two blocks", 16, 4, 2, kF + "\"" + "\x21\x20\x60\x22\x20\x70" + kE + "Q8;16;0!a", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = (c.width + 15) / 16 * 2, rows = c.height;
    const int per_block = (rows + c.blocks - 1) / c.blocks;
    std::vector<std::vector<uint8_t>> data;
    std::vector<uint8_t*> ptrs;
    for (int b = 0; b < c.blocks; ++b) {
      const int n = std::min(per_block, rows - b * per_block) * row;
      data.emplace_back(static_cast<size_t>(n), static_cast<uint8_t>(0xA0 + b));
    }
    for (auto& d : data) ptrs.push_back(d.data());
    const int block = per_block * row, last = static_cast<int>(data.back().size());
    fmlbp::FmlbpWriterOps().D_BitmapXXXX(100, 200, c.width, c.height, ptrs.data(), c.blocks, last,
                                         block);
    const std::string out = Take();
    ASSERT_EQ(out.substr(0, c.head.size()), c.head);
    EXPECT_EQ(out.size(), c.head.size() + c.bytes);
    EXPECT_EQ(static_cast<unsigned char>(out.back()), 0xA0 + c.blocks - 1);
    // The decoder reads the image whole and nothing after it is taken for image data.
    const pdl::Decoded d = pdl::DecodeFmlbp(out + "\x0c");
    ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u);
  }
}

std::string g_log;
void CaptureLog(const char* text, int level) {
  if (level == 1) g_log += text;
}

// Blocks that do not hold the rows, or a picture past the limit: nothing sent, a level-1 line.
TEST_F(FmlbpBytes, RastersThatCannotBeSentAreRefused) {
  g_log.clear();
  engine::SetEngineLogSink(CaptureLog);
  engine::State().trace_level = 1;
  std::vector<uint8_t> rows(64, 0xFF);
  uint8_t* blocks[] = {rows.data()};
  fmlbp::FmlbpWriterOps().D_BitmapXXXX(0, 0, 64, 16, blocks, 1, 64, 64);  // 128 bytes needed
  fmlbp::FmlbpWriterOps().D_BitmapXXXX(0, 0, 65535, 65535, blocks, 1, 64, 64);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  EXPECT_EQ(Take(), "");
  EXPECT_NE(g_log.find("refused"), std::string::npos);
  EXPECT_NE(g_log.find("(65535,65535)"), std::string::npos);
}

// A user-defined character is an image at the text position; a code the glyph step refuses
// (0xF000 is outside 0xF040-0xF9FC) sends nothing in its place.
TEST_F(FmlbpBytes, UserDefinedCharacters) {
  engine::AddGaijiFontMap("/{SFNT 99,88EA,88EA,F040,\"IPAMincho\"}/");
  FieldWith("\xF0\x40");
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  const std::string drawn = Take();
  const size_t head = drawn.find(kE + "Q d") + 4;
  ASSERT_EQ(drawn.substr(head, 2), kE + "Q");
  long n = 0;
  int w = 0;
  ASSERT_EQ(sscanf(drawn.c_str() + head + 2, "%ld;%d;0!a", &n, &w), 2);
  EXPECT_GT(n, 0);
  EXPECT_EQ(w % 8, 0);
  const size_t data = drawn.find("!a", head) + 2;
  EXPECT_EQ(drawn.size(), data + static_cast<size_t>(n) + 1);  // then CR
  engine::FreeFormTables();
  FieldWith("\xF0\x3F");
  fmlbp::D_FieldSubFMLBP(0, 0, 0);
  EXPECT_EQ(Take(), kPen + kE + "Q d\r");
  engine::FreeGaijiFontMap();
}

}  // namespace
