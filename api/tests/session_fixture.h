// A print session against the test back-end: a temporary settings folder, a folder of
// links that gives libtestout.so every printer kind's library name (searched before the real
// back-ends through PAXMERE_MODULE_OVERRIDE), and the trace the test back-end writes.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"

namespace apitest {

inline const std::vector<std::string>& BackendLibraries() {
  static const std::vector<std::string> names = {
      "npdlout",  "lips3out",  "escpageout", "escpout",  "pr201out",     "gdiout",       "rpdlout",
      "fmlbpout", "km708aout", "km708bout",  "satoout",  "prescribeout", "colorpageout", "pcl5out",
      "pdfout",   "psout",     "xeroxout",   "capplout", "csvout",       "lips4out"};
  return names;
}
inline const std::vector<std::string>& OutsideLibraries() {
  static const std::vector<std::string> names = {"ky32m400", "ky32l4c", "ky32svg", "ky32sato"};
  return names;
}

struct TraceLine {
  std::string entry, arg;
};

class SessionTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const char* old = getenv("PAXMERE_MODULE_PATH");
    old_path_ = old ? old : "";
    // The library folder of the build: where printapi itself was loaded from.
    libdir_ = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    modules_ = home.Path("modules");
    fs::create_directories(modules_);
    std::string testout = libdir_ + "/libtestout.so";
    ASSERT_TRUE(fs::exists(testout)) << testout;
    for (const auto& n : BackendLibraries()) Link(n);
    setenv("PAXMERE_MODULE_PATH", (modules_ + ":" + old_path_).c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", modules_.c_str(), 1);
    trace_ = home.Path("trace.txt");
    setenv("PAXMERE_TESTOUT_TRACE", trace_.c_str(), 1);
    unsetenv("PAXMERE_TESTOUT_FAIL_INIT");
  }
  void TearDown() override {
    KyQuit(getpid());  // a failed check must not leave the next test a busy session
    setenv("PAXMERE_MODULE_PATH", old_path_.c_str(), 1);
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    unsetenv("PAXMERE_TESTOUT_TRACE");
    unsetenv("PAXMERE_TESTOUT_FAIL_INIT");
  }
  // Gives libtestout.so the library name lib<name>.so.
  void Link(const std::string& name) {
    std::filesystem::create_symlink(libdir_ + "/libtestout.so", modules_ + "/lib" + name + ".so");
  }
  // The back-end's entry calls (and its load and unload), without the writer operations
  // the test back-end also records.
  std::vector<TraceLine> Trace() const {
    static const std::set<std::string> kEntries = {"attach",
                                                   "detach",
                                                   "from1A",
                                                   "from1AData",
                                                   "AllocInitialize",
                                                   "DeAlloc",
                                                   "GetStatus",
                                                   "InitPrinter",
                                                   "Start_End_Signal",
                                                   "VuzedCall",
                                                   "GetAttribute",
                                                   "SetPrinterKind",
                                                   "SetPrinterGroupName",
                                                   "PreLoadForm"};
    std::vector<TraceLine> out;
    for (auto& l : FullTrace())
      if (kEntries.count(l.entry) || l.entry.rfind("PM_", 0) == 0) out.push_back(l);
    return out;
  }
  // Every line of the trace, writer operations included.
  std::vector<TraceLine> FullTrace() const {
    std::vector<TraceLine> out;
    std::string all = paxtest::ReadAll(trace_);
    size_t from = 0;
    while (from < all.size()) {
      size_t end = all.find('\n', from);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(from, end - from);
      size_t tab = line.find('\t');
      out.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
      from = end + 1;
    }
    return out;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const auto& l : Trace())
      if (l.entry == "from1A") out.push_back(l.arg);
    return out;
  }
  void ClearTrace() const { unlink(trace_.c_str()); }

  std::string modules_, trace_, libdir_, old_path_;
};

}  // namespace apitest
