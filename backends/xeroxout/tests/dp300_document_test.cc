// The production printer's document control through whole jobs: when a tray or duplex
// change starts a new ticket, the multi-attribute mode with its end sheet spliced in at the
// spool job's end, the "/{XATR " command, the copy switch, and the binding shift of the
// page image.
#include "engine/print_job.h"
#include "engine/status.h"
#include "pswriter/ps_testing.h"
#include "xerox_fixture.h"

namespace xerox {
namespace {

// Page lines by tray: "Size Landscape ReduceKind Tray AdjX AdjY Copies Parts".
std::string TrayForm(int tray, const std::string& duplex = "-1 0", int size = 2) {
  return FormText(FieldLine(1, "name", 200, 400, 3000),
                  std::to_string(size) + " 0 0 " + std::to_string(tray) + " 0 0 1 1", duplex);
}

class Dp300Test : public XeroxTest {
 protected:
  void Trays(const std::string& settings, const std::vector<int>& trays) {
    Settings(settings);
    home.WriteIni("qzrsrcdv.ini",
                  "[XEROX DP300]\nPaperDev1=tray-a\nPaperDev2=tray-b\n"
                  "PaperDev3=tray-a\n");
    StartJob(TrayForm(trays[0]));
    for (size_t i = 0; i < trays.size(); ++i) {
      if (i > 0) LoadForm(TrayForm(trays[i]), "F" + std::to_string(i) + ".FRM");
      Field("name", "P" + std::to_string(i + 1));
      EndPage();
    }
    EndJob();
  }
};

TEST_F(Dp300Test, TrayChangeStartsANewTicketAndDocument) {
  Trays("[XEROX DP300]\nFeederUsed=frm\n", {1, 1, 2});
  const std::string& out = Captured();
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), 2);
  EXPECT_EQ(Count(out, "-feeder-used id-val-feeder-tray-a\r\n"), 1);
  EXPECT_EQ(Count(out, "-feeder-used id-val-feeder-tray-b\r\n"), 1);
  // The first document ends after page 2; the second starts with a ticket, then the header,
  // and its first page is numbered 1.
  size_t trailer = out.find("%%Pages: 2\r\n%%EOF\r\n");
  ASSERT_NE(trailer, std::string::npos);
  size_t ticket2 = out.find("# DPA-FX-1.0", trailer);
  ASSERT_NE(ticket2, std::string::npos);
  EXPECT_LT(ticket2, out.find("%!PS-Adobe-2.0", trailer));
  EXPECT_NE(out.find("%%Page: 1 1", trailer), std::string::npos);
  EXPECT_NE(out.find("%%Pages: 1\r\n"), std::string::npos);
}

TEST_F(Dp300Test, SameDeviceOrSeparateDocumentOffKeepsOneTicket) {
  Trays("[XEROX DP300]\nFeederUsed=frm\n", {1, 3});  // both trays are tray-a
  EXPECT_EQ(Count(Captured(), "# DPA-FX-1.0"), 1);
}

// Every page reads its form afresh (duplex -1 each time): the settled duplex type of one
// page against the unsettled one of the page before used to start a new document on every
// other page.
TEST_F(Dp300Test, FormsReadAfreshOnEveryPageKeepOneDocument) {
  Trays("[XEROX DP300]\n", {1, 1, 1, 1});
  EXPECT_EQ(Count(Captured(), "# DPA-FX-1.0"), 1);
  EXPECT_EQ(Count(Captured(), "%%Pages: 4\r\n"), 1);
}

