// The LIPS III writer's bytes, operation by operation: the job start and end at each
// emulation level, the settings and the tray table, the page brackets, the five-value raster
// header at 300 and 240 dpi, the text pass brackets with the attribute commands, and the
// density fill of a box. v(n) bytes: 0 -> '0', -1 -> '!', 30 -> "A>".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_adjust.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "lips/emulation.h"
#include "lips/lips_binding.h"
#include "lips3/lips3_writer.h"
#include "testing/byte_capture.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"

namespace {

std::string g_out;
bool CaptureLips3(int length, const void* bytes) {
  g_out.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

// "%@|P31;300J" -> ESC %@ ESC P31;300J: one ESC sequence per "|" piece.
std::string E(const std::string& commands) { return paxtest::PrefixedCommands('\x1b', commands); }

class Lips3Bytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    build_ = engine::Lips3Build();
    build_.route_print_buffer = CaptureLips3;
    descriptor_.build = &build_;
    descriptor_.writer = &lips3::Lips3Writer();
    engine::RegisterBackend(&descriptor_);
    engine::State().PrintBuff = line_;
    lips3::ResetLips3Writer();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;  // A4 portrait: ESC [14p
    g_out.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    engine::State().PrintBuff = nullptr;
    engine::SetBaseClipOffset(0);
    engine::RegisterBackend(nullptr);
    lips3::ResetLips3Writer();
  }
  // QZREPORT.INI [LIPS3] lines (and QZRSRCDV.INI), the writer's start and the form's level.
  void Init(const std::string& lips3, const std::string& sources = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n[LIPS3]\n" + lips3);
    home.WriteIni("QZRSRCDV.INI", sources);
    ASSERT_EQ(lips3::Lips3Writer().InitPrinterXXXX(), 1);
    lips3::SelectLipsEmulation();
    g_out.clear();
  }
  std::string Take() {
    std::string s = g_out;
    g_out.clear();
    return s;
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
  char line_[256] = {};
};

const std::string kLevel0Start = E("%@|P31;300J|\\|<|[11h|[0q|[14p|%0|[7 I|[?1l|[?2h");

TEST_F(Lips3Bytes, JobStartAndEndByLevel) {
  struct Row {
    const char* emulate;
    int level;
    std::string start, end;
  } rows[] = {
      {"", 0, kLevel0Start, E("P0J|\\")},
      {"Emulate=2\n", 2, E("<|[11h|[7 I|%0|[0q|[14p|[?1l|[?2h"), E("<")},
      // Outside 0..2: LIPS III.
      {"Emulate=3\n", 0, kLevel0Start, E("P0J|\\")},
      {"Emulate=-1\n", 0, kLevel0Start, E("P0J|\\")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.emulate);
    Init(r.emulate);
    EXPECT_EQ(lips3::EmulationLevel(), r.level);
    EXPECT_EQ(lips3::Resolution(), r.level == 0 ? 300 : 240);
    lips3::Lips3Writer().STD_Init();
    EXPECT_TRUE(lips3::JobStarted());
    EXPECT_EQ(Take(), r.start);
    // Every job start sends its header again, also within one job.
    lips3::Lips3Writer().STD_Init();
    EXPECT_EQ(Take(), r.start);
    lips3::Lips3Writer().D_JobEnd(1);
    EXPECT_FALSE(lips3::JobStarted());
    EXPECT_EQ(Take(), r.end);
  }
  // A banner page is a LIPS III job of its own at every level: its header, then its end.
  Init("Emulate=2\n[Banner]\nBannerTray=1\n");
  lips3::Lips3Writer().BannerPageOut();
  const std::string banner = Take();
  EXPECT_EQ(banner.rfind(E("%@|P31;300J|\\"), 0), 0u);
  EXPECT_EQ(banner.substr(banner.size() - 7), "\f" + E("P0J|\\"));
  // The page brackets: ESC [1;v(0)&w and ESC [0;v(0)&w, always.
  lips3::Lips3Writer().Page_Start(0);
  lips3::Lips3Writer().Page_End(0);
  EXPECT_EQ(Take(), E("[1;0&w|[0;0&w"));
}

TEST_F(Lips3Bytes, SettingsAndTrayTable) {
  struct Row {
    const char* name;
    std::string sources;
    std::vector<std::pair<int, int>> trays;  // tray index, paper source
  } rows[] = {
      {"no keys", "", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}}},
      // Keys 0, 1 and 3: reading stops at the missing 2; trays past it, of 32 or more and
      // below 0 take entry 0.
      {"keys 0 1 3",
       "[LIPS3]\nPaperDev0=5\nPaperDev1=6\nPaperDev3=8\n",
       {{0, 5}, {1, 6}, {2, 5}, {3, 5}, {32, 5}, {40, 5}, {-1, 5}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Init("BaseClipArea=2\nCourier=1\nFixedSizeOCRB=true\n", r.sources);
    for (auto [tray, source] : r.trays) EXPECT_EQ(lips3::GetPaperSource(tray), source) << tray;
  }
  EXPECT_EQ(lips3::Settings().base_clip, 168);
  EXPECT_EQ(lips3::Settings().courier, 1);
  EXPECT_TRUE(lips3::Settings().fixed_size_ocrb);  // "True" in any case
  Init("FixedSizeOCRB=yes\n");
  EXPECT_FALSE(lips3::Settings().fixed_size_ocrb);
}

TEST_F(Lips3Bytes, RasterHeaderAt300And240) {
  // 64 x 10 dots at (400, 800) in 1/400 inch: 8 bytes a row.
  std::vector<uint8_t> rows(80, 0xA5);
  uint8_t* blocks[] = {rows.data()};
  struct Row {
    const char* emulate;
    std::string head;
  } cases[] = {{"", E("[600;300f|[80;8;300;0;10.r")},
               {"Emulate=2\n", E("[480;240f|[80;8;240;0;10.r")}};
  for (const Row& c : cases) {
    Init(c.emulate);
    lips3::Lips3Writer().D_BitmapXXXX(400, 800, 64, 10, blocks, 1, 80, 80);
    EXPECT_EQ(Take(), c.head + std::string(80, '\xA5')) << c.emulate;
  }
}

TEST_F(Lips3Bytes, TextPassBracketsAndAttributeCommands) {
  Init("");
  lips3::Lips3Writer().D_FieldBegin();
  std::string begin = Take();
  // After the LIPS IV font designations: emphasis on, the decorated-character command.
  const std::string tail = E("[?25h|[3;0;3;0;7;4;1%}");
  ASSERT_GE(begin.size(), tail.size());
  EXPECT_EQ(begin.substr(begin.size() - tail.size()), tail);
  lips3::Lips3Writer().D_FieldEnd();
  EXPECT_EQ(Take(), E("[?27m|[?26m|[?25m|[?25l"));  // the pass ends with ESC [?25l
  struct Row {
    void (*send)();
    std::string bytes;
  } rows[] = {
      {[] { lips3::GraphicRenditionLIPS3(1, 2); }, E("[1;1;1;1m")},
      {[] { lips3::GraphicRenditionLIPS3(22, 0); }, E("[22;22;22;22m")},
      {[] { lips3::SelectRenditionLIPS3(3); }, E("[3m")},
      {[] { lips3::SelectRenditionLIPS3(23); }, E("[23m")},
      {[] { lips3::OutlineLIPS3(1); }, E("[?7m")},
      {[] { lips3::ShadowLIPS3(1); }, E("[?6m")},
      {[] { lips3::PatternFillLIPS3(1); }, E("[?5m")},
      // A white item's pattern fill.
      {[] { lips3::DecoratedCharLIPS3(3, 100, 3, 0, 7, 4, 1); }, E("[3;100;3;0;7;4;1%}")},
  };
  for (const Row& r : rows) {
    r.send();
    EXPECT_EQ(Take(), r.bytes);
  }
}

TEST_F(Lips3Bytes, DensityBoxWithOutline) {
  Init("");
  engine::FormCounts c{};
  c.Box = 2;
  ASSERT_TRUE(engine::AllocFormTables(c));
  auto& t = engine::Tables().box;
  engine::BoxRecord& b = t.rec[t.count++];
  b = engine::BoxRecord{};
  b.Printable = 1, b.Paint = 17, b.Tint = 30, b.Frame = 1, b.LineWidth = 1;
  b.X1 = 400, b.Y1 = 400, b.X2 = 800, b.Y2 = 800;
  memset(b.Tsuzuri, '1', sizeof b.Tsuzuri - 1);
  lips::Write_Box();
  std::string out = Take();
  // '}R' v(30) RS, '}S' v(-1) RS, the fill command of pattern 1 with the outline, the box,
  // then '}S' v(0) RS.
  const std::string density = "}RA>\x1e}S!\x1e";
  size_t at = out.find(density);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.compare(at + density.size(), 1, "I"), 0) << out;
  EXPECT_EQ(out.substr(out.size() - 4), "}S0\x1e");
  // No density pattern of LIPS IV's own.
  EXPECT_EQ(out.find("}O"), std::string::npos);
  // Another pattern clears the density first.
  b.Paint = 2;
  lips::Write_Box();
  out = Take();
  EXPECT_NE(out.find("}R0\x1eI"), std::string::npos) << out;
  EXPECT_EQ(out.find("}S"), std::string::npos);
}

