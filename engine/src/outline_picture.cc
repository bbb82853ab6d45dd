// Outline pictures: the ".ve" stroke stream, its even-odd rasteriser and the BMP it becomes.
//
// The body is a byte stream made of 16-bit little-endian words whose high byte comes first;
// every read goes through Stream, which stops at the end of the image, so a stroke that runs
// past the data simply ends there. The raster holds one byte per dot while strokes are drawn
// and is packed once at the end. The point list of a stroke has a fixed room (131,072 dots);
// dots beyond it are dropped with a log line rather than written past the list.
#include "engine/outline_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/bmp_reader.h"
#include "engine/status.h"
#include "engine/engine_limits.h"

namespace engine {
namespace {

constexpr int kMaxStep = 15;  // a step code moves at most 15 rows and 15 columns

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

class Stream {
 public:
  Stream(const uint8_t* image, size_t size) : body_(image + 6), words_((size - 6) / 2) {}
  bool AtEnd() const { return pos_ >= words_ * 2; }
  // Stream byte i: of word i / 2, the high byte first.
  bool Byte(int* out) {
    if (AtEnd()) return false;
    const uint8_t* w = body_ + (pos_ / 2) * 2;
    *out = pos_ % 2 == 0 ? w[1] : w[0];
    ++pos_;
    return true;
  }
  bool Word(int* out) {
    int hi, lo;
    if (!Byte(&hi) || !Byte(&lo)) return false;
    *out = static_cast<int16_t>(hi << 8 | lo);
    return true;
  }

 private:
  const uint8_t* body_;
  size_t words_;
  size_t pos_ = 0;
};

struct Dot {
  int row, col;
};

class Rasteriser {
 public:
  Rasteriser(int hs, int ws, int h, int w16)
      : h_(h), w_(w16), ry_(hs * 10.0 / h), rx_(ws * 10.0 / w16), hy_(ry_ / 2), hx_(rx_ / 2) {}

