// Colour pictures of the colour ESC/Page writer: every pixel of a 4-, 8- or 24-bit BMP turned
// to CMYK (a look-up table file or the built-in conversion, after the colour adjustments and
// an optional error diffusion), dithered with threshold matrices into four 1-bit planes, and
// sent band by band (at most 16,384 bytes a plane band), optionally run-length compressed.
//
// The image is checked whole before a byte is sent: a head, colour table or pixel rows that
// the data does not hold print nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/status.h"
#include "escpage/colorpage_writer.h"
#include "escpage_internal.h"
#include "escpage_texts.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace escpage {
namespace {

// Turns an uncompressed BMP in memory into four 1-bit ink planes and sends them. D_Bitmap2CPN4
// checks the header and sizes; DrawColorBitmapCMYK then loads the look-up table if one is used,
// builds the threshold matrices and works down the picture in bands. A row is expanded to blue,
// green, red, optionally diffused, converted to CMYK and compared with the thresholds, and
// PutColorBand sends the finished band. The settings come from Cpn4() and must have been read
// before. Rows must be taken from the top in order, as the diffusion carries errors from one to
// the next.
constexpr int kMaxWidth = 4096;
constexpr size_t kBandBytes = 16384;
// One 4-byte CMYK entry for each combination of 32 steps of red, green and blue: 131,072 bytes.
constexpr size_t kTableBytes = 32 * 32 * 32 * 4;
constexpr int kStretchStatus = -200;

// Reads a little-endian value byte by byte, so alignment does not matter. The top byte is made
// unsigned first, because shifting 128 or more left by 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The look-up table of ColorMatching 0-2 from the Runtime folder. A longer file loads: its
// first 131,072 bytes are the table, and the length is logged (what follows is never looked
// up, so it is not read). A shorter one holds no whole table and fails as a missing one.
bool LoadColorLookupTable(int matching, std::vector<uint8_t>* table) {
  // From 3 upwards the built-in conversion is used, so success is reported and the table is left
  // untouched.
  if (matching >= 3) return true;
  if (matching < 0) return false;
  char buf[256] = {};
  plat::GetProfileStr("WIN.INI", "Paxmere Report", "Runtime", "", buf, sizeof buf);
  std::string dir = buf;
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  char name[16];
  snprintf(name, sizeof name, "rgb%03d.lut", matching);
  std::string path = plat::FindNoCase(plat::WinPathToLocal(dir + "\\" + name));
  struct stat st {};
  const int fd = plat::OpenRegularFile(path.c_str(), &st);
  if (fd < 0) return false;
  // Once fdopen succeeds the stream owns the descriptor and fclose closes it; after a failure it
  // must be closed by hand.
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return false;
  }
  // One byte more than the table is requested, so the read itself shows that a file is longer; the
  // resize at the end cuts that byte off.
  table->assign(kTableBytes + 1, 0);
  const size_t n = fread(table->data(), 1, table->size(), f);
  const long long size = static_cast<long long>(st.st_size);
  fclose(f);
  if (n < kTableBytes) {
    Log(1, kLogShortTable, path.c_str(), static_cast<long long>(n));
    table->clear();
    return false;
  }
  if (n > kTableBytes) Log(1, kLogLongTable, path.c_str(), std::max(size, static_cast<long long>(n)));
  table->resize(kTableBytes);
  return true;
}

void SetBitmapCompression(int mode) { GsCmd("bcI", mode); }

