// Field painting and pitch through the print API into lips4out, read back by the test
// decoder: a painted cell fills up to its ruling and no further, a paint with no cell around
// its field paints nothing and reports -124, a field too narrow for its Keta closes up its
// characters, and the colour items are checked and read back on a colour form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "printapi/attributes.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string FieldLine(int n, const char* name, int end, int x, int y) {
  char buf[256];
  snprintf(buf, sizeof buf,
           "Field %d %s 0 10 1 1 1 1 %d 0 %d %d 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
           "-1 0 0 0 0 0 \"\" 0\r\n",
           n, name, end, x, y);
  return buf;
}

// A ruled cell 400..1600 x 400..800 with CELL in it; NARROW is 205 wide for ten characters
// of 29; LOOSE has no ruling around it.
std::string PaintForm(const std::string& page_line) {
  return page_line +
         "Line 0 2 0 400 400 2400 400 0 \"1\" 0 0\r\n"
         "Line 0 2 0 400 800 2400 800 0 \"1\" 0 0\r\n"
         "Line 0 2 0 400 400 400 800 0 \"1\" 0 0\r\n"
         "Line 0 2 0 1600 400 1600 800 0 \"1\" 0 0\r\n" +
         FieldLine(1, "CELL", 1400, 800, 500) + FieldLine(2, "NARROW", 605, 400, 1200) +
         FieldLine(3, "LOOSE", 1400, 400, 1600);
}

class Lips4Fields : public paxtest::HomeTest {
 protected:
  // Opens a job into a spool file in a folder of its own.
  int Open(const std::string& name, const std::string& more_ini = "") {
    job_ = home.Path(name);
    mkdir(job_.c_str(), 0700);
    spool_ = job_ + "/JOB.PRN";
    FILE* f = fopen((job_ + "/QZREPORT.INI").c_str(), "wb");
    std::string ini =
        "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=1\r\n" +
        more_ini;
    fwrite(ini.data(), 1, ini.size(), f);
    fclose(f);
    setenv("PAXMERE_HOME", job_.c_str(), 1);
    int h = KyInit();
    EXPECT_GT(h, 0);
    EXPECT_EQ(KySetSpoolFileName(spool_.c_str()), 0);
    return h;
  }
  void Close(int h, int status = 0) {
    EXPECT_EQ(KyQuit(h), status);
    setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  }
  std::string job_, spool_;
};

// Black dots in [x0, x1) x [y0, y1) of the page.
long Black(const pdl::Page& p, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.Get(x, y);
  return n;
}

TEST_F(Lips4Fields, PaintedCellAndClosedUpText) {
  std::string form = home.Path("PAINT.FRM");
  home.WriteFile("PAINT.FRM", PaintForm("Page 2 0 0 1 0 0 1 1 \"paint\"\r\n"));
  int h = Open("mono");
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "CELL", "AB"), 0);
  // Density 0 is the solid fill (100 is none).
  ASSERT_EQ(KyAttribute(h, "CELL", "Paint=(3,0,2)"), 0);
  ASSERT_EQ(KysOut(h, "NARROW", "ABCDEFGHIJ"), 0);
  ASSERT_EQ(KysOut(h, "LOOSE", "X"), 0);
  ASSERT_EQ(KyAttribute(h, "LOOSE", "Paint=(3,0,2)"), 0);
  EXPECT_EQ(KyEndPage(h), -124);  // LOOSE has no cell; the page still prints
  Close(h, -124);
  pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(spool_));
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& page = d.pages[0];
  // Vector dots: 1/400 inch x 3/4, 63 lower. The cell's paint (inset by 2 of 1/400 inch)
  // right of the text, and nothing beyond the right ruling or below the bottom one.
  auto X = [](int v) { return v * 3 / 4; };
  auto Y = [](int v) { return v * 3 / 4 + 63; };
  long inside = (X(1580) - X(1420)) * (Y(780) - Y(420));
  EXPECT_EQ(Black(page, X(1420), Y(420), X(1580), Y(780)), inside);
  EXPECT_EQ(Black(page, X(420), Y(420), X(780), Y(780)), (X(780) - X(420)) * (Y(780) - Y(420)));
  EXPECT_EQ(Black(page, X(1620), Y(420), X(2380), Y(780)), 0);
  EXPECT_EQ(Black(page, X(420), Y(820), X(1580), Y(1100)), 0);
  // LOOSE is not painted: only its character's ink near it.
  EXPECT_LT(Black(page, X(400), Y(1560), X(1400), Y(1700)), 1500);

  // NARROW's ten characters end at its end (605), not at 400 + 290.
  std::string text;
  int last_right = 0, first_left = -1;
  for (const pdl::Cell& c : page.cells) {
    if (c.y < Y(1100) || c.y > Y(1300)) continue;
    text += c.code;
    if (first_left < 0) first_left = c.x;
    last_right = c.x + c.width;
  }
  EXPECT_EQ(text, "ABCDEFGHIJ");
  EXPECT_NEAR(first_left, X(400), 1);
  EXPECT_NEAR(last_right, X(605), 4);  // each advance rounded to dots
}

