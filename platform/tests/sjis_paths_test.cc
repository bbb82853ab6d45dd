// Shift-JIS rules and Windows paths.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "testing/temp_home.h"

namespace {

TEST(Sjis, LeadBytes) {
  struct Case {
    unsigned char c;
    bool lead;
  } cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xDF, false},
               {0xE0, true},  {0xFC, true}, {0xFD, false}, {0x5C, false}, {0x41, false}};
  for (const Case& c : cases) EXPECT_EQ(plat::IsLeadByte(c.c), c.lead) << int(c.c);
}

TEST(Sjis, CutNeverSplitsDoubleByte) {
  const std::string text = "A\x82\xA0" "B\x95\x5C";  // A, あ, B, 表
  struct Case {
    size_t max;
    size_t want;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 6}, {99, 6}};
  for (const Case& c : cases) EXPECT_EQ(plat::SjisCutLength(text, c.max), c.want) << c.max;
  // A lead byte with nothing after it counts as one byte.
  EXPECT_EQ(plat::SjisCutLength("A\x82", 2), 2u);
  EXPECT_TRUE(plat::SjisIsTrailAt(text, 2));
  EXPECT_FALSE(plat::SjisIsTrailAt(text, 3));
  EXPECT_TRUE(plat::SjisIsTrailAt(text, 5));
  // A find starts at characters only: the "}/" inside マ/ (0x83 0x7D, "/") is none.
  EXPECT_EQ(plat::SjisFind("A\x83}/B}/", "}/"), 5u);
  EXPECT_EQ(plat::SjisFind("\x83}/", "}/"), std::string::npos);
  EXPECT_EQ(plat::SjisFind("}/", "}/"), 0u);
}

// Every double-byte character of the JIS X 0208 rows against iconv's EUC-JP (the JIS code with
// both high bits set), and the way back; the user-defined and extension leads (0x85-0x87,
// 0xEB and up) have no JIS X 0208 code to hold them against.
TEST(Sjis, JisCodesAreIconvsEucCodes) {
  int compared = 0;
  for (int lead = 0x81; lead <= 0xEA; ++lead) {
    if (!plat::IsLeadByte(static_cast<unsigned char>(lead)) || (lead >= 0x85 && lead <= 0x87))
      continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::optional<std::string> euc =
          plat::FromSjis(std::string_view(pair, 2), "EUC-JP", nullptr);
      if (!euc || euc->size() != 2 || static_cast<unsigned char>((*euc)[0]) < 0xA1) continue;
      const int jis = ((static_cast<unsigned char>((*euc)[0]) & 0x7F) << 8) |
                      (static_cast<unsigned char>((*euc)[1]) & 0x7F);
      ASSERT_EQ(plat::SjisToJis(lead, trail), jis) << std::hex << lead << " " << trail;
      ASSERT_EQ(plat::JisToSjis(jis), lead << 8 | trail) << std::hex << jis;
      ++compared;
    }
  }
  EXPECT_GT(compared, 6800);  // the kanji of both levels and the symbols, not a stray few
}

TEST(Sjis, UpperCasesSingleByteLettersOnly) {
  // 0x82 0x61 is a double-byte character whose trail byte looks like "a".
  EXPECT_EQ(plat::SjisUpper("ab\x82\x61z\xB1"), "AB\x82\x61Z\xB1");
  // Longer texts go eight bytes at a time: every ASCII byte folds as it does alone, and a
  // double-byte character in, at the end of or after a block keeps its trail byte.
  std::string ascii, folded;
  for (int c = 0; c < 0x80; ++c) {
    ascii += static_cast<char>(c);
    folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  EXPECT_EQ(plat::SjisUpper(ascii), folded);
  EXPECT_EQ(plat::SjisUpper("abc\x82\x61" "defghij"), "ABC\x82\x61" "DEFGHIJ");
  EXPECT_EQ(plat::SjisUpper("abcdefg\x82\x61" "xyz"), "ABCDEFG\x82\x61" "XYZ");
  EXPECT_EQ(plat::SjisUpper("abcdefgh\x82\x61" "xyz\xE1" "a"), "ABCDEFGH\x82\x61" "XYZ\xE1" "a");
  EXPECT_TRUE(plat::SjisEqualNoCase("QzReport.ini", "QZREPORT.INI"));
  EXPECT_FALSE(plat::SjisEqualNoCase("\x82\x61", "\x82\x41"));
}

// The compare folds each side as SjisUpper does, without the copies: the same order as the
// folded texts' for every pair of a fixed random set of short texts of letters, lead and trail
// bytes (a lead byte at the end stands alone).
TEST(Sjis, CompareNoCaseOrdersAsTheFoldedTexts) {
  const char bytes[] = {'a', 'A', 'z', '[', 'b', '\x82', '\x61', '\x41', '\xB1', '\xE0'};
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<std::string> texts = {"", "a", "A", "\x82", "\x82\x61", "\x82\x41"};
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (unsigned n = next() % 6; n > 0; --n) t += bytes[next() % sizeof bytes];
    texts.push_back(t);
  }
  for (const std::string& a : texts)
    for (const std::string& b : texts) {
      int want = plat::SjisUpper(a).compare(plat::SjisUpper(b));
      want = want < 0 ? -1 : want > 0 ? 1 : 0;
      ASSERT_EQ(plat::SjisCompareNoCase(a, b), want) << '"' << a << "\" \"" << b << '"';
      ASSERT_EQ(plat::SjisEqualNoCase(a, b), want == 0);
    }
}