void PlaneColour(int plane) {
  // Row p is full ink of plane p alone, in the same order as the bands: cyan, magenta, yellow,
  // black.
  static const int kColours[4][4] = {
      {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
  const uint8_t open[4] = {0x1B, 'z', 0xD0, 0x01}, close[4] = {0x1B, 'z', 0x00, 0x01};
  Bytes(open, 4);
  std::string t = Fmt("Cc,%d,%d,%d,%d*", kColours[plane][0], kColours[plane][1], kColours[plane][2],
                      kColours[plane][3]);
  Bytes(t.data(), t.size());
  Bytes(close, 4);
}

// Sends the position once and then the four planes. The image width is given in whole bytes, so a
// 10-pixel row goes out as 16 with the spare bits 0. With bitmap_colour off the planes carry no
// colour command of their own.
void PutColorBand(int x, int y, uint8_t* const bands[4], int row_bytes, int rows) {
  const Cpn4Settings& s = Cpn4();
  GsCmd("X", x);
  GsCmd("Y", y);
  const size_t length = static_cast<size_t>(row_bytes) * static_cast<size_t>(rows);
  const int mode = s.compression;
  if (mode >= 1 && mode <= 3) {
    // Compressed whole before anything of the band goes out.
    std::vector<uint8_t> packed[4];
    for (int p = 0; p < 4; ++p) {
      packed[p] = CompressRunLength(bands[p], length, mode);
      if (packed[p].empty() && length > 0) return;
    }
    SetBitmapCompression(mode);
    for (int p = 0; p < 4; ++p) {
      if (s.bitmap_colour) PlaneColour(p);
      GsCmd("bi{I", static_cast<int>(packed[p].size()), row_bytes * 8, rows, 0);
      Bytes(packed[p].data(), packed[p].size());
    }
    // Compression is switched off again so that image data sent later is not taken for packed
    // data.
    SetBitmapCompression(0);
    return;
  }
  for (int p = 0; p < 4; ++p) {
    if (s.bitmap_colour) PlaneColour(p);
    GsCmd("bi{I", static_cast<int>(length), row_bytes * 8, rows, 0);
    Bytes(bands[p], length);
  }
}

Cmyk4 LookupCMYK(const std::vector<uint8_t>& table, Rgb3 c) {
  if (c.r == 0 && c.g == 0 && c.b == 0) return {0, 0, 0, 255};
  // Red is the most significant of three 5-bit steps: (200, 100, 50) gives 25, 12 and 6, entry
  // 25,990, byte 103,960. Channels must lie within 0-255; 255 on all three reaches the last entry.
  const uint8_t* e = table.data() + 4 * ((c.r / 8) * 1024 + (c.g / 8) * 32 + c.b / 8);
  return {e[0], e[1], e[2], e[3]};
}

// The pointers reach into the caller's BMP and own nothing, so that memory must outlive the Image.
struct Image {
  int width = 0, height = 0, bits = 0;
  const uint8_t* pixels = nullptr;  // the first stored row (the bottom one)
  const uint8_t* table = nullptr;   // the colour table, 4 bytes an entry
  size_t stride = 0;
};

void DrawColorBitmapCMYK(int x, int y, const Image& im) {
  const Cpn4Settings& s = Cpn4();
  std::vector<uint8_t> lut;
  if (!LoadColorLookupTable(s.matching, &lut)) {
    Log(1, kLogNoTable);
    return;
  }
  const DitherMatrices dm = MakeDitherMatrices(s.dither);
  const int w = im.width;
  const int row_bytes = (w + 7) / 8;
  // A width of 1000 takes 125 bytes a row and 131 rows a band. The caller's limits matter here: a
  // width of 0 would divide by zero, and 4096 still leaves 32 rows.
  const int band_rows = static_cast<int>(kBandBytes / static_cast<size_t>(row_bytes));
  std::vector<uint8_t> planes(4 * static_cast<size_t>(row_bytes) * band_rows);
  uint8_t* bands[4];
  for (int p = 0; p < 4; ++p)
    bands[p] = planes.data() + p * static_cast<size_t>(row_bytes) * band_rows;
  std::vector<uint8_t> rgb((3 * static_cast<size_t>(w) + 3) / 4 * 4);
  const bool diffuse = s.matching_speed == 1;
  const bool adjust = s.bright != 0 || s.contrast != 0 || s.gamma != 10;
  std::vector<int32_t> err_a, err_b;
  // Two rows of errors that swap roles after each row. The old one needs no clearing:
  // DiffuseLineError rewrites every pixel entry before reading it and leaves the zero guards
  // alone.
  if (diffuse) err_a.assign(3 * static_cast<size_t>(w) + 6, 0), err_b = err_a;
  int32_t* prev = err_a.data();
  int32_t* cur = err_b.data();
  for (int start = 0; start < im.height; start += band_rows) {
    const int rows = std::min(band_rows, im.height - start);
    // Dots are only ever added with OR below, so bits of the previous band must be cleared first.
    // This also keeps the padding bits and a short last band's unused rows at 0.
    std::fill(planes.begin(), planes.end(), 0);
    Log(5, kLogColourProgress, static_cast<int>((start + rows) * 100.0 / im.height));
    for (int r = 0; r < rows; ++r) {
      const int py = start + r;
      // Rows are stored bottom-up: for a height of 100, the top row (py 0) is stored row 99.
      const uint8_t* src = im.pixels + static_cast<size_t>(im.height - 1 - py) * im.stride;
      if (im.bits == 24) {
        // The row is copied because the diffusion writes into it and the caller's bitmap is const.
        memcpy(rgb.data(), src, 3 * static_cast<size_t>(w));
      } else {
        for (int px = 0; px < w; ++px) {
          // In 4-bit rows the even pixel sits in the high half of the byte and the odd one in the
          // low half. The index cannot pass the colour table, whose full size the caller has
          // checked.
          int index = im.bits == 8 ? src[px] : (px & 1 ? src[px / 2] & 0x0F : src[px / 2] >> 4);
          const uint8_t* e = im.table + 4 * index;
          rgb[3 * px] = e[0], rgb[3 * px + 1] = e[1], rgb[3 * px + 2] = e[2];
        }
      }
      if (diffuse) {
        DiffuseLineError(rgb.data(), w, py, prev, cur);
        std::swap(prev, cur);
      }
      const size_t base = static_cast<size_t>(r) * row_bytes;
      // The matrix rows follow the picture row, not the row within the band, so the dot pattern
      // runs on across band borders.
      const uint8_t* black = dm.black[py % 16];
      const uint8_t* cyan = dm.cyan[py % 17];
      const uint8_t* magenta = dm.magenta[py % 17];
      const uint8_t* yellow = dm.yellow[py % 16];
      // Neighbouring pixels mostly share their colour: its conversion is kept.
      uint32_t last = UINT32_MAX;
      Cmyk4 k{};
      for (int px = 0, c16 = 0, c17 = 0; px < w; ++px) {
        const uint8_t* p = &rgb[3 * static_cast<size_t>(px)];
        const uint32_t key = static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
        if (key != last) {
          last = key;
          Rgb3 c{p[2], p[1], p[0]};
          if (adjust) c = AdjustRGB(c);
          k = s.matching < 3 ? LookupCMYK(lut, c) : RgbToCmyk(c);
        }
        const size_t at = base + static_cast<size_t>(px / 8);
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (px % 8));
        // The comparison is strict and the thresholds run from 3 to 254: an amount of 0 prints no
        // dots and 255 prints all of them.
        if (k.k > black[c16]) bands[3][at] |= mask;
        if (k.c > cyan[c17]) bands[0][at] |= mask;
        if (k.m > magenta[c17]) bands[1][at] |= mask;
        if (k.y > yellow[c16]) bands[2][at] |= mask;
        if (++c16 == 16) c16 = 0;
        if (++c17 == 17) c17 = 0;
      }
    }
    PutColorBand(x, y + start, bands, row_bytes, rows);
  }
}

// The 4 x 4 patterns and orders of the threshold matrices.
constexpr int kT17[17] = {2, 11, 13, 4, 15, 6, 3, 12, 1, 10, 16, 7, 14, 5, 8, 0, 9};
// The order in which the sixteen 4 x 4 blocks of a 16 x 16 matrix take their fine step; each of
// 0-15 occurs once, as it does in the patterns.
constexpr int kT16[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
constexpr int kPY[16] = {12, 9, 5, 13, 4, 0, 1, 10, 8, 3, 2, 6, 15, 7, 11, 14};
struct PatternSet {
  // Gain in percent applied to the lower thresholds of cyan and magenta; p17 is their 4 x 4
  // pattern and pk the one for black.
  int g17;
  int p17[16], pk[16];
};
constexpr PatternSet kSets[3] = {
    {144,
     {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5},
     {0, 2, 14, 12, 8, 10, 5, 7, 15, 13, 1, 3, 4, 6, 9, 11}},
    {136,
     {1, 3, 14, 12, 8, 10, 4, 6, 15, 13, 0, 2, 5, 7, 9, 11},
     {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5}},
    {116,
     {12, 9, 5, 13, 4, 0, 1, 10, 8, 3, 2, 6, 15, 7, 11, 14},
     {0, 2, 14, 12, 8, 10, 5, 7, 15, 13, 1, 3, 4, 6, 9, 11}},
};

// Repeats one 4 x 4 pattern in sixteen blocks. The pattern value counts 16 and the block's order
// 1, so before the gain the thresholds are 0 to 255, each once.
void Matrix16(uint8_t (&m)[16][16], int gain, const int (&pattern)[16]) {
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        int t = pattern[4 * j + k] * 16 + kT16[i];
        // The gain bends the scale at 128, and the upper part is flattened so that it still ends
        // near 255. With gain 120, 100 becomes 120 and 200 becomes 210, before the scaling by
        // 255/256.
        t = t < 128 ? t * gain / 100 : (t - 128) * (100 - gain / 2) / 50 + gain * 128 / 100;
        t = t * 255 / 256;
        if (t < 4) t = 4;
        m[4 * (i / 4) + j][4 * (i % 4) + k] = static_cast<uint8_t>(t);
      }
}

}  // namespace

