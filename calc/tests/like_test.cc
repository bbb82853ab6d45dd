// LIKE over Shift-JIS text, with its one-way rule for stars and its escapes.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace calctest {
namespace {

class LikeTest : public CoreTest {};

TEST_F(LikeTest, Patterns) {
  const std::string a = "\x82\xA0", i = "\x82\xA2";  // two double-byte characters
  // "\x95\x5C" has the backslash code as its trail byte.
  const std::string hyo = "\x95\x5C";
  // The text after a star is taken at its first occurrence, with no second try further on: "*a"
  // finds the second letter of "banana", and the rest left over makes it fail. A question mark
  // stands for one character, not one byte. An escape at the very end of a pattern is ignored, and
  // a trail byte equal to the backslash is not an escape.
  struct {
    std::string text, pattern;
    bool match;
  } cases[] = {
      {"abc", "abc", true},
      {"ab", "abc", false},
      {"abcd", "abc", false},
      {"ABC", "abc", false},
      {"", "", true},
      {"a", "", false},
      {"", "*", true},
      {"anything", "*", true},
      {"a", "?", true},
      {"", "?", false},
      {"ab", "?", false},
      {a + i, "??", true},
      {a + i, "?", false},
      {"abc", "ab*", true},
      {"abc", "*b*", true},
      {"apple", "a*e", true},
      {"banana", "*a", false},
      {"apple", "a*p", false},
      {"banana", "b*", true},
      {"", "*?", false},
      {"x", "*?", true},
      {"xyz", "*?", true},
      {"a*", "a\\*", true},
      {"ab", "a\\*", false},
      {"ab", "ab\\", true},
      {"a?c", "a\\?c", true},
      {"abc", "a\\?c", false},
      {hyo, hyo, true},
      {hyo + "x", hyo + "?", true},
      {a + "x" + i, a + "?" + i, true},
      {"abc", "a**c", true},
      {"abc", "*?*c", true},
      {a + i, "*" + i, true},
  };
  for (const auto& c : cases) {
    // Passing both as fields keeps backslashes and stars clear of the formula's own literal
    // syntax.
    cb.fields["s"] = Text(c.text);
    cb.fields["p"] = Text(c.pattern);
    EXPECT_EQ(Value("LIKE(s, p)"), c.match ? "B:1" : "B:0") << c.text << " ~ " << c.pattern;
  }
}

TEST_F(LikeTest, PatternsBeyondTheAreas) {
  std::string many;
  for (int k = 0; k < 8; ++k) many += "a*";  // 16 segments: no room in the list
  cb.fields["s"] = Text("aaaaaaaa");
  cb.fields["p"] = Text(many);
  // The text would fit the pattern, but one too long for the list counts as no match.
  EXPECT_EQ(Value("LIKE(s, p)"), "B:0");
  // Seven pairs, 14 segments, still fit.
  cb.fields["p"] = Text(many.substr(0, 14));
  EXPECT_EQ(Value("LIKE(s, p)"), "B:1");
  cb.fields["s"] = Text(std::string(510, 'a'));
  // The question marks use 500 of the 510 letters, the star takes none and the last ten match the
  // rest.
  cb.fields["p"] = Text(std::string(500, '?') + "*" + std::string(10, 'a'));
  EXPECT_EQ(Value("LIKE(s, p)"), "B:1");
}

}  // namespace
}  // namespace calctest
