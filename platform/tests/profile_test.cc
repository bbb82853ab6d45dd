// Profile files: the Windows behaviours callers depend on.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "../src/process_state.h"
#include "testing/temp_home.h"

namespace {

using paxtest::HomeTest;

std::string Get(const char* section, const char* key, const char* def, int size,
                const char* file = "QZREPORT.INI") {
  std::string buf(size > 0 ? size : 1, '\x7f');
  int n = plat::GetProfileStr(file, section, key, def, buf.data(), size);
  return std::string(buf.data(), n);
}

std::string RawList(const char* section, int size) {
  std::string buf(size, '\x7f');
  int n = plat::GetProfileStr("QZREPORT.INI", section, nullptr, "", buf.data(), size);
  return buf.substr(0, n + 1);  // the list and its closing zero
}

class ProfileRead : public HomeTest {
 protected:
  void SetUp() override {
    home.WriteIni("qzreport.ini",
                  "; comment line\n"
                  "[Printer]\n"
                  "  Device = LIPS4 \n"
                  "Quoted=\"  spaced  \"\n"
                  "Single='x'\n"
                  "Half=\"x\n"
                  "NoEquals\n"
                  "Empty=\n"
                  "Kanji=\x95\x5C\x8E\xA6\n"
                  "[Debug]\n"
                  "Level=15\n"
                  "[printer]\n"
                  "Device=SHADOWED\n"
                  "Extra=1\n");
  }
};

TEST_F(ProfileRead, ValuesAsWindowsReadsThem) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* want;
  } cases[] = {
      {"Printer", "Device", "", "LIPS4"},            // blanks around name and value dropped
      {"PRINTER", "device", "", "LIPS4"},            // case-insensitive, first section wins
      {"Printer", "Quoted", "", "  spaced  "},       // matching quotes removed
      {"Printer", "Single", "", "x"},
      {"Printer", "Half", "", "\"x"},                // unmatched quote kept
      {"Printer", "NoEquals", "dflt", "dflt"},       // a key with no value gives the default
      {"Printer", "Empty", "dflt", ""},
      {"Printer", "Kanji", "", "\x95\x5C\x8E\xA6"},  // Shift-JIS bytes unchanged
      {"Printer", "Extra", "none", "none"},          // only in the shadowed second section
      {"Printer", "Missing", "abc  ", "abc"},        // default loses trailing blanks
      {"Printer", "Missing", nullptr, ""},
      {"Nowhere", "Device", "d", "d"},
      {"; comment line", "x", "d", "d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(c.section, c.key, c.def, 256), c.want) << c.section << "/" << c.key;
}

TEST_F(ProfileRead, CutsAtBufferSizeWithoutSplittingDoubleByte) {
  struct Case {
    const char* key;
    int size;
    const char* want;
  } cases[] = {
      {"Device", 6, "LIPS4"},   {"Device", 5, "LIPS"}, {"Device", 1, ""},
      {"Kanji", 5, "\x95\x5C\x8E\xA6"}, {"Kanji", 4, "\x95\x5C"},  // never half a character
      {"Kanji", 3, "\x95\x5C"},  {"Kanji", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Get("Printer", c.key, "", c.size), c.want) << c.size;
  char buf[4] = "xx";
  EXPECT_EQ(plat::GetProfileStr("QZREPORT.INI", "Printer", "Device", "", buf, 0), 0);
  EXPECT_EQ(buf[0], 'x');
}

TEST_F(ProfileRead, ListsSectionsAndKeys) {
  EXPECT_EQ(RawList(nullptr, 256), std::string("Printer\0Debug\0printer\0\0", 23));
  std::string keys(256, '\0');
  int n = plat::GetProfileStr("QZREPORT.INI", "printer", nullptr, "", keys.data(), 256);
  EXPECT_EQ(keys.substr(0, n),
            std::string("Device\0Quoted\0Single\0Half\0NoEquals\0Empty\0Kanji\0", 47));
  // A cut list ends in two zeros and answers size - 2.
  std::string cut(10, '\x7f');
  EXPECT_EQ(plat::GetProfileStr("QZREPORT.INI", nullptr, nullptr, "", cut.data(), 10), 8);
  EXPECT_EQ(cut, std::string("Printer\0\0\0", 10));
}

TEST_F(ProfileRead, IntegersTakeSignAndLeadingDigits) {
  home.WriteIni("N.INI",
                "[N]\na=42\nb= -7\nc=12abc\nd=abc\ne=\nf=+3\ng=4294967297\nh=-\n");
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"a", 42}, {"b", -7}, {"c", 12}, {"d", 0}, {"e", 0},
               {"f", 3},  {"g", 1},  {"h", 0}, {"zz", 99}};  // only a missing key is 99
  for (const Case& c : cases) EXPECT_EQ(plat::GetProfileInt("N.INI", "N", c.key, 99), c.want) << c.key;
}

