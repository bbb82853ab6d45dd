// The NPDL writer's bytes on tables made by hand: the job set-up (reset, set-up block, paper,
// hopper order, duplex, reduce mode), every emitter, page lines and boxes, a one-pass text, a
// Courier form text and the printer form. Each row's bytes are written out in full.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/gaiji.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "npdl_internal.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

const std::string kFs = "\x1c", kEsc = "\x1b";
const std::string kSetupBlock("\x1c" "d240.\x1c<1/400,i.\x1cp2,1/10.\x1b\0", 27);

class NpdlBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::NpdlBuild(), &npdl::NpdlWriterOps());
    npdl::ResetNpdlWriter();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    engine::Tables().page.Tray = 1;
    engine::Tables().page.Duplex = -1;
    engine::Job().overrides = engine::JobOverrides{};
    g_bytes.clear();
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    npdl::ResetNpdlWriter();
  }
  void Init(const std::string& ini = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n" + ini);
    ASSERT_EQ(npdl::NpdlWriterOps().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  std::string Take() {
    engine::FlushEscBuff();
    return backend_.Take();
  }
  void Tables() {
    engine::FormCounts c{};
    c.Box = 4, c.Line = 4, c.fLine = 4, c.Text = 2, c.fText = 2, c.fBox = 2, c.Field = 1, c.mField = 1;
    ASSERT_TRUE(engine::AllocFormTables(c));
  }
  paxtest::CaptureBackend backend_;
};

TEST_F(NpdlBytes, TheFirstSetUpResetsAndTheNextOfTheJobKeepsTheDuplexState) {
  Init();
  npdl::NpdlWriterOps().STD_Init();
  EXPECT_EQ(Take(), kEsc + "c1" + kSetupBlock + kFs + "fPC1." + kFs + "fPA4." + kFs + "'S,F,1,0.");
  engine::Tables().page.Duplex = 1, engine::Tables().page.Binding = 5;
  npdl::NpdlWriterOps().STD_Init();
  EXPECT_EQ(Take(), kEsc + "c1" + kSetupBlock + kFs + "fPC1." + kFs + "fPA4." + kFs + "'B,F,2,5.");
  // Duplex is on: no reset, and the same pair again sends no duplex command.
  npdl::NpdlWriterOps().STD_Init();
  EXPECT_EQ(Take(), kSetupBlock + kFs + "fPC1." + kFs + "fPA4.");
  // One duplex page, then simplex: the odd page gets its sheet first.
  ++npdl::W().duplex_pages;
  engine::Tables().page.Duplex = 0, engine::Tables().page.Binding = 0;
  npdl::NpdlWriterOps().STD_Init();
  EXPECT_EQ(Take(), kSetupBlock + kFs + "fPC1." + kFs + "fPA4." + "\x0c" + kFs + "'S,F,1,0.");
}

TEST_F(NpdlBytes, HopperSelectOrdersTheHopperAndSizeCommands) {
  struct Row {
    int select, hopper;
    std::string bytes;
  } rows[] = {
      {0, 1, kFs + "fPC1." + kFs + "fPA4."},
      {1, 1, kFs + "fPA4." + kFs + "fPC1."},
      {2, 1, kFs + "fPC1A4."},
      {2, 0, kFs + "fPC0." + kFs + "fPA4."},  // hopper 0 always in the default order
  };
  for (const Row& r : rows) {
    npdl::Pctl_DIR_AND_HOPPER_AND_SIZE(0, r.hopper, 2, r.select);
    EXPECT_EQ(Take(), r.bytes) << r.select << " " << r.hopper;
  }
  npdl::Pctl_MINI_MODE(1, 3);
  EXPECT_EQ(Take(), kFs + "fLA3A4.");
  npdl::Pctl_MINI_MODE(0, 0);
  EXPECT_EQ(Take(), "");
}

TEST_F(NpdlBytes, EveryEmitter) {
  struct Row {
    const char* name;
    std::function<void()> call;
    std::string bytes;
  } rows[] = {
      {"LT0", [] { npdl::Pctl_LT(0); }, "LT;"},
      {"LT4", [] { npdl::Pctl_LT(4); }, "LT5,1.8;"},
      {"LWindex", [] { npdl::Pctl_LW(4, 0); }, "LW5;"},
      {"LWdots", [] { npdl::Pctl_LW(4, 1); }, "LW4;"},
      {"LWpastTable", [] { npdl::Pctl_LW(20, 0); }, "LW1;"},
      {"LINE", [] { npdl::Pctl_LINE(1, 2, 3, 4); }, "MA1,2;PA1,2,3,4;"},
      {"PP", [] { npdl::Pctl_PP(3); }, "PP3,1,1;"},
      {"SG", [] { npdl::Pctl_SG(30, 0); }, "SG30,0;"},
      {"BOXedge", [] { npdl::Pctl_BOX(1, 2, 3, 4, 1); }, "MA1,2;EA3,4;"},
      {"CLOSED_PAINT", [] { npdl::Pctl_CLOSED_PAINT(5, 6); }, "MA5,6;PI,;"},
      {"POS", [] { npdl::Pctl_POS(120, 340); }, kFs + "e120,340."},
      {"CPYPOS", [] { npdl::Pctl_CPYPOS('B', 'A'); }, kFs + "e,,,B,A."},
      {"POINT", [] { npdl::Pctl_POINT(120); }, kFs + "07S2-0120"},
      {"LOG", [] { npdl::Pctl_LOG(2); }, kFs + "\"X."},
      {"LOGother", [] { npdl::Pctl_LOG(9); }, kFs + "\"O."},
      {"ALADON", [] { npdl::Pctl_ALADON(0, 1, 90); }, kFs + "a0,0,90."},
      {"ALADONdistance", [] { npdl::Pctl_ALADON(5, 2, 0); }, kFs + "a-5,0,0."},
      {"ALADOF", [] { npdl::Pctl_ALADOF(); }, kFs + "R"},
      {"PAIKA", [] { npdl::Pctl_PAIKA(); }, kEsc + "H"},
      {"KTATE", [] { npdl::Pctl_KTATE(); }, kEsc + "t"},
      {"KYOKO", [] { npdl::Pctl_KYOKO(); }, kEsc + "K"},
      {"BAI", [] { npdl::Pctl_BAI(1, 2, 3, 1); }, kFs + "m1/2,3/1,L."},
      {"DECreset", [] { npdl::Pctl_DEC(1, 0, 0, 0, 0, 0, 0, 0); }, kFs + "c,,0,0."},
      {"DECflags", [] { npdl::Pctl_DEC(0, 1, 0, 0, 1, 0, 0, 0); }, kFs + "c,,0,1,4."},
      {"BRIGHT", [] { npdl::Pctl_BRIGHT(50); }, kFs + "$50."},
      {"ACCENTon", [] { npdl::Pctl_ACCENT(1); }, kEsc + "!"},
      {"ACCENToff", [] { npdl::Pctl_ACCENT(0); }, kEsc + "\""},
      {"SYOTAI", [] { npdl::Pctl_SYOTAI(1, 0); }, kFs + "06F2-200"},
      {"KANJI_CODE", [] { npdl::Pctl_KANJI_CODE(1); }, kFs + "05F2-01"},
      {"HPOS_TEXT", [] { npdl::Pctl_HPOS_TEXT(35); }, kEsc + "F0035"},
      {"FS_t", [] { npdl::Pctl_FS_t(0); }, kFs + "t00."},
      {"LINE_PITCH", [] { npdl::Pctl_LINE_PITCH(0); }, kEsc + "T00"},
      {"TLINE", [] { npdl::Pctl_TLINE(1, 2, 3, 4); }, kFs + "l1,2,3,4,L."},
      {"TBOX", [] { npdl::Pctl_TBOX(1, 2, 3, 4); }, kFs + "l1,2,3,4,B."},
      {"TBOX_ROUND15", [] { npdl::Pctl_TBOX_ROUND(0, 0, 100, 60, 15, 40); }, kFs + "l0,0,100,60,R,,30,30."},
      {"TLINE_ATT", [] { npdl::Pctl_TLINE_ATT('T', 1, 3); }, kFs + "04LT13"},
      {"FORME_S", [] { npdl::Pctl_FORME_S(); }, kFs + "u1."},
      {"FORME_E", [] { npdl::Pctl_FORME_E(); }, kFs + "U\r"},
      {"FORM_W", [] { npdl::Pctl_FORM_W(); }, kFs + "u2."},
      {"DIR_AND_HOPPER", [] { npdl::Pctl_DIR_AND_HOPPER(1, 2); }, kFs + "fLC2."},
      {"DuplexClamped", [] { npdl::Pctl_DuplexPut(2, 25, 0); }, kFs + "'B,F,1,20."},
      {"DuplexLandscape3", [] { npdl::Pctl_DuplexPut(3, 0, 1); }, kFs + "'B,F,2,0."},
      {"ImagePut",
       [] {
         uint8_t row[6] = {1, 2, 3, 4, 5, 6};
         uint8_t* blocks[1] = {row};
         npdl::Pctl_ImagePut(10, 20, 16, 3, blocks, 1, 6, 6);
       },
       kFs + "e10,20." + kFs + "i16,3,0,1/1,1/1,6,400." + std::string("\x01\x02\x03\x04\x05\x06")},
  };
  for (const Row& r : rows) {
    r.call();
    EXPECT_EQ(Take(), r.bytes) << r.name;
  }
}

TEST_F(NpdlBytes, RoundedBoxOutlineLimitsItsRadius) {
  // R 80 is more than half the 100-dot side: 50. Square corners draw their two lines.
  npdl::Pctl_BOXm(0, 0, 200, 100, 1, 80, 2, 0);
  EXPECT_EQ(Take(),
            "MA0,50;AT0,0,50,0,50;"
            "MA50,0;PA50,0,202,0;MA200,0;PA200,0,200,50;"
            "MA200,50;PA200,50,200,102;MA200,100;PA200,100,150,100;"
            "MA150,100;PA150,100,-2,100;MA0,100;PA0,100,0,50;");
  // R 0: every corner square.
  npdl::Pctl_BOXm(0, 0, 10, 10, 15, 0, 0, 1);
  EXPECT_EQ(Take(), "MA0,10;PA0,10,0,0,0,0PA0,0,10,0,10,0PA10,0,10,10,10,10PA10,10,0,10,0,10;");
}

TEST_F(NpdlBytes, PageLinesSkipUnknownKindsAndSendTheirStyleOnce) {
  Init();
  Tables();
  auto& t = engine::Tables().line;
  for (int k : {1, 1, 9}) {
    engine::LineRecord& l = t.rec[t.count++];
    l = engine::LineRecord{};
    l.Printable = 1, l.LineType = k, l.LineWidth = 2, l.X1 = 10, l.Y1 = 20, l.X2 = 110, l.Y2 = 20;
  }
  EXPECT_EQ(npdl::Write_LineNPDL(), 0);
  EXPECT_EQ(Take(), "XX0;LT3,0.5;LW3;MA10,20;PA10,20,110,20;MA10,20;PA10,20,110,20;");
  t.count = 0;
  EXPECT_EQ(npdl::Write_LineNPDL(), -1);
  EXPECT_EQ(Take(), "");
}

TEST_F(NpdlBytes, AGreyBoxIsFilledThenFramed) {
  Init();
  Tables();
  auto& t = engine::Tables().box;
  engine::BoxRecord& b = t.rec[t.count++];
  b = engine::BoxRecord{};
  b.Printable = 1, b.Frame = 0, b.Paint = 17, b.Tint = 30;
  b.X1 = 10, b.Y1 = 20, b.X2 = 110, b.Y2 = 220;
  EXPECT_EQ(npdl::Write_BoxNPDL(), 0);
  EXPECT_EQ(Take(), "XX1;LT;PP1,1,1;SG30,0;MA10,20;RA110,220;");
}

TEST_F(NpdlBytes, OnePassTextAndCourierFormText) {
  Init();
  Tables();
  auto& t = engine::Tables().text;
  engine::TextRecord& r = t.rec[t.count++];
  r = engine::TextRecord{};
  r.Printable = 1, r.Size = 120, r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  r.X = 100, r.Y = 200, r.EndPos = 100, r.Spare24 = 1;
  strcpy(r.Text, "ABC");
  npdl::TextsOutNPDL();
  const std::string out = Take();
  // The baseline is one em (66) below the item's y.
  const std::string pass = kFs + "R" + kFs + "e100,266." + kFs + "e,,,B,A." + kFs + "07S2-0120" +
                           kEsc + "K" + kFs + "m1/1,1/1,L." + std::string("\0A\0B\0C", 6) + "\r" +
                           kFs + "R";
  EXPECT_NE(out.find(pass), std::string::npos);

  auto& f = engine::Tables().ftext;
  engine::FTextRecord& ft = f.rec[f.count++];
  ft = engine::FTextRecord{};
  ft.Size = 120, ft.TateBaiNum = ft.TateBaiDen = ft.YokoBaiNum = ft.YokoBaiDen = 1;
  ft.X = 100, ft.Y = 200, ft.EndPos = 100, ft.HanFont = 1;
  strcpy(ft.Text, "AB");
  npdl::FTextsOutNPDL();
  const std::string form = Take();
  const size_t a = form.find("A\r"), b = form.find("B\r");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // The designation once, before "A"; after "B" kanji mode and FS 't00.'.
  EXPECT_EQ(form.find(kFs + "06F1-002"), form.rfind(kFs + "06F1-002"));
  EXPECT_LT(form.find(kFs + "06F1-002"), a);
  EXPECT_EQ(form.compare(b + 2, 7, kEsc + "K" + kFs + "t00."), 0);
}

// A Courier form text at Courier setting 4 prints at 1/1 whatever its ratio; the next form
// text of the old ratio sends its ratio again instead of printing at 1/1.
TEST_F(NpdlBytes, TheRatioAfterACourierFourFormTextIsSentAgain) {
  Init("[NPDL2]\nCourier=4\n");
  Tables();
  auto& f = engine::Tables().ftext;
  for (int courier : {1, 0}) {
    engine::FTextRecord& ft = f.rec[f.count++];
    ft = engine::FTextRecord{};
    ft.Size = 120, ft.TateBaiNum = 2, ft.TateBaiDen = ft.YokoBaiNum = ft.YokoBaiDen = 1;
    ft.X = 100, ft.Y = 200 + 300 * courier, ft.EndPos = 400, ft.HanFont = courier;
    strcpy(ft.Text, "A");
  }
  npdl::FTextsOutNPDL();
  const std::string form = Take();
  const std::string twice = kFs + "m2/1,1/1,L.", once = kFs + "m1/1,1/1,L.";
  const size_t first = form.find(twice), reset = form.find(once), again = form.rfind(twice);
  ASSERT_NE(reset, std::string::npos);
  EXPECT_LT(first, reset);
  EXPECT_GT(again, reset);
}

// Bad input prints clean: ratios over 0, a text of control bytes and DEL, a field text of
// 600 bytes, a line kind past the table.
TEST_F(NpdlBytes, BadInputPrintsWithoutControlBytes) {
  Init();
  Tables();
  auto& t = engine::Tables().text;
  engine::TextRecord& r = t.rec[t.count++];
  r = engine::TextRecord{};
  r.Printable = 1, r.Size = 60, r.TateBaiNum = 2, r.YokoBaiNum = 3;  // both denominators 0
  r.X = 100, r.Y = 200, r.EndPos = 900;
  strcpy(r.Text, "A\x01\x7f\x1b" "B");
  EXPECT_EQ(npdl::TextsOutNPDL(), 0);
  const std::string out = Take();
  EXPECT_NE(out.find(kFs + "m2/1,3/1,L."), std::string::npos);
  EXPECT_EQ(out.find('\x01'), std::string::npos);
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
  // The only ESC bytes are commands: ESC K, H, F, " and the like, never the text's.
  EXPECT_EQ(out.find(std::string("\0\x1b", 2)), std::string::npos);
}

// Field and mField texts longer than 512 bytes are cut on a copy at 512 bytes, before a
// double-byte character that would cross the limit: 511 'x' then kanji, as a slot of a
// larger MaxFieldLen holds them.
TEST_F(NpdlBytes, LongFieldTextsAreCut) {
  Init();
  Tables();
  std::string data(511, 'x');
  while (data.size() < 600) data += "\x8a\xbf";
  std::vector<char> text(data.begin(), data.end());
  text.push_back('\0');
  engine::FieldSlot slot{};
  slot.str = text.data();
  engine::FieldSlot* slots[] = {&slot};
  engine::MFieldBuffer line{text.data(), 1};
  engine::EngineState& st = engine::State();
  st.pFieldBuff = slots, st.slot_total = 1;
  st.mfield_buffers = &line, st.mfield_total = 1;
  auto& f = engine::Tables().field;
  auto& m = engine::Tables().mfield;
  f.rec[0] = engine::FieldRecord{}, m.rec[0] = engine::MFieldRecord{};
  f.count = m.count = 1;
  auto set = [](auto& r) {
    r.Printable = 1, r.Keta = 600, r.Size = 60, r.X = 100, r.Y = 200, r.EndPos = 9000;
    r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  };
  set(f.rec[0]), set(m.rec[0]);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "mField" : "Field");
    if (multi)
      npdl::D_MFieldSubNPDL(0, 0, 0);
    else
      npdl::D_FieldSubNPDL(0, 0, 0);
    const std::string out = Take();
    size_t xs = 0;
    for (size_t at = out.find(std::string("\0x", 2)); at != std::string::npos;
         at = out.find(std::string("\0x", 2), at + 1))
      ++xs;
    EXPECT_EQ(xs, 511u);
    EXPECT_EQ(out.find("\x34\x41"), std::string::npos);  // the kanji's JIS bytes
  }
  st.pFieldBuff = nullptr, st.slot_total = 0, st.mfield_buffers = nullptr, st.mfield_total = 0;
}

