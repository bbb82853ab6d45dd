// What a recording device context (DeviceContext::CreateRecording) hands on instead of
// painting: each drawing call with its coordinates in page pixels (the viewport origin
// already added). The state the call draws with (pen, brush, colours, background mode,
// font) is read from the context.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gdi.h"

namespace plat {

class DrawRecorder {
 public:
  virtual ~DrawRecorder() = default;
  // The pen's line from (x1, y1) to (x2, y2), the end point excluded.
  virtual void Line(const DeviceContext& dc, int x1, int y1, int x2, int y2) = 0;
  // Brush fill and pen frame; right and bottom exclusive.
  virtual void Rectangle(const DeviceContext& dc, int left, int top, int right, int bottom) = 0;
  virtual void RoundRect(const DeviceContext& dc, int left, int top, int right, int bottom,
                         int corner_w, int corner_h) = 0;
  virtual void Polygon(const DeviceContext& dc, const int* xy, int points) = 0;
  // A rectangle in one colour, no frame.
  virtual void Fill(const DeviceContext& dc, int left, int top, int right, int bottom,
                    Rgb color) = 0;
  virtual void Mono(const DeviceContext& dc, int x, int y, int dst_w, int dst_h,
                    const MonoBits& src, Rop rop) = 0;
  virtual void Colour(const DeviceContext& dc, int x, int y, int dst_w, int dst_h,
                      const uint32_t* pixels, int width, int height, int stride) = 0;
  virtual void Text(const DeviceContext& dc, int x, int y, std::string_view sjis,
                    const std::vector<int>& advances) = 0;
  // The clip rectangle (right and bottom exclusive); an empty one clears it.
  virtual void Clip(const DeviceContext& dc, int left, int top, int right, int bottom) = 0;
};

}  // namespace plat