// The tray's device lookup logs every answer, and "not specify" only for the "none" of a
// missing key (or one that says "none"), not for a key set but empty.
TEST_F(Dp300Test, TrayDeviceLogLines) {
  static std::string log;
  log.clear();
  Settings("[Debug]\nDebug=ON\n[XEROX DP300]\nFeederUsed=frm\n");
  home.WriteIni("qzrsrcdv.ini", "[XEROX DP300]\nPaperDev1=tray-a\nPaperDev2=\nPaperDev3=none\n");
  engine::SetEngineLogSink([](const char* text, int level) {
    if (strstr(text, "PaperDev") || strstr(text, "GetTrayDevice"))
      log += std::to_string(level) + ":" + text + "|";
  });
  StartJob(TrayForm(1));
  for (int tray : {1, 2, 3, 4}) {
    if (tray > 1) LoadForm(TrayForm(tray), "F" + std::to_string(tray) + ".FRM");
    Field("name", "X");
    EndPage();
  }
  EndJob();
  engine::SetEngineLogSink(nullptr);
  EXPECT_EQ(log,
            "5:GetTrayDevice() enter => idx[1] Ret[tray-a]\r\n|"
            "5:GetTrayDevice() enter => idx[2] Ret[]\r\n|"
            "5:GetTrayDevice() enter => idx[2] Ret[]\r\n|"
            "5:PaperDev3 info is not specify|5:GetTrayDevice() enter => idx[3] Ret[]\r\n|"
            "5:PaperDev4 info is not specify|5:GetTrayDevice() enter => idx[4] Ret[]\r\n|");
}

TEST_F(Dp300Test, SeparateDocumentFalseNeverSplits) {
  Trays("[XEROX DP300]\nFeederUsed=frm\nSeparateDocument=False\n", {1, 2});
  EXPECT_EQ(Count(Captured(), "# DPA-FX-1.0"), 1);
  EXPECT_EQ(Count(Captured(), "%%Pages: 2"), 1);
}

// The change test between two pages of one tray: a duplex type of its own always counts;
// paper, orientation and reduce kind count only after a two-sided page without imposition.
// Page lines "Size Landscape ReduceKind Tray AdjX AdjY Copies Parts" and "duplex binding".
struct ChangeCase {
  const char* name;
  const char* settings;
  const char *page1, *duplex1, *page2, *duplex2;
  int tickets;
};
class Dp300Change : public Dp300Test, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(Dp300Change, PageAttributesThatStartANewDocument) {
  const ChangeCase& c = GetParam();
  Settings(std::string("[XEROX DP300]\n") + c.settings);
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), c.page1, c.duplex1));
  Field("name", "P1");
  EndPage();
  LoadForm(FormText(FieldLine(1, "name", 200, 400, 3000), c.page2, c.duplex2), "F2.FRM");
  Field("name", "P2");
  EndPage();
  EndJob();
  EXPECT_EQ(Count(Captured(), "# DPA-FX-1.0"), c.tickets);
  EXPECT_EQ(Count(Captured(), "%%Pages: 1\r\n"), c.tickets == 2 ? 2 : 0);
}

const ChangeCase kChangeCases[] = {
    {"OneSidedA4ToA3", "", "2 0 0 1 0 0 1 1", "0 0", "3 0 0 1 0 0 1 1", "0 0", 1},
    {"OneSidedTurned", "", "2 0 0 1 0 0 1 1", "0 0", "2 1 0 1 0 0 1 1", "0 0", 1},
    {"TwoSidedA4ToA3", "", "2 0 0 1 0 0 1 1", "1 0", "3 0 0 1 0 0 1 1", "1 0", 2},
    {"TwoSidedTurned", "", "2 0 0 1 0 0 1 1", "2 0", "2 1 0 1 0 0 1 1", "2 0", 2},
    {"TwoSidedReduced", "", "2 0 0 1 0 0 1 1", "2 0", "2 0 2 1 0 0 1 1", "2 0", 2},
    {"TwoSidedSamePaper", "", "2 0 0 1 0 0 1 1", "1 3", "2 0 0 1 0 0 1 1", "1 3", 1},
    {"TwoSidedA4ToA3Imposed", "Pattern=1\n", "2 0 0 1 0 0 1 1", "1 0", "3 0 0 1 0 0 1 1", "1 0",
     1},
    {"OneSidedToTwoSided", "", "2 0 0 1 0 0 1 1", "0 0", "2 0 0 1 0 0 1 1", "1 0", 2},
    {"DuplexTypeChangeImposed", "Pattern=3\n", "2 0 0 1 0 0 1 1", "1 0", "2 0 0 1 0 0 1 1",
     "2 0", 2},
    {"SeparateDocumentOff", "SeparateDocument=False\n", "2 0 0 1 0 0 1 1", "1 0",
     "3 0 0 1 0 0 1 1", "0 0", 1},
};
INSTANTIATE_TEST_SUITE_P(Change, Dp300Change, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dp300Test, MultiAttributeSplicesTheEndSheetAtTheJobEnd) {
  Trays("[XEROX DP300]\nFeederUsed=frm\nMultiAttribute=True\nEndSheet=full\nStartSheet=brief\n",
        {1, 2});
  const std::string& out = Captured();
  size_t t1 = out.find("# DPA-FX-1.0"), t2 = out.find("# DPA-FX-1.0", t1 + 1);
  ASSERT_NE(t2, std::string::npos);
  std::string ticket1 = out.substr(t1, out.find("\r\n.\r\n", t1) - t1);
  std::string ticket2 = out.substr(t2, out.find("\r\n.\r\n", t2) - t2);
  EXPECT_NE(ticket1.find("-start-sheet id-val-job-sheet-brief\r\n"), std::string::npos);
  EXPECT_NE(ticket1.find("-end-sheet id-val-job-sheet-none"), std::string::npos);
  EXPECT_NE(ticket1.find("-job-scheduling id-val-job-scheduling-before-complete"),
            std::string::npos);
  EXPECT_NE(ticket2.find("-start-sheet id-val-job-sheet-none\r\n"), std::string::npos);
  EXPECT_NE(ticket2.find("-end-sheet id-val-job-sheet-full"), std::string::npos);
  EXPECT_EQ(ticket2.find("-end-sheet id-val-job-sheet-none"), std::string::npos);
  // Document 1 with its trailer lies between the tickets, document 2 after the second.
  size_t trailer1 = out.find("%%EOF", t1);
  EXPECT_LT(trailer1, t2);
  EXPECT_NE(out.find("%%EOF", t2), std::string::npos);
  EXPECT_EQ(Count(out, "%%EOF"), 2);
  // Nothing is left in the temporary folder.
  EXPECT_TRUE(ps::PsState().tempFile.fileName.empty());
}

