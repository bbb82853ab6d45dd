// The system functions of the ini cache library: one settings folder for the system and the
// user, object names without a session prefix, single-instance events, machine values and
// loading a library beside a module.
#include <gtest/gtest.h>

#include <string>

#include "platform/module.h"
#include "platform/registry.h"
#include "query/inicache.h"
#include "testing/temp_home.h"

namespace {

using SystemFunctions = paxtest::HomeTest;

TEST_F(SystemFunctions, FoldersAndProfilePaths) {
  EXPECT_EQ(IsTerminalServicesEnabled(), 0);
  EXPECT_EQ(IsRemoteSession(), 0);
  char buf[512];
  unsigned n = GetRealWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), home.dir());
  EXPECT_EQ(GetUserWindowsDirectory(buf, sizeof buf), n);
  char tiny[4] = "xyz";
  EXPECT_EQ(GetUserWindowsDirectory(tiny, sizeof tiny), n + 1);  // the size it needs
  EXPECT_STREQ(tiny, "xyz");

  EXPECT_EQ(std::string(GetUserProfilePath("QZREPORT.INI", buf, sizeof buf)),
            home.dir() + "/QZREPORT.INI");
  EXPECT_STREQ(GetUserProfilePath("C:\\WIN\\A.INI", buf, sizeof buf), "C:\\WIN\\A.INI");
  EXPECT_STREQ(GetUserProfilePath("/etc/x.ini", buf, sizeof buf), "/etc/x.ini");
  // Without a buffer: the library's own 260 bytes.
  char* p = GetUserProfilePath("B.INI", nullptr, 0);
  EXPECT_EQ(std::string(p), home.dir() + "/B.INI");
  EXPECT_STREQ(GetUserProfilePath("C:\\WIN\\A.INI", buf, 6), "C:\\WI");
}

TEST_F(SystemFunctions, ObjectNames) {
  char buf[8];
  EXPECT_STREQ(GetGlobalObjectName("Spool", buf, sizeof buf), "Spool");
  EXPECT_STREQ(GetLocalObjectName("LongerName", buf, sizeof buf), "LongerN");
  EXPECT_STREQ(GetGlobalObjectName("N", nullptr, 0), "N");

  std::string name = "paxtest-single-" + std::to_string(getpid());
  void* first = CreateGlobalObject(name.c_str());
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(CreateGlobalObject(name.c_str()), nullptr);  // while the first one is open
}

TEST_F(SystemFunctions, ProductValues) {
  char buf[16] = "junk";
  EXPECT_EQ(GetProductValue("QNT\\Test", "Name", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(SetProductValue("QNT\\Test", "Name", "value"), 1);
  EXPECT_EQ(GetProductValue("QNT\\Test", "Name", buf, sizeof buf), 6);  // text and its zero
  EXPECT_STREQ(buf, "value");
  EXPECT_EQ(plat::RegGetString(plat::RegRoot::LocalMachine, "SOFTWARE\\QNT\\Test", "Name"),
            "value");
  char small[5];
  EXPECT_EQ(GetProductValue("QNT\\Test", "Name", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  ASSERT_TRUE(plat::RegSetDword(plat::RegRoot::LocalMachine, "SOFTWARE\\QNT\\Test", "Num", 7));
  EXPECT_EQ(GetProductValue("QNT\\Test", "Num", buf, sizeof buf), 0);  // not a text
  EXPECT_STREQ(buf, "");
}

TEST_F(SystemFunctions, LoadLibraryBesideModule) {
  plat::ModuleHandle hal = plat::LoadModule("HASHTABLE.DLL", nullptr);
  ASSERT_TRUE(hal) << plat::ModuleErrorText();
  void* ini = LoadLibraryAt(hal, "INICACHE.DLL");  // the folder of hashtable
  ASSERT_TRUE(ini);
  EXPECT_EQ(plat::ModuleOrdinalName(ini, 15), "GetUserProfilePath");
  EXPECT_EQ(LoadLibraryAt(hal, "NOSUCHLIB.DLL"), nullptr);
  plat::FreeModule(ini);
  plat::FreeModule(hal);
}

}  // namespace