// A user-defined character prints as a glyph image in its field's weight: the same kanji in
// a bold field is drawn with more ink than in a plain one.
TEST_F(Lips4Fields, UserDefinedCharacterTakesTheFieldsBold) {
  std::string form = home.Path("GAIJI.FRM");
  home.WriteFile("GAIJI.FRM", "Page 2 0 0 1 0 0 1 1 \"gaiji\"\r\n" +
                                  FieldLine(1, "PLAIN", 1400, 400, 500) +
                                  FieldLine(2, "BOLD", 1400, 400, 1500));
  home.WriteFile("GAIJI.MAP", "1\nENTRY 99 889F 889F F040 IPAMincho\n");
  int h = Open("gaiji", "[GaijiFontName]\r\nFontExchange=" + home.Path("GAIJI.MAP") + "\r\n");
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "PLAIN", "\xF0\x40"), 0);
  ASSERT_EQ(KysOut(h, "BOLD", "\xF0\x40"), 0);
  ASSERT_EQ(KyAttribute(h, "BOLD", "Bold=1"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  Close(h);
  const std::string bytes = paxtest::ReadAll(spool_);
  EXPECT_EQ(bytes.find("\xF0\x40"), std::string::npos) << "sent as a code";
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  // Vector dots: 1/400 inch x 3/4, 63 lower; each glyph's neighbourhood holds only it.
  auto X = [](int v) { return v * 3 / 4; };
  auto Y = [](int v) { return v * 3 / 4 + 63; };
  const long ink[2] = {Black(d.pages[0], X(300), Y(300), X(800), Y(800)),
                       Black(d.pages[0], X(300), Y(1300), X(800), Y(1800))};
  EXPECT_GT(ink[0], 50);
  EXPECT_GT(ink[1], ink[0] * 11 / 10) << ink[0];
}

// An IBM-extension character prints as a glyph image only with [LIPS4] UseIbmExt, else as
// its two bytes, read by the printer from its own fonts.
TEST_F(Lips4Fields, IbmExtensionCharactersFollowUseIbmExt) {
  std::string form = home.Path("IBM.FRM");
  home.WriteFile("IBM.FRM", "Page 2 0 0 1 0 0 1 1 \"ibm\"\r\n" + FieldLine(1, "F", 1400, 400, 500));
  for (int use : {0, 1}) {
    SCOPED_TRACE(use);
    int h =
        Open("ibm" + std::to_string(use), "[LIPS4]\r\nUseIbmExt=" + std::to_string(use) + "\r\n");
    ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "F", "\xFA\x40"), 0);
    ASSERT_EQ(KyEndPage(h), 0);
    Close(h);
    const std::string bytes = paxtest::ReadAll(spool_);
    EXPECT_EQ(bytes.find("\xFA\x40") == std::string::npos, use == 1);
    EXPECT_EQ(bytes.find(".r") != std::string::npos, use == 1);
    pdl::Decoded d = pdl::DecodeLips4(bytes);
    ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
    ASSERT_EQ(d.pages.size(), 1u);
  }
}

