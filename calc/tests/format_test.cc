// FORMAT and FORMAT2 against the table of the edit-format rules, plus the settings that
// change them (minus marks, MinusZero, BIRCH) and the limits of the layout.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace calctest {
namespace {

class FormatTest : public CoreTest {
 protected:
  std::string Fmt(const char* fn, double v, const std::string& pic) {
    cb.fields["v"] = Double(v);
    return Value(std::string(fn) + "(v, \"" + pic + "\")");
  }
};

const std::string kTri = "\x81\xA3";  // the built-in minus mark
const std::string kYen = "\x89\x7E";  // a double-byte literal

TEST_F(FormatTest, RuleTable) {
  struct {
    const char* fn;
    double value;
    std::string picture, result;
  } rows[] = {
      {"FORMAT", 1234.5, "ZZZ,ZZ9.99", "  1,234.50"},
      {"FORMAT", -1234.5, "ZZZ,ZZ9.99", " -1,234.50"},
      {"FORMAT", 0, "ZZZ,ZZ9.99", "      0.00"},
      {"FORMAT", 0.5, "ZZ9.99", "  0.50"},
      {"FORMAT", -0.5, "ZZ9.99", " -0.50"},
      {"FORMAT", -0.5, "ZZ.99", "-0.50"},
      {"FORMAT", 1234567, "ZZZ,ZZ9", "*34,567"},
      {"FORMAT", 1234, "ZZ9", "*34"},
      {"FORMAT", 12, "9999", "0012"},
      {"FORMAT", -12, "9999", "-012"},
      {"FORMAT", -12, "9,999", " -012"},
      {"FORMAT", 12, "$ZZZZ9", "   $12"},
      {"FORMAT", -12, "$ZZZZ9", " $-12"},
      {"FORMAT", -12, "ZZZZ9", "  -12"},
      {"FORMAT", -12, kTri + "ZZZ9", kTri + "12"},
      {"FORMAT2", -12, kTri + "ZZZ9", kTri + "  12"},
      {"FORMAT", -12, "-ZZZ9", "-  12"},
      {"FORMAT", 12, "-ZZZ9", "  12"},
      {"FORMAT2", 12, "-ZZZ9", "   12"},
      {"FORMAT", 1.005, "9.99", "1.00"},
      {"FORMAT", 0.285, "9.99", "0.28"},
      {"FORMAT", 0.285, "9.999", "0.285"},
      {"FORMAT", 2.5, "9", "2"},
      {"FORMAT", 12.3, "ZZ9.9Z", " 12.3 "},
      // The rule table lists "four blanks" here; a six-byte picture lays out six bytes: the
      // point and both suppressed decimals are blanks.
      {"FORMAT", 12, "ZZ9.ZZ", " 12   "},
      {"FORMAT", 5, "ABC", "ABC"},
      {"FORMAT", 12, kYen + "ZZ9", kYen + " 12"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Fmt(r.fn, r.value, r.picture), "C:" + r.result)
        << r.fn << " " << r.value << " " << r.picture;
}

TEST_F(FormatTest, MorePictures) {
  struct {
    const char* fn;
    double value;
    std::string picture, result;
  } rows[] = {
      {"FORMAT", 1234.5, "9999P99", "1234.50"},
      {"FORMAT", 1234.5, "9999V99", "123450"},
      {"FORMAT", 12, "ZZP", "12."},
      {"FORMAT", 12, "Z,ZZ9", "   12"},
      {"FORMAT", 12345, "Z,ZZ9", "*,345"},
      {"FORMAT", 7, "(ZZ9)", "(  7)"},
      {"FORMAT", 7, "ZZ9" + kYen, "  7" + kYen},
      // Under "9" the minus text takes the place of as many digits as it has bytes; a digit
      // other than a leading "0" that it displaces is cut, and shows the overflow mark as a
      // number too wide does ("*" then moved to the front).
      {"FORMAT", -1234, "9999", "*-34"},
      {"FORMAT", -99, "99", "*-"},
      {"FORMAT", -5, "9", "*"},  // no digit position left: the mark stands for the minus
      {"FORMAT", -9, "99", "-9"},
      {"FORMAT", -12345, "9999", "*-45"},  // too wide before the minus took its place
      {"FORMAT", -1234, "9,999", "* -34"},
      {"FORMAT", -12, kTri + "9999", kTri + "12"},
      {"FORMAT", -123, kTri + "9999", "*" + kTri + "3"},
      {"FORMAT", -5, kTri + "99", "* "},
      {"FORMAT", -5, "-9", "-5"},  // the minus written by "-" takes no digit position
      {"FORMAT", 0.07, ".99", ".07"},
      {"FORMAT", -0.07, "Z.99", "-.07"},
      {"FORMAT", 0.5, "ZZ9.Z9", "  0.50"},
      {"FORMAT", 3, "9.9Z", "3.0 "},
      // A double-byte literal whose trail byte is "Z" or "\" stays a literal.
      {"FORMAT", 12, "\x83\x5AZZ9", "\x83\x5A 12"},
      {"FORMAT", 12, "\x95\x5CZZ9", "\x95\x5C 12"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(Fmt(r.fn, r.value, r.picture), "C:" + r.result)
        << r.fn << " " << r.value << " " << r.picture;
  // Values that are not numbers.
  cb.fields["s"] = Text("12.5");
  EXPECT_EQ(Value("FORMAT(s, \"ZZ9.9\")"), "C: 12.5");
  cb.fields["e"] = Text("");
  EXPECT_EQ(Value("FORMAT(e, \"ZZ9\")"), "C:  0");
  EXPECT_EQ(Value("FORMAT2(e, \"ZZ9\")"), "C:");
  EXPECT_EQ(Value("FORMAT(1 < 2, \"9\")"), "C:1");
  EXPECT_EQ(Value("FORMAT(CTOD(\"20010203\"), \"9999/99/99\")"), "C:2001/02/03");
  // A picture too long for the 256-byte layout area.
  EXPECT_EQ(Status("FORMAT(1, \"9" + std::string(300, 'x') + "\")"), 1004);
  EXPECT_EQ(Status("FORMAT(1, \"" + std::string(100, 'x') + "9\")"), 1004);
  // At most 63 bytes are held back before the number, whatever picture byte ends them.
  for (const char* after : {"9", ".9", "."}) {
    EXPECT_EQ(Status("FORMAT(1, \"" + std::string(64, 'x') + after + "\")"), 1004) << after;
    EXPECT_EQ(Value("FORMAT(1, \"" + std::string(63, 'x') + after + "\")").substr(0, 65),
              "C:" + std::string(63, 'x'))
        << after;
  }
}

TEST_F(FormatTest, Settings) {
  Ini("[Vuzed]\nMinusMark=\"\x81\xA2\",\"\x81\xA3\"\nMinusZero=True\n[ReportWriter]\nBIRCH=1\n");
  EXPECT_EQ(Fmt("FORMAT", -12, "\x81\xA2ZZZ9"),
            "C:\x81\xA2"
            "12");
  EXPECT_EQ(Fmt("FORMAT", -0.001, "Z9.99"), "C:-0.00");
  cb.fields["s"] = Text("  \x81\x40 ");
  EXPECT_EQ(Value("FORMAT2(s, \"ZZ9\")"), "C:");
  cb.fields["s"] = Text("5 ");
  EXPECT_EQ(Value("FORMAT2(s, \"ZZ9\")"), "C:  5");
  // A one-byte mark is that byte and a NUL, compared two bytes at a time: in front of a
  // digit position it is literal text. A two-byte mark of single bytes is one mark.
  Ini("[Vuzed]\nMinusMark=A,CR\n");
  EXPECT_EQ(Fmt("FORMAT", -12, "AZZZ9"), "C:A -12");
  EXPECT_EQ(Fmt("FORMAT2", -12, "AZZZ9"), "C:A -12");
  EXPECT_EQ(Fmt("FORMAT", -12, "CRZZZ9"), "C:CR12");
  EXPECT_EQ(Fmt("FORMAT2", 12, "CRZZZ9"), "C:    12");
}

// The debug lines: the picture, the scan, the digit routine's two lines, the value as laid
// out and the result.
TEST_F(FormatTest, DebugLines) {
  static std::vector<std::string> lines;
  lines.clear();
  fcl::G().sink = [](const char* text, int level) {
    lines.push_back(std::to_string(level) + " " + text);
  };
  fcl::G().debug = true;
  EXPECT_EQ(Fmt("FORMAT", -1234.5, "ZZZ,ZZ9.99"), "C: -1,234.50");
  fcl::G().debug = false;
  fcl::G().sink = nullptr;
  const std::string f = "[Format\x8A\xD6\x90\x94] ";
  std::vector<std::string> want = {
      "4 " + f + "\x8F\x91\x8E\xAE=[ZZZ,ZZ9.99]\r\n",
      "4 " + f + "Search=[2], Shou=[2], Sei=[6]\r\n",
      "4 [_fcvt2\x8A\xD6\x90\x94] Val=[-1.234500E+03], Digit=[2]\r\n",
      "4           DestValue[123450] Sign[1] Dec[4]\r\n",
      "4 " + f + "Val=[-1234.500000], fcvt=[123450], Dec=[4], Sign=[1]\r\n",
      "4 " + f + "Ret=[ -1,234.50 (C)]\r\n",
  };
  EXPECT_EQ(lines, want);
}

}  // namespace
}  // namespace calctest
