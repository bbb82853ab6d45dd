// Half-width to full-width JIS: digits, letters and katakana against Python's codecs (the
// full-width form of each character, for katakana its NFKC form, in EUC-JP less 0x8080), the
// symbols against the printers' table.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "dotimpact/dot_layer.h"
#include "testing/tools.h"

namespace hanzen {
namespace {

int Code(unsigned c) {
  dotimpact::HanZenCell() = static_cast<unsigned char>(c);
  const int row = dotimpact::HanToZenJis(c);
  return row << 8 | dotimpact::HanZenCell();
}

TEST(HanToZenJis, LettersDigitsAndKatakanaAsPythonsCodecs) {
  ASSERT_TRUE(paxtest::HaveTool("python3"));
  // 0xDE and 0xDF (the sound marks) have no NFKC form of their own: the symbol table's.
  const char* script =
      "import unicodedata\n"
      "bs = list(range(0x30, 0x3A)) + list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))"
      " + list(range(0xA1, 0xDE))\n"
      "for b in bs:\n"
      "    c = bytes([b]).decode('cp932')\n"
      "    z = chr(ord(c) + 0xFEE0) if b < 0x80 else unicodedata.normalize('NFKC', c)\n"
      "    e = z.encode('euc_jp')\n"
      "    print(b, (e[0] << 8 | e[1]) - 0x8080)\n";
  const paxtest::ToolResult r = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream lines(r.out);
  int byte = 0, jis = 0, n = 0;
  while (lines >> byte >> jis) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Code(static_cast<unsigned>(byte)), jis);
    ++n;
  }
  EXPECT_EQ(n, 10 + 26 + 26 + (0xDE - 0xA1));
}

TEST(HanToZenJis, SymbolRows) {
  const std::map<unsigned, int> table = {
      {0x20, 0x2121}, {0x21, 0x212A}, {0x22, 0x212B}, {0x23, 0x2174}, {0x24, 0x2170},
      {0x25, 0x2173}, {0x26, 0x2175}, {0x27, 0x216C}, {0x28, 0x214A}, {0x29, 0x214B},
      {0x2A, 0x2176}, {0x2B, 0x215C}, {0x2C, 0x2124}, {0x2D, 0x215D}, {0x2E, 0x2125},
      {0x2F, 0x213F}, {0x3A, 0x2127}, {0x3B, 0x2128}, {0x3C, 0x2163}, {0x3D, 0x2161},
      {0x3E, 0x2164}, {0x3F, 0x2129}, {0x40, 0x2177}, {0x5B, 0x214E}, {0x5C, 0x216F},
      {0x5D, 0x214F}, {0x5E, 0x2130}, {0x5F, 0x2132}, {0x60, 0x2146}, {0x7B, 0x2150},
      {0x7C, 0x2143}, {0x7D, 0x2151}, {0x7E, 0x2141}, {0xA1, 0x2123}, {0xA4, 0x2122},
      {0xB0, 0x213C}, {0xDE, 0x212B}, {0xDF, 0x212C}};
  for (const auto& [byte, code] : table) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Code(byte), code);
  }
  // Only the low byte counts; a digit keeps the cell the caller stored.
  EXPECT_EQ(Code(0x141), 0x2341);
  dotimpact::HanZenCell() = 0x55;
  EXPECT_EQ(dotimpact::HanToZenJis('7'), 0x23);
  EXPECT_EQ(dotimpact::HanZenCell(), 0x55);
}

}  // namespace
}  // namespace hanzen
