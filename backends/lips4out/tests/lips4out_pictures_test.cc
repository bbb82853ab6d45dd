// Colour pictures and the palette page through the print API into lips4out, read back by the
// test decoder: a form picture and a picture field of 8 and 24 bits print as RGB images of the
// item's size at its place, agreeing with ImageMagick's -sample of the source (PSNR); a BMP the
// colour path refuses (RLE) prints nothing and gives -200 while the page prints; "/{TPAL}/"
// prints the palette's values into the form's P fields, and -23 without a form; the invoice's
// barcode keeps its height on paper at [LIPS4] BarcodeResol 300, 400 and 600 and zbarimg reads it
// and the QR code off the decoded page at each; QR codes of repeated copies print each at its
// copy's place with its copy's data; a 1-bit picture of a colour form takes its palette
// between its position and its image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdl/page.h"
#include "pdl/qr_labels.h"
#include "platform/sjis.h"
#include "testing/print_job.h"
#include "printapi/form_info.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"
#include "testing/bmp.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

// Engine units (1/400 inch) to decoded dots: 3/4, and 63 lower (the printer's home).
int X(int v) { return v * 3 / 4; }
int Y(int v) { return v * 3 / 4 + 63; }

class Lips4Pictures : public paxtest::HomeTest {
 protected:
  void Ini(const std::string& more = "") {
    home.WriteFile("QZREPORT.INI",
                   "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n[SpoolMode]\r\n"
                   "Mode=1\r\n[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n" + more);
  }
  pdl::Decoded Decode() {
    pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(spool_));
    EXPECT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
    return d;
  }
  int Open() {
    int h = KyInit();
    EXPECT_GT(h, 0);
    spool_ = home.Path("JOB.PRN");
    EXPECT_EQ(KySetSpoolFileName(spool_.c_str()), 0);
    return h;
  }
  std::string spool_;
};

// The decoded image as a PPM file.
std::string Ppm(const pdl::ColourImage& im) {
  return "P6\n" + std::to_string(im.width) + " " + std::to_string(im.height) + "\n255\n" + im.rgb;
}

