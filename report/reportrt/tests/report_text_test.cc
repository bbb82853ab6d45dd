// The report engine's text routines and setting parsers, called directly.
#include <gtest/gtest.h>

#include <cstring>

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
}

// A path takes from the reference only the parts it lacks; a trail byte 0x5C ("\x95\x5C" is
// one character) never splits a folder from a name.
TEST(Text, CompletePathFillsTheMissingParts) {
  struct Case {
    const char* reference;
    const char* path;
    const char* completed;
  } cases[] = {
      {"/forms/main.frm", "banner", "/forms/banner.frm"},
      {"/forms/main.frm", "banner.ban", "/forms/banner.ban"},
      {"/forms/main.frm", "/other/banner", "/other/banner.frm"},
      {"C:\\FORMS\\MAIN.FRM", "B", "C:\\FORMS\\B.FRM"},
      {"/forms/main.frm", "\x95\x5C", "/forms/\x95\x5C.frm"},
      {"/forms/main.frm", "\x95\x5C.ban", "/forms/\x95\x5C.ban"},
      {"/f\x95\x5C/main.frm", "b", "/f\x95\x5C/b.frm"},
      {"/forms/\x95\x5C.frm", "b", "/forms/b.frm"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletePath(c.reference, c.path), c.completed) << c.path;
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

// Number texts of the double build: a field's text is printf's "%.*f" with the zeros cut, the
// formula library's answer printf's "%.16e" (which it reads back exactly), a text read in is
// strtod's number; whole numbers take a shorter road than printf, so they are among the rows.
TEST(Text, NumberTextsAreWhatPrintfWritesAndStrtodReads) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {1234, 6, "1234"},
      {-0.0, 6, "0"},
      {-5, 6, "-5"},
      {365680.0 / 150, 6, "2437.866667"},
      {0.5, 6, "0.5"},
      {999999999999999.0, 6, "999999999999999"},
      {1e15, 6, "1000000000000000"},
      {1e20, 6, "100000000000000000000"},
      {-2.5e-7, 6, "0"},  // "-0.000000" with its zeros cut
      {1.0000005, 6, "1.000001"},
      {2.5, 0, "2"},  // printf rounds a tie to even
      {-0.4, 0, "0"},
      {3.5, 0, "4"},
      {0.1 + 0.2, 15, "0.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text);
  }
  // Texts in: plain digits take a shorter road than strtod, so both kinds are among the rows.
  for (const char* t : {"0", "-0", "12", "-500.25", "0.1", "123456789012345678901234567890",
                        "1.0000000000000002", "2.5e3", " 7", "0x10", "12abc", ".5", "-", ""}) {
    double want = strtod(t, nullptr), got = NumToDouble(NumFromText(t));
    EXPECT_EQ(memcmp(&want, &got, sizeof want), 0) << t;
  }
  for (double v : {0.0, -0.0, 1.0, -1.0, 1234.0, -98765.0, 999999999999999.0, 1e15, 1e16,
                   123456789012345.0, 0.1, -2437.8666666666667, 1e-300, 1e300, 7e22}) {
    char want[64];
    snprintf(want, sizeof want, "%.16e", v);
    EXPECT_EQ(NumAnswer(NumFromDouble(v)), want) << v;
  }
}

}  // namespace
}  // namespace rrt
