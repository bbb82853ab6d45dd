// String modes and the mode-aware string functions, through the exports.
#include <gtest/gtest.h>

#include <cstring>

#include "report/recordstore.h"

namespace {

class StrMode : public ::testing::Test {
 protected:
  void TearDown() override { DslStrMode(0); }
};

TEST_F(StrMode, BlankPadded) {
  EXPECT_EQ(32, DslStrMode(0));
  EXPECT_EQ(2, DslStrLen("AB  "));
  EXPECT_EQ(2, DslStrLen("AB\x81\x40"));  // the double-byte blank does not count
  EXPECT_EQ(4, DslStrLen("AB\x82\xA0 "));
  EXPECT_EQ(1, DslStrLenZ("A\x82\xA0", 2));  // a lead byte without its trail ends the scan
  EXPECT_EQ(0, DslStrCmp("AB", "AB   "));
  EXPECT_EQ(1, DslStrCmp("AB", "AB\t"));  // 9 is below the blank
  EXPECT_EQ(-1, DslStrCmp("AB", "ABC"));
  EXPECT_EQ(-1, DslStrCmp("AB\t", "AB"));
  EXPECT_EQ(1, DslStrCmp("ABC", "AB"));
  EXPECT_EQ(1, DslStrCmp("\xA1", "A"));  // unsigned bytes
  char d[6];
  DslStrCpyZ(d, 6, "ABC  ", 5);
  EXPECT_EQ(0, memcmp(d, "ABC   ", 6));
  // The fault: a cut at the destination length split a double-byte character.
  DslStrCpyZ(d, 4, "AB\x82\xA0", 4);
  EXPECT_EQ(0, memcmp(d, "AB\x82\xA0", 4));
  DslStrCpyZ(d, 3, "AB\x82\xA0", 4);
  EXPECT_EQ(0, memcmp(d, "AB ", 3));
}

TEST_F(StrMode, ZeroTerminated) {
  EXPECT_EQ(0, DslStrMode(1));
  EXPECT_EQ(4, DslStrLen("AB  "));
  char field[6] = {'A', 'B', 'C', 0, 0, 0};
  EXPECT_EQ(0, DslStrCmpZ(field, 6, "ABC", 2147483647));
  EXPECT_EQ(-1, DslStrCmpZ("AB", 2, "ABC", 3));
  char d[5];
  DslStrCpyZ(d, 5, "ABCDEFG", 7);
  EXPECT_EQ(0, memcmp(d, "ABCDE", 5));
  DslStrCpyZ(d, 5, "AB", 2);
  EXPECT_EQ(0, memcmp(d, "AB\0\0\0", 5));
  DslStrCpyZ(d, 3, "A\x82\xA0", 3);
  EXPECT_EQ(0, memcmp(d, "A\x82\xA0", 3));
  DslStrCpyZ(d, 2, "A\x82\xA0", 3);
  EXPECT_EQ(0, memcmp(d, "A\0", 2));
}

TEST_F(StrMode, TypeNames) {
  EXPECT_EQ(10, DslGetTypeID("long"));
  EXPECT_EQ(0, DslGetTypeID("Group"));
  EXPECT_EQ(-1, DslGetTypeID("INT"));
  EXPECT_EQ(-1, DslGetTypeID(nullptr));
  EXPECT_STREQ("ULONG", DslGetTypeName(11));
  EXPECT_EQ(nullptr, DslGetTypeName(12));
  EXPECT_EQ(nullptr, DslGetTypeName(-1));
}

}  // namespace
