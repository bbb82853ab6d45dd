// The picture readers: BMPs of every depth and TIFF images reduced to one bit (pixel probes),
// the engine's own BMP head, and damaged or lying images refused with a code, not a crash.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "engine/bmp_reader.h"
#include "engine/tiff_reader.h"
#include "picture_fixture.h"

namespace {

using pictest::Bytes;
using pictest::MakeBmp;

// The probe picture: a black left half and a black dot at (9, 1), on 12 x 6 dots.
bool Ink(int x, int y) { return x < 6 || (x == 9 && y == 1); }

// An ASSERT in here leaves this helper only; the calling test carries on with its next step.
void ExpectProbe(const engine::MonoImage& im, const char* what) {
  ASSERT_EQ(im.width, 12) << what;
  ASSERT_EQ(im.height, 6) << what;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(im.Black(x, y), Ink(x, y)) << what << " " << x << "," << y;
}

TEST(BmpReader, EveryDepthToOneBit) {
  // Palettes with the dark entry at an odd place, so index order does not decide the sense.
  std::vector<uint32_t> pal16(16, 0xFFFFFF), pal256(256, 0xE0E0E0);
  // Neither dark entry is pure black, so the reader has to judge how dark a colour is and cannot
  // just compare with 0.
  pal16[11] = 0x202020;
  pal256[200] = 0x000080;
  struct Case {
    const char* what;
    Bytes bmp;
  } cases[] = {
      {"1 bit", MakeBmp(12, 6, 1, {0, 0xFFFFFF}, [](int x, int y) { return Ink(x, y) ? 0 : 1; })},
      {"1 bit white first",
       MakeBmp(12, 6, 1, {0xFFFFFF, 0}, [](int x, int y) { return Ink(x, y) ? 1 : 0; })},
      {"4 bits", MakeBmp(12, 6, 4, pal16, [](int x, int y) { return Ink(x, y) ? 11 : 3; })},
      {"8 bits", MakeBmp(12, 6, 8, pal256, [](int x, int y) { return Ink(x, y) ? 200 : 7; })},
      {"24 bits",
       MakeBmp(12, 6, 24, {}, [](int x, int y) { return Ink(x, y) ? 0x103050 : 0xF0F0F0; })},
      {"top-down 24 bits",
       MakeBmp(
           12, 6, 24, {}, [](int x, int y) { return Ink(x, y) ? 0 : 0xFFFFFF; }, true)},
  };
  // Each image is checked twice: decoded directly, then normalised and decoded again. A swapped
  // palette or bit sense in either path would turn the probe's dots around.
  for (const Case& c : cases) {
    engine::MonoImage im;
    ASSERT_EQ(engine::DecodeBmp(c.bmp.data(), c.bmp.size(), &im), engine::kBmpOk) << c.what;
    ExpectProbe(im, c.what);
    // Normalised into the engine's monochrome BMP, which decodes to the same dots.
    Bytes mono;
    ASSERT_TRUE(engine::NormalizeToMonoBmp(c.bmp.data(), c.bmp.size(), &mono)) << c.what;
    EXPECT_TRUE(engine::IsMonoBmp(mono.data(), mono.size())) << c.what;
    engine::MonoImage back;
    // IsMonoBmp accepts the form of the file; this second decoding shows that the dots survived as
    // well.
    ASSERT_EQ(engine::DecodeBmp(mono.data(), mono.size(), &back), engine::kBmpOk);
    ExpectProbe(back, c.what);
  }
}

// Checks single head bytes at their BMP offsets, so a change in the encoder's layout shows up even
// if the engine's own reader would still accept it.
TEST(BmpReader, EngineBmpHead) {
  engine::MonoImage im;
  // 592 dots are 74 bytes, padded to 76 for the 4-byte row rule, which gives the 76 in the sum
  // below.
  im.Reset(592, 256);
  Bytes b = engine::EncodeEngineBmp(im);
  ASSERT_EQ(b.size(), 19518u);  // 62 + 76 x 256
  EXPECT_EQ(engine::BmpFileSizeField(b.data(), b.size()), 19518u);
  // The pixel offset: 14 + 40 bytes of heads and two palette entries of 4. The value is below 256,
  // so its low byte is enough to check.
  EXPECT_EQ(b[10], 62);
  EXPECT_EQ(b[14], 40);
  EXPECT_EQ(b[28], 1);
  // The number of colours used, matching the two palette entries checked next.
  EXPECT_EQ(b[46], 2);
  // Palette black, then white.
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62), (Bytes{0, 0, 0, 0, 255, 255, 255, 0}));
  // The pixel data size, low byte first: 19,456 is 0x4C00, so byte 34 is 0x00 and byte 35 is 0x4C.
  EXPECT_EQ(b[34] | b[35] << 8, 19518 - 62);
}