class ProfileWrite : public HomeTest {};

TEST_F(ProfileWrite, SetsReplacesAndDeletesKeepingEverythingElse) {
  // Odd lines (overlong, no bracket, NUL bytes, invalid Shift-JIS) must survive every write.
  std::string odd = "[Z]\r\n[Odd\r\n" + std::string(5000, 'L') + "\r\nnul=a" + std::string(1, '\0') +
                    "b\r\nbad=\x81\x20\xFF\r\n";
  std::string original = "; head\r\n[A]\r\nk1=v1\r\n  K2 = v2\r\n\r\n" + odd + "[B]\r\nx=1";
  home.WriteFile("QZREPORT.INI", original);
  const char* f = "QZREPORT.INI";

  ASSERT_TRUE(plat::WriteProfileStr(f, "a", "k2", "new"));  // keeps the stored key's name
  ASSERT_TRUE(plat::WriteProfileStr(f, "A", "k3", "three"));
  ASSERT_TRUE(plat::WriteProfileStr(f, "B", "y", "2"));  // after a last line with no line end
  ASSERT_TRUE(plat::WriteProfileStr(f, "C", "z", ""));
  EXPECT_EQ(home.ReadFile(f), "; head\r\n[A]\r\nk1=v1\r\nK2=new\r\nk3=three\r\n\r\n" + odd +
                                  "[B]\r\nx=1\r\ny=2\r\n\r\n[C]\r\nz=\r\n");

  ASSERT_TRUE(plat::WriteProfileStr(f, "A", "K1", nullptr));  // delete a key
  ASSERT_TRUE(plat::WriteProfileStr(f, "b", nullptr, nullptr));  // delete a section
  ASSERT_TRUE(plat::WriteProfileStr(f, "A", "absent", nullptr));  // nothing to delete: fine
  EXPECT_EQ(home.ReadFile(f),
            "; head\r\n[A]\r\nK2=new\r\nk3=three\r\n\r\n" + odd + "[C]\r\nz=\r\n");
  EXPECT_EQ(Get("Odd", "nul", "", 64), "");  // "[Odd" is a key line of section Z, not a section
  EXPECT_EQ(Get("Z", "nul", "", 64), "a");   // the value stops at the NUL
  EXPECT_EQ(plat::ProfileKeys(f, "Z").front(), "[Odd");
}

TEST_F(ProfileWrite, CreatesFileAndKeepsLineEndStyle) {
  ASSERT_TRUE(plat::WriteProfileStr("NEW.INI", "S", "k", "v"));
  EXPECT_EQ(home.ReadFile("NEW.INI"), "[S]\r\nk=v\r\n");
  struct stat st;
  ASSERT_EQ(stat(home.Path("NEW.INI").c_str(), &st), 0);
  // Deleting from a file that does not exist creates nothing.
  ASSERT_TRUE(plat::WriteProfileStr("NONE.INI", "S", "k", nullptr));
  EXPECT_NE(stat(home.Path("NONE.INI").c_str(), &st), 0);

  home.WriteFile("LF.INI", "[S]\nk=v\n");
  ASSERT_TRUE(plat::WriteProfileStr("lf.ini", "S", "j", "w"));  // found whatever its case
  EXPECT_EQ(home.ReadFile("LF.INI"), "[S]\nk=v\nj=w\n");
}

TEST_F(ProfileWrite, ReadsSeeWritesAtOnce) {
  ASSERT_TRUE(plat::WriteProfileStr("QZREPORT.INI", "S", "k", "1"));
  EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 1);
  ASSERT_TRUE(plat::WriteProfileStr("QZREPORT.INI", "S", "k", "2"));
  EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 2);
  home.WriteIni("QZREPORT.INI", "[S]\nk=33\n");  // changed behind our back
  EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 33);
}

