// Name lookups in libhashtable.so (a growing HalCreate(0) table, as the report engine makes
// them) beside std::unordered_multimap<std::string, void*> holding the same names, at 10^4
// and 10^6 names: lookups per second of each and the ratio ours / peer. Inserting the names
// is timed too, since the table grows through many rehashes on the way.
//
// Last, the table that holds on a shared machine: each side's job in a child process
// ("--child"), alternated round by round, the ratios by the wall clock and per CPU second of
// each child, min and median. A child makes its names, then inserts them into a fresh table
// kInsertNames / n times, or inserts them once and looks up kLookups names in the fixed order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "child_run.h"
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

constexpr size_t kInsertNames = 10000000, kLookups = 5000000;

// "--child hal|multimap insert|lookup N": the job alone; 0 when it ran.
int Child(const std::string& side, const std::string& job, size_t n) {
  if (n == 0) return 1;
  auto names = Names(n);
  auto order = Order(n);
  const bool hal = side == "hal";
  size_t found = 0;
  auto lookups = [&](auto get) {
    for (size_t k = 0; k < kLookups; ++k) found += get(names[order[k & 0xFFFF]]) != nullptr;
  };
  if (job == "insert") {
    for (size_t r = 0; r < kInsertNames / n; ++r) {
      if (hal) {
        HalTable* t = HalCreate(0);
        for (size_t i = 0; i < n; ++i)
          HalAddObject(t, names[i].data(), static_cast<int>(names[i].size()), Value(i), 0);
        found += HalGetObject(t, names[0].data(), static_cast<int>(names[0].size())) != nullptr;
        HalDelete(t);
      } else {
        std::unordered_multimap<std::string, void*> map;
        for (size_t i = 0; i < n; ++i) map.emplace(names[i], Value(i));
        found += map.count(names[0]);
      }
    }
    return found == kInsertNames / n ? 0 : 2;
  }
  if (hal) {
    HalTable* t = HalCreate(0);
    for (size_t i = 0; i < n; ++i)
      HalAddObject(t, names[i].data(), static_cast<int>(names[i].size()), Value(i), 0);
    lookups([&](const std::string& name) {
      return HalGetObject(t, name.data(), static_cast<int>(name.size()));
    });
    HalDelete(t);
  } else {
    std::unordered_multimap<std::string, void*> map;
    for (size_t i = 0; i < n; ++i) map.emplace(names[i], Value(i));
    lookups([&](const std::string& name) -> void* {
      auto it = map.find(name);
      return it == map.end() ? nullptr : it->second;
    });
  }
  return found == kLookups ? 0 : 2;
}

void AlternatedTable() {
  const std::string self = SelfPath();
  PrintChildRatioHeader("operations, child processes alternated");
  for (const char* job : {"lookup", "insert"})
    for (const char* n : {"10000", "1000000"}) {
      auto runs = AlternateChildren(
          {{self, "--child", "hal", job, n}, {self, "--child", "multimap", job, n}}, 5, [] {});
      const std::string label = std::string(job) + " of " + n + " names";
      PrintChildRatioRow(label.c_str(), runs[0], runs[1],
                         job[0] == 'l' ? kLookups : kInsertNames, "ops");
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--child")
    return Child(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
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
  AlternatedTable();
  benchmark::Shutdown();
  return 0;
}
