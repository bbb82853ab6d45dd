// The SATO writer's bytes on tables made by hand: every command builder, the job start of
// both framings, the overlay and the label with its cut, texts (fonts, cells, pitch carry,
// vertical writing and its turned characters, blanks, user-defined characters, control
// bytes), every barcode kind with its data preparation and the refusals, boxes and rules.
// Each row's bytes are written out in full.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/qr_code.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdl/page.h"
#include "sato_internal.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();
const std::string STX = "\x02", ETX = "\x03";

// "A|V10|H20" -> ESC A ESC V10 ESC H20.
std::string E(const std::string& commands) { return paxtest::PrefixedCommands('\x1b', commands); }

class SatoBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::EscPageBuild(), &sato::SatoWriterOps());
    engine::ResetEngineStatus();
    sato::ResetSatoWriter();
    engine::Tables().page = engine::PageRecord{};
    g_bytes.clear();
  }
  void TearDown() override {
    engine::EngineTables& t = engine::Tables();
    t.text = {}, t.ftext = {}, t.box = {}, t.fbox = {}, t.line = {}, t.fline = {}, t.field = {};
    t.field_slot_start = nullptr, t.slot_count = 0;
    t.page = engine::PageRecord{};
    engine::State().pFieldBuff = nullptr, engine::State().slot_total = 0;
    backend_.Unregister();
    sato::ResetSatoWriter();
    engine::ResetEngineStatus();
  }
  // Settings of [MR410] (and [Barcode]), then the job start, whose bytes are dropped.
  void Start(const std::string& mr410 = "", const std::string& barcode = "") {
    home.WriteIni("QZREPORT.INI", "[MR410]\n" + mr410 + "[Barcode]\n" + barcode);
    sato::SatoWriterOps().STD_Init();
    Take();
  }
  std::string Take() {
    engine::FlushEscBuff();
    return backend_.Take();
  }
  // One label's inner bytes: opened as Page_Out opens it, then the pass.
  std::string InBlock(const std::function<void()>& pass) {
    sato::W().block_open = true;
    pass();
    return Take();
  }
  // Field tables of n fields with one slot each.
  void Fields(int n) {
    for (int i = 0; i < n; ++i) {
      fields_[i] = engine::FieldRecord{};
      fields_[i].Printable = 1, fields_[i].Keta = 40;
      fields_[i].TateBaiNum = fields_[i].TateBaiDen = fields_[i].YokoBaiNum =
          fields_[i].YokoBaiDen = 1;
      slot_start_[i] = i;
      slot_recs_[i] = engine::FieldSlot{};
      slot_recs_[i].str = texts_[i];
      texts_[i][0] = '\0';
      slots_[i] = &slot_recs_[i];
    }
    engine::EngineTables& t = engine::Tables();
    t.field.rec = fields_, t.field.count = t.field.cap = n;
    t.field_slot_start = slot_start_, t.slot_count = n;
    engine::State().pFieldBuff = slots_, engine::State().slot_total = n;
  }
  void Data(int i, const char* text) { snprintf(texts_[i], sizeof texts_[i], "%s", text); }

  paxtest::CaptureBackend backend_;
  engine::FieldRecord fields_[4];
  int32_t slot_start_[5] = {};
  engine::FieldSlot slot_recs_[4];
  engine::FieldSlot* slots_[4] = {};
  char texts_[4][700];
};

