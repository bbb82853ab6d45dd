// The record store's conversions: the worked examples, then a few thousand generated cases
// checked against Python's own formatting of the same values (convert_reference.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dsl_types.h"
#include "python_cases.h"
#include "testing/temp_home.h"

using dsl::ConvertData;
using dsl::ConvertStatus;
using dsl::MakeShape;

namespace {

std::string Hex(const void* p, size_t n) {
  std::string out;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
    out += b;
  }
  return out;
}

std::string Unhex(const std::string& h) {
  std::string out;
  if (h == "-") return out;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

std::string ReadText(const dsl::FieldShape& f, int32_t stored) {
  char out[64];
  ConvertStatus st;
  if (!ConvertData(f, dsl::kString, out, dsl::kLong, &stored, 1, dsl::kRead, &st)) return "FAIL";
  return out;
}

int32_t WriteText(const dsl::FieldShape& f, const char* text) {
  int32_t v = -999999;
  ConvertData(f, dsl::kLong, &v, dsl::kString, text, 1, dsl::kWrite);
  return v;
}

class ConvertTest : public paxtest::HomeTest {
 protected:
  void SetUp() override { dsl::SetStringMode(0); }
};

// LONG, display length 7, 2 decimals: text width 9, scale 100.
TEST_F(ConvertTest, WorkedExamplesOfAScaledLong) {
  dsl::FieldShape f = MakeShape(dsl::kLong, 7, 2);
  EXPECT_EQ(9, dsl::TextWidth(f));
  EXPECT_EQ(" 12345.67", ReadText(f, 1234567));
  EXPECT_EQ(12345, WriteText(f, "123.456"));  // 12345.6 + 0.001, cut
  EXPECT_EQ(-100, WriteText(f, "-1.006"));    // -100.6 - 0.001, cut toward zero
  int32_t stored = 1234567, read = 0;
  ASSERT_TRUE(ConvertData(f, dsl::kLong, &read, dsl::kLong, &stored, 1, dsl::kRead));
  EXPECT_EQ(12345, read);
  int32_t five = 5, written = 0;
  ASSERT_TRUE(ConvertData(f, dsl::kLong, &written, dsl::kLong, &five, 1, dsl::kWrite));
  EXPECT_EQ(500, written);
}

// The fault: a number wider than the text width kept its rightmost digits (1234567890 read
// through a LONG of length 5 gave 567890), and integers wrapped. Both now fail as overflow.
TEST_F(ConvertTest, OverflowIsRefusedNotCut) {
  dsl::FieldShape f = MakeShape(dsl::kLong, 5, 0);
  int32_t big = 1234567890;
  char out[32] = "untouched";
  ConvertStatus st;
  EXPECT_EQ(nullptr, ConvertData(f, dsl::kString, out, dsl::kLong, &big, 1, dsl::kRead, &st));
  EXPECT_EQ(ConvertStatus::kOverflow, st);
  dsl::FieldShape s = MakeShape(dsl::kSmall, 3, 0);
  int32_t v = 300;
  int8_t small = 0;
  EXPECT_EQ(nullptr, ConvertData(s, dsl::kSmall, &small, dsl::kLong, &v, 1, dsl::kWrite, &st));
  EXPECT_EQ(ConvertStatus::kOverflow, st);
  int32_t minus = -1;
  uint16_t us = 7;
  dsl::FieldShape u = MakeShape(dsl::kUShort, 5, 0);
  EXPECT_EQ(nullptr, ConvertData(u, dsl::kUShort, &us, dsl::kLong, &minus, 1, dsl::kWrite, &st));
  EXPECT_EQ(7, us);
}

TEST_F(ConvertTest, BinaryGroupAndStringTexts) {
  dsl::FieldShape b = MakeShape(dsl::kBinary, 2, 0);
  const unsigned char bytes[2] = {0x0A, 0xFF};
  char out[16];
  ASSERT_TRUE(ConvertData(b, dsl::kString, out, dsl::kBinary, bytes, 1, dsl::kRead));
  EXPECT_STREQ("0AFF", out);
  dsl::FieldShape s = MakeShape(dsl::kString, 5, 0);
  ASSERT_TRUE(ConvertData(s, dsl::kString, out, dsl::kString, "AB\0zz", 1, dsl::kRead));
  EXPECT_STREQ("AB   ", out);
  dsl::SetStringMode(1);
  char grp[5];
  ASSERT_TRUE(ConvertData(s, dsl::kBinary, grp, dsl::kString, "AB", 1, dsl::kWrite));
  EXPECT_EQ(0, memcmp(grp, "AB\0\0\0", 5));  // zero-terminated mode fills with zero bytes
  dsl::SetStringMode(0);
  ASSERT_TRUE(ConvertData(s, dsl::kBinary, grp, dsl::kString, "AB", 1, dsl::kWrite));
  EXPECT_EQ(0, memcmp(grp, "AB   ", 5));
}

// Several elements: texts follow each other without separator; a text source is read W
// characters per element.
TEST_F(ConvertTest, ElementArrays) {
  dsl::FieldShape f = MakeShape(dsl::kShort, 3, 0);  // W = 4
  int16_t values[3] = {1, -22, 333};
  char out[32];
  ASSERT_TRUE(ConvertData(f, dsl::kString, out, dsl::kShort, values, 3, dsl::kRead));
  EXPECT_STREQ("   1 -22 333", out);
  int16_t back[3] = {};
  ASSERT_TRUE(ConvertData(f, dsl::kShort, back, dsl::kString, out, 3, dsl::kWrite));
  EXPECT_EQ(0, memcmp(values, back, sizeof values));
  // No destination: a temporary buffer, given back with FreeData.
  void* tmp = ConvertData(f, dsl::kString, nullptr, dsl::kShort, values, 3, dsl::kRead);
  ASSERT_NE(nullptr, tmp);
  EXPECT_STREQ("   1 -22 333", static_cast<char*>(tmp));
  dsl::FreeData(tmp);
  EXPECT_EQ(nullptr, ConvertData(f, 12, out, dsl::kShort, values, 1, dsl::kRead));
}

// Every generated case of convert_reference.py: the bytes Python's formatting gives, or the
// overflow it sees.
TEST_F(ConvertTest, AgreesWithPythonFormatting) {
  std::string all = RunReferenceScript("convert_reference.py");
  std::istringstream lines(all);
  std::string line;
  int cases = 0, failures = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    int dir, type, len, dec, src, dst;
    std::string src_hex, expected;
    in >> dir >> type >> len >> dec >> src >> dst >> src_hex >> expected;
    dsl::FieldShape f = MakeShape(type, len, dec);
    std::string source = Unhex(src_hex);
    std::vector<unsigned char> out(dsl::ConvertedSize(f, dst, 1) + 8, 0xEE);
    ConvertStatus st;
    void* r = ConvertData(f, dst, out.data(), src, source.data(), 1, dir, &st, source.size());
    std::string got;
    if (!r) got = st == ConvertStatus::kOverflow ? "OVERFLOW" : "FAILED";
    else if (dst == dsl::kString) got = Hex(out.data(), strlen(reinterpret_cast<char*>(out.data())));
    else got = Hex(out.data(), dsl::ConvertedSize(f, dst, 1));
    ++cases;
    if (got != expected && ++failures <= 20) ADD_FAILURE() << line << "\n got " << got;
  }
  EXPECT_GE(cases, 2000);
  EXPECT_EQ(0, failures);
}

}  // namespace
