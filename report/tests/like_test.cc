// Like: table cases (the backtracking fault, double-byte texts), then thousands of generated
// patterns against Python's fnmatch as reference matcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "python_cases.h"
#include "report/recordstore.h"

namespace {

TEST(Like, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    int match;
  } cases[] = {
      {"A*", "ABC", 1}, {"A*", "BAC", 0}, {"*A", "CBA", 1}, {"*A", "CAB", 0},
      {"?B*", "ABCD", 1}, {"?B*", "BACD", 0}, {"A?", "AB", 1}, {"A?", "ABC", 0},
      {"", "", 1}, {"", "A", 0}, {"*", "", 1}, {"*X?", "AXB", 1}, {"*X?", "AXBC", 0},
      // The fault: no backtracking, so a first "A" that leads nowhere ended the match.
      {"*A?C*", "AxAyC", 1}, {"*AB*AB", "ABxABxAB", 1}, {"A*B*C", "AxxBxxBxC", 1},
      {"a*", "ABC", 0},  // case matters
      // A double-byte character is two bytes for "?"; a literal after "*" never starts on
      // its trail byte ("\x82\x41" is one character whose second byte is "A").
      {"??", "\x82\xA0", 1}, {"?", "\x82\xA0", 0}, {"*A", "\x82\x41", 0}, {"*A", "\x82\x41" "A", 1},
      {"?A", "\x82\x41", 1}, {"*\x82\xA0*", "x\x82\xA0y", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.match, Like(c.pattern, c.text)) << c.pattern << " / " << c.text;
  EXPECT_EQ(0, Like(nullptr, "A"));
}

TEST(Like, AgreesWithFnmatch) {
  std::string all = RunReferenceScript("like_reference.py");
  std::istringstream lines(all);
  std::string line;
  int cases = 0, failures = 0;
  while (std::getline(lines, line)) {
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    std::string pattern = line.substr(0, a), text = line.substr(a + 1, b - a - 1);
    int expected = line[b + 1] - '0';
    ++cases;
    if (Like(pattern.c_str(), text.c_str()) != expected && ++failures <= 20)
      ADD_FAILURE() << "pattern [" << pattern << "] text [" << text << "] expected " << expected;
  }
  EXPECT_GE(cases, 3000);
  EXPECT_EQ(0, failures);
}

}  // namespace
