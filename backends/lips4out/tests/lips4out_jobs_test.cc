// Whole jobs through the print API into lips4out in both spool modes, with and without CPCA
// packets, and a banner after the job or before it: the decoder reads every page and the
// banner, and a CPCA stream is packets from its first byte to its last (the banner before the
// job after the job start's packets; the page end and a banner after the job before the end
// packets). With duplex printing a later form's page carries no earlier form's overlay. Every LIPS job start, in LIPS IV and LIPS III,
// sends the text state again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "platform/module.h"
#include "platform/sjis.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

const char* kJobForm =
    "Page 2 0 0 1 0 0 1 1 \"jobs\"\n"
    "Line 0 2 0 400 400 2400 400 0 \"1\" 0 0\n"
    "Field 1 NAME 0 10 1 1 1 1 2400 0 800 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
    "-1 0 0 0 0 0 \"\" 0\n";

size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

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
  int banner_timing = 1;  // 0: the banner before the job's first page
  bool pjl = false;
};

class Lips4Jobs : public paxtest::HomeTest, public ::testing::WithParamInterface<JobCase> {};

TEST_P(Lips4Jobs, PagesAndTheBannerInsideTheJob) {
  const JobCase& c = GetParam();
  std::string form = home.Path("JOBS.FRM");
  home.WriteFile("JOBS.FRM", kJobForm);
  std::string spool = home.Path("JOB.PRN");
  std::string ini =
      "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=" +
      std::to_string(c.spool_mode) + "\r\n[Banner]\r\nBannerFlg=1\r\nBannerTiming=" +
      std::to_string(c.banner_timing) + "\r\n";
  if (c.cpca) ini += "[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n";
  if (c.pjl) ini += "[LIPS4]\r\nPeripheralControl=JL\r\n";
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
  } else if (c.pjl) {
    // The PJL wrapper holds the whole job, the banner before the pages too.
    EXPECT_EQ(bytes.rfind("\x1B%-12345X@PJL CJLMODE\r\n", 0), 0u) << bytes.substr(0, 20);
  } else {
    // The LIPS job ends with its end command, after the banner's page.
    const std::string end = "\x1BP0J\x1B\\";
    ASSERT_GE(bytes.size(), end.size());
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
  }
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  // The two pages, with the banner after them (or before).
  ASSERT_EQ(d.pages.size(), 3u);
  const int first = c.banner_timing == 0 ? 1 : 0;
  for (int p = 0; p < 2; ++p) {
    std::string text;
    for (const pdl::Cell& cell : d.pages[first + p].cells) text += cell.code;
    EXPECT_EQ(text, p == 0 ? "ONE" : "TWO");
    EXPECT_GT(d.pages[first + p].Count(), 1000) << "the form's line";
  }
}

