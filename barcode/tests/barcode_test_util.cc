/*
 * Turns one generator call into a picture that an outside reader can check. Render returns its own
 * copy of the bitmap, WritePbm saves that as an image file, and Zbar takes the file's path and
 * gives back the decoded lines. The image stays on disk until the caller removes it.
 */
#include "barcode_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/tools.h"

namespace bartest {

Rendered Render(int type, const std::string& data, int width, int height, int char_height,
                bool vertical, Call call, const std::vector<int>& element_widths) {
  Rendered r;
  // Widths past the tenth are dropped; missing ones stay 0.
  for (size_t i = 0; i < element_widths.size() && i < 10; ++i)
    r.info.nElementWidth[i] = element_widths[i];
  void* handle = nullptr;
  auto fn = call == Call::kPlain ? GetBarCode : call == Call::kEx ? GetBarCodeEx : GetBarCodeEx2;
  r.status =
      fn(type, data.c_str(), nullptr, width, height, &r.info, 0, char_height ? 1 : 0, char_height,
         "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", &handle, vertical ? 1 : 0);
  if (r.status == 0 && handle) {
    // The copy has to come before the delete, which ends the handle's bitmap.
    if (plat::Bitmap* b = plat::BitmapFromHandle(handle)) r.bitmap = *b;
    plat::DeleteBitmap(handle);
  }
  return r;
}

bool IsBlack(const plat::Bitmap& b, int x, int y) {
  // The leftmost dot is the high bit, so x = 10 tests bit 5 of byte 1. Nothing checks the range: x
  // and y must lie inside the bitmap.
  return !((b.bits[static_cast<size_t>(y) * b.stride + (x >> 3)] >> (7 - (x & 7))) & 1);
}

std::string WritePbm(const plat::Bitmap& b, const std::string& name, int quiet, int scale) {
  const int w = (b.width + 2 * quiet) * scale, h = (b.height + 2 * quiet) * scale;
  // The process id keeps test processes running in parallel from overwriting each other's images.
  std::string path = ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid()) + ".pbm";
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << w << " " << h << "\n";
  std::vector<unsigned char> row((w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    // With quiet 24 and scale 1, output row 24 shows source row 0; earlier rows turn negative and
    // stay white.
    const int sy = y / scale - quiet;
    for (int x = 0; x < w; ++x) {
      const int sx = x / scale - quiet;
      if (sx >= 0 && sy >= 0 && sx < b.width && sy < b.height && IsBlack(b, sx, sy))
        row[x >> 3] |= 0x80 >> (x & 7);
    }
    out.write(reinterpret_cast<const char*>(row.data()), row.size());
  }
  return path;
}

std::vector<std::string> Zbar(const std::string& image, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"zbarimg", "-q"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back(image);
  paxtest::ToolResult r = paxtest::RunTool(argv);
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace bartest
