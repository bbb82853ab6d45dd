// Whole pages through the engine and the PostScript writer: the document frame in job and
// page spool mode, the ticket ahead of the header, the page set-up, the reduce and
// landscape matrices, the duplex blank back page, and the rendered page read back by
// Ghostscript (pixels) and poppler (texts).
#include "xerox_fixture.h"

namespace xerox {
namespace {

const std::string kForm = FormText(
    "fLine 1 1 200 400 3000 400 0 0\n"
    "Line 0 3 0 200 1000 3000 1000 0 \"111\" 0 0\n"
    "Box 0 3 0 0 1 200 1200 1600 1600 0 0 0 0 \"111\" 0 0 0\n"
    "Box 0 1 0 1 0 2000 1200 2600 1600 0 0 0 0 \"111\" 0 0 0\n"
    "Text 0 1 1 1 1 500 0 200 600 210 0 0 0 0 0 0 0 0 0 0 \"FIXED\" \"111\" 0 0 0 0 0 0 0\n" +
    FieldLine(1, "name", 200, 2000, 3000, 210) + FieldLine(2, "kanji", 200, 2400, 3000, 210));

TEST_F(XeroxTest, JobSpoolModeIsOneDocumentWithTicketHeaderAndTrailer) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nHanCodeType=2\n");
  StartJob(kForm);
  for (int p = 1; p <= 3; ++p) {
    Field("name", "PAGE" + std::to_string(p));
    EndPage();
  }
  EndJob();
  const std::string& out = Captured();
  EXPECT_EQ(out.rfind("# DPA-FX-1.0\r\n", 0), 0u) << out.substr(0, 200);
  EXPECT_LT(out.find("\r\n.\r\n"), out.find("%!PS-Adobe-2.0"));
  EXPECT_EQ(Count(out, "%!PS-Adobe-2.0\r\n"), 1);
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), 1);
  for (int p = 1; p <= 3; ++p)
    EXPECT_NE(out.find("%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\r\n"),
              std::string::npos);
  EXPECT_NE(out.find("end\r\n%%Pages: 3\r\n%%EOF\r\n"), std::string::npos);
  EXPECT_NE(out.find("[0.18 0 0 0.18 0 0] concat"), std::string::npos);
  EXPECT_NE(out.find("2 dict dup /PageSize [595 842] put dup /ImagingBBox null put setpagedevice"),
            std::string::npos);
  // The page size is sent once: the later pages have the same paper.
  EXPECT_EQ(Count(out, "/PageSize"), 1);
  EXPECT_EQ(Count(out, "%%BeginPageSetup\r\n%%EndPageSetup"), 2);
  // The form's objects are one procedure, defined once and called on every page.
  EXPECT_EQ(Count(out, "/Proc001\r\n{"), 1);
  EXPECT_EQ(Count(out, "\r\nProc001\r\n"), 3);
  EXPECT_EQ(GsErrors(PostScript()), 0);

  std::string texts = Texts(PostScript());
  EXPECT_NE(texts.find("FIXED"), std::string::npos) << texts;
  EXPECT_NE(texts.find("PAGE1"), std::string::npos) << texts;
  EXPECT_NE(texts.find("PAGE3"), std::string::npos) << texts;

  // 50 dpi: 1/400 inch x 50 / 400. The page line at y 1000 (row 125), the framed box from
  // (200,1200) to (1600,1600) and the black box from (2000,1200) to (2600,1600).
  Pbm pbm = Render(PostScript(), 50);
  ASSERT_EQ(pbm.w, 413);
  EXPECT_GT(pbm.Count(30, 124, 370, 127), 300);  // the page line
  EXPECT_EQ(pbm.Count(30, 130, 370, 140), 0);
  EXPECT_GT(pbm.Count(25, 149, 200, 152), 150);    // top edge of the frame
  EXPECT_EQ(pbm.Count(40, 160, 190, 190), 0);      // its inside stays white
  EXPECT_GT(pbm.Count(255, 155, 320, 195), 2500);  // the black box is filled
  EXPECT_GT(pbm.Count(25, 49, 370, 51), 300);      // the form line at y 400
}

