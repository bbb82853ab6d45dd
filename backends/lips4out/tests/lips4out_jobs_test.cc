// Whole jobs through the print API into lips4out in both spool modes, with and without CPCA
// packets, and a banner after the job: the decoder reads every page and the banner, and a
// CPCA stream is packets from its first byte to its last (the page end and the banner come
// before the job's end packets, not after them). Every LIPS job start, in LIPS IV and LIPS III,
// sends the text state again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "pdl/page.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const char* kJobForm =
    "Page 2 0 0 1 0 0 1 1 \"jobs\"\n"
    "Line 0 2 0 400 400 2400 400 0 \"1\" 0 0\n"
    "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 0 0 0 \"\" 0\n";

// Walks the 20-byte CPCA headers (data length at bytes 8-9): true when they cover the stream
// exactly.
bool AllPackets(const std::string& s, int* packets) {
  *packets = 0;
  if (s.size() < 20 || static_cast<uint8_t>(s[0]) != 0xCD || static_cast<uint8_t>(s[1]) != 0xCA)
    return false;
  size_t i = 0;
  while (i + 20 <= s.size() && static_cast<uint8_t>(s[i]) == 0xCD &&
         static_cast<uint8_t>(s[i + 1]) == 0xCA) {
    size_t len = static_cast<uint8_t>(s[i + 8]) << 8 | static_cast<uint8_t>(s[i + 9]);
    i += 20 + len;
    ++*packets;
  }
  return i == s.size();
}

struct JobCase {
  const char* name;
  int spool_mode;
  bool cpca;
};

class Lips4Jobs : public paxtest::HomeTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(Lips4Jobs, PagesAndTheBannerInsideTheJob) {
  const JobCase& c = GetParam();
  std::string form = home.Path("JOBS.FRM");
  home.WriteFile("JOBS.FRM", kJobForm);
  std::string spool = home.Path("JOB.PRN");
  std::string ini =
      "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=" +
      std::to_string(c.spool_mode) + "\r\n[Banner]\r\nBannerFlg=1\r\nBannerTiming=1\r\n";
  if (c.cpca) ini += "[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n";
  home.WriteFile("QZREPORT.INI", ini);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  for (const char* text : {"ONE", "TWO"}) {
    ASSERT_EQ(KysOut(h, "NAME", text), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }
  ASSERT_EQ(KyQuit(h), 0);

  std::string bytes = paxtest::ReadAll(spool);
  if (c.cpca) {
    int packets = 0;
    EXPECT_TRUE(AllPackets(bytes, &packets)) << "bytes outside the packets";
    EXPECT_GE(packets, 4);
  } else {
    // The LIPS job ends with its end command, after the banner's page.
    const std::string end = "\x1BP0J\x1B\\";
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
  }
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  // The two pages, then the banner.
  ASSERT_EQ(d.pages.size(), 3u);
  for (int p = 0; p < 2; ++p) {
    std::string text;
    for (const pdl::Cell& cell : d.pages[p].cells) text += cell.code;
    EXPECT_EQ(text, p == 0 ? "ONE" : "TWO");
    EXPECT_GT(d.pages[p].Count(), 1000) << "the form's line";
  }
}

const JobCase kJobCases[] = {
    {"JobSpool", 1, false},
    {"DocumentPerBatch", 0, false},
    {"JobSpoolCpca", 1, true},
    {"DocumentPerBatchCpca", 0, true},
};
INSTANTIATE_TEST_SUITE_P(Modes, Lips4Jobs, ::testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// LIPS IV, and LIPS III that shares its text output.
struct TextStateCase {
  const char* device;
  const char* logged;  // the log line of the first page's text
};

class TextState : public paxtest::HomeTest, public ::testing::WithParamInterface<TextStateCase> {};

// The job start resets the printer, so every job start is followed by the text state the page
// needs: a field turned 90 degrees sends its rotation again after each one. Page spool mode
// gives each page its own batch and job start; a second job of the process starts again. Fault pinned:
// the rotation was remembered across them and the later pages printed unturned. Each text
// string is logged (LIPS IV with its kind and palette).
TEST_P(TextState, EveryJobStartSendsTheTextStateAgain) {
  home.WriteFile("TURN.FRM",
                 "Page 2 0 0 1 0 0 1 1 \"turn\"\n"
                 "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 90 0 0 0 0 \"\" 0\n");
  const std::string log = home.Path("debug.log");
  home.WriteFile("QZREPORT.INI",
                 "[Printer]\r\nDevice=" + std::string(GetParam().device) +
                     "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                     "Mode=0\r\n[Debug]\r\nDebug=ON\r\nLevel=31\r\nOutput=File\r\nFileName=" +
                     log + "\r\n");
  std::string bytes;
  for (int job = 0; job < 2; ++job) {
    const std::string spool = home.Path("TURN" + std::to_string(job) + ".PRN");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
    ASSERT_EQ(KySetForm(h, home.Path("TURN.FRM").c_str(), 1), 0);
    for (const char* text : {"ONE", "TWO"}) {
      ASSERT_EQ(KysOut(h, "NAME", text), 0);
      ASSERT_EQ(KyEndPage(h), 0);
    }
    ASSERT_EQ(KyQuit(h), 0);
    bytes += paxtest::ReadAll(spool);
  }
  const std::string start = "\x1B[11h", turn = "\x1B[90&t";  // each batch's LIPS job start
  int pages = 0;
  for (size_t at = bytes.find(start); at != std::string::npos;) {
    size_t next = bytes.find(start, at + 1);
    std::string job = bytes.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (job.find("\x1B(J\x1B(I") != std::string::npos) {  // a text pass
      ++pages;
      EXPECT_NE(job.find(turn), std::string::npos) << "job start " << pages;
    }
    at = next;
  }
  EXPECT_EQ(pages, 4);
  const std::string label = "\x8F\x6F\x97\xCD\x95\xB6\x8E\x9A\x97\xF1";  // 出力文字列
  EXPECT_NE(paxtest::ReadAll(log).find(label + GetParam().logged), std::string::npos);
}

const TextStateCase kTextStateCases[] = {
    {"LIPS4", "(Field)=[ONE] \xCA\xDF\xDA\xAF\xC4=[-1]\r\n"},  // ﾊﾟﾚｯﾄ
    {"LIPS3", "=[ONE]\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Devices, TextState, ::testing::ValuesIn(kTextStateCases),
                         [](const auto& info) { return std::string(info.param.device); });

}  // namespace
