// Cleaning and straightening a scanned page (deskew.h). The tilt is found by the projection
// method: for each trial angle the black dots that belong to runs of a few dots (rules and
// strokes, not noise) are counted along lines of that slope, and the angle whose counts are
// most concentrated (largest sum of squares) wins; a coarse pass over 3 degrees either way is
// refined around its best angle.
#include "deskew.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace formocr {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxDegrees = 3.0;
constexpr int kMinRun = 8;  // dots in a row: shorter runs (noise, dots) do not vote

int UsableWidth(const ScanImage& im) { return std::min(im.width, im.bytes_per_row * 8); }

// One row of the page as one byte a dot (1 black). The loops over every dot of a page read
// and write through plain pointers: the sanitizer build runs them unoptimised.
void UnpackRow(const ScanImage& im, int y, int w, uint8_t* out) {
  const uint8_t* row = im.pixels.data() + static_cast<size_t>(y) * im.bytes_per_row;
  const uint8_t paper_bit = im.polarity ? 0 : 1;
  for (int x = 0; x < w; ++x) out[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ^ paper_bit;
}

// The page as one byte a dot (1 black).
std::vector<uint8_t> Unpack(const ScanImage& im, int w) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * im.height, 0);
  for (int y = 0; y < im.height; ++y) UnpackRow(im, y, w, out.data() + static_cast<size_t>(y) * w);
  return out;
}

// Writes the dots back into the picture's own rows and polarity; bits past w keep paper.
void Pack(const std::vector<uint8_t>& dots, int w, ScanImage* im) {
  const uint8_t paper = im->polarity ? 0x00 : 0xFF;
  std::fill(im->pixels.begin(), im->pixels.end(), paper);
  const uint8_t* dot = dots.data();
  for (int y = 0; y < im->height; ++y) {
    uint8_t* row = im->pixels.data() + static_cast<size_t>(y) * im->bytes_per_row;
    for (int x = 0; x < w; ++x, ++dot) {
      if (!*dot) continue;  // paper already
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      if (im->polarity)
        row[x >> 3] |= mask;
      else
        row[x >> 3] &= static_cast<uint8_t>(~mask);
    }
  }
}

bool Usable(const ScanImage& im) {
  return im.height > 2 && im.bytes_per_row > 0 && UsableWidth(im) > 2 &&
         im.pixels.size() >= static_cast<size_t>(im.bytes_per_row) * im.height;
}

struct Dot {
  int x, y;
};

// Sum of squares of the counts along lines of the given slope (dots of every kMinRun-th x).
double Concentration(const std::vector<Dot>& dots, double degrees, int height, int width,
                     std::vector<int>* bins) {
  const double slope = std::tan(degrees * kPi / 180.0);
  const int spread = static_cast<int>(std::ceil(std::abs(slope) * width)) + 1;
  bins->assign(static_cast<size_t>(height + 2 * spread), 0);
  for (const Dot& d : dots) {
    const int at = static_cast<int>(std::lround(d.y - d.x * slope)) + spread;
    if (at >= 0 && at < static_cast<int>(bins->size())) ++(*bins)[static_cast<size_t>(at)];
  }
  double sum = 0;
  for (int n : *bins) sum += static_cast<double>(n) * n;
  return sum;
}

}  // namespace

void Despeckle(ScanImage* image) {
  if (!Usable(*image)) return;
  const int w = UsableWidth(*image), h = image->height;
  // The dots with a border of paper, so that every dot has its eight neighbours to read.
  const size_t stride = static_cast<size_t>(w) + 2;
  std::vector<uint8_t> in(stride * (static_cast<size_t>(h) + 2), 0);
  for (int y = 0; y < h; ++y) UnpackRow(*image, y, w, in.data() + (y + 1) * stride + 1);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  bool changed = false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* mid = in.data() + (y + 1) * stride + 1;
    const uint8_t* up = mid - stride;
    const uint8_t* down = mid + stride;
    uint8_t* o = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      o[x] = mid[x];
      if (mid[x]) {
        if (!(up[x - 1] | up[x] | up[x + 1] | mid[x - 1] | mid[x + 1] | down[x - 1] | down[x] |
              down[x + 1]))
          o[x] = 0, changed = true;
      } else if (mid[x - 1] && mid[x + 1] && up[x] && down[x]) {
        o[x] = 1, changed = true;
      }
    }
  }
  if (changed) Pack(out, w, image);
}

