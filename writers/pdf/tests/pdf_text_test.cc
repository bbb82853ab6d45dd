// Text drawing: escapes, the four methods, half-width and full-width text, vertical text,
// rotation, white text and user-defined characters. pdftotext must give the texts back
// (the reader converts them from Shift-JIS through the RKSJ encodings), pdffonts must list
// the fonts, and rendered pages must have ink where the coordinates put the text.
#include <climits>

#include "pdf_test_util.h"
#include "platform/sjis.h"

namespace pdftest {
namespace {

using pdf::Doc;

std::string S(const char* utf8) { return plat::Utf8ToSjis(utf8); }

pdf::PdfTextArgs Text(const std::string& sjis, int x, int y, int cell = 80) {
  pdf::PdfTextArgs a;
  a.text = sjis;
  a.x = x;
  a.y = y;
  a.fullWidth = cell;
  a.halfWidth = cell / 2;
  a.height = cell;
  return a;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

std::string NoBlanks(std::string s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f') out += c;
  return out;
}

class TextDrawing : public PdfTest {
 protected:
  std::string OnePage(const PageSpec& spec, const std::vector<pdf::PdfTextArgs>& texts) {
    if (!Open()) return "";
    bool ok = WritePage(spec, [&] {
      for (const auto& t : texts)
        if (!pdf::PdfDrawText(t)) return false;
      return true;
    });
    std::string name = Doc().fileName;
    if (!ok) return "";
    return pdf::PdfEndDocument() == 1 ? name : "";
  }
  // The content stream of the last page (streams are uncompressed in these tests).
  static std::string Content(const std::string& file) {
    size_t p = file.rfind("stream\r\n0.18 0 0 0.18 0 0 cm");
    size_t e = file.find("endstream", p);
    return p == std::string::npos ? "" : file.substr(p, e - p);
  }
  void ExpectValid(const std::string& path) {
    auto r = Tool({"qpdf", "--check", path});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  }
};

TEST(TextEscapes, LiteralAndHexStrings) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const Case cases[] = {
      {"parentheses", "AB(1)", "AB\\0501\\051"},
      {"backslash and angle brackets", "a\\<b>", "a\\134\\074b\\076"},
      {"punctuation 0x21-0x2F", "!/", "\\041\\057"},
      {"double byte with high trail is copied", "\x82\xA0", "\x82\xA0"},
      {"double byte with low trail is octal", "\x83\x5C", "\\203\\134"},
      {"half-width katakana copied", "\xB1", "\xB1"},
      {"blank and letters copied", "Z 9", "Z 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdf::PdfEscapeString(c.in), c.want) << c.name;
  EXPECT_EQ(pdf::PdfHexString("\x82\xA0"
                              "A"),
            "82A041");
  int single = 0, dbl = 0;
  pdf::CountTextBytes(S("合計A1"), &single, &dbl);
  EXPECT_EQ(single, 2);
  EXPECT_EQ(dbl, 2);
  EXPECT_EQ(pdf::PdfTextColor(true), "0 0 0 rg\r\n0 0 0 RG\r\n1 G\r\n1 g\r\n");
}

TEST_F(TextDrawing, WidthMethodSpreadsDigitsToTheField) {
  // 9 pt: size x = 90 × 400 / 720 = 50 dots; 8 digits are 200 dots nominal in 210 available.
  pdf::PdfTextArgs a = Text("12345678", 100, 100);
  a.size = 90;
  a.digits = 8;
  a.endX = 310;
  std::string path = OnePage(PageSpec(), {a});
  ASSERT_FALSE(path.empty());
  std::string c = Content(Slurp(path));
  EXPECT_NE(c.find("BT\r\n1.428571 Tc\r\n/F1 50.000000 Tf 100.000000 Tz 0 Tr\r\n100 2183 Td "
                   "(12345678) Tj\r\nET\r\n"),
            std::string::npos)
      << c;
  EXPECT_NE(PageText(path).find("12345678"), std::string::npos);
}

TEST_F(TextDrawing, CharacterBlocksAtPositionsOfEveryWidth) {
  // The character method writes a block per character with its own number writer: numbers of
  // one to six digits, negative, the int limits, a run clamped far off the page, and pitch
  // fractions adding up to whole dots. The postcard is 2,327 dots high: a cell of 80 at y
  // sits at 2,327 - y - 80 + 10.
  const std::string A = pdf::PdfEscapeString(S("Ａ")), B = pdf::PdfEscapeString(S("Ｂ")),
                    C = pdf::PdfEscapeString(S("Ｃ"));
  struct Case {
    std::string text;
    int x, y, pitchFraction;
    std::string want;  // after the first block's open (the first text's also names the font)
  } cases[] = {
      {"AB", 0, 2250, 0, "0 7 Td (A) Tj\r\nET\r\nBT\r\n40 7 Td (B) Tj\r\nET\r\n"},
      {"AB", -5, 2200, 0, "-5 57 Td (A) Tj\r\nET\r\nBT\r\n35 57 Td (B) Tj\r\nET\r\n"},
      {"AB", 960, 100, 0, "960 2157 Td (A) Tj\r\nET\r\nBT\r\n1000 2157 Td (B) Tj\r\nET\r\n"},
      {"AB", 9960, 2300, 0, "9960 -43 Td (A) Tj\r\nET\r\nBT\r\n10000 -43 Td (B) Tj\r\nET\r\n"},
      {"AB", 123456, -100000, 0,
       "123456 102257 Td (A) Tj\r\nET\r\nBT\r\n123496 102257 Td (B) Tj\r\nET\r\n"},
      {"AB", INT_MIN, 100, 0,
       "-2147483648 2157 Td (A) Tj\r\nET\r\nBT\r\n-268435456 2157 Td (B) Tj\r\nET\r\n"},
      {"AB", INT_MAX - 100, 100, 0,
       "2147483547 2157 Td (A) Tj\r\nET\r\nBT\r\n268435456 2157 Td (B) Tj\r\nET\r\n"},
      // 0.6 of a dot a half-width character, twice that a full-width one.
      {"ABC", 100, 1000, 60000,
       "100 1257 Td (A) Tj\r\nET\r\nBT\r\n140 1257 Td (B) Tj\r\nET\r\nBT\r\n181 1257 Td (C)"},
      {S("ＡＢＣ"), 100, 1100, 30000,
       "100 1157 Td (" + A + ") Tj\r\nET\r\nBT\r\n180 1157 Td (" + B +
           ") Tj\r\nET\r\nBT\r\n261 1157 Td (" + C + ")"},
  };
  std::vector<pdf::PdfTextArgs> texts;
  for (const Case& c : cases) {
    texts.push_back(Text(c.text, c.x, c.y));
    texts.back().pitchFraction = c.pitchFraction;
  }
  std::string path = OnePage(PageSpec(), texts);
  ASSERT_FALSE(path.empty());
  std::string content = Content(Slurp(path));
  for (const Case& c : cases) EXPECT_NE(content.find(c.want), std::string::npos) << c.want;
}

TEST_F(TextDrawing, BlanksCountedBeforeATextDrawAsBlanksInIt) {
  // A right-aligned field's fill comes as a count (leadBlanks) rather than as blanks in the
  // text: every method must write what it writes for the blanks in the text. The character
  // method steps over them in one sum where it can: pitch fractions below one dot, from one
  // to two dots (a negative pitch's borrow), past two, negative, and an x that the run clamps.
  struct Case {
    const char* name;
    std::string text;
    int lead, x, pitchFraction;
    bool widthFits = false, halfFont = false;
  } cases[] = {
      {"no fraction", "12", 6, 100, 0},
      {"fraction below a dot", "345", 7, 100, 60000},
      {"fraction just below a dot", "9", 11, 100, 99999},
      {"fractions summing to whole dots", "5", 4, 100, 50000},
      {"fraction of one to two dots", "78", 5, 100, 150000},
      {"fraction past two dots, taken two a step", "6", 6, 100, 250000},
      {"negative fraction", "4", 8, 100, -30000},
      {"full-width text after the fill", S("金額"), 4, 100, 30000},
      {"fill only", "", 9, 100, 60000},
      {"clamped run", "1", 3, INT_MAX - 100, 60000},
      {"width method", "1234", 4, 100, 0, true},
      {"half-width font", "56", 5, 100, 60000, false, true},
  };
  std::string streams[2];
  for (const char* keys : {"", "NewTextDrawMethod=True\n"}) {
    for (int counted = 0; counted < 2; ++counted) {
      WriteSettings(keys);
      std::vector<pdf::PdfTextArgs> texts;
      int y = 100;
      for (const Case& c : cases) {
        std::string blanks(static_cast<size_t>(c.lead), ' ');
        texts.push_back(Text(counted ? c.text : blanks + c.text, c.x, y += 90));
        pdf::PdfTextArgs& a = texts.back();
        a.leadBlanks = counted ? c.lead : 0;
        a.pitchFraction = c.pitchFraction;
        a.halfWidthFont = c.halfFont;
        a.size = 90;
        if (c.widthFits) a.digits = 8, a.endX = c.x + 210;  // 8 half cells of 25 in 210
      }
      PageSpec spec;
      spec.latin[0] = true;
      std::string path = OnePage(spec, texts);
      ASSERT_FALSE(path.empty()) << keys;
      streams[counted] = Content(Slurp(path));
    }
    EXPECT_FALSE(streams[0].empty());
    EXPECT_EQ(streams[1], streams[0]) << keys;
  }
}

TEST_F(TextDrawing, HorizontalRotatedAndWhiteTextComeBack) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  PageSpec spec;
  spec.latin[0] = true;
  std::vector<pdf::PdfTextArgs> texts;
  texts.push_back(Text(S("日本語の帳票"), 100, 100));  // x 100..580, y 100..180
  pdf::PdfTextArgs half = Text(S("Total 123"), 100, 300);
  half.halfWidthFont = true;
  texts.push_back(half);
  pdf::PdfTextArgs mixed = Text(S("合計Ａ金額A1"), 100, 500);
  mixed.halfWidthFont = true;
  texts.push_back(mixed);
  pdf::PdfTextArgs r90 = Text(S("回転"), 1200, 700);
  r90.rotation = 90;
  texts.push_back(r90);
  pdf::PdfTextArgs r180 = Text(S("逆さ"), 600, 1000);
  r180.rotation = 180;
  texts.push_back(r180);
  pdf::PdfTextArgs r270 = Text(S("AB"), 300, 1300);
  r270.rotation = 270;
  texts.push_back(r270);
  pdf::PdfTextArgs bold = Text(S("太字斜体"), 100, 1700);
  bold.bold = 1;
  bold.italic = 1;
  bold.face = 1;
  texts.push_back(bold);
  std::string path = OnePage(spec, texts);
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string got = NoBlanks(plat::Utf8ToSjis(PageText(path)));
  for (const char* want : {"日本語の帳票", "Total123", "合計Ａ金額A1", "太字斜体"})
    EXPECT_NE(got.find(S(want)), std::string::npos) << want << " in " << plat::SjisToUtf8(got);
  std::string c = Content(Slurp(path));
  EXPECT_NE(c.find("/F8 80 Tf 100 Tz 0 Tr"), std::string::npos) << "face 1 bold italic is F8";
  EXPECT_NE(c.find("0 1 -1 0 "), std::string::npos);
  EXPECT_NE(c.find("-1 0 -0 -1 "), std::string::npos);
  EXPECT_NE(c.find("0 -1 1 0 "), std::string::npos);
  EXPECT_NE(c.find("/F9 80 Tf 100 Tz 0 Tr"), std::string::npos) << "half-width font is F9";

  Gray g = Render(path, 1, 200);
  ASSERT_GT(g.width, 0);
  // Ink inside each text's cells, none in the band above it.
  EXPECT_GT(g.InkCount(50, 50, 290, 90), 300);
  EXPECT_EQ(g.InkCount(50, 20, 290, 45), 0);
  EXPECT_GT(g.InkCount(50, 150, 230, 190), 100);
  // Rotation 180 keeps its cells (upside down): x 600..760, y 1000..1080 in dots.
  EXPECT_GT(g.InkCount(300, 500, 380, 545), 50);
  EXPECT_EQ(g.InkCount(200, 440, 290, 495), 0);
}

TEST_F(TextDrawing, WhiteTextOnABlackBox) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  ASSERT_TRUE(Open());
  pdf::PdfTextArgs white = Text(S("白"), 400, 400, 200);
  white.white = true;
  ASSERT_TRUE(WritePage(PageSpec(), [&] {
    return pdf::PdfDrawBox(300, 300, 800, 700, 0, 0, 17, 0, 0, 0, 0, 0, false) &&
           pdf::PdfDrawText(white);
  }));
  std::string path = Doc().fileName;
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  EXPECT_NE(Slurp(path).find(pdf::PdfTextColor(true)), std::string::npos);
  Gray g = Render(path, 1, 200);
  int lit = 0;
  for (int y = 200; y < 300; ++y)
    for (int x = 200; x < 300; ++x) lit += g.at(x, y) > 200;
  EXPECT_GT(lit, 200) << "white strokes of the character inside the black box";
}

TEST_F(TextDrawing, VerticalTextUsesTheVerticalFont) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  WriteSettings("NewVerticalFont=True\n");
  PageSpec spec;
  spec.vertical[0] = true;
  pdf::PdfTextArgs v = Text(S("縦書き"), 600, 200);
  v.vertical = true;
  v.halfWidth = v.height;
  std::string path = OnePage(spec, {v});
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string f = Slurp(path);
  EXPECT_NE(f.find("/BaseFont /@#82l#82r#96#BE#92#A9\r\n"), std::string::npos);
  EXPECT_NE(f.find("/Encoding /90ms-RKSJ-V"), std::string::npos);
  auto fonts = Tool({"pdffonts", path});
  EXPECT_NE(fonts.out.find("90ms-RKSJ-V"), std::string::npos) << fonts.out;
  EXPECT_NE(NoBlanks(PageText(path)).find("縦書き"), std::string::npos);
  // The characters run down from y = 200, one cell of 80 dots each, centred on x + 40.
  Gray g = Render(path, 1, 200);
  EXPECT_GT(g.InkCount(300, 100, 340, 220), 200);
  EXPECT_EQ(g.InkCount(360, 100, 420, 220), 0) << "nothing right of the column";
  EXPECT_EQ(g.InkCount(300, 240, 340, 300), 0) << "nothing below three characters";
}

TEST_F(TextDrawing, DefaultFontsAsListed) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  PageSpec spec;
  spec.latin[1] = true;
  pdf::PdfTextArgs t = Text(S("帳票 Bold"), 100, 100);
  t.halfWidthFont = true;
  t.bold = 1;
  std::string path = OnePage(spec, {t});
  ASSERT_FALSE(path.empty());
  auto r = Tool({"pdffonts", path});
  ASSERT_EQ(r.exit_code, 0);
  // The Japanese faces as CID TrueType, not embedded, under 90ms-RKSJ-H; the half-width
  // face (no metrics file) as a Type 1 name.
  const std::string& out = r.out;  // pdffonts prints the names' own bytes
  EXPECT_NE(out.find(S("ＭＳ明朝,Bold")), std::string::npos) << r.out;
  EXPECT_NE(out.find(S("ＭＳゴシック")), std::string::npos);
  EXPECT_NE(r.out.find("CID TrueType"), std::string::npos);
  EXPECT_NE(r.out.find("90ms-RKSJ-H"), std::string::npos);
  EXPECT_NE(r.out.find("Courier New-Bold"), std::string::npos);
  EXPECT_NE(r.out.find("Type 1"), std::string::npos);
  std::string f = Slurp(path);
  EXPECT_NE(f.find("/BaseFont /#82l#82r#96#BE#92#A9,Bold\r\n"), std::string::npos);
  EXPECT_NE(f.find("/Flags 16391\r\n"), std::string::npos);
  EXPECT_NE(f.find("/StemV 159\r\n"), std::string::npos);
}

