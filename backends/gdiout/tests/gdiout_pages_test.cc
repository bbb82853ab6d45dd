// gdiout's pages as image files and as dot-printer bands, through the print API: image output
// leaves 1-bit BMP pages that identify and zbarimg read, a second job keeps the first job's
// pages and a page not written fails; the dot-image printer kinds spool ESC/P and PC-PR201 bands whose pages the
// test's decoder rebuilds, compared with pdfout's page of the same job.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dot_decode.h"
#include "metafile_builder.h"
#include "page_ink.h"
#include "pdl/page.h"
#include "platform/sjis.h"
#include "testing/print_job.h"
#include "testing/bmp.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::vector<printjob::Page> Invoice() {
  return printjob::ReadDataFile(paxtest::SourcePath("samples/data/invoice.txt"),
                               paxtest::SourcePath("samples/forms/invoice.frm"));
}

class GdioutPages : public paxtest::HomeTest {};

// One page a file, "QZRIM001.BMP" on: 1-bit, A4 drawn at the default 400 dpi (its width in
// whole bytes) under a head that states 200 dpi; the invoice's Code 128 and QR code decode.
// The next job's page is "QZRIM002.BMP". The traced job (DBGM) logs every generator call of
// its barcodes, the ones made too.
TEST_F(GdioutPages, ImageOutputBmpPages) {
  PAXTEST_REQUIRE_TOOL("identify");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  printjob::JobSpec spec;
  spec.home = home.Path("img");
  spec.kind = "PRINTER";
  spec.moreIni =
      "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n"
      "[Debug]\nDebug=ON\nLevel=127\nOutput=File\nFileName=" +
      home.Path("img.log") + "\n";
  spec.pages = Invoice();
  spec.pages[0].before.push_back("/{DBGM 1}/");
  for (int job = 0; job < 2; ++job) {
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0);
    EXPECT_EQ(r.quit, 0);
  }
  std::string first = spec.home + "/QZRIM001.BMP", second = spec.home + "/QZRIM002.BMP";
  EXPECT_EQ(paxtest::ReadAll(first), paxtest::ReadAll(second)) << "two jobs, two files";
  EXPECT_FALSE(paxtest::ReadAll(first).empty());
  paxtest::ToolResult id = paxtest::RunTool(
      {"identify", "-units", "PixelsPerInch", "-format", "%w %h %z %x %y\n", first});
  EXPECT_EQ(id.out, "3312 4677 1 200 200\n") << id.err;
  paxtest::ToolResult z = paxtest::RunTool({"zbarimg", "-q", first});
  EXPECT_NE(z.out.find("CODE-128:INV-2026-0417"), std::string::npos) << z.out;
  EXPECT_NE(z.out.find("QR-Code:INV-2026-0417"), std::string::npos) << z.out;
  EXPECT_NE(paxtest::ReadAll(home.Path("img.log")).find("GetBarCode()=[0] Type=["),
            std::string::npos);
}

// [Emulate] OutBitmapResol is the resolution the pages are drawn at (A4 is 8.27 x 11.69
// inches, the width rounded up to whole bytes), scaled by MagnifyRatio as every printer's
// resolution is (each ratio at least 10: "5,300" draws at 10 and 300 dpi of 100; a single
// value is no pair and leaves 100, 100); a value no page can be drawn at takes 400.
// The head states 200 dpi whatever the drawing's resolution.
TEST_F(GdioutPages, ImageOutputDrawsAtOutBitmapResol) {
  PAXTEST_REQUIRE_TOOL("identify");
  struct Case {
    const char* key;
    const char* size;
  } cases[] = {{"OutBitmapResol=300\n", "2480 3508"},
               {"OutBitmapResol=150\n", "1240 1754"},
               {"OutBitmapResol=300\nMagnifyRatio=50,50\n", "1240 1754"},
               {"OutBitmapResol=100\nMagnifyRatio=5,300\n", "88 3508"},
               {"OutBitmapResol=100\nMagnifyRatio=50\n", "832 1169"},
               {"OutBitmapResol=0\n", "3312 4677"},
               {"OutBitmapResol=100000\n", "3312 4677"}};
  for (const Case& c : cases) {
    printjob::JobSpec spec;
    spec.home = home.Path(std::string("res") + std::to_string(&c - cases));
    spec.kind = "PRINTER";
    spec.moreIni = std::string("[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n") + c.key;
    spec.pages = Invoice();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0}) << c.key;
    paxtest::ToolResult id = paxtest::RunTool({"identify", "-units", "PixelsPerInch", "-format",
                                               "%w %h %x %y\n", spec.home + "/QZRIM001.BMP"});
    EXPECT_EQ(id.out, std::string(c.size) + " 200 200\n") << c.key << id.err;
  }
}

