// The RPDL writer's bytes, operation by operation, on tables made by hand: the worked examples
// of the primitives, box shapes, trays and the custom size, duplex and binding margins, banner
// trays, the job definition with the deterministic clock, and the safe forms of values the
// tables do not hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "rpdl_internal.h"
#include "testing/byte_capture.h"
#include "testing/capture_backend.h"
#include "testing/temp_home.h"
#include "writercommon/clock.h"

namespace {

std::string& g_bytes = paxtest::CapturedBytes();

std::string E(const std::string& s) { return "\x1b\x12" + s; }
const std::string kEscBlank = "\x1b ";

class RpdlBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    backend_.Register(engine::EscPageBuild(), &rpdl::RpdlWriterOps());
    rpdl::ResetRpdlWriter();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    engine::Job().overrides = engine::JobOverrides{};
    wc::SetDeterministic(true);
    g_bytes.clear();
  }
  void TearDown() override {
    engine::Tables().page = engine::PageRecord{};
    backend_.Unregister();
    rpdl::ResetRpdlWriter();
    wc::SetDeterministic(false);
  }
  void Init(const std::string& ini = "", const std::string& trays = "") {
    home.WriteIni("QZREPORT.INI", "[SpoolMode]\nMode=1\n" + ini);
    if (!trays.empty()) home.WriteIni("QZRSRCDV.INI", "[RPDL]\n" + trays);
    ASSERT_EQ(rpdl::RpdlWriterOps().InitPrinterXXXX(), 1);
    g_bytes.clear();
  }
  std::string Take() {
    engine::FlushEscBuff();
    return backend_.Take();
  }
  // A printable Text of 10 pt at 1/1 at (x, y) with no extent (no added pitch), in tables
  // allocated for one.
  engine::TextRecord& OneText(int x, int y, const char* text) {
    engine::FormCounts counts{};
    counts.Text = 1;
    EXPECT_TRUE(engine::AllocFormTables(counts));
    auto& t = engine::Tables().text;
    engine::TextRecord& r = t.rec[t.count++];
    r = engine::TextRecord{};
    r.Printable = 1, r.Size = 100, r.TateBaiNum = 1, r.TateBaiDen = 1, r.YokoBaiNum = 1,
    r.YokoBaiDen = 1;
    r.X = x, r.Y = y, r.EndPos = x;
    snprintf(r.Text, sizeof r.Text, "%s", text);
    return r;
  }
  paxtest::CaptureBackend backend_;
};