TEST_F(Dp300Test, MultiAttributeCountTwoClosesTheSpoolJobAtTheThirdDocument) {
  Trays(
      "[XEROX DP300]\nFeederUsed=frm\nMultiAttribute=True\nMultiAttributeCount=2\n"
      "EndSheet=blank\nStartSheet=brief\n",
      {1, 2, 1});
  const std::string& out = Captured();
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), 3);
  // The third ticket is a first ticket again: its start sheet is the configured one.
  EXPECT_EQ(Count(out, "-start-sheet id-val-job-sheet-brief"), 2);
  EXPECT_EQ(Count(out, "-end-sheet id-val-job-sheet-blank"), 2);
}

// More of the multi-attribute mode, pages by tray (0: "/{ENDDOC}" between pages): an end
// sheet of "none" or of no table word is never pending, so every ticket ends with "none"; a
// count of 1 makes every change a spool document of its own, each ticket a first one; a
// document end splices in the end sheet of the ticket before it, and the ticket after it is
// no first ticket (the document count stays), its end sheet spliced in at the job's end.
struct MultiCase {
  const char* name;
  const char* settings;
  std::vector<int> trays;
  int tickets, brief, start_none, full, end_none;
};
class Dp300Multi : public Dp300Test, public ::testing::WithParamInterface<MultiCase> {};

TEST_P(Dp300Multi, EndSheetsCountsAndDocumentEnds) {
  const MultiCase& c = GetParam();
  Settings(std::string("[XEROX DP300]\nFeederUsed=frm\nMultiAttribute=True\nStartSheet=brief\n") +
           c.settings);
  home.WriteIni("qzrsrcdv.ini", "[XEROX DP300]\nPaperDev1=tray-a\nPaperDev2=tray-b\n");
  StartJob(TrayForm(c.trays[0]));
  for (size_t i = 0; i < c.trays.size(); ++i) {
    if (c.trays[i] == 0) {
      Send("/{ENDDOC}");
      continue;
    }
    if (i > 0) LoadForm(TrayForm(c.trays[i]), "F" + std::to_string(i) + ".FRM");
    Field("name", "P" + std::to_string(i + 1));
    EndPage();
  }
  EndJob();
  const std::string& out = Captured();
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), c.tickets);
  EXPECT_EQ(Count(out, "-start-sheet id-val-job-sheet-brief\r\n"), c.brief);
  EXPECT_EQ(Count(out, "-start-sheet id-val-job-sheet-none\r\n"), c.start_none);
  EXPECT_EQ(Count(out, "-end-sheet id-val-job-sheet-full\r\n"), c.full);
  EXPECT_EQ(Count(out, "-end-sheet id-val-job-sheet-none\r\n"), c.end_none);
  EXPECT_EQ(GetStatus(), 0);
  EXPECT_TRUE(ps::PsState().tempFile.fileName.empty());
}

