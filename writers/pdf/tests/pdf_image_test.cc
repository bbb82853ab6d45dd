// Image XObjects from picture files: what each reader makes of JPEG, PNG and BMP of every
// depth (dictionary lines and the stream bytes), the transposition of 1-bit pictures, and the
// readers' answers to damaged files. The pages these images land on are checked through the
// print API by backends/pdfout/tests/pictures_pdf_test.cc.
#include "pdfwriter/pdf_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf_image_pictures.h"
#include "pdfwriter/pdf_writer.h"

namespace pdftest {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class ImageBuild : public ::testing::Test {
 protected:
  void SetUp() override { pdf::Settings() = pdf::PdfSettings(); }
  void TearDown() override { pdf::Settings() = pdf::PdfSettings(); }
  pdf::PdfImageData Build(const std::string& name, const std::string& file, int expect = 0) {
    pdf::PdfImageData out;
    EXPECT_EQ(pdf::PdfBuildImage(name, Bytes(file), &out), expect) << name;
    return out;
  }
};

bool Has(const std::string& dict, const std::string& line) {
  return dict.find(line) != std::string::npos;
}

// Bit j of transposed row i (MSB first).
bool Bit(const std::string& data, int rowBytes, int i, int j) {
  return (static_cast<uint8_t>(data[static_cast<size_t>(i) * rowBytes + j / 8]) >> (7 - j % 8)) & 1;
}

TEST_F(ImageBuild, OneBitPicturesAreTransposed) {
  // 100 x 30 with one dark pixel at (3, 5) from the top: 30 wide, 100 high, rows of 4 bytes;
  // output row 100-1-3 holds column 3, bit 30-1-5 its pixel (rows counted from the bottom).
  for (bool zeroWhite : {true, false}) {
    BmpSpec s;
    s.width = 100, s.height = 30, s.zeroWhite = zeroWhite;
    s.dark = [](int x, int y) { return x == 3 && y == 5; };
    pdf::PdfImageData im = Build("A.BMP", MakeBmp(s));
    EXPECT_EQ(im.form, pdf::PdfImageForm::kOneBit);
    EXPECT_TRUE(Has(im.dict, "/Width 30\r\n/Height 100\r\n/BitsPerComponent 1\r\n"));
    ASSERT_EQ(im.data.size(), 400u);
    // Whichever palette order, dark is a 0 bit (the painted one of a mask) and light a 1 bit.
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 30; ++j)
        ASSERT_EQ(Bit(im.data, 4, i, j), !(i == 96 && j == 24))
            << "zeroWhite " << zeroWhite << " row " << i << " bit " << j;
  }
}

TEST_F(ImageBuild, OneBitDictionaryFollowsTheSettings) {
  struct Case {
    int encode;
    bool mask, noGray;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {1, true, false, {"/ColorSpace /DeviceGray\r\n", "/ImageMask true\r\n"}, {"/Filter"}},
      {1, true, true, {"/ImageMask true\r\n"}, {"/ColorSpace"}},
      // An image that is no mask keeps its colour space: without one it has no colours.
      {1, false, true, {"/ColorSpace /DeviceGray\r\n"}, {"/ImageMask"}},
      {2, true, false, {"/Filter /CCITTFaxDecode\r\n", "/K 0 /Columns 16 /Rows 33"}, {}},
      {3, true, false, {"/K 1 /Columns 16 /Rows 33"}, {}},
      {4, true, false, {"/K -1 /Columns 16 /Rows 33"}, {}},
  };
  for (const Case& c : cases) {
    pdf::Settings().bitmapEncode = c.encode;
    pdf::Settings().imageMask = c.mask;
    pdf::Settings().noUseDeviceGray = c.noGray;
    pdf::PdfImageData im = Build("A.BMP", MakeBmp(BmpSpec{}));
    for (const auto& p : c.present) EXPECT_TRUE(Has(im.dict, p)) << c.encode << " " << p;
    for (const auto& a : c.absent) EXPECT_FALSE(Has(im.dict, a)) << c.encode << " " << a;
    if (c.encode == 1) {
      EXPECT_EQ(im.data.size(), 2u * 33u);
    }
  }
}

// Palette and true-colour BMPs all become RGB rows, bottom row first, whatever depth, row
// order and file-size field the file has.
struct RgbCase {
  const char* name;
  int bits;
  bool topDown;
  int sizeField;
  uint8_t r, g, b;  // the dark colour as it must come out
};

class RgbBmp : public ImageBuild, public ::testing::WithParamInterface<RgbCase> {};