  bool Init() {
    try {
      dots_.assign(static_cast<size_t>(h_) * w_, 0);
      points_.reserve(kOutlinePointRoom);
      pending_.assign(static_cast<size_t>(h_), -1);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  void Stroke(Stream& s, int* start_y, int* start_x) {
    int n, dy, dx;
    if (!s.Word(&n) || !s.Word(&dy) || !s.Word(&dx)) return;
    *start_y = static_cast<int16_t>(*start_y + dy);
    *start_x = static_cast<int16_t>(*start_x + dx);
    int y = *start_y, x = *start_x;
    int sy = 1, sx = 1;
    points_.clear();
    int steps = 0;
    n &= 0xFFFF;
    while (steps < n) {
      int item;
      if (!s.Byte(&item)) break;
      if (item == 241) {
        sy = -sy;
        continue;
      }
      if (item == 242) {
        sx = -sx;
        continue;
      }
      int code = item, repeat = 1;
      if (item == 0 && (!s.Byte(&code) || !s.Byte(&repeat))) break;
      for (int r = 0; r < repeat; ++r, ++steps) {
        int ny = static_cast<int16_t>(y + sy * (code >> 4));
        int nx = static_cast<int16_t>(x + sx * (code & 0x0F));
        Step(y, x, ny, nx);
        y = ny, x = nx;
      }
    }
    Fill();
  }

  // Packs the byte raster into rows of w16 / 8 bytes, top-down, 1 = ink.
  void Pack(MonoImage* out) const {
    out->Reset(w_, h_);
    for (int r = 0; r < h_; ++r)
      for (int c = 0; c < w_; ++c)
        if (dots_[static_cast<size_t>(r) * w_ + c]) out->SetBlack(c, r);
  }
  bool dropped() const { return dropped_; }

 private:
  Dot ToDot(double y, double x) const {
    return {static_cast<int>(std::trunc((10 * y + hy_) / ry_)),
            static_cast<int>(std::trunc((10 * x + hx_) / rx_))};
  }

  void Append(Dot d) {
    if (d.row < 0 || d.row >= h_ || d.col < 0 || d.col >= w_) return;
    if (!points_.empty() && points_.back().row == d.row && points_.back().col == d.col) return;
    if (points_.size() >= static_cast<size_t>(kOutlinePointRoom - 1)) {
      dropped_ = true;
      return;
    }
    points_.push_back(d);
  }

  void Step(int y, int x, int ny, int nx) {
    int ady = std::abs(ny - y), adx = std::abs(nx - x);
    if (10.0 * ady >= ry_ || 10.0 * adx >= rx_) {
      int l = ady > adx ? ady : adx;
      // A real step moves at most 15 units; a longer one only comes from a coordinate that
      // wrapped at 16 bits, and is sampled no finer than the raster's dots.
      if (l > kMaxStep) l = std::min(l, h_ + w_ + 1);
      const double dy = ny - y, dx = nx - x;
      for (int k = 0; k <= 2 * l; ++k)
        Append(ToDot(y + k * dy / (2.0 * l), x + k * dx / (2.0 * l)));
    }
    Append(ToDot(ny, nx));
  }

  // Even-odd fill between the dots where the outline crosses a row, then the outline itself.
  void Fill() {
    int b = 1;
    for (size_t i = 0; i < points_.size(); ++i) {
      if (i + 1 == points_.size()) break;  // the last point only ends the walk
      int c = points_[i].row, x = points_[i].col;
      int c2 = points_[i + 1].row;
      int d = c2 - c;
      int& p = pending_[static_cast<size_t>(c)];
      if (p >= 0 && d * b == 1) {
        int from = x < p ? x : p, to = x < p ? p : x - 1;
        uint8_t* row = &dots_[static_cast<size_t>(c) * w_];
        for (int col = from; col <= to; ++col) row[col] ^= 1;
        p = -1;
      } else if (d * b == 1) {
        p = x;
      }
      if (c != c2 || d * b == -1) b = d;
    }
    for (const Dot& d : points_) {
      pending_[static_cast<size_t>(d.row)] = -1;
      dots_[static_cast<size_t>(d.row) * w_ + d.col] = 1;
    }
  }

  int h_, w_;
  double ry_, rx_, hy_, hx_;
  std::vector<uint8_t> dots_;
  std::vector<Dot> points_;
  std::vector<int> pending_;
  bool dropped_ = false;
};

}  // namespace

bool OutlinePictureSize(const uint8_t* image, size_t size, int* width, int* height) {
  if (!image || size < 6) return false;
  *height = S16(image);
  *width = S16(image + 2);
  return true;
}

void FlipInvertRows(const uint8_t* source, uint8_t* target, int width, int rows, int,
                    int target_row_bytes) {
  int bytes = width / 8;
  for (int i = 0; i < rows; ++i) {
    const uint8_t* src = source + static_cast<size_t>(rows - 1 - i) * bytes;
    uint8_t* dst = target + static_cast<size_t>(i) * target_row_bytes;
    for (int b = 0; b < bytes; ++b) dst[b] = static_cast<uint8_t>(~src[b]);
  }
}

int OutlineToBmp(const uint8_t* image, size_t size, std::vector<uint8_t>* bmp, int* width,
                 int height, int) {
  int hs, ws;
  if (!OutlinePictureSize(image, size, &ws, &hs)) return kOutlineNoImage;
  // Zero or negative sizes would divide by zero in the scale: there is nothing to draw.
  if (hs <= 0 || ws <= 0 || height <= 0) return kOutlineNoImage;
  double s = static_cast<double>(hs) / height;
  double wd = std::trunc(ws / s);
  if (wd < 1) return kOutlineNoImage;
  if (wd > kMaxPictureSide || height > kMaxPictureSide) return kOutlineNoMemory;
  int w = static_cast<int>(wd);
  int w16 = (w + 15) / 16 * 16;
  if (static_cast<long long>(w16) * height > kMaxPictureDots) return kOutlineNoMemory;
  try {
    Rasteriser r(hs, ws, height, w16);
    if (!r.Init()) return kOutlineNoMemory;
    Stream stream(image, size);
    int strokes = S16(image + 4) & 0xFFFF;
    int sy = 0, sx = 0;
    for (int i = 0; i < strokes && !stream.AtEnd(); ++i) r.Stroke(stream, &sy, &sx);
    if (r.dropped())
      EngineLog(5, "[OutlineToBmp] stroke points beyond %d dropped\r\n", kOutlinePointRoom - 1);
    MonoImage packed;
    r.Pack(&packed);
    // Rows top-down with ink as 1 -> the BMP's bottom-up rows with ink as 0.
    MonoImage header_only;
    header_only.width = w16;
    header_only.height = height;
    header_only.stride = packed.stride;
    header_only.bits.assign(packed.bits.size(), 0);
    *bmp = EncodeEngineBmp(header_only);
    FlipInvertRows(packed.bits.data(), bmp->data() + 62, packed.stride * 8, height, 0,
                   packed.stride);
    *width = w16;
  } catch (const std::bad_alloc&) {
    return kOutlineNoMemory;
  }
  return kOutlineOk;
}

}  // namespace engine
