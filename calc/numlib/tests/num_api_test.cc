// The flat interface over all six kinds: selection, sizes, the NumToStr rules, the number
// extent of NumFromStr, the integer and fixed-point kinds' rounding and range, the kind
// tables that keep their kind whatever another caller selects, and null arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "numlib/numlib.h"
#include "platform/export.h"

namespace {

std::vector<std::string> g_log;

}  // namespace

// numlib's log lines go to KyDebugPrint when the process has one: this test program is
// that process (linked with -rdynamic so the library finds it).
extern "C" PAXMERE_EXPORT void KyDebugPrint(const char* text, int level) {
  g_log.push_back(std::to_string(level) + " " + text);
}

namespace {

struct alignas(16) Value {
  unsigned char b[NUM_VALUE_MAX];
};

Value Read(const char* s) {
  Value v;
  NumFromStr(&v, s);
  return v;
}
std::string Text(const Value& v, int width = -1, int decimals = -1) {
  char b[NUM_TEXT_MAX];
  return NumToStr(&v, b, width, decimals);
}

TEST(NumSetup, SelectsKindAndSize) {
  struct Case {
    int asked, kind, size;
  } cases[] = {{0, 0, 8},  {1, 1, 10}, {2, 2, 8},  {3, 3, 8}, {4, 4, 8},
               {5, 5, 24}, {7, 0, 8},  {-1, 0, 8}, {6, 0, 8}};
  for (const auto& c : cases) {
    const NumKind* k = NumSetup(c.asked);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, c.kind) << c.asked;
    EXPECT_EQ(k->size, c.size) << c.asked;
    EXPECT_EQ(NumType(), c.kind);
    EXPECT_EQ(NumSize(), c.size);
    EXPECT_EQ(NumKindApi(c.asked)->kind, c.kind);
    EXPECT_EQ(NumKindApi(c.asked)->size, c.size);
  }
}

TEST(NumIsZero, IsAllBitsSetForZeroInEveryKind) {
  for (int kind = 0; kind <= 5; kind++) {
    NumSetup(kind);
    Value z, one;
    NumZero(&z);
    NumFromInt(&one, 1);
    EXPECT_EQ(NumIsZero(&z), -1) << kind;
    EXPECT_EQ(NumIsZero(&one), 0) << kind;
    // Division by zero gives 0 in every kind.
    NumDiv(&one, &z);
    EXPECT_EQ(NumIsZero(&one), -1) << kind;
  }
}

// What each kind writes with Width -1 / Decimals -1 after reading a text, and with Width 1.
TEST(BinaryKinds, ReadAndWrite) {
  struct Case {
    int kind;
    const char* text;
    int result;
    const char* plain;
    const char* exact;
  } cases[] = {
      {0, "1.5", 1, "1.5", "1.5"},
      {0, "0.1", 1, "0.1", "0.1"},
      {0, "1e20", 1, "1E+20", "1E+0020"},
      {0, "-1.5e-7", 1, "-1.5E-07", "-1.5E-0007"},
      {0, "12abc", 1, "12", "12"},
      {0, "abc", 0, "0", "0"},
      {0, "0x10", 1, "0", "0"},  // hex is no number text here
      {0, "inf", 0, "0", "0"},
      {1, "2.5", 1, "2.5", "2.5"},
      {1, "1e4000", 1, "1E+4000", "1E+4000"},
      {2, "2.5", 1, "2", "2"},  // ties to even
      {2, "3.5", 1, "4", "4"},
      {2, "-7.7", 1, "-8", "-8"},
      {2, "1e30", 1, "9.22337203685478E+18", "9.22337203685478E+0018"},  // held at Max
      {3, "1.25", 1, "1.25", "1.25"},
      {3, "0.00005", 1, "0", "0"},  // half a unit, ties to even
      {3, "0.00015", 1, "0.0002", "0.0002"},
      {3, "-123.4567", 1, "-123.4567", "-123.4567"},
      {3, "922337203685477.5807", 1, "922337203685478", "922337203685478"},
      {4, "2.5e-2", 1, "0.025", "0.025"},
  };
  for (const auto& c : cases) {
    NumSetup(c.kind);
    Value v;
    EXPECT_EQ(NumFromStr(&v, c.text) != 0, c.result != 0) << c.kind << " " << c.text;
    EXPECT_EQ(Text(v), c.plain) << c.kind << " " << c.text;
    EXPECT_EQ(Text(v, 1, 0), c.exact) << c.kind << " " << c.text;
  }
}