// Vertical writing turns "、" by the table row of its angle, between ESC "t" and ESC "K"; the
// default IgnoreSpace prints 'A B' as two characters over three places.
TEST_F(NpdlBytes, VerticalPunctuationTurnsAndBlanksAdvanceOnly) {
  Init();
  Tables();
  auto& t = engine::Tables().text;
  engine::TextRecord& v = t.rec[t.count++];
  v = engine::TextRecord{};
  v.Printable = 1, v.Size = 120, v.TateBaiNum = v.TateBaiDen = v.YokoBaiNum = v.YokoBaiDen = 1;
  v.X = 100, v.Y = 200, v.EndPos = 100, v.Direction = 1;
  strcpy(v.Text, "\x81\x41");
  npdl::TextsOutNPDL();
  const std::string out = Take();
  // Item angle 0: character angle 270, dy = -ht (66): the baseline 266 becomes 200.
  const std::string turned = kEsc + "t" + kFs + "m1/1,1/1,L." + kFs + "e100,200." + kFs +
                             "a0,0,270." + kFs + "07S2-0120" + "\x21\x22" + kEsc + "K";
  EXPECT_NE(out.find(turned), std::string::npos);

  t.count = 0;
  engine::TextRecord& a = t.rec[t.count++];
  a = v;
  a.Direction = 0;
  strcpy(a.Text, "A B");
  npdl::TextsOutNPDL();
  const std::string ab = Take();
  // Half width 33: "A" at 100, the blank skipped, "B" at 166.
  EXPECT_NE(ab.find(kFs + "e100,266."), std::string::npos);
  EXPECT_NE(ab.find(kFs + "e166,266."), std::string::npos);
  EXPECT_EQ(ab.find(kFs + "e133,266."), std::string::npos);
  EXPECT_EQ(ab.find(std::string("\0 ", 2)), std::string::npos);
}