// A page of three parts (the Page line's token 8) puts out the parts the stack mask (SLSP)
// leaves on, one image page each, and the page's set-up ends naming their number. Each part
// logs its eight drawing steps in their order and no step of its own besides; the field-paint
// pass before them is logged once, by the engine.
TEST_F(GdioutPages, ImageOutputPartsOfTheStackMask) {
  home.WriteIni("PARTS.FRM", "Page 2 0 0 0 0 0 1 3 \"PARTS\"\n"
                            "Field 1 name 0 8 1 1 1 1 1000 0 200 200 105 0 0 0 0 0 0 0 0 0 0 0 "
                            "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  struct Case {
    const char* mask;  // "" sends no SLSP
    int parts;
  } const cases[] = {{"", 3}, {"101", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const std::string name = std::string("parts") + c.mask;
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "PRINTER";
    spec.moreIni = "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n"
                   "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" +
                   home.Path(name + ".log") + "\n";
    printjob::Page page{home.Path("PARTS.FRM"), {{"name", 0, "P", false}}, {}, {}};
    if (*c.mask) page.before.push_back(std::string("/{SLSP ") + c.mask + "}/");
    spec.pages.assign(1, page);
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0});
    for (int n = 1; n <= 3; ++n) {
      char file[32];
      snprintf(file, sizeof file, "/QZRIM%03d.BMP", n);
      EXPECT_EQ(!paxtest::ReadAll(spec.home + file).empty(), n <= c.parts) << file;
    }
    const std::string log = paxtest::ReadAll(home.Path(name + ".log"));
    EXPECT_NE(log.find("<STD_Init> End ... PrnCnt=[" + std::to_string(c.parts) + "]\r\n"),
              std::string::npos)
        << log.substr(0, 3000);
    const char* const steps[] = {"<D_Bitmap>",      "<Write_Box>", "<Form_Write_Line>",
                                 "<Form_Write_Box>", "<Form_Write_Text>", "<D_Line>",
                                 "<D_Text>",        "<D_Field>",   "<DrawFormBackground>"};
    std::vector<std::pair<size_t, std::string>> seen;
    for (const char* step : steps)
      for (size_t at = log.find(std::string(step) + "\r\n"); at != std::string::npos;
           at = log.find(std::string(step) + "\r\n", at + 1))
        seen.emplace_back(at, step);
    std::sort(seen.begin(), seen.end());
    std::string order, part;
    for (const auto& s : seen) order += s.second;
    for (int i = 0; i < 8; ++i) part += steps[i];
    std::string want;
    for (int n = 0; n < c.parts; ++n) want += part;
    EXPECT_EQ(order, want);
    size_t paints = 0;
    for (size_t at = log.find("<PaintField>\r\n"); at != std::string::npos;
         at = log.find("<PaintField>\r\n", at + 1))
      ++paints;
    EXPECT_EQ(paints, static_cast<size_t>(c.parts));
  }
}

// One page of the form `form` with `values` through image output ([Emulate] keys `emulate`
// first, then the sections of `more`), read back by ImageMagick.
void ImageOutputInk(paxtest::TempHome& home, const std::string& name, const std::string& form,
                    const std::string& emulate, const std::vector<printjob::FieldValue>& values,
                    gditest::Ink* out, const std::string& more = "") {
  home.WriteIni(name + ".FRM", form);
  printjob::JobSpec spec;
  spec.home = home.Path(name);
  spec.kind = "PRINTER";
  spec.moreIni = "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n" + emulate + more;
  spec.pages.assign(1, printjob::Page{home.Path(name + ".FRM"), values, {}, {}});
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.endPage, std::vector<int>{0});
  const std::string pgm = home.Path(name + ".pgm");
  paxtest::ToolResult conv =
      paxtest::RunTool({"convert", spec.home + "/QZRIM001.BMP", "-depth", "8", pgm});
  ASSERT_EQ(conv.exit_code, 0) << conv.err;
  *out = gditest::ReadInk(pgm);
}

// One page of `items` (form lines after the Page line; a data field is added) through image
// output at its 400 dpi with PaintDraw, read back by ImageMagick. page_tokens: the Page
// line's tokens after its title.
void ImagePage(paxtest::TempHome& home, const std::string& name, const std::string& items,
               const std::string& emulate, gditest::Ink* out, const std::string& page_tokens = "") {
  ASSERT_NO_FATAL_FAILURE(
      ImageOutputInk(home, name,
                     "Page 2 0 0 1 0 0 1 1 \"img\"" + page_tokens + "\n" + items +
                         "Field 1 name 0 8 1 1 1 1 1000 0 3000 4500 105 0 0 0 0 0 0 0 "
                         "0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n",
                     "PaintDraw=TRUE\n" + emulate, {{"name", 0, ".", false}}, out));
  ASSERT_EQ(out->w, 3312);
}

// Image output at its 400 dpi: a 1-bit picture 400 units square at (940, 800) covers dots
// 940 to 1339 and 800 to 1199 of the page file, as ImageMagick reads it, and a box of fill
// alone from 940 to 1340 covers both its corner dots.
TEST_F(GdioutPages, ImageOutputPictureCoversItsSize) {
  PAXTEST_REQUIRE_TOOL("convert");
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  gditest::Ink g;
  ASSERT_NO_FATAL_FAILURE(ImagePage(home, "dot",
                                    "Bitmap 940 800 400 400 \"" + home.Path("MONO.BMP") +
                                        "\" \"1\" 0 0\n"
                                        "Box 0 3 0 1 0 940 1600 1340 2000 0 0 0 0 \"10\" 0 0 0\n",
                                    "", &g));
  struct Case {
    int x, y, w, h;
  } cases[] = {{940, 800, 400, 400}, {940, 1600, 401, 401}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    gditest::InkBox b = gditest::BoxOf(g, c.x - 40, c.y - 40, 500, 500);
    EXPECT_EQ(b.left, c.x);
    EXPECT_EQ(b.top, c.y);
    EXPECT_EQ(b.right - b.left + 1, c.w);
    EXPECT_EQ(b.bottom - b.top + 1, c.h);
  }
}

// JPEG and PNG pictures are made into BMP files before they are drawn: a form picture named
// ".JPG" or ".PNG" and a picture field's PNG under another name (known by its signature) each
// cover their size on the page. Fault pinned: gdiout read them as BMPs and left them out.
TEST_F(GdioutPages, JpegAndPngPicturesAreDrawn) {
  PAXTEST_REQUIRE_TOOL("convert");
  for (const char* name : {"J.JPG", "P.PNG", "F.PNG"})
    ASSERT_EQ(paxtest::RunTool({"convert", "-size", "32x16", "xc:black", home.Path(name)}).exit_code,
              0);
  std::filesystem::rename(home.Path("F.PNG"), home.Path("F.PIC"));
  gditest::Ink g;
  ASSERT_NO_FATAL_FAILURE(ImageOutputInk(
      home, "jpegpng",
      "Page 2 0 0 1 0 0 1 1 \"img\"\n"
      "Bitmap 940 800 400 200 \"" + home.Path("J.JPG") + "\" \"1\" 0 0\n"
      "Bitmap 940 1600 400 200 \"" + home.Path("P.PNG") + "\" \"1\" 0 0\n"
      "Field 2 pic 0 20 1 1 1 1 1340 0 940 2400 200 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 "
      "3 0 0 0 0\n",
      "", {{"pic", 0, home.Path("F.PIC"), false}}, &g));
  for (int y : {800, 1600, 2400}) {
    SCOPED_TRACE(y);
    gditest::InkBox b = gditest::BoxOf(g, 900, y - 40, 500, 300);
    EXPECT_EQ(b.left, 940);
    EXPECT_EQ(b.top, y);
    EXPECT_EQ(b.right - b.left + 1, 400);
    EXPECT_EQ(b.bottom - b.top + 1, 200);
  }
}