double EstimateSkewDegrees(const ScanImage& image) {
  if (!Usable(image)) return 0;
  const int w = UsableWidth(image), h = image.height;
  // Every fourth dot of each run of kMinRun or more: enough to vote, a quarter of the work.
  std::vector<Dot> dots;
  std::vector<uint8_t> line(static_cast<size_t>(w));
  const uint8_t* black = line.data();
  for (int y = 0; y < h; ++y) {
    UnpackRow(image, y, w, line.data());
    for (int x = 0; x < w;) {
      if (!black[x]) {
        ++x;
        continue;
      }
      int start = x;
      while (x < w && black[x]) ++x;
      if (x - start >= kMinRun)
        for (int k = start; k < x; k += 4) dots.push_back({k, y});
    }
  }
  if (dots.size() < 200) return 0;
  std::vector<int> bins;
  auto best_in = [&](double from, double to, double step) {
    double best = 0, best_score = -1;
    for (double a = from; a <= to + step / 2; a += step) {
      const double score = Concentration(dots, a, h, w, &bins);
      // Ties go to the angle nearest level, so a straight page stays exactly as it is.
      if (score > best_score * (1 + 1e-9) ||
          (score >= best_score * (1 - 1e-9) && std::abs(a) < std::abs(best))) {
        if (score > best_score) best_score = score;
        best = a;
      }
    }
    return best;
  };
  const double coarse = best_in(-kMaxDegrees, kMaxDegrees, 0.1);
  const double fine = best_in(coarse - 0.1, coarse + 0.1, 0.01);
  return std::abs(fine) < 0.005 ? 0 : fine;
}

double Deskew(ScanImage* image, Sampling sampling) {
  const double degrees = EstimateSkewDegrees(*image);
  if (std::abs(degrees) < kMinDeskewDegrees) return 0;
  const int w = UsableWidth(*image), h = image->height;
  const std::vector<uint8_t> in = Unpack(*image, w);
  std::vector<uint8_t> out(in.size(), 0);
  // Each dot of the straight page takes the dot of the tilted page it came from.
  const double a = std::atan(std::tan(degrees * kPi / 180.0));
  const double c = std::cos(a), s = std::sin(a);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const uint8_t* from = in.data();
  // A dot outside the page is paper.
  auto at = [&](long x, long y) -> uint8_t {
    return x >= 0 && y >= 0 && x < w && y < h ? from[static_cast<size_t>(y) * w + x] : 0;
  };
  for (int y = 0; y < h; ++y) {
    const double dy = y - cy;
    uint8_t* to = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx;
      const double fx = cx + dx * c - dy * s, fy = cy + dx * s + dy * c;
      if (sampling == Sampling::kNearest) {
        to[x] = at(std::lround(fx), std::lround(fy));
      } else {
        const long x0 = static_cast<long>(std::floor(fx)), y0 = static_cast<long>(std::floor(fy));
        to[x] = at(x0, y0) | at(x0 + 1, y0) | at(x0, y0 + 1) | at(x0 + 1, y0 + 1);
      }
    }
  }
  Pack(out, w, image);
  return degrees;
}

void StraightenScan(ScanImage* image, Sampling sampling) {
  // Cleaned before the turn, where noise dots are still alone (a turned dot may land on two
  // dots), and again after it for the dots the turn left alone.
  Despeckle(image);
  if (Deskew(image, sampling) != 0) Despeckle(image);
}

}  // namespace formocr
