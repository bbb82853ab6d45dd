// The module loader: name mapping, search order, own-symbol lookup, ordinals and versions.
#include "platform/module.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/lasterror.h"

#ifndef PAX_TESTMODULES
#error PAX_TESTMODULES must name the folder of the sample modules
#endif

namespace {

TEST(Module, MapsWindowsNames) {
  struct Case {
    const char* win;
    const char* file;
  } cases[] = {
      {"NPDLOUT.DLL", "libnpdlout.so"}, {"npdlout.DLL", "libnpdlout.so"},
      {"npdlout", "libnpdlout.so"},     {"C:\\WIN\\SYSTEM\\KY32TSLB.DLL", "libky32tslb.so"},
      {"libnpdlout.so", "libnpdlout.so"}, {"QZRSVRM.dll", "libqzrsvrm.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ModuleFileName(c.win), c.file) << c.win;
  EXPECT_EQ(plat::ProgramFileName("logwindow.EXE"), "logwindow");
}

class ModulePath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("PAXMERE_MODULE_PATH");
    saved_ = old ? old : "";
  }
  void TearDown() override { setenv("PAXMERE_MODULE_PATH", saved_.c_str(), 1); }
  std::string saved_;
  const std::string v1_ = std::string(PAX_TESTMODULES) + "/v1";
  const std::string v2_ = std::string(PAX_TESTMODULES) + "/v2";
};

TEST_F(ModulePath, SearchesCallerThenInstallThenEnvironmentInOrder) {
  setenv("PAXMERE_MODULE_PATH", (v2_ + ":relative/dir:" + v1_).c_str(), 1);
  auto dirs = plat::ModuleSearchPath(reinterpret_cast<const void*>(&plat::ModuleSearchPath));
  ASSERT_GE(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], plat::ModuleDirOf(reinterpret_cast<const void*>(&plat::ModuleSearchPath)));
  EXPECT_EQ(dirs[dirs.size() - 2], v2_);
  EXPECT_EQ(dirs.back(), v1_);  // the relative entry is never searched

  plat::ModuleHandle h = plat::LoadModule("SAMPLE.DLL", nullptr);
  ASSERT_NE(h, nullptr) << plat::ModuleErrorText();
  EXPECT_EQ(plat::ModuleFileVersion(h), "2.0.0.0");
  EXPECT_EQ(plat::ModulePath(h), v2_ + "/libsample.so");
  EXPECT_TRUE(plat::FreeModule(h));

  setenv("PAXMERE_MODULE_PATH", (v1_ + ":" + v2_).c_str(), 1);
  h = plat::LoadModule("sample", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(plat::ModuleFileVersion(h), "1.0.0.0");
  plat::FreeModule(h);
  setenv("PAXMERE_MODULE_OVERRIDE", v2_.c_str(), 1);  // searched before everything else
  h = plat::LoadModule("sample", nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(plat::ModuleFileVersion(h), "2.0.0.0");
  plat::FreeModule(h);
  unsetenv("PAXMERE_MODULE_OVERRIDE");
  EXPECT_EQ(plat::FileVersionOf(v2_ + "/libsample.so"), "2.0.0.0");
}

TEST_F(ModulePath, AbsentModuleFailsLikeAMissingProduct) {
  setenv("PAXMERE_MODULE_PATH", v1_.c_str(), 1);
  EXPECT_EQ(plat::LoadModule("KY32TSLB.DLL", nullptr), nullptr);
  EXPECT_EQ(plat::LastError(), plat::kErrModNotFound);
  EXPECT_EQ(plat::LoadModulePath("libsample.so"), nullptr);  // never a bare name
}

TEST_F(ModulePath, SymbolsOrdinalsAndStrings) {
  setenv("PAXMERE_MODULE_PATH", v1_.c_str(), 1);
  plat::ModuleHandle h = plat::LoadModule("SAMPLE.DLL", nullptr);
  ASSERT_NE(h, nullptr);
  using Fn = int (*)();
  auto three = reinterpret_cast<Fn>(plat::ModuleSymbolByOrdinal(h, 3));
  auto debug = reinterpret_cast<Fn>(plat::ModuleSymbolByOrdinal(h, 38));
  ASSERT_TRUE(three && debug);
  EXPECT_EQ(three(), 3);
  EXPECT_EQ(debug(), 38);
  EXPECT_EQ(plat::ModuleOrdinalName(h, 38), "SampleDebug");
  EXPECT_EQ(plat::ModuleSymbolByOrdinal(h, 4), nullptr);
  EXPECT_EQ(plat::LastError(), plat::kErrProcNotFound);
  EXPECT_NE(plat::ModuleSymbol(h, "SampleThree"), nullptr);
  // libc is linked by the module but is not the module: its exports are not the module's.
  EXPECT_EQ(plat::ModuleSymbol(h, "malloc"), nullptr);
  EXPECT_EQ(plat::ModuleSymbol(nullptr, "SampleThree"), nullptr);
  // Opened again by a link to its file it is the same module, with the same exports.
  const std::string link = v1_ + "/libsamplelink.so";
  ASSERT_EQ(symlink((v1_ + "/libsample.so").c_str(), link.c_str()), 0);
  plat::ModuleHandle again = plat::LoadModulePath(link);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(plat::ModuleSymbol(again, "SampleThree"), plat::ModuleSymbol(h, "SampleThree"));
  EXPECT_EQ(plat::ModuleSymbol(again, "malloc"), nullptr);
  plat::FreeModule(again);
  unlink(link.c_str());

  char buf[8];
  EXPECT_EQ(plat::LoadModuleString(h, 322, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "\x95\x5C\x8E\xA6");
  EXPECT_EQ(plat::LoadModuleString(h, 322, buf, 4), 2);  // cut before the second character
  EXPECT_EQ(plat::LoadModuleString(h, 999, buf, sizeof buf), 0);
  plat::FreeModule(h);
}

}  // namespace
