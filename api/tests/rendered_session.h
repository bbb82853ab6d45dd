// A print session whose pages the test back-end also renders (100 dpi, 4 units of 1/400 inch a
// dot) into a folder of its own, and a reader of those binary PBM pages that does not share
// the writer's code.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "session_fixture.h"
#include "testing/temp_home.h"

namespace apitest {

// A binary PBM (P4) page.
struct Pbm {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
  bool Load(const std::string& path) {
    std::string all = paxtest::ReadAll(path);
    if (all.compare(0, 2, "P4") != 0) return false;
    size_t at = 2;
    int values[2];
    for (int& v : values) {
      while (at < all.size() && isspace(static_cast<unsigned char>(all[at]))) ++at;
      v = atoi(all.c_str() + at);
      while (at < all.size() && isdigit(static_cast<unsigned char>(all[at]))) ++at;
    }
    ++at;  // the single blank before the raster
    width = values[0];
    height = values[1];
    size_t row = static_cast<size_t>(width + 7) / 8;
    if (all.size() < at + row * static_cast<size_t>(height)) return false;
    bits.assign(all.begin() + static_cast<long>(at), all.end());
    return true;
  }
  bool Black(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    size_t row = static_cast<size_t>(width + 7) / 8;
    return (bits[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
  // Leftmost and rightmost black dot in the rows [y0, y1); -1 when none.
  std::pair<int, int> Span(int y0, int y1) const {
    int lo = -1, hi = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < width; ++x)
        if (Black(x, y)) {
          if (lo < 0 || x < lo) lo = x;
          if (x > hi) hi = x;
        }
    return {lo, hi};
  }
  // The rows [y0, y1) in units of 1/400 inch, as bytes.
  std::string Band(int y0, int y1) const {
    size_t row = static_cast<size_t>(width + 7) / 8;
    size_t a = static_cast<size_t>(y0 / 4) * row, b = static_cast<size_t>(y1 / 4) * row;
    return std::string(bits.begin() + static_cast<long>(a), bits.begin() + static_cast<long>(b));
  }
  // Black dots in a rectangle given in units of 1/400 inch.
  int BlackIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0 / 4; y < y1 / 4; ++y)
      for (int x = x0 / 4; x < x1 / 4; ++x) n += Black(x, y);
    return n;
  }
  // The columns of row y that start a black run.
  std::vector<int> RunStarts(int y) const {
    std::vector<int> out;
    if (y < 0 || y >= height) return out;
    for (int x = 0; x < width; ++x)
      if (Black(x, y) && !Black(x - 1, y)) out.push_back(x);
    return out;
  }
};

class RenderedSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    pages_ = home.Path("pages");
    std::filesystem::create_directories(pages_);
    setenv("PAXMERE_TESTOUT_PBM", pages_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PAXMERE_TESTOUT_PBM");
    SessionTest::TearDown();
  }
  // Page n (from 1) the test back-end rendered.
  Pbm Page(int n) const {
    Pbm p;
    EXPECT_TRUE(p.Load(PagePath(n))) << PagePath(n);
    return p;
  }
  std::string PagePath(int n) const {
    char name[32];
    snprintf(name, sizeof name, "page-%04d.pbm", n);
    return pages_ + "/" + name;
  }
  std::string pages_;
};

}  // namespace apitest
