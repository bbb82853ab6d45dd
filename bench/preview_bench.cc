// Recording and replaying a preview of N pages through the test back-end standing in for
// both the printer and the previewer (nothing drawn): recording the pages, browsing
// backwards 100 pages from the last one, and the print replay.
//
// The figure to watch is what 100 steps back cost at page 2,000 against at page 200. The
// clock runs over KyPreviewEndPage alone (the recording is outside it); the steps' own cost
// is the time of the browsing script "81:N 79 x 100 0" less that of the jump alone "81:N 0",
// both on a fresh recording of the same job; BM_StepsBack takes it at N = 200 and 2,000 in
// each of five rounds and gives the median of each and the min and median of the ratio, by
// the wall clock and in CPU time.
// "pages_replayed" is counted, not computed (BM_PagesReplayed, one more run of each script
// with the trace on): the page ends ("/{EOFD}/") that reached a back-end while
// KyPreviewEndPage ran, whether the previewer showed them, played them unseen, or the
// printer printed them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/module.h"
#include "printapi/preview.h"
#include "printapi/printapi.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  std::string home, script, form;
  Setup() {
    char tmpl[] = "/tmp/preview_benchXXXXXX";
    home = mkdtemp(tmpl);
    std::string modules = home + "/modules";
    fs::create_directories(modules);
    fs::create_directories(home + "/tmp");
    std::string lib = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    for (const char* n : {"libnpdlout.so", "libgdiout.so"})
      fs::create_symlink(lib + "/libtestout.so", modules + "/" + n);
    setenv("PAXMERE_HOME", home.c_str(), 1);
    setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
    setenv("PAXMERE_MODULE_PATH", modules.c_str(), 1);
    setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
    setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    script = home + "/script.txt";
    setenv("PAXMERE_TESTOUT_PREVIEW", script.c_str(), 1);
    std::ofstream(home + "/QZREPORT.INI")
        << "[Printer]\nDevice=NPDL2\nOutput=Printer\nPrinter=TESTPR\n[PrintManage]\n"
           "SpoolMethod=1\n[SpoolMode]\nMode=1\n";
    std::ofstream(home + "/WIN.INI") << "[Devices]\nTESTPR=zev," << home << "/out.prn\n";
    form = std::string(PAXMERE_BENCH_DIR) + "/../testing/forms/field_placement.frm";
  }
  ~Setup() { fs::remove_all(home); }
};

Setup& S() {
  static Setup s;
  return s;
}

std::string JumpScript(int n) { return "81:" + std::to_string(n) + " 0"; }
std::string BrowseScript(int n) {
  std::string script = "81:" + std::to_string(n);
  for (int i = 0; i < 100; ++i) script += " 79";
  return script + " 0";
}

struct Ended {
  double seconds = 0;      // KyPreviewEndPage alone, by the wall clock
  double cpu_seconds = 0;  // and in the process's CPU time (steadier on a shared machine)
  long page_ends = -1;
};

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Records n pages and ends the preview with the script's answers. count: with the trace on,
// the page ends sent to a back-end while the preview ended.
Ended Run(int n, const std::string& script, bool count = false) {
  std::ofstream(S().script) << script;
  const std::string trace = S().home + "/testout.trace";
  if (count) {
    fs::remove(trace);
    setenv("PAXMERE_TESTOUT_TRACE", trace.c_str(), 1);
  }
  int h = KyInit();
  KyEnablePreview(h, 1, 0);
  KyPreviewStartPage(h);
  KySetForm(h, S().form.c_str(), 1);
  for (int p = 1; p <= n; ++p) {
    KysOut(h, "ALIGN0", "PAGE");
    KyiOut(h, "ALIGN1", p);
    KyEndPage(h);
  }
  std::error_code ec;
  const uintmax_t before = count ? fs::file_size(trace, ec) : 0;
  Ended out;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuNow();
  KyPreviewEndPage(h);
  out.cpu_seconds = CpuNow() - cpu_start;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (count) {
    std::ifstream in(trace, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ec ? 0 : before));
    std::string line;
    out.page_ends = 0;
    while (std::getline(in, line))
      if (line.find("/{EOFD}/") != std::string::npos) ++out.page_ends;
  }
  KyQuit(h);
  if (count) setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_Record(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Run(n, "0");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// KyPreviewEndPage of one script.
void Ending(benchmark::State& state, const std::string& script) {
  for (auto _ : state)
    state.SetIterationTime(Run(static_cast<int>(state.range(0)), script).seconds);
}
void BM_JumpToLast(benchmark::State& state) {
  Ending(state, JumpScript(static_cast<int>(state.range(0))));
}
void BM_BackwardBrowsing(benchmark::State& state) {
  Ending(state, BrowseScript(static_cast<int>(state.range(0))));
}
void BM_PrintReplay(benchmark::State& state) { Ending(state, "77"); }

// The 100 steps back alone at 200 and at 2,000 pages, round by round.
void BM_StepsBack(benchmark::State& state) {
  constexpr int kRounds = 5;
  std::vector<double> at200, at2000, ratio, cpu200, cpu2000, cpu_ratio;
  for (auto _ : state) {
    double total = 0;
    for (int round = 0; round < kRounds; ++round) {
      double steps[2], cpu[2];
      for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? 200 : 2000;
        const Ended browse = Run(n, BrowseScript(n));
        const Ended jump = Run(n, JumpScript(n));
        steps[i] = browse.seconds - jump.seconds;
        cpu[i] = browse.cpu_seconds - jump.cpu_seconds;
        total += browse.seconds + jump.seconds;
      }
      at200.push_back(steps[0] * 1e3);
      at2000.push_back(steps[1] * 1e3);
      ratio.push_back(steps[0] > 0 ? steps[1] / steps[0] : 0);
      cpu200.push_back(cpu[0] * 1e3);
      cpu2000.push_back(cpu[1] * 1e3);
      cpu_ratio.push_back(cpu[0] > 0 ? cpu[1] / cpu[0] : 0);
    }
    state.SetIterationTime(total);
  }
  state.counters["steps_ms_200"] = Median(at200);
  state.counters["steps_ms_2000"] = Median(at2000);
  state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_median"] = Median(ratio);
  state.counters["cpu_ms_200"] = Median(cpu200);
  state.counters["cpu_ms_2000"] = Median(cpu2000);
  state.counters["cpu_ratio_min"] = *std::min_element(cpu_ratio.begin(), cpu_ratio.end());
  state.counters["cpu_ratio_median"] = Median(cpu_ratio);
}

void BM_PagesReplayed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.counters["jump"] = static_cast<double>(Run(n, JumpScript(n), true).page_ends);
    state.counters["browse"] = static_cast<double>(Run(n, BrowseScript(n), true).page_ends);
    state.counters["print"] = static_cast<double>(Run(n, "77", true).page_ends);
  }
}

BENCHMARK(BM_Record)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_JumpToLast)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_BackwardBrowsing)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_PrintReplay)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_StepsBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PagesReplayed)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