TEST(BinaryKinds, ArithmeticRoundsAndHoldsTheRange) {
  struct Case {
    int kind;
    const char* a;
    void (*op)(void*, const void*);
    const char* b;
    const char* want;
  } cases[] = {
      {0, "0.1", NumAdd, "0.2", "0.3"},  // 15 digits hide the binary error
      {2, "7", NumDiv, "2", "4"},
      {2, "5", NumDiv, "2", "2"},
      {2, "-5", NumDiv, "2", "-2"},
      {2, "9223372036854775807", NumAdd, "1", "9.22337203685478E+18"},
      {3, "1.5", NumMul, "1.5", "2.25"},
      {3, "1", NumDiv, "3", "0.3333"},
      {3, "2", NumDiv, "3", "0.6667"},
      {3, "0.0001", NumMul, "0.5", "0"},
      {4, "10", NumSub, "0.0001", "9.9999"},
  };
  for (const auto& c : cases) {
    NumSetup(c.kind);
    Value a = Read(c.a), b = Read(c.b);
    c.op(&a, &b);
    EXPECT_EQ(Text(a), c.want) << c.kind << " " << c.a << " " << c.b;
  }
  NumSetup(3);
  Value x = Read("-2.5");
  NumInt(&x);
  EXPECT_EQ(Text(x), "-2");
  x = Read("-2.5");
  NumFrac(&x);
  EXPECT_EQ(Text(x), "-0.5");
  NumMin(&x);
  int64_t raw;
  std::memcpy(&raw, x.b, 8);
  EXPECT_EQ(raw, INT64_MIN);
  NumSetup(2);
  NumMin(&x);
  std::memcpy(&raw, x.b, 8);
  EXPECT_EQ(raw, -INT64_MAX);
  NumSetup(0);
  NumMin(&x);
  EXPECT_EQ(Text(x), "4.94065645841247E-324");
  NumMax(&x);
  EXPECT_EQ(Text(x), "1.7E+308");
  NumSetup(1);
  NumMax(&x);
  EXPECT_EQ(Text(x), "1.1E+4932");
}

// The post-processing of Width <= 0 on kind 0 texts; an exponent form is left whole.
TEST(NumToStr, RulesOnFloatingPointTexts) {
  NumSetup(0);
  struct Case {
    const char* text;
    int width, decimals;
    const char* want;
  } cases[] = {
      {"1.5", 0, 2, "1.50"},  {"1.5", 0, 0, "1"},          {"1.5", -1, 3, "1.5"},
      {"2", 0, 3, "2.000"},   {"2", -1, 3, "2"},           {"1.234", 0, 1, "1.2"},
      {"-0.4", 0, 0, "0"},    {"1.5e20", 0, 0, "1.5E+20"}, {"1.5e20", 0, 2, "1.5E+20"},
      {"100", -1, -1, "100"}, {"1.5", 1, 0, "1.5"},
      // A negative zero is written 0 whatever the width.
      {"-0", 1, 0, "0"},      {"-0.0", 1, -1, "0"},        {"-0", 0, 0, "0"},
  };
  for (const auto& c : cases) {
    Value v = Read(c.text);
    EXPECT_EQ(Text(v, c.width, c.decimals), c.want)
        << c.text << " " << c.width << " " << c.decimals;
  }
  // Padding stops at the buffer size every caller is told to provide.
  Value v = Read("1");
  EXPECT_EQ(Text(v, 0, 5000).size(), size_t{NUM_TEXT_MAX - 1});
}

TEST(NumToStr, NullBufferIsTheLibrarysOwn) {
  NumSetup(5);
  Value v = Read("42");
  char* a = NumToStr(&v, nullptr, -1, -1);
  EXPECT_STREQ(a, "42");
  v = Read("7");
  EXPECT_EQ(NumToStr(&v, nullptr, -1, -1), a);
  EXPECT_STREQ(a, "7");
}

// The number's whole extent is read, however long: cut at 511 characters, this text would
// read as 1E510, far from its value 10.
TEST(NumFromStr, ReadsTheWholeExtent) {
  NumSetup(5);
  std::string text = "1" + std::string(520, '0') + "E-519";
  Value v;
  EXPECT_EQ(NumFromStr(&v, text.c_str()), 1);
  EXPECT_EQ(Text(v), "10");
  NumSetup(0);
  NumFromStr(&v, text.c_str());
  EXPECT_EQ(Text(v), "10");
}

// Integer digits dropped on reading are reported in the log, not only in a result that the
// decimal formula library does not check.
TEST(NumFromStr, DroppedDigitsAreLogged) {
  NumSetup(5);
  g_log.clear();
  Value v;
  EXPECT_EQ(NumFromStr(&v, "12345678901234567890123456789012345678901234567"), 0);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(
      g_log[0],
      "4 numlib: integer digits dropped reading [12345678901234567890123456789012345678901234567]");
  EXPECT_EQ(NumFromStr(&v, "1.00000000000000000000000000000000000000000001"),
            1);  // only a fraction
  EXPECT_EQ(g_log.size(), 1u);
}