TEST(Sjis, ConvertsAtTheEdges) {
  struct Case {
    const char* sjis;
    const char* utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\x82\xA0\x95\x5C", "あ表"},
      {"\xB1\xB2", "ｱｲ"},               // half-width katakana
      {"\x87\x40", "①"},                // NEC special character of code page 932
      {"\x81\x5F", "＼"},
      {"\x81\x60", "～"},               // code page 932 maps 8160 to the full-width tilde
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::SjisToUtf8(c.sjis), c.utf8) << c.utf8;
    EXPECT_EQ(plat::Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
  }
  EXPECT_EQ(plat::SjisToEuc("\x82\xA0" "a"), "\xA4\xA2" "a");
  EXPECT_EQ(plat::EucToSjis("\xA4\xA2" "a"), "\x82\xA0" "a");
  // Invalid input: strict forms refuse, lenient forms replace and go on.
  EXPECT_FALSE(plat::SjisToUtf8Strict("a\x81\x20" "b").has_value());
  EXPECT_EQ(plat::SjisToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(plat::Utf8ToSjis("a😀b"), "a?b");
}

// The border to databases: any iconv set to Shift-JIS and back; a character without a form
// in the target becomes one '?' (a whole character skipped, never a cut byte) and is counted.
TEST(Sjis, ConvertsFromAndToAnyCharacterSet) {
  struct Case {
    const char* name;
    std::string text;  // in the set
    const char* set;
    std::string sjis;
    int replaced;
  } cases[] = {
      {"UTF-8", "\xE8\xA1\xA8\xE7\xA4\xBA", "UTF-8", "\x95\x5C\x8E\xA6", 0},
      {"EUC-JP", "\xC9\xBD" "a", "EUC-JP", "\x95\x5C" "a", 0},
      {"UTF-16 with a pair", std::string("\x68\x88\x3D\xD8\x00\xDE" "a\0", 8), "UTF-16LE",
       "\x95\x5C?a", 1},
      {"accent and emoji", "caf\xC3\xA9 \xF0\x9F\x98\x80!", "UTF-8", "caf? ?!", 2},
      {"Shift-JIS itself", "\x95\x5C", "cp932", "\x95\x5C", 0},
      // ASCII is taken as it is; the way back through iconv checks that it is the same bytes.
      {"ASCII in UTF-8", "a\\~ 09", "UTF-8", "a\\~ 09", 0},
      {"ASCII in UTF-16", std::string("a\0\\\0~\0", 6), "UTF-16LE", "a\\~", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int replaced = 0;
    EXPECT_EQ(plat::ToSjis(c.text, c.set, &replaced), c.sjis);
    EXPECT_EQ(replaced, c.replaced);
    if (c.replaced == 0) {
      EXPECT_EQ(plat::FromSjis(c.sjis, c.set, nullptr), c.text);
    }
  }
  int replaced = 0;
  EXPECT_EQ(plat::FromSjis("\x82\xA0\x87\x40", "ISO-8859-1", &replaced), "??");
  EXPECT_EQ(replaced, 2);
  EXPECT_FALSE(plat::ToSjis("a", "NO-SUCH-SET", nullptr).has_value());
  EXPECT_TRUE(plat::IsSjisCharset("Shift_JIS"));
  EXPECT_FALSE(plat::IsSjisCharset("EUC-JP"));
}

// Handles are kept between conversions: a conversion that stopped on bad input,
// cut in the middle of a character, leaves nothing behind for the next one, in any direction.
TEST(Sjis, KeptHandlesStartClean) {
  auto run = [](std::vector<std::string>* bad) {
    for (int i = 0; i < 50; ++i) {
      if (plat::SjisToUtf8Strict("\x82\xA0\x82").has_value()) bad->push_back("strict sjis");
      if (plat::SjisToUtf8("\x82\xA0") != "あ") bad->push_back("sjis after cut");
      if (plat::Utf8ToSjisStrict("\xE3\x81").has_value()) bad->push_back("strict utf8");
      if (plat::Utf8ToSjis("a\xE3\x81") != "a?") bad->push_back("utf8 cut");
      if (plat::Utf8ToSjis("あ") != "\x82\xA0") bad->push_back("utf8 after cut");
      if (plat::EucToSjis("\xA4") != "?") bad->push_back("euc cut");
      if (plat::EucToSjis("\xA4\xA2") != "\x82\xA0") bad->push_back("euc after cut");
      if (plat::SjisToEuc("\x82\xA0") != "\xA4\xA2") bad->push_back("to euc");
    }
  };
  std::vector<std::string> bad[4];
  std::vector<std::thread> threads;
  for (auto& b : bad) threads.emplace_back(run, &b);
  for (auto& t : threads) t.join();
  for (auto& b : bad) EXPECT_TRUE(b.empty()) << b.front();
}

TEST(Paths, WindowsToLocal) {
  struct Case {
    const char* win;
    const char* local;
  } cases[] = {
      {"C:\\FORMS\\A.FRM", "/FORMS/A.FRM"},
      {"forms\\a.frm", "forms/a.frm"},
      {"d:relative", "relative"},
      {"\\\\server\\share", "//server/share"},
      {"C:\\\x95\x5C\\x", "/\x95\x5C/x"},  // the 0x5C of 表 is not a separator
      {"/already/local", "/already/local"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::WinPathToLocal(c.win), c.local) << c.win;
}

TEST(Paths, FindsNamesWhateverTheirCase) {
  paxtest::TempHome home;
  home.WriteFile("Forms/Invoice.FRM", "x");
  std::string want = home.Path("Forms/Invoice.FRM");
  EXPECT_EQ(plat::FindNoCase(home.Path("FORMS/invoice.frm")), want);
  EXPECT_EQ(plat::FindNoCase("C:" + home.Path("forms\\INVOICE.frm")), want);
  EXPECT_EQ(plat::FindNoCase(home.Path("Forms/Invoice.FRM")), want);
  EXPECT_EQ(plat::FindNoCase(home.Path("nope/x")), home.Path("nope/x"));
  EXPECT_EQ(plat::ResolveSettingsFile("forms\\invoice.frm"), "forms/invoice.frm");
  home.WriteFile("QzReport.Ini", "");
  EXPECT_EQ(plat::ResolveSettingsFile("QZREPORT.INI"), home.Path("QzReport.Ini"));
  EXPECT_EQ(plat::ResolveSettingsFile("WIN.INI"), home.Path("WIN.INI"));  // new file
}

// A name that differs from two entries in case only takes neither (and logs both); the exact
// name always wins, and a folder is matched the same way as a file.
std::string g_paths_log;
TEST(Paths, CaseMatchTakesOnlyASingleEntry) {
  paxtest::TempHome home;
  home.WriteFile("testing/bad.frm", "lower");
  home.WriteFile("testing/BAD.FRM", "upper");
  home.WriteFile("Testing/bad.frm", "stray");
  home.WriteFile("one/Only.frm", "x");
  g_paths_log.clear();
  plat::SetLogSink([](const char* text, int) { g_paths_log += text; });
  struct Case {
    const char* given;
    const char* found;  // "" : the given name, unchanged
  } cases[] = {
      {"testing/bad.frm", "testing/bad.frm"},
      {"testing/BAD.FRM", "testing/BAD.FRM"},
      {"Testing/bad.frm", "Testing/bad.frm"},
      {"testing/Bad.Frm", ""},  // bad.frm and BAD.FRM
      {"TESTING/bad.frm", ""},  // Testing and testing
      {"ONE/only.FRM", "one/Only.frm"},
  };
  for (const Case& c : cases) {
    std::string want = home.Path(*c.found ? c.found : c.given);
    EXPECT_EQ(plat::FindNoCase(home.Path(c.given)), want) << c.given;
  }
  plat::SetLogSink(nullptr);
  for (const char* entry : {"[bad.frm]", "[BAD.FRM]", "[Testing]", "[testing]"})
    EXPECT_NE(g_paths_log.find(entry), std::string::npos) << entry << " in " << g_paths_log;
}

}  // namespace

namespace {

// The settings folder: PAXMERE_HOME wins; else XDG_CONFIG_HOME when it is absolute; else
// ~/.config. Each row sets the three variables ("-": unset) and expects the folder.
TEST(Paths, SettingsFolder) {
  paxtest::TempHome scratch;
  std::string h = scratch.Path("h"), x = scratch.Path("x");
  struct Case {
    const char* name;
    std::string paxmere, xdg, home;  // "-": unset
    std::string want;
  } cases[] = {
      {"PAXMERE_HOME wins", scratch.Path("p"), x, h, scratch.Path("p")},
      {"XDG when absolute", "-", x, h, x + "/paxmere"},
      {"empty PAXMERE_HOME is unset", "", x, h, x + "/paxmere"},
      {"relative XDG ignored", "-", "rel/cfg", h, h + "/.config/paxmere"},
      {"empty XDG ignored", "-", "", h, h + "/.config/paxmere"},
      {"no XDG", "-", "-", h, h + "/.config/paxmere"},
  };
  const char* names[] = {"PAXMERE_HOME", "XDG_CONFIG_HOME", "HOME"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(names[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
  }
  for (const Case& c : cases) {
    const std::string* values[] = {&c.paxmere, &c.xdg, &c.home};
    for (int i = 0; i < 3; ++i) {
      if (*values[i] == "-")
        unsetenv(names[i]);
      else
        setenv(names[i], values[i]->c_str(), 1);
    }
    EXPECT_EQ(plat::HomeDir(), c.want) << c.name;
    EXPECT_TRUE(plat::DirExists(c.want)) << c.name;  // made on first use
    EXPECT_EQ(plat::ResolveSettingsFile("QZREPORT.INI"), c.want + "/QZREPORT.INI") << c.name;
  }
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

}  // namespace