TEST_P(RgbBmp, RowsThroughThePalette) {
  const RgbCase& c = GetParam();
  BmpSpec s;
  s.width = 33, s.height = 16, s.bits = c.bits, s.topDown = c.topDown,
  s.fileSizeField = c.sizeField;
  s.dark = [](int x, int y) { return x < 16 && y < 4; };  // top left corner
  pdf::PdfImageData im = Build("A.BMP", MakeBmp(s));
  EXPECT_EQ(im.form, pdf::PdfImageForm::kRgb);
  EXPECT_TRUE(Has(im.dict,
                  "/Width 33\r\n/Height 16\r\n/BitsPerComponent 8\r\n"
                  "/ColorSpace /DeviceRGB\r\n"));
  ASSERT_EQ(im.data.size(), 33u * 16u * 3u);
  auto px = [&](int x, int rowFromBottom) {
    const char* p = im.data.data() + (static_cast<size_t>(rowFromBottom) * 33 + x) * 3;
    return std::vector<uint8_t>{static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]),
                                static_cast<uint8_t>(p[2])};
  };
  const std::vector<uint8_t> white{255, 255, 255}, dark{c.r, c.g, c.b};
  EXPECT_EQ(px(0, 15), dark);  // top row, first column
  EXPECT_EQ(px(15, 12), dark);
  EXPECT_EQ(px(16, 15), white);
  EXPECT_EQ(px(0, 11), white);
  EXPECT_EQ(px(32, 0), white);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, RgbBmp,
    ::testing::Values(
        // 4 and 8 bits were once taken as 1 bit: they go through their palette.
        RgbCase{"four_bit", 4, false, -1, 0, 0, 0}, RgbCase{"eight_bit", 8, false, -1, 0, 0, 0},
        RgbCase{"rgb", 24, false, -1, 0x00, 0x20, 0x40},
        // The stride comes from width and depth, not from a file-size field that lies.
        RgbCase{"rgb_size_field_zero", 24, false, 0, 0x00, 0x20, 0x40},
        RgbCase{"rgb_size_field_large", 24, false, 99999, 0x00, 0x20, 0x40},
        RgbCase{"rgb_top_down", 24, true, -1, 0x00, 0x20, 0x40},
        RgbCase{"rgb32", 32, false, -1, 0x00, 0x20, 0x40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageBuild, RgbRowsFlateCodedWhenAsked) {
  pdf::Settings().useFlatDecode = true;
  BmpSpec s;
  s.bits = 24;
  pdf::PdfImageData im = Build("A.BMP", MakeBmp(s));
  EXPECT_TRUE(Has(im.dict, "/Filter /FlateDecode\r\n"));
  std::string raw(33 * 16 * 3, '\0');
  uLongf n = raw.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &n,
                       reinterpret_cast<const Bytef*>(im.data.data()), im.data.size()),
            Z_OK);
  EXPECT_EQ(n, raw.size());
}

TEST_F(ImageBuild, JpegsGoInAsTheyAreWithTheirColourSpace) {
  struct Case {
    int components;
    bool progressive;
    const char* space;
  };
  const Case cases[] = {{1, false, "/ColorSpace /DeviceGray\r\n"},
                        {3, false, "/ColorSpace /DeviceRGB\r\n"},
                        {3, true, "/ColorSpace /DeviceRGB\r\n"},
                        // Once declared DeviceGray; Adobe's inverted inks need the Decode.
                        {4, false, "/ColorSpace /DeviceCMYK\r\n/Decode [1 0 1 0 1 0 1 0]\r\n"}};
  for (const Case& c : cases) {
    std::string file = MakeJpeg(40, 24, c.components, c.progressive);
    pdf::PdfImageData im = Build("a.jpeg", file);
    EXPECT_EQ(im.form, pdf::PdfImageForm::kJpeg);
    EXPECT_TRUE(Has(im.dict, "/Filter /DCTDecode\r\n/Width 40\r\n/Height 24\r\n"));
    EXPECT_TRUE(Has(im.dict, c.space)) << c.components << im.dict;
    EXPECT_EQ(im.data, file);
  }
}

TEST_F(ImageBuild, DamagedPicturesAreRefused) {
  std::string jpeg = MakeJpeg(16, 16, 3);
  std::string bmp = MakeBmp(BmpSpec{});
  BmpSpec s24;
  s24.bits = 24;
  struct Case {
    const char* what;
    std::string name, file;
  };
  const Case cases[] = {
      {"jpeg without a frame marker", "A.JPG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\1", 12)},
      {"jpeg segment length past the data", "A.JPG", jpeg.substr(0, 4) + "\xFF\xFF" + "x"},
      {"jpeg cut inside its head", "A.JPG", jpeg.substr(0, 30)},
      {"not a png", "A.PNG", "\x89PNG\r\n\x1a\nnothing"},
      {"png cut short", "A.PNG", MakePng(20, 20, false).substr(0, 60)},
      {"bmp pixel data cut off", "A.BMP", bmp.substr(0, bmp.size() - 10)},
      {"24-bit bmp cut off", "A.BMP", MakeBmp(s24).substr(0, 80)},
      {"no bmp at all", "A.BMP", "GIF89a"},
  };
  for (const Case& c : cases) Build(c.name, c.file, pdf::kImageFailed);
}

TEST_F(ImageBuild, JpegFrameFoundPastOtherSegments) {
  std::string jpeg = MakeJpeg(48, 20, 1);
  int w = 0, h = 0, comps = 0;
  bool adobe = true;
  ASSERT_TRUE(pdf::PdfJpegFrame(Bytes(jpeg), &w, &h, &comps, &adobe));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(comps, 1);
  EXPECT_FALSE(adobe);
  ASSERT_TRUE(pdf::PdfJpegFrame(Bytes(MakeJpeg(8, 8, 4)), &w, &h, &comps, &adobe));
  EXPECT_EQ(comps, 4);
  EXPECT_TRUE(adobe);
}

TEST_F(ImageBuild, PngWithAndWithoutAlpha) {
  for (bool alpha : {false, true}) {
    pdf::PdfImageData im = Build("a.png", MakePng(20, 10, alpha));
    EXPECT_EQ(im.form, pdf::PdfImageForm::kRgb);
    EXPECT_TRUE(Has(im.dict, "/Width 20\r\n/Height 10\r\n"));
    ASSERT_EQ(im.data.size(), 20u * 10u * 3u);
    // Left half black; the transparent right half lies on white paper.
    EXPECT_EQ(static_cast<uint8_t>(im.data[0]), 0) << alpha;
    EXPECT_EQ(static_cast<uint8_t>(im.data[3 * 15]), 255) << alpha;
  }
}

}  // namespace
}  // namespace pdftest