TEST_F(TextDrawing, HalfWidthTrueTypeFromTheMetricsFile) {
  PAXTEST_REQUIRE_TOOL("pdffonts");
  home.WriteIni("QZRPDFNT.INI",
                "[Courier New]\nFirstChar=32\nLastChar=34\nWidthCnt=3\nWidth1=600\nWidth2=600\n"
                "Width3=600\nEncoding=WinAnsiEncoding\nFlags=34\nFontBBox=-21 -680 638 1021\n"
                "Ascent=833\nDescent=-300\nAvgWidth=600\nMaxWidth=600\n");
  PageSpec spec;
  spec.latin[0] = true;
  pdf::PdfTextArgs t = Text(S("AB"), 100, 100);
  t.halfWidthFont = true;
  std::string path = OnePage(spec, {t});
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string f = Slurp(path);
  EXPECT_NE(f.find("/Subtype /TrueType\r\n/Name /Courier#20New\r\n/BaseFont /Courier#20New\r\n"
                   "/FirstChar 32\r\n/LastChar 34\r\n/Widths [ 600 \r\n600 \r\n600 ]\r\n"
                   "/Encoding /WinAnsiEncoding\r\n"),
            std::string::npos);
  EXPECT_NE(f.find("/FontBBox [ -21 -680 638 1021 ]\r\n"), std::string::npos);
  auto r = Tool({"pdffonts", path});
  EXPECT_NE(r.out.find("TrueType"), std::string::npos) << r.out;
}

