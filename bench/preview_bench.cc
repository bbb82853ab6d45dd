// Recording and replaying a preview of N pages through the test back-end standing in for
// both the printer and the previewer (trace off, nothing drawn): recording the pages, then
// browsing backwards 100 pages from the last one, then the print replay. Backward browsing
// replays from the first page for every step (the previewer is fed pages 1 .. p - 2 unseen
// before it shows p - 1), so one step costs about p pages and 100 steps back from page N about
// 100 N: the "pages_replayed" counter gives the number for each N.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// Records n pages and ends the preview with the script's answers.
void Run(int n, const std::string& script) {
  std::ofstream(S().script) << script;
  int h = KyInit();
  KyEnablePreview(h, 1, 0);
  KyPreviewStartPage(h);
  KySetForm(h, S().form.c_str(), 1);
  for (int p = 1; p <= n; ++p) {
    KysOut(h, "ALIGN0", "PAGE");
    KyiOut(h, "ALIGN1", p);
    KyEndPage(h);
  }
  KyPreviewEndPage(h);
  KyQuit(h);
}

void BM_Record(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) Run(n, "0");
  state.counters["pages_replayed"] = 1;
}

void BM_BackwardBrowsing(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string script = "81:" + std::to_string(n);
  for (int i = 0; i < 100; ++i) script += " 79";
  script += " 0";
  for (auto _ : state) Run(n, script);
  // The jump to the last page plays n - 1 pages unseen, each step back from page p plays
  // p - 2 and shows one.
  double pages = n;
  for (int p = n; p > n - 100; --p) pages += p - 1;
  state.counters["pages_replayed"] = pages;
}

void BM_PrintReplay(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) Run(n, "77");
  state.counters["pages_replayed"] = 1 + n;
}

BENCHMARK(BM_Record)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackwardBrowsing)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PrintReplay)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