TEST_F(XeroxTest, PageSpoolModeMakesEveryPageACompleteJobOfItsOwn) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nHanCodeType=2\n", /*jobSpool=*/false);
  StartJob(kForm);
  Field("name", "ONE");
  EndPage();
  Field("name", "TWO");
  EndPage();
  EndJob();
  const std::string out = Captured();
  EXPECT_EQ(Count(out, "%!PS-Adobe-2.0"), 2);
  EXPECT_EQ(Count(out, "%%Page: 2 2"), 0);
  // Each document runs on its own: ticket, header, prolog, setup, page size, the form's
  // procedure and the trailer, and Ghostscript prints its page from it alone.
  const char* kTicket = "# DPA-FX-1.0\r\n";
  ASSERT_EQ(out.rfind(kTicket, 0), 0u);
  size_t second = out.find(kTicket, 1);
  ASSERT_NE(second, std::string::npos);
  const std::string docs[] = {out.substr(0, second), out.substr(second)};
  const char* names[] = {"ONE", "TWO"};
  for (int i = 0; i < 2; ++i) {
    const std::string& d = docs[i];
    EXPECT_EQ(Count(d, "%!PS-Adobe-2.0\r\n"), 1) << i;
    EXPECT_EQ(Count(d, "%%BeginProlog"), 1) << i;
    EXPECT_EQ(Count(d, "%%BeginSetup"), 1) << i;
    EXPECT_EQ(Count(d, "/PageSize [595 842]"), 1) << i;
    EXPECT_EQ(Count(d, "/Proc001\r\n{"), 1) << i;
    EXPECT_EQ(Count(d, "%%Page: 1 1\r\n"), 1) << i;
    EXPECT_NE(d.find("showpage\r\nend\r\n%%Pages: 1\r\n%%EOF\r\n"), std::string::npos) << i;
    std::string ps = d.substr(d.find("%!PS-Adobe-2.0"));
    EXPECT_EQ(GsErrors(ps), 0) << i;
    std::string texts = Texts(ps);
    EXPECT_NE(texts.find("FIXED"), std::string::npos) << i << texts;
    EXPECT_NE(texts.find(names[i]), std::string::npos) << i << texts;
    Pbm pbm = Render(ps, 50);
    EXPECT_GT(pbm.Count(255, 155, 320, 195), 2500) << i;  // the form's black box
  }
}

TEST_F(XeroxTest, EndDocStartsANewDocumentAndJobEndWithoutPagesWritesNothing) {
  Settings("");
  StartJob(kForm);
  Field("name", "A");
  EndPage();
  Field("name", "B");
  EndPage();
  Send("/{ENDDOC}");
  Field("name", "C");
  EndPage();
  EndJob();
  const std::string& out = Captured();
  EXPECT_NE(out.find("%%Pages: 2\r\n"), std::string::npos);
  EXPECT_EQ(Count(out, "%!PS-Adobe-2.0"), 2);
  EXPECT_EQ(Count(out, "%%Page: 1 1"), 2);
  EXPECT_NE(out.find("%%Pages: 1\r\n"), std::string::npos);
  EXPECT_EQ(Count(out, "# DPA-FX-1.0"), 2);

  Captured().clear();
  Start_End_Signal(1);  // no page since the last end
  EXPECT_EQ(Captured(), "");
}

TEST_F(XeroxTest, HeaderCarriesTitleAndFixedClockInDeterministicMode) {
  setenv("PAXMERE_DETERMINISTIC", "1", 1);
  Settings("");
  StartJob(kForm);
  PM_SetDocName("Invoice 12");
  Field("name", "X");
  EndPage();
  EndJob();
  unsetenv("PAXMERE_DETERMINISTIC");
  std::string ps = PostScript();
  EXPECT_EQ(ps.rfind("%!PS-Adobe-2.0\r\n%%Creator:Paxmere for Report\r\n%%For:paxmere\r\n"
                     "%%Title:Invoice 12\r\n%%CreationDate:Sat Jan 01 00:00:00 2000\r\n"
                     "%%EndComments\r\n%%BeginProlog\r\n",
                     0),
            0u)
      << ps.substr(0, 300);
  EXPECT_NE(ps.find("%%BeginSetup\r\n1 dict dup /HWResolution [400 400] put setpagedevice\r\n"
                    "%%EndSetup\r\n"),
            std::string::npos);
}

TEST_F(XeroxTest, AResolutionOutsideTheTableDrawsThePageAtItsSize) {
  PAXTEST_REQUIRE_TOOL("gs");
  for (int res : {720, 1000}) {
    Captured().clear();
    Settings("[XEROX DP300]\nResolution=" + std::to_string(res) + "\n");
    StartJob(kForm);
    Field("name", "X");
    EndPage();
    EndJob();
    // The same places as at 400: the page line at row 125 and the black box.
    Pbm pbm = Render(PostScript(), 50);
    ASSERT_EQ(pbm.w, 413) << res;
    EXPECT_GT(pbm.Count(30, 124, 370, 127), 300) << res;
    EXPECT_EQ(pbm.Count(30, 130, 370, 140), 0) << res;
    EXPECT_GT(pbm.Count(255, 155, 320, 195), 2500) << res;
    EXPECT_EQ(pbm.Count(330, 155, 400, 195), 0) << res;
    TearDown();
    SetUp();
  }
}