TEST_F(ProfileWrite, ReadScopeChecksTheFileOnceButSeesWrites) {
  home.WriteIni("QZREPORT.INI", "[S]\nk=1\n");
  {
    plat::ProfileReadScope scope;
    EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 1);
    home.WriteIni("QZREPORT.INI", "[S]\nk=2\n");  // another process: seen from the next scope
    {
      plat::ProfileReadScope inner;
      EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 1);
    }
    EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "S", "k"), "1");
    ASSERT_TRUE(plat::WriteProfileStr("QZREPORT.INI", "S", "w", "3"));  // this library
    EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "w", 0), 3);
    EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 2);
    home.WriteIni("QZREPORT.INI", "[S]\nk=4\n");  // another library of this process
    PaxProcessStateGet()->profile_writes.fetch_add(1);
    EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 4);
    // Another size: rewritten in place within the same clock tick, the file would look
    // unchanged by its time alone.
    home.WriteIni("QZREPORT.INI", "[S]\nk=50\n");
  }
  EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "S", "k", 0), 50);
}

// A key kept for the process: written to the file, but read back as this process wrote it
// whatever another process writes there; a later write of this process (either call, a
// deleted key or section) is what it reads; released, the file counts again.
TEST_F(ProfileWrite, KeptKeysReadAsThisProcessWroteThem) {
  const char* f = "QZREPORT.INI";
  home.WriteIni(f, "[Emulate]\nOther=1\n");
  ASSERT_TRUE(plat::WriteProfileStrForProcess(f, "Emulate", "FieldTemp", " /tmp/mine "));
  plat::KeepProfileValueForProcess(f, "emulate", "ColorTemp", nullptr);
  EXPECT_EQ(home.ReadFile(f), "[Emulate]\r\nOther=1\r\nFieldTemp= /tmp/mine \r\n");
  home.WriteIni(f, "[Emulate]\nFieldTemp=/tmp/theirs\nColorTemp=/tmp/theirs\nN=5\n");
  EXPECT_EQ(plat::ProfileString(f, "EMULATE", "fieldtemp"), "/tmp/mine");  // trimmed as read
  EXPECT_EQ(Get("Emulate", "ColorTemp", "none", 64, f), "none");
  EXPECT_EQ(plat::ProfileString(f, "Emulate", "N"), "5");  // not kept: the file's
  ASSERT_TRUE(plat::WriteProfileStr(f, "Emulate", "ColorTemp", "7"));
  EXPECT_EQ(plat::GetProfileInt(f, "Emulate", "ColorTemp", 0), 7);
  home.WriteIni(f, "[Emulate]\nColorTemp=8\n");
  EXPECT_EQ(plat::GetProfileInt(f, "Emulate", "ColorTemp", 0), 7);
  ASSERT_TRUE(plat::WriteProfileStr(f, "Emulate", nullptr, nullptr));
  EXPECT_FALSE(plat::ProfileValue(f, "Emulate", "FieldTemp"));
  home.WriteIni(f, "[Emulate]\nFieldTemp=/tmp/theirs\n");
  EXPECT_FALSE(plat::ProfileValue(f, "Emulate", "FieldTemp"));
  plat::ReleaseProfileValuesForProcess();
  EXPECT_EQ(plat::ProfileString(f, "Emulate", "FieldTemp"), "/tmp/theirs");
}

TEST_F(ProfileWrite, AbsoluteAndWindowsStyleNames) {
  std::string path = home.Path("sub/Abs.ini");
  home.WriteIni("sub/Abs.ini", "[S]\nk=v\n");
  EXPECT_EQ(plat::ProfileString(path, "S", "k"), "v");
  EXPECT_EQ(plat::ProfileString("C:" + home.Path("SUB\\ABS.INI"), "S", "k"), "v");
}

TEST(ProfileText, TrueTexts) {
  for (const char* t : {"True", "TRUE", "on", "Yes", "1", "-1", " true "})
    EXPECT_TRUE(plat::IsTrueText(t)) << t;
  for (const char* t : {"False", "OFF", "no", "0", "", "abc", "1x"})
    EXPECT_FALSE(plat::IsTrueText(t)) << t;
}

}  // namespace

