// The stack file line format: ordinary text is written as it is (one line, LF), and a text
// holding LF, CR or the escape byte comes back whole.
#include "engine/stack.h"

#include <gtest/gtest.h>

namespace {

struct LineCase {
  const char* name;
  std::string text;
  std::string line;
};

TEST(StackFileTest, LinesKeepEveryByte) {
  const LineCase cases[] = {
      {"plain", "ABC 123", "ABC 123\n"},
      {"empty", "", "\n"},
      {"Shift-JIS with a backslash trail byte", "\x95\x5C\x8E\xA6", "\x95\x5C\x8E\xA6\n"},
      {"backslash stays", "a\\nb", "a\\nb\n"},
      {"LF", "a\nb", "a\x7Fnb\n"},
      {"CR at the end", "ab\r", "ab\x7Fr\n"},
      {"escape byte", "\x7F", "\x7F\x7F\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine::EncodeStackLine(c.text), c.line);
    auto back = engine::DecodeStackFile(c.line);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], c.text);
  }
}

TEST(StackFileTest, ReadsFilesOfOtherWriters) {
  // CR LF line ends lose the CR; a last line without LF counts; an unknown escape stays.
  EXPECT_EQ(engine::DecodeStackFile("a\r\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(engine::DecodeStackFile("\x7Fq\n\x7F"), (std::vector<std::string>{"\x7Fq", "\x7F"}));
  EXPECT_EQ(engine::DecodeStackFile("\n\n"), (std::vector<std::string>{"", ""}));
}

TEST(StackFileTest, FileNames) {
  EXPECT_EQ(engine::StackFilePath("/tmp/st", 7), "/tmp/st/PAGESTK.007");
  EXPECT_EQ(engine::StackFilePath("/tmp/st\\", 123), "/tmp/st/PAGESTK.123");
}

}  // namespace