const MultiCase kMultiCases[] = {
    {"EndSheetNone", "EndSheet=none\n", {1, 2}, 2, 1, 1, 0, 2},
    {"EndSheetNoTableWord", "EndSheet=bogus\n", {1, 2}, 2, 1, 1, 0, 2},
    {"CountOne", "EndSheet=full\nMultiAttributeCount=1\n", {1, 2, 1}, 3, 3, 0, 3, 0},
    {"DocumentEnd", "EndSheet=full\n", {1, 2, 0, 2}, 3, 1, 2, 2, 1},
};
INSTANTIATE_TEST_SUITE_P(Multi, Dp300Multi, ::testing::ValuesIn(kMultiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Page spool mode: every page is a spool job of its own, so each one carries the start sheet
// and ends with the end sheet (it used to end with "none" on every page: never printed).
TEST_F(Dp300Test, PageSpoolModeGivesEveryPageItsEndSheet) {
  Settings("[XEROX DP300]\nMultiAttribute=True\nEndSheet=full\nStartSheet=brief\n", false);
  StartJob(TrayForm(1));
  for (const char* text : {"P1", "P2"}) {
    Field("name", text);
    EndPage();
  }
  EndJob();
  const std::string& out = Captured();
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), 2);
  EXPECT_EQ(Count(out, "-start-sheet id-val-job-sheet-brief\r\n"), 2);
  EXPECT_EQ(Count(out, "-end-sheet id-val-job-sheet-full\r\n"), 2);
  EXPECT_EQ(Count(out, "-end-sheet id-val-job-sheet-none"), 0);
  // Each end sheet stands in its own ticket, ahead of that page's PostScript.
  size_t t2 = out.find("# DPA-FX-1.0", 1);
  ASSERT_NE(t2, std::string::npos);
  EXPECT_LT(out.find("-end-sheet id-val-job-sheet-full"), out.find("%!PS-Adobe-2.0"));
  EXPECT_LT(out.find("-end-sheet id-val-job-sheet-full", t2), out.find("%!PS-Adobe-2.0", t2));
  EXPECT_EQ(GetStatus(), 0);
  EXPECT_TRUE(ps::PsState().tempFile.fileName.empty());
}

TEST_F(Dp300Test, XatrChangesTheNextTicketAndRejectsBadItems) {
  Settings("");
  StartJob(TrayForm(1));
  Send("/{XATR CopyCount 0}/");
  EXPECT_EQ(GetStatus(), -141);
  Send("/{XATR Copies 3}/");
  EXPECT_EQ(GetStatus(), -140);
  Send("/{XATR jobname Month end}/");
  EXPECT_EQ(GetStatus(), 0);
  Send("/{XATR UseJobAttribute True}/");
  Field("name", "X");
  EndPage();
  EndJob();
  EXPECT_NE(Captured().find("-job-name \"Month end\"\r\n"), std::string::npos);
}

