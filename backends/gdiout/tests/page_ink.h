// Rendered pages as 1-bit ink, and how much of one page's ink another page lacks: the
// comparison of gdiout's pages with pdfout's.
#pragma once
#include <cstdint>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/bmp.h"

namespace gditest {

struct Ink {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && px[y * w + x]; }
  int Count() const {
    int n = 0;
    for (uint8_t p : px) n += p;
    return n;
  }
};

// The pixel bytes of a binary PGM or PPM file, and its size.
inline std::string ReadPnm(const std::string& path, int* w, int* h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  // The head's numbers, past any comment line (Ghostscript writes one after the magic).
  auto number = [&f] {
    while ((f >> std::ws).peek() == '#') f.ignore(1 << 20, '\n');
    int v = 0;
    f >> v;
    return v;
  };
  f >> magic;
  *w = number(), *h = number();
  number();  // the largest value
  f.get();
  // The rest in blocks, not a character at a time (pages are millions of bytes, and the test
  // code is not optimised).
  std::string data;
  char block[1 << 16];
  for (std::streamsize n; (n = f.rdbuf()->sgetn(block, sizeof block)) > 0;)
    data.append(block, static_cast<size_t>(n));
  return data;
}

// The bounding box of the ink within the rectangle from (x0, y0) of w x h pixels (the whole
// page when w is not above 0), in the page's pixels; all -1 without ink.
struct InkBox {
  int left = -1, top = -1, right = -1, bottom = -1;
};
inline InkBox BoxOf(const Ink& g, int x0 = 0, int y0 = 0, int w = 0, int h = 0) {
  if (w <= 0) x0 = 0, y0 = 0, w = g.w, h = g.h;
  InkBox b;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      if (!g.At(x, y)) continue;
      if (b.left < 0 || x < b.left) b.left = x;
      if (b.top < 0) b.top = y;
      if (b.right < x) b.right = x;
      b.bottom = y;
    }
  return b;
}

// A grey PGM as ink: grey below ink_below.
inline Ink ReadInk(const std::string& path, int ink_below = 160) {
  Ink ink;
  std::string data = ReadPnm(path, &ink.w, &ink.h);
  ink.px.resize(data.size());
  const unsigned char* grey = reinterpret_cast<const unsigned char*>(data.data());
  uint8_t* px = ink.px.data();
  for (size_t i = 0; i < data.size(); ++i) px[i] = grey[i] < ink_below;
  return ink;
}

// The share of a's ink with no ink of b within `radius` pixels.
inline double Unmatched(const Ink& a, const Ink& b, int radius) {
  int ink = 0, lost = 0;
  const uint8_t* px = a.px.data();
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      if (!px[static_cast<size_t>(y) * a.w + x]) continue;
      ++ink;
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy)
        for (int dx = -radius; dx <= radius && !found; ++dx) found = b.At(x + dx, y + dy);
      lost += found ? 0 : 1;
    }
  return ink == 0 ? 1.0 : static_cast<double>(lost) / ink;
}

// A 1-bit BMP file of 64 x 64 dots, its left half black and its right half white.
inline std::string LeftHalfBlackBmp() {
  std::string b = paxtest::BlackBmp(64, 64);
  for (int row = 0; row < 64; ++row) b.replace(62 + row * 8 + 4, 4, 4, '\xFF');
  return b;
}

// Whether the ink of a picture whose left half is black lies in its left half only (the
// picture as it is) or in its right half only (inverted), probed at the middle of each half;
// "mixed" else.
inline std::string HalfWithInk(const Ink& g, int left, int top, int size) {
  int ink[2] = {0, 0};
  for (int half = 0; half < 2; ++half)
    for (int y = top + size / 8; y < top + size - size / 8; ++y)
      for (int x = left + half * size / 2 + size / 8; x < left + (half + 1) * size / 2 - size / 8;
           ++x)
        ink[half] += g.At(x, y);
  const int area = (size / 2 - size / 4) * (size - size / 4);
  if (ink[0] == area && ink[1] == 0) return "left";
  if (ink[0] == 0 && ink[1] == area) return "right";
  return "mixed (" + std::to_string(ink[0]) + ", " + std::to_string(ink[1]) + " of " +
         std::to_string(area) + ")";
}

}  // namespace gditest
