// The conversion tables against iconv's EUC-JP-MS <-> CP932 over the whole code space: every
// difference must fall in an area where the tables are documented to differ (codes iconv
// cannot map, the NEC-selected IBM rows F9-FC, the IBM codes FA-FC and ED-EE of Shift_JIS,
// the supplementary rows below 8F F5, the nine NEC row-13 symbols that row 2 also has); and
// the worked cases of the format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "code_tables.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace codetest {
namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

// iconv over one code a line; a code it cannot map leaves its line empty.
std::vector<std::string> Iconv(const std::vector<std::string>& codes, const char* from,
                               const char* to, const paxtest::TempHome& home) {
  std::string in;
  for (const std::string& c : codes) in += c + "\n";
  home.WriteFile("codes.txt", in);
  paxtest::ToolResult r = paxtest::RunTool({"iconv", "-c", "-f", from, "-t", to, home.Path("codes.txt")});
  std::vector<std::string> lines;
  std::istringstream s(r.out);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

class CodeTables : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("iconv");
    ncl::BuildConversionTables(home.Path("none.euc"));
  }
};

TEST_F(CodeTables, EucToSjisAgreesWithIconvOutsideTheDocumentedAreas) {
  std::vector<std::string> codes;
  for (int f = 0xA1; f <= 0xFE; ++f)
    for (int s = 0xA1; s <= 0xFE; ++s) codes.push_back({static_cast<char>(f), static_cast<char>(s)});
  for (int s = 0xA1; s <= 0xDF; ++s) codes.push_back({'\x8E', static_cast<char>(s)});
  for (int f = 0xA1; f <= 0xFE; ++f)
    for (int s = 0xA1; s <= 0xFE; ++s)
      codes.push_back({'\x8F', static_cast<char>(f), static_cast<char>(s)});
  std::vector<std::string> theirs = Iconv(codes, "EUC-JP-MS", "CP932", home);
  ASSERT_EQ(theirs.size(), codes.size());
  int same = 0, unmapped = 0, ibm_rows = 0, supplement = 0, nec_row13 = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string& c = codes[i];
    std::string ours = ncl::EucToSjis(c.c_str());
    const auto f = static_cast<unsigned char>(c[0] == '\x8F' ? c[1] : c[0]);
    if (ours == theirs[i]) ++same;
    else if (theirs[i].empty()) ++unmapped;
    else if (c.size() == 2 && f >= 0xF9 && f <= 0xFC) ++ibm_rows;
    else if (c.size() == 3 && f < 0xF5) ++supplement;
    // NEC row 13 symbols that row 2 also holds: iconv writes the row-2 code of the character.
    else if (c.size() == 2 && f == 0xAD) ++nec_row13;
    else ADD_FAILURE() << Hex(c) << ": ours " << Hex(ours) << ", iconv " << Hex(theirs[i]);
  }
  // The user-defined areas agree with iconv's; only the documented areas differ.
  EXPECT_GT(same, 7000);
  RecordProperty("same", same);
  RecordProperty("unmapped_by_iconv", unmapped);
  RecordProperty("nec_selected_ibm_rows", ibm_rows);
  RecordProperty("supplement_rows", supplement);
  RecordProperty("nec_row13_duplicates", nec_row13);
  EXPECT_EQ(nec_row13, 9);
}

