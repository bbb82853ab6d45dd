// The page loop and the print buffer: the order of the writer operations over copies and
// page parts, the banner, test data, the control-byte cut of the field shim, and how the
// writer's bytes are cut into Print-buffer records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build.h"
#include "job_fixture.h"
#include "platform/memory.h"
#include "testing/log_capture.h"

namespace {

using jobtest::g_seen;
using jobtest::JobTest;

std::vector<std::string> PageOps() {
  std::vector<std::string> out;
  for (const std::string& op : g_seen.ops)
    if (op.rfind("D_", 0) != 0) out.push_back(op);
  return out;
}

TEST_F(JobTest, TwoPartsTwoCopiesRunInOrder) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start(jobtest::FormText(2, 2));
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  EXPECT_EQ(Page("x"), 0);
  std::vector<std::string> want = {"STD_Init", "FormRegistStart"};
  for (int copy = 0; copy < 2; ++copy)
    want.insert(want.end(), {"Page_Out", "STD_End", "Page_Out", "STD_End", "FormRegistEnd"});
  EXPECT_EQ(PageOps(), want);
  // Every copy from the same computed texts.
  ASSERT_EQ(g_seen.page_slots.size(), 4u);
  EXPECT_EQ(g_seen.page_slots[0], g_seen.page_slots[3]);
  // The next page of the same form neither starts the writer nor registers again.
  g_seen.ops.clear();
  Page("y");
  EXPECT_EQ(PageOps().front(), "Page_Out");
}

TEST_F(JobTest, MaskedPartIsNotPrinted) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start(jobtest::FormText(1, 2));
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  Send("/{SLSP 10}/\r\n");
  Page("x");
  EXPECT_EQ(PageOps(), (std::vector<std::string>{"STD_Init", "FormRegistStart", "Page_Out",
                                                 "STD_End", "FormRegistEnd"}));
}

struct BannerCase {
  const char* name;
  int timing;
  int banners;  // BannerPageOut calls over two forms of one load
};