TEST_F(RpdlBytes, TextModePrimitives) {
  Init();
  struct Row {
    std::function<void()> op;
    std::string bytes;
  };
  const int none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int bold_meido[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  const Row rows[] = {
      {[] { rpdl::Pctl_POS(100, -20); }, E("H100 ") + E("V-20 ")},
      {[] { rpdl::Pctl_PITCH(3); }, "\x1b\x1f\x04"},
      {[] { rpdl::Pctl_PITCH(125); }, "\x1b\x1f\x7e"},
      {[] { rpdl::Pctl_PITCH(200); }, "\x1b\x1f\x82\x4b"},
      // A negative pitch is sent as 0.
      {[] { rpdl::Pctl_PITCH(-5); }, std::string("\x1b\x1f\x01", 3)},
      {[] { rpdl::Pctl_BAI(2, 1, 3, 2, 0); }, E("X1,2,1,2 ")},
      // Ratios with 0 and below 1 are sent as 1.
      {[] { rpdl::Pctl_BAI(0, 0, 1, 2, 0); }, E("X1,1,1,1 ")},
      {[] { rpdl::Pctl_KAITEN(90); }, E("F90,1 ") + E("F90 ")},
      {[&] { rpdl::Pctl_DEC(1, bold_meido); }, "\x1bX\x1bO" + E("W2,2 ")},
      {[&] { rpdl::Pctl_DEC(1, bold_meido); }, ""},  // unchanged: nothing
      {[&] { rpdl::Pctl_DEC(0, none); }, E("W0,0 ")},
      {[] { rpdl::Pctl_MINI_MODE(2); }, E("YM,5 ")},
      {[] { rpdl::Pctl_MINI_MODE(5); }, ""},
      {[] { rpdl::Pctl_MINI_MODE(9); }, ""},
      {[] { rpdl::Pctl_KANJIIN(90, 0, 0); }, "\x1bK" + E("F90,1 ") + E("F90 ")},
      {[] { rpdl::Pctl_KANJIOUT(0, 0, 0, 0, 0); }, "\x1bN"},
      {[] { rpdl::Pctl_TATE_ON(); }, E("&4 ")},
      {[] { rpdl::Pctl_RPDL(); }, E("!1,1@R00") + kEscBlank},
      {[] { rpdl::Pctl_EmulationSelect(8); }, E("!1,1@RPS") + kEscBlank},
      {[] { rpdl::Pctl_EmulationSelect(11); }, ""},
      {[] { rpdl::Pctl_ZAHYO_UNIT(1); }, E("#1 ")},
      {[] { rpdl::Pctl_SYOTAI_POINT(1, 105, 0, 0); }, E("CZ,M,1050,1050@") + "GOTHIC" + kEscBlank},
      {[] { rpdl::Pctl_SYOTAI_POINT(0, 72, 6, 0); },
       E("CZ,M,720,720@") + "CHUMINCYO" + kEscBlank + E("CA,R,432,720@") + "OCR B" + kEscBlank},
      {[] { rpdl::Pctl_SYOTAI_POINT(0, 100, 4, 0); },
       E("CZ,M,1000,1000@") + "CHUMINCYO" + kEscBlank + E("CA,M,250,1000@") + "BOLD FACE PS" + kEscBlank},
      {[] { rpdl::Pctl_SYOTAI_POINT(0, 100, 5, 0); }, E("CZ,M,1000,1000@") + "CHUMINCYO" + kEscBlank},
  };
  for (const Row& r : rows) {
    r.op();
    EXPECT_EQ(Take(), r.bytes);
  }
}

// [TAVEL] Courier outside the table keeps COURIER 10.
TEST_F(RpdlBytes, AnkFaceOfTheCourierSetting) {
  for (const char* courier : {"3", "9"}) {
    SCOPED_TRACE(courier);
    rpdl::ResetRpdlWriter();
    Init(std::string("[TAVEL]\nCourier=") + courier + "\n");
    rpdl::Pctl_SYOTAI_POINT(0, 100, 1, 0);
    EXPECT_EQ(Take(), E("CZ,M,1000,1000@") + "CHUMINCYO" + kEscBlank + E("CA,M,500,1000@") +
                          (courier[0] == '3' ? "LETTER GOTHIC 15" : "COURIER 10") + kEscBlank);
  }
}

TEST_F(RpdlBytes, VectorPrimitivesAndBoxShapes) {
  Init();
  struct Row {
    std::function<void()> op;
    std::string bytes;
  };
  const Row rows[] = {
      {[] { rpdl::G_Segment(1, 2, 3, 4); }, "MA1,2;PA3,4;"},
      {[] { rpdl::Pctl_LINE_ATT(2, 3, 0); }, "LT2;LW4;"},
      {[] { rpdl::Pctl_LINE_ATT(0, 40, 0); }, "LT0;LW1;"},  // out of the width table
      {[] { rpdl::Pctl_LINE_ATT(0, 12, 1); }, "LT0;LW12;"},
      {[] { rpdl::Pctl_PS(1, 0); }, "PS5,64,1;"},
      {[] { rpdl::Pctl_PS(6, 0); }, "PS1,7,2;"},
      {[] { rpdl::Pctl_PS(17, 50); }, "PS5,32,1;"},
      {[] { rpdl::Pctl_PS(17, 100); }, "PS5,1,1;"},
      {[] { rpdl::Pctl_PS(23, 0); }, "PS1,56,1;"},
      {[] { rpdl::Pctl_PS(40, 0); }, "PS1,40,1;"},
      {[] { rpdl::Pctl_EM(3, 2); }, "EM1,2;"},
      {[] { rpdl::G_Rect(0, 0, 100, 50, 15, 10); }, "CN10;MA0,0;RA100,50;CN;"},
      {[] { rpdl::G_Rect(0, 0, 100, 50, 15, 40); }, "CN25;MA0,0;RA100,50;CN;"},
      {[] { rpdl::G_Rect(0, 0, 100, 50, 3, 10); }, "MA0,0;RA100,50;"},
      {[] { rpdl::G_RoundFrame(0, 0, 100, 50, 1, 10); },
       "MA0,10;AA10,10,-90;PA90,0;PA100,0,100,40;PA100,50,10,50;PA0,50,0,10;"},
      {[] { rpdl::G_RoundPaint(0, 0, 100, 50, 15, 10, 1, 3); },
       "EM1,0;MA0,10;FA10,10,-90;RA90,50;MA90,0;FA90,10,-90;RA0,40;MA100,40;FA90,40,-90;MA10,50;"
       "FA10,40,-90;EM1,3;"},
      {[] { rpdl::G_RoundShape(0, 0, 100, 50, 2, 10); },
       "MA0,10;GA0,0,90,0,100,10,100,40,100,50,10,50,0,50,0,10;"},
  };
  for (const Row& r : rows) {
    r.op();
    EXPECT_EQ(Take(), r.bytes);
  }
}

TEST_F(RpdlBytes, TraysAndTheCustomSize) {
  // No [RPDL] section: tray 2 is device 2, the printer's tray 3.
  Init();
  EXPECT_EQ(rpdl::GetPaperSource(2), 2);
  rpdl::Pctl_DIR_HOPPER(0, 2, 2, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19" "3" + E("D1 ") + E("#1 "));
  rpdl::Pctl_DIR_HOPPER(0, 8, 2, 2100, 2970);
  EXPECT_EQ(Take(), "\x1b\x19" "3" + E("?52100,2970") + kEscBlank + E("D1 ") + E("#1 "));
  // A custom size that leaves its measures empty is fanfold paper, 381 mm by 11 inches, not a
  // page of no size; one measure given keeps it.
  rpdl::Pctl_DIR_HOPPER(0, 8, 2, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19" "3" + E("?53810,2794") + kEscBlank + E("D1 ") + E("#1 "));
  rpdl::Pctl_DIR_HOPPER(0, 8, 2, 2100, 0);
  EXPECT_EQ(Take(), "\x1b\x19" "3" + E("?52100,2794") + kEscBlank + E("D1 ") + E("#1 "));
  // A size past the table prints on A4, landscape.
  rpdl::Pctl_DIR_HOPPER(1, 12, 0, 0, 0);
  EXPECT_EQ(Take(), E("5@A4R") + kEscBlank + E("5@A4") + kEscBlank + E("D2 ") + E("#1 "));
  // The fourth key holds 9: stored as 0, the paper chosen by its size.
  rpdl::ResetRpdlWriter();
  Init("", "PaperDev0=1\nPaperDev1=-1\nPaperDev2=6\nPaperDev3=9\n");
  EXPECT_EQ(rpdl::GetPaperSource(3), 0);
  EXPECT_EQ(rpdl::GetPaperSource(7), 7);
  rpdl::Pctl_DIR_HOPPER(0, 2, 3, 0, 0);
  EXPECT_EQ(Take(), E("5@A4R") + kEscBlank + E("5@A4") + kEscBlank + E("D1 ") + E("#1 "));
  rpdl::Pctl_DIR_HOPPER(0, 2, 1, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19T" + E("D1 ") + E("#1 "));
  rpdl::Pctl_DIR_HOPPER(0, 5, 2, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19M" + E("52@B4R") + kEscBlank + E("52@B4") + kEscBlank + "\x1b\x19M" +
                        E("D1 ") + E("#1 "));
  // MachineKind 1: the device number as it is; 6 and -1 are tray 1.
  rpdl::ResetRpdlWriter();
  Init("[TAVEL]\nMachineKind=1\nZahyoCom=1\n", "PaperDev0=1\nPaperDev1=-1\n");
  rpdl::Pctl_DIR_HOPPER(0, 2, 0, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19" "1" + E("D1 "));
  rpdl::Pctl_DIR_HOPPER(0, 2, 1, 0, 0);
  EXPECT_EQ(Take(), "\x1b\x19" "1" + E("D1 "));
}

TEST_F(RpdlBytes, DuplexAndBindingMargins) {
  Init("[TAVEL]\nNewDuplex=0\n");
  rpdl::Pctl_DUPLEX(3, 20);
  EXPECT_EQ(Take(), E("YA06,2 ") + E("YA03,3 ") + E("YK,7 "));
  rpdl::Pctl_DUPLEX(1, 10);
  EXPECT_EQ(Take(), E("YA06,2 ") + E("YA03,1 ") + E("YL,3 "));
  rpdl::Pctl_DUPLEX(0, 10);
  EXPECT_EQ(Take(), E("YA06,1 ") + E("YK,1 ") + E("YL,1 "));
  struct Row {
    int mode, margin, pages;
    std::string bytes;
  };
  const Row rows[] = {
      {1, 10, 0, E("?P0,283") + kEscBlank}, {1, 10, 1, E("?P0,-283") + kEscBlank},
      {2, 10, 1, E("?P-283,0") + kEscBlank}, {3, 10, 1, E("?P283,0") + kEscBlank},
      {3, 10, 2, E("?P-283,0") + kEscBlank}, {0, 10, 1, E("?P0,0") + kEscBlank},
      {4, 10, 1, ""},
  };
  for (const Row& r : rows) {
    rpdl::Pctl_BIND_MARGIN(r.mode, r.margin, r.pages);
    EXPECT_EQ(Take(), r.bytes) << r.mode << " " << r.pages;
  }
}

TEST_F(RpdlBytes, FinishingAndBannerTrays) {
  Init();
  struct Row {
    std::function<void()> op;
    std::string bytes;
  };
  const Row rows[] = {
      {[] { rpdl::Pctl_OUTBIN(0); }, E("80 ")},
      {[] { rpdl::Pctl_OUTBIN(12); }, E("8M,,2 ")},
      {[] { rpdl::Pctl_OUTBIN(21); }, E("8I,,0 ")},
      {[] { rpdl::Pctl_OUTBIN(5); }, ""},
      {[] { rpdl::Pctl_STAPLE(4); }, E("?O22,0,15") + kEscBlank},
      {[] { rpdl::Pctl_STAPLE(10); }, E("?O22,1,3") + kEscBlank},
      {[] { rpdl::Pctl_STAPLE(12); }, ""},
      {[] { rpdl::Pctl_SORT(2); }, E("?O12") + kEscBlank},
      {[] { rpdl::Pctl_PUNCH(1); }, E("?O32,0") + kEscBlank},
      {[] { rpdl::Pctl_OPTION(1); }, E("6,,1 ")},
      {[] { rpdl::Pctl_SetBannerTray(7, 2); }, "\x1b\x19T"},
      {[] { rpdl::Pctl_SetBannerTray(3, 2); }, "\x1b\x19" "3"},
      {[] { rpdl::Pctl_SetBannerTray(6, 15); },
       "\x1b\x19M" + E("52@A4R") + kEscBlank + E("52@A4") + kEscBlank + "\x1b\x19M"},
  };
  for (const Row& r : rows) {
    r.op();
    EXPECT_EQ(Take(), r.bytes);
  }
}

TEST_F(RpdlBytes, JobDefinitionsInOneSecondGetIdsOfTheirOwn) {
  Init();
  const wc::LocalTime t = wc::Now();
  char id[16];
  snprintf(id, sizeof id, "%02d%02d%02d", t.hour, t.minute, t.second);
  const std::string tail = "\x1b@\x1b@\x1b@\x1b@\x1b@" + kEscBlank;
  rpdl::Pctl_JOB_DEF(0);
  EXPECT_EQ(Take(), E("?JS@") + id + "00" + tail);
  rpdl::Pctl_JOB_DEF(1);
  EXPECT_EQ(Take(), E("?JE@") + id + "00" + tail);
  rpdl::Pctl_JOB_DEF(0);
  const std::string second = Take();
  EXPECT_EQ(second, E("?JS@") + id + "01" + tail);
  EXPECT_EQ(second.size(), 26u);
}

TEST_F(RpdlBytes, ImagesPlainAndCompressed) {
  uint8_t rows[4] = {0xFF, 0xF0, 0x00, 0x00};
  uint8_t* blocks[2] = {rows, rows + 2};
  // 12 pixels wide: 2 bytes a row; two blocks of one row at (400, 800) / 400 inch. The second
  // block's top is the first's plus one row's step, 1.8 / 720 inch truncated: 1441.
  Init();
  rpdl::Pctl_ImagePut(400, 800, 12, 2, blocks, 2, 2, 2);
  EXPECT_EQ(Take(), E("G3,12,2,1,1,720,1440@") + std::string("\xff\xf0\x00\x00", 4));
  rpdl::ResetRpdlWriter();
  Init("[TAVEL]\nImgCompress=1\n");
  rpdl::Pctl_ImagePut(400, 800, 12, 2, blocks, 2, 2, 2);
  EXPECT_EQ(Take(), E("G3,12,1,1,2,720,1440,2@") + "\xff\xf0" + E("G3,12,1,1,2,720,1441,3@") +
                        std::string("\x00\x00\x02", 3));
  rpdl::Pctl_ImagePut(0, 0, 12, 2, blocks, 1, 4, 4);
  EXPECT_EQ(Take(), E("G3,12,2,1,2,0,0,5@") + std::string("\xff\xf0\x00\x00\x02", 5));
}

// Blocks met again go out packed as the first time, and a block that differs in one byte (or
// only in its length) is packed for its own bytes: 300-byte rows of runs and changes.
TEST_F(RpdlBytes, RepeatedBlocksArePackedForTheirOwnBytes) {
  std::vector<uint8_t> a(300), b, c;
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i / 3 % 5 == 0 ? 0xFF : i);
  b = a, b[299] ^= 0x01;
  c = std::vector<uint8_t>(a.begin(), a.end() - 8);
  Init("[TAVEL]\nImgCompress=1\n");
  for (const std::vector<uint8_t>* rows : {&a, &b, &a, &c, &b}) {
    uint8_t* block = const_cast<uint8_t*>(rows->data());
    const int n = static_cast<int>(rows->size());
    rpdl::Pctl_ImagePut(0, 0, 8, n, &block, 1, n, n);
    const std::vector<uint8_t> packed = rpdl::CompressImageRuns(rows->data(), rows->size());
    EXPECT_EQ(Take(),
              E("G3,8," + std::to_string(n) + ",1,2,0,0," + std::to_string(packed.size()) + "@") +
                  std::string(packed.begin(), packed.end()))
        << n;
  }
}

// A 2400 x 500 picture at y 201 / 400 inch, in blocks as the engine cuts them (109 rows of 300
// bytes, 32,700 bytes, then 64 rows): each compressed block's top is the running sum of the
// truncated single-precision steps from the picture's top, 362 / 720 inch. At 400 dpi a
// 109-row step is 109 / 400 x 720 = 196.2, so 196: block 5 at 362 + 4 x 196 = 1146 (its rows'
// exact depth would give 1147). At 240 dpi a step is 109 / 240 x 720 = 327.
TEST_F(RpdlBytes, CompressedBlockTopsAreTheRunningSumOfTruncatedSteps) {
  struct Case {
    const char* name;
    const char* ini;
    std::vector<int> tops;
  };
  const Case cases[] = {
      {"400 dpi", "[TAVEL]\nImgCompress=1\n", {362, 558, 754, 950, 1146}},
      {"240 dpi", "[TAVEL]\nImgCompress=1\nDensity=1\n", {362, 689, 1016, 1343, 1670}},
  };
  constexpr int kWidth = 2400, kHeight = 500, kRowBytes = kWidth / 8, kRows = 109;
  std::vector<uint8_t> picture(static_cast<size_t>(kRowBytes) * kHeight, 0x55);
  std::vector<uint8_t*> blocks;
  for (int row = 0; row < kHeight; row += kRows) blocks.push_back(&picture[row * kRowBytes]);
  const int last = (kHeight - kRows * (static_cast<int>(blocks.size()) - 1)) * kRowBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rpdl::ResetRpdlWriter();
    Init(c.ini);
    rpdl::Pctl_ImagePut(0, 201, kWidth, kHeight, blocks.data(), static_cast<int>(blocks.size()),
                        last, kRows * kRowBytes);
    const std::string out = Take();
    std::vector<int> tops;
    for (size_t at = out.find(E("G3,")); at != std::string::npos; at = out.find(E("G3,"), at + 1)) {
      int w = 0, h = 0, x = 0, y = 0, n = 0;
      ASSERT_EQ(sscanf(out.c_str() + at + 2, "G3,%d,%d,1,2,%d,%d,%d@", &w, &h, &x, &y, &n), 5);
      EXPECT_EQ(h, tops.size() < 4 ? kRows : kHeight - 4 * kRows);
      tops.push_back(y);
    }
    EXPECT_EQ(tops, c.tops);
  }
}

// A text of single-byte characters, ANK face 0: ESC "{", each byte with a position after all
// but the last, ESC "}", CR. Zero ratios print at 1/1; control bytes go as blanks.
TEST_F(RpdlBytes, TextsRunsAndBadValues) {
  Init();
  engine::TextRecord& r = OneText(100, 200, "AB");
  rpdl::TextsOut();
  std::string out = Take();
  // 10 pt at 400 dpi: the cell is 55 dots, a half cell 27; x = 100 + 27 / 2.
  const size_t at = out.find(E("H113 ") + E("V244 "));
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at + 14), "\x1b{A" + E("H140 ") + "B\x1b}\r");
  // Zero ratios, an ANK face past the table, a control byte in the text.
  r.TateBaiNum = 0, r.TateBaiDen = 0, r.YokoBaiNum = 3, r.YokoBaiDen = 0, r.HanFont = 9;
  strcpy(r.Text, "A\x1b\x12" "7D ");
  rpdl::TextsOut();
  out = Take();
  EXPECT_NE(out.find("\x1b{A" + E("H140 ") + " "), std::string::npos) << out;
  EXPECT_EQ(out.find("\x12" "7D"), std::string::npos) << out;
  engine::FreeFormTables();
}

// User-defined characters (0xF0 to 0xF9 leads) are never sent as text; IBM-extension leads
// (0xED to 0xEF, 0xFA to 0xFC) are so only without [TAVEL] UseIbmExt.
TEST_F(RpdlBytes, UserDefinedAndIbmExtensionCharactersAreNotText) {
  const struct Row {
    const char* ini;
    const char* text;
    bool as_text;
  } rows[] = {
      {"", "\xED\x40", true},
      {"[TAVEL]\nUseIbmExt=1\n", "\xED\x40", false},
      {"[TAVEL]\nUseIbmExt=1\n", "\xFA\x40", false},
      {"", "\xF0\x40", false},
      {"", "\x88\xEA", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.ini) + " " + std::to_string(static_cast<unsigned char>(r.text[0])));
    rpdl::ResetRpdlWriter();
    Init(r.ini);
    OneText(100, 200, r.text);
    rpdl::TextsOut();
    const std::string out = Take();
    EXPECT_EQ(out.find(r.text) != std::string::npos, r.as_text);
    engine::FreeFormTables();
  }
}