TEST_F(CodeTables, SjisToEucAgreesWithIconvOutsideTheDocumentedAreas) {
  std::vector<std::string> codes;
  for (int l = 0x81; l <= 0xFC; ++l) {
    if (l >= 0xA0 && l <= 0xDF) continue;
    for (int t = 0x40; t <= 0xFC; ++t)
      if (t != 0x7F) codes.push_back({static_cast<char>(l), static_cast<char>(t)});
  }
  std::vector<std::string> theirs = Iconv(codes, "CP932", "EUC-JP-MS", home);
  ASSERT_EQ(theirs.size(), codes.size());
  int same = 0, nec_row13 = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string& c = codes[i];
    std::string ours = ncl::SjisToEuc(c.c_str());
    const auto lead = static_cast<unsigned char>(c[0]);
    // iconv -c drops an unmappable lead byte and passes its trail byte on alone.
    const bool unmapped = theirs[i].empty() ||
                          (static_cast<unsigned char>(theirs[i][0]) < 0xA1 && theirs[i][0] != '\x8F');
    if (ours == theirs[i]) ++same;
    else if (unmapped) continue;
    else if (lead == 0xED || lead == 0xEE || lead >= 0xFA) continue;  // IBM extensions
    else if (lead >= 0xF0 && lead <= 0xF9 && ours.size() >= 2) continue;  // user-defined rows
    else if (lead == 0x87 && ours.size() == 2 && static_cast<unsigned char>(ours[0]) == 0xAD)
      ++nec_row13;  // iconv writes row 2 for the symbols both rows hold
    else ADD_FAILURE() << Hex(c) << ": ours " << Hex(ours) << ", iconv " << Hex(theirs[i]);
  }
  EXPECT_GT(same, 7000);
  EXPECT_EQ(nec_row13, 9);
}

TEST_F(CodeTables, WorkedCases) {
  struct Case {
    const char* name;
    std::string euc, sjis;
  };
  const Case both[] = {
      {"hiragana", "\xA4\xA2", "\x82\xA0"},
      {"half-width katakana", "\x8E\xB1", "\xB1"},
      {"user-defined supplement", "\x8F\xF5\xA1", "\xF5\x40"},
      {"ASCII", "abc", "abc"},
  };
  for (const Case& c : both) {
    EXPECT_EQ(Hex(ncl::EucToSjis(c.euc.c_str())), Hex(c.sjis)) << c.name;
    EXPECT_EQ(Hex(ncl::SjisToEuc(c.sjis.c_str())), Hex(c.euc)) << c.name;
  }
  struct One {
    const char* name;
    std::string in, out;
    bool to_sjis;
  };
  const One one[] = {
      {"IBM Roman numeral", "\xFA\x4A", "\xAD\xB5", false},
      {"NEC Roman numeral", "\x87\x54", "\xAD\xB5", false},
      {"row 13 to NEC", "\xAD\xB5", "\x87\x54", true},
      {"NEC-selected IBM row", "\xF9\xA1", "\xED\x40", true},
      {"ED40 back", "\xED\x40", "\xF9\xA1", false},
      {"its IBM code", "\xFA\x5C", "\xF9\xA1", false},
      {"user-defined F240", "\xF2\x40", "\xF9\xA1", false},
      {"lone 0x80 to Shift_JIS", "\x80", "?", true},
      {"lone 0x80 to EUC-JP", "\x80", "?", false},
      {"second byte below A1", "\xA4\x41", "?", true},
      {"sequence cut by the end", "a\x8E", "a?", true},
      {"lead byte cut by the end", "a\x82", "a?", false},
  };
  for (const One& c : one)
    EXPECT_EQ(Hex(c.to_sjis ? ncl::EucToSjis(c.in.c_str()) : ncl::SjisToEuc(c.in.c_str())), Hex(c.out))
        << c.name;
}

TEST_F(CodeTables, TableFileReplacesTheBeginning) {
  std::string part1(512, '\0');
  part1['a' * 2 + 1] = 'z';  // EUC-JP single byte "a" now gives "z"
  home.WriteFile("netclient.euc", part1);
  ncl::BuildConversionTables(home.Path("netclient.euc"));
  EXPECT_EQ(ncl::EucToSjis("ab"), "z");  // the file's zero entry for "b" emits nothing
  EXPECT_EQ(ncl::EucToSjis("\xA4\xA2"), "\x82\xA0");  // part 3 kept
}

TEST(CodeLang, FollowsQzrlang) {
  const struct {
    const char* value;
    const char* lang;
  } cases[] = {{"EUC", "EUC"}, {"sjis", "sjis"}, {"utf8", "sjis"}, {nullptr, "sjis"}};
  for (const auto& c : cases) {
    if (c.value) setenv("QZRLANG", c.value, 1); else unsetenv("QZRLANG");
    EXPECT_EQ(ncl::LangOfEnvironment(), c.lang);
  }
  unsetenv("QZRLANG");
}

}  // namespace
}  // namespace codetest
