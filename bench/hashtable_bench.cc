// Name lookups in libhashtable.so (a growing HalCreate(0) table, as the report engine makes
// them) beside std::unordered_multimap<std::string, void*> holding the same names, at 10^4
// and 10^6 names: lookups per second of each and the ratio ours / peer. Inserting the names
// is timed too, since the table grows through many rehashes on the way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/hashtable.h"
#include "rate_collector.h"

namespace {

std::vector<std::string> Names(size_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  char buf[32];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "FIELD_%07zu", i);
    names.push_back(buf);
  }
  return names;
}

// Lookups in a fixed random order, the same for both.
std::vector<size_t> Order(size_t n) {
  std::mt19937_64 rng(42);
  std::vector<size_t> order(1 << 16);
  for (size_t& i : order) i = rng() % n;
  return order;
}

void* Value(size_t i) { return reinterpret_cast<void*>(i + 1); }

void HalLookup(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  auto names = Names(n);
  auto order = Order(n);
  HalTable* t = HalCreate(0);
  for (size_t i = 0; i < n; ++i) HalAddObject(t, names[i].data(), static_cast<int>(names[i].size()), Value(i), 0);
  size_t k = 0;
  for (auto _ : state) {
    const std::string& name = names[order[k++ & 0xFFFF]];
    benchmark::DoNotOptimize(HalGetObject(t, name.data(), static_cast<int>(name.size())));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  HalDelete(t);
}

void PeerLookup(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  auto names = Names(n);
  auto order = Order(n);
  std::unordered_multimap<std::string, void*> map;
  for (size_t i = 0; i < n; ++i) map.emplace(names[i], Value(i));
  size_t k = 0;
  for (auto _ : state) {
    const std::string& name = names[order[k++ & 0xFFFF]];
    auto it = map.find(name);
    benchmark::DoNotOptimize(it == map.end() ? nullptr : it->second);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void HalInsert(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  auto names = Names(n);
  for (auto _ : state) {
    HalTable* t = HalCreate(0);
    for (size_t i = 0; i < n; ++i)
      HalAddObject(t, names[i].data(), static_cast<int>(names[i].size()), Value(i), 0);
    HalDelete(t);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * static_cast<int64_t>(n)));
}

void PeerInsert(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  auto names = Names(n);
  for (auto _ : state) {
    std::unordered_multimap<std::string, void*> map;
    for (size_t i = 0; i < n; ++i) map.emplace(names[i], Value(i));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * static_cast<int64_t>(n)));
}

BENCHMARK(HalLookup)->Name("hal_lookup")->Arg(10000)->Arg(1000000)->Repetitions(kRatioRepeats);
BENCHMARK(PeerLookup)
    ->Name("multimap_lookup")
    ->Arg(10000)
    ->Arg(1000000)
    ->Repetitions(kRatioRepeats);
BENCHMARK(HalInsert)
    ->Name("hal_insert")
    ->Arg(10000)
    ->Arg(1000000)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PeerInsert)
    ->Name("multimap_insert")
    ->Arg(10000)
    ->Arg(1000000)
    ->Repetitions(kRatioRepeats)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("ops/s");
  for (const char* job : {"lookup", "insert"}) {
    for (const char* n : {"10000", "1000000"}) {
      std::string suffix = std::string("/") + n;
      PrintRatioRow((std::string(job) + " of " + n + " names").c_str(),
                    collector.all[std::string("hal_") + job + suffix],
                    collector.all[std::string("multimap_") + job + suffix]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