TEST_F(TextDrawing, FontResourceNumbersPerPage) {
  ASSERT_TRUE(Open());
  PageSpec first;
  first.latin[1] = true;
  ASSERT_TRUE(WritePage(first, [] { return true; }));
  EXPECT_EQ(pdf::PdfFontResourceNumber(0, 0, 1, 0, 1), 9);
  PageSpec second;
  second.latin[1] = true;
  second.vertical[0] = true;
  ASSERT_TRUE(WritePage(second, [] { return true; }));
  EXPECT_EQ(pdf::PdfFontResourceNumber(0, 1, 0, 0, 0), 9);
  EXPECT_EQ(pdf::PdfFontResourceNumber(0, 0, 1, 0, 1), 10);
  EXPECT_EQ(pdf::PdfFontResourceNumber(1, 0, 1, 1, 0), 8);
  // A font no page wrote falls back to the horizontal font of its face and style.
  EXPECT_EQ(pdf::PdfFontResourceNumber(1, 1, 0, 0, 0), 5);
  // The barcode face equal to the half-width face shares its object.
  pdf::Settings().barFontName = "courier new";
  PageSpec third;
  third.barcodeText = 2;
  ASSERT_TRUE(WritePage(third, [] { return true; }));
  EXPECT_EQ(Doc().fonts.barcode, Doc().fonts.halfWidth[0]);
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
}