// Printer-pitch mode: a Text whose printer-pitch flag is set (its kept token 28) with the pitch
// value 10 (token 29), 10 pt at 400 dpi (the cell 55 dots high, a half cell 27, a full one 54,
// the baseline 44 below y): the start offset is -p / 2 = -5 before a single-byte character and
// -p = -10 before a double-byte one; ESC US tells the printer its kanji pitch full + 2p = 74
// and its ANK pitch half + p = 37 (the byte is the pitch + 1), and no position goes between
// the characters; both pitches go back to 0 after the string. An item that would start left
// of the page, and any item at 240 dpi, prints without the mode, its positions between the
// characters.
TEST_F(RpdlBytes, PrinterPitchMode) {
  const std::string on = "\x1b\x1f" "K" "\x1bN" "\x1b\x1f" "&" "\x1bK";
  const std::string off = "\x1b\x1f\x01\x1bN\x1b\x1f\x01\x1bK";
  struct Case {
    const char* name;
    const char* ini;
    int x;
    const char* text;
    std::string want;  // from the position on
  };
  const Case cases[] = {
      {"single-byte", "", 100, "AB", E("H95 ") + E("V244 ") + on + "\x1b{AB\x1b}\r" + off},
      {"double-byte", "", 100, "\x88\x9f\x88\xa0",
       E("H90 ") + E("V244 ") + on + "\x88\x9f\x88\xa0\r" + off},
      // 0 + -5 is left of the page: the fallback offset 27 / 2, no printer pitch.
      {"left of the page", "", 0, "AB", E("H13 ") + E("V244 ") + "\x1b{A" + E("H40 ") + "B\x1b}\r"},
  };
  // The stream of one such Text at (x, 200), 10 pt, no extent, with the writer set up by ini.
  auto text_out = [&](const char* ini, int x, const char* text) {
    rpdl::ResetRpdlWriter();
    Init(ini);
    engine::TextRecord& r = OneText(x, 200, text);
    r.Spare28 = 1, r.Spare29 = 10;
    rpdl::TextsOut();
    const std::string out = Take();
    engine::FreeFormTables();
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = text_out(c.ini, c.x, c.text);
    const size_t at = out.find(E("H"));
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), c.want);
  }
  // At 240 dpi the flag does nothing: the positions go between the characters.
  const std::string out = text_out("[TAVEL]\nDensity=1\n", 100, "AB");
  EXPECT_EQ(out.find("\x1b\x1f"), std::string::npos) << out;
  EXPECT_NE(out.find("A" + E("H")), std::string::npos) << out;
}

