// The preview's page store (gdi/preview) with the engine's tables of a loaded form: pages
// appended as the preview stores them, then read back as the window shows them. Per store
// size: append time per page and disk per page, a jump from the last page to the middle,
// 100 steps back from the last page, and the totals' pass (one slot of every page, as the
// grand totals read it). The figure to watch is how the step-back cost grows with the page
// count: "steps_back_ms" at 2,000 pages against at 200. No peer: the store is ours alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "engine/form.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "gdipreview/page_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Page p's slot texts and a value, as a job would leave them.
void Fill(int p, int slots) {
  engine::EngineState& st = engine::State();
  for (int i = 0; i < slots; ++i) {
    snprintf(st.pFieldBuff[i]->str, st.slot_len + 1, "%d.%d", p, i);
    st.pFieldBuff[i]->ResultExist = 1;
    st.pFieldBuff[i]->Value = p + i;
  }
}

void BM_PageStore(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  char tmpl[] = "/tmp/gdipreviewcore_benchXXXXXX";
  const std::string home = mkdtemp(tmpl);
  const std::string form = std::string(PAXMERE_BENCH_DIR) + "/../testing/forms/repeat_fields.frm";
  engine::ResetEngineStatus();
  if (engine::AllocInitializeEntry(form.c_str()) != 1 ||
      engine::ReadFormDefinition(form.c_str()) != 0) {
    state.SkipWithError("the form did not load");
    return;
  }
  const int slots = engine::SlotsInUse();
  double append_ms = 0, jump_ms = 0, back_ms = 0, totals_ms = 0, bytes = 0;
  for (auto _ : state) {
    preview::PageStore store;
    store.SetPath(home + "/FLD.TMP", engine::State().max_field_len);
    auto t = Clock::now();
    for (int p = 1; p <= n; ++p) {
      Fill(p, slots);
      store.Append(1, false);
    }
    append_ms = Ms(t);
    bytes = static_cast<double>(store.size());
    bool tables = false;
    int table = 0;
    store.Read(n, 1, false, &tables, &table);
    t = Clock::now();
    store.Read(n / 2, 1, false, &tables, &table);
    jump_ms = Ms(t);
    store.Read(n, 1, false, &tables, &table);
    t = Clock::now();
    for (int p = n - 1; p >= n - 100 && p >= 1; --p) store.Read(p, 1, false, &tables, &table);
    back_ms = Ms(t);
    t = Clock::now();
    std::string text;
    double sum = 0;
    for (int p = 1; p <= n; ++p)
      if (store.SlotText(p, 1, &text)) sum += atof(text.c_str());
    totals_ms = Ms(t);
    benchmark::DoNotOptimize(sum);
    store.Close(false);
  }
  state.counters["append_us_per_page"] = append_ms * 1000 / n;
  state.counters["disk_bytes_per_page"] = bytes / n;
  state.counters["jump_ms"] = jump_ms;
  state.counters["steps_back_ms"] = back_ms;
  state.counters["totals_ms"] = totals_ms;
  engine::DeAllocEntry();
  engine::FreeAtDetach();
  engine::ResetEngineStatus();
  fs::remove_all(home);
}

BENCHMARK(BM_PageStore)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