// A picture field's size at 200 dpi: the field (400 x 400 units, sizing mode 0) is always
// scaled to dots, 200 x 200; the picture's own size (mode 1, 32 x 16 pixels) is scaled too,
// 16 x 8, unless [BitmapField] BaseSize keeps it as dots. A JPEG's too (fault pinned: the
// size of a converted picture was taken as dots, 400 x 400).
TEST_F(GdioutPages, PictureFieldSizeAndBaseSize) {
  PAXTEST_REQUIRE_TOOL("convert");
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 16));
  // A JPEG is made into a BMP of the same pixels first; its sizes are scaled as any picture's.
  ASSERT_EQ(
      paxtest::RunTool({"convert", "-size", "32x16", "xc:black", home.Path("MONO.JPG")}).exit_code,
      0);
  struct Case {
    const char* name;
    int base_size, mode;
    int w, h;  // dots of ink
    const char* picture = "MONO.BMP";
  } const cases[] = {
      {"field", 0, 0, 200, 200},
      {"field_base_size", 1, 0, 200, 200},
      {"own_size", 0, 1, 16, 8},
      {"own_size_base_size", 1, 1, 32, 16},
      {"jpeg_field", 0, 0, 200, 200, "MONO.JPG"},
      {"jpeg_own_size", 0, 1, 16, 8, "MONO.JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(
        ImageOutputInk(home, c.name,
                       "Page 2 0 0 1 0 0 1 1 \"pic\"\n"
                       "Field 1 pic " +
                           std::to_string(c.mode) +
                           " 20 1 1 1 1 1200 0 800 800 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                           "\"111\" 0 0 3 0 0 0 0\n",
                       "OutBitmapResol=200\n", {{"pic", 0, home.Path(c.picture), false}}, &g,
                       "[BitmapField]\nBaseSize=" + std::to_string(c.base_size) + "\n"));
    const gditest::InkBox b = gditest::BoxOf(g);
    EXPECT_EQ(b.left, 400);
    EXPECT_EQ(b.top, 400);
    EXPECT_EQ(b.right - b.left + 1, c.w);
    EXPECT_EQ(b.bottom - b.top + 1, c.h);
  }
}

// A vertical barcode's length runs down the page and its height across: at unequal
// resolutions each takes its own axis's (and [Barcode] VerticalPosition measures the free
// length at the vertical one). Image output at 400 x 200 dpi (MagnifyRatio 100,50): the field
// runs from y 800 to 2800 units, dots 400 to 1400 down; the bars end at its end.
TEST_F(GdioutPages, VerticalBarcodeEndsAtItsFieldsEnd) {
  PAXTEST_REQUIRE_TOOL("convert");
  for (const char* ratio : {"100,100", "100,50"}) {
    SCOPED_TRACE(ratio);
    const std::string name = std::string("vbar") + (ratio[4] == '1' ? "1" : "2");
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImageOutputInk(
        home, name,
        "Page 2 0 0 1 0 0 1 1 \"bar\"\n"
        "Field 1 bc 11 20 1 1 1 1 2800 1 800 800 300 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
        "\"\" \"111\" 0 0 2 0 0 0 0\n",
        "MagnifyRatio=" + std::string(ratio) + "\n", {{"bc", 0, "AB12", false}}, &g,
        "[Barcode]\nVerticalPosition=1\nAngle=90\n"));
    const gditest::InkBox b = gditest::BoxOf(g);
    // The bars run to the field's end, down the page; their height (300 units) goes across
    // at 400 dpi in both, 300 dots.
    const int end = ratio[4] == '1' ? 2800 : 1400;
    EXPECT_NEAR(b.bottom, end - 1, 2);
    EXPECT_NEAR(b.right - b.left + 1, 300, 2);
  }
}

// A form whose Page line's token 12 is 2 measures its characters in device dots: a half-width
// character is two thirds of the size at the resolution (size / 720 x res x 2 / 3), its
// magnification YokoBai; other forms take half the size in 1/400 inch. Size 288 at 400 dpi:
// 80 dots, or trunc(106.67) = 106, or 2 x 106 magnified twice across. Texts run from x 400
// with no room to spread in (end = x), so each character advances by its width alone.
TEST_F(GdioutPages, DeviceDotMetricsOfTheForm) {
  PAXTEST_REQUIRE_TOOL("convert");
  struct Case {
    const char* name;
    const char* page_tokens;
    int yoko;
    int advance;  // dots from the first character's ink to the second's
  } const cases[] = {
      {"form_units", "", 1, 80},
      {"dots", " \"\" 0 2", 1, 106},
      {"dots_magnified", " \"\" 0 2", 2, 212},
      {"other_token", " \"\" 0 1", 1, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = "Text 0 1 1 " + std::to_string(c.yoko) +
                             " 1 400 0 400 1000 288 0 0 0 0 0 0 0 0 0 0 \"ll\" \"1\"\n";
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImagePage(home, c.name, text, "", &g, c.page_tokens));
    // The left edges of the two strokes, along a row through the characters' middle.
    std::vector<int> starts;
    for (int x = 300, y0 = 1000 + 40; x < 1400; ++x) {
      bool ink = false, before = false;
      for (int y = y0; y < y0 + 80; ++y) ink |= g.At(x, y), before |= g.At(x - 1, y);
      if (ink && !before) starts.push_back(x);
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1] - starts[0], c.advance);
  }
}

