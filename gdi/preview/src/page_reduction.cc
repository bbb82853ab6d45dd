// Draft zoom's reduction of a 1-bit page into greys (gdipreview/page_reduction.h).
//
// White costs only the test of whole bytes: a block whose source bytes hold no ink leaves its
// output pixels white. Greys come from tables of ink counts per nibble. The grey of a block
// is its share of ink: five levels for a 2 x 2 block, seventeen for a 4 x 4 block, whose
// middle levels stand 16 apart (0xBF for 1 to 4 ink pixels, 0x3F for 12 to 15).
#include "gdipreview/page_reduction.h"

#include <algorithm>
#include <cstddef>

namespace preview {

namespace {

constexpr uint8_t kWhite = 0xFF;
// Ink pixels of a nibble (1 = ink).
constexpr uint8_t kInk[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
constexpr uint8_t kFive[5] = {0xFF, 0xBF, 0x7F, 0x3F, 0x00};
constexpr uint8_t kSeventeen[17] = {0xFF, 0xBF, 0xBF, 0xBF, 0xBF, 0xAF, 0x9F, 0x8F, 0x7F,
                                    0x6F, 0x5F, 0x4F, 0x3F, 0x3F, 0x3F, 0x3F, 0x00};

// Step 2's three pixels of a nibble: pixels 1 and 2 as they are, 3 and 4 merged.
void Nibble3(uint8_t nib, uint8_t* out) {
  out[0] = nib & 8 ? 0x00 : kWhite;
  out[1] = nib & 4 ? 0x00 : kWhite;
  int merged = ((nib >> 1) & 1) + (nib & 1);
  out[2] = merged == 0 ? kWhite : merged == 1 ? 0x7F : 0x00;
}

}  // namespace

GreyPage ReducePreviewPage(const uint8_t* rows, int stride, int width, int height, int step,
                           int out_width, int out_height) {
  GreyPage g;
  g.width = std::max(out_width, 0);
  g.height = std::max(out_height, 0);
  g.pixels.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), kWhite);
  if (!rows || width <= 0 || height <= 0 || stride <= 0 || g.width == 0 || g.height == 0)
    return g;
  const int bytes = std::min(stride, (width + 7) / 8);
  std::vector<uint8_t> line(static_cast<size_t>(g.width), kWhite);
  auto put = [&](int y, bool any) {
    if (!any) return;
    std::copy(line.begin(), line.end(), g.pixels.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
    ++g.rows_written;
    std::fill(line.begin(), line.end(), kWhite);
  };
  auto src = [&](int y) { return rows + static_cast<std::ptrdiff_t>(y) * stride; };

  if (step == 2) {
    int oy = 0;
    for (int y = 0; y < height && oy < g.height; y += 4) {
      for (int r = 0; r < 3 && oy < g.height; ++r, ++oy) {
        if (r < 2 && y + r >= height) break;
        bool any = false;
        for (int b = 0; b < bytes; ++b) {
          uint8_t v = r < 2 ? src(y + r)[b]
                            : static_cast<uint8_t>((y + 2 < height ? src(y + 2)[b] : 0) |
                                                   (y + 3 < height ? src(y + 3)[b] : 0));
          if (v == 0) continue;
          uint8_t px[6];
          Nibble3(v >> 4, px);
          Nibble3(v & 15, px + 3);
          for (int k = 0; k < 6; ++k) {
            int x = 6 * b + k;
            if (x < g.width && px[k] != kWhite) {
              line[static_cast<size_t>(x)] = px[k];
              any = true;
            }
          }
        }
        put(oy, any);
      }
    }
  } else if (step == 3) {
    for (int oy = 0; oy < g.height && 2 * oy + 1 < height; ++oy) {
      const uint8_t* a = src(2 * oy);
      const uint8_t* c = src(2 * oy + 1);
      bool any = false;
      for (int b = 0; b < bytes; ++b) {
        if ((a[b] | c[b]) == 0) continue;
        for (int k = 0; k < 4; ++k) {
          int shift = 6 - 2 * k;
          int ink = kInk[(a[b] >> shift) & 3] + kInk[(c[b] >> shift) & 3];
          int x = 4 * b + k;
          if (ink && x < g.width) {
            line[static_cast<size_t>(x)] = kFive[ink];
            any = true;
          }
        }
      }
      put(oy, any);
    }
  } else if (step == 4) {
    for (int oy = 0; oy < g.height && 4 * oy + 3 < height; ++oy) {
      const uint8_t* r[4] = {src(4 * oy), src(4 * oy + 1), src(4 * oy + 2), src(4 * oy + 3)};
      bool any = false;
      for (int b = 0; b < bytes; ++b) {
        if ((r[0][b] | r[1][b] | r[2][b] | r[3][b]) == 0) continue;
        int hi = 0, lo = 0;
        for (const uint8_t* row : r) {
          hi += kInk[row[b] >> 4];
          lo += kInk[row[b] & 15];
        }
        int x = 2 * b;
        if (hi && x < g.width) line[static_cast<size_t>(x)] = kSeventeen[hi], any = true;
        if (lo && x + 1 < g.width) line[static_cast<size_t>(x + 1)] = kSeventeen[lo], any = true;
      }
      put(oy, any);
    }
  }
  return g;
}

}  // namespace preview
