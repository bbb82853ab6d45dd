// The text core: string escapes by HanCodeType, the font names by writing direction, the font
// matrix with bold width and italic slant, the advance with pitch fractions, user-defined
// characters in the second pass only, shadows, and the metrics file.
#include <sys/stat.h>

#include <filesystem>

#include "barlib/barlib.h"
#include "engine/engine.h"
#include "platform/profile.h"
#include "pswriter/ps_testing.h"
#include "testing/bounded_child.h"
#include "xerox_fixture.h"

namespace xerox {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  int type;
  std::string expected;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, Body) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(ps::EscapePsString(c.text, c.type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeTest,
    ::testing::Values(EscapeCase{"a_type1", "A", 1, "\\205`"},
                      EscapeCase{"equals_type1_backslash_doubled", "=", 1, "\\205\\\\"},
                      EscapeCase{"blank_type1", " ", 1, "\\206@"},
                      EscapeCase{"quote_type1_one_byte", "\"'", 1, "\\001\\002"},
                      EscapeCase{"small_letter_type1_octal", "a", 1, "\\205\\201"},
                      EscapeCase{"kana_type1", "\xb1\xb0", 1, "\\205\\257\\205L"},
                      EscapeCase{"no_code_type1_left_out", std::string("\x80\xa0\xfd", 3), 1, ""},
                      EscapeCase{"double_byte", "\x82\xa0", 1, "\\202\\240"},
                      EscapeCase{"parens_type2", "(a)\\<>", 2, "\\050a\\051\\134\\074\\076"},
                      EscapeCase{"other_type_drops_single",
                                 "a\x82\xa0"
                                 "b",
                                 0, "\\202\\240"}),
    [](const auto& info) { return std::string(info.param.name); });

class TextTest : public XeroxTest {
 protected:
  void SetUp() override {
    XeroxTest::SetUp();
    Settings("");
    ASSERT_NE(InitPrinter(0, nullptr), 0);
    ps::PsState().page = ps::PsPage{};
    ps::PsState().page.pageHeight = 4677;
    ps::PsState().textCache.Reset();
  }
  std::string Run(const ps::PsTextRun& run) {
    Captured().clear();
    ps::PutPsText(run);
    engine::FlushEscBuff();
    return Captured();
  }
  static ps::PsTextRun Cell(const std::string& text, int half = 40) {
    ps::PsTextRun r;
    r.halfWidth = half;
    r.fullWidth = 2 * half;
    r.height = 2 * half;
    r.text = text;
    return r;
  }
};

TEST_F(TextTest, FontNamesFollowTheWritingDirection) {
  EXPECT_EQ(ps::SelectPsFont(0, true, false), "Ryumin-Light-RKSJ-V");
  EXPECT_EQ(ps::SelectPsFont(0, false, false), "Ryumin-Light-RKSJ-H");
  ps::PsState().settings.FontName[2] = "Mid-H-Name";
  EXPECT_EQ(ps::SelectPsFont(2, true, false), "Mid-V-Name");
  ps::PsState().settings.FontName[3] = "Plain";
  EXPECT_EQ(ps::SelectPsFont(3, true, false), "Plain");
  EXPECT_EQ(ps::SelectPsFont(0, false, true), "Courier");
}

TEST_F(TextTest, MatrixBoldWidthAndItalicSlant) {
  EXPECT_EQ(ps::MakeFontMatrix(40, 40, 0, true, false), "blw 1 def\r\n[40 0 0 40 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(120, 60, 0, true, false), "blw 2 def\r\n[120 0 0 60 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(100, 100, 0, false, true), "[100 0 17 100 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(100, 50, 90, false, false), "[0 100 -50 0 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(100, 50, 180, false, false), "[-100 0 0 -50 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(100, 50, 270, false, false), "[0 -100 50 0 0 0]");
  EXPECT_EQ(ps::MakeFontMatrix(100, 50, 45, false, false), "[100 0 0 50 0 0]");  // as 0
}

TEST_F(TextTest, PitchFractionsAddOneDotEveryOtherCharacter) {
  ps::PsTextRun r = Cell("ABCDE");
  r.pitchFraction = 50000;
  std::string out = Run(r);
  // x advances 40, 41, 40, 41: characters at 0, 40, 81, 121, 162.
  for (const char* x : {")0 ", ")40 ", ")81 ", ")121 ", ")162 "})
    EXPECT_NE(out.find(x), std::string::npos) << x << "\n" << out;
}

TEST_F(TextTest, DoubleBytePitchCountsTwiceUnlessPitchOnce) {
  ps::PsTextRun r = Cell("\x82\xa0\x82\xa2");
  r.pitch = 3;
  EXPECT_NE(Run(r).find("(\\202\\242)86 "), std::string::npos);  // 80 + 2 x 3
  r.pitchOnce = true;
  ps::PsState().textCache.Reset();
  EXPECT_NE(Run(r).find("(\\202\\242)83 "), std::string::npos);
}

TEST_F(TextTest, RotatedTextSetsItsFontPerCharacter) {
  ps::PsTextRun r = Cell("\x82\xa0");
  r.rotation = 90;
  std::string out = Run(r);
  size_t font = out.find(" MF"), show = out.find(" MS");
  ASSERT_NE(font, std::string::npos);
  EXPECT_LT(font, show);
  EXPECT_NE(out.find("[0 80 -80 0 0 0]/Ryumin-Light-RKSJ-H MF"), std::string::npos) << out;
  EXPECT_EQ(out.rfind("0 g\r\n", 0), 0u);  // only the colour before the first character
}

TEST_F(TextTest, ReverseOutlineBoldAndShadowOperators) {
  ps::PsTextRun r = Cell("A");
  r.reverse = true;
  EXPECT_NE(Run(r).find("1 g\r\n"), std::string::npos);
  ps::PsState().textCache.Reset();
  r.reverse = false;
  r.bold = true;
  EXPECT_NE(Run(r).find(" MSB\r\n"), std::string::npos);
  ps::PsState().textCache.Reset();
  r.outline = true;
  EXPECT_NE(Run(r).find(" OUT\r\n"), std::string::npos);
  ps::PsState().textCache.Reset();
  r = Cell("A");
  r.shadow = true;
  ps::PsState().settings.ShadowWidth = 10;
  std::string out = Run(r);
  EXPECT_NE(out.find("gs /spro {(\\205`)0 4607 MS} def\r\n1 1 8 {spro -1 1 tr} for\r\n1 g spro gr"),
            std::string::npos)
      << out;
}

// A shadowed text at the default ShadowWidth 0 has no shadow to draw: it prints as a plain
// text rather than only in white over its own place (which left nothing on the paper).
TEST_F(XeroxTest, ShadowedTextWithoutShadowWidthStillPrints) {
  PAXTEST_REQUIRE_TOOL("gs");
  for (const char* width : {"", "ShadowWidth=10\n"}) {
    SCOPED_TRACE(width);
    Captured().clear();
    Settings(std::string("[PostScript]\nHanCodeType=2\n") + width);
    StartJob(FormText(
        "Text 0 1 1 1 1 3000 0 400 800 420 0 0 0 0 0 0 1 0 0 0 \"SHADOW\" \"111\" 0 0 0 0\n" +
        FieldLine(1, "name", 200, 4000, 3000)));
    Field("name", "X");
    EndPage();
    EndJob();
    ASSERT_EQ(GsErrors(PostScript()), 0);
    Pbm pbm = Render(PostScript(), 50);
    EXPECT_GT(pbm.Count(45, 95, 250, 135), 150);  // the text's cells, x 400 on, y 800 to 1060
    TearDown();
    SetUp();
  }
}

TEST_F(TextTest, UserDefinedCharactersOnlyInTheSecondPass) {
  ps::PsTextRun r = Cell("\xf0\x40");
  std::string first = Run(r);
  EXPECT_EQ(first.find("imagemask"), std::string::npos);
  EXPECT_EQ(first.find("\\360"), std::string::npos);
  r.gaijiPass = true;
  std::string second = Run(r);
  // The glyph the engine renders for the code is printed as an image filling the cell; with
  // no glyph (no font for the code) nothing at all is written.
  if (!second.empty()) {
    EXPECT_NE(second.find("imagemask"), std::string::npos);
    EXPECT_NE(second.find("/Decode [1 0]"), std::string::npos);
  }
  EXPECT_EQ(second.find(" MS"), std::string::npos);
}

// A user-defined character of white (reversed) text is white like the text's other
// characters, in both modes: the bitmap mode's colour space would make its mask black.
TEST_F(TextTest, UserDefinedCharacterOfWhiteTextIsWhite) {
  for (int mode : {ps::kGaijiBitmap, ps::kGaijiOutline}) {
    SCOPED_TRACE(mode);
    ps::PsState().settings.GaijiMode = mode;
    ps::PsTextRun r = Cell("\xf0\x40");
    r.gaijiPass = true;
    r.reverse = true;
    std::string white = Run(r);
    if (white.empty()) continue;  // no glyph for the code here
    size_t drawn = white.find(mode == ps::kGaijiBitmap ? "imagemask" : " M\r\n");
    ASSERT_NE(drawn, std::string::npos) << white.substr(0, 200);
    EXPECT_LT(white.find("1 g\r\n"), drawn) << white.substr(0, 200);
    r.reverse = false;
    EXPECT_EQ(Run(r).find("1 g\r\n"), std::string::npos);
  }
  ps::PsState().settings.GaijiMode = ps::kGaijiBitmap;
}

// The readable text of a vector barcode: each character placed by its turn, at 400 dpi from
// the barcode's origin (1000, 1000) and the piece's place (10, 20) in a 40 x 80 cell, with no
// metrics file (no character offset).
TEST_F(TextTest, BarcodeTextPlacedByItsTurn) {
  const struct {
    int turn;
    const char* line;
  } cases[] = {
      {0, "(1)1015 3587 MS"},     // x + px + w/8, y + py + h - h/8
      {900, "(1)1080 3662 MS"},   // x + px + h - h/8, y + py - w/8
      {2700, "(1)930 3652 MS"},   // x + px - h, y + py + w/8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn);
    BarTextPiece piece{};
    piece.x = 10, piece.y = 20, piece.nCharWidth = 40, piece.nCharHeight = 80;
    piece.nEscapement = c.turn;
    piece.szChar[0] = '1';
    Captured().clear();
    ps::D_BarcodeBarsPS(1000, 1000, 0, 1, &piece, nullptr);
    engine::FlushEscBuff();
    EXPECT_NE(Captured().find(std::string(c.line) + "\r\n"), std::string::npos) << Captured();
  }
}

// The readable text of a barcode comes after the multi-line fields, whose last one may have
// left white ("1 g") in force: the barcode's own text is black.
TEST_F(TextTest, BarcodeTextIsBlackAfterWhiteText) {
  ps::PsTextRun white = Cell("A");
  white.reverse = true;
  ASSERT_NE(Run(white).find("1 g\r\n"), std::string::npos);
  BarTextPiece piece{};
  piece.nCharWidth = 40, piece.nCharHeight = 80;
  piece.szChar[0] = '1';
  Captured().clear();
  ps::D_BarcodeBarsPS(1000, 1000, 0, 1, &piece, nullptr);
  engine::FlushEscBuff();
  const std::string out = Captured();
  size_t black = out.rfind("0 g\r\n"), shown = out.find(" MS\r\n");
  ASSERT_NE(shown, std::string::npos) << out;
  EXPECT_LT(black, shown) << out;
}

TEST_F(TextTest, VerticalWritingAdvancesDownInTheVerticalFont) {
  ps::PsTextRun r = Cell("\x82\xa0\x82\xa2");
  r.vertical = true;
  r.pitch = 2;
  std::string out = Run(r);
  EXPECT_NE(out.find("/Ryumin-Light-RKSJ-V MF"), std::string::npos) << out;
  // (x + W/2, y), then y + pitch + H.
  EXPECT_NE(out.find("(\\202\\240)40 4677 MS"), std::string::npos) << out;
  EXPECT_NE(out.find("(\\202\\242)40 4595 MS"), std::string::npos) << out;
}

TEST_F(TextTest, HalfWidthFontModeSwitchesFontsBetweenCharacters) {
  ps::PsTextRun r = Cell(
      "A\x82\xa0"
      "B");
  r.halfWidthFont = true;
  std::string out = Run(r);
  size_t han1 = out.find("/Courier MF"), zen = out.find("/Ryumin-Light-RKSJ-H MF"),
         han2 = out.find("/Courier MF", han1 + 1);
  ASSERT_NE(han1, std::string::npos) << out;
  EXPECT_LT(han1, out.find("(A)"));
  EXPECT_LT(zen, out.find("(\\202\\240)"));
  EXPECT_LT(han2, out.find("(B)"));
}

TEST_F(TextTest, ControlBytesBecomeBlanksUnlessIgnoreCtrlCodeIsFalse) {
  ps::PsTextRun r =
      Cell(std::string("A\x01"
                       "B",
                       3));
  ps::PsState().settings.HanCodeType = 2;
  std::string out = Run(r);
  EXPECT_NE(out.find("( )"), std::string::npos) << out;
}

TEST_F(TextTest, MetricsFileCentresHalfWidthCharacters) {
  // One font "Courier": code 'i' width 300, bearing 40 -> (100 - 20) x size / 1000.
  std::string file(4 + 2304, '\0');
  file[0] = 1;
  memcpy(&file[4], "COURIER", 7);  // matched without regard to case
  size_t e = 4 + 256 + 8 * 'i';
  file[e] = 40;
  file[e + 4] = static_cast<char>(300 & 0xFF);
  file[e + 5] = static_cast<char>(300 >> 8);
  file[e + 6] = 1;
  home.WriteFile("QZRPSAFM.DAT", file);
  ps::PsAfmTable t = ps::LoadAfmFile("Courier");
  ASSERT_EQ(t.size(), 256u);
  EXPECT_EQ(ps::GetAfmCharOffset(t, 'i', 100), 8);
  EXPECT_EQ(ps::GetAfmCharOffset(t, 'j', 100), 0);  // no metrics for the code
  EXPECT_TRUE(ps::LoadAfmFile("Helvetica").empty());
  // A count that promises more fonts than the file holds reads what is there.
  file[0] = 100;
  home.WriteFile("QZRPSAFM.DAT", file);
  EXPECT_EQ(ps::LoadAfmFile("courier").size(), 256u);
  EXPECT_TRUE(ps::LoadAfmFile("none").empty());
  // A FIFO in the file's place gives no metrics at once (its open waited for a writer).
  ASSERT_EQ(remove(home.Path("QZRPSAFM.DAT").c_str()), 0);
  ASSERT_EQ(mkfifo(home.Path("QZRPSAFM.DAT").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild([] { return ps::LoadAfmFile("Courier").empty() ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the read hung";
}

// In viewer mode ("/{OWVIEWER}/") the metrics file is the viewer folder's, as the settings
// are; before the command, and for a file of another name, the settings folder's.
TEST_F(TextTest, ViewerModeTakesTheMetricsFileOfTheViewerFolder) {
  struct Undo {
    ~Undo() {
      plat::SetProfileRedirect(nullptr);
      engine::State().viewer_redirect = false;
    }
  } undo;
  auto metrics = [](int width) {
    std::string file(4 + 2304, '\0');
    file[0] = 1;
    memcpy(&file[4], "Courier", 7);
    size_t e = 4 + 256 + 8 * 'i';
    file[e + 4] = static_cast<char>(width & 0xFF);
    file[e + 5] = static_cast<char>(width >> 8);
    file[e + 6] = 1;
    return file;
  };
  home.WriteFile("QZRPSAFM.DAT", metrics(300));  // (500 - 300) / 2 x 100 / 1000 = 10
  std::filesystem::create_directories(home.Path("viewer"));
  home.WriteFile("viewer/QZRPSAFM.DAT", metrics(100));  // (500 - 100) / 2 x 100 / 1000 = 20
  home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + home.Path("viewer") + "\\\n");
  EXPECT_EQ(ps::GetAfmCharOffset(ps::LoadAfmFile("Courier"), 'i', 100), 10);
  Send("/{OWVIEWER}/\r\n");
  EXPECT_EQ(ps::GetAfmCharOffset(ps::LoadAfmFile("Courier"), 'i', 100), 20);
}

}  // namespace
}  // namespace xerox