// A document name is the application's text: its line breaks and control bytes must not end
// the comment and put the rest of the name on a line of its own, as PostScript to run.
TEST_F(XeroxTest, DocumentNameStaysInsideTheTitleComment) {
  Settings("");
  StartJob(kForm);
  PM_SetDocName("Invoice\r\nshowpage\t12\x1b");
  Field("name", "X");
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_NE(ps.find("\r\n%%Title:Invoiceshowpage12\r\n%%CreationDate:"), std::string::npos)
      << ps.substr(0, 300);
  EXPECT_EQ(Count(ps, "\r\nshowpage"), 1);
}

struct MatrixCase {
  const char* name;
  const char* page;  // Size Landscape ReduceKind Tray AdjX AdjY Copies Parts
  const char* extra;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
};

class MatrixTest : public XeroxTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixTest, PageSizeAndMatrixLines) {
  const MatrixCase& c = GetParam();
  Settings(c.extra);
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), c.page));
  Field("name", "X");
  EndPage();
  EndJob();
  for (const std::string& e : c.expected)
    EXPECT_NE(Captured().find(e), std::string::npos) << c.name << ": " << e;
  for (const std::string& a : c.absent)
    EXPECT_EQ(Captured().find(a), std::string::npos) << c.name << ": " << a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixTest,
    ::testing::Values(
        MatrixCase{
            "landscape_a4", "2 1 0 1 0 0 1 1", "", {"842 0 translate 90 rotate"}, {" scale\r\n"}},
        MatrixCase{"b4_paper", "5 0 0 1 0 0 1 1", "", {"/PageSize [732 1032]"}, {}},
        MatrixCase{
            "a3_to_a4", "3 0 3 1 0 0 1 1", "", {"/PageSize [595 842]", "0.71 0.71 scale"}, {}},
        MatrixCase{
            "print_on_b4", "2 0 1 1 0 0 1 1", "", {"/PageSize [732 1032]", "1.23 1.23 scale"}, {}},
        MatrixCase{"resolution_720",
                   "2 0 0 1 0 0 1 1",
                   "[XEROX DP300]\nResolution=720\n",
                   {"[0.1 0 0 0.1 0 0] concat"},
                   {}},
        MatrixCase{"resolution_600",
                   "2 0 0 1 0 0 1 1",
                   "[XEROX DP300]\nResolution=600\n",
                   {"[0.12 0 0 0.12 0 0] concat"},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XeroxTest, DuplexEjectRequestAddsABlankBackPageAfterAnOddPage) {
  Settings("");
  // Duplex type 1 in the Page line.
  StartJob(FormText(FieldLine(1, "name", 200, 400, 3000), "2 0 0 1 0 0 1 1", "1 0"));
  Field("name", "P1");
  EndPage();
  Field("name", "P2");
  Send("/{DEJT}/");  // during an even page: nothing added
  EndPage();
  Field("name", "P3");
  Send("/{DEJT}/");
  EndPage();
  EndJob();
  const std::string& out = Captured();
  EXPECT_EQ(Count(out, "%%Page: 4 4\r\nshowpage\r\n"), 1) << out.substr(out.size() - 400);
  EXPECT_EQ(Count(out, "showpage"), 4);
  EXPECT_NE(out.find("%%Pages: 4\r\n"), std::string::npos);
  EXPECT_EQ(GsErrors(PostScript()), 0);
}

TEST_F(XeroxTest, TextsOfFieldsAreEscapedAndPlacedPerCharacter) {
  Settings("");
  StartJob(kForm);
  Field("name", "AB");
  Field("kanji", "\x82\xa0");
  EndPage();
  EndJob();
  const std::string& out = Captured();
  // 21 pt: half width 58, full 116, height 116 (1/400 inch); the matrix in device units.
  EXPECT_NE(out.find("[116 0 0 116 0 0]/Ryumin-Light-RKSJ-H MF"), std::string::npos);
  // "A" at x 200, baseline y 2000 + 116 - 14 from the top (page height 4677).
  EXPECT_NE(out.find("(\\205`)200 2575 MS"), std::string::npos);
  // "B" a half width and the field's pitch further.
  EXPECT_NE(out.find("(\\205a)270 2575 MS"), std::string::npos);
  EXPECT_NE(out.find("(\\202\\240)200 2175 MS"), std::string::npos);
  // The character's code reads back (as the code point 0x82A0).
  std::string texts = Texts(PostScript());
  EXPECT_NE(texts.find("\xe8\x8a\xa0"), std::string::npos) << texts;
}

}  // namespace
}  // namespace xerox