DitherMatrices MakeDitherMatrices(int pattern) {
  if (pattern < 1 || pattern > 3) pattern = 2;
  const PatternSet& set = kSets[pattern - 1];
  DitherMatrices d{};
  for (int i = 0; i < 17; ++i) {
    // Seventeen 4 x 4 blocks and seventeen single cells tile the 17 x 17 square without gap or
    // overlap. For i 0 the single cell is row 1, column 10, and its block covers rows 2-5, columns
    // 10-13. Changing either step would leave cells unset.
    const int ri = (i + 1) % 17, ci = (10 + 4 * i) % 17;
    // The single cells get thresholds from 240 to 254, so they print only in nearly full tones.
    d.magenta[ri][ci] = static_cast<uint8_t>((kT17[i] + 272) * 255 / 289);
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        // Values run from 0 to 271 and bend at 144 as in Matrix16. With gain 136, 100 becomes 136
        // and is stored as 120; 200 becomes 230 and is stored as 202.
        int t = set.p17[4 * j + k] * 17 + kT17[i];
        const int g = set.g17;
        t = t < 144 ? t * g / 100 : (t - 144) * (100 - g / 2) / 50 + g * 144 / 100;
        if (t < 4) t = 4;
        d.magenta[(ri + j + 1) % 17][(ci + k) % 17] = static_cast<uint8_t>(t * 255 / 289);
      }
  }
  // Cyan is magenta mirrored left to right, so its screen leans the other way. This needs the
  // finished magenta matrix.
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) d.cyan[r][c] = d.magenta[r][16 - c];
  // Yellow is the same for all three patterns; only black, cyan and magenta follow the setting.
  Matrix16(d.yellow, 120, kPY);
  Matrix16(d.black, 100, set.pk);
  return d;
}