// A single-byte character turned by 90 or 270 degrees is sent full width at half the size,
// then the size and ratio of the half-width table (B 120): a row of each size kind, the
// ratio 2.0 rule, and a ratio no row names.
TEST_F(NpdlBytes, TurnedSingleByteCharactersTakeTheHalfWidthTable) {
  Init();
  Tables();
  auto bai = [](const char* r) { return kFs + "m" + r + ",L."; };
  auto point = [](const char* n) { return kFs + "07S2-" + n; };
  struct Row {
    int vn, vd, hn, hd, angle;
    std::string bytes;  // after the swapped ratio
  } rows[] = {
      {2, 1, 1, 1, 90, point("0060") + point("0060") + bai("1/1,4/1")},
      {1, 1, 1, 1, 270, point("0060") + point("0060") + bai("1/1,2/1")},
      {1, 2, 1, 2, 90, point("0060") + point("0030") + bai("1/1,2/1")},
      {1, 1, 4, 1, 90, point("0060") + point("0120") + bai("2/1,1/1")},
      {6, 1, 3, 1, 270, point("0060") + point("0180") + bai("1/1,4/1")},
      {8, 1, 4, 1, 90, point("0060") + point("0240") + bai("1/1,4/1")},
      {8, 1, 8, 1, 90, point("0060") + point("0480") + bai("1/1,2/1")},
      {1, 1, 2, 1, 90, point("0060") + point("0120") + bai("1/1,1/1")},  // (2/1) / (1/1) = 2.0
      {3, 1, 6, 1, 270, point("0060") + point("0360") + bai("1/1,1/1")},  // 2.0: B x 3
      {5, 1, 1, 1, 90, point("0060") + point("0120") + bai("1/1,1/1")},  // no row
  };
  auto& t = engine::Tables().text;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.vn) + "/" + std::to_string(row.vd) + " " +
                 std::to_string(row.hn) + "/" + std::to_string(row.hd));
    t.count = 0;
    engine::TextRecord& r = t.rec[t.count++];
    r = engine::TextRecord{};
    r.Printable = 1, r.Size = 120, r.X = 100, r.Y = 200, r.EndPos = 100, r.Rotation = row.angle;
    r.TateBaiNum = row.vn, r.TateBaiDen = row.vd, r.YokoBaiNum = row.hn, r.YokoBaiDen = row.hd;
    strcpy(r.Text, "A");
    npdl::TextsOutNPDL();
    const std::string out = Take();
    const std::string swapped = bai((std::to_string(row.hn) + "/" + std::to_string(row.hd) + "," +
                                     std::to_string(row.vn) + "/" + std::to_string(row.vd)).c_str());
    const size_t at = out.find(swapped + row.bytes + kFs + "e");
    ASSERT_NE(at, std::string::npos);
    // Sent as the full-width "Ａ" (JIS 0x2341), turned by the item's angle.
    const size_t turn = out.find(kFs + "a0,0," + std::to_string(row.angle) + ".", at);
    ASSERT_NE(turn, std::string::npos);
    EXPECT_EQ(out.compare(out.find('.', turn) + 1, 2, "\x23\x41"), 0);
  }
}

