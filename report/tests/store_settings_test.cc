// The record store's settings: where the settings file is found, the definition locations
// in the order of their keys, NoDebug, folder aliases and the defaults. Built into this test
// program, so its section is named after the program (the library's is "recordstore").
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "dsl_settings.h"
#include "platform/paths.h"
#include "report/startup.h"
#include "testing/temp_home.h"

namespace {

class StoreSettings : public paxtest::HomeTest {
 protected:
  void Restart() {
    report::LibUnload();
    report::LibStartup();
    dsl::ReadSettings();
  }
  std::string Section() const {
    report::EnsureStarted();
    return report::Startup().base_name;
  }
  std::string List(const std::string& zero_separated) {
    std::string out;
    for (const char* p = zero_separated.c_str(); *p; p += strlen(p) + 1) out += std::string(p) + "|";
    return out;
  }
};

TEST_F(StoreSettings, WinIniSectionWhenNoFenwickEntry) {
  Restart();
  home.WriteIni("WIN.INI", "[" + Section() +
                               "]\nFileLocation2=C:\\DEFS\\SECOND.DSL\nFileLocation1=  C:\\DEFS\\FIRST  "
                               "\nDebugMode=1\nCheckMode=1\nLPCBuffer=32\nLogFileLocation=C:\\LOG\\STORE.LOG\n");
  Restart();
  const dsl::Settings& s = dsl::StoreSettings();
  EXPECT_EQ("WIN.INI", s.settings_file);
  ASSERT_EQ(2u, s.locations.size());
  EXPECT_EQ("C:\\DEFS\\SECOND.DSL", s.locations[0]);  // the order of the lines
  EXPECT_EQ("C:\\DEFS\\FIRST", s.locations[1]);
  EXPECT_EQ("C:\\DEFS\\|C:\\DEFS\\|", List(s.dir_list));
  EXPECT_EQ(".DSL|.DSL|", List(s.type_list));
  EXPECT_EQ(1, s.debug_mode);
  EXPECT_EQ(1, s.check_mode);
  EXPECT_EQ(32 * 1024, s.largest_record);
  EXPECT_EQ("C:\\LOG\\STORE.LOG", s.log_file);
  // The last definition found follows the directories.
  dsl::SetLastFound("C:\\DEFS\\FIRST");
  EXPECT_EQ("C:\\DEFS\\|C:\\DEFS\\|C:\\DEFS\\FIRST|", List(s.dir_list));
  dsl::SetLastFound("");
  EXPECT_EQ("C:\\DEFS\\|C:\\DEFS\\|", List(s.dir_list));
}

TEST_F(StoreSettings, FenwickNamesTheSettingsFileOfTheProgramsHomeFolder) {
  std::string key = dsl::HomeFolder(dsl::ProgramPath());
  home.WriteIni("WIN.INI", "[FENWICK]\n" + key + "=" + home.Path("store.ini") + "\n");
  std::string program_title = plat::BaseName(dsl::ProgramPath());
  home.WriteIni("store.ini", "[" + Section() + "]\nFileLocationA=D:\\DEFS\\ORDERS.DSL\n"
                "NoDebug1=" + program_title + "\nDebugMode=1\n[PATH]\nD:\\DEFS=E:\\NEW\n");
  Restart();
  const dsl::Settings& s = dsl::StoreSettings();
  EXPECT_EQ(home.Path("store.ini"), s.settings_file);
  ASSERT_EQ(1u, s.locations.size());
  EXPECT_EQ("E:\\NEW\\ORDERS.DSL", s.locations[0]);  // [PATH] alias of D:\DEFS
  EXPECT_EQ(0, s.debug_mode);  // NoDebug names this program
}

TEST_F(StoreSettings, DefaultsWithoutLocations) {
  home.WriteIni("WIN.INI", "[" + Section() + "]\nLogFileLocation=/elsewhere/x.log\n");
  Restart();
  const dsl::Settings& s = dsl::StoreSettings();
  std::string folder = report::Startup().windows_dir;
  ASSERT_EQ(1u, s.locations.size());
  EXPECT_EQ(folder + Section() + ".DSL", s.locations[0]);
  EXPECT_EQ(folder + Section() + ".LOG", s.log_file);  // replaces LogFileLocation
  EXPECT_EQ(16 * 1024, s.largest_record);
}

// A damaged LPCBuffer neither wraps nor turns the buffer size negative (which made every
// DslRegister ask for an impossible buffer).
TEST_F(StoreSettings, BufferSizeOfADamagedLpcBuffer) {
  struct Case {
    const char* value;
    int bytes;
  } cases[] = {{"32", 32 * 1024}, {"0", 0}, {"-5", 0}, {"3000000", INT_MAX}, {"99999999999", INT_MAX}};
  for (const Case& c : cases) {
    home.WriteIni("WIN.INI", "[" + Section() + "]\nLPCBuffer=" + c.value + "\n");
    Restart();
    EXPECT_EQ(c.bytes, dsl::StoreSettings().largest_record) << c.value;
  }
}

}  // namespace