// The line and box logs of LIPS III name no palette.
TEST_F(Lips3Bytes, LinesAndBoxesLogWithoutPalette) {
  PAXTEST_REQUIRE_TOOL("python3");
  Init("");
  engine::FormCounts c{};
  c.Line = c.fLine = 1;
  ASSERT_TRUE(engine::AllocFormTables(c));
  engine::EngineTables& t = engine::Tables();
  engine::LineRecord& l = t.line.rec[t.line.count++] = engine::LineRecord{};
  l.LineWidth = 3, l.WidthDirect = 1, l.X2 = 400;
  memset(l.Tsuzuri, '1', sizeof l.Tsuzuri - 1);
  engine::FLineRecord& f = t.fline.rec[t.fline.count++] = engine::FLineRecord{};
  f.LineWidth = 3, f.WidthDirect = 1, f.X2 = 400;
  paxtest::ToolResult py = paxtest::Cp932LogOf([] {
    lips::Write_LineLIPS();
    lips::WriteFormLines();
  });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_NE(py.out.find("<Line>[1/1] 座標[(0, 0)-(400, 0)] 幅[1:3] ﾊﾟﾀｰﾝ[0] 線端[0] 描画論理[0]\r\n|"),
            std::string::npos)
      << py.out;
  EXPECT_NE(py.out.find("|ﾌｫｰﾑ登録<fLine> 座標[(0, 0)-(400, 0)] 幅[1:3] ﾊﾟﾀｰﾝ[0]\r\n|"),
            std::string::npos)
      << py.out;
  EXPECT_EQ(py.out.find("ﾊﾟﾚｯﾄ"), std::string::npos) << py.out;
}