// User-defined characters go out as rasters in their cells, never as JIS bytes, at every
// angle of the item.
TEST_F(NpdlBytes, UserDefinedCharactersAreRastersInTheirCells) {
  Init();
  Tables();
  auto& t = engine::Tables().text;
  engine::TextRecord& g = t.rec[t.count++];
  g = engine::TextRecord{};
  g.Printable = 1, g.Size = 120, g.TateBaiNum = g.TateBaiDen = g.YokoBaiNum = g.YokoBaiDen = 1;
  g.X = 100, g.Y = 200, g.EndPos = 100;
  strcpy(g.Text, "\xF0\x40\xF0\x41");
  for (int angle : {0, 90, 180, 270}) {
    SCOPED_TRACE(angle);
    g.Rotation = angle;
    npdl::TextsOutNPDL();
    const std::string out = Take();
    size_t images = 0;
    for (size_t at = out.find(kFs + "i"); at != std::string::npos; at = out.find(kFs + "i", at + 1))
      ++images;
    EXPECT_EQ(images, 2u);
    // The cells: left at 100 and 166, top one em (66) above the baseline 266.
    EXPECT_NE(out.find(kFs + "e100,200." + kFs + "i"), std::string::npos);
    EXPECT_NE(out.find(kFs + "e166,200." + kFs + "i"), std::string::npos);
  }
}