TEST_F(TextDrawing, RunMethodsGiveTheTextBack) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  for (const char* keys : {"NewTextDrawMethod=True\n", "NewTextDrawMethod2=True\n"}) {
    SCOPED_TRACE(keys);
    pdf::PdfResetSettings();
    pdf::Doc() = pdf::PdfDocumentState();
    WriteSettings(keys);
    pdf::PdfTextArgs t = Text(S("請求書No.12"), 100, 100);
    t.pitch = 4;
    t.pitchFraction = 50000;
    std::string path = OnePage(PageSpec(), {t});
    ASSERT_FALSE(path.empty());
    ExpectValid(path);
    std::string f = Slurp(path);
    std::string c = Content(f);
    EXPECT_NE(NoBlanks(PageText(path)).find("請求書No.12"), std::string::npos) << c;
    if (std::string(keys).find("2=") == std::string::npos) {
      EXPECT_NE(f.find("/StructTreeRoot << /Type /StructTreeRoot /K << /Lang (JA) >> >>"),
                std::string::npos);
      EXPECT_NE(c.find("/Span BMC\r\nBT\r\n"), std::string::npos);
      // No blank after the run: a viewer without the font drew it as a box.
      EXPECT_NE(c.find("9.000000 Tc\r\n100 2157 Td <90BF8B818F91> Tj\r\nET\r\nEMC"),
                std::string::npos)
          << c;
    } else {
      EXPECT_NE(c.find("/F1 80 Tf 100 Tz 0 Tr\r\nET\r\n"), std::string::npos) << c;
      // Three double-byte characters 88 dots apart, the fraction's dot added to the second
      // advance: Tc = (277 - 100) / 2 - 80.
      EXPECT_NE(c.find("BT\r\n8.5 Tc\r\n100 2157 Td\r\n<90BF8B818F91> Tj\r\nET\r\n"),
                std::string::npos)
          << c;
    }
  }
}