// The attribute block of each field: the first of a pass sends it whole, a field that
// differs from the one before in any attribute or decoration sends it whole again, an equal
// one sends none (the shift state and the rotation are sent only when they change). 9.6 point
// (a LIPS2+ size, so level 2 keeps it): half-width pitch 72000 / 48, height 96 x 300 / 720 at
// 300 dpi, 96 / 3 at 240.
TEST_F(Lips3Bytes, FieldAttributeBlocks) {
  engine::FieldRecord fields[2]{};
  for (engine::FieldRecord& f : fields) {
    f.Printable = 1, f.Keta = 10, f.Size = 96, f.X = 400, f.Y = 400, f.EndPos = 2400;
    f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  }
  char a[] = "A", b[] = "B";
  engine::FieldSlot slot_a{}, slot_b{};
  slot_a.str = a, slot_b.str = b;
  engine::FieldSlot* slots[] = {&slot_a, &slot_b};
  engine::Tables().field.rec = fields;
  engine::Tables().field.count = engine::Tables().field.cap = 2;
  engine::State().pFieldBuff = slots;
  engine::State().slot_total = 2;
  auto block = [](const std::string& height, const std::string& italic,
                  const std::string& decorations) {
    return E("[?1500 K|[" + height + " C|[80;10y|[22;22;22;22m" + italic + "|n|[?750 K|[" + height +
             " C|[80;10y|[22;22;22;22m" + italic + "|" + decorations);
  };
  const std::string plain = "[?27m|[?26m|[?25m";
  struct Row {
    const char* emulate;
    std::string begin, height, italic_off, italic_on;
  } rows[] = {
      {"", "", "40", "|[23m", "|[3m"},
      // LIPS2+: its three fonts, 1/240 inch, no italic.
      {"Emulate=2\n", E("PzA1632M.KANA|\\|PzK32.J83|\\|PzA1632M.ROMA|\\"), "32", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.emulate);
    lips3::ResetLips3Writer();
    Init(r.emulate);
    fields[1].Italic = fields[1].Meido = 0;
    const engine::WriterOps& w = lips3::Lips3Writer();
    w.D_FieldBegin();
    std::string begin = Take();
    EXPECT_EQ(begin.substr(0, r.begin.size()), r.begin);
    const std::string tail = E("[?25h|[3;0;3;0;7;4;1%}");
    EXPECT_EQ(begin.substr(begin.size() - tail.size()), tail);
    w.D_FieldSubXXXX(0, 0, 0);
    // SI: the first set (the pass ended in the second).
    EXPECT_EQ(Take().find("\x0F" + block(r.height, r.italic_off, plain + "|[0&t")), 0u);
    w.D_FieldSubXXXX(1, 1, 0);  // the same attributes: no block
    EXPECT_EQ(Take().find("m\x1b"), std::string::npos);
    fields[1].Italic = 1;  // only italic differs: the whole block again
    w.D_FieldSubXXXX(1, 1, 0);
    EXPECT_EQ(Take().find(block(r.height, r.italic_on, plain)), 0u);
    fields[1].Italic = 0, fields[1].Meido = 100;  // white: the pattern fill after the others
    w.D_FieldSubXXXX(1, 1, 0);
    EXPECT_EQ(Take().find(block(r.height, r.italic_off, plain + "|[?5m|[3;100;3;0;7;4;1%}")), 0u);
    w.D_FieldEnd();
    EXPECT_EQ(Take(), E("[?27m|[?26m|[?25m|[?25l"));
  }
  engine::Tables().field = {};
  engine::State().pFieldBuff = nullptr;
  engine::State().slot_total = 0;
}