TEST(BmpReader, DamagedAndLyingImagesGiveACode) {
  // 40 dots of 8 bits need no padding, so the file is 54 + 1024 + 40 * 30 = 2278 bytes. The pixels
  // start at 1078, which puts the cut at 300 in the palette and the cut at 20 in the heads.
  Bytes good = MakeBmp(40, 30, 8, std::vector<uint32_t>(256, 0), [](int, int) { return 1; });
  // Patches a copy, so good stays whole for the next case. The offsets are those of the BMP heads:
  // 10 pixel offset, 14 head size, 18 width, 22 height, 26 planes, 28 depth, 30 compression.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  struct Case {
    const char* what;  // what the damaged image gets wrong
    Bytes image;
    // The values are written low byte first: 0x70, 0x11, 0x01 is 0x11170 = 70,000, and a height of
    // 0x1000 asks for 4096 rows of 40 bytes where 30 are present.
    int code;
  } cases[] = {
      {"cut inside the pixel data", Bytes(good.begin(), good.end() - 100), engine::kBmpTruncated},
      {"cut inside the palette", Bytes(good.begin(), good.begin() + 300), engine::kBmpTruncated},
      {"cut inside the head", Bytes(good.begin(), good.begin() + 20), engine::kBmpNotBmp},
      {"pixel offset past the end", with(10, {0xFF, 0xFF, 0xFF, 0x7F}), engine::kBmpTruncated},
      {"height far beyond the data", with(22, {0x00, 0x10, 0x00, 0x00}), engine::kBmpTruncated},
      {"width of 70,000 dots", with(18, {0x70, 0x11, 0x01, 0x00}), engine::kBmpTooLarge},
      {"zero width", with(18, {0, 0, 0, 0}), engine::kBmpTruncated},
      {"run-length compressed", with(30, {1, 0, 0, 0}), engine::kBmpUnsupported},
      {"16 bits a dot", with(28, {16, 0}), engine::kBmpUnsupported},
      {"two planes", with(26, {2, 0}), engine::kBmpUnsupported},
      {"unknown head size", with(14, {200, 0, 0, 0}), engine::kBmpNotBmp},
  };
  for (const Case& c : cases) {
    engine::MonoImage im;
    EXPECT_EQ(engine::DecodeBmp(c.image.data(), c.image.size(), &im), c.code) << c.what;
    Bytes mono;
    // Normalising has to refuse the same images, so that no damaged picture gets through by that
    // path.
    EXPECT_FALSE(engine::NormalizeToMonoBmp(c.image.data(), c.image.size(), &mono)) << c.what;
  }
  // The size field of the file head is not trusted: a lying bfSize changes nothing.
  Bytes lying = with(2, {0xFF, 0xFF, 0xFF, 0xFF});
  engine::MonoImage im;
  // The field now claims 4,294,967,295 bytes while 2278 are handed over; the picture still decodes
  // because all its pixels are there.
  EXPECT_EQ(engine::DecodeBmp(lying.data(), lying.size(), &im), engine::kBmpOk);
}