// The name PM_SetDocName gave names the job even when it reads as the default document name
// ([Printer] DefaultDocName): it used to be taken for no name at all, and the ticket and the
// title fell back to the built-in names.
TEST_F(Dp300Test, AGivenDocumentNameEqualToTheDefaultNameNamesTheJob) {
  Settings("[Printer]\nDefaultDocName=Invoice\n");
  StartJob(TrayForm(1));
  PM_SetDocName("Invoice");
  Field("name", "X");
  EndPage();
  EndJob();
  const std::string& out = Captured();
  EXPECT_NE(out.find("\r\n-job-name \"Invoice\"\r\n"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("\r\n-document-descriptor \"Invoice\"\r\n"), std::string::npos);
  EXPECT_NE(out.find("\r\n%%Title:Invoice\r\n"), std::string::npos);
}

// The default job name by [PrintManage] SpoolMethod as the engine holds it; in job spool mode
// the first ticket comes before any part of the engine has read the key, and reads it itself
// with the default 1 (it used to take the engine's default 0, "QZReport"). Page spool mode
// starts the spool document first, which reads it with the engine's default.
TEST_F(Dp300Test, DefaultJobNameBySpoolMethod) {
  const std::string title = "Paxmere for Report\x1b$(@\x30\x75\x3A\x7E\x1b(B";
  const struct {
    const char* settings;
    std::string name;
  } cases[] = {
      {"[SpoolMode]\nMode=1\n", title},
      {"[SpoolMode]\nMode=1\n[PrintManage]\nSpoolMethod=0\n", "QZReport"},
      {"[SpoolMode]\nMode=0\n", "QZReport"},
  };
  for (const auto& c : cases) {
    Settings("");
    home.WriteIni("QZREPORT.INI", c.settings);
    StartJob(TrayForm(1));
    Field("name", "X");
    EndPage();
    EndJob();
    EXPECT_NE(Captured().find("# DPA-FX-1.0\r\n-job-name \"" + c.name + "\"\r\n"),
              std::string::npos)
        << c.settings << Captured().substr(0, 80);
    TearDown();
    SetUp();
  }
}

TEST_F(Dp300Test, CopyCountModeOneLetsThePrinterMakeTheCopies) {
  Settings("[XEROX DP300]\nCopyCountMode=1\nCopyCount=2\n");
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), "2 0 0 1 0 0 3 1"));
  Field("name", "X");
  EndPage();
  EndJob();
  EXPECT_NE(Captured().find("-copy-count 6\r\n"), std::string::npos);
  EXPECT_EQ(Count(Captured(), "showpage"), 1);  // the engine prints the page once
}

TEST_F(Dp300Test, CopyCountModeZeroLetsTheEngineRepeatThePage) {
  Settings("[XEROX DP300]\nCopyCount=2\n");
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), "2 0 0 1 0 0 3 1"));
  Field("name", "X");
  EndPage();
  EndJob();
  EXPECT_NE(Captured().find("-copy-count 2\r\n"), std::string::npos);
  EXPECT_EQ(Count(Captured(), "showpage"), 3);
}

// 5 mm: S = 79 (5 x 400 / 25.4 = 78.74), 14 points (x 72 / 400); three portrait pages:
// front, back, front. Duplex type 3 turns the sign of its binding once, so -5 mm there
// shifts as 5 mm of type 2 (the fault pinned: it was turned twice, "-14 0 tr" first).
struct ShiftCase {
  const char* name;
  const char* duplex;  // the Page line's duplex type and binding shift
  const char* front;
  const char* back;
  const char* plex;
};
class Dp300Shift : public Dp300Test, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(Dp300Shift, BindingShiftMovesTheImageAlternatelyOnFrontAndBack) {
  const ShiftCase& c = GetParam();
  Settings("");
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), "2 0 0 1 0 0 1 1", c.duplex));
  for (int p = 0; p < 3; ++p) {
    Field("name", "X");
    EndPage();
  }
  EndJob();
  const std::string& out = Captured();
  const std::string front = "\n" + std::string(c.front) + " tr\r\n";
  const std::string back = "\n" + std::string(c.back) + " tr\r\n";
  size_t first = out.find(front);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_LT(first, out.find(back));
  EXPECT_EQ(Count(out, front), 2);
  EXPECT_EQ(Count(out, back), 1);
  EXPECT_NE(out.find(std::string("-sides 2\r\n-plex id-val-plex-") + c.plex + "\r\n"),
            std::string::npos);
}

const ShiftCase kShiftCases[] = {
    {"Type1", "1 5", "0 -14", "0 14", "tumble"},
    {"Type2", "2 5", "14 0", "-14 0", "duplex"},
    {"Type3Minus5", "3 -5", "14 0", "-14 0", "duplex"},
    {"Type3", "3 5", "-14 0", "14 0", "duplex"},
};
INSTANTIATE_TEST_SUITE_P(Duplex, Dp300Shift, ::testing::ValuesIn(kShiftCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A document ended by "/{ENDDOC}" after its first page: the next document's ticket starts it
// on the front of a new sheet, so its first page takes the front's shift again.
TEST_F(Dp300Test, ADocumentAfterEndDocStartsOnTheFront) {
  Settings("");
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), "2 0 0 1 0 0 1 1", "1 5"));
  Field("name", "X");
  EndPage();
  Send("/{ENDDOC}");
  Field("name", "Y");
  EndPage();
  EndJob();
  EXPECT_EQ(Count(Captured(), "# DPA-FX-1.0"), 2);
  EXPECT_EQ(Count(Captured(), "\n0 -14 tr\r\n"), 2);
  EXPECT_EQ(Count(Captured(), "\n0 14 tr\r\n"), 0);
}

