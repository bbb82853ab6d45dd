// Any bytes as an RPDL stream for the decoder, and as an image for Pctl_ImagePut: the image's
// command, plain or compressed, must decode back to its own rows with no byte left over. A
// compressed block stands at the running sum of the blocks' truncated steps (n rows: n / 400
// x 720 / 720 inch in single precision, truncated) and the decoder puts it on the dot nearest
// that: the blocks' rows there, one over another where the sum falls short, are the ink.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"
#include "pdl/page.h"
#include "rpdl_internal.h"
#include "testing/capture_backend.h"
#include "testing/fuzz.h"

namespace {

// The writer's bytes go to paxtest::CapturedBytes().
void Setup() {
  paxtest::CaptureBackend::RegisterOnce(engine::EscPageBuild(), &rpdl::RpdlWriterOps());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  pdl::DecodeRpdl(std::string(reinterpret_cast<const char*>(data), size));
  if (size < 4) return 0;
  const int w = 1 + data[0] % 64, per = 1 + data[1] % 4, compress = data[2] & 1;
  const int row = (w + 7) / 8;
  const size_t rows_total = (size - 3) / static_cast<size_t>(row);
  if (rows_total == 0) return 0;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint8_t*> ptrs;
  size_t at = 3, left = rows_total;
  while (left > 0) {
    const size_t n = std::min<size_t>(left, static_cast<size_t>(per));
    blocks.emplace_back(data + at, data + at + n * static_cast<size_t>(row));
    at += n * static_cast<size_t>(row), left -= n;
  }
  for (auto& b : blocks) ptrs.push_back(b.data());
  rpdl::W().img_compress = compress;
  paxtest::CapturedBytes().clear();
  const int h = static_cast<int>(rows_total);
  rpdl::Pctl_ImagePut(0, 0, w, h, ptrs.data(), static_cast<int>(ptrs.size()),
                      static_cast<int>(blocks.back().size()), per * row);
  engine::FlushEscBuff();
  const pdl::Decoded d = pdl::DecodeRpdl(paxtest::CapturedBytes() + "\x0c");
  if (!d.ok() || d.pages.size() != 1) __builtin_trap();
  std::set<std::pair<long, int>> ink;  // (dot row, dot column)
  int top720 = 0;
  long plain_row = 0;
  for (const std::vector<uint8_t>& b : blocks) {
    const long rows = static_cast<long>(b.size()) / row;
    const long top = compress ? std::lround(top720 * 400 / 720.0) : plain_row;
    for (long r = 0; r < rows; ++r)
      for (int x = 0; x < w; ++x)
        if (b[static_cast<size_t>(r * row + x / 8)] & (0x80 >> (x % 8))) ink.insert({top + r, x});
    const float step = static_cast<float>(rows) / 400.0f * 720.0f;
    top720 += static_cast<int>(step);
    plain_row += rows;
  }
  if (d.pages[0].Count() != static_cast<long>(ink.size())) __builtin_trap();
  return 0;
}
