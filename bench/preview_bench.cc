// Recording and replaying a preview of N pages through the test back-end standing in for
// both the printer and the previewer (nothing drawn): recording the pages, then browsing
// backwards 100 pages from the last one, then the print replay. The timed runs have the
// trace off; "pages_replayed" is counted in one more run of the same job with the trace on:
// the page ends ("/{EOFD}/") that reached a back-end while KyPreviewEndPage ran, whether the
// previewer showed them, played them unseen, or the printer printed them.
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

// Records n pages and ends the preview with the script's answers. count: with the trace on,
// the page ends sent to a back-end while the preview ended.
long Run(int n, const std::string& script, bool count = false) {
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
  KyPreviewEndPage(h);
  long ends = -1;
  if (count) {
    std::ifstream in(trace, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(ec ? 0 : before));
    std::string line;
    ends = 0;
    while (std::getline(in, line))
      if (line.find("/{EOFD}/") != std::string::npos) ++ends;
  }
  KyQuit(h);
  if (count) setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  return ends;
}

void BM_Record(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) Run(n, "0");
  state.counters["pages_replayed"] = static_cast<double>(Run(n, "0", true));
}

void BM_BackwardBrowsing(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  std::string script = "81:" + std::to_string(n);
  for (int i = 0; i < 100; ++i) script += " 79";
  script += " 0";
  for (auto _ : state) Run(n, script);
  state.counters["pages_replayed"] = static_cast<double>(Run(n, script, true));
}

void BM_PrintReplay(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) Run(n, "77");
  state.counters["pages_replayed"] = static_cast<double>(Run(n, "77", true));
}

BENCHMARK(BM_Record)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackwardBrowsing)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PrintReplay)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