// A caller holding the kind-5 table gets decimal results whatever another caller selects,
// and its null-buffer texts are not overwritten by the other's.
TEST(NumKindApi, KeepsItsKindWhateverAnotherCallerSelects) {
  const NumApi* dec = NumKindApi(5);
  NumSetup(5);
  Value a, b;
  dec->FromStr(&a, "0.1");
  dec->FromStr(&b, "0.2");
  NumSetup(0);  // another user of the library, as the report writer may
  dec->Add(&a, &b);
  char* mine = dec->ToStr(&a, nullptr, 1, -1);
  EXPECT_STREQ(mine, "3000E-4");
  Value d = Read("2.5");
  char* theirs = NumToStr(&d, nullptr, -1, -1);
  EXPECT_STREQ(theirs, "2.5");
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "3000E-4");
  EXPECT_EQ(NumType(), 0);
  EXPECT_EQ(dec->CompInt(&a, 0), 1);
  dec->Dec(&a, 1);
  dec->Frac(&a);
  EXPECT_STREQ(dec->ToStr(&a, nullptr, -1, -1), "-0.7");
  // The table NumSetup returned is that kind's for good too.
  const NumKind* k5 = NumSetup(5);
  NumSetup(2);
  EXPECT_EQ(k5->kind, 5);
  char buf[NUM_TEXT_MAX];
  EXPECT_STREQ(k5->ToStr(&b, buf, 1, 0), "2000E-4");
}

TEST(NullArguments, NeverCrash) {
  for (int kind = 0; kind <= 5; kind++) {
    NumSetup(kind);
    Value v = Read("1");
    char buf[NUM_TEXT_MAX] = "x";
    EXPECT_STREQ(NumToStr(nullptr, buf, 0, 0), "");
    EXPECT_EQ(NumFromStr(nullptr, "1"), 0);
    NumFromStr(&v, nullptr);
    EXPECT_EQ(NumIsZero(&v), -1);
    NumAdd(nullptr, &v);
    NumAdd(&v, nullptr);
    NumSub(nullptr, nullptr);
    NumMul(&v, nullptr);
    NumDiv(nullptr, &v);
    NumCopy(nullptr, &v);
    NumCopy(&v, nullptr);
    NumFromInt(nullptr, 1);
    NumFromDbl(nullptr, 1);
    NumZero(nullptr);
    NumMin(nullptr);
    NumMax(nullptr);
    NumInc(nullptr, 1);
    NumDec(nullptr, 1);
    NumInt(nullptr);
    NumFrac(nullptr);
    EXPECT_EQ(NumComp(nullptr, &v), 0);
    EXPECT_EQ(NumCompInt(nullptr, 1), 0);
    EXPECT_EQ(NumIsZero(nullptr), 0);
  }
}

// Bytes that never were a decimal value read as some number, without running off an array:
// groups past the count (at most ten) do not count, a group above 9999 counts as 9999, and
// zero groups at either end are folded away. The counts at 4, 5, 8 and 9 sit at the edges of
// the words the groups are read in.
TEST(Garbage, DecimalBlocksReadAsTheirClampedGroups) {
  struct Case {
    uint8_t count, negative;
    int8_t exponent;
    std::vector<uint16_t> groups;
    const char* exact;
  } cases[] = {
      {1, 0, 0, {5, 7, 40000}, "5"},
      {2, 0, 0, {0, 3}, "3E4"},
      {2, 0, 127, {0, 3}, "3E512"},  // folded past the exponent byte: still read
      {3, 1, 0, {0, 0, 0}, "0"},
      {0, 1, 5, {9, 9}, "0"},
      {2, 1, -1, {12345, 1}, "-19999E-4"},
      {1, 0, 0, {0xFFFF}, "9999"},
      {2, 0, 0, {10000, 9999}, "99999999"},
      {4, 0, 0, {1, 2, 3, 4, 5}, "4000300020001"},
      {5, 0, 0, {1, 2, 3, 4, 5, 6}, "50004000300020001"},
      {8, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "80007000600050004000300020001"},
      {9, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "900080007000600050004000300020001"},
      {200, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "10000900080007000600050004000300020001"},
  };
  NumSetup(5);
  for (const auto& c : cases) {
    DecimalNumber d;
    std::memset(&d, 0, sizeof d);
    d.GroupCount = c.count;
    d.Negative = c.negative;
    d.Exponent = c.exponent;
    for (size_t i = 0; i < c.groups.size(); i++) d.Groups[i] = c.groups[i];
    char b[NUM_TEXT_MAX];
    EXPECT_STREQ(NumToStr(&d, b, 1, -1), c.exact) << c.exact;
    // Arithmetic sees that same value and stores it as the text reads, zeros above the count.
    Value sum = Read("0"), same = Read(c.exact);
    NumAdd(&sum, &d);
    EXPECT_EQ(std::memcmp(sum.b, same.b, sizeof(DecimalNumber)), 0) << c.exact;
  }
}

TEST(Garbage, DecimalBlocksAreClampedOnRead) {
  NumSetup(5);
  Value junk;
  std::memset(junk.b, 0xFF, sizeof junk.b);
  Value one = Read("1");
  NumAdd(&junk, &one);
  NumMul(&junk, &junk);
  NumDiv(&junk, &one);
  EXPECT_LT(Text(junk).size(), size_t{NUM_TEXT_MAX});
}

}  // namespace