std::vector<uint8_t> CompressRunLength(const uint8_t* band, size_t length, int mode) {
  std::vector<uint8_t> out;
  // The worst case is a band of pairs, where 2 bytes become 3, so this reservation avoids
  // regrowing.
  out.reserve(length + length / 2 + 2);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = band[i];
    size_t n = 1;
    while (i + n < length && band[i + n] == b) ++n;
    i += n;
    if (n == 1) {
      out.push_back(b);
      continue;
    }
    if (n <= 255) {
      // A doubled byte announces a count. A run of 5 in mode 1 ends in 5, in mode 2 in 4 and in
      // mode 3 in 3. Modes outside 1-3 are not meant to come here.
      out.insert(out.end(), {b, b, static_cast<uint8_t>(n - mode + 1)});
      continue;
    }
    // Long runs are cut into pieces of 255: 600 gives two full pieces and one of 90, and 256 gives
    // one piece and a single byte, which needs no count.
    for (size_t p = 0; p < n / 255; ++p)
      out.insert(out.end(), {b, b, static_cast<uint8_t>(256 - mode)});
    const size_t r = n % 255;
    if (r >= 2)
      out.insert(out.end(), {b, b, static_cast<uint8_t>(r - mode + 1)});
    else if (r == 1)
      out.push_back(b);
  }
  return out;
}

