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

bool BitBlack(const ScanImage& im, int x, int y) {
  const uint8_t byte = im.pixels[static_cast<size_t>(y) * im.bytes_per_row + (x >> 3)];
  const bool bit = (byte >> (7 - (x & 7))) & 1;
  return im.polarity ? bit : !bit;
}

// The page as one byte a dot (1 black).
std::vector<uint8_t> Unpack(const ScanImage& im, int w) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * im.height, 0);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = BitBlack(im, x, y);
  return out;
}

// Writes the dots back into the picture's own rows and polarity; bits past w keep paper.
void Pack(const std::vector<uint8_t>& dots, int w, ScanImage* im) {
  const uint8_t paper = im->polarity ? 0x00 : 0xFF;
  std::fill(im->pixels.begin(), im->pixels.end(), paper);
  for (int y = 0; y < im->height; ++y) {
    uint8_t* row = im->pixels.data() + static_cast<size_t>(y) * im->bytes_per_row;
    for (int x = 0; x < w; ++x) {
      const bool black = dots[static_cast<size_t>(y) * w + x];
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      if (black == static_cast<bool>(im->polarity))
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
  std::vector<uint8_t> in = Unpack(*image, w), out = in;
  bool changed = false;
  auto at = [&](int x, int y) -> int {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : in[static_cast<size_t>(y) * w + x];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (in[i]) {
        int around = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) around += (dx || dy) ? at(x + dx, y + dy) : 0;
        if (around == 0) out[i] = 0, changed = true;
      } else if (at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1)) {
        out[i] = 1, changed = true;
      }
    }
  if (changed) Pack(out, w, image);
}

double EstimateSkewDegrees(const ScanImage& image) {
  if (!Usable(image)) return 0;
  const int w = UsableWidth(image), h = image.height;
  // Every fourth dot of each run of kMinRun or more: enough to vote, a quarter of the work.
  std::vector<Dot> dots;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w;) {
      if (!BitBlack(image, x, y)) {
        ++x;
        continue;
      }
      int start = x;
      while (x < w && BitBlack(image, x, y)) ++x;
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

double Deskew(ScanImage* image) {
  const double degrees = EstimateSkewDegrees(*image);
  if (std::abs(degrees) < kMinDeskewDegrees) return 0;
  const int w = UsableWidth(*image), h = image->height;
  const std::vector<uint8_t> in = Unpack(*image, w);
  std::vector<uint8_t> out(in.size(), 0);
  // Each dot of the straight page takes the dot of the tilted page it came from.
  const double a = std::atan(std::tan(degrees * kPi / 180.0));
  const double c = std::cos(a), s = std::sin(a);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  for (int y = 0; y < h; ++y) {
    const double dy = y - cy;
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx;
      const long sx = std::lround(cx + dx * c - dy * s), sy = std::lround(cy + dx * s + dy * c);
      if (sx >= 0 && sy >= 0 && sx < w && sy < h)
        out[static_cast<size_t>(y) * w + x] = in[static_cast<size_t>(sy) * w + sx];
    }
  }
  Pack(out, w, image);
  return degrees;
}

void StraightenScan(ScanImage* image) {
  // Cleaned before the turn, where noise dots are still alone (a turned dot may land on two
  // dots), and again after it for the dots the turn left alone.
  Despeckle(image);
  if (Deskew(image) != 0) Despeckle(image);
}

}  // namespace formocr
