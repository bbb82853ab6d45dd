// The formula, number and image library loaders, with the real calclib, calcmpl and numlib
// of the build and a formula library of the tests that throws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/module.h"
#include "report/loaders.h"
#include "testing/temp_home.h"

namespace {

std::vector<std::string> g_lines;
void Capture(const char* text, int level) { g_lines.push_back(std::to_string(level) + " " + text); }

class Loaders : public paxtest::HomeTest {
 protected:
  static void SetUpTestSuite() {
    std::string path = getenv("PAXMERE_MODULE_PATH") ? getenv("PAXMERE_MODULE_PATH") : "";
    setenv("PAXMERE_MODULE_PATH", (path + ":" + REPORT_TEST_MODULES).c_str(), 1);
  }
  void SetUp() override {
    g_lines.clear();
    plat::SetLogSink(&Capture);
  }
  void TearDown() override {
    plat::SetLogSink(nullptr);
    report::FreeFormulaLibrary();
    report::FreeNumberLibrary();
  }
};

int16_t NoNames(void*, const char*, void*, uint16_t*) { return static_cast<int16_t>(0xFFFF); }

double RunFormula(const char* text) {
  unsigned char code[512], result[512];
  uint16_t len = 0;
  if (report::CallFclCompile(&NoNames, nullptr, text, code, &len) != 0) return NAN;
  if (report::CallFclExecute(&NoNames, nullptr, code, result) != 0) return NAN;
  if (result[0] != FCL_TYPE_N) return NAN;
  if (report::FormulaIsDecimal()) return atof(reinterpret_cast<char*>(result + 1));
  double v;
  memcpy(&v, result + 1, 8);
  return v;
}

TEST_F(Loaders, FormulaLibraries) {
  // Not bound: 1008 and a warning line.
  unsigned char code[512];
  uint16_t len;
  EXPECT_EQ(1008, report::CallFclCompile(&NoNames, nullptr, "1+2", code, &len));
  ASSERT_FALSE(g_lines.empty());
  EXPECT_EQ("10 Code=[Warning], FCLCOMPILE(\"1+2\")=1008\r\n", g_lines.back());
  EXPECT_EQ(0, report::CallFclMode());

  ASSERT_EQ(1, report::LoadFormulaLibrary(1));
  EXPECT_EQ(1, report::LoadFormulaLibrary(0));  // already loaded: the earlier one stays
  EXPECT_TRUE(report::FormulaIsDecimal());      // calcmpl
  EXPECT_EQ(7.5, RunFormula("(1+2)*2.5"));
  report::FreeFormulaLibrary();

  // calcmpl missing: calclib, and the flag follows its FCLMODE.
  ASSERT_EQ(1, report::LoadFormulaLibraryFrom({"nosuchmpl.DLL", "calclib.DLL"}));
  EXPECT_FALSE(report::FormulaIsDecimal());
  EXPECT_EQ(7.5, RunFormula("(1+2)*2.5"));
  report::FreeFormulaLibrary();
  EXPECT_EQ(0, report::LoadFormulaLibraryFrom({"nosuchmpl.DLL"}));
}

TEST_F(Loaders, AnExceptionInsideTheFormulaLibraryIs1008) {
  ASSERT_EQ(1, report::LoadFormulaLibraryFrom({"fclthrow.DLL"}));
  unsigned char code[16], result[16];
  uint16_t len;
  ASSERT_EQ(0, report::CallFclCompile(&NoNames, nullptr, "X", code, &len));
  EXPECT_EQ(1008, report::CallFclExecute(&NoNames, nullptr, code, result));
  EXPECT_EQ("10 Code=[Warning], FCLEXECUTE()=1008\r\n", g_lines.back());
}

TEST_F(Loaders, NumberRoutinesWithoutNumlib) {
  ASSERT_FALSE(report::NumberLibraryBound());
  EXPECT_EQ(8, report::NumSize());
  EXPECT_EQ(0, report::NumType());
  double a, b;
  char buf[64];
  struct Case {
    double v;
    int width, precision;
    const char* text;
  } cases[] = {{1.5, 0, -1, "1.5"}, {2.0, 0, -1, "2"}, {-0.0, 0, -1, "0"},
               {1.5, 10, 2, "1.5000000000000000e+00"}, {2.25, 0, 1, "2.2"},
               {2.5, -1, 3, "2.5"}, {2.5, 0, 3, "2.500"}, {-1e-20, 0, 2, "-0.00"}, {-1e-20, 0, 0, "0"}};
  for (const Case& c : cases) {
    report::NumFromDbl(&a, c.v);
    EXPECT_STREQ(c.text, report::NumToStr(&a, buf, c.width, c.precision)) << c.v;
  }
  EXPECT_STREQ("1.5", report::NumToStr(&cases[0].v, nullptr, 0, -1));  // the module buffer
  report::NumFromStr(&a, "12.25");
  report::NumFromInt(&b, 12);
  EXPECT_EQ(1, report::NumComp(&a, &b));
  EXPECT_EQ(1, report::NumCompInt(&a, 12));
  report::NumInc(&b, 1);
  EXPECT_EQ(-1, report::NumComp(&a, &b));
  report::NumDiv(&a, &b);
  EXPECT_DOUBLE_EQ(12.25 / 13, a);
  report::NumZero(&a);
  EXPECT_EQ(1, report::NumIsZero(&a));
  report::NumMin(&a);
  EXPECT_EQ(std::numeric_limits<double>::min(), a);
  report::NumMax(&a);
  EXPECT_EQ(std::numeric_limits<double>::max(), a);
  report::NumLowest(&a);
  EXPECT_EQ(std::numeric_limits<double>::lowest(), a);
}

// The fault: MAX started at NumMin, the smallest positive number, so the MAX of negative
// values read 0. A MAX started at NumLowest gives the largest of the values, with and
// without numlib.
TEST_F(Loaders, MaxOfNegativeValues) {
  for (bool with_numlib : {false, true}) {
    if (with_numlib) {
      ASSERT_EQ(1, report::LoadNumberLibrary());
      report::NumSetup(5);
    }
    std::vector<unsigned char> max(static_cast<size_t>(report::NumSize())),
        v(static_cast<size_t>(report::NumSize()));
    report::NumLowest(max.data());
    for (const char* text : {"-7.5", "-3.25", "-12"}) {
      report::NumFromStr(v.data(), text);
      if (report::NumComp(v.data(), max.data()) > 0) report::NumCopy(max.data(), v.data());
    }
    char buf[1024];
    EXPECT_STREQ("-3.25", report::NumToStr(max.data(), buf, 0, -1)) << with_numlib;
  }
}

TEST_F(Loaders, NumlibAnswersWhenBound) {
  ASSERT_EQ(1, report::LoadNumberLibrary());
  EXPECT_EQ(1, report::LoadNumberLibrary());
  report::NumSetup(5);
  EXPECT_EQ(5, report::NumType());
  std::vector<unsigned char> a(static_cast<size_t>(report::NumSize())), b(a.size());
  report::NumFromStr(a.data(), "1234567890.123456789");
  report::NumFromInt(b.data(), 1);
  report::NumAdd(a.data(), b.data());
  char buf[1024];
  EXPECT_STREQ("1234567891.123456789", report::NumToStr(a.data(), buf, -1, -1));
  report::NumSetup(0);
}

TEST_F(Loaders, ImageLibraryIsOutsideTheSystem) {
  EXPECT_EQ(0, report::LoadImageLibrary());
  char buf[260] = "x";
  EXPECT_EQ(0, report::CallClipboardToFile(buf));
  report::CallDeleteImageFiles();
  report::FreeImageLibrary();
  report::SetStoreStringMode(1);  // no store in this process: nothing happens
}

// CutRightSpaceChar 0 of the report writer asks for zero-terminated texts, other values for
// blank-padded ones; the store loaded in the process follows, once it is loaded.
TEST_F(Loaders, StoreStringModeFollowsTheLoadedStore) {
  plat::ModuleHandle store = plat::LoadModule("RECORDSTORE.DLL", reinterpret_cast<const void*>(&NoNames));
  ASSERT_NE(nullptr, store);
  auto str_len = reinterpret_cast<int (*)(const char*)>(plat::ModuleSymbol(store, "DslStrLen"));
  ASSERT_NE(nullptr, str_len);
  report::SetStoreStringMode(0);
  EXPECT_EQ(4, str_len("AB  "));  // zero-terminated: the blanks count
  report::SetStoreStringMode(1);
  EXPECT_EQ(2, str_len("AB  "));
  plat::FreeModule(store);
}

}  // namespace