TEST_F(SatoBytes, EveryCommandBuilder) {
  struct Row {
    const char* name;
    std::function<void()> call;
    std::string bytes;
  } rows[] = {
      {"STX", [] { sato::Pctl_STX(); }, STX},
      {"ETX", [] { sato::Pctl_ETX(); }, ETX},
      {"JobClear", [] { sato::Pctl_JobClear(); }, E("*X")},
      {"FormClear", [] { sato::Pctl_FormClear(); }, E("*&")},
      {"FormStore", [] { sato::Pctl_FormStore(); }, E("&")},
      {"FormCall", [] { sato::Pctl_FormCall(); }, E("/")},
      {"Quantity", [] { sato::Pctl_Quantity(1); }, E("Q1")},
      {"LabelEnd", [] { sato::Pctl_LabelEnd(1); }, E("Q1|~1")},
      {"PrintRatio", [] { sato::Pctl_PrintRatio(2); }, E("#E2")},
      {"BasePoint", [] { sato::Pctl_BasePoint(1, 1); }, E("A3V1H1")},
      {"Pitch", [] { sato::Pctl_Pitch(0); }, E("P0")},
      {"VPos", [] { sato::Pctl_VPos(300); }, E("V300")},
      {"HPos", [] { sato::Pctl_HPos(7); }, E("H7")},
      // No sign: a place before the label's first dot is held at it.
      {"VPosBeforeTheLabel", [] { sato::Pctl_VPos(-38); }, E("V1")},
      {"HPosBeforeTheLabel", [] { sato::Pctl_HPos(0); }, E("H1")},
      {"Enlarge", [] { sato::Pctl_Enlarge(1, 12); }, E("L0112")},
      {"Rotate", [] { sato::Pctl_Rotate(3); }, E("%3")},
      {"KanjiHorz", [] { sato::Pctl_KanjiHorz("9", "B"); }, E("K9B")},
      {"KanjiVert", [] { sato::Pctl_KanjiVert("8", "D"); }, E("k8D")},
      {"KanjiCode", [] { sato::Pctl_KanjiCode(1); }, E("KC1")},
      {"Font24", [] { sato::Pctl_Font("24"); }, E("X24,1")},
      {"Font22", [] { sato::Pctl_Font("22"); }, E("X22,")},
      {"RuleBox", [] { sato::Pctl_RuleBox(4, 150, 300); }, E("FW0404V150H300")},
      {"RuleLineNegative", [] { sato::Pctl_RuleLine(1, 'H', -25); }, E("FW01H25")},
      {"BarEntry", [] { sato::Pctl_Bar_Ratio_Entry('0', 3, 9, 3, 9); }, E("BT003090309")},
      {"BarPrintNarrow", [] { sato::Pctl_Bar_Ratio_Print(3, 5, "A1A"); }, E("BW03005A1A")},
      {"BarPrintTall", [] { sato::Pctl_Bar_Ratio_Print(1, 1000, "A1A"); }, E("BW011000A1A")},
      {"Bar130", [] { sato::Pctl_Bar_Ratio_130('1', 1, 50, "*A*"); }, E("B101050*A*")},
      {"Bar120", [] { sato::Pctl_Bar_Ratio_120('2', 2, 60, "12"); }, E("D20206012")},
      {"Bar125", [] { sato::Pctl_Bar_Ratio_125('H', 3, 70, "1"); }, E("BDH030701")},
      {"Code128", [] { sato::Pctl_Bar_Code128(3, 80, ">I12"); }, E("BG03080>I12")},
      {"EscText", [] { sato::Pctl_EscText("X22,", "123"); }, E("X22,123")},
  };
  for (const Row& r : rows) {
    r.call();
    EXPECT_EQ(Take(), r.bytes) << r.name;
  }
  // The block builders frame with STX .. ETX unless the job is framed.
  sato::Pctl_BlockStart();
  sato::Pctl_BlockEnd();
  EXPECT_EQ(Take(), STX + E("A|Z") + ETX);
  sato::W().job_framed = true;
  sato::W().enlarge_v = 2;
  sato::Pctl_BlockStart();
  sato::Pctl_BlockEnd();
  EXPECT_EQ(Take(), E("A|Z"));
  EXPECT_EQ(sato::W().enlarge_v, 0);
}

