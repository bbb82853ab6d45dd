// MakeIniPath, the registry-first reader and the form search path, as tables of registry and
// ini values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/registry.h"
#include "report/settings_path.h"
#include "report/startup.h"
#include "testing/temp_home.h"

namespace {

using report::kHkeyCurrentUser;
using report::kHkeyLocalMachine;

const std::string kKey = std::string(report::kSettingsKey) + "\\SearchPath";

class SettingsPath : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    report::LibUnload();
    report::LibStartup();
    report::ResetSearchPath();
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf);
  }
  void TearDown() override {
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE();
    report::ResetSearchPath();
  }
  std::string old_cwd_;
};

TEST_F(SettingsPath, MakeIniPath) {
  char buf[300];
  EXPECT_EQ(19, report::MakeIniPath(buf, "/opt/x/"));
  EXPECT_STREQ("/opt/x/QZREPORT.INI", buf);
  EXPECT_EQ(12, report::MakeIniPath(buf, ""));
  EXPECT_EQ(home.dir() + "/QZREPORT.INI", report::SettingsIniPath());
}

TEST_F(SettingsPath, RegistryFirstReader) {
  plat::RegSetString(plat::RegRoot::CurrentUser, kKey, "Path", "C:\\USER");
  plat::RegSetString(plat::RegRoot::LocalMachine, kKey, "Used", "TRUE");
  plat::RegSetString(plat::RegRoot::LocalMachine, kKey, "Path", "C:\\MACHINE");
  home.WriteIni("app.ini", "[SearchPath]\nPath=C:\\INI\nOnlyIni=yes\n[Other]\nA=1\n");
  std::string ini = home.Path("app.ini");
  struct Case {
    const char* section;
    const char* key;
    uint32_t hive;
    int size;
    std::string text;  // with the list's NULs
    int result;
  } cases[] = {
      {"SearchPath", "Path", kHkeyCurrentUser, 64, "C:\\USER", 7},
      {"SearchPath", "Path", kHkeyLocalMachine, 64, "C:\\MACHINE", 10},
      {"SearchPath", "Path", kHkeyLocalMachine, 5, "C:\\M", 4},  // cut at the buffer
      {"SearchPath", "OnlyIni", kHkeyCurrentUser, 64, "dflt", 4},   // user hive: the default
      {"SearchPath", "OnlyIni", kHkeyLocalMachine, 64, "yes", 3},   // other hive: the ini file
      {"Other", "A", kHkeyLocalMachine, 64, "1", 1},
      {"SearchPath", nullptr, kHkeyLocalMachine, 64, std::string("Used\0Path\0\0", 11), 11},
      {"SearchPath", nullptr, kHkeyLocalMachine, 8, std::string("Used\0\0\0\0", 8), 6},  // cut: size - 2
      {nullptr, nullptr, kHkeyCurrentUser, 64, std::string("SearchPath\0\0", 12), 12},
  };
  for (const Case& c : cases) {
    char buf[64];
    memset(buf, 'Z', sizeof buf);
    int n = report::KyGetPrivateProfileString(c.section, c.key, "dflt", buf, c.size, ini.c_str(),
                                              c.hive);
    EXPECT_EQ(c.result, n) << (c.key ? c.key : "(list)") << " " << c.size;
    EXPECT_EQ(c.text, std::string(buf, c.text.size())) << (c.key ? c.key : "(list)");
  }
}

// Files: cur/ the current folder, a/, b/, c/ search folders.
TEST_F(SettingsPath, FormSearchPath) {
  for (const char* d : {"cur", "a", "b", "c"}) mkdir(home.Path(d).c_str(), 0700);
  home.WriteFile("cur/HERE.FRM", "x");
  home.WriteFile("c/THIRD.FRM", "x");
  home.WriteFile("a/HERE.FRM", "x");
  home.WriteFile("b/Mixed.frm", "x");
  home.WriteFile("abs.frm", "x");
  ASSERT_EQ(0, chdir(home.Path("cur").c_str()));
  const std::string cur = home.Path("cur");

  int result = 99;
  // Searching off ("Used" absent): the full path of the name as given, result 0.
  EXPECT_EQ(cur + "/NONE.FRM", report::GetSearchPath("NONE.FRM", &result));
  EXPECT_EQ(0, result);

  plat::RegSetString(plat::RegRoot::CurrentUser, kKey, "Path", home.Path("a"));
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=true\nPath=" + home.Path("b") + ";" +
                                    home.Path("c") + "\n");
  report::ResetSearchPath();
  struct Case {
    const char* name;
    int result;
    std::string path;
  } cases[] = {
      {"THIRD.FRM", 102, home.Path("c/THIRD.FRM")},  // user a; ini b;c: the third entry
      {"HERE.FRM", 1, cur + "/HERE.FRM"},             // exists as given (relative)
      {"Q:\\GONE\\HERE.FRM", 2, cur + "/HERE.FRM"},  // the current folder before the list
      {"X:\\OLD\\MIXED.FRM", 101, home.Path("b/Mixed.frm")},  // folder dropped, case ignored
      {"NONE.FRM", -1, cur + "/NONE.FRM"},
      {"*.FRM", -2, cur + "/*.FRM"},
      {"FORM.F?M", -2, cur + "/FORM.F?M"},
      {"SUB\\", -1, cur + "/SUB/"},
      {"", -1, ""},
  };
  std::string abs = home.Path("abs.frm");
  for (const Case& c : cases) {
    EXPECT_EQ(c.path, report::GetSearchPath(c.name, &result)) << c.name;
    EXPECT_EQ(c.result, result) << c.name;
  }
  EXPECT_EQ(abs, report::GetSearchPath(abs.c_str(), &result));
  EXPECT_EQ(1, result);
  EXPECT_EQ(1, report::FileExists(abs.c_str()));
  EXPECT_EQ(0, report::FileExists(home.dir().c_str()));  // a folder is no file
  // The list is built once: later changes are not seen until the library restarts.
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=true\nPath=\n");
  report::GetSearchPath("THIRD.FRM", &result);
  EXPECT_EQ(102, result);
}

TEST(SearchList, SplitsAtBothSeparatorsAndKeepsSixtyFourEntries) {
  paxtest::TempHome home;
  report::LibUnload();
  report::LibStartup();
  report::ResetSearchPath();
  std::string path;
  for (int i = 0; i < 70; ++i) path += (i ? (i % 2 ? "," : ";") : "") + std::string("d") + std::to_string(i);
  mkdir(home.Path("d63").c_str(), 0700);
  mkdir(home.Path("d5").c_str(), 0700);
  home.WriteFile("d5/F5.FRM", "x");
  home.WriteFile("d63/F63.FRM", "x");
  home.WriteIni("QZREPORT.INI", "[SearchPath]\nUsed=TRUE\nPath=" + path + "\n");
  char buf[4096];
  std::string old = getcwd(buf, sizeof buf);
  ASSERT_EQ(0, chdir(home.dir().c_str()));
  int result;
  report::GetSearchPath("F5.FRM", &result);
  EXPECT_EQ(105, result);
  // Entry 63 is the unsplit rest "d63,d64,...", so d63 itself is never searched.
  report::GetSearchPath("F63.FRM", &result);
  EXPECT_EQ(-1, result);
  ASSERT_EQ(0, chdir(old.c_str()));
  report::ResetSearchPath();
}

}  // namespace
