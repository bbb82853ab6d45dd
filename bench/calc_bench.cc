// calclib: compiling and running typical field formulas (arithmetic, FORMAT, IF, a date)
// through the exported functions, with a callback that answers fields as the form engine
// does. Compile and execute are timed apart; each reports nanoseconds per formula. No peer
// compiles this language, so there is no ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "calc/fcl.h"

namespace {

int16_t Fields(void*, const char* name, void* value, uint16_t* type) {
  if (std::strcmp(name, "price") == 0 || std::strcmp(name, "qty") == 0) {
    *type = 0x8002;
    double v = name[0] == 'p' ? 1234.5 : 12;
    if (value) std::memcpy(value, &v, 8);
    return 0;
  }
  if (std::strcmp(name, "due") == 0) {
    *type = FCL_TYPE_D;
    if (value) std::strcpy(static_cast<char*>(value), "20261216");
    return 0;
  }
  return 1;
}

const char* const kFormulas[] = {
    "price * qty - price * qty * 0.1",
    "FORMAT(price * qty, \"ZZZ,ZZZ,ZZ9.99\")",
    "IF(qty > 10, \"bulk\", \"single\")",
    "DTOC(ADATE(due, 30))",
};

void Compile(benchmark::State& state) {
  const char* text = kFormulas[state.range(0)];
  unsigned char code[FCL_CALLER_BUFFER];
  uint16_t length = 0;
  for (auto _ : state) {
    uint16_t st = FCLCOMPILE(&Fields, nullptr, text, code, &length);
    benchmark::DoNotOptimize(st);
  }
  state.SetLabel(text);
  state.SetItemsProcessed(state.iterations());
}

void Execute(benchmark::State& state) {
  const char* text = kFormulas[state.range(0)];
  unsigned char code[FCL_CALLER_BUFFER], result[FCL_CALLER_BUFFER];
  uint16_t length = 0;
  if (FCLCOMPILE(&Fields, nullptr, text, code, &length) != 0) {
    state.SkipWithError("compile failed");
    return;
  }
  for (auto _ : state) {
    uint16_t st = FCLEXECUTE(&Fields, nullptr, code, result);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(result[1]);
  }
  state.SetLabel(text);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Compile)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);
BENCHMARK(Execute)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
