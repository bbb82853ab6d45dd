// Keeps one counter of every run by name, for the ratio tables the benchmarks print after
// Google Benchmark's own report. With repetitions every repetition's value is kept in order
// (aggregate rows are left out), so a benchmark can pair its own and its peer's repetitions
// and print the min and median of the ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RateCollector : public benchmark::ConsoleReporter {
 public:
  // by_function: key runs by their function name instead of the full benchmark name.
  explicit RateCollector(const char* counter = "items_per_second", bool by_function = false)
      : counter_(counter), by_function_(by_function) {}
  std::map<std::string, double> rates;               // the last repetition
  std::map<std::string, std::vector<double>> all;    // every repetition
  std::map<std::string, std::vector<double>> other;  // "name:counter", every other counter
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Aggregate) continue;
      // The name without "/repeats:N", so repetitions share one key.
      std::string name = by_function_ ? run.run_name.function_name : run.benchmark_name();
      size_t cut = name.find("/repeats:");
      if (cut != std::string::npos) name.erase(cut);
      for (const auto& [key, value] : run.counters)
        if (key != counter_) other[name + ":" + key].push_back(value);
      auto it = run.counters.find(counter_);
      if (it == run.counters.end()) continue;
      rates[name] = it->second;
      all[name].push_back(it->second);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string counter_;
  bool by_function_;
};

// Repetitions of every benchmark that is compared with a peer.
constexpr int kRatioRepeats = 3;

// For Apply(): one iteration a repetition, timed by the benchmark itself, kRatioRepeats times.
inline void RepeatedManual(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(kRatioRepeats)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The min and median of ours[i] / peer[i] over the repetitions both have (rates: higher is
// better, so a ratio above 1 means ours is faster).
struct RatioSummary {
  int count = 0;
  double min = 0, median = 0;
};

inline RatioSummary SummariseRatios(const std::vector<double>& ours,
                                    const std::vector<double>& peer) {
  std::vector<double> r;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
    if (peer[i] > 0) r.push_back(ours[i] / peer[i]);
  RatioSummary s;
  if (r.empty()) return s;
  std::sort(r.begin(), r.end());
  s.count = static_cast<int>(r.size());
  s.min = r.front();
  s.median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
  return s;
}

inline double RateMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One row of a ratio table: label, the medians of both rates, then min and median of the
// ratio; a peer that did not run prints as "-".
inline void PrintRatioRow(const char* label, const std::vector<double>& ours,
                          const std::vector<double>& peer) {
  if (ours.empty()) return;  // filtered out
  RatioSummary s = SummariseRatios(ours, peer);
  if (s.count == 0) {
    std::printf("%-34s %12.1f %12s %8s %8s\n", label, RateMedian(ours), "-", "-", "-");
    return;
  }
  std::printf("%-34s %12.1f %12.1f %8.2f %8.2f  (%d repeats)\n", label, RateMedian(ours),
              RateMedian(peer), s.min, s.median, s.count);
}

inline void PrintRatioHeader(const char* unit) {
  std::printf("\n%-34s %12s %12s %8s %8s\n", "", (std::string("ours ") + unit).c_str(),
              (std::string("peer ") + unit).c_str(), "min", "median");
}
