// The encoders: element counts, check characters, set choice and the postal code list.
#include <gtest/gtest.h>

#include "pattern.h"

namespace barlib {
namespace {

Pattern Enc(int type, const std::string& data, EncodeSettings s = {}) {
  Pattern p;
  EXPECT_EQ(Encode(type, data, s, &p), 0) << type << " " << data;
  return p;
}

TEST(Encode, ElementCountsFollowTheSymbology) {
  struct Case {
    int type;
    const char* data;
    size_t elements;
  } cases[] = {
      {0, "a1234a", 8 * 6 - 1},
      {1, "ABC", 10 * (3 + 2) - 1},
      {2, "ABC", 10 * (3 + 3) - 1},
      {3, "490123456789", 59},
      {4, "4901234", 43},
      {5, "123", 5 * 4 + 7},
      {5, "1234", 5 * 4 + 7},
      {6, "1234A", 6 * 5 + 13},  // start C, 12, 34, Code B, A
      {6, "1", 6 * 2 + 13},
      {6, "", 6 * 1 + 13},
      {6, ">F01", 6 * 3 + 13},
      {7, "01234567890", 59},
      {8, "123456", 33},
      {9, "1-2A", 133},
      {9, "", 133},
  };
  for (const Case& c : cases) EXPECT_EQ(Enc(c.type, c.data).codes.size(), c.elements) << c.data;
}

TEST(Encode, CheckCharactersAndTexts) {
  struct Case {
    int type;
    const char* data;
    const char* text;
    int check;
  } cases[] = {
      {1, "ABC", "*ABC*", 0},
      {2, "ABC", "*ABCX*", 'X'},  // (10 + 11 + 12) mod 43 = 33
      {2, "%", "*%%*", '%'},      // 42, the last value
      {0, "a1234a", "a1234a", 0},
      {5, "123", "0123", 0},
      {3, "490123456789", "4901234567894", '4'},
      {3, "4901234567894", "4901234567894", '0'},  // full form with the right digit
      {3, "4901234567895", "4901234567895", '9'},  // one above the right digit
      {4, "4901234", "49012347", '7'},
      {4, "49012347", "49012347", '0'},
      {7, "01234567890", "012345678905", '5'},
      {7, "1234567890", "012345678905", '5'},  // number system 0 put in front
      {8, "123456", "01234565", '5'},          // expands to 0 12345 00006
      {8, "123450", "01234505", '5'},          // 0 12000 00345
      {8, "123453", "01234531", '1'},          // 0 12300 00045
      {8, "123454", "01234543", '3'},          // 0 12340 00005
  };
  for (const Case& c : cases) {
    Pattern p = Enc(c.type, c.data);
    EXPECT_EQ(p.text, c.text) << c.data;
    EXPECT_EQ(p.check, c.check) << c.data;
  }
}

TEST(Encode, Code128SetsAndCheck) {
  // 1234A: Start C (105), 12, 34, Code B (100), A (33); check by position weights.
  Pattern p = Enc(6, "1234A");
  EXPECT_EQ(p.check, (105 + 1 * 12 + 2 * 34 + 3 * 100 + 4 * 33) % 103);
  const std::vector<uint8_t> start_c = {1, 4, 0, 5, 2, 5};  // 2 1 1 2 3 2
  EXPECT_EQ(std::vector<uint8_t>(p.codes.begin(), p.codes.begin() + 6), start_c);
  Pattern b = Enc(6, "1");
  const std::vector<uint8_t> start_b = {1, 4, 0, 5, 0, 7};  // 2 1 1 2 1 4
  EXPECT_EQ(std::vector<uint8_t>(b.codes.begin(), b.codes.begin() + 6), start_b);
  // GS1: ">F" dropped from the text, FNC1 (102) second.
  Pattern g = Enc(6, ">F01");
  EXPECT_EQ(g.text, "01");
  EXPECT_EQ(g.check, (105 + 1 * 102 + 2 * 1) % 103);
  // CODE128CheckCode 1 appends the check value as a byte.
  Pattern k = Enc(6, "AB", {1, 0, 0});
  EXPECT_EQ(k.text, std::string("AB") + static_cast<char>((104 + 33 + 2 * 34) % 103));
}

TEST(Encode, PostalCodesPadAndCut) {
  std::vector<int> codes;
  int check = 0;
  ASSERT_TRUE(PostalCodes("1-2A", &codes, &check));
  std::vector<int> want = {1, 10, 2, 11, 0};
  want.resize(20, 14);
  EXPECT_EQ(codes, want);
  int sum = 1 + 10 + 2 + 11 + 0 + 15 * 14;
  EXPECT_EQ(check, (19 - sum % 19) % 19);
  // Beyond 20 codes the data is cut after the 20th code; a letter whose digit would be the
  // 21st code keeps only its control code; a character outside the set still refuses.
  struct Case {
    const char* data;
    const char* same_as;  // the data whose 20 codes it gives
  } cases[] = {
      {"ABCDEFGHIJ1", "ABCDEFGHIJ"},
      {"123456789012345678901", "12345678901234567890"},
  };
  for (const Case& c : cases) {
    std::vector<int> want_codes;
    int want_check = 0;
    ASSERT_TRUE(PostalCodes(c.same_as, &want_codes, &want_check));
    ASSERT_TRUE(PostalCodes(c.data, &codes, &check)) << c.data;
    EXPECT_EQ(codes, want_codes) << c.data;
    EXPECT_EQ(check, want_check) << c.data;
  }
  ASSERT_TRUE(PostalCodes("1234567890123456789A", &codes, &check));
  want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  EXPECT_EQ(codes, want);
  EXPECT_FALSE(PostalCodes("12345678901234567890a", &codes, &check));
}

TEST(Encode, InvalidDataGivesStatusOne) {
  struct Case {
    int type;
    std::string data;
  } cases[] = {
      {0, "A1234A"},
      {0, ""},
      {0, "a12e4a"},
      {1, "A*B"},
      {1, "abc"},
      {1, ""},
      {2, ""},
      {2, "AB\x82\xa0"},
      {3, "49012345678X"},
      {3, "12345"},
      {4, ""},
      {5, "12a"},
      {5, ""},
      {6, std::string("A\x01")},
      {6, "caf\xe9"},
      {7, "012345678901"},
      {8, "12345"},
      {9, "1-2a"},
      {9, "1 2"},
  };
  for (const Case& c : cases) {
    Pattern p;
    EXPECT_EQ(Encode(c.type, c.data, {}, &p), 1) << c.type << " [" << c.data << "]";
  }
}

}  // namespace
}  // namespace barlib
