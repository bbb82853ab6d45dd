// Generated arithmetic formulas against python3: Python builds each expression tree, writes
// it as formula text (with only the parentheses precedence needs, plus some spare ones, and
// with unary minus), and evaluates it in IEEE doubles under the language's rules: division
// and remainder by zero give 0, and the remainder takes the sign of the dividend.
#include <gtest/gtest.h>

#include <sstream>

#include "core_fixture.h"
#include "exact_decimal.h"
#include "testing/tools.h"

namespace calctest {
namespace {

class DifferentialTest : public CoreTest {};

TEST_F(DifferentialTest, ArithmeticAgreesWithPython) {
  PAXTEST_REQUIRE_TOOL("python3");
  const char* script = R"(
import math, random
random.seed(6)
PREC = {'+': 1, '-': 1, '*': 2, '/': 2, '%': 2}
def leaf():
    k = random.random()
    if k < 0.15: return ('0', 0.0)
    if k < 0.6: t = str(random.randint(0, 999))
    else: t = '%d.%d' % (random.randint(0, 99), random.randint(0, 999))
    return (t, float(t))
def apply(op, a, b):
    if op == '+': return a + b
    if op == '-': return a - b
    if op == '*': return a * b
    if op == '/': return 0.0 if b == 0 else a / b
    return 0.0 if b == 0 else math.fmod(a, b)
def gen(depth):
    # returns (text, value, precedence of the text's top operator; 9 for an atom)
    if depth == 0 or random.random() < 0.25:
        t, v = leaf()
        return (t, v, 9)
    if random.random() < 0.1:
        t, v, p = gen(depth - 1)
        return ('-(' + t + ')', -v, 9)
    op = random.choice('+-*/%')
    lt, lv, lp = gen(depth - 1)
    rt, rv, rp = gen(depth - 1)
    if lp < PREC[op] or random.random() < 0.1: lt = '(' + lt + ')'
    if rp <= PREC[op] or random.random() < 0.1: rt = '(' + rt + ')'
    sep = random.choice(['', ' '])
    return (lt + sep + op + sep + rt, apply(op, lv, rv), PREC[op])
for _ in range(3000):
    t, v, p = gen(4)
    print(t + '\t' + repr(v))
)";
  auto r = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    std::string formula = line.substr(0, tab);
    double want = fcl::TextToDouble(line.c_str() + tab + 1);
    Outcome o = Run(formula);
    ASSERT_EQ(o.compile, 0) << formula;
    ASSERT_EQ(o.run, 0) << formula;
    double got = fcl::TextToDouble(o.value.c_str() + 2);
    ASSERT_EQ(got, want) << formula << " gave " << o.value;
    ++checked;
  }
  EXPECT_EQ(checked, 3000);
}

}  // namespace
}  // namespace calctest