// A fill follows its box's corners: a rounded or cut corner leaves the paper outside the
// curve or the cut white, with a frame or without one. Boxes from 400 to 1200 at 400 dpi, all
// four corners of radius 150 dots; the dot 10 in from a corner lies outside both shapes.
TEST_F(GdioutPages, ImageOutputFillKeepsTheBoxCorners) {
  PAXTEST_REQUIRE_TOOL("convert");
  struct Case {
    const char* what;
    int frame, cut;
  } const cases[] = {{"rounded", 1, 0}, {"rounded, no frame", 0, 0}, {"cut", 1, 1},
                     {"cut, no frame", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImagePage(home, "box" + std::to_string(&c - cases),
                                      "Box 0 3 0 1 " + std::to_string(c.frame) +
                                          " 400 400 1200 1200 15 150 0 0 \"1\" 0 " +
                                          std::to_string(c.cut) + " 0\n",
                                      "", &g));
    EXPECT_TRUE(g.At(800, 800)) << "the middle is filled";
    EXPECT_TRUE(g.At(800, 402)) << "the middle of an edge is filled";
    for (auto [x, y] : {std::pair{410, 410}, {1190, 410}, {410, 1190}, {1190, 1190}})
      EXPECT_FALSE(g.At(x, y)) << "corner dot " << x << "," << y << " filled";
  }
}

// The traced page logs the millimetre line widths of codes 0 to 4 and the dash runs of each
// style with the run table's entry after them, and a cut-corner box logs its arguments, its
// fill corner by corner with the points of its cut edge (a cut of 150 dots is 212 dots along
// each side, one point a row; a cut of 1 dot is one point), its solid frame, and its end.
TEST_F(GdioutPages, ImageOutputLogsLineTablesAndCutCorners) {
  PAXTEST_REQUIRE_TOOL("convert");
  struct Case {
    int size, points;
  } const cases[] = {{150, 212}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "cut" + std::to_string(c.size);
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImagePage(
        home, name,
        "Box 0 3 0 1 1 400 400 1200 1200 15 " + std::to_string(c.size) + " 0 0 \"1\" 0 1 0\n",
        "[Debug]\nDebug=ON\nLevel=127\nOutput=File\nFileName=" + home.Path(name + ".log") + "\n",
        &g));
    const std::string log = paxtest::ReadAll(home.Path(name + ".log"));
    const std::string cnt = " PntCnt=[" + std::to_string(c.points) + "]\r\n";
    const std::string lines[] = {
        plat::Utf8ToSjis("線の太さ [0.000000,0.150000,0.300000,0.450000,0.600000]"),
        plat::Utf8ToSjis("破線1=(1.500000)(1.300000)[0.000000]\r\n"),
        plat::Utf8ToSjis("鎖線2=(2.900000)(0.600000)(0.400000)(0.600000)(0.400000)(0.600000)"
                         "[0.000000]\r\n"),
        "DrawCutRect(400,400,1200,1200, 15," + std::to_string(c.size) + "," +
            std::to_string(c.size) + ",1,0,1,0,3)\r\n",
        plat::Utf8ToSjis("ｺｰﾅｰｶｯﾄ付きのﾍﾟｲﾝﾄ開始\r\n"),
        plat::Utf8ToSjis("<DrawCutRect> (Paint)左上角") + cnt,
        plat::Utf8ToSjis("<DrawCutRect> (Paint)右上角") + cnt,
        plat::Utf8ToSjis("<DrawCutRect> (Paint)右下角") + cnt,
        plat::Utf8ToSjis("<DrawCutRect> (Paint)左下角") + cnt,
        plat::Utf8ToSjis("ｺｰﾅｰｶｯﾄ付きのﾍﾟｲﾝﾄ終了\r\n"),
        plat::Utf8ToSjis("実線の時の外線描画開始\r\n"),
        plat::Utf8ToSjis("実線の時の外線描画終了\r\n"),
        "(DrawCutRect) Exit ...\r\n"};
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << plat::SjisToUtf8(line);
      if (found != std::string::npos) at = found;
    }
  }
}

// A dashed line of any direction follows its style's runs point by point along its longer
// axis: LineLength 4 mm on and 4 mm off is 62 dots each at 400 dpi, so a line rising one dot
// in two from (400, 400) to (1200, 800) is inked at its 30th and 155th points and not at its
// 93rd.
TEST_F(GdioutPages, ImageOutputSlantedDashFollowsItsRuns) {
  PAXTEST_REQUIRE_TOOL("convert");
  gditest::Ink g;
  ASSERT_NO_FATAL_FAILURE(ImagePage(home, "slant", "Line 1 1 0 400 400 1200 800 0 \"1\" 0 0\n",
                                    "LineLength=1,4,4;\n", &g));
  struct Case {
    int k;
    bool ink;
  } const cases[] = {{30, true}, {93, false}, {155, true}, {110, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const int x = 400 + c.k, y = 400 + c.k / 2;
    bool any = false;
    for (int yy = y - 4; yy <= y + 4; ++yy) any = any || g.At(x, yy);
    EXPECT_EQ(any, c.ink);
  }
}

// A dashed frame walks its outline once, clockwise: each edge starts past the thickness of the
// edge before it and takes the phase where that one ended. Style 1 at 400 dpi is 23 dots on
// and 20 off (43), code 3 is 7 dots; the box is 801 dots a side, so the right edge starts at
// y 407 with phase 27 (16 dots off), the bottom at x 1193 with phase 4 (19 on), the left at
// y 1193 with phase 24 (19 off).
TEST_F(GdioutPages, ImageOutputDashedFrameWalksItsOutlineOnce) {
  PAXTEST_REQUIRE_TOOL("convert");
  gditest::Ink g;
  ASSERT_NO_FATAL_FAILURE(ImagePage(home, "dashframe",
                                    "Box 1 3 0 0 1 400 400 1200 1200 0 0 0 0 \"1\" 0 0 0\n", "",
                                    &g));
  struct Case {
    const char* where;
    int x, y;
    bool ink;
  } const cases[] = {
      {"right, the phase's off run", 1197, 420, false}, {"right, its next on run", 1197, 440, true},
      {"bottom, first on run", 1180, 1197, true},      {"bottom, off run", 1160, 1197, false},
      {"bottom, next on run", 1140, 1197, true},       {"left, first off run", 403, 1185, false},
      {"left, next on run", 403, 1165, true},
  };
  for (const Case& c : cases) EXPECT_EQ(g.At(c.x, c.y), c.ink) << c.where;
}

// The frame of a box with rounded or cut corners shapes only the corners of its mask; the
// others stay square. Boxes from 400 to 1600, corner size 150, frame code 3 (7 dots centred on
// the box's lines).
TEST_F(GdioutPages, ImageOutputShapedFramesKeepTheirMask) {
  PAXTEST_REQUIRE_TOOL("convert");
  for (int cut : {0, 1}) {
    SCOPED_TRACE(cut ? "cut" : "rounded");
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImagePage(home, "shaped" + std::to_string(cut),
                                      "Box 0 3 0 0 1 400 400 1600 1600 1 150 0 0 \"1\" 0 " +
                                          std::to_string(cut) + " 0\n",
                                      "", &g));
    EXPECT_FALSE(g.At(405, 405)) << "the top-left corner is shaped";
    for (auto [x, y] : {std::pair{1599, 401}, {1599, 1599}, {401, 1599}})
      EXPECT_TRUE(g.At(x, y)) << "square corner " << x << "," << y;
  }
}