// An OCR-B field in Courier mode with the font of fixed size: the OCR-B designation and no
// attribute block, the font's own pitch and height, the size pair 100 %; the next field
// without OCR-B opens the pass again and sends its whole block.
TEST_F(Lips3Bytes, FixedSizeOcrbField) {
  engine::FieldRecord fields[2]{};
  for (engine::FieldRecord& f : fields) {
    f.Printable = 1, f.Keta = 10, f.Size = 96, f.X = 400, f.Y = 400, f.EndPos = 2400;
    f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
  }
  fields[0].HanFont = 1;
  char a[] = "A";
  engine::FieldSlot slot{};
  slot.str = a;
  engine::FieldSlot* slots[] = {&slot, &slot};
  engine::Tables().field.rec = fields;
  engine::Tables().field.count = engine::Tables().field.cap = 2;
  engine::State().pFieldBuff = slots;
  engine::State().slot_total = 2;
  Init("Courier=1\nFixedSizeOCRB=TRUE\n");
  const engine::WriterOps& w = lips3::Lips3Writer();
  w.D_FieldBegin();
  const std::string begin = Take();
  w.D_FieldSubXXXX(0, 0, 0);
  EXPECT_EQ(Take(), "\x0F" + E("PzA2032.OCR_B|\\|[?1200 K|[40 C|n|[100;100 B") + "\x0F" +
                        E("[100;100 B|[0&t|[336;300f") + "A");
  w.D_FieldSubXXXX(1, 1, 0);
  std::string next = Take();
  ASSERT_EQ(begin[0], '\x0F');
  EXPECT_EQ(next.find(begin.substr(1)), 0u);  // still in the first set: no SI
  EXPECT_NE(next.find(E("[?1500 K|[40 C|[80;10y|[22;22;22;22m|[23m"), begin.size() - 1),
            std::string::npos);
  engine::Tables().field = {};
  engine::State().pFieldBuff = nullptr;
  engine::State().slot_total = 0;
}