const JobCase kJobCases[] = {
    {"JobSpool", 1, false},
    {"DocumentPerBatch", 0, false},
    {"JobSpoolCpca", 1, true},
    {"DocumentPerBatchCpca", 0, true},
    // Fault pinned: a banner before the job went out ahead of the wrapper, its bytes outside
    // the CPCA packets or before the PJL header.
    {"BannerFirstJobSpoolCpca", 1, true, 0},
    {"BannerFirstDocumentPerBatchCpca", 0, true, 0},
    {"BannerFirstPjl", 1, false, 0, true},
};
INSTANTIATE_TEST_SUITE_P(Modes, Lips4Jobs, ::testing::ValuesIn(kJobCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Job spool mode with the banner before the job: a second READ makes every later batch of the
// job close the page and open the LIPS job again (each its job start, overlay and page), and
// the banner prints once, before the first.
class Lips4Read : public paxtest::HomeTest {};

TEST_F(Lips4Read, SecondReadReopensEveryLaterBatchWithOneBanner) {
  home.WriteFile("JOBS.FRM", kJobForm);
  const std::string spool = home.Path("READ.PRN");
  home.WriteFile("QZREPORT.INI",
                 "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                 "Mode=1\r\n[Banner]\r\nBannerFlg=1\r\nBannerTiming=0\r\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  const char* texts[] = {"ONE", "TWO", "SIX"};
  for (int page = 0; page < 3; ++page) {
    if (page < 2) {
      ASSERT_EQ(KySetForm(h, home.Path("JOBS.FRM").c_str(), 1), 0);
    }
    ASSERT_EQ(KysOut(h, "NAME", texts[page]), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }
  ASSERT_EQ(KyQuit(h), 0);
  const std::string bytes = paxtest::ReadAll(spool);
  // A job start for the banner, then one for each batch.
  EXPECT_EQ(CountOf(bytes, "\x1B[11h"), 4u);
  EXPECT_EQ(CountOf(bytes, "\x1B[1;0;0&s"), 3u);  // the overlay registered per batch
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 4u);  // the banner, then the three pages
  for (int page = 0; page < 3; ++page) {
    std::string text;
    for (const pdl::Cell& cell : d.pages[page + 1].cells) text += cell.code;
    EXPECT_EQ(text, texts[page]);
  }
}

// LIPS IV, and LIPS III that shares its text output.
struct TextStateCase {
  const char* device;
  const char* logged;  // the log line of the first page's text
};

class TextState : public paxtest::HomeTest, public ::testing::WithParamInterface<TextStateCase> {};

// The job start resets the printer, so every job start is followed by the text state the page
// needs: a field turned 90 degrees sends its rotation again after each one. Page spool mode
// gives each page its own batch and job start; a second job of the process starts again. Fault
// pinned: the rotation was remembered across them and the later pages printed unturned. Each text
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

// Every rule and box of the vector section is logged (level 5), LIPS IV with its palettes,
// and LIPS IV's palette registration entry by entry; LIPS III without palettes. The lines
// were never written.
struct DrawLogCase {
  const char* device;
  std::vector<std::string> logged, not_logged;  // UTF-8
};

class DrawLog : public paxtest::HomeTest, public ::testing::WithParamInterface<DrawLogCase> {};

TEST_P(DrawLog, RulesAndBoxesAreLogged) {
  // Two parts: the Box with "10" is a page box of part 1, the one with "11" an fBox.
  home.WriteFile("DRAW.FRM",
                 "Page 2 0 0 1 0 0 1 2 \"draw\"\n"
                 "Line 0 2 0 400 400 2400 400 0 \"11\" 0 0\n"
                 "fLine 1 3 400 600 2400 600 0 0\n"
                 "Box 1 2 0 0 1 500 800 900 1200 0 0 0 0 \"10\" 0 0 0\n"
                 "Box 1 2 0 0 1 1000 800 1400 1200 0 0 0 0 \"11\" 0 0 0\n"
                 "Field 1 NAME 0 10 1 1 1 1 2400 0 1600 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" "
                 "\"\" \"\" \"11\" -1 0 0 0 0 0 \"\" 0\n"
                 "CLine 0 1\nColor 255 0 0 0 0 255\n");
  const std::string log = home.Path("debug.log"), spool = home.Path("DRAW.PRN");
  home.WriteFile("QZREPORT.INI", "[Printer]\r\nDevice=" + std::string(GetParam().device) +
                                     "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[Debug]\r\n"
                                     "Debug=ON\r\nLevel=31\r\nOutput=File\r\nFileName=" +
                                     log + "\r\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("DRAW.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "NAME", "ONE"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  const std::string text = plat::SjisToUtf8(paxtest::ReadAll(log));
  for (const std::string& line : GetParam().logged)
    EXPECT_NE(text.find(line), std::string::npos) << line;
  for (const std::string& line : GetParam().not_logged)
    EXPECT_EQ(text.find(line), std::string::npos) << line;
}

const DrawLogCase kDrawLogCases[] = {
    {"LIPS4",
     {"<Line>[1/1] 座標[(400, 400)-(2400, 400)] 幅[0:",
      "ﾌｫｰﾑ登録<fLine> 座標[(400, 600)-(2400, 600)] 幅[0:",
      "<Box> idx[0] 座標[(500,800)-(900,1200)] 外線[1] 角[0:0] 半径[0]\r\n",
      "      線幅[0:", "              ﾗｲﾝﾊﾟﾚｯﾄ[",
      "ﾌｫｰﾑ登録<fBox> idx[0]座標[(1000,800)-(1400,1200)] 外線[1] 角[0:0] 半径[0]\r\n",
      "[ﾊﾟﾚｯﾄｶﾗｰRGB登録] ﾊﾟﾚｯﾄ=[00] RGB=[1000,0000,0000]\r\n",
      "[ﾊﾟﾚｯﾄｶﾗｰRGB登録] ﾊﾟﾚｯﾄ=[01] RGB=[0000,0000,1000]\r\n"},
     {}},
    {"LIPS3",
     {"<Line>[1/1] 座標[(400, 400)-(2400, 400)] 幅[0:",
      "ﾌｫｰﾑ登録<fLine> 座標[(400, 600)-(2400, 600)] 幅[0:",
      "<Box> idx[0] 座標[(500,800)-(900,1200)] 外線[1] 角[0:0] 半径[0]\r\n",
      "ﾌｫｰﾑ登録<fBox> idx[0]座標[(1000,800)-(1400,1200)] 外線[1] 角[0:0] 半径[0]\r\n"},
     {"ﾊﾟﾚｯﾄ["}},
};
INSTANTIATE_TEST_SUITE_P(Devices, DrawLog, ::testing::ValuesIn(kDrawLogCases),
                         [](const auto& info) { return std::string(info.param.device); });

// The print manager's store keeps a page as its form gives it: form loading took the writer's
// base clip offset ([LIPS4] BaseClipArea x 84) out of the vertical adjustment, and the store
// adds it back, so a job stored at BaseClipArea 2 stores the document a job at 0 stores (the
// reprint's PM_SetDataPtrs takes it out again), while the pages they print differ.
class Lips4Store : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    const char* path = getenv("PAXMERE_MODULE_PATH");
    old_path_ = path ? path : "";
    const std::string libdir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    setenv("PAXMERE_MODULE_PATH", (libdir + "/pmstandin:" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PAXMERE_MODULE_PATH", old_path_.c_str(), 1); }
  // One stored page; returns its document file's bytes.
  std::string Store(const std::string& name, int base_clip) {
    const std::string dir = home.Path(name);
    std::filesystem::create_directories(dir);
    home.WriteFile(name + "/QZREPORT.INI",
                   "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                   "Mode=1\r\n[LIPS4]\r\nBaseClipArea=" +
                       std::to_string(base_clip) + "\r\n");
    home.WriteFile(
        name + "/QZRPRMNG.INI",
        "[PrintManage]\r\nSpooler=Yes\r\nServerName=127.0.0.1\r\nInstallDir=" + dir + "/pm\r\n");
    setenv("PAXMERE_HOME", dir.c_str(), 1);
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetSpoolFileName((dir + "/JOB.PRN").c_str()), 0);
    EXPECT_EQ(KySetForm(h, home.Path("ADJ.FRM").c_str(), 1), 0);
    EXPECT_EQ(KysOut(h, "NAME", "STORED"), 0);
    EXPECT_EQ(KyEndPage(h), 0);
    EXPECT_EQ(KyQuit(h), 0);
    std::string doc;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pm/Documents"))
      if (e.path().extension() == ".DAT") doc = paxtest::ReadAll(e.path().string());
    return doc;
  }
  std::string old_path_;
};

TEST_F(Lips4Store, PageStoredWithTheFormsAdjustment) {
  home.WriteFile("ADJ.FRM", std::string(kJobForm).replace(0, 20, "Page 2 0 0 1 0 120 1 1"));
  const std::string plain = Store("clip0", 0), clipped = Store("clip2", 2);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(clipped, plain);
  // The offset did move the printed page.
  EXPECT_NE(paxtest::ReadAll(home.Path("clip2/JOB.PRN")),
            paxtest::ReadAll(home.Path("clip0/JOB.PRN")));
}

// "/{COLR n}/" after the READ sets the colour switch the job start declares (ESC [1"p colour,
// ESC [0"p monochrome); a form without colour rows stays monochrome. Fault pinned: the verb did
// nothing and a colour form printed in colour whatever the command said.
struct ColrCase {
  const char* name;
  bool colour_form;
  const char* command;  // "" none
  const char* declared;
};

class Colr : public paxtest::HomeTest, public ::testing::WithParamInterface<ColrCase> {};

TEST_P(Colr, TheJobStartDeclaresTheSwitch) {
  const ColrCase& c = GetParam();
  std::string form = std::string(kJobForm) + "fLine 1 3 400 600 2400 600 0 0\n";
  if (c.colour_form) form += "CLine 0 1\nCField NAME 1 0\nColor 255 0 0 0 0 255\n";
  home.WriteFile("COLR.FRM", form);
  const std::string spool = home.Path("COLR.PRN");
  home.WriteFile("QZREPORT.INI",
                 "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n");
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  ASSERT_EQ(KySetForm(h, home.Path("COLR.FRM").c_str(), 1), 0);
  if (*c.command) ASSERT_EQ(KyComout(h, c.command), 0);
  ASSERT_EQ(KysOut(h, "NAME", "ONE"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  const std::string bytes = paxtest::ReadAll(spool);
  EXPECT_EQ(CountOf(bytes, std::string("\x1B[") + c.declared + "\"p"), 1u);
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  EXPECT_EQ(d.pages.size(), 1u);
}

const ColrCase kColrCases[] = {
    {"ColourForm", true, "", "1"},
    {"ColourFormColrZero", true, "/{COLR 0}/", "0"},
    {"ColourFormColrOne", true, "/{COLR 1}/", "1"},
    {"MonoFormColrOne", false, "/{COLR 1}/", "0"},
};
INSTANTIATE_TEST_SUITE_P(Switch, Colr, ::testing::ValuesIn(kColrCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The back-end's job commands after the READ, as an application sends them: OBIN, STAP and
// SORT choose the PJL values (the built-in lists without QZRSRCDV.INI keys), TRAY the paper
// source, DUPL the duplex mode and margin the set-up sends.
TEST_F(Lips4Read, JobCommandsReachTheJobSetUp) {
  home.WriteFile("JOBS.FRM", kJobForm);
  printjob::Page page{home.Path("JOBS.FRM"), {{"NAME", 0, "ONE", false}}};
  page.before = {"/{OBIN 4}/", "/{STAP 2}/", "/{SORT 1}/", "/{TRAY 2}/", "/{DUPL 1,5}/"};
  printjob::JobSpec spec;
  spec.home = home.Path("cmds");
  spec.kind = "LIPS4";
  spec.output = home.Path("CMDS.PRN");
  spec.moreIni = "[LIPS4]\nPeripheralControl=JL\n";
  spec.pages = {page};
  ASSERT_EQ(printjob::RunJob(spec).quit, 0);
  const std::string bytes = paxtest::ReadAll(spec.output);
  EXPECT_EQ(bytes.rfind("\x1B%-12345X@PJL CJLMODE\r\n@PJL SET STAPLE-MODE=TOPCENTER\r\n"
                        "@PJL SET JOB-OFFSET=ON\r\n@PJL SET BIN-SELECT=OUTTRAY1\r\n"
                        "@PJL ENTER LANGUAGE=LIPS\r\n\x1B@\x1B%@",
                        0),
            0u)
      << bytes.substr(0, 200);
  EXPECT_NE(bytes.find("\x1B[11h\x1B[2q\x1B[14p"), std::string::npos);
  EXPECT_NE(bytes.find("\x1B[2;0#x\x1B[1#z\x1B[2;59#w"), std::string::npos);
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  EXPECT_EQ(d.pages.size(), 1u);
}

// A job of no page spools nothing, plain, in JL or in CPCA packets, not even the banner after
// the job: the LIPS IV job end was sent although no job had been opened (LIPS III sends
// nothing too).
class EmptyJob : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EmptyJob, SpoolsNoByte) {
  home.WriteFile("JOBS.FRM", kJobForm);
  for (const char* pjl : {"", "[LIPS4]\r\nPeripheralControl=JL\r\n", "[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n"}) {
    SCOPED_TRACE(*pjl ? pjl : "plain");
    const std::string spool = home.Path("EMPTY.PRN");
    std::filesystem::remove(spool);
    home.WriteFile("QZREPORT.INI", "[Printer]\r\nDevice=" + std::string(GetParam()) +
                                       "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                                       "Mode=1\r\n[Banner]\r\nBannerFlg=1\r\nBannerTiming=1\r\n" +
                                       pjl);
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
    ASSERT_EQ(KySetForm(h, home.Path("JOBS.FRM").c_str(), 1), 0);
    ASSERT_EQ(KyQuit(h), 0);
    EXPECT_EQ(std::filesystem::exists(spool) ? paxtest::ReadAll(spool) : "", "");
  }
}

// The job signals' end lines: the job start logs its end line only in job spool mode, the
// job end only in job spool mode and after a page was opened in the job (LIPS IV and LIPS III
// alike). Fault pinned: every job start and end logged its end line.
class JobSignalLog : public paxtest::HomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(JobSignalLog, EndLinesOnlyInJobSpoolModeAfterAnOpenedJob) {
  home.WriteFile("JOBS.FRM", kJobForm);
  struct Case {
    int spool_mode;
    bool page;
    const char* order;  // the signals' types in order, "E" for an end line
  };
  for (const Case& c : {Case{0, true, "01"}, Case{0, false, "01"}, Case{1, true, "0E1E"},
                        Case{1, false, "0E1"}}) {
    SCOPED_TRACE(std::to_string(c.spool_mode) + (c.page ? " page" : " no page"));
    const std::string log = home.Path("signal.log");
    std::filesystem::remove(log);
    home.WriteFile("QZREPORT.INI", "[Printer]\r\nDevice=" + std::string(GetParam()) +
                                       "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                                       "Mode=" + std::to_string(c.spool_mode) +
                                       "\r\n[Debug]\r\nDebug=ON\r\nLevel=127\r\n"
                                       "Output=File\r\nFileName=" + log + "\r\n");
    int h = KyInit();
    ASSERT_GT(h, 0);
    ASSERT_EQ(KySetSpoolFileName(home.Path("SIGNAL.PRN").c_str()), 0);
    ASSERT_EQ(KySetForm(h, home.Path("JOBS.FRM").c_str(), 1), 0);
    if (c.page) {
      ASSERT_EQ(KysOut(h, "NAME", "X"), 0);
      ASSERT_EQ(KyEndPage(h), 0);
    }
    ASSERT_EQ(KyQuit(h), 0);
    const std::string text = paxtest::ReadAll(log);
    const std::string start = "Start_End_Signal(", end = "Start_End_Signal(...) End";
    std::string order;
    for (size_t p = text.find(start); p != std::string::npos; p = text.find(start, p + 1))
      order += text.compare(p, end.size(), end) == 0 ? 'E' : text[p + start.size()];
    EXPECT_EQ(order, c.order);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, JobSignalLog, ::testing::Values("LIPS4", "LIPS3"),
                         [](const auto& info) { return std::string(info.param); });

// With duplex printing the second set-up of a job turns the overlay off (each page draws its
// form), so the overlay bracket the first set-up opened is closed before it: form B's page does
// not carry form A's overlay. Fault pinned: outside job spool mode the bracket stayed open to
// the job end and every later page printed the first form's items under its own.
struct OverlaySwitchCase {
  const char* name;
  int spool_mode;
  const char* lips4;
};

class OverlaySwitch : public paxtest::HomeTest,
                      public ::testing::WithParamInterface<OverlaySwitchCase> {};

long DotsInRows(const pdl::Page& page, int y0, int y1) {
  long n = 0;
  for (int y = y0; y < y1 && y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) n += page.Get(x, y) ? 1 : 0;
  return n;
}

TEST_P(OverlaySwitch, LaterFormsPageCarriesNoEarlierOverlay) {
  const OverlaySwitchCase& c = GetParam();
  const std::string field = std::string(kJobForm).substr(std::string(kJobForm).find("Field"));
  home.WriteFile("A.FRM", "Page 2 0 0 1 0 0 1 1 \"a\"\nfLine 0 2 400 400 2400 400 0 0\n" + field);
  home.WriteFile("B.FRM", "Page 2 0 0 1 0 0 1 1 \"b\"\nfLine 0 2 400 3200 2400 3200 0 0\n" + field);
  const std::string spool = home.Path("SWITCH.PRN");
  home.WriteFile("QZREPORT.INI",
                 "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                 "Mode=" + std::to_string(c.spool_mode) + "\r\n[LIPS4]\r\n" + c.lips4);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName(spool.c_str()), 0);
  for (const char* form : {"A.FRM", "B.FRM"}) {
    ASSERT_EQ(KySetForm(h, home.Path(form).c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "NAME", "X"), 0);
    ASSERT_EQ(KyEndPage(h), 0);
  }
  ASSERT_EQ(KyQuit(h), 0);
  const std::string bytes = paxtest::ReadAll(spool);
  // Every bracket opened is closed.
  EXPECT_EQ(CountOf(bytes, "\x1B[1;0&w"), CountOf(bytes, "\x1B[0;0&w"));
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 2u);
  // A's line 1 inch down the form, B's 8 inches (dot rows 300 and 2400 past the top margin).
  EXPECT_GT(DotsInRows(d.pages[0], 300, 420), 1000);
  EXPECT_EQ(DotsInRows(d.pages[0], 2400, 2520), 0);
  EXPECT_EQ(DotsInRows(d.pages[1], 300, 420), 0) << "form A's overlay on form B's page";
  EXPECT_GT(DotsInRows(d.pages[1], 2400, 2520), 1000);
}

const OverlaySwitchCase kOverlaySwitchCases[] = {
    {"DuplexDocumentPerBatch", 0, "DuplexMode=1\r\nDuplexMargin=5\r\n"},
    {"DuplexJobSpool", 1, "DuplexMode=1\r\nDuplexMargin=5\r\n"},
    {"SimplexDocumentPerBatch", 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Modes, OverlaySwitch, ::testing::ValuesIn(kOverlaySwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Devices, EmptyJob, ::testing::Values("LIPS4", "LIPS3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
