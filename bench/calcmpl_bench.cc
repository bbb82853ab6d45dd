// calcmpl, loaded by file name as the engine loads it, with a callback that answers fields as
// text (FCLMODE 1):
// - beside Python's decimal module (40 digits, cut toward zero, as numlib's decimal kind),
//   run in the same process run through python3 -c with timeit: the amount formula
//   `price * qty - price * qty * 0.1` against the same operations on Decimals made from the
//   same texts (the run reads the literal's text from the code each time, so Python makes
//   its Decimal of "0.1" each time too), its result made text (ours is text); and
//   `FORMAT(price * qty, "ZZZ,ZZZ,ZZ9.99")` against format() of the product to the same
//   14 characters. The compiled code is made once, as Python's statement is compiled once;
//   compile and run together are reported beside, for the engine's way of calling. Both
//   outputs are printed once, to show they are the same texts. Five rounds, each timing both
//   sides; the ratio ours / Python of each round, min and median.
// - beside calclib: compile and run of PSUM over a page of 200 repeated amounts.
// Last, the table that holds on a shared machine: each formula run kChildRuns times in a child
// process of each side ("--child I"; Python through -c), alternated round by round, the ratios
// by the wall clock and per CPU second, min and median; start-up counts on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "calc/fcl.h"
#include "child_run.h"
#include "platform/module.h"
#include "rate_collector.h"

namespace {

constexpr int kRepeats = 200;
constexpr int kRounds = 5;
const char* const kPrice = "1234.56";
const char* const kQty = "12";

struct Build {
  decltype(&FCLCOMPILE) compile = nullptr;
  decltype(&FCLEXECUTE) execute = nullptr;
  decltype(&FCLMODE) mode = nullptr;
};

Build Bind(const char* name) {
  static int anchor;
  Build b;
  plat::ModuleHandle m = plat::LoadModule(name, &anchor);
  if (!m) return b;
  b.compile = reinterpret_cast<decltype(b.compile)>(plat::ModuleSymbol(m, "FCLCOMPILE"));
  b.execute = reinterpret_cast<decltype(b.execute)>(plat::ModuleSymbol(m, "FCLEXECUTE"));
  b.mode = reinterpret_cast<decltype(b.mode)>(plat::ModuleSymbol(m, "FCLMODE"));
  return b;
}

Build& Mpl() {
  static Build b = Bind("calcmpl.DLL");
  return b;
}

// Amounts 0.01 to 2.00; repeats in scan mode 1, then the end of the page.
int g_pos = 0;
bool g_text = false;
int16_t Amounts(void* ctx, const char*, void* value, uint16_t* type) {
  if (!ctx) {  // the compiler's type query
    *type = 0x8002;
    return 0;
  }
  if (g_pos >= kRepeats) {
    g_pos = 0;
    *type = 0xFFFF;
    return 0;
  }
  int cents = ++g_pos;
  *type = 0x8002;
  if (g_text) {
    std::snprintf(static_cast<char*>(value), 16, "%d.%02d", cents / 100, cents % 100);
  } else {
    double v = cents / 100.0;
    std::memcpy(value, &v, 8);
  }
  return 0;
}

// price and qty as the engine answers them to calcmpl: number texts.
int16_t PriceQty(void*, const char* name, void* value, uint16_t* type) {
  *type = 0x0002;
  if (value) std::strcpy(static_cast<char*>(value), name[0] == 'p' ? kPrice : kQty);
  return 0;
}

void Psum(benchmark::State& state, const char* library) {
  Build b = Bind(library);
  if (!b.compile || !b.execute || !b.mode) {
    state.SkipWithError("library not loadable");
    return;
  }
  g_text = b.mode() == 1;
  unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
  uint16_t length = 0;
  for (auto _ : state) {
    uint16_t st = b.compile(&Amounts, nullptr, "PSUM(amount)", code, &length);
    st |= b.execute(&Amounts, nullptr, code, result);
    if (st) {
      state.SkipWithError("formula failed");
      return;
    }
    benchmark::DoNotOptimize(result[1]);
  }
  state.SetItemsProcessed(state.iterations());
}

const char* const kFormulas[] = {
    "price * qty - price * qty * 0.1",
    "FORMAT(price * qty, \"ZZZ,ZZZ,ZZ9.99\")",
};
const char* const kNames[] = {"amount", "format"};

// Python's side of each formula, on the same texts, printed as "<name> <runs per second>"
// for each formula; then the two results, for the equivalence line.
const char* const kPython = R"PY(
import decimal, timeit
decimal.setcontext(decimal.Context(prec=40, rounding=decimal.ROUND_DOWN))
g = {"D": decimal.Decimal, "p": "1234.56", "q": "12"}
cases = (("amount", "str(D(p) * D(q) - D(p) * D(q) * D(\"0.1\"))"),
         ("format", "format(D(p) * D(q), '>14,.2f')"))
for name, stmt in cases:
    timer = timeit.Timer(stmt, globals=g)
    number, _ = timer.autorange()
    best = min(timer.repeat(repeat=3, number=number))
    print(name, number / best)
for name, stmt in cases:
    print("result_" + name, "[" + eval(stmt, g) + "]")
)PY";

std::map<std::string, double> PythonRates(std::map<std::string, std::string>* results) {
  std::map<std::string, double> rates;
  // One shell word: each quote of the script closes, escapes and reopens the quoting.
  std::string cmd = "python3 -c '";
  for (const char* c = kPython; *c; ++c) cmd += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
  cmd += "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return rates;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    char name[32];
    double rate;
    if (std::strncmp(line, "result_", 7) == 0) {
      const char* open = std::strchr(line, '[');
      const char* close = std::strrchr(line, ']');
      if (open && close && close > open)
        (*results)[std::string(line + 7, std::strchr(line, ' ') - line - 7)] =
            std::string(open + 1, close);
    } else if (std::sscanf(line, "%31s %lf", name, &rate) == 2) {
      rates[name] = rate;
    }
  }
  pclose(p);
  return rates;
}