namespace xerox {
namespace {

// The same writer for other PostScript printers: with the model taken from "/{SPEC " a row
// other than the DP300 writes no job ticket.
TEST_F(XeroxTest, ModelFromSpecWithoutTheDp300RowWritesNoTicket) {
  ps::PsWriterParams params;
  params.alwaysDp300 = false;
  ps::SetPsWriterParams(params);
  Settings("");
  Send("/{SPEC lbp-1060ps}/");
  StartJob(kForm);
  Field("name", "X");
  EndPage();
  EndJob();
  ps::SetPsWriterParams(ps::PsWriterParams{});
  EXPECT_EQ(Captured().find("# DPA-FX-1.0"), std::string::npos);
  EXPECT_EQ(Captured().rfind("%!PS-Adobe-2.0", 0), 0u);
  EXPECT_NE(Captured().find("/PageSize [595 842]"), std::string::npos);  // its PageSize flag
}

}  // namespace
}  // namespace xerox

namespace xerox {
namespace {

// The text state remembered from the last page's fields no longer holds when the page's
// multi-line fields come (the grey was set black again, the form's procedure set its own
// fonts): white multi-line text on black prints the same on every page.
TEST_F(XeroxTest, MultiLineFieldsSetTheirOwnTextStateOnEveryPage) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nHanCodeType=2\n");
  // White (Meido 1) fields on black boxes; src feeds the multi-line field memo.
  const std::string white = " 0 0 1 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" -1 0 0 0 0 0 0 \"\" 0 0\n";
  StartJob(FormText(
      "Box 0 1 0 1 0 150 1950 1000 2150 0 0 0 0 \"111\" 0 0 0\n"
      "Box 0 1 0 1 0 150 2950 1000 3150 0 0 0 0 \"111\" 0 0 0\n"
      "fText 0 1 1 1 1 3000 0 200 600 600 0 0 0 0 0 0 0 0 0 0 \"BIG\" 0 0 0 0\n"
      "Field 3 src 0 40 1 1 1 1 3000 0 200 3600 210" + white +
      "Field 1 name 0 40 1 1 1 1 3000 0 200 2000 210" + white +
      "mField 2 memo 0 30 1 1 1 1 3000 0 200 3000 210 0 0 1 0 0 0 0 0 0 0 0 \"111\" 0 0 0 0 0 "
      "0 0 0 0 0 0 0 0 0\n"
      "Move \"src\" 1 4 \"memo\" \"111\"\n"));
  for (int p = 1; p <= 2; ++p) {
    Field("src", "MEMO");
    Field("name", "NAME");
    EndPage();
  }
  EndJob();
  ASSERT_EQ(GsErrors(PostScript()), 0);
  Pbm first = Render(PostScript(), 50, 1), second = Render(PostScript(), 50, 2);
  // The box behind the multi-line field: black with white letters (a full box is 2650 dots).
  ASSERT_GT(first.Count(19, 369, 125, 394), 1500);
  EXPECT_LT(first.Count(19, 369, 125, 394), 2600);
  EXPECT_EQ(second.Count(19, 369, 125, 394), first.Count(19, 369, 125, 394));
  EXPECT_TRUE(first.bits == second.bits);
}


// A white form text on a black box: the form's procedure keeps its grey to itself, so the
// page's own line drawn after it stays black.
TEST_F(XeroxTest, WhiteFormTextLeavesThePageLinesBlack) {
  PAXTEST_REQUIRE_TOOL("gs");
  Settings("[PostScript]\nHanCodeType=2\n");
  StartJob(FormText(
      "Box 0 1 0 1 0 200 500 1800 800 0 0 0 0 \"111\" 0 0 0\n"
      "fText 0 1 1 1 1 3000 0 200 600 210 0 0 1 0 0 0 0 0 0 0 \"WHITE\" 0 0 0 0\n"
      "Line 0 3 0 200 1000 3000 1000 0 \"111\" 0 0\n" +
      FieldLine(1, "name", 200, 2000, 3000, 210)));
  Field("name", "NAME");
  EndPage();
  EndJob();
  ASSERT_EQ(GsErrors(PostScript()), 0);
  Pbm pbm = Render(PostScript(), 50);
  EXPECT_GT(pbm.Count(30, 124, 370, 127), 300);  // the page line at y 1000
  EXPECT_GT(pbm.Count(30, 65, 220, 98), 5000);   // the black box, the text white in it
  EXPECT_LT(pbm.Count(30, 65, 220, 98), 6300);
}

}  // namespace
}  // namespace xerox