// The seven decorations are the style switches from Bold on, the three after Shadow being
// the numbers the record keeps there; Bold, the first, is also the user-defined character's
// bold option.
TEST_F(NpdlBytes, DecorationsAreTheStyleSwitchesFromBoldOn) {
  Init();
  Tables();
  struct Row {
    int engine::TextRecord::*field;
    std::string dec;
  } rows[] = {
      {&engine::TextRecord::Bold, ",1."},    {&engine::TextRecord::Italic, ",2."},
      {&engine::TextRecord::OutLine, ",3."}, {&engine::TextRecord::Shadow, ",4."},
      {&engine::TextRecord::Spare18, ",5."}, {&engine::TextRecord::Spare20, ",7."},
  };
  auto& t = engine::Tables().text;
  for (const Row& row : rows) {
    t.count = 0;
    engine::TextRecord& r = t.rec[t.count++];
    r = engine::TextRecord{};
    r.Printable = 1, r.Size = 120, r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
    r.X = 100, r.Y = 200, r.EndPos = 100;
    r.*row.field = 1;
    strcpy(r.Text, "A");
    npdl::TextsOutNPDL();
    EXPECT_NE(Take().find(kFs + "c,,0" + row.dec), std::string::npos) << row.dec;
  }
  // A form text's decorations come from the same fields.
  auto& f = engine::Tables().ftext;
  engine::FTextRecord& ft = f.rec[f.count++];
  ft = engine::FTextRecord{};
  ft.Size = 120, ft.TateBaiNum = ft.TateBaiDen = ft.YokoBaiNum = ft.YokoBaiDen = 1;
  ft.X = 100, ft.Y = 200, ft.EndPos = 100, ft.Bold = 1, ft.Spare19 = 1;
  strcpy(ft.Text, "A");
  npdl::FTextsOutNPDL();
  EXPECT_NE(Take().find(kFs + "c,,0,1,6."), std::string::npos);

  // Bold user-defined characters are drawn bold: more ink in the same cell ("一" drawn for
  // the code).
  engine::AddGaijiFontMap("/{SFNT 99,88EA,88EA,F040,\"IPAMincho\"}/");
  auto ink = [&](int bold) {
    t.count = 0;
    engine::TextRecord& g = t.rec[t.count++];
    g = engine::TextRecord{};
    g.Printable = 1, g.Size = 240, g.TateBaiNum = g.TateBaiDen = g.YokoBaiNum = g.YokoBaiDen = 1;
    g.X = 100, g.Y = 200, g.EndPos = 100, g.Bold = bold;
    strcpy(g.Text, "\xF0\x40");
    npdl::TextsOutNPDL();
    const std::string out = Take();
    const size_t head = out.find(kFs + "i");
    EXPECT_NE(head, std::string::npos);
    int w = 0, h = 0;
    long n = 0;
    EXPECT_EQ(sscanf(out.c_str() + head + 2, "%d,%d,0,1/1,1/1,%ld,400.", &w, &h, &n), 3);
    const size_t data = out.find(",400.", head) + 5;
    size_t bits = 0;
    for (size_t i = data; i < out.size() && i < data + static_cast<size_t>(n); ++i)
      bits += __builtin_popcount(static_cast<unsigned char>(out[i]));
    return bits;
  };
  const size_t plain = ink(0);
  EXPECT_GT(plain, 100u);
  EXPECT_GT(ink(1), plain + plain / 10);
  engine::FreeGaijiFontMap();
}