TEST_F(SatoBytes, JobStartOfBothFramingsAndTheJobEnd) {
  struct Row {
    std::string ini, start, end;
  } rows[] = {
      {"ESC_STX_ETX=1\n", STX + E("A|*X|Z|A|A3V1H1|#E2|P0|Z"), ETX},
      {"", STX + E("A|A3V1H1|#E2|P0|Z") + ETX, ""},
      {"ESC_STX_ETX=2\nPrintRatio=5\n", STX + E("A|A3V1H1|#E5|P0|Z") + ETX, ""},
  };
  for (const Row& r : rows) {
    home.WriteIni("QZREPORT.INI", "[MR410]\n" + r.ini);
    sato::SatoWriterOps().D_JobEnd(0);  // the job start's call: nothing is open
    sato::SatoWriterOps().STD_Init();
    EXPECT_EQ(Take(), r.start) << r.ini;
    sato::SatoWriterOps().D_JobEnd(1);
    sato::SatoWriterOps().D_JobEnd(1);  // once closed, closed
    EXPECT_EQ(Take(), r.end) << r.ini;
  }
}

// The overlay only for a form with fixed objects; a label calls it and ends with its cut;
// a page part with nothing on it and no overlay sends nothing.
TEST_F(SatoBytes, OverlayLabelsAndTheirCuts) {
  const engine::WriterOps& w = sato::SatoWriterOps();
  Start();
  w.FormRegistStart();
  w.Page_Out();
  EXPECT_EQ(Take(), "");
  engine::FBoxRecord fbox{};
  fbox.X1 = 400, fbox.Y1 = 400, fbox.X2 = 800, fbox.Y2 = 600, fbox.LineWidth = 4;
  engine::Tables().fbox.rec = &fbox, engine::Tables().fbox.count = 1;
  w.FormRegistStart();
  EXPECT_EQ(Take(), STX + E("A|*&|Z") + ETX + STX + E("A|V300|H300|FW0404V150H300|&|Z") + ETX);
  w.Page_Out();
  EXPECT_EQ(Take(), STX + E("A|/|Q1|~0|Z") + ETX);

  const engine::VerbOverride& cut = w.verbs[0];
  ASSERT_EQ(cut.verb, engine::kVerbSATOCUT);
  struct Row {
    int cutter;
    std::string first, second;  // after "/{SATOCUT}/", then the label after it
  } rows[] = {{0, "~0", "~0"}, {1, "~1", "~0"}, {2, "~1", "~1"}, {3, "~1", "~0"}};
  for (const Row& r : rows) {
    Start("Cutter=" + std::to_string(r.cutter) + "\n");
    cut.run(engine::Command{});
    w.Page_Out();
    EXPECT_EQ(Take(), STX + E("A|/|Q1|" + r.first + "|Z") + ETX) << r.cutter;
    w.Page_Out();
    EXPECT_EQ(Take(), STX + E("A|/|Q1|" + r.second + "|Z") + ETX) << r.cutter;
  }
  // A framed job: no STX or ETX between blocks, one ETX at the end; the eject's reset block.
  Start("ESC_STX_ETX=1\n");
  w.Page_Out();
  w.D_Eject();
  w.D_JobEnd(1);
  EXPECT_EQ(Take(), E("A|/|Q1|~0|Z|A|*&|A3V1H1|P0|Z") + ETX);
}