TEST_F(Dp300Test, PlexCommandOverridesTheFormsDuplexForShiftAndBackPage) {
  Settings("");
  StartJob(TrayForm(1));  // the form itself is one-sided (-1)
  Send("/{XATR Plex duplex}/");
  Send("/{XATR ImageShift 5}/");
  Field("name", "X");
  Send("/{DEJT}/");
  EndPage();
  EndJob();
  const std::string& out = Captured();
  EXPECT_NE(out.find("-sides 2\r\n-plex id-val-plex-duplex\r\n"), std::string::npos);
  EXPECT_NE(out.find("14 0 tr\r\n"), std::string::npos);  // duplex type 2, front: (S, 0)
  EXPECT_NE(out.find("%%Page: 2 2\r\nshowpage\r\n"), std::string::npos);
}

TEST_F(Dp300Test, TicketLinesLongerThanTheLineBufferArriveWhole) {
  std::string kanji;
  for (int i = 0; i < 200; ++i) kanji += "\x93\x60";
  Trays("[XEROX DP300]\nUseJobAttribute=True\nJobName=" + kanji + "\nUseJobPassword=True\n" +
            "JobPassword=" + std::string(63, '\\') + "\n",
        {1});
  std::string name = ps::ToDpaJisString(kanji.substr(0, 254));  // 255 bytes, cut whole
  std::string line = "\r\n-job-name \"" + name + "\"\r\n";
  ASSERT_GT(line.size(), 256u + 4);
  EXPECT_NE(Captured().find(line), std::string::npos);
  std::string password;
  for (int i = 0; i < 63; ++i) password += "\\\\";
  EXPECT_NE(Captured().find("\r\n-job-password \"" + password + "\"\r\n"), std::string::npos);
  EXPECT_NE(Captured().find("\r\n.\r\n%!PS-Adobe-2.0"), std::string::npos);
}

TEST_F(Dp300Test, TempFileThatCannotBeMadeLosesNoLine) {
  setenv("PAXMERE_DETERMINISTIC", "1", 1);
  const std::string kSettings =
      "[XEROX DP300]\nFeederUsed=frm\nMultiAttribute=True\nEndSheet=full\n";
  Trays(kSettings, {1, 2});
  const std::string whole = Captured();
  ASSERT_NE(whole.find("-end-sheet id-val-job-sheet-full"), std::string::npos);
  TearDown();
  SetUp();
  // TMPDIR pointing at a file: the temporary file of the end sheet cannot be made.
  home.WriteFile("notadir", "x");
  std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", home.Path("notadir").c_str(), 1);
  Trays(kSettings, {1, 2});
  if (old.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", old.c_str(), 1);
  unsetenv("PAXMERE_DETERMINISTIC");
  EXPECT_EQ(GetStatus(), 0);
  // The same bytes, end sheet spliced in, as with the file.
  EXPECT_EQ(Captured(), whole);
  EXPECT_TRUE(ps::PsState().tempFile.held.empty());
}

TEST_F(Dp300Test, TempFileThatCannotBeReadBackFailsTheJob) {
  Settings("[XEROX DP300]\nMultiAttribute=True\nEndSheet=full\n");
  ps::PsWriterState& s = ps::PsState();
  s.dp300.MultiAttribute = true;
  s.pendingEndSheet.pending = true;
  s.tempFile.fileName = home.Path("gone.tmp");  // never made: the read-back fails
  s.tempFile.fileBytes = s.tempFile.bytesWritten = 10;
  ps::FinishDpaTempFile(1);
  EXPECT_EQ(engine::EngineStatus(), -33);
  EXPECT_TRUE(s.tempFile.fileName.empty());
}

}  // namespace
}  // namespace xerox
