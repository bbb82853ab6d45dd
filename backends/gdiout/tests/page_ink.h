// Rendered pages as 1-bit ink, and how much of one page's ink another page lacks: the
// comparison of gdiout's pages with pdfout's.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  int maxv = 0;
  f >> magic >> *w >> *h >> maxv;
  f.get();
  // The rest in blocks, not a character at a time (pages are millions of bytes, and the test
  // code is not optimised).
  std::string data;
  char block[1 << 16];
  for (std::streamsize n; (n = f.rdbuf()->sgetn(block, sizeof block)) > 0;)
    data.append(block, static_cast<size_t>(n));
  return data;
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

}  // namespace gditest
