// calcmpl against calclib: PSUM over a page of 200 repeated amounts, each build loaded by
// file name as the engine loads it, with a callback that answers the amounts in the form the
// build asks for (text for calcmpl, doubles for calclib). Compile and run of one formula per
// iteration; prints both rates and the ratio calcmpl / calclib.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "calc/fcl.h"
#include "platform/module.h"
#include "rate_collector.h"

namespace {

constexpr int kRepeats = 200;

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

BENCHMARK_CAPTURE(Psum, calclib, "calclib.DLL")->Name("calclib_psum200");
BENCHMARK_CAPTURE(Psum, calcmpl, "calcmpl.DLL")->Name("calcmpl_psum200");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  double mpl = collector.rates["calcmpl_psum200"], lib = collector.rates["calclib_psum200"];
  std::printf("\n%-16s %18s %18s %8s\n", "formula", "calcmpl formulas/s", "calclib formulas/s",
              "ratio");
  std::printf("%-16s %18.0f %18.0f %8.2f\n", "PSUM, 200 rows", mpl, lib, lib > 0 ? mpl / lib : 0.0);
  benchmark::Shutdown();
  return 0;
}