// 1/400 to 300 dpi: 400 -> 300, 600 -> 450, 4 -> 3 (+1 for the width sent).
TEST_F(SatoBytes, BoxesAndRules) {
  engine::BoxRecord boxes[2]{};
  boxes[0].X1 = 400, boxes[0].Y1 = 400, boxes[0].X2 = 800, boxes[0].Y2 = 600,
  boxes[0].LineWidth = 4;
  boxes[1] = boxes[0];
  strcpy(boxes[1].Tsuzuri, "10");  // not on page part 2
  engine::LineRecord lines[5]{};
  auto line = [&](int i, int x1, int y1, int x2, int y2, int width) {
    lines[i].X1 = x1, lines[i].Y1 = y1, lines[i].X2 = x2, lines[i].Y2 = y2,
    lines[i].LineWidth = width;
  };
  line(0, 400, 400, 800, 400, 0);      // horizontal, width 0 sent as 01
  line(1, 800, 800, 400, 800, 4);      // right to left: from its left end
  line(2, 400, 800, 400, 400, 4);      // bottom to top: from its top end
  line(3, 400, 400, 800, 800, 4);      // slanted: no rule at all
  line(4, 1000, 1000, 1000, 1000, 4);  // a point: its position only
  engine::EngineTables& t = engine::Tables();
  t.box.rec = boxes, t.box.count = 2;
  t.line.rec = lines, t.line.count = 5;
  t.page.AdjustX = 40, t.page.AdjustY = -40;  // 30 and -30 dots
  engine::SetPageLoopPosition(1, 0);
  EXPECT_EQ(InBlock([] {
              sato::Write_BoxSATO();
              sato::Write_LineSATO();
            }),
            E("V270|H330|FW0404V150H300|V270|H330|FW01H300|V570|H330|FW04H300|V270|H330|FW04V300|"
              "V720|H780"));
  // Past the label's top left (positions start at 1): the box (-100, -100)-(400, 400), (-75,
  // -75) dots 375 apart, 4 thick, goes as the sides still on it, cut to the label (its top and
  // left sides lie wholly off it); the line from x -100 is cut to x 1, 299 dots of its 375; the
  // rule from y -300 to y -10 is wholly off the label and sends nothing.
  t.page.AdjustX = t.page.AdjustY = 0;
  boxes[0] = engine::BoxRecord{};
  boxes[0].X1 = -100, boxes[0].Y1 = -100, boxes[0].X2 = 400, boxes[0].Y2 = 400;
  boxes[0].LineWidth = 4;
  t.box.count = 1;
  line(0, -100, 400, 400, 400, 4);
  line(1, 600, -300, 600, -10, 4);
  t.line.count = 2;
  EXPECT_EQ(InBlock([] {
              sato::Write_BoxSATO();
              sato::Write_LineSATO();
            }),
            E("V300|H1|FW04H303|V1|H300|FW04V303|V300|H1|FW04H299"));
  // A box the part mask leaves out does not open the block.
  t.box.count = 0, t.line.count = 0;
  boxes[0] = boxes[1];
  t.box.count = 1;
  sato::W().block_open = false;
  sato::Write_BoxSATO();
  EXPECT_EQ(Take(), "");
  EXPECT_FALSE(sato::W().block_open);
  engine::SetPageLoopPosition(0, 0);
}

// A page line's detail log names its line end and drawing logic (Line tokens 3 and 8), which
// the printer has no command for; a form line's log names neither.
TEST_F(SatoBytes, LineLogsNameTheLineEndAndDrawingLogic) {
  engine::LineRecord line{};
  line.LineType = 2, line.LineWidth = 4, line.WidthDirect = 1, line.Spare3 = 3, line.Spare8 = 7;
  line.X1 = 400, line.Y1 = 400, line.X2 = 800, line.Y2 = 400;
  engine::FLineRecord fline{};
  fline.LineType = 1, fline.LineWidth = 2, fline.X1 = 100, fline.Y1 = 100, fline.X2 = 100,
  fline.Y2 = 500;
  engine::EngineTables& t = engine::Tables();
  t.line.rec = &line, t.line.count = 1;
  t.fline.rec = &fline, t.fline.count = 1;
  t.page.AdjustX = 40;
  paxtest::ToolResult py = paxtest::Cp932LogOf([this] {
    engine::State().trace_level = 16;  // the writer's detail log
    InBlock([] {
      sato::Form_Write_LineSATO();
      sato::Write_LineSATO();
    });
  });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out,
            "ﾌｫｰﾑ登録<Line> 座標[(140,100)-(140,500)] 幅[2:0] ﾊﾟﾀｰﾝ[1]\r\n|"
            "<Line> 座標[(440,400)-(840,400)] 幅[4:1] ﾊﾟﾀｰﾝ[2] 線端[3] 描画論理[7]\r\n|");
}

