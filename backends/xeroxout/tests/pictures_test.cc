// Pictures, rasters, barcodes and QR codes on the page, rendered by Ghostscript and read
// back: BMPs of every depth, PNG, JPEG, image fields, CCITT-coded images, vector and raster
// barcodes decoded by zbarimg, and QR codes.
#include <png.h>

#include "xerox_fixture.h"

namespace xerox {
namespace {

void Put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, int v) {
  Put16(s, v & 0xFFFF);
  Put16(s, (v >> 16) & 0xFFFF);
}

// A BMP w x h of `bits` bits whose left half is dark and right half light, bottom-up rows.
// For 1 bit, zeroWhite chooses the palette order.
std::string MakeBmp(int w, int h, int bits, bool zeroWhite = true) {
  int palette = bits <= 8 ? (1 << bits) : 0;
  int stride = ((w * bits + 31) / 32) * 4;
  std::string px(static_cast<size_t>(stride) * h, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool dark = x < w / 2;
      uint8_t* row = reinterpret_cast<uint8_t*>(&px[static_cast<size_t>(y) * stride]);
      if (bits == 24) {
        uint8_t v = dark ? 0 : 255;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      } else if (bits == 8) {
        row[x] = dark ? 1 : 0;
      } else if (bits == 4) {
        int v = dark ? 1 : 0;
        row[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
      } else {
        bool one = zeroWhite ? dark : !dark;
        if (one) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  std::string b = "BM";
  Put32(b, 54 + 4 * palette + static_cast<int>(px.size()));
  Put32(b, 0);
  Put32(b, 54 + 4 * palette);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, static_cast<int>(px.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, palette);
  Put32(b, 0);
  for (int i = 0; i < palette; ++i) {
    // Entry 0 white and entry 1 black (for 1 bit in the order asked).
    bool white = bits == 1 ? (i == 0) == zeroWhite : i == 0;
    uint8_t v = white ? 255 : 0;
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v));
    b.push_back(0);
  }
  return b + px;
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void PngFlush(png_structp) {}

// A grey PNG w x h, left half black.
std::string MakePng(int w, int h) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(w);
  for (int x = 0; x < w; ++x) row[x] = x < w / 2 ? 0 : 255;
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

class PictureTest : public XeroxTest {
 protected:
  // One Bitmap object of 800 x 400 (1/400 inch) at (400, 800), one page.
  std::string PrintBitmap(const std::string& name, const std::string& settings = "") {
    Settings(settings);
    std::string path = home.Path(name);
    StartJob(FormText("Bitmap 400 800 800 400 \"" + path + "\" \"111\" 0 0\n" +
                      FieldLine(1, "name", 200, 4000, 3000)));
    Field("name", "X");
    EndPage();
    EndJob();
    return PostScript();
  }
  // At 50 dpi the picture covers x 50..150, y 100..150: the left half black.
  void ExpectHalfBlack(const std::string& ps) {
    Pbm p = Render(ps, 50);
    ASSERT_GT(p.w, 0);
    EXPECT_GT(p.Count(55, 105, 95, 145), 1400);
    EXPECT_LT(p.Count(105, 105, 145, 145), 50);
    EXPECT_LT(p.Count(160, 105, 200, 145), 10);
  }
};

struct BmpCase {
  const char* name;
  int bits;
  bool zeroWhite;
  const char* settings;
  const char* expected;
};

class BmpTest : public PictureTest, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(BmpTest, RendersLeftHalfBlack) {
  PAXTEST_REQUIRE_TOOL("gs");
  const BmpCase& c = GetParam();
  home.WriteFile("PIC.BMP", MakeBmp(33, 16, c.bits, c.zeroWhite));
  std::string ps = PrintBitmap("PIC.BMP", c.settings);
  EXPECT_NE(ps.find(c.expected), std::string::npos) << c.name;
  EXPECT_EQ(GetStatus(), 0);
  ExpectHalfBlack(ps);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BmpTest,
    ::testing::Values(BmpCase{"mono_zero_white", 1, true, "", "/Decode [1 0]"},
                      BmpCase{"mono_zero_black", 1, false, "", "/Decode [0 1]"},
                      BmpCase{"mono_g4", 1, true, "[PostScript]\nBitmapEncode=G4\n",
                              ">> /CCITTFaxDecode filter"},
                      BmpCase{"mono_g32d", 1, true, "[PostScript]\nBitmapEncode=G3-2D\n", "/K 1"},
                      BmpCase{"four_bit", 4, true, "", "/DeviceRGB setcolorspace"},
                      BmpCase{"eight_bit", 8, true, "", "/Decode [0 1 0 1 0 1]"},
                      BmpCase{"rgb", 24, true, "", "/BitsPerComponent 8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureTest, FourBitRowsReadWithTheirPadding) {
  // 9 pixels of 4 bits: 5 data bytes and 3 of padding a row; two rows must not shear.
  home.WriteFile("P9.BMP", MakeBmp(9, 2, 4));
  std::string ps = PrintBitmap("P9.BMP");
  for (size_t at; (at = ps.find("\r\n")) != std::string::npos;) ps.erase(at, 2);
  // Dark pixels 0-3 (000000), light 4-8 (FFFFFF), in each of the two rows.
  EXPECT_EQ(Count(ps, "000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), 2);
}

TEST_F(PictureTest, PngThroughLibpng) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteFile("PIC.PNG", MakePng(40, 20));
  ExpectHalfBlack(PrintBitmap("PIC.PNG"));
}

// With the debug log on, the PNG conversion's line names the picture it read.
TEST_F(PictureTest, PngLogLineNamesThePicture) {
  static std::string log;
  log.clear();
  home.WriteFile("PIC.PNG", MakePng(40, 20));
  Settings("");
  StartJob(FormText("Bitmap 400 800 800 400 \"" + home.Path("PIC.PNG") + "\" \"111\" 0 0\n" +
                    FieldLine(1, "name", 200, 4000, 3000)));
  engine::State().debug_on = true;
  engine::SetEngineLogSink([](const char* text, int) { log += text; });
  Field("name", "X");
  EndPage();
  EndJob();
  engine::SetEngineLogSink(nullptr);
  EXPECT_NE(log.find("<ConvertPNGToBMP> PNG=[" + home.Path("PIC.PNG") + "], BMP=["),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("], Status=[0]"), std::string::npos) << log;
}

TEST_F(PictureTest, JpegPassedToDctDecode) {
  PAXTEST_REQUIRE_TOOL("gs");
  // A 16 x 16 JPEG made by Ghostscript: left half black.
  home.WriteFile("j.ps", "%!\n0 0 8 16 rectfill showpage\n");
  paxtest::ToolResult r =
      paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=jpeg", "-g16x16", "-r72",
                        "-sOutputFile=" + home.Path("PIC.JPG"), home.Path("j.ps")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string ps = PrintBitmap("PIC.JPG");
  EXPECT_NE(ps.find("/ImageMatrix [16 0 0 -16 0 16]"), std::string::npos);
  EXPECT_NE(ps.find("/Decode [0 1 0 1 0 1]"), std::string::npos);
  ExpectHalfBlack(ps);
}

TEST_F(PictureTest, MissingAndDamagedPicturesAreLeftOut) {
  std::string ps = PrintBitmap("NOSUCH.BMP");
  EXPECT_EQ(GetStatus(), -31);
  EXPECT_EQ(ps.find("image"), std::string::npos);
  EXPECT_EQ(GsErrors(ps), 0);

  TearDown();
  SetUp();
  std::string bmp = MakeBmp(33, 16, 24);
  home.WriteFile("CUT.BMP", bmp.substr(0, 80));               // pixel data cut off
  home.WriteFile("BAD.JPG", "\xFF\xD8\xFF\xE0\x00\x10JFIF");  // no frame marker
  Settings("");
  StartJob(FormText("Bitmap 400 800 800 400 \"" + home.Path("CUT.BMP") + "\" \"111\" 0 0\n" +
                    "Bitmap 400 1800 800 400 \"" + home.Path("BAD.JPG") + "\" \"111\" 0 0\n" +
                    FieldLine(1, "name", 200, 4000, 3000)));
  Field("name", "X");
  EndPage();
  EndJob();
  EXPECT_EQ(PostScript().find("image"), std::string::npos);
  EXPECT_EQ(GsErrors(PostScript()), 0);
}

TEST_F(PictureTest, ImageFieldsPrintEveryOccurrenceAtTheFieldPosition) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteFile("PIC.BMP", MakeBmp(33, 16, 1));
  Settings("");
  // An image field (data style 3): x 400, y 800, right edge 1200, height (Size) 400.
  StartJob(FormText(FieldLine(1, "pic", 400, 800, 1200, 400, 3)));
  Field("pic", home.Path("PIC.BMP"));
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_EQ(Count(ps, "imagemask"), 1);
  ExpectHalfBlack(ps);
}

// Two occurrences of an image field: both pictures, each at the field's own place (the
// opaque second one over the first), nothing anywhere else.
TEST_F(PictureTest, ImageFieldOccurrencesPrintAtTheFieldPosition) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteFile("MONO.BMP", MakeBmp(33, 16, 1));
  home.WriteFile("RGB.BMP", MakeBmp(33, 16, 24));
  Settings("");
  std::string line = FieldLine(1, "pic", 400, 800, 1200, 400, 3);
  const size_t at = line.find(" 3 0 0 0 0 \"\"");
  ASSERT_NE(at, std::string::npos) << line;
  line.replace(at, 10, " 3 0 1 0 0");  // repeat count 1: two occurrences
  StartJob(FormText(line));
  const char* files[] = {"MONO.BMP", "RGB.BMP"};
  for (int k = 0; k < 2; ++k) {
    Send("/{FDID pic}/");
    Send("/{RPID " + std::to_string(k + 1) + "}/");
    Send(home.Path(files[k]));
  }
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_EQ(Count(ps, "imagemask"), 1);
  EXPECT_EQ(Count(ps, "/DeviceRGB setcolorspace"), 1);
  ExpectHalfBlack(ps);
}

TEST_F(PictureTest, VectorBarcodeDecodesWithZbar) {
  PAXTEST_REQUIRE_TOOL("gs");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  Settings("");
  // Code 39 (type 11) 2000 long and 400 high at (400, 800).
  StartJob(FormText(FieldLine(1, "bar", 400, 800, 2400, 400, 2, 11)));
  Field("bar", "PAX123");
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_NE(ps.find("cp gs 0 g f gr n"), std::string::npos);  // bars as filled boxes
  EXPECT_EQ(ps.find("imagemask"), std::string::npos);
  Pbm p = Render(ps, 200);
  (void)p;
  paxtest::ToolResult r = paxtest::RunTool({"zbarimg", "-q", home.Path("page.pbm")});
  EXPECT_NE(r.out.find("PAX123"), std::string::npos) << r.out << r.err;
}

TEST_F(PictureTest, RasterBarcodeWhenBarcodeToImage) {
  PAXTEST_REQUIRE_TOOL("gs");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  Settings("[PostScript]\nBarcodeToImage=True\n");
  StartJob(FormText(FieldLine(1, "bar", 400, 800, 2400, 400, 2, 11)));
  Field("bar", "PAX123");
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_NE(ps.find("imagemask"), std::string::npos);
  Render(ps, 200);
  paxtest::ToolResult r = paxtest::RunTool({"zbarimg", "-q", home.Path("page.pbm")});
  EXPECT_NE(r.out.find("PAX123"), std::string::npos) << r.out << r.err;
}

TEST_F(PictureTest, QrCodeDecodesAndEmptyDataPrintsNothing) {
  PAXTEST_REQUIRE_TOOL("gs");
  PAXTEST_REQUIRE_TOOL("zbarimg");
  Settings("");
  std::string form = FormText("QRCode 800 800 1200 1200 2 1 0 0 0 0 0 qr1 0 0 null null 1\n" +
                              FieldLine(1, "qrdata", 200, 4200, 3000));
  StartJob(form);
  Field("qrdata", "HELLO-QR");
  EndPage();
  Field("qrdata", "");
  EndPage();
  EndJob();
  std::string ps = PostScript();
  EXPECT_EQ(Count(ps, "imagemask"), 1);
  Render(ps, 150);
  paxtest::ToolResult r = paxtest::RunTool({"zbarimg", "-q", home.Path("page.pbm")});
  EXPECT_NE(r.out.find("QR-Code:HELLO-QR"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace xerox
