// A 1,000-page invoice job through the print API into one PDF file (libprintapi.so loaded by
// file name, printer kind PDF): each page is an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields of Japanese text and amounts. Reports pages per second and the peak
// resident size of the process. The peer is ReportLab (python3-reportlab) writing the same
// page content with its built-in Japanese CID font, run as a child process; without it the
// peer is skipped. Ratio = our pages per second / ReportLab's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "invoice_job.h"

namespace {

using invoice_job::Cell;
using invoice_job::ExeDir;
using invoice_job::Form;
using invoice_job::kColumns;
using invoice_job::kNames;
using invoice_job::kRows;
using invoice_job::Sjis;

constexpr int kPages = 1000;
double g_ours = 0, g_oursEveryPage = 0, g_peer = 0;

struct Api {
  int (*KyInit)();
  int (*KyQuit)(int);
  int (*KySetForm)(int, const char*, int);
  int (*KyEndPage)(int);
  int (*KysOutn)(int, const char*, int, const char*);
};

void OurJob(benchmark::State& state) {
  // range(0) 1: KySetForm before every page, as most applications do; 0: once, at the start.
  const bool formEveryPage = state.range(0) != 0;
  void* lib = dlopen((ExeDir() + "/../lib/paxmere/libprintapi.so").c_str(), RTLD_NOW);
  if (!lib) return state.SkipWithError("libprintapi.so not found");
  Api api{reinterpret_cast<int (*)()>(dlsym(lib, "KyInit")),
          reinterpret_cast<int (*)(int)>(dlsym(lib, "KyQuit")),
          reinterpret_cast<int (*)(int, const char*, int)>(dlsym(lib, "KySetForm")),
          reinterpret_cast<int (*)(int)>(dlsym(lib, "KyEndPage")),
          reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(lib, "KysOutn"))};
  char dir[] = "/tmp/pdfbench-XXXXXX";
  std::string home = mkdtemp(dir);
  std::string form = home + "/invoice.frm";
  std::ofstream(form, std::ios::binary) << Form();
  std::ofstream(home + "/QZREPORT.INI", std::ios::binary)
      << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << home << "\r\n";
  setenv("PAXMERE_HOME", home.c_str(), 1);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int h = api.KyInit();
    if (h <= 0) return state.SkipWithError("KyInit failed");
    int bad = 0;
    for (int p = 0; p < kPages; ++p) {
      if (p == 0 || formEveryPage) bad += api.KySetForm(h, form.c_str(), 1) != 0;
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
          api.KysOutn(h, kNames[c], r + 1, Sjis(Cell(p, r, c)).c_str());
      bad += api.KyEndPage(h) != 0;
    }
    bad += api.KyQuit(h) != 0;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bad) state.SkipWithError("a print call failed");
    g_ours = kPages / s;
    if (formEveryPage) g_oursEveryPage = g_ours;
    state.SetIterationTime(s);
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["pages_per_s"] = g_ours;
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
  std::string rm = "rm -rf '" + home + "'";
  if (system(rm.c_str()) != 0) state.SkipWithError("cleanup failed");
}

void ReportLabJob(benchmark::State& state) {
  // The distribution's package installs into the system interpreter, which may not be the
  // first python3 on PATH.
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"})
    if (python.empty() &&
        system((std::string(p) + " -c 'import reportlab' >/dev/null 2>&1").c_str()) == 0)
      python = p;
  if (python.empty()) return state.SkipWithError("python3-reportlab not installed: peer skipped");
  std::string script = std::string(PAXMERE_BENCH_DIR) + "/pdfout_reportlab.py";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd =
        python + " '" + script + "' " + std::to_string(kPages) + " /tmp/pdfbench-peer.pdf";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("ReportLab run failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_peer = kPages / s;
    state.SetIterationTime(s);
  }
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  state.counters["pages_per_s"] = g_peer;
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
  if (g_oursEveryPage > 0) state.counters["ratio_ours_to_peer"] = g_oursEveryPage / g_peer;
  std::remove("/tmp/pdfbench-peer.pdf");
}

BENCHMARK(OurJob)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReportLabJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