// Font 21 (size 40-55): a 17-dot cell per character, ESC L0101 first in a block (the pair is
// 0, 0 after ESC Z), a position pair and ESC X21, per character.
TEST_F(SatoBytes, TextsInOneByteAndKanjiFonts) {
  engine::TextRecord texts[1]{};
  engine::TextRecord& r = texts[0];
  r.X = 400, r.Y = 400, r.EndPos = 400, r.Size = 48;
  r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  strcpy(r.Text, "AB");
  engine::Tables().text.rec = texts, engine::Tables().text.count = 1;
  EXPECT_EQ(InBlock(sato::Write_TextSATO), E("L0101|V300|H300|X21,A|V300|H317|X21,B"));
  // A control byte in a text is a blank: a position pair and no character.
  strcpy(r.Text,
         "A\x1b"
         "B");
  sato::W().enlarge_v = sato::W().enlarge_h = 1;
  EXPECT_EQ(InBlock(sato::Write_TextSATO), E("V300|H300|X21,A|V300|H317|V300|H334|X21,B"));
  // A and a kanji, size 60: font 9, the kanji 24 wide, the A 12; a half-width blank sends
  // its position only, a full-width blank nothing; a user-defined character is the
  // full-width question mark.
  strcpy(r.Text, "A\x88\x9f \x81\x40\xF0\x40");
  r.Size = 60;
  EXPECT_EQ(InBlock(sato::Write_TextSATO),
            E("KC1|V300|H300|K9BA|V300|H312|K9B\x88\x9f|V300|H336|V300|H372|K9B\x81\x48|KC0"));
}

// Vertical font 9 at R 0: the kanji with ESC k, the prolonged sound mark (JIS 213C, 270
// degrees) turned: step 3, offsets (h, 0), ESC K and back to ESC %0 after it.
TEST_F(SatoBytes, VerticalTextTurnsItsTableCharacters) {
  engine::TextRecord texts[1]{};
  engine::TextRecord& r = texts[0];
  r.X = 400, r.Y = 400, r.EndPos = 400, r.Size = 60, r.Direction = 1;
  r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  strcpy(r.Text, "\x88\x9f\x81\x5b");
  engine::Tables().text.rec = texts, engine::Tables().text.count = 1;
  EXPECT_EQ(InBlock(sato::Write_TextSATO),
            E("L0101|KC1|V300|H300|k9B\x88\x9f|V324|H324|%3|K9B\x81\x5b|%0|KC0"));
}

// A remainder of 60000 per double-byte character: the carry a character's remainder makes is
// added to the next character's advance (after the 3rd, 5th, 6th, 8th and 10th). Eleven kanji
// written vertically in 270 dots: 6 dots over 10 gaps, e = 0 and f = 60000.
TEST_F(SatoBytes, PitchRemainderIsCarriedToTheNextCharacter) {
  engine::TextRecord texts[1]{};
  engine::TextRecord& r = texts[0];
  r.X = 400, r.Y = 400, r.EndPos = 400 + 360, r.Size = 60, r.Direction = 1;
  r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  std::string text;
  for (int i = 0; i < 11; ++i) text += "\x88\x9f";
  strcpy(r.Text, text.c_str());
  engine::Tables().text.rec = texts, engine::Tables().text.count = 1;
  const std::string bytes = InBlock(sato::Write_TextSATO);
  std::vector<int> v;
  for (size_t at = bytes.find("\x1bV"); at != std::string::npos; at = bytes.find("\x1bV", at + 1))
    v.push_back(atoi(bytes.c_str() + at + 2));
  ASSERT_EQ(v.size(), 11u);
  const std::vector<int> want = {24, 24, 25, 24, 25, 25, 24, 25, 24, 25};
  for (size_t i = 1; i < v.size(); ++i) EXPECT_EQ(v[i] - v[i - 1], want[i - 1]) << i;
}