TEST_F(Lips4Fields, ColourItemsOnAColourForm) {
  // Token 25 of the Page line switches colour on; CField gives CELL palette 7.
  std::string page = "Page 2 0 0 1 0 0 1 1";
  for (int i = 9; i < 25; ++i) page += " 0";
  page += " 1\r\n";
  std::string form = home.Path("COLOUR.FRM");
  home.WriteFile("COLOUR.FRM",
                 PaintForm(page) +
                     "CLine 0\r\nCLine 0\r\nCLine 0\r\nCLine 0\r\nCField CELL 7\r\n"
                     "CField NARROW 0\r\nCField LOOSE 0\r\nColor 255 0 0 0 0 255\r\n");
  int h = Open("colour");
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  char out[256] = {};
  EXPECT_EQ(KyGetAttribute(h, "CELL", "Palette", out), 0);
  EXPECT_STREQ(out, "7");
  struct Case {
    const char* attr;
    int status;
  } cases[] = {{"Palette=15", 0},        {"Palette=16", -122},
               {"UnderLine=(1,2,3)", 0}, {"UnderLine=(1,2,3,16)", -122},
               {"Paint=(3,50,0)", -122}, {"Paint=(3,0,2)", 0}};
  for (const Case& c : cases) EXPECT_EQ(KyAttribute(h, "CELL", c.attr), c.status) << c.attr;
  ASSERT_EQ(KysOut(h, "CELL", "AB"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  Close(h);
  pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(spool_));
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  EXPECT_GT(Black(p, 1420 * 3 / 4, 420 * 3 / 4 + 63, 1580 * 3 / 4, 780 * 3 / 4 + 63), 10000);
}

// A field the colour lines give no row prints in palette 0: the page decodes, the text is there.
TEST_F(Lips4Fields, FieldWithoutColourRowPrintsInPaletteZero) {
  std::string page = "Page 2 0 0 1 0 0 1 1";
  for (int i = 9; i < 25; ++i) page += " 0";
  page += " 1\r\n";
  std::string form = home.Path("NOROW.FRM");
  home.WriteFile("NOROW.FRM", PaintForm(page) +
                                  "CLine 0\r\nCLine 0\r\nCLine 0\r\nCLine 0\r\nCField CELL 7\r\n"
                                  "CField NARROW 0\r\nColor 255 0 0 0 0 255\r\n");
  int h = Open("norow");
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "CELL", "AB"), 0);
  ASSERT_EQ(KysOut(h, "LOOSE", "XY"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  Close(h);
  const std::string bytes = paxtest::ReadAll(spool_);
  const size_t cell = bytes.find("\x1B[0;7%p"), loose = bytes.find("\x1B[0;0%p", cell);
  EXPECT_NE(cell, std::string::npos);
  EXPECT_NE(loose, std::string::npos);
  EXPECT_EQ(bytes.find("-1%p"), std::string::npos);
  pdl::Decoded d = pdl::DecodeLips4(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  std::string text;
  for (const pdl::Cell& c : d.pages[0].cells) text += c.code;
  EXPECT_EQ(text, "ABXY");
}

// A vertical field advances by the character's height and the gap its layout gives, in LIPS IV
// and in LIPS III as in the PDF of the same job: the LIPS writers once advanced by the height
// alone (a pitch of 58 dots where the PDF has 110). The pitch of the decoded cells against
// the PDF's glyph boxes (pdftotext -bbox, points to 300 dpi dots).
struct VerticalCase {
  const char* device;
  pdl::Decoded (*decode)(const std::string&);
};
class VerticalPitch : public paxtest::HomeTest,
                      public ::testing::WithParamInterface<VerticalCase> {};

std::vector<double> CellTops(const std::vector<pdl::Cell>& cells) {
  std::vector<double> tops;
  for (const pdl::Cell& c : cells) tops.push_back(c.y);
  return tops;
}

TEST_P(VerticalPitch, AgreesWithThePdf) {
  PAXTEST_REQUIRE_TOOL("pdftotext");
  // Keta 4 over 1600 of 1/400 inch from y 400, written downward, evenly spread (alignment 4).
  const std::string form = home.Path("VERT.FRM");
  home.WriteFile("VERT.FRM",
                 "Page 2 0 0 1 0 0 1 1 \"vert\"\r\n"
                 "Field 1 VERT 0 4 1 1 1 1 2000 1 1000 400 105 0 0 0 0 0 0 0 0 0 0 4 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 0 \"\" 0\r\n");
  const std::string text = "WXYZ";
  // Ours.
  const std::string job = home.Path(GetParam().device);
  std::filesystem::create_directories(job);
  home.WriteFile(std::string(GetParam().device) + "/QZREPORT.INI",
                 "[Printer]\r\nDevice=" + std::string(GetParam().device) +
                     "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=1\r\n");
  setenv("PAXMERE_HOME", job.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName((job + "/JOB.PRN").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "VERT", text.c_str()), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  pdl::Decoded d = GetParam().decode(paxtest::ReadAll(job + "/JOB.PRN"));
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  std::vector<double> ours = CellTops(d.pages[0].cells);
  ASSERT_EQ(ours.size(), text.size());

  // The PDF's.
  printjob::JobSpec spec;
  spec.home = home.Path("pdf");
  spec.output = home.Path("vert.pdf");
  printjob::Page page;
  page.form = form;
  page.values.push_back({"VERT", 0, text});
  spec.pages.push_back(page);
  ASSERT_TRUE(printjob::RunJob(spec).ok());
  paxtest::ToolResult r = paxtest::RunTool({"pdftotext", "-bbox", spec.output, "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> pdf;
  for (size_t at = r.out.find("<word "); at != std::string::npos;
       at = r.out.find("<word ", at + 1)) {
    size_t y = r.out.find("yMin=\"", at);
    pdf.push_back(atof(r.out.c_str() + y + 6) * 300 / 72);
  }
  ASSERT_EQ(pdf.size(), text.size()) << r.out;
  for (size_t i = 1; i < ours.size(); ++i) {
    SCOPED_TRACE("character " + std::to_string(i));
    const double pitch = pdf[i] - pdf[i - 1];
    EXPECT_GT(pitch, 60);  // the spread gives more than the height of 44 dots
    EXPECT_NEAR(ours[i] - ours[i - 1], pitch, 3);
  }
}

const VerticalCase kVerticalCases[] = {
    {"LIPS4", [](const std::string& s) { return pdl::DecodeLips4(s); }},
    {"LIPS3", [](const std::string& s) { return pdl::DecodeLips(s); }},
};
INSTANTIATE_TEST_SUITE_P(Devices, VerticalPitch, ::testing::ValuesIn(kVerticalCases),
                         [](const auto& info) { return std::string(info.param.device); });

// A field left of and above the page's origin (negative form coordinates, which the reader
// keeps) is left out with a log line: the LIPS stream once carried ESC "[-111;-225f", which a
// printer may read as a position on the page. The field on the page prints.
class OffThePage : public paxtest::HomeTest, public ::testing::WithParamInterface<VerticalCase> {};

TEST_P(OffThePage, PositionIsNeverANegativeParameter) {
  const std::string form = home.Path("OFF.FRM");
  home.WriteFile("OFF.FRM",
                 "Page 2 0 0 1 0 0 1 1 \"off\"\r\n"
                 "Field 1 GONE 0 10 1 1 1 1 2400 0 -148 -400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 0 \"\" 0\r\n"
                 "Field 2 HERE 0 10 1 1 1 1 2400 0 800 800 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" -1 0 0 0 0 0 \"\" 0\r\n");
  const std::string job = home.Path(GetParam().device);
  std::filesystem::create_directories(job);
  const std::string log = job + "/debug.log";
  home.WriteFile(std::string(GetParam().device) + "/QZREPORT.INI",
                 "[Printer]\r\nDevice=" + std::string(GetParam().device) +
                     "\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\nMode=1\r\n"
                     "[Debug]\r\nDebug=ON\r\nLevel=1\r\nOutput=File\r\nFileName=" + log + "\r\n");
  setenv("PAXMERE_HOME", job.c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(KySetSpoolFileName((job + "/JOB.PRN").c_str()), 0);
  ASSERT_EQ(KySetForm(h, form.c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "GONE", "LOST"), 0);
  ASSERT_EQ(KysOut(h, "HERE", "KEPT"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  const std::string bytes = paxtest::ReadAll(job + "/JOB.PRN");
  EXPECT_EQ(bytes.find("\x1B[-"), std::string::npos);
  EXPECT_EQ(bytes.find(";-"), std::string::npos);
  pdl::Decoded d = GetParam().decode(bytes);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  std::string text;
  for (const pdl::Cell& c : d.pages[0].cells) text += c.code;
  EXPECT_EQ(text, "KEPT");
  EXPECT_NE(paxtest::ReadAll(log).find("off the page, left out"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Devices, OffThePage, ::testing::ValuesIn(kVerticalCases),
                         [](const auto& info) { return std::string(info.param.device); });

}  // namespace
