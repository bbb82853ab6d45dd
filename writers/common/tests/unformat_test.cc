// Plain numbers from FORMAT( texts and the settings lists they use: one table of cases, the
// marks and pictures as the preview's key-in and the CSV writer's FieldUnformat meet them.
#include "writercommon/unformat.h"

#include <gtest/gtest.h>

#include "writercommon/lists.h"

namespace {

using Items = std::vector<std::string>;

TEST(Unformat, MinusMarkList) {
  // Eleven marks: the eleventh is dropped; each is cut to 2 bytes; quotes are dropped.
  Items marks = wc::ParseMinusMarks("\x81\xA3,\x81\xA2x,a,b,c,d,e,f,g,h,i");
  ASSERT_EQ(marks.size(), 10u);
  EXPECT_EQ(marks[0], "\x81\xA3");
  EXPECT_EQ(marks[1], "\x81\xA2");
  EXPECT_EQ(marks[9], "h");
  EXPECT_EQ(wc::ParseMinusMarks("\"\x81\xA3\",\"\x81\xA5\""), (Items{"\x81\xA3", "\x81\xA5"}));
  EXPECT_TRUE(wc::ParseMinusMarks("").empty());
}

TEST(Unformat, Cases) {
  const Items kDefault = {"\x81\xA3"};                           // ▲
  const Items kTwo = wc::ParseMinusMarks("\x81\xA3,\x81\xA5,a");  // ▲, ▼, a one-byte mark
  struct Case {
    const char* name;
    const char* value;
    const char* edit;
    const Items* marks;
    const char* want;
  };
  const Case cases[] = {
      {"MarkAndComma", "\x81\xA3" "1,234", "FORMAT(A,\"ZZ,ZZ9\")", &kDefault, "-1234"},
      {"BlanksAround", "  12,345  ", "FORMAT(A,\"ZZ,ZZ9\")", &kDefault, "12345"},
      // Two characters after the V: the last two digits are the fraction.
      {"ImpliedPoint", "12345", "FORMAT(A,\"ZZZV99\")", &kDefault, "123.45"},
      {"PointKept", "1234.5", "FORMAT(A,\"ZZZV99\")", &kDefault, "1234.5"},
      {"FractionBlanksAreZeros", "12 ", "FORMAT(A,\"ZV99\")", &kDefault, "1.20"},
      {"ShorterThanFraction", "5", "FORMAT(A,\"ZV99\")", &kDefault, "5"},
      {"NoComma", "12345", "FORMAT(A)V99", &kDefault, "12345"},
      {"NoFormat", "\x81\xA3" "7", "A*2", &kDefault, "-7"},
      {"SecondMark", "  \x81\xA5" "5", "", &kTwo, "-5"},
      // A one-byte mark is that byte and a NUL: it never matches before a digit, only as the
      // value's last byte (as FORMAT compares its marks with the picture).
      {"OneByteMarkNoMatch", "a9", "", &kTwo, "9"},
      {"OneByteMarkBeforeBlank", " a 9", "", &kTwo, "9"},
      {"OneByteMarkLast", "  a", "", &kTwo, "-"},
      {"SignKept", "-7", "", &kTwo, "-7"},
      {"MarkBeforeSign", "\x81\xA3-7", "", &kDefault, "-7"},
      {"CurrencyDropped", "\\1,000.50", "", &kDefault, "1000.50"},
      {"Empty", "", "FORMAT(A,\"ZV99\")", &kDefault, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wc::UnformatNumber(c.value, wc::FormatDecimals(c.edit), *c.marks), c.want)
        << c.name;
}

TEST(Unformat, Decimals) {
  EXPECT_EQ(wc::FormatDecimals("FORMAT(A,\"ZZV99\")"), 2);
  EXPECT_EQ(wc::FormatDecimals("FORMAT(A,ZZV999)"), 3);  // ends at ")"
  EXPECT_EQ(wc::FormatDecimals("FORMAT(A,ZZV9"), 1);     // ends at the end
  EXPECT_EQ(wc::FormatDecimals("FORMAT(A,\"ZZ9\")"), -1);
  EXPECT_EQ(wc::FormatDecimals("V99,FORMAT(A)"), -1);
}

}  // namespace