TEST_F(SatoBytes, FieldTextCutOnACopyAtACharacterBoundary) {
  Fields(1);
  engine::FieldRecord& f = fields_[0];
  f.X = 400, f.Y = 400, f.EndPos = 400, f.Size = 60, f.Keta = 600;
  std::string text = "A";
  for (int i = 0; i < 300; ++i) text += "\x88\x9f";  // 601 bytes: the cut falls inside a kanji
  Data(0, text.c_str());
  sato::W().block_open = true;
  sato::D_FieldSubSATO(0, 0, 0);
  const std::string bytes = Take();
  EXPECT_EQ(std::string(texts_[0]), text);  // the slot is left as it was
  size_t kanji = 0;
  for (size_t at = bytes.find("K9B\x88\x9f"); at != std::string::npos;
       at = bytes.find("K9B\x88\x9f", at + 1))
    ++kanji;
  EXPECT_EQ(kanji, 255u);  // 1 + 255 x 2 = 511 bytes: the 256th kanji would pass 512
}

}  // namespace

namespace {

// The barcode of one field at (400, 800) 1/400 inch, 100 high: ESC V600, ESC H300, height 075.
struct BarRow {
  const char* name;
  std::string mr410, barcode;  // settings
  int kind;
  const char* data;
  bool turned;
  std::string bytes;  // after the position pair
  int status;
};

class SatoBarcodes : public SatoBytes {
 protected:
  std::string One(const BarRow& r) {
    Start(r.mr410, r.barcode);
    Fields(1);
    engine::FieldRecord& f = fields_[0];
    f.DataStyle = 2, f.ZenFont = r.kind, f.X = 400, f.Y = 800, f.Size = 100;
    f.Direction = r.turned ? 1 : 0;
    Data(0, r.data);
    engine::ResetEngineStatus();
    sato::W().block_open = true;
    sato::BarcodeLM();
    return Take();
  }
};

TEST_F(SatoBarcodes, EveryKindWithItsPreparedDataAndCommand) {
  const BarRow rows[] = {
      // NW-7 with the defaults: start and stop A, ESC BT with 3 and 9 dots, magnification 1.
      {"nw7", "", "", 10, "1234", false, E("V600|H300|BT003090309|BW01075A1234A"), 0},
      {"nw7 stop kept", "", "", 10, "c12d", false, E("V600|H300|BT003090309|BW01075C12D"), 0},
      {"nw7 ratio 120", "Nw7Def=1\nBarRatio=120\n", "", 10, "1234", false,
       E("V600|H300|D00107"
         "5A1234A"),
       0},
      {"code39 125", "C39Def=1\nBarRatio=125\n", "", 11, "AB", false, E("V600|H300|BD101075*AB*"),
       0},
      {"nw7 checked", "", "Check=1\n", 10, "1234", false, E("V600|H300|BT003090309|BW01075A1234A"),
       0},
      {"code39 checked keeps one pair", "", "Check=1\n", 12, "*AB*", false,
       E("V600|H300|BT103090309|BW01075*AB*"), 0},
      {"itf odd", "ITFDef=1\n", "", 15, "123", false, E("V600|H300|B2010750123"), 0},
      {"code128 12345", "", "", 16, "12345", false, E("V600|H300|BG03075>I1234>D5"), 0},
      {"code128 set B with digits", "C128Def=1\n", "", 16, "AB1234", false,
       E("V600|H300|BG01075>HAB>C1234"), 0},
      {"code128 own start", "", "", 16, ">hAB", false, E("V600|H300|BG03075>HAB"), 0},
      {"jan13 12 digits", "", "", 13, "490123456789", false,
       E("V600|H300|B303075"
         "4901234567894"),
       0},
      {"jan13 ratio 120 readable", "BarRatio=120\n", "", 13, "4901234567894", false,
       E("V600|H300|D303075"
         "4901234567894|X22,4901234567894"),
       0},
      {"jan8 7 digits", "JANDef=1\n", "", 14, "4912345", false,
       E("V600|H300|B401075"
         "49123456"),
       0},
      {"upc-a 10 digits readable", "BarRatio=120\nBarBairitsu=2\n", "", 14, "1234567890", false,
       E("V600|H300|DH04075"
         "01234567890|OB012345678905"),
       0},
      {"upc-e at 120 still 1:3", "BarRatio=120\n", "", 14, "123456", false,
       E("V600|H300|BE03075123456"), 0},
      // Turned at Angle 90: y grows by the length, 95 modules x 3; at 270 x grows by the height.
      {"jan13 turned 90", "", "", 13, "4901234567894", true,
       E("V885|H300|%1|B303075"
         "4901234567894|%0"),
       0},
      {"jan13 turned 270", "", "Angle=270\n", 13, "4901234567894", true,
       E("V600|H375|%3|B303075"
         "4901234567894|%0"),
       0},
      // No symbol: a short JAN-8 (-75) and a kind without a command (-73) send their place,
      // turned too, and no command; a control byte (Check off) sends nothing.
      {"jan8 five digits", "", "", 14, "12345", false, E("V600|H300"), paxabi::kBarcodeDigits},
      {"jan8 five digits turned 270", "", "Angle=270\n", 14, "12345", true, E("V600|H375|%3|%0"),
       paxabi::kBarcodeDigits},
      {"postal kind", "", "", 19, "1234567", false, E("V600|H300"),
       paxabi::kBarcodeOutsideStandard},
      {"escape in data", "", "", 11,
       "A\x1b"
       "B",
       false, "", paxabi::kBarcodeOutsideStandard},
  };
  for (const BarRow& r : rows) {
    EXPECT_EQ(One(r), r.bytes) << r.name;
    EXPECT_EQ(engine::EngineStatus(), r.status) << r.name;
  }
}

// The barcode pass logs only under the writer's detail log (bit 4 of "/{DBGM"): another
// debug level logs none of its lines, 16 logs them from the pass's start to the command.
TEST_F(SatoBarcodes, LogsOnlyUnderTheDetailLog) {
  for (int level : {5, 16}) {
    SCOPED_TRACE(level);
    paxtest::CapturedLog().clear();
    engine::SetEngineLogSink(paxtest::CaptureLogLine);
    const BarRow row{"jan13", "", "", 13, "490123456789", false, "", 0};
    engine::State().trace_level = level;
    One(row);
    engine::State().trace_level = 0;
    engine::SetEngineLogSink(nullptr);
    const std::string& log = paxtest::CapturedLog();
    for (const char* line : {"SATO <BarcodeLM> Start\r\n", "Barcode Kind=JAN13 or JAN8\r\n",
                             "Barcode Kind=JAN13, Barcode Data + C/D=[4901234567894]\r\n",
                             "Pctl_Bar_Ratio_130  kind=[3], magnification=[3], height=[75], "
                             "data=[4901234567894]\r\n"})
      EXPECT_EQ(log.find(line) != std::string::npos, level == 16) << line;
    if (level == 5) {
      EXPECT_EQ(log.find("Barcode"), std::string::npos) << log;
    }
  }
}

// Lengths of the turned ratio kinds: NW-7 "A1A" at defaults (ns 3, ws 9, nb 3, wb 9): A is
// 3 nb + wb + ns + 2 ws = 39, 1 is 3 nb + wb + ws + 2 ns = 33, gaps 2 x 3: 117.
TEST_F(SatoBarcodes, TurnedRatioKindsMoveByTheirLength) {
  const BarRow rows[] = {
      {"nw7", "", "", 10, "1", true, E("V717|H300|%1|BT003090309|BW01075A1A|%0"), 0},
      // ITF "12" at 1:3 fixed (n 1, w 3): (3 + 6 + 3 + 6) + 3 + 3 + 3 = 27, magnification 2.
      {"itf", "ITFDef=1\nBarBairitsu=2\n", "", 15, "12", true,
       E("V654|H300|%1|B202075"
         "12|%0"),
       0},
      // CODE128 ">I12": 2 symbols, ((2 + 1) x 11 + 13) x 3 = 138.
      {"code128", "", "", 16, "12", true, E("V738|H300|%1|BG03075>I12|%0"), 0},
  };
  for (const BarRow& r : rows) EXPECT_EQ(One(r), r.bytes) << r.name;
}

TEST(SatoCheckDigit, ModuloTenWithTheRightmostDigitWeightedThree) {
  EXPECT_EQ(sato::AddJanCheckDigit("490123456789"), "4901234567894");
  EXPECT_EQ(sato::AddJanCheckDigit("4912345"), "49123456");
  EXPECT_EQ(sato::AddJanCheckDigit("01234567890"), "012345678905");
  EXPECT_EQ(sato::AddJanCheckDigit("0000000"), "00000000");
}

}  // namespace