// The banner: its tray as the hopper itself, a blank one-dot sheet, then the job's paper
// again; a tray of 10 or more prints nothing. KanjiCode goes out with every set-up.
TEST_F(NpdlBytes, BannerAndKanjiCode) {
  Init("[Banner]\nBannerTray=2\n[NPDL2]\nKanjiCode=1\n");
  npdl::NpdlWriterOps().BannerPageOut();
  EXPECT_EQ(Take(), kFs + "fPC2." + kFs + "e0,0." + kFs + "i1,1,0,1/1,1/1,1,400." +
                        std::string("\0\x0c", 2) + kFs + "fPC1." + kFs + "fPA4.");
  npdl::NpdlWriterOps().STD_Init();
  const std::string setup = Take();
  EXPECT_EQ(setup.substr(setup.size() - 8), kFs + "05F2-01");
  Init("[Banner]\nBannerTray=10\n");
  npdl::NpdlWriterOps().BannerPageOut();
  EXPECT_EQ(Take(), "");
}

// With debug logging on, the set-up and the emitters log their arguments in Shift-JIS
// (Python's cp932 codec reads the lines back).
TEST_F(NpdlBytes, LogLinesInShiftJis) {
  Init();
  paxtest::ToolResult py = paxtest::Cp932LogOf([] {
    npdl::NpdlWriterOps().STD_Init();
    npdl::Pctl_LT(4);
    npdl::Pctl_TLINE_ATT('T', 1, 3);
    npdl::NpdlWriterOps().D_Eject();
  });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out,
            "標準初期処理(STD_Init)\r\n|"
            "STD_Init : Software Reset Action\r\n|"
            "GetPaperSource() enter => idx[1] Ret[1] \n|"
            "用紙方向の指定,ﾎｯﾊﾟの選択,用紙ｻｲｽﾞの指定(Pctl_DIR_AND_HOPPER_AND_SIZE) Dir=0 "
            "Hopper=1 Size=2 Select=0\r\n|"
            "ﾋﾞｯﾄｲﾒｰｼﾞ出力(Pctl_DuplexPut) mode=-1 margin=0 dir=0\r\n|"
            "STD_Init : Nomal Printing Set\r\n|"
            "縮小ﾓｰﾄﾞの設定(Pctl_MINI_MODE) C1=0 X1=0\r\n|"
            "線種設定(Pctl_LT) X1=4 len=1.8\r\n|"
            "付加ﾗｲﾝ線種の設定(Pctl_TLINE_ATT) X1=T X2=1 X3=3\r\n|"
            "ﾌﾟﾘﾝﾀｰのﾘｾｯﾄｺﾏﾝﾄﾞ出力\r\n|");
}

}  // namespace