// Shades (pattern 17) by their percentage: below 10 the full colour, 100 nothing, between
// them the tile p / 10 whose set bits are the dots left white (tile 1 leaves 8 of 72 in each
// row, tile 5 every other dot, tile 9 all but 8). Boxes 720 dots square, a whole number of
// tiles; the frame is off.
TEST_F(GdioutPages, ImageOutputShadesByPercentage) {
  PAXTEST_REQUIRE_TOOL("convert");
  struct Case {
    int tint;
    double ink;  // share of the box's dots
  } const cases[] = {{5, 1.0}, {15, 64.0 / 72}, {50, 0.5}, {95, 8.0 / 72}, {100, 0.0}};
  std::string items;
  for (const Case& c : cases) {
    const int x = 80 + 800 * static_cast<int>(&c - cases) % 3200, y = 400 + 800 * ((&c - cases) / 4);
    items += "Box 0 3 0 17 0 " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(x + 719) + " " + std::to_string(y + 719) + " 0 0 0 " +
             std::to_string(c.tint) + " \"1\" 0 0 0\n";
  }
  gditest::Ink g;
  ASSERT_NO_FATAL_FAILURE(
      ImagePage(home, "shade", items,
                "Instance=1234\n[Debug]\nDebug=ON\nLevel=127\nOutput=File\nFileName=" +
                    home.Path("shade.log") + "\n",
                &g));
  // The log: the page's step line at level 7, every value of it (a page of no screen: no
  // display flag, no page-output state, no before-field bitmap; drawn on the calling thread);
  // table D of the line widths at 400 dpi (code n is n dots); the job end's spool step; the
  // page set-up's [Emulate] Instance, beside the library's own instance that it keeps using.
  const std::string log = paxtest::ReadAll(home.Path("shade.log"));
  const size_t instance = log.find("Instance(INI)=[1234] (4d2), hinstance=[");
  ASSERT_NE(instance, std::string::npos);
  EXPECT_NE(log.compare(instance + 39, 2, "0]"), 0) << "the library's own instance";
  for (const char* line : {"<Page_Out> iP_Cnt=[0], fNoDisplay=[0], swPageOutputState=[0], "
                           "hBmpBeforeFld=[0], Mode=[0]\r\n",
                           "wLineThick2[0]=[1]", "wLineThick2[15]=[16]",
                           "<ImagePrintSpoolEnd> fSpool=[0], hPrintDC=[0]\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tint);
    const int x = 80 + 800 * static_cast<int>(&c - cases) % 3200, y = 400 + 800 * ((&c - cases) / 4);
    long ink = 0;
    for (int yy = y; yy < y + 720; ++yy)
      for (int xx = x; xx < x + 720; ++xx) ink += g.At(xx, yy);
    EXPECT_NEAR(static_cast<double>(ink) / (720 * 720), c.ink, 0.02);
  }
}

// A square frame of 0.9 mm (14 dots at 400 dpi) from 400 to 1200: its edges grow inward, or
// with NewLineDraw lie centred on the box's lines, lengthened by half their thickness, so the
// outer corners are whole.
TEST_F(GdioutPages, ImageOutputFrameCornersAreWhole) {
  PAXTEST_REQUIRE_TOOL("convert");
  struct Case {
    const char* ini;
    int lo, hi;  // the frame's outer dots: centred, 6 dots before the line and 7 after it
  } const cases[] = {{"", 400, 1200}, {"NewLineDraw=True\n", 400 - 13 / 2, 1200 + 14 / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    gditest::Ink g;
    ASSERT_NO_FATAL_FAILURE(ImagePage(home, "frame" + std::to_string(&c - cases),
                                      "Box 0 6 0 0 1 400 400 1200 1200 0 0 0 0 \"1\" 0 0 0\n",
                                      c.ini, &g));
    gditest::InkBox b = gditest::BoxOf(g, 300, 300, 1000, 1000);
    EXPECT_EQ(b.left, c.lo);
    EXPECT_EQ(b.top, c.lo);
    EXPECT_EQ(b.right, c.hi);
    EXPECT_EQ(b.bottom, c.hi);
    for (auto [x, y] : {std::pair{c.lo, c.lo}, {c.hi, c.lo}, {c.lo, c.hi}, {c.hi, c.hi}})
      EXPECT_TRUE(g.At(x, y)) << "outer corner dot " << x << "," << y << " missing";
  }
}

// [Emulate] BitmapReverse=True prints pictures inverted on image output: a 64 x 64 picture
// whose left half is black prints with its right half black, as a Bitmap object and as a
// picture field; "False" and no key print it as it is.
TEST_F(GdioutPages, BitmapReverseInvertsPicturesOnImageOutput) {
  PAXTEST_REQUIRE_TOOL("convert");
  home.WriteFile("HALF.BMP", gditest::LeftHalfBlackBmp());
  home.WriteIni("HALF.FRM",
                "Page 2 0 0 1 0 0 1 1 \"half\"\nBitmap 400 400 800 800 \"" + home.Path("HALF.BMP") +
                    "\" \"1\" 0 0\n"
                    "Field 2 pic 0 20 1 1 1 1 2400 0 1600 400 800 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                    "\"\" \"111\" 0 0 3 0 0 0 0\n");
  struct Case {
    const char* key;
    const char* ink;
  } const cases[] = {
      {"", "left"}, {"BitmapReverse=False\n", "left"}, {"BitmapReverse=True\n", "right"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    printjob::JobSpec spec;
    spec.home = home.Path("img" + std::to_string(&c - cases));
    spec.kind = "PRINTER";
    spec.moreIni = std::string("[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n") + c.key;
    spec.pages.assign(
        1,
        printjob::Page{home.Path("HALF.FRM"), {{"pic", 0, home.Path("HALF.BMP"), false}}, {}, {}});
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage, std::vector<int>{0});
    const std::string pgm = spec.home + "/page.pgm";
    paxtest::ToolResult conv =
        paxtest::RunTool({"convert", spec.home + "/QZRIM001.BMP", "-depth", "8", pgm});
    ASSERT_EQ(conv.exit_code, 0) << conv.err;
    gditest::Ink g = gditest::ReadInk(pgm);
    EXPECT_EQ(gditest::HalfWithInk(g, 400, 400, 800), c.ink) << "Bitmap object";
    EXPECT_EQ(gditest::HalfWithInk(g, 1600, 400, 800), c.ink) << "picture field";
  }
}

// A page image that cannot be written (here a file-size limit below one page) fails its page
// with -102 and leaves no file under any name, not even a work file: the job runs in a child
// that carries the limit.
TEST_F(GdioutPages, ImageOutputWriteFailureFailsThePage) {
  printjob::JobSpec spec;
  spec.home = home.Path("img");
  spec.kind = "PRINTER";
  spec.moreIni = "[Emulate]\nOutputToBitmap=True\nPrinterPorts=nosuch\n";
  spec.pages = Invoice();
  spec.pages.push_back(spec.pages[0]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An A4 page at 400 dpi is 62 + 416 * 4677 bytes.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    printjob::JobResult r = printjob::RunJob(spec);
    _exit(r.endPage == std::vector<int>{-102, -102} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const auto& e : std::filesystem::directory_iterator(spec.home)) {
    std::string name = e.path().filename().string();
    EXPECT_EQ(name.find("QZRIM"), std::string::npos) << name;
  }
}

// Little-endian bytes of a BMP of w x h pixels (the left half black, the right half white):
// 24-bit with a 40-byte head, or 32-bit BI_BITFIELDS with a V5 head (its alpha mask set).
std::string BmpBytes(bool v5, int w, int h) {
  auto put = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  int head = v5 ? 124 : 40, bpp = v5 ? 32 : 24;
  int stride = (w * bpp / 8 + 3) / 4 * 4;
  std::string s = "BM";
  put(s, 14 + head + stride * h, 4);
  put(s, 0, 4);
  put(s, 14 + head, 4);
  put(s, head, 4);
  put(s, w, 4);
  put(s, h, 4);
  put(s, 1, 2);
  put(s, bpp, 2);
  put(s, v5 ? 3 : 0, 4);  // BI_BITFIELDS / BI_RGB
  put(s, stride * h, 4);
  put(s, 2835, 4);
  put(s, 2835, 4);
  put(s, 0, 4);
  put(s, 0, 4);
  if (v5) {
    put(s, 0x00FF0000, 4), put(s, 0x0000FF00, 4), put(s, 0x000000FF, 4), put(s, 0xFF000000, 4);
    s += "BGRs";
    s.append(124 - 40 - 20, '\0');
  }
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      int v = x < w / 2 ? 0 : 255;
      row.append(3, static_cast<char>(v));
      if (v5) row.push_back('\xFF');
    }
    row.resize(stride, '\0');
    s += row;
  }
  return s;
}

// A picture gdiout cannot read (a cut BMP, a text file under a BMP name, a TIFF that does not
// convert, a metafile cut short or with a record past its end, a text file under an EMF name)
// gets the answer of every back-end, the page still printed: a Bitmap object is left out with
// no status, a picture field answers -200 (both once answered -10, "memory shortage"); a 32-bit
// BI_BITFIELDS BMP with a V5 head (what many editors write) reads in both back-ends, and
// gdiout's page image of it is the page of the same pixels as a 24-bit BMP.
TEST_F(GdioutPages, UnreadablePictureGetsTheCommonAnswerAndV5BmpReads) {
  std::string good = BmpBytes(false, 32, 16);
  const mftest::Bytes emf =
      mftest::Emf(400, 200).Brush(1, 0x0000FF).Select(1).Rect(0, 0, 400, 200).Build();
  const std::string good_emf(emf.begin(), emf.end());
  // The first record after the header claims 4,120 bytes: it runs past the end of the file.
  std::string long_record = good_emf;
  long_record[88 + 5] = '\x10';
  struct Pic {
    const char* name;
    std::string bytes;
    int status;
    bool field = false;  // named by a picture field's data, not by a Bitmap object
  } const pics[] = {
      {"GOOD.BMP", good, 0},
      {"V5.BMP", BmpBytes(true, 32, 16), 0},
      {"CUT.BMP", good.substr(0, 300), 0},
      {"NOTBMP.BMP", "this is not a picture\n", 0},
      {"CUT.TIF", std::string("II*\0\x08\x0C\0\0", 8) + std::string(40, '\xFF'), 0},
      {"GOOD.EMF", good_emf, 0, true},
      {"CUT.EMF", good_emf.substr(0, 120), -200, true},
      {"LONG.EMF", long_record, -200, true},
      {"NOTEMF.EMF", "this is not a picture\n", -200, true},
      {"CUT-OBJECT.EMF", good_emf.substr(0, 120), 0},
  };
  std::string pages[2];
  for (const Pic& pic : pics) {
    SCOPED_TRACE(pic.name);
    std::string file = home.Path(pic.name);
    {
      FILE* f = fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(pic.bytes.data(), 1, pic.bytes.size(), f);
      fclose(f);
    }
    std::string form = "Page 2 0 0 1 0 0 1 1 \"pic\"\n" +
                       (pic.field ? std::string("Field 2 pic 0 20 1 1 1 1 2000 0 400 400 400 0 0 "
                                                "0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" 0 0 3 "
                                                "0 0 0 0\n")
                                  : "Bitmap 400 400 400 400 \"" + file + "\" \"111\" 0 0\n") +
                       "Field 1 name 0 40 1 1 1 1 300 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 "
                       "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n";
    home.WriteIni("PIC.FRM", form);
    for (int gdi = 0; gdi < 2; ++gdi) {
      if (!gdi && std::string(pic.name).find(".TIF") != std::string::npos) continue;
      printjob::JobSpec spec;
      spec.home = home.Path(std::string(pic.name) + (gdi ? ".gdi" : ".pdf"));
      if (gdi) {
        spec.kind = "PRINTER";
        spec.moreIni = "[Emulate]\nOutputToBitmap=True\nOutputColor=True\nPrinterPorts=nosuch\n";
      } else {
        spec.output = home.Path("pic.pdf");
      }
      printjob::Page page;
      page.form = home.Path("PIC.FRM");
      page.values.push_back({"name", 0, "X", false});
      if (pic.field) page.values.push_back({"pic", 0, file, false});
      spec.pages.push_back(page);
      printjob::JobResult r = printjob::RunJob(spec);
      ASSERT_EQ(r.endPage.size(), 1u) << (gdi ? "gdiout" : "pdfout");
      EXPECT_EQ(r.endPage[0], pic.status) << (gdi ? "gdiout" : "pdfout");
      if (gdi) {
        std::string out = paxtest::ReadAll(spec.home + "/QZRIM001.BMP");
        EXPECT_FALSE(out.empty()) << "the page is printed";
        if (&pic - pics < 2) pages[&pic - pics] = out;
      }
    }
  }
  EXPECT_TRUE(!pages[0].empty() && pages[0] == pages[1]) << "the V5 BMP's page is the 24-bit BMP's page";
}

// A page of one object of each kind in bands of their own (at 180 dpi: a form text near row
// 90, a line at 450, a picture from 630 to 810, a field near 900), printed by a dot-image
// kind with the [DotPrinter] keys given and the commands before its data; the decoded page.
struct DotBand {
  const char* what;
  int top, bottom;
};
constexpr DotBand kDotBands[] = {{"text", 60, 160}, {"line", 435, 465}, {"picture", 620, 820},
                                 {"field", 870, 1010}};
void DotJob(paxtest::TempHome& home, const std::string& name, const char* kind,
            const std::string& keys, const std::vector<std::string>& before, dottest::Page* out,
            bool colour_picture = false) {
  home.WriteFile("MONO.BMP", colour_picture ? paxtest::BlackBmp24(32, 16) : paxtest::BlackBmp(32, 16));
  home.WriteIni("DOT.FRM",
                "Page 2 0 0 1 0 0 1 1 \"dot\"\n"
                "Text 0 1 1 1 1 2000 0 200 200 105 0 0 0 0 0 0 0 0 0 0 \"TEXTITEM\" \"1\"\n"
                "Line 1 2 0 200 1000 3000 1000 0 \"111\" 0 0\n"
                "Bitmap 400 1400 400 400 \"" + home.Path("MONO.BMP") + "\" \"111\" 0 0\n"
                "Field 1 name 0 40 1 1 1 1 300 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 "
                "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
  printjob::JobSpec spec;
  spec.home = home.Path(name);
  spec.kind = kind;
  spec.output = spec.home + ".prn";
  spec.moreIni = "[DotPrinter]\n" + keys;
  printjob::Page page;
  page.form = home.Path("DOT.FRM");
  page.before = before;
  page.values.push_back({"name", 0, "FIELD", false});
  spec.pages.push_back(page);
  printjob::JobResult r = printjob::RunJob(spec);
  ASSERT_EQ(r.endPage, std::vector<int>{0});
  dottest::Decoded d = dottest::Decode(paxtest::ReadAll(spec.output), std::string(kind) == "PR201I");
  ASSERT_EQ(d.error, "") << "at " << d.error_at;
  ASSERT_EQ(d.pages.size(), 1u);
  *out = d.pages[0];
}

// The [DotPrinter] switches leave a kind of objects off the ESC/P page: TextPrint the form's
// texts, LinePrint its lines, BitmapPrint its pictures; the fields print whatever they say.
// A dot printer prints in black whatever OutputColor says: drawing colours of white would
// leave the page empty.
TEST_F(GdioutPages, DotImageSwitchesLeaveObjectsOff) {
  struct Case {
    const char* keys;
    bool text, line, picture;
  } const cases[] = {{"", true, true, true},
                     {"TextPrint=0\n", false, true, true},
                     {"LinePrint=0\n", true, false, true},
                     {"BitmapPrint=0\n", true, true, false},
                     {"[Emulate]\nOutputColor=True\nTextColor=255,255,255\nLineColor=255,255,255\n"
                      "FieldColor=255,255,255\nBmpColor=255,255,255\n",
                      true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    dottest::Page page;
    ASSERT_NO_FATAL_FAILURE(
        DotJob(home, "dot" + std::to_string(&c - cases), "ESCPI", c.keys, {}, &page));
    const bool want[] = {c.text, c.line, c.picture, true};
    for (const DotBand& b : kDotBands) {
      int ink = 0;
      for (int y = b.top; y < b.bottom; ++y)
        for (int x = 0; x < page.width; ++x) ink += page.At(x, y);
      if (want[&b - kDotBands]) EXPECT_GT(ink, 20) << b.what << " missing";
      else EXPECT_EQ(ink, 0) << b.what << " printed";
    }
  }
}

// EMPH: the emphasis layer prints the pictures twice (a pass of the picture's band, the head
// back at the band's start, then the page's own pass), on ESC/P and PC-PR201; everything
// else is struck once, as without it. A colour picture under OutputColor is a 1-bit picture
// of the dot page too, struck twice as well.
TEST_F(GdioutPages, EmphasisLayerStrikesPicturesTwice) {
  for (const char* kind : {"ESCPI", "PR201I"}) {
    for (int variant : {0, 1, 2}) {
      const bool emph = variant > 0, colour = variant == 2;
      SCOPED_TRACE(std::string(kind) + (emph ? " with EMPH" : "") + (colour ? ", colour" : ""));
      dottest::Page page;
      const std::string name = std::string("emph") + kind + std::to_string(variant);
      // The plain EMPH job traces its verb (DBGM on) into a log.
      const std::string log = home.Path(name + ".log");
      const std::string keys =
          colour ? "[Emulate]\nOutputColor=True\n"
          : emph ? "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n"
                 : "";
      ASSERT_NO_FATAL_FAILURE(DotJob(
          home, name, kind, keys,
          emph ? std::vector<std::string>{"/{DBGM 1}/", "/{EMPH}/"} : std::vector<std::string>{},
          &page, colour));
      if (emph && !colour)
        EXPECT_NE(paxtest::ReadAll(log).find("<CommandExe> /{EMPH}/ \xBA\xCF\xDD\xC4\xDE "
                                             "(\x8B\xAD\x92\xB2)\r\n"),
                  std::string::npos);
      // PC-PR201 prints at 160 dpi: its bands lie at 8/9 of the rows above.
      const double scale = std::string(kind) == "PR201I" ? 160.0 / 180 : 1.0;
      for (const DotBand& b : kDotBands) {
        int once = 0, twice = 0;
        for (int y = static_cast<int>(b.top * scale); y < b.bottom * scale; ++y)
          for (int x = 0; x < page.width; ++x) {
            once += page.Strikes(x, y) == 1;
            twice += page.Strikes(x, y) >= 2;
          }
        const bool doubled = emph && std::string(b.what) == "picture";
        EXPECT_GT(doubled ? twice : once, 20) << b.what;
        EXPECT_EQ(doubled ? once : twice, 0) << b.what;
      }
    }
  }
}

// The dot-image kinds spool bands: ESC/P at 180 dpi, PC-PR201 at 160 (its cut-sheet feeder's
// first page starts with ESC a). The rebuilt page carries pdfout's ink of the same page.
TEST_F(GdioutPages, DotImageBandsRebuildThePage) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  printjob::JobSpec pdf;
  pdf.home = home.Path("pdf");
  pdf.output = home.Path("ref.pdf");
  pdf.pages = Invoice();
  ASSERT_TRUE(printjob::RunJob(pdf).ok());
  struct Case {
    const char* kind;
    int dpi;
    bool pr201;
    double extra;  // at 160 dpi the raster barcode's bars round wider than pdfout's
  } const cases[] = {{"ESCPI", 180, false, 0.1}, {"PR201I", 160, true, 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    printjob::JobSpec spec;
    spec.home = home.Path(c.kind);
    spec.kind = c.kind;
    spec.output = home.Path(std::string(c.kind) + ".prn");
    spec.pages = Invoice();
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_EQ(r.endPage.size(), 1u);
    EXPECT_EQ(r.endPage[0], 0);
    EXPECT_EQ(r.quit, 0);
    std::string bytes = paxtest::ReadAll(spec.output);
    ASSERT_FALSE(bytes.empty());
    if (c.pr201) EXPECT_EQ(bytes.substr(0, 4), "\x1B" "a\x1BH");
    else EXPECT_EQ(bytes.substr(0, 6), "\x1B@\x1C&\x1CK");
    dottest::Decoded d = dottest::Decode(bytes, c.pr201);
    ASSERT_EQ(d.error, "") << "at " << d.error_at;
    ASSERT_EQ(d.pages.size(), 1u);
    const dottest::Page& page = d.pages[0];
    // pdlrender's decoder of the printer's command tables reads the same bands whole, to the
    // same dots.
    const pdl::Decoded tables = c.pr201 ? pdl::DecodePr201(bytes) : pdl::DecodeEscp(bytes);
    ASSERT_TRUE(tables.ok()) << tables.error << " at byte " << tables.offset;
    ASSERT_EQ(tables.pages.size(), 1u);
    long same = 0, ink = 0;
    for (int y = 0; y < tables.pages[0].height(); ++y)
      for (int x = 0; x < tables.pages[0].width(); ++x)
        if (tables.pages[0].Get(x, y)) ++ink, same += page.At(x, y) != 0;
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(same, ink);

    paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(c.dpi), "-singlefile",
                      pdf.output, home.Path("want")});
    gditest::Ink want = gditest::ReadInk(home.Path("want.pgm"));
    gditest::Ink got;
    got.w = want.w, got.h = want.h;
    got.px.assign(static_cast<size_t>(got.w) * got.h, 0);
    for (int y = 0; y < got.h; ++y)
      for (int x = 0; x < got.w; ++x) got.px[static_cast<size_t>(y) * got.w + x] = page.At(x, y);
    EXPECT_GT(want.Count(), 1000);
    EXPECT_LE(page.width, want.w + 8);
    EXPECT_LT(gditest::Unmatched(want, got, 2), 0.1) << "pdfout ink missing from the bands";
    EXPECT_LT(gditest::Unmatched(got, want, 2), c.extra) << "band ink pdfout does not have";
  }
}

}  // namespace
