// libtestout.so loaded into the test process with dlopen, as printapi loads a back-end: its
// trace and its pages (at the fixture's resolution) go into the test's settings folder, dates
// and names fixed. The fixtures of the tests that drive it by its entries build on this.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "testing/temp_home.h"

namespace paxtest {

// The test back-end in the build's library folder (lib/paxmere beside the tests' folder).
inline std::string TestoutLibraryPath() {
  char exe[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "";
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../lib/paxmere/libtestout.so";
}

class TestoutLibraryTest : public HomeTest {
 protected:
  // dpi: the resolution of the pages the test back-end renders.
  explicit TestoutLibraryTest(int dpi) : dpi_(std::to_string(dpi)) {}
  void SetUp() override {
    setenv("PAXMERE_TESTOUT_TRACE", home.Path("trace.txt").c_str(), 1);
    setenv("PAXMERE_TESTOUT_PBM", home.dir().c_str(), 1);
    setenv("PAXMERE_TESTOUT_DPI", dpi_.c_str(), 1);
    setenv("PAXMERE_DETERMINISTIC", "1", 1);
    home.WriteIni("QZREPORT.INI",
                  "[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n[SpoolMode]\nMode=1\n");
    lib_ = dlopen(TestoutLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    from1a_ = Sym<int (*)(int, char*)>("from1A");
    ASSERT_NE(from1a_, nullptr);
  }
  void TearDown() override {
    if (lib_) dlclose(lib_);
    for (const char* v : {"PAXMERE_TESTOUT_TRACE", "PAXMERE_TESTOUT_PBM", "PAXMERE_TESTOUT_DPI",
                          "PAXMERE_DETERMINISTIC"})
      unsetenv(v);
  }
  template <typename F>
  F Sym(const char* name) {
    return reinterpret_cast<F>(dlsym(lib_, name));
  }

  void* lib_ = nullptr;
  int (*from1a_)(int, char*) = nullptr;

 private:
  std::string dpi_;
};

}  // namespace paxtest