class Banner : public JobTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(Banner, OncePerLoadAfterTheFirstStart) {
  Settings("[PrintManage]\nSpoolMethod=2\n[Banner]\nBannerFlg=1\nBannerTiming=" +
           std::to_string(GetParam().timing) + "\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  Page("x");
  Send("/{READ " + home.Path("F.FRM") + "}/\r\n");
  Page("y");
  int banners = 0, inits = 0;
  for (size_t i = 0; i < g_seen.ops.size(); ++i) {
    if (g_seen.ops[i] == "STD_Init") ++inits;
    if (g_seen.ops[i] == "BannerPageOut") {
      ++banners;
      EXPECT_EQ(g_seen.ops[i - 1], "STD_Init");
    }
  }
  EXPECT_EQ(inits, 2);  // again after the second READ
  EXPECT_EQ(banners, GetParam().banners);
}

INSTANTIATE_TEST_SUITE_P(All, Banner,
                         ::testing::Values(BannerCase{"Timing0", 0, 1},
                                           BannerCase{"Timing1", 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobTest, TestPrintFillsTestData) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start();
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  Send("/{TEST}/\r\n");
  ASSERT_EQ(g_seen.page_slots.size(), 1u);
  const std::vector<std::string>& s = g_seen.page_slots[0];
  ASSERT_GE(s.size(), 6u);
  EXPECT_EQ(s[0], "10XXXXXXXX");
  // Full-width Keta 10: the full-width 5, then four full-width X.
  EXPECT_EQ(s[1], "\x82\x54\x82\x77\x82\x77\x82\x77\x82\x77");
  EXPECT_EQ(s[2], "6XXXXX");  // first occurrence of the repeated field
  EXPECT_EQ(s[3], "6RRRRR");
  EXPECT_EQ(s[4], "6RRRRR");
  EXPECT_EQ(s[5], "012345678901");  // barcode kind 13, Keta 13: twelve digits
}

TEST_F(JobTest, TestPrintWithoutFormIsRefused) {
  ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
  EXPECT_EQ(Send("/{TEST}/\r\n"), -23);
  EXPECT_EQ(g_seen.pages, 0);
}

// The NPDL build sets its writer up just before [Printer] TakeOverTray is read; the others
// last, after it.
bool g_tray_at_writer_init = false;
TEST_F(JobTest, TheWriterIsSetUpAtItsBuildsPoint) {
  Settings("[Printer]\nTakeOverTray=True\n");
  static engine::WriterOps ops = jobtest::kRecordingWriter;
  ops.InitPrinterXXXX = [] {
    g_tray_at_writer_init = engine::State().take_over_tray;
    return 1;
  };
  static engine::BackendDescriptor d = jobtest::kDescriptor;
  d.writer = &ops;
  for (const engine::EngineBuild* b : {&engine::EscPageBuild(), &engine::NpdlBuild()}) {
    SCOPED_TRACE(b->family);
    d.build = b;
    engine::RegisterBackend(&d);
    engine::State().take_over_tray = false;
    ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
    EXPECT_TRUE(engine::State().take_over_tray);
    EXPECT_EQ(g_tray_at_writer_init, !b->writer_init_before_take_over_tray);
  }
  EXPECT_TRUE(engine::NpdlBuild().writer_init_before_take_over_tray);
  engine::RegisterBackend(&jobtest::kDescriptor);
}

// The version check of a library loaded with the back-end (barlib is linked into this test) logs
// the module, the version query and the version; with [Version] Check 0 a version that differs
// passes, and the status stays 0.
std::vector<std::string> g_level6;
TEST_F(JobTest, VersionCheckLogsTheQueryAndPassesWithCheckOff) {
  Settings("[Debug]\nDebug=ON\n[Version]\nCheck=0\nDUZIRE=0.0.0.1\n");
  Start();  // AllocInitialize reads [Debug] Debug
  g_level6.clear();
  engine::SetEngineLogSink([](const char* text, int level) {
    if (level == 6) g_level6.push_back(text);
  });
  engine::State().trace_level = 6;
  engine::ResetEngineStatus();
  EXPECT_EQ(engine::InitPrinterEntry(nullptr), 1);
  engine::State().trace_level = 0;
  engine::SetEngineLogSink(nullptr);
  EXPECT_EQ(engine::EngineStatus(), 0);
  auto line_of = [](const std::string& head) {
    for (const std::string& l : g_level6)
      if (l.rfind(head, 0) == 0) return l;
    return std::string();
  };
  EXPECT_NE(line_of("Module Name=[").find("libbarlib.so]\r\n"), std::string::npos);
  const std::string query = line_of("[VerQueryValue] Sts=[1](1), lpData=[");
  EXPECT_NE(query.find("], Size=[8]\r\n"), std::string::npos) << query;  // "1.0.0.0" and its zero
  EXPECT_EQ(line_of("FileVersion=["), "FileVersion=[1.0.0.0](1.000000)\r\n");
}

TEST_F(JobTest, FieldShimCutsTrailingControlBytes) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start();
  struct Case {
    const char* text;
    const char* seen;
    const char* log;  // the level-5 line of the cut, as UTF-8
  } cases[] = {{"ABC\r\n", "ABC", "<D_FieldSub()> 文字列のTAIL[2]ﾊﾞｲﾄを削除!!!\r\n|"},
               {"\r\n\t", "", "<D_FieldSub()> 文字列のTAIL[3]ﾊﾞｲﾄを削除!!!\r\n|"},
               {"A B \x01", "A B ", "<D_FieldSub()> 文字列のTAIL[1]ﾊﾞｲﾄを削除!!!\r\n|"},
               {"X", "X", ""}};
  for (const Case& c : cases) {
    g_seen.ops.clear();
    strcpy(engine::State().pFieldBuff[0]->str, c.text);
    paxtest::ToolResult log = paxtest::Cp932LogOf([] { engine::D_FieldSub(0, 0, 0); });
    ASSERT_EQ(g_seen.ops.size(), 1u);
    EXPECT_EQ(g_seen.ops[0], std::string("D_FieldSubXXXX 0 [") + c.seen + "]") << c.text;
    EXPECT_EQ(log.out, c.log) << c.text;
  }
  // A slot outside the slots made reaches no writer.
  g_seen.ops.clear();
  engine::D_FieldSub(0, 100000, 0);
  EXPECT_TRUE(g_seen.ops.empty());
}

// --- Print-buffer records ---------------------------------------------------------------------

std::vector<int> g_records;
void Tap(const uint8_t*, int length) { g_records.push_back(length); }

struct RecordCase {
  const char* name;
  int pending;  // bytes written first (below a record)
  int length;   // the write
  std::vector<int> records;
  int left;  // pending afterwards
};

class Records : public JobTest, public ::testing::WithParamInterface<RecordCase> {};

// EscapeBuffLen 1024: 1022 data bytes per record.
TEST_P(Records, CutAtTheRecordRoom) {
  const RecordCase& c = GetParam();
  Settings("[Memory]\nEscapeBuffLen=1024\n[PrintManage]\nSpoolMethod=2\n");
  ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  std::string data(static_cast<size_t>(c.pending + c.length), 'z');
  engine::EscBuffWrite(c.pending, data.data());
  g_records.clear();
  engine::SetRecordTap(Tap);
  engine::EscBuffWrite(c.length, data.data());
  EXPECT_EQ(g_records, c.records);
  EXPECT_EQ(engine::State().esc_fill, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    EscapeBuffLen1024, Records,
    ::testing::Values(RecordCase{"ThreeFull", 0, 3066, {1022, 1022, 1022}, 0},
                      RecordCase{"TwoFullAndRest", 0, 3000, {1022, 1022, 956}, 0},
                      RecordCase{"FillsPendingRecord", 1000, 30, {1022}, 8},
                      RecordCase{"ExactlyTheRest", 1000, 22, {1022}, 0},
                      RecordCase{"LongAfterPending", 10, 1500, {10, 1022, 478}, 0},
                      RecordCase{"Small", 5, 10, {}, 15}, RecordCase{"Nothing", 5, 0, {}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobTest, EscapeBuffLenIsBroughtIntoItsRange) {
  const struct {
    const char* setting;
    int size;
  } cases[] = {{"", 4096}, {"EscapeBuffLen=100\n", 1024}, {"EscapeBuffLen=100000\n", 32769},
               {"EscapeBuffLen=2000\n", 2000}};
  home.WriteIni("F.FRM", jobtest::FormText());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    Settings(std::string("[Memory]\n") + c.setting);
    engine::DeAllocEntry();
    ASSERT_EQ(engine::AllocInitializeEntry(home.Path("F.FRM").c_str()), 1);
    EXPECT_EQ(engine::State().escape_buff_len, c.size);
    EXPECT_EQ(plat::MemSize(engine::State().EscBPrintBuff), static_cast<size_t>(c.size));
  }
}

// EscapeBuffLen is read again at every AllocInitialize and InitPrinter; a buffer still held
// keeps the size it was made with, so a record never outgrows it (a length raised in the
// settings between those calls cut 8190-byte records into a 4096-byte buffer). The new length
// takes effect when the buffer is made again, after a DeAlloc.
TEST_F(JobTest, ABufferInUseKeepsItsRecordRoom) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
  engine::PmSetSpoolFileName(home.Path("OUT.PRN").c_str());
  home.WriteIni("F.FRM", jobtest::FormText());
  const std::string form = home.Path("F.FRM");
  std::string data(8000, 'z');
  for (const char* step : {"AllocInitialize", "InitPrinter"}) {
    SCOPED_TRACE(step);
    Settings("[Memory]\nEscapeBuffLen=16000\n[PrintManage]\nSpoolMethod=2\n");
    if (std::string(step) == "AllocInitialize") {
      ASSERT_EQ(engine::AllocInitializeEntry(form.c_str()), 1);
    } else {
      ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
    }
    g_records.clear();
    engine::SetRecordTap(Tap);
    engine::EscBuffWrite(4000, data.data());
    engine::EscBuffWrite(4000, data.data());
    engine::SetRecordTap(nullptr);
    EXPECT_EQ(g_records, (std::vector<int>{4094}));
    EXPECT_EQ(engine::State().esc_fill, 8000 - 4094);
    engine::FlushEscBuff();
  }
  engine::DeAllocEntry();
  ASSERT_EQ(engine::AllocInitializeEntry(form.c_str()), 1);
  g_records.clear();
  engine::SetRecordTap(Tap);
  engine::EscBuffWrite(8000, data.data());
  engine::SetRecordTap(nullptr);
  EXPECT_EQ(g_records, std::vector<int>{});  // the new room: 15998 bytes
  EXPECT_EQ(engine::State().esc_fill, 8000);
}

TEST_F(JobTest, ByteWritersAndJis) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  ASSERT_EQ(engine::InitPrinterEntry(nullptr), 1);
  engine::EscBuffPutByte(0x41);
  engine::EscBuffPutWord(0x1234);
  engine::EscBuffPutJis(0x82, 0xA0);  // hiragana a: JIS 2422
  engine::EscBuffPutJis(0x81, 0x40);  // full-width blank: JIS 2121
  engine::EscBuffPutJis(0x88, 0x9F);  // first kanji: JIS 3021
  const char* buf = engine::State().EscBPrintBuff + engine::kRecordHead;
  EXPECT_EQ(std::string(buf, static_cast<size_t>(engine::State().esc_fill)),
            std::string("A\x00\x34\x24\x22\x21\x21\x30\x21", 9));
}

TEST_F(JobTest, DuplexOverrideReachesThePageRecord) {
  Settings("[PrintManage]\nSpoolMethod=2\n");
  Start();
  Send("/{DUPL 1,2}/\r\n");
  Send("/{OBIN 3}/\r\n");
  engine::ApplyJobOverrides();
  EXPECT_EQ(engine::Tables().page.Duplex, 1);
  EXPECT_EQ(engine::Tables().page.Binding, 2);
  EXPECT_EQ(engine::Tables().page.OutputBin, 3);
  EXPECT_EQ(engine::Tables().page.Staple, -1);  // no override: the form's own value
}

}  // namespace
