// numlib's decimal kind: 40-digit add, subtract, multiply, divide and compare per second, and
// reading and writing the 40-digit text, beside Python's decimal module (libmpdec) timing the
// same operations on the same operands and text in the same run (numlib_bench.py). Prints both
// rates and their ratio. Last, the table that holds on a shared machine: each operation kChildOps
// times in a child process of each side ("--child OP"; numlib_bench.py --child OP N), alternated
// round by round, the ratios by the wall clock and per CPU second, min and median. Python's
// start-up and its timeit loop count on its side, our process start on ours.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "numlib/numlib.h"
#include "rate_collector.h"

namespace {

const char* kA = "12345678901234567890.12345678901234567890";
const char* kB = "98765432109876543210.98765432109876543210";

template <void (*Op)(void*, const void*)>
void Run(benchmark::State& state) {
  DecimalNumber a, b, r;
  NumKindApi(NUM_KIND_DECIMAL)->FromStr(&a, kA);
  NumKindApi(NUM_KIND_DECIMAL)->FromStr(&b, kB);
  for (auto _ : state) {
    r = a;
    Op(&r, &b);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void Add(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Add(a, b); }
void Sub(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Sub(a, b); }
void Mul(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Mul(a, b); }
void Div(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Div(a, b); }

void Compare(benchmark::State& state) {
  DecimalNumber a, b;
  NumKindApi(NUM_KIND_DECIMAL)->FromStr(&a, kA);
  NumKindApi(NUM_KIND_DECIMAL)->FromStr(&b, kB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    benchmark::DoNotOptimize(NumKindApi(NUM_KIND_DECIMAL)->Comp(&a, &b));
  }
  state.SetItemsProcessed(state.iterations());
}

// The text of A read into a number (Python: Decimal of it), and A written as the same plain
// text (Python: str).
void FromText(benchmark::State& state) {
  DecimalNumber a;
  for (auto _ : state) {
    NumKindApi(NUM_KIND_DECIMAL)->FromStr(&a, kA);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}
void ToText(benchmark::State& state) {
  DecimalNumber a;
  NumKindApi(NUM_KIND_DECIMAL)->FromStr(&a, kA);
  char buf[NUM_TEXT_MAX];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    NumKindApi(NUM_KIND_DECIMAL)->ToStr(&a, buf, -1, -1);
    benchmark::DoNotOptimize(buf[0]);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Run<Add>)->Name("add")->Repetitions(kRatioRepeats);
BENCHMARK(Run<Sub>)->Name("sub")->Repetitions(kRatioRepeats);
BENCHMARK(Run<Mul>)->Name("mul")->Repetitions(kRatioRepeats);
BENCHMARK(Run<Div>)->Name("div")->Repetitions(kRatioRepeats);
BENCHMARK(Compare)->Name("cmp")->Repetitions(kRatioRepeats);
BENCHMARK(FromText)->Name("fromstr")->Repetitions(kRatioRepeats);
BENCHMARK(ToText)->Name("tostr")->Repetitions(kRatioRepeats);

// Python's rate of each operation, once per repeat, for the comparison printed at the end.
std::map<std::string, std::vector<double>> PythonRates() {
  std::map<std::string, std::vector<double>> rates;
  std::string cmd = std::string("python3 ") + PAXMERE_BENCH_DIR + "/numlib_bench.py " +
                    std::to_string(kRatioRepeats);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return rates;
  char name[16];
  double rate;
  while (fscanf(p, "%15s %lf", name, &rate) == 2) rates[name].push_back(rate);
  pclose(p);
  return rates;
}

constexpr long kChildOps = 10000000;

// "--child OP": OP kChildOps times on the operands above.
int Child(const std::string& op) {
  const NumApi* api = NumKindApi(NUM_KIND_DECIMAL);
  DecimalNumber a, b, r;
  api->FromStr(&a, kA);
  api->FromStr(&b, kB);
  char buf[NUM_TEXT_MAX];
  void (*arith)(void*, const void*) = op == "add"   ? Add
                                      : op == "sub" ? Sub
                                      : op == "mul" ? Mul
                                      : op == "div" ? Div
                                                    : nullptr;
  for (long i = 0; i < kChildOps; ++i) {
    if (arith) {
      r = a;
      arith(&r, &b);
      benchmark::DoNotOptimize(r);
    } else if (op == "cmp") {
      benchmark::DoNotOptimize(&a);
      benchmark::DoNotOptimize(api->Comp(&a, &b));
    } else if (op == "fromstr") {
      api->FromStr(&r, kA);
      benchmark::DoNotOptimize(r);
    } else if (op == "tostr") {
      benchmark::DoNotOptimize(&a);
      api->ToStr(&a, buf, -1, -1);
      benchmark::DoNotOptimize(buf[0]);
    } else {
      return 1;
    }
  }
  return 0;
}

void AlternatedTable() {
  const std::string self = SelfPath(), script = std::string(PAXMERE_BENCH_DIR) + "/numlib_bench.py";
  const std::string n = std::to_string(kChildOps);
  PrintChildRatioHeader("operations, child processes alternated");
  for (const char* op : {"add", "sub", "mul", "div", "cmp", "fromstr", "tostr"}) {
    auto runs = AlternateChildren(
        {{self, "--child", op}, {"python3", script, "--child", op, n}}, 5, [] {});
    PrintChildRatioRow((std::string(op) + ", numlib / decimal").c_str(), runs[0], runs[1],
                       static_cast<double>(kChildOps), "ops");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  benchmark::Initialize(&argc, argv);
  std::map<std::string, std::vector<double>> python = PythonRates();
  RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("ops/s");
  for (const char* op : {"add", "sub", "mul", "div", "cmp", "fromstr", "tostr"})
    PrintRatioRow((std::string(op) + ", numlib / decimal").c_str(), collector.all[op], python[op]);
  if (python.empty()) std::printf("python3 decimal timing unavailable\n");
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}
