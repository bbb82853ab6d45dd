// The tokenizer of form lines, as a table of lines and the tokens and numbers they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/form.h"

namespace {

using engine::iNumValue;
using engine::pSepaStr;

// Checks the tokenizer through the buffers it shares with its callers: SplitSepaStr fills pSepaStr
// with texts and iNumValue with their numbers, and the tests read both by token index. The fixture
// takes those buffers before a test and frees them after it, so a split has slots to write to and
// no test sees another's tokens. GetSepaToken, SplitTokens and GetFormLine write into memory the
// caller passes instead, and are compared with each other or with literal texts.
struct TokenCase {
  const char* name;
  std::string line;
  std::vector<std::string> tokens;
  std::vector<int> numbers;  // empty: not checked
};

class Tokenizer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine::AllocSepaBuff(), 0); }
  void TearDown() override { engine::FreeSepaBuff(); }
};

TEST_F(Tokenizer, Cases) {
  // Longer than the 255 bytes a slot keeps. The count of two in its case also shows that the 45
  // bytes cut off do not come back as a third token.
  const std::string long300(300, 'x');
  const TokenCase cases[] = {
      {"plain", "Box 1 2  3", {"Box", "1", "2", "3"}, {0, 1, 2, 3}},
      {"leading blanks and tabs", " \t Line\t\t5 \t6", {"Line", "5", "6"}, {0, 5, 6}},
      {"comment line", "; Box 1 2", {}, {}},
      {"comment after blanks", "   ;Box", {}, {}},
      {"semicolon ends line", "Text 1 2;3 4", {"Text", "1", "2"}, {}},
      {"semicolon glued to a token", "a;b", {"a"}, {}},
      {"quoted blanks and semicolon", "T \"a b;c\" d", {"T", "a b;c", "d"}, {}},
      {"doubled quote", "T \"A\"\"B\"", {"T", "A\"B"}, {}},
      {"empty quoted token counts", "T \"\" x", {"T", "", "x"}, {0, 0, 0}},
      {"two empty tokens", "\"\" \"\"", {"", ""}, {}},
      {"unterminated quote runs to end", "T \"a b", {"T", "a b"}, {}},
      {"quote inside a plain token", "a\"b c", {"a\"b", "c"}, {}},
      {"closing quote ends token", "\"ab\"cd", {"ab", "cd"}, {}},
      {"blank line", "   \t ", {}, {}},
      {"empty line", "", {}, {}},
      {"numbers",
       "N - 1-2 1.5 -7 007 12a --3",
       {"N", "-", "1-2", "1.5", "-7", "007", "12a", "--3"},
       {0, 0, 1, 0, -7, 7, 0, 0}},
      {"saturating number",
       "N 99999999999 -99999999999",
       {"N", "99999999999", "-99999999999"},
       {0, 2147483647, -2147483647 - 1}},
      {"quoted number", "N \"42\"", {"N", "42"}, {0, 42}},
      {"token cut at 255 bytes", "T " + long300, {"T", std::string(255, 'x')}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = engine::SplitSepaStr(c.line.c_str());
    // Must stop the test on a mismatch, because the loop below indexes c.tokens up to n and a
    // larger n would read past its end.
    ASSERT_EQ(n, static_cast<int>(c.tokens.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(pSepaStr[i], c.tokens[i]) << "token " << i;
    // Runs over the expected numbers and not over n, so a case with an empty list checks none.
    for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(iNumValue[i], c.numbers[i]) << i;
  }
}

TEST_F(Tokenizer, HundredTokensKeptAndOneMoreDropped) {
  std::string line;
  // Gives the tokens "0" to "100". The last one kept is at index 99, and "100" is dropped.
  for (int i = 0; i < 101; ++i) line += std::to_string(i) + " ";
  ASSERT_EQ(engine::SplitSepaStr(line.c_str()), 100);
  EXPECT_EQ(iNumValue[99], 99);
  EXPECT_STREQ(pSepaStr[99], "99");
}

// A short line after a long one must not see the long line's tokens.
TEST_F(Tokenizer, SlotsBeyondTheCountAreCleared) {
  // Leaves "3" in slot 3 and the number 5 at index 5, the two places checked after the shorter
  // line.
  engine::SplitSepaStr("A 1 2 3 4 5");
  ASSERT_EQ(engine::SplitSepaStr("B 9"), 2);
  EXPECT_STREQ(pSepaStr[3], "");
  EXPECT_EQ(iNumValue[5], 0);
}

// The buffers are taken again by the next load: every byte a line wrote, past its
// terminator too, reads as zero again, as in new buffers.
TEST_F(Tokenizer, BuffersTakenAgainAreAllZero) {
  std::string line;
  // Token lengths run from 1 to 298 bytes, so from i = 85 (255 letters and the 7) they exceed what
  // a slot keeps.
  for (int i = 0; i < 100; ++i)
    line += std::string(static_cast<size_t>(i * 3 % 300), 'a' + i % 26) + "7 ";
  ASSERT_EQ(engine::SplitSepaStr(line.c_str()), 100);
  // A short split in between makes the last count 2, so clearing only the last line's tokens on
  // release would not pass.
  engine::SplitSepaStr("B 9");
  auto* before = pSepaStr;
  engine::FreeSepaBuff();
  ASSERT_EQ(engine::AllocSepaBuff(), 0);
  // The same address shows that the memory was reused, so the zeros below come from clearing and
  // not from a fresh block.
  EXPECT_EQ(pSepaStr, before);
  for (int i = 0; i < engine::kMaxTokens; ++i) {
    EXPECT_EQ(iNumValue[i], 0) << i;
    for (int k = 0; k < engine::kTokenSlot; ++k) ASSERT_EQ(pSepaStr[i][k], 0) << i << "," << k;
  }
}

TEST_F(Tokenizer, GetSepaTokenIsNotCut) {
  std::string token(400, 'q');
  std::string line = "QRCode 1 \"" + token + "\" tail";
  char out[600];
  // Tokens count from 0, so index 2 is the quoted one. The result is the length copied, 0 for an
  // empty token and -1 past the last.
  EXPECT_EQ(engine::GetSepaToken(line.c_str(), 2, out, sizeof out), 400);
  EXPECT_EQ(std::string(out), token);
  EXPECT_EQ(engine::GetSepaToken(line.c_str(), 3, out, sizeof out), 4);
  EXPECT_STREQ(out, "tail");
  EXPECT_EQ(engine::GetSepaToken(line.c_str(), 4, out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  // A small buffer gets a cut, terminated copy.
  char small[8];
  // Eight bytes hold seven characters and the terminator; the result is the cut length, not 400.
  EXPECT_EQ(engine::GetSepaToken(line.c_str(), 2, small, sizeof small), 7);
  EXPECT_STREQ(small, "qqqqqqq");
}

// The one-pass split gives GetSepaToken's tokens, one by one, uncut and past 100.
TEST(TokenizerSplit, SplitTokensIsGetSepaTokenInOnePass) {
  std::string many;
  for (int i = 0; i < 120; ++i) many += std::to_string(i) + " ";
  const std::string lines[] = {
      "",  "   ; only a comment", "CText 1\t2  3;4 5", "Text \"a \"\"q\"\" b\" -12 \"\"",
      "Field \"" + std::string(400, 'x') + "\" end", "\"open to the end", many,
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    std::vector<std::string> expected;
    char out[1024];
    // Compares with >= 0 because an empty token returns 0 and must not end the list, as with the
    // closing "" of the Text line.
    for (int i = 0; engine::GetSepaToken(line.c_str(), i, out, sizeof out) >= 0; ++i)
      expected.emplace_back(out);
    // Starts with an entry so that a split that appends, or leaves the vector alone on an empty
    // line, fails.
    std::vector<std::string> got = {"left over"};
    EXPECT_EQ(engine::SplitTokens(line.c_str(), &got), static_cast<int>(expected.size()));
    EXPECT_EQ(got, expected);
  }
}

TEST(TokenizerNoBuffers, SplitWithoutBuffersIsEmpty) {
  engine::FreeSepaBuff();
  EXPECT_EQ(engine::SplitSepaStr("Box 1 2"), 0);
}

TEST(FormLines, CrLfLoneLfAndOverLong) {
  std::string image = "a b\r\nc\nd\r\n" + std::string(511, 'z') + "\r\nlast";
  char line[engine::kMaxFormLine + 1];
  bool too_long = false;
  size_t pos = 0;
  std::vector<std::string> lines;
  std::vector<bool> flags;
  // Each call returns where the next line starts, which ends the loop after "last" although no
  // line end follows it.
  while (pos < image.size()) {
    pos = engine::GetFormLine(image.data(), image.size(), pos, line, &too_long);
    lines.push_back(line);
    flags.push_back(too_long);
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a b");
  EXPECT_EQ(lines[1], "c");
  EXPECT_EQ(lines[2], "d");
  // The 511th byte is dropped and does not become a line of its own, as the count of five shows.
  EXPECT_EQ(lines[3].size(), 510u);
  EXPECT_TRUE(flags[3]);
  EXPECT_FALSE(flags[2]);
  EXPECT_EQ(lines[4], "last");
  // Exactly 510 bytes is still a line.
  std::string ok(510, 'y');
  engine::GetFormLine(ok.data(), ok.size(), 0, line, &too_long);
  EXPECT_FALSE(too_long);
}

}  // namespace