bool CompileOne(const char* text, unsigned char* code) {
  uint16_t length = 0;
  return Mpl().compile && Mpl().compile(&PriceQty, nullptr, text, code, &length) == 0;
}

// with_compile: compile and run each time, as the engine calls a formula.
void Formula(benchmark::State& state, bool with_compile) {
  const char* text = kFormulas[state.range(0)];
  unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
  if (!CompileOne(text, code)) {
    state.SkipWithError("calcmpl not loadable or formula refused");
    return;
  }
  for (auto _ : state) {
    uint16_t length = 0, st = 0;
    if (with_compile) st = Mpl().compile(&PriceQty, nullptr, text, code, &length);
    st |= Mpl().execute(&PriceQty, nullptr, code, result);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(result[1]);
  }
  state.SetItemsProcessed(state.iterations());
}

std::string OurResult(int i) {
  unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER] = {};
  if (!CompileOne(kFormulas[i], code) || Mpl().execute(&PriceQty, nullptr, code, result) != 0)
    return "(failed)";
  return reinterpret_cast<const char*>(result + 1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

BENCHMARK_CAPTURE(Psum, calclib, "calclib.DLL")->Name("calclib_psum200");
BENCHMARK_CAPTURE(Psum, calcmpl, "calcmpl.DLL")->Name("calcmpl_psum200");
BENCHMARK_CAPTURE(Formula, run, false)->Arg(0)->Arg(1)->Name("calcmpl_run");
BENCHMARK_CAPTURE(Formula, compile_run, true)->Arg(0)->Arg(1)->Name("calcmpl_compile_run");

constexpr long kChildRuns = 1000000;

// The peer's child: argv[1] the case, argv[2] the runs.
const char* const kPythonChild = R"PY(
import decimal, sys, timeit
decimal.setcontext(decimal.Context(prec=40, rounding=decimal.ROUND_DOWN))
g = {"D": decimal.Decimal, "p": "1234.56", "q": "12"}
cases = {"amount": "str(D(p) * D(q) - D(p) * D(q) * D(\"0.1\"))",
         "format": "format(D(p) * D(q), '>14,.2f')"}
timeit.Timer(cases[sys.argv[1]], globals=g).timeit(number=int(sys.argv[2]))
)PY";

// "--child I": formula I compiled once and run kChildRuns times.
int Child(int i) {
  if (i < 0 || i > 1) return 1;
  unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
  if (!CompileOne(kFormulas[i], code)) return 1;
  uint16_t st = 0;
  for (long k = 0; k < kChildRuns; ++k) {
    st |= Mpl().execute(&PriceQty, nullptr, code, result);
    benchmark::DoNotOptimize(result[1]);
  }
  return st ? 2 : 0;
}

void AlternatedTable() {
  const std::string self = SelfPath(), n = std::to_string(kChildRuns);
  PrintChildRatioHeader("formula runs, child processes alternated");
  for (int i = 0; i < 2; ++i) {
    auto runs = AlternateChildren(
        {{self, "--child", std::to_string(i)}, {"python3", "-c", kPythonChild, kNames[i], n}}, 5,
        [] {});
    PrintChildRatioRow((std::string(kNames[i]) + ", calcmpl / decimal").c_str(), runs[0],
                       runs[1], static_cast<double>(kChildRuns), "runs");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  std::vector<double> ratios[2], ours[2], theirs[2], with_compile[2];
  std::map<std::string, std::string> python_results;
  double mpl = 0, lib = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::map<std::string, double> python = PythonRates(&python_results);
    RateCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    if (round == 0) {
      mpl = collector.rates["calcmpl_psum200"];
      lib = collector.rates["calclib_psum200"];
    }
    for (int i = 0; i < 2; ++i) {
      double o = collector.rates["calcmpl_run/" + std::to_string(i)];
      double t = python[kNames[i]];
      ours[i].push_back(o);
      theirs[i].push_back(t);
      with_compile[i].push_back(collector.rates["calcmpl_compile_run/" + std::to_string(i)]);
      if (o > 0 && t > 0) ratios[i].push_back(o / t);
    }
  }
  std::printf("\n%-16s %18s %18s %8s\n", "formula", "calcmpl formulas/s", "calclib formulas/s",
              "ratio");
  std::printf("%-16s %18.0f %18.0f %8.2f\n", "PSUM, 200 rows", mpl, lib, lib > 0 ? mpl / lib : 0.0);
  std::printf("\n%-40s %12s %12s %12s %10s %10s\n", "calcmpl against Python's decimal",
              "ours/s", "compile+run", "python/s", "min ratio", "median");
  for (int i = 0; i < 2; ++i) {
    double lo = ratios[i].empty() ? 0 : *std::min_element(ratios[i].begin(), ratios[i].end());
    std::printf("%-40s %12.0f %12.0f %12.0f %10.2f %10.2f\n", kFormulas[i], Median(ours[i]),
                Median(with_compile[i]), Median(theirs[i]), lo, Median(ratios[i]));
  }
  for (int i = 0; i < 2; ++i)
    std::printf("result %-7s calcmpl [%s] python [%s]\n", kNames[i], OurResult(i).c_str(),
                python_results[kNames[i]].c_str());
  if (python_results.empty()) std::printf("python3 decimal timing unavailable\n");
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}