TEST_F(TextDrawing, UserDefinedCharactersInline) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  // A real glyph renders with ink; the cell of a code no font holds stays white.
  int rb = 0;
  std::vector<uint8_t> bits = pdf::PdfGaijiBitmap(0x82A0, 64, 64, 0, 0, &rb);  // あ
  ASSERT_EQ(rb, 8);
  ASSERT_EQ(bits.size(), 8u * 64);
  int ink = 0;
  for (uint8_t b : bits) ink += __builtin_popcount(static_cast<uint8_t>(~b));
  EXPECT_GT(ink, 200);
  EXPECT_LT(ink, 64 * 64 / 2);

  WriteSettings("GaijiToImage=In-Line\n");
  pdf::PdfTextArgs t = Text(
      "A\xF0\x40"
      "B",
      200, 200);
  std::string path = OnePage(PageSpec(), {t});
  ASSERT_FALSE(path.empty());
  ExpectValid(path);
  std::string c = Content(Slurp(path));
  EXPECT_NE(c.find("q\r\n0 g\r\n80 0 0 80 240 2047 cm\r\nBI\r\n/W 80\r\n/H 80\r\n"),
            std::string::npos)
      << c;
  // The text leaves the cell empty: the blank put in its place draws nothing.
  EXPECT_EQ(c.find("(\\201\\100) Tj"), std::string::npos);
  EXPECT_NE(c.find("(B) Tj"), std::string::npos);
  EXPECT_EQ(c.find("\xF0\x40"), std::string::npos);
  // An ordinary character drawn through the same path shows at its cell.
  ASSERT_TRUE(Open());
  ASSERT_TRUE(
      WritePage(PageSpec(), [] { return pdf::PdfInlineGaiji(0x82A0, 400, 400, 160, 160, 0, 1); }));
  std::string inl = Doc().fileName;
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  Gray g = Render(inl, 1, 200);
  EXPECT_GT(g.InkCount(200, 200, 280, 280), 100);
  EXPECT_EQ(g.InkCount(290, 200, 330, 280), 0);
}