TEST_F(Lips4Pictures, ColourPicturesAgreeWithTheSampledSource) {
  PAXTEST_REQUIRE_TOOL("convert");
  PAXTEST_REQUIRE_TOOL("compare");
  // A red picture with a blue box and a green disc, as 24-bit and 8-bit BMPs, and RLE.
  paxtest::ToolResult made = paxtest::RunTool(
      {"convert", "-size", "37x23", "xc:red", "-fill", "blue", "-draw", "rectangle 4,3 20,12",
       "-fill", "lime", "-draw", "circle 28,14 33,14", "(", "+clone", "-write",
       "BMP3:" + home.Path("RGB.BMP"), "+delete", ")", "(", "+clone", "-type", "Palette",
       "-compress", "None", "-write", "BMP3:" + home.Path("PAL.BMP"), "+delete", ")", "(",
       "+clone", "-type", "Palette", "-compress", "RLE", "-write", "BMP3:" + home.Path("RLE.BMP"),
       "+delete", ")", "-sample", "300x150!", "PPM:" + home.Path("REF.PPM")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The form picture at 400,400 (400 x 200: 300 x 150 dots); the picture field at 400,1600,
  // 800 wide, 400 high (600 x 300 dots).
  home.WriteFile("PIC.FRM",
                 "Page 2 0 0 1 0 0 1 1 \"pic\"\r\n"
                 "Bitmap 400 400 400 200 \"RGB.BMP\" \"1\" 0 0\r\n"
                 "Field 1 PIC 0 10 1 1 1 1 1200 0 400 1600 400 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"1\" 0 0 3 0 0 0 0\r\n");
  Ini();
  int h = Open();
  ASSERT_EQ(KySetForm(h, home.Path("PIC.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "PIC", home.Path("PAL.BMP").c_str()), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KysOut(h, "PIC", home.Path("RLE.BMP").c_str()), 0);
  EXPECT_EQ(KyEndPage(h), -200);  // refused; the page and its form picture still print
  ASSERT_EQ(KyQuit(h), -200);

  pdl::Decoded d = Decode();
  ASSERT_EQ(d.pages.size(), 2u);
  ASSERT_EQ(d.pages[0].images.size(), 2u);
  ASSERT_EQ(d.pages[1].images.size(), 1u);
  const pdl::ColourImage& item = d.pages[0].images[1];
  const pdl::ColourImage& field = d.pages[0].images[0];  // fields come before form pictures
  EXPECT_EQ(item.width, 300);
  EXPECT_EQ(item.height, 150);
  EXPECT_NEAR(item.x, X(400), 1);
  EXPECT_NEAR(item.y, Y(400), 1);
  EXPECT_EQ(field.width, 600);
  EXPECT_EQ(field.height, 300);
  EXPECT_NEAR(field.y, Y(1600), 1);
  EXPECT_EQ(d.pages[1].images[0].rgb, item.rgb);

  home.WriteFile("ITEM.PPM", Ppm(item));
  home.WriteFile("FIELD.PPM", Ppm(field));
  paxtest::ToolResult half = paxtest::RunTool(
      {"convert", home.Path("FIELD.PPM"), "-sample", "300x150!", "PPM:" + home.Path("FIELD2.PPM")});
  ASSERT_EQ(half.exit_code, 0) << half.err;
  for (const char* got : {"ITEM.PPM", "FIELD2.PPM"}) {
    paxtest::ToolResult cmp = paxtest::RunTool(
        {"compare", "-metric", "PSNR", home.Path(got), home.Path("REF.PPM"), "null:"});
    double psnr = atof(cmp.err.c_str());
    EXPECT_GT(psnr, 20.0) << got << ": " << cmp.err;
  }
}

// An opaque 32-bit picture (BI_RGB, or the bit fields of a V5 head) prints as the same
// picture in 24 bits does: the colour stretch keeps its first three bytes of each dot.
TEST_F(Lips4Pictures, OpaqueThirtyTwoBitPicturesPrintAsTheirTwentyFourBits) {
  PAXTEST_REQUIRE_TOOL("convert");
  paxtest::ToolResult made = paxtest::RunTool(
      {"convert", "-size", "37x23", "xc:red", "-fill", "blue", "-draw", "rectangle 4,3 20,12",
       "(", "+clone", "-write", "BMP3:" + home.Path("RGB.BMP"), "+delete", ")", "(", "+clone",
       "-alpha", "on", "-define", "bmp3:alpha=true", "-write", "BMP3:" + home.Path("RGBA.BMP"),
       "+delete", ")", "-alpha", "on", "BMP:" + home.Path("RGBV5.BMP")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  home.WriteFile("PIC.FRM", "Page 2 0 0 1 0 0 1 1 \"pic\"\r\n"
                            "Bitmap 400 400 400 200 \"RGB.BMP\" \"1\" 0 0\r\n"
                            "Bitmap 400 1000 400 200 \"RGBA.BMP\" \"1\" 0 0\r\n"
                            "Bitmap 400 1600 400 200 \"RGBV5.BMP\" \"1\" 0 0\r\n"
                            "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2400 105 0 0 0 0 0 0 0 0 0 0 0 "
                            "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 \"\" 0\r\n");
  Ini();
  int h = Open();
  ASSERT_EQ(KySetForm(h, home.Path("PIC.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "NAME", "PICTURES"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  pdl::Decoded d = Decode();
  ASSERT_EQ(d.pages.size(), 1u);
  ASSERT_EQ(d.pages[0].images.size(), 3u);
  const pdl::ColourImage& rgb = d.pages[0].images[0];
  EXPECT_EQ(rgb.width, 300);
  EXPECT_EQ(rgb.height, 150);
  for (size_t n : {1u, 2u}) {
    EXPECT_EQ(d.pages[0].images[n].width, rgb.width) << n;
    EXPECT_NEAR(d.pages[0].images[n].y, Y(n == 1 ? 1000 : 1600), 1) << n;
    EXPECT_TRUE(d.pages[0].images[n].rgb == rgb.rgb) << n;
  }
}

// A 16-bit BMP (BI_RGB, 5-5-5) of w x h dots, every dot red.
std::string Bmp16(int w, int h) {
  auto le = [](std::string& s, unsigned v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const unsigned stride = (2u * w + 3) / 4 * 4, bits = stride * h;
  std::string b = "BM";
  le(b, 54 + bits, 4), le(b, 0, 4), le(b, 54, 4);
  le(b, 40, 4), le(b, w, 4), le(b, h, 4), le(b, 1, 2), le(b, 16, 2), le(b, 0, 4), le(b, bits, 4);
  le(b, 2835, 4), le(b, 2835, 4), le(b, 0, 4), le(b, 0, 4);
  std::string row;
  for (int x = 0; x < w; ++x) le(row, 0x7C00, 2);
  row.resize(stride, '\0');
  for (int y = 0; y < h; ++y) b += row;
  return b;
}

// A form picture the colour path refuses (an RLE or a 16-bit BMP) is left out and answers
// -200 with the stretch's text for KyGetErrorString, while the rest of the page prints; the
// log names the picture. A good picture on the same page still prints.
TEST_F(Lips4Pictures, RefusedFormPictureAnswersItsStatus) {
  PAXTEST_REQUIRE_TOOL("convert");
  paxtest::ToolResult made = paxtest::RunTool(
      {"convert", "-size", "37x23", "xc:red", "-fill", "blue", "-draw", "rectangle 4,3 20,12", "(",
       "+clone", "-write", "BMP3:" + home.Path("RGB.BMP"), "+delete", ")", "-type", "Palette",
       "-compress", "RLE", "BMP3:" + home.Path("RLE.BMP")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  home.WriteFile("SIXTEEN.BMP", Bmp16(20, 10));
  for (const char* refused : {"RLE.BMP", "SIXTEEN.BMP"}) {
    SCOPED_TRACE(refused);
    home.WriteFile("PIC.FRM", std::string("Page 2 0 0 1 0 0 1 1 \"pic\"\r\n"
                                          "Bitmap 400 400 400 200 \"") +
                                  refused +
                                  "\" \"1\" 0 0\r\n"
                                  "Bitmap 400 1600 400 200 \"RGB.BMP\" \"1\" 0 0\r\n"
                                  "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 "
                                  "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 \"\" 0\r\n");
    const std::string log = home.Path(std::string(refused) + ".log");
    Ini("[Debug]\r\nDebug=ON\r\nLevel=31\r\nOutput=File\r\nFileName=" + log + "\r\n");
    int h = Open();
    ASSERT_EQ(KySetForm(h, home.Path("PIC.FRM").c_str(), 1), 0);
    ASSERT_EQ(KysOut(h, "NAME", "PICTURE"), 0);
    EXPECT_EQ(KyEndPage(h), -200);
    char text[256] = "unset";
    KyGetErrorString(text);
    EXPECT_NE(std::string(text).find("Code=[-200]"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("Stretch Format Error(01)"), std::string::npos) << text;
    EXPECT_EQ(KyQuit(h), -200);
    pdl::Decoded d = Decode();
    ASSERT_EQ(d.pages.size(), 1u);
    ASSERT_EQ(d.pages[0].images.size(), 1u) << "the good picture prints";
    EXPECT_NEAR(d.pages[0].images[0].y, Y(1600), 1);
    const std::string lines = paxtest::ReadAll(log);
    EXPECT_NE(lines.find(refused), std::string::npos) << lines;
    EXPECT_NE(lines.find("Stretch Format Error(01)"), std::string::npos) << lines;
  }
}

// Palette fields at rows 400, 600, ...: each field's text read back from its row.
TEST_F(Lips4Pictures, PalettePageAndNoForm) {
  const char* names[] = {"P0_R", "P0_M", "P0_K", "P1_B", "P1_C", "P1_K", "P15_R", "P15_K"};
  // Token 25 of the Page line switches colour on; entry 0 red, 1 black, the rest white.
  std::string form = "Page 2 0 0 1 0 0 1 1";
  for (int i = 9; i < 25; ++i) form += " 0";
  form += " 1\r\n";
  int n = 0;
  for (const char* name : names) {
    char line[256];
    snprintf(line, sizeof line,
             "Field %d %s 0 10 1 1 1 1 2000 0 400 %d 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
             "\"1\" -1 0 0 0 0 0 \"\" 0\r\n",
             n + 1, name, 400 + 200 * n);
    form += line;
    ++n;
  }
  for (const char* name : names) form += std::string("CField ") + name + " 0\r\n";
  form += "Color 255 0 0 0 0 0\r\n";
  home.WriteFile("PAL.FRM", form);
  Ini();
  int h = Open();
  EXPECT_EQ(KyTestPalette(h), -23);  // no form yet
  ASSERT_EQ(KySetForm(h, home.Path("PAL.FRM").c_str(), 1), 0);
  EXPECT_EQ(KyTestPalette(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  pdl::Decoded d = Decode();
  ASSERT_EQ(d.pages.size(), 1u);
  std::vector<std::string> texts(n);
  for (const pdl::Cell& c : d.pages[0].cells)
    for (int k = 0; k < n; ++k)
      if (c.y >= Y(400 + 200 * k) - 40 && c.y < Y(400 + 200 * k) + 60) texts[k] += c.code;
  EXPECT_EQ(texts, (std::vector<std::string>{"255", "255", "0", "0", "0", "255", "255", "0"}));
}

// A 1-bit form picture of a colour form prints in its palette: the colour command stands
// between the picture's position and its image command, where the printer reads it for the
// image (it came before the position).
TEST_F(Lips4Pictures, MonochromePictureTakesItsPaletteAfterItsPosition) {
  home.WriteFile("MONO.BMP", paxtest::BlackBmp(32, 8));
  std::string form = "Page 2 0 0 1 0 0 1 1";
  for (int i = 9; i < 25; ++i) form += " 0";
  form += " 1\r\nBitmap 400 800 32 8 \"MONO.BMP\" \"1\" 0 0\r\n"
          "Field 1 NAME 0 10 1 1 1 1 2000 0 400 1600 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
          "\"1\" -1 0 0 0 0 0 \"\" 0\r\nCBitmap 3\r\nCField NAME 0\r\nColor 255 0 0 0 0 0\r\n";
  home.WriteFile("MONO.FRM", form);
  // No CPCA packets: the commands stand in the stream unbroken.
  home.WriteFile("QZREPORT.INI", "[Printer]\r\nDevice=LIPS4\r\n[PrintManage]\r\nSpoolMethod=2\r\n"
                                 "[SpoolMode]\r\nMode=1\r\n");
  int h = Open();
  ASSERT_EQ(KySetForm(h, home.Path("MONO.FRM").c_str(), 1), 0);
  ASSERT_EQ(KysOut(h, "NAME", "A"), 0);
  ASSERT_EQ(KyEndPage(h), 0);
  ASSERT_EQ(KyQuit(h), 0);
  pdl::Decoded d = Decode();
  const std::string s = paxtest::ReadAll(spool_);
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_GT(d.pages[0].Count(), 0);
  // (400, 800) in 1/400 inch is ESC [600;300f; the image command comes next.
  const std::string placed = "\x1b[600;300f\x1b[0;3%p";
  const size_t at = s.find(placed);
  ASSERT_NE(at, std::string::npos);
  const size_t image = at + placed.size();
  ASSERT_EQ(s.compare(image, 2, "\x1b["), 0);
  EXPECT_LT(s.find(".r", image), s.find('\x1b', image + 1));
}

// The first raster command of a stream: its rows and its resolution.
std::pair<int, int> FirstRaster(const std::string& s) {
  size_t r = s.find(".r");
  size_t start = r == std::string::npos ? r : s.rfind('[', r);
  if (start == std::string::npos) return {0, 0};
  int n = 0, row_bytes = 0, dpi = 0, compression = 0, rows = 0;
  if (sscanf(s.c_str() + start, "[%d;%d;%d;%d;%d", &n, &row_bytes, &dpi, &compression, &rows) != 5)
    return {0, 0};
  return {rows, dpi};
}

TEST_F(Lips4Pictures, BarcodeKeepsItsHeightAtEachResolution) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  std::vector<std::string> pbms;
  int rows300 = 0;
  for (int dpi : {300, 400, 600}) {
    printjob::JobSpec spec;
    spec.home = home.Path("bar" + std::to_string(dpi));
    spec.kind = "LIPS4";
    spec.output = home.Path("bar" + std::to_string(dpi) + ".prn");
    spec.moreIni = "[LIPS4]\nBarcodeResol=" + std::to_string(dpi) + "\n";
    spec.pages = printjob::ReadDataFile(paxtest::SourcePath("samples/data/invoice.txt"),
                                       paxtest::SourcePath("samples/forms/invoice.frm"));
    spec.pages.resize(1);
    printjob::JobResult res = printjob::RunJob(spec);
    ASSERT_GT(res.init, 0);
    std::string out = paxtest::ReadAll(spec.output);
    // The barcode is the page's first raster, at the barcode resolution; its height (300 of
    // 1/400 inch) the same on paper. Its width is whole modules of the generator's choice.
    std::pair<int, int> bar = FirstRaster(out);
    EXPECT_EQ(bar.second, dpi);
    if (dpi == 300) rows300 = bar.first;
    else EXPECT_EQ(bar.first, rows300 * dpi / 300);
    EXPECT_EQ(rows300, 225);
    pdl::Decoded d = pdl::DecodeLips4(out);
    ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
    ASSERT_FALSE(d.pages.empty());
    pbms.push_back(home.Path("bar" + std::to_string(dpi) + ".pbm"));
    home.WriteFile("bar" + std::to_string(dpi) + ".pbm", d.pages[0].Pbm());
  }
  std::vector<std::vector<paxtest::ZbarSymbol>> found = paxtest::ZbarFiles(pbms);
  ASSERT_EQ(found.size(), 3u);
  for (const auto& symbols : found) {
    std::string all;
    for (const paxtest::ZbarSymbol& s : symbols) all += s.type + ":" + s.data + " ";
    EXPECT_NE(all.find("CODE-128:INV-2026-0417"), std::string::npos) << all;
    EXPECT_NE(all.find("QR-Code:INV-2026-0417"), std::string::npos) << all;
  }
}

// A sheet of two labels (repeated copies), each with its own code: both codes print at their
// labels' places and zbarimg reads each from its half of the decoded page. Each copy's code
// logs its place once, marked as a copy's output.
TEST_F(Lips4Pictures, QrCodesOfRepeatedCopies) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  PAXTEST_REQUIRE_TOOL("python3");
  home.WriteFile("LABEL.FRM", pdl::QrLabelForm());
  printjob::JobSpec spec;
  spec.home = home.Path("labels");
  spec.kind = "LIPS4";
  spec.output = home.Path("labels.prn");
  const std::string log = home.Path("labels.log");
  spec.moreIni = "[Debug]\nDebug=ON\nLevel=16\nOutput=File\nFileName=" + log + "\n";
  pdl::AddQrLabelPages(&spec, home.Path("LABEL.FRM"));
  EXPECT_EQ(printjob::RunJob(spec).quit, 0);
  pdl::Decoded d = pdl::DecodeLips4(paxtest::ReadAll(spec.output));
  ASSERT_TRUE(d.ok()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  pdl::ExpectQrLabels(pdl::ReadQrLabels(d.pages[0], X(1200), home.Path("")));

  paxtest::ToolResult text = paxtest::RunTool(
      {"python3", "-c",
       "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp932').encode())"},
      paxtest::ReadAll(log));
  ASSERT_EQ(text.exit_code, 0) << text.err;
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.out.find(what); at != std::string::npos; at = text.out.find(what, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("(連写での出力) QRCode 実際の出力位置 X,Y=["), 2u) << text.out;
  EXPECT_EQ(count("QRCode 実際の出力位置"), 2u) << text.out;
  EXPECT_NE(text.out.find("], BlockCount=[1]"), std::string::npos) << text.out;
}

}  // namespace
