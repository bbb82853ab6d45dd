// The fax coder against the code tables (exact bit strings of the documented cases) and
// against two independent decoders: libtiff (tiffcp, tiffinfo) and Ghostscript's
// CCITTFaxDecode filter, for every mode, on text-like and dithered rows.
#include "writercommon/ccitt.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Bits(const Bytes& v, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && i / 8 < v.size(); ++i)
    s += ((v[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

Bytes Encode(int columns, int rows, int k, const Bytes& in) {
  Bytes out;
  EXPECT_TRUE(wc::CcittEncodeToVector(columns, rows, k, in.data(), &out));
  return out;
}

const std::string kEol = "000000000001";

TEST(CcittCodes, AllWhiteLineOneDimensional) {
  // 1728 white dots: EOL, white make-up 1728 (010011011), white terminating 0 (00110101).
  Bytes row(216, 0xFF);
  Bytes out = Encode(1728, 1, 0, row);
  EXPECT_EQ(Bits(out, 12 + 9 + 8), kEol + "010011011" + "00110101");
  // Then six EOLs and zero fill to the byte.
  size_t total = 12 + 9 + 8 + 6 * 12;
  EXPECT_EQ(out.size(), (total + 7) / 8);
  EXPECT_EQ(Bits(out, total).substr(29), kEol + kEol + kEol + kEol + kEol + kEol);
}

TEST(CcittCodes, LongRunUsesExtendedMakeup) {
  // 3000 white dots: make-up 2560, make-up 384, terminating 56.
  Bytes row(375, 0xFF);
  Bytes out = Encode(3000, 1, 0, row);
  EXPECT_EQ(Bits(out, 12 + 12 + 8 + 8), kEol + "000000011111" + "00110111" + "01011001");
}

TEST(CcittCodes, KFourIdenticalLines) {
  // Line 1 one-dimensional (tag 1), lines 2-4 two-dimensional (tag 0, one V0), line 5 1D.
  Bytes rows(5 * 2, 0xFF);  // 16 white dots a line
  Bytes out = Encode(16, 5, 4, rows);
  std::string one = kEol + "1" + "101010";  // white 16
  std::string two = kEol + "0" + "1";       // V0
  EXPECT_EQ(Bits(out, one.size() * 2 + two.size() * 3), one + two + two + two + one);
}

TEST(CcittCodes, KOneTagsEveryLineOneDimensional) {
  Bytes rows(2 * 2, 0xFF);
  Bytes out = Encode(16, 2, 1, rows);
  std::string one = kEol + "1" + "101010";
  EXPECT_EQ(Bits(out, 2 * one.size()), one + one);
}

TEST(CcittCodes, T6EndsWithTwoEolsAndNoTags) {
  Bytes rows(2, 0xFF);
  Bytes out = Encode(16, 1, -1, rows);
  // V0 against the white reference, then EOFB, then fill.
  EXPECT_EQ(Bits(out, 1 + 24), "1" + kEol + kEol);
  EXPECT_EQ(out.size(), 4u);
}

TEST(CcittCodes, BitsBeyondTheColumnsAreIgnored) {
  Bytes a{0xFF, 0xF0}, b{0xFF, 0xFF};  // 12 columns: the low nibble is not part of the row
  EXPECT_EQ(Encode(12, 1, 0, a), Encode(12, 1, 0, b));
  EXPECT_EQ(Encode(12, 1, -1, a), Encode(12, 1, -1, b));
}

TEST(CcittCodes, BoundedOutputReportsTooSmall) {
  // A dithered row codes to far more than twice its size: the bounded call refuses rather
  // than writing past the buffer.
  Bytes rows(64 * 8);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = (i / 8) % 2 ? 0xAA : 0x55;
  Bytes exact = Encode(64, 64, 0, rows);
  ASSERT_GT(exact.size(), 2 * rows.size());
  Bytes small(2 * rows.size() + 16, 0xEE);
  EXPECT_EQ(wc::CcittEncode(64, 64, 0, rows.data(), small.data(), 2 * rows.size()), 0);
  EXPECT_EQ(small[2 * rows.size()], 0xEE);  // nothing past the capacity
  Bytes big(exact.size());
  EXPECT_EQ(wc::CcittEncode(64, 64, 0, rows.data(), big.data(), big.size()),
            static_cast<int>(exact.size()));
  EXPECT_EQ(big, exact);
}

// --- Independent decoders -----------------------------------------------------------------

struct Image {
  int columns, rows;
  Bytes bits;  // ceil(columns / 8) bytes a row, 1 = white (the coder's sense)
};

Image TextLike(int columns, int rows) {
  Image im{columns, rows, Bytes(static_cast<size_t>((columns + 7) / 8) * rows, 0xFF)};
  int rb = (columns + 7) / 8;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      bool ink = (y % 40 < 12 && (x / 7) % 3 != 0 && (x + y) % 11 < 6) || x == y ||
                 (x > columns - 30 && y % 2 == 0) || (y > rows - 3);
      if (ink)
        im.bits[static_cast<size_t>(y) * rb + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
  return im;
}

Image Dithered(int columns, int rows, unsigned seed) {
  Image im{columns, rows, Bytes(static_cast<size_t>((columns + 7) / 8) * rows)};
  std::mt19937 rng(seed);
  for (auto& b : im.bits) b = static_cast<uint8_t>(rng());
  return im;
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A one-strip TIFF around the coded data.
void WriteFaxTiff(const std::string& path, const Image& im, int k, const Bytes& coded) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, im.columns);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, im.rows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
  if (k >= 0) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, k > 0 ? GROUP3OPT_2DENCODING : 0);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, im.rows);
  ASSERT_EQ(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(coded.data()), coded.size()),
            static_cast<tmsize_t>(coded.size()));
  TIFFClose(t);
}

