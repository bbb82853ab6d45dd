// The report engine's text routines and setting parsers, called directly.
#include <gtest/gtest.h>

#include "engine.h"

namespace rrt {
namespace {

std::string Hex(const std::string& table) {
  std::string out;
  for (unsigned char c : table) {
    char b[4];
    snprintf(b, sizeof b, c >= 'A' && c <= 'Z' ? "%c" : "%02X", c);
    out += b;
    out += ' ';
  }
  return out;
}

TEST(Delimiters, ItemsKindsAndStrayCharacters) {
  struct Case {
    const char* text;
    const char* table;  // entries: kind letter, bytes, 00; then the closing 00
  } cases[] = {
      {"2C, /0D0A, 09/", "C 2C 00 N 0D 0A 00 P 09 00 00 "},
      {"/0D0A/", "P 0D 0A 00 00 "},
      {"2", "00 "},         // a lone digit makes no byte, no entry
      {"2C3", "C 2C 00 00 "},  // the unpaired last digit is dropped
      // Characters that belong to no item are stepped over: the scan ends (it looped).
      {"XYZ", "00 "},
      {"2C;09", "C 2C 00 C 09 00 00 "},
      {"G2C", "C 2C 00 00 "},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ParseDelimiters(c.text)), c.table) << c.text;
}

TEST(Settings, IgnoredErrorsAndMarkers) {
  std::string many;
  for (int i = 1; i <= 40; ++i) many += "-" + std::to_string(i) + ",";
  EXPECT_EQ(ParseIgnoredErrors(many).size(), 31u);
  EXPECT_EQ(ParseIgnoredErrors(" -5, 3, x, 0,-7"), (std::vector<int>{-5, -7}));
  std::string h, t;
  ParseAttributeMarker("<<  >>", &h, &t);
  EXPECT_EQ(h, "<<");
  EXPECT_EQ(t, ">>");
  ParseAttributeMarker("{{", &h, &t);
  EXPECT_EQ(h, "{{");
  EXPECT_EQ(t, "");
}

TEST(Text, TrimUpperCutAndNumbers) {
  std::string s = "   ";
  EXPECT_EQ(TrimBlanks(s, true), 0);
  s = "\x81\x40" "A\x82\x40";  // a full-width blank, then "A" and a character ending in 0x40
  TrimBlanks(s, true);
  EXPECT_EQ(s, "A\x82\x40");
  EXPECT_EQ(UpperCase("ab\x82\x61" "c"), "AB\x82\x61" "C");  // a trail byte is no letter
  EXPECT_EQ(MbcsSafeLength("ab\x82\xA0", 4, 3), 2);
  EXPECT_EQ(FormatNumber(12.5, 6), "12.5");
  EXPECT_EQ(FormatNumber(3, 6), "3");
  EXPECT_EQ(FormatNumber(-0.0000001, 6), "0");
  EXPECT_EQ(CompletePath("/forms/main.frm", "banner"), "/forms/banner.frm");
}

// Pieces as text: "|" between pieces.
std::string Split(std::string text, std::vector<int> widths, bool expands,
                  const char* delimiters = "") {
  std::string table = ParseDelimiters(delimiters);
  auto p = SplitLinkedText(text, widths, expands, table);
  std::string out;
  for (size_t i = 0; i < p.size(); ++i)
    out += (i ? "|" : "") + text.substr(p[i].start, p[i].end - p[i].start);
  return out;
}

TEST(LinkFields, SplitTable) {
  // Longer than the chain: the rest is dropped.
  EXPECT_EQ(Split("ABCDEFGHIJ", {3, 3}, false), "ABC|DEF");
  // An expanding last member takes what is left.
  EXPECT_EQ(Split("ABCDEFGHIJ", {3, 3}, true), "ABC|DEFGHIJ");
  // A double-byte character that would straddle a boundary moves whole.
  EXPECT_EQ(Split("AB\x82\xA0" "CD", {3, 4}, false), "AB|\x82\xA0" "CD");
  // Kinds: C removed, N ends the piece, P begins the next.
  EXPECT_EQ(Split("AB,CD", {4, 4}, false, "2C"), "AB|CD");
  EXPECT_EQ(Split("AB,CD", {4, 4}, false, "/2C"), "AB,|CD");
  EXPECT_EQ(Split("AB,CD", {4, 4}, false, "2C/"), "AB|,CD");
  // A delimiter right at a piece boundary starts the next segment in a new piece.
  EXPECT_EQ(Split("ABC,DE", {3, 3, 3}, false, "2C"), "ABC|DE|");
}

}  // namespace
}  // namespace rrt