namespace {

engine::CreateQRCodeFn FailingQrLoad(int* error) {
  *error = 126;  // the module was not found
  return nullptr;
}
void NoQrUnload() {}
const engine::QrLibraryBinding kNoQrLibrary{&FailingQrLoad, &NoQrUnload};

// The QR step of repeated copies loads the QR library as the page printers' does: a library
// that cannot load is -31; nothing of a QR object reaches the printer either way.
TEST_F(SatoBytes, QrStepReportsALibraryThatCannotLoadAndSendsNothing) {
  const engine::WriterOps& w = sato::SatoWriterOps();
  ASSERT_NE(w.QrCopyStep, nullptr);
  engine::QRCodeRecord qr{};
  qr.X = 400, qr.Y = 400, qr.Width = 400, qr.Height = 400;
  engine::Tables().qrcode.rec = &qr, engine::Tables().qrcode.count = 1;
  engine::SetQrLibraryBinding(&kNoQrLibrary);
  w.QrCopyStep();
  EXPECT_EQ(engine::EngineStatus(), paxabi::kPictureOpen);
  EXPECT_EQ(Take(), "");
  engine::SetQrLibraryBinding(nullptr);
  engine::Tables().qrcode = {};
}

}  // namespace

namespace {

// Where a turned or vertical text's characters land, read back by the decoder: whatever the
// angle, the first character's cell starts at the object's point (the offsets move the
// printer's point to the corner the turn hangs from), and the cells follow one another along
// x (horizontal writing) or y (vertical writing) without overlapping.
TEST_F(SatoBytes, TurnedAndVerticalTextsStartAtTheirPoint) {
  struct Row {
    const char* name;
    const char* text;
    int size, direction, angle;
  } rows[] = {
      {"font 22 at 0", "AB", 60, 0, 0},
      {"font 22 at 90", "AB", 60, 0, 90},
      {"font 22 at 180", "AB", 60, 0, 180},
      {"font 22 at 270", "AB", 60, 0, 270},
      {"kanji at 90", "\x88\x9f\x88\x9f", 60, 0, 90},
      {"kanji at 270", "\x88\x9f\x88\x9f", 60, 0, 270},
      {"vertical kanji", "\x88\x9f\x88\x9f", 60, 1, 0},
  };
  for (const Row& r : rows) {
    engine::TextRecord texts[1]{};
    engine::TextRecord& t = texts[0];
    t.X = 400, t.Y = 400, t.EndPos = 400, t.Size = r.size, t.Direction = r.direction;
    t.Rotation = r.angle;
    t.TateBaiNum = t.TateBaiDen = t.YokoBaiNum = t.YokoBaiDen = 1;
    strcpy(t.Text, r.text);
    engine::Tables().text.rec = texts, engine::Tables().text.count = 1;
    sato::ResetSatoWriter();
    sato::W().block_open = true;
    sato::Write_TextSATO();
    const std::string label = STX + E("A") + Take() + E("Q1|~0|Z") + ETX;
    pdl::Decoded d = pdl::DecodeSato(label);
    ASSERT_TRUE(d.ok()) << r.name << ": " << d.error << " at " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u) << r.name;
    const std::vector<pdl::Cell>& c = d.pages[0].cells;
    ASSERT_EQ(c.size(), 2u) << r.name;
    EXPECT_EQ(c[0].x, 300) << r.name;
    EXPECT_EQ(c[0].y, 300) << r.name;
    if (r.direction)
      EXPECT_EQ(c[1].y, c[0].y + c[0].height) << r.name;
    else
      EXPECT_EQ(c[1].x, c[0].x + c[0].width) << r.name;
    EXPECT_EQ(c[1].y == c[0].y || c[1].x == c[0].x, true) << r.name;
  }
  engine::Tables().text = {};
}

}  // namespace
