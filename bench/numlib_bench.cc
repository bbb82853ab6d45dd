// numlib's decimal kind: 40-digit add, multiply and divide per second, beside Python's decimal
// module (libmpdec) timing the same operations on the same operands in the same run
// (numlib_bench.py). Prints both rates and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
void Mul(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Mul(a, b); }
void Div(void* a, const void* b) { NumKindApi(NUM_KIND_DECIMAL)->Div(a, b); }

BENCHMARK(Run<Add>)->Name("add")->Repetitions(kRatioRepeats);
BENCHMARK(Run<Mul>)->Name("mul")->Repetitions(kRatioRepeats);
BENCHMARK(Run<Div>)->Name("div")->Repetitions(kRatioRepeats);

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::map<std::string, std::vector<double>> python = PythonRates();
  RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("ops/s");
  for (const char* op : {"add", "mul", "div"})
    PrintRatioRow((std::string(op) + ", numlib / decimal").c_str(), collector.all[op], python[op]);
  if (python.empty()) std::printf("python3 decimal timing unavailable\n");
  benchmark::Shutdown();
  return 0;
}
