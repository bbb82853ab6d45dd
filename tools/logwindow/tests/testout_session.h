// The fixture base of the window tests: a print session whose NPDL printer is the test
// back-end (a link in a private module folder searched first), with its trace in the test folder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"

namespace logwindowtest {

class TestoutSession : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    std::string libdir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    std::string modules = home.Path("modules");
    std::filesystem::create_directories(modules);
    std::filesystem::create_symlink(libdir + "/libtestout.so", modules + "/libnpdlout.so");
    setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", home.Path("trace.txt").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_TESTOUT_TRACE");
  }
};

}  // namespace logwindowtest
