// A LIPS IV decoder of our own for the tests: a command stream back into 300-dpi page
// bitmaps (1 = black) and the character cells it placed. It reads the commands the writer
// sends (positions, rasters, the vector section with lines, rectangles, polygons, sectors,
// fill patterns, the overlay registered and replayed) and those Ghostscript's LIPS devices
// write (8-bit controls, relative moves, compressed rasters, vector paths and images).
//
// Coordinates: the printer's home position lies 63 dots below the top of the page; text
// positions count from home, vector coordinates from the top of the page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lipsdec {

struct Cell {
  int x = 0, y = 0, height = 0;  // the character's position (its baseline) and height, dots
  std::string code;              // its bytes as sent
};

class Bitmap {
 public:
  Bitmap(int w = 0, int h = 0) : w_(w), h_(h), bits_(static_cast<size_t>(w) * h, 0) {}
  int width() const { return w_; }
  int height() const { return h_; }
  bool Get(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && bits_[static_cast<size_t>(y) * w_ + x];
  }
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) bits_[static_cast<size_t>(y) * w_ + x] = 1;
  }
  long Count() const;
  std::string Pbm() const;
  std::vector<Cell> cells;

 private:
  int w_, h_;
  std::vector<uint8_t> bits_;
};

// A P4 PBM read back; false when the bytes are no P4 image.
bool ReadPbm(const std::string& bytes, Bitmap* page);

struct Decoded {
  std::vector<Bitmap> pages;
  std::string error;  // empty when every byte was understood
  size_t offset = 0;
};

// width x height: the paper at 300 dpi (A4 2480 x 3508 unless the stream names another).
Decoded Decode(const std::string& stream, int width = 2480, int height = 3508);

}  // namespace lipsdec