// The printer form: registration, expansion and deletion by the store state, in printer memory
// and on the hard disk; a form without overlay sends nothing; a hard-disk path the printer
// cannot take (over 255 bytes) sends neither the path nor the command that needs it.
TEST_F(RpdlBytes, FormRegistrationExpansionAndDeletion) {
  Init();
  engine::FormCounts c{};
  c.fLine = 1;
  ASSERT_TRUE(engine::AllocFormTables(c));
  auto& lines = engine::Tables().fline;
  lines.rec[0] = engine::FLineRecord{};
  lines.rec[0].LineWidth = 2, lines.rec[0].X1 = 10, lines.rec[0].Y1 = 20, lines.rec[0].X2 = 300,
  lines.rec[0].Y2 = 20;
  lines.count = 1;
  const std::string line = "\x1b" "3JT0,1;PD;LT1;LW2;MA10,20;PA300,20;\x1b" "4\x1bK";
  const std::string long_path(256, 'A');
  struct Row {
    const char* name;
    std::function<void(rpdl::StoreState&)> set;
    std::string bytes;
  } rows[] = {
      {"Plain", [](rpdl::StoreState&) {}, E("O0 ") + line + E("O ")},
      {"StoreInUse", [](rpdl::StoreState& s) { s.store_mode = 1; }, ""},
      {"Expand5", [](rpdl::StoreState& s) { s.form_number = 5, s.expand = true; }, E("U5 ") + "\f"},
      {"Delete5", [](rpdl::StoreState& s) { s.form_number = 5, s.remove = true; },
       E("O5 ") + E("O ")},
      {"DeleteOnDisk",
       [](rpdl::StoreState& s) {
         s.form_number = 5, s.remove = true, s.printer_kind = 1, s.hdd_path = "forms\\inv";
       },
       E("7L,5,1@FORMS\\INV") + kEscBlank + E("7D,0 ")},
      {"ExpandOnDiskWithCache",
       [](rpdl::StoreState& s) {
         s.form_number = 3, s.expand = true, s.printer_kind = 1, s.cache = 2, s.hdd_path = "d\\f";
       },
       E("7L,3,0@D\\F") + kEscBlank + E("U3,2 ") + "\f"},
      {"RegisterOnDisk",
       [](rpdl::StoreState& s) {
         s.form_number = 7, s.store_mode = 2, s.printer_kind = 1, s.hdd_path = "D\\F";
         s.mkdir_pending = true, s.mkdir_name = "DIR";
       },
       E(":+DIR") + kEscBlank + E("O7 ") + line + E("O ") + E("7W,0@D\\F") + kEscBlank},
      {"DeletePathTooLong",
       [&](rpdl::StoreState& s) {
         s.form_number = 5, s.remove = true, s.printer_kind = 1, s.hdd_path = long_path;
       },
       ""},
      {"ExpandPathTooLong",
       [&](rpdl::StoreState& s) {
         s.form_number = 5, s.expand = true, s.printer_kind = 1, s.hdd_path = long_path;
       },
       "\f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rpdl::S() = rpdl::StoreState{};
    r.set(rpdl::S());
    rpdl::FormRegistStartRPDL();
    EXPECT_EQ(Take(), r.bytes);
  }
  // After a registration and an expansion the page's texts send their settings again.
  rpdl::S() = rpdl::StoreState{};
  rpdl::W().cache.typeface = rpdl::W().cache.line_style = 1;
  rpdl::FormRegistStartRPDL();
  EXPECT_EQ(rpdl::W().cache.typeface, -1);
  EXPECT_EQ(rpdl::W().cache.line_style, -1);
  Take();
  // The page expands the registered form (kind 0: its number alone).
  rpdl::S().form_number = 4;
  rpdl::W().cache.typeface = 1;
  rpdl::ExpandFormOnPage();
  EXPECT_EQ(Take(), E("U4 "));
  EXPECT_EQ(rpdl::W().cache.typeface, -1);
  lines.count = 0;
  rpdl::FormRegistStartRPDL();
  rpdl::ExpandFormOnPage();
  EXPECT_EQ(Take(), "");
  engine::FreeFormTables();
}

// Boxes: square and all-round corners through MA/RA (CN around a radius), some corners round
// painted without an outline when the enclosure mode is 0; the attributes only when they
// change; a line like the one before it sends only its segment. Page objects whose part flag
// is '0' are not drawn.
TEST_F(RpdlBytes, BoxesAndLinesThroughTheCache) {
  Init();
  engine::FormCounts c{};
  c.fBox = 3;
  c.Line = 2;
  ASSERT_TRUE(engine::AllocFormTables(c));
  auto& boxes = engine::Tables().fbox;
  for (int i = 0; i < 3; ++i) {
    engine::FBoxRecord& b = boxes.rec[i];
    b = engine::FBoxRecord{};
    b.LineWidth = 1, b.X1 = 100, b.Y1 = 100, b.X2 = 500, b.Y2 = 300, b.Frame = 1;
  }
  boxes.rec[0].Corners = 15, boxes.rec[0].CornerSize = 0;
  boxes.rec[1].Corners = 15, boxes.rec[1].CornerSize = 40;
  boxes.rec[2].Corners = 5, boxes.rec[2].CornerSize = 40, boxes.rec[2].Paint = 2,
  boxes.rec[2].Frame = 0;
  boxes.count = 3;
  rpdl::G_RoundPaint(100, 100, 500, 300, 5, 40, 2, 0);
  const std::string paint = Take();
  rpdl::GraphicModeInit();
  rpdl::FBoxesOut();
  EXPECT_EQ(Take(), "\x1b" "3JT0,1;PD;EM0,1;PS1,0,1;LT1;LW1;MA100,100;RA500,300;"
                    "CN40;MA100,100;RA500,300;CN;EM1,0;PS1,8,1;" + paint);
  auto& lines = engine::Tables().line;
  for (int i = 0; i < 2; ++i) {
    engine::LineRecord& l = lines.rec[i];
    l = engine::LineRecord{};
    l.Printable = 1, l.LineType = 1, l.LineWidth = 3, l.X1 = 0, l.Y1 = 10 * i, l.X2 = 40,
    l.Y2 = 10 * i;
    strcpy(l.Tsuzuri, "1");
  }
  lines.count = 2;
  rpdl::GraphicModeInit();
  Take();
  rpdl::LinesOut();
  EXPECT_EQ(Take(), "LT-1;LW4;MA0,0;PA40,0;MA0,10;PA40,10;");
  strcpy(lines.rec[1].Tsuzuri, "0");
  rpdl::LinesOut();
  EXPECT_EQ(Take(), "MA0,0;PA40,0;");
  engine::FreeFormTables();
}

// The log lines are the writer's Shift-JIS texts with their values (the engine's trace and
// the writer's bit on); every log of registration, expansion, vector drawing and the store runs
// with its values.
std::string g_log;
void CaptureLog(const char* text, int) { g_log += text; }

TEST_F(RpdlBytes, LogTextsInShiftJis) {
  Init();
  engine::SetEngineLogSink(CaptureLog);
  engine::State().trace_level = 5 | 16;  // 16: the writer's command traces
  engine::FormCounts c{};
  c.fLine = 1;
  c.fBox = 1;
  ASSERT_TRUE(engine::AllocFormTables(c));
  engine::Tables().fline.rec[0] = engine::FLineRecord{};
  engine::Tables().fline.count = 1;
  engine::Tables().fbox.rec[0] = engine::FBoxRecord{};
  engine::Tables().fbox.rec[0].Corners = 5, engine::Tables().fbox.rec[0].CornerSize = 8;
  engine::Tables().fbox.rec[0].X2 = engine::Tables().fbox.rec[0].Y2 = 100;
  engine::Tables().fbox.count = 1;
  rpdl::FormRegistStartRPDL();
  rpdl::S().form_number = 5, rpdl::S().expand = true;
  rpdl::FormRegistStartRPDL();
  rpdl::S() = rpdl::StoreState{};
  rpdl::S().group_name = "G";
  rpdl::PreLoadForm("/nowhere/A.FRM", 2);
  rpdl::GetStoredFormNo("/nowhere/B.FRM");
  // A reduce kind without a code sends nothing but is still logged.
  rpdl::Pctl_MINI_MODE(5);
  // The tray line names the machine kind in force, read on first use (default 0).
  rpdl::Pctl_DIR_HOPPER(0, 2, 1, 0, 0);
  Take();
  EXPECT_NE(g_log.find("(Pctl_DIR_HOPPER) C1=[0] X1=[2] X2=[1] X3=[0] X4=[0] \xcf\xbc\xdd=[0]\r\n"),
            std::string::npos);
  EXPECT_NE(g_log.find("(Pctl_MINI_MODE) X1=[5]\r\n"), std::string::npos);
  EXPECT_NE(g_log.find("\xb8\xde\xd7\xcc\xa8\xaf\xb8\xd3\xb0\xc4\xde\x97p\x8f\x89\x8a\xfa\x8f\x88"
                       "\x97\x9d\r\n"),
            std::string::npos);
  EXPECT_NE(g_log.find("\xcc\xab\xb0\xd1\x93W\x8a" "J [No=5, Type=0 Cache=-1]\r\n"), std::string::npos);
  EXPECT_NE(g_log.find("\x95W\x8f\x80\x8fI\x97\xb9\x8f\x88\x97\x9d(STD_End)\r\n"), std::string::npos);
  // No group file: the form is refused, with its values.
  EXPECT_NE(g_log.find("\x81|\x8e\xb8\x94s\x81| No=[0] Type=[0] Mode=[0] FormName=[/nowhere/A.FRM] "
                       "Cache=[2]\r\n"),
            std::string::npos);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  engine::FreeFormTables();
  g_log.clear();
}

}  // namespace
