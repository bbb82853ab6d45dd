// Reading a form of 2,000 objects: the counting pass, the table allocation and the reading
// pass, as a back-end runs them for every form. Reports objects per second and heap
// allocations per object (counted by interposing malloc for this program). No peer does
// this job, so the figures stand alone; compare runs against each other.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/form.h"
#include "engine/status.h"
#include "engine/tables.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<long> g_allocs{0};
extern "C" void* malloc(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

constexpr int kObjects = 2000;

// 2,000 objects in the proportions of a dense business form: lines and boxes, fixed texts
// and fields (some repeated), with a page line and a few pictures.
std::string MakeForm() {
  std::string f = "Page 2 0 0 0 0 0 1 3 \"Benchmark\"\r\n";
  for (int i = 0; i < kObjects; ++i) {
    int y = 100 + i;
    char line[512];
    switch (i % 5) {
      case 0:
        snprintf(line, sizeof line, "Line 1 2 0 100 %d 3000 %d 0 \"111\" 0 0\r\n", y, y);
        break;
      case 1:
        snprintf(line, sizeof line, "Box 1 2 0 0 1 100 %d 3000 %d 0 0 0 0 \"101\" 0 0 0\r\n", y,
                 y + 50);
        break;
      case 2:
        snprintf(line, sizeof line,
                 "Text 0 1 1 1 1 2000 0 100 %d 105 0 0 0 0 0 0 0 0 0 0 \"Label %d\" \"111\" 0 "
                 "0 0 0\r\n",
                 y, i);
        break;
      case 3:
        snprintf(line, sizeof line,
                 "Field %d F%d 0 20 1 1 1 1 2000 0 100 %d 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                 "\"\" \"111\" -1 0 0 0 %d 1 80\r\n",
                 i, i, y, i % 20 == 3 ? 4 : 0);
        break;
      default:
        snprintf(line, sizeof line, "Bitmap 100 %d 200 200 \"PIC%d.BMP\" \"111\" 0 0\r\n", y, i);
        break;
    }
    f += line;
  }
  return f;
}

void BM_FormRead(benchmark::State& state) {
  char dir[] = "/tmp/formbench.XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("mkdtemp");
    return;
  }
  setenv("PAXMERE_HOME", dir, 1);
  std::string path = std::string(dir) + "/BENCH.FRM";
  FILE* out = fopen(path.c_str(), "wb");
  std::string form = MakeForm();
  fwrite(form.data(), 1, form.size(), out);
  fclose(out);
  engine::AllocSepaBuff();
  long allocs = 0;
  for (auto _ : state) {
    engine::ResetEngineStatus();
    long before = g_allocs.load();
    engine::FormCounts counts{};
    if (engine::GetShosikiInfo(path.c_str(), &counts) != 1 || !engine::AllocFormTables(counts) ||
        engine::ReadFormDefinition(path.c_str()) != 0) {
      state.SkipWithError("form did not read");
      break;
    }
    allocs += g_allocs.load() - before;
    engine::FreeFormTables();
  }
  engine::FreeSepaBuff();
  unlink(path.c_str());
  rmdir(dir);
  state.SetItemsProcessed(state.iterations() * kObjects);
  state.counters["allocs_per_object"] = benchmark::Counter(static_cast<double>(allocs) / kObjects,
                                                           benchmark::Counter::kAvgIterations);
  state.counters["s_per_object"] = benchmark::Counter(
      static_cast<double>(kObjects),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FormRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
