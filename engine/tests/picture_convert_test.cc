// JPEG and PNG pictures in the newer build: converted into a temporary 24-bit BMP (named
// "JPG..."/"PNG...") that the engine's BMP reader reads back dot for dot; a PNG under another
// name is known by its signature as picture-field data but not as a form item; the reference
// build leaves them alone; a damaged file is left as it was.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "testing/temp_home.h"

namespace {

// A 40 x 20 picture: the left half black, the right half white.
constexpr int kW = 40, kH = 20;
std::vector<uint8_t> HalfBlack() {
  std::vector<uint8_t> rgb(kW * kH * 3, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW / 2; ++x) memset(&rgb[(y * kW + x) * 3], 0, 3);
  return rgb;
}

void WritePng(const std::string& path) {
  png_image im;
  memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = kW, im.height = kH, im.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb = HalfBlack();
  ASSERT_TRUE(png_image_write_to_file(&im, path.c_str(), 0, rgb.data(), 0, nullptr));
}

void WriteJpeg(const std::string& path) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW, c.image_height = kH, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> rgb = HalfBlack();
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[c.next_scanline * kW * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  fclose(f);
}

class PictureConvert : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    desc_.build = &engine::NewerBuild();
    engine::RegisterBackend(&desc_);
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    engine::DeleteTempPictures();
    engine::Tables().bitmap = {};
  }
  // PreparePicture of a named file (picture-field data); the name after it.
  int Prepare(const std::string& path, std::string* after) {
    char name[256];
    snprintf(name, sizeof name, "%s", path.c_str());
    int w = 400, h = 200;
    int r = engine::PreparePicture(0, 0, name, &w, &h, 0, 300, 300);
    EXPECT_EQ(w, 400);  // the requested size is handed back unchanged
    EXPECT_EQ(h, 200);
    *after = name;
    return r;
  }
  engine::BackendDescriptor desc_;
};

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST_F(PictureConvert, JpegAndPngBecomeBmpsOfTheSameDots) {
  WriteJpeg(home.Path("photo.jpg"));
  WritePng(home.Path("logo.PNG"));
  struct Case {
    const char* file;
    const char* prefix;
  } cases[] = {{"photo.jpg", "JPG"}, {"logo.PNG", "PNG"}};
  for (const Case& c : cases) {
    std::string after;
    ASSERT_EQ(Prepare(home.Path(c.file), &after), 1) << c.file;
    EXPECT_EQ(Base(after).rfind(c.prefix, 0), 0u) << after;
    EXPECT_EQ(after.substr(after.size() - 4), ".BMP");
    std::vector<uint8_t> bmp;
    ASSERT_EQ(engine::ReadWholeFile(after.c_str(), &bmp), 0);
    engine::MonoImage im;
    ASSERT_EQ(engine::DecodeBmp(bmp.data(), bmp.size(), &im), 0) << c.file;
    ASSERT_EQ(im.width, kW);
    ASSERT_EQ(im.height, kH);
    for (int y = 0; y < kH; y += 5)
      for (int x = 2; x < kW; x += 4) EXPECT_EQ(im.Black(x, y), x < kW / 2) << c.file << x << "," << y;
  }
}

TEST_F(PictureConvert, SignatureCountsForFieldDataOnly) {
  WritePng(home.Path("LOGO.DAT"));
  std::string after;
  EXPECT_EQ(Prepare(home.Path("LOGO.DAT"), &after), 1);
  EXPECT_EQ(Base(after).rfind("PNG", 0), 0u);
  // As a form item the same file is not a PNG.
  engine::BitmapRecord rec{};
  snprintf(rec.FileName, sizeof rec.FileName, "%s", home.Path("LOGO.DAT").c_str());
  engine::Tables().bitmap.rec = &rec;
  engine::Tables().bitmap.count = engine::Tables().bitmap.cap = 1;
  int w = 400, h = 200;
  EXPECT_EQ(engine::PreparePicture(1, 0, nullptr, &w, &h, 0, 300, 300), 0);
  EXPECT_EQ(std::string(rec.FileName), home.Path("LOGO.DAT"));
}

TEST_F(PictureConvert, DamagedOrReferenceBuildLeavesThePicture) {
  home.WriteIni("BAD.PNG", "\x89PNG\r\n\x1A\nnot really");
  std::string after;
  EXPECT_EQ(Prepare(home.Path("BAD.PNG"), &after), 0);
  EXPECT_EQ(after, home.Path("BAD.PNG"));
  engine::RegisterBackend(nullptr);
  WritePng(home.Path("GOOD.PNG"));
  EXPECT_EQ(Prepare(home.Path("GOOD.PNG"), &after), 0);
}

}  // namespace
