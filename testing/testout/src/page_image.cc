// Drawing and writing the test back-end's page image.
#include "page_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace testout {

// Sizes below 1 become 1, so dots_ is never empty after a reset and WritePbm can take the address
// of a row.
void PageImage::Reset(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  dots_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
}

// Clips by moving the edges: x = -3 with w = 5 fills columns 0 and 1. A negative w or h counts as
// 0.
void PageImage::Fill(int x, int y, int w, int h) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(width_, x + std::max(0, w)), y1 = std::min(height_, y + std::max(0, h));
  for (int r = y0; r < y1; ++r)
    std::fill(dots_.begin() + static_cast<std::ptrdiff_t>(r) * width_ + x0,
              dots_.begin() + static_cast<std::ptrdiff_t>(r) * width_ + x1, 1);
}

void PageImage::Set(int x, int y) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) dots_[static_cast<size_t>(y) * width_ + x] = 1;
}

bool PageImage::Get(int x, int y) const {
  return x >= 0 && y >= 0 && x < width_ && y < height_ &&
         dots_[static_cast<size_t>(y) * width_ + x] != 0;
}

bool PageImage::WritePbm(const std::string& path) const {
  std::string out = "P4\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
  // Rounds up to whole bytes: 10 dots take 2.
  size_t row_bytes = (static_cast<size_t>(width_) + 7) / 8;
  size_t head = out.size();
  out.resize(head + row_bytes * static_cast<size_t>(height_), '\0');
  for (int y = 0; y < height_; ++y) {
    const uint8_t* src = &dots_[static_cast<size_t>(y) * width_];
    char* dst = &out[head + row_bytes * static_cast<size_t>(y)];
    // The leftmost dot is the highest bit, and a set bit is black in PBM. Dot 9 sets 0x40 in the
    // second byte.
    for (int x = 0; x < width_; ++x)
      if (src[x]) dst[x / 8] = static_cast<char>(dst[x / 8] | (0x80 >> (x % 8)));
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* p = out.data();
  size_t left = out.size();
  // write may take fewer bytes than asked, so the rest is sent again from where it stopped.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) {
      close(fd);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts too.
  return close(fd) == 0;
}

}  // namespace testout