namespace {

TEST_F(ProfileWrite, RedirectionSendsListedNamesToAnotherFolder) {
  home.WriteIni("QZREPORT.INI", "[P]\nk=home\nn=1\n");
  home.WriteIni("viewer/QZREPORT.INI", "[P]\nk=viewer\nn=2\n");
  home.WriteIni("OTHER.INI", "[P]\nk=other\n");
  plat::ProfileRedirect r;
  r.dir = home.Path("viewer");
  r.string_reads = {"QZREPORT.INI", "OTHER.INI"};
  r.int_reads = {"qzreport.ini"};
  r.writes = {"QZREPORT.INI"};
  plat::SetProfileRedirect(&r);
  EXPECT_EQ(plat::ProfileString("qzreport.ini", "P", "k"), "viewer");
  EXPECT_EQ(plat::GetProfileInt("QZREPORT.INI", "P", "n", 0), 2);
  ASSERT_TRUE(plat::WriteProfileStr("QZREPORT.INI", "P", "w", "1"));
  ASSERT_TRUE(plat::WriteProfileStr("OTHER.INI", "P", "w", "1"));  // not a redirected write
  plat::SetProfileRedirect(nullptr);
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "P", "k"), "home");
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "P", "w", "none"), "none");
  EXPECT_EQ(plat::ProfileString(home.Path("viewer/QZREPORT.INI"), "P", "w"), "1");
  EXPECT_EQ(plat::ProfileString("OTHER.INI", "P", "w"), "1");
}

}  // namespace

namespace {

TEST_F(ProfileWrite, NamesResolveAfreshWhenTheirFileChanges) {
  home.WriteIni("qzreport.ini", "[P]\nk=lower\n");
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "P", "k"), "lower");
  std::remove(home.Path("qzreport.ini").c_str());
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "P", "k", "gone"), "gone");
  home.WriteIni("QzReport.INI", "[P]\nk=mixed\n");
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "P", "k"), "mixed");
}

}  // namespace

namespace {

// Single-key reads are answered from a memo keyed by the caller's pointers; each row changes
// one thing the answer depends on and reads again through the same pointers.
TEST_F(ProfileWrite, RepeatedReadsFollowEveryChange) {
  const char* f = "QZREPORT.INI";
  char key[8] = "k";  // a caller's buffer: same pointer, other text
  auto read = [&] { return plat::GetProfileInt(f, "S", key, -1); };
  home.WriteIni(f, "[S]\nk=1\nj=5\nlong=abcdefgh\n");
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(read(), 1);
  home.WriteIni(f, "[S]\nk=22\nj=5\nlong=abcdefgh\n");  // outside a scope: seen at once
  EXPECT_EQ(read(), 22);
  strcpy(key, "j");
  EXPECT_EQ(read(), 5);
  strcpy(key, "k");
  {
    plat::ProfileReadScope scope;
    EXPECT_EQ(read(), 22);
    home.WriteIni(f, "[S]\nk=333\nj=5\nlong=abcdefgh\n");  // another process: the next scope
    EXPECT_EQ(read(), 22);
  }
  {
    plat::ProfileReadScope scope;
    EXPECT_EQ(read(), 333);
    ASSERT_TRUE(plat::WriteProfileStr(f, "S", "k", "4"));  // this process: at once
    EXPECT_EQ(read(), 4);
    plat::KeepProfileValueForProcess(f, "S", "k", "6");
    EXPECT_EQ(read(), 6);
  }
  plat::ReleaseProfileValuesForProcess();
  EXPECT_EQ(read(), 4);
  {
    paxtest::TempHome other;  // another settings folder
    other.WriteIni(f, "[S]\nk=77\n");
    EXPECT_EQ(read(), 77);
    plat::ProfileReadScope scope;
    EXPECT_EQ(read(), 77);
  }
  EXPECT_EQ(read(), 4);
  std::remove(home.Path(f).c_str());
  EXPECT_EQ(read(), -1);
  home.WriteIni("qzreport.ini", "[S]\nk=8\nlong=abcdefgh\n");
  EXPECT_EQ(read(), 8);
  // Each call cuts the value at its own buffer.
  EXPECT_EQ(Get("S", "long", "", 4), "abc");
  EXPECT_EQ(Get("S", "long", "", 64), "abcdefgh");
  EXPECT_EQ(Get("S", "none", "dflt  ", 64), "dflt");
}

}  // namespace
