// The page image of the test back-end: a 1-bit page in the writer's dots, drawn with filled
// rectangles only, written as a binary PBM (P4). One image is reused for every page, so
// memory does not grow with the page count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testout {

class PageImage {
 public:
  // width x height dots, all white.
  void Reset(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Fills [x, x + w) x [y, y + h), clipped to the page.
  void Fill(int x, int y, int w, int h);
  void Set(int x, int y);
  bool Get(int x, int y) const;
  // P4 with rows padded to whole bytes; false when the file cannot be written.
  bool WritePbm(const std::string& path) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> dots_;  // one byte per dot: 1 black
};

}  // namespace testout
