// The picture reader on made-up files: the statuses of the two operations' reader, the
// polarity from the palette or the photometric tag, bottom-up and top-down BMP rows, and
// damaged files (each row says what it gets wrong).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstdio>
#include <functional>

#include "ocr_limits.h"
#include "scan_image.h"
#include "testing/bounded_child.h"
#include "testing/temp_home.h"

namespace ocrtest {
namespace {

using formocr::DecodeScanImage;
using formocr::ImageKind;
using formocr::ScanImage;

// Writes the low n bytes of v at offset at, lowest byte first, and grows the string with zero
// bytes when it is too short. Bytes already there are overwritten in place, so the same helper
// builds a header field by field and later damages one field of a finished file without moving the
// rest.
void Put(std::string& s, size_t at, uint32_t v, int n) {
  if (s.size() < at + n) s.resize(at + n, '\0');
  for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 1-bit BMP of width x height (height negative: top-down) whose stored row r has its first
// byte r + 1; colour 0 black and colour 1 white unless swapped.
std::string Bmp(int width, int height, bool swapped = false, int bits = 1, int colours = 2) {
  const int rows = height < 0 ? -height : height;
  // BMP rows are padded to a multiple of 4 bytes: 20 dots of 1 bit give (20 + 31) / 32 * 4 = 4,
  // and 20 dots of 24 bits give 511 / 32 * 4 = 60.
  const int stride = (width * bits + 31) / 32 * 4;
  std::string s = "BM";
  // The pixels start at 62: 14 bytes of file header, 40 of info header and two palette entries of
  // 4. Fields that are not set, such as the compression at 30, stay zero through Put's filling,
  // which means uncompressed.
  Put(s, 2, 62 + stride * rows, 4);
  Put(s, 10, 62, 4);
  Put(s, 14, 40, 4);
  Put(s, 18, width, 4);
  // A negative height is stored in two's complement, -3 as 0xFFFFFFFD; the sign is what marks the
  // rows as top-down.
  Put(s, 22, static_cast<uint32_t>(height), 4);
  Put(s, 26, 1, 2);
  Put(s, 28, bits, 2);
  // Just the header's count follows colours; two palette entries are written whatever it says, so
  // the pixel offset of 62 holds for every call.
  Put(s, 46, colours, 4);
  Put(s, 54, swapped ? 0xFFFFFF : 0, 4);
  Put(s, 58, swapped ? 0 : 0xFFFFFF, 4);
  // The palette's last Put leaves the string exactly 62 bytes long, so the rows appended here
  // begin at the offset given in the header.
  for (int r = 0; r < rows; ++r) {
    std::string row(stride, '\0');
    row[0] = static_cast<char>(r + 1);
    s += row;
  }
  return s;
}

// A TIFF written by libtiff, with a hook to set more tags.
std::string Tiff(int width, int height, int photometric, int bits = 1,
                 const std::function<void(TIFF*)>& more = nullptr) {
  paxtest::TempHome tmp;
  std::string path = tmp.Path("t.tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  // Two rows to a strip makes even these small pictures span several strips: 5 rows take three,
  // the last holding a single row, and 8 rows take four.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  // The hook runs before the first scanline because libtiff refuses to change many tags once
  // writing has begun.
  if (more) more(t);
  std::string row(static_cast<size_t>((width * bits + 7) / 8), '\0');
  for (int y = 0; y < height; ++y) {
    row[0] = static_cast<char>(y + 1);
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing flushes the last strip and writes the directory, so the file must not be read back
  // before this.
  TIFFClose(t);
  return paxtest::ReadAll(path);
}

TEST(ScanImageTest, BmpRowsAndPolarity) {
  struct Case {
    const char* name;
    int height;
    bool swapped;
    int polarity;
    uint8_t fill;    // the bytes beyond the image width
    uint8_t top;     // first byte of the top row
  };
  const Case cases[] = {
      {"bottom-up, colour 0 black", 3, false, 0, 0xFF, 3},
      {"bottom-up, colour 0 white", 3, true, 1, 0x00, 3},
      {"top-down (negative height)", -3, false, 0, 0xFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanImage im;
    // 20 dots: rows of 4 bytes, 3 of them read and the last left as paper.
    ASSERT_EQ(DecodeScanImage(ImageKind::kBmp, Bmp(20, c.height, c.swapped), &im), 0);
    // The BMP's width comes back as the whole padded row, 4 bytes * 8 = 32 dots, not the 20 of the
    // header.
    EXPECT_EQ(im.width, 32);
    EXPECT_EQ(im.height, 3);
    EXPECT_EQ(im.bytes_per_row, 4);
    EXPECT_EQ(im.polarity, c.polarity);
    // The rows must come out top first: a bottom-up file stores the top row last, as r = 2 with
    // first byte 3, while a top-down file stores it first, with byte 1.
    EXPECT_EQ(im.pixels.at(0), c.top);
    // The made file has 0 in this byte, so the 0xFF expected where colour 0 is black has to be put
    // there by the reader.
    EXPECT_EQ(im.pixels.at(3), c.fill);
  }
}

TEST(ScanImageTest, TiffRowsAndPolarity) {
  ScanImage im;
  ASSERT_EQ(DecodeScanImage(ImageKind::kTiff, Tiff(20, 5, PHOTOMETRIC_MINISWHITE), &im), 0);
  EXPECT_EQ(im.width, 20);
  // Unlike the BMP, the TIFF keeps its own width and packs its rows to whole bytes: (20 + 7) / 8 =
  // 3.
  EXPECT_EQ(im.bytes_per_row, 3);
  EXPECT_EQ(im.polarity, 1);
  EXPECT_EQ(im.pixels.at(0), 1);
  // Row 4 starts at 3 * 4 = 12 and was written with first byte 5; it lies in the third strip, so
  // this also shows that the strips are joined in order.
  EXPECT_EQ(im.pixels.at(3 * 4), 5);
  ASSERT_EQ(DecodeScanImage(ImageKind::kTiff, Tiff(20, 5, PHOTOMETRIC_MINISBLACK), &im), 0);
  EXPECT_EQ(im.polarity, 0);
  // A directory of more than 32 entries is read like any other.
  auto manyTags = [](TIFF* t) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    for (uint32_t tag : {TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,
                         TIFFTAG_MODEL, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST,
                         TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT, TIFFTAG_PAGENAME})
      TIFFSetField(t, tag, "x");
    TIFFSetField(t, TIFFTAG_XPOSITION, 1.0);
    TIFFSetField(t, TIFFTAG_YPOSITION, 1.0);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, 0, 1);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_THRESHHOLDING, THRESHHOLD_BILEVEL);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_MINSAMPLEVALUE, 0);
    TIFFSetField(t, TIFFTAG_MAXSAMPLEVALUE, 1);
    // Setting a tag again replaces its value and adds no directory entry.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(t, TIFFTAG_CELLWIDTH, 1);
    TIFFSetField(t, TIFFTAG_CELLLENGTH, 1);
    TIFFSetField(t, TIFFTAG_GRAYRESPONSEUNIT, 2);
    TIFFSetField(t, TIFFTAG_T4OPTIONS, 0);
    TIFFSetField(t, TIFFTAG_T6OPTIONS, 0);
    TIFFSetField(t, TIFFTAG_SMINSAMPLEVALUE, 0.0);
    TIFFSetField(t, TIFFTAG_SMAXSAMPLEVALUE, 1.0);
  };
  std::string big = Tiff(16, 4, PHOTOMETRIC_MINISWHITE, 1, manyTags);
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. Mode "w" writes in the
  // host's byte order, so taking the low byte first goes with a little-endian machine.
  const size_t ifd = static_cast<uint8_t>(big[4]) | static_cast<uint8_t>(big[5]) << 8 |
                     static_cast<uint8_t>(big[6]) << 16;
  ASSERT_LT(ifd + 1, big.size());
  // A directory opens with its entry count in two bytes, and the low one is enough for a count
  // under 256. The check proves that the hook's tags really took the file past 32 entries, since
  // the results of TIFFSetField are not looked at.
  EXPECT_GT(static_cast<uint8_t>(big[ifd]), 32);
  EXPECT_EQ(DecodeScanImage(ImageKind::kTiff, big, &im), 0);
}

TEST(ScanImageTest, BadPictures) {
  std::string good = Bmp(20, 3);
  // Takes the file by value, so each case damages its own copy and good stays whole.
  auto with = [](std::string s, size_t at, uint32_t v, int n) {
    Put(s, at, v, n);
    return s;
  };
  std::string tiff = Tiff(20, 8, PHOTOMETRIC_MINISWHITE);
  // The good BMP is 62 + 3 * 4 = 74 bytes. Cut to 56 it ends 2 bytes into the palette (54 to 61),
  // and cut by 2 it leaves half of the last row. A height of 3000 would need 12000 bytes of rows.
  // The width 40000 fits 16 bits unsigned but passes the signed limit of 32767. In both cut TIFFs
  // the header still points to a directory that lay behind the strips.
  struct Case {
    const char* name;
    ImageKind kind;
    std::string bytes;
    int status;
  };
  const Case cases[] = {
      {"empty file", ImageKind::kBmp, "", -1},
      {"header cut inside the info header", ImageKind::kBmp, good.substr(0, 30), -1},
      {"no BM", ImageKind::kBmp, "XY" + good.substr(2), -1},
      {"info header of 12 bytes", ImageKind::kBmp, with(good, 14, 12, 4), -1},
      {"width 0", ImageKind::kBmp, with(good, 18, 0, 4), -1},
      {"negative width", ImageKind::kBmp, with(good, 18, 0xFFFFFFF0u, 4), -1},
      {"width beyond 16 bits", ImageKind::kBmp, with(good, 18, 40000, 4), -1},
      {"height beyond 16 bits", ImageKind::kBmp, with(good, 22, 0x7FFFFFFF, 4), -1},
      {"24 bits per pixel", ImageKind::kBmp, Bmp(20, 3, false, 24), -17},
      {"four colours", ImageKind::kBmp, Bmp(20, 3, false, 1, 4), -18},
      {"palette cut off", ImageKind::kBmp, good.substr(0, 56), -4},
      {"rows beyond the file (lying height)", ImageKind::kBmp, with(good, 22, 3000, 4), -4},
      {"pixel offset beyond the file", ImageKind::kBmp, with(good, 10, 0xFFFFFF00u, 4), -4},
      {"last row cut", ImageKind::kBmp, good.substr(0, good.size() - 2), -4},
      {"TIFF: empty", ImageKind::kTiff, "", -1},
      {"TIFF: header only", ImageKind::kTiff, tiff.substr(0, 8), -1},
      {"TIFF: 8 bits per sample", ImageKind::kTiff, Tiff(8, 4, PHOTOMETRIC_MINISBLACK, 8), -4},
      {"TIFF: directory cut off", ImageKind::kTiff, tiff.substr(0, 12), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new image for each case, so the check that pixels is empty tells what this call left and
    // not an earlier one.
    ScanImage im;
    EXPECT_EQ(DecodeScanImage(c.kind, c.bytes, &im), c.status);
    EXPECT_TRUE(im.pixels.empty());
  }
}

// A TIFF strip whose byte count lies beyond the file is refused, not read past.
TEST(ScanImageTest, TiffStripCountsThatLie) {
  // 8 rows at two to a strip make four strips, so their offsets do not fit inside the directory
  // entry and stand in a table elsewhere in the file.
  std::string tiff = Tiff(16, 8, PHOTOMETRIC_MINISWHITE);
  const size_t ifd = static_cast<uint8_t>(tiff[4]) | static_cast<uint8_t>(tiff[5]) << 8;
  const int entries = static_cast<uint8_t>(tiff[ifd]);
  bool changed = false;
  for (int i = 0; i < entries; ++i) {
    // Entries of 12 bytes follow the 2-byte count: tag at 0, type at 2, value count at 4, and at 8
    // the value itself or, when it does not fit in 4 bytes, the offset of its table.
    size_t e = ifd + 2 + 12 * i;
    int tag = static_cast<uint8_t>(tiff[e]) | static_cast<uint8_t>(tiff[e + 1]) << 8;
    if (tag == TIFFTAG_STRIPOFFSETS) {
      // Every strip offset (inline or in a table) points far past the end.
      int count = static_cast<uint8_t>(tiff[e + 4]);
      size_t table = static_cast<uint8_t>(tiff[e + 8]) | static_cast<uint8_t>(tiff[e + 9]) << 8;
      if (count == 1)
        Put(tiff, e + 8, 0x00FFFFFF, 4);
      else
        for (int k = 0; k < count; ++k) Put(tiff, table + 4 * k, 0x00FFFFFF, 4);
      changed = true;
    }
  }
  // Tells a file in which no offsets tag was found from one that the reader wrongly accepted.
  ASSERT_TRUE(changed);
  ScanImage im;
  // The directory itself is still sound, so the status is the one for missing picture data, -4,
  // and not the -1 of an unreadable header.
  EXPECT_EQ(DecodeScanImage(ImageKind::kTiff, tiff, &im), -4);
}

TEST(ScanImageTest, KindAndFile) {
  paxtest::TempHome home;
  // The name's ending decides the kind: .BMP and .TIF are taken in capitals, while .tiff is
  // refused with the same sort of content as a.TIF, and .png although it holds a good BMP.
  home.WriteFile("a.BMP", Bmp(8, 2));
  home.WriteFile("a.TIF", Tiff(8, 2, PHOTOMETRIC_MINISWHITE));
  home.WriteFile("a.tiff", Tiff(8, 2, PHOTOMETRIC_MINISWHITE));
  home.WriteFile("a.png", Bmp(8, 2));
  ScanImage im;
  EXPECT_EQ(formocr::ReadScanImage(home.Path("a.BMP"), &im), 0);
  EXPECT_EQ(formocr::ReadScanImage(home.Path("a.TIF"), &im), 0);
  EXPECT_EQ(formocr::ReadScanImage(home.Path("a.tiff"), &im), -1);
  EXPECT_EQ(formocr::ReadScanImage(home.Path("a.png"), &im), -1);
  EXPECT_EQ(formocr::ReadScanImage(home.Path("none.bmp"), &im), -1);
  EXPECT_EQ(formocr::ReadScanImage("", &im), -1);
  // A FIFO is no picture, and is not waited on (its open waited for a writer for ever).
  ASSERT_EQ(mkfifo(home.Path("p.bmp").c_str(), 0600), 0);
  // The read runs in a child process with a bound, so a hang fails this test instead of stopping
  // the whole run. The child turns the expected -1 into 0 and any other status into 1, which keeps
  // both apart from the -1 that stands for a hang.
  int r = paxtest::RunBoundedChild([&] {
    ScanImage pic;
    return formocr::ReadScanImage(home.Path("p.bmp"), &pic) == -1 ? 0 : 1;
  });
  EXPECT_EQ(r, 0) << "-1: the read hung";
}

}  // namespace
}  // namespace ocrtest
