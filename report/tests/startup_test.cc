// The shared start-up routine: base names, one start per process, the WIN.INI switches of the
// library's section.
#include <gtest/gtest.h>

#include "report/startup.h"
#include "testing/temp_home.h"

namespace {

// Folder, leading "lib" and extension are dropped, so "/x/lib/paxmere/libhashtable.so" gives
// "hashtable"; "lib.so" and ".DLL", which that would leave empty, come back whole.
TEST(Startup, BaseNames) {
  struct Case {
    const char* file;
    const char* base;
  } cases[] = {{"librecordstore.so", "recordstore"}, {"/x/lib/paxmere/libhashtable.so", "hashtable"},
               {"KYDSL32.DLL", "KYDSL32"}, {"A.DLL", "A"}, {"ABCD", "ABCD"}, {".DLL", ".DLL"},
               {"report_common_tests", "report_common_tests"}, {"lib.so", "lib.so"}};
  for (const Case& c : cases) EXPECT_EQ(c.base, report::ModuleBaseName(c.file)) << c.file;
}

class StartupRecord : public paxtest::HomeTest {};

TEST_F(StartupRecord, StartsOnceAndReadsItsSection) {
  // An earlier test in this process may have left the library started, so the first call's result
  // is ignored and the second must answer 0.
  report::LibUnload();
  EXPECT_EQ(0, report::LibUnload());
  // Written before the start, since the started record is expected to hold these values; the
  // section carries this test program's own base name.
  home.WriteIni("WIN.INI", "[report_common_tests]\nDebugMode=3\nCheckMode=1\n");
  EXPECT_EQ(1, report::LibStartup());
  EXPECT_EQ(0, report::LibStartup());
  const report::StartupRecord& r = report::Startup();
  EXPECT_EQ("report_common_tests", r.base_name);
  EXPECT_EQ(3, r.debug_mode);
  EXPECT_EQ(1, r.check_mode);
  EXPECT_EQ(home.dir() + "/", r.windows_dir);
  EXPECT_EQ('/', r.module_dir.back());
  EXPECT_EQ(std::this_thread::get_id(), r.thread);
  EXPECT_EQ(1, report::LibUnload());
  report::EnsureStarted();
  EXPECT_TRUE(report::Startup().started);
}

}  // namespace