// The level in use is judged for every form from the setting: at 1 a form that breaks a LIPS2+
// restriction prints as LIPS III, and the next that meets them as LIPS2+ again; at 2 the form
// is changed until it meets them. A magnification of denominator 0 fails and becomes 1/1.
TEST_F(Lips3Bytes, Lips2PlusRestrictionsPerForm) {
  engine::FieldRecord fields[2]{};
  engine::TextRecord texts[1]{};
  engine::Tables().field.rec = fields;
  engine::Tables().field.count = engine::Tables().field.cap = 2;
  engine::Tables().text.rec = texts;
  engine::Tables().text.count = engine::Tables().text.cap = 1;
  auto meet = [&] {
    for (engine::FieldRecord& f : fields) {
      f = engine::FieldRecord{};
      f.Size = 96, f.TateBaiNum = f.TateBaiDen = f.YokoBaiNum = f.YokoBaiDen = 1;
      memset(f.Tsuzuri, '1', 30);
    }
    texts[0] = engine::TextRecord{};
    texts[0].Size = 96, texts[0].TateBaiNum = 2, texts[0].TateBaiDen = 1;
    texts[0].YokoBaiNum = 1, texts[0].YokoBaiDen = 2;
  };
  struct Row {
    const char* name;
    void (*breaks)(engine::FieldRecord* f, engine::TextRecord* t);
  } rows[] = {
      {"meets", [](engine::FieldRecord*, engine::TextRecord*) {}},
      {"10 point field", [](engine::FieldRecord* f, engine::TextRecord*) { f[1].Size = 100; }},
      {"OCR-B field", [](engine::FieldRecord* f, engine::TextRecord*) { f[0].HanFont = 1; }},
      {"barcode field", [](engine::FieldRecord* f, engine::TextRecord*) { f[1].ZenFont = 10; }},
      {"rotated field", [](engine::FieldRecord* f, engine::TextRecord*) { f[0].Rotation = 90; }},
      {"7/5 text",
       [](engine::FieldRecord*, engine::TextRecord* t) { t->TateBaiNum = 7, t->TateBaiDen = 5; }},
      {"x/0 text", [](engine::FieldRecord*, engine::TextRecord* t) { t->YokoBaiDen = 0; }},
      {"x/0 field", [](engine::FieldRecord* f, engine::TextRecord*) { f[1].TateBaiDen = 0; }},
      {"10.5 point text", [](engine::FieldRecord*, engine::TextRecord* t) { t->Size = 105; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const bool meets = std::string(r.name) == "meets";
    Init("Emulate=1\n");
    meet();
    r.breaks(fields, texts);
    lips3::SelectLipsEmulation();
    EXPECT_EQ(lips3::EmulationLevel(), meets ? 1 : 0);
    EXPECT_EQ(lips3::Settings().emulate, 1);  // the next form is judged by the setting again
    meet();
    lips3::SelectLipsEmulation();
    EXPECT_EQ(lips3::EmulationLevel(), 1);

    Init("Emulate=2\n");
    meet();
    r.breaks(fields, texts);
    const bool barcode = fields[1].ZenFont == 10;
    lips3::SelectLipsEmulation();
    EXPECT_EQ(lips3::EmulationLevel(), 2);
    EXPECT_EQ(lips::CheckLips2PlusForm(), barcode ? 0 : 1);  // a barcode stays a barcode
    // ... but prints at no page part.
    EXPECT_EQ(std::string(fields[1].Tsuzuri, 30), std::string(30, barcode ? '0' : '1'));
    EXPECT_EQ(fields[0].HanFont + fields[0].Rotation, 0);
    EXPECT_EQ(fields[1].Size, 96);
    EXPECT_EQ(texts[0].Size, 96);
    EXPECT_NE(fields[1].TateBaiDen, 0);
    EXPECT_NE(texts[0].YokoBaiDen, 0);
  }
  engine::Tables().field = {};
  engine::Tables().text = {};
}

}  // namespace
