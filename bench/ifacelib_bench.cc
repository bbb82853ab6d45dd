// Print API calls through ifacelib across two processes: 10^5 field outputs (500 pages of
// 200 KysOut and KyEndPage) through a started remoteserver with the outputs batched
// (BufferIO ON) and each one a request (OFF), and the latency of the null request (KyNull,
// one exchange and nothing run: median and 99th percentile of 10,000). The peer is the same
// job in this process through ifacelib's direct mode (the print API library loaded here),
// in the same run; the ratios server / direct show what crossing the process costs. The
// printer is the test back-end under a real back-end's name (trace and pages off).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "field_form.h"
#include "platform/module.h"
#include "rate_collector.h"
#include "testout_home.h"

extern "C" {
int KyInit();
int KyInitEx(const char*);
int KyQuit(int);
int KySetForm(int, const char*, int);
int KysOut(int, const char*, const char*);
int KyEndPage(int);
int KyNull(int);
int KySetModule(int);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kPages = 500;  // x 200 fields = 10^5 outputs
constexpr int kNulls = 10000;

struct IfaceSetup {
  std::string home, form;
  std::string names[field_form::kFields], values[field_form::kFields];
  IfaceSetup() {
    home = benchhome::MakeTestoutHome("ifacelib_bench",
                                      plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit)),
                                      true);
    unsetenv("PAXMERE_TESTOUT_PBM");
    std::ofstream(home + "/WIN.INI") << "[Devices]\r\nTESTPR=zev," << home << "/out.prn\r\n";
    form = home + "/BENCH.FRM";
    std::ofstream(form, std::ios::binary) << field_form::Form();
    for (int i = 0; i < field_form::kFields; ++i) {
      names[i] = "f" + std::to_string(i);
      values[i] = "V-" + std::to_string(i);
    }
    KySetModule(1);  // printapi
  }
  void Settings(const std::string& report_writer) const {
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\r\nDevice=NPDL2\r\nOutput=Printer\r\nPrinter=TESTPR\r\n"
           "[PrintManage]\r\nSpoolMethod=1\r\n[SpoolMode]\r\nMode=1\r\n[ReportWriter]\r\n"
        << report_writer;
  }
  ~IfaceSetup() { fs::remove_all(home); }
};

IfaceSetup& S() {
  static IfaceSetup s;
  return s;
}

// mode 0: direct; 1: server, batched; 2: server, each output a request.
void Outputs(benchmark::State& state) {
  IfaceSetup& s = S();
  int mode = static_cast<int>(state.range(0));
  s.Settings(mode == 0 ? "DirectIO=ON\r\n" : mode == 1 ? "BufferIO=ON\r\n" : "BufferIO=OFF\r\n");
  for (auto _ : state) {
    int h = mode == 0 ? KyInitEx("") : KyInit();
    if (h <= 0) return state.SkipWithError("KyInit failed");
    int bad = KySetForm(h, s.form.c_str(), 1) != 0;
    auto t0 = Clock::now();
    for (int p = 0; p < kPages; ++p) {
      for (int i = 0; i < field_form::kFields; ++i)
        bad += KysOut(h, s.names[i].c_str(), s.values[i].c_str()) != 0;
      bad += KyEndPage(h) != 0;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    bad += KyQuit(h) != 0;
    if (bad) return state.SkipWithError("a print call failed");
    state.SetIterationTime(seconds);
    state.counters["outputs_per_s"] = kPages * field_form::kFields / seconds;
  }
}
BENCHMARK(Outputs)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Repetitions(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void NullRequest(benchmark::State& state) {
  IfaceSetup& s = S();
  s.Settings("BufferIO=ON\r\n");
  for (auto _ : state) {
    int h = KyInit();
    if (h <= 0) return state.SkipWithError("KyInit failed");
    std::vector<double> us(kNulls);
    int bad = 0;
    for (int i = 0; i < kNulls; ++i) {
      auto t0 = Clock::now();
      bad += KyNull(h) != 0;
      us[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    KyQuit(h);
    if (bad) return state.SkipWithError("KyNull failed");
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[kNulls / 2];
    state.counters["p99_us"] = us[kNulls * 99 / 100];
  }
}
BENCHMARK(NullRequest)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateCollector rates("outputs_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&rates);
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> direct, batched, single;  // Args 0, 1, 2: three repetitions each
  const auto& all = rates.all;
  if (all.count("Outputs")) {
    const std::vector<double>& v = all.at("Outputs");
    for (size_t i = 0; i < v.size(); ++i) (i / 3 == 0 ? direct : i / 3 == 1 ? batched : single).push_back(v[i]);
  }
  PrintRatioHeader("outputs/s");
  PrintRatioRow("server batched / direct", batched, direct);
  PrintRatioRow("server one request each / direct", single, direct);
  std::printf("null request: median %.1f us, 99th percentile %.1f us (median of 3 runs)\n",
              median(rates.other["NullRequest:median_us"]), median(rates.other["NullRequest:p99_us"]));
  benchmark::Shutdown();
  return 0;
}