TEST_F(TextDrawing, UserDefinedCharactersExternalAreSharedAcrossPages) {
  PAXTEST_REQUIRE_TOOL("pdfimages");
  WriteSettings("GaijiToImage=External\n");
  ASSERT_TRUE(Open());
  PageSpec spec;
  spec.gaijiCodes = {0xF040, 0xF040};
  spec.gaijiWidth = 80;
  spec.gaijiHeight = 80;
  pdf::PdfTextArgs t = Text(
      "\xF0\x40"
      "x\xF0\x40",
      200, 200);
  for (int page = 0; page < 2; ++page)
    ASSERT_TRUE(WritePage(spec, [&] { return pdf::PdfDrawText(t); }));
  std::string path = Doc().fileName;
  ASSERT_EQ(pdf::PdfEndDocument(), 1);
  ExpectValid(path);
  std::string f = Slurp(path);
  EXPECT_EQ(Count(f, "/Subtype /Image"), 1u) << "one XObject for the document";
  // Each image once in the page's dictionary, however often the page draws it.
  EXPECT_EQ(Count(f, "/XObject << /gai1 29 0 R >>"), 2u);
  EXPECT_EQ(Count(f, "/gai1 Do"), 4u);
  EXPECT_NE(f.find("/ProcSet [ /PDF /Text /ImageB ]"), std::string::npos);
  auto r = Tool({"pdfimages", "-list", path});
  EXPECT_NE(r.out.find("stencil    80    80"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pdftest