void DiffuseLineError(uint8_t* rgb, int width, int row, int32_t* prev, int32_t* cur) {
  struct Weights {
    bool ltr;
    int ul, up, ur, pre;
  };
  // Weights for the upper left, upper and upper right neighbours and the pixel just done, over a
  // cycle of six rows. Rows 3 and 4 run right to left, which breaks up the streaks a fixed
  // direction tends to leave.
  static const Weights kWeights[6] = {{true, 3, 5, 3, 7},  {true, 1, 5, 3, 7},  {true, 4, 5, 4, 8},
                                      {false, 1, 3, 0, 7}, {false, 2, 4, 0, 8}, {true, 3, 8, 3, 8}};
  const Weights& w = kWeights[row % 6];
  const int sum = w.ul + w.up + w.ur + w.pre;
  // Shifts by one pixel, so that x -1 and x width land on the zero guards and the edges need no
  // special case.
  auto at = [](int x, int c) { return 3 * (x + 1) + c; };
  for (int n = 0; n < width; ++n) {
    const int x = w.ltr ? n : width - 1 - n;
    const int before = w.ltr ? x - 1 : x + 1;
    for (int c = 0; c < 3; ++c) {
      const int e = (w.ul * prev[at(x - 1, c)] + w.up * prev[at(x, c)] + w.ur * prev[at(x + 1, c)] +
                     w.pre * cur[at(before, c)]) /
                    sum;
      const int v = e + rgb[3 * x + c];
      // In row 0, a first value of 100 becomes 96 and leaves 4; the next pixel receives 7 x 4 / 18
      // = 1. The error is taken after the limit to 255, so what the limit cuts off is carried on
      // as well.
      int q = v / 8 * 8;
      if (q > 255) q = 255;
      if (q < 0) q = 0;
      cur[at(x, c)] = v - q;
      rgb[3 * x + c] = static_cast<uint8_t>(q);
    }
  }
}

void D_Bitmap2CPN4(int x, int y, int /*width*/, int /*height*/, const uint8_t* bmp, size_t size,
                   const char* path) {
  const char* name = path ? path : "";
  Log(5, kLogColourBitmap, name);
  // The header is logged before it is judged, so a rejected file can be traced; 54 bytes cover the
  // fields read here.
  if (bmp && size >= 54) {
    auto l32 = [&](size_t at) { return static_cast<long>(static_cast<int32_t>(U32(bmp + at))); };
    Log(5, kLogFileHeader, bmp[0], bmp[1], l32(2), l32(10));
    Log(5, kLogInfoHeader, l32(14), l32(18), l32(22), static_cast<int>(U16(bmp + 26)),
        static_cast<int>(U16(bmp + 28)));
    Log(5, kLogInfoHeader2, l32(30), l32(34), l32(38), l32(42), l32(46), l32(50));
    Log(5, kLogHeadAddresses, static_cast<const void*>(bmp), static_cast<const void*>(bmp + 14),
        static_cast<const void*>(bmp + 54));
  }
  if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
    Log(1, kLogNotBmp, name);
    return;
  }
  if (U32(bmp + 30) != 0) {
    Log(1, kLogCompressed, name);
    return;
  }
  Image im;
  im.bits = U16(bmp + 28);
  if (im.bits != 4 && im.bits != 8 && im.bits != 24) {
    Log(1, kLogBitCount, name);
    return;
  }
  // Both 32 bits: a width past 65,535 is too wide, not its low half; rows stored top-down (a
  // negative height) are not this operation's and fail the row check below.
  const uint32_t width = U32(bmp + 18), height = U32(bmp + 22);
  // An empty picture sets the error status instead of logging, and stops here before the row size
  // is used as a divisor.
  if (width == 0 || height == 0) {
    engine::SetErrStatus(kStretchStatus, "");
    return;
  }
  if (width > static_cast<uint32_t>(kMaxWidth)) {
    Log(1, kLogTooWide, static_cast<int>(std::min<uint32_t>(width, INT32_MAX)), kMaxWidth);
    return;
  }
  if (height > static_cast<uint32_t>(INT32_MAX)) {
    Log(1, kLogBadRows, name);
    return;
  }
  im.width = static_cast<int>(width);
  im.height = static_cast<int>(height);
  // Rows are padded to whole 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  im.stride = (static_cast<size_t>(im.width) * im.bits + 31) / 32 * 4;
  const size_t offset = U32(bmp + 10);
  const size_t table = im.bits == 24 ? 0 : 4u << im.bits;
  // The offset is compared first so that the subtraction cannot wrap, and dividing by the stride
  // avoids a product that might overflow. A palette picture must hold its full table, 64 or 1,024
  // bytes, whatever count its header gives.
  if (54 + table > size || offset > size ||
      (size - offset) / im.stride < static_cast<size_t>(im.height)) {
    Log(1, kLogBadRows, name);
    return;
  }
  im.pixels = bmp + offset;
  im.table = bmp + 54;
  GsCmd("owE", 0);
  Gs("0;300;300drE");
  DrawColorBitmapCMYK(To300(x), To300(y), im);
}

}  // namespace escpage