// Writes the 12 x 6 picture to path and returns the file's bytes, since DecodeTiff reads from
// memory. value gives the sample as stored, so the caller must match it to the photometric sense.
Bytes WriteTiff(const std::string& path, int bits, uint16_t photometric, uint16_t compression,
                const std::function<int(int, int)>& value) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 12);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 6);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // All six rows go into a single strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 6);
  for (int y = 0; y < 6; ++y) {
    // Room for 12 samples of 8 bits; at 1 bit the first two bytes are used. It starts at zero for
    // each row because the bits are only ORed in.
    uint8_t row[12] = {};
    for (int x = 0; x < 12; ++x) {
      int v = value(x, y);
      if (bits == 1) {
        if (v) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        row[x] = static_cast<uint8_t>(v);
      }
    }
    TIFFWriteScanline(t, row, static_cast<uint32_t>(y), 0);
  }
  // Closing writes out the directory, so the file can be read back only after this.
  TIFFClose(t);
  std::string s = paxtest::ReadAll(path);
  return Bytes(s.begin(), s.end());
}

class TiffReader : public paxtest::HomeTest {};

TEST_F(TiffReader, BilevelAndGreyPictures) {
  struct Case {
    const char* what;
    int bits;
    uint16_t photometric, compression;
    // Black is 1 when the minimum is white and 0 when the minimum is black, which is why the two
    // bilevel cases return opposite values for the same dot.
    std::function<int(int, int)> value;
  } cases[] = {
      {"bilevel min-is-white, G4", 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
       [](int x, int y) { return Ink(x, y) ? 1 : 0; }},
      {"bilevel min-is-black, packbits", 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS,
       [](int x, int y) { return Ink(x, y) ? 0 : 1; }},
      {"8-bit grey, deflate", 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE,
       [](int x, int y) { return Ink(x, y) ? 40 : 220; }},
  };
  // The grey case uses 40 and 220, far apart, so it proves which side turns black without fixing
  // the exact threshold.
  for (const Case& c : cases) {
    Bytes tif = WriteTiff(home.Path("p.tif"), c.bits, c.photometric, c.compression, c.value);
    ASSERT_TRUE(engine::LooksLikeTiff(tif.data(), tif.size()));
    engine::MonoImage im;
    ASSERT_EQ(engine::DecodeTiff(tif.data(), tif.size(), &im), engine::kBmpOk) << c.what;
    ExpectProbe(im, c.what);
    Bytes mono;
    // The same call that takes BMPs also takes a TIFF, and the result is the monochrome BMP either
    // way.
    ASSERT_TRUE(engine::NormalizeToMonoBmp(tif.data(), tif.size(), &mono));
    EXPECT_TRUE(engine::IsMonoBmp(mono.data(), mono.size()));
  }
}

TEST_F(TiffReader, DamagedTiffIsRefused) {
  Bytes tif = WriteTiff(home.Path("p.tif"), 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE,
                        [](int, int) { return 0; });
  // The first cut leaves just the 8-byte TIFF head, the second a little more, the third half of
  // the file.
  for (size_t cut : {size_t{8}, size_t{16}, tif.size() / 2}) {
    engine::MonoImage im;
    Bytes part(tif.begin(), tif.begin() + static_cast<long>(cut));
    engine::DecodeTiff(part.data(), part.size(), &im);  // a code or a partial picture, no crash
  }
  Bytes bad = tif;
  // Bytes 4 to 7 hold the offset of the first directory; low byte first this reads 0x7FFFFFF0.
  bad[4] = 0xF0, bad[5] = 0xFF, bad[6] = 0xFF, bad[7] = 0x7F;  // first directory past the end
  engine::MonoImage im;
  // Any refusal code will do here; the test does not tie it to one.
  EXPECT_NE(engine::DecodeTiff(bad.data(), bad.size(), &im), engine::kBmpOk);
}

}  // namespace
