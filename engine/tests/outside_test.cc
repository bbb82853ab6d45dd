// Memory blocks, the error message box with its event-log mode, and the stand-ins of the
// outside print-manager libraries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/memory_blocks.h"
#include "engine/print_manager.h"
#include "engine/report_error.h"
#include "platform/lasterror.h"
#include "testing/temp_home.h"

namespace {

// Drives three engine services through their failure answers as well as their normal ones: blocks
// that refuse pointers they did not hand out, library bindings that report nothing installed, and
// ReportError, which either calls a bound event-log entry or answers as a message box. A fake
// entry records what ReportError passes in globals that the test reads afterwards.
TEST(MemoryBlocks, ResizeKeepsContentsAndForeignPointersAreRefused) {
  char* p = static_cast<char*>(engine::GMemAlloc(16));
  ASSERT_NE(p, nullptr);
  memcpy(p, "0123456789abcdef", 16);
  p = static_cast<char*>(engine::GMemReAlloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 16), "0123456789abcdef");
  p = static_cast<char*>(engine::GMemReAlloc2(p, 4));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), "0123");
  int local = 0;
  EXPECT_EQ(engine::GMemReAlloc2(&local, 8), nullptr);
  EXPECT_EQ(engine::GMemReAlloc(&local, 8), nullptr);
  EXPECT_EQ(engine::GMemReAlloc(nullptr, 8), nullptr);
  engine::GMemFree(&local);  // nothing happens
  engine::GMemFree(nullptr);
  engine::GMemFree(p);
  engine::GMemFree(p);  // freed already: no longer ours, ignored
  void* q = engine::GMemAlloc2(0);
  engine::GMemFree(q);
}

TEST(PrintManagerStandIns, AnswerAsNotInstalled) {
  engine::PmDocStoreApi store;
  // Planted non-null so that the null check below proves a failed bind clears the entry.
  store.KyPmCreateManageData = reinterpret_cast<void*>(1);
  EXPECT_FALSE(engine::BindPmDocStore(&store));
  EXPECT_EQ(plat::LastError(), plat::kErrModNotFound);
  EXPECT_EQ(store.KyPmCreateManageData, nullptr);
  engine::PmClientApi client;
  EXPECT_FALSE(engine::BindPmClient(&client));
  EXPECT_EQ(client.KyPmInit, nullptr);
  EXPECT_EQ(engine::FindPutEventLog(0x10000000ul), nullptr);
  EXPECT_FALSE(engine::SendToPrintServer("x", 1));
}

std::vector<std::string> g_event_texts;
int g_event_kind;
// Copies exactly three strings, so the caller must pass at least three. The 42 is a marker that
// ReportError must hand back.
int FakePutEventLog(int kind, const char** texts) {
  g_event_kind = kind;
  g_event_texts.assign(texts, texts + 3);
  return 42;
}

// A bound entry outlasts the test that bound it, hence the reset on both sides of each test.
class ReportErrorTest : public paxtest::HomeTest {
 protected:
  void SetUp() override { engine::ResetReportError(); }
  void TearDown() override { engine::ResetReportError(); }
};

TEST_F(ReportErrorTest, EventLogModeWritesThreeTexts) {
  engine::BindEventLogEntry(&FakePutEventLog);
  std::string long_msg(400, 'm');
  EXPECT_EQ(engine::ReportError(nullptr, long_msg.c_str(), "Cap", 0x10), 42);
  EXPECT_EQ(g_event_kind, 3);
  ASSERT_EQ(g_event_texts.size(), 3u);
  // The literals are split because a hex escape takes in every hex digit after it: \x8A followed
  // directly by e would read as one escape.
  EXPECT_EQ(g_event_texts[0],
            "Ordwell ZEV\xBB\xB0\xCA\xDE\x82\xC5\xB4\xD7\xB0\x82\xAA\x94\xAD\x90\xB6 (\x8A"
            "e\x8B@\x8E\xED"
            "DLL) ");
  EXPECT_EQ(g_event_texts[1], "Caption=[Cap] ");
  // The label takes six bytes and the seventh is the first m, so at most 249 of the 400 message
  // bytes fit in 255.
  EXPECT_EQ(g_event_texts[2].substr(0, 7),
            "\x93\xE0\x97"
            "e=[m");
  EXPECT_EQ(g_event_texts[2].size(), 255u);  // kept within 256 bytes
}

TEST_F(ReportErrorTest, HandleWithoutEntryLeavesBoxMode) {
  EXPECT_FALSE(engine::BindEventLog("1A2B"));
  home.WriteIni("QZREPORT.INI", "[Printer]\nDispMessage=0\n");
  // The ini must be written before this call; with DispMessage=0 the answer is 0, not the 1 of a
  // dismissed box.
  EXPECT_EQ(engine::ReportError(nullptr, "text", "cap", 0), 0);
}

TEST_F(ReportErrorTest, MessageBoxWithoutDisplayAnswersDismissed) {
  unsetenv("DISPLAY");
  int r = engine::ReportError(nullptr, "text", "cap", 0);
  EXPECT_EQ(r, 1);  // headless: as if OK was pressed
}

}  // namespace
