// The decimal kind against Python's decimal module: decimal_reference.py states the
// truncation rules on decimal values and prints generated cases (40-digit operands placed
// across group boundaries, carries, cancellations, overlong and malformed texts); every one
// must come out here exactly, digit for digit. The test goes through the kind-5 table of
// NumKindApi, so whatever kind another test left selected does not matter.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "numlib/numlib.h"
#include "testing/tools.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    f.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return f;
    start = tab + 1;
  }
}

class Differential : public ::testing::Test {
 protected:
  const NumApi& n = *NumKindApi(NUM_KIND_DECIMAL);

  DecimalNumber Read(const std::string& s) {
    DecimalNumber d;
    n.FromStr(&d, s.c_str());
    return d;
  }
  std::string Exact(const DecimalNumber& d) {
    char b[NUM_TEXT_MAX];
    return n.ToStr(&d, b, 1, -1);
  }
  std::string Round(DecimalNumber a, int places) {
    std::string half = "0." + std::string(places, '0') + "5";
    DecimalNumber h = Read(half);
    if (n.CompInt(&a, 0) > 0) n.Add(&a, &h);
    if (n.CompInt(&a, 0) < 0) n.Sub(&a, &h);
    char b[NUM_TEXT_MAX];
    return Exact(Read(n.ToStr(&a, b, -1, places)));
  }

  // Runs one case; returns "" when it agrees, else what went wrong.
  std::string Check(const std::vector<std::string>& f) {
    const std::string& op = f[0];
    char buf[NUM_TEXT_MAX];
    std::string got, want;
    if (op == "add" || op == "sub" || op == "mul" || op == "div") {
      DecimalNumber a = Read(f[1]), b = Read(f[2]);
      if (Exact(a) != f[1] || Exact(b) != f[2]) return "operand does not round-trip";
      if (op == "add") n.Add(&a, &b);
      if (op == "sub") n.Sub(&a, &b);
      if (op == "mul") n.Mul(&a, &b);
      if (op == "div") n.Div(&a, &b);
      got = Exact(a), want = f[3];
    } else if (op == "cmp") {
      DecimalNumber a = Read(f[1]), b = Read(f[2]);
      got = std::to_string(n.Comp(&a, &b)), want = f[3];
    } else if (op == "int" || op == "frac") {
      DecimalNumber a = Read(f[1]);
      op == "int" ? n.Int(&a) : n.Frac(&a);
      got = Exact(a), want = f[2];
    } else if (op == "round") {
      got = Round(Read(f[1]), std::stoi(f[2])), want = f[3];
    } else if (op == "fromstr") {
      DecimalNumber a;
      int ok = n.FromStr(&a, f[1].c_str());
      got = Exact(a) + " flag " + std::to_string(ok), want = f[2] + " flag " + f[3];
    } else if (op == "tostr") {
      DecimalNumber a = Read(f[1]);
      got = n.ToStr(&a, buf, std::stoi(f[2]), std::stoi(f[3])), want = f[4];
    } else {
      return "unknown case";
    }
    return got == want ? "" : "got " + got + ", want " + want;
  }
};

TEST_F(Differential, AgreesWithPythonDecimal) {
  PAXTEST_REQUIRE_TOOL("python3");
  // Two fixed seeds, so a failure reproduces with the same command line.
  for (const char* seed : {"20240613", "7"}) {
    auto r =
        paxtest::RunTool({"python3", NUMLIB_REFERENCE_SCRIPT, "--seed", seed, "--count", "1500"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(lines, line)) {
      if (line.empty()) continue;
      auto f = Split(line);
      std::string why = Check(f);
      cases++;
      if (!why.empty() && ++failures <= 20)
        ADD_FAILURE() << "seed " << seed << ": " << line << ": " << why;
    }
    EXPECT_EQ(failures, 0) << "of " << cases << " cases, seed " << seed;
    EXPECT_GT(cases, 10000);
  }
}

}  // namespace
