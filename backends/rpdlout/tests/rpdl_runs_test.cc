// The image run compression against the worked examples, and read back by the decoder's run
// reader: random bytes, pairs, zeros and runs past one count byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "rpdl/rpdl_writer.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
  return rpdl::CompressImageRuns(in.data(), in.size());
}

TEST(RpdlRuns, WorkedExamples) {
  struct Case {
    std::vector<uint8_t> in, out;
  };
  // 300 bytes of 0xFF pass the largest count a byte holds, so the run is split: 255 (0xFF) and
  // then 45 (0x2D), each count after its own pair.
  std::vector<uint8_t> ff300(300, 0xFF);
  // A count follows two equal bytes and includes them, so three 0x41 give 41 41 03; a lone byte
  // has no count.
  const Case cases[] = {
      {Bytes({0x00, 0x00, 0x00, 0x41}), Bytes({0x00, 0x00, 0x03, 0x41})},
      {ff300, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2D})},
      {Bytes({0x41}), Bytes({0x41})},
      {Bytes({0x41, 0x41}), Bytes({0x41, 0x41, 0x02})},
      {Bytes({0x41, 0x41, 0x41, 0x42, 0x42}), Bytes({0x41, 0x41, 0x03, 0x42, 0x42, 0x02})},
  };
  for (const Case& c : cases) EXPECT_EQ(Compress(c.in), c.out) << c.in.size();
}

TEST(RpdlRuns, ReadBackByTheDecoder) {
  // The fixed seed gives the same inputs on every run.
  std::mt19937 rng(81);
  std::vector<std::vector<uint8_t>> inputs;
  std::vector<uint8_t> random(4000);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  inputs.push_back(random);
  std::vector<uint8_t> pairs;
  // Gives 0 0 1 1 2 2 0 0 and so on: runs of exactly two, which grow the most.
  for (int i = 0; i < 1000; ++i) pairs.push_back(static_cast<uint8_t>(i / 2 % 3));
  inputs.push_back(pairs);
  inputs.push_back(std::vector<uint8_t>(5000, 0));
  // Lengths about one and two full counts: 256 leaves a single byte after the first 255, 257 a
  // pair.
  for (int n : {254, 255, 256, 257, 300, 510, 511}) inputs.push_back(std::vector<uint8_t>(n, 0xAA));
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 3000; ++i) mixed.push_back(rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : 0);
  inputs.push_back(mixed);
  for (const std::vector<uint8_t>& in : inputs) {
    const std::vector<uint8_t> c = Compress(in);
    // A pair becomes three bytes, so the 1000 bytes of pairs may reach 1500, under the limit of
    // 1502.
    EXPECT_LE(c.size(), in.size() * 3 / 2 + 2);
    std::vector<uint8_t> back;
    ASSERT_TRUE(pdl::ReadRpdlRuns(std::string(c.begin(), c.end()), 2, in.size(), &back)) << in.size();
    EXPECT_EQ(back, in);
  }
}

}  // namespace
