// The shared output stages: what Flate writes must be a zlib stream another reader inflates
// to the same bytes, and the hex lines must break where the writers always broke them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/tools.h"
#include "writercommon/flate.h"
#include "writercommon/hex_lines.h"

namespace {

void ExpectInflatesTo(const std::string& packed, const std::string& text) {
  auto r = paxtest::RunTool({"python3", "-c",
                             "import sys,zlib;sys.stdout.buffer.write("
                             "zlib.decompress(sys.stdin.buffer.read()))"},
                            packed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, text);
}

TEST(Flate, PythonInflatesWhatWeWrite) {
  PAXTEST_REQUIRE_TOOL("python3");
  std::string in;
  for (int i = 0; i < 5000; ++i) in += static_cast<char>((i * 7) % 251);
  for (wc::FlateEffort effort : {wc::FlateEffort::kDefault, wc::FlateEffort::kFast})
    for (const std::string& text : {std::string(), std::string("q 1 0 0 1 0 0 cm Q\r\n"), in}) {
      std::string packed;
      ASSERT_TRUE(wc::Flate(text, &packed, effort));
      ExpectInflatesTo(packed, text);
    }
}

// A compressor keeps its output room from stream to stream (a large one's is given back):
// whatever came before, a stream's bytes are those of a new compressor, and inflate back.
TEST(Flate, ACompressorUsedAgainWritesWhatANewOneWrites) {
  PAXTEST_REQUIRE_TOOL("python3");
  auto text = [](size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * seed + i / 97) % 253);
    return s;
  };
  const std::string inputs[] = {text(40000, 7), text(1100000, 11), text(300, 13),
                                text(64000, 3), std::string(), text(40000, 5)};
  wc::Deflater used;
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.size());
    std::string again = "stale bytes of an earlier stream", fresh;
    ASSERT_TRUE(used.Flate(in, &again));
    wc::Deflater once;
    ASSERT_TRUE(once.Flate(in, &fresh));
    EXPECT_EQ(again, fresh);
    if (in.size() == 300) ExpectInflatesTo(again, in);
  }
}

struct HexCase {
  const char* name;
  size_t limit;
  std::vector<std::vector<uint8_t>> units;  // each unit ends with EndUnit
  std::vector<std::string> want;
};

TEST(HexLines, LinesBreakAtTheFirstUnitEndPastTheLimit) {
  const HexCase cases[] = {
      {"nothing, no line", 8, {}, {}},
      {"bytes fill lines exactly", 4, {{0x0A}, {0xff}, {0x10}, {0x01}}, {"0AFF", "1001"}},
      {"short last line", 4, {{0x00}, {0x12}, {0x34}}, {"0012", "34"}},
      // An RGB pixel is never split: the line passes the limit to end the pixel.
      {"pixels overrun the limit", 4, {{1, 2, 3}, {4, 5, 6}}, {"010203", "040506"}},
      {"limit below one byte", 0, {{0xAB}, {0xCD}}, {"AB", "CD"}},
  };
  for (const HexCase& c : cases) {
    std::vector<std::string> got;
    wc::HexLines hex(c.limit, [&](std::string_view l) { got.emplace_back(l); });
    for (const auto& u : c.units) {
      for (uint8_t b : u) hex.Byte(b);
      hex.EndUnit();
    }
    hex.Flush();
    EXPECT_EQ(got, c.want) << c.name;
  }
}

}  // namespace
