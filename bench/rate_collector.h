// Keeps one counter of every run by name, for the ratio tables the benchmarks print after
// Google Benchmark's own report.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RateCollector : public benchmark::ConsoleReporter {
 public:
  // by_function: key runs by their function name instead of the full benchmark name.
  explicit RateCollector(const char* counter = "items_per_second", bool by_function = false)
      : counter_(counter), by_function_(by_function) {}
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      auto it = run.counters.find(counter_);
      if (it != run.counters.end())
        rates[by_function_ ? run.run_name.function_name : run.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string counter_;
  bool by_function_;
};
