// Generated arithmetic formulas against Python's decimal module: mpl_reference.py builds each
// expression, writes it as formula text and computes it under numlib's precision and
// truncation rules (its reference model) and the language's own rules for remainders,
// division by zero and ROUND; every result must match the exact text digit for digit.
#include <gtest/gtest.h>

#include <sstream>

#include "mpl_fixture.h"
#include "testing/tools.h"

namespace calctest {
namespace {

class MplDifferentialTest : public MplTest {};

TEST_F(MplDifferentialTest, ArithmeticAgreesWithPythonDecimal) {
  PAXTEST_REQUIRE_TOOL("python3");
  std::string dir = CALC_TEST_SOURCE_DIR;
  for (const char* seed : {"121", "4101"}) {
    auto r = paxtest::RunTool({"python3", dir + "/tests/mpl_reference.py", dir + "/numlib/tests",
                               "--seed", seed, "--count", "2000"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
      size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      std::string formula = line.substr(0, tab);
      Outcome o = Run(formula);
      ASSERT_EQ(o.compile, 0) << formula;
      ASSERT_EQ(o.run, 0) << formula;
      ASSERT_EQ(o.value, "N:" + line.substr(tab + 1)) << formula;
      ++checked;
    }
    EXPECT_EQ(checked, 2000);
  }
}

}  // namespace
}  // namespace calctest