// Rows of an uncompressed TIFF as libtiff reads them (1 = black with min-is-white).
Bytes ReadPlainTiff(const std::string& path) {
  Bytes out;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return out;
  uint32_t h = 0;
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  Bytes line(TIFFScanlineSize(t));
  for (uint32_t y = 0; y < h; ++y) {
    if (TIFFReadScanline(t, line.data(), y) < 0) return {};
    out.insert(out.end(), line.begin(), line.end());
  }
  TIFFClose(t);
  return out;
}

// The image's bits with the padding dots right of the columns cleared.
Bytes Masked(const Image& im, bool invert) {
  Bytes v = im.bits;
  int rb = (im.columns + 7) / 8;
  for (int y = 0; y < im.rows; ++y) {
    for (int b = 0; b < rb; ++b) {
      uint8_t& x = v[static_cast<size_t>(y) * rb + b];
      if (invert) x = static_cast<uint8_t>(~x);
      if (b == rb - 1 && im.columns % 8) x &= static_cast<uint8_t>(0xFF << (8 - im.columns % 8));
    }
  }
  return v;
}

struct Mode {
  const char* name;
  int k;
};
const Mode kModes[] = {{"G3-1D", 0}, {"G3-2D K=1", 1}, {"G3-2D K=4", 4}, {"G4", -1}};

class CcittDecoders : public paxtest::HomeTest {};

TEST_F(CcittDecoders, LibtiffReadsTheSameRows) {
  PAXTEST_REQUIRE_TOOL("tiffcp");
  PAXTEST_REQUIRE_TOOL("tiffinfo");
  const Image images[] = {TextLike(1728, 120), TextLike(203, 77), Dithered(333, 50, 7)};
  for (const Image& im : images) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(m.name) + " columns " + std::to_string(im.columns));
      Bytes coded = Encode(im.columns, im.rows, m.k, im.bits);
      std::string in = home.Path("fax.tif"), out = home.Path("plain.tif");
      WriteFaxTiff(in, im, m.k, coded);
      auto info = paxtest::RunTool({"tiffinfo", "-D", in});
      EXPECT_EQ(info.exit_code, 0) << info.err;
      EXPECT_EQ(info.err.find("rror"), std::string::npos) << info.err;
      auto cp = paxtest::RunTool({"tiffcp", "-c", "none", in, out});
      ASSERT_EQ(cp.exit_code, 0) << cp.err;
      // libtiff stores white as 0 bits: the rows come back inverted.
      EXPECT_EQ(ReadPlainTiff(out), Masked(im, true));
    }
  }
}

TEST_F(CcittDecoders, GhostscriptFilterReadsTheSameRows) {
  PAXTEST_REQUIRE_TOOL("gs");
  const Image images[] = {TextLike(600, 90), Dithered(257, 40, 11)};
  for (const Image& im : images) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(m.name) + " columns " + std::to_string(im.columns));
      Bytes coded = Encode(im.columns, im.rows, m.k, im.bits);
      std::string in = home.Path("fax.bin"), out = home.Path("rows.bin");
      WriteFile(in, coded);
      std::remove(out.c_str());
      std::string ps = "/inf (" + in + ") (r) file << /K " + std::to_string(m.k) + " /Columns " +
                       std::to_string(im.columns) + " /Rows " + std::to_string(im.rows) +
                       " /BlackIs1 false >> /CCITTFaxDecode filter def /outf (" + out +
                       ") (w) file def /buf 4096 string def { inf buf readstring exch outf "
                       "exch writestring not { exit } if } loop outf closefile quit";
      auto r = paxtest::RunTool({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-c", ps});
      ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
      // With BlackIs1 false the input bits come back as they were (padding aside).
      Image back{im.columns, im.rows, ReadFile(out)};
      ASSERT_EQ(back.bits.size(), im.bits.size());
      EXPECT_EQ(Masked(back, false), Masked(im, false));
    }
  }
}

}  // namespace
